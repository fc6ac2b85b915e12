/*
 * Checks how records become index keys and how those keys compare. Most tests add fields to the
 * table, select an index into the key routines, build keys from records and then look at the bytes
 * or at the sign CompareKeys returns. Expected bytes are written out by hand or made with the
 * single-value conversions, so the whole-key path is measured against something separate. The
 * later tests cover partial lengths, padding, lowest and highest keys, text index keys, matching
 * against a current record, physical order and rejected index descriptions.
 */
#include "engine/cursor/Keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/storage/KeyEncoding.h"
#include "engine/cursor/tests/KeyTestTable.h"

namespace {

constexpr Cardinal English = 0x0409;

using Key = std::vector<Byte>;

// Returns the whole buffer, prefilled with 0xCC, so a test can tell bytes that BuildKey wrote from
// bytes past the key size that it must not touch.
Key KeyOf(const TDataCursorKeys& keys, const std::vector<Byte>& record) {
  Key k(KeyBufferSize, 0xCC);
  keys.BuildKey(record.data(), k.data());
  return k;
}

// GoogleTest makes a new fixture object for each test, so no fields or selected index carry over.
// The table is declared before keys and therefore outlives it, which matters because a selected
// index holds pointers to field descriptors.
class KeysTest : public ::testing::Test {
 protected:
  TKeyTestTable table;
  TTestCursorKeys keys;
};

TEST_F(KeysTest, BuildKeyLaysOutFieldsAndRecordId) {
  const SmallInt id = table.AddField(FIELD_TYPE_INTEGER);
  const SmallInt name = table.AddField(FIELD_TYPE_STRING, 5);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({id, name}, false)));
  // The integer takes 1 + 4 bytes, the string of size 5 takes 1 + 6, and the RecordID of a
  // non-unique index takes 4 without a not-null byte, 16 in all.
  EXPECT_EQ(keys.GetKeySize(), 5 + 7 + 4);
  EXPECT_EQ(keys.GetKeyFieldOffset(1), 5);
  EXPECT_EQ(keys.GetKeyFieldSize(1), 6);

  auto r = table.NewRecord(7);
  table.SetInteger(r, id, 5);
  table.SetString(r, name, "abc");
  const Key k = KeyOf(keys, r);
  // Integers are stored high byte first with the sign bit flipped, so 5 becomes 80 00 00 05 and a
  // plain byte comparison gives number order. The text is filled up with zeros to its 6 bytes.
  const Key expected = {1, 0x80, 0, 0, 5, 1, 'a', 'b', 'c', 0, 0, 0, 0x80, 0, 0, 7};
  EXPECT_EQ(Key(k.begin(), k.begin() + 16), expected);
  EXPECT_EQ(k[16], 0xCC) << "bytes past the key size are left alone";

  // A NULL field and an empty text both leave a zero not-null byte and zero value bytes.
  table.SetNull(r, id);
  // Sets the not-null byte in the record, yet the key part must still come out as all zeros, the
  // same as for NULL. The 12 bytes checked below are both field parts, 5 + 7, without the
  // RecordID.
  table.SetString(r, name, "");
  const Key n = KeyOf(keys, r);
  EXPECT_EQ(Key(n.begin(), n.begin() + 12), Key(12, 0));
}

TEST_F(KeysTest, SystemFieldsAndBcdKeys) {
  const SmallInt amount = table.AddField(FIELD_TYPE_BCD, 10);
  // The primary index of a table without one: unique on RecordID.
  ASSERT_TRUE(table.Select(keys, 0, DefaultPrimaryIndexDesc()));
  EXPECT_EQ(keys.GetKeySize(), 5);
  auto r = table.NewRecord(-2);
  // Filling with 1 sets the not-null byte; the conversion then overwrites the other four bytes.
  // Here the RecordID is an indexed field, so it has a flag that the RecordID ending a non-unique
  // key lacks.
  Key expected(5, 1);
  IntegerToKey(-2, expected.data() + 1);
  const Key primary = KeyOf(keys, r);
  EXPECT_EQ(Key(primary.begin(), primary.begin() + 5), expected);

  // A BCD field keys as 8 bytes of its currency value.
  ASSERT_TRUE(table.Select(keys, 1, table.Index({amount}, true)));
  EXPECT_EQ(keys.GetKeySize(), 9);
  table.SetCurrency(r, amount, -15000);
  Key bcd(9, 1);
  CurrencyToKey(Currency::FromScaled(-15000), bcd.data() + 1);
  const Key k = KeyOf(keys, r);
  EXPECT_EQ(Key(k.begin(), k.begin() + 9), bcd);
}

