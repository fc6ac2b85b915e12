/*
 * Gathers the window, keyboard, mouse, cursor and menu helpers of the library, together with the
 * global state behind them. That state is counted: the first InitializeControlsUnit builds it and
 * the matching last FinalizeControlsUnit tears it down, while the message window and the settings
 * controller are created on first request and refused once finalizing has begun. Mouse tracking
 * runs from StartMouseTracking through a polling timer to the caller's MouseLeave, after which the
 * timer is freed. The settings controller listens on a hidden window and passes a change of the
 * non-client metrics on to its registered controls.
 */
#include "uiWindowUtils.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "SystemSeams.h"
#include "WndAlloc.h"
#include "gxCore.h"

namespace {

bool gFinalizing = false;
Integer gStartCount = 0;
HMODULE gUser32 = nullptr;
UINT gRegisteredMessages[2] = {0, 0};
TuiMessageWindow* gMessageWindow = nullptr;
TuiSystemController* gSystemController = nullptr;
TuiSettingsController* gSettingsController = nullptr;
// Created by the first StartMouseTracking. The list owns its timers: StopMouseTracking and
// ReleaseLeakedMouseTracking delete them, so a timer must not be freed anywhere else while it is
// listed.
std::vector<TMouseTrackingTimer*>* gTrackingList = nullptr;
Integer gHourglassCount = 0;
// Holds a meaningful value only while gHourglassCount is above zero.
TCursor gHourglassSavedCursor = crDefault;

// A null Resource marks the system's hand cursor, which is loaded without a module; other entries
// name a resource of the module.
struct TCursorEntry {
  TCursor Id;
  const char* Resource;
};
constexpr TCursorEntry kCursors[] = {
    {crDragCopy, "UI_DRAGCOPYCURSOR"},       {crFullScroll, "UI_FULLSCROLLCURSOR"},
    {crHorScroll, "UI_HORSCROLLCURSOR"},     {crVerScroll, "UI_VERSCROLLCURSOR"},
    {crUpScroll, "UI_UPSCROLLCURSOR"},       {crRightScroll, "UI_RIGHTSCROLLCURSOR"},
    {crDownScroll, "UI_DOWNSCROLLCURSOR"},   {crLeftScroll, "UI_LEFTSCROLLCURSOR"},
    {crRemove, "UI_REMOVECURSOR"},           {crVertSize, "UI_VERTSIZECURSOR"},
    {crHorzSize, "UI_HORZSIZECURSOR"},       {crMultiDragCursor, "UI_MULTIDRAGCURSOR"},
    {crNoDropCursor, "UI_NODROPCURSOR"},     {crDragCursor, "UI_DRAGCURSOR"},
    {crHandCursor, nullptr},                 {crColorPicker, "UI_COLORPICKERCURSOR"},
    {crMultiDragCopy, "UI_MULTIDRAGCOPYCURSOR"}};

// Ties the unit to the life of the module: the constructor takes one count during static
// initialization and the destructor gives it back at exit. Further Initialize and Finalize pairs
// nest inside that count.
struct TControlsUnit {
  TControlsUnit() { InitializeControlsUnit(); }
  ~TControlsUnit() { FinalizeControlsUnit(); }
} gControlsUnit;

// At most one timer can match, because StartMouseTracking refuses a caller that is already listed.
TMouseTrackingTimer* findTracking(IuiMouseTrackingCaller* Caller) {
  if (gTrackingList == nullptr) return nullptr;
  for (TMouseTrackingTimer* t : *gTrackingList)
    if (t->Caller == Caller) return t;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- unit state

void InitializeControlsUnit() {
  // Later calls just raise the count, so each needs its own FinalizeControlsUnit.
  if (gStartCount++ != 0) return;
  gFinalizing = false;
  if (Screen) {
    HINSTANCE module = GetModuleHandleA(nullptr);
    for (const TCursorEntry& c : kCursors) {
      HCURSOR h = c.Resource ? LoadCursorA(module, c.Resource) : LoadCursorA(nullptr, IDC_HAND);
      // A cursor the module does not carry is left to the screen's default.
      if (h) Screen->SetCursors(c.Id, h);
    }
  }
  // GetModuleHandleA adds no reference to the module, so this handle must not be freed.
  gUser32 = GetModuleHandleA("user32.dll");
  // The system hands out the same number for the same string to every program in the session, so
  // the text must not change if others register it too.
  gRegisteredMessages[0] = RegisterWindowMessageA("{B2CE3777-44D8-4998-9701-47BBBC10B656}");
  gRegisteredMessages[1] = RegisterWindowMessageA("{B2CE3777-44D8-1321-4656-12C54AA613BB}");
  gSystemController = new TuiSystemController;
}

void FinalizeControlsUnit() {
  // A call without a matching Initialize is ignored rather than driving the count below zero.
  if (gStartCount == 0 || --gStartCount != 0) return;
  // Set before anything is deleted, so that code run by the destructors cannot bring back the
  // message window or the settings controller, or start new tracking.
  gFinalizing = true;
  delete gSystemController;
  gSystemController = nullptr;
  // Must come before the list is deleted: with no list this call returns at once and the timers
  // would stay behind.
  ReleaseLeakedMouseTracking();
  delete gTrackingList;
  gTrackingList = nullptr;
  delete gSettingsController;
  gSettingsController = nullptr;
  delete gMessageWindow;
  gMessageWindow = nullptr;
}

bool IsControlsUnitFinalizing() { return gFinalizing; }
UINT GetRegisteredMessage(Integer Index) { return (Index == 0 || Index == 1) ? gRegisteredMessages[Index] : 0; }
TuiSystemController* GetSystemController() { return gSystemController; }

// ---------------------------------------------------------------- routines

bool CanGetHandle(TWinControl* Control) {
  if (Control == nullptr) return false;
  if (Control->HandleAllocated()) return !Control->GetControlState().Contains(csDestroyingHandle);
  if (Control->GetParentWindow() != nullptr) return true;
  if (TWinControl* parent = Control->GetParent()) return CanGetHandle(parent);
  // A topmost control has no parent to supply a window, so just a form or frame passes, and that
  // only once the application has its own window.
  return (dynamic_cast<TCustomForm*>(Control) != nullptr || dynamic_cast<TCustomFrame*>(Control) != nullptr) &&
         Application != nullptr && Application->GetHandle() != nullptr;
}

// Answers nullptr during finalization if the window was not created before, so callers must check.
TuiMessageWindow* GetMessageWindow() {
  if (gMessageWindow == nullptr && !gFinalizing) gMessageWindow = new TuiMessageWindow;
  return gMessageWindow;
}

bool AreVclThemesEnabled() { return ThemesEnabled(); }

// Translates with the current keyboard state, so Shift and Caps Lock count. Anything but exactly
// one resulting character gives 0: no translation, a dead key (negative count) or two characters.
char VirtualKeyToChar(Word Key) {
  BYTE state[256];
  UINT scan = MapVirtualKeyA(Key, 0);
  if (!GetKeyboardState(state)) return 0;
  WORD out[2] = {0, 0};
  return ToAscii(Key, scan, state, out, 0) == 1 ? static_cast<char>(out[0] & 0xFF) : 0;
}

Cardinal GetDoubleClickInterval() { return GetDoubleClickTime(); }

// Falls back to the work area of the primary monitor when there is no monitor handle, when user32
// does not export the function or when the query fails.
TRect GetWorkAreaOfMonitor(HMONITOR Monitor) {
  TRect r;
  using TGetMonitorInfo = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);
  auto getInfo = gUser32 ? reinterpret_cast<TGetMonitorInfo>(
                               reinterpret_cast<void*>(GetProcAddress(gUser32, "GetMonitorInfoA")))
                         : nullptr;
  if (Monitor != nullptr && getInfo != nullptr) {
    MONITORINFO info{};
    // GetMonitorInfo fails unless the size is filled in beforehand.
    info.cbSize = sizeof(info);
    if (getInfo(Monitor, &info)) {
      *AsRECT(&r) = info.rcWork;
      return r;
    }
  }
  SystemParametersInfoA(SPI_GETWORKAREA, 0, AsRECT(&r), 0);
  return r;
}

TRect GetMonitorWorkAreaAt(const TPoint& P) {
  using TMonitorFromPoint = HMONITOR(WINAPI*)(POINT, DWORD);
  auto fromPoint = gUser32 ? reinterpret_cast<TMonitorFromPoint>(
                                 reinterpret_cast<void*>(GetProcAddress(gUser32, "MonitorFromPoint")))
                           : nullptr;
  // The nearest monitor is asked for, so a point outside the desktop still gets the work area of a
  // real monitor.
  HMONITOR monitor = fromPoint ? fromPoint(POINT{P.X, P.Y}, MONITOR_DEFAULTTONEAREST) : nullptr;
  return GetWorkAreaOfMonitor(monitor);
}

TPoint GetSafeCursorPos() {
  POINT p;
  if (!GetCursorPos(&p)) return TPoint{-1, -1};
  return TPoint{p.x, p.y};
}

// Looks at these seven flags alone; another member of the set does not make it count as filled.
bool IsShiftStateEmpty(TShiftState Shift) {
  for (auto s : {ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble})
    if (Shift.Contains(s)) return false;
  return true;
}

bool IsShiftStateLeftButtonOnly(TShiftState Shift, bool AllowDouble) {
  if (!Shift.Contains(ssLeft)) return false;
  for (auto s : {ssShift, ssAlt, ssCtrl, ssRight, ssMiddle})
    if (Shift.Contains(s)) return false;
  return AllowDouble || !Shift.Contains(ssDouble);
}

bool IsChildStyleWindow(HWND Wnd) { return (GetWindowLongA(Wnd, GWL_STYLE) & WS_CHILD) != 0; }

// IsChild covers descendants at any depth, so a grandchild of Parent qualifies as well.
bool IsSelfOrChild(HWND Parent, HWND Wnd) { return Parent != nullptr && (Parent == Wnd || IsChild(Parent, Wnd)); }

TFormStyle GetFormStyle(TCustomForm* Form) { return Form->GetFormStyle(); }

// A form open in the designer answers false whatever its style, since it does not act as an MDI
// window there.
bool IsMDIChildForm(TControl* Control) {
  auto* form = dynamic_cast<TCustomForm*>(Control);
  return form != nullptr && !form->IsDesigning() && form->GetFormStyle() == fsMDIChild;
}

bool IsMDIParentForm(TControl* Control) {
  auto* form = dynamic_cast<TCustomForm*>(Control);
  return form != nullptr && !form->IsDesigning() && form->GetFormStyle() == fsMDIForm;
}

// The high bit of the returned short means the key is down, which makes the value negative. This
// reads the key as it is now, not as it was when the current message was queued.
bool IsCtrlPressed() { return GetAsyncKeyState(VK_CONTROL) < 0; }

// GetParent gives the parent of a child window but the owner of a top-level one, so the climb
// crosses from a control to its form and on to the form's owner. A window counts as its own owner.
bool IsOwnerWindow(HWND Owner, HWND Wnd) {
  if (Owner == nullptr) return false;
  // Bounded so that a window chain that loops cannot hang the caller.
  for (Integer depth = 0; Wnd != nullptr && Wnd != Owner && depth < 10000; ++depth) Wnd = GetParent(Wnd);
  return Wnd == Owner;
}

// A child is usable only if its ancestors are enabled too, so the walk goes up to and includes the
// first window without the child style. It stops there because GetParent would next give the
// owner, whose disabled state does not block this window.
bool IsWindowEnabledDeep(HWND Wnd) {
  if (!IsChildStyleWindow(Wnd)) return IsWindowEnabled(Wnd) != FALSE;
  for (HWND w = Wnd; w != nullptr; w = GetParent(w)) {
    if (!IsWindowEnabled(w)) return false;
    if (!IsChildStyleWindow(w)) break;
  }
  return true;
}

// Both comparisons are strict: with a threshold of 5, a move of 4 pixels is still inside and one
// of 5 is outside. Either axis alone is enough to leave.
bool IsInsideDragSquare(const TPoint& MouseDown, Integer X, Integer Y) {
  const Integer threshold = Mouse ? Mouse->DragThreshold : 5;
  return std::abs(X - MouseDown.X) < threshold && std::abs(Y - MouseDown.Y) < threshold;
}

bool IsNonCharKey(Word Key) {
  if (Key > 255) return false;
  // Range ends are included: 47 answers true, while 48 to 90 lie in a gap and answer false, as
  // does 32.
  return Key == 3 || Key == 8 || Key == 9 || Key == 12 || Key == 13 || (Key >= 16 && Key <= 20) || Key == 27 ||
         (Key >= 33 && Key <= 47) || (Key >= 91 && Key <= 145) || (Key >= 160 && Key <= 165) || Key == 229 ||
         (Key >= 246 && Key <= 254);
}

// The cast matters where char is signed: code 233 would otherwise compare as -23 and be taken for
// a control character.
bool IsPrintableCharCode(char C) { return static_cast<unsigned char>(C) > 31; }

void MapPointBetweenWindows(HWND From, HWND To, TPoint& P) { MapWindowPoints(From, To, AsPOINT(&P), 1); }

// Maps the corners one by one; a null window on either side stands for the screen.
void MapRectBetweenWindows(HWND From, HWND To, TRect& R) {
  TPoint tl = R.TopLeft(), br = R.BottomRight();
  MapPointBetweenWindows(From, To, tl);
  MapPointBetweenWindows(From, To, br);
  R = TRect{tl.X, tl.Y, br.X, br.Y};
}

TRect GetClientRectSafe(HWND Wnd) {
  TRect r;
  if (!GetClientRect(Wnd, AsRECT(&r))) return TRect{};
  return r;
}

TRect GetWindowRectSafe(HWND Wnd) {
  TRect r;
  if (!GetWindowRect(Wnd, AsRECT(&r))) return TRect{};
  return r;
}

TRect GetControlWindowRect(TWinControl* Control) {
  if (Control == nullptr || !Control->HandleAllocated()) return TRect{};
  return GetWindowRectSafe(Control->GetHandle());
}

// ChildWindowFromPointEx looks at direct children only, so the loop goes down one level at a time
// until it gets the same window or none back. Just invisible children are skipped, so a disabled
// control can be the answer.
HWND GetDeepestWindowAtPoint(const TPoint& P) {
  HWND wnd = WindowFromPoint(POINT{P.X, P.Y});
  if (wnd == nullptr) return nullptr;
  for (;;) {
    // Rebuilt from the screen point on each round, because the client coordinates belong to the
    // window now being searched.
    POINT client{P.X, P.Y};
    ScreenToClient(wnd, &client);
    HWND child = ChildWindowFromPointEx(wnd, client, CWP_SKIPINVISIBLE);
    if (child == nullptr || child == wnd) return wnd;
    wnd = child;
  }
}

namespace {
// Drops the ampersand and keeps the character after it: "&File" becomes "File" and "A&&B" becomes
// "A&B". An ampersand at the very end marks nothing; it vanishes or, with AppendUnderscore, turns
// into an underscore.
template <typename S>
S removeAccel(const S& Text, bool AppendUnderscore) {
  S result;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '&') {
      result += Text[i];
    } else if (i + 1 < Text.size()) {
      // Steps past the marked character here, so that the second ampersand of a pair is copied and
      // not read as a new mark.
      ++i;
      result += Text[i];
    } else if (AppendUnderscore) {
      result += '_';
    }
  }
  return result;
}
}  // namespace

