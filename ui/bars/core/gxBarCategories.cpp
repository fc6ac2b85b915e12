/*
 * Holds the bar manager's category names and, further down, its image list options. Items refer to
 * a category by its index, so each operation that deletes, inserts, swaps or moves a name also
 * renumbers the items through the host, and sorting goes through Exchange for that reason. The
 * image options watch up to five image lists, forget a list when it is freed and report changes
 * through callbacks that may be unset.
 */
#include "gxBarCategories.h"

#include <algorithm>

#include "gxBarStrs.h"
#include "platform/rtl/ScopeExit.h"

TgxBarManagerCategories::TgxBarManagerCategories(TgxBarManager* ABarManager) : FBarManager(ABarManager) {}

TgxBarManagerCategories::~TgxBarManagerCategories() {
  for (Integer i = 0; i < GetCount(); ++i) delete GetObjects(i);
}

void TgxBarManagerCategories::Shift(TgxBarItem* Item, Integer By) {
  Host()->SetItemCategory(Item, Host()->ItemCategory(Item) + By);
}

// Both ends of the range are included. Each host item is visited once per call, so an action may
// change the item's category without meeting it again, but it must not add or free items while the
// index runs.
template <typename F>
void TgxBarManagerCategories::ForItemsOf(Integer From, Integer To, F Action) {
  for (Integer i = 0; i < Host()->HostItemCount(); ++i) {
    TgxBarItem* item = Host()->HostItem(i);
    if (Host()->ItemCategory(item) >= From && Host()->ItemCategory(item) <= To) Action(item);
  }
}

TgxBarCategoryData* TgxBarManagerCategories::GetData(Integer Index) const {
  return Index >= 0 && Index < GetCount() ? static_cast<TgxBarCategoryData*>(GetObjects(Index)) : nullptr;
}

// Data is made on first demand and then belongs to the list, which deletes it in Delete, Clear and
// the destructor. An index out of range gives null.
TgxBarCategoryData* TgxBarManagerCategories::NeedData(Integer Index) {
  TgxBarCategoryData* data = GetData(Index);
  if (data == nullptr && Index >= 0 && Index < GetCount()) {
    data = new TgxBarCategoryData;
    SetObjects(Index, data);
  }
  return data;
}

void TgxBarManagerCategories::Changed() {
  TStringList::Changed();
  Host()->CategoriesModified();
}

void TgxBarManagerCategories::Clear() {
  for (Integer i = 0; i < GetCount(); ++i) {
    // The slots are emptied before the base class clears, so none of them points to deleted data
    // during that call. Items are not touched here, unlike in Delete.
    delete GetObjects(i);
    SetObjects(i, nullptr);
  }
  TStringList::Clear();
}

void TgxBarManagerCategories::Delete(Integer Index) {
  // During a move the string is merely taken out to be put back, so its items and data must
  // survive. A bad index goes to the base class, which deals with it.
  if (FMoving || Index < 0 || Index >= GetCount()) {
    TStringList::Delete(Index);
    return;
  }
  std::vector<TgxBarItem*> doomed;
  // The items are collected first because freeing them during the walk would change the host's
  // list under the loop.
  ForItemsOf(Index, Index, [&](TgxBarItem* item) { doomed.push_back(item); });
  for (TgxBarItem* item : doomed) Host()->FreeItem(item);
  // Closes the gap in the numbering: with four categories, deleting 1 turns 2 into 1 and 3 into 2.
  // For the last category the range is empty.
  ForItemsOf(Index + 1, GetCount() - 1, [this](TgxBarItem* item) { Shift(item, -1); });
  delete GetObjects(Index);
  SetObjects(Index, nullptr);
  TStringList::Delete(Index);
  // Deleting the last remaining category puts the default one in its place, so that items still
  // have a category to belong to.
  if (GetCount() == 0) Add(GetResourceStringText(&gxSBAR_DEFAULTCATEGORYNAME));
}

void TgxBarManagerCategories::Insert(Integer Index, const String& S) {
  // Categories are shifted from the highest down. Inserting at 1 among three turns 2 into 3 and
  // then 1 into 2; going upwards, the items of 1 would become 2 and be caught again and raised to
  // 3. Appending at the end shifts nothing.
  if (!FMoving && Index >= 0 && Index < GetCount())
    for (Integer c = GetCount() - 1; c >= Index; --c)
      ForItemsOf(c, c, [this](TgxBarItem* item) { Shift(item, 1); });
  TStringList::Insert(Index, S);
}

