/*
 * Runs the window side of a control: it takes each message in WndProc, handles some itself, passes
 * the rest to TCustomControl and then runs follow-up work such as focus notices and
 * AfterMouseDown. Mouse handlers share FMouseDownPos and FDragAndDropPhase, so a press can turn
 * into a pending and then a running drag as the mouse moves. Handlers may destroy the control, so
 * the long paths hold a TLinkGuard and test it before touching members again. Scroll requests from
 * the wheel and the middle button meet in ScrollContent, which hands them to the virtual Scroll.
 */
#include "uiControls.h"

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "DragObjects.h"
#include "SystemSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "uiBitmaps.h"
#include "uiObjectLinks.h"
#include "uiSeams.h"

namespace {

// Holds an object link for the duration of a message path.
class TLinkGuard {
 public:
  // The link is taken here and given back in the destructor. Keep the guard a local object: a copy
  // would remove the same link twice.
  explicit TLinkGuard(TObject* Object) : FLink(AddObjectLink(Object)) {}
  ~TLinkGuard() { RemoveObjectLink(FLink); }
  bool Alive() const { return FLink != nullptr && FLink->Ref != nullptr; }

 private:
  TuiObjectLink* FLink;
};

// Matches 6.1 exactly, so a later version such as 6.2 gives false and takes the ordinary paint
// path in WndProc.
bool isWindows7() {
  TOSVersion v = GetOSVersion();
  return v.Platform == 2 && v.Major == 6 && v.Minor == 1;
}

}  // namespace

// One constant painter serves every caller and lives until the program ends; callers must not
// delete it.
const TuiControlPainter* GetDefaultControlPainter() {
  static const TuiControlPainter painter;
  return &painter;
}

// Each code is a separate bit, so adding works like or-ing as long as a code is added once. Arrows
// (1) and tab (2) give 3; with Ctrl held the same set gives 1, which leaves Ctrl+Tab to the
// surrounding dialog.
LRESULT WantedKeysToDialogCode(TuiControlKeys Keys, bool CtrlDown) {
  LRESULT code = 0;
  if (Keys.Contains(ckAll)) code += DLGC_WANTALLKEYS;
  if (Keys.Contains(ckArrows)) code += DLGC_WANTARROWS;
  if (Keys.Contains(ckChars)) code += DLGC_WANTCHARS;
  if (Keys.Contains(ckTab) && !CtrlDown) code += DLGC_WANTTAB;
  return code;
}

TuiMiddleScrollState CalcMiddleScrollState(const TPoint& Offset, Integer Side, bool AllowHorz, bool AllowVert,
                                           const TSize& ScreenSize) {
  TuiMiddleScrollState state;
  // The limits are inclusive. With Side 32 and both directions allowed, an offset of 16 is still
  // neutral and 17 is outside.
  const Integer halfW = (AllowHorz ? Side : ScreenSize.cx) / 2;
  const Integer halfH = (AllowVert ? Side : ScreenSize.cy) / 2;
  if (std::abs(Offset.X) <= halfW && std::abs(Offset.Y) <= halfH) return state;
  state.OutsideNeutralZone = true;
  // When both directions are allowed the larger offset wins and a tie goes to vertical, so (20,
  // 20) scrolls down.
  const bool vertical = AllowHorz ? (AllowVert && std::abs(Offset.Y) >= std::abs(Offset.X)) : true;
  Integer distance;
  if (vertical) {
    state.Direction = Offset.Y < 0 ? dirUp : dirDown;
    distance = std::abs(Offset.Y);
  } else {
    state.Direction = Offset.X < 0 ? dirLeft : dirRight;
    distance = std::abs(Offset.X);
  }
  // Speed grows by one for each 5 pixels past the anchor's edge. With Side 32, a distance of 40
  // gives (40 - 16) / 5 + 1 = 5, and from 71 on it stays at 12. The lower bound is needed when the
  // offset left the zone along the other axis: distance 0 would give -2. The upper bound keeps 13
  // - speed in IsMiddleScrollTick above zero.
  state.Speed = std::min<Integer>(std::max<Integer>((distance - Side / 2) / 5 + 1, 1), 12);
  return state;
}

