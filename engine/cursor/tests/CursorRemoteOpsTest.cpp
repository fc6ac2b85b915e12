// Every remote cursor operation through the harness: its request and reply against byte images
// written here from the protocol's item tables, and its effect against the server's table.
#include <gtest/gtest.h>

#include <cstring>

#include "RemoteCursorFixture.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;


// Drives remote cursors against the harness's server and checks both what travels and what it does
// to the table. After a call, LastRequest looks up the newest request of a code in the server's
// log and ReplyWidths measures the reply just sent, so widths must be checked before another
// request goes out. Position and Join build the expected widths, as many replies carry the same
// ten position items. Where a reply needs special content, a test sets the harness's Before hook
// and answers the request itself. Other tests follow edits, ranges, searches, indexes, table
// operations, result cursors and BLOBs through to their effect.
class CursorRemoteOpsTest : public RemoteCursorFixture {
 protected:
  TItems LastRequest(Word code) {
    // The log is walked to its end without stopping at a match, so the newest request of that code
    // wins.
    for (const TFakeRequest& r : Harness->Server.Requests())
      if (r.Code == code) last = r.Items;
    return last;
  }
  // Widths of the last reply's items.
  std::vector<size_t> ReplyWidths() {
    std::vector<size_t> widths;
    for (const auto& item : Harness->GetLastReply()) widths.push_back(item.size());
    return widths;
  }
  std::vector<Byte> Key(TDataCursor& c) {
    // The bookmark is fetched into a full key buffer and then cut to the current index's key size,
    // the width at which a key travels as an item.
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    c.GetBookmark(key.data());
    key.resize(size_t(c.GetKeySize()));
    return key;
  }
  // The ten position items as the protocol gives their widths.
  static std::vector<size_t> Position(size_t keySize) { return {4, 4, 4, 4, 4, 8, 4, keySize, 1, 1}; }
  // Takes the first list by value and extends the copy, so calls can be nested to put a reply
  // together from its parts.
  static std::vector<size_t> Join(std::vector<size_t> a, const std::vector<size_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  TItems last;
};

TEST_F(CursorRemoteOpsTest, RequestsAndRepliesMatchTheProtocolTables) {
  Start(4);
  TDataCursor* c = Keep(Remote());
  // The server's handle for this cursor is the first item of the requests below, except for the
  // one that creates the cursor.
  const Cardinal h = c->GetRemoteHandle();
  const size_t k = size_t(c->GetKeySize());
  const size_t rs = c->GetRecordSize();
  EXPECT_EQ(LastRequest(REQUEST_CREATECURSOR), (TItems{ItemB4(Harness->ServerDir->GetHandle())}));
  EXPECT_EQ(LastRequest(REQUEST_OPENCURSOR), (TItems{ItemB4(h), ItemText("people"), ItemB1(0), ItemB1(0)}));

  c->SetToBegin();
  EXPECT_EQ(LastRequest(REQUEST_SETTOBEGIN), (TItems{ItemB4(h)}));
  EXPECT_EQ(ReplyWidths(), Position(k));

  ASSERT_TRUE(c->SetToRecordNumber(2));
  EXPECT_EQ(LastRequest(REQUEST_SETTORECNO), (TItems{ItemB4(h), ItemB4(2)}));
  // Kept now because requests that depend on the position send the client's current key, and the
  // calls below are made from record 2.
  const std::vector<Byte> key2 = Key(*c);

  std::vector<Byte> r(rs, 0);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  // The record buffer travels too, as it was before the call: all zeros here, although r has been
  // filled by the time of this check.
  EXPECT_EQ(LastRequest(REQUEST_GETCURRECORD),
            (TItems{ItemB4(h), key2, ItemB1(0), ItemB1(0), std::vector<Byte>(rs, 0), ItemB1(0)}));
  // A result word, the ten position items and one record, twelve items in all.
  EXPECT_EQ(ReplyWidths(), Join(Join({2}, Position(k)), {rs}));

  ASSERT_EQ(c->GetNextRecord(r.data()), 0);
  // The key is still that of record 2, since reading the current record did not move the cursor.
  EXPECT_EQ(LastRequest(REQUEST_GETNEXTRECORD), (TItems{ItemB4(h), key2, ItemB1(0), ItemB1(0), ItemB4(1)}));
  EXPECT_EQ(ReplyWidths(), Join(Join({2}, Position(k)), {rs}));

  // The cursor is on record 3 by now, so key2 in this request is the bookmark passed in and not
  // the position. The refresh below sends it as the position again.
  EXPECT_TRUE(c->SetToBookmark(key2.data(), false, false));
  EXPECT_EQ(LastRequest(REQUEST_SETTOBOOKMARK), (TItems{ItemB4(h), key2, ItemB1(0), ItemB1(0)}));
  EXPECT_EQ(ReplyWidths(), Join({1}, Position(k)));

  c->Refresh();
  EXPECT_EQ(LastRequest(REQUEST_REFRESH), (TItems{ItemB4(h), key2, ItemB1(0), ItemB1(0)}));

  std::vector<Byte> records(rs * 2);
  std::vector<Byte> keys(size_t(KeyBufferSize) * 2);
  Integer count = 2;
  c->ReadNextRecordBlock(count, records.data(), keys.data());
  EXPECT_EQ(LastRequest(REQUEST_READNEXTRECORDBLOCK), (TItems{ItemB4(h), ItemB4(2)}));
  // After the result word and the position come the row count, then both records and then both
  // keys, 16 items for two rows. The keys travel at the index's key size, not at that of a key
  // buffer.
  EXPECT_EQ(ReplyWidths(), Join(Join(Join({2}, Position(k)), {4}), {rs, rs, k, k}));
  count = 1;
  // The bookmark and absolute forms put where to start ahead of the count, which stays the last
  // item.
  c->ReadBookmarkRecordBlock(1, key2.data(), count, records.data(), keys.data(), true);
  EXPECT_EQ(LastRequest(REQUEST_READBOOKMARKRECORDBLOCK), (TItems{ItemB4(h), ItemB4(1), key2, ItemB1(1), ItemB4(1)}));
  count = 1;
  c->ReadAbsoluteRecordBlock(3, count, records.data(), keys.data());
  EXPECT_EQ(LastRequest(REQUEST_READABSOLUTERECORDBLOCK), (TItems{ItemB4(h), ItemB4(3), ItemB4(1)}));

  EXPECT_TRUE(c->LockSemaphore(3));
  EXPECT_EQ(LastRequest(REQUEST_LOCKSEMAPHORE), (TItems{ItemB4(h), ItemB4(3)}));
  // This reply is a single byte and, unlike those of the moving calls, brings no position.
  EXPECT_EQ(Harness->GetLastReply(), (TItems{ItemB1(1)}));
  EXPECT_GT(c->GetTableSize(), 0);
  EXPECT_EQ(LastRequest(REQUEST_TABLESIZE), (TItems{ItemB4(h)}));
  EXPECT_EQ(ReplyWidths(), (std::vector<size_t>{8}));
  // Five flag bytes follow the handle. The three options set here arrive as the first, third and
  // fifth, and those left unset still take their places as zeros.
  c->FlushBuffers({.Force = true, .BlobsChanged = true, .DataChanged = true});
  EXPECT_EQ(LastRequest(REQUEST_FLUSHBUFFERS),
            (TItems{ItemB4(h), ItemB1(1), ItemB1(0), ItemB1(1), ItemB1(0), ItemB1(1)}));
}

TEST_F(CursorRemoteOpsTest, EditsChangeTheServersTable) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  const TFieldDesc& id = c->GetFieldDescs()[0];
  const TFieldDesc& name = c->GetFieldDescs()[1];
  std::vector<Byte> r(c->GetRecordSize(), 0);
  PutIntegerField(id, r.data(), 10);
  PutStringField(name, r.data(), "ten", 0);
  // Without BLOB changes the request ends in a count of zero; an append with a filled BLOB has
  // further items after that count.
  c->AppendRecord(r.data(), {.Reposition = true});
  EXPECT_EQ(LastRequest(REQUEST_APPENDRECORD).back(), ItemB4(0));  // no changed BLOBs
  EXPECT_EQ(c->GetRecordCount(), 4);

