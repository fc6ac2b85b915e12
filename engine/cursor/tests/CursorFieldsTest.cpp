// Bookmarks and field access over a real table.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

namespace {

// Each TEST_P body runs once for each cursor mode handed over by the CURSOR_TEST_MODES line at the
// end. The field tests work on a loose record buffer sized by GetRecordSize: SetFieldValue writes
// into it and GetFieldValue reads it back, so they need no row in the table. The bookmark tests do
// add rows, take marks from the cursor and then check where SetToBookmark leaves it.
class CursorFieldsTest : public CursorFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  static const Byte* Text(const String& s) { return reinterpret_cast<const Byte*>(s.c_str()); }

  // The buffer starts zeroed, so the bytes after the text end the string, and a read that writes
  // nothing gives "". Since "" alone does not tell NULL from a value, the null state goes out
  // through isNull.
  String ReadText(TDataCursor& c, Integer field, const std::vector<Byte>& r, bool& isNull) {
    std::vector<Byte> value(64, 0);
    c.GetFieldValue(field, r.data(), isNull, value.data());
    return String(reinterpret_cast<const char*>(value.data()));
  }
};

TEST_P(CursorFieldsTest, StringRules) {
  TDataCursor* c = NewCursor();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  bool isNull = false;
  const struct {
    Integer field;
    const char* written;
    const char* stored;  // nullptr: NULL
  } cases[] = {
      {2, "   ", nullptr},          // blanks alone are no value
      {2, "ab  ", "ab"},            // trailing blanks go
      {4, "   ", "   "},           // fixed-length text keeps them
      {3, "abc", "ABC"},            // upper-case setting
      {2, "123456789012345678901234", "12345678901234567890"},  // cut to the declared length
      {2, "", nullptr},
  };
  // The cases share one record, so their order matters: the last one writes "" over the 20
  // characters kept from the 24 offered, and must turn that value back into NULL.
  for (const auto& t : cases) {
    c->SetFieldValue(t.field, r.data(), false, Text(t.written));
    const String got = ReadText(*c, t.field, r, isNull);
    EXPECT_EQ(isNull, t.stored == nullptr) << t.written;
    if (t.stored) {
      EXPECT_EQ(got, t.stored) << t.written;
    }
  }
  // The field holds "x" first, so the NULL seen afterwards must come from the second call. A null
  // data pointer clears the field even though the null argument is false.
  c->SetFieldValue(2, r.data(), false, Text("x"));
  c->SetFieldValue(2, r.data(), false, nullptr);
  EXPECT_EQ(ReadText(*c, 2, r, isNull), "");
  EXPECT_TRUE(isNull);
}

TEST_P(CursorFieldsTest, OtherTypesAndSystemFields) {
  TDataCursor* c = NewCursor();
  std::vector<Byte> r(c->GetRecordSize(), 0);
  bool isNull = true;
  Byte v[16] = {};

  StoreI32(v, -42);
  c->SetFieldValue(1, r.data(), false, v);
  // Wiped so that the -42 read back can only come from the record, not from what was stored in v
  // above.
  std::memset(v, 0, sizeof v);
  c->GetFieldValue(1, r.data(), isNull, v);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(LoadI32(v), -42);

  const Byte truth[2] = {7, 0};
  c->SetFieldValue(5, r.data(), false, truth);
  // The value byte lies one past the field's Offset. The 7 written comes back as 1, so the raw
  // byte is checked here rather than the result of GetFieldValue.
  EXPECT_EQ(r[c->GetFieldDesc(5)->Offset + 1], 1);  // normalised

  // A BLOB slot is NULL for handle 0 and a value for any other, an open buffer's negative one too.
  StoreI32(v, 0);
  c->SetFieldValue(6, r.data(), false, v);
  // Only the null state is wanted, so no value buffer is passed.
  c->GetFieldValue(6, r.data(), isNull, nullptr);
  EXPECT_TRUE(isNull);
  StoreI32(v, -5);
  c->SetFieldValue(6, r.data(), false, v);
  c->GetFieldValue(6, r.data(), isNull, v);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(LoadI32(v), -5);

  TMD5Digest hash{};
  // Bytes 1 to 16 are all different and none is zero, so a shifted or partly copied hash cannot
  // pass the memcmp below.
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = Byte(i + 1);
  TDataCursor::SetRecordHash(r.data(), hash);
  TDataCursor::SetRecordID(r.data(), 99);
  std::memset(v, 0, sizeof v);
  // System fields have negative numbers: -2 reads the hash and -1 the record ID, both put into the
  // buffer by the static setters just above.
  c->GetFieldValue(-2, r.data(), isNull, v);
  EXPECT_FALSE(isNull);
  EXPECT_EQ(std::memcmp(v, hash.data(), 16), 0);
  c->GetFieldValue(-1, r.data(), isNull, v);
  EXPECT_EQ(LoadI32(v), 99);
  // System fields are never written through field access.
  StoreI32(v, 5);
  // The write of 5 is ignored without an error, and the ID stays 99.
  c->SetFieldValue(-1, r.data(), false, v);
  EXPECT_EQ(TDataCursor::GetRecordID(r.data()), 99);
}

