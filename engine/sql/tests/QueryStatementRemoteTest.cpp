// The remote statement against a scripted peer: request and reply items by server version,
// the interim callback replies and the one resend after a lost connection.
#include <gtest/gtest.h>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/core/testsupport/TestDatabase.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "engine/cursor/testsupport/CursorHarness.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/sql/QueryStatement.h"

namespace {

// Runs a client session and its TQueryStatement against a server object whose answers each test
// scripts. Connect opens the session at a chosen server version and puts a statement over the
// opened directory. Serve then answers from the scripting members: Kind or a source cursor picks
// the prepare reply, Interim adds replies ahead of an execution's outcome, and the Drop and Fail
// counters cut off or refuse that many requests. Tests set these members before the request they
// shape, then check the statement's fields and the recorded requests. The source pointers are
// borrowed, so a test closes its cursor only after statement and client are gone.
class QueryStatementRemoteTest : public ::testing::Test {
 protected:
  QueryStatementRemoteTest() : Server(*Engine()) {
    Server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) { Serve(c, request); });
  }
  // The two are reset here and not left to member order: Interim, Answers and the counters are
  // declared after Statement and would be destroyed before it, while Serve could still be called
  // for a request sent as the statement or session closes.
  ~QueryStatementRemoteTest() override {
    Statement.reset();
    Client.reset();
  }

  // Replacing Client destroys the session that an earlier statement's directory came from, so a
  // test that connects more than once resets Statement and then Client before calling this.
  void Connect(Int64 version) {
    Server.Version = version;
    Client = std::make_unique<TDataSession>(Engine());
    Client->SetRemote(true);
    Client->GetLink().RemotePort = Server.Port();
    Client->GetLink().RemoteTimeout = 30;
    Client->GetLink().RemoteUser = "admin";
    Client->GetLink().RemotePassword = "secret";
    Client->GetLink().Connect();
    Client->GetLink().Login();
    Db = Client->OpenDataDirectory("db", "", false, false, false);
    Statement = std::make_unique<TQueryStatement>(Db);
  }

  // The statement's side of the peer; everything else is the standard answer.
  void Serve(TFakeConnection& c, TRemotePacket& request) {
    const Int64 v = Server.Version;
    switch (request.GetCode()) {
      case REQUEST_OPENDATADIR:
        return c.Reply(0, [](TRemotePacket& p) {
          p.WriteCardinal(9);
          p.WriteBool(false);
        });
      case REQUEST_CREATESTMT:
        return c.Reply(0, [](TRemotePacket& p) { p.WriteCardinal(5); });
      case REQUEST_PREPARESTMT:
        if (CannedSource != nullptr) return c.Reply(0, [&](TRemotePacket& p) { WriteCannedResult(p); });
        if (LiveSource != nullptr) return c.Reply(0, [&](TRemotePacket& p) { WriteLiveResult(p); });
        return c.Reply(0, [&](TRemotePacket& p) {
          p.WriteByte(Kind);
          p.WriteBool(false);
          p.WriteBool(false);
          p.WriteBool(false);
          // The two optional items have different thresholds: a server at 40300 sends the target
          // table but no parameter count, one at 40400 sends both, and one at 40000 neither.
          if (v > 40300) p.WriteInteger(3);
          if (v >= 40100) p.WriteText("t");
        });
      case REQUEST_EXECUTESTMT: {
        ++Executions;
        if (DropExecutions > 0) {
          --DropExecutions;
          // The interim replies go out before the close; with none scripted, the client loses the
          // connection without having heard anything about this execution.
          for (const auto& step : Interim) step(c);
          return c.Close();
        }
        for (const auto& step : Interim) step(c);
        if (FailExecutions > 0) {
          --FailExecutions;
          return c.Failure(ZDB_REMOTEINVREQUEST);
        }
        if (CannedSource != nullptr) {
          // Puts the source back to its start before its position goes into the reply, since
          // earlier reads, even one served during an interim step of this same execution, have
          // moved it.
          CannedSource->SetToBegin();
          return c.Reply(0, [&](TRemotePacket& p) {
            p.WriteDouble(0.5);
            p.WriteInteger(CannedSource->GetRecordCount());
            TServedCursor(*CannedSource).PutReplyPosition(p);
          });
        }
        return c.Reply(0, [&](TRemotePacket& p) {
          p.WriteDouble(0.5);
          p.WriteInteger(4);
          // The version is tested first because WantPlanSeen consumes items: below 41100 the third
          // item is a callback flag, not the plan flag.
          if (v >= 41100 && WantPlanSeen(request)) {
            p.WriteInteger(6);
            p.WriteValue("plan\r\n", 6);
          }
          if (Kind == skStartTransaction && v >= 40600) {
            p.WriteInteger(1);
            p.WriteText("t");
          }
        });
      }
      case REQUEST_GETNEXTRECORD:
        if (CannedSource == nullptr) break;
        if (DropReads > 0) {
          --DropReads;
          return c.Close();
        }
        return c.Reply(0, [&](TRemotePacket& p) { ServeRead(request, p); });
      default:
        break;
    }
    Server.Answer(c, request);
  }
  // A served cursor's step with its read-ahead, over the canned result's rows.
  void ServeRead(TRemotePacket& request, TRemotePacket& p) {
    TDataCursor& source = *CannedSource;
    request.ReadCardinal();
    TServedCursor(source).ReadRequestPosition(request);
    const Integer count = request.ReadInteger();
    std::vector<Byte> record(size_t(source.GetRecordSize()), 0);
    // Each step writes its result, position and record, and the first nonzero result is written
    // too before the loop ends. Ten rows asked for at the start of a three-row table give four
    // groups: three with result 0 and one that tells the client the rows are over.
    for (Integer i = 0; i < count; ++i) {
      const Word result = source.GetNextRecord(record.data());
      p.WriteWord(result);
      TServedCursor(source).PutReplyPosition(p);
      p.WriteValue(record.data(), Cardinal(record.size()));
      if (result != 0) break;
    }
  }
  // A canned SELECT over CannedSource's table: the result cursor 300 of the server's own database.
  void WriteCannedResult(TRemotePacket& p) {
    p.WriteByte(skSelect);
    p.WriteBool(false);
    p.WriteBool(false);
    p.WriteBool(false);
    // The parameter count, 1 for the single marker in the test's query. It is written without a
    // version check because the test that uses this reply connects at 42600, above the 40300
    // limit.
    p.WriteInteger(1);
    p.WriteCardinal(300);
    p.WriteText(CannedSource->GetTableName());
    p.WriteBool(false);
    p.WriteBool(true);
    p.WriteBool(true);
    p.WriteBool(false);
    WriteRemoteTableLayout(p, *CannedSource->GetTable(), Server.Version);
    TServedCursor(*CannedSource).PutReplyPosition(p);
    p.WriteByte(0);
  }
  // A live SELECT * over LiveSource's table, held by the server's database "other" (handle 77).
  void WriteLiveResult(TRemotePacket& p) {
    const Int64 v = Server.Version;
    p.WriteByte(skSelect);
    p.WriteBool(true);
    p.WriteBool(true);
    p.WriteBool(true);
    p.WriteInteger(0);
    p.WriteText("other");
    if (v >= 42400) p.WriteCardinal(77);
    p.WriteCardinal(300);
    p.WriteText(LiveSource->GetTableName());
    p.WriteBool(false);
    p.WriteBool(false);
    p.WriteBool(true);
    p.WriteBool(false);
    WriteRemoteTableLayout(p, *LiveSource->GetTable(), v);
    TServedCursor(*LiveSource).PutReplyPosition(p);
    p.WriteByte(0);
  }
  // The plan flag follows the id and the parameter block (a count of none here).
  static bool WantPlanSeen(TRemotePacket& request) {
    request.ReadCardinal();
    request.ReadWord();
    return request.ReadBool();
  }
  // An interim reply, and the answer it gets when it asks for one.
  void Callback(Word kind, const std::function<void(TRemotePacket&)>& items, bool answered) {
    // The arguments are captured by copy because the step runs during a later Execute, when those
    // of this call are gone. A step stays in Interim and is replayed for each execution until the
    // list is cleared.
    Interim.push_back([=, this](TFakeConnection& c) {
      c.Reply(ZDB_REMOTECALLBACK, [&](TRemotePacket& p) {
        p.WriteWord(kind);
        items(p);
      });
      // Waiting for an answer the client does not send would block here or take its next request
      // instead.
      if (!answered) return;
      TRemotePacket answer;
      TFakeRequest seen;
      if (c.ReadRequest(answer, seen)) Answers.push_back(seen);
    });
  }
  std::vector<TFakeRequest> Seen(Word code) {
    std::vector<TFakeRequest> out;
    for (const TFakeRequest& r : Server.Requests())
      if (r.Code == code) out.push_back(r);
    return out;
  }

  TFakeRemoteServer Server;
  std::unique_ptr<TDataSession> Client;
  TDataDirectory* Db = nullptr;
  std::unique_ptr<TQueryStatement> Statement;
  Byte Kind = skInsert;
  std::vector<std::function<void(TFakeConnection&)>> Interim;
  std::vector<TFakeRequest> Answers;
  int Executions = 0;
  int DropExecutions = 0;
  TDataCursor* LiveSource = nullptr;
  TDataCursor* CannedSource = nullptr;
  int FailExecutions = 0;
  int DropReads = 0;
};

