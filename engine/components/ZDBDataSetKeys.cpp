// The current index of an engine dataset: its key fields, the switch to another index and
// the key buffers that key edits write into.
#include <cstring>

#include "engine/components/ZDBDataSet.h"
#include "engine/components/ZDBDataSetConsts.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/ScopeExit.h"

// Every early return leaves FKeyFields empty, so a dataset without a cursor, a result cursor and
// an index number outside 0 to 31 all end up with no key fields.
void TZDBDataSet::LoadIndexInfo() {
  FKeyFields.clear();
  if (FCursor == nullptr || FCursor->IsResultCursor()) return;
  Integer number = FCursor->GetIndexNumber();
  // Physical order has no key fields.
  if (number < 0 || number > 31) return;
  const TIndexDesc& desc = FCursor->GetIndexDesc(number);
  FKeyFields.assign(desc.FieldNumbers.begin(), desc.FieldNumbers.begin() + desc.FieldCount);
}

// The range goes first, while the index its bounds were written for is still current. The rebuild
// comes last because LoadIndexInfo reads the index that SetIndexName has just chosen.
void TZDBDataSet::SwitchToIndex(const String& Name) {
  DropCursorRange();
  UpdateCursorPos();
  if (FCursor != nullptr) FCursor->SetIndexName(Name);
  RebuildForIndex();
}

void TZDBDataSet::RebuildForIndex() {
  FKeyFields.clear();
  SetBufListSize(0);
  // The ring's buffers are gone: so is what they held.
  ClearBuffers();
  if (FCursor != nullptr) ComputeLayout();
  RebuildBufferList();
  LoadIndexInfo();
}

// A key buffer is a header of KeyHeaderSize bytes followed by a record image. Byte 0 is the
// written flag and a 32-bit field count starts at byte 1, so zeroing the header makes an unwritten
// key with a count of 0.
void TZDBDataSet::InitKeyBuffer(std::vector<Byte>& Buffer) {
  Buffer.assign(size_t(KeyHeaderSize + FEngineRecordSize), 0);
  if (FCursor != nullptr) FCursor->ClearRecord(Buffer.data() + KeyHeaderSize);
}

void TZDBDataSet::AllocKeyBuffers() {
  TScopeExit failed([this] { FreeKeyBuffers(); });
  for (auto& buffer : FKeyBuffers) InitKeyBuffer(buffer);
  for (auto& buffer : FSavedKeyBuffers) InitKeyBuffer(buffer);
  failed.Dismiss();
}

void TZDBDataSet::FreeKeyBuffers() {
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  for (auto& buffer : FKeyBuffers) std::vector<Byte>().swap(buffer);
  for (auto& buffer : FSavedKeyBuffers) std::vector<Byte>().swap(buffer);
  FEditedKey = -1;
}

void TZDBDataSet::BeginKeyEdit(Integer Number, bool Clear) {
  ZDB_ASSERT(Number >= 0 && Number < KeyBufferCount - 1 && "key buffer 5 keeps the copy of the edited one");
  CheckBrowseMode();
  std::vector<Byte>& buffer = FKeyBuffers[size_t(Number)];
  FEditedKey = Number;
  // The copy is taken before any clearing, so a cancelled edit brings back the old key together
  // with its written flag.
  FKeyBuffers[5] = buffer;
  if (Clear) InitKeyBuffer(buffer);
  SetState(dsSetKey);
  // A key written earlier starts out as modified; committing it untouched therefore keeps byte 0
  // at 1.
  SetModified(buffer[0] != 0);
  DataEvent(deDataSetChange, 0);
}

