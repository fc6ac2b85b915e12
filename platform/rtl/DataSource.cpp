/*
 * Relays a dataset's state and events to attached links, each of which keeps a window onto the
 * dataset's ring of record buffers. An event enters at the source's DataEvent, goes to the
 * non-visual links and then the visual ones, and last to the source's own handlers. State changes
 * take a separate path: the source caches the dataset's state, and links derive their active and
 * editing flags from it. Other events are dropped while that state is inactive. Master links build
 * on this to tell a detail dataset when its master record or a linked field changes.
 */
#include "platform/rtl/DataSource.h"

#include <algorithm>

#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/ScopeExit.h"

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Marks the source as being destroyed first, so SetState still tells the links but no longer
  // calls the source's event handlers.
  Destroying();
  SetDataSet(nullptr);
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  // Checked before anything is detached, so a raise leaves the old connection intact. Null passes,
  // because IsLinkedTo answers false for it.
  if (IsLinkedTo(ADataSet)) DatabaseError(LoadResString(&SCircularDataLink), this);
  if (FDataSet != nullptr) {
    FDataSet->RemoveFreeNotification(this);
    FDataSet->RemoveDataSource(this);
  }
  if (ADataSet != nullptr) {
    ADataSet->FreeNotification(this);
    ADataSet->AddDataSource(this);
  }
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  // A disabled source reports inactive even over an open dataset, which turns its links inactive
  // too.
  SetState(FEnabled && FDataSet != nullptr ? FDataSet->GetState() : dsInactive);
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == dsBrowse) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
  while (DataSet != nullptr) {
    // Starts from the master source, not the dataset itself: if detail D has this source as
    // master, assigning D here is found on the first step.
    TDataSource* source = DataSet->GetDataSource();
    if (source == nullptr) break;
    if (source == this) return true;
    DataSet = source->GetDataSet();
  }
  return false;
}