  ASSERT_TRUE(c->SetToRecordNumber(2));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  ASSERT_EQ(c->GetCurrentRecord(r.data(), true), 0);
  PutStringField(name, r.data(), "two", 0);
  c->ModifyRecord(r.data(), true, false, true);
  // Read again from the server, so that the name compared is the stored one and not what the
  // buffer held already.
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(GetStringField(name, r.data()), "two");

  ASSERT_TRUE(c->SetToRecordNumber(1));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  // Taken before the deletion, which moves the cursor off this row; the request must name the row
  // that was current when the call was made.
  const std::vector<Byte> key1 = Key(*c);
  c->DeleteRecord(r.data(), true);
  EXPECT_EQ(LastRequest(REQUEST_DELETERECORD),
            (TItems{ItemB4(c->GetRemoteHandle()), key1, ItemB1(0), ItemB1(0), r, ItemB1(1)}));
  // Three rows at the start, one appended and one deleted.
  EXPECT_EQ(c->GetRecordCount(), 3);
  c->CancelRecord();
  EXPECT_EQ(LastRequest(REQUEST_CANCELRECORD), (TItems{ItemB4(c->GetRemoteHandle())}));

  // What the server wrote, read back through the files by a local cursor.
  TDataCursor* local = NewCursor();
  // Row 1 was deleted and row 10 appended, which leaves 2, 3 and 10. Reading them locally keeps
  // the remote cursor's own view out of the check.
  std::vector<Integer> ids;
  while (local->GetNextRecord(r.data()) == 0) ids.push_back(IdOf(*local, r.data()));
  EXPECT_EQ(ids, (std::vector<Integer>{2, 3, 10}));
  delete local;
}

