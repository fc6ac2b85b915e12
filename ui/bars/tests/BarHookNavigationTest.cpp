// Keyboard navigation, key tips and the design controller as the hooks reach them.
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

// The main menu holds File and Edit (Cut); the toolbar's windows and the
// main menu's are key-tip roots of the test manager.
struct TNavigationFixture {
  TTestKeyTipManager Tips;
  std::unique_ptr<TKeyTipRootMaker> Maker;
  THookFixture F;
  TgxBarSubItem* Edit;
  std::vector<UINT> Beeps;
  explicit TNavigationFixture(bool KeyTips = true)
      : Maker(KeyTips ? std::make_unique<TKeyTipRootMaker>(&Tips) : nullptr) {
    Edit = new TgxBarSubItem(F.Form);
    Edit->SetCaption("&Edit");
    F.AddButton(Edit->GetItemLinks(), "Cu&t");
    F.Main->GetItemLinks()->AddItem(Edit);
    SetBeepHook([this](UINT Type) { Beeps.push_back(Type); });
    Pump();
  }
  ~TNavigationFixture() {
    SetBeepHook(nullptr);
    TMenuCloser::CloseOpenMenus();
    NavigationController()->LeaveKeyboardMode();
  }
  static bool Navigating() { return NavigationController()->GetNavigationMode(); }
  TgxBarItem* MainSelection() { return F.SelectedItemOf(F.MainBar()); }
  TgxBarItem* MenuSelection(TgxBarSubItem* Item) { return F.SelectedItemOf(F.MenuOf(Item)); }
};

}  // namespace

TEST(BarHooks, MenuKeysAloneSelectTheMainMenuAndLeaveItAgain) {
  TNavigationFixture f;
  struct Case {
    const char* Name;
    WORD Key;
    WORD Leave;
  };
  for (const Case& c : {Case{"Alt", VK_MENU, VK_MENU}, Case{"F10", VK_F10, VK_F10}, Case{"Escape", VK_MENU, VK_ESCAPE}}) {
    TapKey(c.Key);
    EXPECT_TRUE(TNavigationFixture::Navigating()) << c.Name;
    EXPECT_EQ(TopActiveBarControl(), f.F.MainBar()) << c.Name;
    EXPECT_EQ(f.MainSelection(), f.F.File) << c.Name;
    EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"})) << c.Name;
    TapKey(c.Leave);
    EXPECT_FALSE(TNavigationFixture::Navigating()) << c.Name;
    EXPECT_EQ(TopActiveBarControl(), nullptr) << c.Name;
    EXPECT_TRUE(f.Tips.Shown().empty()) << c.Name;
  }
  // Keys the hook passes on are fed to it directly: the system would enter
  // the window's own menu mode with them.
  struct Passed {
    const char* Name;
    WORD Held;
    WORD Key;
    bool UseF10;
  };
  for (const Passed& c : {Passed{"AltGr", VK_CONTROL, VK_MENU, true}, Passed{"F10 without the setting", 0, VK_F10, false}}) {
    f.F.Manager->UseF10ForMenu = c.UseF10;
    if (c.Held != 0) SendKey(c.Held, false);
    const bool alt = c.Key == VK_MENU;
    EXPECT_EQ(CallBarKeyboardHookDirectly(c.Key, KeyFlags(false, alt)), 0) << c.Name;
    EXPECT_FALSE(NavigationController()->IsKeyTipDelayRunning()) << c.Name;
    EXPECT_EQ(CallBarKeyboardHookDirectly(c.Key, KeyFlags(true, alt)), 0) << c.Name;
    if (c.Held != 0) SendKey(c.Held, true);
    EXPECT_FALSE(TNavigationFixture::Navigating()) << c.Name;
    EXPECT_EQ(TopActiveBarControl(), nullptr) << c.Name;
    EXPECT_TRUE(f.Tips.Shown().empty()) << c.Name;
  }
  // A hidden main menu is not entered.
  f.F.Main->SetVisible(false);
  Pump();
  CallBarKeyboardHookDirectly(VK_MENU, KeyFlags(false, true));
  CallBarKeyboardHookDirectly(VK_MENU, KeyFlags(true, true));
  EXPECT_FALSE(TNavigationFixture::Navigating());
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_FALSE(NavigationController()->HasKeyTipContainer());
  EXPECT_FALSE(NavigationController()->IsKeyTipDelayRunning());
  EXPECT_TRUE(f.F.Clicks.empty());
}

