// The input side of the bar windows, continued: focus and closing and the
// start of customization drags.
#include "gxBarInput.h"
#include "gxBarInputStateOf.h"

#include "gxBarControl.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarViewInfo.h"
#include "Application.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "uiGeometry.h"
#include "uiObjectLinks.h"

// ---------------------------------------------------------------- focus and closing

void TCustomgxBarControl::FocusOwnerForm() {
  // The form gets the focus only while its window exists and is visible. Otherwise focus goes to
  // the window just below this bar in the z-order.
  TCustomForm* form = FBarManager != nullptr ? FBarManager->AnyForm() : nullptr;
  if (form != nullptr && form->HandleAllocated() && IsWindowVisible(form->GetHandle())) {
    ::SetFocus(form->GetHandle());
    return;
  }
  if (HandleAllocated()) ::SetFocus(GetWindow(GetHandle(), GW_HWNDNEXT));
}

void TCustomgxBarControl::HandleKillFocus() {
  // A nested call made while the first one is still running returns here, so one loss of focus is
  // worked through once per bar.
  if (HasState(bcsInKillFocus)) return;
  SetStateBit(bcsInKillFocus, true);
  DoKillFocus();
  // DoKillFocus can free the bar, so the bit is cleared only on a bar that still exists.
  if (IsBarControlAlive(this)) SetStateBit(bcsInKillFocus, false);
}

void TCustomgxBarControl::DoKillFocus() {
  SetActive(false);
  // The loss climbs the chain of parents, closing each level in turn. Escape stops the climb, so
  // the parent bar stays open.
  if (IsBarControlAlive(this) && FParentBar != nullptr && !FClosedByEscape) FParentBar->HandleKillFocus();
}

void TCustomgxBarControl::CloseByEscape() {
  // Must be set before HandleKillFocus, because DoKillFocus reads it to decide whether the parent
  // closes too.
  FClosedByEscape = true;
  HandleKillFocus();
}

// ---------------------------------------------------------------- customization

void TCustomgxBarControl::ControlClicked(TgxBarItemControl* AControl, TMouseButton Button, TShiftState Shift) {
  IgxBarDesigner* designer = FBarManager != nullptr ? FBarManager->GetDesigner() : nullptr;
  TObject* selectable = GetDesignObject();
  bool alreadySelected = false;
  if (AControl != nullptr) {
    EnterBar(AControl);
    if (!IsBarControlAlive(this)) return;
    selectable = AControl->GetItemLink();
    alreadySelected = designer != nullptr && designer->IsLinkSelected(selectable);
    if (Button == mbLeft) {
      if (GetViewInfo() == nullptr || GetViewInfo()->ItemViewInfoCount() == 0) return;
      if (AControl->CanCustomize()) {
        // EnterBar has already tried to select AControl, so this toggles the current selection: an
        // active control is closed, an inactive one opened.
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
  // A right click on a selected object gives 0. A left click with Shift but without Ctrl gives 1
  // for a selected object and 0 for another. Other clicks give 2, so a plain left click does so
  // whatever was selected.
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
  // This only arms the drag. MouseMove starts it once the pointer leaves a small rectangle around
  // FDragPoint, and losing the capture before that disarms it.
  FDragPoint = P;
  state.DragItem = control->GetItemLink()->GetItem();
  state.DragLink = control->GetItemLink();
  FDragPending = true;
  SetCapture(GetHandle());
}

void TCustomgxBarControl::ShowContextPopup(TgxBarItemControl*) {
  if (FBarManager == nullptr) return;
  TgxBarItemControl* selected = DesignSelectedControl();
  // Without a selected control on this bar the popup opens only while designing, and then with a
  // null link.
  if (selected == nullptr && !FBarManager->IsDesigning()) return;
  FBarManager->GetInputServices().ShowCustomizingPopup(this, selected != nullptr ? selected->GetItemLink() : nullptr);
}
