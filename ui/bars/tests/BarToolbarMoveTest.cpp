/*
 * Runs the modal loops behind dragging a toolbar and pressing its caption close button, and checks
 * the state they leave. Such a loop does not return until it ends, so the input comes from thread
 * timers that the loop itself dispatches. TMoveScript holds the steps, and each step moves the
 * cursor, posts a message or notes some state for the checks after the loop. The cursor position
 * and the drag ratios must be set before the loop starts, since the later window positions follow
 * from them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarComponents.h"
#include "gxBarDockSites.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "ui/bars/testsupport/ToolbarFixture.h"

using namespace bars_test;

namespace {

// Drives a move loop from thread timers: each step runs 15 ms after the
// previous one; a watchdog ends a loop that did not end by itself.
struct TMoveScript {
  std::vector<std::function<void()>> Steps;
  // Index of the next step; the loop has run the whole script when it equals Steps.size().
  size_t Next = 0;
  bool WatchdogFired = false;
  // A timer callback without a window gets no user data, so it finds its script here. It must be
  // set before the timers start.
  static TMoveScript* Current;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD) {
    TMoveScript* s = Current;
    if (s->Next < s->Steps.size()) {
      // Next moves on before the step runs, so a tick that arrives while a step pumps messages
      // takes the following step and not the same one again.
      s->Steps[s->Next++]();
      return;
    }
    KillTimer(nullptr, Id);
  }
  static void CALLBACK Watchdog(HWND, UINT, UINT_PTR Id, DWORD) {
    KillTimer(nullptr, Id);
    Current->WatchdogFired = true;
    // Losing the mouse capture is what makes the loop return; WatchdogFired then lets the test
    // fail instead of hanging.
    ReleaseCapture();
  }
  void Run(TgxBars* Bars, TgxBarControl* W) {
    Current = this;
    // Both timers have to exist before MoveBarControl, which blocks until the move is over. They
    // are killed afterwards because a loop may end before Tick has run out of steps and stopped
    // its own timer.
    const UINT_PTR tick = SetTimer(nullptr, 0, 15, Tick);
    const UINT_PTR dog = SetTimer(nullptr, 0, GenerousWaitMs, Watchdog);
    Bars->MoveBarControl(W);
    KillTimer(nullptr, tick);
    KillTimer(nullptr, dog);
  }
};
TMoveScript* TMoveScript::Current = nullptr;

void MoveCursorTo(HWND Target, POINT Screen) {
  // The real cursor moves as well as the message being posted, so code that asks for the cursor
  // position and code that reads the message see the same point. The posted message is handled
  // only after the step has returned to the loop.
  SetCursorPos(Screen.x, Screen.y);
  POINT c = Screen;
  ScreenToClient(Target, &c);
  PostMessageA(Target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, c.y));
}

TEST(ToolbarMove, FloatingBarDocksAfterTheWaitNeverWithCtrl) {
  for (bool ctrl : {false, true}) {
    TToolbarFixture f;
    TgxBar* bar = f.AddBar("F", {30, 30}, dsNone);
    bar->SetFloatLeft(400);
    bar->SetFloatTop(400);
    bar->SetVisible(true);
    Pump();
    TgxBarControl* w = bar->GetControl();
    ASSERT_NE(w, nullptr);
    RECT wr;
    GetWindowRect(w->GetHandle(), &wr);
    SetCursorPos(wr.left + 10, wr.top + 5);
    // The grip point (10, 5) matches the cursor position set just above, measured from the
    // window's corner.
    w->SetDragRatios(TPoint{10, 5}, TSize{wr.right - wr.left, wr.bottom - wr.top});
    TgxDockControl* top = f.Dock(dsTop);
    POINT zone{60, 2};
    ClientToScreen(top->GetHandle(), &zone);
    TgxBars* bars = f.Manager->GetBars();
    // Answers only the question about the Ctrl key; with Ctrl false it passes the question on to
    // Next().
    struct TCtrlStandIn : TBarServicesStandIn {
      bool Ctrl = false;
      bool IsCtrlDown() override { return Ctrl || Next().IsCtrlDown(); }
    } services;
    services.Ctrl = ctrl;
    bool floatingWhileWaiting = false, timerRan = false, bothHandles = false, cursorSizeAll = false;
    TMoveScript script;
    // The second step runs 15 ms after the cursor reaches the dock site, while the wait should
    // still be on. The third is empty and only lets more time pass before the button is released.
    script.Steps = {
        [&] {
          bothHandles = IsWindow(w->GetDockedHandle()) && IsWindow(w->GetFloatingHandle());
          cursorSizeAll = w->GetCursor() == crSizeAll;
          MoveCursorTo(w->GetHandle(), zone);
        },
        [&] {
          floatingWhileWaiting = w->IsFloating();
          // A bar that has already docked also counts, since its timer must have run before.
          timerRan = bars->IsDockingTimerRunning() || !w->IsFloating();
        },
        [&] {},
        [&] { PostMessageA(w->GetHandle(), WM_LBUTTONUP, 0, 0); },
    };
    script.Run(bars, w);
    EXPECT_FALSE(script.WatchdogFired);
    EXPECT_TRUE(bothHandles);
    EXPECT_TRUE(cursorSizeAll);
    EXPECT_TRUE(floatingWhileWaiting);
    // With Ctrl held the docking timer must not start at all, so the bar is still floating at the
    // release.
    EXPECT_EQ(timerRan, !ctrl);
    EXPECT_EQ(bar->GetDockingStyle(), ctrl ? dsNone : dsTop) << "ctrl " << ctrl;
    // The separate docked and floating windows exist only during the move; afterwards the control
    // has one ordinary window again.
    EXPECT_EQ(w->GetDockedHandle(), nullptr);
    EXPECT_EQ(w->GetFloatingHandle(), nullptr);
    EXPECT_TRUE(IsWindow(w->GetHandle()));
    EXPECT_EQ(w->GetCursor(), crDefault);
    EXPECT_FALSE(bars->IsMoving());
  }
}

TEST(ToolbarMove, EscapeAndQuitEndTheLoop) {
  for (bool quit : {false, true}) {
    TToolbarFixture f;
    TgxBar* bar = f.AddBar("E", {30, 30}, dsNone);
    bar->SetFloatLeft(400);
    bar->SetFloatTop(400);
    bar->SetVisible(true);
    Pump();
    TgxBarControl* w = bar->GetControl();
    RECT wr;
    GetWindowRect(w->GetHandle(), &wr);
    SetCursorPos(wr.left + 10, wr.top + 5);
    w->SetDragRatios(TPoint{10, 5}, TSize{wr.right - wr.left, wr.bottom - wr.top});
    TMoveScript script;
    script.Steps = {
        [&] { MoveCursorTo(w->GetHandle(), POINT{wr.left + 60, wr.top + 45}); },
        [&] {
          if (quit)
            PostQuitMessage(7);
          else
            PostMessageA(w->GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
        },
    };
    script.Run(f.Manager->GetBars(), w);
    EXPECT_FALSE(script.WatchdogFired);
    // The last step stays.
    RECT now;
    GetWindowRect(w->GetHandle(), &now);
    // The cursor went from (10, 5) to (60, 45) relative to the old corner, so the window moved by
    // 50 and 40. Neither Escape nor quitting takes it back.
    EXPECT_EQ(now.left, wr.left + 50);
    EXPECT_EQ(now.top, wr.top + 40);
    MSG msg;
    // The loop must leave WM_QUIT in the queue for the outer message loop. PM_REMOVE takes it out
    // here, so that it cannot end message handling in a later test.
    EXPECT_EQ(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0, quit);
  }
}

// Press on the caption close button, leave, come back (or not), release.
void CloseButtonLoop(bool releaseOver) {
  {
    TToolbarFixture f;
    std::vector<TgxBar*> closed;
    f.Manager->OnBarClose = [&](TgxBarManager*, TgxBar* bar) { closed.push_back(bar); };
    TgxBar* bar = f.AddBar("C", {30, 30}, dsNone);
    bar->SetFloatLeft(400);
    bar->SetFloatTop(400);
    bar->SetVisible(true);
    Pump();
    TgxBarControl* w = bar->GetControl();
    HWND h = w->GetHandle();
    const TRect close = w->CloseButtonRect();
    ASSERT_FALSE(close.Right <= close.Left);
    POINT over{(close.Left + close.Right) / 2, (close.Top + close.Bottom) / 2};
    ClientToScreen(h, &over);
    // Far enough to the left and below to be off the button, so the pressed look has to change.
    POINT away{over.x - 40, over.y + 30};
    std::vector<Byte> states;
    TMoveScript script;
    script.Steps = {
        [&] {
          states.push_back(w->GetCloseButtonState());
          MoveCursorTo(h, away);
        },
        [&] {
          states.push_back(w->GetCloseButtonState());
          if (releaseOver) MoveCursorTo(h, over);
        },
        [&] {
          states.push_back(w->GetCloseButtonState());
          PostMessageA(h, WM_LBUTTONUP, 0, 0);
        },
    };
    SetCursorPos(over.x, over.y);
    // The timers are set up by hand because this loop starts from a mouse message and not from
    // MoveBarControl, which Run calls.
    TMoveScript::Current = &script;
    const UINT_PTR tick = SetTimer(nullptr, 0, 15, TMoveScript::Tick);
    const UINT_PTR dog = SetTimer(nullptr, 0, GenerousWaitMs, TMoveScript::Watchdog);
    // Does not return until the posted button release ends the loop. Non-client messages carry
    // screen coordinates, so the point is passed as it is.
    SendMessageA(h, WM_NCLBUTTONDOWN, HTCLIENT, MAKELPARAM(over.x, over.y));
    KillTimer(nullptr, tick);
    KillTimer(nullptr, dog);
    EXPECT_FALSE(script.WatchdogFired);
    // The state is 2 while the pressed button is under the cursor and 1 while the cursor is away.
    // Coming back gives 2, 1, 2; staying away gives 2, 1, 1.
    EXPECT_EQ(states, (std::vector<Byte>{2, 1, Byte(releaseOver ? 2 : 1)}));
    EXPECT_EQ(bar->GetVisible(), !releaseOver);
    EXPECT_EQ(closed.size(), releaseOver ? 1u : 0u);
  }
}

TEST(ToolbarCaption, ReleaseOutsideDoesNothing) { CloseButtonLoop(false); }
TEST(ToolbarCaption, ReleaseOverTheButtonClosesTheBar) { CloseButtonLoop(true); }

TEST(ToolbarMove, DockedBarDraggedOutFloatsWhereTheCursorLeftIt) {
  TToolbarFixture f;
  TgxBar* bar = f.AddBar("D", {30, 30});
  bar->SetVisible(true);
  Pump();
  TgxBarControl* w = bar->GetControl();
  RECT wr;
  GetWindowRect(w->GetHandle(), &wr);
  SetCursorPos(wr.left + 2, wr.top + 5);
  w->SetDragRatios(TPoint{2, 5}, TSize{wr.right - wr.left, wr.bottom - wr.top});
  bool oneShows = false;
  TMoveScript script;
  script.Steps = {
      [&] { MoveCursorTo(w->GetHandle(), POINT{wr.left + 150, wr.top + 200}); },
      [&] {
        // Both windows exist during the move, but exactly one of them may be visible.
        oneShows = IsWindowVisible(w->GetFloatingHandle()) != IsWindowVisible(w->GetDockedHandle());
        PostMessageA(w->GetHandle(), WM_LBUTTONUP, 0, 0);
      },
  };
  script.Run(f.Manager->GetBars(), w);
  EXPECT_FALSE(script.WatchdogFired);
  EXPECT_TRUE(oneShows);
  EXPECT_EQ(bar->GetDockingStyle(), dsNone);
  EXPECT_EQ(bar->GetDockRow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(w->GetHandle()));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(w->GetHandle(), GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  RECT now;
  GetWindowRect(w->GetHandle(), &now);
  // Keeping the grip 5 pixels below the top edge puts the window at wr.top + 195. The tolerance of
  // 40 allows for the floating window's different frame.
  EXPECT_LT(std::abs(now.top - (wr.top + 200 - 5)), 40);
  EXPECT_EQ(bar->GetFloatLeft(), now.left);
  // The top site gave its row back.
  EXPECT_EQ(f.Dock(dsTop)->GetHeight(), 0);
  // A click on a dock site never activates it.
  EXPECT_EQ(SendMessageA(f.Dock(dsTop)->GetHandle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(f.Form->GetHandle()),
                         MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
}

}  // namespace
