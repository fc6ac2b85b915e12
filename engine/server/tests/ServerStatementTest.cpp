// Statements of a remote session against a live server on loopback: results, rights, callbacks,
// transactions and the server's log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include "DataServerTestSupport.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/cursor/DataCursor.h"
#include "engine/server/DatabaseRights.h"
#include "engine/server/ServerBounds.h"
#include "engine/server/ServerSession.h"
#include "engine/server/BaseThread.h"
#include "engine/server/ServerLogEntry.h"
#include "engine/sql/QueryStatement.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/StringList.h"

using namespace dataservertest;

namespace {

// Runs a server and its clients in one process, each side with an engine of its own. Db is the
// directory of the first Writer session, Clients.front(), and is what Prepare and Exec use when no
// other directory is passed. Tests reach the latest statement through Statements.back() and the
// latest session through Clients.back().
class ServerStatementTest : public ::testing::Test {
 protected:
  // The steps build on each other: folders before the databases that live in them, databases
  // before the rights on them, users before the first login, and the login before the table.
  ServerStatementTest() {
    if (!h.Engine.Active) h.Engine.Activate("zdb.lck");
    if (!h.ClientEngine.Active) h.ClientEngine.Activate("client.lck");
    h.SetConfig([&](TServerConfigValues& values, TStringList&, TStringList&) { values.TempDirectory = h.Folder / "tmp"; });
    bool failed = false;
    for (const char* name : {"sales", "archive", "tmp"}) OsCreateDirectory(h.Folder / name);
    EXPECT_TRUE(h.Config().AddDatabase("Sales", "", h.Folder / "sales", failed));
    EXPECT_TRUE(h.Config().AddDatabase("Archive", "", h.Folder / "archive", failed));
    // Rights are a bit mask, so a single right is 1 shifted by its number. Both users may only
    // read Archive, which lets a test see even Writer refused there.
    const struct {
      const char* name;
      Cardinal rights;
    } users[] = {{"Writer", AllDatabaseRights}, {"Reader", 1u << RightRead}};
    for (const auto& u : users) {
      EXPECT_TRUE(h.Config().AddUser(u.name, "pw", "", false, 10));
      EXPECT_TRUE(h.Config().AddDatabaseUser("Sales", u.name, u.rights));
      EXPECT_TRUE(h.Config().AddDatabaseUser("Archive", u.name, 1u << RightRead));
    }
    Db = Sales();
    Exec("CREATE TABLE people (id INTEGER, name VARCHAR(20), PRIMARY KEY (id))");
    Exec("INSERT INTO people (id, name) VALUES (1, 'Ann')");
    Exec("INSERT INTO people (id, name) VALUES (2, 'Bob')");
    // Drops the set-up statements so that a test starts with none of its own open on the server.
    Statements.clear();
  }
  // Statements go first because each was made on a directory of one of the sessions. The harness
  // member is destroyed only after this body has run, so the server normally outlasts both.
  ~ServerStatementTest() override {
    Statements.clear();
    for (auto& c : Clients) c.reset();
  }

  // Each call logs in a further session with its own link. The session is kept in Clients so that
  // the returned directory stays usable, and the newest one is at Clients.back().
  TDataDirectory* Sales(const String& user = "Writer") {
    auto client = h.NewClient(user, "pw");
    client->GetLink().Connect();
    client->GetLink().Login();
    TDataDirectory* dir = client->OpenDataDirectory("Sales", "", false, false, false);
    Clients.push_back(std::move(client));
    return dir;
  }
  // The statement is stored before it is prepared, so one whose Prepare throws still stands at
  // Statements.back(). The returned reference survives growth of the vector but not
  // Statements.clear(). RequestLive has to be set before Prepare, which settles whether the result
  // is live.
  TQueryStatement& Prepare(const String& sql, TDataDirectory* db = nullptr, bool live = false) {
    Statements.push_back(std::make_unique<TQueryStatement>(db ? db : Db));
    TQueryStatement& s = *Statements.back();
    s.RequestLive = live;
    s.Prepare(sql);
    return s;
  }
  // Returns null for a statement without a result set, such as UPDATE. A returned cursor belongs
  // to the statement left at Statements.back(), so it must not be used after that statement is
  // dropped. The plan overwrites PlanText.
  TDataCursor* Exec(const String& sql, TDataDirectory* db = nullptr, bool plan = false) {
    return Prepare(sql, db).Execute({}, plan, PlanText);
  }
  // Reads from the first row to the end and gives each row as "1|Ann". It expects an integer as
  // field 1 and a string as field 2, whatever their names. The zeroed 32-byte buffer leaves room
  // for a terminator after a VARCHAR(20).
  static std::vector<std::string> Rows(TDataCursor& c) {
    std::vector<std::string> rows;
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      bool isNull = false;
      Byte id[8] = {};
      c.GetFieldValue(1, r.data(), isNull, id);
      char name[32] = {};
      c.GetFieldValue(2, r.data(), isNull, reinterpret_cast<Byte*>(name));
      rows.push_back(std::to_string(LoadI32(id)) + "|" + name);
    }
    return rows;
  }

