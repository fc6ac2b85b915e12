// The bar manager's categories, its properties, fonts and update lock.
#include "gxBarManager.h"

#include <algorithm>

#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarPainterInterface.h"
#include "gxBarPainterRegistry.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "Application.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiObjectLinks.h"
#include "uiWindowUtils.h"

// ---------------------------------------------------------------- categories

TgxBarItemVisible TgxBarManager::GetCategoryItemsVisible(Integer Index) const {
  // An index out of range counts as hidden, while a valid category without data of its own counts
  // as fully visible.
  if (Index < 0 || Index >= FCategories->GetCount()) return ivNever;
  const TgxBarCategoryData* data = FCategories->GetData(Index);
  return data ? data->ItemsVisible : ivAlways;
}

void TgxBarManager::SetCategoryItemsVisible(Integer Index, TgxBarItemVisible Value) {
  TgxBarCategoryData* data = FCategories->NeedData(Index);
  if (data == nullptr) return;
  // While loading, the value is only parked in PendingItemsVisible; the items are not touched yet.
  if (IsLoading()) {
    data->PendingItemsVisible = Value;
    return;
  }
  // The old value decides which items follow the category. When it goes from ivAlways to ivNever,
  // an item that was set to ivInCustomizing on its own keeps that setting.
  const TgxBarItemVisible old = data->ItemsVisible;
  data->ItemsVisible = Value;
  if (IsDesigning()) return;
  BeginUpdate();
  TScopeExit end([this] { EndUpdate(); });
  // The empty bars are recorded before any item changes, so that the call at the end can compare
  // them with the state afterwards.
  const std::vector<TgxBar*> emptyBefore =
      FAutoHideEmptyBars ? FToolbars->EmptyToolbars() : std::vector<TgxBar*>();
  std::vector<TgxBarItem*> items = GetItemsByCategory(Index);
  if (Value == ivAlways) std::reverse(items.begin(), items.end());
  for (TgxBarItem* item : items)
    if (item->GetVisible() == old) item->SetVisible(Value);
  if (FAutoHideEmptyBars) FToolbars->HideOrShowEmptyToolbars(emptyBefore, Value == ivNever, Value == ivAlways);
}

bool TgxBarManager::GetCategoryVisible(Integer Index) const {
  // An index out of range is not visible; a category without data is.
  if (Index < 0 || Index >= FCategories->GetCount()) return false;
  const TgxBarCategoryData* data = FCategories->GetData(Index);
  return data ? data->Visible : true;
}

void TgxBarManager::SetCategoryVisible(Integer Index, bool Value) {
  TgxBarCategoryData* data = FCategories->NeedData(Index);
  if (data == nullptr || data->Visible == Value) return;
  data->Visible = Value;
  DesignerModified();
}

// Turns a position among the visible categories into a real index. With categories 0, 1 and 2 and
// 1 hidden, position 1 gives 2, because the counter moves only on visible ones. The result is -1
// when there are too few. While designing, hidden categories are listed too, so the index passes
// through unchanged and unchecked.
Integer TgxBarManager::GetCategoryRealIndex(Integer VisibleIndex) const {
  if (IsDesigning()) return VisibleIndex;
  for (Integer i = 0, n = 0; i < FCategories->GetCount(); ++i)
    if (GetCategoryVisible(i) && n++ == VisibleIndex) return i;
  return -1;
}

std::vector<TgxBarItem*> TgxBarManager::GetItemsByCategory(Integer Index) const {
  std::vector<TgxBarItem*> items;
  if (Index < 0 || Index >= FCategories->GetCount()) return items;
  for (TgxBarItem* item : FItems)
    if (item->GetCategory() == Index) items.push_back(item);
  return items;
}

// While designing, every item of the category is returned. Otherwise an item needs ivAlways and
// some content, or ivInCustomizing during customizing, and must not ask to be hidden in the
// command list.
std::vector<TgxBarItem*> TgxBarManager::GetVisibleItemsByCategory(Integer Index) const {
  std::vector<TgxBarItem*> items = GetItemsByCategory(Index);
  if (IsDesigning()) return items;
  std::erase_if(items, [this](TgxBarItem* item) {
    const bool visible = (item->GetVisible() == ivAlways && item->HasContent()) ||
                         (item->GetVisible() == ivInCustomizing && FIsCustomizing);
    return !visible || item->HideInCommandList();
  });
  return items;
}

