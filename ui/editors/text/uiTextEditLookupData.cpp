/*
 * Keeps two positions in an editor's items: the active key, which is the chosen item, and the item
 * index, which is the highlighted one; -1 means none. Searches move both together, while movement
 * in a visible list may shift only the highlight until SelectItem commits it. By default the items
 * are read from the editor at each use, so no copy can go stale. A choice is reported through
 * OnSelectItem.
 */
#include "uiTextEditLookupData.h"

#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiEdit.h"

TuiCustomTextEditLookupData::TuiCustomTextEditLookupData(IuiLookupEditor* AEditor)
    : TuiInterfacedPersistent(nullptr), FEditor(AEditor) {}

TuiCustomTextEditLookupData::~TuiCustomTextEditLookupData() = default;

TPersistent* TuiCustomTextEditLookupData::GetOwner() const {
  return FEditor != nullptr ? FEditor->GetLookupEditControl() : nullptr;
}

void TuiCustomTextEditLookupData::HandleListSelection() {
  // Takes over the highlight only; the active key waits for SelectItem.
  if (FListBox) FItemIndex = FListBox->GetItemIndex();
}

void TuiCustomTextEditLookupData::UpdateListItemCount() {
  if (FListBox) FListBox->SetItemCount(GetItemCount());
}

void TuiCustomTextEditLookupData::PrepareListBox(TWinControl* Parent) {
  // Created at the first call and reused later. Colour, font and parent are set again each time,
  // since the editor's may have changed in between.
  if (!FListBox) {
    TuiEditListBoxClass listClass = GetListBoxClass();
    if (listClass == nullptr) return;
    FListBox.reset(listClass(nullptr));  // the lookup data owns its list
    FListBox->SetEditor(FEditor);
  }
  FListBox->SetColor(FEditor->GetLookupEditControl()->ViewInfo()->BackColor);
  FListBox->GetFont()->Assign(FEditor->GetLookupEditControl()->GetStyle()->GetFont());
  FListBox->SetParent(Parent);
  FListBox->OnSelectItem = [this](TObject*) { HandleListSelection(); };
  UpdateListItemCount();
  // Comes after the item count, because the row has to exist before it can be highlighted.
  FListBox->SetItemIndex(FItemIndex);
  FListBox->ListInitialized();
  TextChanged();
}

void TuiCustomTextEditLookupData::PositionList(const TRect& R) {
  if (!FListBox) return;
  FListBox->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  if (FListBox->HandleAllocated()) FListBox->ResetScrollWidth(FListBox->GetScrollWidth());
}

void TuiCustomTextEditLookupData::SyncListToActiveKey() { SetListItemIndex(FActiveKey); }

// GetWindowRect gives screen coordinates, so P must be in them too. The right and bottom edges are
// outside: with left 10 and right 110, x = 109 is a hit and 110 is not.
bool TuiCustomTextEditLookupData::IsMouseOverList(const TPoint& P) {
  if (!FListBox || !FListBox->HandleAllocated()) return false;
  RECT r;
  ::GetWindowRect(FListBox->GetHandle(), &r);
  return P.X >= r.left && P.X < r.right && P.Y >= r.top && P.Y < r.bottom;
}

// Does no range check; callers with an arbitrary key go through GetDisplayText, which does.
void TuiCustomTextEditLookupData::GetItem(Integer Index, String& Text) {
  Text = FEditor->GetLookupItemList()->Get(Index);
}

Integer TuiCustomTextEditLookupData::GetItemCount() { return FEditor->GetLookupItemList()->GetCount(); }

void TuiCustomTextEditLookupData::GetDisplayText(Integer Key, String& Text) {
  if (Key >= 0 && Key < GetItemCount())
    GetItem(Key, Text);
  else
    Text.clear();
}

// Ignores case and returns the first match, so of duplicate items only the earliest can be found.
Integer TuiCustomTextEditLookupData::FindItemByText(const String& Text) {
  String item;
  for (Integer i = 0; i < GetItemCount(); ++i) {
    GetItem(i, item);
    if (AnsiSameText(item, Text)) return i;
  }
  return -1;
}

void TuiCustomTextEditLookupData::SetActiveKeyIndex(Integer Index) {
  // An index outside the items is ignored and the old key stays; -1 is valid and clears it.
  if (Index < -1 || Index >= GetItemCount()) return;
  FActiveKey = Index;
  SetListItemIndex(Index);
}

void TuiCustomTextEditLookupData::SetListItemIndex(Integer Index) {
  // A repeated index is skipped, except -1, which goes through again so that the list drops its
  // highlight even when none was recorded here.
  if (Index < -1 || Index >= GetItemCount() || (Index == FItemIndex && Index != -1)) return;
  if (FListBox && GetItemCount() > 0) {
    if (Index == -1) FListBox->SetItemIndex(0);
    FListBox->SetItemIndex(Index);
  }
  FItemIndex = Index;
}

// Decides whether a failed search drops the current item. While typing, tesFixedList keeps it,
// tesEditList drops it only once the text is empty, and the other styles drop it at once.
void TuiCustomTextEditLookupData::NotFound(const String& Text, bool WholeText) {
  switch (FEditor->GetLookupEditingStyle()) {
    case tesEdit:
    case tesNoEdit: SetActiveKeyIndex(-1); break;
    case tesEditList:
      if (WholeText || Text.empty()) SetActiveKeyIndex(-1);
      break;
    case tesFixedList:
      if (WholeText) SetActiveKeyIndex(-1);
      break;
  }
}

