// The four record edits of a local cursor (append, modify, cancel, delete)
// with their triggers and the record-error hook, constraints, auto-increment
// values, RecordIDs, record hashes and the commit of the table's buffers.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer RecordBufferCurrent = 0;
constexpr Integer RecordBufferOld = 1;
constexpr Integer RecordBufferWork = 2;

bool IsAutoIncField(const TFieldDesc& f) {
  return f.DataType == FIELD_TYPE_INTEGER && f.SubType == FIELD_SUBTYPE_AUTOINC;
}

// The order of a value and a constraint's limit text: <0, 0, >0; nullopt when
// the limit does not convert (no constraint then).
struct TLimitCompare {
  bool Valid = true;
  int Order = 0;
};

template <typename T>
int Order3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

TDateTime LimitMoment(const String& text, Byte type) {
  const String upper = UpperCase(text);
  if (upper == "CURRENT_DATE") return Date();
  if (upper == "CURRENT_TIME") return Time();
  if (upper == "CURRENT_TIMESTAMP") return Now();
  if (type == FIELD_TYPE_DATE) return TextToDate(text);
  if (type == FIELD_TYPE_TIME) return TextToTime(text);
  return TextToDateTime(text);
}

TLimitCompare CompareWithLimit(const TFieldDesc& f, const Byte* record, const String& limit, Cardinal locale) {
  TLimitCompare r;
  try {
    switch (f.DataType) {
      case FIELD_TYPE_STRING: {
        const String value = IsFieldNull(f, record) ? String() : GetStringField(f, record);
        r.Order = LocaleCompareText(locale, value, limit, 0, false);
        break;
      }
      case FIELD_TYPE_DATE:
        r.Order = Order3(DayNumberToDateTime(GetDateField(f, record)), LimitMoment(limit, f.DataType));
        break;
      case FIELD_TYPE_TIME:
        r.Order = Order3(TimeMSecsToDateTime(GetTimeField(f, record)), LimitMoment(limit, f.DataType));
        break;
      case FIELD_TYPE_TIMESTAMP: {
        TDateTime moment = 0;
        if (!TryTimeStampMSecsToDateTime(GetTimeStampField(f, record), moment)) return {false, 0};
        r.Order = Order3(moment, LimitMoment(limit, f.DataType));
        break;
      }
      case FIELD_TYPE_BOOLEAN:
        r.Order = Order3(int(GetBooleanField(f, record)), int(TextToBoolean(limit)));
        break;
      case FIELD_TYPE_SMALLINT:
        r.Order = Order3(Int64(GetSmallIntField(f, record)), StrToInt64(limit));
        break;
      case FIELD_TYPE_WORD:
        r.Order = Order3(Int64(GetWordField(f, record)), StrToInt64(limit));
        break;
      case FIELD_TYPE_INTEGER:
        r.Order = Order3(Int64(GetIntegerField(f, record)), StrToInt64(limit));
        break;
      case FIELD_TYPE_LARGEINT:
        r.Order = Order3(GetLargeIntField(f, record), StrToInt64(limit));
        break;
      case FIELD_TYPE_FLOAT:
        r.Order = Order3(GetFloatField(f, record), TextToFloat(limit));
        break;
      case FIELD_TYPE_BCD: {
        Currency value;
        if (!TryBcdToCurrency(GetBcdField(f, record), value)) return {false, 0};
        r.Order = Order3(value.Scaled, TextToCurrency(limit).Scaled);
        break;
      }
      default:
        return {false, 0};
    }
  } catch (const Exception&) {
    return {false, 0};
  }
  return r;
}

}  // namespace

TDataTable& TDataCursor::Table() const {
  CheckOpen();
  return *FTable;
}

// --- hooks --------------------------------------------------------------------------------------------------

void TDataCursor::CallTrigger(Integer kind, Byte* oldRecord, Byte* newRecord, Integer recordNo) {
  if (FNoTriggers) return;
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
      if (FNoTriggers) throw;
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
  if (FDeferEditFlush) return false;
  BeginWrite();
  return true;
}

// --- values given by the table ---------------------------------------------------------------------------------

