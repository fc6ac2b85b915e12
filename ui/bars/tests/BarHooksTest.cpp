#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/gxBarButtons.h"
#include "ui/bars/gxBarHints.h"
#include "ui/bars/gxBarHooks.h"
#include "ui/bars/gxBarItemLinks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarSubItemControl.h"
#include "ui/bars/gxBarSubItems.h"
#include "ui/bars/gxBarSubMenu.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolbars.h"
#include "ui/bars/tests/BarsTestSupport.h"
#include "ui/bars/tests/MenuTestSupport.h"

using namespace bars_test;

namespace {

// Real input through the system queue, then the queue pumped.
void SendKey(WORD Key, bool Up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(in));
  Pump();
}

void Tap(WORD Key) {
  SendKey(Key, false);
  SendKey(Key, true);
}

void ClickAt(const TPoint& P) {
  SetCursorPos(P.X, P.Y);
  Pump();
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
  Pump();
}

// Key flags as the keyboard hook gets them.
LPARAM KeyFlags(bool Up, bool Alt = false) {
  LPARAM f = 1;
  if (Alt) f |= 0x20000000;
  if (Up) f |= static_cast<LPARAM>(0xC0000000u);
  return f;
}

// A form with a main menu "File" (New, Save, "Open recent" with one.txt
// and "More" with deep.txt) and a toolbar whose buttons share and own
// accelerators.
struct THookFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Main;
  TgxBar* Tools;
  TgxBarSubItem* File;
  TgxBarSubItem* Recent;
  TgxBarSubItem* More;
  TgxBarButton* New;
  TgxBarButton* Alpha;
  TgxBarButton* Apple;
  TgxBarButton* Beta;
  TgxBarButton* Cut;
  std::vector<std::string> Clicks;
  TMenuCloser Closer{2000};

  THookFixture() {
    Form->SetBounds(100, 100, 500, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Manager->SetShowHint(false);
    File = new TgxBarSubItem(Form);
    File->SetCaption("&File");
    New = AddButton(File->GetItemLinks(), "&New");
    AddButton(File->GetItemLinks(), "&Save");
    Recent = new TgxBarSubItem(Form);
    Recent->SetCaption("Open &recent");
    File->GetItemLinks()->AddItem(Recent);
    AddButton(Recent->GetItemLinks(), "one.txt");
    More = new TgxBarSubItem(Form);
    More->SetCaption("&More");
    Recent->GetItemLinks()->AddItem(More);
    AddButton(More->GetItemLinks(), "deep.txt");
    Main = Manager->GetBars()->Add();
    Main->SetCaption("Menu");
    Main->SetIsMainMenu(true);
    Manager->SetMainMenuBar(Main);
    Main->GetItemLinks()->AddItem(File);
    Tools = Manager->GetBars()->Add();
    Tools->SetCaption("Tools");
    Alpha = AddButton(Tools->GetItemLinks(), "&Alpha");
    Apple = AddButton(Tools->GetItemLinks(), "&Apple");
    Beta = AddButton(Tools->GetItemLinks(), "&Beta");
    Cut = AddButton(Tools->GetItemLinks(), "&Cut");
    Cut->SetEnabled(false);
    Form->Show();
    Main->SetDockingStyle(dsTop);
    Main->SetVisible(true);
    Tools->SetDockingStyle(dsTop);
    Tools->SetVisible(true);
    SetForegroundWindow(Form->GetHandle());
    ::SetFocus(Form->GetHandle());
    Pump();
  }
  ~THookFixture() {
    TMenuCloser::CloseOpenMenus();
    ReleaseKeys();
    FreeObject(Manager);
    FreeObject(Form);
  }
  static void ReleaseKeys() {
    for (WORD k : {VK_MENU, VK_SHIFT, VK_CONTROL})
      if (GetAsyncKeyState(k) < 0) SendKey(k, true);
  }
  TgxBarButton* AddButton(TgxBarItemLinks* Links, const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    const std::string name = Caption;
    b->OnClick = [this, name](TObject*) { Clicks.push_back(name); };
    Links->AddItem(b);
    return b;
  }
  TgxBarControl* MainBar() { return Main->GetControl(); }
  TgxBarControl* ToolBar() { return Tools->GetControl(); }
  TgxBarSubMenuControl* MenuOf(TgxBarSubItem* Item) {
    return dynamic_cast<TgxBarSubMenuControl*>(Item->GetItemLinks()->GetBarControl());
  }
  TgxBarItem* SelectedItemOf(TCustomgxBarControl* Bar) {
    return Bar != nullptr && Bar->GetSelectedControl() != nullptr ? Bar->GetSelectedControl()->GetItemLink()->GetItem()
                                                                 : nullptr;
  }
  void AltF() {
    SendKey(VK_MENU, false);
    SendKey('F', false);
    SendKey('F', true);
    SendKey(VK_MENU, true);
  }
  // File, Open recent and More open, from the keyboard.
  void OpenChain() {
    AltF();
    Tap(VK_DOWN);
    Tap(VK_DOWN);
    Tap(VK_RIGHT);
    Tap(VK_DOWN);
    Tap(VK_RIGHT);
    Pump();
  }
};

}  // namespace

