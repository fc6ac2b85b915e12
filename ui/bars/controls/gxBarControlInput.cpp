// The input side of the bar windows: hot tracking, presses and clicks,
// keyboard navigation, the selection and the chain of active bars, focus
// loss and the start of customization drags.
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

// Top of the stack of active bars, linked through FPreviousActive. SetActiveState pushes bars onto
// it and takes them out; null means that no bar is active.
extern TCustomgxBarControl* gTopActiveBarControl;

namespace {

// Set when the first bar enters an empty active chain. Bars that join later leave it unchanged.
bool gActivatedWhileCustomizing = false;
TCustomgxBarControl* gNavigationBarControl = nullptr;
// In FLastMousePos this value means that the mouse has not yet been seen over the bar. MouseLeft
// stores it, and MouseDown and MouseMove take it as the sign to run HotTrackAt first.
const TPoint kInvalidPoint{-1, -1};

bool IsInvalid(const TPoint& P) { return P.X == kInvalidPoint.X && P.Y == kInvalidPoint.Y; }

// The right and bottom edges are outside: with Left 0 and Right 10, X may be 0 to 9.
bool PointIn(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

void HideHintOf(TgxBarManager* Manager) {
  if (Manager != nullptr) Manager->GetInputServices().HideHint();
}

// Raised for the duration of a selection change between two controls.
class TFocusedItemChangeLock {
 public:
  // The state holds a counter, so locks may nest. With On false the object does nothing, which
  // lets callers create it unconditionally.
  TFocusedItemChangeLock(TgxBarManager* Manager, bool On) : FManager(Manager), FOn(On) {
    if (FOn) ++InputStateOf(FManager).FocusedItemChangeLock;
  }
  ~TFocusedItemChangeLock() { Release(); }
  // May be called before the end of the scope. Clearing FOn keeps the destructor from lowering the
  // counter a second time.
  void Release() {
    if (FOn) --InputStateOf(FManager).FocusedItemChangeLock;
    FOn = false;
  }

 private:
  TgxBarManager* FManager;
  bool FOn;
};

// The printable characters other than space that an accelerator may be.
bool IsAcceleratorKey(Word Key) {
  // The top bit of the result marks a dead key and 0 means no character. Control characters and
  // space fail the comparison, and 0x7F is the delete character.
  const UINT ch = MapVirtualKeyA(Key, MAPVK_VK_TO_CHAR);
  return (ch & 0x80000000u) == 0 && ch > ' ' && ch != 0x7F;
}

}  // namespace

TgxBarInputState& InputStateOf(TgxBarManager* Manager) {
  // Bars without a manager share this one state, so callers can use the reference without a null
  // check, but what one such bar writes another one reads.
  static TgxBarInputState none;
  return Manager != nullptr ? Manager->GetInputState() : none;
}

bool ActivatedWhileCustomizing() { return gActivatedWhileCustomizing; }

TCustomgxBarControl* NavigationBarControl() { return gNavigationBarControl; }
void SetNavigationBarControl(TCustomgxBarControl* Value) { gNavigationBarControl = Value; }

// Exchanges the two axes so that vertical bars can use the horizontal navigation code. Applying it
// twice gives the original key back.
Word TurnArrowKey(Word Key) {
  switch (Key) {
    case VK_LEFT: return VK_UP;
    case VK_UP: return VK_LEFT;
    case VK_RIGHT: return VK_DOWN;
    case VK_DOWN: return VK_RIGHT;
    default: return Key;
  }
}

// ---------------------------------------------------------------- state kept elsewhere

void TCustomgxBarControl::ForgetInputState() {
  StopMouseTracking(&FTrackingCaller);
  if (gNavigationBarControl == this) gNavigationBarControl = nullptr;
  // A bar may outlive its manager (both owned by a form).
  bool managerAlive = false;
  // Only the pointer value is compared with the live managers. FBarManager must not be
  // dereferenced until it has been found among them.
  for (Integer i = 0; i < GetBarManagerCount() && !managerAlive; ++i) managerAlive = ::GetBarManager(i) == FBarManager;
  if (!managerAlive || FBarManager->IsDestroying()) return;
  TgxBarInputState& state = FBarManager->GetInputState();
  if (state.MouseTrackingBarControl == this) state.MouseTrackingBarControl = nullptr;
  if (state.FocusedBarControl == this) state.FocusedBarControl = nullptr;
  if (FBarManager->LastAcceleratorsMenu == this) FBarManager->LastAcceleratorsMenu = nullptr;
  TgxBarItemControl* selected = FBarManager->SelectedItem();
  // The manager has one selected item for its bars, so it is cleared only when it sits on this
  // bar.
  if (selected != nullptr && selected->GetParent() == this) FBarManager->SetSelectedItem(nullptr);
}

// Narrows the manager's selection to this bar: the control must have this bar as parent, still be
// linked here, and its link must belong to the same manager. Otherwise the result is null.
TgxBarItemControl* TCustomgxBarControl::DesignSelectedControl() {
  if (FBarManager == nullptr) return nullptr;
  TgxBarItemControl* control = FBarManager->SelectedItem();
  if (control == nullptr || control->GetParent() != this || !HasLinkWithControl(control)) return nullptr;
  return control->GetItemLink()->Manager() == FBarManager ? control : nullptr;
}

bool TCustomgxBarControl::IsFocusedBarControl() {
  return FBarManager != nullptr && FBarManager->GetInputState().FocusedBarControl == this;
}

void TCustomgxBarControl::LeaveIfFocused() {
  if (IsFocusedBarControl()) LeaveBar();
}

// ---------------------------------------------------------------- mouse

bool TCustomgxBarControl::IsMouseOutside(bool UnmovedCounts) {
  // A customizing, hidden or windowless bar counts as one the mouse is outside of, which turns hot
  // tracking off for it.
  if (IsCustomizing() || !HandleAllocated() || !IsWindowVisible(GetHandle())) return true;
  POINT c;
  GetCursorPos(&c);
  // With UnmovedCounts, a cursor still at the last recorded screen position is reported as outside
  // too, so repeated move messages without real movement are ignored.
  if (UnmovedCounts && c.x == FLastMousePos.X && c.y == FLastMousePos.Y) return true;
  RECT w;
  GetWindowRect(GetHandle(), &w);
  return !PtInRect(&w, c);
}

void TCustomgxBarControl::TrackMousePosition(TShiftState, Integer, Integer) {
  // The first test is true for an unmoved cursor as well as for one outside. The second singles
  // out the real departure, and only that ends the tracking.
  if (IsMouseOutside(true)) {
    if (IsMouseOutside(false)) MouseLeft();
    return;
  }
  POINT c;
  GetCursorPos(&c);
  FLastMousePos = TPoint{c.x, c.y};
}

void TCustomgxBarControl::MouseLeft() {
  // The position is reset even if the rest is skipped, so the next move or press counts as a fresh
  // entry.
  FLastMousePos = kInvalidPoint;
  if (FBarManager == nullptr) return;
  TgxBarInputState& state = FBarManager->GetInputState();
  if (state.MouseTrackingBarControl != this || IgnoresMouseLeave()) return;
  // The tracker, when it told us, ends itself.
  state.MouseTrackingBarControl = nullptr;
  DoMouseLeave();
}

void TCustomgxBarControl::HotTrackAt(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl) {
  if (FBarManager != nullptr) {
    TgxBarInputState& state = FBarManager->GetInputState();
    if (state.MouseTrackingBarControl != this) {
      TCustomgxBarControl* previous = state.MouseTrackingBarControl;
      // The former bar is told to leave before this one takes over. Its handlers can free bars,
      // hence the check that follows.
      if (previous != nullptr && IsBarControlAlive(previous)) previous->MouseLeft();
      if (!IsBarControlAlive(this)) return;
      state.MouseTrackingBarControl = this;
      // The tracker takes the window in client coordinates.
      if (HandleAllocated()) {
        // Subtracting the offset moves the origin to the client area. With an offset of (3, 20), a
        // window rectangle 0, 0, 200, 50 becomes -3, -20, 197, 30.
        const TPoint offset = ClientOffset();
        StartMouseTracking(this, RectOffset(WindowRectAtZero(), -offset.X, -offset.Y), &FTrackingCaller);
      }
    }
  }
  TrackLink(AControl != nullptr ? AControl->GetItemLink() : nullptr, P, Shift);
  SetViewState(1);
}

void TCustomgxBarControl::TrackLink(TgxBarItemLink* ALink, const TPoint& P, TShiftState Shift) {
  // A link taken out of the collection meanwhile is no longer tracked.
  if (FTrackedLink != nullptr && (FItemLinks == nullptr || FItemLinks->IndexOf(FTrackedLink) < 0))
    FTrackedLink = nullptr;
  // The old control gets its leave before the new one gets its enter. A move within the same link
  // skips both and reaches only the MouseMove below.
  if (ALink != FTrackedLink) {
    if (FTrackedLink != nullptr && FTrackedLink->GetControl() != nullptr) FTrackedLink->GetControl()->MouseLeave();
    FTrackedLink = ALink;
    if (ALink != nullptr && ALink->GetControl() != nullptr) ALink->GetControl()->MouseEnter(Shift, P.X, P.Y);
  }
  if (ALink != nullptr && ALink->GetControl() != nullptr) ALink->GetControl()->MouseMove(Shift, P.X, P.Y);
}

void TCustomgxBarControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (!IsBarControlAlive(this) || IsDestroyingBar()) return;
  const TPoint p{X, Y};
  TgxBarItemControl* control = ItemControlAt(p);
  // A press can arrive with no move before it, so the entry is made up for here. The control is
  // looked up again afterwards because hot tracking can change what lies under the point.
  if (IsInvalid(FLastMousePos) && !IsCustomizing()) {
    HotTrackAt(Shift, p, control);
    if (!IsBarControlAlive(this)) return;
    control = ItemControlAt(p);
  }
  // Only the control that is already selected can take a double click. On another control the
  // second click goes on as an ordinary press.
  if (Shift.Contains(ssDouble) && control != nullptr && control == GetSelectedControl() &&
      control->HandlesDoubleClick()) {
    DoubleClickControl(control);
    return;
  }
  // A double click that nobody handles is a press.
  switch (FCurrentMessage.Msg) {
    case WM_LBUTTONDBLCLK: FCurrentMessage.Msg = WM_LBUTTONDOWN; break;
    case WM_RBUTTONDBLCLK: FCurrentMessage.Msg = WM_RBUTTONDOWN; break;
    case WM_MBUTTONDBLCLK: FCurrentMessage.Msg = WM_MBUTTONDOWN; break;
    default: break;
  }
  DoMouseDown(Button, Shift, PointIn(GetClientRect(), p), control, p);
}

