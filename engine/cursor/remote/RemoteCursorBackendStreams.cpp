// The remote implementation's streams.
#include <algorithm>
#include <cstring>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/remote/RemoteTableMaintenance.h"
#include "engine/cursor/StepProgress.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Saves a table to a block of bytes and loads it back, leaving both requests to a short-lived
// TRemoteTableMaintenance. That helper refuses a nonzero mode when the server is too old to know
// it, and replaces the block only after the whole reply was read.
void TRemoteCursorBackend::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  TRemoteTableMaintenance(*this).SaveToStream(block, mode, progress);
}

void TRemoteCursorBackend::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress,
                                          bool errorHandler) {
  // The error handler flag reaches only servers that also take a mode; for others it is dropped.
  TRemoteTableMaintenance(*this).LoadFromStream(block, length, mode, progress, errorHandler);
}