TEST_F(CursorRemoteOpsTest, RangesIndexesAndSearch) {
  Start(6);
  TDataCursor* c = Keep(Remote());
  c->SetIndexName("ById");
  EXPECT_EQ(c->GetIndexNumber(), 1);
  std::vector<Byte> low(c->GetRecordSize(), 0);
  std::vector<Byte> high(c->GetRecordSize(), 0);
  // The bounds are given as record images, of which only the indexed field is filled.
  PutIntegerField(c->GetFieldDescs()[0], low.data(), 2);
  PutIntegerField(c->GetFieldDescs()[0], high.data(), 4);
  c->SetRange(low.data(), 1, high.data(), 1, false);
  EXPECT_TRUE(c->GetRanged());
  {
    const TItems items = LastRequest(REQUEST_SETRANGE);
    const size_t k = size_t(c->GetKeySize());
    // The client builds keys from the two record images and sends those: items 4 and 6 are as wide
    // as a key, each followed by its field count of 1. Item 1 is the position key.
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0], ItemB4(c->GetRemoteHandle()));
    for (size_t i : {1, 4, 6}) EXPECT_EQ(items[i].size(), k);
    EXPECT_EQ(items[5], ItemB4(1));
    EXPECT_EQ(items[7], ItemB4(1));
  }
  // Both bounds belong to the range, so 2 to 4 counts three rows, and the count now speaks of the
  // range instead of the table.
  EXPECT_EQ(c->GetRecordCount(), 3);
  std::vector<Byte> r(c->GetRecordSize());
  c->SetToBegin();
  std::vector<Integer> ids;
  while (c->GetNextRecord(r.data()) == 0) ids.push_back(IdOf(*c, r.data()));
  EXPECT_EQ(ids, (std::vector<Integer>{2, 3, 4}));
  // The request has only the handle and the three position items, as there is nothing to say about
  // the old bounds.
  c->ResetRange();
  EXPECT_FALSE(c->GetRanged());
  EXPECT_EQ(LastRequest(REQUEST_RESETRANGE).size(), 4u);
  EXPECT_EQ(c->GetRecordCount(), 6);

  std::vector<Byte> found(c->GetRecordSize(), 0);
  PutIntegerField(c->GetFieldDescs()[0], low.data(), 5);
  EXPECT_TRUE(c->FindNearest(low.data(), false, 1, false, 0, found.data()));
  EXPECT_EQ(IdOf(*c, found.data()), 5);
  std::vector<Byte> values(c->GetRecordSize(), 0);
  // The stored name is n3, so N3 matches only while the fourth argument is true. The same search
  // with false must fail.
  PutStringField(c->GetFieldDescs()[1], values.data(), "N3", 0);
  const Word fields[] = {2};
  EXPECT_TRUE(c->Locate(1, fields, values.data(), true, 0, found.data()));
  EXPECT_EQ(IdOf(*c, found.data()), 3);
  EXPECT_FALSE(c->Locate(1, fields, values.data(), false, 0, nullptr));
}

