/*
 * Builds a tree of controls over Win32, where windowed controls own an HWND and graphic ones live
 * inside their parent's window. Messages enter through ControlWindowProc, which finds the control
 * by a window property and calls its WindowProc or WndProc; what no handler takes ends in
 * DefaultHandler. A parent passes mouse and paint messages on to its graphic children and reflects
 * notifications back to the child windows that caused them. Windows are created on demand, parents
 * first, and text and bounds are kept in fields so that a control works without one. Capture and
 * window creation go through shared globals.
 */
#include "platform/gui/Controls.h"

#include <algorithm>

#include "platform/gui/ActnList.h"
#include "platform/gui/Application.h"
#include "platform/gui/DragObjects.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"

namespace {

// Name of the window property that leads from an HWND back to its control. It is set while the
// window is created and removed before the control lets go of the handle.
const char* const kControlProp = "ZdbControl";
// Hands the control to ControlWindowProc during CreateWindowExA, when messages arrive before the
// call has returned a handle. Being thread-local, it keeps windows created on two threads apart.
thread_local TWinControl* gCreatingControl = nullptr;
// The control that holds the mouse, which may be a graphic one whose parent's window has the
// system capture. Not owned; the control's destructor clears it.
TControl* gCaptureControl = nullptr;

bool IsMouseMessage(UINT Msg) { return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST; }

}  // namespace

// The key flags of a mouse message have no bit for Alt, so Alt is read from the keyboard state
// instead.
TShiftState KeysToShiftState(WPARAM Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

// Alt comes from the key message's own data, while Shift and Ctrl come from the keyboard state.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (KeyData & 0x20000000) s.Include(ssAlt);
  return s;
}

void TSizeConstraints::Assign(TPersistent* Source) {
  if (auto* c = dynamic_cast<TSizeConstraints*>(Source)) {
    MinWidth = c->MinWidth;
    MinHeight = c->MinHeight;
    MaxWidth = c->MaxWidth;
    MaxHeight = c->MaxHeight;
    return;
  }
  TPersistent::Assign(Source);
}

// A limit of 0 or less means no limit. The minimum is applied after the maximum and wins a
// conflict: with a maximum of 50 and a minimum of 80, a width of 100 becomes 50 and then 80.
void TSizeConstraints::Apply(Integer& Width, Integer& Height) const {
  if (MaxWidth > 0 && Width > MaxWidth) Width = MaxWidth;
  if (MinWidth > 0 && Width < MinWidth) Width = MinWidth;
  if (MaxHeight > 0 && Height > MaxHeight) Height = MaxHeight;
  if (MinHeight > 0 && Height < MinHeight) Height = MinHeight;
}

// ------------------------------------------------------------------ TControl

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FFont(std::make_unique<TFont>()), FConstraints(std::make_unique<TSizeConstraints>()) {
  // The handler captures this, which is why the destructor clears it before the font goes away.
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
}

// Drops the references that others may still hold to this control: the application's, a running
// drag, the mouse capture and the parent's list. Derived parts are already gone here, so virtual
// calls made from this point stop at TControl.
TControl::~TControl() {
  if (Application) Application->ControlDestroyed(this);
  if (Dragging()) CancelDrag();
  if (gCaptureControl == this) gCaptureControl = nullptr;
  if (FParent) FParent->RemoveControl(this);
  FFont->OnChange = nullptr;
}

TComponent* TControl::GetParentComponent() const { return FParent; }

// Leaves the old parent before entering the new one, so the control is not in two lists at once. A
// null parent just detaches it, and the control is not freed.
void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

void TControl::FontChanged(TObject*) {
  // CMParentFontChanged sets this flag while it copies the parent's font. Any other change means
  // the control now has a font of its own and stops following the parent.
  if (FFontChanging) return;
  FParentFont = false;
  if (!IsDestroying()) Perform(CM_FONTCHANGED);
}

// Path for controls without a window of their own; TWinControl has its own version. Constraints
// are applied before the comparison, so a request that they bring back to the present size does
// nothing.
void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  FConstraints->Apply(AWidth, AHeight);
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // Marks the old area while the fields still hold it, so that the parent repaints what the
  // control uncovers. The Invalidate further down covers the new area.
  InvalidateControl(FVisible, false);
  bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  UpdateBoundsRect(GetBoundsRect());
  Invalidate();
  if (sized) Resize();
  if (FParent && FAlign != alNone) FParent->Realign();
}

// Stores the bounds and, outside an alignment pass of the parent, the gaps to the parent's right
// and bottom edges. In a parent 200 wide, a control at 10 with width 50 records 200 - 60 = 140.
// During a pass the gaps must stay as they were, since AlignControls computes positions from them.
void TControl::UpdateBoundsRect(const TRect& R) {
  FLeft = R.Left;
  FTop = R.Top;
  FWidth = R.Width();
  FHeight = R.Height();
  // Anchors keep the distances to the parent's far edges as they are now.
  if (FParent && FParent->FAlignLevel == 0) {
    TRect pr = FParent->GetClientRect();
    FAnchorRules = {pr.Right - (FLeft + FWidth), pr.Bottom - (FTop + FHeight)};
    FAnchorOrigWidth = pr.Width();
    FAnchorOrigHeight = pr.Height();
  }
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

// Keeps the difference between outer and client width: with 120 outside and 116 inside, asking for
// 200 sets the width to 204.
void TControl::SetClientWidth(Integer Value) { SetWidth(FWidth - GetClientWidth() + Value); }
void TControl::SetClientHeight(Integer Value) { SetHeight(FHeight - GetClientHeight() + Value); }

// Adds up offsets through the parents until a windowed control gives its screen position. Without
// a parent there is nothing to measure from, hence the exception.
TPoint TControl::GetClientOrigin() {
  if (!FParent) throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  TPoint p = FParent->GetClientOrigin();
  return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(const TPoint& P) {
  TPoint o = GetClientOrigin();
  return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(const TPoint& P) {
  TPoint o = GetClientOrigin();
  return {P.X - o.X, P.Y - o.Y};
}

// Goes through screen coordinates, so AParent need not be the direct parent. Null stands for the
// direct parent.
TPoint TControl::ClientToParent(const TPoint& P, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  TPoint s = ClientToScreen(P);
  return AParent->ScreenToClient(s);
}

TPoint TControl::ParentToClient(const TPoint& P, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  return ScreenToClient(AParent->ClientToScreen(P));
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  // Runs before the field changes, so an override still sees the old state. The message is sent
  // after the change because its handlers read FVisible.
  VisibleChanging();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
  if (FParent && FAlign != alNone) FParent->Realign();
}

// A live window asks the system, whose answer also takes in the windows above it. A graphic
// control, or one without a handle yet, depends on its parent, and without a parent it is not
// showing.
bool TControl::IsShowing() const {
  if (!FVisible) return false;
  if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->FHandle) return IsWindowVisible(w->FHandle) != 0;
  return FParent && FParent->IsShowing();
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor Value) {
  // Setting the same colour while following the parent must still go on, since it ends the
  // following.
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

// Switching on takes over the parent's colour through the message; switching off keeps the present
// colour. SetParentFont works the same way.
void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value && FParent) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value && FParent) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED);
}

String TControl::GetText() { return GetTextValue(); }

// Compares with the current value first, so CM_TEXTCHANGED is sent for real changes and a handler
// that sets the same text again does not loop.
void TControl::SetText(const String& Value) {
  if (GetTextValue() == Value) return;
  SetTextValue(Value);
  Perform(CM_TEXTCHANGED);
}