// Values of each type, in ascending order; the NULL record comes first.
TEST_F(KeysTest, EncodedKeysFollowValueOrder) {
  struct Case {
    Byte type;
    std::vector<std::function<void(std::vector<Byte>&, SmallInt)>> values;
  };
  using R = std::vector<Byte>&;
  // A reference to the fixture's table, not a copy: the setters below look up their field at call
  // time and so see the layout that the loop assigns to the table for each type.
  const TKeyTestTable& t = table;
  const std::vector<Case> cases = {
      {FIELD_TYPE_INTEGER,
       {[&](R r, SmallInt f) { t.SetInteger(r, f, -70000); }, [&](R r, SmallInt f) { t.SetInteger(r, f, -1); },
        [&](R r, SmallInt f) { t.SetInteger(r, f, 0); }, [&](R r, SmallInt f) { t.SetInteger(r, f, 300); }}},
      {FIELD_TYPE_SMALLINT,
       {[&](R r, SmallInt f) { t.SetSmallInt(r, f, -300); }, [&](R r, SmallInt f) { t.SetSmallInt(r, f, 2); }}},
      {FIELD_TYPE_WORD, {[&](R r, SmallInt f) { t.SetWord(r, f, 2); }, [&](R r, SmallInt f) { t.SetWord(r, f, 40000); }}},
      {FIELD_TYPE_FLOAT,
       {[&](R r, SmallInt f) { t.SetFloat(r, f, -1.5); }, [&](R r, SmallInt f) { t.SetFloat(r, f, -1.0); },
        [&](R r, SmallInt f) { t.SetFloat(r, f, 0.0); }, [&](R r, SmallInt f) { t.SetFloat(r, f, 1e-300); },
        [&](R r, SmallInt f) { t.SetFloat(r, f, 2.5); }}},
      {FIELD_TYPE_LARGEINT,
       {[&](R r, SmallInt f) { t.SetLargeInt(r, f, -(Int64(1) << 40)); },
        [&](R r, SmallInt f) { t.SetLargeInt(r, f, 3); }}},
      {FIELD_TYPE_BCD,
       {[&](R r, SmallInt f) { t.SetCurrency(r, f, -25000); }, [&](R r, SmallInt f) { t.SetCurrency(r, f, 1); },
        [&](R r, SmallInt f) { t.SetCurrency(r, f, 990000); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    TKeyTestTable local;
    const SmallInt f = local.AddField(c.type);
    // Replaces the table with one holding a single field of this type, so f is 1 in every case and
    // no earlier field shifts the key.
    table = local;
    for (bool descending : {false, true}) {
      ASSERT_TRUE(table.Select(keys, 1, table.Index({descending ? -f : f}, true)));
      // Starts with the NULL record, so the first pair compared below is NULL against the smallest
      // value.
      std::vector<Key> built{KeyOf(keys, table.NewRecord())};
      for (const auto& set : c.values) {
        auto r = table.NewRecord();
        set(r, f);
        built.push_back(KeyOf(keys, r));
      }
      // Comparing neighbours is enough to show the order of the list. A descending index must turn
      // each result round, the one for NULL included: -1 becomes 1.
      for (size_t i = 0; i + 1 < built.size(); ++i)
        EXPECT_EQ(keys.CompareKeys(built[i].data(), built[i + 1].data(), keys.GetKeySize()), descending ? 1 : -1)
            << "value " << i;
    }
  }
}

// Every number type keys as the value's own conversion, in a key of several fields with NULLs
// between them and the RecordID last.
TEST_F(KeysTest, NumberKeyPartsAreTheirValuesConversions) {
  const Byte types[] = {FIELD_TYPE_INTEGER, FIELD_TYPE_DATE,    FIELD_TYPE_TIME,  FIELD_TYPE_SMALLINT,
                        FIELD_TYPE_WORD,    FIELD_TYPE_BOOLEAN, FIELD_TYPE_LARGEINT, FIELD_TYPE_FLOAT,
                        FIELD_TYPE_TIMESTAMP};
  std::vector<int> fields;
  for (Byte type : types) fields.push_back(table.AddField(type));
  fields.push_back(-1);
  // By hand: Index() reads -1 as field 1 descending.
  TIndexDesc desc;
  // Field numbers go in as they are, so -1 reaches the key routines as the RecordID system field.
  // FieldDescending is left alone.
  for (size_t i = 0; i < fields.size(); ++i) desc.FieldNumbers[i] = SmallInt(fields[i]);
  desc.FieldCount = Byte(fields.size());
  // Starts at 4 for the RecordID that ends the key. It appears twice in this key, once as field -1
  // with a not-null byte and once at the end without one.
  Integer length = 4;
  for (int n : fields) length += FieldKeySize(*table.Field(SmallInt(n))) + 1;
  desc.KeyLength = Word(length);
  ASSERT_TRUE(table.Select(keys, 1, desc));
  // Two passes swap which fields are NULL, so each numbered field is tested both with a value and
  // without one.
  for (bool odd : {false, true}) {
    auto r = table.NewRecord(odd ? -77 : 123456);
    Key expected(size_t(length), 0);
    Integer at = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      const TFieldDesc& f = *table.Field(SmallInt(fields[i]));
      // A system field has no not-null byte in the record, so its value starts at the offset
      // itself; a numbered field's value starts one byte later.
      Byte* slot = r.data() + f.Offset + (f.FieldNo < 0 ? 0 : 1);
      if (f.FieldNo > 0) {
        // The pattern differs by byte and by field, so swapped bytes or a value taken from the
        // wrong field would show. The first field gets 91 98 9F A6, the second starts at 9E.
        for (Word b = 0; b < f.PhysicalSize; ++b) slot[b] = Byte(0x91 + 7 * b + 13 * i);
        // Doubles get real values instead of the pattern, one positive and one negative, so both
        // signs pass through the conversion.
        if (f.DataType == FIELD_TYPE_FLOAT || f.DataType == FIELD_TYPE_TIMESTAMP) StoreDouble(slot, odd ? -2.5 : 1e10);
        // Every other field NULL, its bytes left behind.
        r[f.Offset] = (i % 2 == 0) != odd ? 1 : 0;
      }
      Key value(slot, slot + f.PhysicalSize);
      // A NULL part stays all zero in the expected key although its value bytes in the record are
      // not zero, so a conversion that ignored the flag would fail here.
      if (f.FieldNo < 0 || r[f.Offset] != 0) {
        expected[size_t(at)] = 1;
        FieldValueToKey(f, value.data(), expected.data() + at, 0, false);
      }
      // Advances for NULL fields too, since every part has a fixed width and the ones after it
      // must not move.
      at += FieldKeySize(f) + 1;
    }
    IntegerToKey(odd ? -77 : 123456, expected.data() + at);
    const Key k = KeyOf(keys, r);
    EXPECT_EQ(Key(k.begin(), k.begin() + length), expected) << odd;
  }
}

// Keys of 32-bit integers alone (the RecordID among them) have a shorter road: the same bytes.
TEST_F(KeysTest, IntegerOnlyKeysMatchEachValuesConversion) {
  const SmallInt a = table.AddField(FIELD_TYPE_INTEGER);
  const SmallInt b = table.AddField(FIELD_TYPE_INTEGER);
  struct Case {
    bool unique;
    Integer padding;  // key bytes past the fields
  };
  struct Row {
    bool aNull, bNull;
    Integer va, vb, id;
  };
  // Covers both ends of the 32-bit range, negative numbers, and a NULL in either position, so a
  // NULL first field must not disturb the second.
  const Row rows[] = {{false, false, 5, -7, 123},
                      {false, false, INT32_MIN, INT32_MAX, -77},
                      {true, false, 0, 0, 1},
                      {false, true, -1, 0, INT32_MAX}};
  for (const Case c : {Case{true, 0}, Case{true, 3}, Case{false, 0}}) {
    TIndexDesc desc;
    // The unique key names the RecordID as its third field, 15 bytes in all. The non-unique one
    // has two fields and gets the RecordID added at the end, 14 bytes in all.
    const std::vector<int> fields = c.unique ? std::vector<int>{a, b, -1} : std::vector<int>{a, b};
    for (size_t i = 0; i < fields.size(); ++i) desc.FieldNumbers[i] = SmallInt(fields[i]);
    desc.FieldCount = Byte(fields.size());
    desc.Unique = c.unique;
    const Integer fieldBytes = Integer(fields.size()) * 5;
    // A key length may exceed what the fields need: with a padding of 3 the unique key is 18 bytes
    // long, and the last three are expected to be zero.
    desc.KeyLength = Word(fieldBytes + (c.unique ? 0 : 4) + c.padding);
    ASSERT_TRUE(table.Select(keys, 1, desc));
    for (const Row& row : rows) {
      auto r = table.NewRecord(row.id);
      table.SetInteger(r, a, row.va);
      table.SetInteger(r, b, row.vb);
      if (row.aNull) table.SetNull(r, a);
      if (row.bNull) table.SetNull(r, b);
      Key expected(desc.KeyLength, 0);
      auto put = [&](size_t at, Integer v) {
        expected[at] = 1;
        IntegerToKey(v, expected.data() + at + 1);
      };
      if (!row.aNull) put(0, row.va);
      if (!row.bNull) put(5, row.vb);
      // As a field the RecordID has its not-null byte at 10 and its value from 11; as the ending
      // of a non-unique key its value starts at 10 directly.
      if (c.unique) put(10, row.id);
      else IntegerToKey(row.id, expected.data() + fieldBytes);
      const Key k = KeyOf(keys, r);
      SCOPED_TRACE(testing::Message() << "unique " << c.unique << " padding " << c.padding << " id " << row.id);
      EXPECT_EQ(Key(k.begin(), k.begin() + desc.KeyLength), expected);
      EXPECT_EQ(k[desc.KeyLength], 0xCC) << "bytes past the key size are left alone";
    }
  }
}

TEST_F(KeysTest, NegativeZeroKeysAsZero) {
  const SmallInt f = table.AddField(FIELD_TYPE_FLOAT);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({f}, true)));
  auto a = table.NewRecord(), b = table.NewRecord();
  table.SetFloat(a, f, -0.0);
  table.SetFloat(b, f, 0.0);
  // The two zeros differ in their sign bit but are equal as numbers, so without special care they
  // would get different keys and a search for one would miss the other. Comparing whole buffers
  // works because the unused tail is 0xCC in both.
  EXPECT_EQ(KeyOf(keys, a), KeyOf(keys, b));
}

