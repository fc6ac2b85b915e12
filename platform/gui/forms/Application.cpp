/*
 * Builds the application, screen and mouse objects during static initialisation and runs the
 * message loop that drives them. Run calls HandleMessage, which either serves one queued message
 * through ProcessMessage or goes idle; both paths check the control under the mouse, and that
 * check starts the hint timer. The timer reports to the application's hidden window, which also
 * serves the threads' synchronised calls and passes system setting changes on to the forms. The
 * screen holds plain pointers to forms and controls, so RemoveForm and ControlDestroyed have to
 * clear them before the objects are gone.
 */
#include "Application.h"

#include <commctrl.h>

#include <algorithm>

#include "DragObjects.h"
#include "HelpIntf.h"
#include "HintWindow.h"
#include "Menus.h"
#include "SystemSeams.h"
#include "ToolBar.h"
#include "WndAlloc.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Sync.h"

// The three global pointers are constant-initialised to null before any constructor runs, so the
// values TGuiGlobals stores in them are not reset later.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

TComponent* FindGlobalComponent(const String& Name) {
  // An empty name finds nothing; without this test it would match the first form that has no name.
  if (Screen == nullptr || Name.empty()) return nullptr;
  for (Integer i = 0; i < Screen->GetFormCount(); ++i)
    if (SameText(Screen->GetForms(i)->GetName(), Name)) return Screen->GetForms(i);
  return nullptr;
}
TMouse* Mouse = nullptr;

namespace {

constexpr UINT_PTR kHintTimerId = 1;
// A thread queued a synchronised call.
constexpr UINT kSynchronizeMessage = WM_APP + 0x3F00;

// The objects exist before any other static initialisation that uses them.
struct TGuiGlobals {
  TGuiGlobals() {
    Mouse = new TMouse;
    Screen = new TScreen(nullptr);
    Application = new TApplication(nullptr);
    // Comes after the application is built, since the host handed over is that object.
    SetControlHost(Application);
    // Failures while component trees are freed reach the user like any other.
    SetDestroyErrorHook([](TObject* sender) {
      // Without an application the bare throw passes on the exception being handled, so the hook
      // has to run while a catch block is active.
      if (Application)
        Application->HandleException(sender);
      else
        throw;
    });
  }
};
// Objects with a lower init_priority are constructed first, and those without one come after all
// that have it.
__attribute__((init_priority(1000))) TGuiGlobals gGuiGlobals;

std::unique_ptr<TFont> FontFromLogFont(const LOGFONTA& lf) {
  auto f = std::make_unique<TFont>();
  // When no font can be made from the description, the new TFont is returned as constructed, so
  // callers never get a null pointer.
  if (HFONT h = CreateFontIndirectA(&lf)) f->SetHandle(h);
  return f;
}

// The part before the first bar: "Open|Opens a file" has its bar at 4 and gives "Open". Text
// without a bar is returned whole.
String ShortHint(const String& Hint) {
  auto bar = Hint.find('|');
  return bar == String::npos ? Hint : Hint.substr(0, bar);
}

// The part after the first bar: "Open|Opens a file" gives "Opens a file". Without a bar the same
// text serves as both short and long hint.
String LongHint(const String& Hint) {
  auto bar = Hint.find('|');
  return bar == String::npos ? Hint : Hint.substr(bar + 1);
}

// The control whose hint stands for the point P (screen coordinates) over
// Control: the first of it and its parents that has one there. Part gets the
// screen rectangle where that hint holds: a tool bar's buttons, which are no
// controls, each have their own.
TControl* HintSource(TControl* Control, const TPoint& P, String& Hint, TRect& Part) {
  for (; Control; Control = Control->GetParent()) {
    TRect part = Control->GetClientRect();
    auto* bar = dynamic_cast<TToolBar*>(Control);
    Hint = bar ? bar->GetHintAt(Control->ScreenToClient(P), part) : Control->GetHint();
    // An empty hint hands the question to the parent, so a control without a hint of its own shows
    // its container's.
    if (Hint.empty()) continue;
    // The part is in client coordinates and is moved to the screen with its size kept. With the
    // client area at (100, 200), a part from (10, 0) to (33, 22) becomes (110, 200) to (133, 222).
    const TPoint origin = Control->ClientToScreen({part.Left, part.Top});
    Part = Bounds(origin.X, origin.Y, part.Width(), part.Height());
    return Control;
  }
  Hint.clear();
  Part = TRect{};
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ monitors

TRect TMonitor::GetBoundsRect() const {
  // A forced monitor answers from its own record and the system is not asked about its handle.
  if (const TFakeMonitor* fake = FindFakeMonitor(FHandle)) return fake->Bounds;
  MONITORINFO mi{};
  // The system reads cbSize to learn which structure it was given, so it is set before the call.
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoA(FHandle, &mi)) return {};
  return {mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom};
}

TRect TMonitor::GetWorkareaRect() const {
  // For a forced monitor the work area equals its full bounds, with no room taken off for a
  // taskbar.
  if (const TFakeMonitor* fake = FindFakeMonitor(FHandle)) return fake->Bounds;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoA(FHandle, &mi)) return {};
  return {mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
}

bool TMonitor::GetPrimary() const {
  if (const TFakeMonitor* fake = FindFakeMonitor(FHandle)) return fake->Primary;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  return GetMonitorInfoA(FHandle, &mi) && (mi.dwFlags & MONITORINFOF_PRIMARY);
}

// -------------------------------------------------------------------- screen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) { UpdateFonts(); }

TScreen::~TScreen() = default;

// Replaces the font objects, so a pointer got earlier from GetMenuFont, GetHintFont or GetIconFont
// is dead after this call. Each font falls back to a default TFont when the system query fails.
void TScreen::UpdateFonts() {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof(ncm);
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
    FMenuFont = FontFromLogFont(ncm.lfMenuFont);
    FHintFont = FontFromLogFont(ncm.lfStatusFont);
  } else {
    FMenuFont = std::make_unique<TFont>();
    FHintFont = std::make_unique<TFont>();
  }
  LOGFONTA lf{};
  if (SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0))
    FIconFont = FontFromLogFont(lf);
  else
    FIconFont = std::make_unique<TFont>();
}