String RemoveAccelChars(const String& Text, bool AppendUnderscore) { return removeAccel(Text, AppendUnderscore); }
WideString RemoveAccelChars(const WideString& Text, bool AppendUnderscore) {
  return removeAccel(Text, AppendUnderscore);
}

// Joins the names from the outermost owner inward, for example "Form1.Panel1.Button1" when each
// owns the next.
String GetFullComponentName(TComponent* Component) {
  if (Component == nullptr) return String();
  if (Component->GetOwner() == nullptr) return Component->GetName();
  return GetFullComponentName(Component->GetOwner()) + "." + Component->GetName();
}

// Builds the key flags of a mouse message's WParam: Shift with the left button gives 4 | 1 = 5.
// Alt and double click have no such flag and are lost.
Word ShiftStateToMouseKeys(TShiftState Shift) {
  Word keys = 0;
  if (Shift.Contains(ssShift)) keys |= MK_SHIFT;
  if (Shift.Contains(ssCtrl)) keys |= MK_CONTROL;
  if (Shift.Contains(ssLeft)) keys |= MK_LBUTTON;
  if (Shift.Contains(ssRight)) keys |= MK_RBUTTON;
  if (Shift.Contains(ssMiddle)) keys |= MK_MBUTTON;
  return keys;
}