TEST_F(CursorRemoteOpsTest, KeyLookupsGoThroughTheServersSearchAndPhysicalOrderIsRefused) {
  Start(6);
  TDataCursor* c = Keep(Remote());
  c->SetIndexNumber(1);
  std::vector<Byte> probe(c->GetRecordSize(), 0);
  std::vector<Byte> found(c->GetRecordSize(), 0);
  // A baseline to be compared at the end: requests sent while the cursor was being opened must not
  // count as searches.
  const int finds = Harness->Count(REQUEST_FIND);
  PutIntegerField(c->GetFieldDescs()[0], probe.data(), 4);
  EXPECT_TRUE(c->FindKey(probe.data(), found.data()));
  EXPECT_EQ(IdOf(*c, found.data()), 4);
  // A hit also moves the cursor: the next record after 4 is 5.
  EXPECT_EQ(c->GetNextRecord(found.data()), 0);
  EXPECT_EQ(IdOf(*c, found.data()), 5);
  PutIntegerField(c->GetFieldDescs()[0], probe.data(), 40);
  // Filled with a pattern so that a write into the buffer on a miss would show.
  std::fill(found.begin(), found.end(), Byte(0xAB));
  EXPECT_FALSE(c->FindKey(probe.data(), found.data()));
  EXPECT_EQ(found[0], 0xAB);  // a miss leaves the caller's buffer alone
  // A prefix above every key stands on the last record, not past it.
  c->FindKeyPrefix(probe.data(), 1);
  EXPECT_FALSE(c->GetEOF());
  EXPECT_EQ(c->GetCurrentRecord(found.data(), false), 0);
  EXPECT_EQ(IdOf(*c, found.data()), 6);
  PutIntegerField(c->GetFieldDescs()[0], probe.data(), 3);
  c->FindKeyPrefix(probe.data(), 1);
  EXPECT_EQ(c->GetCurrentRecord(found.data(), false), 0);
  EXPECT_EQ(IdOf(*c, found.data()), 3);
  // Two calls of FindKey and two of FindKeyPrefix, each a single request; the record reads in
  // between do not search.
  EXPECT_EQ(Harness->Count(REQUEST_FIND), finds + 4);

  const int before = int(Harness->Server.Requests().size());
  // Refused by the client alone: the server's log grows by nothing, and the cursor stays on the
  // index it had.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->SetIndexNumber(PhysicalOrderIndex); }), ZDB_INVALIDINDEXNAME);
  EXPECT_EQ(int(Harness->Server.Requests().size()), before);
  EXPECT_EQ(c->GetIndexNumber(), 1);
}

TEST_F(CursorRemoteOpsTest, ACursorFollowsAnotherOnTheSameTable) {
  Start(4);
  TDataCursor* c = Keep(Remote());
  TDataCursor* other = Keep(Remote());
  ASSERT_TRUE(other->SetToRecordNumber(3));
  // Taken before the call, as the request has to carry the other cursor's position besides its
  // handle.
  const std::vector<Byte> key = Key(*other);
  c->SetToCursor(*other);
  TItems seen = LastRequest(REQUEST_SETTOCURSOR);
  ASSERT_EQ(seen.size(), 8u);
  // Before the first record the position key is whatever the server last sent.
  EXPECT_EQ(seen[1].size(), key.size());
  // Two groups of four items, this cursor's and then the other's, each a handle, a key and two
  // flags. The first flag is 1 for the cursor still before its first record and 0 for the one on
  // record 3. The first key is compared with itself, so only its width is checked, above.
  EXPECT_EQ(seen, (TItems{ItemB4(c->GetRemoteHandle()), seen[1], ItemB1(1), ItemB1(0),
                          ItemB4(other->GetRemoteHandle()), key, ItemB1(0), ItemB1(0)}));
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 3);
}

