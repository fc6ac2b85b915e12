// The local implementation's blobs.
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
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"

// Opens one BLOB field of a record and hands its size back. A buffer the cursor already has open
// is reused when it fits; otherwise a new one is read from the BLOB file, and while its chain does
// not match the record, the owning record is read again and the BLOB reference renewed from it. At
// the end the handle goes into the record's slot and the buffer into FState.OpenBlobs, which owns
// it. The two notification methods do nothing here.
void TLocalCursorBackend::OpenBlob(Integer field, Byte* record, bool localOnly, Integer& size, bool autoFree,
                                   bool physical, Byte mode) {
  TDataCursor& c = FCursor;
  (void)localOnly;
  TDataTable& t = FState.Steps.Table();
  TCursorReadGuard read(c);
  const TFieldDesc& desc = *FState.Steps.LookupField(field, physical);
  const Integer value = blobslots::SlotValue(desc, record);
  if (FState.Steps.ReuseOpenBlob(value, mode, autoFree, size)) return;

  std::unique_ptr<TBlobBuffer> blob = FState.Steps.NewBlobBuffer(desc, record, value, mode, autoFree);
  Integer retries = 0;
  while (blob->ReadFromFile(*t.GetBlobFile()) == TBlobReadResult::Retry) {
    // The chain no longer matches the record: read the record again. Each retry may meet
    // another process's next commit; only a chain that never settles is damaged.
    if (++retries > blobslots::MaxBlobRereads) FState.Steps.Fail(ZDB_MEMOCORRUPT);
    // Checked before the read: a buffer without a stored owner, or one whose owner lies past the
    // last physical record, fails as deleted.
    const Integer owner = blob->RecordNo;
    if (owner < 1 || owner > t.GetPhysicalRecordCount()) FState.Steps.Fail(ZDB_KEYORRECDELETED);
    std::vector<Byte> disk(size_t(FState.Layout.RecordSize), 0);
    size_t stored = 0;
    {
      TBuffer* buffer = nullptr;
      while (!c.ReadRecord(owner, BufferDirectionNone, false, buffer, false)) {
      }
      // The buffer may be shorter than the layout's record; the rest of disk stays zero, and only
      // the stored bytes go back to the caller.
      stored = size_t(std::min<Integer>(FState.Layout.RecordSize, buffer->GetSize()));
      std::memcpy(disk.data(), buffer->GetDataPtr(), stored);
      c.ReleaseRecord(buffer);
    }
    // A physical record can be freed and taken by another row, so the RecordID has to match as
    // well.
    if (::IsRecordDeleted(disk.data()) || ::GetRecordID(disk.data()) != ::GetRecordID(record))
      FState.Steps.Fail(ZDB_KEYORRECDELETED);
    const bool rewritten = std::memcmp(disk.data() + RecordHashOffset, record + RecordHashOffset, 16) != 0;
    if (rewritten && mode != BLOB_OPEN_READWRITE && mode != BLOB_OPEN_TRIGGER) {
      // The BLOB went with a rewrite of its record: a reader takes the whole record as it is
      // now, never the old fields with the new BLOB. The BLOBs it has open stay its own.
      std::vector<std::pair<Integer, std::array<Byte, 9>>> open;
      for (const TFieldDesc& d : FState.Layout.Descs) {
        if (!blobslots::IsBlobField(d) || FState.Steps.FindBlobIndex(blobslots::SlotValue(d, record)) < 0) continue;
        open.emplace_back(d.Offset, std::array<Byte, 9>{});
        std::memcpy(open.back().second.data(), record + d.Offset, 9);
      }
      std::memcpy(record, disk.data(), stored);
      for (const auto& [offset, slot] : open) std::memcpy(record + offset, slot.data(), slot.size());
    } else {
      // With an unchanged digest, or for a writer or trigger, only this field's slot is renewed:
      // the caller's pending values in the other fields must survive.
      std::memcpy(record + desc.Offset, disk.data() + desc.Offset, size_t(desc.PhysicalSize) + 1);
    }
    // The next pass of the loop reads from these, so both have to come from the renewed slot.
    blob->FirstBlock = IsFieldNull(desc, record) ? 0 : blobslots::SlotValue(desc, record);
    blob->BlobId = LoadI32(record + desc.Offset + 5);
  }
  blob->OpenCount = 1;
  size = blob->GetSize();
  const TIndexDesc& text = t.GetIndexDesc(TextIndexSlot);
  for (SmallInt n : text.FieldNumbers)
    if (n != 0 && n == desc.FieldNo) blob->KeepOriginal();
  // This needs the buffer, so it comes before the move below, which leaves blob empty.
  FState.Steps.StoreBlobHandle(desc, record, *blob);
  FState.OpenBlobs.push_back(std::move(blob));
}

void TLocalCursorBackend::BlobFreed(Integer field, Byte* record, bool passThrough, bool physical,
                                    const TFieldDesc& desc, TBlobBuffer& blob) {
  (void)field;
  (void)record;
  (void)passThrough;
  (void)physical;
  (void)desc;
  (void)blob;
}

void TLocalCursorBackend::FreeAllBlobs(bool localOnly) { (void)localOnly; }
