#pragma once
// The bytes of one record: the 25-byte system area (status, free-chain link or
// physical number, RecordID, RecordHash), then each field as a not-null byte and
// its stored value. The field routines trust the descriptor's offset and stored
// size; descriptors read from a file are checked once when they are loaded.
#include "platform/rtl/Bcd.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/codec/MD5.h"
#include "platform/rtl/Types.h"

inline constexpr Integer RecordSystemSize = 25;
inline constexpr Integer RecordStatusOffset = 0;
inline constexpr Integer RecordLinkOffset = 1;
inline constexpr Integer RecordIDOffset = 5;
inline constexpr Integer RecordHashOffset = 9;

inline constexpr Byte RECORD_STATUS_LIVE = 0;
inline constexpr Byte RECORD_STATUS_DELETED = 1;
inline constexpr Byte RECORD_STATUS_RAWCOPY = 3;

// --- system area ----------------------------------------------------------------------
inline Byte GetRecordStatus(const Byte* record) { return record[RecordStatusOffset]; }
inline void SetRecordStatus(Byte* record, Byte status) { record[RecordStatusOffset] = status; }
inline bool IsRecordDeleted(const Byte* record) { return record[RecordStatusOffset] == RECORD_STATUS_DELETED; }
// A deleted record's next free record, or a live record's own number.
Integer GetRecordLink(const Byte* record);
void SetRecordLink(Byte* record, Integer value);
Integer GetRecordID(const Byte* record);
void SetRecordID(Byte* record, Integer value);
TMD5Digest GetRecordHash(const Byte* record);
void SetRecordHash(Byte* record, const TMD5Digest& hash);

// The MD5 digest of bytes 25 .. recordLength − 1, with every BLOB field (its
// not-null byte and value) and every column flagged to be left out taken as zeros.
TMD5Digest ComputeRecordHash(const Byte* record, Integer recordLength, const TFieldDesc* fields, Integer count);
// The hashes of n records of one layout, several computed side by side.
void ComputeRecordHashes(const Byte* const* records, size_t n, Integer recordLength, const TFieldDesc* fields,
                         Integer count, TMD5Digest* digests);

// --- field values -------------------------------------------------------------------------
inline bool IsFieldNull(const TFieldDesc& field, const Byte* record) { return record[field.Offset] == 0; }
inline Byte* FieldValue(const TFieldDesc& field, Byte* record) { return record + field.Offset + 1; }
inline const Byte* FieldValue(const TFieldDesc& field, const Byte* record) { return record + field.Offset + 1; }
// Not-null byte and value bytes zeroed.
void SetFieldNull(const TFieldDesc& field, Byte* record);
// Copies the field's stored size of bytes and marks it not null.
void PutFieldBytes(const TFieldDesc& field, Byte* record, const void* value);

// Strings: cut to the declared size; trailing blanks removed unless fixed-length;
// case converted as the descriptor says (by the locale); "" stores a NULL. Wide
// strings take the caller's bytes as they are (at most 2 × declared size).
void PutStringField(const TFieldDesc& field, Byte* record, const String& text, Cardinal locale);
// The text up to its terminator; "" for NULL.
String GetStringField(const TFieldDesc& field, const Byte* record);

// Day number, 1 January 0001 = 1.
void PutDateField(const TFieldDesc& field, Byte* record, Integer dayNumber);
Integer GetDateField(const TFieldDesc& field, const Byte* record);
// Milliseconds since midnight.
void PutTimeField(const TFieldDesc& field, Byte* record, Integer msecs);
Integer GetTimeField(const TFieldDesc& field, const Byte* record);
// Day number × 86,400,000 + milliseconds since midnight.
void PutTimeStampField(const TFieldDesc& field, Byte* record, double msecs);
double GetTimeStampField(const TFieldDesc& field, const Byte* record);
void PutBooleanField(const TFieldDesc& field, Byte* record, bool value);
// Any non-zero stored value is true.
bool GetBooleanField(const TFieldDesc& field, const Byte* record);
void PutSmallIntField(const TFieldDesc& field, Byte* record, SmallInt value);
SmallInt GetSmallIntField(const TFieldDesc& field, const Byte* record);
void PutWordField(const TFieldDesc& field, Byte* record, Word value);
Word GetWordField(const TFieldDesc& field, const Byte* record);
void PutIntegerField(const TFieldDesc& field, Byte* record, Integer value);
Integer GetIntegerField(const TFieldDesc& field, const Byte* record);
void PutLargeIntField(const TFieldDesc& field, Byte* record, Int64 value);
Int64 GetLargeIntField(const TFieldDesc& field, const Byte* record);
void PutFloatField(const TFieldDesc& field, Byte* record, double value);
double GetFloatField(const TFieldDesc& field, const Byte* record);
void PutBcdField(const TFieldDesc& field, Byte* record, const TBcd& value);
TBcd GetBcdField(const TFieldDesc& field, const Byte* record);
// Bytes and varbytes: count bytes at most the stored size, the rest zero-filled.
void PutBytesField(const TFieldDesc& field, Byte* record, const void* data, Integer count);

// A BLOB field's slot: the first block number (or, while a cursor has the BLOB
// open, the negated handle of its BLOB buffer) and the BLOB identifier. The
// not-null byte is 1 exactly when the BLOB has blocks or a buffer.
void PutBlobField(const TFieldDesc& field, Byte* record, Integer firstBlock, Integer blobId);
Integer GetBlobFirstBlock(const TFieldDesc& field, const Byte* record);
Integer GetBlobFieldId(const TFieldDesc& field, const Byte* record);
