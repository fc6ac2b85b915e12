// The remote implementation's fields.
#include <algorithm>
#include <cstring>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

// Moves the cursor to a bookmark by handing all three arguments to SetToBookmarkRequest, whose
// single exchange also updates the position; the result is the server's answer whether the
// bookmark was found.
bool TRemoteCursorBackend::SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) {
  return SetToBookmarkRequest(bookmark, restore, readLockHeld);
}
