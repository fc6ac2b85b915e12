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
#include "engine/cursor/EditSteps.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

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
      ForgetAppendPlaces();
      throw;
    } catch (const std::exception& e) {
      // A failed edit may have dropped index changes the places point past.
      ForgetAppendPlaces();
      if (FOptions.NoTriggers) throw;
      GetSession()->GetEngine()->DoRecordError(errorKind, GetSession(), action, e, record, physicalRecord, this,
                                               FDatabase);
      if (action == 1) Abort();
      if (action != 2) throw;
    }
  }
}

// --- write bracket --------------------------------------------------------------------------------------------

bool TDataCursor::TableInTransaction() const { return FTable != nullptr && FTable->InTransaction(); }

bool TDataCursor::BeginEditWrite() {
  if (TableInTransaction()) {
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
                                  bool rememberPlaces, TIndexAppendRun* edge) {
  for (TCursorEditState::TCheckedPlace& checked : FEdits.CheckedPlaces) checked.Place.Valid = false;
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    if (!FTable->GetIndexDesc(slot).Unique) continue;
    // A RecordID just found free makes every key holding it unique: no second look.
    const TIndexDesc& desc = FTable->GetIndexDesc(slot);
    if (freshRecordID && std::find(desc.FieldNumbers.begin(), desc.FieldNumbers.begin() + desc.FieldCount,
                                   KEYFIELD_RECORDID) != desc.FieldNumbers.begin() + desc.FieldCount)
      continue;
    SelectIndexForEdit(slot);
    if (IsPhysicalOrder()) continue;
    Byte* key = EditKeyScratch(0);
    BuildKey(record, key);
    if (oldRecord) {
      Byte* oldKey = EditKeyScratch(1);
      BuildKey(oldRecord, oldKey);
      if (std::memcmp(key, oldKey, size_t(GetKeySize())) == 0) continue;
    }
    TIndexTree tree(*this, *FTable->GetIndexFile(), this);
    if (edge != nullptr && slot == 0 && tree.AboveEdge(key, *edge)) continue;
    if (!rememberPlaces) {
      if (tree.KeyExists(key)) tree.RaiseKeyViolation();
      continue;
    }
    // Only as many as the slots checked: every edit clears them all.
    if (FEdits.CheckedPlaces.size() <= size_t(slot)) FEdits.CheckedPlaces.resize(size_t(slot) + 1);
    TCursorEditState::TCheckedPlace& checked = FEdits.CheckedPlaces[size_t(slot)];
    // Keys that come in order belong right after the last one inserted: no descent to check them.
    const bool ordered = FEdits.OrderedAppends && size_t(slot) < FEdits.AppendPlaces.size() &&
                         tree.PlaceAfter(key, FEdits.AppendPlaces[size_t(slot)], checked.Place);
    if (!ordered && tree.FindInsertPlace(key, checked.Place)) tree.RaiseKeyViolation();
    checked.Key.assign(key, key + GetKeySize());
  }
}

void TDataCursor::InsertKeys(const Byte* record, Integer recordNumber) {
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndexForEdit(slot);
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
  TInsertPlace* ordered = nullptr;
  if (FEdits.OrderedAppends) {
    // Only the slots appended to take a place: most result tables have one index of 32.
    auto& places = FEdits.AppendPlaces;
    if (size_t(slot) >= places.size()) places.resize(size_t(slot) + 1);
    ordered = &places[size_t(slot)];
  }
  // A run's inserts move what a place from before it points at.
  if (run != nullptr && ordered != nullptr) ordered->Valid = false;
  tree.SetInsertedPlace(run != nullptr ? nullptr : ordered);
  auto& places = FEdits.CheckedPlaces;
  TCursorEditState::TCheckedPlace* checked = size_t(slot) < places.size() ? &places[size_t(slot)] : nullptr;
  if (checked != nullptr && checked->Place.Valid && Integer(checked->Key.size()) == GetKeySize() &&
      std::memcmp(checked->Key.data(), key, checked->Key.size()) == 0) {
    // The run's pages would not see the insert; it takes the edge again if the key went there.
    TInsertPlace inserted;
    if (run != nullptr) {
      run->Release();
      tree.SetInsertedPlace(ordered != nullptr ? ordered : &inserted);
    }
    tree.InsertKeyAt(key, recordNumber, checked->Place);
    checked->Place.Valid = false;
    if (run != nullptr) tree.TakeEdge(ordered != nullptr ? *ordered : inserted, *run);
  } else if (run != nullptr) {
    tree.AppendKey(key, recordNumber, *run);
  } else if (ordered == nullptr || !tree.InsertKeyAfter(key, recordNumber, *ordered)) {
    tree.InsertKey(key, recordNumber);
  }
}

