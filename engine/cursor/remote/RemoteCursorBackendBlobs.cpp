// The remote implementation's blobs.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>
#include "engine/core/storage/BlobFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/BlobFieldSlots.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"

// Opens, translates and frees BLOB buffers for a cursor whose records live on a server. A record's
// BLOB slot holds a client handle while the buffer is open here, and each buffer keeps the
// server's own handle beside it in ServerHandle. Opening fetches the data and files the buffer in
// FState.OpenBlobs; records bound for the server need the handles swapped back first, and freeing
// tells the server only about buffers it has a handle for.
void TRemoteCursorBackend::OpenBlob(Integer field, Byte* record, bool localOnly, Integer& size, bool autoFree,
                                    bool physical, Byte mode) {
  TDataCursor& c = FCursor;
  const TFieldDesc& desc = *FState.Steps.LookupField(field, physical);
  const Integer value = blobslots::SlotValue(desc, record);
  if (FState.Steps.ReuseOpenBlob(value, mode, autoFree, size)) return;
  std::unique_ptr<TBlobBuffer> blob = FState.Steps.NewBlobBuffer(desc, record, value, mode, autoFree);
  if (!localOnly) {
    RemoteCall(
        REQUEST_OPENBLOB, false,
        [&] {
          Byte number[2];
          StoreU16(number, Word(field));
          c.PutItem(number, 2);
          c.PutItem(record, FState.Layout.RecordSize);
          PutByteItem(mode);
          PutByteItem(physical ? 1 : 0);
          PutByteItem(autoFree ? 1 : 0);
        },
        [&](TRemotePacket& reply) {
          std::vector<Byte> returned(FState.Layout.RecordSize, 0);
          c.GetItem(returned.data(), FState.Layout.RecordSize);
          const Integer length = reply.ReadInteger();
          // The length comes off the wire, so it is bounded before it sizes a read; the caller's
          // record is still untouched if this raises.
          if (length < 0 || length > TBlobBuffer::MaxBlobSize)
            c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
          if (length > 0) {
            std::vector<Byte> bytes = reply.ReadBytes(size_t(length));
            if (Integer(bytes.size()) != length) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
            blob->SetData(bytes.data(), length);
          }
          std::memcpy(record, returned.data(), FState.Layout.RecordSize);
          const Integer server = blobslots::SlotValue(desc, record);
          // The server marks an open buffer with a negative slot value: -5 gives handle 5, while 0
          // or more gives 0, meaning no server buffer. Negating as Int64 keeps the lowest Integer
          // from overflowing.
          blob->ServerHandle = server < 0 ? Cardinal(-Int64(server)) : 0;
        });
  }
  blob->OpenCount = 1;
  size = blob->GetSize();
  // Must follow the exchange, whose reply overwrote the whole record, slot included.
  FState.Steps.StoreBlobHandle(desc, record, *blob);
  // The buffer joins the list last, so an exchange that throws leaves no half-opened entry behind.
  FState.OpenBlobs.push_back(std::move(blob));
}

// Works on a copy, so the caller's record keeps the client handles. The returned pointer is into
// `copy` and lasts only as long as that vector is left alone.
Byte* TRemoteCursorBackend::ServerBlobHandles(const Byte* record, std::vector<Byte>& copy) const {
  copy.assign(record, record + FState.Layout.RecordSize);
  for (const TFieldDesc& desc : FState.Layout.Descs) {
    if (!blobslots::IsBlobField(desc)) continue;
    // A slot that matches no open buffer, or a buffer opened only locally (ServerHandle 0), goes
    // out unchanged.
    const Integer position = FState.Steps.FindBlobIndex(blobslots::SlotValue(desc, copy.data()));
    if (position >= 0 && FState.OpenBlobs[size_t(position)]->ServerHandle != 0)
      StoreI32(copy.data() + desc.Offset + 1, -Integer(FState.OpenBlobs[size_t(position)]->ServerHandle));
  }
  return copy.data();
}

void TRemoteCursorBackend::BlobFreed(Integer field, Byte* record, bool passThrough, bool physical,
                                     const TFieldDesc& desc, TBlobBuffer& blob) {
  // A buffer the server never opened needs no request.
  if (blob.ServerHandle == 0) return;
  TDataCursor& c = FCursor;
  // The server knows the buffer by its own handle.
  StoreI32(record + desc.Offset + 1, -Integer(blob.ServerHandle));
  RemoteCall(
      REQUEST_FREEBLOB, false,
      [&] {
        Byte number[2];
        StoreU16(number, Word(field));
        c.PutItem(number, 2);
        c.PutItem(record, FState.Layout.RecordSize);
        PutByteItem(physical ? 1 : 0);
        PutByteItem(passThrough ? 1 : 0);
      },
      nullptr);
}

void TRemoteCursorBackend::FreeAllBlobs(bool localOnly) {
  // Sends the request only; FState.OpenBlobs is not emptied here.
  if (!localOnly) RemoteCall(REQUEST_FREEALLBLOBS, false, nullptr, nullptr);
}
