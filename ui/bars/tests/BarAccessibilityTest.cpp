/*
 * Checks the accessibility objects of docks, toolbars, items, marks and menus, and the keyboard
 * navigation and key tips that run through them. A fixture builds a form with a manager; the tests
 * add bars or menus, fetch helper objects from their live controls, and either ask them directly
 * or send keys through the navigation controller. Results are read back from selections, menu
 * windows and the key tips shown. The controller is shared between tests, so a fixture has to end
 * menus and keyboard mode before its manager and form go.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gxBarAccessibility.h"
#include "gxBarApplicationMenu.h"
#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarCaptionButtons.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarInput.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarNavigation.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "Menus.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// An item whose control can stand for an edit (an inner window that holds
// the focus) or take Down itself.
class TNavItem : public TTestBarItem {
  RTL_CLASS(TNavItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  // Ties the item to TNavItemControl, which is what makes the static casts between the two classes
  // valid in both directions.
  const TMetaClass* GetControlClass(bool) override;
  bool Editing = false;
  bool TakesDownKey = false;
};

// Reads its answers from the item's flags at each call, so a test can change Editing or
// TakesDownKey after the bar is shown and the next key already sees it.
class TNavItemControl : public TTestItemControl {
  RTL_CLASS(TNavItemControl, TTestItemControl)

 public:
  TNavItem* Nav() const { return static_cast<TNavItem*>(Item()); }
  Integer GetCalculatedWidth() override { return 30; }
  Integer GetMinimumHeight() override { return 22; }
  bool HasInnerWindow() override { return Nav()->Editing; }
  bool HoldsFocus() override { return Nav()->Editing; }
  bool IsDropDownKey(Word Key) override { return Nav()->TakesDownKey && Key == VK_DOWN; }
  // Only records the key and leaves it unchanged, so a test can see which key reached the control
  // after any translation on the way.
  void KeyDown(Word& Key, TShiftState) override { KeysDown.push_back(Key); }
  std::vector<Word> KeysDown;
};

const TMetaClass* TNavItem::GetControlClass(bool) { return TNavItemControl::StaticClass(); }

// Unit is the first member, so it is constructed before the form and destroyed after the
// destructor body has freed the manager and the form.
struct TBarsFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;

  TBarsFixture() {
    Form->SetBounds(150, 120, 600, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
  }
  // The order matters: menus and navigation refer to the manager's bars, so they are ended first.
  // The manager is owned by the form, so it is freed before it; freeing the form first would take
  // the manager along and leave the second call with a dangling pointer.
  ~TBarsFixture() {
    TMenuCloser::CloseOpenMenus();
    NavigationController()->LeaveKeyboardMode();
    SetNavigationBarControl(nullptr);
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBar* AddBar(const String& Caption, std::vector<String> Captions, TgxBarDockingStyle Style = dsTop,
                 Integer Row = -1) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    for (const String& c : Captions) {
      auto* item = new TNavItem(Form);
      item->SetCaption(c);
      bar->GetItemLinks()->AddItem(item);
    }
    bar->SetDockingStyle(Style);
    if (Row >= 0) bar->SetRow(Row);
    bar->SetVisible(true);
    Pump();
    return bar;
  }
  // Unlike AddBar this does not pump, so callers pump once after adding their buttons and before
  // they ask for a control or object.
  TgxBarButton* AddButton(TgxBar* Bar, const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    Bar->GetItemLinks()->AddItem(b);
    return b;
  }
  static TgxBarItemControl* Control(TgxBar* Bar, Integer I) { return Bar->GetItemLinks()->GetLink(I)->GetControl(); }
  static TgxBarAccessibilityHelper* Object(TgxBar* Bar, Integer I) { return QueryAccessibilityHelper(Control(Bar, I)); }
  static TgxBarAccessibilityHelper* Object(TgxBar* Bar) { return QueryAccessibilityHelper(Bar->GetControl()); }
  TgxDockControl* Dock(TgxBarDockingStyle Style) { return Manager->GetBars()->GetDockControl(Style); }
};

TEST(BarAccessibility, DockSiteListsItsToolbarsRowByRow) {
  TBarsFixture f;
  TgxBar* a = f.AddBar("A", {"a"}, dsTop, 0);
  TgxBar* b = f.AddBar("B", {"b"}, dsTop, 0);
  TgxBar* c = f.AddBar("C", {"c"}, dsTop, 1);
  TgxBar* d = f.AddBar("D", {"d"}, dsTop, 1);
  TgxDockControl* dock = f.Dock(dsTop);
  ASSERT_EQ(dock->RowCount(), 2);
  TgxBarAccessibilityHelper* site = QueryAccessibilityHelper(dock);
  ASSERT_EQ(site->GetChildHelperCount(), 4);
  // The order within a row is left to the dock, so the expected list is read from the dock's own
  // rows and columns. The sets below then pin down only which row a toolbar is in: the first two
  // objects are A and B in either order, the last two C and D.
  std::vector<TgxBar*> order, rows;
  for (Integer i = 0; i < 4; ++i)
    order.push_back(static_cast<TgxBarControl*>(site->GetBarChild(i)->GetOwnerObject())->GetBar());
  for (Integer r = 0; r < 2; ++r)
    for (Integer i = 0; i < dock->Rows(r)->ColCount(); ++i) rows.push_back(dock->Rows(r)->Cols(i)->GetBarControl()->GetBar());
  EXPECT_EQ(order, rows);
  EXPECT_EQ(std::set<TgxBar*>(order.begin(), order.begin() + 2), (std::set<TgxBar*>{a, b}));
  EXPECT_EQ(std::set<TgxBar*>(order.begin() + 2, order.end()), (std::set<TgxBar*>{c, d}));
  EXPECT_EQ(site->GetChildHelperIndex(site->GetBarChild(2)), 2);
  EXPECT_EQ(TBarsFixture::Object(a)->GetBarParent(), site);
  EXPECT_EQ(site->GetBarParent(), nullptr);
  EXPECT_EQ(site->GetOwningManager(), f.Manager);

  // Undocking D must be seen from both ends: its object loses the dock as parent, and the dock's
  // count falls from 4 to 3.
  d->SetDockingStyle(dsNone);
  Pump();
  EXPECT_EQ(TBarsFixture::Object(d)->GetBarParent(), nullptr);
  EXPECT_EQ(site->GetChildHelperCount(), 3);
}

TEST(BarAccessibility, CaptionButtonsListLastFirstAndHiddenThingsAreInvisible) {
  TBarsFixture f;
  TgxBar* bar = f.AddBar("Tools", {"a", "b"});
  for (const char* tip : {"A", "B", "C"}) bar->GetCaptionButtons()->Add()->SetKeyTip(tip);
  TgxBarAccessibilityHelper* toolbar = TBarsFixture::Object(bar);
  // Two links and one object for all caption buttons together make three children. The buttons'
  // object comes after the links, hence index 2.
  ASSERT_EQ(toolbar->GetChildHelperCount(), 3);
  auto* buttons = toolbar->GetBarChild(2);
  ASSERT_NE(dynamic_cast<TgxBarCaptionButtonsAccessibilityHelper*>(buttons), nullptr);
  EXPECT_EQ(toolbar->GetChildHelperIndex(buttons), 2);
  EXPECT_EQ(buttons->GetBarParent(), toolbar);
  // The key tips serve as names here: the buttons were added as A, B, C, and child 0 must be the
  // one added last.
  std::vector<String> tips;
  for (Integer i = 0; i < buttons->GetChildHelperCount(); ++i) tips.push_back(buttons->GetBarChild(i)->GetKeyTipText());
  EXPECT_EQ(tips, (std::vector<String>{"C", "B", "A"}));
  // Nothing places caption buttons: their objects are invisible and empty.
  EXPECT_EQ(buttons->GetStateValue(0), STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(buttons->GetBarChild(0)->GetOwnScreenRect(), TRect{});

  // These references keep the two objects usable after the window is gone, which the last checks
  // of this test rely on.
  TgxBarHelperRef item(TBarsFixture::Object(bar, 0));
  TgxBarHelperRef window(toolbar);
  EXPECT_EQ(toolbar->GetStateValue(0), 0);
  EXPECT_GT(item->GetOwnScreenRect().Right, item->GetOwnScreenRect().Left);
  // Hides the window behind the bar's back, while the bar still counts as visible. The objects
  // must therefore go by the window's real state, for the toolbar as well as for its items.
  ShowWindow(bar->GetControl()->GetHandle(), SW_HIDE);
  EXPECT_EQ(item->GetStateValue(0), STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(item->GetOwnScreenRect(), TRect{});
  EXPECT_EQ(toolbar->GetStateValue(0), STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(toolbar->GetOwnScreenRect(), TRect{});
  // A hidden toolbar loses its window: the objects stay, empty.
  bar->SetVisible(false);
  Pump();
  EXPECT_FALSE(window->IsOwnerObjectLive());
  EXPECT_EQ(window->GetStateValue(0), STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(window->GetChildHelperCount(), 0);
}

TEST(BarAccessibility, ObjectsLeaveWithTheirOwners) {
  TBarsFixture f;
  TgxBar* bar = f.AddBar("Tools", {"a", "b"});
  TgxBarHelperRef item(TBarsFixture::Object(bar, 1));
  // The object is made the selected one first, so that the test also covers the controller letting
  // go of it when its owner is freed.
  NavigationController()->ChangeSelection(false, item.Get());
  ASSERT_EQ(NavigationController()->GetSelectedObject(), item.Get());
  // Frees the item itself, not just its link. The reference keeps the object alive, but it must
  // now report a dead owner and an invisible state, and no longer be the selection.
  FreeObject(bar->GetItemLinks()->GetLink(1)->GetItem());
  Pump();
  EXPECT_FALSE(item->IsOwnerObjectLive());
  EXPECT_NE(NavigationController()->GetSelectedObject(), item.Get());
  EXPECT_EQ(item->GetStateValue(0), STATE_SYSTEM_INVISIBLE);
}

TEST(BarAccessibility, DefaultKeyTipsOfItems) {
  TBarsFixture f;
  TgxBar* bar = f.AddBar("Tools", {});
  TgxBarButton* save = f.AddButton(bar, "Sa&ve");
  save->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  f.AddButton(bar, "&apple");
  f.AddButton(bar, "Plain");
  TgxBarButton* told = f.AddButton(bar, "&Told");
  told->SetKeyTip("WXYZ");
  Pump();
  std::vector<String> tips;
  for (Integer i = 0; i < 4; ++i) tips.push_back(TBarsFixture::Object(bar, i)->GetKeyTipText());
  // One case for each source of a key tip. The shortcut Ctrl+S beats the accelerator v and gives
  // S; the accelerator of "&apple" is raised to A; a caption with neither gives Y; a key tip set
  // by hand beats the accelerator T and is cut to three characters, so WXYZ becomes WXY.
  EXPECT_EQ(tips, (std::vector<String>{"S", "A", "Y", "WXY"}));
}

TEST(BarAccessibility, OwningManagerOfAClassWithoutOneRaises) {
  TBarsFixture f;
  TgxBar* bar = f.AddBar("Tools", {"a"});
  EXPECT_EQ(TBarsFixture::Object(bar)->GetOwningManager(), f.Manager);
  bar->GetCaptionButtons()->Add();
  // The bar has a single link at index 0, so the caption buttons' object is child 1.
  TgxBarAccessibilityHelper* buttons = TBarsFixture::Object(bar)->GetBarChild(1);
  EXPECT_THROW(buttons->GetDefaultObject(), EgxException);
  // The cast reaches methods that the base helper type does not offer; a bar's window answers with
  // an object of this class here.
  auto* toolbar = static_cast<TgxBarControlAccessibilityHelper*>(TBarsFixture::Object(bar));
  Integer y = 0;
  Byte align = 0;
  EXPECT_THROW(toolbar->GetCaptionButtonKeyTipPosition(nullptr, y, align), EgxException);
  EXPECT_THROW(toolbar->GetHiddenItemsHost(), EgxException);
}

// ---------------------------------------------------------------- toolbar navigation

TEST(BarAccessibility, TabInHorizontalAndReallyVerticalToolbars) {
  TBarsFixture f;
  TgxBar* across = f.AddBar("Across", {"A", "B", "C"});
  TgxBar* down = f.AddBar("Down", {"A", "B", "C"}, dsLeft);
  ASSERT_TRUE(down->GetControl()->IsRealVertical());
  TgxBarNavigationController* c = NavigationController();
  // Selects link From, sends Tab and returns the index of the link selected afterwards, or -1 for
  // none. Each call sets its own starting point, so the checks do not depend on one another.
  auto tab = [&](TgxBar* Bar, Integer From, TShiftState Shift) {
    c->ChangeSelection(false, TBarsFixture::Object(Bar, From));
    c->ProcessKey(VK_TAB, Shift);
    TgxBarItemControl* selected = Bar->GetControl()->GetSelectedControl();
    return selected != nullptr ? selected->GetItemLink()->GetIndex() : -1;
  };
  EXPECT_EQ(tab(across, 1, TShiftState{}), 2);
  // Shift+Tab from the first link wraps round to the last, index 2.
  EXPECT_EQ(tab(across, 0, TShiftState{ssShift}), 2);
  // In a really vertical toolbar the direction is reversed: from link 1, Tab goes to 0 and
  // Shift+Tab goes to 2.
  EXPECT_EQ(tab(down, 1, TShiftState{}), 0);
  EXPECT_EQ(tab(down, 1, TShiftState{ssShift}), 2);
}

TEST(BarAccessibility, ReallyVerticalToolbarTurnsRightIntoTheControlsDown) {
  TBarsFixture f;
  TgxBar* down = f.AddBar("Down", {"A", "B"}, dsLeft);
  // The control accepts Down only with this flag. It makes the toolbar offer the translated key to
  // the control instead of moving the selection.
  static_cast<TNavItem*>(down->GetItemLinks()->GetLink(0)->GetItem())->TakesDownKey = true;
  TgxBarNavigationController* c = NavigationController();
  c->ChangeSelection(false, TBarsFixture::Object(down, 0));
  ASSERT_EQ(down->GetControl()->GetSelectedControl(), TBarsFixture::Control(down, 0));
  Word key = VK_RIGHT;
  EXPECT_TRUE(TBarsFixture::Object(down, 0)->TryNavigationKey(key));
  // The translation stays inside the call: the caller's variable still holds Right, while the
  // control below has recorded a single Down.
  EXPECT_EQ(key, VK_RIGHT);
  auto* control = static_cast<TNavItemControl*>(TBarsFixture::Control(down, 0));
  EXPECT_EQ(control->KeysDown, (std::vector<Word>{VK_DOWN}));
}

TEST(BarAccessibility, AnEditingItemKeepsTheArrows) {
  TBarsFixture f;
  TgxBar* bar = f.AddBar("Tools", {"A", "B"});
  TgxBarAccessibilityHelper* toolbar = TBarsFixture::Object(bar);
  NavigationController()->ChangeSelection(false, TBarsFixture::Object(bar, 0));
  EXPECT_TRUE(toolbar->WantsNavigationKey(VK_RIGHT));
  // The same object is asked again with no rebuild between. Once the item holds the focus in an
  // inner window, Right belongs to its text and navigation must leave it alone.
  static_cast<TNavItem*>(bar->GetItemLinks()->GetLink(0)->GetItem())->Editing = true;
  EXPECT_FALSE(toolbar->WantsNavigationKey(VK_RIGHT));
}

TEST(BarAccessibility, TheMarkOpensOnEnterOrSpace) {
  for (Word key : {Word(VK_RETURN), Word(VK_SPACE)}) {
    // A new fixture for each key, since the first key leaves the mark opened and would spoil the
    // second run.
    TBarsFixture f;
    f.Manager->SetStyle(bmsEnhanced);  // the standard look shows a mark only when links were cut off
    TgxBar* bar = f.AddBar("Tools", {"A"});
    bar->SetAllowQuickCustomizing(true);
    Pump();
    TgxBarControl* window = bar->GetControl();
    ASSERT_TRUE(window->HasMark());
    TgxBarAccessibilityHelper* mark = QueryMarkAccessibilityHelper(window);
    EXPECT_EQ(mark->GetBarParent(), TBarsFixture::Object(bar));
    // The relation is one-sided: the mark names the toolbar as its parent, but the toolbar does
    // not list it among its children, so its index is -1.
    EXPECT_EQ(TBarsFixture::Object(bar)->GetChildHelperIndex(mark), -1);
    EXPECT_TRUE(mark->TreatsAsNavigationKey(key));
    // TryNavigationKey takes the key by reference and may change it, so it gets a copy.
    Word k = key;
    EXPECT_TRUE(mark->TryNavigationKey(k));
    EXPECT_EQ(window->GetMarkState(), 2);
    EXPECT_FALSE(mark->IsCurrentSelection());
  }
}

// ---------------------------------------------------------------- key tips of items

// The toolbar is the root whose helper answers the test manager.
struct TKeyTipBars : TBarsFixture {
  // Maker holds the address of Tips and is therefore declared after it, so that it is destroyed
  // first.
  TTestKeyTipManager Tips;
  TKeyTipRootMaker Maker{&Tips};
  // Runs before Tips is destroyed. The base destructor makes the same two calls, but only after
  // the members here are gone, so key tips still showing at that point would refer to a dead
  // manager.
  ~TKeyTipBars() {
    TMenuCloser::CloseOpenMenus();
    NavigationController()->LeaveKeyboardMode();
  }
};

TEST(BarAccessibility, APlainButtonIsClickedWithUnclickHeldFalse) {
  TKeyTipBars f;
  TgxBar* bar = f.AddBar("Tools", {});
  TgxBarButton* button = f.AddButton(bar, "&Go");
  // The handler records the property while the click runs. It must read false there and be true
  // again afterwards, so the key tip's click only suspends the setting.
  button->SetUnclickAfterDoing(true);
  std::vector<bool> during;
  button->OnClick = [&](TObject*) { during.push_back(button->GetUnclickAfterDoing()); };
  Pump();
  TgxBarNavigationController* c = NavigationController();
  c->ShowKeyTips(TBarsFixture::Object(bar), String());
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"G"}));
  // The tip is the single letter G, so one key completes it, clicks the button and ends both key
  // tips and navigation mode.
  c->ProcessKey('G', TShiftState{});
  EXPECT_EQ(during, (std::vector<bool>{false}));
  EXPECT_TRUE(button->GetUnclickAfterDoing());
  EXPECT_FALSE(c->HasKeyTipContainer());
  EXPECT_FALSE(c->GetNavigationMode());
}

TEST(BarAccessibility, ASubItemOpensItsMenuAndShowsItsKeyTips) {
  TKeyTipBars f;
  TMenuCloser closer(MenuWatchdogMs);
  TgxBar* bar = f.AddBar("Tools", {});
  TgxBarSubItem* file = new TgxBarSubItem(f.Form);
  file->SetCaption("&File");
  bar->GetItemLinks()->AddItem(file);
  for (const char* caption : {"&New", "&Open"}) {
    auto* b = new TgxBarButton(f.Form);
    b->SetCaption(caption);
    file->GetItemLinks()->AddItem(b);
  }
  Pump();
  TgxBarNavigationController* c = NavigationController();
  c->ShowKeyTips(TBarsFixture::Object(bar), String());
  c->ProcessKey('F', TShiftState{});
  // Pending messages run before the menu window is looked up.
  Pump();
  auto* menu = dynamic_cast<TgxBarSubMenuControl*>(file->GetItemLinks()->GetBarControl());
  ASSERT_NE(menu, nullptr);
  // Opening the menu moves the key tips down one level: the menu's object becomes the active
  // container and the tips change from F to N and O.
  EXPECT_EQ(c->GetActiveContainer(), QueryAccessibilityHelper(menu));
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"N", "O"}));
  // Escape closes the menu and goes back to the toolbar's key tips.
  c->ProcessKey(VK_ESCAPE, TShiftState{});
  Pump();
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F"}));
}

}  // namespace

// ---------------------------------------------------------------- menus

namespace {

// A main menu with File (New, Save, Recent > one) and Edit (Cut).
struct TMainMenuBars : TBarsFixture {
  TgxBar* Bar;
  TgxBarSubItem* File;
  TgxBarSubItem* Edit;
  TgxBarSubItem* Recent;
  TMenuCloser Closer{MenuWatchdogMs};

  // Builds the menus before the bar is shown. The tests rely on the link order: in File, New is 0,
  // Save is 1 and Recent is 2; in the bar, File is 0 and Edit is 1.
  explicit TMainMenuBars(TgxBarDockingStyle Style = dsTop) {
    File = SubItem("&File");
    AddTo(File, "&New");
    AddTo(File, "&Save");
    Recent = SubItem("&Recent");
    File->GetItemLinks()->AddItem(Recent);
    AddTo(Recent, "one");
    Edit = SubItem("&Edit");
    AddTo(Edit, "Cu&t");
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Menu");
    Bar->GetItemLinks()->AddItem(File);
    Bar->GetItemLinks()->AddItem(Edit);
    Bar->SetDockingStyle(Style);
    Bar->SetVisible(true);
    Pump();
  }
  TgxBarSubItem* SubItem(const String& Caption) {
    auto* s = new TgxBarSubItem(Form);
    s->SetCaption(Caption);
    return s;
  }
  void AddTo(TgxBarSubItem* Parent, const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    Parent->GetItemLinks()->AddItem(b);
  }
  // Returns nil while the sub-item has no menu window, which the tests use as the sign that a menu
  // is closed.
  static TgxBarSubMenuControl* MenuOf(TgxBarSubItem* S) {
    return dynamic_cast<TgxBarSubMenuControl*>(S->GetItemLinks()->GetBarControl());
  }
  // Opens a sub-item's menu from the keyboard in the bar that shows it.
  static TgxBarSubMenuControl* Open(TCustomgxBarControl* In, TgxBarItemControl* Control, TgxBarSubItem* S) {
    // The control is selected and the bar marked pressed before the click. The result is looked up
    // after pumping and is nil when no menu opened, so callers check it first.
    In->SetSelectedItemControl(Control);
    In->SetPressed(true);
    Control->ClickPart(false, false);
    Pump();
    return MenuOf(S);
  }
  TgxBarSubMenuControl* OpenFile() {
    // Enters the bar at File first, so that the menu opens as it would from the keyboard, with its
    // first link selected.
    Bar->GetControl()->EnterBar(Control(Bar, 0));
    return Open(Bar->GetControl(), Control(Bar, 0), File);
  }
  // K is a copy: a key the object rewrites is lost here, and only whether it was handled comes
  // back.
  static bool Key(TgxBarSubMenuControl* Menu, Word K) {
    return QueryAccessibilityHelper(Menu)->TryNavigationKey(K);
  }
  // Gives the caption with its ampersand. A missing bar or selection gives an empty string, so a
  // comparison fails instead of crashing.
  static String SelectedCaption(TCustomgxBarControl* B) {
    TgxBarItemControl* c = B != nullptr ? B->GetSelectedControl() : nullptr;
    return c != nullptr ? c->GetItemLink()->GetItem()->GetCaption() : String();
  }
};

TEST(BarMenuNavigation, TabMovesDownAndShiftTabUp) {
  TMainMenuBars f;
  TgxBarSubMenuControl* file = f.OpenFile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(TMainMenuBars::SelectedCaption(file), "&New");
  EXPECT_TRUE(TMainMenuBars::Key(file, VK_TAB));
  EXPECT_EQ(TMainMenuBars::SelectedCaption(file), "&Save");
  {
    // TryNavigationKey has no shift parameter, so Shift is held down for the length of this block.
    // The block ends before the next key, which must arrive without it.
    TKeysHeld shift{VK_SHIFT};
    EXPECT_TRUE(TMainMenuBars::Key(file, VK_TAB));
  }
  EXPECT_EQ(TMainMenuBars::SelectedCaption(file), "&New");
  // Up from the first link wraps round to the last one, Recent.
  EXPECT_TRUE(TMainMenuBars::Key(file, VK_UP));
  EXPECT_EQ(TMainMenuBars::SelectedCaption(file), "&Recent");
}

TEST(BarMenuNavigation, LeftClosesANestedMenu) {
  TMainMenuBars f;
  TgxBarSubMenuControl* file = f.OpenFile();
  ASSERT_NE(file, nullptr);
  // Link 2 of File is Recent. Its control lives in the open File menu, so it can only be fetched
  // once that menu is shown.
  auto* recent = f.Recent->GetItemLinks()->GetCount() > 0 ? f.File->GetItemLinks()->GetLink(2)->GetControl() : nullptr;
  TgxBarSubMenuControl* nested = TMainMenuBars::Open(file, recent, f.Recent);
  ASSERT_NE(nested, nullptr);
  TMainMenuBars::Key(nested, VK_LEFT);
  Pump();
  // Left closes one level only: the nested menu is gone while File stays open.
  EXPECT_EQ(TMainMenuBars::MenuOf(f.Recent), nullptr);
  EXPECT_NE(TMainMenuBars::MenuOf(f.File), nullptr);
}

TEST(BarMenuNavigation, LeftInATopLevelMenuOfAHorizontalMainMenuMovesToThePreviousItem) {
  TMainMenuBars f;
  TgxBarSubMenuControl* file = f.OpenFile();
  ASSERT_NE(file, nullptr);
  TMainMenuBars::Key(file, VK_LEFT);
  Pump();
  // File is the first of two items, so moving to the previous one wraps round to Edit.
  EXPECT_EQ(TMainMenuBars::SelectedCaption(f.Bar->GetControl()), "&Edit");
}

TEST(BarMenuNavigation, LeftInAVerticalMainMenuClosesTheMenu) {
  // Docked left, the bar is vertical, and Left closes the menu instead of moving to the
  // neighbouring item.
  TMainMenuBars f(dsLeft);
  ASSERT_TRUE(f.Bar->GetControl()->IsRealVertical());
  TgxBarSubMenuControl* file = f.OpenFile();
  ASSERT_NE(file, nullptr);
  TMainMenuBars::Key(file, VK_LEFT);
  Pump();
  EXPECT_EQ(TMainMenuBars::MenuOf(f.File), nullptr);
}

}  // namespace

namespace {

TEST(BarNavigationKeys, F10IsAMenuKeyOnlyWithUseF10ForMenu) {
  TBarsFixture f;
  // Each row gives the setting, the key with its shift state, and whether that counts as a menu
  // key. F10 needs the setting and no Shift; Alt counts alone but not together with Ctrl.
  struct Case {
    bool UseF10;
    Word Key;
    TShiftState Shift;
    bool Menu;
  } cases[] = {
      {true, VK_F10, {}, true},         {false, VK_F10, {}, false},        {true, VK_F10, {ssShift}, false},
      {true, VK_MENU, {ssAlt}, true},   {true, VK_MENU, {ssAlt, ssCtrl}, false},
  };
  for (const Case& c : cases) {
    f.Manager->UseF10ForMenu = c.UseF10;
    EXPECT_EQ(IsMenuKeyPress(f.Manager, c.Key, c.Shift), c.Menu) << c.Key << " " << c.UseF10;
  }
  // F10 released alone enters navigation at the main menu's default object.
  TgxBar* menu = f.AddBar("Menu", {"File", "Edit"});
  f.Manager->UseF10ForMenu = false;
  TgxBarAccessibilityHelper* root = TBarsFixture::Object(menu);
  // The refused release comes first and must leave navigation mode off, so the mode seen after the
  // second call can only come from that call.
  EXPECT_FALSE(NavigationMenuKeyUp(f.Manager, root, VK_F10, TShiftState{}));
  EXPECT_FALSE(NavigationController()->GetNavigationMode());
  f.Manager->UseF10ForMenu = true;
  EXPECT_TRUE(NavigationMenuKeyUp(f.Manager, root, VK_F10, TShiftState{}));
  EXPECT_TRUE(NavigationController()->GetNavigationMode());
  EXPECT_TRUE(menu->GetControl()->GetActive());
}

TEST(BarNavigationKeys, TabInTheExtraPaneGoesOnAsAnArrow) {
  TBarsFixture f;
  TgxBar* bar = f.AddBar("Pane", {"a", "b"});
  // The object is made directly over an ordinary toolbar's window, without the usual query, so the
  // test needs no real extra pane.
  TgxBarHelperRef pane(new TgxBarExtraPaneControlAccessibilityHelper(bar->GetControl()));
  Word key = VK_TAB;
  // False together with a changed key means the caller carries on with the new key: Tab becomes
  // Down, and Shift+Tab becomes Up.
  EXPECT_FALSE(pane->TryNavigationKey(key));
  EXPECT_EQ(key, VK_DOWN);
  {
    TKeysHeld shift{VK_SHIFT};
    key = VK_TAB;
    EXPECT_FALSE(pane->TryNavigationKey(key));
    EXPECT_EQ(key, VK_UP);
  }
  TgxBarKeyTipList tips;
  pane->CollectKeyTipsData(tips);
  EXPECT_TRUE(tips.empty());
  // The test made this object itself, so it also tells it that its owner is gone, before the
  // reference and then the fixture are destroyed.
  pane->NotifyOwnerDestroyed();
}

}  // namespace

namespace {

// A menu with the expand button of a shortened menu; expanding is recorded.
class TMarkedMenu : public TgxBarSubMenuControl {
  RTL_CLASS(TMarkedMenu, TgxBarSubMenuControl)

 public:
  using TgxBarSubMenuControl::TgxBarSubMenuControl;
  bool HasMark() override { return true; }
  // Does not call the base class, so the menu never really expands: its links stay the same and a
  // second Down finds the mark still there.
  void SetMarkState(Byte State) override { States.push_back(State); }
  std::vector<Byte> States;
};

TEST(BarMenuNavigation, DownOnTheLastLinkOfAShortenedMenuExpandsAndMovesOn) {
  TBarsFixture f;
  TMenuCloser closer(MenuWatchdogMs);
  TgxBarItemLinks links(f.Manager);
  for (const char* caption : {"&One", "&Two", "T&hree"}) {
    auto* b = new TgxBarButton(f.Form);
    b->SetCaption(caption);
    links.AddItem(b);
  }
  auto* menu = new TMarkedMenu(f.Manager);
  // The menu shows a list that is local to this test, so it must be closed before the list goes
  // out of scope.
  menu->AssignItemLinks(&links);
  menu->SetLeft(300);
  menu->SetTop(300);
  menu->ShowMenu();
  Pump();
  ASSERT_TRUE(menu->HandleAllocated());
  TgxBarAccessibilityHelper* object = QueryAccessibilityHelper(menu);
  menu->SetSelectedItemControl(links.GetLink(2)->GetControl());
  {
    // With Ctrl held, Down on the last link only expands: state 2 is recorded once and the
    // selection stays on link 2.
    TKeysHeld ctrl{VK_CONTROL};
    Word key = VK_DOWN;
    EXPECT_TRUE(object->TryNavigationKey(key));
  }
  EXPECT_EQ(menu->States, (std::vector<Byte>{2}));
  EXPECT_EQ(menu->GetSelectedLink(), links.GetLink(2));
  Word key = VK_DOWN;
  // Without Ctrl the same key expands and also moves on, so a second 2 is recorded and link 2 is
  // no longer selected.
  EXPECT_TRUE(object->TryNavigationKey(key));
  EXPECT_EQ(menu->States, (std::vector<Byte>{2, 2}));
  EXPECT_NE(menu->GetSelectedLink(), links.GetLink(2));
  menu->Close();
  Pump();
}

TEST(BarAccessibility, AWindowItemsKeyTipPutsItIntoEditing) {
  TKeyTipBars f;
  TgxBar* bar = f.AddBar("Tools", {"Find"});
  auto* item = static_cast<TNavItem*>(bar->GetItemLinks()->GetLink(0)->GetItem());
  // Set before the item's object is first asked for, so that the object is of the window item's
  // kind, as checked below.
  item->Editing = true;
  item->SetKeyTip("F");
  auto* object = TBarsFixture::Object(bar, 0);
  ASSERT_NE(dynamic_cast<TgxBarWinControlAccessibilityHelper*>(object), nullptr);
  NavigationController()->ShowKeyTips(TBarsFixture::Object(bar), String());
  EXPECT_EQ(f.Tips.Shown(), (std::vector<String>{"F"}));
  NavigationController()->ProcessKey('F', TShiftState{});
  auto* control = static_cast<TTestItemControl*>(TBarsFixture::Control(bar, 0));
  EXPECT_EQ(control->Clicks, 1);
  // The item is clicked once and key tips end, but the selection stays on the control, ready for
  // editing.
  EXPECT_EQ(bar->GetControl()->GetSelectedControl(), control);
  EXPECT_FALSE(NavigationController()->HasKeyTipContainer());
}

}  // namespace
