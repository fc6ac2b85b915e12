/*
 * Implements a dataset whose rows live in memory as packed bytes, with their BLOBs beside them,
 * behind the virtual methods through which TDataSet opens, moves, edits and posts. FRows holds the
 * rows, each with an Id; FView lists the indexes of those that pass the master range and the
 * filter, and FPos is the cursor within FView. Rebuilding FView shifts positions, so a row that
 * must be found again is looked up by Id. Range, filter and search tests load a row into
 * FFilterBuffer and read it through the ordinary fields in state dsFilter.
 */
#include "MemDataSet.h"

#include <cstring>

#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// A BLOB stream over the active record buffer's copy of a BLOB.
class TMemBlobStream : public TMemoryStream {
 public:
  // Remembers the record buffer that is active now, so the dataset must stay on that record while
  // the stream lives. bmWrite starts empty and counts as written at once, so that closing it
  // without a Write empties the BLOB; the other modes start with the present content.
  TMemBlobStream(TMemDataSet* DataSet, TBlobField* Field, TBlobStreamMode Mode)
      : FDataSet(DataSet), FField(Field), FBuffer(DataSet->ActiveRecBuf()), FMode(Mode) {
    if (Mode != bmRead) {
      const TDataSetState s = DataSet->GetState();
      if (s != dsEdit && s != dsInsert) DatabaseError(LoadResString(&SNotEditing), DataSet);
    }
    if (FBuffer == nullptr) return;
    if (Mode == bmWrite) {
      FWritten = true;
      return;
    }
    const std::vector<Byte>& blob = DataSet->BufferBlob(FBuffer, Field->GetFieldNo());
    // Names the base Write on purpose: the override would refuse the load under bmRead, and in
    // other modes would mark the BLOB as changed.
    if (!blob.empty()) TMemoryStream::Write(blob.data(), static_cast<Int64>(blob.size()));
    SetPosition(0);
  }
  // The BLOB goes back to the record buffer here and not in Write, so the dataset sees new content
  // once the stream is deleted. An empty result also clears the flag byte, which makes the field
  // null.
  ~TMemBlobStream() override {
    if (!FWritten || FBuffer == nullptr) return;
    FDataSet->BufferBlob(FBuffer, FField->GetFieldNo()).assign(FData.begin(), FData.end());
    FBuffer[FDataSet->FOffsets[static_cast<size_t>(FField->GetFieldNo() - 1)]] = FData.empty() ? 0 : 1;
    FField->SetModified(true);
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
  }
  Int64 Write(const void* Buffer, Int64 Count) override {
    if (FMode == bmRead) return 0;
    FWritten = true;
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  TMemDataSet* FDataSet;
  TBlobField* FField;
  // Borrowed from the dataset; null when there is no active record, in which case the stream is
  // empty and nothing is written back.
  TRecordBuffer FBuffer;
  TBlobStreamMode FMode;
  bool FWritten = false;
};

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this](TObject*) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](TObject*) { MasterDisabled(); };
}

// Detaches from the master while this object is still whole, since the link's callbacks capture
// this.
TMemDataSet::~TMemDataSet() { FMasterLink.SetDataSource(nullptr); }

// Size of a stored value without its leading flag byte. Strings reserve room for a terminator, so
// ftString of size 10 takes 11 bytes. The result has to agree with the field's GetDataSize, the
// length that GetFieldData and SetFieldData copy, or a copy would run into the next slot.
Integer TMemDataSet::NativeSize(TFieldType Type, Integer Size) {
  switch (Type) {
    case ftString:
    case ftFixedChar: return Size + 1;
    case ftGuid: return 39;
    case ftWideString: return (Size + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    case ftBCD: return 34;
    case ftBytes: return Size;
    case ftVarBytes: return Size + 2;
    default: return 0;  // BLOBs live beside the record
  }
}

// Gives the position of the column's flag byte; the value begins one byte later. Names are
// compared without case, and an unknown one gives -1. The layout must have been computed for the
// present Columns, as at() throws for an index it lacks.
Integer TMemDataSet::ColumnOffset(const String& Name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (AnsiSameText(Columns[i].Name, Name)) return FOffsets.at(i);
  return -1;
}

// Each slot is one flag byte, 0 for null, followed by the value. An ftInteger followed by an
// ftString of size 10 get the offsets 0 and 5, and FDataSize becomes 17.
void TMemDataSet::ComputeLayout() {
  FOffsets.clear();
  FDataSize = 0;
  for (const TColumn& c : Columns) {
    FOffsets.push_back(FDataSize);
    FDataSize += 1 + NativeSize(c.Type, c.Size);
  }
}

void TMemDataSet::SetMasterSource(TDataSource* Value) {
  // Checked before the link is set, since a dataset that is its own master, directly or through
  // others, would keep triggering itself.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(LoadResString(&SCircularDataLink), this);
  FMasterLink.SetDataSource(Value);
}

// ---------------------------------------------------------------- buffers

TRecordBuffer TMemDataSet::AllocRecordBuffer() { return new Byte[static_cast<size_t>(BufferSize())](); }

// BLOBs are kept in a map under the buffer's address. The entry must go with the buffer, or a
// later buffer at the same address would inherit them.
void TMemDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  FBufferBlobs.erase(Buffer);
  delete[] Buffer;
  Buffer = nullptr;
}

