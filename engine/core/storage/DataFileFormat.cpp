/*
 * Reads and writes the fixed-offset fields of a data file's header image, judges whether an image
 * and its field descriptors describe a readable table, and lays out records. TDataHeader is a view
 * over bytes held elsewhere, so its setters change memory and leave the writing to the caller. The
 * checks build on one another: the stamp first, then the record geometry and counters, then the
 * descriptors against the header. The layout functions produce the sizes and offsets that these
 * checks expect. The password functions turn a text into a key and into a 16-byte value against
 * which a password can be tested.
 */
#include "engine/core/storage/DataFileFormat.h"

#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/BlobFileFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "platform/rtl/ByteIO.h"

// --- header image -------------------------------------------------------------------------

void TDataHeader::Init(const TMD5Digest& signature) {
  // Clear goes first, since it would wipe the fields set after it. The next record has to start at
  // 1: with the free head left at 0, CheckDataHeader finds 0 < 1 and accepts the counters, while a
  // next record of 0 would be refused.
  Clear();
  SetVersion(TableFormatVersion);
  SetSignature(signature);
  SetNextRecord(1);
}

Integer TDataHeader::GetChangeCount() const { return LoadI32(&Image[TableHeaderChangeCountOffset]); }
void TDataHeader::SetChangeCount(Integer value) { StoreI32(&Image[TableHeaderChangeCountOffset], value); }

TMD5Digest TDataHeader::GetSignature() const {
  TMD5Digest d;
  std::memcpy(d.data(), &Image[TableHeaderSignatureOffset], d.size());
  return d;
}
void TDataHeader::SetSignature(const TMD5Digest& value) {
  std::memcpy(&Image[TableHeaderSignatureOffset], value.data(), value.size());
}

// The multi-byte fields go through the Load and Store helpers because many start at odd offsets,
// such as 25 and 29, where direct access through an Integer pointer would be misaligned.
Integer TDataHeader::GetFreeHead() const { return LoadI32(&Image[DataHeaderFreeHead]); }
void TDataHeader::SetFreeHead(Integer value) { StoreI32(&Image[DataHeaderFreeHead], value); }
Integer TDataHeader::GetNextRecord() const { return LoadI32(&Image[DataHeaderNextRecord]); }
void TDataHeader::SetNextRecord(Integer value) { StoreI32(&Image[DataHeaderNextRecord], value); }
Integer TDataHeader::GetLastRecordID() const { return LoadI32(&Image[DataHeaderLastRecordID]); }
void TDataHeader::SetLastRecordID(Integer value) { StoreI32(&Image[DataHeaderLastRecordID], value); }
Integer TDataHeader::GetLastAutoInc() const { return LoadI32(&Image[DataHeaderLastAutoInc]); }
void TDataHeader::SetLastAutoInc(Integer value) { StoreI32(&Image[DataHeaderLastAutoInc], value); }
Integer TDataHeader::GetRecordCount() const { return LoadI32(&Image[DataHeaderRecordCount]); }
void TDataHeader::SetRecordCount(Integer value) { StoreI32(&Image[DataHeaderRecordCount], value); }
Word TDataHeader::GetRecordLength() const { return LoadU16(&Image[DataHeaderRecordLength]); }
void TDataHeader::SetRecordLength(Word value) { StoreU16(&Image[DataHeaderRecordLength], value); }
Word TDataHeader::GetFieldCount() const { return LoadU16(&Image[DataHeaderFieldCount]); }
void TDataHeader::SetFieldCount(Word value) { StoreU16(&Image[DataHeaderFieldCount], value); }
Word TDataHeader::GetBlobFieldCount() const { return LoadU16(&Image[DataHeaderBlobFieldCount]); }
void TDataHeader::SetBlobFieldCount(Word value) { StoreU16(&Image[DataHeaderBlobFieldCount], value); }
Integer TDataHeader::GetBlobBlockSize() const { return LoadI32(&Image[DataHeaderBlobBlockSize]); }
void TDataHeader::SetBlobBlockSize(Integer value) { StoreI32(&Image[DataHeaderBlobBlockSize], value); }
Integer TDataHeader::GetLastBlobId() const { return LoadI32(&Image[DataHeaderLastBlobId]); }
void TDataHeader::SetLastBlobId(Integer value) { StoreI32(&Image[DataHeaderLastBlobId], value); }
Integer TDataHeader::GetIndexPageSize() const { return LoadI32(&Image[DataHeaderIndexPageSize]); }
void TDataHeader::SetIndexPageSize(Integer value) { StoreI32(&Image[DataHeaderIndexPageSize], value); }
double TDataHeader::GetLastUpdatedRaw() const { return LoadDouble(&Image[DataHeaderLastUpdated]); }
void TDataHeader::SetLastUpdatedRaw(double value) { StoreDouble(&Image[DataHeaderLastUpdated], value); }