TEST_F(CursorRemoteOpsTest, AddedAndDeletedIndexesReachTheClientsCopy) {
  Start(3);
  TDataCursor* c = Remote(false);
  // The option has to be set before the cursor is opened, which is why it was made closed; it is
  // handed to Keep only afterwards.
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  c->OpenCursor();
  Keep(c);
  TIndexDesc byName;
  byName.IndexName = "ByName";
  byName.FieldNumbers[0] = 2;
  c->AddSecondaryIndex(byName);
  // The client has to extend its own copy of the index list: the cursor is not opened again before
  // it is asked for the new index.
  EXPECT_EQ(c->GetIndexCount(), 2);
  EXPECT_EQ(c->GetIndexDesc(2).IndexName, "ByName");
  c->SetIndexName("ByName");
  EXPECT_EQ(c->GetIndexNumber(), 2);
  // Only the width of this key matters. The deletion request sends the position under ByName, the
  // index still active at that moment.
  const std::vector<Byte> at = Key(*c);
  c->DeleteIndex("ByName");
  const TItems deleted = LastRequest(REQUEST_DELETEINDEX);
  ASSERT_EQ(deleted.size(), 5u);
  EXPECT_EQ(deleted[4], ItemText("ByName"));
  EXPECT_EQ(deleted[1].size(), at.size());
  EXPECT_EQ(c->GetIndexCount(), 1);
  // Deleting the active index must not leave its number behind: the cursor falls back to index 0
  // and has no range.
  EXPECT_EQ(c->GetIndexNumber(), 0);
  EXPECT_FALSE(c->GetRanged());
}