void TDataCursor::AssignAutoIncValues(Byte* record, bool final) {
  if (!FHasAutoInc) return;
  TDataTable& t = Table();
  const Integer last = t.GetLastAutoIncValue();
  if (!final) {
    for (const TFieldDesc& f : FFieldDescs)
      if (IsAutoIncField(f) && !f.Computed && IsFieldNull(f, record)) PutIntegerField(f, record, IncrementWrap(last));
    return;
  }
  bool any = false;
  Integer largest = 0;
  for (const TFieldDesc& f : FFieldDescs) {
    if (!IsAutoIncField(f) || f.Computed || IsFieldNull(f, record)) continue;
    const Integer value = GetIntegerField(f, record);
    if (!any || value > largest) largest = value;
    any = true;
  }
  if (!any) return;
  GetSession()->LastAutoIncValue = largest;
  // A wrapped value is what the allocation gave: it moves the counter on too.
  if (largest > last || (last == INT32_MAX && largest == 1)) t.SetLastAutoIncValue(largest);
}

bool TDataCursor::RecordIDInUse(Integer id) {
  if (FTable->IsDefaultPrimaryIndex()) {
    std::vector<Byte> probe(size_t(FRecordSize), 0);
    ::SetRecordID(probe.data(), id);
    const Integer saved = FIndexNo;
    SelectIndex(0);
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    BuildKey(probe.data(), key.data());
    const bool found = TIndexTree(*this, *FTable->GetIndexFile(), this).KeyExists(key.data());
    if (saved != NoIndexSelected) SelectIndex(saved);
    return found;
  }
  if (!FLiveRecordIDs) return false;
  return std::binary_search(FLiveRecordIDs->begin(), FLiveRecordIDs->end(), id);
}

Integer TDataCursor::LargestLiveRecordID() {
  const Integer saved = FIndexNo;
  SelectIndex(0);
  TScopeExit restore([this, saved] {
    if (saved != NoIndexSelected) SelectIndex(saved);
  });
  std::vector<Byte> high(size_t(KeyBufferSize), 0);
  GetHighestKey(high.data());
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  TPageRef leaf(*FTable->GetIndexFile());
  Integer position = 0;
  bool found = false;
  if (!tree.SearchTree(high.data(), GetKeySize(), TPageSearch::AtOrBelow, leaf, position, found)) return 0;
  if (position < 1 || position > leaf->GetKeyCount()) return 0;
  const Integer number = leaf->GetEntryPointer(position);
  leaf.Release();
  TPinnedRecord r(*this);
  while (!ReadRecord(number, BufferDirectionNone, false, r.Buffer, false)) {
  }
  return ::GetRecordID(r.Data());
}

Integer TDataCursor::AllocateFreeRecordID() {
  TDataTable& t = Table();
  const Integer last = t.GetNextRecordID();
  if (t.GetRecordCount() >= INT32_MAX - 1) Fail(ZDB_TABLEFULL);
  if (last == INT32_MAX && !t.IsDefaultPrimaryIndex()) {
    // Crossing the wrap: every identifier still held is noted once.
    FLiveRecordIDs = std::make_unique<std::vector<Integer>>();
    for (Integer n = 1; n <= t.GetPhysicalRecordCount(); ++n) {
      TPinnedRecord r(*this);
      while (!ReadRecord(n, BufferDirectionForward, false, r.Buffer, false)) {
      }
      if (!::IsRecordDeleted(r.Data())) FLiveRecordIDs->push_back(::GetRecordID(r.Data()));
    }
    std::sort(FLiveRecordIDs->begin(), FLiveRecordIDs->end());
  }
  Integer id = IncrementWrap(last);
  if (t.IsDefaultPrimaryIndex()) {
    // Until the identifiers wrap, none above the last one given is live: one look at the
    // largest live identifier then spares a search per append.
    if (last == INT32_MAX || last < FRecordIDWatermark) FRecordIDWatermark = 0;
    if (FRecordIDWatermark == 0 && last != INT32_MAX && LargestLiveRecordID() <= last) FRecordIDWatermark = last;
    if (FRecordIDWatermark != 0) {
      FRecordIDWatermark = id;
      return id;
    }
  }
  // At most one identifier per live record is taken.
  for (Integer tries = 0; tries <= t.GetRecordCount(); ++tries) {
    if (!RecordIDInUse(id)) return id;
    id = IncrementWrap(id);
  }
  Fail(ZDB_TABLEFULL);
}

void TDataCursor::AssignRecordID(Byte* record, bool final) {
  TDataTable& t = Table();
  if (!final) {
    FPendingRecordID = AllocateFreeRecordID();
    ::SetRecordID(record, FPendingRecordID);
    return;
  }
  const Integer id = ::GetRecordID(record);
  // After the wrap the counter follows the identifiers given, below the old largest one.
  if (id > t.GetNextRecordID() || (id != 0 && id == FPendingRecordID)) t.SetNextRecordID(id);
  FPendingRecordID = 0;
}

