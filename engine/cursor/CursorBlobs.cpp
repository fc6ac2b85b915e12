// A cursor's BLOB buffers: opening a field's value into memory, reading and
// changing it, and writing the changed buffers back when a record is posted.
// While open, the field's first four value bytes hold the buffer's negated handle.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/storage/BlobFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/BlobFieldSlots.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"

// A slot value of 0 or more is a stored block number, so only negatives are looked up: -3 finds
// the buffer with handle 3. Returns -1 when no open buffer matches.
Integer TDataCursor::FindBlobIndex(Integer value) const {
  if (value >= 0) return -1;
  // Widened before negating, because negating the lowest Integer would overflow.
  const Cardinal handle = Cardinal(-Int64(value));
  for (size_t i = 0; i < FOpenBlobs.size(); ++i)
    if (FOpenBlobs[i]->GetHandle() == handle) return Integer(i);
  return -1;
}

// FOpenBlobs keeps ownership of the returned buffer. The position holds only until an earlier
// entry is removed.
TBlobBuffer* TDataCursor::CheckBlobHandle(Integer value, Integer& position) const {
  position = FindBlobIndex(value);
  if (position < 0) Fail(ZDB_INVALIDBLOBHANDLE);
  return FOpenBlobs[size_t(position)].get();
}

// The null flag follows the current size, so this must run again after each size change. An empty
// buffer marks the field null, yet its handle stays in the slot.
void TDataCursor::StoreBlobHandle(const TFieldDesc& field, Byte* record, const TBlobBuffer& blob) const {
  record[field.Offset] = blob.GetSize() != 0 ? 1 : 0;
  StoreI32(record + field.Offset + 1, -Integer(blob.GetHandle()));
}

void TDataCursor::RemoveBlob(Integer position) { FOpenBlobs.erase(FOpenBlobs.begin() + position); }

// Returns false when the slot holds no handle and the caller has to make a new buffer; the limit
// on open buffers is checked only then.
bool TDataCursor::ReuseOpenBlob(Integer value, Byte mode, bool autoFree, Integer& size) {
  if (value >= 0) {
    if (Integer(FOpenBlobs.size()) >= MaxOpenBlobs) Fail(ZDB_OPENBLOBLIMIT);
    return false;
  }
  const Integer position = FindBlobIndex(value);
  if (position < 0) Fail(ZDB_INVALIDBLOBOFFSET);
  TBlobBuffer& blob = *FOpenBlobs[size_t(position)];
  // A read-write open that is not auto-free takes over the reference an auto-free open left
  // behind, so the count stays as it is. Other opens add a reference, which needs its own release.
  if (mode == BLOB_OPEN_READWRITE && blob.AutoFree && !autoFree)
    blob.AutoFree = 0;
  else
    blob.AddRef();
  size = blob.GetSize();
  return true;
}

std::unique_ptr<TBlobBuffer> TDataCursor::NewBlobBuffer(const TFieldDesc& desc, const Byte* record, Integer value,
                                                        Byte mode, bool autoFree) {
  auto blob = std::make_unique<TBlobBuffer>(this);
  blob->FieldDesc = desc;
  // A null field has no chain, whatever its slot bytes hold.
  blob->FirstBlock = IsFieldNull(desc, record) ? 0 : value;
  blob->RecordNo = ::GetRecordLink(record);
  blob->OpenMode = mode;
  blob->AutoFree = autoFree ? 1 : 0;
  // The field's bytes are the null flag at 0, the first block or negated handle at 1 to 4, and the
  // BLOB id at 5 to 8.
  blob->BlobId = LoadI32(record + desc.Offset + 5);
  return blob;
}

void TDataCursor::OpenBlob(Integer field, Byte* record, bool localOnly, Integer& size, bool autoFree, bool physical,
                           Byte mode) {
  size = 0;
  FBackend->OpenBlob(field, record, localOnly, size, autoFree, physical, mode);
}

// Drops one reference. While others remain, the slot keeps the handle; after the last one it gets
// the first block back and the buffer is destroyed.
void TDataCursor::FreeBlob(Integer field, Byte* record, bool passThrough, bool physical) {
  const TFieldDesc& desc = *LookupField(field, physical);
  Integer position = 0;
  TBlobBuffer* blob = CheckBlobHandle(blobslots::SlotValue(desc, record), position);
  blob->Release();
  if (blob->OpenCount > 0) {
    StoreBlobHandle(desc, record, *blob);
    return;
  }
  // The buffer is still listed and the slot still holds its handle during this call. FirstBlock is
  // read afterwards, so a change made to it here reaches the record.
  FBackend->BlobFreed(field, record, passThrough, physical, desc, *blob);
  const Integer first = blob->FirstBlock;
  record[desc.Offset] = first != 0 ? 1 : 0;
  StoreI32(record + desc.Offset + 1, first);
  RemoveBlob(position);
}

