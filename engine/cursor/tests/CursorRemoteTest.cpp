// Remote cursors through the loopback harness: the exchange, read-ahead, callbacks,
// version gates and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RemoteCursorFixture.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/testsupport/CursorOptions.h"
#include "platform/os/testsupport/DeathCheck.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

// Adds scripted server behaviour to the remote fixture. A test installs a hook through
// `Harness->Before`, acts on the cursor, then checks what the handlers saw and which requests the
// server counted.
class CursorRemoteTest : public RemoteCursorFixture {
 protected:
  // Before every request of `code`: sends what `script` sends, then lets the harness answer.
  void OnRequest(Word code, std::function<void(TFakeConnection&)> script) {
    // Both paths return false, which leaves the request to the harness, so the script only inserts
    // packets ahead of the normal reply. Hooks that return true have dealt with the request
    // themselves. The script is copied, but the locals it captured by reference are not, so it
    // must not run after they are gone.
    Harness->Before = [code, script](TFakeConnection& c, TRemotePacket& request) {
      if (request.GetCode() != code) return false;
      script(c);
      return false;
    };
  }

  TItems LastRequest(Word code) {
    TItems last;
    // Later matches overwrite earlier ones, so the newest request of that code wins. The result is
    // empty if the client sent none, and requests to a harness dropped by `Restart` do not count.
    for (const TFakeRequest& r : Harness->Server.Requests())
      if (r.Code == code) last = r.Items;
    return last;
  }

  // A fresh harness over the same table, serving as a server of that version.
  void Restart(Int64 serverVersion) {
    // The fixture is torn down while the old harness still exists, and only then is the harness
    // dropped. The row count of 0 adds no rows, so those from the test's first `Start` remain.
    TearDown();
    Harness.reset();
    Start(0, serverVersion);
  }

  // What both ends saw of one error action: the handler's arguments on the client, and in `Answer`
  // the items that the client sent back to the server.
  struct TErrorActionSeen {
    Word Code = 0;
    String Table, Message;
    bool Retry = false;
    Integer Physical = 0;
    TItems Answer;
  };

  // A stream load's error action sent before the reply to a set-to-end, as the server's version writes it.
  TErrorActionSeen ErrorAction(TDataCursor& c) {
    const Int64 version = Harness->Server.Version;
    TErrorActionSeen seen;
    // The handler runs inside `SetToEnd`, while the server side waits in `Callback`. It copies out
    // what it needs and picks the action that goes back as the answer.
    c.SetErrorHandler(nullptr, [&](TObject*, Integer number, Integer, Byte& action, bool again, Byte operation,
                                   const Exception* error, const Byte*, const Byte*) {
      const auto* e = dynamic_cast<const EZDBEngineError*>(error);
      // A failed assertion leaves only this lambda. `seen` then keeps its defaults and the
      // caller's own checks fail as well.
      ASSERT_NE(e, nullptr);
      seen.Code = e->EngineErrorCode;
      seen.Table = e->ContextTable;
      seen.Message = e->Message();
      seen.Retry = again;
      seen.Physical = number;
      EXPECT_EQ(operation, 1);
      // This value travels back as a single one-byte item, so the callers expect `Answer` to be
      // `ItemB1(2)`.
      action = 2;
    });
    const Integer recordSize = c.GetRecordSize();
    OnRequest(REQUEST_SETTOEND, [&](TFakeConnection& conn) {
      seen.Answer = Callback(
          conn,
          [&](TRemotePacket& p) {
            // Kind 8 is an error action. The order of its items matters: two record images, the
            // physical number 7, operation 1, the retry flag where the version has one, then the
            // failure body.
            p.WriteWord(8);
            std::vector<Byte> record(size_t(recordSize), 0);
            p.WriteValue(record.data(), Cardinal(recordSize));
            p.WriteValue(record.data(), Cardinal(recordSize));
            p.WriteInteger(7);
            p.WriteByte(1);
            // A server below 41900 leaves the flag out. Writing it regardless would shift the
            // failure body by one item for a client that does not expect it.
            if (version >= 41900) p.WriteBool(true);
            TEngineErrorContext context;
            context.Table = "people";
            WriteFailureBody(p, context, version);
          },
          true);
    });
    c.SetToEnd();
    // The hook refers to `seen`, `recordSize` and `version`, which end with this method, so it has
    // to be removed before returning.
    Harness->Before = nullptr;
    return seen;
  }

