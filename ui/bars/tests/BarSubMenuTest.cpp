/*
 * Checks the menu window itself and the popup menu component that opens it. The shared fixture
 * makes a form, a manager and a popup menu of test items; Open shows the menu without entering its
 * message loop, and OpenChild adds a nested menu by hand. Placement is tested on a menu without a
 * window against an invented monitor. Services such as sounds, fading and context popups are
 * replaced by recorders where a test needs to see the calls. Because a menu frees its window when
 * it closes, tests ask IsBarControlAlive before using an old pointer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarDesignController.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "Application.h"
#include "Forms.h"
#include "TestSeams.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/InputServicesStandIn.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

// A form, its manager and a popup menu of test items.
struct TMenuFixture {
  // The registry gives the item controls.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBarPopupMenu* Menu;
  // Plain pointers in the order of creation. The items are created on the form and are not freed
  // through this list.
  std::vector<TTestBarItem*> Items;

  // The form is shown before any menu is opened, since the menu window takes the form's window as
  // its owner.
  explicit TMenuFixture(Integer Count = 3) {
    Form->SetBounds(100, 100, 400, 300);
    Manager = new TgxBarManager(Form);
    Menu = new TgxBarPopupMenu(Form);
    for (Integer i = 0; i < Count; ++i) AddItem(Menu->GetItemLinks());
    Form->Show();
    Pump();
  }
  ~TMenuFixture() {
    TMenuCloser::CloseOpenMenus();
    // The child links were built on the manager. Left to the member's own destruction they would
    // go after the form and its manager, so they are dropped here first.
    ChildLinks.reset();
    FreeObject(Form);
  }
  TTestBarItem* AddItem(TgxBarItemLinks* Links, Integer Height = 20) {
    auto* item = new TTestBarItem(Form);
    item->Height = Height;
    Items.push_back(item);
    Links->AddItem(item);
    return item;
  }
  // A child menu of one test item, opened from the root's item Index as a
  // sub-item control would.
  TgxBarSubMenuControl* OpenChild(TgxBarSubMenuControl* Root, Integer Index) {
    // One child at a time: a second call replaces the collection that the earlier child was
    // showing.
    ChildLinks = std::make_unique<TgxBarItemLinks>(Manager);
    AddItem(ChildLinks.get());
    auto* child = new TgxBarSubMenuControl(Manager);
    child->AssignItemLinks(ChildLinks.get());
    // Gives the root menu a chance to lay out its items before the control of one of them is asked
    // for.
    Pump();
    TgxBarItemControl* opener = Menu->GetItemLinks()->GetLink(Index)->GetControl();
    Root->SetSelectedItemControl(opener);
    child->SetSubItemControl(opener);
    child->SetParentBar(Root);
    // A width with no height marks the child as a nested menu, which is placed beside its item and
    // not below it.
    child->SetOwnerWidth(40);
    child->ShowMenu();
    return child;
  }
  std::unique_ptr<TgxBarItemLinks> ChildLinks;
  // Opens without the menu's own loop.
  TgxBarSubMenuControl* Open(Integer X = 150, Integer Y = 150) {
    // Null from BarControl means that no menu came up.
    Menu->PopupEx(X, Y, nullptr, false, nullptr, true, 0, 0);
    return Menu->BarControl();
  }
};

// A menu window on a link collection, placed by hand (no window).
struct TPlacedMenu {
  // Comes before Menu, which needs its manager, and has no items because placement looks at sizes
  // alone.
  TMenuFixture Fixture{0};
  TgxBarSubMenuControl* Menu = new TgxBarSubMenuControl(Fixture.Manager);
  ~TPlacedMenu() {
    // The menu may have been freed already, so it is checked first. The fixture is destroyed after
    // this body, while the real monitors are back in force.
    if (IsBarControlAlive(Menu)) FreeObject(Menu);
    ForceMonitors(std::nullopt);
  }
};

}  // namespace

TEST(BarSubMenu, TheWindowItsClassAndItsSound) {
  std::vector<String> sounds;
  SetPlaySoundHook([&](const String& Name, DWORD) { sounds.push_back(Name); });
  // Set up before the fixture, so the hook stays in place until the fixture has closed its menus,
  // and is removed while the list it writes to still exists.
  TScopeExit unhook([] { SetPlaySoundHook(nullptr); });
  TMenuFixture f;
  TgxBarSubMenuControl* menu = f.Open();
  ASSERT_NE(menu, nullptr);
  HWND wnd = menu->GetHandle();
  EXPECT_TRUE(IsWindowVisible(wnd));
  // The visible bit is masked out, as the window is shown by now; the remaining style must match
  // exactly.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) & ~WS_VISIBLE, 0x86000000u);
  EXPECT_TRUE(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetClassLongA(wnd, GCL_STYLE), 2091u);
  EXPECT_EQ(SendMessageA(wnd, WM_GETDLGCODE, 0, 0), 7);
  EXPECT_EQ(GetWindow(wnd, GW_OWNER), f.Form->GetHandle());
  // Opening plays one sound, not one for each item or repaint.
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0], "MenuPopup");
  EXPECT_EQ(menu->GetBarKind(), 2);
  EXPECT_EQ(menu->GetOrientationKind(), 1);
  // Three 20-pixel items in a column inside the frame.
  Pump();
  EXPECT_EQ(menu->GetViewInfo()->ItemViewInfoCount(), 3);
  // Neighbouring items start 20 pixels apart, the height AddItem gives them by default, so there
  // is no gap between them.
  EXPECT_EQ(f.Menu->GetItemLinks()->GetLink(1)->GetItemRect().Top -
                f.Menu->GetItemLinks()->GetLink(0)->GetItemRect().Top,
            20);
  EXPECT_TRUE(f.Menu->IsMenuVisible());
}

TEST(BarSubMenu, MenuAnimationsAreDrawnAndFadeBlendsWithoutAThread) {
  struct TCase {
    Integer Random;
    TgxBarMenuAnimations Expected;
  };
  // The values sit on both sides of each border: up to 32 unfolds, 33 to 65 slides and 66 fades.
  for (const TCase& c : {TCase{32, maUnfold}, TCase{33, maSlide}, TCase{65, maSlide}, TCase{66, maFade}}) {
    SCOPED_TRACE(c.Random);
    struct TAnimationStandIn : TBarServicesStandIn {
      Integer Random = 0;
      std::vector<std::pair<DWORD, DWORD>> Animated;
      Integer MenuAnimationRandom() override { return Random; }
      // Answers yes whatever the system says, so the fade case does not depend on the machine.
      bool CanFadeMenuWindows() override { return true; }
      // Nothing shown: the window must still end visible.
      void FadeMenuWindow(HWND, DWORD Time, DWORD Flags) override { Animated.emplace_back(Time, Flags); }
    } services;
    services.Random = c.Random;
    std::vector<std::pair<DWORD, DWORD>>& animated = services.Animated;
    TMenuFixture f;
    // The random setting is replaced by a drawn animation when the menu opens, and the menu
    // reports the drawn one.
    f.Manager->SetMenuAnimations(maRandom);
    TgxBarSubMenuControl* menu = f.Open();
    EXPECT_EQ(menu->GetMenuAnimation(), c.Expected);
    EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));
    // A fade goes through the services in a single call and switches the menu's own animation off.
    // The other two never reach the services and leave it on.
    if (c.Expected == maFade) {
      ASSERT_EQ(animated.size(), 1u);
      EXPECT_EQ(animated[0], (std::pair<DWORD, DWORD>{150, 0x80000}));
      EXPECT_FALSE(menu->GetShowAnimation());
    } else {
      EXPECT_TRUE(animated.empty());
      EXPECT_TRUE(menu->GetShowAnimation());
    }
  }
}

TEST(BarSubMenu, ControlSizeFollowsTheItemOptions) {
  TMenuFixture f;
  TgxBarSubMenuControl* menu = f.Open();
  const Integer text = menu->GetTextSize();
  ASSERT_GT(text, 0);
  EXPECT_EQ(menu->GetControlSize(nullptr), text);
  f.Menu->GetItemLinks()->ItemOptions.Set(ioSize, 1);
  EXPECT_EQ(menu->GetControlSize(nullptr), text * 2);
  f.Menu->GetItemLinks()->ItemOptions.Set(ioShowDescriptions, 1);
  // Both options are on by now. The product is formed before the halving, so a text size of 15
  // gives 30 with large items and 75 / 2 = 37 with descriptions.
  EXPECT_EQ(menu->GetControlSize(nullptr), text * 5 / 2);
}

TEST(BarSubMenu, PlaceMenu) {
  // One 1000 x 800 work area at the origin; menus of 200 x 300.
  struct TCase {
    const char* Name;
    TPoint At;
    Integer OwnerWidth, OwnerHeight;
    TRect Expected;
    bool FlippedX, FlippedY;
  };
  // The owner sizes choose the rule. With both zero, x 900 leaves no room for 200 pixels, so the
  // menu ends at 900. A width of 150 puts the item at 750 to 900, and the menu ends at 750. With a
  // width of 700 at x 850, both sides have 150 pixels; left is not better, so the menu is moved to
  // 800 and does not count as flipped.
  const TCase cases[] = {
      {"point fits", {100, 100}, 0, 0, {100, 100, 300, 400}, false, false},
      {"point near the right edge opens left of it", {900, 100}, 0, 0, {700, 100, 900, 400}, true, false},
      {"point near the bottom opens above it", {100, 700}, 0, 0, {100, 400, 300, 700}, false, true},
      {"point menu wider than the room on both sides", {150, 100}, 0, 0, {150, 100, 350, 400}, false, false},
      {"sub-menu with more room on the left opens left", {900, 100}, 150, 0, {550, 100, 750, 400}, true, false},
      {"sub-menu with less room on the left is pushed in", {850, 100}, 700, 0, {800, 100, 1000, 400}, false, false},
      {"sub-menu low on the screen moves up", {300, 700}, 150, 0, {300, 500, 500, 800}, false, false},
      {"toolbar menu near the right edge is pushed in", {900, 100}, 0, 20, {800, 100, 1000, 400}, false, false},
      {"toolbar menu with more room above opens above", {100, 700}, 0, 20, {100, 380, 300, 680}, false, true},
      {"toolbar menu with less room above gets the room below", {100, 300}, 0, 200, {100, 300, 300, 800}, false,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Made anew for each case. Its destructor also lifts the forced monitors, so no case sees the
    // screen of another.
    TPlacedMenu p;
    ForceMonitors(std::vector<TFakeMonitor>{{TRect{0, 0, 1000, 800}, true}});
    // A tall request for the last case: taller than the room below.
    const TSize size{200, c.OwnerHeight == 200 ? 600 : 300};
    p.Menu->SetOwnerWidth(c.OwnerWidth);
    p.Menu->SetOwnerHeight(c.OwnerHeight);
    p.Menu->SetLeft(c.At.X);
    p.Menu->SetTop(c.At.Y);
    // Filled in by PlaceMenu. A menu that is merely pushed back onto the screen leaves both false.
    bool fx = false, fy = false;
    p.Menu->PlaceMenu(size, fx, fy);
    EXPECT_EQ(p.Menu->GetBoundsRect(), c.Expected);
    EXPECT_EQ(fx, c.FlippedX);
    EXPECT_EQ(fy, c.FlippedY);
  }
}

TEST(BarSubMenu, TheOwnersBandLiesLeftOfTheItemsAndIsPaintedLast) {
  TMenuFixture f;
  TgxBarSubMenuControl* plain = f.Open();
  // Copied now, because the menu without a band is closed before the second one opens.
  const Integer width = plain->GetWidth();
  const TRect items = plain->GetItemsRect();
  TMenuCloser::CloseOpenMenus();
  Pump();
  std::vector<TRect> painted;
  TObject* sender = nullptr;
  // The band widens the window by 24 pixels and moves the items right by the same amount; the
  // frame is unchanged.
  f.Menu->SetBarSize(24);
  f.Menu->OnPaintBar = [&](TObject* Sender, TuiCanvas* Canvas, const TRect& R) {
    sender = Sender;
    painted.push_back(R);
    FillRect(Canvas->GetDeviceContext(), AsRECT(&R), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  TgxBarSubMenuControl* menu = f.Open();
  EXPECT_EQ(menu->GetWidth(), width + 24);
  EXPECT_EQ(menu->GetItemsRect().Left, items.Left + 24);
  EXPECT_EQ(f.Menu->GetItemLinks()->GetLink(0)->GetItemRect().Left, items.Left + 24);
  // The band starts where the items used to start, is 24 wide and reaches down to the end of the
  // items.
  const TRect band{items.Left, items.Top, items.Left + 24, menu->GetItemsRect().Bottom};
  // WM_PRINTCLIENT makes the window paint its client area into a bitmap in memory, so the pixels
  // do not depend on what covers the screen.
  const auto print = [menu] {
    auto s = std::make_unique<TPaintSurface>(menu->GetClientWidth(), menu->GetClientHeight(), kSurfaceFill, pf32bit);
    SendMessageA(menu->GetHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s->DC()), PRF_CLIENT);
    return s;
  };
  // Opening the menu may have painted the band already; from here on just the print below is
  // counted.
  painted.clear();
  auto shot = print();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(sender, f.Menu);
  EXPECT_EQ(painted[0], band);
  // The handler's black survives inside the band, so nothing is drawn over it afterwards.
  EXPECT_EQ(shot->Pixel(band.Left + 3, band.Top + 3), RGB(0, 0, 0));
  // In design mode the band is a gradient from black to blue.
  f.Manager->SetDesigning(true, false);
  painted.clear();
  shot = print();
  f.Manager->SetDesigning(false, false);
  // In design mode the owner's handler is not called at all; the menu draws the band itself.
  EXPECT_TRUE(painted.empty());
  // First and last row of the band. Bottom lies just outside it, hence the - 1.
  const COLORREF top = shot->Pixel(band.Left + 3, band.Top), bottom = shot->Pixel(band.Left + 3, band.Bottom - 1);
  // The sum is zero only if red and green are zero at both ends. The limits for blue leave room
  // for a gradient drawn in steps.
  EXPECT_EQ(GetRValue(top) + GetGValue(top) + GetRValue(bottom) + GetGValue(bottom), 0);
  EXPECT_LT(GetBValue(top), 64);
  EXPECT_GT(GetBValue(bottom), 190);
}

TEST(BarSubMenu, BackgroundPictureThePopupMenusOwnFirst) {
  // Makes a tile of two pixels side by side, the smallest picture in which a shifted or unrepeated
  // tile would show.
  const auto tile = [](TColor A, TColor B) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(2);
    bitmap->SetHeight(1);
    SetPixel(bitmap->GetCanvas()->GetHandle(), 0, 0, ColorToRGB(A));
    SetPixel(bitmap->GetCanvas()->GetHandle(), 1, 0, ColorToRGB(B));
    return bitmap;
  };
  TMenuFixture f;
  // Under the items (their brush) and around them (the background), tiled
  // from the client's origin.
  const auto drawn = [](TgxBarSubMenuControl* Menu) {
    // Row 0 is drawn by DrawBackground and row 1 with the toolbar brush. Three columns of a
    // two-pixel tile read A, B, A, so the third shows the repeat, and equal rows show that both
    // start at the same origin.
    std::vector<COLORREF> pixels;
    TPaintSurface surface(4, 2, kSurfaceFill, pf32bit);
    Menu->DrawBackground(surface.DC(), TRect{0, 0, 4, 1}, false, 0, false);
    const RECT lower{0, 1, 4, 2};
    FillRect(surface.DC(), &lower, Menu->GetToolbarBrush());
    for (Integer y = 0; y < 2; ++y)
      for (Integer x = 0; x < 3; ++x) pixels.push_back(surface.Pixel(x, y));
    return pixels;
  };
  const COLORREF red = RGB(255, 0, 0), lime = RGB(0, 255, 0), blue = RGB(0, 0, 255), yellow = RGB(255, 255, 0);
  f.Manager->GetBackgrounds()->SetSubMenu(tile(clRed, clLime).get());
  EXPECT_EQ(drawn(f.Open()), (std::vector<COLORREF>{red, lime, red, red, lime, red}));
  TMenuCloser::CloseOpenMenus();
  Pump();
  // The manager's picture is still set, so the blue and yellow pixels prove that the menu's own
  // one wins.
  f.Menu->SetBackgroundBitmap(tile(clBlue, clYellow).get());
  EXPECT_EQ(drawn(f.Open()), (std::vector<COLORREF>{blue, yellow, blue, blue, yellow, blue}));
}

TEST(BarSubMenu, CustomizingAcceleratorsAndHintsRefinements) {
  TMenuFixture f;
  // Which menus may be customized, by the owner of their links.
  auto* editorMade = new TgxBarSubItem(f.Form);
  editorMade->CreatedByItemEditor = true;
  auto* closed = new TgxBarSubItem(f.Form);
  closed->AllowCustomizing = false;
  auto* open = new TgxBarSubItem(f.Form);
  TgxBarItemLinks loose(f.Manager);
  struct TCase {
    TgxBarItemLinks* Links;
    bool Customizing, CanCustomize;
  };
  f.Manager->SetCustomizing(true);
  // The two answers are independent. Links made by the item editor can be customized but do not
  // report customizing, a sub-item that forbids it reports the reverse, and links without an owner
  // count like the forbidding one.
  for (const TCase& c : {TCase{editorMade->GetItemLinks(), false, true}, TCase{closed->GetItemLinks(), true, false},
                         TCase{open->GetItemLinks(), true, true}, TCase{f.Menu->GetItemLinks(), true, true},
                         TCase{&loose, true, false}}) {
    auto* menu = new TgxBarSubMenuControl(f.Manager);
    menu->AssignItemLinks(c.Links);
    EXPECT_EQ(menu->IsCustomizing(), c.Customizing);
    EXPECT_EQ(menu->CanCustomizeLinks(), c.CanCustomize);
    // Freed before the next case; the link collection stays with its owner.
    FreeObject(menu);
  }
  f.Manager->SetCustomizing(false);
  Pump();  // the customization form's closing moves the activation first

  // The manager remembers the outermost menu of a chain that showed its
  // accelerators, until that menu goes.
  TgxBarSubMenuControl* root = f.Open();
  EXPECT_EQ(f.Manager->LastAcceleratorsMenu, root);
  // Opening a nested menu must not replace the remembered root.
  ASSERT_NE(f.OpenChild(root, 0), nullptr);
  EXPECT_EQ(f.Manager->LastAcceleratorsMenu, root);
  TMenuCloser::CloseOpenMenus();
  Pump();
  EXPECT_EQ(f.Manager->LastAcceleratorsMenu, nullptr);
}

TEST(BarSubMenu, ContextPopupForTheClickedLinkAtRunTimeAndForTheParentsSelectionWhenEmpty) {
  TMenuFixture f;
  using TPopup = std::pair<TCustomgxBarControl*, TgxBarItemLink*>;
  // Records the request instead of showing a popup. It is constructed on the fixture's manager and
  // destroyed before the fixture.
  struct TPopups : TInputServicesStandIn {
    using TInputServicesStandIn::TInputServicesStandIn;
    void ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) override { Shown.emplace_back(Menu, Link); }
    std::vector<TPopup> Shown;
  } watch(f.Manager);
  const auto& popups = watch.Shown;
  TgxBarSubMenuControl* menu = f.Open();
  TgxBarItemLink* second = f.Menu->GetItemLinks()->GetLink(1);
  // At run time no design selection is needed.
  menu->ShowContextPopup(second->GetControl());
  // An empty menu asks for the item selected in its parent.
  TgxBarItemLinks none(f.Manager);
  auto* empty = new TgxBarSubMenuControl(f.Manager);
  empty->AssignItemLinks(&none);
  empty->SetParentBar(menu);
  // Selects the third item, so the empty menu has something to fall back on in its parent.
  menu->SetSelectedItemControl(f.Menu->GetItemLinks()->GetLink(2)->GetControl());
  empty->ShowContextPopup(nullptr);
  FreeObject(empty);
  // In the second entry the menu named is the empty one itself, although the link comes from its
  // parent.
  EXPECT_EQ(popups, (std::vector<TPopup>{{menu, second}, {empty, f.Menu->GetItemLinks()->GetLink(2)}}));
}

TEST(BarSubMenu, AnEmptyMenuIsAHundredPixelsWide) {
  TMenuFixture f(0);
  TgxBarSubMenuControl* menu = f.Open();
  const TRect border = menu->GetBorderRect(true);
  const TRect content = menu->GetContentOffsets();
  // The 100 pixels are for the content alone; the border and the content offsets on both sides are
  // added to them.
  EXPECT_EQ(menu->CalcSize().cx, 100 + border.Left + border.Right + content.Left + content.Right);
  EXPECT_EQ(menu->GetWidth(), menu->CalcSize().cx);
}

TEST(BarSubMenu, EscapeInAChildClosesOnlyTheChild) {
  TMenuFixture f;
  TgxBarSubMenuControl* root = f.Open();
  TgxBarSubMenuControl* child = f.OpenChild(root, 1);
  // OpenChild has selected the opener in the root. It is remembered to show that closing the child
  // does not change the selection.
  TgxBarItemControl* opener = root->GetSelectedControl();
  ASSERT_TRUE(IsWindowVisible(child->GetHandle()));
  EXPECT_EQ(TopActiveBarControl(), child);

  child->HandleKeyChar(VK_ESCAPE);
  // Asks by pointer value whether the control is still registered; the child itself must not be
  // used after this key.
  EXPECT_FALSE(IsBarControlAlive(child));
  ASSERT_TRUE(IsBarControlAlive(root));
  EXPECT_EQ(root->GetChildBar(), nullptr);
  EXPECT_EQ(root->GetSelectedControl(), opener);
  EXPECT_TRUE(f.Menu->IsMenuVisible());
  // One menu of the chain is still open, so the global answer stays true until the root goes too.
  EXPECT_TRUE(AnyPopupMenuShown());

  // Escape in the root menu closes it.
  root->HandleKeyChar(VK_ESCAPE);
  EXPECT_FALSE(IsBarControlAlive(root));
  EXPECT_FALSE(f.Menu->IsMenuVisible());
  EXPECT_FALSE(AnyPopupMenuShown());
  EXPECT_EQ(f.Menu->BarControl(), nullptr);
}

// Left closes a menu that has a parent and does nothing in one that has none.
TEST(BarSubMenu, LeftClosesANestedMenuAndARootMenuClosesWhenItLosesTheFocus) {
  TMenuFixture f;
  TgxBarSubMenuControl* root = f.Open();
  TgxBarSubMenuControl* child = f.OpenChild(root, 0);
  // Left in the root (no parent) does nothing; in the child it closes it.
  root->HandleKeyChar(VK_LEFT);
  EXPECT_TRUE(IsBarControlAlive(child));
  child->HandleKeyChar(VK_LEFT);
  EXPECT_FALSE(IsBarControlAlive(child));
  EXPECT_TRUE(IsBarControlAlive(root));

  // Sent directly, so no other window has to take the focus. The menu is gone when the call
  // returns.
  SendMessageA(root->GetHandle(), WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(IsBarControlAlive(root));
  EXPECT_FALSE(f.Menu->IsMenuVisible());
}

TEST(BarSubMenu, ARightClickActsAsALeftClickWhereTheMenuSaysSo) {
  TMenuFixture f;
  TgxBarSubMenuControl* menu = f.Open();
  std::vector<UINT> seen;
  // May be empty, in which case the replacement below calls WndProc itself.
  auto previous = menu->WindowProc;
  // The translated messages are only recorded: a real click would close the menu.
  menu->WindowProc = [&, menu](TMessage& M) {
    if (M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONUP) {
      seen.push_back(M.Msg);
      return;
    }
    if (previous)
      previous(M);
    else
      static_cast<TControl*>(menu)->WndProc(M);
  };
  // This menu was opened at a point, with no owner sizes, so the right button is turned into the
  // left one for press and release alike.
  SendMessageA(menu->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  SendMessageA(menu->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // A menu opened from a toolbar item: the right button is its own.
  menu->SetOwnerHeight(20);
  EXPECT_FALSE(menu->IsRightButtonAsLeft());
  seen.clear();
  SendMessageA(menu->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(seen.empty());
  // The replacement refers to local variables that die before the fixture does. The fixture still
  // sends messages to this menu when closing it, so the old handler must be back by then.
  menu->WindowProc = previous;
}

// ---------------------------------------------------------------- popup menus

TEST(BarPopupMenu, NeedsAManager) {
  // Just a form, as the shared fixture would create the manager that has to be absent here.
  TForm* form = NewForm<TForm>(nullptr);
  TScopeExit free([form] { FreeObject(form); });
  // A manager left over from elsewhere would make the constructor succeed, so this is settled
  // first.
  ASSERT_EQ(GetBarManagerCount(), 0);
  try {
    new TgxBarPopupMenu(form);
    FAIL() << "no exception";
  } catch (const EgxException& e) {
    EXPECT_EQ(String(e.what()), "There are no TgxBarManagers available");
  }
}

TEST(BarPopupMenu, PopupTwiceShowsOneMenu) {
  TMenuFixture f;
  TgxBarSubMenuControl* first = f.Open();
  TgxBarSubMenuControl* second = f.Open(300, 300);
  // The second call finds the menu already open and returns the same window. It does not move
  // either: the left edge stays at 150, not 300.
  EXPECT_EQ(first, second);
  Integer menus = 0;
  // Menu windows are components of the manager, so counting them there also finds one that nobody
  // points to.
  for (Integer i = 0; i < f.Manager->GetComponentCount(); ++i)
    if (dynamic_cast<TgxBarSubMenuControl*>(f.Manager->GetComponent(i)) != nullptr) ++menus;
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(first->GetLeft(), 150);
}

// Popup does not return until the menu's own loop ends. Three endings are tried in turn: the menu
// closed by the watchdog, closed from another thread, and a quit message.
TEST(BarPopupMenu, TheOwnLoop) {
  TMenuFixture f;
  HWND form = f.Form->GetHandle();
  std::vector<UINT> formMessages;
  std::thread closer;
  auto previous = f.Form->WindowProc;
  f.Form->WindowProc = [&](TMessage& M) {
    // WM_APP + 6 starts the closing thread, and WM_APP + 7 is the message that must come back to
    // the form afterwards.
    if (M.Msg == WM_COMMAND || M.Msg == WM_APP + 7) formMessages.push_back(M.Msg);
    if (M.Msg == WM_APP + 6) {
      // Another thread closes the menu while the loop waits in GetMessage,
      // then posts a message: the loop fetches it with the menu gone.
      HWND menu = f.Menu->BarControl()->GetHandle();
      // The window handle is read here and passed by value, so the thread never touches the menu
      // object. Its SendMessage waits until this thread, inside the loop, has handled the message,
      // so the post comes after the closing.
      closer = std::thread([menu, form] {
        SendMessageA(menu, WM_KILLFOCUS, 0, 0);
        PostMessageA(form, WM_APP + 7, 0, 0);
      });
    }
    if (previous)
      previous(M);
    else
      static_cast<TControl*>(f.Form)->WndProc(M);
  };
  TScopeExit restore([&] {
    // Destroying a running std::thread object ends the program, so an early exit from the test has
    // to join it. On the normal path it has been joined already, which joinable reports.
    if (closer.joinable()) closer.join();
    f.Form->WindowProc = previous;
  });

  // A command posted while the loop runs is dropped.
  f.Menu->OnPopup = [&](TObject*) { PostMessageA(form, WM_COMMAND, 1, 0); };
  {
    // Here the watchdog is what ends the loop; in the two blocks below it is a fallback against a
    // hanging test.
    TMenuCloser watchdog(30);
    f.Menu->Popup(150, 150);
  }
  EXPECT_FALSE(f.Menu->IsMenuVisible());
  // Pumped before the check, so a command that was merely left in the queue would still be caught.
  Pump();
  EXPECT_TRUE(formMessages.empty());

  // The message that ends the loop goes back to its window.
  f.Menu->OnPopup = [&](TObject*) { PostMessageA(form, WM_APP + 6, 0, 0); };
  {
    TMenuCloser watchdog(MenuWatchdogMs);
    f.Menu->Popup(150, 150);
  }
  closer.join();
  EXPECT_FALSE(f.Menu->IsMenuVisible());
  // The loop fetched the message but did not deliver it. It reaches the form in the next Pump,
  // once.
  EXPECT_TRUE(formMessages.empty());
  Pump();
  EXPECT_EQ(formMessages, (std::vector<UINT>{WM_APP + 7}));

  // A quit ends the loop and is posted again for the application.
  f.Menu->OnPopup = [&](TObject*) { PostQuitMessage(5); };
  {
    TMenuCloser watchdog(MenuWatchdogMs);
    f.Menu->Popup(150, 150);
  }
  MSG msg;
  // Taking the quit message out of the queue also keeps it from ending a later loop in the same
  // process. The exit code 5 has come through unchanged.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
}

TEST(BarPopupMenu, ShortCutsGoThroughIsShortCutOnly) {
  TMenuFixture f(0);
  auto* button = new TgxBarButton(f.Form);
  button->SetShortCut(VK_F5);
  Integer clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  f.Menu->GetItemLinks()->AddItem(button);
  // The button has this very key, yet the direct call neither accepts it nor clicks.
  EXPECT_FALSE(f.Menu->DispatchShortCut(VK_F5));
  EXPECT_EQ(clicks, 0);
  // F6 belongs to no item, so it is refused; the same message with F5 is accepted.
  MSG key{f.Form->GetHandle(), WM_KEYDOWN, VK_F6, 0, 0, {}};
  EXPECT_FALSE(f.Menu->IsShortCut(key));
  key.wParam = VK_F5;
  EXPECT_TRUE(f.Menu->IsShortCut(key));
  // Three calls have been made and just the last one clicked.
  EXPECT_EQ(clicks, 1);
}

TEST(BarPopupMenu, FontsBarSizeAndManager) {
  TMenuFixture f;
  EXPECT_FALSE(f.Menu->GetUseOwnFont());
  // Changing the font is enough to make the menu use its own. Switching that off brings back the
  // manager's size.
  f.Menu->GetFont()->SetSize(20);
  EXPECT_TRUE(f.Menu->GetUseOwnFont());
  f.Menu->SetUseOwnFont(false);
  EXPECT_FALSE(f.Menu->GetUseOwnFont());
  EXPECT_EQ(f.Menu->GetFont()->GetSize(), f.Manager->GetFont()->GetSize());

  f.Menu->SetBarSize(-3);
  EXPECT_EQ(f.Menu->GetBarSize(), 0);
  // Null does not leave the menu without a manager: it stays with the form's one.
  f.Menu->SetBarManager(nullptr);
  EXPECT_EQ(f.Menu->GetBarManager(), f.Manager);
  TForm* otherForm = NewForm<TForm>(nullptr);
  TScopeExit freeOther([otherForm] { FreeObject(otherForm); });
  TgxBarManager* other = new TgxBarManager(otherForm);
  f.Menu->SetBarManager(other);
  EXPECT_EQ(f.Menu->GetBarManager(), other);
  // The links must move along with the menu, or their items would be looked up under the old
  // manager.
  EXPECT_EQ(f.Menu->GetItemLinks()->GetManager(), other);
  // Moves the menu back before the second form, and its manager with it, is freed at the end of
  // the test.
  f.Menu->SetBarManager(f.Manager);
}

TEST(BarPopupMenu, ShowShortCutsFollowsTheParentMenuUnlessAssigned) {
  TMenuFixture f;
  TgxBarSubMenuControl* root = f.Open();
  EXPECT_TRUE(f.Menu->GetItemLinks()->ShowShortCuts());
  auto childLinks = std::make_unique<TgxBarItemLinks>(f.Manager);
  // Never shown: the parent set below is all that the option lookup needs.
  auto* child = new TgxBarSubMenuControl(f.Manager);
  child->AssignItemLinks(childLinks.get());
  child->SetParentBar(root);
  // The child's links have no value of their own yet, so switching the root off switches them off
  // too. Once assigned, their own value wins although the root is still off.
  f.Menu->GetItemLinks()->ItemOptions.Set(ioShowShortCuts, 0);
  EXPECT_FALSE(childLinks->ShowShortCuts());
  childLinks->ItemOptions.Set(ioShowShortCuts, 1);
  EXPECT_TRUE(childLinks->ShowShortCuts());
  // Goes before the links it shows, which are released at the end of the scope.
  FreeObject(child);
}

TEST(BarSubMenu, ARightClickAtRunTimeOpensTheCustomizingPopupTheMenuFills) {
  TMenuFixture f;
  // A menu of a kind that offers one entry for the link it was asked about.
  struct TFillingMenu : TgxBarSubMenuControl {
    TFillingMenu(TgxBarManager* Manager, TMenuFixture& Fixture) : TgxBarSubMenuControl(Manager), F(Fixture) {}
    // One added item makes the popup non-empty, which is what lets it be shown; the counter proves
    // that it was filled once.
    void FillCustomizingPopup(TgxBarItemLinks* Links) override {
      ++Fills;
      F.AddItem(Links);
    }
    TMenuFixture& F;
    Integer Fills = 0;
  };
  Integer shown = 0, entries = 0;
  // The links are counted while the event runs, so the result shows that filling comes before the
  // event.
  f.Manager->OnShowCustomizingPopup = [&](TgxBarManager*, TgxBarItemLinks* Links) {
    ++shown;
    entries = Links->GetCount();
  };
  auto* menu = new TFillingMenu(f.Manager, f);
  TScopeExit freeMenu([menu] { FreeObject(menu); });
  menu->AssignItemLinks(f.Menu->GetItemLinks());
  TgxBarItemLink* second = f.Menu->GetItemLinks()->GetLink(1);
  TgxBarDesignController* c = BarDesignController();
  // The design controller is shared by the whole process and holds pointers to this test's
  // objects. Declared after the menu's guard, this one runs first and clears them before the menu
  // is freed.
  TScopeExit forget([c] {
    c->SetCustomizingBarControl(nullptr);
    c->SetCustomizingLink(nullptr);
    c->SetCustomizingManager(nullptr);
  });
  // Goes straight to the manager's input services, as a right click on the second item would.
  f.Manager->GetInputServices().ShowMenuLinkPopup(menu, second);
  Pump();
  EXPECT_EQ(menu->Fills, 1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(entries, 1);
  ASSERT_TRUE(c->IsCustomizingPopupShown());
  EXPECT_EQ(c->GetCustomizingLink(), second);
  EXPECT_EQ(c->GetCustomizingBarControl(), menu);
  TMenuCloser::CloseOpenMenus();
  Pump();

  // The plain menu adds nothing: no popup.
  TgxBarSubMenuControl* plain = f.Open();
  // Reset, so that a popup for the plain menu would be noticed.
  shown = 0;
  plain->ShowContextPopup(f.Menu->GetItemLinks()->GetLink(0)->GetControl());
  Pump();
  EXPECT_EQ(shown, 0);
}