// The first four bytes of the bookmark area hold the row's Id, so each loaded buffer can be traced
// back to its row.
Integer TMemDataSet::BufferRowId(TRecordBuffer Buffer) const { return LoadI32(Buffer + BookmarkOffset()); }

// Loads the stored columns, the BLOBs and the Id. Calculated fields and the record info are left
// as they were; GetRecord fills them in when it needs them.
void TMemDataSet::RowToBuffer(const TRow& Row, TRecordBuffer Buffer) {
  std::memcpy(Buffer, Row.Data.data(), static_cast<size_t>(FDataSize));
  FBufferBlobs[Buffer] = Row.Blobs;
  // The bookmark area can be larger than the four bytes of the Id, so the rest is cleared to keep
  // the bookmarks of one row identical.
  std::memset(Buffer + BookmarkOffset(), 0, static_cast<size_t>(FBookmarkSize));
  StoreI32(Buffer + BookmarkOffset(), Row.Id);
}

// Does not touch Row.Id; the callers choose the row or give it a new Id.
void TMemDataSet::BufferToRow(TRecordBuffer Buffer, TRow& Row) {
  Row.Data.assign(Buffer, Buffer + FDataSize);
  Row.Blobs = FBufferBlobs[Buffer];
}

// Picks the buffer that field access works on, by state. This is how a filter handler or a search
// reads a row that is not the current one: SetTempState(dsFilter) points the same fields at
// FFilterBuffer. Null means no record, and GetFieldData then reports null values.
TRecordBuffer TMemDataSet::ActiveRecBuf() const {
  switch (GetState()) {
    case dsCalcFields: return FCalcBuffer;
    case dsFilter: return FFilterBuffer;
    case dsOldValue: return FOldBuffer;
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsBrowse:
    case dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    default: return nullptr;
  }
}

// Moves FPos and loads the row there. Running off an end parks the cursor just outside, so the
// opposite step finds the end row again: with 3 rows, gmNext from 2 sets 3 and returns grEOF, and
// gmPrior then returns to 2.
TGetResult TMemDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool) {
  const Integer count = static_cast<Integer>(FView.size());
  switch (GetMode) {
    case gmCurrent:
      if (FPos < 0 || FPos >= count) return grError;
      break;
    case gmNext:
      if (FPos >= count - 1) {
        FPos = count;
        return grEOF;
      }
      ++FPos;
      break;
    case gmPrior:
      if (FPos <= 0) {
        FPos = -1;
        return grBOF;
      }
      --FPos;
      break;
  }
  RowToBuffer(FRows[static_cast<size_t>(FView[static_cast<size_t>(FPos)])], Buffer);
  // The number is stored with the buffer, counted from 1, because FPos may have moved on by the
  // time GetRecNo asks. The byte after it is the bookmark flag.
  StoreI32(Buffer + InfoOffset(), FPos + 1);
  Buffer[InfoOffset() + 4] = bfCurrent;
  // Comes last, as calculated values are worked out from the data just loaded.
  GetCalcFields(Buffer);
  return grOK;
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[InfoOffset() + 4]);
}
void TMemDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
  Buffer[InfoOffset() + 4] = static_cast<Byte>(Value);
}
void TMemDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(Buffer + BookmarkOffset(), Buffer + BookmarkOffset() + FBookmarkSize);
}
void TMemDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  // A shorter bookmark is padded with zeros and a longer one is cut to the area's size.
  std::memset(Buffer + BookmarkOffset(), 0, static_cast<size_t>(FBookmarkSize));
  if (!Data.empty())
    std::memcpy(Buffer + BookmarkOffset(), Data.data(), std::min<size_t>(Data.size(), static_cast<size_t>(FBookmarkSize)));
}

void TMemDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + FDataSize, 0, static_cast<size_t>(FCalcFieldsSize));
}

// Zero flag bytes make every stored column null. The BLOBs of the buffer's former record must go
// as well, and record number 0 marks a row that has no place in the view yet.
void TMemDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(FDataSize));
  FBufferBlobs[Buffer].clear();
  StoreI32(Buffer + InfoOffset(), 0);
}

// ---------------------------------------------------------------- open and close

void TMemDataSet::InternalInitFieldDefs() {
  GetFieldDefs()->Clear();
  for (const TColumn& c : Columns) GetFieldDefs()->Add(c.Name, c.Type, c.Size, c.Required);
}

void TMemDataSet::InternalOpen() {
  FOpen = true;
  // The order matters: BufferSize() depends on the layout, the bound fields and the bookmark size,
  // so the buffers come after these, and RebuildView comes after the buffers because its tests
  // load rows into FFilterBuffer.
  ComputeLayout();
  GetFieldDefs()->SetUpdated(false);
  GetFieldDefs()->Update();
  if (GetDefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(4);
  FFilterBuffer = AllocRecordBuffer();
  FOldBuffer = AllocRecordBuffer();
  RebuildView();
  // Before the first row, so that the first gmNext lands on row 0.
  FPos = -1;
}

void TMemDataSet::InternalClose() {
  // The checks let a close follow an open that failed half way; FreeRecordBuffer sets the pointer
  // to null, so a second close frees nothing twice.
  if (FFilterBuffer != nullptr) FreeRecordBuffer(FFilterBuffer);
  if (FOldBuffer != nullptr) FreeRecordBuffer(FOldBuffer);
  BindFields(false);
  if (GetDefaultFields()) DestroyFields();
  FOpen = false;
}

// A new bookmark size changes the length of every record buffer, so all are dropped and allocated
// again. UpdateCursorPos runs while the old buffers still exist, to leave FPos on the active
// record; Resync then refills from there.
void TMemDataSet::ChangeBookmarkSize(Integer Size) {
  UpdateCursorPos();
  SetBufListSize(0);
  FreeRecordBuffer(FFilterBuffer);
  FreeRecordBuffer(FOldBuffer);
  SetBookmarkSize(Size);
  FFilterBuffer = AllocRecordBuffer();
  FOldBuffer = AllocRecordBuffer();
  RebuildBufferList();
  Resync({});
}

// ---------------------------------------------------------------- views, filters, ranges

bool TMemDataSet::Accepts(const TRow& Row) {
  if (!FOnFilterRecord) return true;
  RowToBuffer(Row, FFilterBuffer);
  const TDataSetState saved = SetTempState(dsFilter);
  bool accept = true;
  // Puts the state back even when the handler throws. accept starts as true, so a handler that
  // leaves it alone keeps the row.
  TScopeExit restore([this, saved] { RestoreState(saved); });
  FOnFilterRecord(this, accept);
  return accept;
}

// The detail fields must equal the master values saved in FRange, position by position. Without an
// active range each row passes.
bool TMemDataSet::MatchesRange(const TRow& Row) {
  if (!FRangeActive) return true;
  std::vector<TField*> fields;
  GetFieldList(fields, DetailFields);
  return MatchRow(Row, fields, FRange, {});
}

// Keeps the order of FRows and leaves FPos alone, so callers have to reposition it. The range is
// tested first, so the filter handler does not run for rows of other masters.
void TMemDataSet::RebuildView() {
  FView.clear();
  for (size_t i = 0; i < FRows.size(); ++i)
    if (MatchesRange(FRows[i]) && (!FFiltered || Accepts(FRows[i]))) FView.push_back(static_cast<Integer>(i));
}

// Walks the view from the start; -1 means the row was deleted or is hidden by the range or the
// filter.
Integer TMemDataSet::ViewIndexOf(Integer RowId) const {
  for (size_t i = 0; i < FView.size(); ++i)
    if (FRows[static_cast<size_t>(FView[i])].Id == RowId) return static_cast<Integer>(i);
  return -1;
}

void TMemDataSet::SetFiltered(bool Value) {
  if (!GetActive()) {
    FFiltered = Value;
    return;
  }
  // A pending edit has to be settled before the flag changes and the view under it is replaced.
  CheckBrowseMode();
  FFiltered = Value;
  RebuildView();
  First();
}

void TMemDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
  FOnFilterRecord = Value;
  if (!GetActive() || !FFiltered) return;
  CheckBrowseMode();
  RebuildView();
  First();
}

