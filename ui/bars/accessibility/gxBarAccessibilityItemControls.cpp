// The accessibility objects of item controls.
#include "gxBarAccessibility.h"
#include "gxBarAccessibilityGeometry.h"

#include <map>
#include <utility>
#include <vector>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarCaptionButtons.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarLongMenus.h"
#include "gxBarNavigation.h"
#include "gxBarPainterInterface.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "gxBarViewInfo.h"
#include "Menus.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiObjectLinks.h"

// ---------------------------------------------------------------- item control

TgxBarItemControl* TgxBarItemControlAccessibilityHelper::Control() const {
  // Null once the control is gone. Methods below that call into the bar ask again afterwards,
  // because a pointer fetched earlier may no longer be good.
  return IsOwnerObjectLive() ? static_cast<TgxBarItemControl*>(GetOwnerObject()) : nullptr;
}

TCustomgxBarControlAccessibilityHelper* TgxBarItemControlAccessibilityHelper::ParentObject() {
  // Null as well when the parent has an object of some other class, so callers need just the one
  // check.
  return dynamic_cast<TCustomgxBarControlAccessibilityHelper*>(GetParentHelper());
}

TgxBarManager* TgxBarItemControlAccessibilityHelper::GetOwningManager() {
  TgxBarItemControl* control = Control();
  return control != nullptr && control->GetItemLink() != nullptr ? control->GetItemLink()->Manager() : nullptr;
}

HWND TgxBarItemControlAccessibilityHelper::GetOwnerWindow() {
  TgxBarItemControl* control = Control();
  TCustomgxBarControl* bar = control != nullptr ? control->GetParent() : nullptr;
  // Taking a handle can create the window, and a mere question about state must not do that; a bar
  // without a handle counts as having no window.
  return bar != nullptr && bar->HandleAllocated() ? bar->GetHandle() : nullptr;
}

TuiAccessibilityHelper* TgxBarItemControlAccessibilityHelper::GetParentHelper() {
  TgxBarItemControl* control = Control();
  return control != nullptr ? QueryAccessibilityHelper(control->GetParent()) : nullptr;
}

TRect TgxBarItemControlAccessibilityHelper::GetScreenRect(Integer Index) {
  if (!IsVisible()) return TRect{};
  TgxBarItemControl* control = Control();
  // Both sources are in the parent's client coordinates. The link's rectangle steps in while the
  // control has no view info.
  const TRect bounds = control->GetViewInfo() != nullptr ? control->GetViewInfo()->GetBounds()
                                                         : control->GetItemLink()->GetItemRect();
  return MapClientToScreen(control->GetParent(), bounds);
}

Integer TgxBarItemControlAccessibilityHelper::GetSelectableFlag() {
  return IsVisible() && Control()->AcceptsMouseByState() ? 1 : 0;
}

Integer TgxBarItemControlAccessibilityHelper::GetStateValue(Integer Index) {
  HWND wnd = GetOwnerWindow();
  TCustomgxBarControlAccessibilityHelper* parent = ParentObject();
  // The item counts as visible when its window exists and shows, a parent object answers for it
  // and that parent does not hide its items. A bar that is on the screen but hides its items still
  // yields STATE_SYSTEM_INVISIBLE for each of them.
  return wnd != nullptr && IsWindowVisible(wnd) && parent != nullptr && !parent->AreItemsHidden() ? 0 : STATE_SYSTEM_INVISIBLE;
}

TgxBarAccessibilityHelper* TgxBarItemControlAccessibilityHelper::GetNextObject(Integer Direction) {
  TCustomgxBarControlAccessibilityHelper* parent = ParentObject();
  return parent != nullptr ? parent->GetItemNeighbour(Control(), Direction) : nullptr;
}

bool TgxBarItemControlAccessibilityHelper::TryNavigationKey(Word& Key) {
  TCustomgxBarControlAccessibilityHelper* parent = ParentObject();
  return parent != nullptr && parent->TryNavigationKey(Key);
}

