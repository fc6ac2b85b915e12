// Storage access of a local cursor: the record free chain, raw copy mode, the
// descent path, system fields, root pages and computed fields.
#include <gtest/gtest.h>

#include "engine/core/storage/IndexFile.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorFixture.h"
#include "engine/expr/ExpTree.h"
#include "engine/cursor/testsupport/CursorOptions.h"

namespace {

// Exercises the storage layer under a cursor by calling it directly and checking the state it
// leaves behind. Freed records form a last-in, first-out chain that allocation uses up before it
// appends, and a freed index page likewise becomes the head of its own chain. Buffers and pages
// obtained from reads or allocations are handed back with a release call before the test moves on.
// Other tests check the bytes of the system fields, the levels of the descent path, and how
// expressions see computed and memo columns.
class CursorStorageTest : public CursorFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  // Reads the link while the buffer is still held, since the data pointer belongs to it. The
  // result is what FreeRecord stored: the previous head, or 0 when the chain was empty.
  Integer FreeNumber(TDataCursor& c, Integer n) {
    TBuffer* b = nullptr;
    EXPECT_TRUE(c.ReadRecord(n, BufferDirectionNone, true, b, false));
    c.FreeRecord(*b);
    const Integer link = TDataCursor::GetRecordLink(b->GetDataPtr());
    c.ReleaseRecord(b);
    return link;
  }
};

CURSOR_LOCAL_TEST(CursorStorageTest, FreeChainOfRecords) {
  TDataCursor* c = NewCursor();
  for (Integer i = 1; i <= 3; ++i) AddRow(*c, i, "row");
  // With three rows this is 4, a number that no record has yet.
  const Integer past = c->GetPhysicalRecordCount() + 1;
  EXPECT_EQ(c->GetFreeRecordHead(), past);  // empty chain: the next record

  EXPECT_EQ(FreeNumber(*c, 2), 0);  // the only member ends the chain
  EXPECT_EQ(c->GetFreeRecordHead(), 2);
  EXPECT_EQ(FreeNumber(*c, 3), 2);  // the second links to the first
  EXPECT_EQ(c->GetFreeRecordHead(), 3);

  TBuffer* b = nullptr;
  // Allocation takes the head and moves it along the link: first 3, leaving 2 as head, then 2,
  // after which the head reads 4 again. The record freed last is reused first.
  c->AllocateRecord(b);
  EXPECT_EQ(b->GetNumber(), 3);
  c->ReleaseRecord(b);
  EXPECT_EQ(c->GetFreeRecordHead(), 2);
  c->AllocateRecord(b);
  EXPECT_EQ(b->GetNumber(), 2);
  c->ReleaseRecord(b);
  EXPECT_EQ(c->GetFreeRecordHead(), past);
  c->AllocateRecord(b);  // an empty chain appends
  EXPECT_EQ(b->GetNumber(), past);
  c->ReleaseRecord(b);
}

CURSOR_LOCAL_TEST(CursorStorageTest, RawCopyModeOnlyMarksFreedRecords) {
  TDataCursor* c = NewCursor();
  AddRow(*c, 1, "a");
  AddRow(*c, 2, "b");
  c->CloseCursor(false);
  // Changed while the cursor is closed, so that the open below runs with the option set.
  ChangeOpenOptions(*c, [](TCursorOpenOptions& o) { o.RawCopyMode = true; });
  c->OpenCursor();
  const Integer head = c->GetFreeRecordHead();
  TBuffer* b = nullptr;
  ASSERT_TRUE(c->ReadRecord(1, BufferDirectionNone, true, b, false));
  // Raw copy mode keeps the stored link of a live record as it is.
  EXPECT_EQ(TDataCursor::GetRecordLink(b->GetDataPtr()), 1);
  // Unlike in FreeChainOfRecords, only the status changes: the head noted above stays, so record 1
  // is not linked in front of it.
  c->FreeRecord(*b);
  EXPECT_EQ(TDataCursor::GetRecordStatus(b->GetDataPtr()), RECORD_STATUS_DELETED);
  c->ReleaseRecord(b);
  EXPECT_EQ(c->GetFreeRecordHead(), head);
}

