// The remote implementation's view.
#include <algorithm>
#include <array>
#include <cstring>
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"

Integer TRemoteCursorBackend::GetRecordCount() const { return FCursor.FRemote.RecordCount; }

// The server sends the record number within the view.
Integer TRemoteCursorBackend::GetRecordNumber() const { return FCursor.FView.Ordinal; }

// The server's number, as it came.
Integer TRemoteCursorBackend::GetPhysicalRecordNumber() const { return FCursor.FView.PhysicalRecNo; }

void TRemoteCursorBackend::ApplyRange(Integer startFieldCount, Integer endFieldCount) {
  TDataCursor& c = FCursor;
  SetRange(c.FView.RangeLowKey.data(), startFieldCount, c.FView.RangeHighKey.data(), endFieldCount);
}
