/*
 * Drives sub-item controls through opening, placing and closing their menus, both on a toolbar and
 * inside another menu. The fixture docks a bar with a File item whose links are New, Save and a
 * nested Recent item. A click on a control makes a menu window, which is then found through the
 * link collection it shows; a null there means the menu is closed. Hover delays are not waited
 * for: the tests fire the pending open or close themselves. Two tests go on to fill in a list item
 * and check how it expands in an open menu.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Bitmap.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

using namespace bars_test;

namespace {

// A form with a docked toolbar holding a "File" sub-item with two buttons
// and an "Open recent" sub-item with one more.
struct TMenuBarFixture {
  // The registry gives the item controls.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Bar;
  TgxBarSubItem* File;
  TgxBarSubItem* Recent;
  TgxBarButton* New;
  // Log shared by the three File handlers. It is still alive while the destructor body closes open
  // menus, so a late close-up event can be recorded.
  std::vector<std::string> Events;

  // The order of the AddItem calls matters: New becomes link 0, Save link 1 and Recent link 2, and
  // the tests fetch Recent by that index.
  TMenuBarFixture() {
    Form->SetBounds(100, 100, 500, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    File = new TgxBarSubItem(Form);
    File->SetCaption("&File");
    New = AddButton(File, "&New");
    AddButton(File, "&Save");
    Recent = new TgxBarSubItem(Form);
    Recent->SetCaption("Open &recent");
    File->GetItemLinks()->AddItem(Recent);
    AddButton(Recent, "one.txt");
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Menu");
    Bar->GetItemLinks()->AddItem(File);
    Form->Show();
    Bar->SetDockingStyle(dsTop);
    Bar->SetVisible(true);
    Pump();
    // Attached after the form is shown, so the log starts with what a test does and not with the
    // setup.
    File->OnPopup = [this](TObject*) { Events.push_back("popup"); };
    File->OnClick = [this](TObject*) { Events.push_back("click"); };
    File->OnCloseUp = [this](TObject*) { Events.push_back("closeup"); };
  }
  // Menus go first, while the manager and the items whose links they show still exist.
  ~TMenuBarFixture() {
    TMenuCloser::CloseOpenMenus();
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarButton* AddButton(TgxBarSubItem* Parent, const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    Parent->GetItemLinks()->AddItem(b);
    return b;
  }
  TgxBarControl* Toolbar() { return Bar->GetControl(); }
  // Looked up on every call instead of being stored, so a test gets the control the link has at
  // that moment. Null if there is none or it is of another class.
  TgxBarSubItemControl* FileControl() {
    return dynamic_cast<TgxBarSubItemControl*>(Bar->GetItemLinks()->GetLink(0)->GetControl());
  }
  // Null as soon as File's menu is closed, which is how the tests ask whether it is open.
  TgxBarSubMenuControl* FileMenu() {
    return dynamic_cast<TgxBarSubMenuControl*>(File->GetItemLinks()->GetBarControl());
  }
  // Opens File from the toolbar as a click of the mouse or a key.
  TgxBarSubMenuControl* OpenFile(bool ByMouse) {
    // The item is selected and the bar pressed before the click, as a user's click would leave
    // them. ByMouse decides whether the first item of the new menu is selected: by key it is, by
    // mouse nothing is.
    Toolbar()->SetSelectedItemControl(FileControl());
    Toolbar()->SetPressed(true);
    FileControl()->ClickPart(ByMouse, false);
    Pump();
    return FileMenu();
  }
};

}  // namespace

// No control is created by hand here. The item was just added to a bar, so a successful cast shows
// that the registry chose the sub-item control for it.
TEST(BarSubItemControl, TheRegistryShowsSubItemsWithIt) {
  TMenuBarFixture f;
  ASSERT_NE(f.FileControl(), nullptr);
  EXPECT_TRUE(f.FileControl()->HasSubMenu());
  EXPECT_TRUE(f.FileControl()->IsSubMenuOpenOnHover());
  EXPECT_TRUE(f.FileControl()->IsDropDownKey(VK_RETURN));
}

TEST(BarSubItemControl, OnAToolbarTheMenuOpensBelowAndEventsComeInOrder) {
  TMenuBarFixture f;
  // This test replaces the popup and click handlers but keeps the fixture's close-up handler, and
  // all three write to the same log.
  f.Events.clear();
  // Both events come before the menu exists.
  f.File->OnPopup = [&](TObject*) { f.Events.push_back(f.FileMenu() == nullptr ? "popup" : "popup-late"); };
  f.File->OnClick = [&](TObject*) { f.Events.push_back(f.FileMenu() == nullptr ? "click" : "click-late"); };
  TgxBarSubMenuControl* menu = f.OpenFile(true);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
  EXPECT_EQ(f.Events, (std::vector<std::string>{"popup", "click"}));
  // The menu's left edge meets the item's left edge and its top the item's bottom. A menu from a
  // toolbar has an owner height and no owner width; a nested menu has the reverse.
  const TRect item = f.Toolbar()->ControlScreenRect(f.FileControl());
  EXPECT_EQ(menu->GetLeft(), item.Left);
  EXPECT_EQ(menu->GetTop(), item.Bottom);
  EXPECT_EQ(menu->GetOwnerHeight(), item.Height());
  EXPECT_EQ(menu->GetOwnerWidth(), 0);
  EXPECT_EQ(menu->GetParentBar(), f.Toolbar());
  EXPECT_TRUE(f.FileControl()->IsDroppedDown());
  // Opened by the mouse: nothing selected.
  EXPECT_EQ(menu->GetSelectedControl(), nullptr);

  // The standard style: a second click closes it, OnCloseUp last.
  f.FileControl()->ClickPart(true, false);
  // The menu is already gone when ClickPart returns; no messages need to be pumped.
  EXPECT_EQ(f.FileMenu(), nullptr);
  EXPECT_EQ(f.Events, (std::vector<std::string>{"popup", "click", "closeup"}));
}

// Same two clicks as in the standard style, but under bmsEnhanced the second one leaves the menu
// open.
TEST(BarSubItemControl, InTheOtherStylesASecondClickKeepsTheMenu) {
  TMenuBarFixture f;
  f.Manager->SetStyle(bmsEnhanced);
  ASSERT_NE(f.OpenFile(true), nullptr);
  f.FileControl()->ClickPart(true, false);
  EXPECT_NE(f.FileMenu(), nullptr);
}

TEST(BarSubItemControl, ByKeyboardTheFirstItemIsSelectedAndANestedMenuOpensBesideItsItem) {
  TMenuBarFixture f;
  TgxBarSubMenuControl* menu = f.OpenFile(false);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->GetSelectedControl(), nullptr);
  EXPECT_EQ(menu->GetSelectedControl()->GetItemLink()->GetItem(), f.New);

  auto* recent = dynamic_cast<TgxBarSubItemControl*>(f.File->GetItemLinks()->GetLink(2)->GetControl());
  ASSERT_NE(recent, nullptr);
  // The parent menu must have the sub-item selected before the click: the checks after Escape
  // expect that selection to have survived.
  menu->SetSelectedItemControl(recent);
  recent->ClickPart(false, false);
  Pump();
  auto* child = dynamic_cast<TgxBarSubMenuControl*>(f.Recent->GetItemLinks()->GetBarControl());
  ASSERT_NE(child, nullptr);
  const TRect item = menu->ControlScreenRect(recent);
  // Nested menus get the item's width as owner width and zero as owner height, and start at the
  // item's right edge.
  EXPECT_EQ(child->GetOwnerWidth(), item.Width());
  EXPECT_EQ(child->GetOwnerHeight(), 0);
  EXPECT_EQ(child->GetLeft(), item.Right);
  // The child's first item lines up with the sub-item.
  TgxBarItemControl* first = f.Recent->GetItemLinks()->GetLink(0)->GetControl();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(child->ControlScreenRect(first).Top, item.Top);

  // Escape closes only the child; the parent keeps its selection.
  child->HandleKeyChar(VK_ESCAPE);
  // The nested links have lost their window, while the File menu and its selection are untouched.
  // Each Escape goes one level up.
  EXPECT_EQ(f.Recent->GetItemLinks()->GetBarControl(), nullptr);
  EXPECT_NE(f.FileMenu(), nullptr);
  EXPECT_EQ(menu->GetSelectedControl(), recent);
  // Escape in the File menu leaves the toolbar out of its button-down mode.
  ASSERT_TRUE(f.Toolbar()->GetPressed());
  // The assertion just before makes this meaningful: the bar was pressed until this key.
  // Afterwards File is still selected on the toolbar, but without an open menu.
  menu->HandleKeyChar(VK_ESCAPE);
  EXPECT_EQ(f.FileMenu(), nullptr);
  EXPECT_FALSE(f.Toolbar()->GetPressed());
  EXPECT_EQ(f.Toolbar()->GetSelectedControl(), f.FileControl());
}

// The two delays are replaced by explicit calls. Activate and Deactivate just register the control
// as pending, and FirePendingOpen and FirePendingClose do what the end of the delay would do.
TEST(BarSubItemControl, InAMenuHoverOpensAfterTheDelayAndLeavingClosesAfterIt) {
  TMenuBarFixture f;
  TgxBarSubMenuControl* menu = f.OpenFile(true);
  ASSERT_NE(menu, nullptr);
  auto* recent = dynamic_cast<TgxBarSubItemControl*>(f.File->GetItemLinks()->GetLink(2)->GetControl());
  ASSERT_NE(recent, nullptr);
  // The second argument stands for the mouse here; the menu that follows opens with no item
  // selected.
  recent->Activate(false, true);
  EXPECT_EQ(f.Recent->GetItemLinks()->GetBarControl(), nullptr);
  // The pending control is asked of the class, not of an object, so the test can see which control
  // is waiting.
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingOpenControl(), recent);
  TgxBarButtonLikeControl::FirePendingOpen();
  Pump();
  ASSERT_NE(f.Recent->GetItemLinks()->GetBarControl(), nullptr);
  // Opened by the mouse: nothing selected in it.
  EXPECT_EQ(f.Recent->GetItemLinks()->GetBarControl()->GetSelectedControl(), nullptr);
  // Leaving the item does not close its menu at once. The menu is still there after this call and
  // goes when the pending close is fired, while the File menu stays.
  recent->Deactivate(false);
  EXPECT_NE(f.Recent->GetItemLinks()->GetBarControl(), nullptr);
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingCloseControl(), recent);
  TgxBarButtonLikeControl::FirePendingClose();
  EXPECT_EQ(f.Recent->GetItemLinks()->GetBarControl(), nullptr);
  EXPECT_NE(f.FileMenu(), nullptr);
}

// Covers the mouse's way from a sub-item into the menu it opened: the item is left, which arms the
// close, and the move inside the nested menu must cancel it.
TEST(BarSubItemControl, TheMouseInAnOpenMenuKeepsItsItemSelected) {
  TMenuBarFixture f;
  TgxBarSubMenuControl* menu = f.OpenFile(true);
  ASSERT_NE(menu, nullptr);
  auto* recent = dynamic_cast<TgxBarSubItemControl*>(f.File->GetItemLinks()->GetLink(2)->GetControl());
  menu->SetSelectedItemControl(recent);
  recent->Activate(false, true);
  TgxBarButtonLikeControl::FirePendingOpen();
  Pump();
  auto* child = dynamic_cast<TgxBarSubMenuControl*>(f.Recent->GetItemLinks()->GetBarControl());
  ASSERT_NE(child, nullptr);
  recent->Deactivate(false);
  ASSERT_EQ(TgxBarButtonLikeControl::GetPendingCloseControl(), recent);
  // SendMessage returns after the window has handled the move, so the checks can follow directly.
  // The point is in client coordinates of the nested menu.
  SendMessageA(child->GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(TgxBarButtonLikeControl::GetPendingCloseControl(), nullptr);
  EXPECT_EQ(menu->GetSelectedControl(), recent);
  // Compared by pointer: the same window must still be there, not a reopened one.
  EXPECT_EQ(f.Recent->GetItemLinks()->GetBarControl(), child);
  // Item hints in menus only under a parent that sets behaviour bit 0x04.
  EXPECT_FALSE(child->AllowsItemHints());
}

// Left and Right in a first-level menu have no menu to move to, so they are passed on to the
// toolbar, which could then switch to a neighbouring item.
TEST(BarSubItemControl, RightInAMenuGoesToTheRootToolbar) {
  TMenuBarFixture f;
  TgxBarSubMenuControl* menu = f.OpenFile(false);
  ASSERT_NE(menu, nullptr);
  std::vector<WPARAM> keys;
  TgxBarControl* toolbar = f.Toolbar();
  // The old handler may be empty. In that case the replacement calls WndProc itself, so the
  // toolbar keeps working while the keys are recorded.
  auto previous = toolbar->WindowProc;
  toolbar->WindowProc = [&, toolbar](TMessage& M) {
    if (M.Msg == WM_KEYDOWN) keys.push_back(M.WParam);
    if (previous)
      previous(M);
    else
      static_cast<TControl*>(toolbar)->WndProc(M);
  };
  // Declared after everything the replacement handler captures, so it puts the old handler back
  // while those variables and the toolbar still exist.
  TScopeExit restore([&] { toolbar->WindowProc = previous; });
  menu->HandleKeyChar(VK_RIGHT);
  menu->HandleKeyChar(VK_LEFT);
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_RIGHT, VK_LEFT}));
}

// Turning the caption off leaves just the glyph part in the view, and turning it on again leaves
// just the caption. The control is fetched anew after the second change.
TEST(BarSubItemControl, WithoutCaptionOnAToolbarTheGlyphAreaStays) {
  TMenuBarFixture f;
  f.File->SetShowCaption(false);
  Pump();
  TgxBarSubItemControl* control = f.FileControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetDefaultViewStructure(), TgxBarViewStructure{vsGlyph});
  f.File->SetShowCaption(true);
  Pump();
  EXPECT_EQ(f.FileControl()->GetDefaultViewStructure(), TgxBarViewStructure{vsCaption});
}

TEST(BarSubItemControl, AButtonDropDownMenuOpensAsADropDown) {
  TMenuBarFixture f;
  auto* popup = new TgxBarPopupMenu(f.Form);
  auto* entry = new TgxBarButton(f.Form);
  entry->SetCaption("Entry");
  popup->GetItemLinks()->AddItem(entry);
  auto* button = new TgxBarButton(f.Form);
  button->SetCaption("Drop");
  button->SetButtonStyle(bsDropDown);
  button->SetDropDownMenu(popup);
  // File is link 0 of the bar, so this button becomes link 1.
  f.Bar->GetItemLinks()->AddItem(button);
  Pump();
  auto* control = dynamic_cast<TgxBarButtonControl*>(f.Bar->GetItemLinks()->GetLink(1)->GetControl());
  ASSERT_NE(control, nullptr);
  f.Toolbar()->SetPressed(true);
  // Opens as if by keyboard: the test expects an item to be selected in the new menu.
  control->Activate(true, false);
  Pump();
  TgxBarSubMenuControl* menu = popup->BarControl();
  ASSERT_NE(menu, nullptr);
  // The menu knows the button that opened it. Its owner height is the height of the button's
  // bounds, which marks it as a menu opened from a toolbar.
  EXPECT_EQ(menu->GetOwnerButtonControl(), control);
  EXPECT_EQ(menu->GetParentBar(), f.Toolbar());
  EXPECT_EQ(menu->GetOwnerHeight(), control->GetViewInfo()->GetBounds().Height());
  ASSERT_NE(menu->GetSelectedControl(), nullptr);
  // Escape goes through the button: its menu closes, its bar stays.
  menu->HandleKeyChar(VK_ESCAPE);
  // Checked in two ways: the popup has no window any more, and it no longer reports itself as
  // visible.
  EXPECT_EQ(popup->BarControl(), nullptr);
  EXPECT_FALSE(popup->IsMenuVisible());
}

// A form with a main menu (File and Edit, a list of recent files, a
// drop-down button), a toolbar of check and group buttons, and an open
// three-level menu chain: a picture for a person to look at.
TEST(BarSubItemControl, ScreenshotOfAThreeLevelMenuChain) {
  TMenuBarFixture f;
  f.Form->SetCaption("Menus");
  f.Bar->SetIsMainMenu(true);
  auto* edit = new TgxBarSubItem(f.Form);
  edit->SetCaption("&Edit");
  for (const char* caption : {"Cu&t", "&Copy", "&Paste"}) {
    auto* b = new TgxBarButton(f.Form);
    b->SetCaption(caption);
    edit->GetItemLinks()->AddItem(b);
  }
  f.Bar->GetItemLinks()->AddItem(edit);
  auto* list = new TgxBarListItem(f.Form);
  // The "-" line separates entries and is not an entry, so three lines give two entries in the
  // menu.
  for (const char* line : {"report.txt", "-", "notes.txt"}) list->GetItems()->Add(line);
  f.Recent->GetItemLinks()->AddItem(list);
  auto* more = new TgxBarSubItem(f.Form);
  more->SetCaption("&More");
  // The group flag is set on the link, so the separator belongs to this place in the menu and not
  // to the item.
  f.Recent->GetItemLinks()->AddItem(more)->SetBeginGroup(true);
  f.AddButton(more, "Older files...");
  f.AddButton(more, "Clear the list");
  auto* drop = new TgxBarButton(f.Form);
  drop->SetCaption("&Help");
  drop->SetButtonStyle(bsDropDown);
  f.Bar->GetItemLinks()->AddItem(drop);

  TgxBar* tools = f.Manager->GetBars()->Add();
  tools->SetCaption("Tools");
  for (const char* caption : {"Bold", "Left", "Right"}) {
    auto* b = new TgxBarButton(f.Form);
    b->SetCaption(caption);
    b->SetButtonStyle(bsChecked);
    // Left and Right share group 1, while Bold stays outside it and can be checked independently.
    if (caption[0] != 'B') b->SetGroupIndex(1);
    tools->GetItemLinks()->AddItem(b);
  }
  tools->SetDockingStyle(dsTop);
  tools->SetRow(1);
  tools->SetVisible(true);
  Pump();

  TgxBarSubMenuControl* file = f.OpenFile(false);
  ASSERT_NE(file, nullptr);
  auto* recent = dynamic_cast<TgxBarSubItemControl*>(f.File->GetItemLinks()->GetLink(2)->GetControl());
  ASSERT_NE(recent, nullptr);
  file->SetSelectedItemControl(recent);
  recent->ClickPart(false, false);
  Pump();
  auto* second = dynamic_cast<TgxBarSubMenuControl*>(f.Recent->GetItemLinks()->GetBarControl());
  ASSERT_NE(second, nullptr);
  // The list's entries stand in the menu in place of the list.
  EXPECT_EQ(f.Recent->GetItemLinks()->GetCount(), 5);
  // Closed, Recent has three links: one.txt, the list and More. Open, the list's two entries
  // follow it at 2 and 3, which moves More from 2 to 4 and makes five links.
  auto* moreControl = dynamic_cast<TgxBarSubItemControl*>(f.Recent->GetItemLinks()->GetLink(4)->GetControl());
  ASSERT_NE(moreControl, nullptr);
  second->SetSelectedItemControl(moreControl);
  moreControl->ClickPart(false, false);
  Pump();
  auto* third = dynamic_cast<TgxBarSubMenuControl*>(more->GetItemLinks()->GetBarControl());
  ASSERT_NE(third, nullptr);
  for (TgxBarSubMenuControl* m : {file, second, third})
    RedrawWindow(m->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  Pump();

  EXPECT_TRUE(SaveScreenOfForm(f.Form->GetHandle(), third->GetHandle(), "bars-menu-chain.bmp"));
  // Escape closes the third menu only; the list collapses with its menu.
  third->HandleKeyChar(VK_ESCAPE);
  // The second menu, which shows the list, is still open, so the entries remain. Closing that menu
  // takes the two entries out and leaves 5 - 2 = 3 links.
  EXPECT_EQ(f.Recent->GetItemLinks()->GetCount(), 5);
  second->HandleKeyChar(VK_ESCAPE);
  EXPECT_EQ(f.Recent->GetItemLinks()->GetCount(), 3);
}

// An expanded list's entry is an item of its own: clicking it in the menu
// chooses that entry, not the list as a whole.
TEST(BarSubItemControl, ClickingAnExpandedListEntryInAMenuChoosesIt) {
  TMenuBarFixture f;
  auto* list = new TgxBarListItem(f.Form);
  for (const char* line : {"report.txt", "-", "notes.txt"}) list->GetItems()->Add(line);
  std::vector<Integer> chosen;
  // Reads the index inside the handler, which shows that the list had already stored the choice
  // when the event came.
  list->OnClick = [&](TObject*) { chosen.push_back(list->GetItemIndex()); };
  f.File->GetItemLinks()->AddItem(list);
  TgxBarSubMenuControl* menu = f.OpenFile(false);
  ASSERT_NE(menu, nullptr);
  TgxBarItemLinks* links = f.File->GetItemLinks();
  TgxBarItemControl* notes = nullptr;
  // Searched by caption, as the entries exist only while the menu is open. The caption carries
  // number 2 because separators are not counted.
  for (Integer i = 0; i < links->GetCount(); ++i)
    if (links->GetLink(i)->GetItem()->GetCaption() == "&2 notes.txt") notes = links->GetLink(i)->GetControl();
  ASSERT_NE(notes, nullptr);
  menu->SetSelectedItemControl(notes);
  notes->ClickPart(false, false);
  Pump();
  // One click gives one event. The index is 2, the position of the line in the list with the
  // separator counted, and matches the caption's number here by coincidence.
  EXPECT_EQ(chosen, (std::vector<Integer>{2}));
  EXPECT_EQ(list->GetItemIndex(), 2);
}
