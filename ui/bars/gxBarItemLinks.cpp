/*
 * Keeps links in two orders, the collection's own and one by recent use, and derives from them the
 * lists a bar shows. A setter on a link changes its state, has RefreshVisibleLists remake the
 * lists and only then lets the bar rebuild, since a rebuild must find current lists. The recent
 * order and the lists hold plain pointers: a link enters the recent order when it is constructed
 * and has to leave everything when it is destroyed. For personalised menus, CalcRecentItemCount
 * works out from the use counts how many links are worth showing, and SetRecentItemCount applies
 * such a count.
 */
#include "ui/bars/gxBarItemLinks.h"

#include <algorithm>

#include "ui/bars/gxBarControl.h"
#include "ui/bars/gxBarItemControl.h"
#include "ui/bars/gxBarItems.h"
#include "ui/bars/gxBarManager.h"

// ---------------------------------------------------------------- link

TgxBarItemLink::TgxBarItemLink(TCollection* Collection) : TCollectionItem(Collection) {
  if (TgxBarItemLinks* links = GetLinks()) {
    // FMostRecentlyUsed starts as true, so the count starts at the manager's value for such links;
    // the place in the recent order is still the last one.
    if (links->GetManager() != nullptr) FUseCount = links->GetManager()->GetMostRecentlyUsedUseCount();
    links->FRecentOrder.push_back(this);
  }
}

// The links pointer is fetched first because GetLinks gives nothing once the link has left its
// collection.
TgxBarItemLink::~TgxBarItemLink() {
  TgxBarItemLinks* links = GetLinks();
  TCustomgxBarControl* bar = links != nullptr ? links->GetBarControl() : nullptr;
  // The bar must drop its selection while the control still exists, as DestroyControl deletes it
  // next.
  if (bar != nullptr && !bar->IsDestroyingBar() && bar->GetSelectedLink() == this) bar->SetSelectedItemControl(nullptr);
  DestroyControl();
  FItem = nullptr;
  if (links != nullptr) {
    auto& order = links->FRecentOrder;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    // Leave the collection first so that the lists are made without us.
    SetCollection(nullptr);
    // Without this the three lists would keep a pointer to the destroyed link.
    links->RefreshVisibleLists();
  }
}

TgxBarItemLinks* TgxBarItemLink::GetLinks() const { return static_cast<TgxBarItemLinks*>(GetCollection()); }

void TgxBarItemLink::SetItem(TgxBarItem* Value) {
  if (FItem == Value) return;
  // The control was made from the old item's control class, so it cannot serve the new item. No
  // new one is made here; that takes a call to CreateControl.
  DestroyControl();
  FItem = Value;
  if (TgxBarItemLinks* links = GetLinks()) links->RefreshVisibleLists();
}

void TgxBarItemLink::SetBeginGroup(bool Value) {
  if (FBeginGroup == Value) return;
  FBeginGroup = Value;
  if (TCustomgxBarControl* bar = BarControl()) bar->RebuildBar();
}

// Example: visible links stand at collection indexes 2 and 5, and the hidden link at 4 begins a
// group. Asked for the link at 5, the loop looks at 3 and 4 and returns true, so the group line
// survives the hiding of its link.
bool TgxBarItemLink::GetBeginGroup() const {
  const Integer v = VisibleIndex();
  // A link that is not shown has index -1 and passes this test too, so it reports its own flag.
  if (FBeginGroup && v != 0) return true;
  if (v <= 0) return false;
  const TgxBarItemLinks* links = GetLinks();
  const Integer from = links->VisibleLinks(v - 1)->GetIndex() + 1, to = GetIndex();
  for (Integer i = from; i < to; ++i)
    if (links->GetLink(i)->FBeginGroup) return true;
  return false;
}

void TgxBarItemLink::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) return;
  links->RefreshVisibleLists();
  // The link's own flag is not enough: without an item, or with an item that cannot be visible,
  // the control goes away even when Value is true.
  if (CanBeVisible())
    CreateControl();
  else
    DestroyControl();
  if (TCustomgxBarControl* bar = BarControl()) bar->RebuildBar();
}

bool TgxBarItemLink::CanBeVisible() const { return FItem != nullptr && FItem->CanBeVisible() && FVisible; }

String TgxBarItemLink::GetCaption() const { return FItem != nullptr ? FItem->GetCaption() : String(); }

