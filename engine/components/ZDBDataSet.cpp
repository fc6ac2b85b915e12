/*
 * Implements the dataset operations on top of an engine cursor: opening, fetching, bookmarks,
 * field access, editing and progress events. OpenCursor creates the cursor before the inherited
 * open, and InternalOpen then binds the fields and fixes the layout of the record buffers.
 * GetRecord fills those buffers, and field reads and writes reach them through
 * GetActiveRecordBuffer, which picks one by state. FOldValues keeps the values from before an
 * edit. The cursor must outlive InternalClose, so CloseCursor destroys it last.
 */
#include "engine/components/ZDBDataSet.h"

#include <algorithm>
#include <cstring>

#include "engine/components/ZDBDataSetConsts.h"
#include "engine/components/ZDBDataSetUpdateObject.h"
#include "engine/components/ZDBEngine.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

// Raises the cursor's read-ahead to the buffer count for one fill of the buffer ring.
class TReadAheadScope {
 public:
  // Takes the larger of the two counts: with 20 buffers and a read-ahead of 5, the cursor reads 20
  // ahead during the fill. A null cursor makes the whole scope do nothing.
  TReadAheadScope(TDataCursor* cursor, Integer bufferCount, Integer readAhead) : FCursor(cursor) {
    if (FCursor == nullptr) return;
    FSaved = FCursor->GetReadAheadCount();
    FCursor->SetReadAheadCount(std::max(bufferCount, readAhead));
  }
  // Puts the saved count back even when the fill throws, so the larger read-ahead never outlasts
  // one call.
  ~TReadAheadScope() {
    if (FCursor != nullptr) FCursor->SetReadAheadCount(FSaved);
  }
  TReadAheadScope(const TReadAheadScope&) = delete;
  TReadAheadScope& operator=(const TReadAheadScope&) = delete;

 private:
  TDataCursor* FCursor;
  Integer FSaved = 1;
};

// Fields numbered 0 or below have no engine column and live in the calculated area behind the
// engine record; column numbers start at 1.
bool IsCalcArea(const TField* field) { return field->GetFieldNo() <= 0; }

// A bitmap view (filters or physical order) or a live result of the SQL engine: counting
// exactly would walk the records.
bool CountsWholeTable(const TDataCursor& cursor) {
  return cursor.GetBitmapView() || (cursor.IsResultCursor() && cursor.IsSourceCursor());
}

}  // namespace
}  // namespace detail

TZDBDataSet::TZDBDataSet(TComponent* AOwner) : TZDBBaseDataSet(AOwner) {}

// Unlinks the update object, which would otherwise keep a pointer to the destroyed dataset.
TZDBDataSet::~TZDBDataSet() { SetUpdateObject(nullptr); }

// --- properties ----------------------------------------------------------------------------------

void TZDBDataSet::SetAutoDisplayLabels(bool Value) {
  if (Value == FAutoDisplayLabels) return;
  FAutoDisplayLabels = Value;
  // Does nothing while there is no cursor; InternalOpen applies the labels later.
  ApplyDisplayLabels();
}

// Keeps the link the same on both sides, with one dataset per update object. If object U belongs
// to dataset A and is assigned to B, B first drops its own object, A is then told to let go of U,
// and only after that does U point to B. Linking U to B earlier would leave A holding an object
// that no longer names it.
void TZDBDataSet::SetUpdateObject(TZDBDataSetUpdateObject* Value) {
  if (Value == FUpdateObject) return;
  if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this) FUpdateObject->SetDataSet(nullptr);
  FUpdateObject = Value;
  if (Value == nullptr) return;
  auto* other = dynamic_cast<TZDBDataSet*>(Value->GetDataSet());
  if (other != nullptr && other != this) other->SetUpdateObject(nullptr);
  Value->SetDataSet(this);
}

void TZDBDataSet::SetReadAheadCount(Integer Count) {
  // Zero and negative counts are ignored, so SetBlockReadSize(0) leaves the read-ahead at its last
  // value.
  if (Count == FReadAheadCount || Count <= 0) return;
  FReadAheadCount = Count;
  // A closed dataset only remembers the count; InternalOpen passes it to the new cursor.
  if (GetActive() && FCursor != nullptr) FCursor->SetReadAheadCount(Count);
}

