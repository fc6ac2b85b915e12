/*
 * Gives a control its bounds, visibility, colors, font, text and mouse handling, whether or not it
 * has a window of its own. Setters store a value and announce it with Perform, which runs the
 * control's message handling directly, so WndProc and its handlers are where a change takes
 * effect. Mouse button and move messages go to DefaultHandler first and then to the event methods.
 * Color, font, hints and BiDi mode can follow the parent until the control gets a value of its
 * own. The mouse capture is one static record shared by the controls.
 */
#include "Control.h"

#include "BasicAction.h"
#include "ControlHost.h"
#include "DragObjects.h"
#include "ParentForm.h"
#include "WinControl.h"

TShiftState KeysToShiftState(WPARAM Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The key flags of a mouse message have no bit for Alt, so the keyboard state is asked.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyboardStateToShiftState() {
  TShiftState s;
  // GetKeyState returns a negative value while the key is down, as of the last input message taken
  // from the queue.
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Bit 29 of a key message's data is set while Alt is held, so Alt comes from the message itself
  // and not from the keyboard state.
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

// A limit of 0 means none. The minimum is applied after the maximum and therefore wins: with
// MaxWidth 100 and MinWidth 150, a Width of 200 becomes 100 and then 150.
void TSizeConstraints::Apply(Integer& Width, Integer& Height) const {
  if (MaxWidth > 0 && Width > MaxWidth) Width = MaxWidth;
  if (MinWidth > 0 && Width < MinWidth) Width = MinWidth;
  if (MaxHeight > 0 && Height > MaxHeight) Height = MaxHeight;
  if (MinHeight > 0 && Height < MinHeight) Height = MinHeight;
}

// ------------------------------------------------------------------ TControl

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FFont(std::make_unique<TFont>()), FConstraints(std::make_unique<TSizeConstraints>()) {
  // A change made directly on the font object also reaches the control this way.
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
}

// Others that hold a pointer to this control are dealt with while it is still usable: the host is
// told first, a running drag is cancelled, the capture record is cleared, and the parent lets go
// of it.
TControl::~TControl() {
  if (IControlHost* host = ControlHost()) host->ControlDestroyed(this);
  if (Dragging()) CancelDrag();
  if (FCaptureControl == this) FCaptureControl = nullptr;
  if (FParent) FParent->RemoveControl(this);
  // The handler holds this control's address, so it is removed before the font is released.
  FFont->OnChange = nullptr;
}

TComponent* TControl::GetParentComponent() const { return FParent; }

// FParent is not written here; the change is left to RemoveControl of the old parent and
// InsertControl of the new one. A null parent just takes the control out.
void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

// A font change from outside means the control no longer follows its parent's font. FFontChanging
// is set while CMParentFontChanged copies the parent's font, which must not count as such a
// change.
void TControl::FontChanged(TObject*) {
  if (FFontChanging) return;
  FParentFont = false;
  if (!IsDestroying()) Perform(CM_FONTCHANGED);
}

void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // Constraints come before the check for negative sizes: a width of -5 becomes 50 with a MinWidth
  // of 50, and 0 without one.
  FConstraints->Apply(AWidth, AHeight);
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // The old rectangle has to be invalidated while the fields still hold it, and with erasing,
  // because the control may no longer cover that area.
  InvalidateControl(FVisible, false);
  bool sized = AWidth != FWidth || AHeight != FHeight;
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  UpdateBoundsRect(GetBoundsRect());
  Invalidate();
  if (sized) Resize();
  // An aligned control cannot keep bounds of its own choosing, so the parent lays out its children
  // again.
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::UpdateBoundsRect(const TRect& R) {
  FLeft = R.Left;
  FTop = R.Top;
  FWidth = R.Width();
  FHeight = R.Height();
  // Anchors keep the distances to the parent's far edges as they are now.
  if (FParent && FParent->FAlignLevel == 0) {
    TRect pr = FParent->GetClientRect();
    // In a parent whose client area is 400 wide, a control at Left 10 with Width 100 keeps a right
    // distance of 400 - 110 = 290. While the parent's FAlignLevel is not zero, the stored
    // distances stay as they were.
    FAnchorRules = {pr.Right - (FLeft + FWidth), pr.Bottom - (FTop + FHeight)};
    FAnchorOrigWidth = pr.Width();
    FAnchorOrigHeight = pr.Height();
  }
}

TRect TControl::GetClientRect() { return Rect(0, 0, FWidth, FHeight); }

// The difference between outer and client width is kept: with a width of 120, a client width of
// 116 and a Value of 200, the new width is 120 - 116 + 200 = 204.
void TControl::SetClientWidth(Integer Value) { SetWidth(FWidth - GetClientWidth() + Value); }
void TControl::SetClientHeight(Integer Value) { SetHeight(FHeight - GetClientHeight() + Value); }

// Adds the control's offset to its parent's origin: a parent at (100, 50) and a control at (10,
// 20) give (110, 70). Without a parent there is no screen position, hence the exception.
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

TPoint TControl::ClientToParent(const TPoint& P, TWinControl* AParent) {
  // Null stands for the direct parent. The conversion goes through screen coordinates, so AParent
  // need not be the direct parent.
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
  // Called while FVisible still has its old value; the message below follows once the new one is
  // stored.
  VisibleChanging();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
  if (FParent && FAlign != alNone) FParent->Realign();
}

// A control with a window asks the system, whose answer takes the parent windows into account. One
// without a window shows only if the whole chain above it does; with no parent the result is
// false.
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
  // Setting the same color again still matters while the parent's color is followed, because it
  // makes that color the control's own.
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  // Turning the flag off sends nothing and leaves the current color in place.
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

void TControl::SetText(const String& Value) {
  // Comparing first keeps CM_TEXTCHANGED from being sent when the text stays the same.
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
  // Measures the distances to the parent's edges afresh, so that the new anchors start from where
  // the control is now.
  UpdateBoundsRect(GetBoundsRect());
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  FParentShowHint = Value;
  // Written to the field directly, since SetShowHint would switch the following of the parent off
  // again.
  if (Value && FParent) FShowHint = FParent->GetShowHint();
}

void TControl::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value) return;
  FBiDiMode = Value;
  FParentBiDiMode = false;
  Perform(CM_BIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool Value) {
  if (FParentBiDiMode == Value) return;
  FParentBiDiMode = Value;
  if (Value && FParent) Perform(CM_PARENTBIDIMODECHANGED);
}

// Swaps left and right for right-to-left alignment and leaves centered text alone. DT_LEFT is 0,
// so left alignment shows as neither DT_RIGHT nor DT_CENTER being set.
UINT TControl::DrawTextBiDiModeFlags(UINT Flags) const {
  if (UseRightToLeftAlignment()) {
    if ((Flags & DT_RIGHT) != 0)
      Flags &= ~static_cast<UINT>(DT_RIGHT);
    else if ((Flags & DT_CENTER) == 0)
      Flags |= DT_RIGHT;
  }
  return Flags | DrawTextBiDiModeFlagsReadingOnly();
}

// The menu is not owned here. The free notification makes Notification clear the pointer when the
// menu goes first.
void TControl::SetPopupMenu(TComponent* Value) {
  if (FPopupMenu == Value) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

TPopupMenu* TControl::GetPopupMenu() {
  IControlHost* host = ControlHost();
  return host ? host->PopupMenuOf(FPopupMenu) : nullptr;
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

// A parent flag set while there was no parent fetched nothing, so the parent's font and color are
// asked for once loading is done.
void TControl::Loaded() {
  TComponent::Loaded();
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

bool TControl::GetMouseCapture() const { return FCaptureControl == this; }

void TControl::SetMouseCapture(bool Value) {
  if (GetMouseCapture() == Value) return;
  if (Value)
    SetCaptureControl(this);
  else
    SetCaptureControl(nullptr);
}

// Delivers the message at once, without a queue or a window handle, so it also works for controls
// that have no window. An assigned WindowProc takes the place of WndProc and has to call it if the
// usual handling is still wanted.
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
    case WM_GETTEXT: {
      // WParam is the buffer size including the closing zero: for "Hello" and a size of 4, "Hel"
      // and a zero are written and the result is 3. With size 0 the buffer is not touched.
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
    // CM_MOUSEWHEEL is how a child passes on a wheel movement it did not handle; it gets the same
    // treatment as the system's message.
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
      if (FParentShowHint && FParent) FShowHint = FParent->GetShowHint();
      break;
    case CM_PARENTBIDIMODECHANGED:
      if (FParentBiDiMode && FParent) {
        SetBiDiMode(FParent->GetBiDiMode());
        // SetBiDiMode clears this flag when the mode changes, so it is set again to keep following
        // the parent.
        FParentBiDiMode = true;
      }
      break;
    default:
      DefaultHandler(Message);
  }
}

namespace {
// Releases of the left button handled so far: a press whose default handling
// ran a message loop may find its release already gone.
unsigned gLeftButtonUps = 0;
}  // namespace

void TControl::WMMouseButton(TMessage& Message) {
  // Taken before DefaultHandler, which may return after the release was handled. If the count went
  // from 7 to 8 meanwhile, the press takes no capture and leaves no click pending.
  const unsigned upsBefore = gLeftButtonUps;
  if (Message.Msg == WM_LBUTTONUP) ++gLeftButtonUps;
  DefaultHandler(Message);
  Integer x = MessageX(Message), y = MessageY(Message);
  TShiftState shift = KeysToShiftState(Message.WParam);
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A capture taken after the release would keep the next click from its control.
      if (gLeftButtonUps == upsBefore) {
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
      }
      if (Message.Msg == WM_LBUTTONDBLCLK) {
        shift.Include(ssDouble);
        if (FControlStyle.Contains(csDoubleClicks)) DblClick();
      }
      // Automatic dragging takes the place of OnMouseDown for a single press; a double click still
      // reaches MouseDown.
      if (FDragMode == dmAutomatic && Message.Msg == WM_LBUTTONDOWN) {
        BeginDrag(false);
        break;
      }
      MouseDown(mbLeft, shift, x, y);
      break;
    case WM_LBUTTONUP: {
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      bool clicked = FControlState.Contains(csClicked);
      FControlState.Exclude(csClicked);
      // A click needs a press that began on this control and a release inside it: at a width of
      // 80, x = 79 counts and x = 80 does not. Click runs before MouseUp.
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
  // The high word is signed: 0xFF88 means -120, a turn towards the user, and would read as 65416
  // without the cast.
  Integer delta = static_cast<short>(HIWORD(Message.WParam));
  TPoint pos{MessageX(Message), MessageY(Message)};
  if (DoMouseWheel(shift, delta, pos)) {
    Message.Result = 1;
  } else if (FParent) {
    // An unhandled movement climbs from parent to parent; DefaultHandler is reached where there is
    // no parent left.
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

// The chances come in a fixed order: OnContextPopup, the host's popup menu, then the parent for a
// control without a window, and DefaultHandler last.
void TControl::WMContextMenu(TMessage& Message) {
  TPoint pos{MessageX(Message), MessageY(Message)};
  // (-1, -1) means the menu was asked for from the keyboard; it is no real position and is passed
  // on unconverted.
  TPoint clientPos = pos.X == -1 && pos.Y == -1 ? TPoint{-1, -1} : ScreenToClient(pos);
  bool handled = false;
  DoContextPopup(clientPos, handled);
  if (handled) {
    Message.Result = 1;
    return;
  }
  if (IControlHost* host = ControlHost(); host && host->PopupContextMenu(this, pos)) {
    Message.Result = 1;
    return;
  }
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
  // Without this a later release over the control would still count as a click.
  FControlState.Exclude(csClicked);
}

// Stops at the nearest form up the chain, unlike ParentFormOf, which returns the outermost one.
void TControl::SendCancelMode(TControl* Sender) {
  for (TControl* c = this; c; c = c->FParent)
    if (dynamic_cast<IParentForm*>(c)) {
      c->Perform(CM_CANCELMODE, reinterpret_cast<WPARAM>(Sender));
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
  // Having a handler means acceptance unless the handler sets Accept to false; without one the
  // drop is refused.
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

// A control without a window is drawn on its parent's, so its rectangle there is invalidated;
// controls with a window of their own are left out. An opaque control covers its background, which
// then need not be erased.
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

// FVisible already has the new value, so true is passed to repaint the area after hiding too; a
// hidden control counts as not opaque and its background is erased.
void TControl::CMVisibleChanged(TMessage&) { InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque)); }

void TControl::CMParentColorChanged(TMessage& Message) {
  if (!FParentColor) return;
  // A nonzero WParam means that LParam carries the color; otherwise the parent is asked. The field
  // is written directly because SetColor would end the following.
  TColor c = Message.WParam ? static_cast<TColor>(Message.LParam) : (FParent ? FParent->GetColor() : FColor);
  FColor = c;
  Perform(CM_COLORCHANGED);
  // Set again in case handling CM_COLORCHANGED called SetColor, which clears it.
  FParentColor = true;
}

void TControl::CMParentFontChanged(TMessage& Message) {
  if (!FParentFont) return;
  TFont* source = Message.WParam ? reinterpret_cast<TFont*>(Message.LParam) : (FParent ? FParent->GetFont() : nullptr);
  if (!source) return;
  // Keeps FontChanged quiet during the copy; it would clear FParentFont and send a CM_FONTCHANGED
  // of its own besides the one below.
  FFontChanging = true;
  FFont->Assign(source);
  FFontChanging = false;
  Perform(CM_FONTCHANGED);
  FParentFont = true;
}

// LParam 0 means that the mouse entered this control itself. Parents receive the address of that
// control instead, so they learn of it without running their own MouseEnter.
void TControl::CMMouseEnter(TMessage& Message) {
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0) MouseEnter();
}

void TControl::CMMouseLeave(TMessage& Message) {
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0) MouseLeave();
}

// ---------------------------------------------------------------- globals

TControl* GetCaptureControl() {
  HWND cap = ::GetCapture();
  if (TControl::FCaptureControl) {
    TWinControl* host = dynamic_cast<TWinControl*>(TControl::FCaptureControl);
    if (!host) host = TControl::FCaptureControl->GetParent();
    // The record counts only while the system's capture is still with the control's window, or its
    // parent's for a control without one. Otherwise it is out of date and is dropped, and the
    // window that has the capture decides.
    if (host && host->HandleAllocated() && host->GetHandle() == cap) return TControl::FCaptureControl;
    TControl::FCaptureControl = nullptr;
  }
  return TWinControl::FindControl(cap);
}

void SetCaptureControl(TControl* Control) {
  ReleaseCapture();
  TControl::FCaptureControl = nullptr;
  if (!Control) return;
  auto* w = dynamic_cast<TWinControl*>(Control);
  // The system can give the capture only to a window, so a control without one borrows its
  // parent's and FCaptureControl remembers who it is meant for. Without a window handle nothing is
  // captured.
  TWinControl* host = w ? w : Control->GetParent();
  if (!host || !host->HandleAllocated()) return;
  ::SetCapture(host->GetHandle());
  TControl::FCaptureControl = Control;
}

// The first single ampersand decides: in "R&&D &Save" the pair is skipped as a literal character
// and S is the accelerator, in either case. An ampersand at the very end marks nothing.
bool IsCaptionAccel(char Ch, const String& Caption) {
  for (size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&') continue;
    if (Caption[++i] == '&') continue;
    return std::toupper(static_cast<unsigned char>(Caption[i])) == std::toupper(static_cast<unsigned char>(Ch));
  }
  return false;
}

IParentForm* ParentFormOf(TControl* Control) {
  IParentForm* found = nullptr;
  // The search goes on to the top, so for a form placed inside another form the outer one is
  // returned; null when there is none.
  for (TControl* c = Control; c; c = c->GetParent())
    if (auto* f = dynamic_cast<IParentForm*>(c)) found = f;
  return found;
}
