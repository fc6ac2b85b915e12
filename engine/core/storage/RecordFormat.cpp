/*
 * Reads and writes one record's image in place: the system area at fixed offsets, and each field
 * through its descriptor. Fixed-width setters end in PutFixed, which clears the slot, sets the
 * not-null byte and copies the value; strings and BLOB slots clear their slot first in the same
 * way. Bytes behind a short value are therefore zero, and since the record hash runs over raw
 * bytes, equal values hash equally. The numeric getters don't look at the not-null byte: a cleared
 * slot reads as 0, so callers who must tell NULL from 0 ask IsFieldNull.
 */
#include "engine/core/storage/RecordFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/text/LocaleCompare.h"
#include "platform/rtl/ByteIO.h"

// Link and RecordID lie at the odd offsets 1 and 5, so they go through the byte loaders and not
// through an Integer pointer.
Integer GetRecordLink(const Byte* record) { return LoadI32(record + RecordLinkOffset); }
void SetRecordLink(Byte* record, Integer value) { StoreI32(record + RecordLinkOffset, value); }
Integer GetRecordID(const Byte* record) { return LoadI32(record + RecordIDOffset); }
void SetRecordID(Byte* record, Integer value) { StoreI32(record + RecordIDOffset, value); }

// The 16 digest bytes fill offsets 9 to 24, right up to the first field at 25.
TMD5Digest GetRecordHash(const Byte* record) {
  TMD5Digest d;
  std::memcpy(d.data(), record + RecordHashOffset, d.size());
  return d;
}

void SetRecordHash(Byte* record, const TMD5Digest& hash) {
  std::memcpy(record + RecordHashOffset, hash.data(), hash.size());
}

namespace {

// Whether the hash needs a masked copy at all. The test must agree with the one in
// ComputeRecordHash's loop: a field masked there but missed here would be hashed with its real
// bytes.
bool HashMasksFields(const TFieldDesc* fields, Integer count) {
  for (Integer i = 0; i < count; ++i)
    if (!fields[i].Computed && (fields[i].DataType == FIELD_TYPE_BLOB || fields[i].Excluded)) return true;
  return false;
}

}  // namespace

TMD5Digest ComputeRecordHash(const Byte* record, Integer recordLength, const TFieldDesc* fields, Integer count) {
  // A record with no bytes behind the system area gets the digest of empty input.
  if (recordLength <= RecordSystemSize) return MD5DigestOfBuffer(nullptr, 0);
  const size_t area = size_t(recordLength - RecordSystemSize);
  if (!HashMasksFields(fields, count)) return MD5DigestOfBuffer(record + RecordSystemSize, area);
  // BLOB slots hold buffer handles while open; they must never change the hash.
  std::vector<Byte> copy(record + RecordSystemSize, record + recordLength);
  for (Integer i = 0; i < count; ++i) {
    const TFieldDesc& f = fields[i];
    if (f.Computed || (f.DataType != FIELD_TYPE_BLOB && !f.Excluded)) continue;
    // Offset counts from the start of the record, the copy starts at byte 25. A field at offset 40
    // with PhysicalSize 8 gives start 15 and end 24: nine bytes, the not-null byte included.
    const Integer start = Integer{f.Offset} - RecordSystemSize;
    const Integer end = start + 1 + f.PhysicalSize;
    // A slot that doesn't lie wholly inside the record is passed over, so the memset stays within
    // the copy.
    if (start < 0 || end > Integer(area)) continue;
    std::memset(copy.data() + start, 0, size_t(end - start));
  }
  return MD5DigestOfBuffer(copy.data(), copy.size());
}

void ComputeRecordHashes(const Byte* const* records, size_t n, Integer recordLength, const TFieldDesc* fields,
                         Integer count, TMD5Digest* digests) {
  // Side-by-side hashing reads the records in place, which can't mask anything; layouts with
  // masked fields go one record at a time.
  if (recordLength <= RecordSystemSize || HashMasksFields(fields, count)) {
    for (size_t i = 0; i < n; ++i) digests[i] = ComputeRecordHash(records[i], recordLength, fields, count);
    return;
  }
  constexpr size_t chunk = 16;
  const Byte* areas[chunk];
  for (size_t first = 0; first < n; first += chunk) {
    // 40 records go as 16, 16 and 8. Each group's digests land at the index of its first record,
    // so the order of the input is kept.
    const size_t taken = std::min(chunk, n - first);
    for (size_t i = 0; i < taken; ++i) areas[i] = records[first + i] + RecordSystemSize;
    MD5DigestsOfBuffers(areas, taken, size_t(recordLength - RecordSystemSize), digests + first);
  }
}

