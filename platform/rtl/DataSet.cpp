/*
 * Base behaviour of a dataset: it opens a cursor, keeps a sliding window of record buffers over it
 * and runs the edit states on top. FBuffers holds FBufferCount rows plus one spare; rows 0 to
 * FRecordCount - 1 are loaded, FActiveRecord is the selected row and FCurrentRecord the row the
 * cursor stands on, -1 when unknown. Navigation and editing position the cursor through the
 * Internal hooks, read with GetRecord and rebuild the window, often through Resync. DataEvent
 * passes changes to the data sources, whose links in turn decide the window size.
 */
#include "platform/rtl/DataSet.h"

#include <cstring>
#include <exception>

#include "platform/rtl/Assert.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/RtlHooks.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {
bool InEditModes(TDataSetState State) { return State == dsEdit || State == dsInsert || State == dsSetKey; }
}  // namespace

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner),
      FFields(std::make_unique<TFields>(this)),
      FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FIndexDefs(std::make_unique<TIndexDefs>(this)) {
  // Both collections are owned by this dataset, so the captured pointer stays valid as long as
  // they can call it.
  FFieldDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
  FIndexDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
}

// The loop relies on SetDataSet(nullptr) taking the source off FDataSources; otherwise it would
// not end.
TDataSet::~TDataSet() {
  // The hooks of the concrete dataset are gone here: it was closed in
  // BeforeDestruction (freeing through the owner or FreeObject).
  ZDB_ASSERT(FState == dsInactive && "a dataset is closed before it is deleted (free it with FreeObject)");
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  FFields->Clear();
}

// Closing has to happen here and not in the destructor, because virtual calls such as
// InternalClose still reach the concrete class at this point.
void TDataSet::BeforeDestruction() {
  TComponent::BeforeDestruction();
  SetActive(false);
}

// SetActive only stores the wish in FStreamedActive while the component is loading; the real open
// happens here, once the inherited Loaded has run.
void TDataSet::Loaded() {
  TComponent::Loaded();
  if (!FStreamedActive) return;
  try {
    SetActive(true);
  } catch (...) {
    // At design time a failed open goes to the installed handler, so a form can still be loaded;
    // at run time the error goes on to the caller.
    if (!IsDesigning()) throw;
    InternalHandleException();
  }
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
}

TDataSetExceptionHandler SetDataSetExceptionHandler(TDataSetExceptionHandler Handler) {
  return SetRtlHook(&TRtlHooks::DataSetException, std::move(Handler));
}

// Must be called inside a catch block. Without an installed handler the exception being handled is
// raised again unchanged.
void TDataSet::InternalHandleException() {
  ZDB_ASSERT(std::current_exception() && "called outside a catch");
  if (const TDataSetExceptionHandler handler = RtlHook(&TRtlHooks::DataSetException)) {
    handler(this);
    return;
  }
  std::rethrow_exception(std::current_exception());
}

// ---------------------------------------------------------------- open and close

void TDataSet::SetActive(bool Value) {
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (GetActive() == Value) return;
  if (Value) {
    CallEvent(BeforeOpen);
    FInternalOpenComplete = false;
    {
      // If the open raises before DoInternalOpen has set FInternalOpenComplete, the half-open
      // cursor is closed again. The state goes inactive first, so the sources learn of it before
      // the buffers go away.
      TScopeExit failed([this] {
        if (!FInternalOpenComplete) {
          SetState(dsInactive);
          CloseCursor();
        }
      });
      OpenCursor(false);
    }
    SetState(dsBrowse);
    CallEvent(AfterOpen);
    // The open has already put the cursor on a first row, so this counts as a scroll; an empty
    // dataset has no row to report.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // Pending edits are cancelled and events are called only while the component is not being
    // destroyed; the cursor is closed in either case.
    if (!IsDestroying()) DoBeforeClose();
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) CallEvent(AfterClose);
  }
}

void TDataSet::DoBeforeClose() {
  if (FState == dsEdit || FState == dsInsert || FState == dsSetKey) Cancel();
  CallEvent(BeforeClose);
}