void TZDBDataSet::SetBlockReadSize(Integer Value) {
  TZDBBaseDataSet::SetBlockReadSize(Value);
  SetReadAheadCount(Value);
}

// --- open and close ----------------------------------------------------------------------------

void TZDBDataSet::OpenCursor(bool InfoQuery) {
  // Has to be in place before the inherited open, which leads to InternalOpen and its use of
  // FCursor.
  FCursor = CreateCursor();
  if (FCursor == nullptr) DatabaseError(LoadResString(&SZDBCreateCursorError), this);
  TZDBBaseDataSet::OpenCursor(InfoQuery);
}

void TZDBDataSet::CloseCursor() {
  // The inherited close runs first and can still use the cursor. Then DestroyCursor runs, and the
  // inner guard clears FCursor even if that throws, so no pointer to a deleted cursor remains.
  TScopeExit destroy([this] {
    if (FCursor == nullptr) return;
    TScopeExit forget([this] { FCursor = nullptr; });
    DestroyCursor();
  });
  TZDBBaseDataSet::CloseCursor();
}

void TZDBDataSet::DestroyCursor() {
  // A result cursor is not this method's to delete: it is left alone here, and CloseCursor merely
  // forgets it.
  if (FCursor == nullptr || FCursor->IsResultCursor()) return;
  // Ownership is taken before closing, so the cursor is deleted even when CloseCursor throws.
  std::unique_ptr<TDataCursor> cursor(FCursor);
  cursor->CloseCursor(true);
}

// Lays a buffer out as engine record, calculated fields, record info and bookmark. With a record
// of 100 bytes, 20 bytes of calculated fields and a key of 12, the info starts at 120, the
// bookmark at 120 + RecordInfoSize, and the buffer takes 132 + RecordInfoSize bytes. It must run
// after the fields are bound, because the size of the calculated fields depends on them.
void TZDBDataSet::ComputeLayout() {
  FEngineRecordSize = FCursor->GetRecordSize();
  SetBookmarkSize(FCursor->GetKeySize());
  FRecordInfoOffset = FEngineRecordSize + GetCalcFieldsSize();
  FBookmarkOffset = FRecordInfoOffset + RecordInfoSize;
  FBufferSize = FBookmarkOffset + GetBookmarkSize();
}

void TZDBDataSet::InternalOpen() {
  FEngineRecordSize = FCursor->GetRecordSize();
  SetBookmarkSize(FCursor->GetKeySize());
  FModifiable = !FCursor->GetReadOnly();
  // Clearing the mark makes Update read the definitions again from this cursor instead of keeping
  // those of an earlier open.
  GetFieldDefs()->SetUpdated(false);
  GetFieldDefs()->Update();
  LoadIndexInfo();
  if (GetDefaultFields()) CreateFields();
  BindFields(true);
  ApplyDisplayLabels();
  ApplyFieldOrigins();
  ComputeLayout();
  // Needs the size that ComputeLayout has just set, as does AllocRecordBuffer later.
  FOldValues.assign(size_t(FBufferSize), 0);
  AllocKeyBuffers();
  FCursor->SetReadAheadCount(FReadAheadCount);
  UpdateIndex();
  if (GetFiltered()) ActivateFilters();
  // Comes last, so that the first fetch starts at the beginning under the index and filters chosen
  // above.
  FCursor->SetToBegin();
}

void TZDBDataSet::InternalClose() {
  FreeKeyBuffers();
  FOldValues.clear();
  FOldValues.shrink_to_fit();
  FFilterBuffer = nullptr;
  // The cursor drops its filters when it closes.
  FExprFilter = nullptr;
  FCallbackFilter = nullptr;
  FSearchFilters = false;
  // Fields are unbound before the automatically created ones are destroyed.
  BindFields(false);
  if (GetDefaultFields()) DestroyFields();
  FKeyFields.clear();
  FModifiable = false;
}


void TZDBDataSet::ClearFieldDefs() { GetFieldDefs()->Clear(); }

