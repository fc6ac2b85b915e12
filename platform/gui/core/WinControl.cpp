/*
 * Wraps a Win32 window as a control that can hold other controls. Messages enter through
 * ControlWindowProc, which finds the object by a property on the window and calls its WindowProc
 * or WndProc; WndProc picks a handler, and what is left over ends in DefaultHandler, which calls
 * the procedure kept in FDefWndProc. Windows are made late: HandleNeeded makes the parent's first,
 * CreateHandle then makes this one and those of the windowed children, and until then text, bounds
 * and styles live in fields. Children without a window are painted, hit-tested and sent mouse
 * messages by their parent. FControls holds the children from back to front, FTabList the windowed
 * ones in tab order.
 */
#include "WinControl.h"

#include <algorithm>

#include "ControlHost.h"
#include "DragObjects.h"
#include "ParentForm.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

namespace {

const char* const kControlProp = "ZdbControl";
// CreateWindowExA sends the first messages before it returns, when the window has no property yet.
// This tells ControlWindowProc whose window it is; it is per thread because those messages arrive
// on the creating thread.
thread_local TWinControl* gCreatingControl = nullptr;

// The range takes in WM_MOUSEWHEEL too, so WndProc leaves the wheel out by a test of its own.
bool IsMouseMessage(UINT Msg) { return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST; }

}  // namespace

// ------------------------------------------------------------ window procedure

LRESULT CALLBACK ControlWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* control = static_cast<TWinControl*>(GetPropA(Wnd, kControlProp));
  // The first message of a window being created. The variable is cleared at once, so that a window
  // created from within a handler is not bound to the same control, and FHandle is set before the
  // control sees this message.
  if (!control && gCreatingControl) {
    control = gCreatingControl;
    gCreatingControl = nullptr;
    control->FHandle = Wnd;
    SetPropA(Wnd, kControlProp, control);
  }
  // A window released or being destroyed has lost its property, so its remaining messages end
  // here.
  if (!control) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  TMessage m{Msg, WParam, LParam, 0};
  // An exception must not unwind through the system code that called this procedure. It goes to
  // the host if there is one and stops here either way; the caller gets whatever Result held at
  // that point.
  try {
    if (control->WindowProc)
      control->WindowProc(m);
    else
      control->WndProc(m);
  } catch (...) {
    if (IControlHost* host = ControlHost()) host->HandleException(control);
  }
  // WM_NCDESTROY is the last message a window gets, so the link is cut after the control has
  // handled it. FHandle is compared first because the control may already hold another window.
  if (Msg == WM_NCDESTROY) {
    RemovePropA(Wnd, kControlProp);
    if (control->FHandle == Wnd) control->FHandle = nullptr;
  }
  return m.Result;
}

// --------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // Leaves its parent while still a windowed control: by the time the base class's destructor
  // runs, the parent would take it for a plain one and keep it in its tab order and its form's focus.
  if (FParent) FParent->RemoveControl(this);
  // A parent frees the controls it still holds, whoever owns them.
  while (!FControls.empty()) {
    // RemoveControl shortens the list, which ends the loop, and clears the child's FParent, so the
    // child's destructor does not come back to this parent.
    TControl* c = FControls.back();
    RemoveControl(c);
    FreeObject(c);
  }
  DestroyHandle();
  if (FBrush) DeleteObject(FBrush);
}

// The control has no owner, so the caller must free it. Its window is not made here; the first
// GetHandle or HandleNeeded does that.
TWinControl* TWinControl::CreateParented(HWND ParentWindow) {
  auto* c = new TWinControl(nullptr);
  c->SetParentWindow(ParentWindow);
  return c;
}

// Gives nullptr for a null or dead window, for one of another process and for one that carries no
// control.
TWinControl* TWinControl::FindControl(HWND Wnd) {
  if (!Wnd) return nullptr;
  // Another copy of the program marks its windows alike: that value is an
  // address in the other process.
  DWORD process = 0;
  if (!GetWindowThreadProcessId(Wnd, &process) || process != GetCurrentProcessId()) return nullptr;
  return static_cast<TWinControl*>(GetPropA(Wnd, kControlProp));
}

