// With the engine's mapped reads on, tables are read through a view of their files: the same
// records as system reads give, through growth, a journal's rollback and a restore, and what
// another process writes into a table opened shared. Tables opened shared where a view would keep
// others from cutting the file, enciphered tables, files the system won't map and every table of
// an engine left as it starts keep system reads. A file another program cuts short under the
// view fails the read with 9217 and leaves the process running.
#include <gtest/gtest.h>

#include <functional>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <limits>
#include <sstream>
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
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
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

// An open is viewed from its first read, unless told otherwise.
struct ViewAfter {
  explicit ViewAfter(Integer reads) : Old(TPhysicalFile::ViewAfterReads.exchange(reads)) {}
  ~ViewAfter() { TPhysicalFile::ViewAfterReads = Old; }
  ViewAfter(const ViewAfter&) = delete;
  ViewAfter& operator=(const ViewAfter&) = delete;
  const Integer Old;
};

struct Db : TTestDatabase {
  explicit Db(const String& path, bool mapped = true) : TTestDatabase(path) {
    Settings.Limits([mapped](TEngineLimits& limits) { limits.MappedReads = mapped; });
  }
  ViewAfter Reads{0};
  TScopedEngineSettings Settings{*ActiveEngine()};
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

const char* const kChildVariable = "ZDB_MAPPED_READS_CHILD";

// MappedTableReadsChild.DISABLED_Act in a process of its own, on the table "rows" of folder; its exit code.
int RunChild(const std::string& action, const String& folder) {
  EXPECT_TRUE(OsSetEnvironmentVariable(kChildVariable, action + "|" + folder));
  OsProcess child;
  const std::vector<std::string> args{"--gtest_filter=MappedTableReadsChild.DISABLED_Act",
                                      "--gtest_also_run_disabled_tests"};
  // A fresh Wine prefix can refuse the very first spawn.
  bool started = child.Start(OsGetExecutablePath(), args);
  if (!started) {
    OsSleep(500);
    started = child.Start(OsGetExecutablePath(), args);
  }
  OsUnsetEnvironmentVariable(kChildVariable);
  EXPECT_TRUE(started);
  int code = -1;
  if (started) {
    EXPECT_TRUE(child.Wait(120000, code));
  }
  return code;
}

}  // namespace

// Opens "rows" shared with system reads and either appends rows 101 to 400 ("grow") or appends
// rows 401 to 600 whose flush fails after some of its writes and rolls back ("rollback").
TEST(MappedTableReadsChild, DISABLED_Act) {
  std::string action;
  if (!OsGetEnvironmentVariable(kChildVariable, action)) return;  // selected only by a parent
  std::istringstream in(action);
  std::string verb, folder;
  std::getline(in, verb, '|');
  std::getline(in, folder);
  int code = 2;
  try {
    Db db(folder, false);
    TDataTable* t = db.Open("rows", false);
    if (verb == "grow") {
      Fill(*t, 101, 400);
      code = 0;
    } else if (verb == "rollback") {
      Fill(*t, 401, 600, false);
      int writes = 0;
      TStorageSeamsScope seams({.BeforeWrite = [&] {
        if (++writes == 6) throw std::runtime_error("stopped");
      }});
      try {
        t->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
      } catch (const std::runtime_error&) {
        code = writes >= 6 ? 0 : 3;
      }
    }
  } catch (...) {
    code = 4;
  }
  std::_Exit(code);
}

TEST(MappedTableReads, SameRecordsThroughTheViewAndThroughSystemReads) {
  TestFolder folder;
  // Filled through system reads: no view of it is left for the opens below.
  Db db(folder.Path(), false);
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 300);
  db.Dir->CloseTable(t);

  struct Way {
    const char* label;
    bool exclusive;
    bool mappable;
    bool viewed;
    bool option = true;
    Integer viewAfter = 0;
  };
  const bool shared = OsFile::ViewsLetOthersCut();
  // An open that has not read enough to pay for a view keeps system reads, unless an earlier
  // open of the file left its view, which the system keeps where others may cut a viewed file.
  const bool left = OsFile::ViewsLetOthersCut();
  for (const Way& way : {Way{"shared, too few reads", false, true, false, true, 1000000},
                         Way{"exclusive, too few reads", true, true, false, true, 1000000},
                         Way{"exclusive", true, true, true}, Way{"shared", false, true, shared},
                         Way{"shared, after 20 reads", false, true, shared, true, 20},
                         Way{"shared, too few reads, a view left", false, true, left && shared, true, 1000000},
                         Way{"exclusive, too few reads, a view left", true, true, left, true, 1000000},
                         Way{"not mappable", true, false, false}, Way{"option off", true, true, false, false}}) {
    const ViewAfter reads(way.viewAfter);
    TScopedEngineSettings option(*ActiveEngine());
    option.Limits([&](TEngineLimits& limits) { limits.MappedReads = way.option; });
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
  {
    TStorageSeamsScope seams({.BeforeWrite = [&] {
      if (++writes != 6) return;
      // The view reaches into what the flush added, as after a miss on a page it wrote.
      grown = t->GetBlobFile()->GetSize();
      if (t->GetBlobFile()->GetFile()->MapReads(grown, std::numeric_limits<Int64>::max()))
        mapped = MappedSize(*t->GetBlobFile());
      throw std::runtime_error("stopped");
    }});
    // The failed flush rolls itself back.
    EXPECT_THROW(t->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true}), std::runtime_error);
  }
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