void TCustomgxBarControl::DoubleClickControl(TgxBarItemControl* AControl) {
  IgxBarDesigner* designer = FBarManager != nullptr ? FBarManager->GetDesigner() : nullptr;
  if (FBarManager != nullptr && FBarManager->IsDesigning()) {
    if (designer != nullptr && AControl->GetItemLink()->GetItem() != nullptr)
      designer->SelectComponent(AControl->GetItemLink()->GetItem());
    return;
  }
  if (!AControl->HasSubMenu()) {
    AControl->DoubleClick();
    return;
  }
  // A shortened menu open below shows all its items.
  if (FChildBar != nullptr && FChildBar->HasMark()) FChildBar->SetMarkState(2);
}

void TCustomgxBarControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!IsBarControlAlive(this) || IsDestroyingBar()) return;
  const TPoint p{X, Y};
  if (FDragPending) {
    const Integer cx = GetSystemMetrics(SM_CXDRAG), cy = GetSystemMetrics(SM_CYDRAG);
    // The rectangle is centred on the press point. With a width of 4 and a press at X 100 it
    // covers 98 to 101, so reaching 102 starts the drag.
    const TRect drag{FDragPoint.X - cx / 2, FDragPoint.Y - cy / 2, FDragPoint.X + cx / 2, FDragPoint.Y + cy / 2};
    if (!PointIn(drag, p)) {
      // Must come before ReleaseCapture. That call sends WM_CAPTURECHANGED at once, and its
      // handler would clear DragItem and DragLink, which are needed below, if the drag were still
      // pending.
      FDragPending = false;
      ReleaseCapture();
      TgxBarInputState& state = InputStateOf(FBarManager);
      TgxBarItemLink* link = state.DragLink;
      if (link != nullptr && link->GetControl() != nullptr) link->GetControl()->Deactivate(true);
      if (state.DragItem != nullptr && FBarManager != nullptr)
        FBarManager->GetInputServices().BeginDragItem(state.DragItem, link);
      return;
    }
  }
  TgxBarItemControl* control = ItemControlAt(p);
  if (IsInvalid(FLastMousePos) && !IsMouseOutside(true)) {
    HotTrackAt(Shift, p, control);
    if (!IsBarControlAlive(this)) return;
    control = ItemControlAt(p);
  }
  DoMouseMove(Shift, p, control);
}

void TCustomgxBarControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (!IsBarControlAlive(this) || IsDestroyingBar()) return;
  const TPoint p{X, Y};
  DoMouseUp(Button, Shift, PointIn(GetClientRect(), p), ItemControlAt(p), p);
}

void TCustomgxBarControl::DoMouseDown(TMouseButton Button, TShiftState Shift, bool, TgxBarItemControl* AControl,
                                      const TPoint& P) {
  // While customizing, a control that cannot be customized takes no part in the press: it is
  // neither selected nor dragged, and it opens no popup.
  if (IsCustomizing() && AControl != nullptr && !AControl->CanCustomize()) return;
  if (AControl != nullptr && !IsMouseOutside(false)) AControl->MouseDown(Button, Shift, P.X, P.Y);
  if (!IsBarControlAlive(this)) return;
  TgxBarItemControl* wasSelected = DesignSelectedControl();
  if (IsCustomizing()) {
    ControlClicked(AControl, Button, Shift);
    if (!IsBarControlAlive(this)) return;
  }
  if (Button == mbLeft) {
    if (IsCustomizing())
      StartItemDrag(P, wasSelected != nullptr && wasSelected == DesignSelectedControl());
    else
      PressItemControl(AControl);
  } else if (Button == mbRight) {
    // A right press away from the selected control first deselects it and deactivates the bar, if
    // this is the focused bar.
    if (AControl != GetSelectedControl()) LeaveIfFocused();
    // ContextPopupOnDown decides between press and release: it is asked with true here and with
    // false in DoMouseUp.
    if (IsBarControlAlive(this) && ContextPopupOnDown(true)) ShowContextPopup(AControl);
  }
}

