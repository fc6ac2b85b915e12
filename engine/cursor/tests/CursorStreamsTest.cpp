// Saving records to the table stream format and loading them back, by field name.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/codec/MD5.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/tests/CursorFixture.h"
#include "engine/cursor/tests/TableDefinitionFixture.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

namespace {

// Saves tables to a byte stream, loads them into others and compares rows, sizes and errors. A
// stream is a 26-byte header, the field definitions and then the records; several tests build or
// cut these bytes by hand, so they depend on the exact layout. Mode 0 carries field values only,
// mode 1 puts a 25-byte system part before each record, and mode 2 carries changes to apply to
// existing records. The helpers create a table and open a cursor on it, add rows by field name,
// and read them back as tuples that compare directly.
class CursorStreamsTest : public CursorFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  TDataCursor* Table(const String& name, std::vector<TFieldDesc> fields) {
    TTableCreateParams p;
    // Numbers follow the position in the list and replace whatever the caller gave to MakeField.
    for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = SmallInt(i + 1);
    p.Fields = fields;
    // CreateTable hands back an open table, which is closed here before a separate cursor opens it
    // by name.
    FileDir()->CloseTable(FileDir()->CreateTable(name, "", false, false, p));
    auto* c = new TDataCursor(Dir, false);
    c->SetTableName(name);
    c->OpenCursor();
    return c;
  }
  TDataCursor* AB() {
    return Table("ab", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 10)});
  }
  void Add(TDataCursor& c, Integer a, const String& b) {
    std::vector<Byte> r(c.GetRecordSize(), 0);
    // Defaults go in first, so a column other than A and B keeps its default value. A and B are
    // found by name, whatever their order in the table.
    c.InitRecordDefaults(r.data());
    PutIntegerField(*c.GetFieldDesc(c.GetFieldDescByName("A")->FieldNo), r.data(), a);
    PutStringField(*c.GetFieldDescByName("B"), r.data(), b, 0);
    c.AppendRecord(r.data());
  }
  // Rows as (A, B, C) read in physical order.
  std::vector<std::tuple<Integer, String, Integer>> Rows(TDataCursor& c) {
    std::vector<std::tuple<Integer, String, Integer>> rows;
    std::vector<Byte> r(c.GetRecordSize(), 0);
    c.Resync();
    c.SetToBegin();
    // Tables without a C column report 0 there, so one row type serves them all.
    const TFieldDesc* fc = c.FieldNameExists("C") ? c.GetFieldDescByName("C") : nullptr;
    while (c.GetNextRecord(r.data()) == 0)
      rows.emplace_back(GetIntegerField(*c.GetFieldDescByName("A"), r.data()),
                        GetStringField(*c.GetFieldDescByName("B"), r.data()),
                        fc ? GetIntegerField(*fc, r.data()) : 0);
    return rows;
  }
  static size_t DefinitionBytes(TDataCursor& c) {
    size_t n = 0;
    // Each definition takes five bytes plus its name. For A and B that is 2 * (5 + 1) = 12, so the
    // first record starts at 26 + 12 = 38.
    for (Integer j = 1; j <= c.GetFieldCount(); ++j) n += 5 + c.GetFieldDesc(j)->FieldName.size();
    return n;
  }
  // Loads a stream that is expected to fail and returns the engine's error code. The message and
  // field name are copied out only when the caller passes a place for them.
  static Word StreamError(TDataCursor& c, const std::vector<Byte>& s, Byte mode, String* message = nullptr,
                          String* field = nullptr) {
    EZDBEngineError e(Word(0));
    const Word code = EngineErrorCodeOf([&] { c.LoadFromStream(s.data(), Integer(s.size()), mode, false, false); }, &e);
    if (message) *message = e.Message();
    if (field) *field = e.ContextField;
    return code;
  }
};

