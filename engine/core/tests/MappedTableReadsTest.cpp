// Tables opened exclusively are read through a view of their files: the same records as
// system reads give, through growth, a journal's rollback and a restore. Shared and
// enciphered tables, and files the system won't map, keep system reads.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/core/file/PhysicalFile.h"
#include "engine/core/storage/BlobFile.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "platform/os/OsFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

String Notes(Integer id) { return String(size_t(40 + (id * 37) % 900), char('a' + id % 26)); }
String Name(Integer id) { return "row " + IntToStr(id); }

void Fill(TDataTable& t, Integer from, Integer to, bool flush = true) {
  for (Integer id = from; id <= to; ++id) InsertSmallRow(t, id, Name(id), Notes(id), flush);
}

std::vector<String> Expected(Integer count) {
  std::vector<String> rows;
  for (Integer id = 1; id <= count; ++id) rows.push_back(Name(id) + "|" + Notes(id));
  return rows;
}

// Every row's name and notes, read from an emptied cache in a scattered order.
std::vector<String> ReadRows(TDataTable& t) {
  t.DiscardBuffers(false, false, false);
  const Integer count = t.GetPhysicalRecordCount();
  std::vector<String> rows(static_cast<size_t>(count));
  std::vector<Byte> record(size_t(t.GetRecordSize()));
  for (Integer i = 0; i < count; ++i) {
    const Integer number = 1 + Integer(Int64(i) * 7919 % count);
    EXPECT_TRUE(t.GetDataFile()->ReadRecord(nullptr, number, record.data()));
    rows[size_t(number - 1)] = GetStringField(*t.GetFieldDesc(2), record.data()) + "|" + ReadSmallNotes(t, record.data());
  }
  return rows;
}

Int64 MappedSize(TBufferedFile& file) { return dynamic_cast<TPhysicalFile&>(*file.GetFile()).GetMappedSize(); }

struct Db : TTestDatabase {
  using TTestDatabase::TTestDatabase;
  TDataTable* Create(const String& name, TTableCreateParams params = SmallTableParams()) {
    return Dir->CreateTable(name, "", true, false, params);
  }
  TDataTable* Open(const String& name, bool exclusive) {
    return Dir->OpenTable(name, "", {.Exclusive = exclusive, .Verify = true});
  }
};

struct Listed : TStringList {
  explicit Listed(const String& name) { Add(name); }
};

}  // namespace

TEST(MappedTableReads, SameRecordsThroughTheViewAndThroughSystemReads) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 300);
  db.Dir->CloseTable(t);

  struct Way {
    const char* label;
    bool exclusive;
    bool mappable;
    bool viewed;
  };
  for (const Way& way : {Way{"exclusive", true, true, true}, Way{"shared", false, true, false},
                         Way{"not mappable", true, false, false}}) {
    OsSetMappingAllowed(way.mappable);
    TScopeExit allow([] { OsSetMappingAllowed(true); });
    t = db.Open("rows", way.exclusive);
    EXPECT_EQ(ReadRows(*t), Expected(300)) << way.label;
    EXPECT_EQ(MappedSize(*t->GetDataFile()) > 0, way.viewed) << way.label;
    EXPECT_EQ(MappedSize(*t->GetBlobFile()) > 0, way.viewed) << way.label;
    db.Dir->CloseTable(t);
  }
}

TEST(MappedTableReads, ATableThatGrowsReadsThroughALargerView) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 20);
  EXPECT_EQ(ReadRows(*t), Expected(20));
  const Int64 first = MappedSize(*t->GetBlobFile());
  ASSERT_GT(first, 0);
  // The BLOB file grows by far more than its view, the data file by less.
  Fill(*t, 21, 400);
  EXPECT_EQ(ReadRows(*t), Expected(400));
  EXPECT_GT(MappedSize(*t->GetBlobFile()), first);
  EXPECT_LE(MappedSize(*t->GetBlobFile()), t->GetBlobFile()->GetSize());
  EXPECT_GT(MappedSize(*t->GetDataFile()), 0);
  db.Dir->CloseTable(t);
}