void TMemDataSet::MasterChanged() {
  if (!GetActive()) return;
  CheckBrowseMode();
  // The values are copied, not read live, so the range stays as it is until the next change of the
  // master.
  FRange.clear();
  for (TField* f : FMasterLink.GetFields()) FRange.push_back(f->GetAsVariant());
  FRangeActive = true;
  RebuildView();
  First();
}

void TMemDataSet::MasterDisabled() {
  if (!GetActive() || !FRangeActive) return;
  CheckBrowseMode();
  // Brings FPos to the active record before its Id is noted. The index alone would not do: with
  // rows 2 and 5 in view and FPos 1, an unfiltered full view has the same row at 5.
  UpdateCursorPos();
  const Integer id = FPos >= 0 && FPos < static_cast<Integer>(FView.size())
                         ? FRows[static_cast<size_t>(FView[static_cast<size_t>(FPos)])].Id
                         : -1;
  FRangeActive = false;
  RebuildView();
  FPos = ViewIndexOf(id);
  Resync({});
}

void TMemDataSet::DoOnNewRecord() {
  // Copies the master's key into the new row; without it the row would fall outside the range and
  // vanish from the view when posted. The base method runs afterwards and finds the keys already
  // set.
  if (FMasterLink.GetActive() && !FMasterLink.GetFields().empty()) {
    std::vector<TField*> details;
    GetFieldList(details, DetailFields);
    for (size_t i = 0; i < details.size() && i < FMasterLink.GetFields().size(); ++i)
      details[i]->SetAsVariant(FMasterLink.GetFields()[i]->GetAsVariant());
  }
  TDataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------- positions

Integer TMemDataSet::GetRecordCount() const {
  CheckActive();
  return static_cast<Integer>(FView.size());
}

Integer TMemDataSet::GetRecNo() const {
  CheckActive();
  // Reads the number stored in the buffer, which stays right while FPos runs ahead to fetch other
  // rows. A newly inserted record gives 0.
  TRecordBuffer buffer = GetState() == dsCalcFields ? FCalcBuffer : ActiveBuffer();
  if (buffer == nullptr || IsEmpty()) return 0;
  return LoadI32(buffer + InfoOffset());
}

void TMemDataSet::SetRecNo(Integer Value) {
  CheckBrowseMode();
  if (Value == GetRecNo()) return;
  // A number outside the view is ignored without an error, and no scroll events fire.
  if (Value < 1 || Value > static_cast<Integer>(FView.size())) return;
  DoBeforeScroll();
  FPos = Value - 1;
  Resync({rmCenter});
  DoAfterScroll();
}

// A bookmark holds an Id, not a position, so it stays usable when the view is rebuilt. It raises
// an error when the row is no longer in view.
void TMemDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  const Integer index = Bookmark.size() >= 4 ? ViewIndexOf(LoadI32(Bookmark.data())) : -1;
  if (index < 0) DatabaseError(LoadResString(&SRecordNotFound), this);
  FPos = index;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  const Integer index = ViewIndexOf(BufferRowId(Buffer));
  // If the row is hidden or has not been posted yet, FPos stays where it is.
  if (index >= 0) FPos = index;
}

