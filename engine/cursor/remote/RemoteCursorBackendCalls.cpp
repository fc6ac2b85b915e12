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
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ByteIO.h"

// Builds, sends and reads one request under the session's lock, which is held until the reply
// callback returns. The handle goes first, then the position if asked for, then the caller's
// items, and errors are checked before the reply is read. The Put methods append to the request
// being built, so they belong inside the items callback; their order there is the wire order.
// Either callback may be null.
void TRemoteCursorBackend::RemoteCall(Word code, bool positional, const std::function<void()>& items,
                                      const std::function<void(TRemotePacket& reply)>& reply) {
  TDataCursor& c = FCursor;
  TSessionLock lock(*c.GetSession());
  c.CheckConnected();
  c.SetRequestCode(code);
  c.ClearRequest();
  c.PutItem(&FState.Remote.Handle, 4);
  if (positional) PutPosition(c, FState.View);
  if (items) items();
  c.FinishRequest();
  c.SendRequest();
  c.CheckReplyError();
  if (reply) reply(c.GetSession()->GetLink().GetReply());
}

void TRemoteCursorBackend::PutByteItem(Byte value) { FCursor.PutItem(&value, 1); }

void TRemoteCursorBackend::PutIntegerItem(Integer value) {
  Byte bytes[4];
  StoreI32(bytes, value);
  FCursor.PutItem(bytes, 4);
}

void TRemoteCursorBackend::PutTextItem(const String& text) { FCursor.PutItem(text.data(), Integer(text.size())); }

void TRemoteCursorBackend::PutPosition(TDataCursor& cursor, const TCursorViewState& view) {
  const Integer size = cursor.GetKeySize();
  // The key always goes out at exactly the index's key size, whatever length the view holds.
  if (Integer(view.CurrentKey.size()) >= size) {
    cursor.PutItem(view.CurrentKey.data(), size);
  } else {
    // A key shorter than the index's goes out zero-padded.
    std::vector<Byte> key(view.CurrentKey);
    // With a 10-byte key and a 24-byte index, bytes 10 to 23 go out as zeros. The copy grows to
    // KeyBufferSize, so the key size must not exceed that; the view's own key is not changed.
    key.resize(size_t(KeyBufferSize), 0);
    cursor.PutItem(key.data(), size);
  }
  const Byte bof = view.AtBOF ? 1 : 0;
  const Byte eof = view.AtEOF ? 1 : 0;
  cursor.PutItem(&bof, 1);
  cursor.PutItem(&eof, 1);
}

void TRemoteCursorBackend::PutChangedBlobs() {
  Integer count = 0;
  // This test must match the one in the loop below, or the count would not agree with the groups
  // that follow. Three buffers, one unmodified and one opened by a trigger, give a count of 1.
  for (const auto& blob : FState.OpenBlobs)
    if (blob->Modified && blob->OpenMode != BLOB_OPEN_TRIGGER) ++count;
  PutIntegerItem(count);
  for (const auto& blob : FState.OpenBlobs) {
    if (!blob->Modified || blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    PutIntegerItem(Integer(blob->ServerHandle));
    PutByteItem(blob->AutoFree);
    PutIntegerItem(blob->GetSize());
    // An empty buffer sends its size of 0 and no data item.
    if (blob->GetSize() > 0) FCursor.PutItem(blob->Data.data(), blob->GetSize());
  }
}

void TRemoteCursorBackend::DropClientLock(Integer physicalRecord) {
  TDataTable* table = FCursor.GetTable();
  // A cursor without a table, a record number of 0 or less, and a record that is not locked are
  // all passed over, so callers need not test for them.
  if (table && physicalRecord > 0 && table->IsRecordLocked(physicalRecord)) table->UnlockRecord(physicalRecord);
}

void TRemoteCursorBackend::RemoteNotAvailable(Word requestCode) const {
  TEngineErrorContext context;
  context.Server = FCursor.GetSession()->GetServerText();
  context.Database = FCursor.GetDatabase()->GetDisplayName();
  context.Table = FCursor.GetDisplayName();
  // The message is the request code in decimal, which tells which operation was refused.
  context.Message = IntToStr(requestCode);
  FCursor.GetSession()->GetEngine()->RaiseError(ZDB_REMOTEINVREQUEST, context);
}
