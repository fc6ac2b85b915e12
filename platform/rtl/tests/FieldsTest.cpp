/*
 * Checks the field classes against a dataset with columns of many types. Values are set through
 * fields during an append, posted, and then compared both as raw bytes of the stored row and as
 * read back through the fields. Other tests cover null, text conversion, refused values,
 * validation, blobs and which changes an open dataset allows. The last test calls the date
 * conversions directly, without a dataset.
 */
#include "platform/rtl/Fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "MemDataSet.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"

namespace {

// Turns pairs of digits into bytes, so "feff" gives FE, FF. A single digit left at the end is
// ignored.
std::vector<Byte> Hex(const char* Text) {
  std::vector<Byte> out;
  for (const char* p = Text; p[0] && p[1]; p += 2) out.push_back(static_cast<Byte>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

class FieldsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<TComponent>(nullptr);
    ds = new TMemDataSet(owner.get());
    // The third value, where present, is the size. Opening right away creates a default field for
    // each column, as no persistent fields exist.
    ds->Columns = {{"S", ftString, 5},   {"W", ftWideString, 4}, {"SI", ftSmallint}, {"I", ftInteger},
                   {"WD", ftWord},        {"LI", ftLargeint},     {"B", ftBoolean},   {"F", ftFloat},
                   {"C", ftCurrency},     {"BC", ftBCD, 4},       {"D", ftDate},      {"T", ftTime},
                   {"DT", ftDateTime},    {"BY", ftBytes, 3},     {"VB", ftVarBytes, 4}, {"G", ftGuid, 38},
                   {"M", ftMemo},         {"FC", ftFixedChar, 4}};
    ds->Open();
  }
  TField* F(const char* Name) { return ds->FieldByName(Name); }
  // The stored bytes of a column of the first row, without its not-null byte.
  std::vector<Byte> Stored(const char* Name, size_t Count) {
    // Reads row 0 only, so the value must have been posted to the first row.
    const std::vector<Byte>& row = ds->StoredRow(0);
    const size_t at = static_cast<size_t>(ds->ColumnOffset(Name));
    // The column starts with its not-null byte and the value follows at at + 1. An EXPECT is used
    // because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(row[at], 1) << Name << " is stored as null";
    return std::vector<Byte>(row.begin() + static_cast<std::ptrdiff_t>(at + 1),
                             row.begin() + static_cast<std::ptrdiff_t>(at + 1 + Count));
  }

  std::unique_ptr<TComponent> owner;
  TMemDataSet* ds = nullptr;
};

TEST_F(FieldsFixture, DefaultFieldsHaveTheClassAndSizeOfTheirType) {
  EXPECT_NE(dynamic_cast<TWideStringField*>(F("W")), nullptr);
  EXPECT_NE(dynamic_cast<TCurrencyField*>(F("C")), nullptr);
  EXPECT_NE(dynamic_cast<TMemoField*>(F("M")), nullptr);
  EXPECT_NE(dynamic_cast<TGuidField*>(F("G")), nullptr);
  EXPECT_TRUE(static_cast<TStringField*>(F("FC"))->GetFixedChar());
  // Sizes include overhead: S is 5 + 1 for the terminator, W is (4 + 1) * 2, VB is a two-byte
  // length plus 4. The memo has 0 because its data is not held in the record.
  struct Case { const char* Name; Integer DataSize; } cases[] = {
      {"S", 6}, {"W", 10}, {"SI", 2}, {"I", 4}, {"WD", 2}, {"LI", 8}, {"B", 2}, {"F", 8}, {"C", 8}, {"BC", 34},
      {"D", 4}, {"T", 4}, {"DT", 8}, {"BY", 3}, {"VB", 6}, {"G", 39}, {"M", 0}};
  for (const Case& c : cases) EXPECT_EQ(F(c.Name)->GetDataSize(), c.DataSize) << c.Name;
}

TEST_F(FieldsFixture, ValuesAreStoredInTheEngineRecordForm) {
  TBcd bcd;
  // 123400 with four decimals is 12.34, the value that the BC case sets from text, so these bytes
  // are what it must store.
  ASSERT_TRUE(TryCurrencyToBcd(Currency::FromScaled(123400), bcd, 32, 4));
  std::vector<Byte> bcdBytes(BcdSize);
  BcdToBytes(bcd, bcdBytes.data());

  struct Case {
    const char* Name;
    std::function<void(TField*)> Set;
    // What the record must hold after the post, lowest byte first for numbers. Text and bytes too
    // long for the column are cut: "abcdefg" is kept as "abcde" and a terminator.
    std::vector<Byte> Bytes;
    std::function<void(TField*)> Check;
  };
  // In W the byte 80 is the euro sign, stored as 20AC. C holds 22500 / 10000 = 2.25 as a double. D
  // is a day count in which 1899-12-30 is 693594, or 0A955A. T is milliseconds since midnight,
  // 43200500 for half a second past noon. DT is the milliseconds of that day count as a double. VB
  // puts the length 2 before its data and fills up with zeros. FC keeps its trailing spaces.
  const Case cases[] = {
      {"S", [](TField* f) { f->SetAsString("abcdefg"); }, Hex("616263646500"),
       [](TField* f) { EXPECT_EQ(f->GetAsString(), "abcde"); }},
      {"W", [](TField* f) { f->SetAsString("a\x80"); }, Hex("6100ac2000000000"),
       [](TField* f) { EXPECT_EQ(f->GetAsString(), "a\x80"); }},
      {"SI", [](TField* f) { f->SetAsInteger(-2); }, Hex("feff"), [](TField* f) { EXPECT_EQ(f->GetAsInteger(), -2); }},
      {"I", [](TField* f) { f->SetAsInteger(0x01020304); }, Hex("04030201"),
       [](TField* f) { EXPECT_EQ(f->GetAsInteger(), 0x01020304); }},
      {"WD", [](TField* f) { f->SetAsInteger(65535); }, Hex("ffff"), [](TField* f) { EXPECT_EQ(f->GetAsInteger(), 65535); }},
      {"LI", [](TField* f) { f->SetAsLargeInt(0x0102030405060708); }, Hex("0807060504030201"),
       [](TField* f) { EXPECT_EQ(f->GetAsLargeInt(), 0x0102030405060708); }},
      {"B", [](TField* f) { f->SetAsBoolean(true); }, Hex("0100"), [](TField* f) { EXPECT_TRUE(f->GetAsBoolean()); }},
      {"F", [](TField* f) { f->SetAsFloat(1.5); }, Hex("000000000000f83f"),
       [](TField* f) { EXPECT_EQ(f->GetAsFloat(), 1.5); }},
      {"C", [](TField* f) { f->SetAsCurrency(Currency::FromScaled(22500)); }, Hex("0000000000000240"),
       [](TField* f) { EXPECT_EQ(f->GetAsCurrency().Scaled, 22500); }},
      {"BC", [](TField* f) { f->SetAsString("12.34"); }, bcdBytes,
       [](TField* f) { EXPECT_EQ(f->GetAsCurrency().Scaled, 123400); }},
      {"D", [](TField* f) { f->SetAsDateTime(EncodeDate(1899, 12, 30)); }, Hex("5a950a00"),
       [](TField* f) { EXPECT_EQ(f->GetAsDateTime(), 0.0); }},
      {"T", [](TField* f) { f->SetAsDateTime(EncodeTime(12, 0, 0, 500)); }, Hex("f42f9302"),
       [](TField* f) { EXPECT_EQ(f->GetAsDateTime(), EncodeTime(12, 0, 0, 500)); }},
      {"DT", [](TField* f) { f->SetAsDateTime(0.5); }, Hex("0000c3cd5e40cb42"),
       [](TField* f) { EXPECT_EQ(f->GetAsDateTime(), 0.5); }},
      {"BY", [](TField* f) { f->SetAsBytes({1, 2, 3, 4}); }, Hex("010203"),
       [](TField* f) { EXPECT_EQ(f->GetAsBytes(), (std::vector<Byte>{1, 2, 3})); }},
      {"VB", [](TField* f) { f->SetAsBytes({9, 8}); }, Hex("020009080000"),
       [](TField* f) { EXPECT_EQ(f->GetAsBytes(), (std::vector<Byte>{9, 8})); }},
      {"FC", [](TField* f) { f->SetAsString("ab  "); }, Hex("6162202000"),
       [](TField* f) { EXPECT_EQ(f->GetAsString(), "ab  "); }},
  };
  // All cases share one row, so a field that wrote outside its own column would also damage a
  // neighbour's bytes.
  ds->Append();
  for (const Case& c : cases) c.Set(F(c.Name));
  ds->Post();
  for (const Case& c : cases) {
    EXPECT_EQ(Stored(c.Name, c.Bytes.size()), c.Bytes) << c.Name;
    c.Check(F(c.Name));
  }
  EXPECT_EQ(bcdBytes[0], 32);  // precision
  EXPECT_EQ(bcdBytes[1], 4);   // decimals
}

TEST_F(FieldsFixture, DatesKeepTheirDayNumbersBeforeAndAfterTheEpoch) {
  ds->Append();
  F("D")->SetAsDateTime(EncodeDate(1, 1, 1));
  F("DT")->SetAsDateTime(-1.25);  // 1899-12-29 06:00
  ds->Post();
  // 0001-01-01 is day -693593, and adding 693594 gives the stored 1.
  EXPECT_EQ(Stored("D", 4), Hex("01000000"));
  EXPECT_EQ(F("DT")->GetAsDateTime(), -1.25);
  EXPECT_EQ(F("D")->GetAsDateTime(), EncodeDate(1, 1, 1));
}

TEST_F(FieldsFixture, ClearedValuesAreNull) {
  ds->Append();
  F("I")->SetAsInteger(5);
  // Clear must undo a value set earlier in the same edit.
  F("I")->Clear();
  F("S")->SetAsVariant(TVariant::Null());
  ds->Post();
  EXPECT_TRUE(F("I")->IsNull());
  EXPECT_TRUE(F("S")->GetAsVariant().IsNull());
  EXPECT_EQ(F("I")->GetAsString(), "");
  // For a null the not-null byte at the column's offset is 0.
  EXPECT_EQ(ds->StoredRow(0)[static_cast<size_t>(ds->ColumnOffset("I"))], 0);
}

TEST_F(FieldsFixture, TextConversionsAndTheirRefusals) {
  ds->Append();
  // The start of a word is enough and case does not matter, so "f" is taken as "False".
  F("B")->SetAsString("f");
  EXPECT_EQ(F("B")->GetAsString(), "False");
  // The text for true comes first, then the one for false.
  static_cast<TBooleanField*>(F("B"))->SetDisplayValues("Sí;No");
  F("B")->SetAsString("S");
  EXPECT_EQ(F("B")->GetAsString(), "Sí");
  EXPECT_THROW(F("B")->SetAsString("maybe"), EDatabaseError);
  EXPECT_THROW(F("I")->SetAsString("12x"), EDatabaseError);
  // A small integer ends at 32767, and the word type below has no negative values.
  EXPECT_THROW(F("SI")->SetAsInteger(40000), EDatabaseError);
  EXPECT_THROW(F("WD")->SetAsInteger(-1), EDatabaseError);
  EXPECT_THROW(F("F")->SetAsString("one"), EDatabaseError);
  // Values that do not fit are refused, not wrapped.
  EXPECT_THROW(F("I")->SetAsFloat(1e300), EDatabaseError);
  EXPECT_THROW(F("BC")->SetAsFloat(1e300), EDatabaseError);
  EXPECT_THROW(F("D")->SetAsDateTime(1e9), EDatabaseError);
  // A float field can hold this value. Only reading it as an integer or a currency fails.
  F("F")->SetAsFloat(1e300);
  EXPECT_THROW(F("F")->GetAsInteger(), EDatabaseError);
  EXPECT_THROW(F("F")->GetAsCurrency(), EDatabaseError);
  // Currency keeps four decimals in 64 bits, so this value times 10000 would not fit.
  F("LI")->SetAsLargeInt(INT64_MAX);
  EXPECT_THROW(F("LI")->GetAsCurrency(), EDatabaseError);

  F("F")->SetAsFloat(1234.5);
  static_cast<TFloatField*>(F("F"))->SetDisplayFormat("0.00");
  EXPECT_EQ(F("F")->GetDisplayText(), "1234.50");
  // Without an edit format, the text for editing uses the display format. Once "0" is set, 1234.5
  // is rounded to 1235.
  EXPECT_EQ(F("F")->GetText(), "1234.50");
  static_cast<TFloatField*>(F("F"))->SetEditFormat("0");
  EXPECT_EQ(F("F")->GetText(), "1235");
  F("D")->SetAsDateTime(EncodeDate(2020, 2, 29));
  static_cast<TDateTimeField*>(F("D"))->SetDisplayFormat("yyyy-mm-dd");
  EXPECT_EQ(F("D")->GetDisplayText(), "2020-02-29");

  F("S")->OnGetText = [](TField* f, String& Text, bool Display) { Text = Display ? "<" + f->GetAsString() + ">" : f->GetAsString(); };
  // Stores through SetAsString, which does not run this handler again: "hi" gets a single "!".
  F("S")->OnSetText = [](TField* f, const String& Text) { f->SetAsString(Text + "!"); };
  F("S")->SetText("hi");
  EXPECT_EQ(F("S")->GetAsString(), "hi!");
  EXPECT_EQ(F("S")->GetDisplayText(), "<hi!>");
  // None of these values is ever posted.
  ds->Cancel();
}

TEST_F(FieldsFixture, OnValidateSeesTheNewValueAndCanRefuseIt) {
  ds->AppendRecord({TVariant("old")});
  String seen;
  F("S")->OnValidate = [&](TField* f) {
    // During validation the field already reads as the new value. If the handler throws, the
    // earlier value "good" is back.
    seen = f->GetAsString();
    if (seen == "bad") throw EDatabaseError("refused");
  };
  ds->Edit();
  F("S")->SetAsString("good");
  EXPECT_EQ(seen, "good");
  EXPECT_THROW(F("S")->SetAsString("bad"), EDatabaseError);
  EXPECT_EQ(F("S")->GetAsString(), "good");
  ds->Post();
}

TEST_F(FieldsFixture, MemoWritesThroughABlobStreamAndMarksTheField) {
  auto* memo = static_cast<TBlobField*>(F("M"));
  ds->Append();
  EXPECT_TRUE(memo->IsNull());
  memo->SetAsString("some notes");
  EXPECT_TRUE(memo->GetModified());
  EXPECT_FALSE(memo->IsNull());
  // Capitals mean that the memo has content. A null one shows "(memo)", as checked at the end.
  EXPECT_EQ(memo->GetDisplayText(), "(MEMO)");
  ds->Post();
  // Posting clears the modified mark but keeps the text.
  EXPECT_FALSE(memo->GetModified());
  EXPECT_EQ(memo->GetAsString(), "some notes");
  EXPECT_EQ(memo->GetBlobSize(), 10);

  TStringStream out;
  memo->SaveToStream(&out);
  EXPECT_EQ(out.DataString(), "some notes");
  EXPECT_THROW(memo->SetAsString("x"), EDatabaseError) << "written in browse state";
  ds->Edit();
  memo->Clear();
  ds->Post();
  EXPECT_TRUE(memo->IsNull());
  EXPECT_EQ(memo->GetDisplayText(), "(memo)");
}

TEST_F(FieldsFixture, FieldsRefuseChangesOfAnOpenDataset) {
  auto* extra = new TIntegerField(owner.get());
  extra->SetFieldName("X");
  // Fields can be added or resized only while the dataset is closed.
  EXPECT_THROW(extra->SetDataSet(ds), EDatabaseError);
  EXPECT_THROW(F("S")->SetSize(9), EDatabaseError);
  ds->Close();
  EXPECT_EQ(ds->GetFieldCount(), 0) << "default fields go with the cursor";
  extra->SetDataSet(ds);
  auto* twin = new TIntegerField(owner.get());
  // Names are compared without regard to case, so "x" clashes with "X".
  twin->SetFieldName("x");
  EXPECT_THROW(twin->SetDataSet(ds), EDatabaseError) << "duplicate name";
  EXPECT_THROW(twin->SetSize(4), EDatabaseError) << "integers have no size";
}

TEST(NativeDates, ConversionsAtTheEdges) {
  // Eight bytes hold the largest form, that of ftDateTime.
  Byte buf[8];
  DateTimeToNative(ftDate, 0.0, buf);
  // Three bytes are enough, as 693594 is below 2^24.
  EXPECT_EQ(buf[0] | (buf[1] << 8) | (buf[2] << 16), 693594);
  DateTimeToNative(ftTime, 0.75, buf);
  EXPECT_EQ(NativeToDateTime(ftTime, buf), 0.75);
  // The values include a time with a part of a millisecond and the first day of year 1.
  for (double v : {0.0, 1.5, -1.25, 45000.123456, -693593.0}) {
    DateTimeToNative(ftDateTime, v, buf);
    // The tolerance of 1e-8 day is a little under one millisecond, which leaves room for rounding
    // to whole milliseconds.
    EXPECT_NEAR(NativeToDateTime(ftDateTime, buf), v, 1e-8) << v;
  }
}

}  // namespace