String TDataHeader::GetDescription() const {
  const Byte* p = &Image[DataHeaderDescription];
  // The first byte is the length and the text follows it. A damaged length such as 200 is cut to
  // 100, so the text ends at offset 171 and doesn't run into the encrypted flag at 172.
  const size_t n = p[0] < MaxTableDescriptionLength ? p[0] : MaxTableDescriptionLength;
  return String(reinterpret_cast<const char*>(p + 1), n);
}

void TDataHeader::SetDescription(const String& value) {
  Byte* p = &Image[DataHeaderDescription];
  // The whole slot of 101 bytes is zeroed, so a shorter text leaves no tail of a longer one behind
  // it.
  std::memset(p, 0, MaxTableDescriptionLength + 1);
  const size_t n = value.size() < MaxTableDescriptionLength ? value.size() : MaxTableDescriptionLength;
  p[0] = static_cast<Byte>(n);
  std::memcpy(p + 1, value.data(), n);
}

TPasswordCheck TDataHeader::GetPasswordCheck() const {
  TPasswordCheck c;
  std::memcpy(c.data(), &Image[DataHeaderPasswordCheck], c.size());
  return c;
}
void TDataHeader::SetPasswordCheck(const TPasswordCheck& value) {
  std::memcpy(&Image[DataHeaderPasswordCheck], value.data(), value.size());
}

Cardinal TDataHeader::GetLocaleId() const { return LoadU32(&Image[DataHeaderLocaleId]); }
void TDataHeader::SetLocaleId(Cardinal value) { StoreU32(&Image[DataHeaderLocaleId], value); }
Word TDataHeader::GetUserMajorVersion() const { return LoadU16(&Image[DataHeaderUserMajor]); }
void TDataHeader::SetUserMajorVersion(Word value) { StoreU16(&Image[DataHeaderUserMajor], value); }
Word TDataHeader::GetUserMinorVersion() const { return LoadU16(&Image[DataHeaderUserMinor]); }
void TDataHeader::SetUserMinorVersion(Word value) { StoreU16(&Image[DataHeaderUserMinor], value); }

// --- checks -----------------------------------------------------------------------------------

bool IsAcceptedSignature(const TMD5Digest& digest) {
  // The default digest is worked out on the first call and kept. Either digest is enough, so a
  // table stamped with the default one also opens under an engine that has its own signature.
  static const TMD5Digest defaultDigest = MD5DigestOfString("HDPEDL_TOX");
  return SameDigest(digest, Engine()->GetOptions().SignatureDigest) || SameDigest(digest, defaultDigest);
}

void CheckTableHeaderStamp(const Byte* header, const TEngineErrorContext& context) {
  const Byte version = header[TableHeaderVersionOffset];
  // The version is judged before the digest, so a version 5 file reports ZDB_OLDVERSION whatever
  // its signature is, while a version 7 file reports ZDB_BADSIGNATURE.
  if (version != TableFormatVersion) RaiseEngineError(version <= 5 ? ZDB_OLDVERSION : ZDB_BADSIGNATURE, context);
  TMD5Digest digest;
  std::memcpy(digest.data(), header + TableHeaderSignatureOffset, digest.size());
  if (!IsAcceptedSignature(digest)) RaiseEngineError(ZDB_BADSIGNATURE, context);
}