TCursor MiddleScrollCursor(TuiDirection Direction, bool AllowHorz, bool AllowVert) {
  switch (Direction) {
    case dirLeft: return crLeftScroll;
    case dirRight: return crRightScroll;
    case dirUp: return crUpScroll;
    case dirDown: return crDownScroll;
    default: return AllowHorz && AllowVert ? crFullScroll : AllowHorz ? crHorScroll : crVerScroll;
  }
}

// ---------------------------------------------------------------- construction

TuiControl::TuiControl(TComponent* AOwner) : TCustomControl(AOwner) {
  if (HasDragImages()) FControlStyle.Include(csDisplayDragImage);
  FUICanvas = std::make_unique<TuiCanvas>(GetCanvas());
  FDefaultCursor = GetCursor();
  FScrollBars = ssBoth;
  FHScrollBarHeight = GetSystemMetrics(SM_CYHSCROLL);
  FVScrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
  CreateScrollBars();
  SetTabStop(MayFocus());
  // Recorded as true together with the style flag below, so the comparison after WM_PAINT reports
  // later changes and not the initial state.
  FLastParentBackground = true;
  FControlStyle.Include(csParentBackground);
  GetResourceStringsRepository()->AddListener(this);
}

// The repository is told first, so it cannot call into a half-destroyed control, and a drag ends
// while the members still exist. Clearing the object links last lets a TLinkGuard further up the
// stack see that the control is gone.
TuiControl::~TuiControl() {
  GetResourceStringsRepository()->RemoveListener(this);
  EndDrag(false);
  DestroyScrollBars();
  FFontListeners.clear();
  FActiveCanvas.reset();
  FUICanvas.reset();
  ClearObjectLinks(this);
}

// The border takes part in GetClientBounds, so the scroll bars are laid out anew. The explicit
// Invalidate is needed because HandleBoundsChange repaints just when NeedsFullInvalidate says so,
// which by default it does not.
void TuiControl::SetBorderStyle(TuiControlBorderKind Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  HandleBoundsChange();
  Invalidate();
}

void TuiControl::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  UpdateScrollBars();
}

// A component that is neither kind of menu is replaced by null, so passing one clears the current
// menu instead of keeping it.
void TuiControl::SetPopupMenu(TComponent* Value) {
  if (Value != nullptr && dynamic_cast<TPopupMenu*>(Value) == nullptr &&
      dynamic_cast<IuiPopupMenuComponent*>(Value) == nullptr)
    Value = nullptr;
  TCustomControl::SetPopupMenu(Value);
}

// Gives null for a menu that is known just through IuiPopupMenuComponent; code that must handle
// both kinds uses GetPopupMenuComponent.
TPopupMenu* TuiControl::GetPopupMenu() { return dynamic_cast<TPopupMenu*>(GetPopupMenuComponent()); }

void TuiControl::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
}

void TuiControl::InvalidateRect(const TRect& R, bool EraseBackground) {
  if (HandleAllocated()) ::InvalidateRect(GetHandle(), AsRECT(&R), EraseBackground);
}

// Walks from this control up through its parents and stops at the first popup menu that takes the
// shortcut. Parents that are not a TuiControl are passed over, but the walk goes on above them.
bool TuiControl::IsMenuShortCut(const TMessage& Message) {
  if (IsDesigning()) return false;
  for (TControl* c = this; c != nullptr; c = c->GetParent())
    if (auto* ui = dynamic_cast<TuiControl*>(c))
      if (IsPopupMenuShortCut(ui->GetPopupMenuComponent(), Message)) return true;
  return false;
}

// Null and repeated listeners are ignored, so one removal is enough. The list holds plain pointers
// and owns nothing: a listener must remove itself before it dies.
void TuiControl::AddFontListener(IuiFontListener* Listener) {
  if (Listener && std::find(FFontListeners.begin(), FFontListeners.end(), Listener) == FFontListeners.end())
    FFontListeners.push_back(Listener);
}

void TuiControl::RemoveFontListener(IuiFontListener* Listener) {
  FFontListeners.erase(std::remove(FFontListeners.begin(), FFontListeners.end(), Listener), FFontListeners.end());
}

// ---------------------------------------------------------------- virtual operations

bool TuiControl::DoShowPopupMenu(TComponent* AMenu, Integer X, Integer Y) {
  return ShowPopupMenuAt(this, AMenu, X, Y);
}

void TuiControl::SignalDesignerModified() { SetDesignerModified(this); }