  // Sends a callback and returns the items of the client's answer (none expected: empty).
  static TItems Callback(TFakeConnection& c, const std::function<void(TRemotePacket&)>& items, bool answered) {
    c.Reply(ZDB_REMOTECALLBACK, items);
    // Progress and log callbacks get no answer. Reading here would wait for a request that the
    // client does not send.
    if (!answered) return {};
    TRemotePacket answer;
    TFakeRequest seen;
    // `EXPECT` is needed here because gtest's `ASSERT` macros return without a value, which does
    // not compile in a function that returns items.
    EXPECT_TRUE(c.ReadRequest(answer, seen, GenerousWaitMs));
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
  // The failed read that ended the loop is what sets the end flag. From there the first prior read
  // gives record 5 again, not 4.
  EXPECT_TRUE(c->GetEOF());
  ids.clear();
  while (c->GetPriorRecord(r.data()) == 0) ids.push_back(IdOf(*c, r.data()));
  EXPECT_EQ(ids, (std::vector<Integer>{5, 4, 3, 2, 1}));
  EXPECT_TRUE(c->GetBOF());
  // Positioning by number and reading are separate steps: this call moves the cursor, and the read
  // of the current record then shows where it landed.
  EXPECT_TRUE(c->SetToRecordNumber(3));
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 3);
}

#ifndef NDEBUG
// Built only without NDEBUG, because the expected death comes from a debug check whose message
// contains `IsRemote`.
TEST_F(CursorRemoteTest, PuttingARemoteCursorOnAPhysicalRecordIsAProgrammerError) {
  // It used to read the client's table object, which has no files, and fail with a read error.
  Start(12);
  TDataCursor* c = Keep(Remote());
  ZDB_EXPECT_DEATH(c->SetCurrentRecord(7), "IsRemote");
}
#endif

TEST_F(CursorRemoteTest, ReadAheadFetchesOnceForARunOfReads) {
  Start(12);
  TDataCursor* c = Keep(Remote());
  // With a block of 10 over 12 rows, the first read fetches ids 1 to 10 and the next nine are
  // served locally. The eleventh read finds the block used up and sends the second request.
  c->SetReadAheadCount(10);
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
  c->SetReadAheadCount(10);
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // A request that does not move the position (a flush of the system's buffers) leaves the block alone.
  {
    // The lock spans the whole exchange, from setting the code to checking the reply, so that no
    // other user of the session can put a request in between.
    TSessionLock lock(*c->GetSession());
    c->SetRequestCode(REQUEST_FLUSHOSBUFFERS);
    c->ClearRequest();
    const Cardinal handle = c->GetRemoteHandle();
    c->PutItem(&handle, 4);
    c->FinishRequest();
    c->SendRequest();
    c->CheckReplyError();
  }
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 2);
  // Record 2 came out of the block fetched by the first read, so the count is still 1 after the
  // flush.
  EXPECT_EQ(Harness->Count(REQUEST_GETNEXTRECORD), 1);
  // Moving to the beginning discards the block. Had it survived, the next read would have returned
  // id 3 and the count would have stayed at 1.
  c->SetToBegin();
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 1);
  EXPECT_EQ(Harness->Count(REQUEST_GETNEXTRECORD), 2);
}