TEST_F(KeysTest, NonUniqueKeysDifferOnlyByRecordId) {
  const SmallInt f = table.AddField(FIELD_TYPE_INTEGER);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({f}, false)));
  auto a = table.NewRecord(9), b = table.NewRecord(300);
  table.SetInteger(a, f, 4);
  table.SetInteger(b, f, 4);
  const Key ka = KeyOf(keys, a), kb = KeyOf(keys, b);
  EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data(), keys.GetKeySize()), -1);
  EXPECT_EQ(keys.CompareKeys(kb.data(), ka.data(), keys.GetKeySize()), 1);
  // Zero fields and zero characters asks for all fields without the RecordID. At that length two
  // records with the same value compare as equal, which the full key never allows for different
  // RecordIDs.
  const Integer fieldsOnly = keys.GetPartialKeyLength(0, 0);
  EXPECT_EQ(fieldsOnly, 5);
  EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data(), fieldsOnly), 0);
}

TEST_F(KeysTest, StringOrderByLocaleCaseAndDirection) {
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 10);
  auto rec = [&](const String& text) {
    auto r = table.NewRecord();
    table.SetString(r, s, text);
    return r;
  };
  const auto lowerA = rec("a"), upperB = rec("B"), abc = rec("abc"), ABC = rec("ABC");

  struct Case {
    Cardinal locale;
    bool descending, caseInsensitive;
    int aVsB, abcVsABC;
  };
  const Case cases[] = {
      {0, false, false, 1, 1},         // byte order: 'B' < 'a', 'A' < 'a'
      {English, false, false, -1, -1},  // letters first, then lower before upper
      {English, true, false, 1, 1},     // the locale result negated
      {English, false, true, -1, 0},    // upper-cased keys are equal
      {0, false, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.locale << " desc " << c.descending << " ci " << c.caseInsensitive);
    // Locale 0 goes with a null order table and compares by byte value; the English cases need the
    // collation's character order.
    keys.SetKeyLocale(c.locale, c.locale ? TestCharOrder(c.locale) : nullptr);
    ASSERT_TRUE(table.Select(keys, 2, table.Index({c.descending ? -s : s}, true, c.caseInsensitive)));
    const Integer size = keys.GetKeySize();
    // The temporary keys live until the end of the full expression, so the data pointers stay
    // valid during the comparison.
    EXPECT_EQ(keys.CompareKeys(KeyOf(keys, lowerA).data(), KeyOf(keys, upperB).data(), size), c.aVsB);
    EXPECT_EQ(keys.CompareKeys(KeyOf(keys, abc).data(), KeyOf(keys, ABC).data(), size), c.abcVsABC);
    // NULL before every value ascending, after them descending.
    EXPECT_EQ(keys.CompareKeys(KeyOf(keys, table.NewRecord()).data(), KeyOf(keys, lowerA).data(), size),
              c.descending ? 1 : -1);
  }
}

