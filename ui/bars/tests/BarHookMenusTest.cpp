// Menus under the hooks: the opening animation and shortened menus.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gxBarAnimation.h"
#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarDesignController.h"
#include "gxBarEditItems.h"
#include "gxBarHintWindow.h"
#include "gxBarHooks.h"
#include "gxBarItemLinks.h"
#include "gxBarLongMenus.h"
#include "gxBarManager.h"
#include "gxBarNavigation.h"
#include "gxBarPopupMenu.h"
#include "gxBarQuickCustomization.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarSystemMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "TestSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/HookFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/MessagePump.h"

using namespace bars_test;

namespace {

// The menu's placements as its window sees them.
struct TPlacementLog {
  TgxBarSubMenuControl* Menu;
  // Screen rectangles in the order the placements arrived, one for each WM_WINDOWPOSCHANGED, so
  // front() is the first animation step.
  std::vector<RECT> Frames;
  TWndMethod Previous;
  explicit TPlacementLog(TgxBarSubMenuControl* AMenu) : Menu(AMenu), Previous(AMenu->WindowProc) {
    // Hooks WindowProc rather than polling, so steps that follow each other quickly are all
    // recorded. The handler captures this, so the log must stay where it is while the hook is
    // installed.
    Menu->WindowProc = [this](TMessage& M) {
      if (M.Msg == WM_WINDOWPOSCHANGED) {
        // WM_WINDOWPOSCHANGED arrives after the window has moved, so GetWindowRect already gives
        // the new bounds.
        RECT r;
        GetWindowRect(Menu->GetHandle(), &r);
        Frames.push_back(r);
      }
      // With no earlier handler the message goes to WndProc directly; otherwise the menu would
      // lose its own handling of it.
      if (Previous)
        Previous(M);
      else
        static_cast<TControl*>(Menu)->WndProc(M);
    };
  }
  void Detach() {
    // The menu may have been closed and destroyed by now, so it is checked before its WindowProc
    // is written.
    if (IsBarControlAlive(Menu)) Menu->WindowProc = Previous;
  }
};

void PumpWhileAnimating(TgxBarSubMenuControl* Menu) {
  PumpUntil([&] { return !MenuAnimationRunning(Menu); });
  // The thread's end can leave messages queued; this handles them before the caller reads the
  // window's bounds.
  Pump();
}

}  // namespace

// Takes the open menu's bounds as the reference, then animates the same window again for each
// direction and compares every recorded placement with them. The later parts interrupt a running
// animation, first by a key and then by closing the menu.
TEST(BarHooks, TheAnimationKeepsTheFixedEdgeAndStopsCleanly) {
  THookFixture f;
  f.AltF();
  TgxBarSubMenuControl* menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr);
  RECT final{};
  GetWindowRect(menu->GetHandle(), &final);
  struct Case {
    TgxBarMenuAnimations Kind;
    bool Leftward, Upward;
  };
  for (const Case& c : {Case{maSlide, false, true}, Case{maUnfold, true, false}, Case{maUnfold, false, false}}) {
    // The units digit tells the directions apart: 1 for the upward slide, 2 for the leftward
    // unfold, 0 for the unfold with neither flag.
    SCOPED_TRACE(static_cast<int>(c.Kind) * 10 + c.Leftward * 2 + c.Upward);
    TPlacementLog log(menu);
    ASSERT_TRUE(StartMenuAnimation(menu, static_cast<Byte>(c.Kind), c.Leftward, c.Upward));
    PumpWhileAnimating(menu);
    log.Detach();
    // At least one intermediate placement and the final one; with fewer, the checks on growth
    // would prove nothing.
    ASSERT_GE(log.Frames.size(), 2u);
    for (const RECT& r : log.Frames) {
      // An upward animation grows from the bottom edge, so only the top may move; otherwise the
      // top edge is the fixed one.
      if (c.Upward) {
        EXPECT_EQ(r.bottom, final.bottom);
      } else {
        EXPECT_EQ(r.top, final.top);
      }
      if (c.Leftward) {
        EXPECT_EQ(r.right, final.right);
      }
    }
    // The frames grow, and the last placement is the final one.
    EXPECT_LT(log.Frames.front().bottom - log.Frames.front().top, final.bottom - final.top);
    RECT now{};
    GetWindowRect(menu->GetHandle(), &now);
    EXPECT_TRUE(EqualRect(&now, &final));
    EXPECT_FALSE(menu->GetShowAnimation());
  }

  // A key stops the thread at once; the window takes its final bounds.
  ASSERT_TRUE(StartMenuAnimation(menu, maSlide, false, false));
  // SendMessageA returns only after the window has handled the key, so the stop can be checked
  // without pumping.
  SendMessageA(menu->GetHandle(), WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_FALSE(MenuAnimationRunning(menu));
  RECT now{};
  GetWindowRect(menu->GetHandle(), &now);
  EXPECT_TRUE(EqualRect(&now, &final));

  // Closing during the animation waits for the thread without a deadlock.
  ASSERT_TRUE(StartMenuAnimation(menu, maSlide, false, false));
  TMenuCloser::CloseOpenMenus();
  EXPECT_EQ(f.MenuOf(f.File), nullptr);
}