void TScreen::SetCursor(TCursor Value) {
  FCursor = Value;
  POINT p;
  if (Value == crDefault) {
    // Let the window under the mouse choose its cursor again.
    if (::GetCursorPos(&p))
      if (HWND w = WindowFromPoint(p)) {
        // WM_SETCURSOR carries the hit-test code in its low word and the mouse message in its high
        // word, so the window is first asked which of its parts lies under the point.
        auto hit = SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(hit, WM_MOUSEMOVE));
      }
  } else {
    ::SetCursor(GetCursors(Value));
  }
}

HCURSOR TScreen::GetCursors(TCursor Index) {
  // Registered handles come first, so SetCursors can replace a built-in cursor too.
  if (auto it = FCursors.find(Index); it != FCursors.end()) return it->second;
  LPCSTR id = nullptr;
  switch (Index) {
    // A null handle makes the system show no cursor at all.
    case crNone: return nullptr;
    case crDefault: case crArrow: id = IDC_ARROW; break;
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS: case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE: case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass: case crSQLWait: id = IDC_WAIT; break;
    case crDrag: case crMultiDrag: id = IDC_ARROW; break;
    case crNoDrop: case crNo: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: id = IDC_ARROW; break;
  }
  HCURSOR h = LoadCursorA(nullptr, id);
  // A positive index that was never registered gives the arrow without storing it. GetCursors(5)
  // therefore leaves no entry behind, and a later SetCursors(5, h) simply adds one.
  if (Index <= 0) FCursors[Index] = h;
  return h;
}

void TScreen::SetCursors(TCursor Index, HCURSOR Handle) {
  if (Handle)
    FCursors[Index] = Handle;
  else
    FCursors.erase(Index);
}

void TScreen::AddForm(TCustomForm* Form) { FForms.push_back(Form); }

