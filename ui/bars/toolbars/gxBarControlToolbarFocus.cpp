// The input side of a toolbar's window: entering and leaving it, its
// selection and focus, and Tab on to the next toolbar.
#include "gxBarControlToolbar.h"

#include "gxBarDockSites.h"
#include "gxBarInput.h"
#include "gxBarInputStateOf.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "platform/rtl/ScopeExit.h"

// Carries a toolbar through the time it owns the input. EnterBar remembers the window that had the
// focus and the bar that was focused before, and LeaveBar hands both back. Pressing an item enters
// the bar or works on the item already open in it, while deactivation and loss of the window focus
// go through LeaveIfFocused. The search for the next toolbar leaves this bar before it enters the
// other one. Calls into items and other windows can destroy this control, so IsBarControlAlive is
// asked after them, before members are used again.
void TgxBarControl::EnterBar(TgxBarItemControl* AControl) {
  if (HandleAllocated()) {
    POINT p;
    GetCursorPos(&p);
    auto* under = dynamic_cast<TCustomgxBarControl*>(FindProgramControl(WindowFromPoint(p)));
    if (under != nullptr && under != this) under->MouseLeft();
  }
  if (!IsBarControlAlive(this)) return;
  if (Screen != nullptr && Screen->GetActiveForm() != nullptr && Screen->GetActiveForm()->HandleAllocated())
    SendMessageA(Screen->GetActiveForm()->GetHandle(), WM_CANCELMODE, 0, 0);
  if (!IsBarControlAlive(this)) return;
  // Recorded on the first entry only. On a repeated EnterBar the focus may already be on the bar,
  // and LeaveBar would then have no outside window to return to.
  if (FFocusBeforeEntry == nullptr) FFocusBeforeEntry = GetFocus();
  // The form the bar belongs to comes up under it, without activation.
  if (!IsCustomizing() && FBarManager != nullptr && !(IsPopup() && GetParentBar() != nullptr)) {
    TCustomForm* form = GetDockControl() != nullptr ? GetOwnerForm(GetDockControl(), 1) : FBarManager->MainOrMDIChildForm();
    if (form != nullptr && form->HandleAllocated())
      SetWindowPos(form->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (AControl == nullptr && GetItemLinks() != nullptr) {
    TgxBarItemLink* first = GetItemLinks()->FirstSelectableLink();
    AControl = first != nullptr ? first->GetControl() : nullptr;
  }
  TCustomgxBarControl::EnterBar(AControl);
  if (!IsBarControlAlive(this) || FBarManager == nullptr) return;
  TgxBarInputState& state = FBarManager->GetInputState();
  // If this bar is already the focused one, saving it again would make it its own predecessor, and
  // LeaveBar would restore the very bar being left.
  if (state.FocusedBarControl != this) {
    FPreviousFocusedBar = state.FocusedBarControl;
    state.FocusedBarControl = this;
  }
}

void TgxBarControl::LeaveBar() {
  if (FBarManager != nullptr) {
    TgxBarInputState& state = FBarManager->GetInputState();
    // The earlier bar may be gone by now, so its pointer is checked before it becomes the focused
    // bar again.
    state.FocusedBarControl = IsBarControlAlive(FPreviousFocusedBar) ? FPreviousFocusedBar : nullptr;
  }
  FPreviousFocusedBar = nullptr;
  TCustomgxBarControl::LeaveBar();
  if (!IsBarControlAlive(this)) return;
  RepostCursorPosition();
  // Copied and cleared before SetFocus, whose messages can lead back into this control. The focus
  // returns only to a window that still exists and is visible, and only while the application is
  // active.
  HWND focus = FFocusBeforeEntry;
  FFocusBeforeEntry = nullptr;
  if (focus != nullptr && IsWindow(focus) && IsWindowVisible(focus) && IsAppActiveNow()) ::SetFocus(focus);
}

void TgxBarControl::HandleKeyChar(Word Key) {
  if (Key == VK_ESCAPE) {
    CloseByEscape();
    return;
  }
  TCustomgxBarControl::HandleKeyChar(Key);
}

void TgxBarControl::PressItemControl(TgxBarItemControl* AControl) {
  if (AControl != nullptr && AControl->IsEnabled() && AControl->AcceptsMouseInput()) {
    bool handled = false;
    // On an active bar a press may close the item, and CloseUp is told whether the item is the
    // selected one. With bit 0x20 set, being active is not enough: the window must hold the focus
    // too, or the bar is entered instead.
    if (GetActive() && ((GetBehaviorFlags() & 0x20) == 0 || GetFocus() == GetHandle()))
      AControl->CloseUp(AControl == GetSelectedControl(), handled);
    else
      EnterBar(AControl);
    if (!IsBarControlAlive(this) || handled) return;
    if (GetActive() && !AControl->HasInnerWindow()) FPressedFlag = true;
    // Read afresh, because entering the bar or closing an item up may have changed the selection.
    TgxBarItemControl* selected = GetSelectedControl();
    if (selected != nullptr && selected->NeedsMouseCapture() && HandleAllocated()) {
      FClickedControl = selected;
      SetCapture(GetHandle());
      selected->Repaint();
    }
  } else if (GetActive()) {
    // A press beside the items, or on one that is disabled or takes no mouse input, ends the bar's
    // active state.
    SetActive(false);
    if (!IsBarControlAlive(this)) return;
  }
  TCustomgxBarControl::PressItemControl(AControl);
}

void TgxBarControl::SetActiveState(bool Value) {
  if (!Value) {
    if (IsCustomizing()) HotSelectControl(nullptr);
    TgxBarItemControl* selected = GetSelectedControl();
    if (GetActive() && selected != nullptr && selected->IsButtonLike() && selected->IsDroppedDown())
      selected->Deactivate(true);
    if (!IsBarControlAlive(this)) return;
    FPressedFlag = false;
    if (!IsCustomizing()) LeaveIfFocused();
    if (!IsBarControlAlive(this)) return;
  }
  TCustomgxBarControl::SetActiveState(Value);
  // This second call also covers customizing, where the one before the base call is skipped.
  if (IsBarControlAlive(this) && !Value) LeaveIfFocused();
}

void TgxBarControl::SetSelectedItemControl(TgxBarItemControl* AControl) {
  TgxBarItemControl* old = GetSelectedControl();
  TCustomgxBarControl::SetSelectedItemControl(AControl);
  // The base call may leave another item selected, so only an item that is newly and really
  // selected goes on to be opened.
  if (!IsBarControlAlive(this) || AControl == nullptr || AControl == old || GetSelectedControl() != AControl) return;
  if (AControl->IsActive || IsCustomizing()) return;
  if (AControl->HasSubMenu())
    AControl->DoDropDown(false, false);
  else
    AControl->Activate(true, false);
}

void TgxBarControl::DoKillFocus() {
  LeaveIfFocused();
  if (IsBarControlAlive(this)) TCustomgxBarControl::DoKillFocus();
}

void TgxBarControl::ControlClicked(TgxBarItemControl* AControl, TMouseButton Button, TShiftState Shift) {
  if (AControl == nullptr) SetActive(false);
  if (IsBarControlAlive(this)) TCustomgxBarControl::ControlClicked(AControl, Button, Shift);
}

void TgxBarControl::ShowContextPopup(TgxBarItemControl* AControl) {
  if (IsCustomizing()) {
    TCustomgxBarControl::ShowContextPopup(AControl);
    return;
  }
  if (FBarManager != nullptr) FBarManager->GetInputServices().ShowToolbarsPopup(this, GetPainter());
}

TObject* TgxBarControl::GetDesignObject() { return FBar; }

// Steps from bar to bar until one has a window and a selectable link with a control. Arriving back
// at the starting bar ends the search with nothing changed.
void TgxBarControl::EnterNextToolbar(bool Forward) {
  if (GetBar() == nullptr || GetBars() == nullptr) return;
  TgxBar* start = GetBar();
  TgxBarManager* manager = GetBars()->GetBarManager();
  // The managers in the unit's order; past either end the search wraps.
  auto managerIndex = [](TgxBarManager* m) {
    for (Integer i = 0; i < GetBarManagerCount(); ++i)
      if (::GetBarManager(i) == m) return i;
    return -1;
  };
  auto barCount = [](TgxBarManager* m) { return m->GetBars() != nullptr ? m->GetBars()->GetCount() : 0; };
  Integer mi = managerIndex(manager);
  Integer bi = start->GetIndex();
  const Integer step = Forward ? 1 : -1;
  const Integer managers = GetBarManagerCount();
  if (mi < 0 || managers == 0) return;
  for (;;) {
    // Forward from the last of 3 bars, bi becomes 3 and is out of range, so the search goes on at
    // bar 0 of the next manager with bars; backward it goes on at that manager's last bar.
    bi += step;
    if (bi < 0 || bi >= barCount(::GetBarManager(mi))) {
      // The next manager that has bars at all.
      Integer k = 0;
      do {
        // Adding managers keeps the index from going negative: backward from 0 with 3 managers, -1
        // % 3 is -1, and (-1 + 3) % 3 is 2.
        mi = ((mi + step) % managers + managers) % managers;
      } while (barCount(::GetBarManager(mi)) == 0 && ++k < managers);
      bi = Forward ? 0 : barCount(::GetBarManager(mi)) - 1;
    }
    TgxBar* bar = ::GetBarManager(mi)->GetBars()->GetBar(bi);
    if (bar == start) return;
    TgxBarControl* control = bar->GetControl();
    if (control == nullptr || control->GetItemLinks() == nullptr) continue;
    TgxBarItemLink* first = control->GetItemLinks()->FirstSelectableLink();
    if (first == nullptr || first->GetControl() == nullptr) continue;
    LeaveIfFocused();
    if (IsBarControlAlive(control)) control->EnterBar(first->GetControl());
    return;
  }
}