  // Declared first so that it is destroyed last, after the sessions and statements that use its
  // server and engines.
  TServerHarness h;
  std::vector<std::unique_ptr<TDataSession>> Clients;
  std::vector<std::unique_ptr<TQueryStatement>> Statements;
  TDataDirectory* Db = nullptr;
  String PlanText;
};

TEST_F(ServerStatementTest, CannedAndLiveResultsReadAndWriteTheServersTable) {
  TQueryStatement& live = Prepare("SELECT * FROM people WHERE id = 2", nullptr, true);
  EXPECT_TRUE(live.ResultIsLive);
  EXPECT_TRUE(live.SelectAll);
  TDataCursor* c = live.Execute({}, false, PlanText);
  ASSERT_NE(c, nullptr);
  // A live result names the table's own database, while the canned one below names Remote_Query.
  EXPECT_EQ(live.RemoteResultDatabase, "Sales");
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // The descriptor vector counts from 0 while GetFieldValue counts fields from 1, so index 1 here
  // is the name field that Rows reads as field 2.
  PutStringField(c->GetFieldDescs()[1], r.data(), "Bea", 0);
  c->ModifyRecord(r.data(), true, false, false);
  Statements.clear();

  TDataCursor* canned = Exec("SELECT id, name FROM people ORDER BY name DESC");
  ASSERT_NE(canned, nullptr);
  EXPECT_EQ(Statements.back()->Kind, skSelect);
  EXPECT_EQ(Statements.back()->RemoteResultDatabase, "Remote_Query");
  EXPECT_EQ(Rows(*canned), (std::vector<std::string>{"2|Bea", "1|Ann"}));
  // A second Execute without a new Prepare must give the same rows again.
  canned = Statements.back()->Execute({}, false, PlanText);
  EXPECT_EQ(Rows(*canned), (std::vector<std::string>{"2|Bea", "1|Ann"}));
}

TEST_F(ServerStatementTest, ALiveStarResultCarriesTheOriginsOfTheTablesFields) {
  TDataCursor* star = Prepare("SELECT * FROM people", nullptr, true).Execute({}, false, PlanText);
  TDataCursor* listed = Prepare("SELECT id, name FROM people", nullptr, true).Execute({}, false, PlanText);
  ASSERT_NE(star, nullptr);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(star->GetFieldDescs().size(), 2u);
  ASSERT_EQ(listed->GetFieldDescs().size(), 2u);
  // Origin field numbers start at 1, so index 0 (id) expects 1 and index 1 (name) expects 2.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(star->GetFieldDescs()[i].OriginName, listed->GetFieldDescs()[i].OriginName);
    EXPECT_EQ(star->GetFieldDescs()[i].OriginDatabase, "Sales");
    EXPECT_EQ(star->GetFieldDescs()[i].OriginFieldNo, SmallInt(i + 1));
  }
  EXPECT_EQ(star->GetFieldDescs()[1].OriginName, "people.name");
  EXPECT_EQ(Rows(*star), (std::vector<std::string>{"1|Ann", "2|Bob"}));
  // Both sides count the live results among the table's layout users: a cursor opened after
  // them gets no layout, and expects none.
  TDataCursor table(Db, false);
  table.SetTableName("people");
  table.OpenCursor();
  EXPECT_EQ(Rows(table), (std::vector<std::string>{"1|Ann", "2|Bob"}));
  table.CloseCursor(false);
}

