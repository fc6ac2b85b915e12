#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/file/BufferedFile.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/PowerLossModel.h"
#include "platform/os/testsupport/PowerLossRuns.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/Unthrowable.h"
#include "platform/rtl/RtlHooks.h"

namespace {

std::string JournalTestRead(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void JournalTestWrite(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

struct TTableBytes {
  std::string Data, Index, Journal;
};

TTableBytes BytesOf(const TestFolder& folder, const std::string& table) {
  return {JournalTestRead(folder / (table + ".dat")), JournalTestRead(folder / (table + ".idx")), JournalTestRead(folder / (table + ".rbj"))};
}

void PutTable(const TestFolder& folder, const std::string& table, const TTableBytes& bytes) {
  JournalTestWrite(folder / (table + ".dat"), bytes.Data);
  JournalTestWrite(folder / (table + ".idx"), bytes.Index);
}

// A table "t" with two rows, then a third whose flush is caught at its last write: the files
// as a process killed there leaves them (the journal pending) and as they were before. Under a
// forced flush that last write is the journal's clear.
struct TCaughtFlush {
  TTableBytes Before, Killed;
};

TCaughtFlush CatchFlush(const TestFolder& folder, bool forced = false) {
  TCaughtFlush caught;
  TTestDatabase db(folder.Path());
  db.Dir->CloseTable(db.Dir->CreateTable("t", "", false, false, SmallTableParams(false)));
  TDataTable* t = db.Dir->OpenTable("t", "", {});
  InsertSmallRow(*t, 1, "one");
  InsertSmallRow(*t, 2, "two");
  db.Session.SetForceBufferFlush(forced);
  caught.Before = BytesOf(folder, "t");
  std::optional<TTableBytes> last;
  {
    TStorageSeamsScope seams({.BeforeWrite = [&] {
      if (TTableJournal::Pending(folder / "t.rbj")) last = BytesOf(folder, "t");
    }});
    InsertSmallRow(*t, 3, "three");
  }
  db.Dir->CloseTable(t);
  EXPECT_TRUE(last.has_value());
  if (last) caught.Killed = *last;
  return caught;
}

Integer RecordCountOf(const TestFolder& folder, const std::string& table) {
  TTestDatabase db(folder.Path());
  TDataTable* t = db.Dir->OpenTable(table, "", {});
  const Integer count = t->GetRecordCount();
  db.Dir->CloseTable(t);
  return count;
}

class TableJournalTest : public ::testing::Test {
 protected:
  // Opening the table leaves its files as they are, sets the journal aside and says so once.
  void ExpectSetAside(const TestFolder& folder, const std::string& table, const std::string& journal) {
    const TTableBytes before = BytesOf(folder, table);
    EXPECT_EQ(RecordCountOf(folder, table), 2);
    const TTableBytes after = BytesOf(folder, table);
    EXPECT_EQ(after.Data, before.Data);
    EXPECT_EQ(after.Index, before.Index);
    EXPECT_FALSE(TTableJournal::Pending(folder / (table + ".rbj")));
    EXPECT_EQ(JournalTestRead(folder / (table + ".rbj.bad")), journal);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_NE(Log[0].find(table + ".rbj"), String::npos) << Log[0];
    EXPECT_NE(Log[0].find("set aside as"), String::npos) << Log[0];
  }

  std::vector<String> Log;
  // Last, so that it goes first: what the members report as they go reaches standard error.
  TRtlHookScope<TUnthrowableSink> Hook{&TRtlHooks::Unthrowable, [this](const String& text) { Log.push_back(text); }};
};

TEST_F(TableJournalTest, AJournalLeftByADeadFlushPutsItsTableBack) {
  TestFolder made, crashed;
  const TCaughtFlush caught = CatchFlush(made);
  ASSERT_NE(caught.Killed.Data, caught.Before.Data);
  PutTable(crashed, "t", caught.Killed);
  JournalTestWrite(crashed / "t.rbj", caught.Killed.Journal);
  EXPECT_EQ(RecordCountOf(crashed, "t"), 2);
  const TTableBytes after = BytesOf(crashed, "t");
  EXPECT_EQ(after.Data, caught.Before.Data);
  EXPECT_EQ(after.Index, caught.Before.Index);
  EXPECT_FALSE(OsFileExists(crashed / "t.rbj.bad"));
  EXPECT_TRUE(Log.empty());
}

// A forced flush syncs a record of its writes with the table's files and clears its journal
// without waiting: a power loss that takes only the clear leaves a journal that the files
// match, and the flush stays. Files that differ from the record (one lost its writes) are put back.
TEST_F(TableJournalTest, AForcedFlushWhoseClearWasLostStaysUnlessItsFilesDiffer) {
  TestFolder made, cleared, torn;
  const TCaughtFlush caught = CatchFlush(made, true);
  EXPECT_FALSE(TTableJournal::Pending(made / "t.rbj"));
  PutTable(cleared, "t", caught.Killed);
  JournalTestWrite(cleared / "t.rbj", caught.Killed.Journal);
  EXPECT_EQ(RecordCountOf(cleared, "t"), 3);
  EXPECT_EQ(BytesOf(cleared, "t").Data, caught.Killed.Data);
  EXPECT_EQ(BytesOf(cleared, "t").Index, caught.Killed.Index);
  EXPECT_FALSE(TTableJournal::Pending(cleared / "t.rbj"));
  EXPECT_FALSE(OsFileExists(cleared / "t.rbj.bad"));
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_NE(Log[0].find("reached the disk whole"), String::npos) << Log[0];

  PutTable(torn, "t", {caught.Killed.Data, caught.Before.Index, {}});
  JournalTestWrite(torn / "t.rbj", caught.Killed.Journal);
  EXPECT_EQ(RecordCountOf(torn, "t"), 2);
  EXPECT_EQ(BytesOf(torn, "t").Data, caught.Before.Data);
  EXPECT_EQ(BytesOf(torn, "t").Index, caught.Before.Index);
  EXPECT_EQ(Log.size(), 1u);
}

// After a forced flush's unsynced clear the disk may still hold its record: the next flush, forced
// or not, has its journal on the disk before it writes the table, and the one after it no longer;
// nor does that one read the journal's head to look, its own commit having cleared it plainly.
TEST_F(TableJournalTest, AnUnforcedFlushAfterAForcedOneSyncsItsJournalOnce) {
  TestFolder folder;
  TTestDatabase db(folder.Path());
  db.Dir->CloseTable(db.Dir->CreateTable("t", "", false, false, SmallTableParams(false)));
  TDataTable* t = db.Dir->OpenTable("t", "", {});
  InsertSmallRow(*t, 1, "one");
  db.Session.SetForceBufferFlush(true);
  InsertSmallRow(*t, 2, "two");
  db.Session.SetForceBufferFlush(false);
  Integer next = 3;
  for (const auto& [expectedSyncs, expectedReads] : {std::pair{1, 1}, {0, 0}, {0, 0}}) {
    int syncs = 0, reads = 0;
    bool tableWritten = false, syncedAfterTableWrite = false;
    {
      TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t, size_t) {
        const bool journal = TScopedFaultSeam::NameEndsWith(name, "t.rbj");
        if (!journal && op == OsFileOp::Write) tableWritten = true;
        if (journal && op == OsFileOp::Read) ++reads;
        if (journal && op == OsFileOp::Flush) {
          ++syncs;
          syncedAfterTableWrite = syncedAfterTableWrite || tableWritten;
        }
        return OS_ERROR_SUCCESS;
      });
      InsertSmallRow(*t, next++, "more");
    }
    EXPECT_EQ(syncs, expectedSyncs);
    EXPECT_EQ(reads, expectedReads);
    EXPECT_FALSE(syncedAfterTableWrite);
  }
  db.Dir->CloseTable(t);
  EXPECT_TRUE(Log.empty());
}

// Put back after recovery and one more commit, the journal meets the same change counter
// its flush once wrote, but not the same header.
TEST_F(TableJournalTest, TheTablesOwnJournalAfterLaterCommitsIsSetAside) {
  TestFolder made, crashed;
  const TCaughtFlush caught = CatchFlush(made);
  PutTable(crashed, "t", caught.Killed);
  JournalTestWrite(crashed / "t.rbj", caught.Killed.Journal);
  {
    TTestDatabase db(crashed.Path());
    TDataTable* t = db.Dir->OpenTable("t", "", {});
    InsertSmallRow(*t, 4, "four");
    db.Dir->CloseTable(t);
  }
  ASSERT_TRUE(Log.empty());
  JournalTestWrite(crashed / "t.rbj", caught.Killed.Journal);
  const TTableBytes before = BytesOf(crashed, "t");
  EXPECT_EQ(RecordCountOf(crashed, "t"), 3);
  EXPECT_EQ(BytesOf(crashed, "t").Data, before.Data);
  EXPECT_EQ(BytesOf(crashed, "t").Index, before.Index);
  EXPECT_EQ(JournalTestRead(crashed / "t.rbj.bad"), caught.Killed.Journal);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_NE(Log[0].find("does not belong"), String::npos) << Log[0];
}

TEST_F(TableJournalTest, AnotherTablesPendingJournalIsSetAside) {
  TestFolder made, other;
  const TCaughtFlush caught = CatchFlush(made);
  {
    TTestDatabase db(other.Path());
    db.Dir->CloseTable(db.Dir->CreateTable("u", "", false, false, SmallTableParams(false)));
    TDataTable* u = db.Dir->OpenTable("u", "", {});
    InsertSmallRow(*u, 1, "uno");
    InsertSmallRow(*u, 2, "dos");
    db.Dir->CloseTable(u);
  }
  JournalTestWrite(other / "u.rbj", caught.Killed.Journal);
  ExpectSetAside(other, "u", caught.Killed.Journal);
  EXPECT_NE(Log[0].find("does not belong"), String::npos) << Log[0];
}

TEST_F(TableJournalTest, ADamagedJournalIsReportedAndSetAsideWithTheTableUntouched) {
  TestFolder made, crashed;
  const TCaughtFlush caught = CatchFlush(made);
  // A torn flush stays as it is: what would put it back can't be trusted.
  PutTable(crashed, "t", caught.Before);
  std::string damaged = caught.Killed.Journal;
  damaged[30] = char(damaged[30] ^ 0x40);
  JournalTestWrite(crashed / "t.rbj", damaged);
  ExpectSetAside(crashed, "t", damaged);
  EXPECT_NE(Log[0].find("damaged"), String::npos) << Log[0];
}

// A file of patterned bytes with a journal begun on it.
struct TJournalledFile {
  explicit TJournalledFile(Integer size) : Size(size), Original(size_t(size)) {
    File.FileName = Dir / "t.dat";
    File.CreateFile();
    for (Integer i = 0; i < Size; ++i) Original[size_t(i)] = Byte(i * 7 % 251);
    File.WriteAt(0, Original.data(), Size);
    const std::vector<Byte> header(TableHeaderSize, 0);
    Journal.Begin({&File, nullptr, nullptr}, header.data());
  }
  // Persists the journal, rolls back and expects the file as it was.
  void ExpectRolledBack() {
    Journal.Persist(false);
    Journal.RollBack();
    EXPECT_EQ(File.GetSize(), Size);
    std::vector<Byte> back(static_cast<size_t>(Size));
    File.ReadAt(0, back.data(), Size);
    EXPECT_TRUE(back == Original);
  }

