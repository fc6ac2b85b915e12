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
#include "ui/bars/testsupport/MDIFrame.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/MessagePump.h"

using namespace bars_test;

// Hooks and hint window belong to the set of living managers, not to the one that brought them.
// Three managers are created and freed in a mixed order to show this: the hooks last from the
// first manager to the last, the window from the first manager that is not designing.
TEST(BarHooks, TheHooksAndTheHintWindowLiveWithTheManagers) {
  TBarUnitUser unit;
  ASSERT_EQ(GetBarManagerCount(), 0);
  EXPECT_FALSE(BarHooksInstalled());
  TForm* a = NewForm<TForm>(nullptr);
  TForm* b = NewForm<TForm>(nullptr);
  TForm* c = NewForm<TForm>(nullptr);
  // Declared after the unit user, so it runs before that one is destroyed, also when an ASSERT
  // ends the test early.
  TScopeExit forms([&] {
    FreeObject(a);
    FreeObject(b);
    FreeObject(c);
  });
  // A designing manager brings the hooks but no hint window.
  c->SetDesigning(true);
  // The form is already designing when its manager is constructed; the null hint window expected
  // below depends on that order.
  auto* designing = new TgxBarManager(c);
  EXPECT_TRUE(BarHooksInstalled());
  EXPECT_EQ(BarHintWindow(), nullptr);
  auto* first = new TgxBarManager(a);
  TgxBarHintWindow* window = BarHintWindow();
  ASSERT_NE(window, nullptr);
  auto* second = new TgxBarManager(b);
  EXPECT_EQ(BarHintWindow(), window);
  // After these two frees the second manager alone is left. It neither brought the hooks nor
  // created the window, yet both must survive until it goes as well.
  FreeObject(first);
  FreeObject(designing);
  EXPECT_TRUE(BarHooksInstalled());
  EXPECT_EQ(BarHintWindow(), window);
  FreeObject(second);
  EXPECT_FALSE(BarHooksInstalled());
  EXPECT_EQ(BarHintWindow(), nullptr);
}

// Sends simulated keys and reads the effect from the fixture: Alt+F opens File with New selected,
// Down moves to Save, Up moves back, Return clicks and closes.
TEST(BarHooks, KeysReachTheOpenMenusThroughTheHook) {
  THookFixture f;
  f.AltF();
  TgxBarSubMenuControl* menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr) << "Alt+F opens File by its accelerator";
  // The Alt-up after it did not enter the menu bar instead.
  EXPECT_EQ(TopActiveBarControl(), menu);
  EXPECT_EQ(f.SelectedItemOf(menu), f.New);
  TapKey(VK_DOWN);
  EXPECT_EQ(f.SelectedItemOf(menu)->GetCaption(), "&Save");
  TapKey(VK_UP);
  EXPECT_EQ(f.SelectedItemOf(menu), f.New);
  TapKey(VK_RETURN);
  // Comparing the whole vector also proves that the click ran once; a key handled twice would
  // leave two entries.
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"&New"}));
  EXPECT_EQ(f.MenuOf(f.File), nullptr);

  // Return closed the menu, so it has to be opened again before Escape has something to close.
  f.AltF();
  ASSERT_NE(f.MenuOf(f.File), nullptr);
  TapKey(VK_ESCAPE);
  EXPECT_EQ(f.MenuOf(f.File), nullptr);
}

// Calls the hook directly, because the return value is the subject here. In KeyFlags, false stands
// for a key going down and true for its release.
TEST(BarHooks, TheUpOfAConsumedKeyIsConsumedToo) {
  THookFixture f;
  f.AltF();
  ASSERT_NE(f.MenuOf(f.File), nullptr);
  // Escape's down closes the menu; its up still belongs to the bars.
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_ESCAPE, KeyFlags(false)), 1);
  // Menus are closed and the bar is left before the release is fed in. With no active bar, the 1
  // expected for Escape's release can come only from the hook remembering the key's down, not from
  // an open menu.
  TMenuCloser::CloseOpenMenus();
  f.MainBar()->LeaveBar();
  ASSERT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_ESCAPE, KeyFlags(true)), 1);
  // Without a bar, a plain key-up is passed on.
  EXPECT_EQ(CallBarKeyboardHookDirectly('Q', KeyFlags(true)), 0);
}

// A menu key shows its effect by making the main bar the top active one. Each LeaveBar clears that
// state, so the next check cannot pass on the result of the one before.
TEST(BarHooks, AltAloneEntersTheMainMenuAndF10DependsOnTheSetting) {
  THookFixture f;
  TapKey(VK_MENU);
  EXPECT_EQ(TopActiveBarControl(), f.MainBar());
  f.MainBar()->LeaveBar();

  TapKey(VK_F10);
  EXPECT_EQ(TopActiveBarControl(), f.MainBar());
  f.MainBar()->LeaveBar();

  // Shift+F10 is never a menu key (fed to the hook itself: passed on, the
  // system would enter the window's menu mode).
  SendKey(VK_SHIFT, false);
  // Shift is really held down through SendKey, while F10 itself goes straight to the hook. Both
  // its down and its release must give 0.
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_F10, KeyFlags(false)), 0);
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_F10, KeyFlags(true)), 0);
  SendKey(VK_SHIFT, true);
  EXPECT_EQ(TopActiveBarControl(), nullptr);

  // Without UseF10ForMenu F10 is a key for short cuts only.
  f.Manager->UseF10ForMenu = false;
  // The same two calls as with Shift, now with the setting off: 0 means passed on, and no bar may
  // become active.
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_F10, KeyFlags(false)), 0);
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_F10, KeyFlags(true)), 0);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  f.Beta->SetShortCut(VK_F10);
  // With the short cut assigned, the down is consumed and clicks Beta, but the release returns 0.
  // That differs from Escape above, whose release is consumed too.
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_F10, KeyFlags(false)), 1);
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_F10, KeyFlags(true)), 0);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"&Beta"}));
}