TEST(BarHooks, TheHooksAndTheHintWindowLiveWithTheManagers) {
  TBarUnitUser unit;
  ASSERT_EQ(GetBarManagerCount(), 0);
  EXPECT_FALSE(BarHooksInstalled());
  TForm* a = NewForm<TForm>(nullptr);
  TForm* b = NewForm<TForm>(nullptr);
  TForm* c = NewForm<TForm>(nullptr);
  TScopeExit forms([&] {
    FreeObject(a);
    FreeObject(b);
    FreeObject(c);
  });
  // A designing manager brings the hooks but no hint window.
  c->SetDesigning(true);
  auto* designing = new TgxBarManager(c);
  EXPECT_TRUE(BarHooksInstalled());
  EXPECT_EQ(BarHintWindow(), nullptr);
  auto* first = new TgxBarManager(a);
  TgxBarHintWindow* window = BarHintWindow();
  ASSERT_NE(window, nullptr);
  auto* second = new TgxBarManager(b);
  EXPECT_EQ(BarHintWindow(), window);
  FreeObject(first);
  FreeObject(designing);
  EXPECT_TRUE(BarHooksInstalled());
  EXPECT_EQ(BarHintWindow(), window);
  FreeObject(second);
  EXPECT_FALSE(BarHooksInstalled());
  EXPECT_EQ(BarHintWindow(), nullptr);
}

TEST(BarHooks, KeysReachTheOpenMenusThroughTheHook) {
  THookFixture f;
  f.AltF();
  TgxBarSubMenuControl* menu = f.MenuOf(f.File);
  ASSERT_NE(menu, nullptr) << "Alt+F opens File by its accelerator";
  // The Alt-up after it did not enter the menu bar instead.
  EXPECT_EQ(TopActiveBarControl(), menu);
  EXPECT_EQ(f.SelectedItemOf(menu), f.New);
  Tap(VK_DOWN);
  EXPECT_EQ(f.SelectedItemOf(menu)->GetCaption(), "&Save");
  Tap(VK_UP);
  EXPECT_EQ(f.SelectedItemOf(menu), f.New);
  Tap(VK_RETURN);
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"&New"}));
  EXPECT_EQ(f.MenuOf(f.File), nullptr);

  f.AltF();
  ASSERT_NE(f.MenuOf(f.File), nullptr);
  Tap(VK_ESCAPE);
  EXPECT_EQ(f.MenuOf(f.File), nullptr);
}

TEST(BarHooks, TheUpOfAConsumedKeyIsConsumedToo) {
  THookFixture f;
  f.AltF();
  ASSERT_NE(f.MenuOf(f.File), nullptr);
  // Escape's down closes the menu; its up still belongs to the bars.
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_ESCAPE, KeyFlags(false)), 1);
  TMenuCloser::CloseOpenMenus();
  f.MainBar()->LeaveBar();
  ASSERT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_EQ(CallBarKeyboardHookDirectly(VK_ESCAPE, KeyFlags(true)), 1);
  // Without a bar, a plain key-up is passed on.
  EXPECT_EQ(CallBarKeyboardHookDirectly('Q', KeyFlags(true)), 0);
}

TEST(BarHooks, AltAloneEntersTheMainMenuAndF10DependsOnTheSetting) {
  THookFixture f;
  Tap(VK_MENU);
  EXPECT_EQ(TopActiveBarControl(), f.MainBar());
  f.MainBar()->LeaveBar();

  Tap(VK_F10);
  EXPECT_EQ(TopActiveBarControl(), f.MainBar());
  f.MainBar()->LeaveBar();

  // Shift+F10 is never a menu key.
  SendKey(VK_SHIFT, false);
  Tap(VK_F10);
  SendKey(VK_SHIFT, true);
  EXPECT_EQ(TopActiveBarControl(), nullptr);

  // Without UseF10ForMenu F10 is a key for short cuts only.
  f.Manager->UseF10ForMenu = false;
  f.Beta->SetShortCut(VK_F10);
  Tap(VK_F10);
  EXPECT_EQ(TopActiveBarControl(), nullptr);
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"&Beta"}));
}

