// A cursor's locks between sessions of one process and another process: record
// locks for optimistic and pessimistic edits, table locks, semaphores, exclusive
// cursors, and a view that follows another process's append.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/tests/EditFixture.h"
#include "engine/core/storage/LockFile.h"
#include "platform/os/OsSystem.h"

namespace {

const char* const kChildVariable = "ZDB_CURSOR_LOCKS_CHILD";

class CursorLocksTest : public EditFixture {
 protected:
  CursorLocksTest() {
    Other = std::make_unique<TDataSession>(Engine());
    Other->SetLockRetryCount(1);
    Other->SetLockWaitTime(5);
    OtherDir = Other->OpenDataDirectory("db2", Folder.Path(), false, false, false);
    TDataCursor* c = Open();
    for (const char* code : {"a", "b", "c"}) Append(*c, Item(*c, code, 1, "bob"));
    delete c;
  }

  // CursorLocksChild.Act in a process of its own: it appends "0first" to the table.
  void RunChildAppend() {
    ASSERT_TRUE(OsSetEnvironmentVariable(kChildVariable, Folder.Path()));
    OsProcess child;
    bool started = child.Start(OsGetExecutablePath(), {"--gtest_filter=CursorLocksChild.Act"});
    if (!started) {
      OsSleep(500);  // a fresh Wine prefix can refuse the very first spawn
      started = child.Start(OsGetExecutablePath(), {"--gtest_filter=CursorLocksChild.Act"});
    }
    OsUnsetEnvironmentVariable(kChildVariable);
    ASSERT_TRUE(started);
    int exitCode = -1;
    ASSERT_TRUE(child.Wait(120000, exitCode));
    ASSERT_EQ(exitCode, 0);
  }

  std::unique_ptr<TDataSession> Other;
  TDataDirectory* OtherDir = nullptr;
};

CURSOR_LOCAL_TEST(CursorLocksTest, OptimisticModifyAfterAnotherSessionsChangeFails) {
  Session->SetLockProtocol(lpOptimistic);
  Other->SetLockProtocol(lpOptimistic);
  TDataCursor* mine = Open();
  TDataCursor* theirs = Open(OtherDir);
  std::vector<Byte> r = Seek(*mine, "b");
  ASSERT_EQ(mine->GetCurrentRecord(r.data(), true), 0);
  EXPECT_FALSE(mine->GetTable()->IsRecordLocked(2));  // no lock while editing

  std::vector<Byte> t = Seek(*theirs, "b");
  ASSERT_EQ(theirs->GetCurrentRecord(t.data(), true), 0);
  PutStringField(*theirs->GetFieldDescByIndex(6), t.data(), "theirs", 0);
  theirs->ModifyRecord(t.data(), true, false, true);

  PutStringField(*mine->GetFieldDescByIndex(6), r.data(), "mine", 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { mine->ModifyRecord(r.data(), true, false, true); }), ZDB_KEYORRECDELETED);
  EXPECT_FALSE(mine->GetTable()->IsRecordLocked(2));
  // A delete with the stale copy is refused as well; with a fresh one it goes through.
  EXPECT_EQ(EngineErrorCodeOf([&] { mine->DeleteRecord(r.data(), true); }), ZDB_KEYORRECDELETED);
  r = Seek(*mine, "b");
  mine->DeleteRecord(r.data(), true);
  EXPECT_EQ(mine->GetTableRecordCount(), 2);
}

CURSOR_LOCAL_TEST(CursorLocksTest, RecordHeldElsewhereFailsAfterTheRetries) {
  Session->SetLockRetryCount(3);
  Session->SetLockWaitTime(20);
  TDataCursor* mine = Open();
  TDataCursor* theirs = Open(OtherDir);
  theirs->LockRecord(2);
  const auto start = std::chrono::steady_clock::now();
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { mine->LockRecord(2); }, &error), ZDB_RECLOCKFAILED);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 3 * 20 - 5);  // three waits between four attempts
  EXPECT_LT(ms, 5000);  // bounded, with room for a busy machine
  EXPECT_NE(error.Message().find("Cannot lock record in the table 'items'"), String::npos);
  // Other records stay free, and the record is free once released.
  mine->LockRecord(1);
  theirs->UnlockRecord(2, false);
  mine->LockRecord(2);
  mine->UnlockRecord(2, false);
  mine->UnlockRecord(1, false);
  EZDBEngineError unlock(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { mine->UnlockRecord(3, false); }, &unlock), ZDB_UNLOCKFAILED);
  EXPECT_NE(unlock.Message().find("Cannot unlock the table or record in the table 'items'"), String::npos);
}