// Makes the window on first use and so can throw. Code that merely wants to know whether there is
// a window tests FHandle.
HWND TWinControl::GetHandle() {
  HandleNeeded();
  return FHandle;
}

// The parent comes first because a child window needs its handle. Creating the parent's window
// also creates those of its windowed children, so this control may have its own by the time
// CreateHandle is called, which then returns at once.
void TWinControl::HandleNeeded() {
  if (FHandle) return;
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Has no effect on a control with a parent control. An existing window is moved under the new one;
// with a null Value it is destroyed, and its text is kept in FText.
void TWinControl::SetParentWindow(HWND Value) {
  if (FParent || FParentWindow == Value) return;
  if (FHandle && Value)
    ::SetParent(FHandle, Value);
  else
    DestroyHandle();
  FParentWindow = Value;
}

// For settings that take effect when a window is created. Without a window nothing needs doing, as
// CreateParams reads the fields later; with one, DestroyHandle saves the text and
// UpdateControlState builds the window anew.
void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  UpdateControlState();
}

// Gives the window up without destroying it; the caller has it from then on. ControlWindowProc
// stays installed if it was, and with the property gone passes messages to DefWindowProcA until a
// control adopts the window.
HWND TWinControl::ReleaseWindowHandle() {
  HWND h = FHandle;
  if (!h) return nullptr;
  RemovePropA(h, kControlProp);
  FHandle = nullptr;
  return h;
}

// The control must have no window yet, and Wnd must be a live window that no control of this
// process holds.
void TWinControl::AdoptWindowHandle(HWND Wnd) {
  ZDB_ASSERT(!FHandle && Wnd && IsWindow(Wnd) && !FindControl(Wnd));
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Wnd, GWLP_WNDPROC));
  // A window given up by ReleaseWindowHandle may still have ControlWindowProc. Stored as
  // FDefWndProc, it would make DefaultHandler call itself without end.
  if (proc != ControlWindowProc) {
    FDefWndProc = proc;
    SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProc));
  }
  FHandle = Wnd;
  SetPropA(Wnd, kControlProp, this);
}

// Resets Params as a whole, so a change to them has to come after this call.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // Keeps the container's own painting and erasing off the areas of its child windows.
  if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  // Asking for the parent's handle creates its window when there is none yet.
  Params.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.lpfnWndProc = ControlWindowProc;
  Params.WindowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // No class brush, as WMEraseBkgnd paints the background in the control's colour.
  Params.WindowClass.hbrBackground = nullptr;
  Params.WindowClass.hInstance = GetModuleHandleA(nullptr);
  Params.WinClassName = ClassName();
}

// Builds the control on an existing window class: ControlWindowProc goes in front, and the class's
// own procedure is kept in FDefWndProc, where DefaultHandler reaches it. Call it after
// CreateParams has filled Params, since the whole WindowClass is replaced. An unknown class leaves
// Params as they were.
void TWinControl::CreateSubClass(TCreateParams& Params, const char* ClassName) {
  WNDCLASSA wc{};
  if (!GetClassInfoA(nullptr, ClassName, &wc)) return;
  FDefWndProc = wc.lpfnWndProc;
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  // The copy is registered for this module, not as a class shared by the whole process.
  wc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
  Params.WindowClass = wc;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // Windows refuses a child window without a parent; this gives an error that names the control.
  if ((params.Style & WS_CHILD) && !params.WndParent)
    throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
  if (FVisible && (params.Style & WS_CHILD)) params.Style |= WS_VISIBLE;
  WNDCLASSA existing{};
  // Set late, because WinClassName may have changed in CreateParams and the pointer must match the
  // final string.
  params.WindowClass.lpszClassName = params.WinClassName.c_str();
  // A class is registered once and then shared by later windows of that name. One found under the
  // same name with another procedure does not count, since its windows would not reach
  // ControlWindowProc.
  if (!GetClassInfoA(params.WindowClass.hInstance, params.WinClassName.c_str(), &existing) ||
      existing.lpfnWndProc != ControlWindowProc) {
    if (existing.lpfnWndProc) UnregisterClassA(params.WinClassName.c_str(), params.WindowClass.hInstance);
    if (!RegisterClassA(&params.WindowClass))
      throw EInvalidOperation("Cannot register the window class " + params.WinClassName);
  }
  // A procedure set by CreateSubClass is kept. It must be settled before the window exists,
  // because WMEraseBkgnd compares it while messages already arrive.
  if (!FDefWndProc) FDefWndProc = DefWindowProcA;
  CreateWindowHandle(params);
  // CreateWindowHandle reports failure just by leaving FHandle null.
  if (!FHandle) throw EInvalidOperation("Error creating window for " + ClassName());
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFont->GetHandle()), 0);
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  gCreatingControl = this;
  HWND h = CreateWindowExA(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style,
                           Params.X, Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr,
                           Params.WindowClass.hInstance, Params.Param);
  // Cleared here too, in case creation failed before a message took it; otherwise the next unknown
  // window would be bound to this control.
  gCreatingControl = nullptr;
  // Normally the first message has bound the window already, and this is skipped.
  if (h && !FHandle) {
    FHandle = h;
    SetPropA(h, kControlProp, this);
  }
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  FControlState.Include(csCreating);
  {
    // Clears csCreating also when CreateWnd throws.
    TScopeExit created([this] { FControlState.Exclude(csCreating); });
    CreateWnd();
  }
  // The window's position in the z-order follows the control list.
  if (FParent) SetZOrderOf(this, std::find(FParent->FControls.begin(), FParent->FControls.end(), this) ==
                                     FParent->FControls.end() - 1);
  // Children inserted while there was no window get theirs now, and through the same call so do
  // the controls inside them.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
  Realign();
}