TEST_F(KeysTest, LengthEndingInsideAFieldComparesOnlyThatFar) {
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 10);
  const SmallInt n = table.AddField(FIELD_TYPE_INTEGER);
  auto a = table.NewRecord(), b = table.NewRecord();
  table.SetString(a, s, "abcx");
  table.SetString(b, s, "abcy");
  table.SetInteger(a, n, 1);
  table.SetInteger(b, n, 1);
  for (Cardinal locale : {Cardinal(0), English}) {
    keys.SetKeyLocale(locale, locale ? TestCharOrder(locale) : nullptr);
    ASSERT_TRUE(table.Select(keys, 1, table.Index({s, n}, true)));
    const Key ka = KeyOf(keys, a), kb = KeyOf(keys, b);
    // No whole fields plus three characters of the first one: the not-null byte and "abc" make 4
    // bytes. One byte more reaches 'x' against 'y', and a length of zero finds any two keys equal.
    const Integer threeChars = keys.GetPartialKeyLength(0, 3);
    EXPECT_EQ(threeChars, 4);
    EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data(), threeChars), 0);
    EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data(), threeChars + 1), -1);
    EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data(), 0), 0);
  }
}

TEST_F(KeysTest, PartialKeyLengths) {
  const SmallInt a = table.AddField(FIELD_TYPE_INTEGER);
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 20);
  const SmallInt w = table.AddField(FIELD_TYPE_WORD);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({a, s, w}, false)));
  // The string of size 20 takes 22 bytes, with its not-null byte and one spare byte after the
  // text; the word takes 3.
  EXPECT_EQ(keys.GetKeySize(), 5 + 22 + 3 + 4);
  EXPECT_EQ(keys.GetPartialKeyLength(0, 0), 30);  // all fields, RecordID left out
  EXPECT_EQ(keys.GetPartialKeyLength(3, 0), 30);
  EXPECT_EQ(keys.GetPartialKeyLength(1, 0), 5);
  // One whole field of 5 bytes, then the not-null byte and four characters of the string, make 10.
  EXPECT_EQ(keys.GetPartialKeyLength(1, 4), 10);
  EXPECT_EQ(keys.GetPartialKeyLength(1, 500), 5 + 22);  // never past the field
  EXPECT_EQ(keys.GetPartialKeyLength(2, 0), 27);
}