TEST_F(ServerStatementTest, ARunAgainForgetsTheClientsReadAheadRowsAndFilters) {
  TQueryStatement& s = Prepare("SELECT id, name FROM people ORDER BY name");
  TDataCursor* c = s.Execute({}, false, PlanText);
  ASSERT_NE(c, nullptr);
  // Ten is more than the table's two rows, so the first fetch can bring both to the client. The
  // row of Bob kept there is out of date after the UPDATE below.
  c->SetReadAheadCount(10);
  std::vector<Byte> r(size_t(c->GetRecordSize()), 0);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  c->AddFilter(nullptr, "id > 0", {.NoPartialCompare = true});
  ASSERT_EQ(c->GetFilterCount(), 1);
  // Abe sorts before Ann, so the new run starts with the changed row. A client still serving its
  // old rows would give Bob next.
  Exec("UPDATE people SET name = 'Abe' WHERE id = 2");
  // Running again returns the same cursor object, so state left on it from the first run has to be
  // cleared rather than vanish with it.
  EXPECT_EQ(s.Execute({}, false, PlanText), c);
  EXPECT_EQ(c->GetFilterCount(), 0);
  // The first row of the new run, not the second of the rows read ahead before it.
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  bool isNull = false;
  char name[32] = {};
  c->GetFieldValue(2, r.data(), isNull, reinterpret_cast<Byte*>(name));
  EXPECT_STREQ(name, "Abe");
}

// A SELECT's execution is answered with its time, its row count and its result's position before
// the first row, and nothing after: the client reads its rows with requests of their own.
TEST_F(ServerStatementTest, ASelectsExecutionReplyEndsWithTheResultsPosition) {
  TQueryStatement& select = Prepare("SELECT id, name FROM people");
  TDataSession& s = *Clients.front();
  // The request and reply belong to the link, so the session stays locked from filling the one to
  // reading the last of the other.
  TSessionLock lock(s);
  s.GetLink().SetRequestCode(REQUEST_EXECUTESTMT);
  s.GetLink().ClearRequest();
  // The order is fixed: the statement handle, the parameter block, here empty, and four flags.
  s.GetLink().GetRequest().WriteCardinal(select.RemoteId);
  s.GetLink().WriteParams({});
  for (int i = 0; i < 4; ++i) s.GetLink().GetRequest().WriteBool(false);
  s.GetLink().FinishAndExchange();
  TRemotePacket& reply = s.GetLink().GetReply();
  reply.ReadDouble();
  EXPECT_EQ(reply.ReadInteger(), 2);
  // These eight values are skipped unchecked. They still have to be read, since the two position
  // flags come after them.
  for (int i = 0; i < 8; ++i) reply.ReadBytes();
  EXPECT_TRUE(reply.ReadBool());
  EXPECT_FALSE(reply.ReadBool());
  EXPECT_TRUE(reply.AtEnd());
}

TEST_F(ServerStatementTest, ALiveResultBesideAnOpenCursorOnItsTable) {
  auto table = std::make_unique<TDataCursor>(Db, false);
  table->SetTableName("people");
  table->OpenCursor();
  TDataCursor* c = Prepare("SELECT * FROM people WHERE id = 1", nullptr, true).Execute({}, false, PlanText);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Rows(*c), (std::vector<std::string>{"1|Ann"}));
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1|Ann", "2|Bob"}));
  // The live result is dropped while the table cursor is still open, so the cursor is closed last.
  Statements.clear();
  table->CloseCursor(false);
}