void TWinControl::DestroyWnd() {
  // The user may have edited the text in the window, so it is read back while the window exists;
  // CreateParams gives it to the next one as its caption.
  FText = GetTextValue();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  FControlState.Include(csDestroyingHandle);
  HWND h = FHandle;
  if (h) {
    // Messages sent while the window goes away reach the system's procedure.
    RemovePropA(h, kControlProp);
    // A window on DefWindowProcA can keep ControlWindowProc, which without the property forwards
    // to DefWindowProcA anyway.
    if (FDefWndProc && FDefWndProc != DefWindowProcA)
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FDefWndProc));
    // Cleared before DestroyWindow, so code that runs meanwhile finds no window rather than a
    // dying one.
    FHandle = nullptr;
    DestroyWindow(h);
  }
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  // Destroying a window takes its child windows along. Going through the children first lets them
  // save their text and clear their handles.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

// AControl must not be null nor sit in another parent's list, as neither is checked here. It goes
// on top of the z-order and, when windowed, last in the tab order.
void TWinControl::InsertControl(TControl* AControl) {
  AControl->FParent = this;
  FControls.push_back(AControl);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) FTabList.push_back(w);
  TRect r = AControl->GetBoundsRect();
  AControl->UpdateBoundsRect(r);
  // The control takes over a setting of the parent just where its own flag says that it follows
  // the parent. FParent must be set by now.
  if (AControl->FParentFont) AControl->Perform(CM_PARENTFONTCHANGED);
  if (AControl->FParentColor) AControl->Perform(CM_PARENTCOLORCHANGED);
  if (AControl->FParentShowHint) AControl->FShowHint = FShowHint;
  if (AControl->FParentBiDiMode) AControl->Perform(CM_PARENTBIDIMODECHANGED);
  // Without a window here the child waits; CreateHandle makes its window along with this one.
  if (auto* w = dynamic_cast<TWinControl*>(AControl); w && FHandle) w->HandleNeeded();
  AControl->Invalidate();
  if (AControl->FAlign != alNone) Realign();
  // The last parameter is 1 for an insertion and 0 for a removal. It is sent after inserting but
  // before removing, so the control is in the list both times.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
}

// Unlinks the control without freeing it. A control that is not in the list is ignored.
void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // The form is told while the control is still linked and its window still exists, so it can
    // move the focus away first.
    if (IParentForm* form = ParentFormOf(this)) form->FormControlRemoved(w);
    w->DestroyHandle();
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
  } else {
    AControl->InvalidateControl(AControl->FVisible, false);
  }
  // Searched again, because the calls above run handlers that may have changed the list and made
  // the first iterator invalid.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  // The space an aligned control took goes back to the others.
  if (AControl->FAlign != alNone) Realign();
}