Word TranslateVirtualKey(Word Key) { return Key; }

bool IsPointOnMonitor(const TPoint& P) {
  if (Screen == nullptr) return false;
  if (Screen->MonitorFromPoint(P, mdNearest) != nullptr) return true;
  TCustomForm* form = nullptr;
  if (TWinControl* c = FindWindowControl(P)) form = GetParentForm(c);
  if (form == nullptr && Application) form = Application->GetMainForm();
  return form != nullptr && form->GetMonitor() != nullptr;
}

// Runs its own message loop until the gesture is decided. The answer is 1 when the mouse leaves
// the square, 0 when a button is released inside it, and 2 when Escape, a lost capture, a quit
// message or an error ends the wait.
Integer DetectDrag(HWND Wnd) {
  const Integer threshold = Mouse ? Mouse->DragThreshold : 5;
  const TPoint p = GetSafeCursorPos();
  // Right and bottom are exclusive: from x = 100 with a threshold of 5, positions 95 to 104 are
  // inside, while 94 and 105 start a drag.
  const TRect square{p.X - threshold, p.Y - threshold, p.X + threshold, p.Y + threshold};
  Integer result = 2;
  SetCapture(Wnd);
  MSG msg;
  bool done = false;
  // Another window taking the capture ends the wait too, but that is noticed only after the next
  // message has been handled.
  while (!done && GetCapture() == Wnd) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // This loop has swallowed the quit message, so it is posted again for the outer loop, which
      // would otherwise keep running.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (msg.wParam == VK_ESCAPE) done = true;
        break;
      case WM_MOUSEMOVE:
        if (msg.hwnd == Wnd) {
          // The casts keep the sign: under capture the mouse can be left of or above the window,
          // and 0xFFF6 must read as -10, not 65526.
          POINT s{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
          ClientToScreen(Wnd, &s);
          if (s.x < square.Left || s.x >= square.Right || s.y < square.Top || s.y >= square.Bottom) {
            result = 1;
            done = true;
          }
        }
        break;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        result = 0;
        done = true;
        break;
    }
    // The message that decided the gesture is dispatched as well, so the window still sees its
    // button release or key.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Leaves the capture alone if another window has taken it meanwhile.
  if (GetCapture() == Wnd) ReleaseCapture();
  return result;
}

