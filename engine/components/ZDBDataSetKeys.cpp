// The current index of an engine dataset: its key fields, the switch to another index and
// the key buffers that key edits write into.
#include <cassert>
#include <cstring>

#include "engine/components/ZDBDataSet.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ScopeExit.h"

void TZDBDataSet::LoadIndexInfo() {
  FKeyFields.clear();
  if (FCursor == nullptr || FCursor->ResultCursor) return;
  Integer number = FCursor->GetIndexNumber();
  // Physical order has no key fields.
  if (number < 0 || number > 31) return;
  const TIndexDesc& desc = FCursor->GetIndexDesc(number);
  FKeyFields.assign(desc.FieldNumbers.begin(), desc.FieldNumbers.begin() + desc.FieldCount);
}

void TZDBDataSet::SwitchToIndex(const String& Name) {
  if (FCursor != nullptr && FCursor->GetRanged()) {
    FCursor->ResetRange();
    InitKeyBuffer(FKeyBuffers[3]);
    InitKeyBuffer(FKeyBuffers[4]);
  }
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
  for (auto& buffer : FKeyBuffers) std::vector<Byte>().swap(buffer);
  for (auto& buffer : FSavedKeyBuffers) std::vector<Byte>().swap(buffer);
  FEditedKey = -1;
}

void TZDBDataSet::BeginKeyEdit(Integer Number, bool Clear) {
  assert(Number >= 0 && Number < KeyBufferCount - 1 && "key buffer 5 keeps the copy of the edited one");
  CheckBrowseMode();
  std::vector<Byte>& buffer = FKeyBuffers[size_t(Number)];
  FEditedKey = Number;
  FKeyBuffers[5] = buffer;
  if (Clear) InitKeyBuffer(buffer);
  SetState(dsSetKey);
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
