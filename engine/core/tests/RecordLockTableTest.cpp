// The process's record and table locks of a data file: sessions of one process exclude each other
// through them, and a change of many records under the table's range asks the system nothing.
#include <gtest/gtest.h>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/RecordLockTable.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/SmallTable.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "platform/os/testsupport/LockCalls.h"
#include "platform/os/testsupport/TestFolder.h"

namespace {

// Two sessions of one process on one table: a and b.
class RecordLockTableTest : public ::testing::Test {
 protected:
  RecordLockTableTest() {
    TDataTable* t = A.Dir->CreateTable("t", "", false, false, SmallTableParams(false));
    A.Dir->CloseTable(t);
    Ta = A.Dir->OpenTable("t", "", {});
    Tb = B.Dir->OpenTable("t", "", {});
  }
  TRecordLockTable& Locks() { return TRecordLockTable::Of(*Ta->GetDataFile()->GetFile()); }
  uint64_t RangeOffset() const { return uint64_t(Ta->TableLockOffset()); }

  TestFolder Folder;
  TTestDatabase A{Folder.Path(), 1, 5};
  TTestDatabase B{Folder.Path(), 1, 5};
  TDataTable* Ta = nullptr;
  TDataTable* Tb = nullptr;
};

TEST_F(RecordLockTableTest, BothSessionsShareOneTableOfTheFile) {
  EXPECT_EQ(&TRecordLockTable::Of(*Tb->GetDataFile()->GetFile()), &Locks());
  Ta->LockRecord(5);
  EXPECT_TRUE(Locks().HoldsRecord(5));
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->LockRecord(5); }), ZDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->UnlockRecord(5); }), ZDB_UNLOCKFAILED);  // not b's to release
  Ta->UnlockRecord(5);
  EXPECT_FALSE(Locks().HoldsRecord(5));
  Tb->LockRecord(5);
  Tb->UnlockRecord(5);
}

TEST_F(RecordLockTableTest, RecordsOfABulkChangeAskTheSystemNothing) {
  ASSERT_TRUE(Ta->BeginBulkChange());
  EXPECT_TRUE(Locks().HoldsTableRange());
  TLockCalls calls;
  for (Integer n = 1; n <= 500; ++n) Ta->LockRecord(n);
  // The other session is kept from a's records and from the table, not from the rest.
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->LockRecord(250); }), ZDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->LockTable(); }), ZDB_LOCKED);
  Tb->LockRecord(900);
  for (Integer n = 1; n <= 500; ++n) Ta->UnlockRecord(n);
  EXPECT_EQ(calls.Count(".dat"), 0u);

  // The range stays while a record taken under it is held, whoever ended the bulk.
  Ta->EndBulkChange();
  EXPECT_TRUE(Locks().HoldsTableRange());
  EXPECT_EQ(calls.Count(".dat"), 0u);
  Tb->UnlockRecord(900);
  EXPECT_FALSE(Locks().HoldsTableRange());
  ASSERT_EQ(calls.Count(".dat"), 1u);
  const TLockCalls::TCall release = calls.On(".dat")[0];
  EXPECT_FALSE(release.Lock);
  EXPECT_EQ(release.Offset, RangeOffset());
  EXPECT_EQ(release.Length, uint64_t(Ta->TableLockLength()));
  Tb->LockRecord(250);  // through its own byte again
  EXPECT_EQ(calls.Count(".dat"), 2u);
  Tb->UnlockRecord(250);
}

TEST_F(RecordLockTableTest, BulkChangeTakesTheRangeAroundRecordsHeldThroughTheirOwnBytes) {
  Tb->LockRecord(3);
  Tb->LockRecord(7);
  TLockCalls calls;
  ASSERT_TRUE(Ta->BeginBulkChange());
  // Around records 7 and 3: below 7's byte, between the two, above 3's.
  const uint64_t top = uint64_t(Ta->RecordLockOffset(0));
  const uint64_t bottom = RangeOffset();
  std::vector<std::pair<uint64_t, uint64_t>> pieces;
  for (const TLockCalls::TCall& c : calls.On(".dat")) {
    EXPECT_TRUE(c.Lock);
    pieces.push_back({c.Offset, c.Length});
  }
  EXPECT_EQ(pieces, (std::vector<std::pair<uint64_t, uint64_t>>{
                        {bottom, top - 7 - bottom}, {top - 6, 3}, {top - 2, 2}}));
  calls.Clear();
  Ta->LockRecord(4);
  EXPECT_EQ(EngineErrorCodeOf([&] { Ta->LockRecord(3); }), ZDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->LockRecord(4); }), ZDB_RECLOCKFAILED);
  // Released under the range, b's byte stays locked as a piece of it.
  Tb->UnlockRecord(3);
  EXPECT_EQ(calls.Count(".dat"), 0u);
  Ta->LockRecord(3);
  Ta->UnlockRecord(3);
  Ta->UnlockRecord(4);
  Ta->EndBulkChange();
  EXPECT_FALSE(Locks().HoldsTableRange());
  EXPECT_EQ(calls.Count(".dat"), 4u);  // the three pieces and record 3's byte; record 7's stays b's
  EXPECT_TRUE(Locks().HoldsRecord(7));
  EXPECT_EQ(EngineErrorCodeOf([&] { Ta->LockRecord(7); }), ZDB_RECLOCKFAILED);
  Tb->UnlockRecord(7);
  Ta->LockRecord(7);
  Ta->UnlockRecord(7);

  // A table lock in the process lets a bulk share its range; the table stays locked after it.
  Ta->LockTable();
  calls.Clear();
  ASSERT_TRUE(Tb->BeginBulkChange());
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->LockRecord(1); }), ZDB_RECLOCKFAILED);
  Tb->EndBulkChange();
  EXPECT_TRUE(Locks().HoldsTableRange());
  EXPECT_EQ(calls.Count(".dat"), 0u);
  Ta->UnlockTable();
  EXPECT_FALSE(Locks().HoldsTableRange());
}

TEST_F(RecordLockTableTest, TransactionKeepsTheRangeUntilItEnds) {
  A.Dir->StartTransaction(false);
  ASSERT_TRUE(Ta->BeginBulkChange());
  Ta->LockRecord(8);
  Ta->UnlockRecord(8);
  Ta->EndBulkChange();
  EXPECT_TRUE(Ta->IsRecordUnlockPending(8));
  EXPECT_TRUE(Locks().HoldsTableRange());
  EXPECT_EQ(EngineErrorCodeOf([&] { Tb->LockRecord(8); }), ZDB_RECLOCKFAILED);
  A.Dir->CommitTransaction(false, true, false);
  EXPECT_FALSE(Locks().HoldsTableRange());
  Tb->LockRecord(8);
  Tb->UnlockRecord(8);
}

TEST_F(RecordLockTableTest, ClosingATableReleasesWhatTheProcessKeptForIt) {
  ASSERT_TRUE(Ta->BeginBulkChange());
  Ta->LockRecord(2);
  A.Dir->CloseTable(Ta);
  Ta = nullptr;
  EXPECT_FALSE(TRecordLockTable::Of(*Tb->GetDataFile()->GetFile()).HoldsTableRange());
  Tb->LockRecord(2);
  Tb->UnlockRecord(2);
  Tb->LockTable();
  Tb->UnlockTable();
}

}  // namespace
