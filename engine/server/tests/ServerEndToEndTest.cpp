// The engine's own remote client against a live server, on real tables: stepped progress of a
// backup, a transaction over listed tables, the stream-load error action and table upgrade.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "DataServerTestSupport.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/testsupport/KillAtEachWrite.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/testsupport/LegacyTable.h"
#include "engine/server/DataServer.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/StringList.h"
#include "engine/cursor/testsupport/CursorOptions.h"

using namespace dataservertest;

namespace {

TTableCreateParams NumberedTable(bool requiredId) {
  TTableCreateParams p;
  TFieldDesc id;
  id.FieldNo = 1;
  id.FieldName = "Id";
  id.DataType = FIELD_TYPE_INTEGER;
  id.Required = requiredId;
  TFieldDesc name;
  name.FieldNo = 2;
  name.FieldName = "Name";
  name.DataType = FIELD_TYPE_STRING;
  name.Size = 20;
  p.Fields = {id, name};
  p.Indexes = {DefaultPrimaryIndexDesc()};
  return p;
}

// The administrator's remote session on the database "Sales".
class ServerEndToEnd : public ::testing::Test {
 protected:
  ServerEndToEnd() {
    if (!h.Engine.Active) h.Engine.Activate("zdb.lck");
    if (!h.ClientEngine.Active) h.ClientEngine.Activate("client.lck");
    SalesFolder = h.Folder / "sales";
    OsCreateDirectory(SalesFolder);
    h.SetConfig([&](TServerConfigValues& values, TStringList&, TStringList&) { values.TempDirectory = h.Folder / "tmp"; });
    bool failed = false;
    EXPECT_TRUE(h.Config().AddDatabase("Sales", "", SalesFolder, failed));
    Client = h.NewClient();
    Client->GetLink().Connect();
    Client->GetLink().Login();
    Sales = Client->OpenDataDirectory("Sales", "", false, false, false);
  }

  std::unique_ptr<TDataCursor> Cursor(const String& table, bool open = true) {
    auto c = std::make_unique<TDataCursor>(Sales, false);
    c->SetTableName(table);
    if (open) c->OpenCursor();
    return c;
  }

  void CreateTable(const String& table, Integer rows, bool requiredId = false) {
    {
      auto maker = Cursor(table, false);
      ChangeOpenOptions(*maker, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
      maker->CreateTable(NumberedTable(requiredId), nullptr, TTextCharSet(), TTextCharSet(), false);
    }
    auto c = Cursor(table);
    for (Integer i = 1; i <= rows; ++i) Append(*c, i);
  }

  static void Append(TDataCursor& c, Integer id) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    PutIntegerField(c.GetFieldDescs()[0], r.data(), id);
    PutStringField(c.GetFieldDescs()[1], r.data(), "row " + std::to_string(id), 0);
    c.AppendRecord(r.data(), {.Reposition = true});
  }

  TServerHarness h;
  String SalesFolder;
  std::unique_ptr<TDataSession> Client;
  TDataDirectory* Sales = nullptr;
};

TEST_F(ServerEndToEnd, ABackupOfRealTablesReportsSteppedProgressAndRestoresThem) {
  CreateTable("orders", 40);
  CreateTable("items", 25);
  std::vector<std::pair<String, Word>> steps;
  Sales->SetProgressHandler([&](const String& step, Word percent) { steps.emplace_back(step, percent); });
  const String archive = SalesFolder + "/week.bck";
  TStringList both;
  both.Add("orders");
  both.Add("items");
  ASSERT_TRUE(BackupDatabase(*Sales, archive, "weekly", 1, both, true, false));
  ASSERT_FALSE(steps.empty());  // callback kind 4 reached the client
  for (size_t i = 1; i < steps.size(); ++i)
    if (steps[i].first == steps[i - 1].first) {
      EXPECT_GE(steps[i].second, steps[i - 1].second);
    }
  EXPECT_EQ(steps.back().second, 100);

  {
    auto orders = Cursor("orders", false);
    ChangeOpenOptions(*orders, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    orders->OpenCursor();
    orders->EmptyTable();
    EXPECT_EQ(orders->GetRecordCount(), 0);
  }
  steps.clear();
  TStringList only;
  only.Add("orders");
  ASSERT_TRUE(RestoreDatabase(*Sales, archive, only, true, false));
  EXPECT_FALSE(steps.empty());
  EXPECT_EQ(Cursor("orders")->GetRecordCount(), 40);
  EXPECT_EQ(Cursor("items")->GetRecordCount(), 25);
}

// An administrator disconnects and removes sessions while their clients work: a session whose connection
// is inside a request is left to that connection's thread, which ends it (it was unbound from under the
// request, which then read a null session and brought the server down).
TEST_F(ServerEndToEnd, SessionsEndedByAnAdministratorWhileTheirClientsWork) {
  CreateTable("orders", 20);
  TSessionInfo own;
  ASSERT_TRUE(h.Server->GetSessionInfo(1, own));
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < 6; ++t)
    clients.emplace_back([&] {
      while (!stop) {
        try {
          auto client = h.NewClient();
          client->GetLink().Connect();
          client->GetLink().Login();
          for (int k = 0; k < 20 && !stop; ++k) {
            TDataDirectory* sales = client->OpenDataDirectory("Sales", "", false, false, false);
            {
              TDataCursor c(sales, false);
              c.SetTableName("orders");
              c.OpenCursor();
            }
            client->CloseDataDirectory(sales, false);
          }
        } catch (const std::exception&) {
          // The administrator ended the session under it: a lost connection.
        }
      }
    });
  std::mt19937 rng(7);
  int ended = 0;
  for (int i = 0; i < 400; ++i) {
    TSessionInfo info;
    const Integer n = h.Server->GetSessionCount();
    if (h.Server->GetSessionInfo(Integer(1 + rng() % Cardinal(std::max<Integer>(n, 1))), info) &&
        info.SessionId != own.SessionId)
      ended += rng() % 2 ? h.Server->RemoveSessionById(info.SessionId) : h.Server->DisconnectSessionById(info.SessionId);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 2000));
  }
  stop = true;
  for (std::thread& t : clients) t.join();
  EXPECT_GT(ended, 0);
  // The server serves on.
  EXPECT_EQ(Cursor("orders")->GetRecordCount(), 20);
}