void TScreen::RemoveForm(TCustomForm* Form) {
  // The form leaves the list before OnActiveFormChange can run, so a handler that walks the forms
  // no longer meets it.
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  if (FActiveForm == Form) SetActiveForm(nullptr);
  // Looks up the parents of the focused control, which must therefore still exist here. The
  // pointer is cleared directly, without raising OnActiveControlChange.
  if (FActiveControl && GetParentForm(FActiveControl) == Form) FActiveControl = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* Form) {
  if (FActiveForm == Form) return;
  // Stored before the event, so the handler already reads the new form from the screen.
  FActiveForm = Form;
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  FActiveControl = Control;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

// Rebuilds the monitor list when the handles differ from the last time. Callers get raw pointers
// into this list; they stay good while the set and order of handles stay the same, and die when it
// changes.
void TScreen::RefreshMonitors() {
  std::vector<HMONITOR> handles;
  for (size_t i = 0; i < ForcedMonitors().size(); ++i) handles.push_back(FakeMonitorHandle(i));
  if (!MonitorsForced())
    EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(p)->push_back(m);
        // Returning TRUE asks for the next monitor; FALSE would end the enumeration.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&handles));
  bool same = handles.size() == FMonitors.size();
  // The sizes were compared first and the loop stops once same is false, so FMonitors is not read
  // past its end. Handles A, B against B, A count as a change, because the monitor numbers follow
  // the order.
  for (size_t i = 0; same && i < handles.size(); ++i) same = FMonitors[i]->FHandle == handles[i];
  if (same) return;
  FMonitors.clear();
  for (size_t i = 0; i < handles.size(); ++i) {
    auto m = std::make_unique<TMonitor>();
    m->FHandle = handles[i];
    m->FMonitorNum = static_cast<Integer>(i);
    FMonitors.push_back(std::move(m));
  }
}

Integer TScreen::GetMonitorCount() {
  RefreshMonitors();
  return static_cast<Integer>(FMonitors.size());
}

TMonitor* TScreen::GetMonitors(Integer Index) {
  RefreshMonitors();
  // An index outside the list throws std::out_of_range.
  return FMonitors.at(Index).get();
}

TMonitor* TScreen::FindMonitor(HMONITOR Handle) {
  // The system returns a null handle for mdNull when no monitor is hit, and that becomes a null
  // pointer here.
  if (!Handle) return nullptr;
  RefreshMonitors();
  for (auto& m : FMonitors)
    if (m->FHandle == Handle) return m.get();
  return nullptr;
}

static DWORD MonitorFlag(TMonitorDefaultTo Default) {
  return Default == mdNull ? MONITOR_DEFAULTTONULL : Default == mdPrimary ? MONITOR_DEFAULTTOPRIMARY
                                                                          : MONITOR_DEFAULTTONEAREST;
}

TMonitor* TScreen::MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo Default) {
  // The point is widened to a rectangle one pixel in size, as the forced monitors are searched by
  // rectangle. Default plays no part on this path.
  if (MonitorsForced()) return FindMonitor(FakeMonitorFromRect({Point.X, Point.Y, Point.X + 1, Point.Y + 1}));
  return FindMonitor(::MonitorFromPoint(POINT{Point.X, Point.Y}, MonitorFlag(Default)));
}

TMonitor* TScreen::MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default) {
  if (RECT r; MonitorsForced() && GetWindowRect(Wnd, &r))
    return FindMonitor(FakeMonitorFromRect({r.left, r.top, r.right, r.bottom}));
  return FindMonitor(::MonitorFromWindow(Wnd, MonitorFlag(Default)));
}

TMonitor* TScreen::MonitorFromRect(const TRect& Rect, TMonitorDefaultTo Default) {
  if (MonitorsForced()) return FindMonitor(FakeMonitorFromRect(Rect));
  return FindMonitor(::MonitorFromRect(AsRECT(&Rect), MonitorFlag(Default)));
}

TMonitor* TScreen::GetPrimaryMonitor() {
  RefreshMonitors();
  for (auto& m : FMonitors)
    if (m->GetPrimary()) return m.get();
  // If no monitor calls itself primary the first one stands in; null means that there are none.
  return FMonitors.empty() ? nullptr : FMonitors.front().get();
}

