// Record blocks, each case run on a local cursor and on a remote one through the harness.
#include <gtest/gtest.h>

#include <cstring>

#include "RemoteCursorFixture.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// Runs the block reads and the add, update, delete and refresh blocks against a small table whose
// rows are numbered from 1, each case on either a local or a remote cursor. A test fills the table
// with Start, takes its cursor from Blocks and gives it a TBlock, the parallel record and key
// buffers that a block call fills. The count goes in as the number of slots wanted and comes back
// as the number filled, so it is set again before a further read. Rows that must vanish behind the
// cursor's back go through DeleteElsewhere. A separate test answers a block request with a forged
// reply.
class CursorRecordBlocksTest : public RemoteCursorFixture, public ::testing::WithParamInterface<bool> {
 protected:
  TDataCursor* Blocks() { return GetParam() ? Keep(Remote()) : NewCursor(); }

  struct TBlock {
    // The key buffer is allocated at KeyBufferSize a slot, while Key steps by the cursor's own key
    // size, because a block call packs its keys at that width. The key size is taken once here, so
    // a block built before a change of index would step wrongly afterwards.
    TBlock(TDataCursor& c, Integer slots)
        : Records(size_t(slots) * c.GetRecordSize(), 0), Keys(size_t(slots) * size_t(KeyBufferSize), 0),
          RecordSize(c.GetRecordSize()), KeySize(size_t(c.GetKeySize())) {}
    Byte* Record(Integer i) { return Records.data() + size_t(i) * RecordSize; }
    Byte* Key(Integer i) { return Keys.data() + size_t(i) * KeySize; }
    std::vector<Byte> Records;
    std::vector<Byte> Keys;
    size_t RecordSize;
    size_t KeySize;
  };

  // Reads the first count slots only; slots beyond that hold zeros or the rows of an earlier read.
  std::vector<Integer> Ids(TDataCursor& c, TBlock& b, Integer count) {
    std::vector<Integer> ids;
    for (Integer i = 0; i < count; ++i) ids.push_back(IdOf(c, b.Record(i)));
    return ids;
  }

  // Deletes the row with that record number through a cursor of the fixture's own session.
  void DeleteElsewhere(Integer recordNumber) {
    // A second cursor does the deleting, so the cursor under test is not told and has to find out
    // by itself.
    TDataCursor* other = NewCursor();
    std::vector<Byte> r(other->GetRecordSize());
    ASSERT_TRUE(other->SetToRecordNumber(recordNumber));
    ASSERT_EQ(other->GetCurrentRecord(r.data(), false), 0);
    other->DeleteRecord(r.data(), true);
    delete other;
  }

  // The field value entries of a record, as the add and update blocks take them.
  static std::vector<Byte> FieldValues(TDataCursor& c, const Byte* record) {
    std::vector<Byte> values;
    // Entries follow one another in field order without padding. An ordinary field gives the byte
    // at its offset and PhysicalSize bytes more; a BLOB gives a zeroed entry of 5 bytes and a
    // pointer's width, 13 where pointers take 8.
    for (const TFieldDesc& f : c.GetFieldDescs()) {
      if (f.DataType == FIELD_TYPE_BLOB) {
        values.insert(values.end(), 1 + 4 + sizeof(void*), 0);
        continue;
      }
      values.insert(values.end(), record + f.Offset, record + f.Offset + 1 + f.PhysicalSize);
    }
    return values;
  }
};

TEST_P(CursorRecordBlocksTest, ANextBlockStopsAtTheEnd) {
  Start(6);
  TDataCursor* c = Blocks();
  TBlock b(*c, 10);
  Integer count = 2;
  EXPECT_EQ(c->ReadFirstRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  EXPECT_EQ(Ids(*c, b, count), (std::vector<Integer>{1, 2}));
  // Rows 1 and 2 are already read, so of the 10 slots asked for only 4 can be filled. The end is
  // reported together with these rows, so a caller must take the count into account even when the
  // result is not 0.
  count = 10;
  EXPECT_EQ(c->ReadNextRecordBlock(count, b.Records.data(), b.Keys.data()), ZDB_EOF);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Ids(*c, b, count), (std::vector<Integer>{3, 4, 5, 6}));
}