void TCustomgxBarControl::DoMouseUp(TMouseButton Button, TShiftState Shift, bool, TgxBarItemControl* AControl,
                                    const TPoint& P) {
  if (AControl != nullptr && !IsMouseOutside(false)) AControl->MouseUp(Button, Shift, P.X, P.Y);
  if (!IsBarControlAlive(this)) return;
  if (Button == mbRight && ContextPopupOnDown(false)) ShowContextPopup(AControl);
}

void TCustomgxBarControl::DoMouseMove(TShiftState Shift, const TPoint& P, TgxBarItemControl* AControl) {
  if (IsMouseOutside(true)) return;
  TrackLink(AControl != nullptr ? AControl->GetItemLink() : nullptr, P, Shift);
  if (!IsBarControlAlive(this)) return;
  // A selected control that holds the focus keeps the selection while the mouse passes over
  // others, even when it is on another bar.
  if (FBarManager != nullptr && FBarManager->SelectedItem() != nullptr && FBarManager->SelectedItem()->HoldsFocus())
    return;
  // From here on, a control that is not interactive counts as empty space.
  if (AControl != nullptr && !AControl->IsInteractive()) AControl = nullptr;
  // An active toolbar keeps its selection where the mouse finds nothing.
  const bool toolbarWindow = GetBarKind() < 2;
  // Nothing changes while a control is held pressed. Over empty space an open child bar also keeps
  // the selection, so its parent item stays marked on the way to the submenu.
  if ((!toolbarWindow || !FActive || AControl != nullptr) && FClickedControl == nullptr &&
      (AControl != nullptr || FChildBar == nullptr))
    HotSelectControl(AControl);
}

void TCustomgxBarControl::DoMouseLeave() {
  SetViewState(0);
  TrackLink(nullptr, kInvalidPoint, TShiftState{});
  if (!IsBarControlAlive(this)) return;
  if (FMarkState == 1) SetMarkState(0);
  TgxBarItemControl* selected = GetSelectedControl();
  // A dropped-down control stays selected after the mouse has gone, as its menu is still open. A
  // pressed control and customizing keep the selection as well.
  if (FClickedControl == nullptr && selected != nullptr && !selected->IsDroppedDown() && !IsCustomizing())
    HotSelectControl(nullptr);
}

void TCustomgxBarControl::PressItemControl(TgxBarItemControl* AControl) {
  if (AControl == nullptr || !AControl->IsEnabled() || !AControl->AcceptsMouseInput()) return;
  SetSelectedItemControl(AControl);
  if (!IsBarControlAlive(this)) return;
  HideHintOf(FBarManager);
  // Read again instead of using AControl, because the selection can be refused or changed by the
  // handlers it runs.
  TgxBarItemControl* selected = GetSelectedControl();
  if (selected == nullptr) return;
  if (selected->IsButtonLike()) selected->SetShowAnimation(true);
  if (selected->HasInnerWindow()) MakeControlVisible(selected);
  selected->DoDropDown(true, false);
  // The drop-down may have freed the bar or the control.
  if (IsBarControlAlive(this) && HasLinkWithControl(selected) && selected->IsButtonLike())
    selected->SetShowAnimation(false);
}