TEST(BarHooks, ArrowsAndTabMoveThroughTheMainMenuAndItsMenus) {
  TNavigationFixture f;
  TapKey(VK_MENU);
  ASSERT_EQ(f.MainSelection(), f.F.File);
  NavigationController()->HideKeyTips();
  TapKey(VK_RIGHT);
  EXPECT_EQ(f.MainSelection(), f.Edit);
  TapKey(VK_LEFT);
  EXPECT_EQ(f.MainSelection(), f.F.File);
  TapKey(VK_DOWN);
  ASSERT_NE(f.F.MenuOf(f.F.File), nullptr);
  EXPECT_EQ(f.MenuSelection(f.F.File), f.F.New);
  TapKey(VK_DOWN);
  EXPECT_EQ(f.MenuSelection(f.F.File)->GetCaption(), "&Save");
  TapKey(VK_TAB);
  EXPECT_EQ(f.MenuSelection(f.F.File), f.F.Recent);
  SendKey(VK_SHIFT, false);
  TapKey(VK_TAB);
  SendKey(VK_SHIFT, true);
  EXPECT_EQ(f.MenuSelection(f.F.File)->GetCaption(), "&Save");
  // Right in a menu whose link opens nothing goes on to the next menu.
  TapKey(VK_RIGHT);
  EXPECT_EQ(f.MainSelection(), f.Edit);
  ASSERT_NE(f.F.MenuOf(f.Edit), nullptr);
  EXPECT_EQ(f.F.MenuOf(f.F.File), nullptr);
  // Escape closes the menu, the next one leaves the main menu.
  TapKey(VK_ESCAPE);
  EXPECT_EQ(f.F.MenuOf(f.Edit), nullptr);
  EXPECT_EQ(TopActiveBarControl(), f.F.MainBar());
  TapKey(VK_ESCAPE);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_FALSE(TNavigationFixture::Navigating());
  EXPECT_TRUE(f.F.Clicks.empty());
}

TEST(BarHooks, KeyTipsShowAfterTheHeldAltOrAtOnceOnItsRelease) {
  TNavigationFixture f;
  // Held: they come with the wait, before the release.
  SendKey(VK_MENU, false);
  EXPECT_TRUE(f.Tips.Shown().empty());
  EXPECT_TRUE(NavigationController()->IsKeyTipDelayRunning());
  EXPECT_TRUE(PumpUntil([&] { return !f.Tips.Shown().empty(); }));
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"}));
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  SendKey(VK_MENU, true);
  EXPECT_TRUE(TNavigationFixture::Navigating());
  EXPECT_EQ(f.MainSelection(), f.F.File);
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"}));
  TapKey(VK_MENU);
  EXPECT_FALSE(TNavigationFixture::Navigating());
  EXPECT_TRUE(f.Tips.Shown().empty());

  // Released at once: they show with the selection.
  TapKey(VK_MENU);
  EXPECT_EQ(f.MainSelection(), f.F.File);
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"}));
  EXPECT_FALSE(NavigationController()->IsKeyTipDelayRunning());

  // A key between Alt's down and up: no wait is left, nothing shows.
  TapKey(VK_MENU);
  ASSERT_TRUE(f.Tips.Shown().empty());
  SendKey(VK_MENU, false);
  TapKey(VK_SHIFT);
  SendKey(VK_MENU, true);
  PumpFor(700);
  EXPECT_TRUE(f.Tips.Shown().empty());
  EXPECT_FALSE(TNavigationFixture::Navigating());
}