// Two rounds on the same edit item: Alt with another key in between must not enter the main menu,
// Alt alone must enter it and end the editing.
TEST(BarHooks, AltReleasedAloneInsideAnEditItemEntersTheMainMenu) {
  THookFixture f;
  auto* edit = new TgxBarEdit(f.Form);
  edit->SetCaption("Find");
  f.Tools->GetItemLinks()->AddItem(edit);
  Pump();
  // Looks up the last link's control on each call instead of keeping a pointer, so the answer is
  // about the control that exists at that moment. A link without a control counts as not editing.
  auto editing = [&] {
    TgxBarItemControl* c = f.Tools->GetItemLinks()->GetLink(f.Tools->GetItemLinks()->GetCount() - 1)->GetControl();
    return c != nullptr && c->HoldsFocus();
  };
  edit->Focus(false);
  Pump();
  ASSERT_TRUE(editing());
  // With a key in between Alt is no menu key.
  SendKey(VK_MENU, false);
  TapKey(VK_SHIFT);
  SendKey(VK_MENU, true);
  EXPECT_NE(TopActiveBarControl(), f.MainBar());
  // The first round demands only that the main menu is not active. Whatever bar is still active is
  // left here, so that the second round starts clean.
  if (TopActiveBarControl() != nullptr) TopActiveBarControl()->LeaveBar();

  edit->Focus(false);
  Pump();
  ASSERT_TRUE(editing());
  // While editing, the focused window is the edit item's inner window. It has to be read before
  // Alt is tapped, because the tap moves the focus away.
  HWND inner = GetFocus();
  TapKey(VK_MENU);
  EXPECT_EQ(TopActiveBarControl(), f.MainBar());
  EXPECT_NE(GetFocus(), inner);
  EXPECT_FALSE(editing());
  // IsWindowVisible is false both for a hidden window and for a handle that no longer exists, so
  // either way of ending the edit passes.
  EXPECT_FALSE(IsWindowVisible(inner));
}

// Covers three cases in turn: an accelerator shared by two items, a unique one, and one that
// belongs to a disabled item.
TEST(BarHooks, AcceleratorsOnAToolbar) {
  THookFixture f;
  // Sends one complete chord: Alt down, the key down and up, Alt up. The shared accelerator cannot
  // use it, since Alt has to stay down between the presses there.
  auto altKey = [](WORD Key) {
    SendKey(VK_MENU, false);
    TapKey(Key);
    SendKey(VK_MENU, true);
  };
  // Alpha and Apple share A: with Alt held each A moves the selection,
  // nothing is clicked.
  SendKey(VK_MENU, false);
  // Three presses trace the cycle: the first selects Alpha, the second Apple, and the third wraps
  // around to Alpha.
  TapKey('A');
  EXPECT_EQ(f.SelectedItemOf(f.ToolBar()), f.Alpha);
  TapKey('A');
  EXPECT_EQ(f.SelectedItemOf(f.ToolBar()), f.Apple);
  TapKey('A');
  EXPECT_EQ(f.SelectedItemOf(f.ToolBar()), f.Alpha);
  SendKey(VK_MENU, true);
  EXPECT_TRUE(f.Clicks.empty());
  f.ToolBar()->LeaveBar();
  ASSERT_EQ(TopActiveBarControl(), nullptr);

  // A unique accelerator clicks.
  altKey('B');
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"&Beta"}));
  f.ToolBar()->LeaveBar();

  // A disabled item's accelerator is passed on.
  SendKey(VK_MENU, false);
  // The hook is asked directly first, because a simulated tap would not show whether the key was
  // consumed.
  EXPECT_EQ(CallBarKeyboardHookDirectly('C', KeyFlags(false, true)), 0);
  // The system sees the key too: Alt's release is no menu key then.
  TapKey('C');
  SendKey(VK_MENU, true);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  // The count is still 1 from Beta's click above, so the disabled item added nothing.
  EXPECT_EQ(f.Clicks.size(), 1u);
}

