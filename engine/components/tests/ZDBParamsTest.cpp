// Parameters: values and types, the native forms, the engine record form both ways, the legacy
// stored form and the splitting of SQL text.
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/components/ZDBParams.h"
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Params.h"
#include "platform/rtl/StreamPersist.h"
#include "platform/rtl/Streams.h"

namespace {

// The result belongs to the collection, so callers keep the pointer but never free it.
TZDBParam* Add(TZDBParams& params, const String& name) {
  TZDBParam* p = params.AddParam();
  p->SetName(name);
  return p;
}

TEST(ZDBParamsTest, ValuesTakeTheirTypeAndReadBack) {
  TZDBParams params;
  TZDBParam* p = Add(params, "n");
  EXPECT_TRUE(p->IsNull());
  EXPECT_FALSE(p->GetBound());
  // The type follows the variant, int32 giving ftInteger, and assigning a value is also what marks
  // the parameter as bound.
  p->SetValue(TVariant(int32_t(5)));
  EXPECT_EQ(p->GetDataType(), ftInteger);
  EXPECT_TRUE(p->GetBound());
  p->SetAsBoolean(true);
  EXPECT_EQ(p->GetAsString(), "True");
  p->SetAsBoolean(false);
  EXPECT_EQ(p->GetAsString(), "False");
  p->SetDataType(ftFloat);  // outside a designer a new type clears the value
  EXPECT_TRUE(p->IsNull());
  // A null value reads as 0 or an empty string instead of raising.
  EXPECT_EQ(p->GetAsInteger(), 0);
  EXPECT_EQ(p->GetAsString(), "");

  // Scaled currency counts ten-thousandths, so 10000 is 1.0. It arrives as ftBCD, not as a
  // currency type of its own.
  const struct {
    TVariant value;
    TFieldType type;
  } kinds[] = {{TVariant(int16_t(1)), ftSmallint}, {TVariant(2.5), ftFloat},
               {TVariant(Currency::FromScaled(10000)), ftBCD}, {TVariant::FromDate(1.5), ftDateTime},
               {TVariant(String("x")), ftString}, {TVariant(true), ftBoolean},
               {TVariant(uint16_t(3)), ftWord}, {TVariant(int64_t(4)), ftLargeint}};
  for (const auto& k : kinds) {
    // A fresh parameter for each value, so that no type left by an earlier one can influence the
    // result.
    TZDBParam* fresh = params.AddParam();
    fresh->SetValue(k.value);
    EXPECT_EQ(fresh->GetDataType(), k.type) << VarTypeAsText(k.value.VarType());
  }
  // A second parameter of the same name stands for the first.
  TZDBParam* twin = Add(params, "N");
  // Names match without regard to case, so "N" is the twin of "n": writing 9 through the second
  // shows on the first, and lookup returns the first.
  twin->SetAsInteger(9);
  EXPECT_EQ(p->GetAsInteger(), 9);
  EXPECT_EQ(params.ParamByName("n"), p);
  EXPECT_EQ(DatabaseErrorText([&] { params.ParamByName("zz"); }), "Parameter 'zz' not found");
}

TEST(ZDBParamsTest, NativeFormsRoundTripAndRefuseWhatTheyCannotHold) {
  TZDBParams params;
  TZDBParam* p = Add(params, "v");
  // GetData gets no buffer size, so this array must hold the largest case, the 34 bytes of the BCD
  // form. Enlarge it before adding a longer value.
  Byte buffer[64];
  // The number is the native size in bytes. Text counts its closing zero, so "abc" takes 4 and
  // "memo" 5; a boolean takes 2, and dates and times 4 each against 8 for the two combined.
  const std::vector<std::pair<std::function<void()>, Integer>> cases = {
      {[p] { p->SetAsSmallInt(-3); }, 2},      {[p] { p->SetAsWord(65000); }, 2},
      {[p] { p->SetAsBoolean(true); }, 2},     {[p] { p->SetAsInteger(-70000); }, 4},
      {[p] { p->SetAsLargeInt(1LL << 40); }, 8}, {[p] { p->SetAsFloat(0.25); }, 8},
      {[p] { p->SetAsCurrency(Currency::FromScaled(12345)); }, 8},
      {[p] { p->SetAsBCD(Currency::FromScaled(-25000)); }, 34},
      {[p] { p->SetAsDate(45000); }, 4},       {[p] { p->SetAsTime(0.5); }, 4},
      {[p] { p->SetAsDateTime(45000.25); }, 8}, {[p] { p->SetAsString("abc"); }, 4},
      {[p] { p->SetAsMemo("memo"); }, 5},
  };
  for (const auto& [set, size] : cases) {
    set();
    const String before = p->GetAsString();
    // SetData receives only a pointer, so it must go by the parameter's current type. Clear
    // therefore has to drop the value but keep the type, and both are compared at the end of the
    // round.
    const TFieldType type = p->GetDataType();
    EXPECT_EQ(p->GetDataSize(), size) << before;
    // Fills the buffer with non-zero bytes, so that a closing zero or a byte GetData fails to
    // write shows up as a wrong value instead of passing by luck.
    std::fill(std::begin(buffer), std::end(buffer), 0xCC);
    p->GetData(buffer);
    p->Clear();
    p->SetData(buffer);
    EXPECT_EQ(p->GetAsString(), before);
    EXPECT_EQ(p->GetDataType(), type);
  }
  // A BLOB is measured by its length and has no closing zero: the embedded zero counts as one of
  // the 3 bytes.
  p->SetAsBlob(String("a\0b", 3));
  EXPECT_EQ(p->GetDataSize(), 3);
  // The length argument rules, so just the first two of the three characters are taken.
  p->SetBlobData("xyz", 2);
  EXPECT_EQ(p->GetAsString(), "xy");
  EXPECT_EQ(p->GetDataType(), ftBlob);

  // Two refusals are told apart: a parameter with no type at all, and one whose type is known but
  // has no native form.
  p->SetDataType(ftUnknown);
  EXPECT_EQ(DatabaseErrorText([&] { p->GetData(buffer); }), "Field 'v' is of an unknown type");
  EXPECT_EQ(DatabaseErrorText([&] { p->SetData(buffer); }), "Field 'v' is of an unknown type");
  p->SetDataType(ftVarBytes);
  EXPECT_EQ(DatabaseErrorText([&] { p->SetData(buffer); }), "Field 'v' is of an unsupported type");
  p->SetDataType(ftCursor);
  EXPECT_EQ(DatabaseErrorText([&] { p->GetData(buffer); }), "Field 'v' is of an unsupported type");
}

TEST(ZDBParamsTest, TheEngineRecordFormCarriesTypesSizesAndValues) {
  TZDBParams params;
  // At 600 characters this string is too long for the record and travels as a BLOB, while the
  // shorter ones below stay inline.
  Add(params, "Long")->SetAsString(String(600, 'L'));
  Add(params, "Trimmed")->SetAsString("abc  ");
  Add(params, "Empty")->SetAsString("");
  TZDBParam* fixed = Add(params, "Fixed");
  fixed->SetDataType(ftFixedChar);
  fixed->SetValue(TVariant(String("ab  ")));
  Add(params, "Money")->SetAsBCD(Currency::FromScaled(15000));
  Add(params, "Pic")->SetAsBlob("PNG");
  Add(params, "Missing")->SetDataType(ftInteger);

  TParamBlock block;
  ASSERT_EQ(params.ToEngineRecord(block), 7);
  // A slot is one not-null byte followed by PhysicalSize bytes. The slots take 9, 7, 2, 6, 35, 9
  // and 5 bytes, so the offsets run 0, 9, 16, 18, 24, 59, 68 and the record ends at 73. "Long"
  // shares its type number and 8-byte slot with "Pic" and differs in the subtype. An empty string
  // is stored as null.
  const struct {
    Byte type, subType;
    Word size;
    Byte notNull;
  } expected[] = {{3, 22, 8, 1}, {1, 0, 6, 1}, {1, 0, 1, 0}, {1, 31, 5, 1}, {8, 0, 34, 1}, {3, 0, 8, 1}, {6, 0, 4, 0}};
  Word offset = 0;
  for (size_t i = 0; i < 7; ++i) {
    const TFieldDesc& d = block.Params[i];
    EXPECT_EQ(d.FieldNo, SmallInt(i + 1));
    EXPECT_EQ(d.DataType, expected[i].type) << d.FieldName;
    EXPECT_EQ(d.SubType, expected[i].subType) << d.FieldName;
    EXPECT_EQ(d.PhysicalSize, expected[i].size) << d.FieldName;
    EXPECT_EQ(d.Offset, offset) << d.FieldName;
    EXPECT_EQ(block.Record[offset], expected[i].notNull) << d.FieldName;
    // The extra 1 is the not-null byte, which PhysicalSize leaves out.
    offset = Word(offset + d.PhysicalSize + 1);
  }
  EXPECT_EQ(block.Record.size(), offset);
  EXPECT_EQ(block.Params[4].Decimals, 4);
  // Skips the not-null byte. Four bytes of length come first, then the number of the copy, counted
  // from 1, so the value 1 names Blobs[0].
  const Byte* longSlot = block.Record.data() + block.Params[0].Offset + 1;
  EXPECT_EQ(LoadU32(longSlot), 600u);
  EXPECT_EQ(LoadU32(longSlot + 4), 1u);  // the copy's place in the block, never an address
  EXPECT_EQ(block.Blobs[0].size(), 600u);
  // Reads up to the closing zero. The slot is sized for the untrimmed text, 5 characters plus the
  // zero, though trailing blanks were removed from the value; the fixed-length string below keeps
  // its blanks.
  EXPECT_EQ(String(reinterpret_cast<const char*>(block.Record.data() + block.Params[1].Offset + 1)), "abc");
  EXPECT_EQ(String(reinterpret_cast<const char*>(block.Record.data() + block.Params[3].Offset + 1)), "ab  ");

  TZDBParams back;
  back.FromEngineRecord(block);
  ASSERT_EQ(back.GetCount(), 7);
  EXPECT_EQ(back.ParamByName("Long")->GetAsString(), String(600, 'L'));
  // The round trip is not exact for plain strings: trailing blanks are lost, and an empty string
  // returns as null with its type intact.
  EXPECT_EQ(back.ParamByName("Trimmed")->GetAsString(), "abc");
  EXPECT_TRUE(back.ParamByName("Empty")->IsNull());
  EXPECT_EQ(back.ParamByName("Empty")->GetDataType(), ftString);
  EXPECT_EQ(back.ParamByName("Fixed")->GetAsString(), "ab  ");
  EXPECT_EQ(back.ParamByName("Fixed")->GetDataType(), ftFixedChar);
  EXPECT_EQ(back.ParamByName("Money")->GetAsCurrency(), Currency::FromScaled(15000));
  EXPECT_EQ(back.ParamByName("Pic")->GetAsString(), "PNG");
  EXPECT_TRUE(back.ParamByName("Missing")->IsNull());
  EXPECT_EQ(back.ParamByName("Missing")->GetDataType(), ftInteger);

  // A BLOB reference that names no copy gives an empty value, never a read elsewhere.
  StoreU32(block.Record.data() + block.Params[0].Offset + 5, 99);
  // The 99 landed at slot byte 5, after the not-null byte and the four length bytes, and so
  // replaced the copy number. The length still says 600, so the empty result has to come from the
  // failed lookup and not from a zero length.
  back.FromEngineRecord(block);
  EXPECT_EQ(back.ParamByName("Long")->GetAsString(), "");

  TZDBParams untyped;
  untyped.AddParam()->SetName("u");
  EXPECT_EQ(DatabaseErrorText([&] { untyped.ToEngineRecord(block); }), "No parameter type for parameter 'u'");
  TZDBParams none;
  // The block still served an earlier conversion; converting an empty collection has to leave no
  // old record bytes in it.
  EXPECT_EQ(none.ToEngineRecord(block), 0);
  EXPECT_TRUE(block.Record.empty());
}

TEST(ZDBParamsTest, AssignmentsCopyBothWays) {
  TZDBParams a, b;
  Add(a, "x")->SetAsInteger(3);
  Add(a, "y")->SetAsString("s");
  b.Assign(&a);
  EXPECT_TRUE(a.IsEqual(&b));
  // Changing b must not reach a: Assign made copies, and the lists now differ in one value.
  b.Items(1)->SetAsString("t");
  EXPECT_FALSE(a.IsEqual(&b));
  TZDBParams c;
  Add(c, "y");
  Add(c, "z");
  // AssignValues pairs parameters by name. The value "t" goes to "y", and "z", which has no
  // counterpart in b, stays null.
  c.AssignValues(&b);
  EXPECT_EQ(c.ParamByName("y")->GetAsString(), "t");
  EXPECT_TRUE(c.ParamByName("z")->IsNull());

  TParams plain;
  TParam* target = plain.AddParam();
  // The plain parameter class and this one accept each other in Assign, taking name, type and
  // value.
  target->Assign(a.Items(0));
  EXPECT_EQ(target->GetName(), "x");
  EXPECT_EQ(target->GetAsInteger(), 3);
  EXPECT_EQ(target->GetDataType(), ftInteger);
  TZDBParam* from = c.AddParam();
  from->Assign(target);
  EXPECT_EQ(from->GetName(), "x");
  EXPECT_EQ(from->GetAsInteger(), 3);

  TMemoryStream stream;
  a.Items(1)->SaveToStream(&stream);
  TZDBParam* loaded = c.AddParam();
  // The test does not rewind the stream after saving, so the save and load pair must itself see to
  // it that loading starts at the first byte. The type passed in replaces the string type of the
  // source.
  loaded->LoadFromStream(&stream, ftGraphic);
  EXPECT_EQ(loaded->GetDataType(), ftGraphic);
  EXPECT_EQ(loaded->GetAsString(), "s");
}

// A picture-like object that persists itself as its bytes.
class TPersistedBytes : public TPersistent, public IStreamPersist {
 public:
  // Assign is handed a plain persistent object, and this query is how it can find out that the
  // object streams itself.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return InterfaceQuery<IStreamPersist>(this, IID, Obj); }
  // Returning -1 means no reference counting: the object lives on the test's stack, and releasing
  // an interface must not free it.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream* Stream) override { Stream->WriteBuffer("GIF89a", 6); }
};

TEST(ZDBParamsTest, StreamPersistingObjectsAndDesignersChangeTheValue) {
  TZDBParams plain;
  TPersistedBytes picture;
  TZDBParam* p = Add(plain, "pic");
  p->Assign(&picture);
  EXPECT_EQ(p->GetDataType(), ftGraphic);
  EXPECT_EQ(p->GetAsString(), "GIF89a");

  // In a designer a new type converts the value where it can.
  TComponent owner(nullptr);
  // The designing state belongs to the owner, so the collection has to be created with this
  // component to take on designer behaviour.
  owner.SetDesigning(true);
  TZDBParams designed(&owner);
  TZDBParam* d = Add(designed, "d");
  d->SetAsInteger(5);
  d->SetDataType(ftString);
  EXPECT_FALSE(d->IsNull());
  EXPECT_EQ(d->GetAsString(), "5");
  d->SetValue(TVariant(String("abc")));
  // "abc" is no integer, so the conversion fails quietly and leaves null. Below, 2.5 to ftLargeint
  // also ends as null instead of being cut to 2.
  d->SetDataType(ftInteger);
  EXPECT_TRUE(d->IsNull());
  d->SetAsFloat(2.5);
  d->SetDataType(ftLargeint);
  EXPECT_TRUE(d->IsNull());
}

// The legacy "Data" form of one parameter.
void WriteLegacy(TMemoryStream& s, const String& name, Byte type, const String& value, bool null, bool bound) {
  // The layout is a 4-byte name length, the name, a type byte, a 4-byte value length, the value,
  // then the null and bound bytes. With type 0 the value and its length are left out. The "num"
  // parameter takes 4 + 3 + 1 + 4 + 4 + 2 = 18 bytes.
  Byte n[4];
  StoreU32(n, Cardinal(name.size()));
  s.WriteBuffer(n, 4);
  s.WriteBuffer(name.data(), Int64(name.size()));
  s.WriteBuffer(&type, 1);
  if (type != 0) {
    StoreU32(n, Cardinal(value.size()));
    s.WriteBuffer(n, 4);
    s.WriteBuffer(value.data(), Int64(value.size()));
  }
  Byte flags[2] = {Byte(null ? 1 : 0), Byte(bound ? 1 : 0)};
  s.WriteBuffer(flags, 2);
}

TEST(ZDBParamsTest, TheLegacyDataFormIsReadBack) {
  TMemoryStream s;
  Byte count[4];
  StoreU32(count, 3);
  s.WriteBuffer(count, 4);
  WriteLegacy(s, "pic", Byte(ftGraphic), "GIF8", false, true);
  Byte number[4];
  StoreI32(number, 77);
  WriteLegacy(s, "num", Byte(ftInteger), String(reinterpret_cast<char*>(number), 4), false, true);
  // The null flag outranks the stored value: "x" is present in the stream, yet the parameter must
  // read back as null.
  WriteLegacy(s, "gone", Byte(ftString), String("x\0", 2), true, false);
  // Reading begins at the current position, which writing left at the end.
  s.SetPosition(0);
  TZDBParams params;
  // Must be gone afterwards: the count of 3 shows that reading replaces the list instead of adding
  // to it.
  Add(params, "old");
  params.ReadData(&s);
  ASSERT_EQ(params.GetCount(), 3);
  // A stored graphic comes back as a plain BLOB.
  EXPECT_EQ(params.Items(0)->GetDataType(), ftBlob);
  EXPECT_EQ(params.Items(0)->GetAsString(), "GIF8");
  EXPECT_EQ(params.Items(1)->GetAsInteger(), 77);
  EXPECT_TRUE(params.Items(2)->IsNull());
  EXPECT_FALSE(params.Items(2)->GetBound());

  // A stored length beyond the stream is a read error, not an allocation.
  TMemoryStream bad;
  StoreU32(count, 1);
  bad.WriteBuffer(count, 4);
  // The stream claims one parameter whose name is about two billion bytes long, and then ends
  // after 8 bytes.
  StoreU32(count, 0x7FFFFFFF);
  bad.WriteBuffer(count, 4);
  bad.SetPosition(0);
  EXPECT_THROW(params.ReadData(&bad), EReadError);
}

struct TParseCase {
  const char* what;
  String text;
  String statement;
  std::vector<String> names;
  Integer endPosition;
  Integer endLine;
  Integer endColumn;
};

TEST(ZDBParamsTest, ParseSQLSplitsStatementsAndMarksReferences) {
  const std::vector<TParseCase> cases = {
      {"literal and comment hide colons", "select * from t where a = :a and b = ':x' -- :c",
       "select * from t where a = ? and b = ':x' -- :c", {"a"}, 48, 1, 48},
      {"quoted name with a doubled quote", "x = :\"say \"\"hi\"\"\"", "x = ?", {"say \"hi\""}, 18, 1, 18},
      {"bracketed name", "d = :[Order Date] + 1", "d = ? + 1", {"Order Date"}, 22, 1, 22},
      {"lone colon", "a : b", "a ? b", {}, 6, 1, 6},
      {"bracketed identifiers are copied", "select [a:b] from t", "select [a:b] from t", {}, 20, 1, 20},
      {"block comment", "/* :p */ x = :q", "/* :p */ x = ?", {"q"}, 16, 1, 16},
      {"first of two statements", "select :a; /* next */ select :b", "select ? /* next */ ", {"a"}, 23, 1, 23},
      {"three lines", "select a\r\nfrom t\nwhere x = :v", "select a\r\nfrom t\nwhere x = ?", {"v"}, 30, 3, 13},
  };
  for (const TParseCase& c : cases) {
    TZDBParams params;
    // With create on, the list is rebuilt from the text, so this name must not survive.
    Add(params, "stale");
    Integer position = 1, line = 1, column = 1;
    TZDBSQLStatement statement;
    params.ParseSQL(c.text, position, line, column, true, statement);
    EXPECT_EQ(statement.Text, c.statement) << c.what;
    std::vector<String> names;
    for (Integer i = 0; i < params.GetCount(); ++i) names.push_back(params.Items(i)->GetName());
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(position, c.endPosition) << c.what;
    EXPECT_EQ(line, c.endLine) << c.what;
    EXPECT_EQ(column, c.endColumn) << c.what;
    EXPECT_EQ(statement.Line, 1) << c.what;
  }
}

TEST(ZDBParamsTest, ParseSQLContinuesWhereTheLastStatementEnded) {
  const String text = "delete from t;\n  insert into t values (:v);";
  TZDBParams params;
  Integer position = 1, line = 1, column = 1;
  TZDBSQLStatement first, second;
  params.ParseSQL(text, position, line, column, true, first);
  EXPECT_EQ(first.Text, "delete from t\n  ");
  // Positions count from 1, hence the subtraction. The first call consumed "delete from t;", the
  // line break and two blanks, 17 characters, and stopped at 18.
  EXPECT_EQ(text[size_t(position - 1)], 'i');
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 3);
  params.ParseSQL(text, position, line, column, false, second);
  EXPECT_EQ(second.Text, "insert into t values (?)");
  EXPECT_EQ(second.Line, 2);
  EXPECT_EQ(second.Column, 3);
  EXPECT_EQ(line, 2);
  // From the "i" to the end are 26 characters, the closing semicolon included, and the statement
  // began in column 3, so the column ends at 29.
  EXPECT_EQ(column, Integer(text.size() - text.find('i')) + 3);
  EXPECT_EQ(params.GetCount(), 0);  // without create nothing is added
}

}  // namespace