void TDataCursor::ForgetAppendPlaces() {
  for (TInsertPlace& place : FEdits.AppendPlaces) place.Valid = false;
}

void TDataCursor::SetOrderedAppends(bool on) {
  FEdits.OrderedAppends = on;
  if (on) {
    for (TInsertPlace& place : FEdits.AppendPlaces) place.Valid = false;
  } else {
    // An idle cursor keeps none: each place holds a whole descent path.
    std::vector<TInsertPlace>().swap(FEdits.AppendPlaces);
  }
}

void TDataCursor::DeleteKeys(const Byte* record) {
  // Any other change may move what the places point at.
  if (FEdits.OrderedAppends) SetOrderedAppends(true);
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndexForEdit(slot);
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
    SelectIndexForEdit(slot);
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

void TDataCursor::FlushOSBuffers() { FBackend->FlushOSBuffers(); }

// --- edits ------------------------------------------------------------------------------------------------------

void TDataCursor::AppendRecord(Byte* record, const TAppendOptions& options) {
  CheckWritable();
  FBackend->AppendRecord(record, options);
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
  Byte* work = FRecords[editsteps::RecordBufferWork]->GetDataPtr();
  Byte* current = FRecords[editsteps::RecordBufferCurrent]->GetDataPtr();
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

TResultRowFill TDataCursor::PrepareResultFill(Integer idPart) {
  ZDB_ASSERT(idPart >= 0);  // enforced by the caller, which hands keys over only with the RecordID's place
  return {.StoredBytes = StoredRecordBytes(),
          .KeyBytes = size_t(GetKeySize()),
          .Key = EditKeyScratch(0),
          .IdPart = idPart,
          .DefaultPrimary = FTable->IsDefaultPrimaryIndex()};
}

void TDataCursor::FillResultRecord(Byte* record, Integer number, Byte* image, TIndexAppendRun& run,
                                   const Byte* rowKey, const TResultRowFill& fill, const TMD5Digest& digest) {
  TDataTable& t = *FTable;
  std::memcpy(image, record, fill.StoredBytes);
  ::SetRecordStatus(image, RECORD_STATUS_LIVE);
  ::SetRecordLink(image, number);
  // While nothing wrapped and nothing marks identifiers live, the next one is free: the search
  // AllocateFreeRecordID makes would find it at once.
  const Integer last = t.GetNextRecordID();
  const Integer id = !FRecordIDs.Live && !fill.DefaultPrimary && last < INT32_MAX - 1 &&
                             t.GetRecordCount() < INT32_MAX - 2
                         ? last + 1
                         : AllocateFreeRecordID();
  ::SetRecordID(image, id);
  ::SetRecordHash(image, digest);
  t.IncRecordCount();
  t.SetNextRecordID(id);
  Byte* key = fill.Key;
  std::memcpy(key, rowKey, fill.KeyBytes);
  key[fill.IdPart] = 1;
  IntegerToKey(id, key + fill.IdPart + 1);
#ifndef NDEBUG
  ZDB_ASSERT(fill.KeyBytes == size_t(GetKeySize()) && fill.StoredBytes == StoredRecordBytes());
  std::vector<Byte> built(fill.KeyBytes);
  BuildKey(image, built.data());
  ZDB_ASSERT(std::memcmp(built.data(), key, built.size()) == 0);  // the row's key, handed over, is the record's
#endif
  // No place of a unique check or of an earlier append is valid here (FillResultRows).
  TIndexTree(*this, *t.GetIndexFile(), this).AppendKey(key, number, run);
  FView.PhysicalRecNo = number;
  ::SetRecordLink(record, number);
}

void TDataCursor::AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) {
  CheckWritable();
  FBackend->AppendResultRecords(records, count, keys);
}

void TDataCursor::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  CheckWritable();
  FBackend->ModifyRecord(record, unlock, skipKeyCheck, reposition);
}

void TDataCursor::CancelRecord() { FBackend->CancelRecord(); }

void TDataCursor::DeleteRecord(Byte* record, bool reposition) {
  CheckWritable();
  FBackend->DeleteRecord(record, reposition);
}