void TCustomgxBarControl::LButtonUp(TMessage& Message) {
  TCustomControl::WndProc(Message);
  if (!IsBarControlAlive(this) || IsDestroyingBar()) return;
  // The button came up before the pointer left the drag rectangle. Releasing the capture sends
  // WM_CAPTURECHANGED, whose handler drops the pending drag and its item.
  if (FDragPending) {
    ReleaseCapture();
    return;
  }
  // Remembered before ReleaseCapture, since the WM_CAPTURECHANGED that it sends sets
  // FClickedControl to null.
  const bool hadClicked = FClickedControl != nullptr;
  if (hadClicked) ReleaseCapture();
  // The casts keep the sign, since the pointer may be left of or above the bar during a capture:
  // 0xFFFB is read as -5, not 65531.
  const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  if (PointIn(GetClientRect(), p) && FActive) {
    TgxBarItemControl* control = ItemControlAt(p);
    if (!IsCustomizing() && control != nullptr && control->AcceptsMouseInput()) {
      TgxBarItemControl* selected = GetSelectedControl();
      // A click needs the release to fall on the control that is still selected. Sliding to
      // another one before letting go does not click it.
      if (control->IsEnabled() && control == selected) {
        if (control->HasInnerWindow()) control->MouseUp(mbLeft, TShiftState{}, p.X, p.Y);
        if (IsBarControlAlive(this) && HasLinkWithControl(control)) control->Click(true);
      } else if (!control->IsEnabled() && control != selected && GetBarKind() < 2) {
        // Releasing over a disabled toolbar item closes the bar, unless the selected button still
        // has its drop-down open.
        if (!(selected != nullptr && selected->IsButtonLike() && selected->IsDroppedDown())) HandleKillFocus();
      }
    }
  }
  // A press that held a clicked control ends the bar's activity on release, wherever the pointer
  // is, provided the click has not freed the bar.
  if (hadClicked && IsBarControlAlive(this)) HandleKillFocus();
}

// ---------------------------------------------------------------- messages

bool TCustomgxBarControl::InputMessage(TMessage& Message) {
  // True means that the message has been dealt with here, including any call of the inherited
  // WndProc. False leaves it to the caller, as with presses, which are only recorded.
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (FIgnoreNextClick) return true;
      FCurrentMessage = Message;
      return false;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      FCurrentMessage = Message;
      return false;
    case WM_LBUTTONUP:
      // The flag swallows left presses until this release, which is swallowed too and resets it.
      if (FIgnoreNextClick) {
        FIgnoreNextClick = false;
        return true;
      }
      LButtonUp(Message);
      return true;
    case WM_MOUSEMOVE:
      // The inherited call dispatches MouseMove, which compares the cursor with the former
      // FLastMousePos. Recording the new position first would make each move look unmoved.
      TCustomControl::WndProc(Message);
      if (IsBarControlAlive(this) && !IsDestroyingBar()) {
        const TShiftState shift = KeysToShiftState(Message.WParam);
        TrackMousePosition(shift, static_cast<short>(LOWORD(Message.LParam)),
                           static_cast<short>(HIWORD(Message.LParam)));
      }
      return true;
    case WM_KEYDOWN:
      KeyDownMessage(Message);
      return true;
    case WM_SETFOCUS: {
      TgxBarItemControl* selected = GetSelectedControl();
      // A selected control with an inner window may keep the focus on the bar. Otherwise the focus
      // is passed on to the owner form.
      if (selected != nullptr && selected->HasInnerWindow()) return false;
      FocusOwnerForm();
      return true;
    }
    case WM_KILLFOCUS:
      TCustomControl::WndProc(Message);
      // WParam is the window that receives the focus. The bar closes here only when none is given,
      // so a move to a known window does not close it.
      if (Message.WParam == 0 && IsBarControlAlive(this)) HandleKillFocus();
      return true;
    case WM_CAPTURECHANGED:
      TCustomControl::WndProc(Message);
      // Covers both ends of a pending drag that never started: the button was released, or another
      // window took the capture.
      if (FDragPending) {
        FDragPending = false;
        TgxBarInputState& state = InputStateOf(FBarManager);
        state.DragItem = nullptr;
        state.DragLink = nullptr;
      }
      FClickedControl = nullptr;
      return true;
    case WM_MOUSEACTIVATE:
      TCustomControl::WndProc(Message);
      // Clicking the bar must not activate its window, so that the form keeps its active state.
      // The click itself is still delivered.
      Message.Result = MA_NOACTIVATE;
      return true;
    case WM_SETCURSOR: {
      if (reinterpret_cast<HWND>(Message.WParam) != GetHandle() || LOWORD(Message.LParam) != HTCLIENT) return false;
      TgxBarItemControl* control = ItemControlAtCursor();
      const TCursor cursor = control != nullptr ? control->GetCursor() : GetCursor();
      ::SetCursor(Screen->GetCursors(cursor));
      // A nonzero result stops further processing, which would otherwise replace the cursor just
      // set.
      Message.Result = 1;
      return true;
    }
    default:
      return false;
  }
}

