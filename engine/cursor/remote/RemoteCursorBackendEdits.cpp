// The remote implementation's edits.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/storage/RecordAppendBlock.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

// Sends the cursor's flush requests and passes its record edits on. Flushes are complete exchanges
// through RemoteCall, with the five options as one byte each in a fixed order. Single appends,
// modifies and deletes hand over to Append, Modify and Delete, while result records take the
// cursor's own AppendRecord.
void TRemoteCursorBackend::FlushBuffers(const TFlushOptions& options) {
  RemoteCall(
      REQUEST_FLUSHBUFFERS, false,
      [&] {
        PutByteItem(options.Force ? 1 : 0);
        PutByteItem(options.Drop ? 1 : 0);
        PutByteItem(options.DataChanged ? 1 : 0);
        PutByteItem(options.IndexChanged ? 1 : 0);
        PutByteItem(options.BlobsChanged ? 1 : 0);
      },
      nullptr);
}

void TRemoteCursorBackend::FlushOSBuffers() {
  RemoteCall(REQUEST_FLUSHOSBUFFERS, false, nullptr, nullptr);
}

// The server appends as an ordinary insert: only the move onto the record goes over the wire.
void TRemoteCursorBackend::AppendRecord(Byte* record, const TAppendOptions& options) {
  // Of the options, only Reposition is passed on.
  Append(record, options.Reposition);
}

void TRemoteCursorBackend::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  (void)keys;
  // Records go one at a time and in order; if one throws, those before it have already been handed
  // over and the rest are not tried. The prepared keys are not used.
  for (size_t i = 0; i < count; ++i) FCursor.AppendRecord(records[i]);
}

void TRemoteCursorBackend::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  (void)skipKeyCheck;
  // The skipKeyCheck choice stops here: neither Modify nor the request it makes is told of it.
  Modify(record, unlock, reposition);
}

void TRemoteCursorBackend::DeleteRecord(Byte* record, bool reposition) { Delete(record, reposition); }
