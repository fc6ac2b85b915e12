// A table's records in the stream format: header, field definitions, then records,
// matched to the loading table by field name.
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
#include "engine/cursor/StreamFormat.h"
#include "engine/cursor/StepProgress.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

void TDataCursor::SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) {
  FBackend->SaveToStream(block, mode, progress);
}

void TDataCursor::LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress, bool errorHandler) {
  FBackend->LoadFromStream(block, length, mode, progress, errorHandler);
}