void TControl::SetTextValue(const String& Value) { FText = Value; }

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  // Setting the unchanged bounds again records the edge distances afresh, so the new anchors start
  // from the present layout.
  UpdateBoundsRect(GetBoundsRect());
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  if (Value && FParent) FShowHint = FParent->GetShowHint();
}

// The menu belongs to someone else. Asking for its free notification lets Notification clear the
// pointer when the menu is destroyed first; the old menu's registration is taken back.
void TControl::SetPopupMenu(TComponent* Value) {
  if (FPopupMenu == Value) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

TPopupMenu* TControl::GetPopupMenu() { return dynamic_cast<TPopupMenu*>(FPopupMenu); }

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Takes the parent's font and colour again at the end of loading, as they may have been set
  // after this control was inserted.
  if (FParent) {
    if (FParentFont) Perform(CM_PARENTFONTCHANGED);
    if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
  }
}

void TControl::BeginDrag(bool Immediate, Integer Threshold) { DragInitControl(this, Immediate, Threshold); }
void TControl::EndDrag(bool Drop) {
  if (Dragging()) DragDone(Drop);
}
bool TControl::Dragging() const { return ::DragControl() == this; }

bool TControl::GetMouseCapture() const { return gCaptureControl == this; }

void TControl::SetMouseCapture(bool Value) {
  // Returns when nothing changes, so a control that does not hold the capture cannot release it
  // from another one.
  if (GetMouseCapture() == Value) return;
  if (Value)
    SetCaptureControl(this);
  else
    SetCaptureControl(nullptr);
}

// Runs a message through the control directly, without the queue and without needing a window. An
// assigned WindowProc takes the place of WndProc and has to call it itself if normal handling is
// wanted.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  if (WindowProc)
    WindowProc(m);
  else
    WndProc(m);
  return m.Result;
}

void TControl::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    // WParam is the buffer size with the terminator counted: for "Hello" and a size of 4, n is 3,
    // "Hel" and a zero are written and 3 is returned. A size of 0 writes nothing.
    case WM_GETTEXT: {
      auto n = std::min<size_t>(FText.size(), Message.WParam ? Message.WParam - 1 : 0);
      if (Message.WParam) {
        std::copy_n(FText.data(), n, reinterpret_cast<char*>(Message.LParam));
        reinterpret_cast<char*>(Message.LParam)[n] = 0;
      }
      Message.Result = static_cast<LRESULT>(n);
      break;
    }
    case WM_GETTEXTLENGTH:
      Message.Result = static_cast<LRESULT>(FText.size());
      break;
    case WM_SETTEXT:
      FText = reinterpret_cast<const char*>(Message.LParam);
      Message.Result = 1;
      break;
  }
}

void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      WMMouseButton(Message);
      break;
    case WM_MOUSEMOVE: WMMouseMove(Message); break;
    case WM_MOUSEWHEEL: case CM_MOUSEWHEEL: WMMouseWheel(Message); break;
    case WM_CONTEXTMENU: WMContextMenu(Message); break;
    case WM_CANCELMODE: WMCancelMode(Message); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); break;
    case CM_COLORCHANGED: CMColorChanged(Message); break;
    case CM_FONTCHANGED: CMFontChanged(Message); break;
    case CM_TEXTCHANGED: CMTextChanged(Message); break;
    case CM_CURSORCHANGED: CMCursorChanged(Message); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(Message); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(Message); break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    case CM_HITTEST: CMHitTest(Message); break;
    case CM_SYSCOLORCHANGE: CMSysColorChange(Message); break;
    case CM_PARENTSHOWHINTCHANGED:
      // Followers take the parent's value; a control with its own setting ignores the message.
      if (FParentShowHint && FParent) FShowHint = FParent->GetShowHint();
      break;
    default:
      DefaultHandler(Message);
  }
}

// Turns button messages into MouseDown, MouseUp, Click, DblClick and the start of a drag. The
// default handler goes first, so a system control has done its own work before the events run.
void TControl::WMMouseButton(TMessage& Message) {
  DefaultHandler(Message);
  Integer x = MessageX(Message), y = MessageY(Message);
  TShiftState shift = KeysToShiftState(Message.WParam);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Captured on the press, so the release arrives here even when the mouse has left the
      // control by then.
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
      if (Message.Msg == WM_LBUTTONDBLCLK) {
        shift.Include(ssDouble);
        if (FControlStyle.Contains(csDoubleClicks)) DblClick();
      }
      // An automatic drag takes the place of MouseDown. The second press of a double click does
      // not start one and goes on to MouseDown.
      if (FDragMode == dmAutomatic && Message.Msg == WM_LBUTTONDOWN) {
        BeginDrag(false);
        break;
      }
      MouseDown(mbLeft, shift, x, y);
      break;
    case WM_LBUTTONUP: {
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      // A click needs its press and its release on this control. The flag is read and cleared
      // before Click runs, so a handler that pumps messages finds no half-finished click. At a
      // width of 75, x = 74 still counts and x = 75 does not. Click comes before MouseUp.
      bool clicked = FControlState.Contains(csClicked);
      FControlState.Exclude(csClicked);
      if (clicked && x >= 0 && y >= 0 && x < FWidth && y < FHeight) Click();
      MouseUp(mbLeft, shift, x, y);
      break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (Message.Msg == WM_RBUTTONDBLCLK) shift.Include(ssDouble);
      MouseDown(mbRight, shift, x, y);
      break;
    case WM_RBUTTONUP:
      MouseUp(mbRight, shift, x, y);
      // A windowed control gets WM_CONTEXTMENU from the system.
      if (!dynamic_cast<TWinControl*>(this)) {
        // WM_CONTEXTMENU carries screen coordinates, so the client position is converted first.
        TPoint s = ClientToScreen({x, y});
        Perform(WM_CONTEXTMENU, 0, PointToLParam(s.X, s.Y));
      }
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      if (Message.Msg == WM_MBUTTONDBLCLK) shift.Include(ssDouble);
      MouseDown(mbMiddle, shift, x, y);
      break;
    case WM_MBUTTONUP:
      MouseUp(mbMiddle, shift, x, y);
      break;
  }
}

void TControl::WMMouseMove(TMessage& Message) {
  DefaultHandler(Message);
  MouseMove(KeysToShiftState(Message.WParam), MessageX(Message), MessageY(Message));
}

void TControl::WMMouseWheel(TMessage& Message) {
  TShiftState shift = KeysToShiftState(LOWORD(Message.WParam));
  // The high word is signed, hence the cast: 0xFF88 becomes -120, a turn towards the user, and not
  // 65416.
  Integer delta = static_cast<short>(HIWORD(Message.WParam));
  TPoint pos{MessageX(Message), MessageY(Message)};
  if (DoMouseWheel(shift, delta, pos)) {
    Message.Result = 1;
  } else if (FParent) {
    // An unhandled turn climbs the parents as CM_MOUSEWHEEL. The position is in screen coordinates
    // and needs no conversion on the way.
    Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
  } else {
    DefaultHandler(Message);
  }
}

bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::WMContextMenu(TMessage& Message) {
  TPoint pos{MessageX(Message), MessageY(Message)};
  // The position -1, -1 means the menu was asked for by keyboard. It is passed to DoContextPopup
  // unconverted as a marker, and the menu then opens at the control's top left corner.
  TPoint clientPos = pos.X == -1 && pos.Y == -1 ? TPoint{-1, -1} : ScreenToClient(pos);
  bool handled = false;
  DoContextPopup(clientPos, handled);
  if (handled) {
    Message.Result = 1;
    return;
  }
  if (TPopupMenu* menu = GetPopupMenu(); menu && menu->GetAutoPopup()) {
    if (pos.X == -1 && pos.Y == -1) pos = ClientToScreen({0, 0});
    menu->SetPopupComponent(this);
    menu->Popup(pos.X, pos.Y);
    Message.Result = 1;
    return;
  }
  // A graphic control offers the request to its parent with the original screen position, so the
  // parent's menu opens at the same place. A windowed one leaves it to the default handler.
  if (!dynamic_cast<TWinControl*>(this) && FParent) {
    Message.Result = FParent->Perform(WM_CONTEXTMENU, 0, Message.LParam);
    return;
  }
  DefaultHandler(Message);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

void TControl::WMCancelMode(TMessage& Message) {
  DefaultHandler(Message);
  SetMouseCapture(false);
  // Forgets the press, so a later release does not count as a click.
  FControlState.Exclude(csClicked);
}

// Tells the nearest form, starting with this control itself, that a mode should end. Sender
// travels as a pointer in WParam. Outside a form nothing happens.
void TControl::SendCancelMode(TControl* Sender) {
  for (TControl* c = this; c; c = c->FParent)
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
      f->Perform(CM_CANCELMODE, reinterpret_cast<WPARAM>(Sender));
      break;
    }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  // With no handler the drop is refused. With one, acceptance starts as true and the handler has
  // to clear it to refuse.
  Accept = static_cast<bool>(OnDragOver);
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}
void TControl::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}
void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}
void TControl::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// Offers this control as the action's target. False tells the caller that the action does not fit
// here or is null, so it can try another target.
bool TControl::ExecuteAction(TBasicAction* Action) {
  if (Action == nullptr || !Action->HandlesTarget(this)) return false;
  Action->ExecuteTarget(this);
  return true;
}

bool TControl::UpdateAction(TBasicAction* Action) {
  if (Action == nullptr || !Action->HandlesTarget(this)) return false;
  Action->UpdateTarget(this);
  return true;
}

// A graphic control has no window to invalidate, so its rectangle is marked in the parent's
// window. The background is erased unless the control covers its whole area; windowed controls
// leave here.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated() || dynamic_cast<TWinControl*>(this)) return;
  TRect r = GetBoundsRect();
  InvalidateRect(FParent->FHandle, AsRECT(&r), !IsOpaque);
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(csOpaque)); }

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

void TControl::BringToFront() {
  if (FParent) FParent->SetZOrderOf(this, true);
}
void TControl::SendToBack() {
  if (FParent) FParent->SetZOrderOf(this, false);
}

// IsVisible is passed as true even on hiding, or the area just vacated would not be repainted. A
// hidden control also counts as not opaque, so the parent's background gets drawn there.
void TControl::CMVisibleChanged(TMessage&) { InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque)); }

void TControl::CMParentColorChanged(TMessage& Message) {
  if (!FParentColor) return;
  // A nonzero WParam means LParam carries the colour; otherwise it is read from the parent, which
  // is how NotifyControls sends the message.
  TColor c = Message.WParam ? static_cast<TColor>(Message.LParam) : (FParent ? FParent->GetColor() : FColor);
  FColor = c;
  Perform(CM_COLORCHANGED);
  // Set again because a handler of CM_COLORCHANGED that assigns a colour would clear it.
  FParentColor = true;
}

void TControl::CMParentFontChanged(TMessage& Message) {
  if (!FParentFont) return;
  TFont* source = Message.WParam ? reinterpret_cast<TFont*>(Message.LParam) : (FParent ? FParent->GetFont() : nullptr);
  if (!source) return;
  // Keeps FontChanged from taking this copy for a font set by hand. The change message is sent
  // below instead, once the copy is complete.
  FFontChanging = true;
  FFont->Assign(source);
  FFontChanging = false;
  Perform(CM_FONTCHANGED);
  FParentFont = true;
}

void TControl::CMMouseEnter(TMessage& Message) {
  // Tells the parents first, with the control that was really entered in LParam. The first control
  // fills it in and those above pass it on unchanged, so MouseEnter runs just for the one entered.
  // CMMouseLeave mirrors this.
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0) MouseEnter();
}

void TControl::CMMouseLeave(TMessage& Message) {
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0) MouseLeave();
}

// ------------------------------------------------------------ window procedure

LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* control = static_cast<TWinControl*>(GetPropA(Wnd, kControlProp));
  // First message of a window still being created: it has no property yet, so the control left by
  // CreateWindowHandle is attached here. Clearing the global at once keeps a window created from
  // inside a handler from being given the same control.
  if (!control && gCreatingControl) {
    control = gCreatingControl;
    gCreatingControl = nullptr;
    control->FHandle = Wnd;
    SetPropA(Wnd, kControlProp, control);
  }
  if (!control) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  TMessage m{Msg, WParam, LParam, 0};
  // An exception must not unwind into the system code that called this procedure. It is handed to
  // the application, and the result set so far is returned.
  try {
    if (control->WindowProc)
      control->WindowProc(m);
    else
      control->WndProc(m);
  } catch (...) {
    if (Application) Application->HandleException(control);
  }
  // The last message a window receives. Clearing FHandle here covers a window the system destroyed
  // by itself, and GetHandle can then build a new one.
  if (Msg == WM_NCDESTROY) {
    RemovePropA(Wnd, kControlProp);
    if (control->FHandle == Wnd) control->FHandle = nullptr;
  }
  return m.Result;
}

// --------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // A parent frees the controls it still holds, whoever owns them.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    // Detached before it is freed, so that the child's destructor finds no parent and leaves this
    // list alone. Each turn shortens the list, which ends the loop.
    RemoveControl(c);
    FreeObject(c);
  }
  DestroyHandle();
  if (FBrush) DeleteObject(FBrush);
}

TWinControl* TWinControl::CreateParented(HWND ParentWindow) {
  auto* c = new TWinControl(nullptr);
  c->SetParentWindow(ParentWindow);
  return c;
}

// Null for a null handle and for a window that carries no control, such as one made by other code.
TWinControl* TWinControl::FindControl(HWND Wnd) {
  return Wnd ? static_cast<TWinControl*>(GetPropA(Wnd, kControlProp)) : nullptr;
}

HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

// Creates the parent's window first, because a child window needs it. Creating the parent also
// creates its windowed children, this one included, and CreateHandle then returns at its own check
// of FHandle.
void TWinControl::HandleNeeded() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

void TWinControl::SetParentWindow(HWND Value) {
  // A parent control takes precedence over a bare window handle, so the call is ignored while
  // there is one.
  if (FParent || FParentWindow == Value) return;
  if (FHandle && Value)
    ::SetParent(FHandle, Value);
  else
    DestroyHandle();
  FParentWindow = Value;
}

// Used when a setting can change only at creation. DestroyWnd saves the window's text in FText and
// CreateParams gives it back as the caption. The new window comes at once if the parent has one,
// and otherwise when it is needed.
void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  UpdateControlState();
}

// Overwrites the whole of Params, so an override has to call this first and make its changes
// afterwards.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  // Asking for the parent's handle creates the parent's window if it has none yet.
  Params.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = ControlWindowProc;
  Params.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  Params.WindowClass.hbrBackground = nullptr;
  Params.WindowClass.hInstance = GetModuleHandleA(nullptr);
  Params.WinClassName = ClassName();
}