// With InfoQuery only the field definitions are loaded and no records are read. In state dsOpening
// nothing is done here.
void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery)
    InternalInitFieldDefs();
  else if (FState != dsOpening)
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Has to be read before InternalOpen, which may create fields itself: true means that no fields
  // existed beforehand.
  FDefaultFields = GetFieldCount() == 0;
  InternalOpen();
  FInternalOpenComplete = true;
  // Growing the buffer count from 0 also reads the first rows. That passes through
  // ActivateBuffers, which clears FBOF, so FBOF is set only afterwards.
  UpdateBufferCount();
  FBOF = true;
}

void TDataSet::CloseCursor() {
  FBlockReadSize = 0;
  FInternalOpenComplete = false;
  // Field and record buffers are released before InternalClose, while the concrete dataset still
  // has its cursor.
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  InternalClose();
  // Back to 0 so that the next open sees a changed count in SetBufferCount; with an equal count it
  // would return early and read no rows.
  FBufferCount = 0;
  FDefaultFields = false;
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) DatabaseError(LoadResString(&SDataSetClosed), this);
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive) DatabaseError(LoadResString(&SDataSetOpen), this);
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // The cursor was opened only for its definitions, so it is closed again on success and on
  // failure.
  TScopeExit close([this] { CloseCursor(); });
  OpenCursor(true);
}

// ---------------------------------------------------------------- fields

void TDataSet::CreateFields() {
  for (Integer i = 0; i < FFieldDefs->GetCount(); ++i) {
    TFieldDef* def = FFieldDefs->Items(i);
    // Definitions of unknown type or without a field class are skipped here, whereas a direct
    // CreateField would raise an error for them.
    if (def->GetDataType() != ftUnknown && def->GetFieldClass() != nullptr) def->CreateField(this);
  }
}

void TDataSet::DestroyFields() { FFields->Clear(); }

// Binding joins each field to its definition and lays out the calculated part of the record;
// unbinding resets numbers and offsets. Calculated and lookup fields keep their number -1 on
// unbinding.
void TDataSet::BindFields(bool Binding) {
  FCalcFieldsSize = 0;
  for (TField* field : FFields->List()) {
    if (!Binding) {
      if (field->FFieldKind != fkCalculated && field->FFieldKind != fkLookup) field->FFieldNo = 0;
      field->FOffset = 0;
      continue;
    }
    if (field->FFieldKind == fkCalculated || field->FFieldKind == fkLookup) {
      field->FFieldNo = -1;
      field->FOffset = FCalcFieldsSize;
      // Each field takes its data size plus one byte. Fields of 4 and 8 bytes get the offsets 0
      // and 5, and FCalcFieldsSize ends at 14.
      FCalcFieldsSize += field->GetDataSize() + 1;
      continue;
    }
    auto* def = static_cast<TFieldDef*>(FFieldDefs->Find(field->FFieldName));
    if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, this, field->GetDisplayName());
    const TFieldType want = def->GetDataType();
    // Types must match exactly, except that ftString and ftFixedChar stand for each other and a
    // blob field accepts a column of another blob type.
    const bool compatible = want == field->FDataType || (field->FDataType == ftString && want == ftFixedChar) ||
                            (field->FDataType == ftFixedChar && want == ftString) ||
                            (field->IsBlob() && IsBlobFieldType(want));
    if (!compatible)
      DatabaseErrorFmt(SFieldTypeMismatch, this, field->GetDisplayName(), FieldTypeName(field->FDataType),
                       FieldTypeName(want));
    // A field wider than its column would read past the column's bytes.
    switch (want) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftBytes:
      case ftVarBytes:
      case ftGuid:
        if (field->GetSize() != def->GetSize())
          DatabaseErrorFmt(SFieldSizeMismatch, this, field->GetDisplayName(), def->GetSize(), field->GetSize());
        break;
      default:
        break;
    }
    field->FFieldNo = def->GetFieldNo();
    if (field->FFieldKind == fkInternalCalc) field->FOffset = 0;
  }
}

TField* TDataSet::FieldByName(const String& FieldName) const {
  TField* field = FFields->FindField(FieldName);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, this, FieldName);
  return field;
}