TEST_F(CursorRemoteOpsTest, TableOperationsOnAClosedRemoteCursor) {
  Start(2);
  TDataCursor* c = Keep(Remote(false));
  TTableHeaderImage header{};
  String password;
  // Works without opening the table, so the request has to name it: the handle alone does not say
  // which table is meant.
  c->GetDataHeader(header, password);
  EXPECT_EQ(LastRequest(REQUEST_GETDATAHEADER), (TItems{ItemB4(c->GetRemoteHandle()), ItemText("people")}));
  EXPECT_EQ(ReplyWidths(), (std::vector<size_t>{512, 0}));

  TDataCursor* made = Keep(Harness->NewRemoteCursor("made", false));
  ChangeOpenOptions(*made, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  made->CreateTable(CursorTableParams(), nullptr, TTextCharSet{}, TTextCharSet{}, false);
  EXPECT_TRUE(Dir->TableExists("made", false, false));
  // The same call a second time meets the table just made and has to fail with the error code the
  // server side uses.
  EXPECT_EQ(EngineErrorCodeOf([&] { made->CreateTable(CursorTableParams(), nullptr, TTextCharSet{}, TTextCharSet{}, false); }),
            ZDB_TABLEEXISTS);
  made->RenameTable("renamed");
  EXPECT_EQ(LastRequest(REQUEST_RENAMETABLE),
            (TItems{ItemB4(made->GetRemoteHandle()), ItemText("made"), ItemText("renamed")}));
  EXPECT_TRUE(Dir->TableExists("renamed", false, false));
  // The cursor's own table name is what DeleteTable sends, so it is set to the new name first.
  made->SetTableName("renamed");
  made->DeleteTable();
  EXPECT_EQ(LastRequest(REQUEST_DELETETABLE), (TItems{ItemB4(made->GetRemoteHandle()), ItemText("renamed")}));
  EXPECT_FALSE(Dir->TableExists("renamed", false, false));

  // Emptying is done on an exclusively opened table; the option must be in place before
  // OpenCursor.
  ChangeOpenOptions(*c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  c->OpenCursor();
  EXPECT_FALSE(c->GetStopWords().GetCount() < 0);
  c->EmptyTable();
  EXPECT_EQ(LastRequest(REQUEST_EMPTYTABLE), (TItems{ItemB4(c->GetRemoteHandle())}));
  EXPECT_EQ(c->GetRecordCount(), 0);
  // Of the two creation calls the newest request is taken. Both passed the same arguments, so the
  // refused one shows the same items.
  const TItems created = LastRequest(REQUEST_CREATETABLE);
  // The field entries in the middle depend on the table's shape. The fixed items are therefore
  // counted from the front and the index items from the back.
  ASSERT_GE(created.size(), 15u);
  EXPECT_EQ(created[1], ItemText("made"));
  EXPECT_EQ(created[2], ItemB1(0));
  EXPECT_EQ(created[3].size(), 4u);  // locale
  EXPECT_EQ(created[4].size(), 2u);  // user versions
  EXPECT_EQ(created[5].size(), 2u);
  EXPECT_EQ(created[6], ItemB1(0));  // not encrypted
  EXPECT_EQ(created[12], ItemB4(Cardinal(-1)));  // no stop-word list
  // The last four: the field count is followed by six fields, one secondary index, slots 0 and 1
  // and the text index.
  EXPECT_EQ(created[created.size() - 1].size(), 768u);
  EXPECT_EQ(created[created.size() - 4], ItemB1(1));
}

}  // namespace

namespace {

TEST_F(CursorRemoteOpsTest, AResultCursorIsDescribedByTheReplyAndGoesWithoutRequests) {
  Start(1);
  // Made with true as its second argument, the cursor belongs to a statement's result: the server
  // makes it, so no creation request may be sent.
  auto* c = new TDataCursor(Harness->ClientDir, true);
  EXPECT_EQ(Harness->Count(REQUEST_CREATECURSOR), 0);
  TFieldDesc total;
  total.FieldNo = 1;
  total.FieldName = "Total";
  total.DataType = FIELD_TYPE_INTEGER;
  const std::vector<Byte> image = EncodeFieldDescriptors({total});
  // Has to agree only between the cursor's request and the hook below, which answers it in place
  // of the server.
  constexpr Word statementReply = 999;
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != statementReply) return false;
    conn.Reply(0, [&](TRemotePacket& p) {
      // The handle, the name and the four flags are read by ReadOpenInfo; the field count and the
      // descriptors after them by ReadResultFields. Items are taken in order, so the two calls
      // cannot be swapped.
      p.WriteCardinal(555);
      p.WriteText("result");
      p.WriteBool(false);
      p.WriteBool(true);
      p.WriteBool(true);
      p.WriteBool(false);
      p.WriteWord(1);
      p.WriteValue(image.data(), Cardinal(image.size()));
    });
    return true;
  };
  {
    // One lock spans the exchange from building the request to reading the last item, so that no
    // other use of the session can come between.
    TSessionLock lock(*Harness->Client);
    c->SetRequestCode(statementReply);
    c->ClearRequest();
    c->FinishRequest();
    c->SendRequest();
    // Comes before any item is read, as a reply that reports an error does not carry the items
    // expected here.
    c->CheckReplyError();
    c->ReadOpenInfo();
    c->ReadResultFields();
  }
  EXPECT_EQ(c->GetRemoteHandle(), 555u);
  EXPECT_EQ(c->GetTableName(), "result");
  EXPECT_TRUE(c->GetTemporary());
  EXPECT_TRUE(c->IsResultCursor());
  EXPECT_FALSE(c->IsSourceCursor());
  ASSERT_EQ(c->GetFieldDescs().size(), 1u);
  EXPECT_EQ(c->GetFieldDescs()[0].FieldName, "Total");
  // Closed and deleted by hand, since the two counts below can be checked only once both have
  // happened: neither step may send a request.
  c->CloseCursor(true);
  delete c;
  EXPECT_EQ(Harness->Count(REQUEST_CLOSECURSOR), 0);
  EXPECT_EQ(Harness->Count(REQUEST_FREECURSOR), 0);
}

}  // namespace

