// Record bytes: the system area, every type's value encoding and RecordHash
// checked against an MD5 of the bytes built here by hand.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <cstring>
#include <vector>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/RecordFormat.h"
#include "platform/rtl/ByteIO.h"

namespace {

// A field list laid out as a table's record, with helpers for a blank record and its hash. Tests
// that change a descriptor after construction touch only CharCase or Excluded, because offsets and
// length are computed once, in the constructor.
struct Table {
  std::vector<TFieldDesc> fields;
  Integer length = 0;
  explicit Table(std::vector<TFieldDesc> f) : fields(std::move(f)) {
    // Field numbers start at 1, while the vector index starts at 0.
    for (size_t i = 0; i < fields.size(); ++i) fields[i].FieldNo = SmallInt(i + 1);
    LayoutRecordFields(fields.data(), Integer(fields.size()));
    // Follows LayoutRecordFields, which gives the fields their offsets.
    length = ComputeRecordLength(fields.data(), Integer(fields.size()));
  }
  std::vector<Byte> Record() const { return std::vector<Byte>(size_t(length), 0); }
  TMD5Digest Hash(const std::vector<Byte>& r) const {
    return ComputeRecordHash(r.data(), length, fields.data(), Integer(fields.size()));
  }
};

}  // namespace

TEST(RecordFormat, SystemArea) {
  // The system area takes 25 bytes: status at 0, link at 1..4, ID at 5..8 and the 16-byte hash at
  // 9..24. The raw checks below pin these positions, so a setter and getter that are wrong in the
  // same way still fail.
  std::vector<Byte> r(32, 0);
  SetRecordStatus(r.data(), RECORD_STATUS_DELETED);
  SetRecordLink(r.data(), 77);
  SetRecordID(r.data(), -2);
  TMD5Digest h = MD5DigestOfString("x");
  SetRecordHash(r.data(), h);
  EXPECT_TRUE(IsRecordDeleted(r.data()));
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(LoadI32(&r[1]), 77);
  EXPECT_EQ(LoadI32(&r[5]), -2);
  EXPECT_EQ(0, std::memcmp(&r[9], h.data(), 16));
  EXPECT_EQ(GetRecordLink(r.data()), 77);
  EXPECT_EQ(GetRecordID(r.data()), -2);
  EXPECT_TRUE(SameDigest(GetRecordHash(r.data()), h));
}