namespace {

// Tests the header's sizes against one another without needing the descriptors. Ten fields need at
// least 25 + 20 = 45 bytes, so the smallest record length that passes for them is 48. The block
// size counts only when there are BLOB fields.
bool IsSoundRecordGeometry(const TDataHeader& header) {
  const Integer fieldCount = header.GetFieldCount();
  const Integer blobCount = header.GetBlobFieldCount();
  const Integer recordLength = header.GetRecordLength();
  // Each field takes at least its not-null byte and one value byte.
  return fieldCount >= 1 && fieldCount <= MaxTableFieldCount && blobCount <= fieldCount &&
         blobCount <= MaxTableBlobFields && recordLength >= RecordSystemSize + 2 * fieldCount &&
         recordLength % 8 == 0 && recordLength < RecordLengthLimit &&
         (blobCount == 0 ||
          (header.GetBlobBlockSize() > BlockHeaderSize && header.GetBlobBlockSize() <= MaxBlobBlockSize));
}

bool AreSoundFieldDescriptors(const TDataHeader& header, const std::vector<TFieldDesc>& fields) {
  const Integer recordLength = header.GetRecordLength();
  Integer blobs = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const TFieldDesc& f = fields[i];
    // The stored size is worked out again on a copy, so the descriptor under test stays as the
    // file gave it and a size that doesn't fit its type shows up as a difference.
    TFieldDesc expected = f;
    SetFieldPhysicalSize(expected);
    // Field numbers must run 1, 2, 3 in list order. The 1 added to the size is the not-null byte:
    // a 4-byte field at offset 25 ends at 30 and fits a record of 32.
    const bool bad = f.FieldNo != static_cast<Integer>(i) + 1 || f.Computed || f.PhysicalSize == 0 ||
                     expected.PhysicalSize != f.PhysicalSize || f.Offset < RecordSystemSize ||
                     Integer{f.Offset} + 1 + f.PhysicalSize > recordLength;
    if (bad) return false;
    if (f.DataType == FIELD_TYPE_BLOB) ++blobs;
  }
  // TDataTable decides from the header's count alone whether a table has a BLOB file, so that
  // count must agree with the descriptors.
  return blobs == header.GetBlobFieldCount();
}

}  // namespace

void CheckDataHeader(const TDataHeader& header, const TEngineErrorContext& context) {
  // The stamp goes first, so that a file of an old version is reported as such and not as a
  // corrupt header.
  CheckTableHeaderStamp(header.Image, context);
  const Integer nextRecord = header.GetNextRecord();
  const Integer freeHead = header.GetFreeHead();
  // A free head names a record that already has a place, so it must lie below the next record; 0
  // means an empty chain. With a next record of 5, a head of 4 passes and 5 fails.
  if (!IsSoundRecordGeometry(header) || nextRecord < 1 || freeHead < 0 || freeHead >= nextRecord)
    RaiseEngineError(ZDB_HEADERCORRUPT, context);
}

void CheckFieldDescriptors(const TDataHeader& header, const std::vector<TFieldDesc>& fields,
                           const TEngineErrorContext& context) {
  if (!AreSoundFieldDescriptors(header, fields)) RaiseEngineError(ZDB_HEADERCORRUPT, context);
}

bool IsReadableRecordLayout(const TDataHeader& header, const std::vector<TFieldDesc>& fields) {
  // Answers false instead of raising, and looks at neither the version nor the signature. The
  // descriptors are compared only once the geometry holds.
  return IsSoundRecordGeometry(header) && AreSoundFieldDescriptors(header, fields);
}

// --- layout ----------------------------------------------------------------------------------

Integer ComputeRecordLength(const TFieldDesc* fields, Integer count) {
  // Takes PhysicalSize as it stands, so the sizes must have been set before, as LayoutRecordFields
  // does.
  Integer length = RecordSystemSize;
  for (Integer i = 0; i < count; ++i)
    if (!fields[i].Computed) length += fields[i].PhysicalSize + 1;
  // Fields of 4 and 10 bytes give 25 + 5 + 11 = 41, and (41 + 7) / 8 * 8 = 48.
  return (length + 7) / 8 * 8;
}