// Reached from WndProc after the press has been handled, by which time the real drag mode is back
// in place. The capture test drops the drag if a handler let go of the mouse. DetectDrag comes
// last so that it runs when all the cheaper conditions already hold.
void TuiControl::AfterMouseDown(TMouseButton Button, Integer X, Integer Y) {
  if (GetDragMode() == dmAutomatic && Button == mbLeft && GetMouseCapture() &&
      (!IsDesigning() || CanDragAtDesignTime(X, Y, TShiftState{})) && CanDrag(X, Y) &&
      DetectDrag(GetHandle()) == 1)
    BeginDrag(true, -1);
  if (Button == mbMiddle) DoMiddleButtonScroll();
}

Integer TuiControl::GetBorderWidth() {
  return FBorderStyle == cbkNone ? 0 : GetLookAndFeelPainter()->GetBorderWidth();
}

// Explicit bounds win once both their sides are positive; otherwise the window's client area
// counts, and before there is a window the plain width and height.
TRect TuiControl::GetControlBounds() {
  if (FExplicitBounds.Width() > 0 && FExplicitBounds.Height() > 0) return FExplicitBounds;
  if (HandleAllocated()) return GetClientRect();
  return TRect{0, 0, GetWidth(), GetHeight()};
}

// Takes the border off each side, then the visible bars off the bottom and right. A 200 by 100
// control with border 1 and both bars 17 thick gives left 1, top 1, right 182, bottom 82.
TRect TuiControl::GetClientBounds() {
  TRect r = GetControlBounds();
  const Integer border = GetBorderWidth();
  r.Left += border;
  r.Top += border;
  r.Right -= border;
  r.Bottom -= border;
  if (IsHorzScrollBarVisible()) r.Bottom -= FHScrollBarHeight;
  if (IsVertScrollBarVisible()) r.Right -= FVScrollBarWidth;
  return r;
}

bool TuiControl::CanFocusOnClick() { return !IsDesigning() && FocusesOnClick && MayFocus() && CanFocus(); }

// A control without a parent form passes on its own state alone.
bool TuiControl::CanFocusWithForm() {
  if (!CanFocus()) return false;
  TCustomForm* form = GetParentForm(this);
  return form == nullptr || (form->CanFocus() && form->GetEnabled() && form->GetVisible());
}

// In manual drag mode each point counts as within the threshold; otherwise the square around the
// last press decides.
bool TuiControl::IsWithinDragThreshold(Integer X, Integer Y) {
  return GetDragMode() == dmManual || IsInsideDragSquare(FMouseDownPos, X, Y);
}

// ---------------------------------------------------------------- dynamic operations

void TuiControl::AddChildComponent(TuiControlChildComponent* AComponent) { AComponent->AssignControl(this); }
void TuiControl::RemoveChildComponent(TuiControlChildComponent* AComponent) { AComponent->AssignControl(nullptr); }

// Resets the fields directly, without going through SetMouseCaptureObject, and does not release
// the window's mouse capture.
void TuiControl::CancelMouseOperations() {
  FMouseButtonPressed = false;
  FMouseCaptureObject = nullptr;
}

// By default the position is ignored: at design time the control claims the mouse just while a
// press or its own drag is under way, and the designer gets it otherwise. Override it to make
// parts of a control clickable in the designer.
bool TuiControl::GetDesignHitTest(Integer X, Integer Y, TShiftState Shift) {
  return FDragAndDropPhase != dpNone || FMouseButtonPressed;
}

