// The remote exchange's building blocks: one call with the handle and the position, the items
// every write sends with it.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ByteIO.h"

// Carries a cursor's requests to the server and back. RemoteCall holds the session lock from the
// connection check until the reply callback has run, so no other user of that lock can replace the
// reply while it is read. The code is set and the request cleared before the first item goes in;
// the handle leads, then the optional position, then the caller's items. CheckReplyError comes
// before the reply callback, which therefore only runs when that check has not thrown.
void TDataCursor::RemoteCall(Word code, bool positional, const std::function<void()>& items,
                             const std::function<void(TRemotePacket& reply)>& reply) {
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemote.Handle, 4);
  if (positional) PutPosition();
  if (items) items();
  FinishRequest();
  SendRequest();
  CheckReplyError();
  if (reply) reply(GetSession()->GetLink().GetReply());
}

void TDataCursor::PutIntegerItem(Integer value) {
  Byte bytes[4];
  StoreI32(bytes, value);
  PutItem(bytes, 4);
}

// The count goes first, so both loops must skip the same blobs: with three open, two modified and
// one of those a trigger blob, the count is 1 and one entry follows.
void TDataCursor::PutChangedBlobs() {
  Integer count = 0;
  for (const auto& blob : FOpenBlobs)
    if (blob->Modified && blob->OpenMode != BLOB_OPEN_TRIGGER) ++count;
  PutIntegerItem(count);
  for (const auto& blob : FOpenBlobs) {
    if (!blob->Modified || blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    PutIntegerItem(Integer(blob->ServerHandle));
    PutByteItem(blob->AutoFree);
    PutIntegerItem(blob->GetSize());
    if (blob->GetSize() > 0) PutItem(blob->Data.data(), blob->GetSize());
  }
}

void TDataCursor::DropClientLock(Integer physicalRecord) {
  if (FTable && physicalRecord > 0 && FTable->IsRecordLocked(physicalRecord)) FTable->UnlockRecord(physicalRecord);
}