void TDataCursor::GetBlob(Integer field, const Byte* record, bool physical, Integer& count, Integer length,
                          void* destination, Integer offset) {
  count = 0;
  const TFieldDesc& desc = *LookupField(field, physical);
  Integer position = 0;
  const TBlobBuffer* blob = CheckBlobHandle(blobslots::SlotValue(desc, record), position);
  if (offset < 0 || length <= 0 || offset >= blob->GetSize()) return;
  // Reads stop at the end of the value: 5 bytes asked for at offset 8 of a 10-byte value give a
  // count of 2.
  count = std::min(length, blob->GetSize() - offset);
  std::memcpy(destination, blob->Data.data() + offset, size_t(count));
}

void TDataCursor::PutBlob(Integer field, Byte* record, bool physical, Integer length, const void* source,
                          Integer offset) {
  const TFieldDesc& desc = *LookupField(field, physical);
  Integer position = 0;
  TBlobBuffer* blob = CheckBlobHandle(blobslots::SlotValue(desc, record), position);
  // A buffer opened in another mode ignores the write without raising an error.
  if (blob->OpenMode != BLOB_OPEN_READWRITE) return;
  // Added as Int64, so that a large offset plus length cannot wrap and pass the check.
  if (offset < 0 || length < 0 || Int64{offset} + length > TBlobBuffer::MaxBlobSize) Fail(ZDB_INVALIDBLOBOFFSET);
  blob->Modified = true;
  // A write only grows the value: in a 10-byte value, 4 bytes at offset 2 leave the size at 10,
  // while 4 bytes at offset 8 make it 12.
  if (blob->GetSize() < offset + length) blob->SetSize(offset + length);
  if (length > 0) std::memcpy(blob->Data.data() + offset, source, size_t(length));
  StoreBlobHandle(desc, record, *blob);
}

// Sets the size outright, so a size above the current one is passed on too. Size 0 marks the field
// null but leaves the buffer open.
void TDataCursor::TruncateBlob(Integer field, Byte* record, bool physical, Integer size) {
  const TFieldDesc& desc = *LookupField(field, physical);
  Integer position = 0;
  TBlobBuffer* blob = CheckBlobHandle(blobslots::SlotValue(desc, record), position);
  if (blob->OpenMode != BLOB_OPEN_READWRITE) return;
  if (size < 0 || size > TBlobBuffer::MaxBlobSize) Fail(ZDB_INVALIDBLOBOFFSET);
  blob->Modified = true;
  blob->SetSize(size);
  StoreBlobHandle(desc, record, *blob);
}

Integer TDataCursor::GetBlobSize(Integer field, const Byte* record, bool physical) {
  const TFieldDesc& desc = *LookupField(field, physical);
  Integer position = 0;
  return CheckBlobHandle(blobslots::SlotValue(desc, record), position)->GetSize();
}

// Removes buffers whatever their reference count and does not touch record slots, so a record
// still holding a removed handle can no longer be resolved.
void TDataCursor::FreeAllBlobs(bool all, bool localOnly) {
  FBackend->FreeAllBlobs(localOnly);
  // Walks backwards, since each removal shifts the entries behind it.
  for (Integer i = Integer(FOpenBlobs.size()) - 1; i >= 0; --i)
    if (all || FOpenBlobs[size_t(i)]->AutoFree) RemoveBlob(i);
}

void TDataCursor::FreeRecordBlobs(Byte* record) {
  for (Integer n = 1; n <= Integer(FLayout.Descs.size()); ++n) {
    const TFieldDesc& desc = FLayout.Descs[size_t(n - 1)];
    if (!blobslots::IsBlobField(desc)) continue;
    const Integer position = FindBlobIndex(blobslots::SlotValue(desc, record));
    if (position < 0) continue;
    const TBlobBuffer& blob = *FOpenBlobs[size_t(position)];
    // A changed buffer that is not auto-free stays open, keeping its unposted contents.
    if (!blob.Modified || blob.AutoFree) FreeBlob(n, record, true, false);
  }
}

// Releases like FreeBlob, but without telling the backend, and passes over slots that hold no open
// handle.
void TDataCursor::ReleaseRecordBlobs(Byte* record, bool physical) {
  const Integer count = physical ? Integer(FTable ? FTable->GetFieldCount() : 0) : Integer(FLayout.Descs.size());
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDesc& desc = *LookupField(n, physical);
    if (!blobslots::IsBlobField(desc)) continue;
    const Integer position = FindBlobIndex(blobslots::SlotValue(desc, record));
    if (position < 0) continue;
    TBlobBuffer& blob = *FOpenBlobs[size_t(position)];
    blob.Release();
    if (blob.OpenCount > 0) continue;
    record[desc.Offset] = blob.FirstBlock != 0 ? 1 : 0;
    StoreI32(record + desc.Offset + 1, blob.FirstBlock);
    RemoveBlob(position);
  }
}