TEST(BarHooks, TypedKeyTipsOpenMenusRunCommandsAndGoBackWithEscape) {
  TNavigationFixture f;
  TapKey(VK_MENU);
  ASSERT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"}));
  // A letter no key tip starts with beeps and keeps them.
  TapKey('Q');
  EXPECT_EQ(f.Beeps.size(), 1u);
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"}));
  // File's key tip opens its menu, whose key tips take over.
  TapKey('F');
  ASSERT_NE(f.F.MenuOf(f.F.File), nullptr);
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"N", "S", "R"}));
  // Escape goes back one level.
  TapKey(VK_ESCAPE);
  EXPECT_EQ(f.F.MenuOf(f.F.File), nullptr);
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F", "E"}));
  TapKey('F');
  TapKey('S');
  EXPECT_EQ(f.F.Clicks, (std::vector<std::string>{"&Save"}));
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_TRUE(f.Tips.Shown().empty());
  EXPECT_FALSE(TNavigationFixture::Navigating());
  // Alt+F is the accelerator: the wait for key tips ends and none show.
  f.F.AltF();
  EXPECT_NE(f.F.MenuOf(f.F.File), nullptr);
  EXPECT_FALSE(NavigationController()->IsKeyTipDelayRunning());
  EXPECT_TRUE(f.Tips.Shown().empty());
}

TEST(BarHooks, AMouseDownEndsRealKeyboardNavigation) {
  TNavigationFixture f;
  TapKey(VK_MENU);
  ASSERT_TRUE(TNavigationFixture::Navigating());
  ASSERT_FALSE(f.Tips.Shown().empty());
  RECT r;
  GetWindowRect(f.F.Form->GetHandle(), &r);
  ClickAt(TPoint{r.right - 20, r.bottom - 20});
  EXPECT_FALSE(TNavigationFixture::Navigating());
  EXPECT_TRUE(f.Tips.Shown().empty());
  EXPECT_EQ(TopActiveBarControl(), nullptr);
}

TEST(BarHooks, TypedKeyTipsOfToolbarItems) {
  TNavigationFixture f;
  // A drop-down button whose menu holds Special and Text.
  auto* popup = new TgxBarPopupMenu(f.F.Form);
  auto* paste = new TgxBarButton(f.F.Form);
  paste->SetCaption("&Paste");
  paste->SetButtonStyle(bsDropDown);
  paste->SetDropDownMenu(popup);
  f.F.Tools->GetItemLinks()->AddItem(paste);
  f.F.AddButton(popup->GetItemLinks(), "&Special");
  f.F.AddButton(popup->GetItemLinks(), "&Text");
  auto* find = new TgxBarEdit(f.F.Form);
  find->SetCaption("Find");
  find->SetKeyTip("D");
  f.F.Tools->GetItemLinks()->AddItem(find);
  Pump();
  TgxBarNavigationController* c = NavigationController();
  auto showToolbarTips = [&] {
    c->ShowKeyTips(QueryAccessibilityHelper(f.F.ToolBar()), String());
    return f.Tips.Shown();
  };
  ASSERT_EQ(showToolbarTips(), (std::vector<String>{"A1", "A2", "B", "C", "P", "D"}));

  // The drop-down button opens its menu, and that menu's key tips come.
  TapKey('P');
  ASSERT_NE(popup->BarControl(), nullptr);
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"S", "T"}));
  TapKey('T');
  EXPECT_EQ(f.F.Clicks, (std::vector<std::string>{"&Text"}));
  EXPECT_EQ(popup->BarControl(), nullptr);
  EXPECT_TRUE(f.Tips.Shown().empty());

  // A plain button is clicked and keyboard mode ends.
  showToolbarTips();
  TapKey('B');
  EXPECT_EQ(f.F.Clicks, (std::vector<std::string>{"&Text", "&Beta"}));
  EXPECT_FALSE(c->HasKeyTipContainer());

  // The window item's key tip puts its edit into editing.
  showToolbarTips();
  TapKey('D');
  TgxBarItemControl* editControl = f.F.Tools->GetItemLinks()->GetLink(f.F.Tools->GetItemLinks()->GetCount() - 1)->GetControl();
  ASSERT_NE(editControl, nullptr);
  EXPECT_TRUE(editControl->HoldsFocus());
  EXPECT_FALSE(c->HasKeyTipContainer());
  f.F.ToolBar()->LeaveBar();
}