void TuiControl::MouseEnterControl(TControl* AControl) {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TuiControl::MouseLeaveControl(TControl* AControl) {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TuiControl::HandleBoundsChange() {
  UpdateScrollBars();
  if (NeedsFullInvalidate()) Invalidate();
}

void TuiControl::FocusChanged() {
  if (OnFocusChanged) OnFocusChanged(this);
}

void TuiControl::ApplyFontChange() {
  // Works on a copy because a listener may add or remove listeners from Changed, which would
  // invalidate the iterators of the live list.
  const auto listeners = FFontListeners;
  for (IuiFontListener* l : listeners) l->Changed(this, GetFont());
  Invalidate();
}

// The own and the class library's drag operations live in uiDragAndDrop.cpp.

// ---------------------------------------------------------------- window

void TuiControl::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Keeps the control's own drawing out of the areas of its child windows.
  Params.Style |= WS_CLIPCHILDREN;
}

void TuiControl::CreateWnd() {
  FCreatingWindow = true;
  {
    // Clears the flag even if the base call throws, and before the scroll bars are handled below.
    TScopeExit created([this] { FCreatingWindow = false; });
    TCustomControl::CreateWnd();
  }
  // The constructor has already made the bars, but whether they are wanted is settled here. If
  // they were dropped for an earlier window they are made again, with FSizeGrip standing for the
  // whole set; parenting waits until the window exists.
  if (UsesOwnScrollBars()) {
    if (FSizeGrip == nullptr) CreateScrollBars();
    ParentScrollBars();
  } else {
    DestroyScrollBars();
  }
  InitializeWindow();
}

void TuiControl::DestroyWindowHandle() {
  TCustomControl::DestroyWindowHandle();
  // A press begun in the old window must not complete as a click in a window created later.
  FControlState.Exclude(csClicked);
}

TPoint TuiControl::MessagePoint(const TMessage& Message) {
  if (GetWidth() > 32768 || GetHeight() > 32768) return ScreenToClient(GetSafeCursorPos());
  return TPoint{MessageX(Message), MessageY(Message)};
}

// The guard, the message number and the mouse point are taken before any handler runs, because
// handlers may change the message or destroy the control. Follow-up work sits in a scope exit
// declared ahead of the dispatch, so it runs last on each path through it.
void TuiControl::WndProc(TMessage& Message) {
  TLinkGuard link(this);
  const UINT msg = Message.Msg;
  TPoint point{0, 0};
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)
    point = MessagePoint(Message);
  auto after = [&] {
    if (!link.Alive() || IsDestroying()) return;
    switch (msg) {
      case WM_SETFOCUS:
      case WM_KILLFOCUS: FocusChanged(); break;
      case WM_PAINT:
        if (GetParentBackground() != FLastParentBackground) {
          FLastParentBackground = GetParentBackground();
          ParentBackgroundChanged();
        }
        break;
      // Together with the assignment before the dispatch, this makes the flag true just while a
      // right-button release is being processed.
      case WM_RBUTTONUP: FRightButtonReleased = false; break;
    }
    // The hooks above can be overridden and may destroy the control, so the link is tested again
    // before AfterMouseDown.
    if (!link.Alive()) return;
    switch (msg) {
      case WM_LBUTTONDOWN: AfterMouseDown(mbLeft, point.X, point.Y); break;
      case WM_RBUTTONDOWN: AfterMouseDown(mbRight, point.X, point.Y); break;
      case WM_MBUTTONDOWN: AfterMouseDown(mbMiddle, point.X, point.Y); break;
    }
  };
  TScopeExit afterMessage(after);
  // At design time this path needs GetDesignHitTest to claim the point; at run time it needs
  // automatic drag mode. The base WndProc would start an automatic drag right at the press, so it
  // is bypassed.
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && !Dragging() &&
      ((IsDesigning() && GetDesignHitTest(point.X, point.Y, TShiftState{ssLeft})) ||
       (!IsDesigning() && GetDragMode() == dmAutomatic))) {
    Message.LParam = PointToLParam(point.X, point.Y);
    // A windowless child under the mouse gets the press first; the control handles it itself when
    // no child took it.
    if (!IsControlMouseMsg(Message)) {
      // Straight to the mouse handlers: the automatic drag starts from
      // AfterMouseDown once the mouse leaves the drag square.
      FControlState.Include(csLButtonDown);
      const TDragMode mode = GetDragMode();
      // The handlers see manual mode so that they start no drag. The scope exit below restores the
      // mode at the end of this block, ahead of AfterMouseDown, which tests for dmAutomatic.
      FDragMode = dmManual;
      TScopeExit restoreDrag([&] {
        if (link.Alive()) {
          FDragMode = mode;
          FControlState.Exclude(csLButtonDown);
        }
      });
      WMMouseButton(Message);
    }
  } else {
    if (msg == WM_RBUTTONUP) FRightButtonReleased = true;
    switch (msg) {
      case WM_ERASEBKGND:
        // By default the erase is skipped and 0 reported, leaving the background to the paint
        // itself.
        if (NeedsEraseBackground())
          TCustomControl::WndProc(Message);
        else
          Message.Result = 0;
        break;
      case WM_PAINT:
        // A WParam of 0 is a request from the system; otherwise it carries a device context to
        // draw into, and the ordinary branch serves it. Here the update area is drawn into a
        // bitmap and copied to the window in one step.
        if (isWindows7() && Message.WParam == 0 && !GetDoubleBuffered()) {
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(GetHandle(), &ps);
          TScopeExit endPaint([&] { EndPaint(GetHandle(), &ps); });
          TRect update;
          *AsRECT(&update) = ps.rcPaint;
          // An empty update area still gets a bitmap of 1 by 1.
          TuiBitmap bitmap(std::max(1, update.Width()), std::max(1, update.Height()));
          TCanvas* bc = bitmap.GetCanvas();
          bc->Lock();
          // Shifts the origin so that drawing code keeps using control coordinates: with an update
          // area starting at (40, 10), that point lands on the bitmap's (0, 0). The origin must go
          // back to zero before BitBlt, which reads from the bitmap's corner.
          SetWindowOrgEx(bc->GetHandle(), update.Left, update.Top, nullptr);
          Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(bc->GetHandle()),
                  reinterpret_cast<LPARAM>(bc->GetHandle()));
          TMessage paint{WM_PAINT, reinterpret_cast<WPARAM>(bc->GetHandle()), 0, 0};
          TCustomControl::WndProc(paint);
          SetWindowOrgEx(bc->GetHandle(), 0, 0, nullptr);
          BitBlt(dc, update.Left, update.Top, update.Width(), update.Height(), bc->GetHandle(), 0, 0, SRCCOPY);
          bc->Unlock();
        } else {
          // A drag image on the screen is hidden while the control paints beneath it, so the two
          // do not overdraw each other.
          TDragObject* drag = GetLastDragOverObject();
          if (drag) drag->HideDragImage();
          TCustomControl::WndProc(Message);
          if (drag) drag->ShowDragImage();
        }
        break;
      case CM_INVALIDATE:
        if (HandleAllocated() && !IsDestroying()) {
          // Sends 1 so that a parent of this class passes the notice upward without repainting
          // itself; just a WParam of 0 invalidates the receiver.
          if (GetParent()) GetParent()->Perform(CM_INVALIDATE, 1, 0);
          if (Message.WParam == 0) {
            ::InvalidateRect(GetHandle(), nullptr, !FControlStyle.Contains(csOpaque));
            // Children that let the parent show through must be redrawn with it; opaque ones
            // without csParentBackground are left alone.
            if (NeedsFullInvalidate())
              for (TControl* c : Controls())
                if (auto* w = dynamic_cast<TWinControl*>(c))
                  if (!w->GetControlStyle().Contains(csOpaque) ||
                      w->GetControlStyle().Contains(csParentBackground))
                    w->Invalidate();
          }
        }
        break;
      case WM_GETDLGCODE:
        // The base is not asked, so keys missing from FWantedKeys are not requested here.
        Message.Result = WantedKeysToDialogCode(FWantedKeys, IsCtrlPressed());
        break;
      case CN_KEYDOWN:
      case CN_SYSKEYDOWN:
        // A popup menu shortcut comes first. After that any ordinary key cancels the control's own
        // drag and is swallowed by the result 1; system keys do not cancel it.
        if (IsMenuShortCut(Message)) {
          Message.Result = 1;
        } else if (msg == CN_KEYDOWN && FDragAndDropPhase != dpNone) {
          FinishDragAndDropAs(false);
          Message.Result = 1;
        } else {
          TCustomControl::WndProc(Message);
        }
        break;
      case WM_SETCURSOR: {
        bool done = false;
        if (IsDesigning() && FDragAndDropPhase == dpNone) {
          TPoint p = ScreenToClient(GetSafeCursorPos());
          if (GetDesignHitTest(p.X, p.Y, TShiftState{ssLeft})) {
            ::SetCursor(Screen->GetCursors(GetCursorAt(p.X, p.Y)));
            Message.Result = 1;
            done = true;
          }
        }
        if (!done) TCustomControl::WndProc(Message);
        break;
      }
      case CM_DESIGNHITTEST:
        TCustomControl::WndProc(Message);
        // The base has the first say, and the control's own test is used when the base answers 0.
        if (Message.Result == 0) {
          TPoint p{MessageX(Message), MessageY(Message)};
          Message.Result = GetDesignHitTest(p.X, p.Y, KeysToShiftState(Message.WParam)) ? 1 : 0;
        }
        break;
      case WM_CANCELMODE:
        TCustomControl::WndProc(Message);
        FinishDragAndDropAs(false);
        CancelMouseOperations();
        break;
      case WM_NCCALCSIZE:
        TCustomControl::WndProc(Message);
        // Posted, not sent, so that HandleSettingsChanged runs after Windows has finished the
        // frame calculation.
        if (HandleAllocated()) PostMessageA(GetHandle(), UI_SETTINGS_CHANGED, 0, 0);
        break;
      case UI_SETTINGS_CHANGED:
        HandleSettingsChanged();
        break;
      case CM_COLORCHANGED:
        HandleColorChange();
        TCustomControl::WndProc(Message);
        break;
      case CM_CURSORCHANGED:
        CursorChanged();
        TCustomControl::WndProc(Message);
        break;
      case CM_FONTCHANGED:
        TCustomControl::WndProc(Message);
        ApplyFontChange();
        break;
      case CM_TEXTCHANGED:
        DefaultHandler(Message);
        TextChanged();
        break;
      case CM_VISIBLECHANGED:
        TCustomControl::WndProc(Message);
        VisibleChanged();
        break;
      case CM_MOUSEENTER:
      case CM_MOUSELEAVE: {
        TCustomControl::WndProc(Message);
        // LParam names the child the mouse entered or left; null means this control.
        auto* named = reinterpret_cast<TControl*>(Message.LParam);
        if (named == nullptr) named = this;
        if (msg == CM_MOUSEENTER)
          MouseEnterControl(named);
        else
          MouseLeaveControl(named);
        break;
      }
      default:
        TCustomControl::WndProc(Message);
    }
  }
}