void TgxBarManagerCategories::Exchange(Integer Index1, Integer Index2) {
  if (Index1 >= 0 && Index1 < GetCount() && Index2 >= 0 && Index2 < GetCount() && Index1 != Index2) {
    std::vector<TgxBarItem*> first, second;
    // Both groups are gathered before either is renumbered, otherwise the items moved to Index2
    // would be picked up with the second group and sent back.
    ForItemsOf(Index1, Index1, [&](TgxBarItem* item) { first.push_back(item); });
    ForItemsOf(Index2, Index2, [&](TgxBarItem* item) { second.push_back(item); });
    for (TgxBarItem* item : first) Host()->SetItemCategory(item, Index2);
    for (TgxBarItem* item : second) Host()->SetItemCategory(item, Index1);
  }
  TStringList::Exchange(Index1, Index2);
}

void TgxBarManagerCategories::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex < 0 || CurIndex >= GetCount() || NewIndex < 0 || NewIndex >= GetCount() || CurIndex == NewIndex) return;
  // A number outside the valid indexes, where the moved category's items wait while the others
  // shift. Moving 1 to 3 parks the items of 1, turns 2 into 1 and 3 into 2, then gives the parked
  // ones 3. Set to 3 at once, they would be shifted down to 2 with the rest.
  constexpr Integer moving = -1000;
  ForItemsOf(CurIndex, CurIndex, [this](TgxBarItem* item) { Host()->SetItemCategory(item, moving); });
  if (CurIndex < NewIndex)
    ForItemsOf(CurIndex + 1, NewIndex, [this](TgxBarItem* item) { Shift(item, -1); });
  else
    ForItemsOf(NewIndex, CurIndex - 1, [this](TgxBarItem* item) { Shift(item, 1); });
  ForItemsOf(moving, moving, [this, NewIndex](TgxBarItem* item) { Host()->SetItemCategory(item, NewIndex); });
  // The base class moves a string by deleting and inserting it. The flag keeps the overrides of
  // both from freeing or renumbering items a second time, and is reset even if the move raises.
  FMoving = true;
  TScopeExit done([this] { FMoving = false; });
  TStringList::Move(CurIndex, NewIndex);
}