TEST(BarHooks, AMenuShorterThanOneStepGetsNoFrame) {
  THookFixture f;
  f.AltF();
  TgxBarSubMenuControl* menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr);
  RECT r{};
  GetWindowRect(menu->GetHandle(), &r);
  // Keeps the width and sets the height to 14; SWP_NOMOVE makes the zero coordinates ignored.
  SetWindowPos(menu->GetHandle(), nullptr, 0, 0, r.right - r.left, 14, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const TgxBarAnimationInfo info = MakeAnimationInfo(menu, maSlide, false, false);
  // Confirms that 14 really is below one step, so the refusal that follows is tested for the
  // intended reason.
  EXPECT_LT(info.Distance, info.Step);
  EXPECT_FALSE(StartMenuAnimation(menu, maSlide, false, false));
  EXPECT_FALSE(MenuAnimationRunning(menu));
}

namespace {

// The File menu with New used often and Save, Open recent and Close not:
// shortened it shows New and its expand button.
struct TShortMenuFixture : THookFixture {
  TShortMenuFixture() {
    Manager->SetStyle(bmsEnhanced);
    // New links start with 20 uses: only New is past the threshold.
    Manager->SetMostRecentItemsPercents(10);
    // Close becomes the fourth link, which is why a full File menu counts 4 visible links and a
    // shortened one 1.
    AddButton(File->GetItemLinks(), "&Close");
    for (Integer i = 0; i < 10; ++i) File->GetItemLinks()->GetLink(0)->MakeRecentlyUsed(true);
    Pump();
  }
};

}  // namespace

TEST(BarHooks, ShortenedMenusShowRecentLinksAndExpand) {
  TShortMenuFixture f;
  f.Manager->SetMenusShowRecentItemsFirst(false);
  f.AltF();
  TgxBarSubMenuControl* menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 4);
  EXPECT_FALSE(MenuShowsExpandButton(menu));
  TMenuCloser::CloseOpenMenus();
  f.MainBar()->LeaveBar();

  f.Manager->SetMenusShowRecentItemsFirst(true);
  f.AltF();
  menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 1);
  EXPECT_TRUE(MenuShowsExpandButton(menu));
  EXPECT_FALSE(FullMenusNow());
  SaveScreenshot(f.Form->GetHandle(), "bars-shortened-menu-form.bmp");
  SaveScreenshot(menu->GetHandle(), "bars-shortened-menu.bmp");
  RECT before{};
  GetWindowRect(menu->GetHandle(), &before);

  // Ctrl+Down expands without moving the selection.
  SendKey(VK_CONTROL, false);
  // Ctrl is held down by the SendKey calls around this tap. A plain Down would also move the
  // selection on to Save.
  TapKey(VK_DOWN);
  SendKey(VK_CONTROL, true);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 4);
  EXPECT_FALSE(MenuShowsExpandButton(menu));
  EXPECT_EQ(f.SelectedItemOf(menu), f.New);
  RECT after{};
  GetWindowRect(menu->GetHandle(), &after);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
  EXPECT_TRUE(FullMenusNow());

  // Every later menu of this activation opens in full.
  TapKey(VK_ESCAPE);
  // Escape closes only the menu. The main bar stays active, so Return reopens File within the same
  // activation.
  ASSERT_EQ(TopActiveBarControl(), f.MainBar());
  TapKey(VK_RETURN);
  ASSERT_NE(f.MenuOf(f.File), nullptr);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 4);
}

TEST(BarHooks, DownOnTheLastShownLinkAndTheDelayExpandShortenedMenus) {
  TShortMenuFixture f;
  f.AltF();
  TgxBarSubMenuControl* menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(f.SelectedItemOf(menu), f.New);
  // New is the only link shown, hence also the last: Down expands the menu and goes on to Save,
  // the next link of the full list.
  TapKey(VK_DOWN);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 4);
  EXPECT_EQ(f.SelectedItemOf(menu)->GetCaption(), "&Save");
  TMenuCloser::CloseOpenMenus();
  // Expanding made full menus hold for the whole activation. Leaving the bar ends it, so the next
  // Alt+F starts with a shortened menu again.
  f.MainBar()->LeaveBar();

  // Left alone, a shortened menu expands after the delay.
  const UINT saved = gxBarMenuExpandDelay;
  gxBarMenuExpandDelay = 50;
  // The delay is a global shared with other tests; the scope guard restores it even when an ASSERT
  // returns early.
  TScopeExit restore([saved] { gxBarMenuExpandDelay = saved; });
  f.AltF();
  menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 1);
  EXPECT_TRUE(PumpUntil([&] { return f.File->GetItemLinks()->VisibleCount() == 4; }));
  TMenuCloser::CloseOpenMenus();
  f.MainBar()->LeaveBar();

  // Without ShowFullMenusAfterDelay it stays short; an activation begun
  // while customizing starts full.
  f.Manager->SetShowFullMenusAfterDelay(false);
  f.AltF();
  // 200 ms is four times the 50 ms delay set above, so an expansion by the delay would have
  // happened by now.
  PumpFor(200);
  EXPECT_EQ(f.File->GetItemLinks()->VisibleCount(), 1);
  MenuActivationBegun(true);
  // -1 means the links are not shortened at all, as opposed to a count of links to show.
  EXPECT_EQ(ShortenedLinkCount(f.Manager, f.File->GetItemLinks()), -1);
}

// ---------------------------------------------------------------- keyboard navigation through the hook
