// The query component over a remote session: a scripted server prepares and executes each
// statement of a script and refuses one of them.
#include <memory>

#include "DataSetTestSupport.h"
#include "engine/components/ZDBQuery.h"
#include "engine/cursor/testsupport/CursorHarness.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "engine/sql/QueryStatement.h"

namespace {

struct RemoteQueryTest : DataSetTest {
  void SetUp() override {
    DataSetTest::SetUp();
    // The base class comes first, because the harness needs its folder and the database its
    // session. The hook is set before connecting, so that requests pass through Serve from the
    // start.
    Harness = std::make_unique<TCursorHarness>(Folder.Path());
    Harness->Before = [this](TFakeConnection& c, TRemotePacket& request) { return Serve(c, request); };
    Harness->Connect(41100);
    Remote = new TZDBDatabase(Session.get());
    Remote->SetSessionName("S");
    Remote->AttachDataDirectory(Harness->ClientDir);
  }

  void TearDown() override {
    // The query goes while its database still exists, and the harness last, so that the server is
    // there while the base class takes down what used it.
    Query.reset();
    DataSetTest::TearDown();
    Harness.reset();
  }

  // The statement requests; the harness answers the rest.
  bool Serve(TFakeConnection& c, TRemotePacket& request) {
    // True means the reply has been sent; false hands the request back to the harness.
    switch (request.GetCode()) {
      case REQUEST_CREATESTMT:
        c.Reply(0, [](TRemotePacket& p) { p.WriteCardinal(5); });
        return true;
      case REQUEST_PREPARESTMT:
        // Counts prepares over the whole test. The count is at least 1 here, so a FailingPrepare
        // of 0 refuses nothing.
        if (++Prepares == FailingPrepare) {
          c.Failure(ZDB_SQLPARSE, {.Message = "refused"});
          return true;
        }
        // The client reads these fields in the order written, so order and widths must match its
        // reader.
        c.Reply(0, [](TRemotePacket& p) {
          p.WriteByte(skUpdate);
          p.WriteBool(false);
          p.WriteBool(false);
          p.WriteBool(false);
          p.WriteInteger(0);
          p.WriteText("t");
        });
        return true;
      case REQUEST_EXECUTESTMT:
        c.Reply(0, [](TRemotePacket& p) {
          p.WriteDouble(0.5);
          p.WriteInteger(4);
        });
        return true;
      case REQUEST_FREESTMT:
        c.Reply(0);
        return true;
      default:
        return false;
    }
  }

  TZDBQuery* NewQuery(const String& sql) {
    // Frees the previous query, so a pointer from an earlier call is no longer usable.
    Query.reset(new TZDBQuery(nullptr));
    Query->SetSessionName("S");
    Query->SetDatabaseName(Remote->GetDatabaseName());
    Query->GetSQL()->SetText(sql);
    return Query.get();
  }

  std::unique_ptr<TCursorHarness> Harness;
  TZDBDatabase* Remote = nullptr;
  std::unique_ptr<TZDBQuery, FreeObjectDeleter> Query;
  int Prepares = 0;
  int FailingPrepare = 0;
};

TEST_F(RemoteQueryTest, RunSqlSumsTheServersRowCountsAndFreesItsStatement) {
  TZDBQuery* q = NewQuery("UPDATE a SET x = 1; UPDATE b SET x = 2");
  q->RunSQL();
  // Each execute reports 4 rows, and two statements make 8.
  EXPECT_EQ(q->AffectedRowCount, 8);
  EXPECT_EQ(q->GetStatement(), nullptr);
  EXPECT_EQ(Harness->Count(REQUEST_EXECUTESTMT), 2);
  EXPECT_EQ(Harness->Count(REQUEST_FREESTMT), 2);
}

TEST_F(RemoteQueryTest, ARefusedStatementGoesToTheErrorHandler) {
  FailingPrepare = 2;
  TZDBQuery* q = NewQuery("UPDATE a SET x = 1; UPDATE b SET x = 2; UPDATE c SET x = 3");
  int after = 0;
  Word code = 0;
  q->AfterExecute = [&](TObject*) { ++after; };
  // The handler leaves the action as it was given, and the script goes on: statements one and
  // three add 4 rows each, while AfterExecute runs for the refused one too.
  q->OnQueryError = [&](TObject*, Exception& e, TAbortAction&) {
    if (auto* engineError = dynamic_cast<EZDBEngineError*>(&e)) code = engineError->EngineErrorCode;
  };
  q->RunSQL();
  EXPECT_EQ(code, ZDB_SQLPARSE);
  EXPECT_EQ(after, 3);
  EXPECT_EQ(q->AffectedRowCount, 8);

  // The count carries on from the first run, so one more picks the first prepare of the next. With
  // no handler the error leaves RunSQL.
  FailingPrepare = Prepares + 1;
  q->OnQueryError = nullptr;
  EXPECT_EQ(EngineErrorCodeOf([&] { q->RunSQL(); }), ZDB_SQLPARSE);
}

}  // namespace