TEST_P(CursorStreamsTest, EmptyTableAndModeTwoWithoutDeletionsAreHeaderAndDefinitionsOnly) {
  TDataCursor* c = AB();
  std::vector<Byte> s;
  c->SaveToStream(s, 0, false);
  EXPECT_EQ(s.size(), 26 + DefinitionBytes(*c));
  // The version is eight bytes at offset 16, behind the signature, and the field count two bytes
  // at 24, which together make up the 26.
  EXPECT_EQ(LoadI64(s.data() + 16), 42600);
  EXPECT_EQ(LoadU16(s.data() + 24), 2);
  Add(*c, 1, "x");
  Add(*c, 2, "y");
  // Two live rows and no deleted one: mode 2 has nothing to write, so the size stays that of the
  // empty table.
  c->SaveToStream(s, 2, false);
  EXPECT_EQ(s.size(), 26 + DefinitionBytes(*c));
  c->SaveToStream(s, 0, false);
  // Each row is a flag byte and four bytes for A, then a flag byte and the full physical size of
  // B, however short its text is.
  EXPECT_EQ(s.size(), 26 + DefinitionBytes(*c) + 2 * (1 + 4 + 1 + c->GetFieldDesc(2)->PhysicalSize));
}

TEST_P(CursorStreamsTest, LoadsByNameIntoAWiderTableAndKeepsDefaults) {
  TDataCursor* ab = AB();
  Add(*ab, 1, "one");
  Add(*ab, 2, "two\"");
  std::vector<Byte> s;
  ab->SaveToStream(s, 0, false);
  TFieldDesc c = MakeField(3, "C", FIELD_TYPE_INTEGER);
  c.DefaultValue = "7";
  // B comes first and is wider here, so a load that went by position or by the stream's widths
  // would mix up the values. C is not in the stream and has to come out as its default, 7.
  TDataCursor* bac = Table("bac", {MakeField(1, "B", FIELD_TYPE_STRING, 20), MakeField(2, "A", FIELD_TYPE_INTEGER), c});
  bac->LoadFromStream(s.data(), Integer(s.size()), 0, false, false);
  using Row = std::tuple<Integer, String, Integer>;
  EXPECT_EQ(Rows(*bac), (std::vector<Row>{{1, "one", 7}, {2, "two\"", 7}}));

  // A stream field the table lacks.
  TDataCursor* other = Table("other", {MakeField(1, "A", FIELD_TYPE_INTEGER)});
  // The table has no B, and the load must refuse the stream instead of dropping the column.
  EXPECT_EQ(StreamError(*other, s, 0), 9985);
}

TEST_P(CursorStreamsTest, ModeOneKeepsSystemValuesAndOldStreamsGetTheirHashComputed) {
  TDataCursor* ab = AB();
  Add(*ab, 5, "five");
  std::vector<Byte> s;
  ab->SaveToStream(s, 1, false);
  std::vector<Byte> r(ab->GetRecordSize(), 0);
  ab->SetToBegin();
  ASSERT_EQ(ab->GetNextRecord(r.data()), 0);
  const Integer id = TDataCursor::GetRecordID(r.data());

  TDataCursor* copy = Table("copy", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 10)});
  copy->LoadFromStream(s.data(), Integer(s.size()), 1, false, false);
  std::vector<Byte> got(copy->GetRecordSize(), 0);
  copy->Resync();
  copy->SetToBegin();
  ASSERT_EQ(copy->GetNextRecord(got.data()), 0);
  // Mode 1 carries the RecordID and the hash, so the copy must show the source's values and not
  // ones of its own.
  EXPECT_EQ(TDataCursor::GetRecordID(got.data()), id);
  EXPECT_EQ(TDataCursor::GetRecordHash(got.data()), TDataCursor::GetRecordHash(r.data()));

  // The same stream as version 41700 writes: no RecordHash in the system part.
  std::vector<Byte> old = s;
  // The version decides how the system part is read, so it has to change together with the bytes
  // removed below.
  StoreI64(old.data() + 16, 41700);
  const size_t header = 26 + DefinitionBytes(*ab);
  // The system part is physical number (4), RecordID (4), hash (16) and status (1). With the
  // header ending at 38, this cuts bytes 46 to 61, exactly the hash, and leaves 9 of the 25.
  old.erase(old.begin() + Integer(header) + 8, old.begin() + Integer(header) + 24);
  TDataCursor* older = Table("older", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 10)});
  older->LoadFromStream(old.data(), Integer(old.size()), 1, false, false);
  older->Resync();
  older->SetToBegin();
  ASSERT_EQ(older->GetNextRecord(got.data()), 0);
  EXPECT_EQ(GetIntegerField(*older->GetFieldDesc(1), got.data()), 5);
  TMD5Digest expected{};
  // With no hash in the stream, the loader has to compute one; it must equal a fresh computation
  // over the loaded record and must not be all zeros.
  older->ComputeRecordHash(got.data(), expected);
  EXPECT_EQ(TDataCursor::GetRecordHash(got.data()), expected);
  EXPECT_NE(expected, TMD5Digest{});
}