TEST_F(CursorRemoteTest, NextAfterTheLastRecordClearsTheBuffer) {
  Start(2);
  TDataCursor* c = Keep(Remote());
  c->SetReadAheadCount(10);
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // The block asked for ten records and the table holds two, yet reading the last one does not
  // report the end. Only the read past it does.
  EXPECT_FALSE(c->GetEOF());
  EXPECT_EQ(c->GetNextRecord(r.data()), ZDB_EOF);
  // The buffer held record 2 before the failed read, so all zeros show that it was cleared and not
  // merely left alone.
  EXPECT_EQ(r, std::vector<Byte>(r.size(), 0));
  EXPECT_TRUE(c->GetEOF());
  EXPECT_FALSE(c->GetBOF());
}

TEST_F(CursorRemoteTest, DataLostAnswersContinueThenStopAsking) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  String seenContext;
  // The server proposes true and false for the two flags and the handler reverses both, so the
  // answer cannot pass by echoing the proposal.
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
  // The items follow the order of the handler's flags: 0 for `doContinue`, then 1 for
  // `stopAsking`.
  EXPECT_EQ(answer, (TItems{ItemB1(0), ItemB1(1)}));
  // Declining to continue is only an answer to the callback. The harness still sends its normal
  // reply, and the set-to-end completes.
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
          // Kind 1 asks the client to judge a record, here one filled with 0x55 and numbered 1.
          // The server side waits for the answer, so the client has to send one even with no
          // filter set.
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
  // The three kinds carry different items: 2 a percentage, 4 a step text and a percentage, 5 a
  // line of text. They go out before the reply, so `seen` is complete and in order once `SetToEnd`
  // returns.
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
    // Kind 3 is one the client does not handle. Returning true afterwards keeps the harness from
    // sending a normal reply that could hide the failure.
    conn.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(3); });
    return true;
  };
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetToEnd(); }), ZDB_REMOTECALLBACK);
  // One request means the failure was raised at once and was not treated like a lost connection,
  // which would have brought a resend.
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 1);
}

// Error actions from the server's stream load.
TEST_F(CursorRemoteTest, ErrorActionsRaiseLocallyAndAnswerTheHandlersAction) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  const TErrorActionSeen seen = ErrorAction(*c);
  // The script's context names only a table, so the handler sees the callback code itself, along
  // with the text for an unknown error.
  EXPECT_EQ(seen.Code, ZDB_REMOTECALLBACK);
  EXPECT_NE(seen.Message.find("An unknown error occurred"), String::npos);
  EXPECT_EQ(seen.Table, "people");
  EXPECT_EQ(seen.Physical, 7);
  EXPECT_TRUE(seen.Retry);
  EXPECT_EQ(seen.Answer, (TItems{ItemB1(2)}));
}