// Builds on a system class such as an edit box. Its procedure is kept in FDefWndProc, where
// DoDefaultWindow sends unhandled messages, and ControlWindowProc takes its place in a class
// registered for this module. An unknown class name leaves Params as it was.
void TWinControl::CreateSubClass(TCreateParams& Params, const char* ClassName) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, ClassName, &wc)) return;
  FDefWndProc = wc.lpfnWndProc;
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  Params.WindowClass = wc;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if ((params.Style & WS_CHILD) && !params.WndParent)
    throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  // Just child windows are created visible; others are shown later by a separate call.
  if (FVisible && (params.Style & WS_CHILD)) params.Style |= WS_VISIBLE;
  WNDCLASSA existing{};
  params.WindowClass.lpszClassName = params.WinClassName.c_str();
  // A window class is registered once per name and shared by later controls of that name. A class
  // under the name with a different procedure is replaced, since its windows would not reach their
  // controls. When nothing was found, existing stays zeroed and there is nothing to unregister.
  if (!GetClassInfoA(params.WindowClass.hInstance, params.WinClassName.c_str(), &existing) ||
      existing.lpfnWndProc != ControlWindowProc) {
    if (existing.lpfnWndProc) UnregisterClassA(params.WinClassName.c_str(), params.WindowClass.hInstance);
    if (!RegisterClassA(&params.WindowClass))
      throw EInvalidOperation("Cannot register the window class " + params.WinClassName);
  }
  // Keeps the procedure CreateSubClass may have stored; a plain control falls back to the system's
  // default.
  if (!FDefWndProc) FDefWndProc = DefWindowProcA;
  CreateWindowHandle(params);
  if (!FHandle) throw EInvalidOperation("Error creating window for " + ClassName());
  // A new window knows nothing of the control's font, so it is told here.
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->GetHandle()), 0);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  gCreatingControl = this;
  HWND h = CreateWindowExA(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style,
                           Params.X, Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr,
                           Params.WindowClass.hInstance, Params.Param);
  // Cleared here too, in case creation failed before a message arrived; otherwise the next unknown
  // window would be taken for this control.
  gCreatingControl = nullptr;
  // Ties the window to the control by hand when no message has done so through ControlWindowProc.
  if (h && !FHandle) {
    FHandle = h;
    SetPropA(h, kControlProp, this);
  }
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  // Marks the time of creation for handlers that run during it. It is cleared on both ways out, so
  // a failed creation does not leave it set.
  FControlState.Include(csCreating);
  try {
    CreateWnd();
  } catch (...) {
    FControlState.Exclude(csCreating);
    throw;
  }
  FControlState.Exclude(csCreating);
  // The window's position in the z-order follows the control list.
  if (FParent) SetZOrderOf(this, std::find(FParent->FControls.begin(), FParent->FControls.end(), this) ==
                                     FParent->FControls.end() - 1);
  // Children come after this window, whose handle they need as their parent.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
  Realign();
}

void TWinControl::DestroyWnd() {
  // The text must be read while the window lives, since GetTextValue falls back to FText as soon
  // as the handle is gone.
  FText = GetTextValue();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState.Include(csDestroyingHandle);
  HWND h = FHandle;
  if (h) {
    // Messages sent while the window goes away reach the system's procedure.
    RemovePropA(h, kControlProp);
    // A system class gets its own procedure back, so it can release its data during destruction
    // without passing through the control.
    if (FDefWndProc && FDefWndProc != DefWindowProcA)
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
    // Cleared by hand because the property is gone, so ControlWindowProc no longer finds the
    // control when WM_NCDESTROY comes.
    FHandle = nullptr;
    DestroyWindow(h);
  }
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Children go first, so that each saves its text. Destroying this window alone would take theirs
  // down without DestroyWnd being called.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

// The end of FControls is the top of the z-order, so a new control starts in front. Windowed ones
// also enter the tab list at its end. The control's handle is created now if this window exists
// and otherwise together with it.
void TWinControl::InsertControl(TControl* AControl) {
  AControl->FParent = this;
  FControls.push_back(AControl);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(w);
  TRect r = AControl->GetBoundsRect();
  // Same bounds, but this records the anchor distances against the new parent.
  AControl->UpdateBoundsRect(r);
  if (AControl->FParentFont) AControl->Perform(CM_PARENTFONTCHANGED);
  if (AControl->FParentColor) AControl->Perform(CM_PARENTCOLORCHANGED);
  if (AControl->FParentShowHint) AControl->FShowHint = FShowHint;
  if (auto* w = dynamic_cast<TWinControl*>(AControl); w && FHandle) w->HandleNeeded();
  AControl->Invalidate();
  if (AControl->FAlign != alNone) Realign();
  // LParam is 1 for an insertion and 0 for a removal. It is sent after inserting and before
  // removing, so the control is in the list both times.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

// Detaches a control without freeing it, and does nothing for one that is not in the list. The
// control keeps its parent until near the end, because the steps before that still need it.
void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (TCustomForm* form = GetParentForm(this)) {
      // The form must not go on pointing at the control or at something inside it, as its window
      // is about to be destroyed.
      if (form->GetActiveControl() == w || (form->GetActiveControl() && w->ContainsControl(form->GetActiveControl())))
        form->SetActiveControl(nullptr);
      if (form->FFocusedControl == w || (form->FFocusedControl && w->ContainsControl(form->FFocusedControl)))
        form->FFocusedControl = nullptr;
    }
    w->DestroyHandle();
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
  } else {
    // Needs the parent still set, as the rectangle is marked in the parent's window.
    AControl->InvalidateControl(AControl->FVisible, false);
  }
  // Searched again, because the handlers called above may have changed the list and made the first
  // iterator stale.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  if (AControl->FAlign != alNone) Realign();
}

// Climbs from Control to the root. A control contains itself, and null is contained nowhere.
bool TWinControl::ContainsControl(TControl* Control) const {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) {
  // Searched from the end, which is the front of the z-order, so where children overlap the one on
  // top is found.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!AllowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    // Hidden controls can still be hit in the designer, where they have to be selectable.
    if (!c->FVisible && !c->IsDesigning()) continue;
    if (!c->FEnabled && !AllowDisabled) continue;
    TPoint p{Pos.X - c->FLeft, Pos.Y - c->FTop};
    if (p.X < 0 || p.Y < 0 || p.X >= c->FWidth || p.Y >= c->FHeight) continue;
    // The position is relative to the child, which can answer 0 to let the point through to what
    // lies beneath it.
    if (c->Perform(CM_HITTEST, 0, PointToLParam(p.X, p.Y)) != 0) return c;
  }
  return nullptr;
}

