// The remote implementation's text index parameters.
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"

// Requests the text index parameters without any arguments and leaves reading the reply to the
// cursor, which knows their layout.
void TRemoteCursorBackend::ReadTextIndexParams() {
  TDataCursor& c = FCursor;
  RemoteCall(REQUEST_TEXTINDEXPARAMS, false, nullptr, [&](TRemotePacket&) { c.ReadTextIndexParamsReply(); });
}