void TCustomgxBarControl::KeyDownMessage(TMessage& Message) {
  TCustomControl::WndProc(Message);
  if (!IsBarControlAlive(this) || IsDestroyingBar() || gTopActiveBarControl == nullptr) return;
  Word key = static_cast<Word>(Message.WParam);
  const TShiftState shift = KeyDataToShiftState(Message.LParam);
  // The key is passed by reference and may come back turned for a vertical bar, or as 0 once used
  // up. The steps below work with that value.
  NavigateByKey(key, shift);
  Message.WParam = key;
  if (!IsBarControlAlive(this) || gTopActiveBarControl == nullptr) return;
  TgxBarItemControl* selected = GetSelectedControl();
  // A key that belongs to the drop-down goes to the selected control and ends here, so Return
  // reaches HandleKeyChar only when the control does not claim it.
  if (selected != nullptr && selected->IsEnabled() && selected->IsDropDownKey(key)) {
    selected->KeyDown(key, shift);
    return;
  }
  HandleKeyChar(key);
}

// ---------------------------------------------------------------- keyboard

void TCustomgxBarControl::NavigateByKey(Word& Key, TShiftState Shift) {
  // On a vertical bar Down becomes VK_RIGHT and so selects the next item, while Right becomes
  // VK_DOWN. The caller sees the turned key as well.
  if (IsRealVertical()) Key = TurnArrowKey(Key);
  Word k = TranslateNavigationKey(Key);
  bool fromTab = false;
  bool forward = true;
  // Ctrl+Tab moves between toolbars and adding Shift reverses it. Plain Tab acts as Right and
  // Shift+Tab as Left, with fromTab remembering where the arrow came from.
  if (k == VK_TAB) {
    if (Shift.Contains(ssCtrl)) {
      forward = !Shift.Contains(ssShift);
    } else {
      k = Shift.Contains(ssShift) ? VK_LEFT : VK_RIGHT;
      fromTab = true;
    }
  }
  auto select = [this](TgxBarItemLink* link) {
    if (link != nullptr) SetSelectedItemControl(link->GetControl());
  };
  switch (k) {
    case VK_TAB:
      CycleToolbar(forward);
      return;
    case VK_END:
      if (FItemLinks != nullptr) select(FItemLinks->LastSelectableLink());
      return;
    case VK_HOME:
      if (FItemLinks != nullptr) select(FItemLinks->FirstSelectableLink());
      return;
    case VK_LEFT:
    case VK_RIGHT: {
      if (FItemLinks == nullptr) return;
      TgxBarItemLink* link;
      if (k == VK_LEFT)
        link = FSelectedLink != nullptr ? FItemLinks->PrevLink(FSelectedLink) : FItemLinks->FirstSelectableLink();
      else
        link = FItemLinks->NextLink(FSelectedLink);
      if (link == nullptr) return;
      select(link);
      if (!fromTab || !IsBarControlAlive(this)) return;
      // Tab into an edit-like control starts editing it.
      TgxBarItemControl* control = link->GetControl();
      if (control != nullptr && control == GetSelectedControl() && control->HasInnerWindow())
        control->ClickPart(false, false);
      return;
    }
    case VK_F10:
      // With the option off, F10 is left untouched for the caller. With it on, F10 closes the bar
      // just as Alt does.
      if (FBarManager == nullptr || !FBarManager->UseF10ForMenu) return;
      [[fallthrough]];
    case VK_MENU:
      // Zeroed so that the caller does not handle the key again after the bar has closed.
      Key = 0;
      HandleKillFocus();
      return;
    default:
      break;
  }
  if (k == 0 || !IsAcceleratorKey(k)) return;
  bool several = false;
  // The search starts from the selected link, so that pressing a shared accelerator again can move
  // on to another item.
  TgxBarItemLink* link = FindAcceleratorTarget(k, Shift, several, FSelectedLink);
  if (link != nullptr && link->GetControl() != nullptr) ActivateByAccelerator(link->GetControl(), several);
}

TgxBarItemLink* TCustomgxBarControl::FindAcceleratorLink(Word Key, TShiftState Shift, TgxBarItemLink* Start) {
  return FItemLinks != nullptr ? FItemLinks->FindAccelLink(Key, Shift, Start) : nullptr;
}

TgxBarItemLink* TCustomgxBarControl::FindAcceleratorTarget(Word Key, TShiftState Shift, bool& Several,
                                                           TgxBarItemLink* Start) {
  Several = false;
  TgxBarItemLink* link = FindAcceleratorLink(Key, Shift, Start);
  // A disabled match ends the search with null; no later item with the same accelerator is tried.
  if (link == nullptr || link->GetItem() == nullptr || !link->GetItem()->GetEnabled()) return nullptr;
  // Searching on from the match shows whether it is alone. Getting the same link or null back
  // means it is, and a different link sets Several.
  TgxBarItemLink* second = FindAcceleratorLink(Key, Shift, link);
  Several = second != nullptr && second != link;
  return link;
}

