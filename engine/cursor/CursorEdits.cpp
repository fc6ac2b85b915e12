// The four record edits (append, modify, cancel, delete) with their triggers, the record-error
// hook, the keys they change and the commit of the table's buffers.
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
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer RecordBufferCurrent = 0;
constexpr Integer RecordBufferOld = 1;
constexpr Integer RecordBufferWork = 2;
// Rows whose record hashes are computed together.
constexpr size_t HashGroup = 16;
// How far ahead a batch of appended rows is fetched into the cache: past the next hash group,
// whose rows are all read at its first.
constexpr size_t RowsAhead = HashGroup + 4;

}  // namespace

TDataTable& TDataCursor::Table() const {
  CheckOpen();
  return *FTable;
}

// --- hooks --------------------------------------------------------------------------------------------------

void TDataCursor::CallTrigger(Integer kind, Byte* oldRecord, Byte* newRecord, Integer recordNo) {
  if (FOptions.NoTriggers) return;
  GetSession()->GetEngine()->DoTrigger(kind, GetSession(), oldRecord, newRecord, recordNo, this, FDatabase);
}

void TDataCursor::RunEdit(Integer errorKind, Integer physicalRecord, Byte* record, const std::function<void()>& body) {
  for (;;) {
    Byte action = 0;
    try {
      body();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      if (FOptions.NoTriggers) throw;
      GetSession()->GetEngine()->DoRecordError(errorKind, GetSession(), action, e, record, physicalRecord, this,
                                               FDatabase);
      if (action == 1) Abort();
      if (action != 2) throw;
    }
  }
}

// --- write bracket --------------------------------------------------------------------------------------------

bool TDataCursor::BeginEditWrite() {
  if (FDatabase->InTransaction()) {
    CheckForChanges();
    return false;
  }
  // Deferred edits hold the table; the journal of what a full cache wrote early must stay
  // open until the deferred flush, not end with each edit's write bracket.
  if (FEdits.DeferEditFlush) return false;
  BeginWrite();
  return true;
}

// --- keys ----------------------------------------------------------------------------------------------------------

Byte* TDataCursor::EditKeyScratch(Integer which) {
  std::vector<Byte>& scratch = FEdits.EditKeys[size_t(which)];
  const size_t size = size_t(GetKeySize());
  if (scratch.size() < size) scratch.resize(size);
  return scratch.data();
}

void TDataCursor::CheckUniqueKeys(const Byte* record, const Byte* oldRecord, bool freshRecordID,
                                  bool rememberPlaces) {
  for (TCursorEditState::TCheckedPlace& checked : FEdits.CheckedPlaces) checked.Place.Valid = false;
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    if (!FTable->GetIndexDesc(slot).Unique) continue;
    // A RecordID just found free makes every key holding it unique: no second look.
    const TIndexDesc& desc = FTable->GetIndexDesc(slot);
    if (freshRecordID && std::find(desc.FieldNumbers.begin(), desc.FieldNumbers.begin() + desc.FieldCount,
                                   KEYFIELD_RECORDID) != desc.FieldNumbers.begin() + desc.FieldCount)
      continue;
    SelectIndex(slot);
    if (IsPhysicalOrder()) continue;
    Byte* key = EditKeyScratch(0);
    BuildKey(record, key);
    if (oldRecord) {
      Byte* oldKey = EditKeyScratch(1);
      BuildKey(oldRecord, oldKey);
      if (std::memcmp(key, oldKey, size_t(GetKeySize())) == 0) continue;
    }
    TIndexTree tree(*this, *FTable->GetIndexFile(), this);
    if (!rememberPlaces) {
      if (tree.KeyExists(key)) tree.RaiseKeyViolation();
      continue;
    }
    if (FEdits.CheckedPlaces.size() < size_t(IndexSlotCount)) FEdits.CheckedPlaces.resize(size_t(IndexSlotCount));
    TCursorEditState::TCheckedPlace& checked = FEdits.CheckedPlaces[size_t(slot)];
    if (tree.FindInsertPlace(key, checked.Place)) tree.RaiseKeyViolation();
    checked.Key.assign(key, key + GetKeySize());
  }
}