TEST(BarHooks, EnterOrSpaceOnTheSelectedMarkOpensTheQuickCustomizationWindow) {
  for (WORD key : {WORD(VK_RETURN), WORD(VK_SPACE)}) {
    TNavigationFixture f(false);
    f.F.Manager->SetStyle(bmsEnhanced);  // the standard look shows a mark only when links were cut off
    f.F.Tools->SetAllowQuickCustomizing(true);
    Pump();
    ASSERT_TRUE(f.F.ToolBar()->HasMark());
    NavigationController()->ChangeSelection(false, QueryMarkAccessibilityHelper(f.F.ToolBar()));
    TapKey(key);
    Pump();
    TgxBarControl* quick = BarDesignController()->GetQuickControl();
    ASSERT_NE(quick, nullptr) << key;
    EXPECT_TRUE(IsWindowVisible(quick->GetHandle())) << key;
    // Alt closes it before anything else.
    TapKey(VK_MENU);
    Pump();
    EXPECT_EQ(BarDesignController()->GetQuickControl(), nullptr) << key;
    EXPECT_NE(TopActiveBarControl(), f.F.MainBar()) << key;
  }
}

namespace {

class TSelectionDesigner : public IgxBarDesigner {
 public:
  String UniqueName(const String& BaseName) override { return BaseName; }
  void GetSelectedObjects(std::vector<TObject*>& List) override { List = Selection; }
  void SelectObject(TObject* Object, Integer Operation) override {
    if (Operation == 2) Selection = {Object};
  }
  std::vector<TObject*> Selection;
};

}  // namespace

TEST(BarHooks, DesignTimeDeleteAndEscapeReachTheDesignController) {
  THookFixture f;
  TSelectionDesigner designer;
  f.Manager->SetDesigner(&designer);
  f.Manager->SetDesigning(true);
  TScopeExit undesign([&] {
    BarDesignController()->SetLastSelected(nullptr);
    f.Manager->SetDesigning(false);
    f.Manager->SetDesigner(nullptr);
  });
  ::SetFocus(f.Form->GetHandle());
  Pump();
  TgxBarItemLinks* links = f.Tools->GetItemLinks();
  TgxBarItemLink* apple = links->GetLink(1);
  designer.Selection = {apple};
  BarDesignController()->SetLastSelected(apple);
  TapKey(VK_DELETE);
  ASSERT_EQ(links->GetCount(), 3);
  EXPECT_EQ(links->GetLink(1)->GetItem(), f.Beta);
  ASSERT_EQ(designer.Selection, (std::vector<TObject*>{links->GetLink(1)}));
  // Escape selects the parent of the selection: the toolbar.
  TapKey(VK_ESCAPE);
  EXPECT_EQ(designer.Selection, (std::vector<TObject*>{f.Tools}));
  // The application's activation checks the last selected object again:
  // one the designer no longer selects is dropped.
  ASSERT_NE(BarDesignController()->GetLastSelected(), nullptr);
  designer.Selection.clear();
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(BarDesignController()->GetLastSelected(), nullptr);
  // With nothing selected both keys are passed on.
  BarDesignController()->SetLastSelected(nullptr);
  designer.Selection.clear();
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_ESCAPE, KeyFlags(false)), 0);
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_DELETE, KeyFlags(false)), 0);
  EXPECT_TRUE(f.Clicks.empty());
}
