#pragma once
// The hooks' tests' form: a main menu and a toolbar with accelerators, and
// the key flags the keyboard hook gets.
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
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/foundation/testsupport/MessagePump.h"

namespace bars_test {

// The window as the screen shows it, under build/win64/screenshots.
inline void SaveScreenshot(HWND Wnd, const char* Name) {
  RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  RECT r;
  GetWindowRect(Wnd, &r);
  SaveScreenArea(r, Name);
}

// Key flags as the keyboard hook gets them.
inline LPARAM KeyFlags(bool Up, bool Alt = false) {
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
  TMenuCloser Closer{MenuWatchdogMs};

  THookFixture() {
    ParkPointer();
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
  // The keys come through the system's input queue: on a busy machine they can arrive after the
  // pump that follows them, so each step waits for the menu it opens.
  void AltF() {
    SendKey(VK_MENU, false);
    SendKey('F', false);
    SendKey('F', true);
    SendKey(VK_MENU, true);
    PumpUntil([this] { return MenuOf(File) != nullptr; });
  }
  // File, Open recent and More open, from the keyboard.
  void OpenChain() {
    AltF();
    TapKey(VK_DOWN);
    TapKey(VK_DOWN);
    TapKey(VK_RIGHT);
    PumpUntil([this] { return MenuOf(Recent) != nullptr; });
    TapKey(VK_DOWN);
    TapKey(VK_RIGHT);
    PumpUntil([this] { return MenuOf(More) != nullptr; });
  }
};

}  // namespace bars_test