TEST_F(ServerStatementTest, ChangesReportRowsAffectedAndThePlanText) {
  // Both rows meet id > 0, hence two rows affected, and an UPDATE yields no cursor.
  EXPECT_EQ(Exec("UPDATE people SET name = 'X' WHERE id > 0", nullptr, true), nullptr);
  EXPECT_EQ(Statements.back()->RowsAffected, 2);
  EXPECT_EQ(Statements.back()->TargetTable, "people");
  // Guards the next line: with fewer than two characters the unsigned subtraction would wrap and
  // substr would throw.
  ASSERT_GE(PlanText.size(), 2u);
  EXPECT_EQ(PlanText.substr(PlanText.size() - 2), "\r\n");
}

TEST_F(ServerStatementTest, ParametersTravelInTheParameterBlock) {
  TQueryStatement& s = Prepare("INSERT INTO people (id, name) VALUES (?, 'Cy')");
  EXPECT_EQ(s.ParamCount, 1);
  TParamBlock b;
  TFieldDesc d;
  d.DataType = FIELD_TYPE_INTEGER;
  d.PhysicalSize = 4;
  b.Params = {d};
  // Five bytes for one parameter: a leading byte, then the four bytes of the integer with the
  // lowest first, so 7, 0, 0, 0 is 7. The row read back below confirms the value.
  b.Record = {1, 7, 0, 0, 0};
  s.Execute(b, false, PlanText);
  EXPECT_EQ(s.RowsAffected, 1);
  EXPECT_EQ(Rows(*Exec("SELECT id, name FROM people WHERE id = 7")), (std::vector<std::string>{"7|Cy"}));
}

TEST_F(ServerStatementTest, RightsOfTheKindAndOfTheSavedResultsDatabase) {
  TDataDirectory* reader = Sales("Reader");
  EXPECT_EQ(EngineErrorCodeOf([&] { Exec("INSERT INTO people (id, name) VALUES (3, 'C')", reader); }), ZDB_REMOTENOTAUTH);
  EXPECT_EQ(EngineErrorCodeOf([&] { Exec("DROP TABLE people", reader); }), ZDB_REMOTENOTAUTH);
  EXPECT_NE(Exec("SELECT id, name FROM people", reader), nullptr);

  Exec("SELECT id, name FROM people");
  // The refusal concerns the target database, not the statement: the same result is saved to Sales
  // on the next line without running the SELECT again.
  EXPECT_EQ(EngineErrorCodeOf([&] { Statements.back()->SaveResult("Archive", "copy"); }), ZDB_REMOTENOTAUTH);
  Statements.back()->SaveResult("Sales", "copy");
  EXPECT_EQ(Rows(*Exec("SELECT id, name FROM copy ORDER BY id")), (std::vector<std::string>{"1|Ann", "2|Bob"}));
}

TEST_F(ServerStatementTest, TransactionStatementsMirrorTheServersStateOnTheClient) {
  Exec("START TRANSACTION");
  EXPECT_TRUE(Db->InTransaction());
  Exec("DELETE FROM people");
  Exec("ROLLBACK");
  EXPECT_FALSE(Db->InTransaction());
  // Two rows again shows that ROLLBACK undid the DELETE on the server and did not merely clear the
  // client's flag.
  EXPECT_EQ(Rows(*Exec("SELECT id, name FROM people ORDER BY id")).size(), 2u);
  Exec("START TRANSACTION");
  Exec("DELETE FROM people WHERE id = 1");
  Exec("COMMIT");
  EXPECT_FALSE(Db->InTransaction());
  EXPECT_EQ(Rows(*Exec("SELECT id, name FROM people ORDER BY id")).size(), 1u);
  // A client already in a transaction of its own keeps it.
  Db->StartTransaction(true);
  Exec("START TRANSACTION");
  EXPECT_TRUE(Db->InTransaction());
  Exec("ROLLBACK");
  EXPECT_FALSE(Db->InTransaction());
}

TEST_F(ServerStatementTest, QueryProgressReachesTheClientAndCanAbort) {
  TQueryStatement& s = Prepare("UPDATE people SET name = 'Z'");
  std::vector<Word> seen;
  // Asks to stop at the first report, whatever the percentage.
  s.SetQueryProgressCallback(nullptr, [&](TObject*, Word percent, bool& abort) {
    seen.push_back(percent);
    abort = true;
  });
  s.Execute({}, false, PlanText, {.Progress = true});
  EXPECT_FALSE(seen.empty());
  // The UPDATE would touch both rows if it ran to its end, so fewer than two shows that the abort
  // got through to the server.
  EXPECT_LT(s.RowsAffected, 2);
}