void TDataCursor::InsertKeys(const Byte* record, Integer recordNumber) {
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndex(slot);
    InsertSelectedKey(slot, record, recordNumber);
  }
  for (TCursorEditState::TCheckedPlace& checked : FEdits.CheckedPlaces) checked.Place.Valid = false;
}

void TDataCursor::InsertSelectedKey(Integer slot, const Byte* record, Integer recordNumber, TIndexAppendRun* run) {
  if (IsPhysicalOrder()) return;
  Byte* key = EditKeyScratch(0);
  BuildKey(record, key);
  InsertSelectedKeyBytes(slot, key, recordNumber, run);
}

void TDataCursor::InsertSelectedKeyBytes(Integer slot, const Byte* key, Integer recordNumber, TIndexAppendRun* run) {
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  TInsertPlace* ordered = FEdits.OrderedAppends ? &FEdits.AppendPlaces[size_t(slot)] : nullptr;
  // A run's inserts move what a place from before it points at.
  if (run != nullptr && ordered != nullptr) ordered->Valid = false;
  tree.SetInsertedPlace(run != nullptr ? nullptr : ordered);
  auto& places = FEdits.CheckedPlaces;
  TCursorEditState::TCheckedPlace* checked = size_t(slot) < places.size() ? &places[size_t(slot)] : nullptr;
  if (checked != nullptr && checked->Place.Valid && Integer(checked->Key.size()) == GetKeySize() &&
      std::memcmp(checked->Key.data(), key, checked->Key.size()) == 0) {
    if (run != nullptr) run->Release();
    tree.InsertKeyAt(key, recordNumber, checked->Place);
    checked->Place.Valid = false;
  } else if (run != nullptr) {
    tree.AppendKey(key, recordNumber, *run);
  } else if (ordered == nullptr || !tree.InsertKeyAfter(key, recordNumber, *ordered)) {
    tree.InsertKey(key, recordNumber);
  }
}

void TDataCursor::SetOrderedAppends(bool on) {
  FEdits.OrderedAppends = on;
  FEdits.AppendPlaces.assign(on ? size_t(IndexSlotCount) : 0, TInsertPlace());
}

void TDataCursor::DeleteKeys(const Byte* record) {
  // Any other change may move what the places point at.
  if (FEdits.OrderedAppends) SetOrderedAppends(true);
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndex(slot);
    if (IsPhysicalOrder()) continue;
    Byte* key = EditKeyScratch(0);
    BuildKey(record, key);
    TIndexTree(*this, *FTable->GetIndexFile(), this).DeleteKey(key);
  }
}

bool TDataCursor::ReplaceKeys(const Byte* oldRecord, const Byte* newRecord, Integer recordNumber) {
  if (FEdits.OrderedAppends) SetOrderedAppends(true);
  bool changed = false;
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndex(slot);
    if (IsPhysicalOrder()) continue;
    Byte* key = EditKeyScratch(0);
    Byte* oldKey = EditKeyScratch(1);
    BuildKey(newRecord, key);
    BuildKey(oldRecord, oldKey);
    if (std::memcmp(key, oldKey, size_t(GetKeySize())) == 0) continue;
    TIndexTree(*this, *FTable->GetIndexFile(), this).ReplaceKey(oldKey, key, recordNumber);
    changed = true;
  }
  return changed;
}

// --- commit ----------------------------------------------------------------------------------------------------

void TDataCursor::FlushBuffers(const TFlushOptions& options) { FBackend->FlushBuffers(options); }