TRect TScreen::GetDesktopRect() {
  // The origin can be negative. With a 1920-pixel monitor to the left of an equally wide primary
  // one, l is -1920 and the width 3840, so the right edge lies at 1920.
  Integer l = GetSystemMetrics(SM_XVIRTUALSCREEN), t = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return Bounds(l, t, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::GetWorkAreaRect() {
  TRect r;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, AsRECT(&r), 0);
  return r;
}

Integer TScreen::GetPixelsPerInch() { return EffectivePixelsPerInch(); }

// --------------------------------------------------------------------- mouse

Integer TMouse::GetWheelScrollLines() {
  UINT lines = 3;
  // A failed query falls back to three lines. The setting for scrolling by whole pages is
  // UINT_MAX, which turns into -1 in a 32-bit Integer.
  if (!SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
  return static_cast<Integer>(lines);
}

TPoint TMouse::GetCursorPos() {
  POINT p{0, 0};
  ::GetCursorPos(&p);
  return {p.x, p.y};
}

void TMouse::SetCapture(HWND Wnd) {
  // SetCapture(nullptr) on this class stands for giving the capture up.
  if (Wnd)
    ::SetCapture(Wnd);
  else
    ReleaseCapture();
}

// --------------------------------------------------------------- application

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  FTitle = path;
  // Cuts the module path down to its bare name: "C:\Tools\Editor.exe" loses its folders, then its
  // extension, and gives "Editor". Just the last dot counts, so "my.app.exe" gives "my.app".
  if (auto slash = FTitle.find_last_of("\\/"); slash != String::npos) FTitle.erase(0, slash + 1);
  if (auto dot = FTitle.rfind('.'); dot != String::npos) FTitle.erase(dot);
  // The window's procedure captures this, so the window must not outlive the application; the
  // destructor frees it.
  FHandle = AllocateHWnd([this](TMessage& M) { WndProc(M); });
  if (FHandle) SetWindowTextA(FHandle, FTitle.c_str());
  // Threads' synchronised calls are served by this window's messages.
  SetWakeMainThread([h = FHandle] { PostMessageA(h, kSynchronizeMessage, 0, 0); });
}

TApplication::~TApplication() {
  // The wake-up is removed first because it posts to the window freed below. The owned components
  // go while that window still exists, and the hint timer is stopped before its window is freed.
  SetWakeMainThread(nullptr);
  Destroying();
  DestroyComponents();
  StopHintTimer();
  DeallocateHWnd(FHandle);
}

void TApplication::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case kSynchronizeMessage:
      CheckSynchronize();
      // Handled here in full; messages that leave the switch by break go on to DefWindowProcA.
      return;
    case WM_TIMER:
      if (Message.WParam == kHintTimerId) {
        HintTimerExpired();
        return;
      }
      break;
    case WM_ACTIVATEAPP:
      FActive = Message.WParam != 0;
      // A hint must not stay on the screen over another program's windows.
      if (!FActive) CancelHint();
      if (FActive && OnActivate) OnActivate(this);
      if (!FActive && OnDeactivate) OnDeactivate(this);
      break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
      if (Screen) {
        // The fonts are read again before the forms are told, so a form that answers the change
        // finds the new ones on the screen object.
        if (Message.Msg == WM_SETTINGCHANGE) Screen->UpdateFonts();
        for (Integer i = 0; i < Screen->GetFormCount(); ++i)
          Screen->GetForms(i)->Perform(Message.Msg == WM_SYSCOLORCHANGE ? CM_SYSCOLORCHANGE : CM_WININICHANGE,
                                       Message.WParam, Message.LParam);
      }
      break;
  }
  Message.Result = DefWindowProcA(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TApplication::Run() {
  if (FMainForm && FShowMainForm) FMainForm->Show();
  while (!FTerminated) {
    // The try block is inside the loop, so an exception ends the handling of one message and the
    // loop goes on with the next.
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

// Puts the quit request in the queue and returns; FTerminated is set when ProcessMessage takes
// WM_QUIT out.
void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

namespace {
TInitProc gInitProc;
}  // namespace

TInitProc SetInitProc(TInitProc Proc) {
  // The old procedure is handed to the caller, who has to keep and call it if the chain is to go
  // on.
  TInitProc previous = std::move(gInitProc);
  gInitProc = std::move(Proc);
  return previous;
}

void TApplication::Initialize() {
  if (gInitProc) gInitProc();
}

Integer TApplication::MessageBox(const String& Text, const String& Caption, UINT Flags) {
  // The active window of this thread owns the box; the main form stands in if there is none,
  // provided its window exists already, since asking for a handle should not be what creates it.
  HWND owner = GetActiveWindow();
  if (owner == nullptr && FMainForm != nullptr && FMainForm->HandleAllocated()) owner = FMainForm->GetHandle();
  return ShowMessageBox(owner, Text, Caption, Flags);
}

void TApplication::HandleMessage() {
  MSG msg;
  // Idle runs when the queue was empty; a message taken by a handler still counts as served.
  if (!ProcessMessage(msg)) Idle(msg);
}

bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    // The flag outlives the message, so Run also stops when a nested ProcessMessages loop was the
    // one to take WM_QUIT.
    FTerminated = true;
    return true;
  }
  bool handled = false;
  // The order decides who gets a message first: OnMessage, then a drag in progress, then hints,
  // the MDI keys, the controls' key handling and last the window itself. A message marked handled
  // in the first two steps skips the rest.
  if (OnMessage) OnMessage(Msg, handled);
  if (!handled && DragHandleMessage(Msg)) handled = true;
  if (handled) return true;
  IsHintMsg(Msg);
  if (Msg.message == WM_MOUSEMOVE || Msg.message == WM_NCMOUSEMOVE) DoMouseIdle();
  // The MDI system keys (Ctrl+F4, Ctrl+F6 ...) of the frame's children.
  if (FMainForm != nullptr && FMainForm->GetFormStyle() == fsMDIForm && FMainForm->GetClientHandle() != nullptr &&
      TranslateMDISysAccel(FMainForm->GetClientHandle(), &Msg))
    return true;
  // A key the control consumed is not translated either, so no WM_CHAR follows from it.
  if (!IsKeyMsg(Msg)) {
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
  }
  return true;
}

void TApplication::Idle(const MSG&) {
  DoMouseIdle();
  // The handler gets done as true and clears it to be called again at once. Left true, the thread
  // sleeps in WaitMessage until new input arrives instead of spinning.
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
  if (done) WaitMessage();
}

bool TApplication::IsKeyMsg(MSG& Msg) {
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  TWinControl* control = nullptr;
  // Climbs from the window that got the key to the nearest one that belongs to a control, since a
  // control may contain native child windows that are none themselves.
  for (HWND w = Msg.hwnd; w && !control; w = GetParent(w)) control = TWinControl::FindControl(w);
  if (!control) return false;
  // The key is offered as a notification numbered CN_BASE plus the message; a nonzero answer means
  // it was consumed.
  return control->Perform(CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::IsHintMsg(MSG& Msg) {
  if (FHintWindow && FHintWindow->GetVisible() && FHintWindow->IsHintMsg(Msg)) CancelHint();
  // False in either case: dismissing the hint does not use the message up.
  return false;
}

void TApplication::ControlDestroyed(TControl* Control) {
  if (FMouseControl == Control) FMouseControl = nullptr;
  if (FHintControl == Control) {
    // Cleared before CancelHint, which hides the window and stops the timer that was started for
    // this control.
    FHintControl = nullptr;
    CancelHint();
  }
  // The next ActivateHint makes a new hint window when this pointer is null.
  if (FHintWindow == Control) FHintWindow = nullptr;
  if (FMainForm == Control) FMainForm = nullptr;
  // The screen keeps the focused control until its form goes; a control freed
  // before its form must not be left there to be looked at later.
  if (Screen && Screen->FActiveControl == Control) Screen->FActiveControl = nullptr;
}

SmallInt TApplication::ScreenCursor() { return Screen ? Screen->GetCursor() : crDefault; }

HCURSOR TApplication::CursorHandle(SmallInt Cursor) { return Screen ? Screen->GetCursors(Cursor) : nullptr; }

Integer TApplication::DragThreshold() { return Mouse ? Mouse->DragThreshold : 5; }

TPopupMenu* TApplication::PopupMenuOf(TComponent* Component) { return dynamic_cast<TPopupMenu*>(Component); }

bool TApplication::PopupContextMenu(TControl* Control, TPoint Pos) {
  TPopupMenu* menu = Control->GetPopupMenu();
  if (!menu || !menu->GetAutoPopup()) return false;
  // The system sends (-1, -1) when the menu was asked for from the keyboard; it then opens at the
  // control's top left corner.
  if (Pos.X == -1 && Pos.Y == -1) Pos = Control->ClientToScreen({0, 0});
  // Set before the menu opens, so its handlers can tell which control it was opened for.
  menu->SetPopupComponent(Control);
  menu->Popup(Pos.X, Pos.Y);
  return true;
}

void ShowMessage(const String& Text) {
  String title = Application ? Application->GetTitle() : String();
  ShowMessageBox(Application ? Application->GetHandle() : nullptr, Text, title, MB_OK);
}

void TApplication::DoMouseIdle() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  TControl* control = FindDragTarget({p.x, p.y}, true);
  // The hint window itself counts as nothing, or showing a hint would look like leaving the
  // control.
  if (control == FHintWindow) control = nullptr;
  if (control != FMouseControl) {
    TControl* previous = FMouseControl;
    // Stored before the notifications go out, so a nested check made by a handler does not send
    // the same ones again.
    FMouseControl = control;
    if (previous) previous->Perform(CM_MOUSELEAVE);
    if (control) control->Perform(CM_MOUSEENTER);
  }
  // A new control under the mouse, or a new part of one with hints of its
  // own: its hint shows after the pause, and the long hint goes to OnHint.
  String hint;
  TRect part;
  TControl* hintControl = HintSource(control, {p.x, p.y}, hint, part);
  SetHint(LongHint(hint));
  // The rectangle matters for a tool bar: moving to the next button keeps the same control but
  // leaves the old button's part, which ends one hint and prepares another.
  if (hintControl != FHintControl || !PtInRect(AsRECT(&FHintCursorRect), p)) {
    // Read before CancelHint clears it. Coming from a visible hint, the next one waits 50 ms with
    // the default settings rather than 500.
    bool wasShowing = FHintShowing;
    CancelHint();
    FHintControl = hintControl;
    FHintCursorRect = part;
    if (FShowHint && hintControl && hintControl->GetShowHint())
      StartHintTimer(wasShowing ? HintShortPause : HintPause);
  }
}

// One timer serves both the pause before a hint and the time it stays up, so starting one use ends
// the other.
void TApplication::StartHintTimer(Integer Value) {
  StopHintTimer();
  if (FHandle) FHintTimer = SetTimer(FHandle, kHintTimerId, static_cast<UINT>(std::max(Value, 1)), nullptr);
}

void TApplication::StopHintTimer() {
  if (FHintTimer) KillTimer(FHandle, kHintTimerId);
  FHintTimer = 0;
}

void TApplication::HintTimerExpired() {
  StopHintTimer();
  // A visible hint means that its time is up. HideHint keeps FHintControl and the rectangle, so
  // DoMouseIdle sees no change while the mouse rests there and the hint does not come back by
  // itself.
  if (FHintShowing) {
    HideHint();
    return;
  }
  POINT p;
  if (GetCursorPos(&p)) ActivateHint({p.x, p.y});
}

void TApplication::ActivateHint(const TPoint& CursorPos) {
  String hint;
  TRect part;
  // The control is looked up afresh, as the mouse may have moved since the timer was started.
  TControl* control = HintSource(FindDragTarget(CursorPos, false), CursorPos, hint, part);
  if (!control || !control->GetShowHint()) return;
  FHintControl = control;
  FHintCursorRect = part;
  THintInfo info;
  info.HintControl = control;
  // Half a cursor height plus four pixels below the point: with a 32-pixel cursor and Y at 300,
  // the hint starts at 320.
  info.HintPos = {CursorPos.X, CursorPos.Y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4};
  info.HintMaxWidth = Screen ? Screen->GetWidth() : 640;
  info.HintColor = HintColor;
  info.CursorPos = control->ScreenToClient(CursorPos);
  info.CursorRect = control->GetClientRect();
  info.HideTimeout = HintHidePause;
  info.HintStr = ShortHint(hint);
  // The control gets the address of info and may change the text, place or colour; a nonzero
  // answer forbids the hint. OnShowHint runs afterwards and can overrule that answer.
  bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  // Made at the first hint and kept for later ones. The application owns it, so DestroyComponents
  // frees it.
  if (!FHintWindow) FHintWindow = HintWindowClass ? HintWindowClass(this) : new THintWindow(this);
  FHintWindow->SetColor(info.HintColor);
  TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, nullptr);
  // The calculated rectangle supplies just the size; the place comes from HintPos, which the
  // handlers may have moved.
  r = Bounds(info.HintPos.X, info.HintPos.Y, r.Width(), r.Height());
  FHintWindow->ActivateHint(r, info.HintStr);
  FHintShowing = true;
  // A timeout of zero or less starts no timer, so the hint stays until something cancels it.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout);
}

void TApplication::HideHint() {
  if (FHintWindow && FHintWindow->GetVisible()) FHintWindow->Hide();
  FHintShowing = false;
}

void TApplication::CancelHint() {
  StopHintTimer();
  HideHint();
  // Unlike HideHint, this also forgets the control and its part, so the next mouse check can start
  // a hint for the same place again.
  FHintControl = nullptr;
  FHintCursorRect = TRect{};
}

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  if (!Value) CancelHint();
}