TEST_F(ServerStatementTest, AFailedStatementIsLoggedWithItsTextAndParseErrorsKeepTheirPosition) {
  // Entries from the fixture's own statements must not be taken for the one looked for below.
  h.ClearLog();
  EZDBEngineError error(0);
  // The line break puts the stray comma on the second line, and lines count from 1.
  EXPECT_EQ(EngineErrorCodeOf([&] { Prepare("SELECT id\nFROM people WHERE ,"); }, &error), ZDB_SQLPARSE);
  EXPECT_EQ(error.ContextLine, 2);
  bool found = false;
  for (const TLogView& v : h.Log(ServerEventRequestError))
    if (v.Message.find("FROM people WHERE ,") != String::npos) found = true;
  EXPECT_TRUE(found);
}

TEST_F(ServerStatementTest, StatementsBeyondTheServersBoundsAreRefusedNamingTheLimit) {
  // Prepares a text that must fail to parse and hands back the error, so that each case can check
  // its message and position.
  const auto refusal = [&](const String& sql) {
    EZDBEngineError error(0);
    EXPECT_EQ(EngineErrorCodeOf([&] { Prepare(sql); }, &error), ZDB_SQLPARSE);
    return error;
  };
  // Sub-queries' tables count with the main query's; the error stands at the first one too many.
  h.Server->MaxStatementTables = 3;
  Exec("SELECT a.id FROM people a, people b WHERE a.id IN (SELECT id FROM people)");
  // Two tables outside and two inside make four. The fourth, the people before d, starts at column
  // 79 counted from 1, which is the position expected below. The statement before it has 2 + 1 = 3
  // and just passes.
  EZDBEngineError error = refusal("SELECT a.id FROM people a, people b WHERE a.id IN (SELECT c.id FROM people c, people d)");
  EXPECT_EQ(error.ContextMessage, "Too many tables in the statement, the limit is 3");
  EXPECT_EQ(error.ContextColumn, 79);

  // By default a few dozen tables pass, thousands do not.
  h.Server->MaxStatementTables = DefaultMaxStatementTables;
  // Builds a list of 5000 tables, t0 to t4999, against a default limit of 64.
  String sql = "SELECT t0.id FROM people t0";
  for (int i = 1; i < 5000; ++i) sql += ", people t" + std::to_string(i);
  error = refusal(sql);
  EXPECT_EQ(error.ContextMessage, "Too many tables in the statement, the limit is 64");

  // A text beyond what one request may carry says so instead of failing as a broken packet.
  error = refusal("SELECT id FROM people WHERE name = '" + String(16u << 20, 'x') + "'");
  // The literal alone is 16 * 1024 * 1024 = 16777216 characters, so the SQL text around it takes
  // the request over the limit.
  EXPECT_NE(error.ContextMessage.find("exceeds the limit of 16777216 bytes"), String::npos) << error.ContextMessage;
  // The session serves on.
  EXPECT_EQ(Rows(*Exec("SELECT id, name FROM people WHERE id = 2")), std::vector<std::string>{"2|Bob"});
}