void TDataCursor::ComputeRecordHash(const Byte* record, TMD5Digest& digest) const {
  const Integer size = FTable ? FTable->GetRecordSize() : Integer(FRecordSize);
  if ((FTable && FTable->GetBlobFieldCount() > 0) || ResultCursor) {
    digest = ::ComputeRecordHash(record, size, FFieldDescs.data(), Integer(FFieldDescs.size()));
    return;
  }
  digest = MD5DigestOfBuffer(record + RecordSystemSize, size_t(std::max<Integer>(size - RecordSystemSize, 0)));
}

// --- constraints ------------------------------------------------------------------------------------------------

void TDataCursor::CheckConstraints(const Byte* record) {
  for (const TFieldDesc& f : FFieldDescs) {
    if (f.Computed) continue;
    const bool isNull = IsFieldNull(f, record);
    if (f.Required && isNull) FailText(ZDB_REQDERR, f.FieldName, "");
    if (isNull && f.DataType != FIELD_TYPE_STRING) continue;
    if (!f.MinValue.empty()) {
      const TLimitCompare c = CompareWithLimit(f, record, f.MinValue, FLocale);
      if (c.Valid && c.Order < 0) FailText(ZDB_MINVALERR, f.FieldName, "");
    }
    if (!f.MaxValue.empty()) {
      const TLimitCompare c = CompareWithLimit(f, record, f.MaxValue, FLocale);
      if (c.Valid && c.Order > 0) FailText(ZDB_MAXVALERR, f.FieldName, "");
    }
  }
}

// --- keys ----------------------------------------------------------------------------------------------------------

Byte* TDataCursor::EditKeyScratch(Integer which) {
  std::vector<Byte>& scratch = FEditKeys[size_t(which)];
  const size_t size = size_t(GetKeySize());
  if (scratch.size() < size) scratch.resize(size);
  return scratch.data();
}

void TDataCursor::CheckUniqueKeys(const Byte* record, const Byte* oldRecord, bool freshRecordID,
                                  bool rememberPlaces) {
  for (TCheckedPlace& checked : FCheckedPlaces) checked.Place.Valid = false;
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
    if (FCheckedPlaces.size() < size_t(IndexSlotCount)) FCheckedPlaces.resize(size_t(IndexSlotCount));
    TCheckedPlace& checked = FCheckedPlaces[size_t(slot)];
    if (tree.FindInsertPlace(key, checked.Place)) tree.RaiseKeyViolation();
    checked.Key.assign(key, key + GetKeySize());
  }
}

void TDataCursor::InsertKeys(const Byte* record, Integer recordNumber) {
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndex(slot);
    if (IsPhysicalOrder()) continue;
    Byte* key = EditKeyScratch(0);
    BuildKey(record, key);
    TIndexTree tree(*this, *FTable->GetIndexFile(), this);
    TCheckedPlace* checked = size_t(slot) < FCheckedPlaces.size() ? &FCheckedPlaces[size_t(slot)] : nullptr;
    if (checked != nullptr && checked->Place.Valid && Integer(checked->Key.size()) == GetKeySize() &&
        std::memcmp(checked->Key.data(), key, checked->Key.size()) == 0) {
      tree.InsertKeyAt(key, recordNumber, checked->Place);
      checked->Place.Valid = false;
    } else {
      tree.InsertKey(key, recordNumber);
    }
  }
  for (TCheckedPlace& checked : FCheckedPlaces) checked.Place.Valid = false;
}

void TDataCursor::DeleteKeys(const Byte* record) {
  for (Integer slot = 0; slot <= FTable->GetIndexCount(); ++slot) {
    SelectIndex(slot);
    if (IsPhysicalOrder()) continue;
    Byte* key = EditKeyScratch(0);
    BuildKey(record, key);
    TIndexTree(*this, *FTable->GetIndexFile(), this).DeleteKey(key);
  }
}

