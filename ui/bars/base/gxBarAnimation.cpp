/*
 * Grows a menu window on a worker thread while a picture of the finished menu, taken beforehand,
 * is copied into it frame by frame. StartMenuAnimation measures the window into a record, builds
 * the thread and files it in a map under its menu; the frames work from that record and a window
 * handle, without calling the menu. When the loop ends or is cut short, DoTerminate goes to the
 * main thread and sets the final bounds, after checking the list of living windows.
 */
#include "gxBarAnimation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Assert.h"

namespace {

std::vector<const TgxBarAnimatedWindow*>& AnimatedWindows() {
  static std::vector<const TgxBarAnimatedWindow*> windows;
  return windows;
}

}  // namespace

TgxBarAnimatedWindow::TgxBarAnimatedWindow() { AnimatedWindows().push_back(this); }

TgxBarAnimatedWindow::~TgxBarAnimatedWindow() {
  auto& list = AnimatedWindows();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Compares addresses without touching the object, so a pointer to a destroyed window may be
// passed. The list has no lock; the thread's query runs inside Synchronize, on the main thread.
bool IsAnimatedWindowAlive(const TgxBarAnimatedWindow* Window) {
  if (Window == nullptr) return false;
  const auto& list = AnimatedWindows();
  return std::find(list.begin(), list.end(), Window) != list.end();
}

// ---------------------------------------------------------------- the record

TgxBarAnimationInfo MakeAnimationInfo(TgxBarAnimatedWindow* Menu, Byte AnimationType, bool GrowsLeftward,
                                      bool GrowsUpward) {
  TgxBarAnimationInfo info;
  info.Menu = Menu;
  info.AnimationType = AnimationType;
  info.GrowsLeftward = GrowsLeftward;
  info.GrowsUpward = GrowsUpward;
  HWND handle = Menu->GetAnimatedControl()->GetHandle();
  RECT window{}, client{};
  GetWindowRect(handle, &window);
  GetClientRect(handle, &client);
  info.FinalLeft = window.left;
  info.FinalTop = window.top;
  info.FinalClientWidth = client.right;
  info.FinalClientHeight = client.bottom;
  info.BorderWidth = (window.right - window.left) - client.right;
  info.BorderHeight = (window.bottom - window.top) - client.bottom;
  if (AnimationType == kBarAnimationUnfold) {
    // The shorter side grows from zero and the longer side starts ahead by the difference, so both
    // arrive together. A 200 by 300 client gives d = 100, Distance 200 and 25 frames of 8: frame 1
    // is 8 by 108, frame 25 is 200 by 300.
    const Integer d = info.FinalClientHeight - info.FinalClientWidth;
    info.FirstValue = d;
    info.Step = 8;
    info.Distance = d <= 0 ? info.FinalClientHeight : info.FinalClientWidth;
    info.PreviousClientRect = d <= 0 ? TRect{0, 0, -d, 0} : TRect{0, 0, 0, d};
  } else {
    info.FirstValue = 0;
    info.Step = 17;
    info.Distance = info.FinalClientHeight;
    info.PreviousClientRect = TRect{0, 0, info.FinalClientWidth, 0};
  }
  return info;
}

// ---------------------------------------------------------------- thread

TgxBarAnimationThread::TgxBarAnimationThread(const TgxBarAnimationInfo& Info) : TThread(true), FInfo(Info) {
  TWinControl* control = Info.Menu->GetAnimatedControl();
  FWindow = control->GetHandle();
  HDC screen = GetDC(FWindow);
  FMemoryDC = CreateCompatibleDC(screen);
  FBitmap = CreateCompatibleBitmap(screen, std::max(Info.FinalClientWidth, 1), std::max(Info.FinalClientHeight, 1));
  ReleaseDC(FWindow, screen);
  FPreviousObject = SelectObject(FMemoryDC, FBitmap);
  // The control paints itself into the memory DC passed as wParam. This happens in the
  // constructor, on the creating thread, so the frames merely copy pixels.
  control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(FMemoryDC), 0);
}

TgxBarAnimationThread::~TgxBarAnimationThread() {
  Terminate();
  // A thread still suspended would not finish, so waiting for it would hang.
  if (!GetSuspended() && !GetFinished()) WaitFor();
  SelectObject(FMemoryDC, FPreviousObject);
  DeleteObject(FBitmap);
  DeleteDC(FMemoryDC);
}

void TgxBarAnimationThread::Execute() {
  if (FInfo.Step <= 0) return;
  // Whole steps only: a slide of 300 pixels runs 17 frames to 289, and the placement in
  // DoTerminate adds the last 11.
  const Integer frames = FInfo.Distance / FInfo.Step;
  for (Integer i = 1; i <= frames && !Terminated(); ++i) {
    const DWORD tick = GetTickCount();
    DrawFrame(i);
    Sleep(1);
    // A frame lasts at least one tick of the clock.
    while (GetTickCount() == tick && !Terminated()) Sleep(0);
  }
}