TEST_F(ServerStatementTest, ARemovedSessionsRunningStatementStops) {
  // Adds 58 rows to the fixture's two. Every id is at least 1, so the sum of six ids is never
  // below 0 and the query further down finds nothing to return early.
  for (int id = 3; id <= 60; ++id) Exec("INSERT INTO people (id, name) VALUES (" + std::to_string(id) + ", 'x')");
  // Six copies of sixty rows and a condition no row meets: hours of rows, none of them a result.
  TDataDirectory* db = Sales();
  // The long statement gets a session of its own, the one Sales() has just added, so that removing
  // it leaves the fixture's session alone.
  TDataSession& session = *Clients.back();
  const Cardinal sessionId = session.GetLink().SessionId;
  h.ClearLog();
  // Exec appends to Statements and writes PlanText on this other thread, so the test must not call
  // Prepare or Exec itself until the statement has ended.
  auto running = std::async(std::launch::async, [&] {
    return EngineErrorCodeOf([&] {
      Exec("SELECT a.id FROM people a, people b, people c, people d, people e, people f "
           "WHERE a.id + b.id + c.id + d.id + e.id + f.id < 0",
           db);
    });
  });
  const auto stoppedLogged = [&] {
    for (const TLogView& v : h.Log(ServerEventRequestError))
      if (v.Message.find("Statement stopped") != String::npos) return true;
    return false;
  };
  // True only once the server's thread for this session is handling the execute request. Removing
  // the session earlier could hit the login or Prepare instead of a running query. A session may
  // have no thread at the moment, hence the null check.
  const auto executing = [&] {
    bool found = false;
    h.Server->ForEachSession([&](TServerSession* s) {
      found = found || (s->SessionId == sessionId && s->Thread && s->Thread->GetRequestCode() == REQUEST_EXECUTESTMT);
    });
    return found;
  };
  // Removed while it runs: the statement notices within a few row batches.
  ASSERT_TRUE(h.WaitUntil(executing));
  ASSERT_TRUE(h.Server->RemoveSessionById(sessionId));
  ASSERT_EQ(running.wait_for(std::chrono::milliseconds(GenerousWaitMs)), std::future_status::ready);
  // Only a failure is required here; which code the client sees is left open.
  EXPECT_NE(running.get(), 0);
  EXPECT_TRUE(h.WaitUntil(stoppedLogged));
}

TEST_F(ServerStatementTest, AnotherSessionsOrAFreedStatementIsAnInvalidRequest) {
  TQueryStatement& mine = Prepare("SELECT id, name FROM people");
  // Copied because the statement itself is destroyed before the handle is used for the last time.
  const Cardinal id = mine.RemoteId;
  TDataDirectory* other = Sales("Reader");
  TDataSession& otherSession = *Clients.back();
  // Sends an execute request by hand, so that any session can be paired with any handle. A refusal
  // comes back as an exception from FinishAndExchange.
  auto execute = [&](TDataSession& s, Cardinal handle) {
    TSessionLock lock(s);
    s.GetLink().SetRequestCode(REQUEST_EXECUTESTMT);
    s.GetLink().ClearRequest();
    s.GetLink().GetRequest().WriteCardinal(handle);
    s.GetLink().WriteParams({});
    for (int i = 0; i < 4; ++i) s.GetLink().GetRequest().WriteBool(false);
    s.GetLink().FinishAndExchange();
  };
  // The handle is valid on the server at this point, but it was given to Writer's session and not
  // to this one.
  EXPECT_EQ(EngineErrorCodeOf([&] { execute(otherSession, id); }), ZDB_REMOTEINVREQUEST);
  // A statement whose Prepare failed is not run.
  Statements.push_back(std::make_unique<TQueryStatement>(Db));
  // The statement object outlives its failed Prepare, so its RemoteId can still be sent below.
  EXPECT_EQ(EngineErrorCodeOf([&] { Statements.back()->Prepare("SELECT nothing FROM people"); }), ZDB_SQLPARSE);
  EXPECT_EQ(EngineErrorCodeOf([&] { execute(*Clients.front(), Statements.back()->RemoteId); }), ZDB_REMOTEINVREQUEST);
  // Removes the statement that failed to prepare. The second pop_back then frees the first
  // statement, after which mine is a dangling reference and only the copied id may be used.
  Statements.pop_back();
  ASSERT_NE(other, nullptr);
  Statements.pop_back();
  EXPECT_EQ(EngineErrorCodeOf([&] { execute(*Clients.front(), id); }), ZDB_REMOTEINVREQUEST);
}

TEST_F(ServerStatementTest, FreeingAStatementAfterTheServerWentAwayRaisesNothing) {
  Exec("SELECT id, name FROM people");
  // The statement and its client are still alive here, so freeing the statement finds no server to
  // tell.
  h.Server.reset();
  EXPECT_NO_THROW(Statements.clear());
}

}  // namespace