CURSOR_LOCAL_TEST(CursorLocksTest, SameRecordTwiceThroughOneTableObjectFails) {
  TDataCursor* first = Open();
  TDataCursor* second = Open();
  ASSERT_EQ(first->GetTable(), second->GetTable());
  first->LockRecord(1);
  EXPECT_EQ(EngineErrorCodeOf([&] { second->LockRecord(1); }), ZDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorCodeOf([&] { first->LockRecord(1); }), ZDB_RECLOCKFAILED);
  first->UnlockRecord(1, false);
}

TEST_P(CursorLocksTest, PessimisticLockedReadOfAnUnchangedRecordSucceeds) {
  TDataCursor* mine = Open();
  TDataCursor* theirs = Open(OtherDir);
  std::vector<Byte> r = Seek(*mine, "b");
  ASSERT_EQ(mine->GetCurrentRecord(r.data(), true), 0);
  EXPECT_TRUE(mine->GetTable()->IsRecordLocked(2));
  EXPECT_EQ(EngineErrorCodeOf([&] { theirs->LockRecord(2); }), ZDB_RECLOCKFAILED);
  // The lock lasts until the modify asks to unlock.
  PutStringField(*mine->GetFieldDescByIndex(6), r.data(), "kept", 0);
  mine->ModifyRecord(r.data(), false, false, true);
  EXPECT_TRUE(mine->GetTable()->IsRecordLocked(2));
  ASSERT_EQ(mine->GetCurrentRecord(r.data(), false), 0);
  mine->ModifyRecord(r.data(), true, false, true);
  EXPECT_FALSE(mine->GetTable()->IsRecordLocked(2));
  // A cancel ends an edit's lock too.
  ASSERT_EQ(mine->GetCurrentRecord(r.data(), true), 0);
  mine->CancelRecord();
  EXPECT_FALSE(mine->GetTable()->IsRecordLocked(2));
  theirs->LockRecord(2);
  // A record changed since it was read is refused, and its lock not kept.
  std::vector<Byte> stale = r;
  ::SetRecordHash(stale.data(), TMD5Digest{});
  theirs->UnlockRecord(2, false);
  EXPECT_EQ(EngineErrorCodeOf([&] { mine->GetCurrentRecord(stale.data(), true); }), ZDB_KEYORRECDELETED);
  EXPECT_FALSE(mine->GetTable()->IsRecordLocked(2));
}

CURSOR_LOCAL_TEST(CursorLocksTest, TableLockIsRefusedWhileRecordsAreLocked) {
  TDataCursor* mine = Open();
  TDataCursor* theirs = Open(OtherDir);
  mine->LockRecord(1);
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { mine->LockTable(); }, &error), ZDB_LOCKED);
  EXPECT_NE(error.Message().find("Cannot lock the table 'items'"), String::npos);
  mine->UnlockRecord(1, false);
  mine->LockTable();
  EXPECT_EQ(EngineErrorCodeOf([&] { theirs->LockRecord(1); }), ZDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorCodeOf([&] { theirs->LockTable(); }), ZDB_LOCKED);
  mine->UnlockTable();
  theirs->LockTable();
  theirs->UnlockTable();
}

TEST_P(CursorLocksTest, SemaphoresOutsideTheRangeAreRefused) {
  TDataCursor* mine = Open();
  TDataCursor* theirs = Open(OtherDir);
  EXPECT_FALSE(mine->LockSemaphore(0));
  EXPECT_FALSE(mine->LockSemaphore(1025));
  EXPECT_TRUE(mine->LockSemaphore(1024));
  EXPECT_FALSE(theirs->LockSemaphore(1024));
  EXPECT_FALSE(theirs->UnlockSemaphore(1024));
  EXPECT_TRUE(mine->UnlockSemaphore(1024));
  EXPECT_TRUE(theirs->LockSemaphore(1024));
  EXPECT_TRUE(theirs->UnlockSemaphore(1024));
}

