// The write bracket of a shared table against a failing disk: what a statement reports matches
// what it left, and the table's write lock is neither kept nor given up by mistake.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/testsupport/FileFaults.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"
#include "platform/rtl/RtlHooks.h"

namespace {

std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of table "t" as a process killed at that moment leaves them.
struct TFiles {
  std::string Data, Index, Journal;
};

TFiles FilesOf(const TestFolder& folder) {
  return {ReadBytes(folder / "t.dat"), ReadBytes(folder / "t.idx"), ReadBytes(folder / "t.rbj")};
}

// The rows the next open finds in those files.
Integer RowsAfterReopen(const TFiles& files) {
  TestFolder folder;
  std::ofstream(folder / "t.dat", std::ios::binary) << files.Data;
  std::ofstream(folder / "t.idx", std::ios::binary) << files.Index;
  std::ofstream(folder / "t.rbj", std::ios::binary) << files.Journal;
  TTestDatabase db(folder.Path());
  TDataTable* t = db.Dir->OpenTable("t", "", {});
  const Integer rows = t->GetRecordCount();
  db.Dir->CloseTable(t);
  return rows;
}

class WriteBracketFaultTest : public ::testing::Test {
 protected:
  WriteBracketFaultTest() {
    Db.Dir->CloseTable(Db.Dir->CreateTable("t", "", false, false, SmallTableParams(false)));
    Table = Db.Dir->OpenTable("t", "", {});
    InsertSmallRow(*Table, 1, "one");
    InsertSmallRow(*Table, 2, "two");
  }

  bool HoldsWriteLock() const { return Table->GetLockEntry()->Holds(LockHeldWrite); }

  TestFolder Folder;
  TTestDatabase Db{Folder.Path()};
  TDataTable* Table = nullptr;
  std::vector<String> Log;
  // Last, so that it goes first: what the members report as they go reaches standard error.
  TRtlHookScope<TUnthrowableSink> Hook{&TRtlHooks::Unthrowable, [this](const String& text) { Log.push_back(text); }};
};

// The change is committed before the lock goes: a refused unlock is the log's, the lock stays
// recorded as held, and the next bracket releases it.
TEST_F(WriteBracketFaultTest, AnUnlockRefusedAfterTheCommitFailsNothing) {
  bool refuse = false;
  {
    TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t, size_t) {
      if (op != OsFileOp::Unlock || !refuse || !TScopedFaultSeam::NameEndsWith(name, "zdb.lck")) return OS_ERROR_SUCCESS;
      refuse = false;
      return uint32_t(OS_ERROR_IO_DEVICE);
    });
    Table->BeginWrite();
    InsertSmallRow(*Table, 3, "three");
    refuse = true;
    EXPECT_NO_THROW(Table->EndWrite());
    EXPECT_EQ(seam.Failed(), 1);
  }
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_NE(Log[0].find("write lock"), String::npos) << Log[0];
  EXPECT_TRUE(HoldsWriteLock());
  Table->BeginWrite();
  Table->EndWrite();
  EXPECT_FALSE(Table->GetLockEntry()->Holds(LockHeldWrite | LockHeldTrans));
  // Another session writes at once.
  TTestDatabase other(Folder.Path());
  TDataTable* t = other.Dir->OpenTable("t", "", {});
  t->BeginWrite();
  InsertSmallRow(*t, 4, "four");
  t->EndWrite();
  EXPECT_EQ(t->GetRecordCount(), 4);
  other.Dir->CloseTable(t);
}

// A bracket opened inside one that holds the lock, whose putting back of a left journal fails,
// leaves the lock to the outer one; once the disk works the next bracket puts the table back.
TEST_F(WriteBracketFaultTest, AFailedRecoveryInANestedBracketKeepsTheOuterLock) {
  Table->BeginWrite();
  {
    // From the second write on the disk takes nothing: the flush and its rollback fail.
    FileFaults device(Folder.Path(), FileFaults::Kind::Device, 2);
    EXPECT_THROW(InsertSmallRow(*Table, 3, "three"), EZDBEngineError);
    ASSERT_TRUE(TTableJournal::Pending(Folder / "t.rbj"));
    EXPECT_THROW(Table->BeginWrite(), EZDBEngineError);
    EXPECT_TRUE(HoldsWriteLock());
  }
  Table->EndWrite();
  EXPECT_FALSE(HoldsWriteLock());
  Table->BeginWrite();
  EXPECT_EQ(Table->GetRecordCount(), 2);
  Table->EndWrite();
  EXPECT_FALSE(TTableJournal::Pending(Folder / "t.rbj"));
}