// Gives the same short cut to three buttons and takes it away from one winner after another, which
// makes the search order visible as the order of the clicks.
TEST(BarHooks, ShortCutsGoToTheMainMenuFirstThenTheOtherToolbarsThenOtherManagers) {
  THookFixture f;
  // A short cut holds the key code and the modifier bits in one value; the cast brings the
  // combined integer back to the short cut type.
  const TShortCut ctrlK = static_cast<TShortCut>('K' | scCtrl);
  auto* inMenu = f.AddButton(f.File->GetItemLinks(), "menu-k");
  auto* onTools = f.AddButton(f.Tools->GetItemLinks(), "tools-k");
  // A second manager on a panel of the same form.
  auto* panel = new TPanel(f.Form);
  panel->SetParent(f.Form);
  auto* other = new TgxBarManager(panel);
  // Runs before the fixture is destroyed, so the second manager goes while its panel and the form
  // still exist.
  TScopeExit freeOther([&] { FreeObject(other); });
  auto* otherBar = other->GetBars()->Add();
  auto* onOther = new TgxBarButton(panel);
  onOther->SetCaption("other-k");
  // Logs into the fixture's own click list, so clicks from both managers can be compared in one
  // place.
  onOther->OnClick = [&](TObject*) { f.Clicks.push_back("other-k"); };
  otherBar->GetItemLinks()->AddItem(onOther);
  otherBar->SetDockingStyle(dsTop);
  otherBar->SetVisible(true);
  Pump();

  struct Case {
    TgxBarButton* Holder;
    const char* Expected;
  };
  inMenu->SetShortCut(ctrlK);
  onTools->SetShortCut(ctrlK);
  onOther->SetShortCut(ctrlK);
  // Round one has three holders and expects menu-k. After its short cut is cleared two are left
  // and tools-k wins, then other-k remains as the single holder. Listing the cases in another
  // order would break the test.
  for (const Case& c : {Case{inMenu, "menu-k"}, Case{onTools, "tools-k"}, Case{onOther, "other-k"}}) {
    f.Clicks.clear();
    SendKey(VK_CONTROL, false);
    TapKey('K');
    SendKey(VK_CONTROL, true);
    // Equality with a one-element vector also rules out that a second holder of the same key was
    // clicked in that round.
    EXPECT_EQ(f.Clicks, (std::vector<std::string>{c.Expected}));
    // Zero removes the short cut, which hands the key to the next holder in the search order.
    c.Holder->SetShortCut(0);
  }
}

// Opens File, Recent and More as a chain of three menus, then feeds mouse input to the hook,
// partly by direct calls and partly with a real click.
TEST(BarHooks, OutsideClicksCloseTheMenusAndTheWheelStaysWithThem) {
  THookFixture f;
  f.OpenChain();
  TgxBarSubMenuControl* file = f.MenuOf(f.File);
  TgxBarSubMenuControl* recent = f.MenuOf(f.Recent);
  ASSERT_NE(f.MenuOf(f.More), nullptr);
  ASSERT_NE(recent, nullptr);

  // The wheel is consumed while a menu is open.
  MOUSEHOOKSTRUCT data{};
  data.hwnd = f.Form->GetHandle();
  // The hook data names the form, not a menu, and the wheel is still consumed: an open menu is
  // enough, wherever the wheel is turned.
  EXPECT_EQ(BarMouseHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&data)), 1);

  // A click on the second level leaves the first two open.
  data.hwnd = recent->GetHandle();
  // The cursor is not moved onto the menu; the window handle in the hook data is what places this
  // click on the second level.
  GetCursorPos(&data.pt);
  BarMouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&data));
  EXPECT_NE(f.MenuOf(f.File), nullptr);
  EXPECT_NE(f.MenuOf(f.Recent), nullptr);

  // A real click on the form closes all three.
  ASSERT_EQ(f.MenuOf(f.File), file);
  RECT r;
  GetWindowRect(f.Form->GetHandle(), &r);
  // The point lies 20 pixels in from the form's bottom right corner, away from the menus opened at
  // the top.
  ClickAt(TPoint{r.right - 20, r.bottom - 20});
  EXPECT_EQ(f.MenuOf(f.File), nullptr);
  EXPECT_EQ(f.MenuOf(f.Recent), nullptr);
  EXPECT_EQ(f.MenuOf(f.More), nullptr);
  data.hwnd = f.Form->GetHandle();
  // Leaving the main bar removes the last active bar. Only then is the wheel expected to be passed
  // on with 0.
  f.MainBar()->LeaveBar();
  EXPECT_EQ(BarMouseHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&data)), 0);
}

TEST(BarHooks, AMouseDownEndsKeyboardNavigation) {
  THookFixture f;
  struct : TBarServicesStandIn {
    Integer Stops = 0;
    void StopNavigation() override { ++Stops; }
  } services;
  // A reference, so the expectations below read the current count and not a copy taken before the
  // calls.
  const Integer& stops = services.Stops;
  MOUSEHOOKSTRUCT data{};
  data.hwnd = f.Form->GetHandle();
  BarMouseHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(stops, 0);
  BarMouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&data));
  // A lower bound is enough, because one press may ask for the stop more than once.
  EXPECT_GE(stops, 1);
}