namespace {

// Statement requests with mutated bodies from a logged-in client: each is answered (mostly with
// a failure) and the server goes on serving a well-behaved statement.
TEST_F(ServerStatementTest, MutatedStatementRequestsAreRefusedAndTheServerServesOn) {
#ifdef _WIN32
  constexpr int Cases = 60;
#else
  constexpr int Cases = 400;
#endif
  TDataSession& s = *Clients.front();
  // A fixed seed gives the same sequence of requests on every run, so a failing case can be
  // repeated.
  std::mt19937 random(5150);
  const Word codes[] = {REQUEST_CREATESTMT, REQUEST_PREPARESTMT, REQUEST_EXECUTESTMT, REQUEST_FREESTMT,
                        REQUEST_SAVERESULT};
  const char* texts[] = {"SELECT id FROM people WHERE id = ?", "INSERT INTO people (id) VALUES (?)",
                         "UPDATE people SET name = ? WHERE id = ?", "SELEC", "", "DROP TABLE nothing"};
  auto bytes = [&](size_t n) {
    std::vector<Byte> b(n);
    for (Byte& x : b) x = Byte(random());
    return b;
  };
  for (int i = 0; i < Cases; ++i) {
    const Word code = codes[random() % std::size(codes)];
    // A fresh statement now and then, so that valid handles meet mutated bodies. The raw
    // requests change statements behind this client's proxies, so its own requests may fail.
    if (i % 50 == 0) {
      // Index 0 comes here too, and Prepare stores its statement before it can throw, so
      // Statements.back() exists for every case. A failure is ignored because only the handle
      // matters.
      try {
        Prepare("SELECT id FROM people");
      } catch (const EZDBEngineError&) {
      }
    }
    // One handle in four is random. Otherwise it suits the request: creating a statement takes the
    // database's handle, the others a statement's.
    const Cardinal handle = random() % 4 == 0 ? Cardinal(random()) :
                            code == REQUEST_CREATESTMT ? Db->RemoteHandle : Statements.back()->RemoteId;
    TSessionLock lock(s);
    s.GetLink().SetRequestCode(code);
    s.GetLink().ClearRequest();
    TRemotePacket& p = s.GetLink().GetRequest();
    p.WriteCardinal(handle);
    switch (code) {
      case REQUEST_PREPARESTMT: {
        const String text = texts[random() % std::size(texts)];
        // One length in five is random while the bytes written below are still the real text, so
        // the announced size and the body disagree.
        const Integer length = random() % 5 == 0 ? Integer(random()) : Integer(text.size());
        p.WriteInteger(length);
        p.WriteValue(text.data(), Cardinal(text.size()));
        // Each trailing field may be left out on its own, so bodies end early or have later fields
        // where earlier ones belong.
        if (random() % 3) p.WriteBool(random() % 2);
        if (random() % 3) p.WriteInteger(Integer(random() % 10) - 1);
        if (random() % 2) p.WriteInteger(Integer(random()));
        if (random() % 2) p.WriteInteger(Integer(random()));
        break;
      }
      case REQUEST_EXECUTESTMT: {
        const Word count = Word(random() % 4);
        // The announced number of parameters is sometimes random, while the loops below still work
        // from count, which is 0 to 3.
        p.WriteWord(random() % 6 == 0 ? Word(random()) : count);
        for (Word n = 0; n < count; ++n) {
          std::vector<Byte> desc = bytes(FieldDescSize);
          if (random() % 2) {
            TFieldDesc d;
            d.DataType = random() % 2 ? FIELD_TYPE_INTEGER : Byte(random() % 40);
            d.SubType = Byte(random() % 30);
            d.PhysicalSize = random() % 2 ? 4 : Word(random());
            // Each parameter takes five bytes, as in the parameter test above, so the offsets are
            // 0, 5 and 10.
            d.Offset = Word(n * 5);
            desc = EncodeFieldDescriptors({d});
          }
          p.WriteValue(desc.data(), Cardinal(desc.size()));
        }
        // The random part of the condition can end the loop early, leaving fewer values than
        // descriptors.
        for (Word n = 0; n < count && random() % 5; ++n) {
          std::vector<Byte> slot = bytes(random() % 2 ? 5 : random() % 20);
          p.WriteValue(slot.data(), Cardinal(slot.size()));
        }
        // Writes zero to four flags, where a complete request has four.
        for (int n = int(random() % 5); n > 0; --n) p.WriteBool(random() % 2);
        break;
      }
      case REQUEST_SAVERESULT:
        if (random() % 3) p.WriteText(random() % 2 ? "Sales" : String(300, 'x'));
        if (random() % 3) p.WriteText("fuzzcopy" + std::to_string(i));
        if (random() % 3) p.WriteBool(random() % 2);
        break;
      default:
        // Requests to create or free a statement are sent with the handle alone, or one time in
        // four with up to 39 surplus bytes.
        if (random() % 4 == 0) {
          std::vector<Byte> extra = bytes(random() % 40);
          p.WriteValue(extra.data(), Cardinal(extra.size()));
        }
        break;
    }
    // Success and an engine error are both acceptable answers. An exception of another type
    // escapes and fails the test.
    try {
      s.GetLink().FinishAndExchange();
    } catch (const EZDBEngineError&) {
    }
  }
  // A fresh client, once the fuzzing one is gone: the raw requests above freed statements
  // behind its proxies.
  Statements.clear();
  Clients.front()->GetLink().Disconnect();
  // Sales() logs in a new session for this check, which shows that the server still accepts logins
  // and that the table's first row is intact.
  EXPECT_EQ(Rows(*Exec("SELECT id, name FROM people WHERE id = 1", Sales())), (std::vector<std::string>{"1|Ann"}));
}

}  // namespace