TEST_P(CursorStreamsTest, ModeTwoAsksTheErrorHandlerAndRetries) {
  TFieldDesc a = MakeField(1, "A", FIELD_TYPE_INTEGER);
  a.Required = true;
  TDataCursor* t = Table("req", {a, MakeField(2, "B", FIELD_TYPE_STRING, 10)});
  std::vector<Byte> s;
  t->SaveToStream(s, 2, false);
  // One live record to append (physical 0, status 0) whose required A is NULL.
  for (Byte b : std::vector<Byte>(4 + 4 + 16 + 1, 0)) s.push_back(b);
  // Two zero flag bytes mark A and B as NULL, and no value bytes follow a zero flag.
  s.push_back(0);
  s.push_back(0);
  std::vector<std::pair<Byte, bool>> calls;
  t->SetErrorHandler(nullptr, [&](TObject*, Integer, Integer, Byte& action, bool retry, Byte operation,
                                  const Exception*, const Byte*, const Byte*) {
    calls.emplace_back(operation, retry);
    // The first call answers 2, which tries the record again and leads to a second call with retry
    // set. That one answers 1, which gives the record up, so the load ends normally with an empty
    // table.
    action = calls.size() == 1 ? 2 : 1;
  });
  t->LoadFromStream(s.data(), Integer(s.size()), 2, false, true);
  EXPECT_EQ(calls, (std::vector<std::pair<Byte, bool>>{{0, false}, {0, true}}));
  EXPECT_EQ(t->GetTableRecordCount(), 0);
  // Action 0 raises; so does a load without the handler flag.
  t->SetErrorHandler(nullptr, [&](TObject*, Integer, Integer, Byte& action, bool, Byte, const Exception*,
                                  const Byte*, const Byte*) { action = 0; });
  EXPECT_THROW(t->LoadFromStream(s.data(), Integer(s.size()), 2, false, true), Exception);
  EXPECT_THROW(t->LoadFromStream(s.data(), Integer(s.size()), 2, false, false), Exception);

  // A deleted record carried by mode 2 deletes that physical record.
  TDataCursor* ab = AB();
  Add(*ab, 1, "x");
  Add(*ab, 2, "y");
  std::vector<Byte> del;
  ab->SaveToStream(del, 2, false);
  // Physical number 1, then RecordID 9, both low byte first. After the hash come status 1
  // (deleted) and two NULL flags, 27 bytes in all.
  for (Byte b : {1, 0, 0, 0, 9, 0, 0, 0}) del.push_back(b);
  for (int i = 0; i < 16; ++i) del.push_back(0);
  del.push_back(1);
  del.push_back(0);
  del.push_back(0);
  // ... and a live one (status 0) with a physical number modifies that record.
  for (Byte b : {2, 0, 0, 0, 9, 0, 0, 0}) del.push_back(b);
  for (int i = 0; i < 16; ++i) del.push_back(0);
  del.push_back(0);
  del.push_back(1);
  // A becomes 20 behind its flag of 1. B follows as 'z', filled with zeros to its full physical
  // size, since the loader expects the whole width.
  for (Byte b : {20, 0, 0, 0}) del.push_back(b);
  del.push_back(1);
  del.push_back('z');
  for (Integer i = 1; i < ab->GetFieldDesc(2)->PhysicalSize; ++i) del.push_back(0);
  ab->SetToBegin();
  ab->LoadFromStream(del.data(), Integer(del.size()), 2, false, false);
  using Row = std::tuple<Integer, String, Integer>;
  // The physical number picks the record: (1, "x") is deleted through number 1 and (2, "y")
  // becomes (20, "z") through number 2.
  EXPECT_EQ(Rows(*ab), (std::vector<Row>{{20, "z", 0}}));
  // The first record is gone: deleting it again fails.
  std::vector<Byte> again(del.begin(), del.begin() + Integer(26 + DefinitionBytes(*ab) + 25 + 2));
  EXPECT_NE(EngineErrorCodeOf([&] { ab->LoadFromStream(again.data(), Integer(again.size()), 2, false, false); }), 0);
}

