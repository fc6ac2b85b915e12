// Data file bytes: header fields at their offsets, header and descriptor checks,
// record length, identifiers and the table password check value.
#include <gtest/gtest.h>

#include "engine/core/tests/EngineTestHelpers.h"

#include <functional>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "platform/rtl/ByteIO.h"

namespace {

// Builds a header that passes CheckDataHeader for the given laid-out fields, so a test can spoil a
// single value and know which one was refused. The record length and the field counts are computed
// from the descriptors, which keeps the header and the list in agreement. TDataHeader writes
// through the pointer into image, so the setters fill the array that is returned.
TTableHeaderImage ValidHeader(const std::vector<TFieldDesc>& fields) {
  TTableHeaderImage image{};
  TDataHeader h(image.data());
  h.Init(Engine()->GetOptions().SignatureDigest);
  h.SetFieldCount(Word(fields.size()));
  h.SetRecordLength(Word(ComputeRecordLength(fields.data(), Integer(fields.size()))));
  h.SetBlobFieldCount(Word(CountBlobFields(fields.data(), Integer(fields.size()))));
  h.SetBlobBlockSize(512);
  h.SetIndexPageSize(4096);
  return image;
}

}  // namespace

// Writes through the setters and reads the raw bytes back at fixed offsets. The values differ from
// field to field, so two swapped fields would show.
TEST(DataFileFormat, HeaderFieldsSitAtTheirOffsets) {
  TTableHeaderImage image{};
  TDataHeader h(image.data());
  h.Init(Engine()->GetOptions().SignatureDigest);
  // Init alone has to stamp version 6 at byte 8 and leave 1 at offset 29; no setter below touches
  // either.
  EXPECT_EQ(h.Image[8], 6);
  EXPECT_EQ(LoadI32(&h.Image[29]), 1);
  h.SetChangeCount(-3);
  h.SetFreeHead(7);
  h.SetLastRecordID(11);
  h.SetLastAutoInc(12);
  h.SetRecordCount(13);
  // The two bytes differ, so a setter and a loader that disagree on byte order would give 0x3412.
  h.SetRecordLength(0x1234);
  h.SetFieldCount(3);
  h.SetBlobFieldCount(2);
  h.SetBlobBlockSize(1024);
  h.SetLastBlobId(99);
  h.SetIndexPageSize(8192);
  h.SetLastUpdatedRaw(1.5);
  // The length byte sits at 71 and leaves room for 100 characters, up to byte 171. The encrypted
  // flag follows at 172, so uncut text of 120 characters would run over it.
  h.SetDescription(String(120, 'd'));
  h.SetEncrypted(true);
  h.SetLocaleId(1033);
  h.SetUserMajorVersion(4);
  h.SetUserMinorVersion(5);
  h.SetModifiedImage(true);
  const Byte* p = image.data();
  EXPECT_EQ(LoadI32(p + 0), -3);
  EXPECT_EQ(LoadI32(p + 25), 7);
  EXPECT_EQ(LoadI32(p + 33), 11);
  EXPECT_EQ(LoadI32(p + 37), 12);
  EXPECT_EQ(LoadI32(p + 41), 13);
  EXPECT_EQ(LoadU16(p + 45), 0x1234);
  EXPECT_EQ(LoadU16(p + 47), 3);
  EXPECT_EQ(LoadU16(p + 49), 2);
  EXPECT_EQ(LoadI32(p + 51), 1024);
  EXPECT_EQ(LoadI32(p + 55), 99);
  EXPECT_EQ(LoadI32(p + 59), 8192);
  EXPECT_EQ(LoadDouble(p + 63), 1.5);
  EXPECT_EQ(p[71], 100);  // cut to 100 characters
  EXPECT_EQ(h.GetDescription(), String(100, 'd'));
  EXPECT_EQ(p[172], 1);
  EXPECT_EQ(LoadU32(p + 189), 1033u);
  EXPECT_EQ(LoadU16(p + 193), 4);
  EXPECT_EQ(LoadU16(p + 195), 5);
  EXPECT_EQ(p[197], 1);
  // The rest of the 512 bytes must stay zero. ASSERT stops at the first stray byte and prints its
  // offset.
  for (int i = 198; i < 512; ++i) ASSERT_EQ(p[i], 0) << i;
}