TEST_P(CursorRecordBlocksTest, APriorBlockThatStopsEarlyMovesItsSlotsToTheFront) {
  Start(5);
  TDataCursor* c = Blocks();
  TBlock first(*c, 3);
  Integer count = 3;
  ASSERT_EQ(c->ReadFirstRecordBlock(count, first.Records.data(), first.Keys.data()), 0);
  TBlock b(*c, 10);
  count = 10;
  // The first block left the cursor on row 3, so only rows 2 and 1 lie before it.
  EXPECT_EQ(c->ReadPriorRecordBlock(count, b.Records.data(), b.Keys.data()), ZDB_BOF);
  ASSERT_EQ(count, 2);
  // Filled from the back, the two slots keep the table's order at the front.
  EXPECT_EQ(Ids(*c, b, count), (std::vector<Integer>{1, 2}));
  // The keys have to move along with their records: were they left at the back, slot 0 would pair
  // row 1 with a foreign key.
  EXPECT_EQ(std::memcmp(b.Key(0), first.Key(0), b.KeySize), 0);
  EXPECT_EQ(std::memcmp(b.Key(1), first.Key(1), b.KeySize), 0);
  count = 2;
  EXPECT_EQ(c->ReadLastRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  EXPECT_EQ(Ids(*c, b, count), (std::vector<Integer>{4, 5}));
}

TEST_P(CursorRecordBlocksTest, AbsoluteAndBookmarkBlocksStartAfterTheRecordNamed) {
  Start(5);
  TDataCursor* c = Blocks();
  TBlock b(*c, 2);
  Integer count = 2;
  EXPECT_EQ(c->ReadAbsoluteRecordBlock(2, count, b.Records.data(), b.Keys.data()), 0);
  EXPECT_EQ(Ids(*c, b, count), (std::vector<Integer>{3, 4}));
  // Row 3's key is copied out, since the next read overwrites the block it lies in.
  std::vector<Byte> mark(b.Key(0), b.Key(0) + b.KeySize);
  count = 2;
  EXPECT_EQ(c->ReadBookmarkRecordBlock(1, mark.data(), count, b.Records.data(), b.Keys.data(), true), 0);
  EXPECT_EQ(Ids(*c, b, count), (std::vector<Integer>{4, 5}));
  // With true as the last argument the cursor stands on the bookmark's row 3 after the read, not
  // on row 5, the last row it delivered.
  std::vector<Byte> r(c->GetRecordSize());
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(IdOf(*c, r.data()), 3);
}

TEST_P(CursorRecordBlocksTest, ABlockForAVanishedBookmarkIsEmpty) {
  Start(4);
  TDataCursor* c = Blocks();
  TBlock b(*c, 3);
  Integer count = 3;
  ASSERT_EQ(c->ReadFirstRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  // Slot 1 holds row 2, the one deleted next.
  std::vector<Byte> mark(b.Key(1), b.Key(1) + b.KeySize);
  DeleteElsewhere(2);
  c->Refresh();
  // Set to 3 again so that the 0 expected below must come from the call. A vanished bookmark gives
  // no rows at all instead of starting from a neighbour.
  count = 3;
  EXPECT_EQ(c->ReadBookmarkRecordBlock(1, mark.data(), count, b.Records.data(), b.Keys.data(), false), ZDB_EOF);
  EXPECT_EQ(count, 0);
}

TEST_P(CursorRecordBlocksTest, RefreshMarksARecordDeletedMeanwhile) {
  Start(3);
  TDataCursor* c = Blocks();
  TBlock b(*c, 3);
  Integer count = 3;
  ASSERT_EQ(c->ReadFirstRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  ASSERT_EQ(count, 3);
  DeleteElsewhere(2);
  // No Refresh comes first: the block call itself must notice the deletion.
  c->RefreshRecordBlock(3, b.Records.data(), b.Keys.data());
  EXPECT_EQ(TDataCursor::GetRecordStatus(b.Record(0)), 0);
  // The deleted row keeps its slot and is marked there, status 1 with the error code in the link,
  // so that row 3 stays in slot 2 and the caller's slot numbers remain valid.
  EXPECT_EQ(TDataCursor::GetRecordStatus(b.Record(1)), 1);
  EXPECT_EQ(TDataCursor::GetRecordLink(b.Record(1)), ZDB_KEYORRECDELETED);
  EXPECT_EQ(TDataCursor::GetRecordStatus(b.Record(2)), 0);
  EXPECT_EQ(IdOf(*c, b.Record(2)), 3);
}

TEST_P(CursorRecordBlocksTest, AddUpdateAndDeleteBlocks) {
  Start(2);
  {
    TDataCursor* x = NewCursor(false);
    // The index is added through an exclusive cursor, which is deleted before the cursor under
    // test opens the same table.
    ChangeOpenOptions(*x, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
    x->OpenCursor();
    TIndexDesc unique;
    unique.IndexName = "ByName";
    unique.Unique = true;
    unique.FieldNumbers[0] = 2;
    x->AddSecondaryIndex(unique);
    delete x;
  }
  TDataCursor* c = Blocks();
  const TFieldDesc& id = c->GetFieldDescs()[0];
  const TFieldDesc& name = c->GetFieldDescs()[1];
  std::vector<Byte> record(c->GetRecordSize(), 0);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  PutIntegerField(id, record.data(), 7);
  PutStringField(name, record.data(), "seven", 0);
  std::vector<Byte> values = FieldValues(*c, record.data());
  std::vector<Byte> target(c->GetRecordSize(), 0);
  // Here the count is purely a result, the number of rows added; the new record's status is read
  // from target.
  Integer count = 0;
  c->AddRecordBlock(count, values.data(), key.data(), target.data());
  EXPECT_EQ(count, 1);
  EXPECT_EQ(TDataCursor::GetRecordStatus(target.data()), 0);
  EXPECT_EQ(c->GetRecordCount(), 3);

  // Renaming row 2 to row 1's name breaks the unique index and changes nothing.
  TBlock b(*c, 3);
  count = 3;
  ASSERT_EQ(c->ReadFirstRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  // The changed values are built in a copy, so that the block keeps row 2 as it was read.
  std::vector<Byte> clash(b.Record(1), b.Record(1) + b.RecordSize);
  PutStringField(name, clash.data(), "n1", 0);
  values = FieldValues(*c, clash.data());
  std::vector<Byte> slotKey(b.Key(1), b.Key(1) + b.KeySize);
  // Cut to the key's width above, then padded with zeros to a full key buffer for the call.
  slotKey.resize(size_t(KeyBufferSize), 0);
  std::vector<Byte> slot(b.Record(1), b.Record(1) + b.RecordSize);
  c->UpdateRecordBlock(count, values.data(), slotKey.data(), slot.data());
  EXPECT_EQ(count, 0);
  // A refused update does not throw: the count is 0 and the slot carries status 2 with the error
  // code as its link.
  EXPECT_EQ(TDataCursor::GetRecordStatus(slot.data()), 2);
  EXPECT_EQ(TDataCursor::GetRecordLink(slot.data()), ZDB_KEYVIOL);
  count = 3;
  ASSERT_EQ(c->ReadFirstRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  EXPECT_EQ(GetStringField(name, b.Record(1)), "n2");

  // A harmless rename goes through.
  PutStringField(name, clash.data(), "two", 0);
  values = FieldValues(*c, clash.data());
  // The slot starts afresh from the row because the refused update left its error mark in it. The
  // key can be used again, as that update changed nothing.
  slot.assign(b.Record(1), b.Record(1) + b.RecordSize);
  c->UpdateRecordBlock(count, values.data(), slotKey.data(), slot.data());
  EXPECT_EQ(count, 1);
  EXPECT_EQ(GetStringField(name, slot.data()), "two");

  Integer deleted = 0;
  count = 3;
  // Read anew, because the block still shows row 2 under its old name. Deleting the first two of
  // the three rows leaves the added row 7.
  ASSERT_EQ(c->ReadFirstRecordBlock(count, b.Records.data(), b.Keys.data()), 0);
  c->DeleteRecordBlock(2, deleted, b.Records.data(), b.Keys.data());
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(TDataCursor::GetRecordStatus(b.Record(0)), 1);
  c->Refresh();
  EXPECT_EQ(c->GetRecordCount(), 1);
}

// Each case runs twice, false giving the local cursor and true the remote one, and the name
// generator shows which side failed.
INSTANTIATE_TEST_SUITE_P(Sides, CursorRecordBlocksTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Remote" : "Local"; });

// Stands apart from the parameterized suite because only a remote cursor has a reply to forge.
class CursorRecordBlocksReplyTest : public RemoteCursorFixture {};

TEST_F(CursorRecordBlocksReplyTest, AReplyWithMoreRecordsThanAskedIsRefused) {
  Start(3);
  TDataCursor* c = Keep(Remote());
  const Integer recordSize = c->GetRecordSize();
  const Integer keySize = c->GetKeySize();
  // Only the block request is answered here; false leaves every other request to the usual
  // handling.
  Harness->Before = [&](TFakeConnection& conn, TRemotePacket& request) {
    if (request.GetCode() != REQUEST_READNEXTRECORDBLOCK) return false;
    conn.Reply(0, [&](TRemotePacket& p) {
      // The items follow the order of a real reply: the result word, ten position items, the row
      // count, the records and then the keys.
      p.WriteWord(0);
      for (int i = 0; i < 5; ++i) p.WriteInteger(1);
      p.WriteDouble(0);
      p.WriteInteger(3);
      std::vector<Byte> key(size_t(keySize), 0);
      p.WriteValue(key.data(), Cardinal(keySize));
      p.WriteBool(false);
      p.WriteBool(false);
      // Three rows are announced and three really follow, so the reply is consistent in itself and
      // wrong only against the two asked for.
      p.WriteInteger(3);
      std::vector<Byte> record(size_t(recordSize), 0x11);
      for (int i = 0; i < 3; ++i) p.WriteValue(record.data(), Cardinal(recordSize));
      for (int i = 0; i < 3; ++i) p.WriteValue(key.data(), Cardinal(keySize));
    });
    return true;
  };
  // Room for exactly two rows, so a third would be written past the end. The fill differs from the
  // 0x11 and 0 in the reply, which makes any copied byte show.
  std::vector<Byte> records(size_t(2 * recordSize), 0xAB);
  std::vector<Byte> keys(size_t(2 * keySize), 0xAB);
  Integer count = 2;
  EXPECT_EQ(EngineErrorCodeOf([&] { c->ReadNextRecordBlock(count, records.data(), keys.data()); }), ZDB_UNCOMPRESS);
  // The refusal has to come before the first copy: both buffers and the count are as the caller
  // left them.
  EXPECT_EQ(records, std::vector<Byte>(records.size(), 0xAB));
  EXPECT_EQ(keys, std::vector<Byte>(keys.size(), 0xAB));
  EXPECT_EQ(count, 2);
}

}  // namespace
