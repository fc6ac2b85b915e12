// The input side of the bar windows, continued: focus and closing, the start
// of customization drags, and what toolbar windows add.
#include "gxBarInput.h"
#include "gxBarInputStateOf.h"

#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarToolbars.h"
#include "gxBarViewInfo.h"
#include "platform/gui/Application.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "ui/foundation/uiGeometry.h"
#include "ui/foundation/uiObjectLinks.h"

// ---------------------------------------------------------------- focus and closing

void TCustomgxBarControl::FocusOwnerForm() {
  // The form takes the focus only when its window exists and is visible.
  TCustomForm* form = FBarManager != nullptr ? FBarManager->AnyForm() : nullptr;
  if (form != nullptr && form->HandleAllocated() && IsWindowVisible(form->GetHandle())) {
    ::SetFocus(form->GetHandle());
    return;
  }
  // GW_HWNDNEXT gives the window just below this one in the z-order. With none below, SetFocus
  // gets null and no window keeps the keyboard focus.
  if (HandleAllocated()) ::SetFocus(GetWindow(GetHandle(), GW_HWNDNEXT));
}

void TCustomgxBarControl::HandleKillFocus() {
  // Deactivating the bar can move the focus and bring a second call while the first still runs;
  // the state bit turns that one away.
  if (HasState(bcsInKillFocus)) return;
  SetStateBit(bcsInKillFocus, true);
  DoKillFocus();
  // DoKillFocus may destroy the bar, so the bit is cleared only on an object that still exists.
  if (IsBarControlAlive(this)) SetStateBit(bcsInKillFocus, false);
}

void TCustomgxBarControl::DoKillFocus() {
  SetActive(false);
  // Losing the focus passes up the chain, each parent bar handling it in turn. After Escape it
  // stops here, so just this level closes and the parent stays as it is.
  if (IsBarControlAlive(this) && FParentBar != nullptr && !FClosedByEscape) FParentBar->HandleKillFocus();
}

void TCustomgxBarControl::CloseByEscape() {
  // Set before HandleKillFocus, since DoKillFocus reads it to decide whether the parent is told.
  FClosedByEscape = true;
  HandleKillFocus();
}

// ---------------------------------------------------------------- customization

void TCustomgxBarControl::ControlClicked(TgxBarItemControl* AControl, TMouseButton Button, TShiftState Shift) {
  IgxBarDesigner* designer = FBarManager != nullptr ? FBarManager->GetDesigner() : nullptr;
  // A click on no control selects the bar's own design object; a click on a control replaces it
  // with that control's link.
  TObject* selectable = GetDesignObject();
  bool alreadySelected = false;
  if (AControl != nullptr) {
    EnterBar(AControl);
    if (!IsBarControlAlive(this)) return;
    selectable = AControl->GetItemLink();
    // Read before the selection calls below, because the operation chosen at the end depends on
    // the state the click found.
    alreadySelected = designer != nullptr && designer->IsLinkSelected(selectable);
    if (Button == mbLeft) {
      if (GetViewInfo() == nullptr || GetViewInfo()->ItemViewInfoCount() == 0) return;
      if (AControl->CanCustomize()) {
        // This is the control selected before HotSelectControl moves the selection to AControl;
        // its active state is flipped first.
        if (TgxBarItemControl* selected = GetSelectedControl()) {
          if (selected->IsActive)
            selected->Deactivate(true);
          else
            selected->Activate(true, true);
          if (FBarManager != nullptr) FBarManager->SetSelectedItem(selected);
        }
        HotSelectControl(AControl);
        if (!IsBarControlAlive(this)) return;
      }
    } else if (Button == mbRight) {
      if (TgxBarItemControl* selected = GetSelectedControl()) {
        selected->Deactivate(true);
        if (selected == AControl && FBarManager != nullptr) FBarManager->SetSelectedItem(selected);
      }
      SetSelectedItemControl(AControl);
      if (!IsBarControlAlive(this)) return;
    }
  }
  // The operation code follows from button, keys and earlier state. A right click on a selected
  // link passes 0. Shift+left without Ctrl passes 1 for a selected link and 0 for another.
  // Everything else passes 2, such as a plain left click or a right click on an unselected link.
  Integer operation = 2;
  if (Button == mbRight && alreadySelected)
    operation = 0;
  else if (Button == mbLeft && Shift.Contains(ssShift) && !Shift.Contains(ssCtrl))
    operation = alreadySelected ? 1 : 0;
  if (FBarManager != nullptr && selectable != nullptr)
    FBarManager->GetInputServices().SelectDesignObject(selectable, operation);
}

