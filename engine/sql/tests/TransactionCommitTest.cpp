// A transaction over several tables commits as one: a process killed at any write of its COMMIT,
// a power loss at any point under the forced flush, or a write that fails leaves every table
// old or every table new, and each acknowledged forced commit survives the power loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/MasterJournal.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/testsupport/KillAtEachWrite.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/FileFaults.h"
#include "platform/os/testsupport/PowerLossModel.h"
#include "platform/os/testsupport/PowerLossRuns.h"
#include "platform/os/testsupport/TestFolder.h"

namespace txncommit {

const char* const Tables[] = {"a", "b", "c"};

void RunSql(TDataDirectory* dir, const String& sql) {
  TQueryStatement s(dir);
  s.Prepare(sql);
  String plan;
  s.Execute({}, false, plan);
}

// One unit of work: its statements, in a transaction over every table (listed: over those
// tables only), or one autocommitted statement.
struct TStep {
  std::vector<String> Sql;
  bool Transaction = true;
  std::vector<String> Listed;
};

String Memo(char c, size_t n) { return "'" + std::string(n, c) + "'"; }

const std::vector<TStep> Steps = {
    {{"INSERT INTO a VALUES (1, 'a1', " + Memo('x', 900) + ")", "INSERT INTO b VALUES (1, 'b1', NULL)"}, true, {}},
    {{"INSERT INTO a VALUES (2, 'a2', NULL)", "UPDATE b SET Notes = " + Memo('y', 2500) + " WHERE Id = 1",
      "INSERT INTO c VALUES (1, 'c1', " + Memo('z', 700) + ")"},
     true,
     {"a", "b", "c"}},
    {{"INSERT INTO c VALUES (2, 'c2', NULL)"}, false, {}},
    {{"DELETE FROM a WHERE Id = 1", "UPDATE b SET Txt = 'b1 new', Notes = NULL WHERE Id = 1",
      "UPDATE c SET Notes = " + Memo('w', 3000) + " WHERE Id = 2"},
     true,
     {}},
};

void Create(const String& folder) {
  TTestDatabase db(folder);
  for (const char* t : Tables) {
    RunSql(db.Dir, String("CREATE TABLE ") + t + " (Id INTEGER, Txt VARCHAR(12), Notes MEMO, PRIMARY KEY (Id))");
    RunSql(db.Dir, String("CREATE INDEX ByTxt ON ") + t + " (Txt)");
  }
}

// Runs a step to its acknowledgement; forced: the commit asks for the forced flush.
void RunStep(TDataDirectory* dir, const TStep& step, bool forced, const std::function<void()>& beforeCommit = {}) {
  if (!step.Transaction) {
    RunSql(dir, step.Sql[0]);
    return;
  }
  dir->StartTransaction(false, step.Listed.empty() ? nullptr : &step.Listed);
  for (const String& sql : step.Sql) RunSql(dir, sql);
  if (beforeCommit) beforeCommit();
  dir->CommitTransaction(forced, true, false);
}

// Every table's rows as each of its indexes lists them, and whether each verifies.
std::string State(TDataDirectory* dir) {
  std::string all;
  for (const char* t : Tables) {
    TDataCursor c(dir, false);
    c.SetTableName(t);
    c.OpenCursor();
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    for (Integer index = 0; index <= c.GetIndexCount(); ++index) {
      all += std::string(t) + "/" + std::to_string(index) + ":";
      c.SetIndexNumber(index);
      c.SetToBegin();
      while (c.GetNextRecord(r.data()) == 0) {
        Integer size = 0, count = 0;
        c.OpenBlob(3, r.data(), false, size, false, false, 0);
        std::string memo(size_t(size), '\0');
        if (size > 0) c.GetBlob(3, r.data(), false, count, size, memo.data(), 0);
        c.FreeBlob(3, r.data(), false, false);
        const bool same = memo.find_first_not_of(memo.empty() ? ' ' : memo[0]) == std::string::npos;
        all += " " + std::to_string(GetIntegerField(*c.GetFieldDescByIndex(1), r.data())) + "|" +
               GetStringField(*c.GetFieldDescByIndex(2), r.data()) + "|" + memo.substr(0, 1) +
               std::to_string(memo.size()) + (same ? "" : "?");
      }
      all += "\n";
    }
    c.CloseCursor(true);
    TDataCursor v(dir, false);
    v.SetTableName(t);
    v.SetOpenOptions({.TableName = t, .Exclusive = true});
    if (!v.RepairTable({.VerifyOnly = true})) all += std::string(t) + " does not verify\n";
  }
  return all;
}

std::string StateOf(const String& folder) {
  TTestDatabase db(folder);
  return State(db.Dir);
}

// The pending table journals left in the folder, and its master journals when asked.
std::vector<std::string> Leftovers(const String& folder, bool masters = true) {
  std::vector<std::string> left;
  std::vector<OsFileInfo> entries;
  OsListFolder(folder + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries)
    if ((masters && e.Name.ends_with(".rbm")) ||
        (e.Name.ends_with(".rbj") && TTableJournal::Pending(folder + OS_PATH_DELIMITER + e.Name)))
      left.push_back(e.Name);
  return left;
}

class TransactionCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Create(Template.Path());
    TTestDatabase db(Template.Path());
    States.push_back(State(db.Dir));
    for (const TStep& step : Steps) {
      RunStep(db.Dir, step, false);
      States.push_back(State(db.Dir));
    }
    for (size_t i = 1; i < States.size(); ++i) ASSERT_NE(States[i], States[i - 1]) << "step " << i;
    ASSERT_EQ(States.back().find("verify"), std::string::npos) << States.back();
  }

  // A folder with the tables as they are before step `first` (0-based).
  void Prepare(const TestFolder& folder, size_t first) {
    Create(folder.Path());
    TTestDatabase db(folder.Path());
    for (size_t i = 0; i < first; ++i) RunStep(db.Dir, Steps[i], false);
  }

  TestFolder Template;
  std::vector<std::string> States;
};