// ---------------------------------------------------------------- mouse tracking

TMouseTrackingTimer::TMouseTrackingTimer() : TuiTimer(nullptr) { SetInterval(10); }

// One poll of the cursor. Tracking goes on while the mouse is inside and the control is usable;
// otherwise the control may be told, the caller's MouseLeave runs and the timer frees itself.
void TMouseTrackingTimer::TickElapsed() {
  const TPoint cursor = GetSafeCursorPos();
  bool inside;
  // The extended caller decides by itself, in the control's client coordinates, and Bounds is not
  // consulted; for others Bounds is already in screen coordinates.
  if (auto* ex = dynamic_cast<IuiMouseTrackingCallerEx*>(Caller)) {
    inside = Control != nullptr && Control->HandleAllocated() && ex->IsPointInside(Control->ScreenToClient(cursor));
  } else {
    inside = PtInRect(AsRECT(&Bounds), POINT{cursor.X, cursor.Y}) != FALSE;
  }
  // A control that is gone, has no handle or is disabled at any level ends tracking even with the
  // mouse over it.
  const bool usable =
      Control != nullptr && Control->HandleAllocated() && IsWindowEnabledDeep(Control->GetHandle());
  // Sticky: once the message loop has seen the mouse on this control, the flag stays set for the
  // life of the timer, even after the loop has moved on.
  if (Application != nullptr && Control != nullptr && Application->GetMouseControl() == Control)
    LoopKnowsControl = true;
  if (inside && usable) return;
  // Copied because the calls below can run foreign code that stops this tracking and frees the
  // timer; from there on the members must not be read.
  IuiMouseTrackingCaller* caller = Caller;
  TWinControl* control = Control;
  if (control != nullptr && control->HandleAllocated()) {
    TRect client = GetClientRectSafe(control->GetHandle());
    const TPoint local = control->ScreenToClient(cursor);
    // Leaving Bounds while still over the control's client area, as when moving from one part of
    // it to another, notifies the caller but not the control.
    if (!PtInRect(AsRECT(&client), POINT{local.X, local.Y}) || !usable) {
      // The message loop tells the control it saw under the mouse that the
      // mouse left, as soon as it sees the mouse elsewhere; the notice from
      // here is only for a control the loop does not tell, so that leaving
      // gives exactly one.
      bool told = false;
      if (LoopKnowsControl && Application != nullptr) {
        // Lets the application look at the mouse now; if it then names another control, it has
        // handled the leaving and no message is sent from here.
        if (Application->GetMouseControl() == control) Application->DoMouseIdle();
        told = Application->GetMouseControl() != control;
      }
      if (!told) SendMessageA(control->GetHandle(), CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(control));
    }
  }
  caller->MouseLeave();
  // Does nothing if MouseLeave has already stopped the tracking, since the lookup by caller then
  // finds no timer.
  StopMouseTracking(caller);  // frees this timer
}