CURSOR_LOCAL_TEST(CursorStreamsTest, DamagedStreamsRaiseTheirOwnCause) {
  TDataCursor* t = Table("blobs", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "M", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)});
  std::vector<Byte> r(t->GetRecordSize(), 0);
  t->InitRecordDefaults(r.data());
  PutIntegerField(*t->GetFieldDesc(1), r.data(), 3);
  Integer size = 0;
  // The BLOB is opened for writing before PutBlob stores into it, and both happen before the
  // record that refers to it is appended.
  t->OpenBlob(2, r.data(), true, size, false, false, BLOB_OPEN_READWRITE);
  t->PutBlob(2, r.data(), false, 5, "hello", 0);
  t->AppendRecord(r.data());
  std::vector<Byte> s;
  t->SaveToStream(s, 1, false);
  const size_t header = 26 + DefinitionBytes(*t);
  const size_t values = header + 25;  // after the system part
  // A takes a flag and four bytes, M a flag, a four-byte size and the five bytes of "hello". With
  // a header of 38 the values start at 63 and the stream ends at 78; the cuts below count on these
  // offsets.
  ASSERT_EQ(s.size(), values + 1 + 4 + 1 + 4 + 5);
  auto cut = [&](size_t n) { return std::vector<Byte>(s.begin(), s.begin() + Integer(n)); };
  std::vector<Byte> badSignature = s;
  badSignature[0] ^= 1;
  std::vector<Byte> manyFields = s;
  StoreU16(manyFields.data() + 24, 1025);
  // Each cut ends inside or just before one part. For example, cut(values + 3) keeps A's flag and
  // two of its four bytes, while cut(values + 1 + 4) stops right before M's flag. The field is
  // empty where the failure comes before any field value.
  struct Case {
    const char* what;
    std::vector<Byte> stream;
    const char* text;
    const char* field;
  } cases[] = {
      {"short signature", cut(10), "Invalid signature in stream data", ""},
      {"foreign signature", badSignature, "Invalid signature in stream data", ""},
      {"version cut", cut(20), "Invalid engine version number in stream data", ""},
      {"count cut", cut(25), "Invalid field count in stream data", ""},
      {"too many fields", manyFields, "Invalid field count in stream data", ""},
      {"definition cut", cut(header - 1), "Invalid field definitions in stream data", ""},
      {"system part cut", cut(header + 10), "Invalid data value in stream data", ""},
      {"null byte missing", cut(values + 1 + 4), "Invalid NULL byte in stream data", "M"},
      {"value cut", cut(values + 3), "Invalid data value in stream data", "A"},
      {"blob size cut", cut(values + 1 + 4 + 1 + 2), "Invalid BLOB field size in stream data", "M"},
      {"blob bytes cut", cut(s.size() - 1), "Invalid BLOB data value in stream data", "M"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Every case loads into a new table, named t0 to t10 from its place in the array, so nothing
    // left by one failed load reaches the next.
    TDataCursor* target = Table(String("t") + IntToStr(Integer(&k - cases)),
                                {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "M", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)});
    String message;
    String field;
    // All cases share one error code; only the message and the field name tell the causes apart.
    EXPECT_EQ(StreamError(*target, k.stream, 1, &message, &field), 11312);
    EXPECT_NE(message.find(k.text), String::npos) << message;
    EXPECT_EQ(field, k.field);
  }
}