namespace {

// A fixed shape, kinds given in pre-order (node, left, right, arguments): an extended operator
// over a function of a column, a negated comparison and a sum.
TExpToken* ShapeWithKinds(const std::vector<Byte>& kinds) {
  // Needs exactly the ten kinds of this shape: the tokens are linked by fixed positions, and the
  // caller comes to own them all through the root returned.
  std::vector<TExpToken*> n;
  for (Byte kind : kinds) {
    n.push_back(new TExpToken());
    n.back()->Kind = static_cast<TExpTokenKind>(kind);
  }
  // In pre-order a node's number depends on the size of what precedes it: argument 1 has one
  // child, so the next argument is 3, and that one holds 4 to 6, so the last is 7.
  n[0]->Arguments = {n[1], n[3], n[7]};
  n[1]->Arguments = {n[2]};
  n[2]->ColumnName = "Id";
  n[3]->Left = n[4];
  // Both operators have their operands right behind them: 5 and 6 under 4, 8 and 9 under 7.
  for (size_t op : {4, 7}) {
    n[op]->Left = n[op + 1];
    n[op]->Right = n[op + 2];
  }
  return n[0];
}

// Must visit nodes in the order in which ShapeWithKinds numbers them; then the list read back can
// be compared place by place with the list put in.
void KindsInPreOrder(const TExpToken* t, std::vector<Byte>& kinds) {
  if (t == nullptr) return;
  kinds.push_back(t->Kind);
  KindsInPreOrder(t->Left, kinds);
  KindsInPreOrder(t->Right, kinds);
  for (const TExpToken* a : t->Arguments) KindsInPreOrder(a, kinds);
}

// A computed field's expression from an old server comes in the old kind numbers.
TEST_F(CursorRemoteOpsTest, ResultFieldExpressionsOfOldServersAreRenumbered) {
  struct TCase {
    Int64 Version;
    std::vector<Byte> Wire, Read;
  };
  const std::vector<Byte> current = {4, 8, 5, 1, 3, 5, 6, 2, 5, 6};
  // At version 40500 the kinds 12, 10, 4 and 5 are read as 4, 8, 5 and 6, while 1, 2 and 3 stay.
  // Each kind may be translated only once: 12 becomes 4, and a second pass would turn that into 5.
  // From 40501 on the numbers are taken as they come.
  const TCase cases[] = {{40500, {12, 10, 4, 1, 3, 4, 5, 2, 4, 5}, current}, {40501, current, current}};
  bool first = true;
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Version);
    if (!first) {
      // The fixture is set up once for the test, but each version needs a server of its own, so
      // the first harness is taken down here by hand.
      TearDown();
      Harness.reset();
    }
    Start(first ? 1 : 0, t.Version);
    first = false;
    TExpTreePtr tree(ShapeWithKinds(t.Wire));
    std::vector<Byte> kinds;
    KindsInPreOrder(tree.get(), kinds);
    // Guards the two helpers: if their orders differed, the comparison after reading would prove
    // nothing.
    ASSERT_EQ(kinds, t.Wire);
    std::vector<Byte> bytes;
    WriteExpTree(tree.get(), bytes);
    TFieldDesc plain;
    plain.FieldNo = 1;
    plain.FieldName = "Id";
    plain.DataType = FIELD_TYPE_INTEGER;
    TFieldDesc computed = plain;
    computed.FieldNo = 2;
    computed.FieldName = "Derived";
    computed.Computed = true;
    const std::vector<Byte> images = EncodeFieldDescriptors({plain, computed});
    constexpr Word statementReply = 999;
    Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
      if (request.GetCode() != statementReply) return false;
      conn.Reply(0, [&](TRemotePacket& p) {
        // The count and both descriptors come first, and after them the length and bytes of one
        // expression, since only the second field is computed.
        p.WriteWord(2);
        p.WriteValue(images.data(), Cardinal(FieldDescSize));
        p.WriteValue(images.data() + FieldDescSize, Cardinal(FieldDescSize));
        p.WriteInteger(Integer(bytes.size()));
        p.WriteValue(bytes.data(), Cardinal(bytes.size()));
      });
      return true;
    };
    std::unique_ptr<TDataCursor> c(new TDataCursor(Harness->ClientDir, true));
    {
      TSessionLock lock(*Harness->Client);
      c->SetRequestCode(statementReply);
      c->ClearRequest();
      c->FinishRequest();
      c->SendRequest();
      c->CheckReplyError();
      // This reply starts with the field count, without a handle, name or flags, so ReadOpenInfo
      // is left out.
      c->ReadResultFields();
    }
    ASSERT_EQ(c->GetFieldDescs().size(), 2u);
    // The plain field must stay without an expression, which shows that the one sent was given to
    // the right field.
    EXPECT_EQ(c->Served().GetFieldExpression(c->GetFieldDescs()[0]), nullptr);
    const TExpToken* read = c->Served().GetFieldExpression(c->GetFieldDescs()[1]);
    ASSERT_NE(read, nullptr);
    kinds.clear();
    KindsInPreOrder(read, kinds);
    EXPECT_EQ(kinds, t.Read);
    // Reaches the column below the function, to show that names survive and not only the kinds.
    EXPECT_EQ(read->Arguments.at(0)->Arguments.at(0)->ColumnName, "Id");
    c->CloseCursor(true);
  }
}

}  // namespace