// Moves the control to the end of the list for the front and to its start for the back, then makes
// the screen follow: a window is restacked by the system, while a graphic control just needs
// repainting, since painting goes in list order.
void TWinControl::SetZOrderOf(TControl* Control, bool TopMost) {
  auto it = std::find(FControls.begin(), FControls.end(), Control);
  if (it == FControls.end()) return;
  FControls.erase(it);
  if (TopMost)
    FControls.push_back(Control);
  else
    FControls.insert(FControls.begin(), Control);
  if (auto* w = dynamic_cast<TWinControl*>(Control); w && w->FHandle) {
    SetWindowPos(w->FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    Control->Invalidate();
  }
}

// One hidden or disabled control on the way to the root is enough to refuse the focus.
bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && (!form->GetEnabled() || !form->GetVisible())) return false;
  for (TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

bool TWinControl::Focused() { return FHandle && ::GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  // Inside a form the request goes through the form, so that it can keep track of its active
  // control. A form itself, or a control in a foreign window, is focused directly and gets its
  // window created; one without a form is focused if it already has a window.
  if (form && form != this)
    form->FocusControl(this);
  else if (FParentWindow || form == this)
    ::SetFocus(GetHandle());
  else if (form == nullptr && FHandle)
    ::SetFocus(FHandle);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  if (FHandle) {
    // The live window's style is patched, which saves recreating it. Without a window,
    // CreateParams picks the value up later.
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, Value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED);
}

// Position in the parent's tab list, or -1 without a parent.
Integer TWinControl::GetTabOrder() const {
  if (!FParent) return -1;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<Integer>(it - list.begin());
}

void TWinControl::SetTabOrder(Integer Value) {
  if (!FParent) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  // The control is taken out first, so Value is an index into the list without it: moving A to 1
  // in A, B, C leaves B, C and gives B, A, C. A negative or too large value puts it last.
  list.erase(it);
  if (Value < 0 || Value > static_cast<Integer>(list.size())) Value = static_cast<Integer>(list.size());
  list.insert(list.begin() + Value, this);
}

// Appends depth first, so a container comes right before the controls inside it and tabbing runs
// through them before going on to its neighbour.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto n = static_cast<Integer>(list.size());
  auto it = std::find(list.begin(), list.end(), CurControl);
  // With an unknown CurControl the search starts one step before the wanted end: with 4 entries,
  // forward starts at 3 and steps to 0, backward starts at 0 and steps to 3.
  Integer start = it == list.end() ? (GoForward ? n - 1 : 0) : static_cast<Integer>(it - list.begin());
  Integer i = start;
  for (Integer step = 0; step < n; ++step) {
    // Wraps around at both ends; adding n keeps the backward index from going negative. Coming
    // back to CurControl ends the search with null.
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    if (c == CurControl) break;
    // CheckParent limits the choice to direct children, leaving out those nested deeper.
    if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // When tab stops are ignored, as for arrow keys, the search stays among direct children; with
  // tab stops it reaches into nested containers.
  if (TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) c->SetFocus();
}

void TWinControl::SetParentBackground(bool Value) {
  if (Value)
    FControlStyle.Include(csParentBackground);
  else
    FControlStyle.Exclude(csParentBackground);
  Invalidate();
}

void TWinControl::SetBorderWidth(Integer Value) {
  FBorderWidth = Value;
  Realign();
  Invalidate();
}

void TWinControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  FConstraints->Apply(AWidth, AHeight);
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // With a window the fields are left alone here. WMWindowPosChanged reads the real position back
  // and does the resizing work, so the size Windows actually granted is the one stored.
  if (FHandle) {
    // The position change comes back through WM_WINDOWPOSCHANGED.
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // Without a window no message will come, so the same steps are done by hand.
  bool sized = AWidth != FWidth || AHeight != FHeight;
  UpdateBoundsRect(Bounds(ALeft, ATop, AWidth, AHeight));
  if (sized) {
    Realign();
    Resize();
  }
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TWinControl::UpdateBoundsRect(const TRect& R) { TControl::UpdateBoundsRect(R); }

// A live window reports its client area without borders; before creation the full size stands in
// for it.
TRect TWinControl::GetClientRect() {
  if (FHandle) {
    TRect r;
    ::GetClientRect(FHandle, AsRECT(&r));
    return r;
  }
  return TControl::GetClientRect();
}

// A control with neither parent nor window takes its own position as the origin. In other cases
// asking creates the window if there is none yet.
TPoint TWinControl::GetClientOrigin() {
  if (!FParent && !FHandle) return {FLeft, FTop};
  TPoint p{0, 0};
  ::ClientToScreen(GetHandle(), AsPOINT(&p));
  return p;
}

void TWinControl::Invalidate() { Perform(CM_INVALIDATE); }

void TWinControl::CMInvalidate(TMessage& Message) {
  if (!FHandle || IsDestroying()) return;
  // WParam 1 tells the parents that something inside them changed without invalidating them. They
  // pass it up the same way, and just the control that started with 0 repaints itself.
  if (FParent) FParent->Perform(CM_INVALIDATE, 1);
  if (Message.WParam == 0) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::EnableAlign() {
  // Levels nest, and the last one to end does the layout put off so far: going from 2 to 1 does
  // nothing, going from 1 to 0 realigns.
  if (FAlignLevel > 0 && --FAlignLevel == 0) Realign();
}

// Lays out the aligned children and then moves the anchored ones. The level is raised for the time
// of the pass, so a child whose SetBounds asks for another pass returns at the top, and
// UpdateBoundsRect leaves the anchor distances alone.
void TWinControl::AlignControls(TControl* AControl, TRect* ARect) {
  if (FAlignLevel > 0) return;
  ++FAlignLevel;
  TRect r = GetClientRect();
  AdjustClientRect(r);
  if (FBorderWidth) r = {r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
  auto place = [](TControl* c, Integer l, Integer t, Integer w, Integer h) { c->SetBounds(l, t, w, h); };
  // The order of the kinds decides who gets the corners. In a client area of 200 by 100, an alTop
  // of height 20 takes the full width, an alLeft of width 50 gets 0, 20 with height 80, and
  // alClient receives the remaining 150 by 80 at 50, 20.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FControls) {
      if (c->FAlign != a || (!c->FVisible && !c->IsDesigning())) continue;
      switch (a) {
        case alTop:
          place(c, r.Left, r.Top, r.Width(), c->FHeight);
          // Reads the height again after placing, as the constraints may have changed it, so the
          // next child starts where this one really ends. The other sides do the same.
          r.Top += c->FHeight;
          break;
        case alBottom:
          place(c, r.Left, r.Bottom - c->FHeight, r.Width(), c->FHeight);
          r.Bottom -= c->FHeight;
          break;
        case alLeft:
          place(c, r.Left, r.Top, c->FWidth, r.Height());
          r.Left += c->FWidth;
          break;
        case alRight:
          place(c, r.Right - c->FWidth, r.Top, c->FWidth, r.Height());
          r.Right -= c->FWidth;
          break;
        default:
          place(c, r.Left, r.Top, r.Width(), r.Height());
          break;
      }
    }
  }
  // Anchored controls keep their distances to the edges they hold on to.
  TRect pr = GetClientRect();
  for (TControl* c : FControls) {
    // An original width of 0 means no usable distances were recorded against a parent.
    if (c->FAlign != alNone || c->FAnchorOrigWidth == 0) continue;
    if (c->FAnchors == TAnchors{akLeft, akTop}) continue;
    Integer l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
    // Held at both sides the control stretches; held at the right alone it moves. With a recorded
    // gap of 140, left 10 and width 50, a parent growing from 200 to 300 gives a width of 150 or a
    // left of 110. Top and bottom work alike.
    if (c->FAnchors.Contains(akRight)) {
      if (c->FAnchors.Contains(akLeft))
        w = pr.Right - c->FAnchorRules.X - l;
      else
        l = pr.Right - c->FAnchorRules.X - w;
    }
    if (c->FAnchors.Contains(akBottom)) {
      if (c->FAnchors.Contains(akTop))
        h = pr.Bottom - c->FAnchorRules.Y - t;
      else
        t = pr.Bottom - c->FAnchorRules.Y - h;
    }
    c->SetBounds(l, t, w, h);
  }
  --FAlignLevel;
}

void TWinControl::UpdateShowing() {
  // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
  if (FHandle) ShowWindow(FHandle, FVisible ? SW_SHOWNA : SW_HIDE);
}

// Creates the window just when the one it goes into already exists; otherwise creation waits for
// the parent. The visible state is then applied to whatever window there is.
void TWinControl::UpdateControlState() {
  if (FParent && FParent->FHandle)
    HandleNeeded();
  else if (!FParent && FParentWindow)
    HandleNeeded();
  UpdateShowing();
}

void TWinControl::CMVisibleChanged(TMessage& Message) {
  // Without a parent of either kind there is nothing to create the window in, so the control is
  // merely told and a derived class can decide.
  if (!FParent && !FParentWindow) {
    Perform(CM_SHOWINGCHANGED);
    return;
  }
  UpdateControlState();
}

void TWinControl::CMShowingChanged(TMessage&) { UpdateShowing(); }

void TWinControl::CMEnabledChanged(TMessage&) {
  if (!FEnabled && FParent) {
    // The focus moves on before the window is disabled, or it would stay on a window that takes no
    // input. FEnabled is already false, so CanFocus passes over this control.
    if (TCustomForm* f = GetParentForm(this); f && Focused()) f->SelectNext(this, true, true);
  }
  if (FHandle) EnableWindow(FHandle, FEnabled);
  Invalidate();
}

// Children that follow the parent's colour read it again; those with their own ignore the message.
void TWinControl::CMColorChanged(TMessage&) {
  NotifyControls(CM_PARENTCOLORCHANGED);
  Invalidate();
}

void TWinControl::CMFontChanged(TMessage&) {
  if (FHandle) SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->GetHandle()), 0);
  NotifyControls(CM_PARENTFONTCHANGED);
  Invalidate();
}

