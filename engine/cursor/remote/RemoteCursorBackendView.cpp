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

Integer TRemoteCursorBackend::GetRecordCount() const { return FState.Remote.RecordCount; }

// The server sends the record number within the view.
Integer TRemoteCursorBackend::GetRecordNumber() const { return FState.View.Ordinal; }

// The server's number, as it came.
Integer TRemoteCursorBackend::GetPhysicalRecordNumber() const { return FState.View.PhysicalRecNo; }

void TRemoteCursorBackend::ApplyRange(Integer startFieldCount, Integer endFieldCount) {
  SetRange(FState.View.RangeLowKey.data(), startFieldCount, FState.View.RangeHighKey.data(), endFieldCount);
}