// Sends activation messages to the form and checks the floating window right after each one.
// SendMessage returns only when the message has been handled, so no pumping is needed in between.
TEST(BarHooks, FloatingToolbarsFollowTheApplicationsActivation) {
  THookFixture f;
  f.Tools->SetDockingStyle(dsNone);
  f.Tools->SetVisible(true);
  Pump();
  // Read after the docking change and the pump, so that the handle is that of the floating window.
  HWND floating = f.ToolBar()->GetHandle();
  ASSERT_TRUE(IsWindowVisible(floating));
  // States the starting point explicitly, so that the following deactivation is a real change
  // whatever the desktop's focus happens to be.
  f.Manager->SetMainFormActive(true);
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(floating));
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(IsWindowVisible(floating));

  // Not toward a window of this process that is not a form.
  HWND plain = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  TScopeExit destroyPlain([plain] { DestroyWindow(plain); });
  // For WM_ACTIVATE, lParam names the window on the other side of the change. Here it is a plain
  // window of this process, so the toolbar must stay visible.
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(plain));
  EXPECT_TRUE(IsWindowVisible(floating));
  // Activated again first, so that the next message is a fresh deactivation. That one names no
  // other window, and the toolbar hides.
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(IsWindowVisible(floating));
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);

  // Kept when the manager does not hide them.
  f.Manager->SetHideFloatingBarsWhenInactive(false);
  SendMessageA(f.Form->GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(IsWindowVisible(floating));
}