void LayoutRecordFields(TFieldDesc* fields, Integer count) {
  Integer offset = RecordSystemSize;
  for (Integer i = 0; i < count; ++i) {
    TFieldDesc& f = fields[i];
    SetFieldPhysicalSize(f);
    CopyFieldDecimals(f);
    if (f.Computed) {
      // Offset 0 marks a field without a place. Stored fields start at 25, so
      // TDataTable::CreateFiles can tell from a 0 that a list still has to be laid out.
      f.Offset = 0;
      continue;
    }
    // Fields of 4 and 10 bytes get offsets 25 and 30, and the next one 41. A Word can't hold more
    // than 65,535, so the caller has to refuse a list whose record length reaches the limit.
    f.Offset = static_cast<Word>(offset);
    offset += f.PhysicalSize + 1;
  }
}

Integer CountBlobFields(const TFieldDesc* fields, Integer count) {
  Integer n = 0;
  for (Integer i = 0; i < count; ++i)
    if (fields[i].DataType == FIELD_TYPE_BLOB && !fields[i].Computed) ++n;
  return n;
}

// The limit is compared before adding, so the signed sum can't overflow, and the result is always
// positive.
Integer NextTableIdentifier(Integer last) { return (last <= 0 || last >= MaxTableIdentifier) ? 1 : last + 1; }

const TFieldDesc& RecordIDFieldDesc() {
  static const TFieldDesc desc = [] {
    TFieldDesc d;
    // System fields carry negative numbers, which keeps them apart from table fields numbered from
    // 1.
    d.FieldNo = -1;
    d.FieldName = RecordIDFieldName;
    d.DataType = FIELD_TYPE_INTEGER;
    d.PhysicalSize = 4;
    d.Offset = 5;
    return d;
  }();
  return desc;
}

const TFieldDesc& RecordHashFieldDesc() {
  static const TFieldDesc desc = [] {
    TFieldDesc d;
    d.FieldNo = -2;
    d.FieldName = RecordHashFieldName;
    d.DataType = FIELD_TYPE_BYTES;
    d.SubType = FIELD_SUBTYPE_RECORD_HASH;
    d.Size = 16;
    d.PhysicalSize = 16;
    // The hash fills bytes 9 to 24, right after the 4 bytes of the record ID at 5, so the first
    // table field can start at 25.
    d.Offset = 9;
    return d;
  }();
  return desc;
}

std::vector<Byte> EncodeFieldDescriptors(const std::vector<TFieldDesc>& fields) {
  std::vector<Byte> data(fields.size() * FieldDescSize);
  // The place in the area follows the position in the list, not FieldNo, so the list must be in
  // field order or CheckFieldDescriptors refuses it when it is read back.
  for (size_t i = 0; i < fields.size(); ++i) WriteFieldDesc(fields[i], data.data() + i * FieldDescSize);
  return data;
}

std::vector<TFieldDesc> DecodeFieldDescriptors(const Byte* data, Integer count) {
  std::vector<TFieldDesc> fields;
  fields.reserve(count);
  for (Integer i = 0; i < count; ++i) fields.push_back(ReadFieldDesc(data + size_t(i) * FieldDescSize));
  return fields;
}

// --- table password ------------------------------------------------------------------------------

TMD5Digest TablePasswordKey(const String& password) { return MD5DigestOfString(password); }

TPasswordCheck MakePasswordCheck(const String& password) {
  const TMD5Digest key = TablePasswordKey(password);
  TCryptoContext cipher = Engine()->InitCrypto(key.data(), Integer(key.size()));
  TPasswordCheck check;
  // The digest serves as both key and plain text. It is enciphered in a copy of the same 16 bytes,
  // so the key itself stays as it is.
  std::memcpy(check.data(), key.data(), check.size());
  Engine()->EncryptBuffer(cipher, check.data(), Integer(check.size()));
  return check;
}

bool PasswordFitsCheck(const String& password, const TPasswordCheck& check) {
  const TMD5Digest key = TablePasswordKey(password);
  TCryptoContext cipher = Engine()->InitCrypto(key.data(), Integer(key.size()));
  // The stored value is deciphered in a copy with the candidate's key and must then equal that
  // key; a password with another digest fails the comparison.
  TPasswordCheck plain = check;
  Engine()->DecryptBuffer(cipher, plain.data(), Integer(plain.size()));
  return std::memcmp(plain.data(), key.data(), plain.size()) == 0;
}
