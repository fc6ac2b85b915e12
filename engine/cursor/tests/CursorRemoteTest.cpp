// Remote cursors through the loopback harness: the exchange, read-ahead, callbacks,
// version gates and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RemoteCursorFixture.h"
#include "engine/core/net/RequestCodes.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

class CursorRemoteTest : public RemoteCursorFixture {
 protected:
  // Before every request of `code`: sends what `script` sends, then lets the harness answer.
  void OnRequest(Word code, std::function<void(TFakeConnection&)> script) {
    Harness->Before = [code, script](TFakeConnection& c, TRemotePacket& request) {
      if (request.GetCode() != code) return false;
      script(c);
      return false;
    };
  }

  // Sends a callback and returns the items of the client's answer (none expected: empty).
  static TItems Callback(TFakeConnection& c, const std::function<void(TRemotePacket&)>& items, bool answered) {
    c.Reply(ZDB_REMOTECALLBACK, items);
    if (!answered) return {};
    TRemotePacket answer;
    TFakeRequest seen;
    EXPECT_TRUE(c.ReadRequest(answer, seen, 2000));
    EXPECT_EQ(seen.Code, REQUEST_CALLBACKRESPONSE);
    return seen.Items;
  }
};

TEST_F(CursorRemoteTest, OpensAndReadsEveryRecordInOrder) {
  Start(5);
  TDataCursor* c = Keep(Remote());
  EXPECT_EQ(c->GetCursorFieldCount(), 6);
  EXPECT_EQ(c->GetRecordCount(), 5);
  std::vector<Byte> r(c->GetRecordSize());
  std::vector<Integer> ids;
  while (c->GetNextRecord(r.data()) == 0) ids.push_back(IdOf(*c, r.data()));
  EXPECT_EQ(ids, (std::vector<Integer>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(c->GetEOF());
  ids.clear();
  while (c->GetPriorRecord(r.data()) == 0) ids.push_back(IdOf(*c, r.data()));
  EXPECT_EQ(ids, (std::vector<Integer>{5, 4, 3, 2, 1}));
  EXPECT_TRUE(c->GetBOF());
  EXPECT_TRUE(c->SetToRecordNumber(3));
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 3);
}

TEST_F(CursorRemoteTest, ReadAheadFetchesOnceForARunOfReads) {
  Start(12);
  TDataCursor* c = Keep(Remote());
  c->FReadAheadCount = 10;
  std::vector<Byte> r(c->GetRecordSize());
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(c->GetNextRecord(r.data()), 0);
    EXPECT_EQ(IdOf(*c, r.data()), i);
  }
  EXPECT_EQ(Harness->Count(REQUEST_GETNEXTRECORD), 1);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(Harness->Count(REQUEST_GETNEXTRECORD), 2);
}

TEST_F(CursorRemoteTest, OnlyPositioningRequestsBreakARunOfReads) {
  Start(6);
  TDataCursor* c = Keep(Remote());
  c->FReadAheadCount = 10;
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // A request that does not move the position (the BLOB size) leaves the block alone.
  {
    TSessionLock lock(*c->GetSession());
    c->SetRequestCode(REQUEST_GETBLOBSIZE);
    c->ClearRequest();
    c->PutItem(&c->FRemoteHandle, 4);
    c->FinishRequest();
    c->SendRequest();
    c->CheckReplyError();
  }
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 2);
  EXPECT_EQ(Harness->Count(REQUEST_GETNEXTRECORD), 1);
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 1);
  EXPECT_EQ(Harness->Count(REQUEST_GETNEXTRECORD), 2);
}

TEST_F(CursorRemoteTest, NextAfterTheLastRecordClearsTheBuffer) {
  Start(2);
  TDataCursor* c = Keep(Remote());
  c->FReadAheadCount = 10;
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_FALSE(c->GetEOF());
  EXPECT_EQ(c->GetNextRecord(r.data()), ZDB_EOF);
  EXPECT_EQ(r, std::vector<Byte>(r.size(), 0));
  EXPECT_TRUE(c->GetEOF());
  EXPECT_FALSE(c->GetBOF());
}