void TLocalCursorBackend::FlushBuffers(const TFlushOptions& options) {
  TDataCursor& c = FCursor;
  TDataTable& t = c.Table();
  if ((!c.FOptions.Exclusive || options.Force) && !c.FDatabase->InTransaction() && !c.FEdits.DeferEditFlush) {
    t.FlushBuffers(
        {.DataHeader = options.DataChanged, .IndexHeader = options.IndexChanged, .BlobHeader = options.BlobsChanged});
    if (options.Drop) t.DiscardBuffers(true, false, false);
  } else {
    t.TouchHeaders(options.DataChanged, options.IndexChanged, options.BlobsChanged);
  }
  c.SaveChangeCounters();
}

void TRemoteCursorBackend::FlushBuffers(const TFlushOptions& options) {
  RemoteCall(
      REQUEST_FLUSHBUFFERS, false,
      [&] {
        PutByteItem(options.Force ? 1 : 0);
        PutByteItem(options.Drop ? 1 : 0);
        PutByteItem(options.DataChanged ? 1 : 0);
        PutByteItem(options.IndexChanged ? 1 : 0);
        PutByteItem(options.BlobsChanged ? 1 : 0);
      },
      nullptr);
}

void TDataCursor::FlushOSBuffers() { FBackend->FlushOSBuffers(); }

void TLocalCursorBackend::FlushOSBuffers() { FCursor.Table().FlushOSBuffers(); }

void TRemoteCursorBackend::FlushOSBuffers() {
  RemoteCall(REQUEST_FLUSHOSBUFFERS, false, nullptr, nullptr);
}

// --- edits ------------------------------------------------------------------------------------------------------

namespace {

// The finally steps of an edit body, in the order they must run; a half-written
// edit of a shared table drops its unflushed buffers so nothing of it stays.
struct TEditFinally {
  TDataCursor& c;
  Integer savedIndex;
  std::function<void()> view;
  Integer lockedRecord = 0;
  bool writeLocked = false;
  bool written = false;
  bool committed = false;
  ~TEditFinally() {
    if (written && !committed) c.GetTable()->DropFailedFlush();
    try {
      if (savedIndex != NoIndexSelected) c.SelectIndex(savedIndex);
      if (committed && view) view();
    } catch (...) {
      ReportUnthrowable("Internal error restoring the index after an edit");
    }
    try {
      if (lockedRecord != 0 && c.GetTable()->IsRecordLocked(lockedRecord)) c.UnlockRecord(lockedRecord, false);
    } catch (...) {
      ReportUnthrowable("Internal error unlocking a record after an edit");
    }
    if (!writeLocked) return;
    if (!committed) {
      c.AbortWrite();
      return;
    }
    // The flush committed; only the release of the lock is left to fail.
    try {
      c.EndWrite();
    } catch (...) {
      ReportUnthrowable("Internal error releasing the write lock after an edit");
    }
  }
};

}  // namespace

void TDataCursor::AppendRecord(Byte* record, const TAppendOptions& options) {
  CheckWritable();
  FBackend->AppendRecord(record, options);
}

// The server appends as an ordinary insert: only the move onto the record goes over the wire.
void TRemoteCursorBackend::AppendRecord(Byte* record, const TAppendOptions& options) {
  Append(record, options.Reposition);
}