void TgxBarManager::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only removal matters here: the component is dropped from whichever of the manager's lists may
  // still point to it. The tests are independent, as one component may sit in several of them.
  if (Operation != opRemove) return;
  if (auto* w = dynamic_cast<TWinControl*>(AComponent)) RemoveDockControl(w);
  if (FPopupMenuLinks) FPopupMenuLinks->ComponentRemoved(AComponent);
  if (auto* item = dynamic_cast<TgxBarItem*>(AComponent)) RemoveItem(item);
  if (auto* group = dynamic_cast<TgxBarGroup*>(AComponent)) RemoveGroup(group);
}

void TgxBarManager::SetName(const String& NewName) {
  const String oldName = GetName();
  // The base class goes first: if it rejects the new name with an exception, no item has been
  // renamed yet.
  TComponent::SetName(NewName);
  if (!IsDesigning() || oldName.empty() || GetOwner() == nullptr || oldName == NewName) return;
  for (Integer i = 0; i < GetOwner()->GetComponentCount(); ++i) {
    TComponent* c = GetOwner()->GetComponent(i);
    if (dynamic_cast<TgxBarItem*>(c) == nullptr) continue;
    const String name = c->GetName();
    // Only names that start with the old manager name, ignoring case, and go on after it are
    // changed. Renaming BarManager1 to MainBar turns BarManager1Button2 into MainBarButton2.
    if (name.size() <= oldName.size() || AnsiCompareText(name.substr(0, oldName.size()), oldName) != 0) continue;
    try {
      c->SetName(NewName + name.substr(oldName.size()));
    } catch (const EComponentError&) {
      // A rename conflict leaves that item's name as it was.
    }
  }
}

// ---------------------------------------------------------------- property setters

void TgxBarManager::SetAutoAlignBars(bool Value) {
  if (FAutoAlignBars == Value) return;
  FAutoAlignBars = Value;
  UpdateBars({.Redraw = true});
}

void TgxBarManager::SetAutoDockColor(bool Value) {
  if (FAutoDockColor == Value) return;
  FAutoDockColor = Value;
  for (TWinControl* d : FDockControls) d->Invalidate();
}

void TgxBarManager::SetAutoHideEmptyBars(bool Value) { FAutoHideEmptyBars = Value; }

void TgxBarManager::SetScaled(bool Value) {
  if (FScaled == Value) return;
  FScaled = Value;
  // With the system font in use its height already comes from the system. Otherwise ReadSystemFont
  // takes over just the height of the menu font and leaves the typeface alone.
  if (FScaled && !FUseSystemFont) ReadSystemFont();
}

void TgxBarManager::SetButtonArrowWidth(Integer Value) {
  // The smallest width accepted is 2; smaller values are ignored without an error.
  if (Value <= 1 || FButtonArrowWidth == Value) return;
  FButtonArrowWidth = Value;
  UpdateBars({.Redraw = true});
}

void TgxBarManager::SetLargeButtonArrowWidth(Integer Value) {
  if (Value < 2 || FLargeButtonArrowWidth == Value) return;
  FLargeButtonArrowWidth = Value;
  UpdateBars({.Redraw = true});
}

TColor TgxBarManager::GetDockColor() const {
  // The automatic colour needs an owner that is a control; with any other owner the stored colour
  // is used.
  if (FAutoDockColor)
    if (auto* owner = dynamic_cast<TControl*>(GetOwner())) return owner->GetColor();
  return FDockColor;
}

void TgxBarManager::SetDockColor(TColor Value) {
  FDockColor = Value;
  // Choosing a colour explicitly ends the automatic one; otherwise GetDockColor would go on
  // returning the owner's colour.
  FAutoDockColor = false;
  for (TWinControl* d : FDockControls) d->Invalidate();
}

void TgxBarManager::SetFlatCloseButton(bool Value) { FFlatCloseButton = Value; }