TEST_F(CursorRemoteTest, DataLostAnswersContinueThenStopAsking) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  String seenContext;
  c->SetDataLostEvent(nullptr, [&](TObject*, Byte cause, const String& context, bool& doContinue, bool& stopAsking) {
    EXPECT_EQ(cause, 3);
    seenContext = context;
    doContinue = false;
    stopAsking = true;
  });
  TItems answer;
  OnRequest(REQUEST_SETTOEND, [&](TFakeConnection& conn) {
    answer = Callback(
        conn,
        [](TRemotePacket& p) {
          p.WriteWord(6);
          p.WriteByte(3);
          p.WriteText("ById");
          p.WriteBool(true);
          p.WriteBool(false);
        },
        true);
  });
  c->SetToEnd();
  EXPECT_EQ(seenContext, "ById");
  EXPECT_EQ(answer, (TItems{ItemB1(0), ItemB1(1)}));
  EXPECT_TRUE(c->GetEOF());
}

TEST_F(CursorRemoteTest, FilterCallbackWithoutAFilterIsAnsweredFalse) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  TItems answer;
  const Integer recordSize = c->GetRecordSize();
  OnRequest(REQUEST_SETTOEND, [&](TFakeConnection& conn) {
    answer = Callback(
        conn,
        [&](TRemotePacket& p) {
          p.WriteWord(1);
          std::vector<Byte> record(size_t(recordSize), 0x55);
          p.WriteValue(record.data(), Cardinal(recordSize));
          p.WriteInteger(1);
        },
        true);
  });
  c->SetToEnd();
  EXPECT_EQ(answer, (TItems{ItemB1(0)}));
}

TEST_F(CursorRemoteTest, ProgressAndLogCallbacksReachTheHandlers) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  std::vector<String> seen;
  c->SetProgressEvent(nullptr, [&](TObject*, Word percent) { seen.push_back("p" + std::to_string(percent)); });
  c->SetSteppedProgressEvent(nullptr, [&](TObject*, const String& step, Word percent) {
    seen.push_back(step + std::to_string(percent));
  });
  c->SetLogEvent(nullptr, [&](TObject*, const String& line) { seen.push_back(line); });
  OnRequest(REQUEST_SETTOEND, [&](TFakeConnection& conn) {
    Callback(conn, [](TRemotePacket& p) { p.WriteWord(2), p.WriteWord(40); }, false);
    Callback(conn, [](TRemotePacket& p) { p.WriteWord(4), p.WriteText("Keys"), p.WriteWord(60); }, false);
    Callback(conn, [](TRemotePacket& p) { p.WriteWord(5), p.WriteText("done"); }, false);
  });
  c->SetToEnd();
  EXPECT_EQ(seen, (std::vector<String>{"p40", "Keys60", "done"}));
}

TEST_F(CursorRemoteTest, AnUnknownCallbackKindEndsAsAFailure) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  Harness->Before = [](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != REQUEST_SETTOEND) return false;
    conn.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(3); });
    return true;
  };
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetToEnd(); }), ZDB_REMOTECALLBACK);
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 1);
}

// Error actions from the server's stream load; the retry flag travels from 41900.
class CursorErrorActionTest : public CursorRemoteTest, public ::testing::WithParamInterface<Int64> {};

TEST_P(CursorErrorActionTest, RaisesLocallyAndAnswersTheHandlersAction) {
  const Int64 version = GetParam();
  Start(1, version);
  TDataCursor* c = Keep(Remote());
  Word code = 0;
  String table;
  String message;
  bool retry = false;
  Integer physical = 0;
  c->SetErrorHandler(nullptr, [&](TObject*, Integer number, Integer, Byte& action, bool again, Byte operation,
                                  const Exception* error, const Byte*, const Byte*) {
    const auto* e = dynamic_cast<const EZDBEngineError*>(error);
    ASSERT_NE(e, nullptr);
    code = e->EngineErrorCode;
    table = e->ContextTable;
    message = e->Message();
    retry = again;
    physical = number;
    EXPECT_EQ(operation, 1);
    action = 2;
  });
  TItems answer;
  const Integer recordSize = c->GetRecordSize();
  OnRequest(REQUEST_SETTOEND, [&](TFakeConnection& conn) {
    answer = Callback(
        conn,
        [&](TRemotePacket& p) {
          p.WriteWord(8);
          std::vector<Byte> record(size_t(recordSize), 0);
          p.WriteValue(record.data(), Cardinal(recordSize));
          p.WriteValue(record.data(), Cardinal(recordSize));
          p.WriteInteger(7);
          p.WriteByte(1);
          if (version >= 41900) p.WriteBool(true);
          TEngineErrorContext context;
          context.Table = "people";
          WriteFailureBody(p, context, version);
        },
        true);
  });
  c->SetToEnd();
  EXPECT_EQ(code, ZDB_REMOTECALLBACK);
  EXPECT_NE(message.find("An unknown error occurred"), String::npos);
  EXPECT_EQ(table, "people");
  EXPECT_EQ(physical, 7);
  EXPECT_EQ(retry, version >= 41900);
  EXPECT_EQ(answer, (TItems{ItemB1(2)}));
}