void TZDBDataSet::EndKeyEdit(bool Commit) {
  DataEvent(deCheckBrowseMode, 0);
  if (FEditedKey >= 0) {
    std::vector<Byte>& buffer = FKeyBuffers[size_t(FEditedKey)];
    if (Commit)
      buffer[0] = GetModified() ? 1 : 0;
    else
      buffer = FKeyBuffers[5];
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

TField* TZDBDataSet::GetIndexField(Integer Index) {
  if (Index < 0 || Index >= GetKeyFieldCount()) DatabaseError(LoadResString(&SFieldIndexError), this);
  const SmallInt number = FKeyFields[size_t(Index)];
  if (number > 0) {
    if (TField* field = FieldByNumber(number)) return field;
  }
  // From here on the call can only raise, and the rest finds a name for the message. Numbers -1
  // and -2 are the pseudo columns; for a number such as 3 the field definition with that number
  // supplies the name.
  String name = number == -1 ? String("RecordID") : number == -2 ? String("RecordHash") : String();
  for (Integer i = 0; name.empty() && i < GetFieldDefs()->GetCount(); ++i)
    if (GetFieldDefs()->Items(i)->GetFieldNo() == number) name = GetFieldDefs()->Items(i)->GetName();
  DatabaseErrorFmt(SZDBIndexFieldMissing, this, name);
}

void TZDBDataSet::SetIndexFieldValue(Integer Index, TField* Source) {
  GetIndexField(Index)->SetAsVariant(Source->GetAsVariant());
}

bool TZDBDataSet::PushRangeToCursor() {
  if (FCursor == nullptr) return false;
  // Buffers 1 and 2 hold the wanted start and end, 3 and 4 the pair last given to the cursor.
  // Equal pairs mean the cursor is up to date, and false tells the caller nothing changed.
  if (FKeyBuffers[1] == FKeyBuffers[3] && FKeyBuffers[2] == FKeyBuffers[4]) return false;
  // An unwritten side stays open.
  auto bound = [](const std::vector<Byte>& buffer) -> const Byte* {
    return buffer[0] != 0 ? buffer.data() + KeyHeaderSize : nullptr;
  };
  FCursor->SetRange(bound(FKeyBuffers[1]), LoadI32(FKeyBuffers[1].data() + 1), bound(FKeyBuffers[2]),
                    LoadI32(FKeyBuffers[2].data() + 1), false);
  // Recorded only after SetRange returns, so a failed call still differs and is tried again.
  FKeyBuffers[3] = FKeyBuffers[1];
  FKeyBuffers[4] = FKeyBuffers[2];
  return true;
}

bool TZDBDataSet::DropCursorRange() {
  if (FCursor == nullptr || !FCursor->GetRanged()) return false;
  FCursor->ResetRange();
  // Blanking the pushed pair while buffers 1 and 2 keep their keys lets the next PushRangeToCursor
  // see a difference and set the range again.
  InitKeyBuffer(FKeyBuffers[3]);
  InitKeyBuffer(FKeyBuffers[4]);
  return true;
}

void TZDBDataSet::SetMasterRangeKeys(const std::vector<TField*>& MasterFields) {
  const Integer previousKey = FEditedKey;
  const TDataSetState saved = SetTempState(dsSetKey);
  TScopeExit restore([&] {
    RestoreState(saved);
    FEditedKey = previousKey;
  });
  std::vector<Byte>& start = FKeyBuffers[1];
  InitKeyBuffer(start);
  FEditedKey = 1;
  start[0] = 1;
  for (size_t i = 0; i < MasterFields.size(); ++i) SetIndexFieldValue(Integer(i), MasterFields[i]);
  // Both bounds become the same key. With two master fields the count is 2, so the range covers
  // records that match on the first two key fields.
  StoreI32(start.data() + 1, Integer(MasterFields.size()));
  FKeyBuffers[2] = start;
}

void TZDBDataSet::SaveKeyBuffers() {
  for (Integer i = 0; i < KeyBufferCount; ++i) {
    FSavedKeyBuffers[size_t(i)] = FKeyBuffers[size_t(i)];
    InitKeyBuffer(FKeyBuffers[size_t(i)]);
  }
}

void TZDBDataSet::RestoreKeyBuffers() {
  for (Integer i = 0; i < KeyBufferCount; ++i) FKeyBuffers[size_t(i)] = FSavedKeyBuffers[size_t(i)];
  // The cursor's range may have changed since the save, so the pushed pair is blanked and a
  // written range is pushed afresh.
  InitKeyBuffer(FKeyBuffers[3]);
  InitKeyBuffer(FKeyBuffers[4]);
}