void TLocalCursorBackend::AppendRecord(Byte* record, const TAppendOptions& options) {
  TDataCursor& c = FCursor;
  TDataTable& t = c.Table();
  Byte* old = c.FRecords[RecordBufferOld]->GetDataPtr();
  Byte* work = c.FRecords[RecordBufferWork]->GetDataPtr();
  Byte* current = c.FRecords[RecordBufferCurrent]->GetDataPtr();
  Integer number = 0;
  c.RunEdit(0, -1, record, [&] {
    std::memset(old, 0, size_t(c.FLayout.RecordSize));
    c.CallTrigger(0, old, record, -1);
    {
      TEditFinally fin{c, c.FView.IndexNo, nullptr};
      const bool shared = !c.FOptions.Exclusive && !c.FOpenState.LockFree && !c.FDatabase->InTransaction();
      fin.writeLocked = c.BeginEditWrite();
      number = t.GetFreeRecordHead();
      if (!c.FOptions.Exclusive && !c.FOpenState.LockFree) {
        c.LockRecord(number);
        fin.lockedRecord = number;
      }
      std::memcpy(work, record, size_t(c.FLayout.RecordSize));
      if (!options.KeepPhysicalNumber) ::SetRecordLink(work, 0);
      if (!options.KeepAutoIncValues) c.AssignAutoIncValues(work, false);
      if (c.FLayout.HasConstraints) c.CheckConstraints(work);
      if (!c.FSwitches.KeepRecordIDs) c.AssignRecordID(work, false);
      if (options.ComputeHash && !c.FOptions.RawCopyMode) {
        TMD5Digest digest{};
        c.ComputeRecordHash(work, digest);
        ::SetRecordHash(work, digest);
      }
      for (TCursorEditState::TCheckedPlace& checked : c.FEdits.CheckedPlaces) checked.Place.Valid = false;
      if (!options.SkipKeyCheck) c.CheckUniqueKeys(work, nullptr, !c.FSwitches.KeepRecordIDs, true);

      fin.written = shared;
      const bool blobsWritten = c.WriteAppendedRecord(record, number, nullptr);
      c.FlushBuffers({.BlobsChanged = blobsWritten, .IndexChanged = true, .DataChanged = true});
      fin.committed = true;
      fin.view = [&c, number, reposition = options.Reposition, current] {
        c.UpdateViewAfterWrite(number, current, nullptr);
        if (reposition) c.SetCurrentRecord(number);
      };
      (void)shared;
    }
    c.CallTrigger(1, old, current, number);
    std::memset(old, 0, size_t(c.FLayout.RecordSize));
  });
}

bool TDataCursor::WriteAppendedRecord(Byte* record, Integer number, TIndexAppendRun* run) {
  TPinnedRecord slot(*this);
  AllocateRecord(slot.Buffer);
  if (slot.Buffer->GetNumber() != number) FTable->GetDataFile()->RaiseCorruptError();
  const bool blobsWritten = FillAppendedRecord(record, number, slot.Data(), run);
  slot.Buffer->SetModified(true);
  return blobsWritten;
}

bool TDataCursor::FillAppendedRecord(Byte* record, Integer number, Byte* image, TIndexAppendRun* run,
                                     const Byte* rowKey, Integer idPart) {
  TDataTable& t = *FTable;
  Byte* work = FRecords[RecordBufferWork]->GetDataPtr();
  Byte* current = FRecords[RecordBufferCurrent]->GetDataPtr();
  std::memcpy(image, work, StoredRecordBytes());
  ::SetRecordStatus(image, FOptions.RawCopyMode ? RECORD_STATUS_RAWCOPY : RECORD_STATUS_LIVE);
  ::SetRecordLink(image, number);
  t.IncRecordCount();
  AssignAutoIncValues(image, true);
  AssignRecordID(image, true);
  if (run != nullptr && rowKey != nullptr) {
    Byte* key = EditKeyScratch(0);
    std::memcpy(key, rowKey, size_t(GetKeySize()));
    if (idPart >= 0) {
      key[idPart] = 1;
      IntegerToKey(::GetRecordID(image), key + idPart + 1);
    }
#ifndef NDEBUG
    std::vector<Byte> built(static_cast<size_t>(GetKeySize()));
    BuildKey(image, built.data());
    ZDB_ASSERT(std::memcmp(built.data(), key, built.size()) == 0);  // the row's key, handed over, is the record's
#endif
    InsertSelectedKeyBytes(0, key, number, run);
    for (TCursorEditState::TCheckedPlace& checked : FEdits.CheckedPlaces) checked.Place.Valid = false;
  } else if (run != nullptr) {
    InsertSelectedKey(0, image, number, run);
    for (TCursorEditState::TCheckedPlace& checked : FEdits.CheckedPlaces) checked.Place.Valid = false;
  } else {
    InsertKeys(image, number);
  }
  // Before the BLOB post steps, which would take the memo buffers' contents away.
  TextIndexAddRecord(image);
  const bool blobsWritten = t.GetBlobFieldCount() > 0 && PostBlobs(image, number);
  std::memcpy(current, image, StoredRecordBytes());
  std::memcpy(work, image, StoredRecordBytes());
  FView.PhysicalRecNo = number;
  ::SetRecordLink(record, number);
  return blobsWritten;
}