// The commit reports what it did: failed, with every table as before, or done (a write after its
// commit point, clearing a journal, fails nothing), with every table changed.
TEST_F(TransactionCommitTest, AFailingWriteInTheCommitRollsBackEveryTable) {
  for (size_t s : {size_t(0), size_t(1), size_t(3)}) {
    size_t failures = 0;
    uint64_t writes = 0;
    {
      TestFolder folder;
      Prepare(folder, s);
      TTestDatabase db(folder.Path());
      db.Session.SetForceBufferFlush(true);
      std::unique_ptr<FileFaults> counting;
      RunStep(db.Dir, Steps[s], true, [&] { counting = std::make_unique<FileFaults>(folder.Path()); });
      counting->Stop();
      writes = counting->Writes();
    }
    ASSERT_GT(writes, 4u);
    for (uint64_t at = 1; at <= writes; at += std::max<uint64_t>(1, writes / 12)) {
      SCOPED_TRACE("step " + std::to_string(s + 1) + ", write " + std::to_string(at) + " of " + std::to_string(writes) +
                   " fails");
      TestFolder folder;
      Prepare(folder, s);
      {
        TTestDatabase db(folder.Path());
        db.Session.SetForceBufferFlush(true);
        std::unique_ptr<FileFaults> fault;
        bool failed = false;
        try {
          RunStep(db.Dir, Steps[s], true,
                  [&] { fault = std::make_unique<FileFaults>(folder.Path(), FileFaults::Kind::Write, at); });
        } catch (const EZDBEngineError&) {
          failed = true;
        }
        EXPECT_TRUE(fault->Fired());
        EXPECT_FALSE(db.Dir->InTransaction());
        fault.reset();
        EXPECT_EQ(State(db.Dir), States[failed ? s : s + 1]);
        if (failed) {
          ++failures;
          // Once the disk works again the same transaction goes through.
          RunStep(db.Dir, Steps[s], true);
          EXPECT_EQ(State(db.Dir), States[s + 1]);
        }
      }
      EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{});
      if (HasFailure()) return;
    }
    EXPECT_GT(failures, 6u) << "step " << s + 1;
  }
}