// Splits at ';', trims each part and skips empty ones, so "A; B;" gives A and B. The fields are
// added to what List already holds, and an unknown name raises an error.
void TDataSet::GetFieldList(std::vector<TField*>& List, const String& FieldNames) const {
  size_t pos = 0;
  while (pos <= FieldNames.size()) {
    size_t end = FieldNames.find(';', pos);
    if (end == String::npos) end = FieldNames.size();
    const String name = Trim(FieldNames.substr(pos, end - pos));
    if (!name.empty()) List.push_back(FieldByName(name));
    pos = end + 1;
  }
}

std::vector<TVariant> TDataSet::GetFieldValues(const String& FieldNames) const {
  std::vector<TField*> fields;
  GetFieldList(fields, FieldNames);
  std::vector<TVariant> values;
  for (TField* f : fields) values.push_back(f->GetAsVariant());
  return values;
}

// With no fields present the names come from the definitions, which are brought up to date first.
void TDataSet::GetFieldNames(TStrings* List) {
  if (FFields->GetCount() > 0) {
    FFields->GetFieldNames(List);
    return;
  }
  FFieldDefs->Update();
  FFieldDefs->GetItemNames(List);
}

// The base has no data: false means null, and a concrete dataset overrides this.
bool TDataSet::GetFieldData(TField*, void*) { return false; }
bool TDataSet::GetFieldData(Integer, void*) { return false; }

// Reads in the record's own format and converts to the form the caller uses. On null the result is
// false and Buffer is left untouched.
bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  if (NativeFormat || Buffer == nullptr) return GetFieldData(Field, Buffer);
  std::vector<Byte> native(static_cast<size_t>(Field->GetDataSize()));
  const bool notNull = GetFieldData(Field, native.data());
  if (notNull) DataConvert(Field, native.data(), Buffer, false);
  return notNull;
}

void TDataSet::SetFieldData(TField* Field, const void*) {
  DatabaseError(LoadResString(&SNotEditing), this);
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  // A null Buffer carries no value to convert, so it is handed on as it is.
  if (NativeFormat || Buffer == nullptr) {
    SetFieldData(Field, Buffer);
    return;
  }
  std::vector<Byte> native(static_cast<size_t>(Field->GetDataSize()));
  DataConvert(Field, Buffer, native.data(), true);
  SetFieldData(Field, native.data());
}

// Source and Dest must not overlap. Dates pass as TDateTime and ftBCD as the scaled integer of a
// Currency on the caller's side; other types are copied byte for byte over the field's data size.
void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  const TFieldType type = Field->GetDataType();
  switch (type) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
      if (ToNative) {
        TDateTime value;
        // Copied with memcpy because the raw buffer need not be aligned for the type.
        std::memcpy(&value, Source, sizeof value);
        DateTimeToNative(type, value, static_cast<Byte*>(Dest));
      } else {
        const TDateTime value = NativeToDateTime(type, static_cast<const Byte*>(Source));
        std::memcpy(Dest, &value, sizeof value);
      }
      return;
    }
    case ftBCD: {
      if (ToNative) {
        Currency value;
        std::memcpy(&value.Scaled, Source, sizeof value.Scaled);
        TBcd bcd;
        // The field's Size is the number of decimals here; a value that does not fit raises an
        // error instead of being stored changed.
        if (!TryCurrencyToBcd(value, bcd, 32, Field->GetSize()))
          DatabaseErrorFmt(SFieldValueError, this, Field->GetDisplayName());
        BcdToBytes(bcd, static_cast<Byte*>(Dest));
      } else {
        Currency value;
        if (!TryBcdToCurrency(BcdFromBytes(static_cast<const Byte*>(Source)), value))
          DatabaseErrorFmt(SFieldValueError, this, Field->GetDisplayName());
        std::memcpy(Dest, &value.Scaled, sizeof value.Scaled);
      }
      return;
    }
    default:
      std::memcpy(Dest, Source, static_cast<size_t>(Field->GetDataSize()));
  }
}

TStream* TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode) {
  DatabaseErrorFmt(SBlobFieldsNotSupported, this, Field->GetDisplayName());
}