bool TDataCursor::ReplaceKeys(const Byte* oldRecord, const Byte* newRecord, Integer recordNumber) {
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

void TDataCursor::FlushBuffers(bool force, bool drop, bool blobsChanged, bool indexChanged, bool dataChanged) {
  if (IsRemote())
    return RemoteCall(
        REQUEST_FLUSHBUFFERS, false,
        [&] {
          PutByteItem(force ? 1 : 0);
          PutByteItem(drop ? 1 : 0);
          PutByteItem(dataChanged ? 1 : 0);
          PutByteItem(indexChanged ? 1 : 0);
          PutByteItem(blobsChanged ? 1 : 0);
        },
        nullptr);
  TDataTable& t = Table();
  if ((!FExclusive || force) && !FDatabase->InTransaction() && !FDeferEditFlush) {
    t.FlushBuffers(false, dataChanged, indexChanged, blobsChanged, false);
    if (drop) t.DiscardBuffers(true, false, false);
  } else {
    t.TouchHeaders(dataChanged, indexChanged, blobsChanged);
  }
  SaveChangeCounters();
}

bool TDataCursor::BeginDeferredEdits() {
  if (IsRemote() || FExclusive || FLockFree || FDeferEditFlush || FDatabase->InTransaction()) return false;
  bool changed = false;
  if (!Table().TryLockTable(changed)) return false;
  TScopeExit unlock([this] { FTable->UnlockTable(); });
  if ((changed || TableChanged()) && !ChangeDetectionSuspended) Resync();
  unlock.Dismiss();
  FDeferEditFlush = true;
  return true;
}

void TDataCursor::FlushDeferredEdits() {
  if (!FDeferEditFlush) return;
  FDeferEditFlush = false;
  TScopeExit defer([this] { FDeferEditFlush = true; });
  FlushBuffers(false, false, true, true, true);
}

void TDataCursor::EndDeferredEdits() {
  if (!FDeferEditFlush) return;
  FDeferEditFlush = false;
  TScopeExit unlock([this] { FTable->UnlockTable(); });
  FlushBuffers(false, false, true, true, true);
}

void TDataCursor::FlushOSBuffers() {
  if (IsRemote()) return RemoteCall(REQUEST_FLUSHOSBUFFERS, false, nullptr, nullptr);
  Table().FlushOSBuffers();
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
    try {
      if (written && !committed) {
        c.GetTable()->RollbackJournal();
        c.GetTable()->DiscardBuffers(false, true, false);
      }
    } catch (...) {
      ReportUnthrowable("Internal error discarding the buffers of a failed edit");
    }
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
    if (writeLocked) c.EndWrite();
  }
};

}  // namespace

void TDataCursor::AppendRecord(Byte* record, bool reposition, bool keepPhysicalNumber, bool keepAutoIncValues,
                               bool skipKeyCheck, bool computeHash) {
  CheckWritable();
  if (IsRemote()) return RemoteAppend(record, reposition);
  TDataTable& t = Table();
  Byte* old = FRecords[RecordBufferOld]->GetDataPtr();
  Byte* work = FRecords[RecordBufferWork]->GetDataPtr();
  Byte* current = FRecords[RecordBufferCurrent]->GetDataPtr();
  Integer number = 0;
  RunEdit(0, -1, record, [&] {
    std::memset(old, 0, size_t(FRecordSize));
    CallTrigger(0, old, record, -1);
    {
      TEditFinally fin{*this, FIndexNo, nullptr};
      const bool shared = !FExclusive && !FLockFree && !FDatabase->InTransaction();
      fin.writeLocked = BeginEditWrite();
      number = t.GetFreeRecordHead();
      if (!FExclusive && !FLockFree) {
        LockRecord(number);
        fin.lockedRecord = number;
      }
      std::memcpy(work, record, size_t(FRecordSize));
      if (!keepPhysicalNumber) ::SetRecordLink(work, 0);
      if (!keepAutoIncValues) AssignAutoIncValues(work, false);
      if (FHasConstraints) CheckConstraints(work);
      if (!KeepRecordIDs) AssignRecordID(work, false);
      if (computeHash && !RawCopyMode) {
        TMD5Digest digest{};
        ComputeRecordHash(work, digest);
        ::SetRecordHash(work, digest);
      }
      for (TCheckedPlace& checked : FCheckedPlaces) checked.Place.Valid = false;
      if (!skipKeyCheck) CheckUniqueKeys(work, nullptr, !KeepRecordIDs, true);

      fin.written = shared;
      TPinnedRecord slot(*this);
      AllocateRecord(slot.Buffer);
      if (slot.Buffer->GetNumber() != number) t.GetDataFile()->RaiseCorruptError();
      Byte* image = slot.Data();
      std::memcpy(image, work, StoredRecordBytes());
      ::SetRecordStatus(image, RawCopyMode ? RECORD_STATUS_RAWCOPY : RECORD_STATUS_LIVE);
      ::SetRecordLink(image, number);
      t.IncRecordCount();
      AssignAutoIncValues(image, true);
      AssignRecordID(image, true);
      InsertKeys(image, number);
      // Before the BLOB post steps, which would take the memo buffers' contents away.
      TextIndexAddRecord(image);
      const bool blobsWritten = t.GetBlobFieldCount() > 0 && PostBlobs(image, number);
      slot.Buffer->SetModified(true);
      std::memcpy(current, image, StoredRecordBytes());
      std::memcpy(work, image, StoredRecordBytes());
      slot.Release();
      FPhysicalRecNo = number;
      ::SetRecordLink(record, number);
      FlushBuffers(false, false, blobsWritten, true, true);
      fin.committed = true;
      fin.view = [this, number, reposition, current] {
        UpdateViewAfterWrite(number, current, nullptr);
        if (reposition) SetCurrentRecord(number);
      };
      (void)shared;
    }
    CallTrigger(1, old, current, number);
    std::memset(old, 0, size_t(FRecordSize));
  });
}

