// Record blocks: many records moved by one call, read from an end, the current position, a
// record number or a bookmark, re-read by their bookmarks, or added, updated and deleted.
// Block reads from a record number or a bookmark begin with the record after the one named.
#include <cstring>
#include <exception>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

constexpr Byte BlockDone = 0;
constexpr Byte BlockNotFound = 1;
constexpr Byte BlockFailed = 2;
// In memory a BLOB's entry holds its bytes by address; on the wire the reference is 4 zero bytes.
constexpr Integer BlobEntrySize = 1 + 4 + Integer(sizeof(const Byte*));
constexpr Integer BlobWireEntrySize = 9;

bool IsBlob(const TFieldDesc& f) { return f.DataType == FIELD_TYPE_BLOB; }

Integer EntrySize(const TFieldDesc& f) { return IsBlob(f) ? BlobEntrySize : 1 + Integer(f.PhysicalSize); }

}  // namespace
}  // namespace detail

Integer TDataCursor::GetFieldValuesSize() const {
  Integer total = 0;
  for (const TFieldDesc& f : FFieldDescs) total += detail::EntrySize(f);
  return total;
}

void TDataCursor::MarkBlockFailure(Byte* record, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EZDBEngineError& e) {
    SetRecordStatus(record, detail::BlockFailed);
    SetRecordLink(record, e.EngineErrorCode);
  }
}

// --- reading -----------------------------------------------------------------------------------------------

Word TDataCursor::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) {
  if (IsRemote()) {
    const Integer asked = count;
    return RemoteReadBlock(REQUEST_READFIRSTRECORDBLOCK, [&] { PutItem(&asked, 4); }, count, records, keys);
  }
  TCursorReadGuard read(*this);
  MoveToFirst();
  MoveBy(-1);
  Word result = 0;
  count = FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TDataCursor::ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) {
  if (IsRemote()) {
    const Integer asked = count;
    return RemoteReadBlock(REQUEST_READNEXTRECORDBLOCK, [&] { PutItem(&asked, 4); }, count, records, keys);
  }
  TCursorReadGuard read(*this);
  Word result = 0;
  count = FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TDataCursor::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) {
  if (IsRemote()) {
    const Integer asked = count;
    return RemoteReadBlock(REQUEST_READPRIORRECORDBLOCK, [&] { PutItem(&asked, 4); }, count, records, keys);
  }
  TCursorReadGuard read(*this);
  Word result = 0;
  count = FillPriorRecords(1, count, keys, records, true, result);
  return result;
}

Word TDataCursor::ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) {
  if (IsRemote()) {
    const Integer asked = count;
    return RemoteReadBlock(REQUEST_READLASTRECORDBLOCK, [&] { PutItem(&asked, 4); }, count, records, keys);
  }
  TCursorReadGuard read(*this);
  MoveToLast();
  MoveBy(1);
  Word result = 0;
  count = FillPriorRecords(1, count, keys, records, true, result);
  return result;
}

Word TDataCursor::ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) {
  if (IsRemote()) {
    const Integer asked = count;
    return RemoteReadBlock(
        REQUEST_READABSOLUTERECORDBLOCK,
        [&] {
          PutItem(&recordNumber, 4);
          PutItem(&asked, 4);
        },
        count, records, keys);
  }
  TCursorReadGuard read(*this);
  if (ResultCursor && SourceCursor) {
    const Integer total = GetRecordCount();
    if (recordNumber > total / 2) {
      MoveToLast();
      MoveBy(recordNumber - total);
    } else {
      MoveToFirst();
      MoveBy(recordNumber - 1);
    }
  } else {
    SetToRecordNumber(recordNumber);
  }
  Word result = 0;
  count = FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TDataCursor::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records,
                                          Byte* keys, bool returnToBookmark) {
  if (IsRemote()) {
    const Integer asked = count;
    return RemoteReadBlock(
        REQUEST_READBOOKMARKRECORDBLOCK,
        [&] {
          PutItem(&offset, 4);
          PutItem(bookmark, GetKeySize());
          const Byte flag = returnToBookmark ? 1 : 0;
          PutItem(&flag, 1);
          PutItem(&asked, 4);
        },
        count, records, keys);
  }
  TCursorReadGuard read(*this);
  if (!SetToBookmark(bookmark, false, true)) {
    count = 0;
    return ZDB_EOF;
  }
  MoveBy(offset - 1);
  FEOF = false;
  Word result = 0;
  count = FillNextRecords(1, count, keys, records, result);
  if (returnToBookmark) SetToBookmark(bookmark, false, true);
  return result;
}

// --- refreshing, adding, updating, deleting ----------------------------------------------------------------