void TgxBarItemLink::SetMostRecentlyUsed(bool Value) {
  if (FMostRecentlyUsed == Value) return;
  FMostRecentlyUsed = Value;
  ResetUseCount();
  if (TCustomgxBarControl* bar = BarControl()) bar->RebuildBar();
}

Integer TgxBarItemLink::RecentIndex() const {
  return GetLinks() != nullptr ? GetLinks()->RecentOrderIndexOf(this) : -1;
}

void TgxBarItemLink::SetRecentIndex(Integer Value) {
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) {
    FPendingRecentIndex = Value;
    return;
  }
  auto& order = links->FRecentOrder;
  const Integer last = static_cast<Integer>(order.size()) - 1;
  // The inner max keeps the upper bound from falling below 0 for an empty order, which std::clamp
  // does not allow.
  const Integer target = std::clamp(Value, 0, std::max(last, 0));
  const Integer current = RecentIndex();
  if (current == target || current < 0) return;
  order.erase(order.begin() + current);
  // Because the link was taken out first, target is its final index: in A B C D, moving A to 2
  // gives B C A D.
  order.insert(order.begin() + target, this);
  links->RefreshVisibleLists();
}

// When the collection does not use recent items, neither the order nor the count changes. A link
// without a collection is still counted.
void TgxBarItemLink::TouchRecent(bool Count) {
  TgxBarItemLinks* links = GetLinks();
  if (links != nullptr && !links->UsesRecentItems()) return;
  if (links != nullptr) {
    auto& order = links->FRecentOrder;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    order.insert(order.begin(), this);
  }
  if (Count) ++FUseCount;
}

void TgxBarItemLink::MakeRecentlyUsed(bool Count) {
  if (!CanBeVisible()) return;
  // Taken before the order changes, so that a rebuild is requested only when the link was hidden
  // until now.
  const Integer wasVisible = VisibleIndex();
  TouchRecent(Count);
  TgxBarItemLinks* links = GetLinks();
  if (links == nullptr) return;
  links->RefreshVisibleLists();
  if (CanVisibleIndex() < 0) return;
  if (wasVisible < 0 && BarControl() != nullptr) BarControl()->RequestRebuild();
}

// Puts count and order back to match FMostRecentlyUsed: a recently used link gets the manager's
// count and goes to the front without counting a use, another gets 0 and goes to the back.
void TgxBarItemLink::ResetUseCount() {
  TgxBarItemLinks* links = GetLinks();
  TgxBarManager* manager = Manager();
  if (FMostRecentlyUsed) {
    FUseCount = manager != nullptr ? manager->GetMostRecentlyUsedUseCount() : 0;
    MakeRecentlyUsed(false);
    return;
  }
  FUseCount = 0;
  if (links == nullptr) return;
  const bool wasVisible = VisibleIndex() >= 0;
  auto& order = links->FRecentOrder;
  order.erase(std::remove(order.begin(), order.end(), this), order.end());
  order.push_back(this);
  links->RefreshVisibleLists();
  // At the back of the order the link may no longer be among the recent ones shown, so a bar that
  // showed it has to rebuild.
  if (wasVisible && BarControl() != nullptr) BarControl()->RequestRebuild();
}

bool TgxBarItemLink::MatchesAccelerator(Word Key, TShiftState Shift) const {
  if (Shift.Contains(ssCtrl)) return false;
  const String caption = GetCaption();
  const size_t amp = caption.find('&');
  if (amp == String::npos || amp + 1 >= caption.size()) return false;
  const char c = caption[amp + 1];
  // Virtual key codes of the digits equal their character codes, so the character is compared
  // directly.
  if (c >= '0' && c <= '9') return Key == static_cast<Word>(c) && Shift.Empty();
  // The low byte of VkKeyScanA is the key and the high byte the shift state; the mask drops the
  // latter, so "&S" and "&s" match the same key.
  return Key == static_cast<Word>(VkKeyScanA(c) & 0xFF);
}

TCustomgxBarControl* TgxBarItemLink::BarControl() const {
  return GetLinks() != nullptr ? GetLinks()->GetBarControl() : nullptr;
}

TgxBarManager* TgxBarItemLink::Manager() const { return GetLinks() != nullptr ? GetLinks()->GetManager() : nullptr; }

Integer TgxBarItemLink::VisibleIndex() const { return GetLinks() != nullptr ? GetLinks()->VisibleIndexOf(this) : -1; }

Integer TgxBarItemLink::CanVisibleIndex() const {
  return GetLinks() != nullptr ? GetLinks()->CanVisibleIndexOf(this) : -1;
}