// The tracked control is being destroyed: tracking ends without a MouseLeave call.
void TMouseTrackingTimer::Notification(TComponent* AComponent, TOperation Operation) {
  TuiTimer::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent == nullptr || AComponent != Control) return;
  Control = nullptr;
  StopMouseTracking(Caller);  // frees this timer: nothing may follow
}

// Bounds is in client coordinates of Control when that has a handle, else taken as screen
// coordinates. A second start for a tracked caller is ignored and keeps the first Bounds. The
// caller must stay alive until tracking ends, as the timer holds a plain pointer to it.
void StartMouseTracking(TWinControl* Control, const TRect& Bounds, IuiMouseTrackingCaller* Caller) {
  if (gFinalizing || Caller == nullptr || findTracking(Caller) != nullptr) return;
  if (gTrackingList == nullptr) gTrackingList = new std::vector<TMouseTrackingTimer*>;
  auto* timer = new TMouseTrackingTimer;
  timer->Control = Control;
  timer->Caller = Caller;
  timer->Bounds = Bounds;
  if (Control != nullptr && Control->HandleAllocated())
    MapRectBetweenWindows(Control->GetHandle(), nullptr, timer->Bounds);
  // Makes the control report its destruction to the timer's Notification, so the stored pointer
  // does not outlive it.
  if (Control != nullptr) Control->FreeNotification(timer);
  timer->LoopKnowsControl = Application != nullptr && Control != nullptr && Application->GetMouseControl() == Control;
  gTrackingList->push_back(timer);
  // The handler is empty because the work of a tick is in the TickElapsed override.
  timer->SetOnTimer([](TObject*) {});
}