// Orders by place in the view, not by Id, and an empty bookmark sorts after a filled one. Filled
// bookmarks need at least four bytes; two whose rows are both out of view compare as equal.
Integer TMemDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) {
  if (A.empty() && B.empty()) return 0;
  if (B.empty()) return -1;
  if (A.empty()) return 1;
  const Integer a = ViewIndexOf(LoadI32(A.data())), b = ViewIndexOf(LoadI32(B.data()));
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool TMemDataSet::BookmarkValid(const TBookmark& Bookmark) {
  return Bookmark.size() >= 4 && ViewIndexOf(LoadI32(Bookmark.data())) >= 0;
}

// ---------------------------------------------------------------- editing

void TMemDataSet::InternalEdit() { std::memcpy(FOldBuffer, ActiveBuffer(), static_cast<size_t>(BufferSize())); }

void TMemDataSet::InternalPost() {
  // Runs before FRows is touched, so an exception from it leaves the stored rows unchanged.
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  Integer id;
  if (GetState() == dsEdit) {
    id = BufferRowId(buffer);
    for (TRow& row : FRows)
      if (row.Id == id) BufferToRow(buffer, row);
  } else {
    TRow row;
    // Ids count upwards and are separate from positions in FRows, so a bookmark of a deleted row
    // does not fall on a newer one.
    row.Id = id = ++FNextId;
    BufferToRow(buffer, row);
    FRows.push_back(std::move(row));
  }
  RebuildView();
  // Becomes -1 when the posted values take the row out of the range or the filter.
  FPos = ViewIndexOf(id);
}

void TMemDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) {
  TRow row;
  const Integer id = row.Id = ++FNextId;
  BufferToRow(Buffer, row);
  // The row goes to the end whether the caller inserts or appends; the second parameter is
  // ignored.
  FRows.push_back(std::move(row));
  RebuildView();
  FPos = ViewIndexOf(id);
}

void TMemDataSet::InternalDelete() {
  const Integer id = BufferRowId(ActiveBuffer());
  std::erase_if(FRows, [id](const TRow& r) { return r.Id == id; });
  // Erasing shifts the indexes held in FView, so it must be rebuilt. FPos then stands on the row
  // that followed; after deleting the last of 3 rows it steps from 2 to 1, and an empty view gives
  // -1.
  RebuildView();
  if (FPos >= static_cast<Integer>(FView.size())) FPos = static_cast<Integer>(FView.size()) - 1;
}

// ---------------------------------------------------------------- field data

bool TMemDataSet::GetFieldData(TField* Field, void* Buffer) {
  TRecordBuffer rec = ActiveRecBuf();
  if (rec == nullptr) return false;
  const Byte* slot;
  // Field numbers from 1 up are stored columns; other fields live in the calculated area behind
  // the data, at their own offset.
  if (Field->GetFieldNo() > 0)
    slot = rec + FOffsets[static_cast<size_t>(Field->GetFieldNo() - 1)];
  else
    slot = rec + FDataSize + Field->GetOffset();
  if (slot[0] == 0) return false;
  // A null Buffer just asks whether the field has a value.
  if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(Field->GetDataSize()));
  return true;
}

// A null Buffer sets the field to null. Stored columns are closed to writes while calculated
// fields are being worked out, so a handler for these can set its own fields but not alter the
// record.
void TMemDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = GetState();
  if (state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DatabaseError(LoadResString(&SNotEditing), this);
  TRecordBuffer rec = ActiveRecBuf();
  Byte* slot;
  if (Field->GetFieldNo() > 0) {
    if (state == dsCalcFields) DatabaseError(LoadResString(&SNotEditing), this);
    if (Field->GetReadOnly() && state != dsFilter) DatabaseErrorFmt(SFieldReadOnly, this, Field->GetDisplayName());
    // Validation comes before the slot is written, so a rejected value leaves the old one in
    // place.
    Field->Validate(Buffer);
    slot = rec + FOffsets[static_cast<size_t>(Field->GetFieldNo() - 1)];
  } else {
    slot = rec + FDataSize + Field->GetOffset();
  }
  const size_t size = static_cast<size_t>(Field->GetDataSize());
  slot[0] = Buffer != nullptr ? 1 : 0;
  if (Buffer != nullptr)
    std::memcpy(slot + 1, Buffer, size);
  else
    std::memset(slot + 1, 0, size);
  // A BLOB's content lies outside the slot and would otherwise survive the cleared flag.
  if (Field->IsBlob() && Buffer == nullptr) FBufferBlobs[rec][Field->GetFieldNo()].clear();
  // Temporary states work on values that are not a user's edit, so they send no change event.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

// The caller owns the stream and has to delete it, since its destructor is what stores the written
// content.
TStream* TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  auto* blob = dynamic_cast<TBlobField*>(Field);
  if (blob == nullptr) DatabaseErrorFmt(SNotBlobField, this, Field->GetDisplayName());
  return new TMemBlobStream(this, blob, Mode);
}

