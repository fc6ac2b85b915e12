/*
 * Checks the timer, the hint and popup windows, the sizing frame and the hidden message windows.
 * Placement rules are tested as plain calculations with fixed work areas, while the rest creates
 * real windows and reads back their bounds, styles and regions. Timer ticks arrive as messages, so
 * that test has to run the message loop while it waits. Popups and the frame are created on the
 * heap and freed by the test itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "uiPopupWindows.h"
#include "uiWindowUtils.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "ui/foundation/testsupport/uiTestSeams.h"

namespace {

TEST(UiTimer, RunsOnlyWithAHandlerAndKeepsItsIntervalForZero) {
  TuiTimer timer(nullptr);
  EXPECT_TRUE(timer.GetEnabled());
  EXPECT_EQ(timer.GetInterval(), 1000u);
  EXPECT_FALSE(timer.IsRunning()) << "no OnTimer yet";
  // Zero is ignored rather than stored, so the interval stays at 1000.
  timer.SetInterval(0);
  EXPECT_EQ(timer.GetInterval(), 1000u);
  Integer ticks = 0;
  // The handler is the last condition missing: the timer is enabled from the start and begins to
  // run here.
  timer.SetOnTimer([&](TObject* Sender) {
    EXPECT_EQ(Sender, &timer);
    ++ticks;
  });
  EXPECT_TRUE(timer.IsRunning());
  EXPECT_TRUE(IsTimerListed(timer.GetTimerID()));
  // Changed while running, so that the wait below takes milliseconds and not a second.
  timer.SetInterval(10);
  WaitUntil([&] {
    Application->ProcessMessages();
    return ticks > 0;
  });
  EXPECT_GT(ticks, 0);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(IsTimerListed(timer.GetTimerID()));
  // A tick that arrives after the stop is ignored.
  const Integer before = ticks;
  // Sent straight to the window, the message skips the queue and is handled before the call
  // returns, like a tick that was already on its way.
  SendMessageA(GetTimerWindow()->GetHandle(), WM_TIMER, timer.GetTimerID(), 0);
  EXPECT_EQ(ticks, before);
}

TEST(HintWindow, AnimationResolution) {
  struct {
    TuiHintAnimation Kind;
    bool Animation, Fade;
    TuiHintAnimation Expected;
  } cases[] = {
      {hanNone, true, true, hanNone},         {hanSystem, false, true, hanNone},
      {hanSystem, true, true, hanBlend},      {hanSystem, true, false, hanSlideDown},
      {hanSlideLeft, true, false, hanSlideLeft}, {hanCenter, false, false, hanNone},
  };
  // hanNone stays none whatever the system says, and switched off animation turns every other kind
  // tested into none. hanSystem becomes a blend when fading is on and a slide down when it is off;
  // an explicit kind such as hanSlideLeft is kept.
  for (const auto& c : cases) EXPECT_EQ(ResolveHintAnimation(c.Kind, c.Animation, c.Fade), c.Expected);
  EXPECT_EQ(HintAnimationFlags(hanBlend), static_cast<DWORD>(AW_BLEND | AW_SLIDE));
  EXPECT_EQ(HintAnimationFlags(hanSlideDown), static_cast<DWORD>(AW_VER_POSITIVE | AW_SLIDE));
}

TEST(HintWindow, RectanglesAreKeptInsideTheWorkArea) {
  const TRect work{0, 0, 800, 600};
  // Right and bottom overflow move the window back: 800 - 100 = 700 and 600 - 40 = 560. The size
  // is never changed.
  EXPECT_EQ(ClampToWorkArea(780, 590, 100, 40, work), (TPoint{700, 560}));
  EXPECT_EQ(ClampToWorkArea(-20, -5, 100, 40, work), (TPoint{0, 0}));
  EXPECT_EQ(ClampToWorkArea(10, 20, 100, 40, work), (TPoint{10, 20}));

  TuiBaseHintWindow hint(nullptr);
  const TRect area = GetMonitorWorkAreaAt(TPoint{0, 0});
  // SetBounds applies the same clamping by itself, here with the real work area of the monitor at
  // the origin.
  hint.SetBounds(area.Right - 10, area.Bottom - 5, 100, 40);
  EXPECT_EQ(hint.GetLeft(), area.Right - 100);
  EXPECT_EQ(hint.GetTop(), area.Bottom - 40);
}

TEST(HintWindow, LongTextsShowWithoutAnimation) {
  TuiBaseHintWindow hint(nullptr);
  hint.AnimationKind = hanSlideDown;
  hint.AnimationTime = 1;
  hint.SetHotZone(TRect{1, 2, 3, 4});
  // The slide was requested, but a text of 100 characters suppresses it, so the window appears at
  // once.
  hint.ActivateHint(TRect{10, 10, 110, 30}, String(100, 'x'));
  EXPECT_TRUE(hint.WasShown());
  EXPECT_EQ(hint.GetLastAnimation(), hanNone);
  EXPECT_EQ(hint.GetHotZone(), TRect{}) << "the hot zone is emptied after each show";
  // Hit testing reports the window as transparent, so the mouse reaches what lies beneath the
  // hint.
  EXPECT_EQ(SendMessageA(hint.GetHandle(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(GetWindowLongA(hint.GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, WS_EX_TOPMOST);
  EXPECT_EQ(GetWindowLongA(hint.GetHandle(), GWL_STYLE) & WS_BORDER, 0);
}

// A fixed work area for every point, so the expected positions do not depend on the monitor.
TRect workArea(const TPoint&) { return TRect{0, 0, 1000, 800}; }

// A popup that does not fit goes to the side with more room, then is pushed inside. In the first
// case 720 + 200 = 920 passes 800, with 700 free above and 80 below, so the top is 700 - 200 =
// 500. Sideways, 950 + 150 passes 1000, so the left is 900 - 150 = 750. In the last case the
// centre 740 gives a top of 640; the popup would end at 840 and is pushed up to 600.
TEST(PopupWindow, PlacementFlipsAndClamps) {
  // Below an owner near the bottom: more room above, so it opens above.
  EXPECT_EQ(CalculatePopupPosition(TRect{100, 700, 200, 720}, 150, 200, pdUpDown, pxaLeft, pyaBottom, workArea),
            (TPoint{100, 500}));
  // Enough room below: stays below.
  EXPECT_EQ(CalculatePopupPosition(TRect{100, 100, 200, 120}, 150, 200, pdUpDown, pxaLeft, pyaBottom, workArea),
            (TPoint{100, 120}));
  // Near the right edge it is pushed left.
  EXPECT_EQ(CalculatePopupPosition(TRect{950, 100, 990, 120}, 150, 200, pdUpDown, pxaLeft, pyaBottom, workArea),
            (TPoint{850, 120}));
  // Above with no room above and more below: flips down.
  EXPECT_EQ(CalculatePopupPosition(TRect{100, 50, 200, 70}, 150, 200, pdUpDown, pxaLeft, pyaTop, workArea),
            (TPoint{100, 70}));
  // Sideways to the right near the right edge, room on the left: opens left.
  EXPECT_EQ(CalculatePopupPosition(TRect{900, 100, 950, 120}, 150, 200, pdSideways, pxaRight, pyaTop, workArea),
            (TPoint{750, 100}));
  // Centred across, clamped at the bottom when sideways.
  EXPECT_EQ(CalculatePopupPosition(TRect{100, 700, 200, 780}, 50, 200, pdSideways, pxaLeft, pyaCenter, workArea),
            (TPoint{50, 600}));
}

TEST(PopupWindow, FrameSpaceAndFittingChildren) {
  auto* popup = new TuiPopupWindow;
  EXPECT_EQ(popup->GetBorderStyle(), bsNone);
  EXPECT_EQ(popup->GetFormStyle(), fsStayOnTop);
  const std::pair<TuiPopupFrameKind, Integer> widths[] = {{pbkNone, 0}, {pbkSingle, 1}, {pbkFlat, 1}, {pbk3D, 2}};
  for (auto [kind, width] : widths) {
    popup->FrameKind = kind;
    EXPECT_EQ(popup->GetFrameWidth(bRight), width);
  }
  popup->FrameKind = pbk3D;
  popup->InnerMargin = 3;
  // Frame and margin add up: 2 + 3 = 5 on a side.
  EXPECT_EQ(popup->GetSideSpace(bTop), 5);
  auto* child = new TWinControl(popup);
  child->SetBounds(0, 0, 40, 30);
  child->SetParent(popup);
  // Moves the child by the side space and sizes the popup around it: 40 + 2 * 5 = 50 wide and 30 +
  // 2 * 5 = 40 high.
  popup->AdjustClientSize();
  EXPECT_EQ(child->GetLeft(), 5);
  EXPECT_EQ(child->GetTop(), 5);
  EXPECT_EQ(popup->GetWidth(), 50);
  EXPECT_EQ(popup->GetHeight(), 40);
  FreeObject(popup);
}

// Fitting must not pile up: the side space of 1 + 2 = 3 is added once to a child's own position,
// however often the popup is shown. Adding it again on each showing would put the child at 6 and
// then 9.
TEST(PopupWindow, ChildrenStayPutOverRepeatedShowings) {
  auto* popup = new TuiPopupWindow;
  popup->FrameKind = pbkSingle;
  popup->InnerMargin = 2;
  popup->AnchorBounds = TRect{10, 10, 60, 30};
  auto* child = new TWinControl(popup);
  child->SetBounds(0, 0, 40, 30);
  child->SetParent(popup);
  // Shown again while showing: hiding in between costs the X server's
  // withdrawal wait and adds nothing here.
  for (int showing = 1; showing <= 3; ++showing) {
    popup->Popup();
    EXPECT_EQ(child->GetLeft(), 3) << "showing " << showing;
    EXPECT_EQ(child->GetTop(), 3) << "showing " << showing;
    EXPECT_EQ(popup->GetWidth(), 46) << "showing " << showing;
    EXPECT_EQ(popup->GetHeight(), 36) << "showing " << showing;
  }
  // A child added between showings, and one moved by its owner, are taken
  // relative to the inner area like the first one was.
  auto* later = new TWinControl(popup);
  later->SetBounds(0, 40, 10, 10);
  later->SetParent(popup);
  child->SetBounds(10, 0, 40, 30);
  // Two showings, since the first places the new positions and the second would reveal a repeated
  // shift. The child's right edge gives 10 + 40 + 6 = 56 and the later one's bottom 40 + 10 + 6 =
  // 56.
  popup->Popup();
  popup->Popup();
  EXPECT_EQ(later->GetTop(), 43);
  EXPECT_EQ(child->GetLeft(), 13);
  EXPECT_EQ(popup->GetWidth(), 56);
  EXPECT_EQ(popup->GetHeight(), 56);
  FreeObject(popup);
}

TEST(SizeFrame, HollowsItsRegionIntoABand) {
  TuiRegion region(0, 0, 20, 20);
  // A band of 3 in a 20 by 20 region leaves a hole from 3 up to, but not including, 17. So (3, 3)
  // and (16, 16) are its first and last pixels, and (17, 17) belongs to the band again.
  HollowOutRegion(&region, 3);
  EXPECT_TRUE(region.ContainsXY(1, 1));
  EXPECT_TRUE(region.ContainsXY(18, 10));
  EXPECT_FALSE(region.ContainsXY(3, 3));
  EXPECT_FALSE(region.ContainsXY(16, 16));
  EXPECT_TRUE(region.ContainsXY(17, 17));

  auto* frame = new TuiSizeFrame(3);
  frame->HandleNeeded();
  frame->PlaceOnRect(TRect{10, 10, 50, 50});
  // GetWindowRgn copies into a region that must already exist; the copy belongs to the test, which
  // deletes it below.
  HRGN applied = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(frame->GetHandle(), applied), ERROR);
  EXPECT_TRUE(frame->GetFrameRegion()->SameAsHandle(applied));
  // Too small for the band: the previous window region stays.
  frame->PlaceOnRect(TRect{10, 10, 16, 30});
  HRGN after = CreateRectRgn(0, 0, 0, 0);
  GetWindowRgn(frame->GetHandle(), after);
  EXPECT_TRUE(EqualRgn(applied, after));
  DeleteObject(applied);
  DeleteObject(after);
  FreeObject(frame);
}

TEST(MessageWindows, SystemControllerServesTheWakeUpMessage) {
  Integer runs = 0;
  SetCheckSynchronizeProc([&] { ++runs; });
  TuiSystemController* controller = GetSystemController();
  ASSERT_NE(controller, nullptr);
  // SendMessage returns after the message is handled, so the count can be checked at once.
  SendMessageA(controller->GetHandle(), UI_SYNCHRONIZE_WAKEUP, 0, 0);
  EXPECT_EQ(runs, 1);
  // The procedure refers to the local counter and has to be removed before the test returns.
  SetCheckSynchronizeProc(nullptr);
  ASSERT_NE(GetMessageWindow(), nullptr);
  EXPECT_EQ(GetMessageWindow(), GetMessageWindow());
}

}  // namespace