namespace {

TEST_F(CursorRemoteOpsTest, BlobsAreOpenedOnTheServerAndPostedWithTheRecord) {
  Start(1);
  TDataCursor* c = Keep(Remote());
  constexpr Integer memo = 6;
  std::vector<Byte> r(c->GetRecordSize(), 0);
  PutIntegerField(c->GetFieldDescs()[0], r.data(), 9);
  Integer size = 0;
  // Copied because opening the BLOB can change the record, while the request carries it as it was
  // before the call.
  const std::vector<Byte> before = r;
  c->OpenBlob(memo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  EXPECT_EQ(Harness->Count(REQUEST_OPENBLOB), 1);
  EXPECT_EQ(LastRequest(REQUEST_OPENBLOB),
            (TItems{ItemB4(c->GetRemoteHandle()), ItemB2(memo), before, ItemB1(2), ItemB1(0), ItemB1(0)}));
  // A second open of the same field is ours alone.
  c->OpenBlob(memo, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
  EXPECT_EQ(Harness->Count(REQUEST_OPENBLOB), 1);
  // Undoes the second open only. The first is still in force, so no request to free the BLOB is
  // due yet.
  c->FreeBlob(memo, r.data(), false, false);
  const std::string text = "hello, world";
  // The text stays with the client until the record is posted: the append request counts one
  // changed buffer and gives its length, 12 for this text.
  c->PutBlob(memo, r.data(), false, Integer(text.size()), text.data(), 0);
  c->AppendRecord(r.data(), {.Reposition = true});
  const TItems append = LastRequest(REQUEST_APPENDRECORD);
  ASSERT_GE(append.size(), 10u);
  EXPECT_EQ(append[6], ItemB4(1));  // one changed buffer
  EXPECT_EQ(append[9], ItemB4(Cardinal(text.size())));
  c->FreeBlob(memo, r.data(), false, false);
  // Two opens and two frees on the client make one open and one free on the server.
  EXPECT_EQ(Harness->Count(REQUEST_FREEBLOB), 1);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);

  // Start made one row, so the appended one is record 2.
  ASSERT_TRUE(c->SetToRecordNumber(2));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 9);
  c->OpenBlob(memo, r.data(), false, size, false, false, 0);
  // The open reports the stored length, which has to be right before it is used as the number of
  // bytes to read.
  ASSERT_EQ(size, Integer(text.size()));
  std::string read(text.size(), '\0');
  Integer count = 0;
  c->GetBlob(memo, r.data(), false, count, size, read.data(), 0);
  EXPECT_EQ(read, text);
  // Frees whatever is open with a single request, so the BLOB opened for reading needs no FreeBlob
  // of its own.
  c->FreeAllBlobs(true, false);
  EXPECT_EQ(Harness->Count(REQUEST_FREEALLBLOBS), 1);
  EXPECT_EQ(c->Served().GetOpenBlobCount(), 0);
}

}  // namespace