void StopMouseTracking(IuiMouseTrackingCaller* Caller) {
  TMouseTrackingTimer* timer = findTracking(Caller);
  if (timer == nullptr) return;
  // Taken off the list before the delete, so a lookup made during destruction cannot find a dying
  // timer.
  gTrackingList->erase(std::find(gTrackingList->begin(), gTrackingList->end(), timer));
  delete timer;
}

bool IsMouseTracked(IuiMouseTrackingCaller* Caller) { return !gFinalizing && findTracking(Caller) != nullptr; }

Integer MouseTrackingCount() { return gTrackingList ? static_cast<Integer>(gTrackingList->size()) : 0; }

// The strict counterpart of ReleaseLeakedMouseTracking: it throws and frees nothing.
void CheckMouseTrackingListEmpty() {
  if (gTrackingList != nullptr && !gTrackingList->empty())
    throw EgxException("MouseTrackingTimerList.Count <> 0");
}

Integer ReleaseLeakedMouseTracking() {
  if (gTrackingList == nullptr || gTrackingList->empty()) return 0;
  // A leak at exit is a programmer's fault, but no reason to end the program
  // with an exception: free the timers and leave a trace for the debugger.
  const Integer leaked = static_cast<Integer>(gTrackingList->size());
  WriteDebugOutput("MouseTrackingTimerList.Count <> 0");
  std::vector<TMouseTrackingTimer*> timers;
  // Empties the shared list first, so that nothing run by the destructors can find or delete these
  // timers a second time.
  timers.swap(*gTrackingList);
  for (TMouseTrackingTimer* t : timers) delete t;
  return leaked;
}

// ---------------------------------------------------------------- hourglass

void BeginHourglass() {
  if (Screen == nullptr) return;
  if (gHourglassCount == 0) {
    gHourglassSavedCursor = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
  }
  ++gHourglassCount;
}

void EndHourglass() {
  // A surplus end is ignored, so it cannot unbalance a later pair.
  if (gHourglassCount == 0) return;
  if (--gHourglassCount == 0 && Screen) Screen->SetCursor(gHourglassSavedCursor);
}

// ---------------------------------------------------------------- popup menus