// What another process appends to a table opened shared is read through a larger view; what it
// appends and rolls back, cutting the files short again, leaves the rows before as they were.
TEST(MappedTableReads, ASharedTableReadsAnotherProcesssChangesThroughTheView) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 100);
  db.Dir->CloseTable(t);
  const bool viewed = OsFile::ViewsLetOthersCut();

  t = db.Open("rows", false);
  ASSERT_EQ(ReadRows(*t), Expected(100));
  const Int64 first = MappedSize(*t->GetBlobFile());
  EXPECT_EQ(first > 0, viewed);

  ASSERT_EQ(RunChild("grow", folder.Path()), 0);
  EXPECT_TRUE(t->ReloadIfChanged());
  EXPECT_EQ(ReadRows(*t), Expected(400));
  if (viewed) {
    EXPECT_GT(MappedSize(*t->GetBlobFile()), first);
  }
  const Int64 dataSize = t->GetDataFile()->GetSize(), blobSize = t->GetBlobFile()->GetSize();

  ASSERT_EQ(RunChild("rollback", folder.Path()), 0);
  t->ReloadIfChanged();
  EXPECT_EQ(t->GetDataFile()->GetSize(), dataSize);
  EXPECT_EQ(t->GetBlobFile()->GetSize(), blobSize);
  EXPECT_EQ(ReadRows(*t), Expected(400));
  EXPECT_EQ(MappedSize(*t->GetBlobFile()) > 0, viewed);
  db.Dir->CloseTable(t);
}

TEST(MappedTableReads, OffUnlessTheEngineAsks) {
  TestFolder folder;
  TTestDatabase db(folder.Path());
  EXPECT_FALSE(ActiveEngine()->GetMappedReads());
  TDataTable* t = db.Dir->CreateTable("rows", "", true, false, SmallTableParams());
  Fill(*t, 1, 50);
  db.Dir->CloseTable(t);
  t = db.Dir->OpenTable("rows", "", {.Exclusive = true, .Verify = true});
  EXPECT_EQ(ReadRows(*t), Expected(50));
  EXPECT_EQ(MappedSize(*t->GetDataFile()), 0);
  EXPECT_EQ(MappedSize(*t->GetBlobFile()), 0);
  db.Dir->CloseTable(t);
}

#ifndef _WIN32
namespace {
void ExpectACutFailsTheRead(bool exclusive) {
  TestFolder folder;
  Db db(folder.Path());
  TDataTable* t = db.Create("rows");
  Fill(*t, 1, 300);
  db.Dir->CloseTable(t);
  t = db.Open("rows", exclusive);
  ASSERT_EQ(ReadRows(*t), Expected(300));
  const Int64 mapped = MappedSize(*t->GetDataFile());
  ASSERT_GT(mapped, 0);

  const Int64 cut = t->GetDataFile()->GetSize() / 2;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(::truncate(OsResolvePath(folder / "rows.dat").c_str(), cut) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  t->DiscardBuffers(false, false, false);
  std::vector<Byte> record(size_t(t->GetRecordSize()));
  EXPECT_EQ(EngineErrorCodeOf([&] { t->GetDataFile()->ReadRecord(nullptr, t->GetPhysicalRecordCount(), record.data()); }),
            ZDB_READERR);
  EXPECT_EQ(MappedSize(*t->GetDataFile()), 0);
  // What is left of the file reads through the system, and no new view is made over it.
  EXPECT_TRUE(t->GetDataFile()->ReadRecord(nullptr, 1, record.data()));
  EXPECT_EQ(GetStringField(*t->GetFieldDesc(2), record.data()), Name(1));
  EXPECT_EQ(MappedSize(*t->GetDataFile()), 0);
  db.Dir->CloseTable(t);
}
}  // namespace

// Another program cuts the data file short while a scan reads it through a view: the read
// past the new end fails with 9217, the rows before it still read, and the process lives on.
TEST(MappedTableReads, AFileCutShortUnderTheViewFailsTheReadNotTheProcess) {
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    ExpectACutFailsTheRead(exclusive);
  }
}
#endif