void TgxBarManager::SetHideFloatingBarsWhenInactive(bool Value) { FHideFloatingBarsWhenInactive = Value; }

void TgxBarManager::SetMenuAnimations(TgxBarMenuAnimations Value) {
  if (FMenuAnimations == Value) return;
  FMenuAnimations = Value;
  DesignerModified();
}

void TgxBarManager::SetMenusShowRecentItemsFirst(bool Value) {
  if (FMenusShowRecentItemsFirst == Value) return;
  FMenusShowRecentItemsFirst = Value;
  DesignerModified();
}

void TgxBarManager::SetMostRecentItemsPercents(Integer Value) {
  // The clamp must come before the cast to Byte: 300 becomes 100, while a bare cast would wrap it
  // to 44. The use count depends on the percentage and is worked out again each time.
  FMostRecentItemsPercents = static_cast<Byte>(std::clamp<Integer>(Value, 0, 100));
  RecalcMostRecentlyUsedUseCount();
}

// Finds the smallest n for which n * rest / 100 reaches 1 in integer division. At 95 percent rest
// is 5 and n is 20; at 0 percent rest is 100 and n is 1. 100 percent is handled first, because
// with a rest of 0 the loop would never end.
void TgxBarManager::RecalcMostRecentlyUsedUseCount() {
  if (FMostRecentItemsPercents == 100) {
    FMostRecentlyUsedUseCount = 0;
    return;
  }
  const Integer rest = 100 - FMostRecentItemsPercents;
  Integer n = 1;
  while (n * rest / 100 <= 0) ++n;
  FMostRecentlyUsedUseCount = n;
}

void TgxBarManager::SetNotDocking(TgxBarDockingStyles Value) {
  if (FNotDocking == Value) return;
  FNotDocking = Value;
  StyleChanged();
}

// Stores the path with a backslash at both ends, the same form that the registry save and load
// use, so normalizing it there again changes nothing.
void TgxBarManager::SetRegistryPath(const String& Value) {
  String path = Value;
  if (!path.empty()) {
    if (path.front() != '\\') path.insert(path.begin(), '\\');
    if (path.back() != '\\') path.push_back('\\');
  }
  FRegistryPath = path;
}

void TgxBarManager::SetShowCloseButton(bool Value) { FShowCloseButton = Value; }

void TgxBarManager::SetShowFullMenusAfterDelay(bool Value) {
  if (FShowFullMenusAfterDelay == Value) return;
  FShowFullMenusAfterDelay = Value;
  DesignerModified();
}

void TgxBarManager::SetShowHelpButton(bool Value) { FShowHelpButton = Value; }

void TgxBarManager::SetShowHint(bool Value) {
  if (FShowHint == Value) return;
  FShowHint = Value;
  DesignerModified();
}

void TgxBarManager::SetShowShortCutInHint(bool Value) {
  if (FShowShortCutInHint == Value) return;
  FShowShortCutInHint = Value;
  DesignerModified();
}

void TgxBarManager::SetStyle(TgxBarManagerStyle Value) {
  // An unchanged style is skipped only once a default painter exists. Without one, even setting
  // the current style runs StyleChanged.
  if (FStyle == Value && FDefaultPainter) return;
  FStyle = Value;
  StyleChanged();
}

void TgxBarManager::SetSunkenBorder(bool Value) {
  if (FSunkenBorder == Value) return;
  FSunkenBorder = Value;
  for (TWinControl* d : FDockControls) d->Invalidate();
}

void TgxBarManager::SetUseSystemFont(bool Value) {
  if (FUseSystemFont == Value) return;
  FUseSystemFont = Value;
  // Switching the option off does not restore an earlier font; the current one stays.
  if (FUseSystemFont) ReadSystemFont();
}

void TgxBarManager::SetWaitForDockingTime(Integer Value) {
  if (Value >= 0) FWaitForDockingTime = Value;
}

// ---------------------------------------------------------------- fonts