void TZDBDataSet::InternalInitFieldDefs() {
  ClearFieldDefs();
  // Without a cursor the list is left empty rather than raising an error.
  if (FCursor == nullptr) return;
  const Integer count = FCursor->GetCursorFieldCount();
  for (Integer n = 1; n <= count; ++n) {
    const TFieldDesc* desc = FCursor->GetFieldDesc(n);
    // Columns that only order or group a result stay hidden.
    if (desc == nullptr || desc->Excluded) continue;
    // Each definition keeps its descriptor's own number, so a hidden column leaves no wrong
    // numbering behind: if column 2 of 3 is excluded, two definitions result and neither is
    // renumbered here.
    AddFieldDesc(*desc);
  }
}

void TZDBDataSet::ApplyDisplayLabels() {
  if (FCursor == nullptr || !FAutoDisplayLabels) return;
  for (TField* field : GetFields()->List()) {
    // Calculated and lookup fields have no column, so there is no descriptor to ask for.
    if (field->GetFieldKind() == fkCalculated || field->GetFieldKind() == fkLookup || field->GetFieldNo() <= 0)
      continue;
    const TFieldDesc* desc = FCursor->GetFieldDesc(field->GetFieldNo());
    // A column without a description keeps the label it had.
    if (desc != nullptr && !desc->Description.empty()) field->SetDisplayLabel(desc->Description);
  }
}

void TZDBDataSet::ApplyFieldOrigins() {
  if (FCursor == nullptr) return;
  for (TField* field : GetFields()->List()) {
    if (field->GetFieldKind() == fkCalculated || field->GetFieldKind() == fkLookup || field->GetFieldNo() <= 0)
      continue;
    // Unlike the display labels, origins are set on every open, whatever FAutoDisplayLabels says.
    if (const TFieldDesc* desc = FCursor->GetFieldDesc(field->GetFieldNo())) field->SetOrigin(desc->OriginName);
  }
}

// --- buffers ------------------------------------------------------------------------------------

TRecordBuffer TZDBDataSet::AllocRecordBuffer() {
  ZDB_ASSERT(FBufferSize > 0 && "buffers are allocated once the layout is known");
  // The trailing parentheses zero the buffer, so calculated fields start as null and the record
  // info as 0.
  return new Byte[size_t(FBufferSize)]();
}

void TZDBDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

// The record info starts with this 32-bit record number; the bookmark flag is the byte right after
// it, at offset 4.
Integer TZDBDataSet::SequenceNumber(TRecordBuffer Buffer) const { return LoadI32(Buffer + FRecordInfoOffset); }

void TZDBDataSet::SetSequenceNumber(TRecordBuffer Buffer, Integer Value) { StoreI32(Buffer + FRecordInfoOffset, Value); }

TBookmarkFlag TZDBDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return TBookmarkFlag(Buffer[FRecordInfoOffset + 4]);
}

void TZDBDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[FRecordInfoOffset + 4] = Byte(Value);
}

void TZDBDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(Buffer + FBookmarkOffset, Buffer + FBookmarkOffset + GetBookmarkSize());
}

void TZDBDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  // Zeroed first so that a short bookmark leaves no old bytes behind it: 8 bytes given for a key
  // of 12 end in 4 zeros. A longer one is cut at the key size.
  std::memset(Buffer + FBookmarkOffset, 0, size_t(GetBookmarkSize()));
  std::memcpy(Buffer + FBookmarkOffset, Data.data(), std::min(Data.size(), size_t(GetBookmarkSize())));
}

void TZDBDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  // A zero in a field's leading byte means null to GetFieldData, so this sets every calculated
  // field to null.
  std::memset(CalcArea(Buffer), 0, size_t(GetCalcFieldsSize()));
}

void TZDBDataSet::InternalInitRecord(TRecordBuffer Buffer) { FCursor->InitRecordDefaults(Buffer); }

void TZDBDataSet::InitRecord(TRecordBuffer Buffer) {
  TZDBBaseDataSet::InitRecord(Buffer);
  SetSequenceNumber(Buffer, 0);
  // A new record has no stored counterpart: the flag keeps GetCurrentRecord from looking for one,
  // and number 0 marks it as not numbered.
  SetBookmarkFlag(Buffer, bfInserted);
}