void TuiControl::PaintWindow(HDC DC) {
  if (!FUICanvas->GetCanvas()->HandleAllocated()) {
    TCustomControl::PaintWindow(DC);
    return;
  }
  // The canvas already has a device context here, as in a paint nested in other drawing. Its state
  // is saved, and restored even if painting throws.
  FUICanvas->PushDCState();
  TScopeExit popState([this] { FUICanvas->PopDCState(); });
  TCustomControl::PaintWindow(DC);
}

void TuiControl::Paint() {
  if (FBorderStyle == cbkSingle) {
    GetLookAndFeelPainter()->PaintControlBorder(FUICanvas.get(), GetControlBounds());
    // The clip is set after the border is drawn, so that later painting cannot cover the border or
    // the scroll bar areas.
    FUICanvas->ClipToRect(GetClientBounds());
  }
  TCustomControl::Paint();
  UpdateScrollBarsState();
}

void TuiControl::Resize() {
  TCustomControl::Resize();
  HandleBoundsChange();
}

// ---------------------------------------------------------------- mouse

void TuiControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Kept in the coordinates of the press, before focusing can move the control; MouseMove measures
  // the drag square from here.
  FMouseDownPos = TPoint{X, Y};
  TLinkGuard link(this);
  // Called by hand at the end, so early returns skip it. The flag is set just if the capture
  // survived the handlers.
  auto finally = [&] {
    if (link.Alive() && GetMouseCapture()) FMouseButtonPressed = true;
  };
  if (CanFocusOnClickAt(X, Y) && !Shift.Contains(ssDouble)) {
    const Integer oldLeft = GetLeft(), oldTop = GetTop();
    SetFocus();
    if (!link.Alive()) return;
    TCustomForm* form = GetParentForm(this);
    // The form may already count this control as active while the window focus is elsewhere; then
    // Windows is asked directly.
    if (form && form->GetActiveControl() == this && !HasFocus() && HandleAllocated()) ::SetFocus(GetHandle());
    // The focus was refused, for instance by another control that keeps it, so the press is
    // dropped and no mouse-down handlers run.
    if (!HasFocus() && !AcceptsMouseWhenUnfocused()) {
      SetMouseCapture(false);
      return;
    }
    if (AdjustsMouseAfterFocus()) {
      // Focusing may scroll the parent and move the control under a resting mouse. If Left goes
      // from 100 to 80, an X of 10 becomes 30, the same spot on the screen.
      X += oldLeft - GetLeft();
      Y += oldTop - GetTop();
    }
  }
  // A left press that StartDragAndDrop accepts begins the drag at once or leaves it pending until
  // MouseMove sees the mouse leave the drag square. Any other press cancels the drag in progress.
  if (Button == mbLeft && !Shift.Contains(ssDouble) && StartDragAndDrop(TPoint{X, Y})) {
    if (GetDragAndDropObject()->GetImmediateStart())
      BeginDragAndDrop();
    else
      SetDragAndDropPhase(dpPending);
  } else {
    FinishDragAndDropAs(false);
  }
  if (link.Alive()) {
    BeforeMouseDown(Button, Shift, X, Y);
    if (link.Alive()) TCustomControl::MouseDown(Button, Shift, X, Y);
  }
  finally();
}

void TuiControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  // SetCursor can lead to CursorChanged, which takes the current cursor as the default. Restoring
  // the saved value keeps a hover cursor from becoming the default.
  const TCursor keep = FDefaultCursor;
  SetCursor(GetCursorAt(X, Y));
  FDefaultCursor = keep;
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragAndDropPhase == dpPending) {
    // The move that leaves the square just starts the drag; DragAndDrop gets its first call from
    // the next move.
    if (!IsInsideDragSquare(FMouseDownPos, X, Y)) BeginDragAndDrop();
  } else if (FDragAndDropPhase == dpRunning) {
    bool accepted = false;
    DragAndDrop(TPoint{X, Y}, accepted);
  }
}

void TuiControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  FMouseButtonPressed = false;
  // The drag ends before the base handles the release, so mouse-up handlers find it finished.
  FinishDragAndDrop();
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TuiControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  TCustomControl::DoContextPopup(MousePos, Handled);
  if (Handled) return;
  // The point (-1, -1) marks a request from the keyboard; the menu then opens at the control's top
  // left corner.
  TPoint p = (MousePos.X == -1 && MousePos.Y == -1) ? TPoint{0, 0} : MousePos;
  p = ClientToScreen(p);
  if (UISeams().ShowPopupMenu(GetPopupMenuComponent(), p))
    Handled = true;
  else
    Handled = DoShowPopupMenu(GetPopupMenuComponent(), p.X, p.Y);
}