TEST(RecordFormat, ValueEncodings) {
  Table t({Field("S", FIELD_TYPE_STRING, 20), Field("D", FIELD_TYPE_DATE), Field("B", FIELD_TYPE_BOOLEAN),
           Field("I16", FIELD_TYPE_SMALLINT), Field("I32", FIELD_TYPE_INTEGER), Field("F", FIELD_TYPE_FLOAT),
           Field("N", FIELD_TYPE_BCD), Field("X", FIELD_TYPE_BYTES, 4), Field("T", FIELD_TYPE_TIME),
           Field("TS", FIELD_TYPE_TIMESTAMP), Field("W", FIELD_TYPE_WORD), Field("V", FIELD_TYPE_VARBYTES, 3),
           Field("L", FIELD_TYPE_LARGEINT), Field("M", FIELD_TYPE_BLOB)});
  const auto& f = t.fields;
  std::vector<Byte> r = t.Record();
  Byte* rec = r.data();
  // Points to a field's slot, whose first byte is the flag that is 1 when a value is present; the
  // value itself starts at + 1.
  auto at = [&](int i) { return rec + f[i].Offset; };

  // Trailing blanks are not stored, so the bytes after "abc" are zero.
  PutStringField(f[0], rec, "abc  ", 0);
  EXPECT_EQ(at(0)[0], 1);
  EXPECT_EQ(std::memcmp(at(0) + 1, "abc\0\0", 5), 0);
  EXPECT_EQ(GetStringField(f[0], rec), "abc");

  PutDateField(f[1], rec, 693594);
  EXPECT_EQ(LoadI32(at(1) + 1), 693594);
  PutBooleanField(f[2], rec, true);
  EXPECT_EQ(LoadU16(at(2) + 1), 1);
  // Written as 1, but any other nonzero word, such as this 7, must read as true as well.
  StoreU16(at(2) + 1, 7);
  EXPECT_TRUE(GetBooleanField(f[2], rec));
  // Low byte first: -2 is 0xFFFE and is stored as FE FF.
  PutSmallIntField(f[3], rec, -2);
  EXPECT_EQ(at(3)[1], 0xFE);
  EXPECT_EQ(at(3)[2], 0xFF);
  PutIntegerField(f[4], rec, 0x01020304);
  EXPECT_EQ(at(4)[1], 4);
  EXPECT_EQ(at(4)[4], 1);
  PutFloatField(f[5], rec, 2.5);
  EXPECT_EQ(LoadDouble(at(5) + 1), 2.5);
  // Digits are packed two to a byte, high half first: 1, 2, 3 become 0x12 0x30. Digit counts from
  // 0, so Digit(1) is 2.
  TBcd bcd;
  bcd.Precision = 3;
  bcd.SignSpecialPlaces = 0x82;
  bcd.Fraction[0] = 0x12;
  bcd.Fraction[1] = 0x30;
  PutBcdField(f[6], rec, bcd);
  EXPECT_EQ(at(6)[1], 3);
  EXPECT_EQ(at(6)[2], 0x82);
  EXPECT_EQ(at(6)[3], 0x12);
  EXPECT_EQ(GetBcdField(f[6], rec).Digit(1), 2);
  // Two bytes in a slot of 4: the flag, the data, then zeros up to the declared size.
  PutBytesField(f[7], rec, "\x01\x02", 2);
  EXPECT_EQ(std::memcmp(at(7), "\x01\x01\x02\x00\x00", 5), 0);
  PutTimeField(f[8], rec, 3600000);
  EXPECT_EQ(GetTimeField(f[8], rec), 3600000);
  // Days times the milliseconds in a day, plus one millisecond. The number is far below 2^53, so
  // the double holds it exactly and the comparison can be for equality.
  PutTimeStampField(f[9], rec, 693594.0 * 86400000.0 + 1.0);
  EXPECT_EQ(LoadDouble(at(9) + 1), 693594.0 * 86400000.0 + 1.0);
  // The largest word must come back as 65535 and not as -1.
  PutWordField(f[10], rec, 65535);
  EXPECT_EQ(GetWordField(f[10], rec), 65535);
  PutBytesField(f[11], rec, "\x09\x08\x07\x06", 4);  // cut to the declared 3
  EXPECT_EQ(std::memcmp(at(11), "\x01\x09\x08\x07", 4), 0);
  PutLargeIntField(f[12], rec, -1);
  EXPECT_EQ(LoadI64(at(12) + 1), -1);
  // The slot is 9 bytes: the flag and two 32-bit values, at + 1 and + 5.
  PutBlobField(f[13], rec, 5, 42);
  EXPECT_EQ(at(13)[0], 1);
  EXPECT_EQ(LoadI32(at(13) + 1), 5);
  EXPECT_EQ(LoadI32(at(13) + 5), 42);
  PutBlobField(f[13], rec, 0, 42);  // an empty BLOB is NULL with nothing stored
  for (int i = 0; i < 9; ++i) EXPECT_EQ(at(13)[i], 0);
  // The padding after the last field stays zero.
  for (Integer i = f[13].Offset + 9; i < t.length; ++i) EXPECT_EQ(rec[i], 0);
}