// Chooses the buffer that field access works on in the current state. Answers false with a null
// buffer when there is none, so callers must test the answer before touching the record.
bool TZDBDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  Buffer = nullptr;
  switch (GetState()) {
    case dsCalcFields: Buffer = GetCalcBuffer(); break;
    case dsFilter: Buffer = FFilterBuffer; break;
    case dsSetKey:
      // A negative FEditedKey means that no key is being edited. The key's record starts behind a
      // header, which the returned pointer skips.
      if (FEditedKey >= 0 && !FKeyBuffers[size_t(FEditedKey)].empty())
        Buffer = FKeyBuffers[size_t(FEditedKey)].data() + KeyHeaderSize;
      break;
    case dsOldValue: Buffer = GetOldValuesBuffer(); break;
    // Editing states answer the active buffer without asking IsEmpty, since a first record may be
    // inserted into an empty table.
    case dsEdit:
    case dsInsert:
    case dsNewValue: Buffer = ActiveBuffer(); break;
    case dsBrowse:
    case dsBlockRead:
    // An empty dataset still has a buffer, but no record in it, so reading states get none.
    case dsInactive: Buffer = IsEmpty() ? nullptr : ActiveBuffer(); break;
    default: break;
  }
  return Buffer != nullptr;
}

// --- fetching -------------------------------------------------------------------------------------

void TZDBDataSet::FinishFetch(TRecordBuffer Buffer) {
  SetSequenceNumber(Buffer, FCursor->GetRecordNumber());
}

TGetResult TZDBDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  if (FCursor == nullptr) return grError;
  Word code = 0;
  String message;
  // The cursor can report trouble by a code or by an exception. An exception is turned into its
  // code here, so the switch below handles both alike, and its text is kept for RaiseError.
  try {
    switch (GetMode) {
      case gmCurrent: code = FCursor->GetCurrentRecord(Buffer, false); break;
      case gmNext: code = FCursor->GetNextRecord(Buffer); break;
      case gmPrior: code = FCursor->GetPriorRecord(Buffer); break;
    }
  } catch (const std::exception& e) {
    code = TDataEngine::GetErrorCode(e);
    const auto* ex = dynamic_cast<const Exception*>(&e);
    message = ex != nullptr ? ex->Message() : String(e.what());
  }
  switch (code) {
    case 0:
      FinishFetch(Buffer);
      // Only a record that was really fetched gets bfCurrent and a bookmark; at either end of the
      // data just the sequence number is refreshed.
      SetBookmarkFlag(Buffer, bfCurrent);
      GetCalcFields(Buffer);
      FCursor->GetBookmark(Buffer + FBookmarkOffset);
      return grOK;
    case ZDB_BOF:
      FinishFetch(Buffer);
      return grBOF;
    case ZDB_EOF:
      FinishFetch(Buffer);
      return grEOF;
    case ZDB_NOCURRREC:
      FinishFetch(Buffer);
      break;
    default:
      break;
  }
  // Reached only for codes other than success, BOF and EOF. Without DoCheck the caller learns of
  // the failure from grError alone.
  if (DoCheck && code != 0) FCursor->RaiseError(code, message.substr(0, 255));
  return grError;
}

Integer TZDBDataSet::GetNextRecords() {
  detail::TReadAheadScope scope(FCursor, GetBufferCount(), FReadAheadCount);
  return TZDBBaseDataSet::GetNextRecords();
}

Integer TZDBDataSet::GetPriorRecords() {
  detail::TReadAheadScope scope(FCursor, GetBufferCount(), FReadAheadCount);
  return TZDBBaseDataSet::GetPriorRecords();
}

bool TZDBDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  // A record being inserted is not bfCurrent and has nothing stored to read, so it answers false.
  if (FCursor == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  // Buffered fetching may have moved the cursor away from the active record; this brings it back
  // before the read.
  UpdateCursorPos();
  return FCursor->GetCurrentRecord(Buffer, false) == 0;
}

void TZDBDataSet::InternalFirst() { FCursor->SetToBegin(); }
void TZDBDataSet::InternalLast() { FCursor->SetToEnd(); }

void TZDBDataSet::InternalRefresh() { FCursor->Refresh(); }

// --- counts and numbers ---------------------------------------------------------------------------

Integer TZDBDataSet::GetEngineRecordCount() {
  CheckActive();
  // Takes the cursor's own count whatever the engine's setting, where GetRecordCount may settle
  // for the table's.
  return FCursor != nullptr ? FCursor->GetRecordCount() : 0;
}