void TDataCursor::ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) {
  CheckWritable();
  if (IsRemote()) return RemoteModify(record, unlock, reposition);
  TDataTable& t = Table();
  if (!HasCurrentRecord()) Fail(ZDB_NOCURRREC);
  Byte* old = FRecords[RecordBufferOld]->GetDataPtr();
  Byte* work = FRecords[RecordBufferWork]->GetDataPtr();
  Byte* current = FRecords[RecordBufferCurrent]->GetDataPtr();
  const Integer number = FPhysicalRecNo;
  // An edit that never read its record under a lock compares with the record as last read.
  if (::GetRecordID(old) == 0 && ::GetRecordStatus(old) == 0) std::memcpy(old, current, size_t(FRecordSize));
  RunEdit(1, number, record, [&] {
    CallTrigger(2, old, record, number);
    {
      TEditFinally fin{*this, FIndexNo, nullptr};
      const bool shared = !FExclusive && !FLockFree;
      fin.writeLocked = BeginEditWrite();
      const bool heldBefore = shared && t.IsRecordLocked(number);
      std::vector<Byte> before(size_t(FRecordSize), 0);
      {
        TPinnedRecord disk(*this);
        while (!ReadRecord(number, BufferDirectionNone, true, disk.Buffer, false)) {
        }
        std::memcpy(before.data(), disk.Data(), StoredRecordBytes());
      }
      const bool optimistic = GetSession()->GetOptions().LockProtocol == lpOptimistic;
      if (shared && (optimistic || !heldBefore)) {
        if (::IsRecordDeleted(before.data()) || ::GetRecordHash(before.data()) != ::GetRecordHash(old))
          Fail(ZDB_KEYORRECDELETED);
        LockRecord(number);
        fin.lockedRecord = number;
      } else if (::IsRecordDeleted(before.data())) {
        Fail(ZDB_KEYORRECDELETED);
      }
      std::memcpy(work, record, size_t(FRecordSize));
      ::SetRecordLink(work, number);
      if (FHasConstraints) CheckConstraints(work);
      if (!KeepRecordIDs) ::SetRecordID(work, ::GetRecordID(before.data()));
      if (!RawCopyMode) {
        TMD5Digest digest{};
        ComputeRecordHash(work, digest);
        ::SetRecordHash(work, digest);
      }
      if (!skipKeyCheck) CheckUniqueKeys(work, before.data(), false);

      fin.written = shared && !FDatabase->InTransaction();
      TPinnedRecord slot(*this);
      while (!ReadRecord(number, BufferDirectionNone, true, slot.Buffer, false)) {
      }
      Byte* image = slot.Data();
      std::memcpy(image, work, StoredRecordBytes());
      ::SetRecordStatus(image, RawCopyMode ? RECORD_STATUS_RAWCOPY : RECORD_STATUS_LIVE);
      if (KeepRecordIDs) AssignRecordID(image, true);
      bool keysChanged = ReplaceKeys(before.data(), image, number);
      keysChanged = TextIndexUpdateRecord(image, before.data()) || keysChanged;
      const bool blobsWritten = t.GetBlobFieldCount() > 0 && PostBlobs(image, number);
      slot.Buffer->SetModified(true);
      std::memcpy(current, image, StoredRecordBytes());
      std::memcpy(work, image, StoredRecordBytes());
      slot.Release();
      FlushBuffers(false, false, blobsWritten, keysChanged, true);
      fin.committed = true;
      // Under pessimistic locking the edit's lock ends only when asked.
      if (heldBefore && !optimistic) fin.lockedRecord = unlock ? number : 0;
      std::vector<Byte> previous = before;
      fin.view = [this, number, reposition, current, previous] {
        UpdateViewAfterWrite(number, current, previous.data());
        if (reposition) SetCurrentRecord(number);
      };
    }
    if (!FNoTriggers && t.GetBlobFieldCount() > 0) FreeRecordBlobs(old);
    CallTrigger(3, old, current, number);
    std::memset(old, 0, size_t(FRecordSize));
  });
}