TEST(RecordFormat, StringRules) {
  Table t({Field("S", FIELD_TYPE_STRING, 5), Field("F", FIELD_TYPE_STRING, 5, FIELD_SUBTYPE_FIXED_CHAR),
           Field("U", FIELD_TYPE_STRING, 5), Field("W", FIELD_TYPE_STRING, 2, FIELD_SUBTYPE_WIDE_STRING)});
  // Case 2 stores the text in upper case, so "mixEd" reads back as "MIXED".
  t.fields[2].CharCase = 2;
  std::vector<Byte> r = t.Record();
  const auto& f = t.fields;
  struct Case {
    int field;
    String in;
    bool null;
    String out;
  };
  // A plain string loses trailing blanks, is cut to its size and ends at an embedded zero byte;
  // the fixed-char field keeps its blanks. Empty text is NULL in both. The wide field of size 2
  // holds 4 bytes and keeps embedded zeros, as they are halves of its characters.
  const Case cases[] = {
      {0, "", true, ""},        {0, "   ", true, ""},       {0, "ab ", false, "ab"},
      {0, "abcdefg", false, "abcde"},                        {1, "ab ", false, "ab "},
      {1, "", true, ""},        {2, "mixEd", false, "MIXED"}, {0, String("a\0b", 3), false, "a"},
      {3, String("a\0b\0", 4), false, String("a\0b\0", 4)},
  };
  for (const Case& c : cases) {
    // Filling the record with 0xEE first makes the tail check count: a zero found there must have
    // been written by PutStringField.
    std::memset(r.data(), 0xEE, r.size());
    PutStringField(f[c.field], r.data(), c.in, 0);
    EXPECT_EQ(IsFieldNull(f[c.field], r.data()), c.null) << c.in;
    EXPECT_EQ(GetStringField(f[c.field], r.data()), c.out) << c.in;
    // Whatever the value, the unused tail of the slot is zero.
    const Byte* v = FieldValue(f[c.field], r.data());
    for (size_t i = c.out.size(); i < f[c.field].PhysicalSize; ++i) EXPECT_EQ(v[i], 0) << c.in << " @" << i;
  }
}

TEST(RecordFormat, RecordHashLeavesOutBlobsAndFlaggedColumns) {
  Table t({Field("A", FIELD_TYPE_INTEGER), Field("M", FIELD_TYPE_BLOB), Field("S", FIELD_TYPE_STRING, 8),
           Field("K", FIELD_TYPE_INTEGER)});
  // Set after the layout, so the column keeps its place in the record and is only left out of the
  // hash.
  t.fields[3].Excluded = true;
  std::vector<Byte> r = t.Record();
  PutIntegerField(t.fields[0], r.data(), 5);
  PutBlobField(t.fields[1], r.data(), 3, 9);
  PutStringField(t.fields[2], r.data(), "hello", 0);
  PutIntegerField(t.fields[3], r.data(), 77);
  SetRecordID(r.data(), 12);  // the system area is never hashed

  // Independent form: bytes 25.. with the BLOB slot and the flagged column zeroed.
  std::vector<Byte> expected(r.begin() + 25, r.end());
  // Offsets count from the start of the record and expected starts at byte 25, hence the
  // subtraction. The lengths are whole slots, flag included: 9 for the BLOB and 5 for the integer.
  std::memset(&expected[t.fields[1].Offset - 25], 0, 9);
  std::memset(&expected[t.fields[3].Offset - 25], 0, 5);
  const TMD5Digest hash = t.Hash(r);
  EXPECT_TRUE(SameDigest(hash, MD5DigestOfBuffer(expected.data(), expected.size())));

  // Changes to the BLOB slot, the flagged column and the record ID must leave the hash as it was;
  // the change to column A further down must not.
  PutBlobField(t.fields[1], r.data(), -17, 10);  // an open buffer's handle
  PutIntegerField(t.fields[3], r.data(), 78);
  SetRecordID(r.data(), 13);
  EXPECT_TRUE(SameDigest(t.Hash(r), hash));
  PutIntegerField(t.fields[0], r.data(), 6);
  EXPECT_FALSE(SameDigest(t.Hash(r), hash));

  // Without BLOBs or flags: the plain digest of the field area.
  Table plain({Field("A", FIELD_TYPE_INTEGER)});
  std::vector<Byte> p = plain.Record();
  PutIntegerField(plain.fields[0], p.data(), 1);
  // The digest covers 7 bytes, more than the integer's slot of 5, so the padding behind the last
  // field is hashed too. Equal records hash alike only if that padding has the same content, which
  // is why it has to stay zero.
  EXPECT_TRUE(SameDigest(plain.Hash(p), MD5DigestOfBuffer(p.data() + 25, 7)));
}