// A disk that fails every write from some point of the commit on fails the rollbacks too: the
// journals stay, naming their master, and the next process puts every table back.
TEST_F(TransactionCommitTest, RollbacksThatFailAreFinishedByTheNextOpen) {
  const size_t s = 1;
  uint64_t writes = 0;
  {
    TestFolder folder;
    Prepare(folder, s);
    TTestDatabase db(folder.Path());
    db.Session.SetForceBufferFlush(true);
    std::unique_ptr<FileFaults> counting;
    RunStep(db.Dir, Steps[s], true, [&] { counting = std::make_unique<FileFaults>(folder.Path()); });
    counting->Stop();
    writes = counting->Writes();
  }
  for (uint64_t at = 2; at <= writes; at += std::max<uint64_t>(1, writes / 6)) {
    SCOPED_TRACE("the disk fails from write " + std::to_string(at) + " of " + std::to_string(writes));
    TestFolder folder;
    Prepare(folder, s);
    bool failed = false;
    {
      TTestDatabase db(folder.Path());
      db.Session.SetForceBufferFlush(true);
      std::unique_ptr<FileFaults> fault;
      try {
        RunStep(db.Dir, Steps[s], true,
                [&] { fault = std::make_unique<FileFaults>(folder.Path(), FileFaults::Kind::Device, at); });
      } catch (const EZDBEngineError&) {
        failed = true;
      }
    }
    EXPECT_EQ(StateOf(folder.Path()), States[failed ? s : s + 1]);
    EXPECT_EQ(Leftovers(folder.Path()), std::vector<std::string>{});
    if (HasFailure()) return;
  }
}