// The one byte more is the not-null byte in front of the value.
void SetFieldNull(const TFieldDesc& field, Byte* record) {
  std::memset(record + field.Offset, 0, size_t(field.PhysicalSize) + 1);
}

// Reads PhysicalSize bytes from value whatever its type, so the caller must supply that many. No
// clearing is needed because the whole slot is overwritten.
void PutFieldBytes(const TFieldDesc& field, Byte* record, const void* value) {
  record[field.Offset] = 1;
  std::memcpy(FieldValue(field, record), value, field.PhysicalSize);
}

namespace {

// A value narrower than the slot leaves zeros behind it, a wider one is cut: 2 bytes into a slot
// of 8 leave 6 zeros, 8 bytes into a slot of 4 keep the first 4.
void PutFixed(const TFieldDesc& field, Byte* record, const Byte* bytes, size_t width) {
  SetFieldNull(field, record);
  record[field.Offset] = 1;
  std::memcpy(FieldValue(field, record), bytes, width < field.PhysicalSize ? width : field.PhysicalSize);
}

}  // namespace

void PutStringField(const TFieldDesc& field, Byte* record, const String& text, Cardinal locale) {
  SetFieldNull(field, record);
  if (field.PhysicalSize == 0) return;
  // The last byte of the slot is kept for the terminator, which the clearing above has already
  // written: PhysicalSize 11 takes 10 bytes of text.
  const size_t room = size_t(field.PhysicalSize) - 1;
  String value = text.substr(0, room);
  if (field.SubType != FIELD_SUBTYPE_WIDE_STRING) {
    // The terminator ends a stored text; nothing after an embedded zero survives.
    const size_t zero = value.find('\0');
    if (zero != String::npos) value.resize(zero);
    if (field.SubType != FIELD_SUBTYPE_FIXED_CHAR) {
      // "ab  " has its last non-blank at index 1 and is cut to 2 bytes; a text of blanks alone
      // becomes empty and so ends as NULL below.
      const size_t last = value.find_last_not_of(' ');
      value.resize(last == String::npos ? 0 : last + 1);
    }
    if (field.CharCase == 1) LocaleLowerCase(locale, value);
    else if (field.CharCase == 2) LocaleUpperCase(locale, value);
  }
  // The not-null byte is still 0 from the clearing, so returning here leaves the field NULL.
  if (value.empty()) return;
  record[field.Offset] = 1;
  std::memcpy(FieldValue(field, record), value.data(), value.size());
}

