// The locks of a statement that changes many rows: the system is asked as often for 800 rows as
// for 200, and other sessions of the process are kept from the rows it changes, not from the rest.
#include <gmock/gmock.h>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/sql/tests/JoinFixture.h"
#include "platform/os/testsupport/LockCalls.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

class ChangeLocksTest : public JoinFixture {
 protected:
  ChangeLocksTest() {
    TTableRows rows;
    for (Integer i = 1; i <= 1000; ++i) rows.Rows.push_back({0, 0, 0});
    MakeTable("t", rows);
    MakeTable("e", TTableRows{});
    Session->SetLockRetryCount(1);
    Session->SetLockWaitTime(5);
    Other = std::make_unique<TDataSession>(Session->GetEngine());
    Other->SetLockRetryCount(1);
    Other->SetLockWaitTime(5);
    OtherDir = Other->OpenDataDirectory("other", Folder.Path(), false, false, false);
    Theirs = std::make_unique<TDataCursor>(OtherDir, false);
    Theirs->SetTableName("t");
    Theirs->OpenCursor();
  }
  ~ChangeLocksTest() override {
    Theirs.reset();
    Other.reset();
  }
  Integer Run(const String& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
    return Statement->RowsAffected;
  }
  std::vector<std::string> Select(const String& sql) {
    Run(sql);
    return ResultRows();
  }

  std::unique_ptr<TDataSession> Other;
  TDataDirectory* OtherDir = nullptr;
  std::unique_ptr<TDataCursor> Theirs;
};

TEST_F(ChangeLocksTest, SystemLockCallsDoNotGrowWithTheRowsChanged) {
  struct Case {
    const char* sql;
    Integer rows;
    const char* target;
    // The sub-select's reads take read locks of their own, as any read does.
    bool onlyTarget;
  } cases[] = {
      {"UPDATE t SET x = x + 1 WHERE id <= 200", 200, "t.dat", false},
      {"UPDATE t SET x = x + 1 WHERE id <= 800", 800, "t.dat", false},
      {"INSERT INTO e SELECT * FROM t WHERE id <= 200", 200, "e.dat", true},
      {"INSERT INTO e SELECT * FROM t WHERE id > 200", 800, "e.dat", true},
      {"DELETE FROM t WHERE id <= 200", 200, "t.dat", false},
      {"DELETE FROM t WHERE id > 200", 800, "t.dat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TLockCalls calls;
    EXPECT_EQ(Run(c.sql), c.rows);
    // The target's table range, once, and nothing per record.
    EXPECT_EQ(calls.Count(c.target), 2u);
    // The transaction's and the commit's locks in the lock file, and a few read brackets: one for
    // each block of records read past the cache, or each miss of the cache.
    if (!c.onlyTarget) {
      EXPECT_LE(calls.Count(), 18u);
    }
  }
  EXPECT_THAT(Select("SELECT COUNT(*), SUM(x) FROM e"), ElementsAre("1000|1000"));
}

TEST_F(ChangeLocksTest, AnotherSessionsRecordLockIsRespected) {
  Theirs->LockRecord(5);
  EXPECT_EQ(EngineErrorCodeOf([&] { Run("UPDATE t SET x = 1"); }), ZDB_RECLOCKFAILED);
  EXPECT_FALSE(Dir->InTransaction());
  // The range is taken around the held record: two pieces, each locked and unlocked once.
  TLockCalls calls;
  EXPECT_EQ(Run("UPDATE t SET x = 2 WHERE id > 5 AND id <= 105"), 100);
  EXPECT_EQ(calls.Count("t.dat"), 4u);
  Theirs->UnlockRecord(5, false);
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t WHERE x = 1"), ElementsAre("0"));
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t WHERE x = 2"), ElementsAre("100"));
}

TEST_F(ChangeLocksTest, RowsChangedInATransactionStayLockedForOtherSessions) {
  Run("START TRANSACTION");
  EXPECT_EQ(Run("UPDATE t SET x = 3 WHERE id <= 100"), 100);
  EXPECT_EQ(EngineErrorCodeOf([&] { Theirs->LockRecord(50); }), ZDB_RECLOCKFAILED);
  EXPECT_EQ(EngineErrorCodeOf([&] { Theirs->LockTable(); }), ZDB_LOCKED);
  Theirs->LockRecord(500);  // a row the statement did not change
  Theirs->UnlockRecord(500, false);
  Run("COMMIT");
  Theirs->LockRecord(50);
  Theirs->UnlockRecord(50, false);
  Theirs->LockTable();
  Theirs->UnlockTable();
}

}  // namespace