TEST_F(KeysTest, PadKeyFillsEachFieldByItsDirection) {
  const SmallInt a = table.AddField(FIELD_TYPE_INTEGER);
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 3);
  const SmallInt d = table.AddField(FIELD_TYPE_SMALLINT);
  const Byte* order = TestCharOrder(English);
  keys.SetKeyLocale(English, order);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({a, -s, d}, false)));
  ASSERT_EQ(keys.GetKeySize(), 5 + 5 + 3 + 4);
  // The ends of the order table are the characters that sort first and last under the locale,
  // which need not be the byte values 0 and 255.
  const Byte first = order[0], last = order[255];

  Key low(17, 7), high(17, 7);
  // Keeps the first 3 bytes and fills from there, so padding starts inside the integer at bytes 3
  // and 4. The string covers bytes 5 to 9, the small integer 10 to 12 and the RecordID 13 to 16.
  keys.PadKeyLow(low.data(), 3);
  keys.PadKeyHigh(high.data(), 3);
  // The descending string is filled with the last character in the low key and the first in the
  // high key, not-null byte included, because its order is reversed.
  EXPECT_EQ(low, (Key{7, 7, 7, 0, 0, last, last, last, last, last, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(high, (Key{7, 7, 7, 255, 255, first, first, first, first, first, 255, 255, 255, 255, 255, 255, 255}));

  // Every key with the prefix lies between the two pads.
  auto r = table.NewRecord(12);
  table.SetInteger(r, a, 5);
  table.SetString(r, s, "k");
  table.SetSmallInt(r, d, -4);
  Key k = KeyOf(keys, r);
  Key lo(k.begin(), k.begin() + 17), hi = lo;
  // A length of 5 keeps the whole integer part, so both pads share the value 5 with the key and
  // differ from it only after that.
  keys.PadKeyLow(lo.data(), 5);
  keys.PadKeyHigh(hi.data(), 5);
  EXPECT_EQ(keys.CompareKeys(lo.data(), k.data(), 17), -1);
  EXPECT_EQ(keys.CompareKeys(k.data(), hi.data(), 17), -1);
  EXPECT_EQ(keys.CompareKeys(lo.data(), k.data(), 5), 0);
}

TEST_F(KeysTest, LowestAndHighestKeysBoundEveryKey) {
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 4);
  const SmallInt n = table.AddField(FIELD_TYPE_INTEGER);
  const Byte* order = TestCharOrder(English);
  keys.SetKeyLocale(English, order);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({s, -n}, false)));
  Key low(KeyBufferSize, 0xCC), high(KeyBufferSize, 0xCC);
  keys.GetLowestKey(low.data());
  keys.GetHighestKey(high.data());
  // The string part starts with the NULL flag and the first character. The descending integer does
  // the opposite, not null with its largest value, since NULL comes last there; the RecordID is
  // lowest at zero.
  EXPECT_EQ(Key(low.begin(), low.begin() + 15),
            (Key{0, order[0], order[0], order[0], order[0], order[0], 1, 255, 255, 255, 255, 0, 0, 0, 0}));
  EXPECT_EQ(low[15], 0xCC);
  EXPECT_EQ(high[0], 1);
  EXPECT_EQ(high[6], 0);
  EXPECT_EQ(high[14], 255);

  const Integer size = keys.GetKeySize();
  // Runs from the empty text to the highest byte values, and the RecordID takes the same extreme
  // as the integer field. Both bounds must still lie strictly outside every key.
  for (const String& text : {String(), String("a"), String("\xFF\xFF\xFF\xFF"), String("zzzz")}) {
    for (Integer value : {Integer(-2147483647 - 1), 0, 2147483647}) {
      for (bool null : {false, true}) {
        auto r = table.NewRecord(value);
        table.SetString(r, s, text);
        table.SetInteger(r, n, value);
        if (null) table.SetNull(r, n);
        const Key k = KeyOf(keys, r);
        EXPECT_EQ(keys.CompareKeys(low.data(), k.data(), size), -1) << text << " " << value;
        EXPECT_EQ(keys.CompareKeys(k.data(), high.data(), size), -1) << text << " " << value;
      }
    }
  }
}