Integer TZDBDataSet::GetRecordCount() const {
  CheckActive();
  if (FCursor == nullptr) return 0;
  // With FilterRecordCounts off, a filtered view answers the table's count and avoids the walk.
  // With it on, the cursor counts the view itself.
  if (!GetEngine()->GetFilterRecordCounts() && detail::CountsWholeTable(*FCursor))
    return FCursor->GetTableRecordCount();
  return FCursor->GetRecordCount();
}

bool TZDBDataSet::IsSequenced() const {
  if (FCursor == nullptr) return false;
  // With the setting off every cursor counts as sequenced; with it on, the views whose exact count
  // needs a walk do not.
  if (!GetEngine()->GetFilterRecordCounts()) return true;
  return !detail::CountsWholeTable(*FCursor);
}

Integer TZDBDataSet::GetRecNo() const {
  CheckActive();
  // While calculated fields are computed, the record in question is the one being fetched, which
  // need not be the active one.
  TRecordBuffer buffer = GetState() == dsCalcFields ? GetCalcBuffer() : ActiveBuffer();
  return buffer != nullptr ? SequenceNumber(buffer) : 0;
}

void TZDBDataSet::SetRecNo(Integer Value) {
  // Settles a pending edit before the move. Asking for the number already shown then returns
  // without scroll events.
  CheckBrowseMode();
  if (Value == GetRecNo()) return;
  DoBeforeScroll();
  FCursor->SetToRecordNumber(Value);
  // The cursor has moved on its own, so the buffers are filled again around the new record.
  Resync(TResyncMode{rmCenter});
  DoAfterScroll();
}

// --- bookmarks --------------------------------------------------------------------------------------

std::vector<Byte> TZDBDataSet::SizedBookmark(const TBookmark& Bookmark) const {
  // The cursor reads a full key's worth of bytes, so a shorter bookmark is padded with zeros and a
  // longer one is cut.
  std::vector<Byte> sized(size_t(GetBookmarkSize()), 0);
  std::memcpy(sized.data(), Bookmark.data(), std::min(Bookmark.size(), sized.size()));
  return sized;
}

void TZDBDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  const std::vector<Byte> bookmark = SizedBookmark(Bookmark);
  FCursor->SetToBookmark(bookmark.data(), false, false);
}

// Moves the cursor to the record a buffer was filled from, using the bookmark that GetRecord
// stored in it.
void TZDBDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  TBookmark bookmark;
  GetBookmarkData(Buffer, bookmark);
  InternalGotoBookmark(bookmark);
}

Integer TZDBDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // Empty bookmarks are settled without the cursor: two are equal, and a single one sorts last, so
  // an empty Bookmark2 gives -1 and an empty Bookmark1 gives 1.
  if (Bookmark1.empty() && Bookmark2.empty()) return 0;
  if (Bookmark2.empty()) return -1;
  if (Bookmark1.empty()) return 1;
  if (FCursor == nullptr) return 0;
  const std::vector<Byte> a = SizedBookmark(Bookmark1);
  const std::vector<Byte> b = SizedBookmark(Bookmark2);
  return FCursor->CompareBookmarks(a.data(), b.data());
}

bool TZDBDataSet::BookmarkValid(const TBookmark& Bookmark) {
  // A bookmark of another index (another size) cannot name a record of this one.
  if (FCursor == nullptr || Integer(Bookmark.size()) != GetBookmarkSize()) return false;
  // The test really moves the cursor, so the dataset is told that its position no longer matches
  // the active record and must be restored before the next use.
  CursorPosChanged();
  return FCursor->SetToBookmark(Bookmark.data(), false, false);
}

// --- field values --------------------------------------------------------------------------------

bool TZDBDataSet::GetFieldData(TField* Field, void* Buffer) {
  if (!detail::IsCalcArea(Field)) return GetFieldData(Field->GetFieldNo(), Buffer);
  TRecordBuffer record = nullptr;
  const bool available = GetActiveRecordBuffer(record);
  switch (GetState()) {
    case dsBrowse:
    case dsEdit:
    case dsInsert:
    case dsCalcFields:
    case dsBlockRead: {
      if (!available) return false;
      // Each value in the calculated area follows one flag byte: for a field at offset 10, the
      // flag is at 10 and the value starts at 11.
      const Byte* calc = CalcArea(record) + Field->GetOffset();
      if (calc[0] == 0) return false;
      // A null Buffer only asks whether the field has a value.
      if (Buffer != nullptr) std::memcpy(Buffer, calc + 1, size_t(Field->GetDataSize()));
      return true;
    }
    default:
      return available;
  }
}