void TWinControl::CMSysColorChange(TMessage& Message) { Broadcast(Message); }

void TWinControl::Broadcast(TMessage& Message) {
  // Works on a copy of the list, so a handler that adds or removes controls does not upset the
  // loop. The first child that sets a nonzero result ends it.
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc ? c->WindowProc(Message) : c->WndProc(Message);
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  // WParam stays 0, which makes the children fetch the new value from their parent themselves.
  TMessage m{Msg, 0, 0, 0};
  Broadcast(m);
}

// Keeps one brush and replaces it when the resolved colour differs. Comparing the resolved RGB
// value also catches a changed system colour. The control owns the brush, so callers must not
// delete it.
HBRUSH TWinControl::BackgroundBrush() {
  TColor c = FColor;
  if (FControlStyle.Contains(csParentBackground) && FParent) c = FParent->GetColor();
  COLORREF rgb = ColorToRGB(c);
  if (!FBrush || FBrushColor != rgb) {
    if (FBrush) DeleteObject(FBrush);
    FBrush = CreateSolidBrush(rgb);
    FBrushColor = rgb;
  }
  return FBrush;
}

void TWinControl::WMEraseBkgnd(TMessage& Message) {
  // A control built on a system class erases itself in its own way.
  if (FDefWndProc != DefWindowProcA) {
    DefaultHandler(Message);
    return;
  }
  auto dc = reinterpret_cast<HDC>(Message.WParam);
  RECT r;
  ::GetClientRect(FHandle, &r);
  FillRect(dc, &r, BackgroundBrush());
  // Tells Windows that the background is done.
  Message.Result = 1;
}

void TWinControl::PaintWindow(HDC DC) {
  // The device context travels in WParam to the default procedure. TCustomControl draws on its
  // canvas instead.
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  DefaultHandler(m);
}

// Paints the control itself and then its graphic children over it. Restoring the context in
// between lifts the exclusions, which would otherwise keep the opaque children from drawing.
void TWinControl::PaintHandler(TMessage& Message) {
  auto dc = reinterpret_cast<HDC>(Message.WParam);
  int saved = SaveDC(dc);
  // Opaque graphic children paint themselves over what would be drawn below.
  for (TControl* c : FControls)
    if (!dynamic_cast<TWinControl*>(c) && c->FVisible && c->FControlStyle.Contains(csOpaque))
      ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
  PaintWindow(dc);
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
  // Painting goes in list order, from the back to the front. A given First leaves out the controls
  // beneath it.
  auto it = First ? std::find(FControls.begin(), FControls.end(), First) : FControls.begin();
  RECT clip;
  bool hasClip = GetClipBox(DC, &clip) != ERROR;
  for (; it != FControls.end(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c) || (!c->FVisible && !c->IsDesigning())) continue;
    RECT cr{c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight}, tmp;
    if (hasClip && !IntersectRect(&tmp, &cr, &clip)) continue;
    int saved = SaveDC(DC);
    POINT org;
    GetViewportOrgEx(DC, &org);
    // Moves the origin to the child's corner, so it draws from 0, 0 and cannot go beyond its own
    // size. The offset is added to the present origin, which PaintTo may have shifted. RestoreDC
    // undoes both for the next child.
    SetViewportOrgEx(DC, org.x + c->FLeft, org.y + c->FTop, nullptr);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
  }
}

void TWinControl::WMPaint(TMessage& Message) {
  // A context in WParam comes from PaintTo or another caller and belongs to them, so BeginPaint
  // and EndPaint are left out.
  if (Message.WParam != 0) {
    PaintHandler(Message);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  if (FDoubleBuffered) {
    TRect r = GetClientRect();
    HDC mem = CreateCompatibleDC(dc);
    // A client side of 0 is raised to 1, so an empty control still gets a valid bitmap.
    HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(1, r.Width()), std::max(1, r.Height()));
    HGDIOBJ old = SelectObject(mem, bmp);
    // The buffer starts without the background the screen already has, so that is drawn into it
    // first.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(mem), 0, 0};
    PaintHandler(m);
    BitBlt(dc, 0, 0, r.Width(), r.Height(), mem, 0, 0, SRCCOPY);
    // The bitmap must be out of the context before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  } else {
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
    PaintHandler(m);
  }
  EndPaint(FHandle, &ps);
}

// Draws the control and its visible child windows into a foreign context. Child windows need this
// recursion because PaintControls leaves them out. Offsets add up: a control drawn at 10 with a
// child at 5 puts the child at 15.
void TWinControl::PaintTo(HDC DC, Integer X, Integer Y) {
  HandleNeeded();
  FControlState.Include(csPaintCopy);
  int saved = SaveDC(DC);
  POINT org;
  GetViewportOrgEx(DC, &org);
  SetViewportOrgEx(DC, org.x + X, org.y + Y, nullptr);
  TRect r = GetClientRect();
  IntersectClipRect(DC, 0, 0, r.Width(), r.Height());
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FVisible) w->PaintTo(DC, w->FLeft, w->FTop);
  RestoreDC(DC, saved);
  FControlState.Exclude(csPaintCopy);
}

// Passes a mouse message on to a graphic child, which gets none from the system. True means the
// child has it and this control must not handle it too.
bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  TControl* target = nullptr;
  // A graphic child holding the capture gets the message wherever the mouse is. If an unrelated
  // control holds it, no child is looked up.
  if (gCaptureControl && gCaptureControl->FParent == this && !dynamic_cast<TWinControl*>(gCaptureControl))
    target = gCaptureControl;
  else if (!gCaptureControl || gCaptureControl == this)
    target = ControlAtPos({MessageX(Message), MessageY(Message)}, false);
  if (!target) return false;
  LPARAM l = Message.LParam;
  if (Message.Msg != WM_MOUSEWHEEL)
    l = PointToLParam(MessageX(Message) - target->FLeft, MessageY(Message) - target->FTop);
  Message.Result = target->Perform(Message.Msg, Message.WParam, l);
  return true;
}