// A forced flush syncs its journal before its first table write, then once more with the table's
// files (a record of what the writes left) and clears it without a sync. When that second sync
// fails the statement fails, and every point a process could die at once the rollback has begun
// leaves a journal that the next open rolls back.
TEST_F(WriteBracketFaultTest, AForcedCommitWaitsOnTwoSyncsAndFailsWhenTheSecondFails) {
  Db.Session.SetForceBufferFlush(true);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the second sync fails" : "no failure");
    Log.clear();
    const Integer before = Table->GetRecordCount();
    int syncs = 0;
    bool cleared = false, syncedAfterClear = false, syncFailed = false;
    std::vector<TFiles> afterFailure;
    bool failed = false;
    {
      TStorageSeamsScope seams({.BeforeWrite = [&] {
        if (syncFailed) afterFailure.push_back(FilesOf(Folder));
      }});
      TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t count) {
        if (!TScopedFaultSeam::NameEndsWith(name, "t.rbj")) return OS_ERROR_SUCCESS;
        if (op == OsFileOp::Write && position == 0 && count == 4) cleared = true;
        if (op != OsFileOp::Flush) return OS_ERROR_SUCCESS;
        syncedAfterClear = syncedAfterClear || cleared;
        if (++syncs == 2 && fail) {
          syncFailed = true;
          return uint32_t(OS_ERROR_IO_DEVICE);
        }
        return OS_ERROR_SUCCESS;
      });
      try {
        InsertSmallRow(*Table, before + 1, "more");
      } catch (const EZDBEngineError& e) {
        EXPECT_EQ(e.EngineErrorCode, ZDB_WRITEERR);
        failed = true;
      }
    }
    EXPECT_EQ(failed, fail);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Table->GetRecordCount(), before + (fail ? 0 : 1));
    if (!fail) {
      EXPECT_EQ(syncs, 2);
      EXPECT_TRUE(cleared);
      EXPECT_FALSE(syncedAfterClear);
      continue;
    }
    ASSERT_TRUE(syncFailed);
    // A death at each write after the failed sync, and once the statement returned. Before the
    // first, the record's removal, the statement has told nothing: the flush may stand.
    afterFailure.push_back(FilesOf(Folder));
    ASSERT_GE(afterFailure.size(), 2u);
    const Integer first = RowsAfterReopen(afterFailure[0]);
    EXPECT_TRUE(first == before || first == before + 1) << first;
    for (size_t i = 1; i < afterFailure.size(); ++i) {
      SCOPED_TRACE("killed at write " + std::to_string(i + 1) + " after the failed sync");
      EXPECT_EQ(RowsAfterReopen(afterFailure[i]), before);
    }
  }
}

// Reading back and digesting the parts of a large flush would cost more than the sync it saves:
// such a flush keeps no record of its writes and syncs its journal's clear instead.
TEST_F(WriteBracketFaultTest, AForcedCommitOfManyPagesSyncsItsClear) {
  Db.Session.SetForceBufferFlush(true);
  bool cleared = false, syncedAfterClear = false;
  {
    TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t count) {
      if (!TScopedFaultSeam::NameEndsWith(name, "t.rbj")) return OS_ERROR_SUCCESS;
      if (op == OsFileOp::Write && position == 0 && count == 4) cleared = true;
      if (op == OsFileOp::Flush) syncedAfterClear = syncedAfterClear || cleared;
      return OS_ERROR_SUCCESS;
    });
    // Some 400 KB of records in one flush.
    constexpr Integer Rows = 8000;
    for (Integer id = 3; id <= Rows; ++id) InsertSmallRow(*Table, id, "many", "", id == Rows);
  }
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(syncedAfterClear);
  EXPECT_EQ(ReadBytes(Folder / "t.rbj").substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(Table->GetRecordCount(), 8000);
}

}  // namespace
