/*
 * Checks how sessions lock the tables of one database directory through byte regions of its file
 * zdb.lck. The file carries a counter and a list of table names; a name's place in the list, from
 * 1, is the table's slot, from which the offsets of its regions follow. Each TDataDirectoryLocks
 * stands for one session with its own copy of the list, and GetTableLocks adds a name that is not
 * listed yet. The object it returns takes the read, write and transaction locks and tracks them in
 * Held. Sessions of the same process also share read locks and queue for their turn among
 * themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/SharedReadSlots.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/OsFile.h"
#include "platform/os/testsupport/FileCallCounts.h"
#include "platform/os/testsupport/LockCalls.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "platform/os/testsupport/DeathCheck.h"

namespace {

// Creates the file or empties an existing one. A failed ASSERT_TRUE leaves only this helper, not
// the test that called it.
void Touch(const std::string& name, const std::vector<Byte>& bytes = {}) {
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  if (!bytes.empty()) f.WriteAt(0, bytes.data(), bytes.size());
}

// Uses EXPECT_TRUE because the ASSERT macros need a function returning void. DenyNone lets it read
// the lock file while a session has it open.
std::vector<Byte> ReadAll(const std::string& name) {
  OsFile f;
  EXPECT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  std::vector<Byte> bytes(size_t(f.GetSize()));
  f.ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

TEST(LockFile, NewFileListsExistingTablesAndSlotsNeverMove) {
  TDataEngine* e = ActiveEngine();
  TestFolder dir;
  Touch(dir / "alpha.dat");
  Touch(dir / "beta.dat");
  Touch(dir / "notes.txt");
  TDataDirectoryLocks first(e, dir.Path() + "/", false);
  first.Open();
  ASSERT_FALSE(first.GetLocksDisabled());
  Cardinal counter = 0;
  std::vector<String> names;
  // Both temporary vectors live until the call returns, so the pointer into the first stays valid.
  ASSERT_TRUE(ParseLockFileList(ReadAll(dir / "zdb.lck").data(), ReadAll(dir / "zdb.lck").size(), counter, names));
  EXPECT_EQ(counter, 1u);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(first.GetTableCount(), 2);
  // The folder may list its files in either order, so alpha can get slot 1 or 2; the lookup
  // ignores case.
  const Integer alphaSlot = first.GetTableLocks("ALPHA")->Slot;
  EXPECT_GE(alphaSlot, 1);
  EXPECT_LE(alphaSlot, 2);

  // Another opener of the same database (its own list, its own counter) adds a table.
  TDataDirectoryLocks second(e, dir.Path() + "/", false);
  second.Open();
  EXPECT_EQ(second.GetTableCount(), 2);
  // The unlisted name goes to the end of the list and the counter rises from 1 to 2.
  EXPECT_EQ(second.GetTableLocks("gamma")->Slot, 3);
  EXPECT_EQ(second.GetCounter(), 2u);
  // Opening again does not truncate the list.
  TDataDirectoryLocks third(e, dir.Path() + "/", false);
  third.Open();
  EXPECT_EQ(third.GetTableCount(), 3);

  first.ReadTableList();
  ASSERT_EQ(first.GetTableCount(), 3);
  // GetTable counts from 0, so index 2 is slot 3.
  EXPECT_EQ(first.GetTable(2)->TableName, "gamma");
  EXPECT_EQ(first.GetTableLocks("alpha")->Slot, alphaSlot);
  EXPECT_EQ(first.GetTableLocks("delta")->Slot, 4);
  // Both sessions must agree on the slot: with different ones they would lock different bytes for
  // the same table and not keep each other out.
  second.ReadTableList();
  EXPECT_EQ(second.GetTableLocks("delta")->Slot, 4);
}

TEST(LockFile, SlotLimit) {
  TDataEngine* e = ActiveEngine();
  TestFolder dir;
  std::vector<String> names;
  for (int i = 1; i <= 4095; ++i) names.push_back("t" + std::to_string(i));
  // One name short of the limit of 4096, so the next new table still fits and the one after it is
  // refused without being added.
  Touch(dir / "zdb.lck", BuildLockFileList(7, names));
  TDataDirectoryLocks locks(e, dir.Path() + "/", false);
  locks.Open();
  EXPECT_EQ(locks.GetTableCount(), 4095);
  EXPECT_EQ(locks.GetTableLocks("last")->Slot, 4096);
  EXPECT_EQ(EngineErrorCodeOf([&] { locks.GetTableLocks("onemore"); }), ZDB_DATABASEFULL);
  EXPECT_EQ(locks.GetTableCount(), 4096);
}

TEST(LockFile, CorruptListsAreRefused) {
  Cardinal counter = 0;
  std::vector<String> names;
  std::vector<Byte> good = BuildLockFileList(3, {"a", "bc"});
  EXPECT_TRUE(ParseLockFileList(good.data(), good.size(), counter, names));
  EXPECT_EQ(names, (std::vector<String>{"a", "bc"}));
  // Each bad list is the good one with a single byte changed, so only that byte can cause the
  // refusal.
  std::vector<Byte> longLength = good;
  longLength[4] = 200;
  EXPECT_FALSE(ParseLockFileList(longLength.data(), longLength.size(), counter, names));
  std::vector<Byte> overrun = good;
  overrun[8] = 9;
  EXPECT_FALSE(ParseLockFileList(overrun.data(), overrun.size(), counter, names));
  // Three bytes count as an empty list, not as a corrupt one.
  EXPECT_TRUE(ParseLockFileList(good.data(), 3, counter, names));
  EXPECT_TRUE(names.empty());
}

TEST(LockFile, ReadOnlyMediaDisablesLocks) {
  TDataEngine* e = ActiveEngine();
  {
    TestFolder dir;
    Touch(dir / "zdb.lck", BuildLockFileList(1, {"a"}));
    OsSetReadOnly(dir / "zdb.lck", true);
    TDataDirectoryLocks locks(e, dir.Path() + "/", false);
    locks.Open();
    EXPECT_TRUE(locks.GetLocksDisabled());
    // With locks disabled the lock calls still report success, so callers work on without a
    // special case.
    TDataTableLocks* t = locks.GetTableLocks("a");
    EXPECT_TRUE(t->ReadLockTable());
    t->ReadUnlockTable();
    EXPECT_TRUE(t->WriteLockTable(true));
    t->WriteUnlockTable(true);
    locks.TransLockAll();
    locks.TransUnlockAll();
  }
  TestFolder dir;
  TDataDirectoryLocks missing(e, dir.Path() + "/no-such-folder/", false);
  // A missing folder raises no error either; it disables locks like a read-only lock file.
  missing.Open();
  EXPECT_TRUE(missing.GetLocksDisabled());
}

TEST(LockFile, TableLockStates) {
  TDataEngine* e = ActiveEngine();
  TestFolder dir;
  TDataDirectoryLocks a(e, dir.Path() + "/", false);
  a.Open();
  TDataDirectoryLocks b(e, dir.Path() + "/", false);
  b.Open();
  TDataTableLocks* ta = a.GetTableLocks("t");
  TDataTableLocks* tb = b.GetTableLocks("t");
  EXPECT_TRUE(ta->WriteLockTable(true));
  EXPECT_EQ(ta->Held, LockHeldWrite | LockHeldTrans);
  EXPECT_FALSE(ta->ReadLockTable());  // refused without touching the file
  {
    TScopedEngineSettings settings(*e);
    // Few retries make the refusal come soon. A conflict with another session raises an error,
    // while the holder's own call above just returned false.
    settings.Limits([](TEngineLimits& l) { l.TableReadLockRetryCount = 2; });
    EXPECT_EQ(EngineErrorCodeOf([&] { tb->ReadLockTable(); }), ZDB_READLOCK);
  }
  ta->WriteUnlockTable(true);
  EXPECT_EQ(ta->Held, 0);
  EXPECT_TRUE(tb->ReadLockTable());
  EXPECT_TRUE(ta->ReadLockTable());  // readers share the region
  tb->ReadUnlockTable();
  ta->ReadUnlockTable();
  EXPECT_TRUE(ta->TransLockTable());
  // The transaction lock does not nest: the second call returns false, and one unlock gives it
  // back.
  EXPECT_FALSE(ta->TransLockTable());
  ta->TransUnlockTable();
}

// Sessions of one process reading a table hold one byte of its read region between them: the
// first takes it, the last gives it back, and a writer meanwhile finds it held as before.
TEST(LockFile, ReadersOfOneProcessShareOneByte) {
  TDataEngine* e = ActiveEngine();
  TestFolder dir;
  TDataDirectoryLocks a(e, dir.Path() + "/", false);
  a.Open();
  TDataDirectoryLocks b(e, dir.Path() + "/", false);
  b.Open();
  TDataDirectoryLocks c(e, dir.Path() + "/", false);
  c.Open();
  TDataTableLocks* ta = a.GetTableLocks("t");
  TDataTableLocks* tb = b.GetTableLocks("t");
  TDataTableLocks* tc = c.GetTableLocks("t");
  TScopedEngineSettings settings(*e);
  settings.Limits([](TEngineLimits& l) { l.TableWriteLockRetryCount = 1; });
  // Counting starts after the three GetTableLocks calls, since registering a table locks the file
  // as well.
  TFileCallCounts counts(dir.Path());
  EXPECT_TRUE(ta->ReadLockTable());
  EXPECT_TRUE(tb->ReadLockTable());
  EXPECT_EQ(counts.Count(OsFileOp::Lock), 1u);
  ta->ReadUnlockTable();
  // tb still reads, so the shared byte must stay locked.
  EXPECT_EQ(counts.Count(OsFileOp::Unlock), 0u);
  EXPECT_EQ(EngineErrorCodeOf([&] { tc->WriteLockTable(true); }), ZDB_WRITELOCK);
  // The refused call leaves nothing held, not even the transaction lock that a write lock brings
  // with it.
  EXPECT_EQ(tc->Held, 0);
  // Drops what the refused attempt added, so the one unlock counted next is that of the last
  // reader.
  counts.Reset();
  tb->ReadUnlockTable();
  EXPECT_EQ(counts.Count(OsFileOp::Unlock), 1u);
  EXPECT_TRUE(tc->WriteLockTable(true));
  tc->WriteUnlockTable(true);
  // A writer's own read lock makes way for its write lock.
  EXPECT_TRUE(ta->ReadLockTable());
  EXPECT_TRUE(ta->WriteLockTable(true));
  // The read flag is gone, so the write unlock below leaves no read lock to give back.
  EXPECT_EQ(ta->Held, LockHeldWrite | LockHeldTrans);
  ta->WriteUnlockTable(true);
}

#ifdef __linux__
TEST(LockFile, OffsetsShowInProcLocks) {
  TDataEngine* e = ActiveEngine();
  // The offsets below belong to the layout without large file support and, as asserted next, to
  // slot 1.
  ASSERT_FALSE(e->GetLimits().LargeFileSupport);
  TestFolder dir;
  TDataDirectoryLocks locks(e, dir.Path() + "/", false);
  locks.Open();
  TDataTableLocks* t = locks.GetTableLocks("t");
  ASSERT_EQ(t->Slot, 1);
  t->WriteLockTable(true);
  // Must be read while the lock is held. Each entry ends with the first and last byte of its
  // range, both included: 4,294,897,664 − 65,535 = 4,294,832,129 up to 4,294,897,663.
  std::ifstream in("/proc/locks");
  std::stringstream all;
  all << in.rdbuf();
  // Slot 1: transaction byte at 4,294,901,760 − 1, write region of 65,535 bytes at 4,294,897,664 − 65,535.
  EXPECT_NE(all.str().find(" 4294901759 4294901759"), std::string::npos) << all.str();
  EXPECT_NE(all.str().find(" 4294832129 4294897663"), std::string::npos) << all.str();
  t->WriteUnlockTable(true);
}
#endif

// Googletest runs suites whose names end in DeathTest before the others, ahead of the tests here
// that start threads.
TEST(LockFileDeathTest, AnInactiveEngineHasNoRegionsToLock) {
  // Its regions are empty: a new table's registration would retry for minutes instead.
  TDataEngine inactive;
  TestFolder dir;
  TDataDirectoryLocks locks(&inactive, dir.Path() + "/", false);
  locks.Open();
  ZDB_EXPECT_DEATH(locks.GetTableLocks("t"), "length > 0");
}

// A writer of the process waiting for the table's readers gets the lock as soon as those present
// leave: a reader that comes after it waits behind it, or readers that keep overlapping would
// keep it out for ever.
TEST(LockFile, AWaitingWriterGoesBeforeReadersThatComeAfterIt) {
  TDataEngine* e = ActiveEngine();
  TestFolder dir;
  TDataDirectoryLocks a(e, dir.Path() + "/", false), b(e, dir.Path() + "/", false), c(e, dir.Path() + "/", false);
  for (TDataDirectoryLocks* locks : {&a, &b, &c}) locks->Open();
  TDataTableLocks* present = a.GetTableLocks("t");
  TDataTableLocks* later = b.GetTableLocks("t");
  TDataTableLocks* writing = c.GetTableLocks("t");
  // The lock file object and the region's base are the key under which the process counts its
  // waiting readers and writers.
  const void* file = a.GetLockFileObject();
  const Int64 region = present->ReadRegionBase();
  ASSERT_TRUE(present->ReadLockTable());

  // Each thread draws its number while it holds the lock, so the numbers show who got it first.
  std::atomic<int> turn{0};
  int writerTurn = 0, readerTurn = 0;
  std::thread writer([&] {
    writing->WriteLockTable(true);
    writerTurn = ++turn;
    writing->WriteUnlockTable(true);
  });
  // The writer must be waiting before the reader starts, or the reader could simply join the one
  // present.
  EXPECT_TRUE(WaitUntil([&] { return TSharedReadSlots::WaitingWriters(file, region) == 1; }));
  std::thread reader([&] {
    later->ReadLockTable();
    readerTurn = ++turn;
    later->ReadUnlockTable();
  });
  // The reader must be waiting too before the lock is released; otherwise it might just arrive
  // late and the order would prove nothing.
  EXPECT_TRUE(WaitUntil([&] { return TSharedReadSlots::WaitingReaders(file, region) == 1; }));
  present->ReadUnlockTable();
  writer.join();
  reader.join();
  EXPECT_EQ(writerTurn, 1);
  EXPECT_EQ(readerTurn, 2);
  EXPECT_EQ(TSharedReadSlots::WaitingWriters(file, region), 0);
}

// Sessions of one process meet on the database region in turn, never through a refused system
// lock and its retry sleep.
TEST(LockFile, SessionsOfOneProcessTakeTheDatabaseRegionInTurn) {
  TDataEngine* e = ActiveEngine();
  TestFolder dir;
  Touch(dir / "items.dat");
  constexpr int kSessions = 6, kRounds = 40;
  std::vector<std::unique_ptr<TDataDirectoryLocks>> sessions;
  for (int i = 0; i < kSessions; ++i) {
    sessions.push_back(std::make_unique<TDataDirectoryLocks>(e, dir.Path() + "/", false));
    sessions.back()->Open();
  }
  // Recording starts after the sessions are open, so the calls made by Open are not counted.
  TLockCalls calls;
  std::vector<std::thread> threads;
  // The threads keep references to the vector's elements, so it must not grow from here on.
  for (auto& s : sessions)
    threads.emplace_back([&s] {
      for (int r = 0; r < kRounds; ++r) s->GetTableLocks("items");
    });
  for (auto& t : threads) t.join();
  size_t locks = 0;
  for (const TLockCalls::TCall& c : calls.On("zdb.lck")) locks += c.Lock ? 1 : 0;
  // Each lookup takes one lock, even for a listed table: 6 × 40 = 240. A refused attempt and its
  // retry would raise the count.
  EXPECT_EQ(locks, size_t(kSessions * kRounds));
}