void TDataCursor::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  CheckWritable();
  FBackend->AppendResultRecords(records, count, keys);
}

void TRemoteCursorBackend::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  (void)keys;
  for (size_t i = 0; i < count; ++i) FCursor.AppendRecord(records[i]);
}

void TLocalCursorBackend::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  TDataCursor& c = FCursor;
  const bool lean = c.FSwitches.ResultCursor && c.FOptions.Exclusive && c.FOptions.NoTriggers &&
                    !c.FSwitches.KeepRecordIDs && !c.FOptions.RawCopyMode && !c.FEdits.DeferEditFlush &&
                    !c.FDatabase->InTransaction() && c.Table().GetBlobFieldCount() == 0;
  if (!lean) {
    for (size_t i = 0; i < count; ++i) c.AppendRecord(records[i]);
    return;
  }
  // What the local AppendRecord does for each record, less what only a shared table or a trigger needs.
  TDataTable& t = *c.FTable;
  Byte* work = c.FRecords[RecordBufferWork]->GetDataPtr();
  Byte* current = c.FRecords[RecordBufferCurrent]->GetDataPtr();
  // A RecordID just taken makes every key that holds it unique.
  bool checkKeys = false;
  for (Integer slot = 0; slot <= t.GetIndexCount(); ++slot) {
    const TIndexDesc& desc = t.GetIndexDesc(slot);
    const auto end = desc.FieldNumbers.begin() + desc.FieldCount;
    checkKeys = checkKeys || (desc.Unique && std::find(desc.FieldNumbers.begin(), end, KEYFIELD_RECORDID) == end);
  }
  // A lone primary index, selected already, stays selected from record to record.
  const Integer savedIndex = c.FView.IndexNo;
  const bool oneIndex = t.GetIndexCount() == 0 && savedIndex == 0;
  TScopeExit restore([&c, savedIndex] {
    if (savedIndex != NoIndexSelected && c.FView.IndexNo != savedIndex) c.SelectIndex(savedIndex);
  });
  if (count > 0) std::memset(c.FRecords[RecordBufferOld]->GetDataPtr(), 0, size_t(c.FLayout.RecordSize));
  // A row's key made before it was stored holds if nothing but the RecordID changes the row.
  Integer idPart = -1;
  if (keys != nullptr && !(oneIndex && !c.FLayout.HasAutoInc && !c.FLayout.HasConstraints &&
                           c.GetKeys().RowKeyHolds(idPart)))
    keys = nullptr;
  // Nothing flushes the whole index before the batch ends, which the pins would refuse.
  TIndexAppendRun run(*t.GetIndexFile());
  // With no deleted record to reuse, every record goes past the last one: they are written
  // a block at a time, not through the cache. Rows the cache holds stay there: a small result
  // emptied and filled again at each run of its statement never reaches the disk.
  std::optional<TRecordAppendBlock> block;
  if (count > size_t(t.GetDataFile()->GetMaxCacheCount()) && t.GetFreeRecordHead() == t.GetPhysicalRecordCount() + 1) {
    t.SetFreeRecordHead(0);
    block.emplace(*t.GetDataFile());
  }
  const size_t recordBytes = size_t(c.FLayout.RecordSize);
  // Without AutoInc fields a row's hashed bytes are the ones handed over: their digests are
  // taken several rows at a time.
  const bool hashAhead = !c.FLayout.HasAutoInc && t.GetRecordSize() <= c.FLayout.RecordSize;
  std::array<TMD5Digest, HashGroup> digests{};
  size_t hashedFrom = 0, hashedEnd = 0;
  const size_t keyBytes = keys != nullptr ? size_t(c.GetKeySize()) : 0;
  for (size_t i = 0; i < count; ++i) {
    Byte* record = records[i];
    // Sorted rows lie all over the block they arrived in: each would be a cache miss if not
    // asked for a few rows early.
    if (i + RowsAhead < count) {
      const Byte* later = records[i + RowsAhead];
      PrefetchWrite(later);
      PrefetchWrite(later + recordBytes - 1);
      if (keys != nullptr) {
        PrefetchRead(keys[i + RowsAhead]);
        PrefetchRead(keys[i + RowsAhead] + keyBytes - 1);
      }
    }
    const Integer number = block ? t.GetPhysicalRecordCount() + 1 : t.GetFreeRecordHead();
    std::memcpy(work, record, recordBytes);
    ::SetRecordLink(work, 0);
    c.AssignAutoIncValues(work, false);
    if (c.FLayout.HasConstraints) c.CheckConstraints(work);
    c.AssignRecordID(work, false);
    if (hashAhead) {
      if (i == hashedEnd) {
        hashedFrom = i;
        hashedEnd = i + std::min(HashGroup, count - i);
        c.ComputeRecordHashes(records + i, hashedEnd - i, digests.data());
      }
      ::SetRecordHash(work, digests[i - hashedFrom]);
    } else {
      TMD5Digest digest{};
      c.ComputeRecordHash(work, digest);
      ::SetRecordHash(work, digest);
    }
    for (TCursorEditState::TCheckedPlace& checked : c.FEdits.CheckedPlaces) checked.Place.Valid = false;
    if (checkKeys) c.CheckUniqueKeys(work, nullptr, true, true);
    if (checkKeys && oneIndex) c.SelectIndex(0);

    if (block) {
      Integer taken = 0;
      Byte* image = block->Take(taken);
      if (taken != number) t.GetDataFile()->RaiseCorruptError();
      c.FillAppendedRecord(record, number, image, oneIndex ? &run : nullptr, keys != nullptr ? keys[i] : nullptr,
                           idPart);
    } else {
      c.WriteAppendedRecord(record, number, oneIndex ? &run : nullptr);
    }
    if (!oneIndex && savedIndex != NoIndexSelected) c.SelectIndex(savedIndex);
    c.UpdateViewAfterWrite(number, current, nullptr);
  }
  if (block) block->Write();
  run.Release();
  if (count > 0) c.FlushBuffers({.IndexChanged = true, .DataChanged = true});
}