  const Integer Size;
  TestFolder Dir;
  TFileRegistry Registry{*Engine()};
  TEngineFile File{Registry};
  std::vector<Byte> Original;
  TTableJournal Journal{Dir / "t.rbj", true};
};

// Each write saves what it overwrites unless saved already: a byte saved again after an earlier
// write changed it would be put back wrong, one never saved would stay changed.
TEST(TableJournalSave, ARollbackPutsBackEveryByteWhateverTheOrderAndOverlapOfTheWrites) {
  constexpr Integer Size = 4096;
  // (offset, count), count 0: from offset to the end; some end past the file, some touch or
  // overlap earlier ones from either side.
  using TWrites = std::vector<std::pair<Int64, Integer>>;
  const TWrites listed = {
      {100, 50}, {150, 50}, {120, 100}, {90, 20}, {0, 10}, {5, 10}, {99, 1},
      {4000, 200}, {3000, 0}, {2000, 512}, {1900, 700}, {200, 0}};
  const TWrites shuffled = [] {
    std::mt19937 rng(7);
    TWrites writes;
    for (int i = 0; i < 300; ++i) writes.push_back({Int64(rng() % 4200), Integer(rng() % 300)});
    return writes;
  }();
  for (const TWrites* writes : {&listed, &shuffled}) {
    SCOPED_TRACE(writes == &listed ? "listed" : "shuffled");
    TJournalledFile t(Size);
    Byte mark = 0;
    for (const auto& [offset, count] : *writes) {
      t.Journal.Save(0, offset, count);
      t.Journal.Wrote(0, offset, count);
      const Integer length = count > 0 ? count : Integer(std::max<Int64>(Size - offset, 1));
      const std::vector<Byte> changed(size_t(length), ++mark);
      t.File.WriteAt(offset, changed.data(), length);
    }
    t.ExpectRolledBack();
  }
}

// A forced flush's record covers every part written, in whatever order the writes came: a power
// loss that takes the commit's clear keeps the flush when the file matches the record, and puts
// the old bytes back when any written byte differs from it.
TEST(TableJournalSave, AForcedFlushsRecordCoversEveryWriteWhateverTheirOrder) {
  constexpr Integer Size = 8192;
  std::mt19937 rng(11);
  // Past the data header, which recovery compares with the zeros the journal began with.
  std::vector<std::pair<Int64, Integer>> writes;
  for (int i = 0; i < 400; ++i)
    writes.push_back({TableHeaderSize + Int64(rng() % (Size - TableHeaderSize - 64)), Integer(1 + rng() % 40)});
  const auto body = [](const std::vector<Byte>& bytes) {
    return std::vector<Byte>(bytes.begin() + TableHeaderSize, bytes.end());
  };
  // -1: the file as written; otherwise the last byte of that write differs.
  for (const int changed : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(changed);
    const bool differs = changed >= 0;
    TJournalledFile t(Size);
    const std::vector<Byte> header(TableHeaderSize, 0);
    t.File.WriteAt(0, header.data(), TableHeaderSize);
    Byte mark = 0;
    for (const auto& [offset, count] : writes) {
      t.Journal.Save(0, offset, count);
      t.Journal.Wrote(0, offset, count);
      const std::vector<Byte> changed(size_t(count), ++mark);
      t.File.WriteAt(offset, changed.data(), count);
    }
    t.Journal.Persist(true);
    t.Journal.SyncWithFiles({&t.File});
    std::vector<Byte> written(static_cast<size_t>(Size));
    t.File.ReadAt(0, written.data(), Size);
    if (differs) {
      const Int64 at = writes[size_t(changed)].first + writes[size_t(changed)].second - 1;
      const Byte other = Byte(written[size_t(at)] ^ 0xFF);
      t.File.WriteAt(at, &other, 1);
    }
    TTableJournal left(t.Dir / "t.rbj", false);
    ASSERT_TRUE(left.Left());
    EXPECT_TRUE(left.Recover({&t.File, nullptr, nullptr}));
    std::vector<Byte> after(static_cast<size_t>(Size));
    t.File.ReadAt(0, after.data(), Size);
    EXPECT_TRUE(body(after) == body(differs ? t.Original : written));
  }
}

// A flush's runs, saved together: parts lying close are read in one request, far ones apart, and
// each part's old bytes still come from its own place, however its run meets earlier saves.
TEST(TableJournalSave, RunsSavedTogetherPutBackEveryByte) {
  constexpr Integer Size = 1 << 20;
  TJournalledFile t(Size);
  std::mt19937 rng(11);
  Byte mark = 0;
  for (int flush = 0; flush < 4; ++flush) {
    // Ascending and apart: gaps from none to far past a read's reach, the last run past the end.
    std::vector<std::pair<Int64, Integer>> runs;
    Int64 at = rng() % 64;
    while (at < Size) {
      const Integer length = Integer(1 + rng() % 600);
      runs.push_back({at, length});
      const Int64 gap = rng() % 4 == 0 ? Int64(rng() % (300 * 1024)) : Int64(rng() % 2048);
      at += length + 1 + gap;
    }
    t.Journal.SaveRuns(0, runs);
    for (const auto& [offset, count] : runs) {
      t.Journal.Wrote(0, offset, count);
      const std::vector<Byte> changed(size_t(count), ++mark);
      t.File.WriteAt(offset, changed.data(), count);
    }
  }
  t.ExpectRolledBack();
}

// A flush of megabytes goes to the journal file while it is noted, before anything is persisted:
// what went early and what follows still put every byte back.
TEST(TableJournalSave, AFlushLargerThanItsPendingBufferPutsBackEveryByte) {
  constexpr Integer Size = 3 << 20;
  TJournalledFile t(Size);
  std::vector<std::pair<Int64, Integer>> runs;
  for (Int64 at = 0; at + 4096 <= Size; at += 4096 + (at / 4096) % 3 * 512) runs.push_back({at, 4096});
  t.Journal.SaveRuns(0, runs);
  EXPECT_GT(JournalTestRead(t.Dir / "t.rbj").size(), size_t(1) << 20);
  for (const auto& [offset, count] : runs) {
    t.Journal.Wrote(0, offset, count);
    const std::vector<Byte> changed(size_t(count), Byte(offset / 4096));
    t.File.WriteAt(offset, changed.data(), count);
  }
  t.ExpectRolledBack();
}

#ifndef _WIN32
// Rows flushed to the disk one at a time, each writing the data, index and BLOB files, which are
// synced together after the journal and before its clear: wherever the power goes, the table
// holds every acknowledged row and the one in flight whole or not at all.
TEST(TableJournalPowerLoss, EveryAcknowledgedForcedFlushSurvives) {
  constexpr size_t Steps = 4;
  auto notesOf = [](Integer id) { return String(size_t(id) * 700, char('a' + id)); };
  auto make = [](const TestFolder& folder) {
    TTestDatabase db(folder.Path());
    db.Dir->CloseTable(db.Dir->CreateTable("t", "", false, false, SmallTableParams(true)));
  };
  auto insert = [&](const TestFolder& folder, TPowerLossRun& run) {
    TTestDatabase db(folder.Path());
    db.Session.SetForceBufferFlush(true);
    TDataTable* t = db.Dir->OpenTable("t", "", {});
    while (run.More()) {
      const Integer id = Integer(run.Acknowledged) + 1;
      InsertSmallRow(*t, id, "row", notesOf(id));
      ++run.Acknowledged;
    }
    db.Dir->CloseTable(t);
  };
  uint64_t calls = 0;
  {
    TestFolder folder;
    make(folder);
    TPowerLossModel model;
    TPowerLossRun run{.Steps = Steps};
    insert(folder, run);
    calls = model.Calls();
  }
  ASSERT_GT(calls, 0u);
  for (const TPowerLoss& loss : PowerLossPoints(calls, calls, Steps, 131)) {
    SCOPED_TRACE(loss.Describe(calls));
    TestFolder folder;
    make(folder);
    const int acknowledged =
        AcknowledgedBeforePowerLoss(folder.Path(), loss, Steps, [&](TPowerLossRun& run) { insert(folder, run); });
    ASSERT_GE(acknowledged, 0);
    TTestDatabase db(folder.Path());
    TDataTable* t = db.Dir->OpenTable("t", "", {.Verify = true});
    const Integer rows = t->GetRecordCount();
    EXPECT_TRUE(rows == acknowledged || rows == acknowledged + 1) << rows << " rows after " << acknowledged;
    std::vector<Byte> record(size_t(t->GetRecordSize()));
    for (Integer number = 1; number <= rows; ++number) {
      ASSERT_TRUE(t->GetDataFile()->ReadRecord(nullptr, number, record.data()));
      EXPECT_EQ(ReadSmallNotes(*t, record.data()), notesOf(number)) << "row " << number;
    }
    db.Dir->CloseTable(t);
    if (HasFailure()) return;
  }
}
#endif

}  // namespace