// Pushes a floating toolbar off the screen and expects either message to bring it back.
TEST(BarHooks, WorkAreaAndDisplayChangesBringFloatingToolbarsBack) {
  THookFixture f;
  f.Tools->SetDockingStyle(dsNone);
  f.Tools->SetVisible(true);
  Pump();
  HWND floating = f.ToolBar()->GetHandle();
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Both messages must lead to the same result, and the toolbar is pushed out again at the start
  // of each round so that the second cannot profit from the first.
  for (UINT msg : {static_cast<UINT>(WM_SETTINGCHANGE), static_cast<UINT>(WM_DISPLAYCHANGE)}) {
    // The top left corner goes 50 pixels beyond the work area's bottom right corner, so no part
    // stays inside it. The size is kept; therefore only the right and bottom edges need checking
    // afterwards.
    SetWindowPos(floating, nullptr, work.right + 50, work.bottom + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The meaning of wParam differs: for a setting change it says which setting changed, here the
    // work area, and for a display change it is the colour depth in bits.
    SendMessageA(f.Form->GetHandle(), msg, msg == WM_SETTINGCHANGE ? SPI_SETWORKAREA : 32, 0);
    RECT r{};
    GetWindowRect(floating, &r);
    EXPECT_EQ(r.right, work.right) << msg;
    EXPECT_EQ(r.bottom, work.bottom) << msg;
  }
}

// Three separate reactions to messages: colours computed again, menus closed by cancel mode, and a
// waiting toolbar shown once the owner gets its window.
TEST(BarHooks, SystemColoursCancelModeAndWaitingToolbars) {
  THookFixture f;
  f.Manager->SetStyle(bmsFlat);
  {
    // The override lasts as long as its block. Inside it the light brush is the button face plus
    // 20 per channel: 10, 200, 30 become 30, 220, 50.
    TSysColorOverride face(COLOR_BTNFACE, RGB(10, 200, 30));
    SendMessageA(f.Form->GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(GetLightBrushColor(), static_cast<TColor>(RGB(30, 220, 50)));
    const TColor withFace = f.Manager->GetFlatToolbarsColor();
    TSysColorOverride face2(COLOR_BTNFACE, RGB(240, 250, 100));
    SendMessageA(f.Form->GetHandle(), WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_NE(f.Manager->GetFlatToolbarsColor(), withFace);
    // The light brush caps each channel at 255.
    EXPECT_EQ(GetLightBrushColor(), static_cast<TColor>(RGB(255, 255, 120)));
  }
  // Sent after both overrides have ended, so the colours are computed once more from the real
  // system values and later checks do not see the test colours.
  SendMessageA(f.Form->GetHandle(), WM_SYSCOLORCHANGE, 0, 0);

  f.AltF();
  ASSERT_NE(f.MenuOf(f.File), nullptr);
  SendMessageA(f.Form->GetHandle(), WM_CANCELMODE, 0, 0);
  EXPECT_EQ(f.MenuOf(f.File), nullptr);

  // A toolbar waiting to be restored shows when the owner's window comes.
  TForm* form = NewForm<TForm>(nullptr);
  TScopeExit freeForm([form] { FreeObject(form); });
  auto* manager = new TgxBarManager(form);
  TgxBar* bar = manager->GetBars()->Add();
  bar->SetDockingStyle(dsNone);
  manager->AddRestoringBar(bar);
  ASSERT_FALSE(bar->GetVisible());
  // Creating the window is the event that shows the bar: it was hidden before, and afterwards it
  // no longer counts as waiting.
  form->HandleNeeded();
  EXPECT_TRUE(bar->GetVisible());
  EXPECT_FALSE(manager->IsBarRestoring());
}

// Follows the ini file through the form's life: absent after the window is made anew, present
// after the form is freed, and written exactly once.
TEST(BarHooks, TheOwnerWindowsDestructionSavesTheLayoutOnce) {
  TBarUnitUser unit;
  char dir[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, dir);
  const String ini = String(dir) + "\\hooks-layout.ini";
  // A file left by an earlier run would make both existence checks meaningless, so it is removed
  // first.
  DeleteFileA(ini.c_str());
  TForm* form = NewForm<TForm>(nullptr);
  form->SetName("HookForm");
  auto* manager = new TgxBarManager(form);
  manager->StoreInIniFile = true;
  manager->IniFileName = ini;
  Integer writes = 0;
  // Installed before the form is shown, so it also counts a write that would come from making the
  // window again.
  manager->IniFileWriteHandlers.push_back([&](TgxBarManager*, const TgxBarIniFileHandlerData&) { ++writes; });
  form->Show();
  Pump();
  // A window made again while the owner lives stores nothing.
  form->RecreateWnd();
  // Forces the new window into being at once, so the old window's destruction and the new one's
  // creation are both over when the file is looked for.
  form->HandleNeeded();
  // INVALID_FILE_ATTRIBUTES here means that the file does not exist.
  EXPECT_EQ(GetFileAttributesA(ini.c_str()), INVALID_FILE_ATTRIBUTES);
  FreeObject(form);
  EXPECT_NE(GetFileAttributesA(ini.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(writes, 1);
  DeleteFileA(ini.c_str());
}

// Sends WM_HELP to the form with a position over Beta and records what reaches the application's
// help handler, with and without the help border icon.
TEST(BarHooks, HelpOverAnItemGoesToTheApplication) {
  THookFixture f;
  struct Call {
    Word Command;
    intptr_t Data;
  };
  std::vector<Call> calls;
  Application->OnHelp = [&](Word Command, intptr_t Data, bool& CallHelp) {
    calls.push_back({Command, Data});
    // Clearing CallHelp and returning true reports the request as handled, so no help viewer is
    // started.
    CallHelp = false;
    return true;
  };
  // Application outlives this test while the handler refers to a local vector, so the handler must
  // be taken away on every exit.
  TScopeExit clear([] { Application->OnHelp = nullptr; });
  f.Beta->SetHelpContext(77);
  // Kept outside the lambda because the expected popup position is computed from the same
  // rectangle that was used for the message.
  TRect r{};
  // The border icons make the windows again: the item is found afresh.
  auto help = [&] {
    // Changing the border icons makes new windows. Pending messages are handled before the handle
    // is read and again before the control and its rectangle are.
    Pump();
    HWND toolbar = f.ToolBar()->GetHandle();
    Pump();
    TgxBarItemControl* beta = f.Tools->GetItemLinks()->GetLink(2)->GetControl();
    // This ASSERT leaves only the lambda, which is possible because it returns nothing; the check
    // on the number of calls in the test then reports the missing message.
    ASSERT_NE(beta, nullptr);
    r = f.ToolBar()->ControlScreenRect(beta);
    HELPINFO info{};
    info.cbSize = sizeof(info);
    // The handle names the whole toolbar. Which item is meant has to be found from MousePos, the
    // centre of Beta.
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = toolbar;
    info.MousePos = POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    SendMessageA(f.Form->GetHandle(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  };

  // With biHelp: the popup position at the item's bottom centre, then the context.
  f.Form->SetBorderIcons(TBorderIcons{biSystemMenu, biHelp});
  help();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Command, HELP_SETPOPUP_POS);
  // For a rectangle from 100 to 140 with its bottom at 60, the packed value holds x = 120 and y =
  // 60.
  EXPECT_EQ(calls[0].Data, static_cast<intptr_t>(MAKELPARAM((r.Left + r.Right) / 2, r.Bottom)));
  EXPECT_EQ(calls[1].Command, HELP_CONTEXTPOPUP);
  EXPECT_EQ(calls[1].Data, 77);

  // Without it the context through HelpContext; context 0 does nothing.
  calls.clear();
  f.Form->SetBorderIcons(TBorderIcons{biSystemMenu});
  help();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Data, 77);
  calls.clear();
  f.Beta->SetHelpContext(0);
  help();
  EXPECT_TRUE(calls.empty());
}

namespace {

// An MDI frame with a main menu and two children whose own managers have
// main menus of their own.
struct TMDIFixture {
  // Members are destroyed in reverse order, so the unit user outlives the frame and its forms.
  // Frame is initialized from Mdi, which therefore has to stay declared before it.
  TBarUnitUser Unit;
  TMDIFrame Mdi{20, 20, 640, 480, "MDI frame"};
  TForm* Frame = Mdi.Frame();
  TgxBarManager* FrameManager;
  TgxBar* FrameMenu;
  TForm* Children[2];
  TgxBarManager* ChildManagers[2];
  TgxBar* ChildMenus[2];
  std::vector<std::string> Events;

  TMDIFixture() {
    FrameManager = new TgxBarManager(Frame);
    FrameManager->SetStyle(bmsStandard);
    FrameMenu = AddMenu(FrameManager, Frame, "&Window");
    // The first child gets a Document menu and the second a Sheet menu, each under its own
    // manager, so a merge can be traced to its child.
    for (Integer i = 0; i < 2; ++i) {
      Children[i] = Mdi.AddChild(i == 0 ? "First" : "Second");
      ChildManagers[i] = new TgxBarManager(Children[i]);
      ChildMenus[i] = AddMenu(ChildManagers[i], Children[i], i == 0 ? "&Document" : "&Sheet");
    }
    // The handler captures this, so the fixture must stay where it was built. It logs lines such
    // as "merge 0"; a child manager other than the first is logged as 1.
    FrameManager->OnMerge = [this](TgxBarManager*, TgxBarManager* Child, bool Add) {
      Events.push_back(std::string(Add ? "merge " : "unmerge ") + (Child == ChildManagers[0] ? "0" : "1"));
    };
    Pump();
  }
  // Builds a main menu with a single sub-item. The bar is declared the manager's main menu before
  // it is filled, docked at the top and shown.
  static TgxBar* AddMenu(TgxBarManager* M, TForm* Owner, const String& Caption) {
    auto* sub = new TgxBarSubItem(Owner);
    sub->SetCaption(Caption);
    TgxBar* bar = M->GetBars()->Add();
    bar->SetIsMainMenu(true);
    M->SetMainMenuBar(bar);
    bar->GetItemLinks()->AddItem(sub);
    bar->SetDockingStyle(dsTop);
    bar->SetVisible(true);
    return bar;
  }
  void Activate(Integer I) {
    // MDI commands go to the client window, with the child named in wParam, not to the child
    // itself.
    SendMessageA(Frame->GetClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Children[I]->GetHandle()), 0);
    Pump();
  }
  void SetMaximized(Integer I, bool On) {
    SendMessageA(Frame->GetClientHandle(), On ? WM_MDIMAXIMIZE : WM_MDIRESTORE,
                 reinterpret_cast<WPARAM>(Children[I]->GetHandle()), 0);
    Pump();
  }
  String FirstCaption() {
    TgxBarItemLinks* links = FrameMenu->GetItemLinks();
    return links->GetCount() > 0 && links->GetLink(0)->GetItem() != nullptr ? links->GetLink(0)->GetItem()->GetCaption()
                                                                          : String();
  }
  bool SystemMenuFirst() {
    TgxBarItemLinks* links = FrameMenu->GetItemLinks();
    // The cast gives null for a missing item as well as for one of another type, so both count as
    // no system menu.
    return links->GetCount() > 0 && dynamic_cast<TSystemMenuSubItem*>(links->GetLink(0)->GetItem()) != nullptr;
  }
};

}  // namespace

// Follows the frame's menu through maximizing one child, switching to the other and restoring it.
TEST(BarHooks, AMaximizedMDIChildMergesItsMenuAndPutsItsSystemMenuFirst) {
  TMDIFixture f;
  f.Activate(0);
  f.SetMaximized(0, true);
  ASSERT_TRUE(IsZoomed(f.Children[0]->GetHandle()));
  EXPECT_TRUE(f.FrameManager->GetIsMDIMaximized());
  EXPECT_TRUE(f.SystemMenuFirst());
  ASSERT_NE(f.FrameMenu->GetControl(), nullptr);
  EXPECT_TRUE(f.FrameMenu->GetControl()->HasMDIButtons());
  EXPECT_EQ(f.ChildMenus[0]->GetMergedWith(), f.FrameMenu);
  EXPECT_FALSE(f.ChildMenus[0]->GetVisible());
  EXPECT_EQ(f.Events.back(), "merge 0");
  SaveScreenshot(f.Frame->GetHandle(), "bars-mdi-merged.bmp");

  // Another child maximized in its place: the first unmerges, the second merges.
  f.Events.clear();
  // No maximize is sent: Windows hands the maximized state to the newly activated child, which the
  // next line confirms.
  f.Activate(1);
  EXPECT_TRUE(IsZoomed(f.Children[1]->GetHandle()));
  EXPECT_EQ(f.ChildMenus[0]->GetMergedWith(), nullptr);
  EXPECT_TRUE(f.ChildMenus[0]->GetVisible());
  EXPECT_EQ(f.ChildMenus[1]->GetMergedWith(), f.FrameMenu);
  // (the switch passes through the first child's restoring and the second's
  // activation before its maximizing)
  ASSERT_FALSE(f.Events.empty());
  // Only the two ends of the log are fixed, so intermediate merge events do not matter.
  EXPECT_EQ(f.Events.front(), "unmerge 0");
  EXPECT_EQ(f.Events.back(), "merge 1");

  // Restored: the system menu and the merge go, the visibility comes back.
  f.SetMaximized(1, false);
  EXPECT_FALSE(f.FrameManager->GetIsMDIMaximized());
  EXPECT_FALSE(f.SystemMenuFirst());
  EXPECT_FALSE(f.FrameMenu->GetControl()->HasMDIButtons());
  EXPECT_EQ(f.ChildMenus[1]->GetMergedWith(), nullptr);
  EXPECT_TRUE(f.ChildMenus[1]->GetVisible());
}

TEST(BarHooks, TheCustomizationFormFollowsTheMDIParentUnlessAMenuIsOpen) {
  TMDIFixture f;
  struct : TBarServicesStandIn {
    std::vector<UINT> Follows;
    void CustomizationFormFollows(TgxBarManager*, const WINDOWPOS& Pos) override {
      // Stores just the show and hide bits. A plain move is therefore recorded as 0, but it still
      // makes the vector non-empty.
      Follows.push_back(Pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW));
    }
  } services;
  std::vector<UINT>& follows = services.Follows;
  HWND frame = f.Frame->GetHandle();
  ShowWindow(frame, SW_HIDE);
  ShowWindow(frame, SW_SHOW);
  Pump();
  // Searches for the two entries instead of comparing the vector, because showing and hiding may
  // cause further position changes.
  EXPECT_NE(std::find(follows.begin(), follows.end(), UINT(SWP_HIDEWINDOW)), follows.end());
  EXPECT_NE(std::find(follows.begin(), follows.end(), UINT(SWP_SHOWWINDOW)), follows.end());
  // A child's move is not the parent's.
  follows.clear();
  SetWindowPos(f.Children[0]->GetHandle(), nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(follows.empty());
  // Nothing follows while a menu is open.
  TgxBarControl* bar = f.FrameMenu->GetControl();
  TgxBarItemControl* window = bar->GetItemLinks()->GetLink(0)->GetControl();
  // Opens the Window menu without input: the bar is entered on the item, marked as pressed, and
  // the item is clicked.
  bar->EnterBar(window);
  bar->SetPressed(true);
  window->ClickPart(false, false);
  Pump();
  // Without a menu that is really open, the empty list below would prove nothing.
  ASSERT_NE(dynamic_cast<TgxBarSubMenuControl*>(TopActiveBarControl()), nullptr);
  SetWindowPos(frame, nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(follows.empty());
  TMenuCloser::CloseOpenMenus();
  bar->LeaveBar();
}

// Three parts on one fixture: merging on mere activation, an event that takes over the merge, and
// the system commands sent to a child.
TEST(BarHooks, MDIMergeDecisionsAndTheMergeEvent) {
  TMDIFixture f;
  // AlwaysMerge: activation merges without maximizing; a maximize change
  // decides nothing.
  f.FrameManager->AlwaysMerge = true;
  f.Activate(0);
  EXPECT_EQ(f.ChildMenus[0]->GetMergedWith(), f.FrameMenu);
  EXPECT_FALSE(f.SystemMenuFirst());
  // Drops the event of the activation itself, so that the next check sees only what maximizing
  // adds, which must be nothing.
  f.Events.clear();
  f.SetMaximized(0, true);
  EXPECT_TRUE(f.Events.empty());
  EXPECT_TRUE(f.SystemMenuFirst());
  // Brings the first child back to normal and switches to the second with AlwaysMerge off, so that
  // the next part starts from an unmerged state.
  f.SetMaximized(0, false);
  f.FrameManager->AlwaysMerge = false;
  f.Activate(1);
  f.Events.clear();

  // OnMenuMerge replaces the merge: the child's menu only hides.
  std::vector<bool> calls;
  f.FrameManager->OnMenuMerge = [&](TgxBarManager*, TgxBarManager*, bool Add) { calls.push_back(Add); };
  f.SetMaximized(1, true);
  // One call with true for maximizing, and below a second with false for restoring. The merge link
  // stays null throughout, since the handler has taken over that work.
  EXPECT_EQ(calls, (std::vector<bool>{true}));
  EXPECT_EQ(f.ChildMenus[1]->GetMergedWith(), nullptr);
  EXPECT_FALSE(f.ChildMenus[1]->GetVisible());
  f.SetMaximized(1, false);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(f.ChildMenus[1]->GetVisible());

  // The child's system commands.
  std::vector<WPARAM> commands;
  TForm* child = f.Children[1];
  auto previous = child->WindowProc;
  // Wraps the child's window procedure to log system commands and then hands the message on. The
  // mask drops the four low bits, which Windows uses internally for WM_SYSCOMMAND.
  child->WindowProc = [&, child](TMessage& M) {
    if (M.Msg == WM_SYSCOMMAND) commands.push_back(M.WParam & 0xFFF0);
    // Close is logged but goes no further, because the child is still needed for the minimize that
    // follows and for the fixture's cleanup.
    if (M.Msg == WM_SYSCOMMAND && (M.WParam & 0xFFF0) == SC_CLOSE) return;
    if (previous)
      previous(M);
    else
      static_cast<TControl*>(child)->WndProc(M);
  };
  // The wrapper refers to locals of this test, so the former procedure has to be back before they
  // go out of scope.
  TScopeExit restore([&] { child->WindowProc = previous; });
  // Minimizing activates the other child: it goes last.
  for (Integer kind : {1, 2, 0}) SendMDIChildSysCommand(f.FrameManager, kind);
  EXPECT_EQ(commands, (std::vector<WPARAM>{SC_RESTORE, SC_CLOSE, SC_MINIMIZE}));
}

namespace {

// The shared hint window with short pauses.
class TQuickHintWindow : public TgxBarHintWindow {
 public:
  using TgxBarHintWindow::TgxBarHintWindow;
  // 120 is less than the 200 that the customizing test passes to PumpFor, so a hint that was
  // wrongly allowed would have appeared by then.
  Integer GetShowPause() override { return 120; }
  Integer GetHidePause() override { return 250; }
};

// Has to exist before the fixture creates its first manager, since the shared hint window is made
// at that moment; both tests declare it first for that reason.
struct TQuickHints : TBarServicesStandIn {
  TgxBarHintWindow* CreateHintWindow() override { return new TQuickHintWindow(nullptr); }
};

bool HintVisible() {
  TgxBarHintWindow* w = BarHintWindow();
  // HandleAllocated is asked first because GetHandle would create a window that does not exist
  // yet, and a mere question should not do that.
  return w != nullptr && w->HandleAllocated() && IsWindowVisible(w->GetHandle());
}

String HintText() {
  // A missing window and a view of another type both end in an empty text, so a comparison fails
  // instead of crashing.
  auto* info = BarHintWindow() != nullptr ? dynamic_cast<TgxBarHintViewInfo*>(BarHintWindow()->GetViewInfo()) : nullptr;
  return info != nullptr ? info->GetText() : String();
}


}  // namespace

// Walks through the timing: waiting, shown, gone after the hide pause, the next hint at once
// during the grace period, and waiting again after it.
TEST(BarHooks, HintsWaitShowHideAndFollowEachOtherInTheGracePeriod) {
  TQuickHints quick;
  THookFixture f;
  f.Manager->SetShowHint(true);
  f.Alpha->SetHint("Alpha hint");
  // The part before the bar is the short hint shown in the window; the part after it must not
  // appear there.
  f.Beta->SetHint("Beta hint|long");
  TgxBarItemControl* alpha = f.Tools->GetItemLinks()->GetLink(0)->GetControl();
  TgxBarItemControl* beta = f.Tools->GetItemLinks()->GetLink(2)->GetControl();
  // Puts the cursor on the item's centre, registers the item as the hint object and asks for its
  // hint, without relying on mouse messages to do so.
  auto hover = [&](TgxBarItemControl* C) {
    const TRect r = f.ToolBar()->ControlScreenRect(C);
    SetCursorPos((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    f.Manager->SetHintObject(C);
    BarManagerShowHint(f.Manager, true, String(), C);
  };
  hover(beta);
  Pump();
  EXPECT_FALSE(HintVisible()) << "the first hint waits for the show pause";
  ASSERT_TRUE(PumpUntil([] { return HintVisible(); }));
  EXPECT_EQ(HintText(), "Beta hint");
  EXPECT_TRUE(PumpUntil([] { return !HintVisible(); })) << "gone after the hide pause";

  // Within the grace period the next hint shows at once.
  ASSERT_TRUE(BarHintGraceActive());
  // A single Pump is enough here, while the first hint above needed the full show pause.
  hover(alpha);
  Pump();
  EXPECT_TRUE(HintVisible());
  EXPECT_EQ(HintText(), "Alpha hint");
  // Away from the toolbar, so that hot tracking asks for no hint meanwhile.
  SetCursorPos(5, 5);
  Pump();
  BarManagerHideHint(f.Manager);
  EXPECT_FALSE(HintVisible());
  // Waits for the grace period to run out; otherwise the last hover would show its hint at once,
  // as Alpha's did.
  EXPECT_TRUE(PumpUntil([] { return !BarHintGraceActive(); }));
  hover(beta);
  Pump();
  EXPECT_FALSE(HintVisible()) << "after the grace period it waits again";
  BarManagerHideHint(f.Manager);
}

TEST(BarHooks, HintContentShortCutsDisabledItemsAndCustomizing) {
  TQuickHints quick;
  THookFixture f;
  f.Manager->SetShowHint(true);
  f.Beta->SetHint("Beta hint");
  f.Beta->SetShortCut(static_cast<TShortCut>('B' | scCtrl));
  TgxBarItemControl* beta = f.Tools->GetItemLinks()->GetLink(2)->GetControl();
  const TRect r = f.ToolBar()->ControlScreenRect(beta);
  SetCursorPos((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  auto showNow = [&] {
    BarManagerHideHint(f.Manager);
    f.Manager->SetHintObject(beta);
    BarManagerShowHint(f.Manager, true, String(), beta);
    BarManagerShowHintNow(f.Manager);
    return HintVisible() ? HintText() : String("<none>");
  };
  EXPECT_EQ(showNow(), "Beta hint");
  f.Manager->SetShowShortCutInHint(true);
  // The key's name is built by the library's own function, so the expectation, such as "Beta hint
  // (Ctrl+B)", does not depend on how it spells the keys.
  EXPECT_EQ(showNow(), "Beta hint (" + ShortCutToText(static_cast<TShortCut>('B' | scCtrl)) + ")");
  f.Manager->SetShowShortCutInHint(false);

  f.Beta->SetEnabled(false);
  Pump();
  // Fetched again after the pump, in case disabling replaced the control. The lambda holds the
  // variable by reference and uses the new value.
  beta = f.Tools->GetItemLinks()->GetLink(2)->GetControl();
  f.Manager->ShowHintForDisabledItems = false;
  EXPECT_EQ(showNow(), "<none>");
  f.Manager->ShowHintForDisabledItems = true;
  EXPECT_EQ(showNow(), "Beta hint");

  // Nothing while customizing (or designing).
  BarManagerHideHint(f.Manager);
  f.Manager->SetCustomizing(true);
  BarManagerShowHint(f.Manager, true, "text", nullptr);
  // Longer than the 120 of the quick window's show pause, so a hint still missing now was refused
  // and is not merely late.
  PumpFor(200);
  EXPECT_FALSE(HintVisible());
  f.Manager->SetCustomizing(false);
}