// ---------------------------------------------------------------- searches

bool TMemDataSet::MatchRow(const TRow& Row, const std::vector<TField*>& Fields, const std::vector<TVariant>& Values,
                           TLocateOptions Options) {
  // Overwrites FFilterBuffer, so a caller that needs the matching row there afterwards must load
  // it again, as Lookup does.
  RowToBuffer(Row, FFilterBuffer);
  const TDataSetState saved = SetTempState(dsFilter);
  TScopeExit restore([this, saved] { RestoreState(saved); });
  for (size_t i = 0; i < Fields.size(); ++i) {
    // A key field without a value is compared with null, and null matches nothing but null.
    const TVariant want = i < Values.size() ? Values[i] : TVariant::Null();
    const TVariant have = Fields[i]->GetAsVariant();
    if (want.IsNull() || have.IsNull()) {
      if (want.IsNull() != have.IsNull()) return false;
      continue;
    }
    if (Fields[i]->GetDataType() == ftString) {
      String a = have.AsString(), b = want.AsString();
      // A partial key applies to the last field alone: "Smith" is cut to the length of "Sm" and
      // then compared as a whole. The partial and case options affect ftString fields; other types
      // need equal variants.
      if (Options.Contains(loPartialKey) && i + 1 == Fields.size()) a = a.substr(0, b.size());
      if (Options.Contains(loCaseInsensitive) ? !AnsiSameText(a, b) : a != b) return false;
    } else if (have != want) {
      return false;
    }
  }
  return true;
}

// Returns an index into FView, not FRows, of the first match. Rows hidden by the range or the
// filter are not found.
Integer TMemDataSet::FindRow(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  for (size_t i = 0; i < FView.size(); ++i)
    if (MatchRow(FRows[static_cast<size_t>(FView[i])], fields, KeyValues, Options)) return static_cast<Integer>(i);
  return -1;
}

bool TMemDataSet::Locate(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  const Integer index = FindRow(KeyFields, KeyValues, Options);
  // On a miss FPos is left alone and no after-scroll event follows the before-scroll one.
  if (index < 0) return false;
  FPos = index;
  Resync({rmExact, rmCenter});
  DoAfterScroll();
  return true;
}

TVariant TMemDataSet::Lookup(const String& KeyFields, const std::vector<TVariant>& KeyValues,
                             const String& ResultFields) {
  const Integer index = FindRow(KeyFields, KeyValues, {});
  if (index < 0) return TVariant::Null();
  // The search has already restored the state, so the row is loaded and dsFilter set once more.
  // The active buffer and FPos are not moved to the row found.
  RowToBuffer(FRows[static_cast<size_t>(FView[static_cast<size_t>(index)])], FFilterBuffer);
  const TDataSetState saved = SetTempState(dsFilter);
  TScopeExit restore([this, saved] { RestoreState(saved); });
  return FieldByName(ResultFields)->GetAsVariant();
}

bool TMemDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  std::vector<Integer> all;
  // Walks all rows in the range rather than the view, so the filter handler can serve as a search
  // condition while Filtered is off.
  for (size_t i = 0; i < FRows.size(); ++i)
    if (MatchesRange(FRows[i])) all.push_back(static_cast<Integer>(i));
  // Translated to an index into FRows, the kind of index that all holds.
  const Integer current = FPos >= 0 && FPos < static_cast<Integer>(FView.size()) ? FView[static_cast<size_t>(FPos)] : -1;
  Integer start;
  if (Restart)
    start = GoForward ? 0 : static_cast<Integer>(all.size()) - 1;
  else {
    // Without a current row start stays -1 and the loop does not run. With rows 0, 2 and 5 in
    // range and row 2 current, a forward search starts at place 2, which is row 5.
    start = -1;
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == current) start = static_cast<Integer>(i) + (GoForward ? 1 : -1);
  }
  for (Integer i = start; i >= 0 && i < static_cast<Integer>(all.size()); i += GoForward ? 1 : -1) {
    if (!Accepts(FRows[static_cast<size_t>(all[static_cast<size_t>(i)])])) continue;
    const Integer id = FRows[static_cast<size_t>(all[static_cast<size_t>(i)])].Id;
    FPos = ViewIndexOf(id);
    if (FPos < 0) return false;  // hidden by the active filter
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
    return true;
  }
  return false;
}
