// The remote implementation's positions.
#include <cstring>
#include <vector>
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"

// Moves the server's cursor and takes over the position it reports. A move to the beginning is
// skipped while the cursor still stands where the execution left it, which saves a round trip.
void TRemoteCursorBackend::SetToBegin() {
  // The server's cursor already stands there: its next read from this position is the first row.
  if (FState.Remote.AtExecutedBegin) return;
  PositionRequest(REQUEST_SETTOBEGIN);
}

void TRemoteCursorBackend::SetToEnd() { PositionRequest(REQUEST_SETTOEND); }

bool TRemoteCursorBackend::SetToRecordNumber(Integer n) { return SetToRecordNumberRequest(n); }

void TRemoteCursorBackend::SetToCursor(TDataCursor& other) {
  RemoteCall(
      REQUEST_SETTOCURSOR, true,
      [&] {
        // The server knows the other cursor by its remote handle, and the position sent after it
        // tells where that cursor stands on the client. This cursor then adopts the position from
        // the reply.
        const Cardinal handle = other.GetRemoteHandle();
        FCursor.PutItem(&handle, 4);
        PutPosition(other, other.GetViewState());
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}