// Each unprepared SELECT makes a result table in the server's one temporary folder: sessions
// running side by side must never take each other's names.
TEST_F(ServerStatementTest, ManySessionsRunningUnpreparedSelectsSideBySide) {
  constexpr int SessionCount = 16;
  // The variable overrides the 500 rounds. A value that is not a number becomes 0, and then no
  // SELECT runs at all.
  const int rounds = std::getenv("ZDB_SELECT_ROUNDS") ? std::atoi(std::getenv("ZDB_SELECT_ROUNDS")) : 500;
  // Sixteen sessions make eight for each user. With the fixture's own session Writer holds nine,
  // still within the ten allowed.
  std::vector<TDataDirectory*> dbs;
  // Each user may hold ten connections.
  for (int i = 0; i < SessionCount; ++i) dbs.push_back(Sales(i % 2 ? "Reader" : "Writer"));
  // Shared by all threads: the first failure ends every loop at its next round.
  std::atomic<int> failures{0};
  // Each thread writes only to its own element and the vector never grows, so the strings need no
  // lock.
  std::vector<std::string> firstFailure(SessionCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < SessionCount; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < rounds && failures == 0; ++round) {
        // Neighbouring sessions ask for different rows in the same round: in round 0 session 0
        // wants id 1 and session 1 wants id 2. A mixed-up result table therefore shows as a wrong
        // row.
        const int id = 1 + (i + round) % 2;
        try {
          // A local statement and plan text instead of Prepare and Exec, whose shared members are
          // not guarded against several threads. The statement is also freed at the end of each
          // round.
          TQueryStatement s(dbs[size_t(i)]);
          s.Prepare("SELECT id, name FROM people WHERE id = " + std::to_string(id));
          String plan;
          TDataCursor* c = s.Execute({}, false, plan);
          const std::vector<std::string> expected{id == 1 ? "1|Ann" : "2|Bob"};
          if (c == nullptr || Rows(*c) != expected) {
            firstFailure[size_t(i)] = "wrong rows in round " + std::to_string(round);
            ++failures;
          }
        } catch (const std::exception& e) {
          firstFailure[size_t(i)] = "round " + std::to_string(round) + ": " + e.what();
          ++failures;
        }
      }
    });
  // All threads must have ended before their messages are read below.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // An empty string means no failure, so comparing with it prints the message of each session that
  // failed.
  for (const auto& f : firstFailure) EXPECT_EQ(f, "");
}
