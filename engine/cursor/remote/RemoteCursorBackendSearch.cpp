// The remote implementation's search.
#include <algorithm>
#include <array>
#include <cstring>
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

// Searches on the server by index key or by field values and takes over the position where the
// search ended. FindKeyPrefix and FindKey are built on FindNearest, which turns a record into a
// key on the client first; Locate sends the field values themselves. The result buffer is
// optional, and a flag tells the server whether to send a record, so request and reply have to
// agree on it.
bool TRemoteCursorBackend::FindNearest(const Byte* keyOrRecord, bool asKey, Integer fieldCount, bool nearest,
                                       Integer partialLength, Byte* result) {
  TDataCursor& c = FCursor;
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  if (asKey)
    std::memcpy(key.data(), keyOrRecord, size_t(c.GetKeySize()));
  else
    c.BuildKey(keyOrRecord, key.data());
  bool found = false;
  RemoteCall(
      REQUEST_FIND, true,
      [&] {
        c.PutItem(key.data(), c.GetKeySize());
        PutIntegerItem(fieldCount);
        PutByteItem(nearest ? 1 : 0);
        // The length goes as two bytes, low byte first: 300 becomes 44 and 1.
        const Byte partial[2] = {Byte(partialLength & 0xFF), Byte((partialLength >> 8) & 0xFF)};
        c.PutItem(partial, 2);
        PutByteItem(result ? 1 : 0);
      },
      [&](TRemotePacket& r) {
        found = r.ReadBool();
        c.ReadPosition();
        if (result) c.GetItem(result, FState.Layout.RecordSize);
      });
  return found;
}

void TRemoteCursorBackend::FindKeyPrefix(const Byte* record, Integer fieldCount) {
  TDataCursor& c = FCursor;
  // The server's nearest search pads the prefix the same way; past the end it stands on
  // the last record with EOF set, where the prefix search stands on it as a record.
  FindNearest(record, false, fieldCount, true, 0, nullptr);
  // When both flags are set the position is left as it is. Otherwise going to the end and reading
  // back one record puts the cursor on the last one; the buffer only receives the data and is
  // dropped.
  if (FState.View.AtEOF && !FState.View.AtBOF) {
    std::vector<Byte> last(size_t(FState.Layout.RecordSize), 0);
    c.SetToEnd();
    c.GetPriorRecord(last.data());
  }
}

bool TRemoteCursorBackend::FindKey(const Byte* record, Byte* result) {
  // An exact search over every key field; the server leaves a miss on the next key.
  std::vector<Byte> found(size_t(FState.Layout.RecordSize), 0);
  // The record goes to a local buffer first, so a miss leaves the caller's buffer untouched
  // although the cursor has moved.
  if (!FindNearest(record, false, 0, false, 0, found.data())) return false;
  if (result) std::memcpy(result, found.data(), size_t(FState.Layout.RecordSize));
  return true;
}

bool TRemoteCursorBackend::Locate(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
                                  Integer partialLength, Byte* result) {
  TDataCursor& c = FCursor;
  // Field counts outside the limit are answered with false, without a request and without moving
  // the cursor.
  if (fieldCount < 1 || fieldCount > MaxIndexKeyFields) return false;
  bool found = false;
  RemoteCall(
      REQUEST_LOCATE, true,
      [&] {
        const Byte count[2] = {Byte(fieldCount & 0xFF), Byte((fieldCount >> 8) & 0xFF)};
        c.PutItem(count, 2);
        // The list has a fixed size of 256 bytes, two for each field. Two fields fill the first 4
        // bytes and the other 252 stay zero; the count sent before it tells how many are meant.
        Byte list[256] = {};
        for (Integer i = 0; i < fieldCount; ++i) StoreU16(list + 2 * i, fields[i]);
        c.PutItem(list, 256);
        // The values travel as a whole record image, so the buffer must be a full record long even
        // when one field is searched.
        c.PutItem(values, FState.Layout.RecordSize);
        PutByteItem(caseInsensitive ? 1 : 0);
        const Byte partial[2] = {Byte(partialLength & 0xFF), Byte((partialLength >> 8) & 0xFF)};
        c.PutItem(partial, 2);
        PutByteItem(result ? 1 : 0);
      },
      [&](TRemotePacket& r) {
        found = r.ReadBool();
        c.ReadPosition();
        if (result) c.GetItem(result, FState.Layout.RecordSize);
      });
  return found;
}