void TApplication::SetHint(const String& Value) {
  // The mouse reports the same hint at every move; the handler hears changes.
  if (FHint == Value) return;
  FHint = Value;
  if (OnHint) OnHint(this);
}

void TApplication::SetTitle(const String& Value) {
  FTitle = Value;
  if (FHandle) SetWindowTextA(FHandle, Value.c_str());
}

void TApplication::HandleException(TObject* Sender) {
  std::exception_ptr current = std::current_exception();
  // Called outside a catch block there is no current exception, and nothing is reported.
  if (!current) return;
  try {
    // Thrown again so that the clauses below can sort it by type. The first clause that fits wins,
    // which is why EAbort stands ahead of the general one.
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    // A silent exception: it ends the operation and nothing more.
  } catch (const std::exception& e) {
    if (OnException)
      OnException(Sender, e);
    else
      ShowException(e);
  } catch (...) {
    // Something thrown that is no std::exception is wrapped, so OnException gets an exception
    // object in this case too.
    Exception e("Unknown exception");
    if (OnException)
      OnException(Sender, e);
    else
      ShowException(e);
  }
}

void TApplication::ShowException(const std::exception& E) {
  String text = E.what();
  // Adds a closing full stop where it is missing: "File not found" becomes "File not found.",
  // while an empty text stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  HWND owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->GetHandle() : nullptr;
  ShowMessageBox(owner, text, FTitle, MB_OK | MB_ICONSTOP);
}