// Every server-version gate, with a server just below it and one at it: exactly the gated
// items come or go, and everything else stays as it was.
TEST_F(CursorRemoteTest, EachGateAddsOrDropsExactlyItsItems) {
  // One item that a gate adds or drops. Within a gate, items must be listed by rising `At`,
  // because the comparison removes them from the last to the first.
  struct TGatedItem {
    const char* Name;
    size_t At;                // in the longer of the two item lists
    std::vector<Byte> Value;  // empty: any value of `Width` bytes
    size_t Width = 0;
  };
  // One row of the table: which items change, in which direction of the exchange, and at which
  // version. `Run` performs the same work against either server so that the two lists can be
  // compared.
  struct TGate {
    Word Code;  // 0: a gate outside the request table
    bool Reply;
    Int64 Version;
    bool Added;  // false: the items go from that version on
    std::vector<TGatedItem> Items;
    // What the client sent or took in, with a fresh server of that version.
    std::function<TItems(Int64)> Run;
  };
  // `Remote(false)` gives a cursor that is not yet open, so the exclusive option can be set before
  // `OpenCursor` uses it.
  auto exclusive = [&] {
    TDataCursor* c = Keep(Remote(false));
    ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    c->OpenCursor();
    return c;
  };
  auto expressionFilter = [](TDataCursor& c) {
    c.AddFilter(nullptr, "Id > 1", {.Estimate = true, .Incremental = true});
  };
  const std::vector<TGate> gates = {
      {REQUEST_ADDSECONDARYINDEX, false, 42500, true, {{"data lost", 6, ItemB1(1)}},
       [&](Int64 v) {
         Restart(v);
         TDataCursor* c = exclusive();
         TIndexDesc byName;
         byName.IndexName = "ByName";
         byName.FieldNumbers[0] = 2;
         c->AddSecondaryIndex(byName, {.DataLost = true});
         const TItems sent = LastRequest(REQUEST_ADDSECONDARYINDEX);
         // Both runs of a row share one table, so the index is dropped again. Otherwise the second
         // run would find "ByName" already there.
         c->DeleteIndex("ByName");
         return sent;
       }},
      {REQUEST_ADDPRIMARYINDEX, false, 42500, true, {{"data lost", 6, ItemB1(1)}},
       [&](Int64 v) {
         Restart(v);
         TDataCursor* c = exclusive();
         TIndexDesc primary;
         primary.FieldNumbers[0] = 1;
         c->AddPrimaryIndex(primary, {.DataLost = true});
         const TItems sent = LastRequest(REQUEST_ADDPRIMARYINDEX);
         // Removed for the same reason as the secondary index: the run at 42500 adds it to the
         // table that the run at 42499 used.
         c->DeleteIndex("");
         return sent;
       }},
      {REQUEST_ADDEXPRFILTER, false, 41100, false, {{"spare", 5, ItemB1(0)}},
       [&](Int64 v) {
         Restart(v);
         expressionFilter(*Keep(Remote()));
         return LastRequest(REQUEST_ADDEXPRFILTER);
       }},
      {REQUEST_ADDCALLBACKFILTER, false, 41100, false, {{"spare", 2, ItemB1(0)}},
       [&](Int64 v) {
         Restart(v);
         Keep(Remote())->AddFilter(nullptr, "", {.Incremental = true},
                                   [](TObject*, Integer, const Byte*, Integer) { return true; });
         return LastRequest(REQUEST_ADDCALLBACKFILTER);
       }},
      {REQUEST_ACTIVATEFILTER, true, 40600, true, {{"filter time", 0, {}, 8}},
       [&](Int64 v) {
         Restart(v);
         TDataCursor* c = Keep(Remote());
         expressionFilter(*c);
         c->ActivateFilter(nullptr);
         // Of the ids 1 to 3 the filter leaves 2 and 3, so the client has read the activation's
         // reply correctly with and without the time in front.
         EXPECT_EQ(c->GetRecordCount(), 2);
         return Harness->GetLastReply();
       }},
      {REQUEST_SAVETOSTREAM, false, 41700, true, {{"mode", 4, ItemB1(0)}},
       [&](Int64 v) {
         Restart(v);
         std::vector<Byte> block;
         Keep(Remote())->SaveToStream(block, 0, false);
         return LastRequest(REQUEST_SAVETOSTREAM);
       }},
      {REQUEST_LOADFROMSTREAM, false, 41700, true,
       {{"mode", 6, ItemB1(0)}, {"error handler", 8, ItemB1(0)}},
       [&](Int64 v) {
         Restart(v);
         TDataCursor* c = exclusive();
         std::vector<Byte> block;
         c->SaveToStream(block, 0, false);
         // Loaded back into the emptied table: the next server sees the same rows.
         c->EmptyTable();
         c->LoadFromStream(block.data(), Integer(block.size()), 0, false, false);
         return LastRequest(REQUEST_LOADFROMSTREAM);
       }},
      // The layout of an opened table carries its password.
      {0, true, 41600, true, {{"password", 3, ItemText("")}},
       [&](Int64 v) {
         Restart(v);
         TDataCursor* c = Keep(Remote(false));
         c->OpenCursor();
         // Taken straight after opening, because the record read below brings a reply of its own.
         // That read also shows that the client parsed the layout at the right positions.
         const TItems layout = Harness->GetLastReply();
         std::vector<Byte> r(c->GetRecordSize());
         EXPECT_EQ(c->GetNextRecord(r.data()), 0);
         EXPECT_EQ(IdOf(*c, r.data()), 1);
         return layout;
       }},
      // A failure's line and column.
      {0, true, 40900, true, {{"line", 1, ItemB4(3)}, {"column", 2, ItemB4(4)}},
       [&](Int64 v) {
         Restart(v);
         TDataCursor* c = Keep(Remote());
         Harness->Before = [](TFakeConnection& conn, TRemotePacket& request) {
           if (request.GetCode() != REQUEST_SETTOEND) return false;
           TEngineErrorContext context;
           context.Table = "people";
           context.Line = 3;
           context.Column = 4;
           conn.Failure(ZDB_OSENOENT, context);
           return true;
         };
         EZDBEngineError error(0);
         EXPECT_EQ(EngineErrorCodeOf([&] { c->SetToEnd(); }, &error), ZDB_OSENOENT);
         Harness->Before = nullptr;
         // The list is built from what the client understood, not from the raw reply. Table, line
         // and column take positions 0, 1 and 2 to match the row's `At` values, and a zero line or
         // column counts as absent.
         TItems seen{ItemText(error.ContextTable)};
         if (error.ContextLine != 0) seen.push_back(ItemB4(Cardinal(error.ContextLine)));
         if (error.ContextColumn != 0) seen.push_back(ItemB4(Cardinal(error.ContextColumn)));
         return seen;
       }},
      // An error action's retry flag.
      {0, true, 41900, true, {{"retry", 1, ItemB1(1)}},
       [&](Int64 v) {
         Restart(v);
         const TErrorActionSeen seen = ErrorAction(*Keep(Remote()));
         TItems items{ItemText(seen.Table)};
         if (seen.Retry) items.push_back(ItemB1(1));
         // Checked here because the comparison at the end sees only the table name and the retry
         // flag.
         EXPECT_EQ(seen.Answer, (TItems{ItemB1(2)}));
         return items;
       }},
  };

  // Every gate of the request table has its row.
  for (const TWireRequest& entry : CursorWireCatalogue())
    for (bool reply : {false, true})
      for (const TWireItem& item : reply ? entry.Reply : entry.Request) {
        // Items with neither bound are sent to all versions and need no row. For the others,
        // `FromVersion` makes an added item and `BeforeVersion` a dropped one.
        if (item.FromVersion == 0 && item.BeforeVersion == 0) continue;
        const bool added = item.FromVersion != 0;
        const Int64 version = added ? item.FromVersion : item.BeforeVersion;
        bool found = false;
        for (const TGate& g : gates)
          for (const TGatedItem& i : g.Items)
            found = found || (g.Code == entry.Code && g.Reply == reply && g.Version == version &&
                              g.Added == added && String(i.Name) == item.Name);
        // A new gated item in the catalogue fails here until a row with the same code, direction,
        // version and name is added above.
        EXPECT_TRUE(found) << entry.Name << ": " << item.Name;
      }

  // These three rows serve all the runs below, since `Restart` adds none.
  Start(3);
  for (const TGate& g : gates) {
    SCOPED_TRACE(::testing::Message() << g.Code << " " << g.Items.front().Name << " at " << g.Version);
    // For a gate at 42500 the two servers are 42499 and 42500, so a gate that is off by one
    // version shows up.
    const TItems below = g.Run(g.Version - 1);
    const TItems at = g.Run(g.Version);
    TItems longer = g.Added ? at : below;
    const TItems& shorter = g.Added ? below : at;
    ASSERT_EQ(longer.size(), shorter.size() + g.Items.size());
    // Going backwards keeps the remaining positions valid. For the stream load, item 8 goes first
    // and then item 6; forwards, removing 6 would move the other item to 7.
    for (auto i = g.Items.rbegin(); i != g.Items.rend(); ++i) {
      ASSERT_LT(i->At, longer.size());
      // The filter time differs from run to run, so only its width of 8 bytes is compared.
      if (i->Value.empty())
        EXPECT_EQ(longer[i->At].size(), i->Width) << i->Name;
      else
        EXPECT_EQ(longer[i->At], i->Value) << i->Name;
      longer.erase(longer.begin() + std::ptrdiff_t(i->At));
    }
    // A request starts with the cursor's handle, which differs from run to run.
    if (!g.Reply && !longer.empty() && !shorter.empty()) longer.front() = shorter.front();
    EXPECT_EQ(longer, shorter);
  }
}

