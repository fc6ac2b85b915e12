/*
 * Gives stream access to one BLOB field by passing reads, writes and size changes to the dataset's
 * cursor. The constructor picks the record buffer and opens the BLOB in it, and the destructor
 * frees it again unless the field was modified. FOpened guards the data methods: when no record
 * buffer was available, they do nothing and report zero sizes and counts. FPosition is shared by
 * Read, Write, Seek and Truncate, and FModified decides what the destructor announces.
 */
#include "engine/components/ZDBBlobStream.h"

#include <algorithm>
#include <limits>

#include "engine/components/ZDBDataSet.h"
#include "engine/components/ZDBDataSetConsts.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Fields.h"

namespace {
// The cursor's read mode; read/write is BLOB_OPEN_READWRITE.
constexpr Byte BlobOpenRead = 1;

// Stream counts are 64-bit while the cursor takes 32-bit ones: -1 becomes 0, and 5000000000
// becomes 2147483647.
Integer ClampCount(Int64 Count) {
  return Integer(std::clamp<Int64>(Count, 0, std::numeric_limits<Integer>::max()));
}
}  // namespace

TZDBBlobStream::TZDBBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(dynamic_cast<TBlobField*>(Field)),
      FDataSet(Field != nullptr ? dynamic_cast<TZDBBaseDataSet*>(Field->GetDataSet()) : nullptr) {
  if (FField == nullptr || FDataSet == nullptr) throw EInvalidCast("Invalid class typecast");
  FFieldNo = Word(Field->GetFieldNo());
  FPhysical = FDataSet->GetBlobsPhysical();
  TRecordBuffer record = nullptr;
  // Leaves FOpened false, so the later calls and the destructor leave the cursor alone.
  if (!FDataSet->GetActiveRecordBuffer(record) || record == nullptr) return;
  FBuffer = record;
  const TDataSetState state = FDataSet->GetState();
  // A modified field still has its BLOB buffer open in the record from an earlier write, so it is
  // not opened again. Filter and old-value states read other buffers and open theirs regardless of
  // that mark.
  if (state == dsFilter || state == dsOldValue || !FField->GetModified()) {
    Byte cursorMode = BlobOpenRead;
    if (Mode != bmRead) {
      if (FField->GetReadOnly()) DatabaseErrorFmt(SZDBFieldReadOnly, FDataSet, FField->GetDisplayName());
      cursorMode = BLOB_OPEN_READWRITE;
      if (state != dsEdit && state != dsInsert && state != dsSetKey) {
        if (dynamic_cast<TZDBDataSet*>(FDataSet) != nullptr) DatabaseError(LoadResString(&SZDBNotEditing), FDataSet);
        // A trigger's record outside an edit is only read.
        cursorMode = BlobOpenRead;
        // The mode is lowered too, so that the Truncate at the end of the constructor does not
        // empty a BLOB that may only be read.
        Mode = bmRead;
      }
    }
    if (HasCursor()) {
      Integer size = 0;
      FDataSet->GetCursor()->OpenBlob(FFieldNo, FBuffer, false, size, false, FPhysical, cursorMode);
    }
  }
  FOpened = true;
  // The position is still 0 here, so write mode starts by emptying the BLOB.
  if (Mode == bmWrite) Truncate();
}

TZDBBlobStream::~TZDBBlobStream() {
  if (FOpened) {
    // Must come before the test below: the mark keeps the buffer open in the record, where the
    // written data waits for the post.
    if (FModified) FField->SetModified(true);
    const TDataSetState state = FDataSet->GetState();
    if ((state == dsFilter || state == dsOldValue || !FField->GetModified()) && HasCursor()) {
      try {
        FDataSet->GetCursor()->FreeBlob(FFieldNo, FBuffer, false, FPhysical);
      } catch (...) {
        // A destructor must not throw: the failure goes to the application's handler.
        try {
          FDataSet->HandleException();
        } catch (...) {
          // The handler itself failed: nothing is left to tell.
        }
      }
    }
  }
  // FModified is only ever set on an opened stream, so a stream without a buffer never sends the
  // change event.
  if (!FModified) return;
  try {
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(static_cast<TField*>(FField)));
  } catch (...) {
    try {
      FDataSet->HandleException();
    } catch (...) {
      // No handler installed: nothing may leave the destructor.
    }
  }
}

bool TZDBBlobStream::HasCursor() const { return FDataSet->GetCursor() != nullptr; }

Int64 TZDBBlobStream::Read(void* Buffer, Int64 Count) {
  if (!FOpened || !HasCursor()) return 0;
  Integer count = 0;
  FDataSet->GetCursor()->GetBlob(FFieldNo, FBuffer, FPhysical, count, ClampCount(Count), Buffer, FPosition);
  // The cursor reports how many bytes it delivered, and the position moves by that number rather
  // than by the one requested.
  FPosition += count;
  return count;
}

Int64 TZDBBlobStream::Write(const void* Buffer, Int64 Count) {
  if (!FOpened) return 0;
  const Integer count = ClampCount(Count);
  if (HasCursor()) FDataSet->GetCursor()->PutBlob(FFieldNo, FBuffer, FPhysical, count, Buffer, FPosition);
  FPosition += count;
  FModified = true;
  return count;
}

Int64 TZDBBlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Integer(Offset); break;
    case soCurrent: FPosition = Integer(FPosition + Offset); break;
    // The offset is added to the size: on a BLOB of 100 bytes, -10 from the end gives position 90.
    case soEnd: FPosition = Integer(GetBlobSize() + Offset); break;
  }
  return FPosition;
}

void TZDBBlobStream::SetSize(Int64 NewSize) {
  if (!FOpened) return;
  const Integer size = GetBlobSize();
  const Integer wanted = ClampCount(NewSize);
  if (size == wanted || !HasCursor()) return;
  // Growing puts zero bytes at the new end: from 100 to 250, PutBlob gets count 0 at offset 250.
  // Shrinking cuts at the wanted size. FPosition stays where it was in both cases.
  if (size < wanted)
    FDataSet->GetCursor()->PutBlob(FFieldNo, FBuffer, FPhysical, 0, nullptr, wanted);
  else
    FDataSet->GetCursor()->TruncateBlob(FFieldNo, FBuffer, FPhysical, wanted);
  FModified = true;
}

void TZDBBlobStream::Truncate() {
  if (!FOpened) return;
  if (HasCursor()) FDataSet->GetCursor()->TruncateBlob(FFieldNo, FBuffer, FPhysical, FPosition);
  FModified = true;
}

Integer TZDBBlobStream::GetBlobSize() {
  if (!FOpened || !HasCursor()) return 0;
  return FDataSet->GetCursor()->GetBlobSize(FFieldNo, FBuffer, FPhysical);
}
