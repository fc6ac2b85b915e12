#pragma once
// One cursor request as its handler sees it: the request's items to read, the reply's items to
// write, the client's cursor, and the catalogue entry whose version ranges say which items a peer
// of this version sends and expects. Reads are bounds-checked: a short or oversized item fails
// the request with the engine's error, never a read past the packet.
#include <array>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/sys/SafeObject.h"
#include "engine/cursor/CursorRequestHost.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "platform/rtl/Assert.h"

namespace cursorrequests {

// A reply, and the arrays behind it, stay well inside one packet.
inline constexpr size_t MaxReplyBytes = MaxRemotePacketSize / 2;

}  // namespace cursorrequests

class TCursorRequest {
 public:
  // `entry` is null for a request outside the catalogue.
  TCursorRequest(TCursorRequestHost& host, TRemotePacket& in, TRemotePacket& out, Word code,
                 const TWireRequest* entry)
      : Host(host), In(in), Out(out), Code(code), FEntry(entry) {}

  TCursorRequestHost& Host;
  TRemotePacket& In;
  TRemotePacket& Out;
  const Word Code;

  // The client's cursor, for every request sent on one.
  TDataCursor& Cursor() const {
    ZDB_ASSERT(FCursor != nullptr);
    return *FCursor;
  }
  void SetCursor(TDataCursor& cursor) { FCursor = &cursor; }

  // Whether this peer sends the request item, or expects the reply item, of that name (only for a
  // request of the catalogue).
  bool Sends(const char* item) const { return Applies(FEntry ? &FEntry->Request : nullptr, item); }
  bool Expects(const char* item) const { return Applies(FEntry ? &FEntry->Reply : nullptr, item); }
  // A flag or byte the peer sends from some version on; 0 from an older one.
  Byte ReadGated(const char* item) { return Sends(item) ? In.ReadByte() : 0; }

  [[noreturn]] void Bad() { Host.Fail(ZDB_UNCOMPRESS); }
  // A live object of this client behind the next handle.
  template <typename T>
  T& ReadObject() {
    T* object = dynamic_cast<T*>(Host.FindObject(In.ReadCardinal()));
    if (!object) Host.Fail(ZDB_REMOTEINVREQUEST);
    return *object;
  }
  // A value of exactly `size` bytes.
  std::vector<Byte> Exact(size_t size, size_t capacity = 0) {
    std::vector<Byte> value(capacity > size ? capacity : size, 0);
    if (In.ReadValue(value.data(), size) != Integer(size)) Bad();
    return value;
  }
  std::vector<Byte> Record() { return Exact(size_t(Cursor().GetRecordSize())); }
  // Keys live in buffers of the key buffer's size; the wire carries the current key size.
  std::vector<Byte> Key() { return Exact(size_t(Cursor().GetKeySize()), size_t(KeyBufferSize)); }
  // The same into a buffer of the caller's (a request served at every lookup allocates nothing).
  void KeyInto(std::array<Byte, KeyBufferSize>& key) {
    key.fill(0);
    const size_t size = size_t(Cursor().GetKeySize());
    if (size > key.size() || In.ReadValue(key.data(), Integer(size)) != Integer(size)) Bad();
  }
  // A count of records (and their keys) that fits one reply.
  Integer BlockCount() {
    const Integer count = In.ReadInteger();
    const size_t each = size_t(Cursor().GetRecordSize()) + size_t(KeyBufferSize) + 64;
    if (count < 0 || size_t(count) * each > cursorrequests::MaxReplyBytes) Bad();
    return count;
  }
  // A field number of the cursor.
  Integer Field() {
    const Integer field = In.ReadWord();
    if (field < 1 || size_t(field) > Cursor().GetFieldDescs().size()) Bad();
    return field;
  }
  // The length of a value that follows: never negative, never beyond the request.
  Integer Length() {
    const Integer length = In.ReadInteger();
    if (length < 0 || size_t(length) > In.Length()) Bad();
    return length;
  }
  // The cursor's state after the operation: the reply items most requests end with.
  void PutPosition() { TServedCursor(Cursor()).PutReplyPosition(Out); }

 private:
  bool Applies(const std::vector<TWireItem>* items, const char* name) const {
    const TWireItem* item = items ? FindWireItem(*items, name) : nullptr;
    ZDB_ASSERT(item != nullptr);
    return item && WireItemApplies(*item, Host.GetClientVersion());
  }

  const TWireRequest* FEntry;
  TDataCursor* FCursor = nullptr;
};

// A handler reads the request's items and writes the reply's; failures raise the engine's error.
using TCursorRequestHandler = void (*)(TCursorRequest&);

struct TCursorHandlerRow {
  Word Code;
  TCursorRequestHandler Handler;
  // The request names a database, not a cursor (create cursor, table exists).
  bool OnDatabase = false;
};