void TDataCursor::RemoteRecordBlock(Word code, Integer count, const Byte* records, const Byte* keys,
                                    const std::function<void(TRemotePacket& reply)>& reply) {
  const size_t keySize = size_t(GetKeySize());
  const size_t recordSize = FRecordSize;
  RemoteCall(
      code, false,
      [&] {
        PutIntegerItem(count);
        for (Integer i = 0; i < count; ++i) PutItem(records + size_t(i) * recordSize, Integer(recordSize));
        for (Integer i = 0; i < count; ++i) PutItem(keys + size_t(i) * keySize, Integer(keySize));
      },
      [&](TRemotePacket& packet) {
        ReadPosition();
        reply(packet);
      });
}

void TDataCursor::RefreshRecordBlock(Integer count, Byte* records, Byte* keys) {
  const size_t keySize = size_t(GetKeySize());
  const size_t recordSize = FRecordSize;
  if (IsRemote()) {
    RemoteRecordBlock(REQUEST_REFRESHRECORDBLOCK, count, records, keys, [&](TRemotePacket&) {
      std::vector<Byte> copy(recordSize * size_t(count) + keySize * size_t(count));
      for (Integer i = 0; i < count; ++i) GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
      Byte* keyCopy = copy.data() + recordSize * size_t(count);
      for (Integer i = 0; i < count; ++i) GetItem(keyCopy + size_t(i) * keySize, Integer(keySize));
      if (count > 0) {
        std::memcpy(records, copy.data(), recordSize * size_t(count));
        std::memcpy(keys, keyCopy, keySize * size_t(count));
      }
    });
    return;
  }
  if (!GetSession()->GetOptions().StrictChangeDetection) Refresh();
  TCursorReadGuard read(*this);
  for (Integer i = 0; i < count; ++i) {
    Byte* record = records + size_t(i) * recordSize;
    Byte* key = keys + size_t(i) * keySize;
    if (!SetToBookmark(key, false, true)) {
      ClearRecord(record);
      SetRecordStatus(record, detail::BlockNotFound);
      SetRecordLink(record, ZDB_KEYORRECDELETED);
      continue;
    }
    try {
      const Word result = GetCurrentRecord(record, false);
      if (result != 0) RaiseError(result, String());
      SetRecordStatus(record, detail::BlockDone);
      GetBookmark(key);
    } catch (const EZDBEngineError&) {
      MarkBlockFailure(record, std::current_exception());
    }
  }
}

void TDataCursor::ApplyFieldValues(const Byte* fieldValues, Byte* record) {
  const Byte* entry = fieldValues;
  for (Integer n = 1; n <= Integer(FFieldDescs.size()); ++n) {
    const TFieldDesc& f = FFieldDescs[size_t(n - 1)];
    if (detail::IsBlob(f)) {
      Integer size = 0;
      OpenBlob(n, record, false, size, false, false, BLOB_OPEN_READWRITE);
      TruncateBlob(n, record, false, 0);
      const Integer length = LoadI32(entry + 1);
      const Byte* bytes = nullptr;
      std::memcpy(&bytes, entry + 5, sizeof(bytes));
      if (entry[0] != 0 && length > 0) PutBlob(n, record, false, length, bytes, 0);
    } else {
      SetFieldValue(n, record, false, entry[0] != 0 ? entry + 1 : nullptr);
    }
    entry += detail::EntrySize(f);
  }
}

void TDataCursor::AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  if (IsRemote()) return RemoteWriteBlock(REQUEST_ADDRECORDBLOCK, count, fieldValues, key, record);
  count = 0;
  TScopeExit release([this, record] {
    try {
      ReleaseRecordBlobs(record, false);
    } catch (...) {
      ReportUnthrowable("Internal error releasing the BLOB buffers of a record block");
    }
  });
  try {
    ApplyFieldValues(fieldValues, record);
    AppendRecord(record, true, false, false, false, true);
    SetRecordStatus(record, detail::BlockDone);
    GetBookmark(key);
    count = 1;
  } catch (const EZDBEngineError&) {
    const std::exception_ptr failure = std::current_exception();
    CancelRecord();
    MarkBlockFailure(record, failure);
  }
}

void TDataCursor::UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  if (IsRemote()) return RemoteWriteBlock(REQUEST_UPDATERECORDBLOCK, count, fieldValues, key, record);
  count = 0;
  if (!SetToBookmark(key, false, false)) {
    ClearRecord(record);
    SetRecordStatus(record, detail::BlockNotFound);
    SetRecordLink(record, ZDB_KEYORRECDELETED);
    return;
  }
  TScopeExit release([this, record] {
    try {
      ReleaseRecordBlobs(record, false);
    } catch (...) {
      ReportUnthrowable("Internal error releasing the BLOB buffers of a record block");
    }
  });
  try {
    const Word result = GetCurrentRecord(record, true);
    if (result != 0) RaiseError(result, String());
    ApplyFieldValues(fieldValues, record);
    ModifyRecord(record, true, false, true);
    SetRecordStatus(record, detail::BlockDone);
    GetBookmark(key);
    count = 1;
  } catch (const EZDBEngineError&) {
    const std::exception_ptr failure = std::current_exception();
    CancelRecord();
    MarkBlockFailure(record, failure);
  }
}