TEST_F(CursorRemoteTest, ADroppedConnectionIsReconnectedAndTheRequestSentOnce) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  std::atomic<int> drops{1};
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    // The code is tested first, so only set-to-end requests use up the counter. The first finds 1
    // and loses its connection; the second finds 0 and is answered.
    if (request.GetCode() != REQUEST_SETTOEND || drops-- <= 0) return false;
    conn.Close();
    return true;
  };
  c->SetToEnd();
  EXPECT_TRUE(c->GetEOF());
  // Both arrivals are counted: the one that was lost with the connection and the single resend
  // over the new one.
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 2);
  EXPECT_EQ(Harness->Server.Connections(), 2);
  EXPECT_EQ(Harness->Count(REQUEST_RECONNECT), 1);
}

TEST_F(CursorRemoteTest, ASecondFailureRaisesWithTheSessionFree) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  TDataCursor* other = Keep(Remote());
  // Unlike the test above, this hook drops each set-to-end it sees, so the resend fails too and
  // the client has to give up after two.
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != REQUEST_SETTOEND) return false;
    conn.Close();
    return true;
  };
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetToEnd(); }), ZDB_REMOTECOMMLOST);
  EXPECT_EQ(Harness->Count(REQUEST_SETTOEND), 2);
  EXPECT_EQ(Harness->Client->GetLink().GetLockDepth(), 0);
  bool done = false;
  // The check needs a second thread, because a lock still held by this one would not stop this
  // one. `join` comes before `done` is read, so a plain bool is enough.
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
    // No reply to the set-to-end follows the callback, so the exchange is left half finished when
    // the handler throws.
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
  // The connection is given up along with the exchange, so nothing left over from it can be taken
  // for the reply to a later request.
  EXPECT_FALSE(Harness->Client->GetLink().Connected);
  // The next request connects again.
  Harness->Before = nullptr;
  c->SetProgressEvent(nullptr, nullptr);
  c->SetToBegin();
  EXPECT_TRUE(c->GetBOF());
}

TEST_F(CursorRemoteTest, BookmarksRoundTripAndCloseAndFreeAreSent) {
  Start(4);
  // Not passed to `Keep`, because the test deletes this cursor itself to see the free request.
  TDataCursor* c = Remote();
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_TRUE(c->SetToRecordNumber(3));
  std::vector<Byte> mark(size_t(KeyBufferSize), 0);
  c->GetBookmark(mark.data());
  // Moves away from record 3, so that finding it again below is the bookmark's doing.
  c->SetToBegin();
  EXPECT_TRUE(c->SetToBookmark(mark.data(), false, false));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 3);
  c->Refresh();
  EXPECT_EQ(c->GetRecordNumber(), 3);
  // Closing and deleting send different requests, so each is counted right after its own step.
  c->CloseCursor(false);
  EXPECT_EQ(Harness->Count(REQUEST_CLOSECURSOR), 1);
  delete c;
  EXPECT_EQ(Harness->Count(REQUEST_FREECURSOR), 1);
}

}  // namespace