void TgxBarItemLink::CreateControl() {
  TCustomgxBarControl* bar = BarControl();
  if (FControl != nullptr || FItem == nullptr || bar == nullptr || bar->IsDestroyingBar() || !bar->HandleAllocated())
    return;
  const TMetaClass* cls = FItem->GetControlClass(bar->IsVertical());
  if (cls == nullptr) return;
  FControl = CreateItemControl(cls, this);
}

void TgxBarItemLink::DestroyControl() {
  TgxBarItemControl* c = FControl;
  // Cleared before the delete, so that code reached from the control's destructor finds a link
  // without a control.
  FControl = nullptr;
  delete c;
}

// ---------------------------------------------------------------- collection

TgxBarItemLinks::TgxBarItemLinks(TgxBarManager* AManager)
    : TCollection(TgxBarItemLink::StaticClass()), FManager(AManager) {}

// Clear has to run here, not in the base destructor, because the destructors of the links still
// use FRecentOrder and the lists. With FBarControl already null they find no bar to deselect in.
TgxBarItemLinks::~TgxBarItemLinks() {
  if (FBarControl != nullptr && !FBarControl->IsDestroyingBar()) FBarControl->AssignItemLinks(nullptr);
  FBarControl = nullptr;
  Clear();
}

TgxBarItemLink* TgxBarItemLinks::AddItem(TgxBarItem* Item) {
  BeginUpdate();
  // The link's constructor has already put it at the end of the recent order; SetItem then brings
  // it into the lists.
  auto* link = static_cast<TgxBarItemLink*>(Add());
  link->SetItem(Item);
  EndUpdate();
  return link;
}

Integer TgxBarItemLinks::IndexOf(const TgxBarItemLink* Link) const {
  // The collection is compared first, since the index of a link from another collection would mean
  // nothing here.
  return Link != nullptr && Link->GetCollection() == this ? Link->GetIndex() : -1;
}

Integer TgxBarItemLinks::CanVisibleIndexOf(const TgxBarItemLink* Link) const {
  auto it = std::find(FCanVisible.begin(), FCanVisible.end(), Link);
  return it == FCanVisible.end() ? -1 : static_cast<Integer>(it - FCanVisible.begin());
}

Integer TgxBarItemLinks::VisibleIndexOf(const TgxBarItemLink* Link) const {
  auto it = std::find(FVisible.begin(), FVisible.end(), Link);
  return it == FVisible.end() ? -1 : static_cast<Integer>(it - FVisible.begin());
}

// Builds three lists, each a subset of the one before: links whose item can be visible, those of
// them switched on, and those shown now. Designing puts every link with an item in all three.
// FRecentCount decides the last list: -1 shows all, 0 none, a positive count that many.
void TgxBarItemLinks::RefreshVisibleLists() {
  FAvailable.clear();
  FCanVisible.clear();
  FVisible.clear();
  const bool designing = FManager != nullptr && FManager->IsDesigning();
  for (Integer i = 0; i < GetCount(); ++i) {
    TgxBarItemLink* link = GetLink(i);
    if (link->GetItem() == nullptr || (!designing && !link->GetItem()->CanBeVisible())) continue;
    FAvailable.push_back(link);
    if (designing || link->GetVisible()) {
      FCanVisible.push_back(link);
      if (designing || FRecentCount == -1) FVisible.push_back(link);
    }
  }
  if (designing || FRecentCount <= 0) return;
  // The most recently used ones, shown in collection order.
  for (TgxBarItemLink* link : FRecentOrder) {
    if (static_cast<Integer>(FVisible.size()) >= FRecentCount) break;
    if (CanVisibleIndexOf(link) >= 0) FVisible.push_back(link);
  }
  std::sort(FVisible.begin(), FVisible.end(), [this](const TgxBarItemLink* a, const TgxBarItemLink* b) {
    // FCanVisible was filled in collection order, so its indexes serve as the sort key.
    return CanVisibleIndexOf(a) < CanVisibleIndexOf(b);
  });
}

Integer TgxBarItemLinks::IndexOfItemName(const String& Name) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetLink(i)->GetItem() != nullptr && GetLink(i)->GetItem()->GetName() == Name) return i;
  return -1;
}