void TDataCursor::DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) {
  const size_t keySize = size_t(GetKeySize());
  const size_t recordSize = FRecordSize;
  deletedCount = 0;
  if (IsRemote()) {
    RemoteRecordBlock(REQUEST_DELETERECORDBLOCK, count, records, keys, [&](TRemotePacket& reply) {
      const Integer deleted = reply.ReadInteger();
      if (deleted < 0 || deleted > count) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
      std::vector<Byte> copy(recordSize * size_t(count));
      for (Integer i = 0; i < count; ++i) GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
      if (!copy.empty()) std::memcpy(records, copy.data(), copy.size());
      deletedCount = deleted;
    });
    return;
  }
  for (Integer i = 0; i < count; ++i) {
    Byte* record = records + size_t(i) * recordSize;
    Byte* key = keys + size_t(i) * keySize;
    if (!SetToBookmark(key, false, false)) {
      ClearRecord(record);
      SetRecordStatus(record, detail::BlockNotFound);
      SetRecordLink(record, ZDB_KEYORRECDELETED);
      continue;
    }
    try {
      DeleteRecord(record, true);
      MoveBy(-1);
      SetRecordStatus(record, detail::BlockNotFound);
      ++deletedCount;
    } catch (const EZDBEngineError&) {
      MarkBlockFailure(record, std::current_exception());
    }
  }
}

// --- remote branches ---------------------------------------------------------------------------------------

Word TDataCursor::RemoteReadBlock(Word code, const std::function<void()>& items, Integer& count, Byte* records,
                                  Byte* keys) {
  const Integer asked = count;
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemoteHandle, 4);
  items();
  FinishRequest();
  SendRequest();
  CheckReplyError();
  TRemotePacket& reply = GetSession()->GetLink().GetReply();
  const Word result = reply.ReadWord();
  ReadPosition();
  const Integer filled = reply.ReadInteger();
  // The reply overwrites the caller's arrays: never more slots than were asked for.
  if (filled < 0 || filled > asked) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  const size_t keySize = size_t(GetKeySize());
  const size_t recordSize = FRecordSize;
  std::vector<Byte> copy((recordSize + keySize) * size_t(filled));
  Byte* keyCopy = copy.data() + recordSize * size_t(filled);
  for (Integer i = 0; i < filled; ++i) GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
  for (Integer i = 0; i < filled; ++i) GetItem(keyCopy + size_t(i) * keySize, Integer(keySize));
  if (filled > 0) {
    std::memcpy(records, copy.data(), recordSize * size_t(filled));
    std::memcpy(keys, keyCopy, keySize * size_t(filled));
  }
  count = filled;
  return result;
}

void TDataCursor::RemoteWriteBlock(Word code, Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemoteHandle, 4);
  PutItem(record, FRecordSize);
  PutItem(key, GetKeySize());
  const Byte* entry = fieldValues;
  for (const TFieldDesc& f : FFieldDescs) {
    if (detail::IsBlob(f)) {
      Byte wire[detail::BlobWireEntrySize] = {};
      wire[0] = entry[0];
      std::memcpy(wire + 1, entry + 1, 4);
      PutItem(wire, detail::BlobWireEntrySize);
      const Integer length = entry[0] != 0 ? LoadI32(entry + 1) : 0;
      const Byte* bytes = nullptr;
      std::memcpy(&bytes, entry + 5, sizeof(bytes));
      PutItem(bytes, length > 0 ? length : 0);
    } else {
      PutItem(entry, detail::EntrySize(f));
    }
    entry += detail::EntrySize(f);
  }
  FinishRequest();
  SendRequest();
  CheckReplyError();
  ReadPosition();
  TRemotePacket& reply = GetSession()->GetLink().GetReply();
  const Integer filled = reply.ReadInteger();
  if (filled < 0 || filled > 1) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  std::vector<Byte> recordCopy(FRecordSize);
  std::vector<Byte> keyCopy(static_cast<size_t>(GetKeySize()));
  GetItem(recordCopy.data(), FRecordSize);
  GetItem(keyCopy.data(), GetKeySize());
  std::memcpy(record, recordCopy.data(), recordCopy.size());
  std::memcpy(key, keyCopy.data(), keyCopy.size());
  count = filled;
}