void TgxBarManager::ReadSystemFont() {
  NONCLIENTMETRICSA metrics{};
  // Windows reads cbSize to learn which layout of the structure it is given, so it must be set
  // before the call.
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  if (FUseSystemFont) {
    // The flag tells FontChanged that the manager itself changes the font. Without it, FontChanged
    // would take the new handle for a user's choice and switch FUseSystemFont off again.
    FInternalFontChange = true;
    TScopeExit reset([this] { FInternalFontChange = false; });
    FFont->SetHandle(CreateFontIndirectA(&metrics.lfMenuFont));
  } else if (FScaled) {
    FFont->SetHeight(metrics.lfMenuFont.lfHeight);
  }
}

void TgxBarManager::FontChanged(TObject*) {
  // A font change from outside means the user picked a font, so the system font is no longer
  // followed.
  if (!FInternalFontChange) FUseSystemFont = false;
  if (FScaled && !FUseSystemFont) {
    // The handler is detached while the height is set, because the change would otherwise call
    // FontChanged again from within itself. The guard puts it back at the end of this block,
    // before the other fonts are rebuilt.
    auto handler = std::move(FFont->OnChange);
    FFont->OnChange = nullptr;
    TScopeExit reattach([&] { FFont->OnChange = std::move(handler); });
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    FFont->SetHeight(metrics.lfMenuFont.lfHeight);
  }
  UpdateEditFont(FFont.get(), FEditFont.get(), FScaled);
  // The caption font is a GDI handle that the manager owns, so the old one is released before its
  // replacement is created.
  if (FBarCaptionFont) DeleteObject(FBarCaptionFont);
  FBarCaptionFont = CreateBarCaptionFont(FFont.get(), FUseSystemFont);
  UpdateBars({.Redraw = true});
}

// ---------------------------------------------------------------- update lock

void TgxBarManager::LockUpdate(bool ADisableRedraw) {
  // Only the outermost lock acts; nested ones just count. If it turns drawing off here, the unlock
  // that brings the count to zero must ask for redraw, or the dock controls stay frozen.
  if (++FLockUpdateCount == 1) UpdateBars({.Locking = true, .Redraw = ADisableRedraw});
}

void TgxBarManager::UnlockUpdate(bool ARedraw) {
  ZDB_ASSERT(FLockUpdateCount > 0);
  // Repaints without rebuilding the bars, unlike EndUpdateEx, which also rebuilds them. During
  // destruction neither of them touches the bars.
  if (--FLockUpdateCount == 0 && !IsDestroying()) UpdateBars({.Redraw = ARedraw, .SkipRebuild = true});
}

void TgxBarManager::EndUpdateEx(bool AOnlyMarkedBars, bool ARedraw) {
  ZDB_ASSERT(FLockUpdateCount > 0);
  if (--FLockUpdateCount == 0 && !IsDestroying())
    UpdateBars({.OnlyMarked = AOnlyMarkedBars, .Redraw = ARedraw});
}

void TgxBarManager::UpdateBars(const TgxBarsUpdate& Update) {
  // Redraw comes back on whatever a bar raises during the rebuild.
  auto redraw = [&](bool On) {
    if (!Update.Redraw) return;
    for (TWinControl* d : FDockControls)
      if (d->GetVisible() && d->HandleAllocated()) SendMessageA(d->GetHandle(), WM_SETREDRAW, On, 0);
  };
  // Locking only turns drawing off and leaves before the guard below exists, so drawing stays off
  // until a later call with Redraw set.
  if (Update.Locking) {
    redraw(false);
    return;
  }
  // The guard also serves the early return below, so an unlock that skips the rebuild still turns
  // drawing on. WM_SETREDRAW alone does not repaint what changed meanwhile, hence RedrawWindow
  // with frame and children.
  TScopeExit restore([&] {
    redraw(true);
    if (Update.Redraw)
      for (TWinControl* d : FDockControls)
        if (d->GetVisible() && d->HandleAllocated())
          RedrawWindow(d->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  });
  // While a lock is held the rebuild is left out; EndUpdateEx makes up for it when the count
  // reaches zero.
  if (Update.SkipRebuild || IsUpdateLocked()) return;
  if (OnUpdateBarsRebuild) OnUpdateBarsRebuild(this);
  for (TWinControl* d : FDockControls)
    if (d->GetVisible() && d->HandleAllocated()) d->Realign();
}