void TCustomgxBarControl::StartItemDrag(const TPoint& P, bool) {
  TgxBarItemControl* control = DesignSelectedControl();
  if (control == nullptr || !control->CanCustomize() || !HandleAllocated()) return;
  TgxBarInputState& state = InputStateOf(FBarManager);
  // This only prepares a drag: the start point, the item and its link are stored and the drag is
  // marked pending. The capture keeps mouse moves coming to this window after the pointer has left
  // it.
  FDragPoint = P;
  state.DragItem = control->GetItemLink()->GetItem();
  state.DragLink = control->GetItemLink();
  FDragPending = true;
  SetCapture(GetHandle());
}

void TCustomgxBarControl::ShowContextPopup(TgxBarItemControl*) {
  if (FBarManager == nullptr) return;
  TgxBarItemControl* selected = DesignSelectedControl();
  // At design time the popup also opens with nothing selected, and then gets a null link.
  if (selected == nullptr && !FBarManager->IsDesigning()) return;
  FBarManager->GetInputServices().ShowCustomizingPopup(this, selected != nullptr ? selected->GetItemLink() : nullptr);
}

// ---------------------------------------------------------------- toolbar windows

void TgxBarControl::EnterBar(TgxBarItemControl* AControl) {
  if (HandleAllocated()) {
    POINT p;
    GetCursorPos(&p);
    auto* under = dynamic_cast<TCustomgxBarControl*>(FindProgramControl(WindowFromPoint(p)));
    // Another bar under the pointer is told that the mouse left it before this one takes over.
    if (under != nullptr && under != this) under->MouseLeft();
  }
  if (!IsBarControlAlive(this)) return;
  // WM_CANCELMODE ends modal states such as menu tracking or a mouse capture. It is sent, not
  // posted, so its handlers run here and may destroy the bar, hence the check that follows.
  if (Screen != nullptr && Screen->GetActiveForm() != nullptr && Screen->GetActiveForm()->HandleAllocated())
    SendMessageA(Screen->GetActiveForm()->GetHandle(), WM_CANCELMODE, 0, 0);
  if (!IsBarControlAlive(this)) return;
  // Only the first entry records the focus. Entering again before LeaveBar keeps the original
  // window, which is the one to return to.
  if (FFocusBeforeEntry == nullptr) FFocusBeforeEntry = GetFocus();
  // The form the bar belongs to comes up under it, without activation.
  if (!IsCustomizing() && FBarManager != nullptr && !(IsPopup() && GetParentBar() != nullptr)) {
    TCustomForm* form = GetDockControl() != nullptr ? GetOwnerForm(GetDockControl(), 1) : FBarManager->MainOrMDIChildForm();
    if (form != nullptr && form->HandleAllocated())
      SetWindowPos(form->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Entered without a control, the bar starts at its first selectable link; AControl stays null if
  // there is none.
  if (AControl == nullptr && GetItemLinks() != nullptr) {
    TgxBarItemLink* first = GetItemLinks()->FirstSelectableLink();
    AControl = first != nullptr ? first->GetControl() : nullptr;
  }
  TCustomgxBarControl::EnterBar(AControl);
  if (!IsBarControlAlive(this) || FBarManager == nullptr) return;
  TgxBarInputState& state = FBarManager->GetInputState();
  // Without this test a repeated entry would store the bar as its own predecessor, and LeaveBar
  // would name it as focused again.
  if (state.FocusedBarControl != this) {
    FPreviousFocusedBar = state.FocusedBarControl;
    state.FocusedBarControl = this;
  }
}

void TgxBarControl::LeaveBar() {
  if (FBarManager != nullptr) {
    TgxBarInputState& state = FBarManager->GetInputState();
    // Bars nest: if B was entered from A, leaving B makes A the focused bar again, unless A has
    // been destroyed meanwhile.
    state.FocusedBarControl = IsBarControlAlive(FPreviousFocusedBar) ? FPreviousFocusedBar : nullptr;
  }
  FPreviousFocusedBar = nullptr;
  TCustomgxBarControl::LeaveBar();
  if (!IsBarControlAlive(this)) return;
  RepostCursorPosition();
  // The field is emptied before SetFocus, so that whatever the focus change sets off finds no old
  // window here and the next entry records a fresh one.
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
    // An active bar handles the press through CloseUp. With behaviour bit 0x20 it must also hold
    // the focus itself; otherwise it is entered anew.
    if (GetActive() && ((GetBehaviorFlags() & 0x20) == 0 || GetFocus() == GetHandle()))
      AControl->CloseUp(AControl == GetSelectedControl(), handled);
    else
      EnterBar(AControl);
    if (!IsBarControlAlive(this) || handled) return;
    if (GetActive() && !AControl->HasInnerWindow()) FPressedFlag = true;
    // Asked again here, since CloseUp or EnterBar may have changed the selection.
    TgxBarItemControl* selected = GetSelectedControl();
    if (selected != nullptr && selected->NeedsMouseCapture() && HandleAllocated()) {
      FClickedControl = selected;
      SetCapture(GetHandle());
      selected->Repaint();
    }
  } else if (GetActive()) {
    SetActive(false);
    if (!IsBarControlAlive(this)) return;
  }
  TCustomgxBarControl::PressItemControl(AControl);
}

void TgxBarControl::SetActiveState(bool Value) {
  if (!Value) {
    if (IsCustomizing()) HotSelectControl(nullptr);
    TgxBarItemControl* selected = GetSelectedControl();
    // An open drop-down is closed first, while the bar still counts as active.
    if (GetActive() && selected != nullptr && selected->IsButtonLike() && selected->IsDroppedDown())
      selected->Deactivate(true);
    if (!IsBarControlAlive(this)) return;
    FPressedFlag = false;
    // While customizing, this early call is skipped and only the one after the base call runs.
    if (!IsCustomizing()) LeaveIfFocused();
    if (!IsBarControlAlive(this)) return;
  }
  TCustomgxBarControl::SetActiveState(Value);
  if (IsBarControlAlive(this) && !Value) LeaveIfFocused();
}

void TgxBarControl::SetSelectedItemControl(TgxBarItemControl* AControl) {
  TgxBarItemControl* old = GetSelectedControl();
  TCustomgxBarControl::SetSelectedItemControl(AControl);
  // The base class may end with another selection than the one asked for, so only a control that
  // has newly become the selected one is opened or activated.
  if (!IsBarControlAlive(this) || AControl == nullptr || AControl == old || GetSelectedControl() != AControl) return;
  if (AControl->IsActive || IsCustomizing()) return;
  if (AControl->HasSubMenu())
    AControl->DoDropDown(false, false);
  else
    AControl->Activate(true, false);
}

void TgxBarControl::DoKillFocus() {
  // The bar is left before the base class deactivates it and passes the loss on to the parent.
  LeaveIfFocused();
  if (IsBarControlAlive(this)) TCustomgxBarControl::DoKillFocus();
}

void TgxBarControl::ControlClicked(TgxBarItemControl* AControl, TMouseButton Button, TShiftState Shift) {
  // A click beside the controls deactivates the bar first; the base class then selects
  // GetDesignObject, here FBar.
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
