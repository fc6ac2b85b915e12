/*
 * Defines how one record of a block is laid out as field value entries and how its outcome is
 * stored in the record itself. Entries follow each other in field order without separators, so a
 * reader finds the next one only by adding the size of the current one. A record's status byte
 * tells the outcome, and its link field carries the error code when the record failed or was not
 * found.
 */
#pragma once
// A record block's entries as both implementations read and mark them.
#include <cstring>
#include <exception>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace recordblocks {

constexpr Byte BlockDone = 0;
constexpr Byte BlockNotFound = 1;
constexpr Byte BlockFailed = 2;
// In memory a BLOB's entry holds its bytes by address; on the wire the reference is 4 zero bytes.
constexpr Integer BlobEntrySize = 1 + 4 + Integer(sizeof(const Byte*));
constexpr Integer BlobWireEntrySize = 9;

inline bool IsBlob(const TFieldDesc& f) { return f.DataType == FIELD_TYPE_BLOB; }

// A field with a physical size of 4 takes 5 bytes, the first being the flag that a value is
// present; a BLOB takes 13 where addresses have 8 bytes.
inline Integer EntrySize(const TFieldDesc& f) { return IsBlob(f) ? BlobEntrySize : 1 + Integer(f.PhysicalSize); }

// Rethrowing is how the stored exception's type is found. Only engine errors become a mark;
// another type passes on to the caller. The pointer must not be null.
inline void MarkBlockFailure(Byte* record, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EZDBEngineError& e) {
    TDataCursor::SetRecordStatus(record, BlockFailed);
    TDataCursor::SetRecordLink(record, e.EngineErrorCode);
  }
}

inline void MarkNotFound(TDataCursor& cursor, Byte* record) {
  // Clearing comes first so that it cannot wipe the status and link set after it.
  cursor.ClearRecord(record);
  TDataCursor::SetRecordStatus(record, BlockNotFound);
  TDataCursor::SetRecordLink(record, ZDB_KEYORRECDELETED);
}

inline void ApplyFieldValues(TDataCursor& cursor, const Byte* fieldValues, Byte* record) {
  const Byte* entry = fieldValues;
  const std::vector<TFieldDesc>& fields = cursor.GetFieldDescs();
  for (Integer n = 1; n <= Integer(fields.size()); ++n) {
    const TFieldDesc& f = fields[size_t(n - 1)];
    if (IsBlob(f)) {
      Integer size = 0;
      cursor.OpenBlob(n, record, false, size, false, false, BLOB_OPEN_READWRITE);
      // Emptied before the flag is looked at, so an absent or zero-length value leaves an empty
      // BLOB.
      cursor.TruncateBlob(n, record, false, 0);
      const Integer length = LoadI32(entry + 1);
      const Byte* bytes = nullptr;
      // Copied bytewise because an address at offset 5 need not be aligned.
      std::memcpy(&bytes, entry + 5, sizeof(bytes));
      if (entry[0] != 0 && length > 0) cursor.PutBlob(n, record, false, length, bytes, 0);
    } else {
      cursor.SetFieldValue(n, record, false, entry[0] != 0 ? entry + 1 : nullptr);
    }
    entry += EntrySize(f);
  }
}

// The record's BLOB buffers go when its block entry is done, whatever the outcome.
inline auto ReleaseBlobsAtExit(TDataCursor& cursor, Byte* record) {
  // The caller must keep the returned object: the release runs when it is destroyed, where an
  // exception must not escape.
  return TScopeExit([&cursor, record] {
    try {
      cursor.ReleaseRecordBlobs(record, false);
    } catch (...) {
      ReportUnthrowable("Internal error releasing the BLOB buffers of a record block");
    }
  });
}

}  // namespace recordblocks