void TWinControl::WMSetFocus(TMessage& Message) {
  DefaultHandler(Message);
  // Keeps the form's record right however the focus came here, be it by a click or by a call.
  if (TCustomForm* f = GetParentForm(this)) f->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMSize(TMessage& Message) { DefaultHandler(Message); }
void TWinControl::WMMove(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMWindowPosChanged(TMessage& Message) {
  DefaultHandler(Message);
  // The default handler sends further messages, and one of them may have cost the control its
  // window.
  if (!FHandle) return;
  RECT wr;
  GetWindowRect(FHandle, &wr);
  if (FParent && FParent->FHandle) {
    // Bounds are kept relative to the parent's client area: a window at 310, 220 on the screen, in
    // a parent whose client area starts at 300, 200, is stored as 10, 20. A window without a
    // parent keeps its screen position.
    MapWindowPoints(nullptr, FParent->FHandle, reinterpret_cast<POINT*>(&wr), 2);
  } else if (HWND p = ::GetParent(FHandle); p && (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&wr), 2);
  }
  // Compared before UpdateBoundsRect overwrites the old size. A mere move brings neither layout
  // nor a Resize event.
  bool sized = wr.right - wr.left != FWidth || wr.bottom - wr.top != FHeight;
  UpdateBoundsRect({wr.left, wr.top, wr.right, wr.bottom});
  if (sized) {
    Realign();
    Resize();
    if (FParent && FAlign != alNone) FParent->Realign();
  }
}

void TWinControl::WMSetCursor(TMessage& Message) {
  if (LOWORD(Message.LParam) == HTCLIENT && reinterpret_cast<HWND>(Message.WParam) == FHandle) {
    // A cursor set for the whole screen goes first, then that of the child under the mouse, or
    // this control's own when there is no child. If crDefault remains, the window class decides
    // through the default handler.
    TCursor cursor = Screen ? Screen->GetCursor() : crDefault;
    if (cursor == crDefault) {
      POINT p;
      ::GetCursorPos(&p);
      ::ScreenToClient(FHandle, &p);
      TControl* c = ControlAtPos({p.x, p.y}, false);
      cursor = c ? c->FCursor : FCursor;
    }
    if (cursor != crDefault && Screen) {
      ::SetCursor(Screen->GetCursors(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

// Windows reports a child's events to its parent. They are sent back to the child as CN_COMMAND,
// so the control can handle its own events. LParam is 0 for menus and accelerators, which have no
// child window; the test against this prevents a loop.
void TWinControl::WMCommand(TMessage& Message) {
  if (Message.LParam) {
    if (TWinControl* c = FindControl(reinterpret_cast<HWND>(Message.LParam)); c && c != this) {
      Message.Result = c->Perform(CN_COMMAND, Message.WParam, Message.LParam);
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  if (hdr) {
    // Here the sender is named in the record's header, since WParam holds just an identifier.
    if (TWinControl* c = FindControl(hdr->hwndFrom); c && c != this) {
      Message.Result = c->Perform(CN_NOTIFY, Message.WParam, Message.LParam);
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMCtlColor(TMessage& Message) {
  if (TWinControl* c = FindControl(reinterpret_cast<HWND>(Message.LParam)); c && c != this) {
    // The child's answer has to come back in the result, as it is the brush Windows paints the
    // background with.
    Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  DefaultHandler(Message);
}

void TWinControl::WMScroll(TMessage& Message) {
  // An LParam of 0 means the window's own scroll bar, which the default handler takes.
  if (Message.LParam) {
    if (TWinControl* c = FindControl(reinterpret_cast<HWND>(Message.LParam)); c && c != this) {
      Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMOwnerDraw(TMessage& Message) {
  // The child is named by its window in the drawing records and by its
  // control ID in the measuring one (which has no window field).
  HWND child = nullptr;
  // Anyone may send these; a message without its record is not ours to reflect.
  if (Message.LParam == 0) return DefaultHandler(Message);
  switch (Message.Msg) {
    case WM_DRAWITEM: child = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam)->hwndItem; break;
    case WM_DELETEITEM: child = reinterpret_cast<DELETEITEMSTRUCT*>(Message.LParam)->hwndItem; break;
    case WM_COMPAREITEM: child = reinterpret_cast<COMPAREITEMSTRUCT*>(Message.LParam)->hwndItem; break;
    case WM_MEASUREITEM:
      if (FHandle) child = GetDlgItem(FHandle, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam)->CtlID));
      break;
  }
  // An unresolved child is still null here, FindControl then gives null and the message goes to
  // the default handler.
  if (TWinControl* c = FindControl(child); c && c != this) {
    Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  DefaultHandler(Message);
}

// A form with KeyPreview sees the key first, then the control. Either can set it to 0 to swallow
// it, and true then stops further handling. A changed key is written back, so the default handler
// works with the new one.
bool TWinControl::DoKeyDown(TMessage& Message) {
  Word key = static_cast<Word>(Message.WParam);
  TShiftState shift = KeyDataToShiftState(Message.LParam);
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->GetKeyPreview()) {
    form->KeyDown(key, shift);
    if (key == 0) return true;
  }
  KeyDown(key, shift);
  Message.WParam = key;
  return key == 0;
}

void TWinControl::WMKey(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (DoKeyDown(Message)) return;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      Word key = static_cast<Word>(Message.WParam);
      KeyUp(key, KeyDataToShiftState(Message.LParam));
      if (key == 0) return;
      break;
    }
    case WM_CHAR: {
      char ch = static_cast<char>(Message.WParam);
      TCustomForm* form = GetParentForm(this);
      if (form && form != this && form->GetKeyPreview()) form->KeyPress(ch);
      // Skipped when the form's preview has already swallowed the character.
      if (ch != 0) KeyPress(ch);
      if (ch == 0) return;
      // Through unsigned char, so that a character such as 0xE9 stays 0xE9 and is not
      // sign-extended.
      Message.WParam = static_cast<unsigned char>(ch);
      break;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

// Decides whether a key is used for navigation before it is handled as input. Result 1 is set
// first and stands on the early returns where a parent or the form took the key; 0 at the end
// leaves it to normal handling.
void TWinControl::CNKeyDown(TMessage& Message) {
  Message.Result = 1;
  if (IsDesigning()) {
    Message.Result = 0;
    return;
  }
  if (FParent && FParent->Perform(CM_CHILDKEY, Message.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
  LRESULT mask = 0;
  switch (Message.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_EXECUTE: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
  }
  // A control that declares it wants such keys keeps them. Tab, for one, goes to the form as
  // CM_DIALOGKEY unless the control answers with DLGC_WANTTAB or DLGC_WANTALLKEYS.
  if (mask != 0 && (Perform(WM_GETDLGCODE) & (mask | DLGC_WANTALLKEYS)) == 0) {
    if (TCustomForm* form = GetParentForm(this);
        form && form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0)
      return;
  }
  Message.Result = 0;
}

// Offers the character to the form first, and 1 means the form used it. In the designer characters
// are left alone.
void TWinControl::CNChar(TMessage& Message) {
  Message.Result = 0;
  if (IsDesigning()) return;
  if (TCustomForm* form = GetParentForm(this);
      form && form != this && form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0)
    Message.Result = 1;
}

void TWinControl::SetTextValue(const String& Value) {
  FText = Value;
  if (FHandle) SetWindowTextA(FHandle, Value.c_str());
}

String TWinControl::GetTextValue() {
  if (!FHandle) return FText;
  int n = GetWindowTextLengthA(FHandle);
  // One more for the terminator: "abc" gives n = 3, a buffer of 4 and 3 characters copied. The
  // resize then drops the terminator and covers a shorter copy or a failed one.
  String s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(FHandle, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

void TWinControl::DoDefaultWindow(TMessage& Message) {
  if (FHandle)
    Message.Result = CallWindowProcA(FDefWndProc ? FDefWndProc : DefWindowProcA, FHandle, Message.Msg,
                                     Message.WParam, Message.LParam);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  if (FHandle) {
    // The system's text calls go to the window itself.
    DoDefaultWindow(Message);
    return;
  }
  TControl::DefaultHandler(Message);
}

void TWinControl::WndProc(TMessage& Message) {
  // Graphic children get mouse messages before the control does. The wheel is left out because its
  // position is in screen coordinates.
  if (IsMouseMessage(Message.Msg) && Message.Msg != WM_MOUSEWHEEL) {
    if (IsControlMouseMsg(Message)) return;
  }
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SETFOCUS: WMSetFocus(Message); return;
    case WM_KILLFOCUS: WMKillFocus(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_MOVE: WMMove(Message); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(Message); return;
    case WM_SETCURSOR: WMSetCursor(Message); return;
    case WM_COMMAND: WMCommand(Message); return;
    case WM_NOTIFY: WMNotify(Message); return;
    case WM_HSCROLL: case WM_VSCROLL: WMScroll(Message); return;
    case WM_DRAWITEM: case WM_MEASUREITEM: case WM_DELETEITEM: case WM_COMPAREITEM:
      WMOwnerDraw(Message);
      return;
    case WM_CTLCOLORBTN: case WM_CTLCOLORDLG: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      WMCtlColor(Message);
      return;
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_CHAR:
      WMKey(Message);
      return;
    // Windows tells top-level windows alone, so the news goes down the tree as CM_SYSCOLORCHANGE,
    // which CMSysColorChange passes on in turn.
    case WM_SYSCOLORCHANGE: {
      DefaultHandler(Message);
      TMessage m{CM_SYSCOLORCHANGE, 0, 0, 0};
      Broadcast(m);
      return;
    }
    case CN_KEYDOWN: case CN_SYSKEYDOWN: CNKeyDown(Message); return;
    case CN_CHAR: case CN_SYSCHAR: CNChar(Message); return;
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    case CM_INVALIDATE: CMInvalidate(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_SHOWHINTCHANGED:
    case CM_PARENTSHOWHINTCHANGED:
      // The control settles its own value first, because the children read it from their parent
      // when notified.
      TControl::WndProc(Message);
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
  }
  TControl::WndProc(Message);
}

void TWinControl::ResetFocusAfterHandleLoss() {}

// -------------------------------------------------------------- canvases

void TControlCanvas::FreeHandle() {
  // Empty unless CreateHandle got the context from the system. One lent through SetHandle belongs
  // to its caller and is not released here.
  if (!FDeviceContext) return;
  // The canvas lets go of the context before it is released.
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

// Gets a context for drawing outside of a paint message. A graphic control borrows its parent's
// window, with the origin and the clipping set to its own rectangle; without a parent there is no
// context.
void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  FreeHandle();
  auto* w = dynamic_cast<TWinControl*>(FControl);
  TWinControl* host = w ? w : FControl->GetParent();
  if (!host) return;
  FWindowHandle = host->GetHandle();
  FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!w) {
    SetViewportOrgEx(FDeviceContext, FControl->GetLeft(), FControl->GetTop(), nullptr);
    IntersectClipRect(FDeviceContext, 0, 0, FControl->GetWidth(), FControl->GetHeight());
  }
  SetHandle(FDeviceContext);
}

// Lends the canvas a context for the length of one paint call. The local struct gives it back and
// unlocks even when paint throws, so the canvas is not left holding a context its caller will end.
void TControlCanvas::PaintOn(HDC DC, TFont* Font, TColor Color, const std::function<void()>& paint) {
  Lock();
  FreeHandle();
  SetHandle(DC);
  struct Release {
    TControlCanvas* canvas;
    ~Release() {
      canvas->SetHandle(nullptr);
      canvas->Unlock();
    }
  } release{this};
  GetFont()->Assign(Font);
  GetBrush()->SetColor(Color);
  paint();
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomControl::PaintWindow(HDC DC) {
  // The canvas starts with the control's own font and colour each time, so changes made by an
  // earlier Paint do not carry over.
  FCanvas->PaintOn(DC, FFont.get(), FColor, [this] { Paint(); });
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() {
  // The parent repaints the area the control covered.
  if (FParent && FParent->HandleAllocated()) InvalidateControl(FVisible, false);
}

void TGraphicControl::Paint() {
  if (OnPaint) OnPaint(this);
}

// The parent sends WM_PAINT with its context already shifted and clipped to this control. On an
// exception the canvas is released before it is passed on.
void TGraphicControl::WndProc(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    FCanvas->Lock();
    FCanvas->FreeHandle();
    FCanvas->SetHandle(reinterpret_cast<HDC>(Message.WParam));
    try {
      FCanvas->GetFont()->Assign(FFont.get());
      FCanvas->GetBrush()->SetColor(FColor);
      Paint();
    } catch (...) {
      FCanvas->SetHandle(nullptr);
      FCanvas->Unlock();
      throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
    return;
  }
  TControl::WndProc(Message);
}

// ---------------------------------------------------------------- globals

TControl* GetCaptureControl() {
  HWND cap = ::GetCapture();
  if (gCaptureControl) {
    TWinControl* host = dynamic_cast<TWinControl*>(gCaptureControl);
    if (!host) host = gCaptureControl->GetParent();
    // The system can take the capture away without notice, so the stored control counts just as
    // long as its host window still holds it. Otherwise it is forgotten and the system's answer is
    // used.
    if (host && host->HandleAllocated() && host->GetHandle() == cap) return gCaptureControl;
    gCaptureControl = nullptr;
  }
  return TWinControl::FindControl(cap);
}

// Ends the present capture and sets the new one through the window that hosts the control, which
// for a graphic control is its parent. Null merely releases; without a window nothing is captured.
void SetCaptureControl(TControl* Control) {
  ReleaseCapture();
  gCaptureControl = nullptr;
  if (!Control) return;
  auto* w = dynamic_cast<TWinControl*>(Control);
  TWinControl* host = w ? w : Control->GetParent();
  if (!host || !host->HandleAllocated()) return;
  ::SetCapture(host->GetHandle());
  gCaptureControl = Control;
}

TWinControl* FindWindowControl(const TPoint& Pos) {
  HWND wnd = WindowFromPoint(POINT{Pos.X, Pos.Y});
  while (wnd) {
    if (TWinControl* c = TWinControl::FindControl(wnd)) return c;
    // Windows without a control, such as the inner edit of a system combo box, lead up to the
    // nearest window that has one.
    wnd = ::GetParent(wnd);
  }
  return nullptr;
}

TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  TWinControl* w = FindWindowControl(Pos);
  if (!w) return nullptr;
  TControl* c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled);
  // The child under the point, or the windowed control itself where there is none.
  return c ? c : w;
}

TCustomForm* GetParentForm(TControl* Control, bool TopForm) {
  TCustomForm* found = nullptr;
  // Starts with Control itself, so a form is its own parent form. TopForm goes on past the nearest
  // form to the outermost, for forms placed inside others. Null when there is none.
  for (TControl* c = Control; c; c = c->GetParent())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
      found = f;
      if (!TopForm) break;
    }
  return found;
}