void TgxBarItemControlAccessibilityHelper::TakeSelection(bool ByTab) {
  TgxBarItemControl* control = Control();
  if (control == nullptr || control->GetParent() == nullptr) return;
  // Selecting or entering can destroy the control and let this object go with it; the reference
  // keeps it usable until the method ends.
  TgxBarHelperRef self(this);
  TCustomgxBarControl* bar = control->GetParent();
  // An active bar merely moves its selection, while an inactive one has to be entered, with this
  // control as the starting point.
  if (bar->GetActive())
    bar->SetSelectedItemControl(control);
  else
    bar->EnterBar(control);
  // Fetched again because the calls above may have ended the control.
  control = Control();
  // A control with a window of its own is entered at once when Tab led here, or when the bar's
  // 0x02 flag is clear. With the flag set and ByTab false it is only selected, so other keys can
  // move past it.
  if (control != nullptr && control->HasInnerWindow() && (ByTab || (bar->GetBehaviorFlags() & 0x02) == 0))
    control->ClickPart(false, false);
}

void TgxBarItemControlAccessibilityHelper::ReleaseSelection(TgxBarAccessibilityHelper* Next) {
  TgxBarHelperRef self(this);
  // Read before the base class releases the selection, so the comparison below uses the parent the
  // item had while selected.
  TCustomgxBarControlAccessibilityHelper* parent = ParentObject();
  TgxBarAccessibilityHelper::ReleaseSelection(Next);
  auto* next = dynamic_cast<TgxBarItemControlAccessibilityHelper*>(Next);
  // The next item sits in the same window and sets the selection there itself; clearing it here
  // would undo or flicker that change.
  if (next != nullptr && next->GetParentHelper() == parent) return;
  if (parent != nullptr) parent->ClearItemSelection();
}

String TgxBarItemControlAccessibilityHelper::GetExplicitKeyTip() {
  TgxBarItemControl* control = Control();
  if (control == nullptr || control->GetItemLink() == nullptr || control->GetItemLink()->GetItem() == nullptr)
    return String();
  return control->GetItemLink()->GetItem()->GetKeyTip();
}

String TgxBarItemControlAccessibilityHelper::GetDefaultKeyTip() {
  TgxBarItemControl* control = Control();
  TgxBarItem* item = control != nullptr && control->GetItemLink() != nullptr ? control->GetItemLink()->GetItem() : nullptr;
  if (item == nullptr) return "Y";
  const Word shortCut = item->GetShortCut();
  // Shortcuts made of Ctrl and a letter from A to Z, with no other modifier. Ctrl+B is 0x4042 and
  // its text ends in B, so the key tip is B.
  if (shortCut >= 0x4041 && shortCut <= 0x405A) {
    const String text = ShortCutToText(shortCut);
    if (!text.empty()) return text.substr(text.size() - 1);
  }
  const String caption = control->GetItemLink()->GetCaption();
  // The position counts from 1, hence the minus one below: 2 in "&Open" picks the O. Zero means
  // that the caption has no accelerator.
  const Integer pos = FindAccelChar(caption);
  if (pos > 0) return AnsiUpperCase(caption.substr(static_cast<size_t>(pos) - 1, 1));
  return "Y";
}

void TgxBarItemControlAccessibilityHelper::GetKeyTipInfo(TgxBarKeyTipInfo& Info) {
  TgxBarAccessibilityHelper::GetKeyTipInfo(Info);
  if (Info.Visible) {
    if (TCustomgxBarControlAccessibilityHelper* parent = ParentObject())
      parent->GetItemKeyTipPosition(Control(), Info.BasePoint, Info.VertAlign, Info.HorzAlign);
  } else {
    // The function can outlive this call, so it captures a counted reference instead of a bare
    // this pointer.
    TgxBarHelperRef self(this);
    Info.OnExecute = [self] { static_cast<TgxBarItemControlAccessibilityHelper*>(self.Get())->ExecuteHiddenKeyTip(); };
  }
  Info.Enabled = Control() != nullptr && Control()->IsEnabled();
}