bool IsPopupMenuShortCut(TComponent* PopupMenu, const TMessage& Message) {
  if (PopupMenu == nullptr) return false;
  if (auto* intf = dynamic_cast<IuiPopupMenuComponent*>(PopupMenu)) return intf->AcceptsShortCut(Message);
  // A plain menu whose handle was never created answers false and is not built just for this test.
  if (auto* menu = dynamic_cast<TPopupMenu*>(PopupMenu)) return menu->HandleAllocated() && menu->IsShortCut(Message);
  return false;
}

// The result tells whether a menu was opened here. A plain menu with AutoPopup off gives false,
// while a component with the interface decides for itself.
bool ShowPopupMenuAt(TComponent* Control, TComponent* PopupMenu, Integer X, Integer Y) {
  if (PopupMenu == nullptr) return false;
  if (auto* intf = dynamic_cast<IuiPopupMenuComponent*>(PopupMenu)) {
    intf->Popup(X, Y);
    return true;
  }
  if (auto* menu = dynamic_cast<TPopupMenu*>(PopupMenu); menu && menu->GetAutoPopup()) {
    // Set before Popup so that the menu's handlers already know which component it was opened for.
    menu->SetPopupComponent(Control);
    menu->Popup(X, Y);
    return true;
  }
  return false;
}

// Adds up the visible items column by column and takes the tallest. With a text height of 13 an
// item is 17 high, so three items give 51 + 4 = 55; a break before the third makes columns of 34
// and 17 and gives 38.
Integer CalcPopupMenuHeight(TPopupMenu* PopupMenu) {
  TuiScreenCanvas* screen = GetScreenCanvas();
  TCanvas* canvas = screen->GetCanvas();
  canvas->GetFont()->Assign(Screen->GetMenuFont());
  const Integer defaultHeight = canvas->TextHeight("Qg") + 4;
  Integer tallest = 0, sum = 0;
  TMenuItem* items = PopupMenu->GetItems();
  for (Integer i = 0; i < items->GetCount(); ++i) {
    TMenuItem* item = items->GetItem(i);
    // A hidden item adds no height, and its column break is not counted either.
    if (!item->Visible) continue;
    Integer height = defaultHeight;
    if (PopupMenu->GetOwnerDraw() || PopupMenu->GetImages() != nullptr || item->HasBitmap()) {
      Integer width = 0;
      height = defaultHeight;
      // The height goes in as the default, so an item that does not change it keeps the standard
      // size.
      item->MeasureItem(canvas, width, height);
    }
    if (item->Break != mbNone) {
      tallest = std::max(tallest, sum);
      sum = 0;
    }
    sum += height;
  }
  screen->ReleaseDC();
  // The last column was never closed by a break, so its sum is compared here.
  return std::max(tallest, sum) + 4;
}


// ---------------------------------------------------------------- settings controller

TuiSettingsController* GetSettingsController() {
  // As with the message window, nullptr is possible during finalization.
  if (gSettingsController == nullptr && !gFinalizing) gSettingsController = new TuiSettingsController;
  return gSettingsController;
}

TuiSettingsController::~TuiSettingsController() { DeallocateHWnd(FWindow); }

// The hidden window exists only while at least one control is registered: the first arrival
// creates it and the last Unregister frees it. Registering twice has no effect, so one Unregister
// is enough.
void TuiSettingsController::Register(TWinControl* Control) {
  if (std::find(FControls.begin(), FControls.end(), Control) != FControls.end()) return;
  FControls.push_back(Control);
  if (FWindow == nullptr) FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
}

// Must be called before a registered control is destroyed, because the list holds plain pointers.
void TuiSettingsController::Unregister(TWinControl* Control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
  if (FControls.empty() && FWindow != nullptr) {
    DeallocateHWnd(FWindow);
    FWindow = nullptr;
  }
}

void TuiSettingsController::WndProc(TMessage& Message) {
  try {
    if (Message.Msg == WM_SETTINGCHANGE && Message.WParam == SPI_SETNONCLIENTMETRICS) {
      // Iterates over a copy: for a window of the same thread SendNotifyMessage runs the handler
      // at once, and that handler may register or unregister controls.
      const auto controls = FControls;
      for (TWinControl* c : controls)
        if (c->HandleAllocated()) SendNotifyMessageA(c->GetHandle(), UI_SETTINGS_CHANGED, 0, 0);
      Message.Result = 0;
      return;
    }
    Message.Result = DefWindowProcA(FWindow, Message.Msg, Message.WParam, Message.LParam);
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
  }
}
