/*
 * Checks the rules that depend on a field's type number: stored size, size limit, index key bytes,
 * default-value text and the fixed descriptor image. The tests build a descriptor with the local
 * Field helper, which also derives the stored size, and most key checks go through KeyOf, which
 * encodes one value into a guarded buffer. Keys must compare bytewise in the order of their
 * values. The descriptor tests write an image, look at fixed offsets and read it back, so a
 * failure there means the stored layout has moved.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/Bcd.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/text/ValueText.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Here the subtype comes before the size, unlike the shared helper of the same name. The stored
// size has to be derived last, because it depends on type, subtype and size together.
TFieldDesc Field(Byte type, Byte subType = 0, Word size = 0) {
  TFieldDesc f;
  f.DataType = type;
  f.SubType = subType;
  f.Size = size;
  SetFieldPhysicalSize(f);
  return f;
}

// Key bytes (without the not-null byte) of a value.
std::vector<Byte> KeyOf(const TFieldDesc& f, Byte* value, Cardinal locale = 0, bool upper = false) {
  // A flag byte, the key itself and four guard bytes. A 20-character string has a key of 21 bytes,
  // so the buffer takes 26. The 0xEE filler shows where the encoder wrote nothing.
  std::vector<Byte> key(1 + static_cast<size_t>(FieldKeySize(f)) + 4, 0xEE);
  key[0] = 1;
  FieldValueToKey(f, value, key.data(), locale, upper);
  EXPECT_EQ(key[0], 1);  // the caller's
  EXPECT_EQ(key[key.size() - 1], 0xEE);
  // Drops the flag and the guards. Bytes past a short string's terminator are still 0xEE here, so
  // such keys can't be compared with a zero-padded buffer.
  return std::vector<Byte>(key.begin() + 1, key.end() - 4);
}

}  // namespace

TEST(FieldTypes, StoredSizes) {
  // Strings store one byte more than their size (20 gives 21), and subtype 32 takes two bytes a
  // character plus one (10 gives 21). Type 8 takes 34 bytes whatever size is declared, while types
  // 9, 15 and 99 take the declared size.
  struct Case { Byte type, subType; Word size; Word stored; };
  const Case cases[] = {{1, 0, 20, 21},  {1, 32, 10, 21}, {1, 31, 5, 6},  {8, 0, 5, 34}, {8, 0, 0, 34},
                        {2, 0, 0, 4},    {6, 29, 0, 4},   {10, 0, 0, 4},  {3, 22, 0, 8}, {7, 21, 0, 8},
                        {11, 0, 0, 8},   {18, 0, 0, 8},   {4, 0, 0, 2},   {5, 0, 0, 2},  {12, 0, 0, 2},
                        {9, 0, 16, 16},  {15, 0, 100, 100}, {99, 0, 7, 7}};
  for (const Case& c : cases) EXPECT_EQ(Field(c.type, c.subType, c.size).PhysicalSize, c.stored) << int(c.type);
  TFieldDesc bcd = Field(8, 0, 0);
  bcd.Decimals = 3;
  CopyFieldDecimals(bcd);
  EXPECT_EQ(bcd.PhysicalDecimals, 3);
  // The key is much shorter than the 34 stored bytes, because this type is keyed in its 8-byte
  // currency form.
  EXPECT_EQ(FieldKeySize(bcd), 8);
  EXPECT_EQ(FieldKeySize(Field(1, 0, 20)), 21);
}

TEST(FieldTypes, MaxFieldSizeForType) {
  struct Case { Integer type, subType, max; };
  // Subtype 32 is limited to 256 characters, since 2 * 256 + 1 gives the same 513 as the plain
  // string limit. Type 13 yields 0.
  const Case cases[] = {{1, 0, 513}, {1, 32, 256}, {1, 50, 39}, {1, 31, 513}, {3, 0, 513}, {9, 0, 513},
                        {15, 0, 513}, {2, 0, 4},  {6, 0, 4},   {10, 0, 4},   {4, 0, 2},   {5, 0, 2},
                        {12, 0, 2},  {7, 0, 8},   {11, 0, 8},  {18, 0, 8},   {8, 0, 34},  {13, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(MaxFieldSizeForType(c.type, c.subType), c.max) << c.type << "/" << c.subType;
}

TEST(FieldTypes, NumericKeysSortAsTheirValues) {
  // Each row holds values in ascending order; their keys must ascend bytewise.
  const TFieldDesc integer = Field(6), smallInt = Field(5), word = Field(12), large = Field(18), flt = Field(7);
  auto i32 = [](Integer v) { std::vector<Byte> b(4); StoreI32(b.data(), v); return b; };
  auto i16 = [](SmallInt v) { std::vector<Byte> b(2); StoreI16(b.data(), v); return b; };
  auto u16 = [](Word v) { std::vector<Byte> b(2); StoreU16(b.data(), v); return b; };
  auto i64 = [](Int64 v) { std::vector<Byte> b(8); StoreI64(b.data(), v); return b; };
  auto f64 = [](double v) { std::vector<Byte> b(8); StoreDouble(b.data(), v); return b; };
  // Vectors of bytes compare lexicographically as unsigned values, which is the order an index
  // needs. The raw stored bytes would fail this: a negative integer has its top bit set and would
  // sort after the positive ones.
  struct Row { const TFieldDesc* field; std::vector<std::vector<Byte>> values; };
  const Row rows[] = {
      {&integer, {i32(-2147483647 - 1), i32(-5), i32(0), i32(3), i32(2147483647)}},
      {&smallInt, {i16(-32768), i16(-1), i16(0), i16(32767)}},
      {&word, {u16(0), u16(1), u16(65535)}},
      {&large, {i64(INT64_MIN), i64(-1), i64(0), i64(INT64_MAX)}},
      {&flt, {f64(-1e300), f64(-1.5), f64(-1.0), f64(0.0), f64(2.5), f64(1e300)}},
  };
  for (const Row& row : rows)
    for (size_t i = 1; i < row.values.size(); ++i) {
      std::vector<Byte> a = row.values[i - 1], b = row.values[i];
      EXPECT_LT(KeyOf(*row.field, a.data()), KeyOf(*row.field, b.data())) << int(row.field->DataType) << " " << i;
    }
  // The two zeros differ in their sign bit but are equal as numbers, so they need one key;
  // otherwise a search for one would miss the other.
  std::vector<Byte> negZero = f64(-0.0), zero = f64(0.0);
  EXPECT_EQ(KeyOf(flt, negZero.data()), KeyOf(flt, zero.data()));
}

TEST(FieldTypes, BcdStringAndRawKeys) {
  const TFieldDesc bcdField = Field(8);
  Byte value[BcdSize];
  TBcd bcd;
  // Currency counts ten-thousandths, so the scaled 15000 is 1.5. The decimal field's key must
  // equal the key made directly from that currency value.
  ASSERT_TRUE(CurrencyToBcd(2, bcd, Currency::FromScaled(15000)));
  BcdToBytes(bcd, value);
  Byte expected[8];
  CurrencyToKey(Currency::FromScaled(15000), expected);
  EXPECT_EQ(KeyOf(bcdField, value), std::vector<Byte>(expected, expected + 8));
  // Malformed stored bytes get the key of a default Currency.
  Byte malformed[BcdSize] = {4, 0, 0xFF};
  CurrencyToKey(Currency(), expected);
  EXPECT_EQ(KeyOf(bcdField, malformed), std::vector<Byte>(expected, expected + 8));

  // Beyond the currency range a value keys at the nearer limit, so that order holds.
  const auto bcdKey = [&](const char* text) {
    TBcd b;
    EXPECT_TRUE(TryStrToBcd(text, b)) << text;
    Byte v[BcdSize];
    BcdToBytes(b, v);
    return KeyOf(bcdField, v);
  };
  // Neighbours may tie, hence the non-strict comparison: 922337203685477.5808 is one step above
  // the currency maximum and gets the same key as 922337203685477.5807. The two strict checks
  // after the loop show that out-of-range values still sort beyond ordinary ones.
  const char* ordered[] = {"-1000000000000000000000000000000", "-922337203685477.5808", "-5", "0", "7.25", "922337203685477.5807",
                           "922337203685477.5808", "99999999999999999999999"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i)
    EXPECT_LE(bcdKey(ordered[i]), bcdKey(ordered[i + 1])) << ordered[i] << " / " << ordered[i + 1];
  EXPECT_LT(bcdKey("7.25"), bcdKey("99999999999999999999999"));
  EXPECT_LT(bcdKey("-99999999999999999999999"), bcdKey("-5"));

  // A string is copied with its terminator; the rest of its part stays as the caller left it.
  const TFieldDesc str = Field(1, 0, 10);
  Byte text[11] = {};
  std::memcpy(text, "abc\xe9", 4);
  // Starting from zeros, five bytes can be compared below: four characters and the terminator.
  std::vector<Byte> key(1 + 11, 0);
  FieldValueToKey(str, text, key.data(), 0, true);
  EXPECT_EQ(std::memcmp(text, "ABC\xc9", 5), 0);  // upper-cased where it lies
  EXPECT_EQ(std::memcmp(key.data() + 1, "ABC\xc9", 5), 0);
  Byte lower[11] = {};
  std::memcpy(lower, "abc", 3);
  EXPECT_EQ(KeyOf(str, lower, 0, false)[0], 'a');
  // A value with no terminator within its stored size is cut there.
  Byte full[11];
  std::memset(full, 'x', sizeof full);
  const std::vector<Byte> fullKey = KeyOf(str, full);
  EXPECT_EQ(fullKey, std::vector<Byte>(11, 'x'));

  const TFieldDesc bytes = Field(9, 0, 3);
  Byte raw[3] = {9, 8, 7};
  EXPECT_EQ(KeyOf(bytes, raw), std::vector<Byte>({9, 8, 7}));
}

TEST(FieldTypes, DefaultValues) {
  // Keywords match in any case, but must suit the type: type 10 takes CURRENT_TIME, type 2 refuses
  // it, and type 11 takes all three. Integers are held to their range, so 65535 passes for type 12
  // and 65536 does not.
  struct Case { const char* text; Integer type; bool valid; };
  const Case cases[] = {
      {"65536", 12, false},         {"-1", 12, false},          {"65535", 12, true},
      {"current_date", 11, true},   {"Current_Timestamp", 11, true}, {"CURRENT_TIME", 11, true},
      {"2024-01-05 10:00", 11, true}, {"22:00", 11, true},      {"tomorrow", 11, false}, {"10:00 PM", 11, false},  // a blank splits date from time
      {"x", 3, false},              {"", 3, true},              {"", 6, true},
      {"2024-01-05", 2, true},      {"2024/01/05", 2, false},   {"CURRENT_DATE", 2, true},
      {"CURRENT_TIME", 2, false},   {"CURRENT_TIME", 10, true}, {"25:00", 10, false},
      {"true", 4, true},            {"yes", 4, false},          {"1.5", 7, true},
      {"1,5", 7, false},            {"1.5", 8, true},           {"-32769", 5, false},
      {"2147483647", 6, true},      {"2147483648", 6, false},   {"-9223372036854775808", 18, true},
      {"anything", 1, true},        {"anything", 9, true},      {"anything", 15, true},
      {"anything", 99, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDefaultValue(c.text, c.type), c.valid) << c.text << "/" << c.type;
}

TEST(FieldTypes, DescriptorLayout) {
  TFieldDesc d = Field(1, 31, 20);
  d.FieldNo = -2;
  d.FieldName = "Name";
  d.Description = String(150, 'd');  // cut to its slot
  d.Offset = 0x1234;
  d.Required = true;
  d.CharCase = 2;
  d.DefaultValue = "abc";
  d.Expression = 0xA1B2C3D4;
  d.OriginDatabase = "db";
  Byte b[FieldDescSize];
  // The filler makes unwritten bytes visible; the zero expected at offset 767 must come from
  // WriteFieldDesc.
  std::memset(b, 0xCC, sizeof b);
  WriteFieldDesc(d, b);
  EXPECT_EQ(LoadI16(b), -2);
  // Text slots are a length byte followed by the characters. The name has 60 characters from
  // offset 3, so the description's length falls at 63 and its 100 characters end just before the
  // type at 164.
  EXPECT_EQ(b[2], 4);
  EXPECT_EQ(std::memcmp(b + 3, "Name", 4), 0);
  EXPECT_EQ(b[63], 100);
  EXPECT_EQ(b[164], 1);
  EXPECT_EQ(b[165], 31);
  EXPECT_EQ(LoadU16(b + 166), 20);
  EXPECT_EQ(LoadU16(b + 169), 21);
  EXPECT_EQ(b[172], 0x34);
  EXPECT_EQ(b[173], 0x12);
  EXPECT_EQ(b[378], 3);
  EXPECT_EQ(LoadU32(b + 481), 0xA1B2C3D4u);
  EXPECT_EQ(b[767], 0);
  const TFieldDesc r = ReadFieldDesc(b);
  EXPECT_EQ(r.FieldName, "Name");
  EXPECT_EQ(r.Description, String(100, 'd'));
  EXPECT_EQ(r.PhysicalSize, 21);
  EXPECT_EQ(r.Offset, 0x1234);
  EXPECT_TRUE(r.Required);
  EXPECT_EQ(r.DefaultValue, "abc");
  EXPECT_EQ(r.OriginDatabase, "db");
  b[2] = 255;  // a corrupt length never reads past its slot
  EXPECT_EQ(ReadFieldDesc(b).FieldName.size(), 60u);
}

TEST(FieldTypes, HiddenFlagIsOneByteAndImagesRoundTrip) {
  TFieldDesc d = Field(1, 0, 30);
  d.FieldNo = 3;
  d.FieldName = "Amount";
  d.MinValue = "a";
  d.OriginName = "t.Amount";
  Byte plain[FieldDescSize];
  // The buffer is not initialised, so comparing whole images relies on WriteFieldDesc setting all
  // the bytes, including unused slot space.
  WriteFieldDesc(d, plain);
  Byte again[FieldDescSize];
  WriteFieldDesc(ReadFieldDesc(plain), again);
  EXPECT_EQ(std::memcmp(plain, again, FieldDescSize), 0);
  EXPECT_FALSE(ReadFieldDesc(plain).Excluded);

  d.Excluded = true;
  Byte hidden[FieldDescSize];
  WriteFieldDesc(d, hidden);
  // The flag has a byte of its own, directly after the four-byte Expression at 481, so setting it
  // must leave the other bytes as they were.
  for (int i = 0; i < FieldDescSize; ++i) {
    if (i != 485) {
      EXPECT_EQ(hidden[i], plain[i]) << i;
    }
  }
  EXPECT_EQ(hidden[485], 1);
  EXPECT_TRUE(ReadFieldDesc(hidden).Excluded);
}
