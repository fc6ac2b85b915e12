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

void TRemoteCursorBackend::FlushBuffers(bool force, bool drop, bool blobsChanged, bool indexChanged,
                                        bool dataChanged) {
  RemoteCall(
      REQUEST_FLUSHBUFFERS, false,
      [&] {
        PutByteItem(force ? 1 : 0);
        PutByteItem(drop ? 1 : 0);
        PutByteItem(dataChanged ? 1 : 0);
        PutByteItem(indexChanged ? 1 : 0);
        PutByteItem(blobsChanged ? 1 : 0);
      },
      nullptr);
}

void TRemoteCursorBackend::FlushOSBuffers() {
  RemoteCall(REQUEST_FLUSHOSBUFFERS, false, nullptr, nullptr);
}

void TRemoteCursorBackend::AppendRecord(Byte* record, bool reposition, bool keepPhysicalNumber,
                                        bool keepAutoIncValues, bool skipKeyCheck, bool computeHash) {
  (void)keepPhysicalNumber;
  (void)keepAutoIncValues;
  (void)skipKeyCheck;
  (void)computeHash;
  Append(record, reposition);
}

void TRemoteCursorBackend::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  (void)keys;
  for (size_t i = 0; i < count; ++i) FCursor.AppendRecord(records[i], false, false, false, false, true);
}

void TRemoteCursorBackend::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  (void)skipKeyCheck;
  Modify(record, unlock, reposition);
}

void TRemoteCursorBackend::DeleteRecord(Byte* record, bool reposition) { Delete(record, reposition); }