String GetStringField(const TFieldDesc& field, const Byte* record) {
  if (IsFieldNull(field, record) || field.PhysicalSize == 0) return String();
  const char* p = reinterpret_cast<const char*>(FieldValue(field, record));
  const size_t room = size_t(field.PhysicalSize) - 1;
  if (field.SubType == FIELD_SUBTYPE_WIDE_STRING) {
    // Two bytes a character, ending at the first zero character.
    size_t n = 0;
    while (n + 1 < room && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    // n counts bytes, not characters; the result holds the raw two-byte units.
    return String(p, n);
  }
  // The bound stops the scan at the end of the slot when no terminator is found.
  return String(p, strnlen(p, room));
}

// Also the 4-byte writer behind PutTimeField and PutIntegerField: a change to the width or byte
// order here changes those too.
void PutDateField(const TFieldDesc& field, Byte* record, Integer dayNumber) {
  Byte b[4];
  StoreI32(b, dayNumber);
  PutFixed(field, record, b, 4);
}
Integer GetDateField(const TFieldDesc& field, const Byte* record) { return LoadI32(FieldValue(field, record)); }

void PutTimeField(const TFieldDesc& field, Byte* record, Integer msecs) { PutDateField(field, record, msecs); }
Integer GetTimeField(const TFieldDesc& field, const Byte* record) { return LoadI32(FieldValue(field, record)); }

void PutTimeStampField(const TFieldDesc& field, Byte* record, double msecs) { PutFloatField(field, record, msecs); }
double GetTimeStampField(const TFieldDesc& field, const Byte* record) {
  return LoadDouble(FieldValue(field, record));
}

// Stored as a 16-bit word, 0 or 1.
void PutBooleanField(const TFieldDesc& field, Byte* record, bool value) { PutWordField(field, record, value ? 1 : 0); }
bool GetBooleanField(const TFieldDesc& field, const Byte* record) { return LoadU16(FieldValue(field, record)) != 0; }

void PutSmallIntField(const TFieldDesc& field, Byte* record, SmallInt value) {
  Byte b[2];
  StoreI16(b, value);
  PutFixed(field, record, b, 2);
}
SmallInt GetSmallIntField(const TFieldDesc& field, const Byte* record) { return LoadI16(FieldValue(field, record)); }

void PutWordField(const TFieldDesc& field, Byte* record, Word value) {
  Byte b[2];
  StoreU16(b, value);
  PutFixed(field, record, b, 2);
}
Word GetWordField(const TFieldDesc& field, const Byte* record) { return LoadU16(FieldValue(field, record)); }

void PutIntegerField(const TFieldDesc& field, Byte* record, Integer value) { PutDateField(field, record, value); }
Integer GetIntegerField(const TFieldDesc& field, const Byte* record) { return LoadI32(FieldValue(field, record)); }

void PutLargeIntField(const TFieldDesc& field, Byte* record, Int64 value) {
  Byte b[8];
  StoreI64(b, value);
  PutFixed(field, record, b, 8);
}
Int64 GetLargeIntField(const TFieldDesc& field, const Byte* record) { return LoadI64(FieldValue(field, record)); }

void PutFloatField(const TFieldDesc& field, Byte* record, double value) {
  Byte b[8];
  StoreDouble(b, value);
  PutFixed(field, record, b, 8);
}
double GetFloatField(const TFieldDesc& field, const Byte* record) { return LoadDouble(FieldValue(field, record)); }

// The slot holds precision, the sign and places byte, then 32 fraction bytes. GetBcdField reads
// the same order.
void PutBcdField(const TFieldDesc& field, Byte* record, const TBcd& value) {
  Byte b[34];
  b[0] = value.Precision;
  b[1] = value.SignSpecialPlaces;
  std::memcpy(b + 2, value.Fraction, 32);
  PutFixed(field, record, b, 34);
}

TBcd GetBcdField(const TFieldDesc& field, const Byte* record) {
  TBcd value;
  // Reading 34 bytes from a smaller slot would run into the next field, so a default value is
  // returned.
  if (field.PhysicalSize < 34) return value;
  const Byte* p = FieldValue(field, record);
  value.Precision = p[0];
  value.SignSpecialPlaces = p[1];
  std::memcpy(value.Fraction, p + 2, 32);
  return value;
}

// A count of 0 or less still marks the field not null, with zeros as its value; unlike an empty
// string it doesn't store NULL.
void PutBytesField(const TFieldDesc& field, Byte* record, const void* data, Integer count) {
  if (count < 0) count = 0;
  PutFixed(field, record, static_cast<const Byte*>(data), size_t(count));
}

void PutBlobField(const TFieldDesc& field, Byte* record, Integer firstBlock, Integer blobId) {
  SetFieldNull(field, record);
  // Block 0 means no BLOB: the slot stays NULL and blobId is dropped. A negative value, a buffer
  // handle, is stored like a block number.
  if (firstBlock == 0) return;
  record[field.Offset] = 1;
  StoreI32(FieldValue(field, record), firstBlock);
  StoreI32(FieldValue(field, record) + 4, blobId);
}

Integer GetBlobFirstBlock(const TFieldDesc& field, const Byte* record) { return LoadI32(FieldValue(field, record)); }
Integer GetBlobFieldId(const TFieldDesc& field, const Byte* record) { return LoadI32(FieldValue(field, record) + 4); }