void TDataCursor::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  CheckWritable();
  FBackend->ModifyRecord(record, unlock, skipKeyCheck, reposition);
}

void TRemoteCursorBackend::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  (void)skipKeyCheck;
  Modify(record, unlock, reposition);
}

void TLocalCursorBackend::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  TDataCursor& c = FCursor;
  TDataTable& t = c.Table();
  if (!c.HasCurrentRecord()) c.Fail(ZDB_NOCURRREC);
  Byte* old = c.FRecords[RecordBufferOld]->GetDataPtr();
  Byte* work = c.FRecords[RecordBufferWork]->GetDataPtr();
  Byte* current = c.FRecords[RecordBufferCurrent]->GetDataPtr();
  const Integer number = c.FView.PhysicalRecNo;
  // An edit that never read its record under a lock compares with the record as last read.
  if (::GetRecordID(old) == 0 && ::GetRecordStatus(old) == 0) std::memcpy(old, current, size_t(c.FLayout.RecordSize));
  c.RunEdit(1, number, record, [&] {
    c.CallTrigger(2, old, record, number);
    {
      TEditFinally fin{c, c.FView.IndexNo, nullptr};
      const bool shared = !c.FOptions.Exclusive && !c.FOpenState.LockFree;
      fin.writeLocked = c.BeginEditWrite();
      const bool heldBefore = shared && t.IsRecordLocked(number);
      std::vector<Byte> before(size_t(c.FLayout.RecordSize), 0);
      {
        TPinnedRecord disk(c);
        while (!c.ReadRecord(number, BufferDirectionNone, true, disk.Buffer, false)) {
        }
        std::memcpy(before.data(), disk.Data(), c.StoredRecordBytes());
      }
      const bool optimistic = c.GetSession()->GetOptions().LockProtocol == lpOptimistic;
      if (shared && (optimistic || !heldBefore)) {
        if (::IsRecordDeleted(before.data()) || ::GetRecordHash(before.data()) != ::GetRecordHash(old))
          c.Fail(ZDB_KEYORRECDELETED);
        c.LockRecord(number);
        fin.lockedRecord = number;
      } else if (::IsRecordDeleted(before.data())) {
        c.Fail(ZDB_KEYORRECDELETED);
      }
      std::memcpy(work, record, size_t(c.FLayout.RecordSize));
      ::SetRecordLink(work, number);
      if (c.FLayout.HasConstraints) c.CheckConstraints(work);
      if (!c.FSwitches.KeepRecordIDs) ::SetRecordID(work, ::GetRecordID(before.data()));
      if (!c.FOptions.RawCopyMode) {
        TMD5Digest digest{};
        c.ComputeRecordHash(work, digest);
        ::SetRecordHash(work, digest);
      }
      if (!skipKeyCheck) c.CheckUniqueKeys(work, before.data(), false);

      fin.written = shared && !c.FDatabase->InTransaction();
      TPinnedRecord slot(c);
      while (!c.ReadRecord(number, BufferDirectionNone, true, slot.Buffer, false)) {
      }
      Byte* image = slot.Data();
      std::memcpy(image, work, c.StoredRecordBytes());
      ::SetRecordStatus(image, c.FOptions.RawCopyMode ? RECORD_STATUS_RAWCOPY : RECORD_STATUS_LIVE);
      if (c.FSwitches.KeepRecordIDs) c.AssignRecordID(image, true);
      bool keysChanged = c.ReplaceKeys(before.data(), image, number);
      keysChanged = c.TextIndexUpdateRecord(image, before.data()) || keysChanged;
      const bool blobsWritten = t.GetBlobFieldCount() > 0 && c.PostBlobs(image, number);
      slot.Buffer->SetModified(true);
      std::memcpy(current, image, c.StoredRecordBytes());
      std::memcpy(work, image, c.StoredRecordBytes());
      slot.Release();
      c.FlushBuffers({.BlobsChanged = blobsWritten, .IndexChanged = keysChanged, .DataChanged = true});
      fin.committed = true;
      // Under pessimistic locking the edit's lock ends only when asked.
      if (heldBefore && !optimistic) fin.lockedRecord = unlock ? number : 0;
      std::vector<Byte> previous = before;
      fin.view = [&c, number, reposition, current, previous] {
        c.UpdateViewAfterWrite(number, current, previous.data());
        if (reposition) c.SetCurrentRecord(number);
      };
    }
    if (!c.FOptions.NoTriggers && t.GetBlobFieldCount() > 0) c.FreeRecordBlobs(old);
    c.CallTrigger(3, old, current, number);
    std::memset(old, 0, size_t(c.FLayout.RecordSize));
  });
}