bool TZDBDataSet::GetFieldData(Integer FieldNo, void* Buffer) {
  TRecordBuffer record = nullptr;
  if (FCursor == nullptr || !GetActiveRecordBuffer(record)) return false;
  bool isNull = true;
  // The cursor reports null through isNull; a missing cursor or record is answered like a null
  // value.
  FCursor->GetFieldValue(FieldNo, record, isNull, static_cast<Byte*>(Buffer));
  return !isNull;
}

bool TZDBDataSet::IsKeyField(Integer FieldNo) const {
  return std::find(FKeyFields.begin(), FKeyFields.end(), SmallInt(FieldNo)) != FKeyFields.end();
}

bool TZDBDataSet::GetIsIndexField(TField* Field) { return Field->GetFieldNo() > 0 && IsKeyField(Field->GetFieldNo()); }

void TZDBDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = GetState();
  // Only states with a writable record pass. Browsing and reading old values are refused before
  // anything changes.
  switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: break;
    default: DatabaseError(LoadResString(&SZDBNotEditing), this);
  }
  const Integer number = Field->GetFieldNo();
  // A search key takes only the fields of its index. While FKeyFields is empty no list limits the
  // choice, and only negative numbers are refused.
  if (state == dsSetKey && (number < 0 || (!FKeyFields.empty() && !IsKeyField(number))))
    DatabaseErrorFmt(SZDBNotIndexField, this, Field->GetDisplayName());
  TRecordBuffer record = nullptr;
  GetActiveRecordBuffer(record);
  if (detail::IsCalcArea(Field)) {
    if (record != nullptr) {
      Byte* calc = CalcArea(record) + Field->GetOffset();
      // The flag byte is written even for null, so clearing a field needs no change to its old
      // value bytes.
      calc[0] = Buffer != nullptr ? 1 : 0;
      if (Buffer != nullptr) std::memcpy(calc + 1, Buffer, size_t(Field->GetDataSize()));
    }
  } else {
    // An OnCalcFields handler may fill calculated fields but must not change the record's stored
    // columns.
    if (state == dsCalcFields) DatabaseError(LoadResString(&SZDBNotEditing), this);
    // Read-only protects stored data; a search key or a filter's record is not stored, so it may
    // still be written.
    if (Field->GetReadOnly() && state != dsSetKey && state != dsFilter)
      DatabaseErrorFmt(SZDBFieldReadOnly, this, Field->GetDisplayName());
    // Validation comes before the write, so a refused value leaves the record as it was.
    Field->Validate(Buffer);
    if (Field->GetFieldKind() != fkInternalCalc && record != nullptr && FCursor != nullptr)
      FCursor->SetFieldValue(number, record, false, static_cast<const Byte*>(Buffer));
  }
  // These writes are internal to a calculation, a filter or an update, so no change event is sent
  // for them.
  if (state == dsCalcFields || state == dsFilter || state == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
  // Only a stored data field can feed a computed column, so the pass over all the fields is
  // skipped for others and for cursors without such columns.
  if (detail::IsCalcArea(Field) || Field->GetFieldKind() != fkData || FCursor == nullptr ||
      !FCursor->HasComputedFields())
    return;
  // Computed columns follow their inputs: their displays refresh too.
  for (TField* other : GetFields()->List()) {
    if (other == Field || other->GetFieldKind() != fkData || other->GetFieldNo() <= 0) continue;
    const TFieldDesc* desc = FCursor->GetFieldDesc(other->GetFieldNo());
    if (desc != nullptr && desc->Computed) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(other));
  }
}

void TZDBDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) {
  // Old values record what was there before the edit, so setting one is refused.
  if (State == dsOldValue) DatabaseErrorFmt(SZDBFieldReadOnly, this, Field->GetDisplayName());
  TZDBBaseDataSet::SetStateFieldValue(State, Field, Value);
}