TEST_F(ServerEndToEnd, ATransactionOverListedTablesRollsBackTheirChanges) {
  CreateTable("orders", 3);
  CreateTable("items", 2);
  auto orders = Cursor("orders");
  auto items = Cursor("items");
  const std::vector<String> listed{"orders", "items"};
  Sales->StartTransaction(false, &listed);
  Append(*orders, 4);
  Append(*items, 3);
  EXPECT_EQ(orders->GetRecordCount(), 4);
  Sales->RollbackTransaction(false);
  EXPECT_EQ(Cursor("orders")->GetRecordCount(), 3);
  EXPECT_EQ(Cursor("items")->GetRecordCount(), 2);

  Sales->StartTransaction(false, &listed);
  Append(*orders, 4);
  Sales->CommitTransaction(true, true, false);
  EXPECT_EQ(Cursor("orders")->GetRecordCount(), 4);
  // A listed table that does not exist names itself and starts nothing.
  const std::vector<String> missing{"orders", "nowhere"};
  try {
    Sales->StartTransaction(false, &missing);
    ADD_FAILURE();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.ContextTable, "nowhere");
  }
  EXPECT_FALSE(Sales->InTransaction());
}

TEST_F(ServerEndToEnd, AModeTwoLoadAsksTheClientAboutAFailingRecordAndRetriesOnAction2) {
  CreateTable("req", 0, true);
  auto t = Cursor("req");
  std::vector<Byte> s;
  t->SaveToStream(s, 2, false);
  // One live record to append (physical 0, status 0) whose required Id is NULL.
  for (Byte b : std::vector<Byte>(4 + 4 + 16 + 1, 0)) s.push_back(b);
  s.push_back(0);
  s.push_back(0);
  std::vector<std::pair<Byte, bool>> calls;
  t->SetErrorHandler(nullptr, [&](TObject*, Integer, Integer, Byte& action, bool retry, Byte operation,
                                  const Exception*, const Byte*, const Byte*) {
    calls.emplace_back(operation, retry);
    action = calls.size() == 1 ? 2 : 1;
  });
  t->LoadFromStream(s.data(), Integer(s.size()), 2, false, true);
  // Asked through callback kind 8: first as a new failure, then as the retry that failed again.
  EXPECT_EQ(calls, (std::vector<std::pair<Byte, bool>>{{0, false}, {0, true}}));
  EXPECT_EQ(t->GetTableRecordCount(), 0);
  // Action 0 raises the failure at the client.
  t->SetErrorHandler(nullptr, [&](TObject*, Integer, Integer, Byte& action, bool, Byte, const Exception*,
                                  const Byte*, const Byte*) { action = 0; });
  EXPECT_THROW(t->LoadFromStream(s.data(), Integer(s.size()), 2, false, true), Exception);
}