// Reads the field as if the dataset were in another state. FState is set directly, not through
// SetState, so no event is sent and FModified survives.
TVariant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
  if (Field->GetFieldKind() != fkData && Field->GetFieldKind() != fkInternalCalc) return TVariant::Null();
  const TDataSetState saved = FState;
  FState = State;
  // The return value is computed before this guard runs, so the read still sees the temporary
  // state; an exception also restores the old one.
  TScopeExit restore([this, saved] { FState = saved; });
  return Field->GetAsVariant();
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) {
  // Aggregate fields are silently ignored, as their value is not stored in the record.
  if (Field->GetFieldKind() == fkAggregate) return;
  const TDataSetState saved = FState;
  FState = State;
  TScopeExit restore([this, saved] { FState = saved; });
  Field->SetAsVariant(Value);
}

// ---------------------------------------------------------------- buffers

void TDataSet::SetBufListSize(Integer Value) {
  if (FBufListSize == Value) return;
  if (Value < FBufListSize) {
    for (Integer i = Value; i < FBufListSize; ++i) FreeRecordBuffer(FBuffers[static_cast<size_t>(i)]);
    FBuffers.resize(static_cast<size_t>(Value));
    FBufListSize = Value;
    return;
  }
  // Reserving first means push_back cannot fail after a buffer was allocated. Counting one by one
  // keeps FBufListSize right if a later allocation raises.
  FBuffers.reserve(static_cast<size_t>(Value));
  while (FBufListSize < Value) {
    FBuffers.push_back(AllocRecordBuffer());
    ++FBufListSize;
  }
}

// If the buffers cannot be allocated, the dataset is closed instead of staying open with too few
// of them.
void TDataSet::RebuildBufferList() {
  bool done = false;
  TScopeExit failed([this, &done] {
    if (done) return;
    SetState(dsInactive);
    CloseCursor();
  });
  SetBufListSize(FBufferCount + 1);
  done = true;
}

// Resizes the window and keeps the active record and the links' first rows in it. When shrinking,
// the rows above the topmost one still needed are given up.
void TDataSet::SetBufferCount(Integer Value) {
  if (FBufferCount == Value) return;
  if (FBufferCount > Value && FRecordCount > 0) {
    // Ends as the smallest of the active row and the active links' first rows. Shrinking from 5 to
    // 2 with active row 3 and a link starting at 2 gives 2: rows 2 and 3 become 0 and 1, the
    // active row is 1 and the link starts at 0.
    Integer delta = FActiveRecord;
    for (TDataSource* ds : FDataSources)
      for (TDataLink* link : ds->FDataLinks)
        if (link->GetActive() && link->FFirstRecord < delta) delta = link->FFirstRecord;
    for (Integer i = 0; i < Value; ++i) MoveBuffer(i + delta, i);
    FActiveRecord -= delta;
    if (FCurrentRecord != -1) FCurrentRecord -= delta;
    if (FRecordCount > Value) FRecordCount = Value;
    for (TDataSource* ds : FDataSources)
      for (TDataLink* link : ds->FDataLinks)
        if (link->GetActive()) link->FFirstRecord -= delta;
  }
  // One more than the window: the slot at FRecordCount must always exist, since new records are
  // read into it.
  SetBufListSize(Value + 1);
  FBufferCount = Value;
  if (!IsDestroying()) {
    GetNextRecords();
    // Rows added in front push the others down. GetPriorRecord corrects FActiveRecord itself, but
    // the links' first rows have to be shifted here.
    const Integer prior = GetPriorRecords();
    if (prior != 0)
      for (TDataSource* ds : FDataSources)
        for (TDataLink* link : ds->FDataLinks)
          if (link->GetActive()) link->FFirstRecord += prior;
  }
}

// The window is as large as the largest link asks for and at least one row, so a dataset without
// links can still hold its active record.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  Integer maxCount = 1;
  for (TDataSource* ds : FDataSources)
    for (TDataLink* link : ds->FDataLinks)
      if (link->FBufferCount > maxCount) maxCount = link->FBufferCount;
  SetBufferCount(maxCount);
}