void TgxBarItemLinks::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex || CurIndex < 0 || NewIndex < 0 || CurIndex >= GetCount() || NewIndex >= GetCount()) return;
  BeginUpdate();
  GetLink(CurIndex)->SetIndex(NewIndex);
  EndUpdate();
  // The lists follow collection order, so they are remade before the bar rebuilds. The recent
  // order is not affected.
  RefreshVisibleLists();
  if (FBarControl != nullptr) FBarControl->RebuildBar();
}

TgxBarItemLinks* TgxBarItemLinks::ParentLinks() const {
  TCustomgxBarControl* parent = FBarControl != nullptr ? FBarControl->GetParentBar() : nullptr;
  return parent != nullptr ? parent->GetItemLinks() : nullptr;
}

bool TgxBarItemLinks::UsesRecentItems() const {
  if (FManager == nullptr || FManager->GetStyle() == bmsStandard || !FUsesRecent) return false;
  const TgxBarItemLinks* parent = ParentLinks();
  // Climbs from bar to parent bar, so one collection that opts out also turns recent use off for
  // the menus opened from it.
  return parent == nullptr || parent->UsesRecentItems();
}

void TgxBarItemLinks::SetRecentItemCount(Integer Value) {
  if (!UsesRecentItems()) Value = -1;
  // Saved on every call, even when the value stays the same, so RestoreRecentItemCount goes back
  // exactly one call.
  FSavedRecentCount = FRecentCount;
  if (FRecentCount == Value) return;
  FRecentCount = Value;
  RefreshVisibleLists();
}

void TgxBarItemLinks::RestoreRecentItemCount() {
  FRecentCount = FSavedRecentCount;
  RefreshVisibleLists();
}

// Example: use counts in recent order are 12, 3, 5, 2 and the percentage is 80. The threshold is 2
// + 10 * 20 / 100 = 4; scanning from the back, 5 is the first to reach it, at index 2, so the
// result is 3. The link with 3 uses is included because it was used more recently. No link at all,
// or all of them, gives -1.
Integer TgxBarItemLinks::CalcRecentItemCount() {
  if (!UsesRecentItems() || FCanVisible.empty()) return -1;
  Cardinal lo = FCanVisible.front()->GetUseCount(), hi = lo;
  for (const TgxBarItemLink* link : FCanVisible) {
    lo = std::min(lo, link->GetUseCount());
    hi = std::max(hi, link->GetUseCount());
  }
  const Cardinal percent = FManager->GetMostRecentItemsPercents();
  const Cardinal threshold = lo + static_cast<Cardinal>(MulDiv(static_cast<int>(hi - lo), 100 - percent, 100));
  Integer result = 0;
  // Looks only at as many leading entries as there are links that can be visible, which are
  // exactly those links once CompactRecentOrder has run.
  const Integer from = std::min(CanVisibleCount(), static_cast<Integer>(FRecentOrder.size())) - 1;
  for (Integer i = from; i >= 0; --i) {
    const TgxBarItemLink* link = FRecentOrder[i];
    if (link->GetCollection() == this && link->GetUseCount() >= threshold) {
      result = i + 1;
      break;
    }
  }
  return result == CanVisibleCount() ? -1 : result;
}

// Example: A x B y C, where x and y cannot be visible, becomes A B C x y. The partition must be
// stable, or the order of use would be lost.
void TgxBarItemLinks::CompactRecentOrder() {
  auto firstOut = std::find_if(FRecentOrder.begin(), FRecentOrder.end(),
                               [this](const TgxBarItemLink* l) { return CanVisibleIndexOf(l) < 0; });
  std::stable_partition(firstOut, FRecentOrder.end(),
                        [this](const TgxBarItemLink* l) { return CanVisibleIndexOf(l) >= 0; });
}

Integer TgxBarItemLinks::RecentOrderIndexOf(const TgxBarItemLink* Link) const {
  auto it = std::find(FRecentOrder.begin(), FRecentOrder.end(), Link);
  return it == FRecentOrder.end() ? -1 : static_cast<Integer>(it - FRecentOrder.begin());
}

void TgxBarItemLinks::ClearItemRects() {
  for (Integer i = 0; i < GetCount(); ++i) GetLink(i)->SetItemRect(TRect{});
}

bool TgxBarItemLinks::ContainsControl(const TgxBarItemControl* Control) const {
  // Links without a control hold a null pointer, so a null argument would otherwise match one of
  // them.
  if (Control == nullptr) return false;
  for (Integer i = 0; i < GetCount(); ++i)
    if (GetLink(i)->GetControl() == Control) return true;
  return false;
}
