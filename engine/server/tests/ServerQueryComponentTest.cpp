// The query component over a remote session of a live server: results open as datasets, live
// ones edit the server's table, and a result the user may only read makes the query read-only.
#include <gtest/gtest.h>

#include <memory>

#include "SalesTestServer.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBQuery.h"
#include "engine/components/ZDBSession.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/StringList.h"

namespace {

// Releases a query through FreeObject instead of a plain delete. The queries are created with a
// null owner, so the fixture has to free them.
struct FreeObjectDeleter {
  void operator()(TObject* object) const { FreeObject(object); }
};

// Gives each test a fresh server with a two-row people table and two sessions, W for the user
// Writer and R for Reader. Queries are tied to a session and database by name alone, so the names
// passed to NewQuery must match those given to Connect.
class ServerQueryComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetEngine()->SetActive(false);
    // The server comes first because Connect reads its port, and the logins precede the table
    // because Run works through session W.
    Server = StartSalesTestServer();
    Writer = Connect("W", "Writer");
    Reader = Connect("R", "Reader");
    Run("W", "CREATE TABLE people (id INTEGER, name VARCHAR(20), PRIMARY KEY (id))");
    Run("W", "INSERT INTO people (id, name) VALUES (1, 'Ann')");
    Run("W", "INSERT INTO people (id, name) VALUES (2, 'Bob')");
  }
  // Takes things down against the order of their dependence: queries, databases, sessions, the
  // engine, and the server last, so that the clients are gone before the server they talk to.
  void TearDown() override {
    Queries.clear();
    Databases.clear();
    Writer.reset();
    Reader.reset();
    GetEngine()->SetActive(false);
    Server.reset();
  }

  // The caller owns the returned session, while Databases keeps the database. The shared session
  // name links the two, and it also tells apart the two databases that are both called Sales.
  std::unique_ptr<TZDBSession> Connect(const String& name, const String& user) {
    auto session = std::make_unique<TZDBSession>(nullptr);
    session->SetSessionName(name);
    session->SetSessionType(stRemote);
    session->SetRemoteAddress("127.0.0.1");
    session->SetRemotePort(Server->Port());
    session->SetRemoteUser(user);
    session->SetRemotePassword("pw");
    auto database = std::make_unique<TZDBDatabase>(nullptr);
    database->SetSessionName(name);
    database->SetDatabaseName("Sales");
    database->SetRemoteDatabase("Sales");
    database->Open();
    Databases.push_back(std::move(database));
    return session;
  }
  // The query stays in Queries until TearDown, so the returned pointer is borrowed. Growing the
  // vector moves only the unique_ptrs, which keeps earlier pointers valid.
  TZDBQuery* NewQuery(const String& session, const String& sql) {
    Queries.emplace_back(new TZDBQuery(nullptr));
    TZDBQuery* q = Queries.back().get();
    q->SetSessionName(session);
    q->SetDatabaseName("Sales");
    q->GetSQL()->SetText(sql);
    return q;
  }
  void Run(const String& session, const String& sql) { NewQuery(session, sql)->RunSQL(); }
  // Needs an open query with a name field. It leaves the query at its end, and an empty result
  // gives an empty vector.
  static std::vector<String> Names(TZDBQuery& q) {
    std::vector<String> names;
    for (q.First(); !q.GetEof(); q.Next()) names.push_back(q.FieldByName("name")->GetAsString());
    return names;
  }

  std::unique_ptr<TSalesTestServer> Server;
  std::unique_ptr<TZDBSession> Writer;
  std::unique_ptr<TZDBSession> Reader;
  std::vector<std::unique_ptr<TZDBDatabase>> Databases;
  std::vector<std::unique_ptr<TZDBQuery, FreeObjectDeleter>> Queries;
};

TEST_F(ServerQueryComponentTest, RemoteResultsOpenAsDatasetsAndLiveOnesEditTheServersTable) {
  TZDBQuery* canned = NewQuery("W", "SELECT id, name FROM people ORDER BY name DESC");
  canned->Open();
  EXPECT_EQ(Names(*canned), (std::vector<String>{"Bob", "Ann"}));
  EXPECT_EQ(canned->GetStatement()->RemoteResultDatabase, "Remote_Query");
  canned->Close();

  TZDBQuery* live = NewQuery("W", "SELECT * FROM people WHERE id = 2");
  live->SetRequestLive(true);
  live->Open();
  ASSERT_TRUE(live->GetStatement()->ResultIsLive);
  EXPECT_FALSE(live->GetReadOnly());
  ASSERT_TRUE(live->GetCanModify());
  // The condition id = 2 leaves a single row, so the query already stands on Bob's row after Open.
  live->Edit();
  live->FieldByName("name")->SetAsString("Bea");
  live->Post();
  live->Close();

  // Opening again runs the SELECT anew, so the edit shows. Bea still sorts before Ann in
  // descending order.
  canned->Open();
  EXPECT_EQ(Names(*canned), (std::vector<String>{"Bea", "Ann"}));
}

TEST_F(ServerQueryComponentTest, ALiveResultTheUserMayOnlyReadMakesTheQueryReadOnlyForGood) {
  TZDBQuery* q = NewQuery("R", "SELECT * FROM people WHERE id = 1");
  q->SetRequestLive(true);
  EXPECT_FALSE(q->GetReadOnly());
  q->Open();
  ASSERT_TRUE(q->GetStatement()->ResultIsLive);
  EXPECT_TRUE(q->GetReadOnly());
  EXPECT_FALSE(q->GetCanModify());
  EXPECT_EQ(Names(*q), (std::vector<String>{"Ann"}));
  q->Close();
  // The flag was false before Open and does not return to that value on Close.
  EXPECT_TRUE(q->GetReadOnly());
  // A change the user has no right to is refused by the server.
  EXPECT_EQ(EngineErrorCodeOf([&] { Run("R", "UPDATE people SET name = 'X'"); }), ZDB_REMOTENOTAUTH);
}

TEST_F(ServerQueryComponentTest, ARefusedStartTransactionArrivesAs11950AndLeavesTheRunningOneAlone) {
  Run("W", "START TRANSACTION");
  Run("W", "UPDATE people SET name = 'X'");
  TZDBQuery* q = NewQuery("W", "START TRANSACTION");
  EZDBEngineError error(0);
  EXPECT_EQ(EngineErrorCodeOf([&] { q->RunSQL(); }, &error), ZDB_SQLEXEC);
  EXPECT_EQ(error.ContextMessage, "Transaction already in progress for Sales database");
  // The transaction of the first script is still there to be ended by its owner.
  Run("W", "ROLLBACK");
  // Had the refused statement committed the first transaction, both names would now read X.
  TZDBQuery* check = NewQuery("W", "SELECT id, name FROM people ORDER BY id");
  check->Open();
  EXPECT_EQ(Names(*check), (std::vector<String>{"Ann", "Bob"}));
}

}  // namespace