void TDataCursor::CancelRecord() { FBackend->CancelRecord(); }

void TLocalCursorBackend::CancelRecord() {
  TDataCursor& c = FCursor;
  if (c.FTable && c.GetSession()->GetOptions().LockProtocol == lpPessimistic && c.FView.PhysicalRecNo > 0 &&
      c.FTable->IsRecordLocked(c.FView.PhysicalRecNo))
    c.UnlockRecord(c.FView.PhysicalRecNo, false);
  if (c.FRecords[RecordBufferOld])
    std::memset(c.FRecords[RecordBufferOld]->GetDataPtr(), 0, size_t(c.FLayout.RecordSize));
}


void TDataCursor::DeleteRecord(Byte* record, bool reposition) {
  CheckWritable();
  FBackend->DeleteRecord(record, reposition);
}

void TRemoteCursorBackend::DeleteRecord(Byte* record, bool reposition) { Delete(record, reposition); }

void TLocalCursorBackend::DeleteRecord(Byte* record, bool reposition) {
  TDataCursor& c = FCursor;
  TDataTable& t = c.Table();
  if (!c.HasCurrentRecord()) c.Fail(ZDB_NOCURRREC);
  Byte* old = c.FRecords[RecordBufferOld]->GetDataPtr();
  Byte* current = c.FRecords[RecordBufferCurrent]->GetDataPtr();
  const Integer number = c.FView.PhysicalRecNo;
  c.RunEdit(3, number, record, [&] {
    std::memcpy(old, current, size_t(c.FLayout.RecordSize));
    c.CallTrigger(4, old, current, number);
    {
      TEditFinally fin{c, c.FView.IndexNo, nullptr};
      const bool shared = !c.FOptions.Exclusive && !c.FOpenState.LockFree;
      fin.writeLocked = c.BeginEditWrite();
      std::vector<Byte> before(size_t(c.FLayout.RecordSize), 0);
      {
        TPinnedRecord disk(c);
        while (!c.ReadRecord(number, BufferDirectionNone, true, disk.Buffer, false)) {
        }
        std::memcpy(before.data(), disk.Data(), c.StoredRecordBytes());
      }
      if (::IsRecordDeleted(before.data())) c.Fail(ZDB_KEYORRECDELETED);
      if (!c.FOptions.Exclusive && ::GetRecordHash(before.data()) != ::GetRecordHash(record))
        c.Fail(ZDB_KEYORRECDELETED);
      if (shared) {
        if (!t.IsRecordLocked(number)) c.LockRecord(number);
        fin.lockedRecord = number;
      }

      fin.written = shared && !c.FDatabase->InTransaction();
      c.DeleteKeys(before.data());
      t.DecRecordCount();
      bool blobsWritten = false;
      std::vector<Byte> image = before;
      // The memo buffers keep the text they held, for the text-index words that leave.
      if (t.GetBlobFieldCount() > 0) c.EmptyRecordBlobs(image.data());
      c.TextIndexDeleteRecord(image.data());
      if (t.GetBlobFieldCount() > 0) blobsWritten = c.PostBlobs(image.data(), number);
      TPinnedRecord slot(c);
      while (!c.ReadRecord(number, BufferDirectionNone, true, slot.Buffer, false)) {
      }
      // The freed record keeps no reference to the blocks it just gave back.
      if (t.GetBlobFieldCount() > 0) std::memcpy(slot.Data(), image.data(), c.StoredRecordBytes());
      c.FreeRecord(*slot.Buffer);
      std::memcpy(current, slot.Data(), c.StoredRecordBytes());
      slot.Release();
      c.FlushBuffers({.BlobsChanged = blobsWritten, .IndexChanged = true, .DataChanged = true});
      fin.committed = true;
      std::vector<Byte> removed = before;
      fin.view = [&c, number, reposition, removed] {
        c.UpdateViewAfterDelete(number, removed.data());
        if (reposition) c.Reposition();
      };
    }
    std::vector<Byte> empty(size_t(c.FLayout.RecordSize), 0);
    ::SetRecordLink(empty.data(), number);
    c.CallTrigger(5, old, empty.data(), number);
    std::memset(old, 0, size_t(c.FLayout.RecordSize));
  });
}