TEST_F(ServerEndToEnd, AnOldTableIsUpgradedThroughTheServerWithItsLogAndSteps) {
  WriteLegacyTable(SalesFolder, "legacy", 4);
  std::vector<String> lines;
  std::vector<Word> percents;
  {
    auto c = Cursor("legacy", false);
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
    c->SetSteppedProgressEvent(nullptr, [&](TObject*, const String&, Word percent) { percents.push_back(percent); });
    c->UpgradeTable(true, true);
  }
  ASSERT_FALSE(lines.empty());  // callback kind 5
  EXPECT_EQ(lines.front().rfind("Upgrade of table legacy to version 4.00 started at ", 0), 0u);
  EXPECT_EQ(lines.back().rfind("Upgrade of table legacy to version 4.00 completed at ", 0), 0u);
  EXPECT_FALSE(percents.empty());  // callback kind 4
  EXPECT_TRUE(OsFileExists(SalesFolder + "/legacy.dup"));
  auto c = Cursor("legacy");
  EXPECT_EQ(c->GetTableVersion(), "4.00");
  EXPECT_EQ(c->GetRecordCount(), 3);
  // A second upgrade finds nothing to do and says so.
  c.reset();
  lines.clear();
  auto again = Cursor("legacy", false);
  ChangeOpenOptions(*again, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  again->SetLogEvent(nullptr, [&](TObject*, const String& line) { lines.push_back(line); });
  again->UpgradeTable(true, true);
  EXPECT_EQ(lines, std::vector<String>{"legacy is already at the highest table version of 4.00, upgrade aborted"});
}

#ifndef _WIN32
// A server process killed at each write of a COMMIT over two and over three listed tables: a
// server started afresh over the folder finds every table with the transaction's row or none.
class ServerKilledInCommit : public ServerEndToEnd {
 public:
  using ServerEndToEnd::SalesFolder;
  void TestBody() override {}

  // Run by a child: the tables, then the transaction, killed at write `kill` of its COMMIT.
  void Commit(const std::vector<String>& tables, Integer kill) {
    for (size_t i = 0; i < tables.size(); ++i) CreateTable(tables[i], Integer(i) + 2);
    std::vector<std::unique_ptr<TDataCursor>> cursors;
    for (const String& t : tables) cursors.push_back(Cursor(t));
    Sales->StartTransaction(false, &tables);
    for (auto& c : cursors) Append(*c, 100);
    KillAtWrite(kill);
    Sales->CommitTransaction(true, true, false);
  }

  // The record count of each table in that folder, through this harness's server.
  std::vector<Integer> Counts(const String& folder, const std::vector<String>& tables) {
    bool failed = false;
    EXPECT_TRUE(h.Config().AddDatabase("Killed", "", folder, failed));
    TDataDirectory* dir = Client->OpenDataDirectory("Killed", "", false, false, false);
    std::vector<Integer> counts;
    for (const String& t : tables) {
      TDataCursor c(dir, false);
      c.SetTableName(t);
      c.OpenCursor();
      counts.push_back(c.GetRecordCount());
    }
    return counts;
  }
};

constexpr unsigned ChildStallSeconds = 120;

TEST(ServerKilledInCommit, EveryTableHoldsTheTransactionOrNoneDoes) {
  for (const std::vector<String>& tables :
       {std::vector<String>{"orders", "items"}, std::vector<String>{"orders", "items", "notes"}}) {
    std::vector<Integer> before, after;
    for (size_t i = 0; i < tables.size(); ++i) {
      before.push_back(Integer(i) + 2);
      after.push_back(Integer(i) + 3);
    }
    bool finished = false;
    Integer kill = 1;
    Integer stalled = 0;
    for (; !finished && kill < 100; ++kill) {
      SCOPED_TRACE(std::to_string(tables.size()) + " tables, killed at write " + std::to_string(kill));
      int path[2];
      ASSERT_EQ(pipe(path), 0);
      const pid_t pid = fork();
      if (pid == 0) {
        // Forked from a process whose other threads may hold a lock the child then waits on.
        alarm(ChildStallSeconds);
        close(path[0]);
        // Ends without the harness's cleanup, which would take the folder with it.
        ServerKilledInCommit child;
        const std::string folder = child.SalesFolder;
        if (write(path[1], folder.data(), folder.size()) != ssize_t(folder.size())) _exit(3);
        close(path[1]);
        try {
          child.Commit(tables, kill);
        } catch (...) {
          _exit(2);
        }
        _exit(0);
      }
      close(path[1]);
      std::string folder;
      char buffer[512];
      for (ssize_t n; (n = read(path[0], buffer, sizeof buffer)) > 0;) folder.append(buffer, size_t(n));
      close(path[0]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM && stalled < 2) {
        // A child that stalled (see its alarm): the same write is tried again.
        ++stalled;
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(std::filesystem::path(folder).parent_path(), ignored);
        --kill;
        continue;
      }
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
      finished = !killed;
      ServerKilledInCommit checker;
      const std::vector<Integer> counts = checker.Counts(folder, tables);
      EXPECT_TRUE(counts == before || counts == after) << counts[0] << " " << counts[1];
      if (finished) {
        EXPECT_EQ(counts, after);
      }
      if (killed && kill == 1) {
        EXPECT_EQ(counts, before);
      }
      // The killed child's harness folder.
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(folder).parent_path(), ignored);
      if (HasFailure()) return;
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(kill, 6);
  }
}
#endif

}  // namespace