void TCustomgxBarControl::ActivateByAccelerator(TgxBarItemControl* AControl, bool Several) {
  SetSelectedItemControl(AControl);
  // A lone match is also pressed, by sending Return through KeyDownMessage. Return maps to
  // character 13, which IsAcceleratorKey refuses, so it does not start another accelerator search.
  // With several matches the item is only selected.
  if (!Several && IsBarControlAlive(this) && HandleAllocated()) SendMessageA(GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
}

void TCustomgxBarControl::HandleKeyChar(Word Key) {
  if (Key != VK_RETURN) return;
  if (TgxBarItemControl* selected = GetSelectedControl()) selected->ClickPart(false, false);
}

void TCustomgxBarControl::CycleToolbar(bool Forward) {
  // Only the outermost bar can move to another toolbar, so an open submenu passes the request up
  // to its root.
  TCustomgxBarControl* root = this;
  while (root->FParentBar != nullptr) root = root->FParentBar;
  root->EnterNextToolbar(Forward);
}

// ---------------------------------------------------------------- selection

void TCustomgxBarControl::SetSelectedItemControl(TgxBarItemControl* AControl) {
  if (!HandleAllocated() || IsDestroyingBar()) return;
  TgxBarItemControl* old = GetSelectedControl();
  if (AControl == old) return;
  // The lock is held only when one control replaces another, not when a selection begins or ends.
  TFocusedItemChangeLock lock(FBarManager, old != nullptr && AControl != nullptr);
  if (old != nullptr && old->IsActive) old->Deactivate(true);
  if (!IsBarControlAlive(this)) return;
  if (AControl != nullptr) {
    // Menus opened from the keyboard do not animate.
    if (AControl->HasSubMenu()) AControl->SetShowAnimation(false);
    AControl->SetSelectedByMouse(false);
  }
  ChangeSelectedLink(AControl);
  // Released before ControlSelected, so that its work runs with the counter already lowered.
  lock.Release();
  if (AControl != nullptr && IsBarControlAlive(this)) ControlSelected(AControl);
}

void TCustomgxBarControl::HotSelectControl(TgxBarItemControl* AControl) {
  if (!HandleAllocated() || IsDestroyingBar()) return;
  // While this bar is the one set for navigation and has flag 0x40, the mouse does not move its
  // selection.
  if (gNavigationBarControl == this && (GetBehaviorFlags() & 0x40)) return;
  TgxBarItemControl* old = GetSelectedControl();
  if (AControl == old) return;
  if (old != nullptr && old->HoldsFocus()) return;
  {
    // The inner block ends the lock before the new control is activated below.
    TFocusedItemChangeLock lock(FBarManager, old != nullptr && AControl != nullptr);
    if (old != nullptr && old->IsActive) old->Deactivate(false);
    if (!IsBarControlAlive(this)) return;
    if (AControl != nullptr) AControl->SetSelectedByMouse(true);
    ChangeSelectedLink(AControl);
  }
  if (!IsBarControlAlive(this)) return;
  TgxBarItemControl* selected = GetSelectedControl();
  if (selected == nullptr) return;
  const TgxBarInputState& state = InputStateOf(FBarManager);
  if (state.Dragging && selected->HasDropDown()) {
    // A drag opens only the menus that may take what it carries.
    auto* owner = dynamic_cast<IgxBarLinksOwner*>(selected->GetItemLink()->GetItem());
    String message;
    if (owner == nullptr || state.DragItem == nullptr || !owner->CanContainItem(state.DragItem, message)) return;
  }
  if (selected->IsButtonLike()) selected->SetShowAnimation(true);
  selected->Activate(false, true);
}

void TCustomgxBarControl::ChangeSelectedLink(TgxBarItemControl* AControl) {
  TgxBarItemControl* old = GetSelectedControl();
  if (AControl == old) return;
  // Changed before the manager is told, so code called from there already sees the new selection
  // through GetSelectedControl.
  FSelectedLink = AControl != nullptr ? AControl->GetItemLink() : nullptr;
  if (GetBehaviorFlags() & 0x40) FPressedFlag = false;
  if (FBarManager != nullptr) {
    if (IsCustomizing()) {
      FBarManager->SetSelectedItem(AControl);
      if (!IsBarControlAlive(this)) return;
    } else if (!FBarManager->IsCustomizing()) {
      // A bar that is not customizing leaves the manager's selection alone while the manager is,
      // so passing over it does not disturb the item being customized.
      FBarManager->SetSelectedItem(AControl);
    }
  }
  // The old control may have lost its link during the calls above, and is repainted only if it
  // still belongs here.
  if (old != nullptr && HasLinkWithControl(old)) RepaintItemControl(old);
  if (AControl != nullptr) RepaintItemControl(AControl);
  if (AControl == nullptr) SetCursor(crDefault);
  // Another bar took the selection: an inactive quick-customization window
  // closes after a moment.
  if (AControl != nullptr)
    if (TCustomgxBarControl* quick = BarServicesOf(FBarManager).QuickControl(); quick != nullptr)
      quick->SelectionTakenBy(this);
  // A null control is passed on too, but on a bar of another kind than 2 only while its mark state
  // is 0.
  if ((AControl != nullptr || GetBarKind() == 2 || FMarkState == 0) && FBarManager != nullptr)
    FBarManager->GetInputServices().ShowHintFor(this, AControl);
  if (!IsBarControlAlive(this)) return;
  String hint;
  // A disabled item shows its text only if the manager allows it. Otherwise the empty string
  // replaces the hint of the previous control.
  if (AControl != nullptr && AControl->GetItemLink()->GetItem() != nullptr &&
      (AControl->IsEnabled() || (FBarManager != nullptr && FBarManager->ShowHintForDisabledItems)))
    hint = GetLongHint(AControl->GetItemLink()->GetItem()->GetHint());
  SetHint(hint);
}

void TCustomgxBarControl::SelectOrClose(TgxBarItemControl* AControl) {
  if (GetBehaviorFlags() & 0x02)
    ChangeSelectedLink(AControl);
  else
    CloseByEscape();
}

// ---------------------------------------------------------------- the active chain

void TCustomgxBarControl::SetActive(bool Value) {
  HideHintOf(FBarManager);
  // A change needs a new value and an active application. Deactivating while customizing goes
  // through regardless, even if FActive is already false.
  const bool proceeds = FActive != Value && IsAppActive();
  if (!proceeds && !(!Value && IsCustomizing())) return;
  SetActiveState(Value);
}

void TCustomgxBarControl::SetActiveState(bool Value) {
  FActive = Value;
  if (Value) {
    if (gTopActiveBarControl == this) return;
    // The chain was empty, so this bar begins a new menu session: the customizing state is noted
    // and the services are told once.
    if (gTopActiveBarControl == nullptr) {
      gActivatedWhileCustomizing = IsCustomizing();
      if (FBarManager != nullptr) FBarManager->GetInputServices().MenusActivated(gActivatedWhileCustomizing);
    }
    // Bars are stacked: if A is active and B follows, B becomes the top and its FPreviousActive
    // points to A.
    FPreviousActive = gTopActiveBarControl;
    gTopActiveBarControl = this;
    if (!IsCustomizing() && FItemLinks != nullptr) FItemLinks->UpdateActions();
    return;
  }
  // While customizing only the link is dropped. Going through SetSelectedItemControl would also
  // clear the manager's selected item, which is still needed for customizing.
  if (IsCustomizing())
    FSelectedLink = nullptr;
  else
    SetSelectedItemControl(nullptr);
  if (!IsBarControlAlive(this)) return;
  // Out of the chain wherever it stands in it.
  if (gTopActiveBarControl == this) {
    gTopActiveBarControl = FPreviousActive;
  } else {
    // A bar may leave from the middle: with C on top of B on top of A, removing B links C directly
    // to A.
    for (TCustomgxBarControl* b = gTopActiveBarControl; b != nullptr; b = b->FPreviousActive)
      if (b->FPreviousActive == this) {
        b->FPreviousActive = FPreviousActive;
        break;
      }
  }
  FPreviousActive = nullptr;
  // If the bar now on top is gone or no longer active, the whole chain is given up, so the next
  // activation starts a new session.
  if (gTopActiveBarControl != nullptr &&
      (!IsBarControlAlive(gTopActiveBarControl) || !gTopActiveBarControl->FActive))
    gTopActiveBarControl = nullptr;
}

// With no active bar, any bar takes the mouse. Otherwise only the top bar and its parents do. From
// inside a quick control the climb ends at the first parent outside it, though that parent itself
// still passes.
bool TCustomgxBarControl::CanProcessMouse() {
  TCustomgxBarControl* top = gTopActiveBarControl;
  if (top == nullptr) return true;
  const bool fromQuick = top->IsInQuickControl();
  for (TCustomgxBarControl* b = top; b != nullptr; b = b->FParentBar) {
    if (b == this) return true;
    if (fromQuick && !b->IsInQuickControl()) break;
  }
  return false;
}

void TCustomgxBarControl::EnterBar(TgxBarItemControl* AControl) {
  SetSelectedItemControl(AControl);
  // Selecting runs handlers that can free the bar, so it is checked before it joins the active
  // chain.
  if (IsBarControlAlive(this)) SetActive(true);
}

void TCustomgxBarControl::LeaveBar() {
  SetSelectedItemControl(nullptr);
  // Deselecting can free the bar as well. SetActive then takes it out of the chain.
  if (IsBarControlAlive(this)) SetActive(false);
}