TEST_P(CursorFieldsTest, DescriptorLookupsAndErrors) {
  TDataCursor* c = NewCursor();
  EXPECT_EQ(c->GetFieldDescByName("NAME")->FieldNo, 2);
  EXPECT_EQ(c->GetFieldDescByName("recordhash")->FieldNo, -2);
  EXPECT_EQ(c->GetFieldDescByNumber(6)->FieldName, "Notes");
  EXPECT_TRUE(c->FieldNameExists("flag"));
  EXPECT_TRUE(c->FieldNameExists("RecordID"));
  EXPECT_FALSE(c->FieldNameExists("Nope"));
  // An unknown name gives nullptr here, while GetFieldDescByName raises ZDB_OUTOFRANGE for the
  // same name further down.
  EXPECT_EQ(c->FindTableFieldDesc("Nope"), nullptr);
  EXPECT_EQ(c->GetTableFieldNumber("Code"), 3);
  EXPECT_EQ(c->GetIndexDesc(1).IndexName, "ById");
  // The count covers fields 1 to 6 only; the system fields can be looked up but are not counted.
  EXPECT_EQ(c->GetFieldCount(), 6);
  EXPECT_EQ(c->GetPhysicalRecordSize(), c->GetRecordSize());
  EXPECT_EQ(c->GetBlobFieldCount(), 1);

  EZDBEngineError error(ZDB_NONE);
  // 7 is the first number past the last field. The error carries the requested number as text, or
  // the name when the lookup was by name.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetFieldDesc(7); }, &error), ZDB_OUTOFRANGE);
  EXPECT_EQ(error.ContextField, "7");
  EXPECT_EQ(error.ContextTable, "people");
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetFieldDescByName("Nope"); }, &error), ZDB_OUTOFRANGE);
  EXPECT_EQ(error.ContextField, "Nope");
  // Indexes start at 1, so 0 is refused. By number, -3 is the first value below the system fields.
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetFieldDescByIndex(0); }), ZDB_OUTOFRANGE);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->GetFieldDescByNumber(-3); }), ZDB_OUTOFRANGE);

  EXPECT_EQ(EngineErrorCodeOf([&] { c->RaiseError(0, "x"); }), 0);
  EXPECT_EQ(EngineErrorCodeOf([&] { c->RaiseError(ZDB_TRIGGERERROR, "said"); }, &error), ZDB_TRIGGERERROR);
  EXPECT_EQ(error.ContextMessage, "said");
  EXPECT_EQ(error.ContextTable, "people");

  // With 512-byte blocks, for example, payload would be 494: lengths 1 to 494 take one block, 495
  // takes two, and 0 takes none.
  const Integer payload = c->GetTable()->GetBlobBlockSize() - 18;
  EXPECT_EQ(c->GetBlobBlocksNeeded(0), 0);
  EXPECT_EQ(c->GetBlobBlocksNeeded(1), 1);
  EXPECT_EQ(c->GetBlobBlocksNeeded(payload), 1);
  EXPECT_EQ(c->GetBlobBlocksNeeded(payload + 1), 2);
}

CURSOR_LOCAL_TEST(CursorFieldsTest, BookmarksInIndexOrder) {
  TDataCursor* c = NewCursor();
  c->SelectIndex(1);
  // Filled with 0xEE so that zeros found later must have been written by GetBookmark. Only the
  // first GetKeySize bytes are checked, as the buffer is larger than the key.
  std::vector<Byte> mark(size_t(KeyBufferSize), 0xEE);
  c->GetBookmark(mark.data());  // empty index: all zero
  for (Integer i = 0; i < c->GetKeySize(); ++i) ASSERT_EQ(mark[size_t(i)], 0) << i;

  for (Integer id : {10, 20, 30}) AddRow(*c, id, "n" + IntToStr(id));
  // The later mark is taken first, so the -1 below has to come from the keys, 10 before 20, and
  // not from the order in which the marks were taken. It also leaves the cursor on record 1, so
  // returning to the second mark is a real move.
  c->SetCurrentRecord(2);
  std::vector<Byte> second(size_t(KeyBufferSize), 0);
  c->GetBookmark(second.data());
  c->SetCurrentRecord(1);
  std::vector<Byte> first(size_t(KeyBufferSize), 0);
  c->GetBookmark(first.data());
  EXPECT_EQ(c->CompareBookmarks(first.data(), second.data()), -1);
  EXPECT_EQ(c->CompareBookmarks(second.data(), second.data()), 0);

  EXPECT_TRUE(c->SetToBookmark(second.data(), false, false));
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 2);

  // A bookmark whose record is gone lands on the one after it.
  DeleteRowInFiles(*c, 2);
  EXPECT_FALSE(c->SetToBookmark(second.data(), false, false));
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 3);
  EXPECT_TRUE(c->SetToBookmark(second.data(), true, false));  // restore mode reports true
  c->ClearBookmark(mark.data());
  for (Integer i = 0; i < c->GetKeySize(); ++i) ASSERT_EQ(mark[size_t(i)], 0);
}

