// The remote implementation's indexes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"

void TRemoteCursorBackend::ChooseIndex(Integer slot, const String* name) {
  TDataCursor& c = FCursor;
  if (name) return SetIndexName(*name, slot);
  // No request chooses physical order on the server: chosen here alone, the server would go
  // on reading in its index order while positions travel as record numbers.
  if (slot == PhysicalOrderIndex) FState.Steps.FailIndex(ZDB_INVALIDINDEXNAME, IntToStr(slot));
  SetIndexName(c.GetTable()->GetIndexDesc(slot).IndexName, slot);
}

// The server's own rules decide about violators; only the callbacks wanted travel.
void TRemoteCursorBackend::AddIndex(const TIndexDesc& desc, bool primary, const TIndexAddOptions& options) {
  AddIndexRequest(primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX, desc, options.DataLost,
                  options.Progress);
}

void TRemoteCursorBackend::DeleteIndex(const String& name) { DeleteIndexRequest(REQUEST_DELETEINDEX, name); }

void TRemoteCursorBackend::DeleteAllIndexes() { DeleteIndexRequest(REQUEST_DELETEALLINDEXES, String()); }