TEST_P(CursorStorageTest, ReadingOutsideTheRecordsIsCorruption) {
  TDataCursor* c = NewCursor();
  AddRow(*c, 1, "a");
  TBuffer* b = nullptr;
  // One row makes 1 the only valid number; 0 and 2 are its neighbours, so both bounds are checked.
  EXPECT_NE(EngineErrorCodeOf([&] { c->ReadRecord(0, BufferDirectionNone, true, b, false); }), 0);
  EXPECT_NE(EngineErrorCodeOf([&] { c->ReadRecord(2, BufferDirectionNone, true, b, false); }), 0);
  c->SetFreeRecordHead(40);  // a broken chain head
  // Allocation follows the head to record 40, far beyond the single row, and has to raise instead
  // of appending.
  EXPECT_NE(EngineErrorCodeOf([&] { c->AllocateRecord(b); }), 0);
}

TEST_P(CursorStorageTest, DescentPathAndSystemFields) {
  TDataCursor* c = NewCursor();
  // Reset leaves the path at depth 1. Entry 3 and parent 7 belong to that level; entry 5 goes to
  // the pushed level 2 and must not overwrite them, so the pop brings 3 and 7 back.
  c->GetPath().Reset();
  c->SetPathEntry(3);
  c->SetPathParent(7);
  c->PushDepth();
  c->SetPathEntry(5);
  EXPECT_EQ(c->GetPath().GetDepth(), 2);
  c->PopDepth();
  EXPECT_EQ(c->GetPathEntry(), 3);
  EXPECT_EQ(c->GetPathParent(), 7);
  c->PopDepth();
  EXPECT_EQ(c->GetPath().GetDepth(), 1);  // never below 1
  c->ClearPathEntries();
  c->ClearPathParents();
  EXPECT_EQ(c->GetPathEntry(), 0);
  EXPECT_EQ(c->GetPathParent(), 0);

  std::vector<Byte> r(c->GetRecordSize(), 0);
  TDataCursor::SetRecordStatus(r.data(), 3);
  // Four different bytes reveal the order: the low byte 0x04 must land in r[1], right after the
  // one-byte status. The hash starts at r[9].
  TDataCursor::SetRecordLink(r.data(), 0x01020304);
  TDataCursor::SetRecordID(r.data(), 77);
  TMD5Digest hash{};
  hash[0] = 0xAB;
  hash[15] = 0xCD;
  TDataCursor::SetRecordHash(r.data(), hash);
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 0x04);
  EXPECT_EQ(TDataCursor::GetRecordID(r.data()), 77);
  EXPECT_EQ(r[9], 0xAB);
  EXPECT_EQ(TDataCursor::GetRecordHash(r.data()), hash);

  c->SetBlobId(6, r.data(), false, 1234);
  EXPECT_EQ(c->GetBlobId(6, r.data(), true), 1234);
  // 1234 is 4 * 256 + 210, so the low byte of the id, 210, is expected five bytes past the field's
  // offset.
  EXPECT_EQ(r[c->GetFieldDesc(6)->Offset + 5], 1234 % 256);
}

CURSOR_LOCAL_TEST(CursorStorageTest, RootPagesOfTheCurrentIndex) {
  TDataCursor* c = NewCursor();
  TPage* page = nullptr;
  // Starts as true, so the check below proves that the call itself clears it.
  bool retry = true;
  EXPECT_FALSE(c->LoadRootPage(page, retry));  // no root yet
  EXPECT_FALSE(retry);
  AddRow(*c, 1, "a");
  c->SelectIndex(1);
  ASSERT_TRUE(c->LoadRootPage(page, retry));
  EXPECT_EQ(page->GetKeyCount(), 1);
  c->ReleaseIndexPage(page);

  // A root that is a freed page (no entries) is corrupt.
  TPage* spare = nullptr;
  c->AllocateIndexPage(spare);
  const Integer spareNumber = spare->GetNumber();
  c->ReleaseIndexPage(spare);
  // Kept to undo the swap: without it the index would go on pointing at the empty page.
  const Integer root = c->GetRootPage();
  c->SetRootPage(spareNumber);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->LoadRootPage(page, retry); }), ZDB_INDEXCORRUPT);
  c->SetRootPage(root);

  // Freeing onto an empty chain ends it; a second links to the first.
  ASSERT_TRUE(c->ReadIndexPage(spareNumber, page));
  // The page is still held after being freed, so its next link can be checked before the release.
  c->FreeIndexPage(*page);
  EXPECT_EQ(page->GetNextPage(), 0);
  EXPECT_EQ(c->GetFreePageHead(), spareNumber);
  c->ReleaseIndexPage(page);
}