TEST_F(KeysTest, TextIndexKeysAndComparison) {
  const Byte* order = TestCharOrder(English);
  keys.SetKeyLocale(English, order);
  ASSERT_TRUE(table.Select(keys, TextIndexSlot, DefaultTextIndexDesc()));
  EXPECT_TRUE(keys.IsTextIndex());
  // One not-null byte, a two-byte field number, 61 bytes for the word and a 4-byte RecordID.
  EXPECT_EQ(keys.GetKeySize(), 68);

  Key k(68);
  keys.BuildTextKey(3, "caf\xE9", 9, k.data());
  Key expected(68, 0);
  // The field number is stored high byte first in bytes 1 and 2, so 3 lands in byte 2. The word is
  // upper-cased by the locale, which turns E9 into C9, and zeros fill it up to byte 63.
  expected[0] = 1;
  expected[2] = 3;
  expected[3] = 'C';
  expected[4] = 'A';
  expected[5] = 'F';
  expected[6] = 0xC9;
  IntegerToKey(9, expected.data() + 64);
  EXPECT_EQ(k, expected);

  auto text = [&](Word field, const String& word, Integer id) {
    Key key(68);
    keys.BuildTextKey(field, word, id, key.data());
    return key;
  };
  // Field number first, then the word by the locale, then the RecordID; the length is not used.
  EXPECT_EQ(keys.CompareKeys(text(1, "zulu", 1).data(), text(2, "alpha", 1).data(), 1), -1);
  // By byte value C9 would sort after 'E', so a result of -1 shows that the locale's order
  // decides. The RecordIDs point the other way and must not count.
  EXPECT_EQ(keys.CompareKeys(text(1, "\xC9TAT", 5).data(), text(1, "EVENT", 1).data(), 3), -1);
  EXPECT_EQ(keys.CompareKeys(text(1, "same", 5).data(), text(1, "same", 4).data(), 0), 1);

  // Padding a word prefix of two characters (length 3).
  Key low = text(1, "ab", 0), high = low;
  // With length 3 the bytes up to 4 are kept, which covers the flag, the field number and both
  // characters; filling begins at byte 5.
  keys.PadKeyLow(low.data(), 3);
  keys.PadKeyHigh(high.data(), 3);
  EXPECT_EQ(low[4], 'B');
  EXPECT_EQ(low[5], order[0]);
  EXPECT_EQ(high[5], order[255]);
  EXPECT_EQ(high[63], order[255]);
  // The RecordID is filled with 255 and not with a character of the locale.
  EXPECT_EQ(Key(high.begin() + 64, high.end()), Key(4, 255));
  EXPECT_EQ(keys.CompareKeys(low.data(), text(1, "ABC", 1).data(), 68), -1);
  EXPECT_EQ(keys.CompareKeys(text(1, "ABZZ", 1).data(), high.data(), 68), -1);

  Key lowest(68), highest(68);
  keys.GetLowestKey(lowest.data());
  keys.GetHighestKey(highest.data());
  EXPECT_EQ(lowest[0], 0);
  EXPECT_EQ(lowest[3], order[0]);
  EXPECT_EQ(highest[2], 255);
  EXPECT_EQ(highest[63], order[255]);
  EXPECT_EQ(highest[67], 255);
}