bool TuiControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  const TuiWheelScrollKind kind = GetWheelScrollKind();
  if (kind == wskNone) return false;
  TuiDirection direction;
  if (kind == wskHorizontal)
    direction = WheelDelta < 0 ? dirRight : dirLeft;
  else
    direction = WheelDelta < 0 ? dirDown : dirUp;
  const Integer lines = Mouse ? Mouse->GetWheelScrollLines() : 3;
  for (Integer i = 0; i < lines; ++i) ScrollContent(direction);
  return true;
}

void TuiControl::ScrollContent(TuiDirection Direction) {
  if (Direction == dirNone) return;
  // Without own scroll bars CanScrollContent must agree first; with them Scroll is asked
  // regardless and gets the bar's current position.
  if (!UsesOwnScrollBars() && !CanScrollContent(Direction)) return;
  const TScrollBarKind kind = (Direction == dirUp || Direction == dirDown) ? sbVertical : sbHorizontal;
  const TScrollCode code = (Direction == dirLeft || Direction == dirUp) ? scLineUp : scLineDown;
  Integer position = UsesOwnScrollBars() ? GetScrollBarPosition(kind) : 0;
  Scroll(kind, code, position);
  // Repaints at once, so each step of a repeated scroll becomes visible.
  Update();
}