TEST_P(CursorStreamsTest, ALongerStreamValueLoadsIntoAShorterFieldWithoutReadingPastTheBlock) {
  TDataCursor* wide = Table("wide", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 40)});
  Add(*wide, 1, "short");
  std::vector<Byte> s;
  wide->SaveToStream(s, 0, false);
  // Exactly sized block: the last value ends at the block's end.
  std::vector<Byte> exact(s);
  TDataCursor* ab = AB();
  // The loader must step over the stream's wider B while storing no more than the table's own
  // width.
  ab->LoadFromStream(exact.data(), Integer(exact.size()), 0, false, false);
  using Row = std::tuple<Integer, String, Integer>;
  EXPECT_EQ(Rows(*ab), (std::vector<Row>{{1, "short", 0}}));

  // A shorter stream field at the end of the block is whole and loads too.
  TDataCursor* narrow = Table("narrow", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 4)});
  Add(*narrow, 2, "abc");
  narrow->SaveToStream(s, 0, false);
  ab->LoadFromStream(s.data(), Integer(s.size()), 0, false, false);
  // Loading adds to the rows already there, so the one from the wide table is still counted.
  EXPECT_EQ(Rows(*ab).size(), 2u);
}

CURSOR_LOCAL_TEST(CursorStreamsTest, FuzzedStreamsFailCleanly) {
  TDataCursor* src = Table("src", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 10),
                                   MakeField(3, "M", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)});
  for (Integer i = 0; i < 3; ++i) {
    std::vector<Byte> r(src->GetRecordSize(), 0);
    src->InitRecordDefaults(r.data());
    PutIntegerField(*src->GetFieldDesc(1), r.data(), i);
    Integer size = 0;
    src->OpenBlob(3, r.data(), true, size, false, false, BLOB_OPEN_READWRITE);
    src->PutBlob(3, r.data(), false, 3, "abc", 0);
    src->AppendRecord(r.data());
  }
  std::vector<Byte> s;
  src->SaveToStream(s, 1, false);
  TDataCursor* target = Table("fuzz", {MakeField(1, "A", FIELD_TYPE_INTEGER), MakeField(2, "B", FIELD_TYPE_STRING, 10),
                                       MakeField(3, "M", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO)});
  // A fixed seed repeats the same damage on every run, so a failing round can be reproduced.
  std::mt19937 random(31);
  for (int round = 0; round < 400; ++round) {
    std::vector<Byte> damaged = s;
    // The length runs from 0 to the full size, so empty and uncut streams both occur. Up to three
    // bytes are then overwritten, which also damages streams that kept their length.
    damaged.resize(size_t(random() % (s.size() + 1)));
    const int flips = int(random() % 4);
    for (int f = 0; f < flips && !damaged.empty(); ++f) damaged[random() % damaged.size()] = Byte(random());
    // An exact-sized copy so that a read past the block is caught.
    auto block = std::make_unique<Byte[]>(damaged.size());
    std::copy(damaged.begin(), damaged.end(), block.get());
    try {
      // The stream was saved in mode 1, so the even rounds, loading in mode 0, also take its
      // system parts for field values. A load may succeed or throw an engine Exception; another
      // kind of exception is not caught here and fails the test.
      target->LoadFromStream(block.get(), Integer(damaged.size()), Byte(round % 2), false, false);
    } catch (const Exception&) {
    }
    // Runs after each round, whether the load returned or threw, because all rounds share one
    // target table.
    target->FreeAllBlobs(true, true);
  }
}

}  // namespace

// The fixture takes a TCursorTestMode, and googletest runs TEST_P bodies only for parameter values
// that an instantiation supplies.
CURSOR_TEST_MODES(CursorStreamsTest);
