// Filters of a remote cursor through the loopback harness: the server's handles and levels,
// the version gates of the filter requests, callback filters asked across the wire, and
// handles the server does not know.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "RemoteCursorFixture.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/expr/ExpTreeStream.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

// The client cursor and the server's cursor live in the same process, so a test can act through
// the client and then look at both sides: the filter lists, the requests recorded by the harness
// and the last reply.
class CursorFiltersRemoteTest : public RemoteCursorFixture {
 protected:
  // Later matches overwrite earlier ones, so the newest request with this code wins. The list is
  // empty if none was sent, so send the request before indexing into the result.
  TItems LastRequest(Word code) {
    TItems last;
    for (const TFakeRequest& r : Harness->Server.Requests())
      if (r.Code == code) last = r.Items;
    return last;
  }
  // The server's cursor behind the client's only cursor.
  TDataCursor& ServerCursor() {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a reference. With two cursors open, the one returned need
    // not be the one meant.
    EXPECT_EQ(Harness->Cursors.size(), 1u);
    return *Harness->Cursors.begin()->second;
  }
  // Returns the visible ids in the cursor's current order. It moves the cursor and leaves it at
  // the end, so do not rely on the earlier position afterwards.
  std::vector<Integer> Ids(TDataCursor& c) {
    std::vector<Byte> r(c.GetRecordSize());
    std::vector<Integer> ids;
    c.SetToBegin();
    while (c.GetNextRecord(r.data()) == 0) ids.push_back(IdOf(c, r.data()));
    return ids;
  }
  static TFilter* Add(TDataCursor& c, const String& text, bool incremental = false) {
    return c.AddFilter(nullptr, text, {.Estimate = true, .Incremental = incremental});
  }
};

TEST_F(CursorFiltersRemoteTest, AddingReturnsTheServersHandleAndLevel) {
  Start(10);
  TDataCursor* c = Keep(Remote());
  TFilter* byIndex = Add(*c, "Id > 7");
  TFilter* byRecord = Add(*c, "Name = 'n3'");
  TDataCursor& server = ServerCursor();
  ASSERT_EQ(server.GetFilterCount(), 2);
  // The client keeps the server's own handle in RemoteHandle, and that is what later requests use
  // to name the filter.
  EXPECT_EQ(byIndex->RemoteHandle, server.GetFilter(0)->GetHandle());
  EXPECT_EQ(byRecord->RemoteHandle, server.GetFilter(1)->GetHandle());
  EXPECT_EQ(byIndex->OptimizationLevel, 2);
  EXPECT_EQ(byRecord->OptimizationLevel, 0);
  EXPECT_EQ(byIndex->Bitmap, nullptr);
  // Adding evaluates nothing: the view is still the whole table.
  EXPECT_EQ(c->GetRecordCount(), 10);

  c->ActivateFilter(byIndex);
  EXPECT_TRUE(byIndex->Active);
  EXPECT_FALSE(byRecord->Active);
  EXPECT_EQ(c->GetRecordCount(), 3);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{8, 9, 10}));
  // A null filter means all of them. "Id > 7" and "Name = 'n3'" share no row, so the count falls
  // to 0; taking the first away again leaves id 3.
  c->ActivateFilter(nullptr);
  EXPECT_EQ(c->GetRecordCount(), 0);
  c->DeactivateFilter(byIndex);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{3}));
  EXPECT_FALSE(server.GetFilter(0)->Active);
  c->DropFilter(byRecord);
  EXPECT_EQ(c->GetFilterCount(), 1);
  EXPECT_EQ(server.GetFilterCount(), 1);
  EXPECT_EQ(c->GetRecordCount(), 10);
  c->DeactivateFilter(nullptr);
  c->DropFilter(nullptr);
  EXPECT_EQ(server.GetFilterCount(), 0);
  // Dropping all filters travels as handle 0 in the last item, which is why 0 can never be a real
  // handle.
  EXPECT_EQ(LastRequest(REQUEST_DROPFILTER).back(), ItemB4(0));

  // Skipping the server drops only our own entry.
  TFilter* local = Add(*c, "Id > 1");
  // The two sides differ on purpose after this drop: no request goes out, the client holds no
  // filter and the server still holds one.
  const int drops = Harness->Count(REQUEST_DROPFILTER);
  c->DropFilter(local, true);
  EXPECT_EQ(Harness->Count(REQUEST_DROPFILTER), drops);
  EXPECT_EQ(c->GetFilterCount(), 0);
  EXPECT_EQ(server.GetFilterCount(), 1);
}