TEST(MappedTableReads, AnEncipheredTableKeepsSystemReads) {
  TestFolder folder;
  Db db(folder.Path());
  TTableCreateParams params = SmallTableParams();
  params.Encrypted = true;
  params.Password = "Kelmar";
  TDataTable* t = db.Create("vault", params);
  Fill(*t, 1, 30);
  db.Dir->CloseTable(t);
  t = db.Open("vault", true);
  EXPECT_EQ(ReadRows(*t), Expected(30));
  for (TBufferedFile* file : {static_cast<TBufferedFile*>(t->GetDataFile()), static_cast<TBufferedFile*>(t->GetIndexFile()),
                              static_cast<TBufferedFile*>(t->GetBlobFile())})
    EXPECT_EQ(MappedSize(*file), 0);
  db.Dir->CloseTable(t);
}

TEST(MappedTableReads, AJournalRollbackCutsTheFilesUnderTheView) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 100);
  EXPECT_EQ(ReadRows(*t), Expected(100));
  const Int64 dataSize = t->GetDataFile()->GetSize(), blobSize = t->GetBlobFile()->GetSize();
  ASSERT_GT(MappedSize(*t->GetBlobFile()), 0);

  // A flush of many new rows that fails after some of its writes reached the files.
  Fill(*t, 101, 300, false);
  int writes = 0;
  Int64 grown = 0, mapped = 0;
  TTableJournal::OnWrite = [&] {
    if (++writes != 6) return;
    // The view reaches into what the flush added, as after a miss on a page it wrote.
    grown = t->GetBlobFile()->GetSize();
    if (t->GetBlobFile()->GetFile()->MapReads(grown, std::numeric_limits<Int64>::max()))
      mapped = MappedSize(*t->GetBlobFile());
    throw std::runtime_error("stopped");
  };
  TScopeExit unhook([] { TTableJournal::OnWrite = nullptr; });
  // The failed flush rolls itself back.
  EXPECT_THROW(t->FlushBuffers(false, true, true, true, false), std::runtime_error);
  TTableJournal::OnWrite = nullptr;
  ASSERT_GT(grown, blobSize);
  ASSERT_EQ(mapped, grown);
  EXPECT_EQ(t->GetDataFile()->GetSize(), dataSize);
  EXPECT_EQ(t->GetBlobFile()->GetSize(), blobSize);
  EXPECT_LE(MappedSize(*t->GetBlobFile()), blobSize);
  EXPECT_EQ(ReadRows(*t), Expected(100));
  EXPECT_GT(MappedSize(*t->GetBlobFile()), 0);
  db.Dir->CloseTable(t);
}

TEST(MappedTableReads, ARestoreReplacesTheFilesOfAViewedTable) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 100);
  db.Dir->CloseTable(t);
  ASSERT_TRUE(BackupDatabase(*db.Dir, folder / "saved.bck", "", 6, Listed("rows"), false, false));

  t = db.Open("rows", true);
  Fill(*t, 101, 250);
  EXPECT_EQ(ReadRows(*t), Expected(250));
  ASSERT_GT(MappedSize(*t->GetBlobFile()), 0);
  // Files held open stay as they are.
  EXPECT_FALSE(RestoreDatabase(*db.Dir, folder / "saved.bck", Listed("rows"), false, false));
  EXPECT_EQ(ReadRows(*t), Expected(250));
  db.Dir->CloseTable(t);

  ASSERT_TRUE(RestoreDatabase(*db.Dir, folder / "saved.bck", Listed("rows"), false, false));
  t = db.Open("rows", true);
  EXPECT_EQ(ReadRows(*t), Expected(100));
  EXPECT_GT(MappedSize(*t->GetBlobFile()), 0);
  db.Dir->CloseTable(t);
}