TEST_P(CursorFieldsTest, ABookmarkOfAHiddenRecordIsNotFound) {
  TDataCursor* c = NewCursor();
  for (Integer id = 1; id <= 6; ++id) AddRow(*c, id, "n" + IntToStr(id));
  c->SetIndexName("ById");
  std::vector<Byte> r(c->GetRecordSize(), 0);
  // Reads whatever r holds, so a successful record read must come first.
  const auto idOf = [&] { return GetIntegerField(*c->GetFieldDescByIndex(1), r.data()); };
  // Marks of ids 3 and 6, then a filter that hides both.
  std::vector<Byte> three(size_t(KeyBufferSize), 0);
  std::vector<Byte> six(size_t(KeyBufferSize), 0);
  ASSERT_TRUE(c->SetToRecordNumber(3));
  c->GetBookmark(three.data());
  // The end lies past the last record, so GetPriorRecord has to step back onto id 6 before its
  // mark can be taken.
  c->SetToEnd();
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  c->GetBookmark(six.data());
  TFilter* f = c->AddFilter(nullptr, "Id <> 3 AND Id <> 6");
  c->ActivateFilter(f);
  // Not found: the cursor goes on to the next visible record, or past the last.
  EXPECT_FALSE(c->SetToBookmark(three.data(), false, false));
  ASSERT_EQ(c->GetCurrentRecord(r.data(), false), 0);
  EXPECT_EQ(idOf(), 4);
  EXPECT_FALSE(c->SetToBookmark(six.data(), false, false));
  // Nothing visible follows 6, so the cursor stands at the end; stepping back then skips the
  // hidden 6 and gives 5.
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), ZDB_EOF);
  ASSERT_EQ(c->GetPriorRecord(r.data()), 0);
  EXPECT_EQ(idOf(), 5);
  c->DropFilter(f);
  c->ActivateFilter(c->AddFilter(nullptr, "Id > 10"));
  EXPECT_FALSE(c->SetToBookmark(three.data(), false, false));
  // This filter hides all six rows. With no visible record on either side the answer is
  // ZDB_NOCURRREC, not ZDB_EOF.
  EXPECT_EQ(c->GetCurrentRecord(r.data(), false), ZDB_NOCURRREC);
}

CURSOR_LOCAL_TEST(CursorFieldsTest, BookmarksInPhysicalOrder) {
  TDataCursor* c = NewCursor();
  c->SelectIndex(PhysicalOrderIndex);
  // In physical order the bookmark is just the record number in four bytes, which is why the marks
  // below can be made with StoreI32.
  EXPECT_EQ(c->GetKeySize(), 4);
  for (Integer id : {1, 2, 3}) AddRow(*c, id, "x");
  Byte mark[4];
  StoreI32(mark, 2);
  EXPECT_TRUE(c->SetToBookmark(mark, false, false));
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 2);
  Byte got[4];
  c->GetBookmark(got);
  EXPECT_EQ(LoadI32(got), 2);

  DeleteRowInFiles(*c, 2);
  EXPECT_FALSE(c->SetToBookmark(mark, false, false));
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 3);
  DeleteRowInFiles(*c, 3);
  EXPECT_FALSE(c->SetToBookmark(mark, false, false));  // nothing after: the one before
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 1);
  StoreI32(mark, 50);  // clamped to the last record
  // With records 2 and 3 deleted the search ends on record 1, and false says that the marked
  // record itself was not found.
  EXPECT_FALSE(c->SetToBookmark(mark, false, false));
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 1);
  StoreI32(mark, 0);  // leaves the position alone
  c->SetToBookmark(mark, true, false);
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 1);
}

CURSOR_LOCAL_TEST(CursorFieldsTest, RestorePositionRunsOncePerStep) {
  TDataCursor* c = NewCursor();
  c->SelectIndex(PhysicalOrderIndex);
  for (Integer id : {1, 2, 3}) AddRow(*c, id, "x");
  c->SetCurrentRecord(1);
  Byte mark[4];
  StoreI32(mark, 3);
  c->RestorePosition(mark, false, false);
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 3);
  // A restore marks the served state as in step, and further restores do nothing until
  // ClearInStep.
  EXPECT_TRUE(c->Served().GetInStep());
  // Moves the cursor without clearing the flag: a second restore that really ran would bring it
  // back to 3.
  c->SetCurrentRecord(1);  // the server served a read-ahead block
  c->RestorePosition(mark, false, false);
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 1);  // in step: nothing done
  c->Served().ClearInStep();
  c->RestorePosition(mark, false, false);  // the next request restores again
  EXPECT_EQ(c->GetPhysicalRecordNumber(), 3);
}

}  // namespace

CURSOR_TEST_MODES(CursorFieldsTest);