TEST_F(KeysTest, KeyMatchesCurrentRecord) {
  const SmallInt f = table.AddField(FIELD_TYPE_INTEGER);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({f}, false)));
  auto r = table.NewRecord(4);
  table.SetInteger(r, f, 77);
  Key probe = KeyOf(keys, r);
  // Checked before Current is set, so the key source still returns null and the answer must be
  // false.
  EXPECT_FALSE(keys.KeyMatchesCurrent(probe.data(), 5)) << "no current record";
  keys.Current = r.data();
  EXPECT_TRUE(keys.KeyMatchesCurrent(probe.data(), keys.GetKeySize()));
  // Byte 8 is the last byte of the RecordID, so 4 becomes 5. The first 5 bytes, the field part,
  // still match, but the full key no longer does.
  probe[8] ^= 1;  // another RecordID
  EXPECT_TRUE(keys.KeyMatchesCurrent(probe.data(), 5));
  EXPECT_FALSE(keys.KeyMatchesCurrent(probe.data(), keys.GetKeySize()));
}

TEST_F(KeysTest, PhysicalOrderKeysAreRecordNumbers) {
  const SmallInt f = table.AddField(FIELD_TYPE_INTEGER);
  const SmallInt g = table.AddField(FIELD_TYPE_STRING, 5);
  TIndexDesc both = table.Index({g, f}, true);
  both.IndexName = "Both";
  // Gives the index a name, two fields and a descending flag, so anything that SetPhysicalOrder
  // failed to reset would show in the checks below.
  both.FieldDescending[1] = true;
  ASSERT_TRUE(table.Select(keys, 2, both));
  keys.SetPhysicalOrder();
  EXPECT_TRUE(keys.IsPhysicalOrder());
  EXPECT_EQ(keys.GetKeySize(), 4);
  // Nothing of the index before stays behind.
  const TCursorIndexInfo& info = keys.GetKeyIndex();
  const TCursorIndexInfo fresh;
  EXPECT_EQ(info.IndexName, fresh.IndexName);
  EXPECT_EQ(info.KeySize, 0);
  EXPECT_EQ(info.FieldCount, 0);
  EXPECT_EQ(info.FieldNumbers, fresh.FieldNumbers);
  EXPECT_EQ(info.FieldDescending, fresh.FieldDescending);
  EXPECT_EQ(info.Fields, fresh.Fields);
  EXPECT_EQ(keys.GetKeyFieldOffset(1), 0);
  // The next index lays out its own field alone.
  ASSERT_TRUE(table.Select(keys, 1, table.Index({f}, true)));
  EXPECT_EQ(keys.GetKeySize(), 5);
  // Offset 5 is the end of the only field; the second entry is empty, with size 0 and a null
  // descriptor, although the earlier index had two fields.
  EXPECT_EQ(keys.GetKeyFieldOffset(1), 5);
  EXPECT_EQ(keys.GetKeyFieldSize(1), 0);
  EXPECT_EQ(keys.GetKeyIndex().Fields[1], nullptr);
  keys.SetPhysicalOrder();
  auto a = table.NewRecord(), b = table.NewRecord();
  // The record's own number lies at byte 1, before the RecordID at byte 5, and is what a physical
  // order key holds.
  StoreI32(a.data() + 1, 256);
  StoreI32(b.data() + 1, 1);
  const Key ka = KeyOf(keys, a), kb = KeyOf(keys, b);
  EXPECT_EQ(LoadI32(ka.data()), 256);
  // Compared as numbers, 1 comes before 256. Stored low byte first, a byte-by-byte comparison
  // would put 00 01 before 01 00 and get it wrong.
  EXPECT_EQ(keys.CompareKeys(kb.data(), ka.data(), 4), -1);
  EXPECT_EQ(keys.CompareKeys(ka.data(), kb.data(), 4), 1);
}

TEST_F(KeysTest, UnusableIndexDescriptionsLeavePhysicalOrder) {
  const SmallInt f = table.AddField(FIELD_TYPE_STRING, 10);
  TIndexDesc unknown = table.Index({f}, true);
  // The table has one field, so the lookup returns null for 9 and the index has to be refused.
  unknown.FieldNumbers[0] = 9;
  EXPECT_FALSE(table.Select(keys, 1, unknown));
  EXPECT_TRUE(keys.IsPhysicalOrder());

  TIndexDesc tooShort = table.Index({f}, false);
  tooShort.KeyLength = 12;  // the fields alone take 12, the RecordID does not fit
  EXPECT_FALSE(table.Select(keys, 1, tooShort));
  // A slot number out of range is refused even though the description itself is good.
  EXPECT_FALSE(table.Select(keys, 40, table.Index({f}, true)));
  // Earlier refusals must not stop a usable description from being selected afterwards.
  EXPECT_TRUE(table.Select(keys, 1, table.Index({f}, true)));
  EXPECT_EQ(keys.GetKeyIndexNo(), 1);
}

}  // namespace