// Finds an item and splits it into the typed part and the completion. With items Apple and
// Apricot, "ap" activates item 0 and sets Tail to "ple"; repeated with FromCurrent it starts at
// item 1 and gives "ricot". On failure Tail keeps what the caller passed in.
bool TuiCustomTextEditLookupData::DoLocate(String& Text, String& Tail, bool WholeText, bool FromCurrent) {
  const Integer count = GetItemCount();
  if (count == 0) {
    NotFound(Text, WholeText);
    return false;
  }
  // An exact match needs both the caller's flag and the editor's setting. Otherwise even a
  // WholeText call searches by prefix, and the flag matters only in NotFound.
  if (WholeText && FEditor->GetLookupWholeText()) {
    const Integer found = FindItemByText(Text);
    if (found == -1) {
      SetActiveKeyIndex(-1);
      return false;
    }
    Tail.clear();
    SetActiveKeyIndex(found);
    return true;
  }
  if (!Text.empty()) {
    String item;
    for (Integer i = FromCurrent ? FItemIndex + 1 : 0; i < count; ++i) {
      GetItem(i, item);
      if (item.size() < Text.size() || !AnsiSameText(item.substr(0, Text.size()), Text)) continue;
      // Outside tesEdit the typed part takes the item's spelling, so "ap" becomes "Ap"; in tesEdit
      // the user's own case stays.
      if (FEditor->GetLookupEditingStyle() != tesEdit) Text = item.substr(0, Text.size());
      Tail = item.substr(Text.size());
      SetActiveKeyIndex(i);
      return true;
    }
  }
  NotFound(Text, WholeText);
  return false;
}

void TuiCustomTextEditLookupData::Go(TuiLookupDirection Direction, bool Circular) {
  const Integer count = GetItemCount();
  if (count == 0) return;
  const Integer rows = FEditor->GetLookupDefaultRows();
  // Movement starts from the highlight and falls back to the active key. If both are -1, ldNext
  // gives item 0.
  const Integer i = FItemIndex != -1 ? FItemIndex : FActiveKey;
  Integer target = i;
  switch (Direction) {
    case ldFirst: target = 0; break;
    case ldLast: target = count - 1; break;
    case ldNext: target = i >= count - 1 ? (Circular ? 0 : i) : i + 1; break;
    case ldPrevious: target = i - 1 < 0 ? (Circular ? count - 1 : i) : i - 1; break;
    case ldPageBack:
      if (i == -1)
        target = Circular ? count - 1 : -1;
      else if (i == 0 && Circular)
        target = count - 1;
      else
        target = std::max(0, i - rows + 1);
      break;
    case ldPageForward:
      if (i == count - 1 && Circular)
        target = 0;
      else
        target = std::min(count - 1, i == -1 ? rows - 1 : i + rows - 1);
      break;
  }
  // Without a visible list the value follows at once; with one, only the
  // highlight moves until the user picks the row.
  if (!FListBox || !FListBox->IsListVisible() ||
      (FEditor->GetLookupImmediateUpdate() && FEditor->GetLookupEditControl()->DoEditing()))
    SetActiveKey(target);
  else
    SetListItemIndex(target);
}

void TuiCustomTextEditLookupData::SetActiveKey(Integer Key) {
  const Integer old = FActiveKey;
  SetActiveKeyIndex(Key);
  FEditor->SetLookupUpdateLock(true);
  // Releases the lock on every way out, including an exception from the OnSelectItem handler.
  TScopeExit unlock([this] { FEditor->SetLookupUpdateLock(false); });
  if (FActiveKey != old) {
    DoSelectItem();
  } else if (Key >= 0 && Key < GetItemCount()) {
    String item;
    GetItem(Key, item);
    // The same key still notifies if the editor's text has drifted from the item, even by case
    // alone.
    if (item != FEditor->GetLookupEditControl()->GetText()) DoSelectItem();
  }
}

void TuiCustomTextEditLookupData::SelectItem() {
  if (FItemIndex == -1) return;
  // Permission to edit is asked only when the choice would change. A refusal leaves the active key
  // as it was.
  if (FActiveKey != FItemIndex && !FEditor->GetLookupEditControl()->DoEditing()) return;
  const Integer old = FActiveKey;
  SetActiveKey(FItemIndex);
  // Picking the row that is already active must be reported too, and SetActiveKey stays silent
  // when key and text both match.
  if (FActiveKey == old) DoSelectItem();
}

void TuiCustomTextEditLookupData::TextChanged() {
  String item;
  GetDisplayText(FItemIndex, item);
  const String text = FEditor->GetLookupEditControl()->GetText();
  // Stays on the current item if it already fits; a new search would jump to the first of several
  // equal items.
  if (FItemIndex != -1 && AnsiSameText(item, text)) return;
  // Works on a copy, because DoLocate may rewrite the case of its argument; the completion is not
  // used here.
  String search = text;
  String tail;
  DoLocate(search, tail, true, false);
}