// A local table of people (id, name) for a scripted result.
void MakePeople(TTestDatabase& local, std::initializer_list<const char*> names) {
  TTableCreateParams params;
  params.IndexPageSize = 4096;
  for (const char* name : {"id", "name"}) {
    TFieldDesc d;
    // The size is read before the push, so id gets number 1 and name number 2, and the type and
    // size below follow from that number.
    d.FieldNo = SmallInt(params.Fields.size() + 1);
    d.FieldName = name;
    d.DataType = d.FieldNo == 1 ? FIELD_TYPE_INTEGER : FIELD_TYPE_STRING;
    d.Size = d.FieldNo == 1 ? 0 : 20;
    params.Fields.push_back(d);
  }
  local.Dir->CloseTable(local.Dir->CreateTable("people", "", false, false, params));
  TDataCursor c(local.Dir, false);
  c.SetTableName("people");
  c.OpenCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  Integer id = 0;
  for (const char* name : names) {
    c.ClearRecord(r.data());
    PutIntegerField(c.GetFieldDescs()[0], r.data(), ++id);
    PutStringField(c.GetFieldDescs()[1], r.data(), name, 0);
    c.AppendRecord(r.data());
  }
  c.CloseCursor(true);
}

TEST_F(QueryStatementRemoteTest, ItemsFollowTheServersVersion) {
  struct Case {
    Int64 Version;
    size_t PrepareItems;  // id, length, text, live, max rows [, line, column]
    Integer ParamCount;   // 99: left as it was
    const char* Target;
    size_t ExecuteItems;  // id, count [, plan], three callback flags
    const char* Plan;
  };
  const Case cases[] = {
      {40000, 5, 99, "", 5, "old"},          {40100, 5, 99, "t", 5, "old"},      {40300, 5, 99, "t", 5, "old"},
      {40400, 5, 3, "t", 5, "old"},          {40900, 7, 3, "t", 5, "old"},       {41100, 7, 3, "t", 6, "plan\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    Statement.reset();
    Client.reset();
    Connect(c.Version);
    EXPECT_EQ(Statement->RemoteId, 5u);
    // 99 and the plan text "old" are markers that no reply sends: where the server's version omits
    // the item, they must still be there afterwards.
    Statement->ParamCount = 99;
    Statement->Prepare("INSERT INTO t VALUES (?, ?, ?)", 3, 4);
    EXPECT_EQ(Statement->Kind, skInsert);
    EXPECT_EQ(Statement->ParamCount, c.ParamCount);
    EXPECT_EQ(Statement->TargetTable, c.Target);
    std::vector<TFakeRequest> prepare = Seen(REQUEST_PREPARESTMT);
    ASSERT_FALSE(prepare.empty());
    EXPECT_EQ(prepare.back().Items.size(), c.PrepareItems);
    if (c.PrepareItems == 7) {
      // Index 5 is the line number 3 given to Prepare. It comes right after the five items that
      // the older versions in the table get, with the column behind it.
      EXPECT_EQ(prepare.back().Items[5], ItemB4(3));
    }
    String plan = "old";
    EXPECT_EQ(Statement->Execute({}, true, plan), nullptr);
    EXPECT_EQ(Statement->RowsAffected, 4);
    EXPECT_DOUBLE_EQ(Statement->ExecutionTime, 0.5);
    EXPECT_EQ(plan, c.Plan);
    EXPECT_EQ(Seen(REQUEST_EXECUTESTMT).back().Items.size(), c.ExecuteItems);
  }
}

TEST_F(QueryStatementRemoteTest, StartTransactionTakesTheTableListFrom40600AndMirrorsTheState) {
  Kind = skStartTransaction;
  for (Int64 version : {40500, 40600}) {
    SCOPED_TRACE(version);
    Statement.reset();
    Client.reset();
    Connect(version);
    Statement->Prepare("START TRANSACTION");
    String plan;
    Statement->Execute({}, false, plan);
    EXPECT_TRUE(Db->InTransaction());
  }
}

TEST_F(QueryStatementRemoteTest, ALiveResultTakesItsDatabaseHandleFromTheReplyFrom42400) {
  TestFolder folder;
  TTestDatabase local(folder.Path());
  MakePeople(local, {});
  TDataCursor source(local.Dir, false);
  source.SetTableName("people");
  source.OpenCursor();
  LiveSource = &source;
  for (Int64 version : {42300, 42400}) {
    SCOPED_TRACE(version);
    Statement.reset();
    Client.reset();
    Connect(version);
    // Taken after Connect, whose own open of "db" must not count. What remains is the open that
    // Prepare causes: one at 42300 and none at 42400.
    const size_t opensBefore = Seen(REQUEST_OPENDATADIR).size();
    Statement->RequestLive = true;
    Statement->Prepare("SELECT * FROM other.people");
    ASSERT_NE(Statement->RemoteResultDirectory, nullptr);
    EXPECT_EQ(Statement->RemoteResultDatabase, "other");
    // Before 42400 the client opens the database itself and keeps the handle that gives it.
    EXPECT_EQ(Statement->RemoteResultDirectory->RemoteHandle, version >= 42400 ? 77u : 9u);
    EXPECT_EQ(Seen(REQUEST_OPENDATADIR).size() - opensBefore, version >= 42400 ? 0u : 1u);
    // SELECT *: the table's own fields, each with its origin.
    TDataCursor& result = *Statement->RemoteResultCursor;
    ASSERT_EQ(result.GetFieldDescs().size(), 2u);
    EXPECT_EQ(result.GetFieldDescs()[1].OriginName, "people.name");
    EXPECT_EQ(result.GetFieldDescs()[1].OriginFieldNo, 2);
    EXPECT_EQ(result.GetFieldDescs()[1].OriginDatabase, "other");
  }
  Statement.reset();
  Client.reset();
  source.CloseCursor(true);
}

TEST_F(QueryStatementRemoteTest, InterimRepliesAreServedAndAnswered) {
  Connect(42600);
  Statement->Prepare("INSERT INTO t VALUES (1)");
  std::vector<std::string> seen;
  Statement->SetProgressCallback(nullptr, [&](TObject*, Word p) { seen.push_back("progress " + std::to_string(p)); });
  Statement->SetStepProgressCallback(
      nullptr, [&](TObject*, const String& s, Word p) { seen.push_back("step " + s + " " + std::to_string(p)); });
  Statement->SetLogCallback(nullptr, [&](TObject*, const String& l) { seen.push_back("log " + l); });
  Statement->SetDataLostCallback(nullptr, [&](TObject*, Byte cause, const String& context, bool& go, bool& stop) {
    seen.push_back("lost " + std::to_string(cause) + " " + context);
    go = true;
    stop = true;
  });
  Callback(2, [](TRemotePacket& p) { p.WriteWord(10); }, false);
  // No query-progress callback is set, so this step leaves no entry in seen. Its flag goes out as
  // true, which tells an echoed flag from a default of false in the answer.
  Callback(3, [](TRemotePacket& p) { p.WriteWord(20); p.WriteBool(true); }, true);
  Callback(4, [](TRemotePacket& p) { p.WriteText("Checking"); p.WriteWord(30); }, false);
  Callback(5, [](TRemotePacket& p) { p.WriteText("a line"); }, false);
  // Both flags go out false and the data-lost callback sets both to true, so the two ones in the
  // answer show that its decisions travelled back.
  Callback(6, [](TRemotePacket& p) { p.WriteByte(2); p.WriteText("rec 7"); p.WriteBool(false); p.WriteBool(false); }, true);
  String plan;
  Statement->Execute({}, false, plan, {.Progress = true, .DataLost = true, .Log = true});
  EXPECT_EQ(seen, (std::vector<std::string>{"progress 10", "step Checking 30", "log a line", "lost 2 rec 7"}));
  ASSERT_EQ(Answers.size(), 2u);
  // No query-progress callback: the abort flag goes back as it came.
  EXPECT_EQ(Answers[0].Code, REQUEST_CALLBACKRESPONSE);
  EXPECT_EQ(Answers[0].Items, (std::vector<std::vector<Byte>>{ItemB1(1)}));
  EXPECT_EQ(Answers[1].Items, (std::vector<std::vector<Byte>>{ItemB1(1), ItemB1(1)}));
  EXPECT_EQ(Statement->RowsAffected, 4);
}

TEST_F(QueryStatementRemoteTest, ALostConnectionIsResentOnlyBeforeTheServerBeganExecuting) {
  Connect(42600);
  Statement->Prepare("INSERT INTO t VALUES (1)");
  String plan;
  // Interim is still empty, so the connection drops in silence and the client sends the statement
  // again: two arrivals, and the 4 rows of the second reply.
  DropExecutions = 1;
  Statement->Execute({}, false, plan);
  EXPECT_EQ(Executions, 2);
  EXPECT_EQ(Statement->RowsAffected, 4);

  Executions = 0;
  DropExecutions = 1;
  // Now a progress reply precedes the drop. It shows that the INSERT had begun, and a resend could
  // insert twice, so Execute reports the loss and the peer sees one arrival.
  Callback(2, [](TRemotePacket& p) { p.WriteWord(10); }, false);
  EXPECT_EQ(EngineErrorCodeOf([&] { Statement->Execute({}, false, plan); }), ZDB_REMOTECOMMLOST);
  EXPECT_EQ(Executions, 1);
}

// A SELECT's first read goes out behind its execution. An execution that fails reports its own
// error, a connection lost before the read's reply costs only the read, and a read the server
// served while it waited for an answer is not taken for the execution's reply or its rows.
TEST_F(QueryStatementRemoteTest, TheReadBehindAnExecutionIsTakenOnlyForItsRows) {
  TestFolder folder;
  TTestDatabase local(folder.Path());
  MakePeople(local, {"Ann", "Bob", "Cy"});
  TDataCursor source(local.Dir, false);
  source.SetTableName("people");
  source.OpenCursor();
  CannedSource = &source;
  Connect(42600);
  Statement->Prepare("SELECT * FROM people WHERE id > ?");
  // Reads the whole result from its start through the client's cursor, so it can be called after
  // each execution; any nonzero result ends the loop.
  const auto names = [&] {
    TDataCursor& c = *Statement->RemoteResultCursor;
    std::vector<std::string> out;
    std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) {
      bool isNull = false;
      char name[32] = {};
      c.GetFieldValue(2, r.data(), isNull, reinterpret_cast<Byte*>(name));
      out.push_back(name);
    }
    return out;
  };
  const std::vector<std::string> all = {"Ann", "Bob", "Cy"};
  String plan;
  const auto execute = [&] { Statement->Execute({}, false, plan); };
  execute();
  EXPECT_EQ(names(), all);
  execute();
  EXPECT_EQ(names(), all);

  // The read sent behind the refused execution still reaches the peer. The error must be the
  // execution's own, and the next run must not take a reply left over from that read for its own.
  FailExecutions = 1;
  EXPECT_EQ(EngineErrorCodeOf(execute), ZDB_REMOTEINVREQUEST);
  execute();
  EXPECT_EQ(Statement->RowsAffected, 3);
  EXPECT_EQ(names(), all);

  // The execution's reply arrives, then the connection closes on the read. The row count stands,
  // the rows are read over a new connection, and the total of two is the first connection plus
  // that one.
  DropReads = 1;
  execute();
  EXPECT_EQ(Statement->RowsAffected, 3);
  EXPECT_EQ(names(), all);
  EXPECT_EQ(Server.Connections(), 2);

  // This interim reply is followed by a callback response, but the read was sent already and comes
  // first on the wire. The step serves it and only then finds the response, so the client gets the
  // read's reply ahead of the execution's.
  Interim.push_back([&](TFakeConnection& c) {
    c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(0); });
    TRemotePacket next;
    TFakeRequest seen;
    ASSERT_TRUE(c.ReadRequest(next, seen));
    EXPECT_EQ(seen.Code, REQUEST_GETNEXTRECORD);
    c.Reply(0, [&](TRemotePacket& p) { ServeRead(next, p); });
    ASSERT_TRUE(c.ReadRequest(next, seen));
    EXPECT_EQ(seen.Code, REQUEST_CALLBACKRESPONSE);
  });
  execute();
  // Without this the step would play again in the last execution, which is meant to be a plain
  // one.
  Interim.clear();
  EXPECT_EQ(Statement->RowsAffected, 3);
  EXPECT_EQ(names(), all);
  execute();
  EXPECT_EQ(names(), all);
  Statement.reset();
  Client.reset();
  source.CloseCursor(true);
}

}  // namespace
