// The local implementation's text index parameters.
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"

// Reads the text index parameters from their pages under a read guard, after checking that the
// cursor is open.
void TLocalCursorBackend::ReadTextIndexParams() {
  FCursor.CheckOpen();
  TCursorReadGuard read(FCursor);
  FCursor.ReadTextIndexParamPages();
}