void TDataSource::SetState(TDataSetState Value) {
  if (FState == Value) return;
  const TDataSetState prior = FState;
  FState = Value;
  NotifyDataLinks(deUpdateState, 0);
  if (IsDestroying()) return;
  if (OnStateChange) OnStateChange(this);
  // Leaving the inactive state also counts as a data change, since there was nothing to show
  // before.
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == deUpdateState) {
    SetState(FEnabled && FDataSet != nullptr ? FDataSet->GetState() : dsInactive);
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(Event, Info);
  switch (Event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(Info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent Event, intptr_t Info) {
  // Details first, then controls; a link may leave while it is told.
  for (bool visual : {false, true}) {
    // Iterates over a copy because handlers can alter the list. Each pass copies anew, so a visual
    // link added during the first pass is still told in the second.
    const std::vector<TDataLink*> links = FDataLinks;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
      TDataLink* link = *it;
      // The pointer is only compared until it is found in the live list; a link that left may
      // already be destroyed.
      if (std::find(FDataLinks.begin(), FDataLinks.end(), link) == FDataLinks.end()) continue;
      if (link->IsVisualControl() == visual) link->DataEvent(Event, Info);
    }
  }
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
  FDataLinks.push_back(DataLink);
  DataLink->FDataSource = this;
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
  DataLink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
  // Cleared before UpdateState, which then finds no source and switches the link to inactive and
  // not editing.
  DataLink->FDataSource = nullptr;
  std::erase(FDataLinks, DataLink);
  DataLink->UpdateState();
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
  // Derived parts are already gone here, so the notifications this triggers reach only TDataLink's
  // own empty hooks.
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
}

TDataSet* TDataLink::GetDataSet() const { return FDataSource != nullptr ? FDataSource->GetDataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* ADataSource) {
  if (FDataSource == ADataSource) return;
  if (FDataSourceFixed) DatabaseError(LoadResString(&SDataSourceChange), ADataSource);
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (ADataSource != nullptr) ADataSource->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(FDataSource != nullptr && FDataSource->GetState() != dsInactive);
  // Read after SetActive, whose ActiveChanged hook can run code that changes the source or its
  // state.
  const TDataSetState s = FDataSource != nullptr ? FDataSource->GetState() : dsInactive;
  SetEditing((s == dsEdit || s == dsInsert || s == dsSetKey) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  if (Value)
    UpdateRange();
  else
    FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* ds = GetDataSet();
  // Bounds the first shown row so the active record stays in the window. With 5 rows, a ring of 10
  // and active record 7, the bounds are 3 and 5. A first record of 0 becomes 3; one of 6 becomes
  // 5, then the last line steps it back to 4.
  Integer lo = ds->FActiveRecord - FBufferCount + 1;
  if (lo < 0) lo = 0;
  Integer hi = ds->FBufferCount - FBufferCount;
  if (hi < 0) hi = 0;
  if (hi > ds->FActiveRecord) hi = ds->FActiveRecord;
  if (FFirstRecord < lo) FFirstRecord = lo;
  if (FFirstRecord > hi) FFirstRecord = hi;
  if (FFirstRecord != 0 && ds->FActiveRecord - FFirstRecord < FBufferCount - 1) --FFirstRecord;
}

void TDataLink::SetBufferCount(Integer Value) {
  if (FBufferCount == Value) return;
  FBufferCount = Value;
  if (!FActive) return;
  // Fits the window to the new size before the ring is updated, and again afterwards because the
  // ring may have changed. An inactive link skips this; SetActive places the window later.
  UpdateRange();
  GetDataSet()->UpdateBufferCount();
  UpdateRange();
}

Integer TDataLink::GetActiveRecord() const {
  if (FDataSource == nullptr || FDataSource->GetState() == dsSetKey) return 0;
  return GetDataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(Integer Value) {
  if (FDataSource != nullptr && FDataSource->GetState() != dsSetKey)
    GetDataSet()->FActiveRecord = Value + FFirstRecord;
}

Integer TDataLink::GetRecordCount() const {
  if (FDataSource == nullptr) return 0;
  // While a search key is being entered the link shows a single row, matching the position 0 from
  // GetActiveRecord.
  if (FDataSource->GetState() == dsSetKey) return 1;
  const Integer count = GetDataSet()->FRecordCount - FFirstRecord;
  return count > FBufferCount ? FBufferCount : count;
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // The answer is the flag as updated by the state event, so it stays false when the source does
  // not start editing.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent ignores field and record changes, so the link's own store does not make
  // it reload. The local struct resets the flag even if UpdateData throws.
  FUpdating = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FUpdating};
  UpdateData();
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      Integer count = 0;
      if (FDataSource->GetState() != dsSetKey) {
        const Integer active = GetDataSet()->FActiveRecord;
        // A scroll first shifts the window by Info, then moves it just enough to include the
        // active record. With first record 0, 3 rows, Info 0 and active record 3, last is 2, so
        // count is 1 and the window starts at 1.
        const Integer first = FFirstRecord + static_cast<Integer>(Event == deDataSetScroll ? Info : 0);
        const Integer last = first + FBufferCount - 1;
        if (active > last)
          count = active - last;
        else if (active < first)
          count = active - first;
        FFirstRecord = first + count;
      }
      if (Event == deDataSetChange)
        DataSetChanged();
      else if (Event == deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(Info)); break;
    default: break;
  }
}

// ---------------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(const String& Value) {
  if (FFieldNames == Value) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (GetActive()) {
    bool listed = false;
    // GetFieldList raises on an unknown name; this then empties the list, so no partial set of
    // master fields remains.
    TScopeExit forget([this, &listed] {
      if (!listed) FFields.clear();
    });
    GetDataSet()->GetFieldList(FFields, FFieldNames);
    listed = true;
  }
  if (FDataSet->GetActive() && !FDataSet->IsDestroying()) {
    // An active master without linked fields is treated like an inactive one and reports
    // OnMasterDisable.
    if (GetActive() && !FFields.empty()) {
      if (OnMasterChange) OnMasterChange(this);
    } else if (OnMasterDisable) {
      OnMasterDisable(this);
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDataSet->GetActive()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  // A null Field means the whole record changed and always matches the list; a single field counts
  // only if it is one of the master fields.
  if (GetDataSource()->GetState() != dsSetKey && FDataSet->GetActive() && !FFields.empty() &&
      (Field == nullptr || std::find(FFields.begin(), FFields.end(), Field) != FFields.end()) && OnMasterChange)
    OnMasterChange(this);
}