// Rotates the pointers between the two places without copying record data. With A B C D, moving 0
// to 3 gives B C D A, and moving 3 to 0 gives D A B C.
void TDataSet::MoveBuffer(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(CurIndex)];
  if (CurIndex < NewIndex) {
    for (Integer i = CurIndex; i < NewIndex; ++i) FBuffers[static_cast<size_t>(i)] = FBuffers[static_cast<size_t>(i + 1)];
  } else {
    for (Integer i = CurIndex; i > NewIndex; --i) FBuffers[static_cast<size_t>(i)] = FBuffers[static_cast<size_t>(i - 1)];
  }
  FBuffers[static_cast<size_t>(NewIndex)] = buffer;
}

// Starts a window of one row. The caller must already have put the record into slot 0.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Forgets the loaded rows but keeps the allocated buffers. Both ends are flagged, which is the
// state of an empty dataset.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Moves the cursor to the record of a buffer row, using the buffer's bookmark flag. The early
// return saves the move when the cursor is already there.
void TDataSet::SetCurrentRecord(Integer Index) {
  if (FCurrentRecord == Index) return;
  TRecordBuffer buffer = FBuffers[static_cast<size_t>(Index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Reads the record after the last row into the spare slot and takes it into the window. False
// means that no record was read; the rows stay as they were.
bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    // When the last row is the one being inserted but carries the bookmark of an existing record,
    // that record itself has to follow it, so it is read with gmCurrent and not skipped.
    if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  const bool ok = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], mode, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    // The window is full: the top row becomes the spare and the others move up. With 3 rows, A B C
    // and the new D become B C D with A as spare.
    MoveBuffer(0, FRecordCount);
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// Counterpart of GetNextRecord at the top. In a full window the last row becomes the spare.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) == grOK;
  if (!ok) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      // The active record has moved down one row, so its index follows. In a full window the index
      // stays, and the caller must correct it if the same record is to remain active.
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

Integer TDataSet::GetNextRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

Integer TDataSet::GetPriorRecords() {
  Integer count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

// Rebuilds the window around the cursor's record. With rmExact that record must still exist;
// otherwise the next or the previous one takes its place, and with none of them the window becomes
// empty.
void TDataSet::Resync(TResyncMode Mode) {
  TRecordBuffer spare = FBuffers[static_cast<size_t>(FRecordCount)];
  if (Mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(LoadResString(&SRecordNotFound), this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // Rows wanted above the active one: with rmCenter 3 in a window of 7, otherwise as many as
  // before. It is read before ActivateBuffers sets FActiveRecord to 0.
  Integer count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  TScopeExit notify([this] { DataEvent(deDataSetChange, 0); });
  while (count > 0 && GetPriorRecord()) --count;
  // Fills up below, then again above in case the data ended before the window was full.
  GetNextRecords();
  GetPriorRecords();
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  // Runs even if reading raises. FBOF is set here and not earlier, because the first record read
  // clears it in ActivateBuffers.
  TScopeExit done([this] {
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
  });
  // Must leave the cursor in front of the first record, as the next read uses gmNext; InternalLast
  // likewise has to stand behind the last one.
  InternalFirst();
  GetNextRecord();
  GetNextRecords();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  TScopeExit done([this] {
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
  });
  InternalLast();
  GetPriorRecord();
  GetPriorRecords();
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Returns the signed number of records really moved, which is less than Distance when an end is
// reached. Moves within the window only change FActiveRecord.
Integer TDataSet::MoveBy(Integer Distance) {
  CheckBrowseMode();
  Integer result = 0;
  DoBeforeScroll();
  if (!((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF))) return 0;
  FBOF = false;
  FEOF = false;
  Integer scrollCount = 0;
  TScopeExit done([this, &scrollCount] {
    DataEvent(deDataSetScroll, scrollCount);
    DoAfterScroll();
  });
  while (Distance > 0) {
    if (FActiveRecord < FRecordCount - 1) {
      ++FActiveRecord;
    } else {
      const bool full = FRecordCount >= FBufferCount;
      if (!GetNextRecord()) {
        FEOF = true;
        break;
      }
      // Only a full window scrolls its rows. On the last of 3 loaded rows with a window of 3,
      // MoveBy(2) shifts twice: scrollCount is -2 and the result 2.
      if (full) --scrollCount;
      FActiveRecord = FRecordCount - 1;
    }
    --Distance;
    ++result;
  }
  while (Distance < 0) {
    if (FActiveRecord > 0) {
      --FActiveRecord;
    } else {
      const bool full = FRecordCount >= FBufferCount;
      if (!GetPriorRecord()) {
        FBOF = true;
        break;
      }
      if (full) ++scrollCount;
      FActiveRecord = 0;
    }
    ++Distance;
    --result;
  }
  return result;
}

void TDataSet::Refresh() {
  CallEvent(BeforeRefresh);
  CheckBrowseMode();
  // Puts the cursor on the active record, so that the refresh and the Resync after it start from
  // there.
  UpdateCursorPos();
  {
    // The window is rebuilt even when InternalRefresh raises.
    TScopeExit resync([this] { Resync({}); });
    InternalRefresh();
  }
  CallEvent(AfterRefresh);
}

void TDataSet::SetBlockReadSize(Integer Value) {
  if (Value > 0) {
    CheckActive();
    // In dsBlockRead DataEvent no longer reaches the data sources, so reading many records does
    // not redraw controls.
    SetState(dsBlockRead);
  } else if (FState == dsBlockRead) {
    SetState(dsBrowse);
  }
  FBlockReadSize = Value;
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      // Comes before the FModified test, since the controls may only now hand over what was typed
      // and so set it.
      UpdateRecord();
      if (FModified) Post(); else Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!InEditModes(FState)) DatabaseError(LoadResString(&SNotEditing), this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(LoadResString(&SDataSetReadOnly), this);
}

// Runs an editing hook and lets the event decide on a database error: daFail, the default, raises
// it again, daAbort ends through Abort, and another answer tries again. The cursor is positioned
// anew for each try.
void TDataSet::CheckOperation(TDataOperation Operation, const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*Operation)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (ErrorEvent) ErrorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // There is no record to edit in an empty dataset, so a new one is begun.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  CallEvent(BeforeEdit);
  // Runs before the state changes, so an error here leaves the dataset browsing.
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  CallEvent(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  CallEvent(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  {
    bool ok = false;
    // If OnNewRecord raises, the new row is dropped and the window is read again from the cursor's
    // place.
    TScopeExit undo([this, &ok] {
      if (ok) return;
      UpdateCursorPos();
      FreeFieldBuffers();
      SetState(dsBrowse);
      Resync({});
    });
    DoOnNewRecord();
    ok = true;
  }
  // Defaults set in OnNewRecord do not count as changes, so CheckBrowseMode cancels a new record
  // that nobody has touched.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  CallEvent(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Has to be taken before the buffers move, as ActiveBuffer is the new row afterwards.
  TBookmark oldCurrent = GetBookmark();
  // Puts the spare slot at the active place: A B C with active row 1 becomes A, new, B, C. In a
  // full window C falls out and becomes the spare.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (FRecordCount == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else
    SetBookmarkData(buffer, oldCurrent);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // The window is built anew with the new row at the end.
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  // The bfEOF flag makes SetCurrentRecord call InternalLast, so the last records of the data are
  // loaded above the new row.
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::DoOnNewRecord() { CallEvent(OnNewRecord); }

// The base only checks required fields; writing the record is the job of an override.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields->List()) {
    if (field->GetRequired() && !field->GetReadOnly() && field->GetFieldKind() == fkData && field->IsNull()) {
      // The first empty required field gets the focus before the error, so the user lands where
      // the value is missing.
      field->FocusControl();
      DatabaseErrorFmt(SFieldRequired, this, field->GetDisplayName());
    }
  }
}

void TDataSet::Post() {
  // Raises an error outside the edit states. In dsSetKey this is the only step done here.
  UpdateRecord();
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  CallEvent(BeforePost);
  // An error leaves the state unchanged, so the user can correct the record and post again.
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  CallEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  CallEvent(BeforeCancel);
  // Remembered before the state changes. Giving up a new record makes another one active, which
  // counts as a scroll; cancelling an edit stays on the same record.
  const bool scrollEvents = FState == dsInsert;
  if (scrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync({});
  CallEvent(AfterCancel);
  if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record not yet posted is only given up, and nothing is deleted from the data.
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(LoadResString(&SDataSetEmpty), this);
  DataEvent(deCheckBrowseMode, 0);
  CallEvent(BeforeDelete);
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  // If the deleted record can no longer be read, Resync takes the next one, or the previous one
  // when it was the last.
  Resync({});
  CallEvent(AfterDelete);
  DoAfterScroll();
}

void TDataSet::FreeFieldBuffers() {
  for (TField* field : FFields->List()) field->FreeBuffers();
}

void TDataSet::ClearFields() {
  if (!InEditModes(FState)) DatabaseError(LoadResString(&SNotEditing), this);
  DataEvent(deCheckBrowseMode, 0);
  FreeFieldBuffers();
  InternalInitRecord(ActiveBuffer());
  if (FState != dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::AppendRecord(const std::vector<TVariant>& Values) { AddRecord(Values, true); }
void TDataSet::InsertRecord(const std::vector<TVariant>& Values) { AddRecord(Values, false); }

// Adds a whole record in one step. The window borrows its spare slot for it without raising
// FRecordCount; the Resync at the end loads the real rows.
void TDataSet::AddRecord(const std::vector<TVariant>& Values, bool Append) {
  BeginInsertAppend();
  if (!Append) UpdateCursorPos();
  DisableControls();
  TScopeExit enable([this] { EnableControls(); });
  MoveBuffer(FRecordCount, FActiveRecord);
  {
    bool added = false;
    // Rotates the borrowed slot back if something raises. This guard is declared before the next
    // one and so runs after it, when the state is already dsBrowse.
    TScopeExit undo([this, &added] {
      if (!added) MoveBuffer(FActiveRecord, FRecordCount);
    });
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // Set directly so that no state event is sent for this short stay in dsInsert.
    FState = dsInsert;
    TScopeExit back([this] {
      FreeFieldBuffers();
      FState = dsBrowse;
      FModified = false;
    });
    DoOnNewRecord();
    CallEvent(AfterInsert);
    // Values go to the fields by position. Surplus values are ignored, and an empty one leaves
    // what OnNewRecord set.
    for (size_t i = 0; i < Values.size() && i < FFields->List().size(); ++i)
      if (!Values[i].IsEmpty()) FFields->List()[i]->SetAsVariant(Values[i]);
    CallEvent(BeforePost);
    InternalAddRecord(buffer, Append);
    added = true;
  }
  Resync({});
  CallEvent(AfterPost);
}

// ---------------------------------------------------------------- state and events

void TDataSet::SetState(TDataSetState Value) {
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Changes the state silently and holds back events through FDisableCount. Each call needs a
// RestoreState with the returned value, or the controls stay disabled.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState old = FState;
  FState = Value;
  ++FDisableCount;
  FModified = false;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  --FDisableCount;
  FModified = false;
}

// Calls can be nested: only the first one notes the state, and only the matching last
// EnableControls sends events.
void TDataSet::DisableControls() {
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  // Events held back in between are not replayed. One state event, if the state differs, and one
  // change event bring the controls up to date.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
  switch (Event) {
    case deFieldChange: {
      // For deFieldChange, Info carries the TField pointer.
      auto* field = reinterpret_cast<TField*>(Info);
      if (field->GetFieldKind() == fkData || field->GetFieldKind() == fkInternalCalc) FModified = true;
      if (FState != dsSetKey) {
        // A changed data field may feed calculated ones, so these are computed before the field's
        // own Change runs.
        if (FCalcFieldsSize != 0 && FAutoCalcFields && field->GetFieldKind() == fkData)
          CalculateFields(ActiveBuffer());
        field->Change();
      }
      break;
    }
    case dePropertyChange:
      FFieldDefs->SetUpdated(false);
      break;
    default:
      break;
  }
  if (!ControlsDisabled() && FState != dsBlockRead) {
    // Works on a copy because a handler may add or remove sources, which would break iteration
    // over FDataSources.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* ds : sources) ds->DataEvent(Event, Info);
  } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
    // The dataset was closed or its layout changed while controls were disabled, so a plain data
    // change would not be enough for them on enabling.
    FEnableEvent = deLayoutChange;
  }
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize == 0) return;
  const TDataSetState saved = FState;
  // Marks the time in which calculated fields are filled; the guard puts the old state back even
  // if OnCalcFields raises.
  FState = dsCalcFields;
  TScopeExit restore([this, saved] { FState = saved; });
  CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  FCalcBuffer = Buffer;
  if (FState != dsInternalCalc) {
    ClearCalcFields(FCalcBuffer);
    // Lookup values come first, so that OnCalcFields can already use them. In dsInternalCalc the
    // old values are kept and only the event runs.
    for (TField* field : FFields->List())
      if (field->GetFieldKind() == fkLookup) field->CalcLookupValue();
  }
  CallEvent(OnCalcFields);
}

// ---------------------------------------------------------------- bookmarks

bool TDataSet::BookmarkAvailable() const {
  // Only a row flagged bfCurrent stands for an existing record. A row flagged bfInserted, bfBOF or
  // bfEOF has no bookmark to give out.
  return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
         const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
  TBookmark result;
  if (BookmarkAvailable()) const_cast<TDataSet*>(this)->GetBookmarkData(ActiveBuffer(), result);
  return result;
}

// An empty bookmark, as GetBookmark returns when none is available, is ignored. One whose record
// cannot be read raises an error through rmExact.
void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark);
  Resync(TResyncMode{rmExact, rmCenter});
  DoAfterScroll();
}

// ---------------------------------------------------------------- searches

bool TDataSet::Locate(const String&, const std::vector<TVariant>&, TLocateOptions) { return false; }

TVariant TDataSet::Lookup(const String&, const std::vector<TVariant>&, const String&) { return TVariant::Null(); }

// ---------------------------------------------------------------- data sources

void TDataSet::AddDataSource(TDataSource* DataSource) {
  FDataSources.push_back(DataSource);
  DataSource->FDataSet = this;
  // The links of the new source may need a larger window, which is filled before the source hears
  // of the state.
  UpdateBufferCount();
  DataSource->DataEvent(deUpdateState, 0);
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
  DataSource->FDataSet = nullptr;
  // Taken off the list before UpdateBufferCount, so that its links no longer count and the window
  // can shrink.
  std::erase(FDataSources, DataSource);
  DataSource->DataEvent(deUpdateState, 0);
  UpdateBufferCount();
}

// Follows the chain from the source to its dataset and on to that dataset's own source, and
// returns true when it meets this dataset. A chain that ends without meeting it gives false.
bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
  while (DataSource != nullptr) {
    TDataSet* ds = DataSource->GetDataSet();
    if (ds == nullptr) break;
    if (ds == this) return true;
    DataSource = ds->GetDataSource();
  }
  return false;
}

// ---------------------------------------------------------------- provider answers

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(const std::exception& E, const EUpdateError* Prev) {
  // Keeps the exception being handled inside the new one; outside a catch block that part is
  // empty. The previous error code is 0 without Prev.
  return std::make_unique<EUpdateError>(E.what(), String(), 0, Prev != nullptr ? Prev->GetErrorCode() : 0,
                                        std::current_exception());
}

Integer TDataSet::PSExecuteStatement(const String&, TParams*, TDataSet**) {
  DatabaseError("Provider statements are not supported", this);
}

std::unique_ptr<TIndexDefs> TDataSet::PSGetIndexDefs(TIndexOptions) { return nullptr; }

// Joins the names of the fields flagged pfInKey in field order, as in "A;B"; the result is empty
// when no field is flagged.
String TDataSet::PSGetKeyFields() {
  String result;
  for (TField* field : FFields->List()) {
    if (!field->GetProviderFlags().Contains(pfInKey)) continue;
    if (!result.empty()) result += ';';
    result += field->GetFieldName();
  }
  return result;
}
