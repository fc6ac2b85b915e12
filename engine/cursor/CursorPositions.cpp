// Placing a cursor by what the caller names: before the first record, after the last, on a
// record number, on a physical record or where another cursor stands.
#include <cstring>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"

void TDataCursor::SetToBegin() { FBackend->SetToBegin(); }

void TDataCursor::SetToEnd() { FBackend->SetToEnd(); }

bool TDataCursor::SetToRecordNumber(Integer n) { return FBackend->SetToRecordNumber(n); }

void TDataCursor::SetToCursor(TDataCursor& other) { FBackend->SetToCursor(other); }

void TDataCursor::SetToPhysicalRecord(Integer n) {
  if (!FTable || !FRecords[0]) return;
  Byte* current = FRecords[0]->GetDataPtr();
  TCursorReadGuard read(*this);
  if (n < 1 || n > FTable->GetPhysicalRecordCount()) {
    std::memset(current, 0, size_t(FLayout.RecordSize));
    return;
  }
  TBuffer* buffer = nullptr;
  while (!ReadRecord(n, BufferDirectionNone, true, buffer, false)) {
  }
  std::memcpy(current, buffer->GetDataPtr(), size_t(std::min<Integer>(FLayout.RecordSize, buffer->GetSize())));
  ReleaseRecord(buffer);
  FView.AtBOF = FView.AtEOF = false;
}