CURSOR_LOCAL_TEST(CursorLocksTest, ExclusiveCursorLeavesTheLockFileAlone) {
  const auto before = ReadWholeFile(Folder / "zdb.lck");
  TDataCursor* c = Open(nullptr, true);
  TDataTableLocks* entry = c->GetTable()->GetLockEntry();
  Append(*c, Item(*c, "d", 1, "bob"));
  std::vector<Byte> r = Seek(*c, "d");
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  EXPECT_FALSE(c->GetTable()->IsRecordLocked(c->GetPhysicalRecordNumber()));
  PutStringField(*c->GetFieldDescByIndex(6), r.data(), "x", 0);
  c->ModifyRecord(r.data(), true, false, true);
  c->DeleteRecord(r.data(), true);
  c->LockTable();
  EXPECT_FALSE(c->GetTable()->GetTableLocked());
  if (entry) {
    EXPECT_EQ(entry->Held, 0);
  }
  EXPECT_EQ(ReadWholeFile(Folder / "zdb.lck"), before);
  c->FlushBuffers({.Force = true, .BlobsChanged = true, .IndexChanged = true, .DataChanged = true});
  const Int64 size = c->GetTableSize();
  delete c;  // an exclusive open keeps other readers out on Windows
  EXPECT_EQ(size, Int64(FileBytes(".dat").size() + FileBytes(".idx").size() + FileBytes(".blb").size()));
}