TEST_F(CursorFiltersRemoteTest, FilterRequestsFollowTheServerVersion) {
  struct TCase {
    Int64 Version;
    bool Legacy, Spare, Time;
  };
  // 40500 lies before every gate. 40600 brings the new token numbering and the time in the reply,
  // and 41100 removes the spare byte. 41000 and 42600 check that nothing else changes between or
  // after those points.
  const TCase cases[] = {{40500, true, true, false},
                         {40600, false, true, true},
                         {41000, false, true, true},
                         {41100, false, false, true},
                         {42600, false, false, true}};
  bool first = true;
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Version);
    TearDown();
    Harness.reset();
    // One table for every server.
    Start(first ? 10 : 0, t.Version);
    first = false;
    TDataCursor* c = Keep(Remote());
    TFilter* f = Add(*c, "Id > 7", true);
    const TItems sent = LastRequest(REQUEST_ADDEXPRFILTER);
    ASSERT_EQ(sent.size(), t.Spare ? 7u : 6u);
    // Our tree keeps our numbering; only the bytes on the wire are in the old one.
    std::vector<Byte> expected;
    // Encoding for an old server changes the tree in place, so it is done on a copy; f->Tree must
    // keep the current numbering for the comparison with modern below.
    TExpTreePtr copy(CopyExpTree(f->Tree));
    if (t.Legacy) EncodeLegacyTokenKinds(copy.get());
    WriteExpTree(copy.get(), expected);
    std::vector<Byte> modern;
    WriteExpTree(f->Tree, modern);
    // Item 1 is the length in bytes of the tree in item 2, so it has to be taken from the encoded
    // form that is sent.
    EXPECT_EQ(sent[1], ItemB4(Cardinal(expected.size())));
    EXPECT_EQ(sent[2], expected);
    EXPECT_EQ(sent[2] != modern, t.Legacy);
    EXPECT_EQ(sent[4], ItemB1(1));  // incremental
    if (t.Spare) {
      EXPECT_EQ(sent[5], ItemB1(0));
    }
    // The estimate byte is read from the back because the spare byte shifts it: index 6 with the
    // spare, 5 without.
    EXPECT_EQ(sent.back(), ItemB1(1));  // estimate

    // This callback accepts every record, so activating both filters still leaves the three rows
    // of "Id > 7".
    c->AddFilter(nullptr, "", {.Incremental = true}, [](TObject*, Integer, const Byte*, Integer) { return true; });
    const TItems callback = LastRequest(REQUEST_ADDCALLBACKFILTER);
    EXPECT_EQ(callback.size(), t.Spare ? 4u : 3u);
    EXPECT_EQ(callback.back(), ItemB1(0));

    c->ActivateFilter(nullptr);
    const TItems reply = Harness->GetLastReply();
    ASSERT_EQ(reply.size(), t.Time ? 11u : 10u);
    if (t.Time) {
      // The time goes in front of the ten position items, so a server at 40600 or later sends
      // eleven.
      EXPECT_EQ(reply[0], ItemF8(ServerCursor().Served().GetFilterTime()));
    }
    // The server read the tree as it was meant.
    EXPECT_EQ(c->GetRecordCount(), 3);
  }
}