TEST(BarHooks, AcceleratorsOnAToolbar) {
  THookFixture f;
  auto altKey = [](WORD Key) {
    SendKey(VK_MENU, false);
    Tap(Key);
    SendKey(VK_MENU, true);
  };
  // Alpha and Apple share A: the selection moves, nothing is clicked.
  altKey('A');
  EXPECT_EQ(f.SelectedItemOf(f.ToolBar()), f.Alpha);
  altKey('A');
  EXPECT_EQ(f.SelectedItemOf(f.ToolBar()), f.Apple);
  altKey('A');
  EXPECT_EQ(f.SelectedItemOf(f.ToolBar()), f.Alpha);
  EXPECT_TRUE(f.Clicks.empty());
  f.ToolBar()->LeaveBar();
  ASSERT_EQ(TopActiveBarControl(), nullptr);

  // A unique accelerator clicks.
  altKey('B');
  EXPECT_EQ(f.Clicks, (std::vector<std::string>{"&Beta"}));
  f.ToolBar()->LeaveBar();

  // A disabled item's accelerator is passed on.
  SendKey(VK_MENU, false);
  EXPECT_EQ(CallBarKeyboardHookDirectly('C', KeyFlags(false, true)), 0);
  SendKey(VK_MENU, true);
  EXPECT_EQ(f.Clicks.size(), 1u);
}

TEST(BarHooks, ShortCutsGoToTheMainMenuFirstThenTheOtherToolbarsThenOtherManagers) {
  THookFixture f;
  const TShortCut ctrlK = static_cast<TShortCut>('K' | scCtrl);
  auto* inMenu = f.AddButton(f.File->GetItemLinks(), "menu-k");
  auto* onTools = f.AddButton(f.Tools->GetItemLinks(), "tools-k");
  // A second manager on a panel of the same form.
  auto* panel = new TPanel(f.Form);
  panel->SetParent(f.Form);
  auto* other = new TgxBarManager(panel);
  TScopeExit freeOther([&] { FreeObject(other); });
  auto* otherBar = other->GetBars()->Add();
  auto* onOther = new TgxBarButton(panel);
  onOther->SetCaption("other-k");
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
  for (const Case& c : {Case{inMenu, "menu-k"}, Case{onTools, "tools-k"}, Case{onOther, "other-k"}}) {
    f.Clicks.clear();
    SendKey(VK_CONTROL, false);
    Tap('K');
    SendKey(VK_CONTROL, true);
    EXPECT_EQ(f.Clicks, (std::vector<std::string>{c.Expected}));
    c.Holder->SetShortCut(0);
  }
}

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
  EXPECT_EQ(BarMouseHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&data)), 1);

  // A click on the second level leaves the first two open.
  data.hwnd = recent->GetHandle();
  GetCursorPos(&data.pt);
  BarMouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&data));
  EXPECT_NE(f.MenuOf(f.File), nullptr);
  EXPECT_NE(f.MenuOf(f.Recent), nullptr);

  // A real click on the form closes all three.
  ASSERT_EQ(f.MenuOf(f.File), file);
  RECT r;
  GetWindowRect(f.Form->GetHandle(), &r);
  ClickAt(TPoint{r.right - 20, r.bottom - 20});
  EXPECT_EQ(f.MenuOf(f.File), nullptr);
  EXPECT_EQ(f.MenuOf(f.Recent), nullptr);
  EXPECT_EQ(f.MenuOf(f.More), nullptr);
  data.hwnd = f.Form->GetHandle();
  f.MainBar()->LeaveBar();
  EXPECT_EQ(BarMouseHookProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&data)), 0);
}

TEST(BarHooks, AMouseDownEndsKeyboardNavigation) {
  THookFixture f;
  Integer stops = 0;
  BarHookSeams().StopNavigation = [&] { ++stops; };
  TScopeExit clear([] { BarHookSeams().StopNavigation = nullptr; });
  MOUSEHOOKSTRUCT data{};
  data.hwnd = f.Form->GetHandle();
  BarMouseHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(stops, 0);
  BarMouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&data));
  EXPECT_GE(stops, 1);
}