INSTANTIATE_TEST_SUITE_P(Versions, CursorErrorActionTest,
                         ::testing::Values(Int64(41899), Int64(41900)));

// The other gates the cursor exchange crosses: the table password in the layout and the
// failure body's numbers. Each side adds or drops exactly its item.
class CursorGateTest : public CursorRemoteTest, public ::testing::WithParamInterface<Int64> {};

TEST_P(CursorGateTest, OpensReadsAndFailsAtEitherSideOfAGate) {
  Start(2, GetParam());
  TDataCursor* c = Keep(Remote());
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 1);
  TDataCursor* missing = Keep(Harness->NewRemoteCursor("nothere", false));
  EXPECT_EQ(EngineErrorCodeOf([&] { missing->OpenCursor(); }), ZDB_OSENOENT);
  EXPECT_FALSE(missing->GetActive());
}

INSTANTIATE_TEST_SUITE_P(Versions, CursorGateTest,
                         ::testing::Values(Int64(40899), Int64(40900), Int64(41599), Int64(41600)));

TEST_F(CursorRemoteTest, ADroppedConnectionIsReconnectedAndTheRequestSentOnce) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  std::atomic<int> drops{1};
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != REQUEST_SETTOEND || drops-- <= 0) return false;
    conn.Close();
    return true;
  };
  c->SetToEnd();
  EXPECT_TRUE(c->GetEOF());
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 2);
  EXPECT_EQ(Harness->Server.Connections(), 2);
  EXPECT_EQ(Harness->Count(REQUEST_RECONNECT), 1);
}

TEST_F(CursorRemoteTest, ASecondFailureRaisesWithTheSessionFree) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  TDataCursor* other = Keep(Remote());
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != REQUEST_SETTOEND) return false;
    conn.Close();
    return true;
  };
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetToEnd(); }), ZDB_REMOTECOMMLOST);
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 2);
  EXPECT_EQ(Harness->Client->GetLockDepth(), 0);
  bool done = false;
  std::thread user([&] {
    other->SetToBegin();
    done = other->GetBOF();
  });
  user.join();
  EXPECT_TRUE(done);
}

TEST_F(CursorRemoteTest, AFailingHandlerIsNeverAnsweredByAResend) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  c->SetProgressEvent(nullptr, [](TObject*, Word) { throw Exception("stopped by the user"); });
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != REQUEST_SETTOEND) return false;
    conn.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(2), p.WriteWord(10); });
    return true;
  };
  try {
    c->SetToEnd();
    FAIL() << "no failure";
  } catch (const EZDBEngineError&) {
    FAIL() << "the handler's failure was replaced";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "stopped by the user");
  }
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 1);
  EXPECT_FALSE(Harness->Client->Connected);
  // The next request connects again.
  Harness->Before = nullptr;
  c->SetProgressEvent(nullptr, nullptr);
  c->SetToBegin();
  EXPECT_TRUE(c->GetBOF());
}

TEST_F(CursorRemoteTest, BookmarksRoundTripAndCloseAndFreeAreSent) {
  Start(4);
  TDataCursor* c = Remote();
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_TRUE(c->SetToRecordNumber(3));
  std::vector<Byte> mark(size_t(KeyBufferSize), 0);
  c->GetBookmark(mark.data());
  c->SetToBegin();
  EXPECT_TRUE(c->SetToBookmark(mark.data(), false, false));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 3);
  c->Refresh();
  EXPECT_EQ(c->GetRecordNumber(), 3);
  c->CloseCursor(false);
  EXPECT_EQ(Harness->Count(REQUEST_CLOSECURSOR), 1);
  delete c;
  EXPECT_EQ(Harness->Count(REQUEST_FREECURSOR), 1);
}

}  // namespace