// A control counts as containing itself; for nullptr the answer is false.
bool TWinControl::ContainsControl(TControl* Control) const {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

// Pos is in client coordinates. The search runs from the end of the list, so the topmost of
// overlapping children wins.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!AllowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->FVisible && !c->IsDesigning()) continue;
    if (!c->FEnabled && !AllowDisabled) continue;
    // The right and bottom edges are outside: for a child at left 10 with width 20, Pos.X 29 gives
    // 19 and hits, while 30 gives 20 and misses.
    TPoint p{Pos.X - c->FLeft, Pos.Y - c->FTop};
    if (p.X < 0 || p.Y < 0 || p.X >= c->FWidth || p.Y >= c->FHeight) continue;
    // The child has the last word and can refuse points inside its rectangle.
    if (c->Perform(CM_HITTEST, 0, PointToLParam(p.X, p.Y)) != 0) return c;
  }
  return nullptr;
}

// Moves the control to one end of the list: the back of FControls is the top. A windowed child is
// moved in the system's z-order as well, while one without a window just needs repainting.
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

// A hidden or disabled control anywhere up the parent chain is enough to refuse, so an enabled
// button on a disabled panel cannot take the focus. Whether a window exists is not asked.
bool TWinControl::CanFocus() {
  IParentForm* parentForm = ParentFormOf(this);
  TWinControl* form = parentForm ? parentForm->FormControl() : nullptr;
  if (form && form != this && (!form->GetEnabled() || !form->GetVisible())) return false;
  for (TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

// True for the control's own window alone, not for a child's, and asking does not create a window.
bool TWinControl::Focused() { return FHandle && ::GetFocus() == FHandle; }

// On a form the request goes through the form, which keeps track of its active control. The form
// itself and a control under a foreign window take the focus directly, creating their window if
// needed; a control with neither does so if it already has one.
void TWinControl::SetFocus() {
  IParentForm* form = ParentFormOf(this);
  if (form && form->FormControl() != this)
    form->FocusFormControl(this);
  else if (FParentWindow || form)
    ::SetFocus(GetHandle());
  else if (form == nullptr && FHandle)
    ::SetFocus(FHandle);
}

void TWinControl::SetTabStop(bool Value) {
  if (FTabStop == Value) return;
  FTabStop = Value;
  // The style bit is changed in place; without a window CreateParams sets it later.
  if (FHandle) {
    LONG_PTR style = GetWindowLongPtrA(FHandle, GWL_STYLE);
    SetWindowLongPtrA(FHandle, GWL_STYLE, Value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED);
}

// The position among the parent's windowed children, from 0, or -1 without a parent.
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
  list.erase(it);
  // Checked after the control has left the list: with four siblings three remain, so 3 means last,
  // and -1 or 9 become 3 as well.
  if (Value < 0 || Value > static_cast<Integer>(list.size())) Value = static_cast<Integer>(list.size());
  list.insert(list.begin() + Value, this);
}

// Appends without clearing List. A control is followed at once by those inside it: A holding A1
// and A2, then B, gives A, A1, A2, B.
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
  // When CurControl is not in the list, the start is chosen so that the first step lands on an
  // end. With n = 4, forward goes from 3 to 0 and backward from 0 to 3.
  Integer start = it == list.end() ? (GoForward ? n - 1 : 0) : static_cast<Integer>(it - list.begin());
  Integer i = start;
  for (Integer step = 0; step < n; ++step) {
    // Adding n - 1 instead of subtracting 1 keeps the index from going negative.
    i = GoForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    // Back at the start after a full circle: no other control qualified.
    if (c == CurControl) break;
    if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

// Looking for tab stops searches the whole tree below this control; without that check the search
// stays among the direct children.
void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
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
  // The constraints may change the size, so they come before the test for a change. That test lets
  // a realignment pass over controls that are already in place.
  FConstraints->Apply(AWidth, AHeight);
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  // The fields are left alone here. WMWindowPosChanged reads the rectangle the system actually
  // gave the window, stores it and realigns.
  if (FHandle) {
    // The position change comes back through WM_WINDOWPOSCHANGED.
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // Compared before UpdateBoundsRect replaces the old size. From here on, a control without a
  // window does for itself what WMWindowPosChanged does for one with a window.
  bool sized = AWidth != FWidth || AHeight != FHeight;
  UpdateBoundsRect(Bounds(ALeft, ATop, AWidth, AHeight));
  if (sized) {
    Realign();
    Resize();
  }
  if (FParent && FAlign != alNone) FParent->Realign();
}

void TWinControl::UpdateBoundsRect(const TRect& R) { TControl::UpdateBoundsRect(R); }

TRect TWinControl::GetClientRect() {
  if (FHandle) {
    TRect r;
    ::GetClientRect(FHandle, AsRECT(&r));
    return r;
  }
  return TControl::GetClientRect();
}

TPoint TWinControl::GetClientOrigin() {
  // With neither parent nor window the control's own position stands in; otherwise the line below
  // may create the window to ask the system.
  if (!FParent && !FHandle) return {FLeft, FTop};
  TPoint p{0, 0};
  ::ClientToScreen(GetHandle(), AsPOINT(&p));
  return p;
}

void TWinControl::Invalidate() { Perform(CM_INVALIDATE); }

// WParam 0 means that this control itself must repaint. Parents get 1, which climbs the chain
// without invalidating their windows.
void TWinControl::CMInvalidate(TMessage& Message) {
  if (!FHandle || IsDestroying()) return;
  if (FParent) FParent->Perform(CM_INVALIDATE, 1);
  // An opaque control covers its whole area, so erasing first would just flicker.
  if (Message.WParam == 0) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

// Calls may nest: the controls are realigned when the counter gets back to 0, and a surplus call
// does nothing.
void TWinControl::EnableAlign() {
  if (FAlignLevel > 0 && --FAlignLevel == 0) Realign();
}

void TWinControl::AlignControls(TControl* AControl, TRect* ARect) {
  // The counter also guards against re-entry, because the SetBounds calls below can ask this
  // control to realign again.
  if (FAlignLevel > 0) return;
  ++FAlignLevel;
  TRect r = GetClientRect();
  AdjustClientRect(r);
  if (FBorderWidth) r = {r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
  auto place = [](TControl* c, Integer l, Integer t, Integer w, Integer h) { c->SetBounds(l, t, w, h); };
  // Each pass cuts its controls off the rectangle left by the earlier ones. In a 200 by 100 area,
  // an alTop control 20 high takes the full width, an alLeft one 50 wide gets the 80 below it, and
  // alClient gets the remaining 150 by 80. Several alClient controls all get the same rectangle.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FControls) {
      if (c->FAlign != a || (!c->FVisible && !c->IsDesigning())) continue;
      switch (a) {
        case alTop:
          place(c, r.Left, r.Top, r.Width(), c->FHeight);
          // The height is read after placing, since the control's constraints may have changed it.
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
  // These distances count from the whole client area, not from what the aligned controls left
  // over.
  for (TControl* c : FControls) {
    if (c->FAlign != alNone || c->FAnchorOrigWidth == 0) continue;
    if (c->FAnchors == TAnchors{akLeft, akTop}) continue;
    Integer l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
    // Held on both sides the control stretches, held on the right alone it moves. With a distance
    // of 10, left 50 and width 140, a client area growing from 200 to 300 gives width 240 in the
    // first case and left 150 in the second.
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

// Creates the window as soon as there is a parent window to hold it; otherwise the control stays
// without one and UpdateShowing does nothing.
void TWinControl::UpdateControlState() {
  if (FParent && FParent->FHandle)
    HandleNeeded();
  else if (!FParent && FParentWindow)
    HandleNeeded();
  UpdateShowing();
}

void TWinControl::CMVisibleChanged(TMessage& Message) {
  if (!FParent && !FParentWindow) {
    Perform(CM_SHOWINGCHANGED);
    return;
  }
  UpdateControlState();
}

void TWinControl::CMShowingChanged(TMessage&) { UpdateShowing(); }

void TWinControl::CMEnabledChanged(TMessage&) {
  if (!FEnabled && FParent) {
    // The focus moves on before the window is disabled, as a disabled window gets no keyboard
    // input. FEnabled is already false, so CanFocus will not choose this control again.
    if (IParentForm* f = ParentFormOf(this); f && Focused()) f->FormControl()->SelectNext(this, true, true);
  }
  if (FHandle) EnableWindow(FHandle, FEnabled);
  Invalidate();
}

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

// Goes from back to front until a child sets a result other than 0. Result is not reset here, so
// it must be 0 on entry or the first child ends the round.
void TWinControl::Broadcast(TMessage& Message) {
  // Works on a copy, because a handler may insert or remove controls and invalidate the iterators.
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc ? c->WindowProc(Message) : c->WndProc(Message);
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  Broadcast(m);
}

// The brush is kept until the colour changes and belongs to the control, so callers must not
// delete it. With csParentBackground the parent's colour is used.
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
  // A control built on a system class leaves erasing to that class.
  if (FDefWndProc != DefWindowProcA) {
    DefaultHandler(Message);
    return;
  }
  auto dc = reinterpret_cast<HDC>(Message.WParam);
  RECT r;
  ::GetClientRect(FHandle, &r);
  FillRect(dc, &r, BackgroundBrush());
  Message.Result = 1;
}

void TWinControl::PaintWindow(HDC DC) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  DefaultHandler(m);
}

void TWinControl::PaintHandler(TMessage& Message) {
  auto dc = reinterpret_cast<HDC>(Message.WParam);
  // The saved state drops the exclusions again before PaintControls; otherwise the opaque children
  // could not paint in their own areas.
  int saved = SaveDC(dc);
  // Opaque graphic children paint themselves over what would be drawn below.
  for (TControl* c : FControls)
    if (!dynamic_cast<TWinControl*>(c) && c->FVisible && c->FControlStyle.Contains(csOpaque))
      ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
  PaintWindow(dc);
  RestoreDC(dc, saved);
  PaintControls(dc, nullptr);
}

// Paints the children without a window from back to front, starting at First or with the whole
// list when it is nullptr. A First that is not in the list paints nothing.
void TWinControl::PaintControls(HDC DC, TControl* First) {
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
    // Children draw from (0, 0): with the origin at (5, 5), a child at (30, 10) gets (35, 15). The
    // clip on the next line uses these new coordinates, so it must come after the move.
    SetViewportOrgEx(DC, org.x + c->FLeft, org.y + c->FTop, nullptr);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
  }
}

void TWinControl::WMPaint(TMessage& Message) {
  // A DC in WParam means painting into that one, as PaintTo asks for; BeginPaint is for the
  // window's own updates.
  if (Message.WParam != 0) {
    PaintHandler(Message);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  if (FDoubleBuffered) {
    TRect r = GetClientRect();
    HDC mem = CreateCompatibleDC(dc);
    // At least one pixel each way, so that a control of zero size still gets a usable bitmap.
    HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(1, r.Width()), std::max(1, r.Height()));
    HGDIOBJ old = SelectObject(mem, bmp);
    // BeginPaint had just the screen erased; the new bitmap needs its own background.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(mem), 0, 0};
    PaintHandler(m);
    BitBlt(dc, 0, 0, r.Width(), r.Height(), mem, 0, 0, SRCCOPY);
    // A bitmap must be out of the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  } else {
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
    PaintHandler(m);
  }
  EndPaint(FHandle, &ps);
}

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
  // PaintControls skips windowed children, so they are painted here by recursion. Their positions
  // are added to the origin already moved for this control.
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FVisible) w->PaintTo(DC, w->FLeft, w->FTop);
  RestoreDC(DC, saved);
  FControlState.Exclude(csPaintCopy);
}

bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  TControl* target = nullptr;
  // A child without a window that has captured the mouse gets the messages even outside its
  // bounds. While some other control holds the capture, no child is looked for and this control
  // handles the message itself.
  if (FCaptureControl && FCaptureControl->FParent == this && !dynamic_cast<TWinControl*>(FCaptureControl))
    target = FCaptureControl;
  else if (!FCaptureControl || FCaptureControl == this)
    target = ControlAtPos({MessageX(Message), MessageY(Message)}, false);
  if (!target) return false;
  LPARAM l = Message.LParam;
  // Turned into the child's coordinates: (35, 12) over a child at (30, 10) becomes (5, 2). The
  // wheel message carries screen coordinates and is left as it is.
  if (Message.Msg != WM_MOUSEWHEEL)
    l = PointToLParam(MessageX(Message) - target->FLeft, MessageY(Message) - target->FTop);
  Message.Result = target->Perform(Message.Msg, Message.WParam, l);
  return true;
}

void TWinControl::WMSetFocus(TMessage& Message) {
  DefaultHandler(Message);
  if (IParentForm* f = ParentFormOf(this)) f->FormControlFocused(this);
}

void TWinControl::WMKillFocus(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMSize(TMessage& Message) { DefaultHandler(Message); }
void TWinControl::WMMove(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMWindowPosChanged(TMessage& Message) {
  // The default procedure sends WM_SIZE and WM_MOVE from here. Handlers run meanwhile, so FHandle
  // is tested again afterwards.
  DefaultHandler(Message);
  if (!FHandle) return;
  RECT wr;
  GetWindowRect(FHandle, &wr);
  if (FParent && FParent->FHandle) {
    // GetWindowRect answers in screen coordinates, while FLeft and FTop count from the parent's
    // client area: with that area at (100, 50), a window at (130, 60) has left 30 and top 10.
    MapWindowPoints(nullptr, FParent->FHandle, reinterpret_cast<POINT*>(&wr), 2);
  } else if (HWND p = ::GetParent(FHandle); p && (GetWindowLongPtrA(FHandle, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&wr), 2);
  }
  // Must be worked out before UpdateBoundsRect overwrites the old size.
  bool sized = wr.right - wr.left != FWidth || wr.bottom - wr.top != FHeight;
  UpdateBoundsRect({wr.left, wr.top, wr.right, wr.bottom});
  if (sized) {
    Realign();
    Resize();
    if (FParent && FAlign != alNone) FParent->Realign();
  }
}

void TWinControl::WMSetCursor(TMessage& Message) {
  // Child windows pass this message up to their parents, so WParam may name another window, which
  // is not decided here.
  if (LOWORD(Message.LParam) == HTCLIENT && reinterpret_cast<HWND>(Message.WParam) == FHandle) {
    IControlHost* host = ControlHost();
    TCursor cursor = host ? host->ScreenCursor() : crDefault;
    // A cursor set for the whole screen wins; otherwise that of the child without a window under
    // the mouse, then the control's own.
    if (cursor == crDefault) {
      POINT p;
      ::GetCursorPos(&p);
      ::ScreenToClient(FHandle, &p);
      TControl* c = ControlAtPos({p.x, p.y}, false);
      cursor = c ? c->FCursor : FCursor;
    }
    if (cursor != crDefault && host) {
      ::SetCursor(host->CursorHandle(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMCommand(TMessage& Message) {
  // LParam holds the window of the control that sent the notice, and is 0 for menus and
  // accelerators. The notice is handed back to that control as CN_COMMAND, so it can react to its
  // own events.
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
    if (TWinControl* c = FindControl(hdr->hwndFrom); c && c != this) {
      Message.Result = c->Perform(CN_NOTIFY, Message.WParam, Message.LParam);
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMCtlColor(TMessage& Message) {
  if (TWinControl* c = FindControl(reinterpret_cast<HWND>(Message.LParam)); c && c != this) {
    // The result is the brush for the child's background, so the child chooses its own colours.
    Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  DefaultHandler(Message);
}

void TWinControl::WMScroll(TMessage& Message) {
  // LParam is 0 for the window's own scroll bars; those go to the default procedure.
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
  // FindControl accepts a null child, which then falls through to the default procedure.
  if (TWinControl* c = FindControl(child); c && c != this) {
    Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  DefaultHandler(Message);
}

// Returns true when a handler has set the key to 0, which consumes it. The form looks first if it
// previews keys, and a key it changes reaches this control changed.
bool TWinControl::DoKeyDown(TMessage& Message) {
  Word key = static_cast<Word>(Message.WParam);
  TShiftState shift = KeyDataToShiftState(Message.LParam);
  IParentForm* form = ParentFormOf(this);
  if (form && form->FormControl() != this && form->PreviewsKeys()) {
    form->FormControl()->KeyDown(key, shift);
    if (key == 0) return true;
  }
  KeyDown(key, shift);
  // Passes a changed key on to the default procedure.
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
      // A consumed key does not reach the default procedure. Key releases are not previewed by the
      // form, unlike key presses.
      if (key == 0) return;
      break;
    }
    case WM_CHAR: {
      char ch = static_cast<char>(Message.WParam);
      IParentForm* form = ParentFormOf(this);
      if (form && form->FormControl() != this && form->PreviewsKeys()) form->FormControl()->KeyPress(ch);
      // A character the form has set to 0 is not shown to this control's handler.
      if (ch != 0) KeyPress(ch);
      if (ch == 0) return;
      // The cast through unsigned char keeps characters above 127 from being sign-extended: byte
      // 0xE9 stays 233.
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

void TWinControl::CNKeyDown(TMessage& Message) {
  // Starts as taken, so the early returns below mean that the key was used up; reaching the end
  // sets 0 and leaves it to normal handling.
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
  // The control's WM_GETDLGCODE answer decides: one that answers DLGC_WANTARROWS keeps VK_LEFT,
  // but its VK_TAB still goes to the form as CM_DIALOGKEY. Keys without a mask are not offered to
  // the form.
  if (mask != 0 && (Perform(WM_GETDLGCODE) & (mask | DLGC_WANTALLKEYS)) == 0) {
    if (IParentForm* form = ParentFormOf(this);
        form && form->FormControl()->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0)
      return;
  }
  Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
  Message.Result = 0;
  if (IsDesigning()) return;
  // A control that types characters keeps them; with Alt they are offered.
  if (Message.Msg == CN_CHAR && (Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) != 0) return;
  if (IParentForm* form = ParentFormOf(this);
      form && form->FormControl() != this && form->FormControl()->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0)
    Message.Result = 1;
}

void TWinControl::SetTextValue(const String& Value) {
  FText = Value;
  if (FHandle) SetWindowTextA(FHandle, Value.c_str());
}

String TWinControl::GetTextValue() {
  if (!FHandle) return FText;
  int n = GetWindowTextLengthA(FHandle);
  // One byte more for the terminating null. The string is then cut to what was really copied, as
  // the length asked for beforehand may be larger.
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

// With a window the message goes to the procedure under the control, without one to the base
// class.
void TWinControl::DefaultHandler(TMessage& Message) {
  if (FHandle) {
    // The system's text calls go to the window itself.
    DoDefaultWindow(Message);
    return;
  }
  TControl::DefaultHandler(Message);
}

void TWinControl::WndProc(TMessage& Message) {
  // Children without a window get mouse messages first. The wheel is left out, since it is not
  // aimed by client coordinates.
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
    case WM_SYSCOLORCHANGE: {
      // Windows sends this to top-level windows, so the children are told through a message of
      // their own.
      DefaultHandler(Message);
      TMessage m{CM_SYSCOLORCHANGE, 0, 0, 0};
      Broadcast(m);
      return;
    }
    case CN_KEYDOWN: case CN_SYSKEYDOWN: CNKeyDown(Message); return;
    case CN_CHAR: case CN_SYSCHAR: CNChar(Message); return;
    // Offered to every control below until one takes it (a label's accelerator).
    case CM_DIALOGCHAR: Broadcast(Message); return;
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    case CM_INVALIDATE: CMInvalidate(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_SHOWHINTCHANGED:
    case CM_PARENTSHOWHINTCHANGED:
      // The control settles its own value first, since the children are then told to follow it.
      TControl::WndProc(Message);
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_BIDIMODECHANGED:
      TControl::WndProc(Message);
      NotifyControls(CM_PARENTBIDIMODECHANGED);
      return;
  }
  TControl::WndProc(Message);
}

void TWinControl::ResetFocusAfterHandleLoss() {}

// Climbs from the window at the point, given in screen coordinates, until one belongs to a
// control, so an inner window of a system control counts for the control around it.
TWinControl* FindWindowControl(const TPoint& Pos) {
  HWND wnd = WindowFromPoint(POINT{Pos.X, Pos.Y});
  while (wnd) {
    if (TWinControl* c = TWinControl::FindControl(wnd)) return c;
    wnd = ::GetParent(wnd);
  }
  return nullptr;
}

TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  TWinControl* w = FindWindowControl(Pos);
  if (!w) return nullptr;
  TControl* c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled);
  // With no child without a window or other child at the point, the windowed control itself is the
  // target.
  return c ? c : w;
}