// --- editing ----------------------------------------------------------------------------------------

void TZDBDataSet::InternalEdit() {
  TRecordBuffer active = ActiveBuffer();
  const Word code = FCursor->GetCurrentRecord(active, true);
  // Copies the engine record alone, without the calculated area and the bookmark. The code from
  // the fetch is raised only afterwards, and an error then ends the edit.
  std::memcpy(FOldValues.data(), active, size_t(FEngineRecordSize));
  FCursor->RaiseError(code, String());
}

void TZDBDataSet::InternalPost() {
  // The inherited step comes first, so an exception in its checks keeps the record from being
  // written.
  TZDBBaseDataSet::InternalPost();
  if (GetState() == dsEdit)
    FCursor->ModifyRecord(ActiveBuffer(), true, false, true);
  else if (GetState() == dsInsert)
    FCursor->AppendRecord(ActiveBuffer(), {.Reposition = true});
}

// The unnamed flag is ignored: appending and inserting both go through AppendRecord, which also
// moves the cursor to the new record.
void TZDBDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) { FCursor->AppendRecord(Buffer, {.Reposition = true}); }

void TZDBDataSet::InternalCancel() {
  // Only an edit was announced to the cursor by InternalEdit; an insert has nothing there to call
  // off. Open BLOB buffers are freed in either case.
  if (GetState() == dsEdit) FCursor->CancelRecord();
  TRecordBuffer record = nullptr;
  if (GetActiveRecordBuffer(record)) FCursor->FreeRecordBlobs(record);
}

void TZDBDataSet::InternalDelete() {
  // Frees any BLOB buffers of the record first, while its handles can still be read from the
  // buffer.
  InternalCancel();
  FreeFieldBuffers();
  FCursor->DeleteRecord(ActiveBuffer(), true);
}

void TZDBDataSet::Post() {
  // Remembered beforehand because the inherited Post may change the state. The key edit is ended,
  // and its key kept, only if the dataset is still in it afterwards; Cancel does the same but
  // discards the key.
  const bool keyEdit = GetState() == dsSetKey;
  TZDBBaseDataSet::Post();
  if (keyEdit && GetState() == dsSetKey) EndKeyEdit(true);
}

void TZDBDataSet::Cancel() {
  const bool keyEdit = GetState() == dsSetKey;
  TZDBBaseDataSet::Cancel();
  if (keyEdit && GetState() == dsSetKey) EndKeyEdit(false);
}

void TZDBDataSet::DoOnNewRecord() {
  if (FCopyOnAppend) {
    // The clone is taken from wherever the cursor stands, so it is first moved to the active
    // record.
    UpdateCursorPos();
    TRecordBuffer record = nullptr;
    if (GetActiveRecordBuffer(record)) {
      // Cloned aside: without a current record the new one keeps its field defaults.
      std::vector<Byte> clone(size_t(FEngineRecordSize), 0);
      if (FCursor->CloneCurrentRecord(clone.data()) == 0) std::memcpy(record, clone.data(), clone.size());
      // The copied values also become the old values, so the new record starts out unchanged
      // against them.
      std::memcpy(FOldValues.data(), record, size_t(FEngineRecordSize));
    }
  } else {
    FCursor->ClearRecord(FOldValues.data());
  }
  // Comes last, so that an OnNewRecord handler sees the copied values and can replace them.
  TZDBBaseDataSet::DoOnNewRecord();
}

// --- provider answers ------------------------------------------------------------------------------

std::unique_ptr<EUpdateError> TZDBDataSet::PSGetUpdateException(const std::exception& E, const EUpdateError* Prev) {
  // Engine errors carry their own code into the update error, along with the previous error's code
  // or 0. Other exceptions get the inherited treatment.
  const auto* engineError = dynamic_cast<const EZDBEngineError*>(&E);
  if (engineError == nullptr) return TZDBBaseDataSet::PSGetUpdateException(E, Prev);
  return std::make_unique<EUpdateError>(engineError->Message(), String(), Integer(engineError->EngineErrorCode),
                                        Prev != nullptr ? Prev->GetErrorCode() : 0, std::current_exception());
}

void TZDBDataSet::PSReset() {
  TZDBBaseDataSet::PSReset();
  if (FCursor != nullptr) FCursor->Refresh();
}