void TgxBarAnimationThread::DrawFrame(Integer Index) {
  const Integer a = Index * FInfo.Step;
  Integer w, h;
  if (FInfo.FirstValue < 0) {
    w = a - FInfo.FirstValue;
    h = a;
  } else {
    w = a;
    h = a + FInfo.FirstValue;
  }
  RECT window{}, client{};
  GetWindowRect(FWindow, &window);
  GetClientRect(FWindow, &client);
  if (FInfo.AnimationType == kBarAnimationSlide) w = client.right;
  // The fixed edge stays where it is.
  const Integer left = FInfo.GrowsLeftward ? window.left + client.right - w : window.left;
  // An upward menu keeps its bottom edge: at top 500 with client height 50, a frame of 58 moves
  // the top to 492.
  const Integer top = FInfo.GrowsUpward ? window.top + client.bottom - h : window.top;
  SetWindowPos(FWindow, nullptr, left, top, FInfo.BorderWidth + w, FInfo.BorderHeight + h,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  // The menu slides out of its fixed edge: upward the top-left corner of
  // the picture shows, leftward its bottom-right corner, else bottom-left.
  const Integer srcX = !FInfo.GrowsUpward && FInfo.GrowsLeftward ? FInfo.FinalClientWidth - w : 0;
  // Downward, with a final height of 300 and h = 108, the copy starts at picture row 192, so the
  // menu's last row sits on the moving lower edge.
  const Integer srcY = FInfo.GrowsUpward ? 0 : FInfo.FinalClientHeight - h;
  HDC dc = GetDC(FWindow);
  BitBlt(dc, 0, 0, w, h, FMemoryDC, std::max(srcX, 0), std::max(srcY, 0), SRCCOPY);
  ReleaseDC(FWindow, dc);
  GetClientRect(FWindow, &client);
  FInfo.PreviousClientRect = TRect{client.left, client.top, client.right, client.bottom};
}

void TgxBarAnimationThread::DoTerminate() {
  TThread::DoTerminate();
  Synchronize([this] {
    TgxBarAnimatedWindow* menu = FInfo.Menu;
    // FMenuGoing and the address lookup come before the calls through menu, which may already be
    // destroyed.
    if (FMenuGoing || !IsAnimatedWindowAlive(menu) || menu->IsAnimatedWindowGoing() ||
        !menu->GetAnimatedControl()->HandleAllocated())
      return;
    menu->AnimationEnding();
    SetWindowPos(FWindow, nullptr, FInfo.FinalLeft, FInfo.FinalTop, FInfo.BorderWidth + FInfo.FinalClientWidth,
                 FInfo.BorderHeight + FInfo.FinalClientHeight,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
    menu->GetAnimatedControl()->Repaint();
  });
}

void StopAnimationThread(TgxBarAnimationThread* Thread) {
  ZDB_ASSERT(Thread != nullptr);
  std::unique_ptr<TgxBarAnimationThread> owned(Thread);
  Thread->FreeOnTerminate = false;
  Thread->Terminate();
  if (!Thread->GetSuspended()) Thread->WaitFor();
}

// ---------------------------------------------------------------- the menus' threads

namespace {

// The menu owns its thread until its window goes: a thread that freed
// itself would race with a stop that waits for it.
std::map<TgxBarAnimatedWindow*, TgxBarAnimationThread*>& Threads() {
  static std::map<TgxBarAnimatedWindow*, TgxBarAnimationThread*> threads;
  return threads;
}

// Where the cursor stood when the animation began.
POINT gCursorAtStart{};

}  // namespace

bool StartMenuAnimation(TgxBarAnimatedWindow* Menu, Byte AnimationType, bool GrowsLeftward, bool GrowsUpward) {
  // An earlier run is ended first, which puts the window at its final bounds; measuring a
  // half-grown window would record the wrong final size.
  StopMenuAnimation(Menu, false);
  if (!Menu->GetAnimatedControl()->HandleAllocated()) return false;
  const TgxBarAnimationInfo info = MakeAnimationInfo(Menu, AnimationType, GrowsLeftward, GrowsUpward);
  if (info.Step <= 0 || info.Distance / info.Step == 0) return false;
  auto* thread = new TgxBarAnimationThread(info);
  Threads()[Menu] = thread;
  GetCursorPos(&gCursorAtStart);
  thread->Start();
  return true;
}

void StopMenuAnimation(TgxBarAnimatedWindow* Menu, bool Going) {
  auto it = Threads().find(Menu);
  if (it == Threads().end()) return;
  TgxBarAnimationThread* thread = it->second;
  // The entry goes before the wait: messages served meanwhile can reach MenuAnimationInput, which
  // then finds no thread and does not stop it twice.
  Threads().erase(it);
  if (Going) thread->MenuGoing();
  StopAnimationThread(thread);
}

// A finished thread stays in the map until the next stop or start, so an entry alone does not mean
// running.
bool MenuAnimationRunning(TgxBarAnimatedWindow* Menu) {
  auto it = Threads().find(Menu);
  return it != Threads().end() && !it->second->GetFinished();
}

void MenuAnimationInput(TgxBarAnimatedWindow* Menu, UINT Msg) {
  if (!MenuAnimationRunning(Menu)) return;
  if (Msg == WM_MOUSEMOVE) {
    POINT p{};
    GetCursorPos(&p);
    // Windows also sends WM_MOUSEMOVE when a window appears under a resting cursor; such a message
    // must not cut the animation short.
    if (p.x == gCursorAtStart.x && p.y == gCursorAtStart.y) return;
  }
  StopMenuAnimation(Menu, false);
}