bool TApplication::HelpCommand(Word Command, intptr_t Data) {
  bool callHelp = true;
  bool result = false;
  if (OnHelp) result = OnHelp(Command, Data, callHelp);
  return result;
}

bool TApplication::HelpContext(intptr_t Context) {
  if (HelpSystem().ViewerCount() > 0)
    return HelpSystem().ShowContextHelp(static_cast<Integer>(Context), GetCurrentHelpFile());
  return HelpCommand(HELP_CONTEXT, Context);
}

bool TApplication::HelpKeyword(const String& Keyword) {
  if (HelpSystem().ViewerCount() > 0) return HelpSystem().ShowHelp(Keyword, GetCurrentHelpFile());
  // The number passed on is the address of the caller's characters, so a handler that wants the
  // keyword later has to copy it.
  return HelpCommand(HELP_KEY, reinterpret_cast<intptr_t>(Keyword.c_str()));
}

bool TApplication::HelpJump(const String& Topic) {
  if (HelpSystem().ViewerCount() > 0) return HelpSystem().ShowTopicHelp(Topic, GetCurrentHelpFile());
  return HelpCommand(HELP_KEY, reinterpret_cast<intptr_t>(Topic.c_str()));
}

String TApplication::GetCurrentHelpFile() const {
  TCustomForm* form = Screen ? Screen->GetActiveForm() : nullptr;
  if (form && !form->HelpFile.empty()) return form->HelpFile;
  return HelpFile;
}

void TApplication::AdoptMainFormWindow() {
  // A form with a parent is no top-level window, and one without a handle has nothing to change
  // yet.
  if (!FMainForm || FMainForm->GetParent() || !FMainForm->HandleAllocated()) return;
  const HWND h = FMainForm->GetHandle();
  // For a top-level window this slot holds the owner, not a parent; zero leaves it without one.
  SetWindowLongPtrA(h, GWLP_HWNDPARENT, 0);
  // Added to the styles already set, so the others stay as they were.
  SetWindowLongPtrA(h, GWL_EXSTYLE, GetWindowLongPtrA(h, GWL_EXSTYLE) | WS_EX_APPWINDOW);
}
