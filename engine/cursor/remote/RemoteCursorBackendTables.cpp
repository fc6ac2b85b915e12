// The remote implementation's tables.
#include <algorithm>
#include <exception>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

// Carries out deletion, renaming and emptying of a table as requests to the server. Deletion and
// renaming name the table in the request, while emptying sends no items and works on the cursor
// the server already has. Work that needs the table's files is refused.
void TRemoteCursorBackend::TableDeleted() {
  RemoteCall(REQUEST_DELETETABLE, false, [&] { PutTextItem(FState.Options.TableName); }, nullptr);
}

void TRemoteCursorBackend::TableRenamed(const String& newName) {
  RemoteCall(
      REQUEST_RENAMETABLE, false,
      [&] {
        // The current name goes first and the new one second; nothing here updates the name in the
        // options.
        PutTextItem(FState.Options.TableName);
        PutTextItem(newName);
      },
      nullptr);
}

void TRemoteCursorBackend::EmptyTable() {
  TDataCursor& c = FCursor;
  // The old position no longer fits an emptied table, so the reply's position replaces it.
  RemoteCall(REQUEST_EMPTYTABLE, false, nullptr, [&](TRemotePacket&) { c.ReadPosition(); });
}

void TRemoteCursorBackend::RequireFiles(Word requestCode) { RemoteNotAvailable(requestCode); }