// Runs its own message loop and returns when scrolling ends, so other windows of the thread keep
// working meanwhile. It does nothing when no scroll bar is visible.
void TuiControl::DoMiddleButtonScroll() {
  const bool allowHorz = IsHorzScrollBarVisible(), allowVert = IsVertScrollBarVisible();
  if (!allowHorz && !allowVert) return;
  FScrollingContent = true;
  const TPoint anchor = GetSafeCursorPos();
  const char* bitmapName = allowHorz && allowVert ? "UI_FULLSCROLLBITMAP"
                           : allowHorz            ? "UI_HORSCROLLBITMAP"
                                                  : "UI_VERSCROLLBITMAP";
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), bitmapName);
  BITMAP info{};
  // Without the bitmap resource the anchor is a 32-pixel disc.
  Integer side = 32, height = 32;
  if (bitmap && GetObjectA(bitmap, sizeof(info), &info)) {
    side = info.bmWidth;
    height = info.bmHeight;
  }
  HWND anchorWnd = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "", WS_POPUP, anchor.X - side / 2, anchor.Y - height / 2,
                                   side, height, GetHandle(), nullptr, GetModuleHandleA(nullptr), nullptr);
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
  auto paintAnchor = [&] {
    if (!anchorWnd) return;
    HDC dc = GetWindowDC(anchorWnd);
    if (bitmap) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bitmap);
      BitBlt(dc, 0, 0, side, height, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    // The right and bottom edges of a region are exclusive, hence the extra pixel: a side of 32
    // needs 33.
    HRGN ring = CreateEllipticRgn(0, 0, side + 1, height + 1);
    FrameRgn(dc, ring, GetSysColorBrush(COLOR_WINDOWTEXT), 1, 1);
    DeleteObject(ring);
    ReleaseDC(anchorWnd, dc);
  };
  auto cleanup = [&] {
    // Releases the capture just if this window still holds it; another window may have taken it,
    // which is also what ends the loop.
    if (GetCapture() == GetHandle()) ReleaseCapture();
    if (timer) KillTimer(nullptr, timer);
    if (anchorWnd) DestroyWindow(anchorWnd);
    if (bitmap) DeleteObject(bitmap);
    FScrollingContent = false;
  };
  TScopeExit cleanUp(cleanup);
  if (anchorWnd) {
    // The window owns the region from here on, so it is not deleted.
    SetWindowRgn(anchorWnd, CreateEllipticRgn(0, 0, side + 1, height + 1), FALSE);
    SetWindowPos(anchorWnd, nullptr, 0, 0, 0, 0, 0x57);
    paintAnchor();
  }
  TuiMiddleScrollState state;
  bool leftZone = false;
  if (Screen) ::SetCursor(Screen->GetCursors(MiddleScrollCursor(dirNone, allowHorz, allowVert)));
  Integer ticks = 0;
  TPoint last = anchor;
  SetCapture(GetHandle());
  const TSize screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  MSG m;
  bool done = false;
  while (!done && GetCapture() == GetHandle()) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The quit message was meant for the outer loop, so it is posted again.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_PAINT && m.hwnd == anchorWnd) {
      // Without validation Windows would keep sending WM_PAINT for the anchor. It is painted here
      // and not dispatched, so the static window cannot draw over it.
      ValidateRect(anchorWnd, nullptr);
      paintAnchor();
      continue;
    }
    // A button press or the wheel ends scrolling and is swallowed, because the loop is left before
    // the dispatch below is set up.
    if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MOUSEWHEEL && m.message != WM_MBUTTONUP) break;
    // Declared ahead of the switch but run at the end of the pass, so a message is still delivered
    // when it ends the loop.
    TScopeExit dispatch([&] {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    });
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (m.wParam == VK_ESCAPE) done = true;
        break;
      case WM_TIMER:
        if (m.wParam == timer) {
          ++ticks;
          // At speed 5 a step falls on each 8th tick, about 160 ms apart with the 20 ms timer; at
          // 12 it falls on each tick. Speed 0 in the neutral zone gives none.
          if (IsMiddleScrollTick(ticks, state.Speed)) ScrollContent(state.Direction);
        }
        break;
      case WM_MOUSEMOVE: {
        // Coordinates are signed: while captured, the mouse may be left of or above the window.
        POINT s{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
        ::ClientToScreen(m.hwnd, &s);
        // Windows also sends moves without motion; those leave the state as it is.
        if (s.x != last.X || s.y != last.Y) {
          last = TPoint{s.x, s.y};
          state = CalcMiddleScrollState(TPoint{s.x - anchor.X, s.y - anchor.Y}, side, allowHorz, allowVert,
                                        screen);
          leftZone = leftZone || state.OutsideNeutralZone;
          if (Screen) ::SetCursor(Screen->GetCursors(MiddleScrollCursor(state.Direction, allowHorz, allowVert)));
        }
        break;
      }
      case WM_MBUTTONUP:
        // A click released inside the neutral zone leaves scrolling on until another press. Once
        // the mouse has left the zone, releasing the button ends it, even back at the anchor.
        if (leftZone) done = true;
        break;
    }
  }
}