bool TZDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  if (!OnUpdateRecord) return false;
  // The action starts as uaFail, so a handler that leaves it untouched does not count as having
  // applied the record.
  TUpdateAction action = uaFail;
  OnUpdateRecord(Delta, UpdateKind, action);
  return action == uaApplied;
}

// --- relays of long operations ------------------------------------------------------------------------

template <typename F>
void TZDBDataSet::Relay(F&& Body) {
  // Event handlers run in the middle of a cursor's long operation. Their exceptions go to the
  // application's handler here instead of unwinding through the operation.
  try {
    Body();
  } catch (...) {
    InternalHandleException();
  }
}

void TZDBDataSet::SetCursorEvents(TDataCursor* Cursor, TZDBLongOperation Operation) {
  // Pointers to members are chosen instead of the handlers themselves. The lambdas below look the
  // handler up at each event, so one assigned or removed during the operation takes effect at
  // once.
  TProgressEvent TZDBDataSet::*progress = nullptr;
  TSteppedProgressEvent TZDBDataSet::*stepped = nullptr;
  TLogEvent TZDBDataSet::*log = nullptr;
  switch (Operation) {
    case TZDBLongOperation::Index: progress = &TZDBDataSet::OnIndexProgress; break;
    case TZDBLongOperation::Optimize: progress = &TZDBDataSet::OnOptimizeProgress; break;
    case TZDBLongOperation::Alter: progress = &TZDBDataSet::OnAlterProgress; break;
    case TZDBLongOperation::Import: progress = &TZDBDataSet::OnImportProgress; break;
    case TZDBLongOperation::Export: progress = &TZDBDataSet::OnExportProgress; break;
    case TZDBLongOperation::LoadFromStream: progress = &TZDBDataSet::OnLoadFromStreamProgress; break;
    case TZDBLongOperation::SaveToStream: progress = &TZDBDataSet::OnSaveToStreamProgress; break;
    // Verify, repair and upgrade report named steps and log lines; the operations above report a
    // bare percentage.
    case TZDBLongOperation::Verify:
      stepped = &TZDBDataSet::OnVerifyProgress;
      log = &TZDBDataSet::OnVerifyLog;
      break;
    case TZDBLongOperation::Repair:
      stepped = &TZDBDataSet::OnRepairProgress;
      log = &TZDBDataSet::OnRepairLog;
      break;
    case TZDBLongOperation::Upgrade:
      stepped = &TZDBDataSet::OnUpgradeProgress;
      log = &TZDBDataSet::OnUpgradeLog;
      break;
  }
  if (progress != nullptr)
    Cursor->SetProgressEvent(this, [this, progress](TObject*, Word percent) {
      if (this->*progress) Relay([&] { (this->*progress)(this, percent); });
    });
  if (stepped != nullptr)
    Cursor->SetSteppedProgressEvent(this, [this, stepped](TObject*, const String& step, Word percent) {
      if (this->*stepped) Relay([&] { (this->*stepped)(this, step, percent); });
    });
  if (log != nullptr)
    Cursor->SetLogEvent(this, [this, log](TObject*, const String& line) {
      if (this->*log) Relay([&] { (this->*log)(this, line); });
    });
  // Installed for every kind of operation. Without a handler the cursor's own values of doContinue
  // and stopAsking stand.
  Cursor->SetDataLostEvent(this, [this](TObject*, Byte cause, const String& context, bool& doContinue,
                                        bool& stopAsking) {
    if (!OnDataLost) return;
    // A cause byte beyond the last known one is reported as dlUnknown rather than cast to a value
    // the enumeration lacks.
    const TDataLossCause value = cause <= dlFieldConversion ? TDataLossCause(cause) : dlUnknown;
    Relay([&] { OnDataLost(this, value, context, doContinue, stopAsking); });
  });
}

// The relays capture this dataset, so they have to be removed from a cursor that will outlive it.
void TZDBDataSet::ClearCursorEvents(TDataCursor* Cursor) {
  Cursor->SetProgressEvent(nullptr, nullptr);
  Cursor->SetSteppedProgressEvent(nullptr, nullptr);
  Cursor->SetLogEvent(nullptr, nullptr);
  Cursor->SetDataLostEvent(nullptr, nullptr);
}