// Leaves each BLOB field with an empty, modified buffer, for which WriteBlobs deletes the stored
// blocks.
void TDataCursor::EmptyRecordBlobs(Byte* record) {
  TDataTable& t = Table();
  for (Integer n = 1; n <= t.GetFieldCount(); ++n) {
    const TFieldDesc& desc = *LookupField(n, true);
    if (!blobslots::IsBlobField(desc)) continue;
    Integer size = 0;
    OpenBlob(n, record, true, size, true, true, BLOB_OPEN_READWRITE);
    TruncateBlob(n, record, true, 0);
  }
}

void TDataCursor::OpenTriggerBlobs(Byte* record, bool physical) {
  const Integer count = physical ? Integer(Table().GetFieldCount()) : Integer(FLayout.Descs.size());
  for (Integer n = 1; n <= count; ++n) {
    if (!blobslots::IsBlobField(*LookupField(n, physical))) continue;
    Integer size = 0;
    // Trigger mode keeps these buffers out of posting: PutBlob and TruncateBlob ignore them, and
    // the id, write and store steps skip them.
    OpenBlob(n, record, true, size, false, physical, BLOB_OPEN_TRIGGER);
  }
}

// --- posting --------------------------------------------------------------------------------------------------

void TDataCursor::AssignBlobIds(Byte* record, bool physical) {
  (void)physical;
  TDataFile& data = *Table().GetDataFile();
  for (const auto& blob : FOpenBlobs) {
    if (!blob->Modified || blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    const TFieldDesc& desc = blob->FieldDesc;
    // Only the buffers this record names: another record's slot at that offset is not ours.
    if (blobslots::SlotValue(desc, record) != -Integer(blob->GetHandle())) continue;
    // Every changed value gets a new id, kept in both the buffer and the record.
    blob->BlobId = data.NextBlobId();
    StoreI32(record + desc.Offset + 5, blob->BlobId);
  }
}

bool TDataCursor::WriteBlobs() {
  TBlobFile& file = *Table().GetBlobFile();
  const TBlobBuffer* first = nullptr;
  // All changed buffers must belong to one record. This is checked in a pass of its own, so a
  // mismatch fails before anything is written.
  for (const auto& blob : FOpenBlobs) {
    if (!blob->Modified || blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    if (!first) first = blob.get();
    if (blob->RecordNo != first->RecordNo) Fail(ZDB_MEMOCORRUPT);
  }
  bool written = false;
  for (const auto& blob : FOpenBlobs) {
    if (!blob->Modified || blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    // An empty value keeps no blocks; its chain is deleted instead of written.
    if (blob->GetSize() <= 0) {
      blob->DeleteBlocks(file);
      blob->Modified = false;
    } else {
      blob->WriteToFile(file, false);
    }
    written = true;
  }
  return written;
}

void TDataCursor::StoreBlobBlocks(Byte* record, bool physical) {
  (void)physical;
  // Unchanged buffers are included as well, since their slots also hold handles, which mean
  // nothing in a stored record. Runs after WriteBlobs, to store the first blocks as they are then.
  for (const auto& blob : FOpenBlobs) {
    if (blob->OpenMode == BLOB_OPEN_TRIGGER) continue;
    const TFieldDesc& desc = blob->FieldDesc;
    if (blobslots::SlotValue(desc, record) != -Integer(blob->GetHandle())) continue;
    record[desc.Offset] = blob->FirstBlock != 0 ? 1 : 0;
    StoreI32(record + desc.Offset + 1, blob->FirstBlock);
    StoreI32(record + desc.Offset + 5, blob->BlobId);
  }
}

// The order matters: record numbers are set before WriteBlobs compares them, and slots get their
// blocks back while the buffers can still be matched by handle.
bool TDataCursor::PostBlobs(Byte* image, Integer recordNumber) {
  // Buffers opened on a record not yet written belong to it now.
  for (const auto& blob : FOpenBlobs) {
    const TFieldDesc& desc = blob->FieldDesc;
    if (blob->Modified && blobslots::SlotValue(desc, image) == -Integer(blob->GetHandle()))
      blob->RecordNo = recordNumber;
  }
  AssignBlobIds(image, true);
  const bool written = WriteBlobs();
  StoreBlobBlocks(image, true);
  // Only auto-free buffers go; the others stay open after the post.
  FreeAllBlobs(false, true);
  return written;
}