void TgxBarItemControlAccessibilityHelper::ExecuteHiddenKeyTip() {
  // The item's counterpart in the host is found by position. Without a host, a valid index or a
  // child there, nothing runs; falling through to ExecuteKeyTip would act on a control that cannot
  // be seen.
  if (NeedsVisibleHost()) {
    TCustomgxBarControlAccessibilityHelper* parent = ParentObject();
    auto* host = parent != nullptr ? dynamic_cast<TCustomgxBarControlAccessibilityHelper*>(parent->GetHiddenItemsHost())
                                   : nullptr;
    const Integer index = parent != nullptr ? parent->GetChildHelperIndex(this) : -1;
    if (host != nullptr && index >= 0)
      if (auto* other = host->GetBarChild(index)) other->ExecuteKeyTip();
    return;
  }
  ExecuteKeyTip();
}

void TgxBarButtonLikeControlAccessibilityHelper::ExecuteKeyTip() {
  if (OpensDropDownByKeyTip())
    ShowDropDownKeyTips();
  else
    ClickByKeyTip();
}

void TgxBarButtonLikeControlAccessibilityHelper::ClickByKeyTip() {
  TgxBarHelperRef self(this);
  // Leaving the mode can close windows, so the control is looked up after it and not before.
  if (TgxBarNavigationController* c = NavigationController()) c->LeaveKeyboardMode();
  TgxBarItemControl* control = Control();
  if (control == nullptr || control->GetItemLink() == nullptr) return;
  TgxBarItem* item = control->GetItemLink()->GetItem();
  if (item == nullptr) return;
  // The item may go with the click: its old value goes back only while it lives.
  TuiObjectLink* itemLink = AddObjectLink(item);
  const bool saved = item->GetUnclickAfterDoing();
  // Switched off for this one click; the scope exit puts the old value back even when Click
  // throws.
  item->SetUnclickAfterDoing(false);
  TScopeExit restore([&] {
    if (itemLink->Ref != nullptr) item->SetUnclickAfterDoing(saved);
    RemoveObjectLink(itemLink);
  });
  control->Click(false);
}

void TgxBarButtonLikeControlAccessibilityHelper::ShowDropDownKeyTips() {
  TgxBarHelperRef self(this);
  TgxBarNavigationController* c = NavigationController();
  if (c == nullptr) return;
  // The control is selected before its drop-down opens, so the selection is already in place if
  // opening fails.
  c->ChangeSelection(true, this);
  if (!DropDownByKeyTip()) return;
  // The key tips are first given no object at all and then the topmost active bar. If no bar is
  // active, they stay without one.
  c->ShowKeyTips(nullptr, String());
  if (TCustomgxBarControl* active = TopActiveBarControl()) c->ShowKeyTips(QueryAccessibilityHelper(active), String());
}

bool TgxBarButtonControlAccessibilityHelper::OpensDropDownByKeyTip() {
  auto* button = dynamic_cast<TgxBarButtonControl*>(Control());
  TgxBarButton* item = button != nullptr ? button->ButtonItem() : nullptr;
  return item != nullptr && (item->GetButtonStyle() == bsDropDown || item->GetButtonStyle() == bsCheckedDropDown);
}

bool TgxBarButtonLikeControlAccessibilityHelper::EnterDropDown(bool ByMouse) {
  auto* control = dynamic_cast<TgxBarButtonLikeControl*>(Control());
  if (control == nullptr) return false;
  // Button-down mode can run code that frees the control. The link's Ref turns null in that case,
  // and the last line then answers false without touching the control.
  TuiObjectLink* link = AddObjectLink(control);
  control->EnterButtonDownMode(ByMouse);
  const bool alive = link->Ref != nullptr;
  RemoveObjectLink(link);
  return alive && control->IsDroppedDown();
}

bool TgxBarButtonControlAccessibilityHelper::DropDownByKeyTip() { return EnterDropDown(false); }

bool TgxBarSubItemControlAccessibilityHelper::DropDownByKeyTip() { return EnterDropDown(true); }

void TgxBarWinControlAccessibilityHelper::ExecuteKeyTip() {
  TgxBarHelperRef self(this);
  TgxBarNavigationController* c = NavigationController();
  if (c == nullptr) return;
  // The mode is left first, so that the selection made next does not get caught up in leaving it.
  c->LeaveKeyboardMode();
  c->ChangeSelection(true, this);
}