// Builds a single column reference by hand, so no expression text has to be parsed. The caller
// supplies the type; it is not looked up from the field.
TExpTreePtr ColumnNode(SmallInt field, Byte type) {
  TExpTreePtr node(new TExpToken);
  node->Kind = tkColumnName;
  node->FieldNumber = field;
  node->DataType = type;
  return node;
}

TEST_P(CursorStorageTest, ComputedFieldsFollowTheirSources) {
  TDataCursor* c = NewCursor();
  std::vector<TFieldDesc> fields = c->GetFieldDescs();
  TFieldDesc copy = fields[1];
  copy.FieldNo = 7;
  copy.FieldName = "NameCopy";
  copy.Computed = true;
  fields.push_back(copy);
  const Word before = c->GetRecordSize();
  c->SetResultFields(fields);
  EXPECT_EQ(c->GetFieldDesc(7)->Offset, before);
  // The computed field lies behind the stored ones and takes its physical size plus one more byte.
  EXPECT_EQ(c->GetRecordSize(), before + copy.PhysicalSize + 1);
  c->ResultTable().SetFieldExpression(7, ColumnNode(2, FIELD_TYPE_STRING));

  std::vector<Byte> r(c->GetRecordSize(), 0);
  const String name = "abc";
  c->SetFieldValue(2, r.data(), false, reinterpret_cast<const Byte*>(name.c_str()));
  bool isNull = true;
  std::vector<Byte> value(32, 0);
  c->GetFieldValue(7, r.data(), isNull, value.data());
  EXPECT_FALSE(isNull);
  EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), "abc");
  // Written directly, a computed field ignores the value.
  const String other = "zzz";
  c->SetFieldValue(7, r.data(), false, reinterpret_cast<const Byte*>(other.c_str()));
  c->GetFieldValue(7, r.data(), isNull, value.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), "abc");
  // A null data pointer makes the source NULL, and field 7 must follow without being written
  // itself.
  c->SetFieldValue(2, r.data(), false, nullptr);
  c->GetFieldValue(7, r.data(), isNull, nullptr);
  EXPECT_TRUE(isNull);
}

CURSOR_LOCAL_TEST(CursorStorageTest, ExpressionsSeeMemoValues) {
  TDataCursor* c = NewCursor();
  AddRow(*c, 1, "a", "hello memo");
  std::vector<Byte> r(c->GetRecordSize(), 0);
  TExpTreePtr memo = ColumnNode(6, FIELD_TYPE_BLOB);
  // A NULL memo is an empty string, not NULL.
  TDataCursor::FieldValueForExpression(c, r.data(), memo.get());
  EXPECT_FALSE(memo->IsNull);
  EXPECT_EQ(memo->Size, 1);
  EXPECT_EQ(memo->GetValueText(), "");

  TBuffer* b = nullptr;
  ASSERT_TRUE(c->ReadRecord(1, BufferDirectionNone, true, b, false));
  // Copied out because the bytes are used after the buffer is released. The same token is
  // evaluated again, so the new text must replace the empty one.
  std::vector<Byte> stored(b->GetDataPtr(), b->GetDataPtr() + c->GetRecordSize());
  c->ReleaseRecord(b);
  TDataCursor::FieldValueForExpression(c, stored.data(), memo.get());
  EXPECT_EQ(memo->GetValueText(), "hello memo");
}

}  // namespace

CURSOR_TEST_MODES(CursorStorageTest);