TEST_F(CursorFiltersRemoteTest, ACallbackFilterIsAskedThroughTheClient) {
  Start(10);
  TDataCursor* c = Keep(Remote());
  std::multiset<Integer> asked;
  TObject owner;
  TObject* seenOwner = nullptr;
  // Added first, yet the text filter goes ahead of it: the event sees only what passes the text.
  TFilter* even = c->AddFilter(&owner, "", {.Incremental = true},
                               [&](TObject* data, Integer size, const Byte* record, Integer physical) {
                                 seenOwner = data;
                                 EXPECT_EQ(size, c->GetRecordSize());
                                 const Integer id = IdOf(*c, record);
                                 // Rows were added in id order starting at 1, so the physical
                                 // number equals the id.
                                 EXPECT_EQ(physical, id);
                                 asked.insert(id);
                                 return id % 2 == 0;
                               });
  TFilter* text = Add(*c, "Id > 4");
  // The reordering must be the same on both sides, so the client's list and the server's are both
  // checked.
  EXPECT_EQ(c->GetFilter(0), text);
  EXPECT_EQ(ServerCursor().GetFilter(0)->GetHandle(), text->RemoteHandle);
  EXPECT_FALSE(c->HasActiveCallbackFilter());

  c->ActivateFilter(nullptr);
  EXPECT_TRUE(c->HasActiveCallbackFilter());
  EXPECT_EQ(seenOwner, &owner);
  // Turning the multiset into a set drops repeats: the test fixes which ids are asked, not how
  // often. Ids 1 to 4 fail the text filter and never reach the callback; of 5 to 10, the even ones
  // 6, 8 and 10 stay.
  EXPECT_EQ(std::set<Integer>(asked.begin(), asked.end()), (std::set<Integer>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(c->GetRecordCount(), 3);
  EXPECT_EQ(Ids(*c), (std::vector<Integer>{6, 8, 10}));

  c->DeactivateFilter(even);
  EXPECT_FALSE(c->HasActiveCallbackFilter());
  EXPECT_EQ(c->GetRecordCount(), 6);
}

TEST_F(CursorFiltersRemoteTest, AHandleTheServerDoesNotKnowGives10050) {
  Start(4);
  TDataCursor* c = Keep(Remote());
  TDataCursor* other = Keep(Remote());
  TFilter* mine = Add(*c, "Id > 1");
  TFilter* theirs = Add(*other, "Id > 2");
  const Cardinal real = mine->RemoteHandle;
  // One handle that belongs to nothing, one of another cursor's filter and one of the cursor
  // itself. The server must look only among this cursor's filters, since a handle that exists
  // elsewhere is just as wrong.
  for (Cardinal handle : {Cardinal(0x7FFFFFF0), theirs->RemoteHandle, c->GetRemoteHandle()}) {
    SCOPED_TRACE(handle);
    mine->RemoteHandle = handle;
    EZDBEngineError error(0);
    EXPECT_EQ(EngineErrorCodeOf([&] { c->ActivateFilter(mine); }, &error), ZDB_NOSUCHFILTER);
    EXPECT_THAT(error.Message(), ::testing::HasSubstr("Invalid filter handle specified for the table 'people'"));
    EXPECT_FALSE(mine->Active);
    EXPECT_EQ(EngineErrorCodeOf([&] { c->DropFilter(mine); }), ZDB_NOSUCHFILTER);
    // A refused drop keeps the client's entry, so the next handle starts from the same state and
    // the real one still works after the loop.
    EXPECT_EQ(c->GetFilterCount(), 1);
  }
  mine->RemoteHandle = real;
  c->ActivateFilter(mine);
  EXPECT_EQ(c->GetRecordCount(), 3);
  // A filter the client does not hold never reaches the server.
  const int activations = Harness->Count(REQUEST_ACTIVATEFILTER);
  // The client checks its own list first, so the error comes back with no request sent and the
  // count stays the same.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ActivateFilter(theirs); }), ZDB_NOSUCHFILTER);
  EXPECT_EQ(Harness->Count(REQUEST_ACTIVATEFILTER), activations);
}

TEST_F(CursorFiltersRemoteTest, AFilterReplyOutOfBoundsAddsNothing) {
  Start(2);
  TDataCursor* c = Keep(Remote());
  // Handle 0 would later stand for every filter; level 3 is no level.
  for (auto [handle, level] : {std::pair<Cardinal, Byte>{0, 2}, std::pair<Cardinal, Byte>{5, 3}}) {
    // Returning true means the hook has answered and the real server is not asked; false lets
    // other requests pass. The values are captured by copy because the hook is kept in the
    // harness, beyond this statement.
    Harness->Before = [handle, level](TFakeConnection& conn, TRemotePacket& request) {
      if (request.GetCode() != REQUEST_ADDEXPRFILTER) return false;
      conn.Reply(0, [&](TRemotePacket& p) {
        p.WriteCardinal(handle);
        p.WriteByte(level);
      });
      return true;
    };
    EXPECT_EQ(EngineErrorCodeOf([&] { Add(*c, "Id > 1"); }), ZDB_UNCOMPRESS);
    EXPECT_EQ(c->GetFilterCount(), 0);
  }
  Harness->Before = nullptr;
  // With the hook gone the same cursor adds the filter normally, so a refused reply leaves it
  // usable.
  EXPECT_NE(Add(*c, "Id > 1"), nullptr);
}

TEST_F(CursorFiltersRemoteTest, TheServerRefusesATreeThatDoesNotFitItsTable) {
  TDataCursor* c = NewCursor();
  TFilter* f = c->AddFilter(nullptr, "Id > 7");
  TExpTreePtr tree(CopyExpTree(f->Tree));
  // The loop overwrites this node's FieldNumber, so it must be the column and not the constant 7.
  ASSERT_EQ(tree->Left->Kind, tkColumnName);
  EXPECT_TRUE(c->Served().FitsReceivedFilterTree(tree.get()));
  // The field number 2 shows that being a small positive number is not enough: the column must
  // also suit the rest of the tree.
  for (SmallInt field : {SmallInt(0), SmallInt(2), SmallInt(99), SmallInt(-1)}) {
    tree->Left->FieldNumber = field;
    EXPECT_FALSE(c->Served().FitsReceivedFilterTree(tree.get())) << field;
  }
  delete c;
}

TEST(CursorWireFilters, TheSpareByteGoesBelow41100AndTheTimeFrom40600) {
  constexpr Integer key = 9;
  struct TCase {
    Word Code;
    bool Reply;
    std::vector<Integer> Lengths;
    Int64 Version;
    bool Matches;
  };
  const std::vector<Integer> position = {4, 4, 4, 4, 4, 8, 4, key, 1, 1};
  // The same reply with an 8-byte time in front, which gives the eleven items seen in the version
  // test above.
  auto timed = position;
  timed.insert(timed.begin(), 8);
  // The version pairs 41099/41100 and 40599/40600 sit on either side of each gate, and a list that
  // fits one side must fail on the other. Deactivation has no time item even at 42600.
  const TCase cases[] = {
      {REQUEST_ADDEXPRFILTER, false, {4, 30, 1, 1, 1, 1}, 41099, true},
      {REQUEST_ADDEXPRFILTER, false, {4, 30, 1, 1, 1}, 41099, false},
      {REQUEST_ADDEXPRFILTER, false, {4, 30, 1, 1, 1}, 41100, true},
      {REQUEST_ADDEXPRFILTER, false, {4, 30, 1, 1, 1, 1}, 41100, false},
      {REQUEST_ADDCALLBACKFILTER, false, {1, 1, 1}, 40500, true},
      {REQUEST_ADDCALLBACKFILTER, false, {1, 1}, 42600, true},
      {REQUEST_ADDEXPRFILTER, true, {4, 1}, 42600, true},
      {REQUEST_ACTIVATEFILTER, true, timed, 40600, true},
      {REQUEST_ACTIVATEFILTER, true, position, 40600, false},
      {REQUEST_ACTIVATEFILTER, true, position, 40599, true},
      {REQUEST_DEACTIVATEFILTER, true, position, 42600, true},
      {REQUEST_DROPFILTER, false, {key, 1, 1, 4}, 42600, true},
  };
  for (const TCase& c : cases) {
    const TWireRequest* entry = FindCursorWireRequest(c.Code);
    // ASSERT, because the next statement reads through entry.
    ASSERT_NE(entry, nullptr) << c.Code;
    EXPECT_EQ(MatchesWireItems(c.Reply ? entry->Reply : entry->Request, c.Lengths, key, 40, c.Version), c.Matches)
        << entry->Name << " at " << c.Version;
  }
  // Adding moves no position, so a run of reads goes on after it.
  EXPECT_TRUE(IsNonPositioningRequest(REQUEST_ADDEXPRFILTER));
  // Activation answers with a position, as the lengths above show, so it does break such a run.
  EXPECT_FALSE(IsNonPositioningRequest(REQUEST_ACTIVATEFILTER));
}

}  // namespace