// A record a filter lists, changed between the cursor's steps by a second cursor of the session or
// by another session, which reads the table's files as another process would: every step that
// reads it shows the change, though the cursor held the record before. Without strict change
// detection another session's change is seen at the next read of the records from disk.
CURSOR_LOCAL_TEST(CursorLocksTest, AListedRecordChangedBetweenStepsIsReadAgain) {
  TScopedEngineSettings settings(*Engine());
  settings.Limits([](TEngineLimits& l) { l.TableFilterIndexThreshhold = 1; });
  const struct {
    bool OtherSession, Strict, DropCache;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  Integer round = 0;
  for (const auto& t : cases) {
    SCOPED_TRACE(String(t.OtherSession ? "other session" : "same session") + (t.Strict ? " strict" : "") +
                 (t.DropCache ? " cache dropped" : ""));
    Session->SetStrictChangeDetection(t.Strict);
    TDataCursor* mine = Open();
    TDataCursor* writer = t.OtherSession ? Open(OtherDir) : Open();
    // Note is in no index: nothing moves, only the record's bytes change.
    const auto change = [&] {
      std::vector<Byte> w = Seek(*writer, "b");
      ASSERT_EQ(writer->GetCurrentRecord(w.data(), true), 0);
      PutStringField(*writer->GetFieldDescByIndex(6), w.data(), "n" + IntToStr(++round), 0);
      writer->ModifyRecord(w.data(), true, false, true);
      if (t.DropCache) mine->GetTable()->GetDataFile()->FreeAllBuffers();
    };
    std::vector<Byte> r(mine->GetRecordSize(), 0);
    const auto note = [&] { return GetStringField(*mine->GetFieldDescByIndex(6), r.data()); };
    mine->SetIndexName("ByCode");
    TFilter* f = mine->AddFilter(nullptr, "Code = 'b'");
    mine->ActivateFilter(f);
    mine->SetToBegin();
    change();
    ASSERT_EQ(mine->GetNextRecord(r.data()), 0);
    EXPECT_EQ(note(), "n" + IntToStr(round));
    change();
    ASSERT_EQ(mine->GetCurrentRecord(r.data(), false), 0);
    EXPECT_EQ(note(), "n" + IntToStr(round));
    change();
    EXPECT_EQ(mine->GetNextRecord(r.data()), ZDB_EOF);
    EXPECT_EQ(mine->GetPriorRecord(r.data()), 0);
    EXPECT_EQ(note(), "n" + IntToStr(round));
    change();
    mine->DropFilter(f);
    ASSERT_EQ(mine->GetCurrentRecord(r.data(), false), 0);
    EXPECT_EQ(CodeOf(*mine, r.data()), "b");
    EXPECT_EQ(note(), "n" + IntToStr(round));
    if (!t.DropCache) {
      // A record put before it moves its entry in the index: the place is found again, and its
      // number with it.
      f = mine->AddFilter(nullptr, "Code = 'b'");
      mine->ActivateFilter(f);
      mine->SetToBegin();
      Append(*writer, Item(*writer, "a" + IntToStr(++round), 1, "bob"));
      ASSERT_EQ(mine->GetNextRecord(r.data()), 0);
      EXPECT_EQ(CodeOf(*mine, r.data()), "b");
      EXPECT_EQ(mine->GetRecordNumber(), mine->GetTableRecordCount() - 1);
      mine->DropFilter(f);
    }
    delete writer;
    delete mine;
  }
}

// --- a second process -----------------------------------------------------------------------------------

TEST(CursorLocksChild, Act) {
  std::string folder;
  if (!OsGetEnvironmentVariable(kChildVariable, folder)) GTEST_SKIP() << "runs only as a child";
  int code = 2;
  try {
    TDataEngine* e = Engine();
    if (!e->Active) e->Activate("zdb.lck");
    TDataSession session(e);
    TDataDirectory* dir = session.OpenDataDirectory("db", folder, false, false, false);
    auto* c = new TDataCursor(dir, false);
    c->SetTableName("items");
    c->OpenCursor();
    std::vector<Byte> r(c->GetRecordSize(), 0);
    c->ClearRecord(r.data());
    PutStringField(*c->GetFieldDescByIndex(2), r.data(), "0first", 0);
    PutStringField(*c->GetFieldDescByIndex(4), r.data(), "child", 0);
    c->AppendRecord(r.data(), {.Reposition = true});
    delete c;
    code = 0;
  } catch (...) {
    code = 4;
  }
  std::exit(code);
}

CURSOR_LOCAL_TEST(CursorLocksTest, AnotherProcessesAppendIsSeenOnTheNextRead) {
  Session->SetStrictChangeDetection(true);
  TDataCursor* mine = Open();
  std::vector<Byte> r = Seek(*mine, "b");
  EXPECT_EQ(mine->GetRecordCount(), 3);
  EXPECT_EQ(mine->GetRecordNumber(), 2);
  RunChildAppend();
  if (HasFatalFailure()) return;

  ASSERT_EQ(mine->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(CodeOf(*mine, r.data()), "b");
  EXPECT_EQ(mine->GetRecordCount(), 4);
  EXPECT_EQ(mine->GetRecordNumber(), 3);  // "0first" sorts before it
}

// A sequential read takes its blocks past the cache: the block read after another process's
// append still finds the table changed and lets the view take the new record in.
CURSOR_LOCAL_TEST(CursorLocksTest, SequentialReadMeetsAnotherProcessesAppend) {
  TDataCursor* mine = Open();
  mine->SelectIndex(PhysicalOrderIndex);
  mine->Resync();
  mine->GetTable()->FlushBuffers({.DataHeader = true, .IndexHeader = true, .BlobHeader = true});
  mine->GetTable()->DiscardBuffers(true, false, false);
  mine->Scan().SetSequentialRead(true);
  std::vector<Byte> r(mine->GetRecordSize(), 0);
  mine->SetToBegin();
  ASSERT_EQ(mine->GetNextRecord(r.data()), 0);
  std::vector<String> seen{CodeOf(*mine, r.data())};
  RunChildAppend();
  if (HasFatalFailure()) return;
  while (mine->GetNextRecord(r.data()) == 0) seen.push_back(CodeOf(*mine, r.data()));
  mine->Scan().SetSequentialRead(false);
  EXPECT_EQ(seen, (std::vector<String>{"a", "b", "c", "0first"}));
}

}  // namespace

CURSOR_TEST_MODES(CursorLocksTest);