// A stored field takes one byte plus its physical size, after 25 bytes of system data, and the sum
// is rounded up to a multiple of 8. An integer takes 1 + 4, a string of 20 takes 1 + 21.
TEST(DataFileFormat, RecordLengthAndLayout) {
  struct Case {
    std::vector<TFieldDesc> fields;
    Integer length;
  };
  // Ten wide characters take the same 22 bytes as twenty narrow ones. The BCD and BLOB case ends
  // at 69, which shows rounding to 8 and not to 2: the result is 72.
  const Case cases[] = {
      {{Field("A", FIELD_TYPE_INTEGER)}, 32},                                // 25 + 5 = 30 -> 32
      {{Field("S", FIELD_TYPE_STRING, 20)}, 48},                             // 25 + 22 = 47 -> 48
      {{Field("W", FIELD_TYPE_STRING, 10, FIELD_SUBTYPE_WIDE_STRING)}, 48},  // 25 + 22
      {{Field("B", FIELD_TYPE_BCD), Field("M", FIELD_TYPE_BLOB)}, 72},       // 25 + 35 + 9 = 69
      {{Field("D", FIELD_TYPE_DATE), Field("L", FIELD_TYPE_LARGEINT), Field("X", FIELD_TYPE_BYTES, 3)}, 48},
  };
  for (const Case& c : cases) {
    std::vector<TFieldDesc> f = Laid(c.fields);
    EXPECT_EQ(ComputeRecordLength(f.data(), Integer(f.size())), c.length) << f[0].FieldName;
  }
  std::vector<TFieldDesc> f =
      Laid({Field("A", FIELD_TYPE_INTEGER), Field("S", FIELD_TYPE_STRING, 20), Field("B", FIELD_TYPE_BOOLEAN)});
  // Offsets run on without gaps: 25 + 5 = 30, then 30 + 1 + 21 = 52. The rounding applies to the
  // whole record, not to single fields.
  EXPECT_EQ(f[0].Offset, 25);
  EXPECT_EQ(f[1].Offset, 30);
  EXPECT_EQ(f[1].PhysicalSize, 21);
  EXPECT_EQ(f[2].Offset, 52);
  // A computed column takes no room.
  std::vector<TFieldDesc> withComputed = {Field("A", FIELD_TYPE_INTEGER), Field("C", FIELD_TYPE_FLOAT)};
  // The flag must be set before Laid runs again. Column A alone gives 30, rounded to 32, and room
  // for a stored float would push the sum past that.
  withComputed[1].Computed = true;
  withComputed = Laid(withComputed);
  EXPECT_EQ(ComputeRecordLength(withComputed.data(), 2), 32);
}