// Left by hand, as a death or a damaged journal leaves them: a master stays while a transaction
// holds it or a table's journal may still roll back through it, and no longer.
TEST_F(TransactionCommitTest, OpeningTheDatabaseRemovesMastersNothingNeeds) {
  TestFolder folder;
  Prepare(folder, 0);
  const String dir = folder.Path() + OS_PATH_DELIMITER;
  auto make = [&](UInt64 id, size_t size) {
    std::string bytes = "ZRM1";
    for (int i = 0; i < 8; ++i) bytes += char(id >> (8 * i));
    OsFile f;
    ASSERT_TRUE(f.Open(TMasterJournal::NameFor(dir, id), OsOpenMode::CreateAlways, OsAccess::ReadWrite,
                       OsShare::DenyNone));
    if (size > 0) {
      ASSERT_EQ(f.WriteAt(0, bytes.data(), size), Int64(size));
    }
  };
  make(1, 0);   // made, not yet written
  make(2, 12);  // written, no journal names it yet
  make(3, 4);   // cut short
  make(4, 12);  // its transaction still runs
  OsFile held;
  ASSERT_TRUE(held.Open(TMasterJournal::NameFor(dir, 4), OsOpenMode::OpenExisting, OsAccess::ReadWrite,
                        OsShare::DenyNone));
  const String stranger = dir + "txn-notamaster.rbm";
  { OsFile f; ASSERT_TRUE(f.Open(stranger, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone)); }
  auto left = [&] {
    { TTestDatabase db(folder.Path()); }
    std::vector<std::string> names = Leftovers(folder.Path());
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(left(), (std::vector<std::string>{"txn-0000000000000004.rbm", "txn-notamaster.rbm"}));
  held.Close();
  EXPECT_EQ(left(), std::vector<std::string>{"txn-notamaster.rbm"});
  EXPECT_EQ(StateOf(folder.Path()), States[0]);
}

#ifndef _WIN32

// The masters named by the folder's pending table journals, each with whether it still holds its
// transaction uncommitted.
std::map<UInt64, bool> NamedMasters(const String& folder) {
  std::map<UInt64, bool> named;
  for (const std::string& name : Leftovers(folder, false)) {
    const UInt64 id = TTableJournal::PendingMaster(folder + OS_PATH_DELIMITER + name);
    if (id != 0) named[id] = TMasterJournal::Live(folder + OS_PATH_DELIMITER, id);
  }
  return named;
}

TEST_F(TransactionCommitTest, AProcessKilledAtAnyWriteOfTheCommitLeavesAllTablesOldOrAllNew) {
  // Two tables, three listed ones, three after an autocommitted statement.
  for (size_t s : {size_t(0), size_t(1), size_t(3)}) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    std::vector<std::string> seen;
    std::unique_ptr<TestFolder> folder;
    const TKillRuns runs = KillAtEachWrite(
        120,
        [&] {
          folder = std::make_unique<TestFolder>();
          Prepare(*folder, s);
        },
        [&](Integer point) {
          TTestDatabase db(folder->Path());
          RunStep(db.Dir, Steps[s], false, [&] { KillAtWrite(point); });
        },
        [&](bool) {
          // Opening the database removes the masters a death left, but those that a table's
          // journal still rolls back through.
          const std::map<UInt64, bool> named = NamedMasters(folder->Path());
          { TTestDatabase db(folder->Path()); }
          EXPECT_EQ(NamedMasters(folder->Path()), named);
          for (const std::string& left : Leftovers(folder->Path()))
            if (left.ends_with(".rbm")) {
              EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const auto& m) {
                return m.second && left == TMasterJournal::NameFor("", m.first);
              })) << left;
            }
          seen.push_back(StateOf(folder->Path()));
          EXPECT_TRUE(seen.back() == States[s] || seen.back() == States[s + 1]) << seen.back();
          // The tables' first writes finish the rest.
          EXPECT_EQ(Leftovers(folder->Path()), std::vector<std::string>{});
        });
    if (HasFailure()) return;
    ASSERT_TRUE(runs.Finished);
    EXPECT_EQ(seen.back(), States[s + 1]);
    EXPECT_EQ(seen.front(), States[s]);
  }
}

TEST_F(TransactionCommitTest, EveryAcknowledgedForcedCommitSurvivesAPowerLoss) {
  uint64_t calls = 0;
  {
    TestFolder folder;
    Create(folder.Path());
    TTestDatabase db(folder.Path());
    db.Session.SetForceBufferFlush(true);
    TPowerLossModel model;
    for (const TStep& step : Steps) RunStep(db.Dir, step, true);
    calls = model.Calls();
  }
  ASSERT_GT(calls, 0u);
  for (const TPowerLoss& loss : PowerLossPoints(calls, 40, Steps.size(), 125)) {
    SCOPED_TRACE(loss.Describe(calls));
    TestFolder folder;
    Create(folder.Path());
    const int acknowledged = AcknowledgedBeforePowerLoss(folder.Path(), loss, Steps.size(), [&](TPowerLossRun& run) {
      TTestDatabase db(folder.Path());
      db.Session.SetForceBufferFlush(true);
      while (run.More()) {
        RunStep(db.Dir, Steps[run.Acknowledged], true);
        ++run.Acknowledged;
      }
    });
    ASSERT_GE(acknowledged, 0);
    const std::string now = StateOf(folder.Path());
    const bool before = now == States[size_t(acknowledged)];
    const bool withTheLostOne = size_t(acknowledged) < Steps.size() && now == States[size_t(acknowledged) + 1];
    EXPECT_TRUE(before || withTheLostOne) << "after " << acknowledged << " acknowledged steps:\n" << now;
    if (HasFailure()) return;
  }
}

#endif

}  // namespace txncommit