void TgxBarManagerCategories::QuickSort(Integer L, Integer R, const TStringListSortCompare& Compare) {
  Integer i;
  do {
    i = L;
    Integer j = R, p = (L + R) / 2;
    do {
      while (Compare(this, i, p) < 0) ++i;
      while (Compare(this, j, p) > 0) --j;
      if (i <= j) {
        // This is the override above, so the items follow their category through each swap.
        if (i != j) Exchange(i, j);
        // The pivot moves with the exchange.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurses into the left part and loops on for the right one, which keeps the recursion down.
    if (L < j) QuickSort(L, j, Compare);
    L = i;
  } while (i < R);
}

void TgxBarManagerCategories::CustomSort(const TStringListSortCompare& Compare) {
  // A list that keeps itself sorted is left in its own order.
  if (GetSorted() || GetCount() < 2) return;
  // Each swap may touch many items, so the host's updates are bracketed; the scope exit ends the
  // bracket even when Compare raises.
  Host()->BeginHostUpdate();
  TScopeExit end([this] { Host()->EndHostUpdate(); });
  QuickSort(0, GetCount() - 1, Compare);
}

std::vector<Integer> TgxBarManagerCategories::WriteItemsVisibles() const {
  std::vector<Integer> values;
  for (Integer i = 0; i < GetCount(); ++i) values.push_back(Host()->CategoryItemsVisibility(i));
  return values;
}

void TgxBarManagerCategories::ReadItemsVisibles(const std::vector<Integer>& Values) {
  // Values belong to categories by position. Surplus values are ignored and categories without one
  // keep their setting; ReadVisibles does the same.
  for (Integer i = 0; i < GetCount() && i < static_cast<Integer>(Values.size()); ++i)
    Host()->SetCategoryItemsVisibility(i, static_cast<TgxBarItemVisible>(Values[static_cast<size_t>(i)]));
}

std::vector<bool> TgxBarManagerCategories::WriteVisibles() const {
  std::vector<bool> values;
  for (Integer i = 0; i < GetCount(); ++i) values.push_back(Host()->IsCategoryShown(i));
  return values;
}

void TgxBarManagerCategories::ReadVisibles(const std::vector<bool>& Values) {
  for (Integer i = 0; i < GetCount() && i < static_cast<Integer>(Values.size()); ++i)
    Host()->ShowCategory(i, Values[static_cast<size_t>(i)]);
}

// ---------------------------------------------------------------- image options

TgxBarImageOptions::TgxBarImageOptions() : FNotificator(std::make_unique<TuiFreeNotificator>(nullptr)) {
  for (Integer k = 0; k < 5; ++k) {
    FLinks[k] = std::make_unique<TChangeLink>();
    // The kind is captured by value, so each link reports its own slot. The callback is looked up
    // at the time of the change and may be assigned later.
    FLinks[k]->OnChange = [this, k](TObject*) {
      if (OnImageListChanged) OnImageListChanged(static_cast<TgxBarImageListKind>(k));
    };
  }
  FNotificator->OnFreeNotification = [this](TComponent* List) { ListFreed(List); };
}

TgxBarImageOptions::~TgxBarImageOptions() {
  for (Integer k = 0; k < 5; ++k)
    if (FLists[k] != nullptr) {
      // The lists can outlive these options, so they must let go of the links before the links are
      // destroyed.
      FLists[k]->UnRegisterChanges(FLinks[k].get());
      FNotificator->RemoveSender(FLists[k]);
    }
}

void TgxBarImageOptions::ListFreed(TComponent* List) {
  // One list may fill several slots, so the loop does not stop at the first match. The list is
  // already going away, so its links are just detached from it.
  for (Integer k = 0; k < 5; ++k)
    if (FLists[k] == List) {
      FLinks[k]->SetSender(nullptr);
      FLists[k] = nullptr;
    }
}

void TgxBarImageOptions::SetImageList(TgxBarImageListKind Kind, TCustomImageList* Value) {
  TCustomImageList*& slot = FLists[Kind];
  if (slot == Value) return;
  if (slot != nullptr) {
    slot->UnRegisterChanges(FLinks[Kind].get());
    // Another slot may still hold the old list.
    if (std::count(std::begin(FLists), std::end(FLists), slot) == 1) FNotificator->RemoveSender(slot);
  }
  // The count above relies on the slot still holding the old list, so the new value must not be
  // stored earlier.
  slot = Value;
  if (slot != nullptr) {
    slot->RegisterChanges(FLinks[Kind].get());
    FNotificator->AddSender(slot);
  }
  // Registering reports nothing by itself, so the change is announced by hand, also when the slot
  // was set to null.
  FLinks[Kind]->Change();
  // In this combination the glyph size is the width of the large list, see ComputeGlyphSize, so a
  // new list can change it.
  if (Kind == ilkLargeImages && FLargeIcons && FUseLargeImagesForLargeIcons && OnGlyphSizeChanged) OnGlyphSizeChanged();
}

void TgxBarImageOptions::SetImageListBkColor(TColor Value) {
  if (FImageListBkColor == Value) return;
  FImageListBkColor = Value;
  if (OnChanged) OnChanged();
}

void TgxBarImageOptions::SetLargeIcons(bool Value) {
  if (FLargeIcons == Value) return;
  FLargeIcons = Value;
  if (OnGlyphSizeChanged) OnGlyphSizeChanged();
}

void TgxBarImageOptions::SetMakeDisabledImagesFaded(bool Value) {
  if (FMakeDisabledImagesFaded == Value) return;
  FMakeDisabledImagesFaded = Value;
  if (OnChanged) OnChanged();
}

void TgxBarImageOptions::SetUseLargeImagesForLargeIcons(bool Value) {
  if (FUseLargeImagesForLargeIcons == Value) return;
  FUseLargeImagesForLargeIcons = Value;
  if (OnChanged) OnChanged();
}

void TgxBarImageOptions::SetUseLeftBottomPixelAsTransparent(bool Value) {
  if (FUseLeftBottomPixelAsTransparent == Value) return;
  FUseLeftBottomPixelAsTransparent = Value;
  if (OnChanged) OnChanged();
}

bool TgxBarImageOptions::AnyImageListLoading() const {
  return std::any_of(std::begin(FLists), std::end(FLists), [](TCustomImageList* l) { return l && l->IsLoading(); });
}

Integer TgxBarImageOptions::ComputeGlyphSize() const {
  if (!FLargeIcons) return 16;
  // Large icons take the width of the large list when that option is on and a list is set, so a
  // list 24 wide gives 24; otherwise they count as 32.
  if (FUseLargeImagesForLargeIcons && FLists[ilkLargeImages] != nullptr) return FLists[ilkLargeImages]->GetWidth();
  return 32;
}

void TgxBarImageOptions::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TgxBarImageOptions*>(Source);
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  // The lists are shared with the source, not copied. Going through the setters keeps the
  // registrations right and fires callbacks just for values that differ.
  for (TgxBarImageListKind k : {ilkDisabledImages, ilkDisabledLargeImages, ilkHotImages})
    SetImageList(k, other->FLists[k]);
  SetImageListBkColor(other->FImageListBkColor);
  SetImageList(ilkImages, other->FLists[ilkImages]);
  SetImageList(ilkLargeImages, other->FLists[ilkLargeImages]);
  SetLargeIcons(other->FLargeIcons);
  SetMakeDisabledImagesFaded(other->FMakeDisabledImagesFaded);
  // These two are plain fields, so copying them notifies nobody.
  SmoothGlyphs = other->SmoothGlyphs;
  StretchGlyphs = other->StretchGlyphs;
  SetUseLargeImagesForLargeIcons(other->FUseLargeImagesForLargeIcons);
  SetUseLeftBottomPixelAsTransparent(other->FUseLeftBottomPixelAsTransparent);
}