TEST(DataFileFormat, HeaderStampAndGeometryChecks) {
  const std::vector<TFieldDesc> fields = Laid({Field("A", FIELD_TYPE_INTEGER), Field("M", FIELD_TYPE_BLOB)});
  const TEngineErrorContext ctx{.Table = "t"};
  // The header image is a temporary. It lives until the full expression ends, so the pointer
  // inside TDataHeader stays valid during the check.
  EXPECT_EQ(EngineErrorCodeOf([&] { CheckDataHeader(TDataHeader(ValidHeader(fields).data()), ctx); }), 0);

  struct Case {
    const char* what;
    std::function<void(TDataHeader&)> change;
    Word code;
  };
  // Versions below 6 are reported as old, while a higher one counts as a bad signature. The header
  // describes two fields and no records, so three BLOB fields are too many and even free head 1
  // lies past the end.
  const Case cases[] = {
      {"version 5", [](TDataHeader& h) { h.SetVersion(5); }, ZDB_OLDVERSION},
      {"version 0", [](TDataHeader& h) { h.SetVersion(0); }, ZDB_OLDVERSION},
      {"version 7", [](TDataHeader& h) { h.SetVersion(7); }, ZDB_BADSIGNATURE},
      {"foreign signature", [](TDataHeader& h) { h.SetSignature(MD5DigestOfString("other")); }, ZDB_BADSIGNATURE},
      {"default signature", [](TDataHeader& h) { h.SetSignature(MD5DigestOfString("HDPEDL_TOX")); }, 0},
      {"1025 fields", [](TDataHeader& h) { h.SetFieldCount(1025); }, ZDB_HEADERCORRUPT},
      {"no fields", [](TDataHeader& h) { h.SetFieldCount(0); }, ZDB_HEADERCORRUPT},
      {"record length 0", [](TDataHeader& h) { h.SetRecordLength(0); }, ZDB_HEADERCORRUPT},
      {"record length 65535", [](TDataHeader& h) { h.SetRecordLength(65535); }, ZDB_HEADERCORRUPT},
      {"odd record length", [](TDataHeader& h) { h.SetRecordLength(33); }, ZDB_HEADERCORRUPT},
      {"block size 18", [](TDataHeader& h) { h.SetBlobBlockSize(18); }, ZDB_HEADERCORRUPT},
      {"huge block size", [](TDataHeader& h) { h.SetBlobBlockSize(1 << 30); }, ZDB_HEADERCORRUPT},
      {"more BLOBs than fields", [](TDataHeader& h) { h.SetBlobFieldCount(3); }, ZDB_HEADERCORRUPT},
      {"next record 0", [](TDataHeader& h) { h.SetNextRecord(0); }, ZDB_HEADERCORRUPT},
      {"free head past the end", [](TDataHeader& h) { h.SetFreeHead(1); }, ZDB_HEADERCORRUPT},
      {"negative free head", [](TDataHeader& h) { h.SetFreeHead(-1); }, ZDB_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    // A fresh image per case keeps one spoiled value from reaching the next case.
    TTableHeaderImage image = ValidHeader(fields);
    TDataHeader h(image.data());
    c.change(h);
    EXPECT_EQ(EngineErrorCodeOf([&] { CheckDataHeader(h, ctx); }), c.code) << c.what;
  }

  EXPECT_EQ(EngineErrorCodeOf([&] { CheckFieldDescriptors(TDataHeader(ValidHeader(fields).data()), fields, ctx); }), 0);
  struct DescCase {
    const char* what;
    std::function<void(TFieldDesc&)> change;
  };
  // The changes hit the BLOB field. As an integer it would still give a 40-byte record (35 rounded
  // up instead of 39), but the header counts one BLOB field and the list then has none.
  const DescCase descCases[] = {
      {"offset in the system area", [](TFieldDesc& f) { f.Offset = 3; }},
      {"offset past the record", [](TFieldDesc& f) { f.Offset = 60000; }},
      {"stored size not the type's", [](TFieldDesc& f) { f.PhysicalSize = 40; }},
      {"wrong number", [](TFieldDesc& f) { f.FieldNo = 9; }},
      {"BLOB turned integer", [](TFieldDesc& f) { f.DataType = FIELD_TYPE_INTEGER; f.PhysicalSize = 4; }},
  };
  for (const DescCase& c : descCases) {
    std::vector<TFieldDesc> bad = fields;
    c.change(bad[1]);
    EXPECT_EQ(EngineErrorCodeOf([&] { CheckFieldDescriptors(TDataHeader(ValidHeader(fields).data()), bad, ctx); }), ZDB_HEADERCORRUPT) << c.what;
  }
}

// Identifiers run from 1 to 2147483647. The step after the highest goes back to 1, since adding
// one would overflow, and a negative start also leads to 1.
TEST(DataFileFormat, IdentifiersWrap) {
  EXPECT_EQ(NextTableIdentifier(0), 1);
  EXPECT_EQ(NextTableIdentifier(41), 42);
  EXPECT_EQ(NextTableIdentifier(2147483646), 2147483647);
  EXPECT_EQ(NextTableIdentifier(2147483647), 1);
  EXPECT_EQ(NextTableIdentifier(-5), 1);
}

TEST(DataFileFormat, DescriptorsRoundTripAndPseudoFields) {
  std::vector<TFieldDesc> f = Laid({Field("Name", FIELD_TYPE_STRING, 30), Field("Photo", FIELD_TYPE_BLOB, 0, 26)});
  f[0].DefaultValue = "x";
  f[1].CompressionLevel = 6;
  const std::vector<Byte> bytes = EncodeFieldDescriptors(f);
  ASSERT_EQ(bytes.size(), 2u * 768);
  // Encoding the decoded list again must give the same bytes, so a descriptor part lost while
  // decoding would show.
  EXPECT_EQ(EncodeFieldDescriptors(DecodeFieldDescriptors(bytes.data(), 2)), bytes);
  // Descriptors are 768 bytes long, so this is byte 479 of the second one, the compression level
  // set above.
  EXPECT_EQ(bytes[768 + 479], 6);
  EXPECT_EQ(RecordIDFieldDesc().Offset, 5);
  EXPECT_EQ(RecordIDFieldDesc().FieldNo, -1);
  // The hash starts at 9 and takes 16 bytes, so it ends at 25, where the first field of a record
  // begins.
  EXPECT_EQ(RecordHashFieldDesc().Offset, 9);
  EXPECT_EQ(RecordHashFieldDesc().SubType, 100);
  EXPECT_EQ(RecordHashFieldDesc().PhysicalSize, 16);
}

TEST(DataFileFormat, PasswordCheckFitsOnlyItsPassword) {
  const TPasswordCheck check = MakePasswordCheck("secret");
  EXPECT_TRUE(PasswordFitsCheck("secret", check));
  EXPECT_FALSE(PasswordFitsCheck("Secret", check));
  EXPECT_FALSE(PasswordFitsCheck("", check));
  const TMD5Digest key = TablePasswordKey("secret");
  // The check value is handed to the header, which stays readable in an encrypted table, so it
  // must not be the key itself.
  EXPECT_NE(std::vector<Byte>(check.begin(), check.end()), std::vector<Byte>(key.begin(), key.end()));
}