void TDataCursor::CancelRecord() {
  if (IsRemote()) return RemoteCancel();
  if (FTable && GetSession()->GetOptions().LockProtocol == lpPessimistic && FPhysicalRecNo > 0 &&
      FTable->IsRecordLocked(FPhysicalRecNo))
    UnlockRecord(FPhysicalRecNo, false);
  if (FRecords[RecordBufferOld]) std::memset(FRecords[RecordBufferOld]->GetDataPtr(), 0, size_t(FRecordSize));
}

void TDataCursor::DeleteRecord(Byte* record, bool reposition) {
  CheckWritable();
  if (IsRemote()) return RemoteDelete(record, reposition);
  TDataTable& t = Table();
  if (!HasCurrentRecord()) Fail(ZDB_NOCURRREC);
  Byte* old = FRecords[RecordBufferOld]->GetDataPtr();
  Byte* current = FRecords[RecordBufferCurrent]->GetDataPtr();
  const Integer number = FPhysicalRecNo;
  RunEdit(3, number, record, [&] {
    std::memcpy(old, current, size_t(FRecordSize));
    CallTrigger(4, old, current, number);
    {
      TEditFinally fin{*this, FIndexNo, nullptr};
      const bool shared = !FExclusive && !FLockFree;
      fin.writeLocked = BeginEditWrite();
      std::vector<Byte> before(size_t(FRecordSize), 0);
      {
        TPinnedRecord disk(*this);
        while (!ReadRecord(number, BufferDirectionNone, true, disk.Buffer, false)) {
        }
        std::memcpy(before.data(), disk.Data(), StoredRecordBytes());
      }
      if (::IsRecordDeleted(before.data())) Fail(ZDB_KEYORRECDELETED);
      if (!FExclusive && ::GetRecordHash(before.data()) != ::GetRecordHash(record)) Fail(ZDB_KEYORRECDELETED);
      if (shared) {
        if (!t.IsRecordLocked(number)) LockRecord(number);
        fin.lockedRecord = number;
      }

      fin.written = shared && !FDatabase->InTransaction();
      DeleteKeys(before.data());
      t.DecRecordCount();
      bool blobsWritten = false;
      std::vector<Byte> image = before;
      // The memo buffers keep the text they held, for the text-index words that leave.
      if (t.GetBlobFieldCount() > 0) EmptyRecordBlobs(image.data());
      TextIndexDeleteRecord(image.data());
      if (t.GetBlobFieldCount() > 0) blobsWritten = PostBlobs(image.data(), number);
      TPinnedRecord slot(*this);
      while (!ReadRecord(number, BufferDirectionNone, true, slot.Buffer, false)) {
      }
      // The freed record keeps no reference to the blocks it just gave back.
      if (t.GetBlobFieldCount() > 0) std::memcpy(slot.Data(), image.data(), StoredRecordBytes());
      FreeRecord(*slot.Buffer);
      std::memcpy(current, slot.Data(), StoredRecordBytes());
      slot.Release();
      FlushBuffers(false, false, blobsWritten, true, true);
      fin.committed = true;
      std::vector<Byte> removed = before;
      fin.view = [this, number, reposition, removed] {
        UpdateViewAfterDelete(number, removed.data());
        if (reposition) Reposition();
      };
    }
    std::vector<Byte> empty(size_t(FRecordSize), 0);
    ::SetRecordLink(empty.data(), number);
    CallTrigger(5, old, empty.data(), number);
    std::memset(old, 0, size_t(FRecordSize));
  });
}
