/*
 * Checks the application menu at three levels: the plain functions that compute its width and
 * button row, the collection that mirrors buttons from their items, and real windows driven by
 * messages, mouse input and key tips. The window tests build on one fixture, which creates a form,
 * a manager, a menu owner and the item links, and whose Open() turns them into a shown menu. The
 * owner supplies the buttons and the extra pane, so a test changes the owner, the links or the
 * painter first and opens the menu afterwards. A test that sees the menu close clears the
 * fixture's pointer to it, and the fixture closes whatever is still open when it goes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gxBarApplicationMenu.h"
#include "gxBarButtons.h"
#include "gxBarManager.h"
#include "gxBarNavigation.h"
#include "gxBarStandardPainters.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

using namespace bars_test;

namespace {

// A pane width of 0 means the ratio decides: 200 * 0.5 gives a pane of 100 and a total of 300. Any
// other pane width wins over the ratio and is scaled by text size over default text size: 10 * 38
// / 19 gives 20, so the total is 220.
TEST(BarApplicationMenu, WindowWidthWithTheExtraPane) {
  struct Case {
    Integer MenuWidth, PaneWidth;
    double Ratio;
    Integer TextSize, DefaultTextSize;
    bool Customizing;
    Integer Total, Pane;
  } cases[] = {
      {0, 0, 0.5, 19, 19, false, 150, 50},    // an empty menu is 100 wide first
      {200, 0, 0.5, 19, 19, false, 300, 100},
      {200, 10, 0.5, 38, 19, false, 220, 20},  // scaled by the text size
      {200, 10, 0.5, 40, 20, false, 220, 20},  // the flat painter's default
      {200, 10, 0.5, 19, 19, true, 200, 0},    // no pane while customizing
  };
  for (const Case& c : cases) {
    // The pane starts at -1, so the 0 expected while customizing proves that the function wrote
    // its output.
    Integer pane = -1;
    EXPECT_EQ(CalcApplicationMenuWidth(c.MenuWidth, c.PaneWidth, c.Ratio, c.TextSize, c.DefaultTextSize, c.Customizing,
                                       pane),
              c.Total)
        << c.MenuWidth << " " << c.PaneWidth;
    EXPECT_EQ(pane, c.Pane);
  }
}

TEST(BarApplicationMenu, ButtonsRowRunsBelowTheItemsAndEndsFlushRight) {
  // The row's top is the items' bottom plus a gap of 4: 150 + 4 = 154. The window test checks the
  // same gap on a real menu.
  EXPECT_EQ(CalcApplicationMenuButtonsRect(TRect{10, 10, 200, 150}, TRect{5, 5, 205, 180}),
            (TRect{10, 154, 201, 179}));
  // Two buttons of 30 with a gap of 6 take 66 of the 100, so they start at 34 and the last one
  // shown ends at 100. A third would need 102, so it gets an empty rectangle, and the result still
  // has one entry per button.
  const std::vector<TRect> rects = LayoutApplicationMenuButtons(TRect{0, 0, 100, 20}, {30, 30, 30});
  EXPECT_EQ(rects, (std::vector<TRect>{{34, 0, 64, 20}, {70, 0, 100, 20}, {}}));
  // A single button wider than the row also gets an empty rectangle rather than a clipped one.
  EXPECT_EQ(LayoutApplicationMenuButtons(TRect{0, 0, 20, 20}, {30}), (std::vector<TRect>{{}}));
}

// An owner of the menu: buttons, pane settings and entries, key tips.
class TTestMenuOwner : public IgxBarApplicationMenuOwner, public IgxBarApplicationMenuKeyTips {
 public:
  // The pane's caption item is created with the form as its owner and is not deleted here. The
  // entries belong to this object: Owned keeps them alive, and Entries holds the same pointers in
  // the same order for the interface to hand out.
  explicit TTestMenuOwner(TComponent* Form) : Buttons(nullptr, Form) {
    PaneItem = new TgxBarExtraPaneListItem(Form);
    PaneItem->SetCaption("Recent documents");
    for (const char* file : {"C:\\work\\one.txt", "C:\\work\\two.txt"}) {
      Owned.push_back(std::make_unique<TgxBarExtraPaneEntry>());
      Owned.back()->FileName = file;
      Entries.push_back(Owned.back().get());
    }
  }
  // Answers for the key tips interface alone. The cast picks that base explicitly, because the
  // class has two interface bases with different addresses.
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    return InterfaceQuery<IgxBarApplicationMenuKeyTips>(static_cast<IgxBarApplicationMenuKeyTips*>(this), IID, Obj);
  }
  // The counts do nothing, so a reference held through the interface does not keep this object
  // alive. The test that creates it must outlive every user of it.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }
  TgxBarApplicationMenuButtons* GetButtons() override { return &Buttons; }
  Integer GetExtraPaneWidth() override { return PaneWidth; }
  double GetExtraPaneWidthRatio() override { return Ratio; }
  const std::vector<TgxBarExtraPaneEntry*>& GetExtraPaneEntries() override { return Entries; }
  TgxBarExtraPaneListItem* GetExtraPaneItem() override { return PaneItem; }
  IgxBarApplicationMenuKeyTips* GetKeyTips() override { return this; }
  TgxBarAccessibilityHelper* GetKeyTipParentHelper() override { return KeyTipParent; }

  TgxBarApplicationMenuButtons Buttons;
  // At 0 the pane's width comes from Ratio instead, which is what the window tests rely on.
  Integer PaneWidth = 0;
  double Ratio = 0.5;
  std::vector<std::unique_ptr<TgxBarExtraPaneEntry>> Owned;
  std::vector<TgxBarExtraPaneEntry*> Entries;
  TgxBarExtraPaneListItem* PaneItem;
  // Stays null unless a test wants Escape to lead back to the key tips of the control that opened
  // the menu.
  TgxBarAccessibilityHelper* KeyTipParent = nullptr;
};

TEST(BarApplicationMenu, AButtonCopiesItsItemAndResetsWhenItGoes) {
  TBarUnitUser unit;
  TForm* form = NewForm<TForm>(nullptr);
  {
    // The owner lives in an inner block so that its buttons are gone before the form that owns the
    // items is freed.
    TTestMenuOwner owner(form);
    TgxBarApplicationMenuButton* button = owner.Buttons.Add();
    TgxBarApplicationMenuButtonItem* internal = button->GetInternalItem();
    // A button without an item keeps its internal item hidden; giving it an item is what makes it
    // visible.
    EXPECT_EQ(internal->GetVisible(), ivNever);
    auto* item = new TgxBarButton(form);
    item->SetCaption("E&xit");
    item->SetImageIndex(3);
    item->SetHint("Leave");
    TObject* sender = nullptr;
    // Records who is reported as the sender. The click is raised on the internal item, yet the
    // handler has to see the source item, since handlers are written against that one.
    item->OnClick = [&](TObject* S) { sender = S; };
    button->SetItem(item);
    button->SetWidth(60);
    EXPECT_EQ(internal->GetWidth(), 60);
    EXPECT_EQ(internal->GetCaption(), "E&xit");
    EXPECT_EQ(internal->GetImageIndex(), 3);
    EXPECT_EQ(internal->GetHint(), "Leave");
    EXPECT_EQ(internal->GetVisible(), ivAlways);
    internal->OnClick(internal);
    EXPECT_EQ(sender, item);

    TgxBarApplicationMenuButton* copy = owner.Buttons.Add();
    // Assign carries over the reference to the source item and the width, so both buttons now
    // depend on the same item.
    copy->Assign(button);
    EXPECT_EQ(copy->GetItem(), item);
    EXPECT_EQ(copy->GetWidth(), 60);

    // Freeing the item must clear the reference in both buttons, or they would keep dangling
    // pointers. The internal item falls back to its defaults: no caption or hint, image -1,
    // enabled and hidden.
    FreeObject(item);
    EXPECT_EQ(button->GetItem(), nullptr);
    EXPECT_EQ(copy->GetItem(), nullptr);
    EXPECT_EQ(internal->GetCaption(), "");
    EXPECT_EQ(internal->GetImageIndex(), -1);
    EXPECT_EQ(internal->GetHint(), "");
    EXPECT_TRUE(internal->GetEnabled());
    EXPECT_EQ(internal->GetVisible(), ivNever);
  }
  FreeObject(form);
}

// A form with a manager and an application menu of the test owner.
struct TAppMenuFixture {
  // Members are built in declaration order, so this one exists before the form and is destroyed
  // after the destructor's body has freed the form.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::unique_ptr<TTestMenuOwner> Owner;
  std::unique_ptr<TgxBarItemLinks> Links;
  // Set by Open(). A test that knows the menu has closed sets it back to null; otherwise the
  // destructor asks whether the control is still alive before touching it.
  TgxBarApplicationMenuControl* Menu = nullptr;
  TMenuCloser Closer{MenuWatchdogMs};

  TAppMenuFixture() {
    Form->SetBounds(120, 100, 640, 480);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
    Owner = std::make_unique<TTestMenuOwner>(Form);
    Links = std::make_unique<TgxBarItemLinks>(Manager);
    // The letters N, O, S, A and P are all different, so an accelerator or a key tip identifies a
    // single item.
    for (const char* caption : {"&New", "&Open", "&Save", "Save &As", "&Print"}) Links->AddItem(Button(caption));
    // The first button has no accelerator on purpose of the key tips test, which expects a letter
    // to be made up for it; the second answers to X.
    for (const char* caption : {"Op", "E&x"}) {
      TgxBarApplicationMenuButton* button = Owner->Buttons.Add();
      button->SetItem(Button(caption));
      button->SetWidth(30);
    }
  }
  TgxBarButton* Button(const String& Caption) {
    auto* b = new TgxBarButton(Form);
    b->SetCaption(Caption);
    return b;
  }
  // A toolbar docked at the top with these items.
  TgxBar* Toolbar(const String& Caption, std::vector<TgxBarItem*> Items) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    for (TgxBarItem* item : Items) bar->GetItemLinks()->AddItem(item);
    bar->SetDockingStyle(dsTop);
    bar->SetVisible(true);
    Pump();
    return bar;
  }
  // The order matters: keyboard mode ends and the menu closes while everything they point to still
  // exists, and the messages this posts are pumped. The links and the owner go next, then the
  // manager they were built on, and the form with the items last.
  ~TAppMenuFixture() {
    NavigationController()->LeaveKeyboardMode();
    if (Menu != nullptr && IsBarControlAlive(Menu)) Menu->Close();
    Pump();
    Links.reset();
    Owner.reset();
    FreeObject(Manager);
    FreeObject(Form);
  }
  // Set before the menu shows.
  TgxBarPainter* Painter = nullptr;
  // Creates a new menu control on each call, so a test may open again after the previous menu has
  // closed. The painter, the owner and the links must be set up by then. The form sits at 120,
  // 100, so the menu is placed at 140, 160 on the screen.
  TgxBarApplicationMenuControl* Open() {
    Menu = new TgxBarApplicationMenuControl(Manager, Owner.get());
    Menu->SetPainter(Painter);
    Menu->AssignItemLinks(Links.get());
    const TRect r = Form->GetBoundsRect();
    Menu->SetLeft(r.Left + 20);
    Menu->SetTop(r.Top + 60);
    Menu->ShowMenu();
    Pump();
    return Menu;
  }
};

TEST(BarApplicationMenu, TheWindowHoldsThePaneAndTheButtons) {
  TAppMenuFixture f;
  // The button took this item in the fixture's constructor, so finding the new caption in the menu
  // shows that later changes of the item get through. It also moves this button's accelerator to
  // P.
  f.Owner->Buttons.GetButton(0)->GetItem()->SetCaption("O&ptions");
  TgxBarApplicationMenuControl* menu = f.Open();
  EXPECT_EQ(menu->GetButtonLinks()->GetLink(0)->GetItem()->GetCaption(), "O&ptions");
  ASSERT_TRUE(menu->HandleAllocated());
  EXPECT_EQ(menu->GetBehaviorFlags(), 158);
  ASSERT_NE(menu->GetExtraPaneDockControl(), nullptr);
  EXPECT_FALSE(menu->GetExtraPaneDockControl()->GetAllowDocking());
  TgxBar* pane = menu->GetExtraPaneBar();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->GetHidden());
  EXPECT_FALSE(pane->AllowCustomizing);
  EXPECT_FALSE(pane->GetAllowQuickCustomizing());
  EXPECT_GT(menu->GetExtraPaneWidth(), 0);
  EXPECT_EQ(menu->GetExtraPaneRect().Width(), menu->GetExtraPaneWidth());
  EXPECT_EQ(menu->GetExtraPaneRect().Left, menu->GetItemsRect().Right);
  // The pane's site sits on the pane's rectangle inside the menu window and
  // takes no toolbar; its window fills it and lists the caption and the
  // entries one per row.
  TgxBarExtraPaneDockControl* site = menu->GetExtraPaneDockControl();
  EXPECT_EQ(site->GetParent(), menu);
  EXPECT_EQ(site->GetBoundsRect(), menu->GetExtraPaneRect());
  EXPECT_TRUE(IsWindowVisible(site->GetHandle()));
  EXPECT_FALSE(site->CanDockBar(f.Manager->GetBars()->Add()));
  auto* paneWindow = dynamic_cast<TgxBarExtraPaneControl*>(pane->GetControl());
  ASSERT_NE(paneWindow, nullptr);
  EXPECT_EQ(::GetParent(paneWindow->GetHandle()), site->GetHandle());
  EXPECT_EQ(paneWindow->GetBoundsRect(), site->GetClientRect());
  EXPECT_TRUE(IsWindowVisible(paneWindow->GetHandle()));
  std::vector<String> shown;
  Integer previousBottom = -1;
  // Starting from -1 lets the first row begin at 0. Each row must then start at or below the end
  // of the one before, and all share the same left edge, which makes the list a single column.
  for (Integer i = 0; i < paneWindow->GetViewInfo()->ItemViewInfoCount(); ++i) {
    TgxBarItemControl* c = paneWindow->GetViewInfo()->ItemViewInfos(i)->GetControl();
    shown.push_back(StripAccelChars(c->GetItemLink()->GetCaption()));
    const TRect r = c->GetItemLink()->GetItemRect();
    EXPECT_GE(r.Top, previousBottom);
    EXPECT_EQ(r.Left, 2);
    previousBottom = r.Bottom;
  }
  EXPECT_EQ(shown, (std::vector<String>{"Recent documents", "1 one", "2 two"}));
  // The entries begin a group: a line across, right above the first.
  ASSERT_EQ(paneWindow->GetViewInfo()->SeparatorCount(), 1);
  TRect line;
  // The rectangle comes back through the second argument; the result is false for this line, which
  // runs across the rows.
  EXPECT_FALSE(paneWindow->GetViewInfo()->GetSeparator(0, line));
  const TRect first = paneWindow->GetViewInfo()->ItemViewInfos(1)->GetBounds();
  EXPECT_EQ(line, (TRect{first.Left, first.Top - paneWindow->GetGroupSeparatorSize(), first.Right, first.Top}));
  EXPECT_EQ(pane->GetNotDocking(), (TgxBarDockingStyles{dsNone}));
  // The buttons end flush right, 6 apart.
  const std::vector<TRect>& b = menu->GetButtonRects();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[1].Right, menu->GetButtonsRect().Right);
  EXPECT_EQ(b[1].Left - b[0].Right, 6);
  EXPECT_EQ(b[0].Top, menu->GetItemsRect().Bottom + 4);
  // The accelerator search reaches the buttons and answers the source link.
  TgxBarItemLink* exit = menu->FindAcceleratorLink('X', TShiftState{}, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->GetLinks(), menu->GetButtonLinks());
  TgxBarItemLink* open = menu->FindAcceleratorLink('O', TShiftState{}, nullptr);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->GetLinks(), f.Links.get());
  TgxBarItemLink* two = menu->FindAcceleratorLink('2', TShiftState{}, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetLinks(), pane->GetItemLinks());
  EXPECT_EQ(two->GetCaption(), "&2 two");

  // The menu's object lists the pane's site last; the site's parent is the menu.
  TgxBarAccessibilityHelper* object = QueryAccessibilityHelper(menu);
  TgxBarAccessibilityHelper* siteObject = object->GetBarChild(object->GetChildHelperCount() - 1);
  EXPECT_EQ(siteObject, QueryAccessibilityHelper(site));
  EXPECT_EQ(siteObject->GetBarParent(), object);
}

TEST(BarApplicationMenu, WhileCustomizingThereIsNoPaneAndTheButtonsStillLayOut) {
  TAppMenuFixture f;
  // Customizing has to be on before the menu opens, because the pane is left out when the window
  // is built. It is switched off again below, before the fixture tears the manager down.
  f.Manager->SetCustomizing(true);
  TgxBarApplicationMenuControl* menu = f.Open();
  EXPECT_EQ(menu->GetExtraPaneDockControl(), nullptr);
  EXPECT_EQ(menu->GetExtraPaneBar(), nullptr);
  EXPECT_EQ(menu->GetExtraPaneWidth(), 0);
  ASSERT_EQ(menu->GetButtonRects().size(), 2u);
  EXPECT_EQ(menu->GetButtonRects()[1].Right, menu->GetButtonsRect().Right);
  f.Manager->SetCustomizing(false);
}

TEST(BarApplicationMenu, UpAndDownMoveBetweenTheGroups) {
  TAppMenuFixture f;
  TgxBarApplicationMenuControl* menu = f.Open();
  auto* object = static_cast<TgxBarApplicationMenuControlAccessibilityHelper*>(QueryAccessibilityHelper(menu));
  TgxBarItemLinks* pane = menu->GetExtraPaneBar()->GetItemLinks();
  // The pane's visible links are the caption at 0 followed by the two entries, so index 1 below is
  // the first entry.
  ASSERT_GE(pane->FittingVisibleCount(), 3);
  TgxBarItemLink* first = object->GetAdjacentLink(nullptr, true);
  ASSERT_EQ(first, f.Links->GetLink(0));
  TgxBarItemLink* last = f.Links->GetLink(f.Links->GetCount() - 1);
  TgxBarItemLink* firstEntry = pane->VisibleLinks(1);
  TgxBarItemLink* lastEntry = pane->VisibleLinks(pane->FittingVisibleCount() - 1);
  TgxBarItemLink* firstButton = menu->GetButtonLinks()->GetLink(0);
  TgxBarItemLink* lastButton = menu->GetButtonLinks()->GetLink(1);
  // Own links, then the pane's, then the buttons, round again; in the pane
  // the first entry (after the caption) is where going back leaves it.
  EXPECT_EQ(object->GetAdjacentLink(last, true), pane->FirstSelectableLink());
  // The flags run opposite ways: true means forward for GetAdjacentLink but backward for
  // NextInGroups. Here false leads from the last entry on to the buttons, and true below leads
  // from the first entry back to the menu's own links.
  EXPECT_EQ(object->NextInGroups(pane, lastEntry, false, 1), firstButton);
  EXPECT_EQ(object->GetAdjacentLink(lastButton, true), first);
  EXPECT_EQ(object->GetAdjacentLink(first, false), lastButton);
  EXPECT_EQ(object->GetAdjacentLink(firstButton, false), lastEntry);
  EXPECT_EQ(object->NextInGroups(pane, firstEntry, true, 1), last);

  // Inside the pane the arrows follow the same rule from its selection.
  TgxBarControl* paneWindow = menu->GetExtraPaneBar()->GetControl();
  TgxBarAccessibilityHelper* paneObject = QueryAccessibilityHelper(paneWindow);
  auto* paneHelper = dynamic_cast<TCustomgxBarControlAccessibilityHelper*>(paneObject);
  ASSERT_NE(paneHelper, nullptr);
  paneWindow->SetSelectedItemControl(lastEntry->GetControl());
  // Direction 3 moves on and direction 1 moves back, as the results here and below show.
  EXPECT_EQ(paneHelper->GetItemNeighbour(lastEntry->GetControl(), 3), QueryAccessibilityHelper(firstButton->GetControl()));
  paneWindow->SetSelectedItemControl(firstEntry->GetControl());
  EXPECT_EQ(paneHelper->GetItemNeighbour(firstEntry->GetControl(), 1), QueryAccessibilityHelper(last->GetControl()));
  paneWindow->SetSelectedItemControl(nullptr);
  // With nothing selected in the pane the control passed in does not count: the search starts over
  // at the menu's first link.
  EXPECT_EQ(paneHelper->GetItemNeighbour(firstEntry->GetControl(), 3), QueryAccessibilityHelper(first->GetControl()));
}

TEST(BarApplicationMenu, PressingAnEntryOfThePaneKeepsTheMenuOpen) {
  TAppMenuFixture f;
  TgxBarApplicationMenuControl* menu = f.Open();
  TgxBarControl* pane = menu->GetExtraPaneBar()->GetControl();
  TgxBarItemLinks* links = menu->GetExtraPaneBar()->GetItemLinks();
  TgxBarItemControl* two = nullptr;
  // The entry is found by its caption, with the accelerator mark included, since the pane's links
  // also hold the caption item.
  for (Integer i = 0; i < links->VisibleCount(); ++i)
    if (links->VisibleLinks(i)->GetCaption() == "&2 two") two = links->VisibleLinks(i)->GetControl();
  ASSERT_NE(two, nullptr);
  const TRect r = pane->ControlScreenRect(two);
  SetCursorPos((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  Pump();
  // The press goes through the system's input queue, so it reaches whichever window really lies
  // under the cursor. Press and release are sent apart so that the state in between can be
  // checked.
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &in, sizeof in);
  Pump();
  EXPECT_TRUE(IsBarControlAlive(menu));
  EXPECT_TRUE(pane->GetActive());
  EXPECT_EQ(pane->GetSelectedControl(), two);
  in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
  Pump();
  // The click closes the menu, as a command of a menu does.
  EXPECT_FALSE(IsBarControlAlive(menu));
  // The menu is gone, so the fixture must not be left with a pointer to it.
  f.Menu = nullptr;
}

// Records what the application menu asks of the look.
class TAppMenuPainter : public TgxBarStandardPainter {
 public:
  // The frame and both backgrounds are counted or recorded and then drawn by the base class, so
  // the menu still paints normally.
  void DrawAppMenuFrame(HDC DC, const TRect& WindowRect) override {
    ++Frames;
    TgxBarStandardPainter::DrawAppMenuFrame(DC, WindowRect);
  }
  // Only records the rectangle; nothing is drawn for this part.
  void DrawAppMenuButtonExtra(HDC, const TRect& R) override { ButtonExtras.push_back(R); }
  void DrawAppMenuBackground(HDC DC, const TRect& R, const TRect& Excluded, TBitmap* Bitmap, HBRUSH Brush) override {
    Excluded_.push_back(Excluded);
    TgxBarStandardPainter::DrawAppMenuBackground(DC, R, Excluded, Bitmap, Brush);
  }
  void DrawExtraPaneBackground(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap, HBRUSH Brush) override {
    ++PaneFills;
    TgxBarStandardPainter::DrawExtraPaneBackground(DC, R, Origin, Bitmap, Brush);
  }
  Integer Frames = 0, PaneFills = 0;
  std::vector<TRect> ButtonExtras, Excluded_;
};

TEST(BarApplicationMenu, DrawnThroughTheLooksApplicationMenuOperations) {
  TAppMenuFixture f;
  TAppMenuPainter painter;
  f.Painter = &painter;
  // The margins are shared by all painters, not held by this one. They are set before the menu
  // opens, so that its layout includes them, and cleared as soon as the offsets are read, so that
  // later tests start without them.
  TgxBarPainter::SetAppMenuMargins(TRect{2, 3, 4, 30});
  TgxBarApplicationMenuControl* menu = f.Open();
  const TRect offsets = menu->GetContentOffsets();
  // The qualified call skips the application menu's override and gives the plain submenu's
  // offsets. The override must add each margin to its own side, for instance 30 at the bottom.
  const TRect plain = menu->TgxBarSubMenuControl::GetContentOffsets();
  TgxBarPainter::SetAppMenuMargins(TRect{});
  EXPECT_EQ(offsets, (TRect{plain.Left + 2, plain.Top + 3, plain.Right + 4, plain.Bottom + 30}));
  // Repaints at once instead of waiting for the next paint message. The frame flag is needed for
  // the window's border and the children flag for the pane, which is a window of its own.
  RedrawWindow(menu->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  EXPECT_GT(painter.Frames, 0);
  EXPECT_GT(painter.PaneFills, 0);
  // Each shown button adds the look's part; the background around the
  // items leaves out the items, the pane and the band.
  const TRect b0 = menu->GetButtonLinks()->GetLink(0)->GetItemRect();
  const TRect b1 = menu->GetButtonLinks()->GetLink(1)->GetItemRect();
  EXPECT_NE(std::find(painter.ButtonExtras.begin(), painter.ButtonExtras.end(), b0), painter.ButtonExtras.end());
  EXPECT_NE(std::find(painter.ButtonExtras.begin(), painter.ButtonExtras.end(), b1), painter.ButtonExtras.end());
  ASSERT_FALSE(painter.Excluded_.empty());
  const TRect items = menu->GetItemsRect(), pane = menu->GetExtraPaneRect();
  // The excluded area is one rectangle from the left of the items to the right of the pane, as
  // tall as the items. The last recorded one is compared because the menu may have painted several
  // times.
  EXPECT_EQ(painter.Excluded_.back(), (TRect{items.Left, items.Top, pane.Right, items.Bottom}));
  // The painter was declared after the fixture and so is destroyed before it. The menu has to be
  // closed here, while its painter still exists.
  if (IsBarControlAlive(menu)) menu->Close();
  f.Menu = nullptr;
  Pump();
}

TEST(BarApplicationMenu, KeyTipsShowForItsLinksAndButtonsButNotForThePane) {
  TAppMenuFixture f;
  TTestKeyTipManager tips;
  TKeyTipRootMaker maker(&tips);
  // The pane keeps its own object while the test's roots are made.
  const Integer paneMaker = RegisterAccessibilityHelperMaker([](TObject* Owner) -> TgxBarAccessibilityHelper* {
    auto* pane = dynamic_cast<TgxBarExtraPaneControl*>(Owner);
    return pane != nullptr ? new TgxBarExtraPaneControlAccessibilityHelper(pane) : nullptr;
  });
  // Runs at the end of the test, also when a check returns early, so the maker does not stay
  // registered for later tests.
  TScopeExit unregister([paneMaker] { UnregisterAccessibilityHelperMaker(paneMaker); });
  TgxBar* bar = f.Toolbar("Tools", {f.Button("&Tools")});
  // The owner's key tips are reached from the toolbar's button.
  f.Owner->KeyTipParent = QueryAccessibilityHelper(bar->GetItemLinks()->GetLink(0)->GetControl());
  TgxBarApplicationMenuControl* menu = f.Open();
  TgxBarNavigationController* c = NavigationController();
  c->ShowKeyTips(QueryAccessibilityHelper(menu), String());
  std::vector<String> shown = tips.Shown();
  std::sort(shown.begin(), shown.end());
  // Seven tips for five items and two buttons. Six are the accelerators, and Y is left for the
  // button "Op", which has none. The pane's 1 and 2 must be absent.
  EXPECT_EQ(shown, (std::vector<String>{"A", "N", "O", "P", "S", "X", "Y"}));
  // Escape closes the menu and goes back to the owner's key tips.
  c->ProcessKey(VK_ESCAPE, TShiftState{});
  Pump();
  EXPECT_FALSE(IsBarControlAlive(menu));
  f.Menu = nullptr;
  EXPECT_EQ(tips.Shown(), (std::vector<String>{"T"}));
  // The key tip manager is destroyed before the fixture, whose own call to leave keyboard mode
  // would come too late for it.
  c->LeaveKeyboardMode();
}

TEST(BarApplicationMenu, MenusOpenedFromItCoverThePane) {
  TAppMenuFixture f;
  auto* recent = new TgxBarSubItem(f.Form);
  recent->SetCaption("&Recent");
  recent->GetItemLinks()->AddItem(f.Button("&Inner"));
  f.Links->AddItem(recent);
  TgxBarApplicationMenuControl* menu = f.Open();
  const TRect area = menu->GetOwnerArea();
  RECT w;
  // The owner area is in screen coordinates, like the rectangle read here, so the two compare
  // directly.
  GetWindowRect(menu->GetExtraPaneDockControl()->GetHandle(), &w);
  EXPECT_EQ(area, (TRect{w.left, w.top, w.right, w.bottom}));
  TgxBarItemControl* opener = f.Links->GetLink(f.Links->GetCount() - 1)->GetControl();
  // The opener is selected and the menu marked as pressed before the click, imitating the state a
  // real press leaves behind.
  menu->SetSelectedItemControl(opener);
  menu->SetPressed(true);
  opener->ClickPart(false, false);
  Pump();
  auto* sub = dynamic_cast<TgxBarSubMenuControl*>(recent->GetItemLinks()->GetBarControl());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetBoundsRect(), area);
}

TEST(BarApplicationMenu, ButtonsAnswerClicksAcceleratorsAndKeyTipPlaces) {
  TAppMenuFixture f;
  std::vector<String> clicked;
  // The handlers sit on the source items. The menu clicks the internal copies, which pass the
  // source item as the sender, so the cast to a button holds.
  for (Integer i = 0; i < f.Owner->Buttons.GetCount(); ++i) {
    TgxBarButton* item = f.Owner->Buttons.GetButton(i)->GetItem();
    item->OnClick = [&clicked](TObject* Sender) {
      clicked.push_back(static_cast<TgxBarButton*>(Sender)->GetCaption());
    };
  }
  TgxBarApplicationMenuControl* menu = f.Open();
  TgxBarItemControl* exit = menu->GetButtonLinks()->GetLink(1)->GetControl();
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(menu->HasLinkWithControl(exit));
  EXPECT_EQ(exit->GetParentOrientation(), 0);

  // Its key tip hangs below its bottom centre.
  auto* object = static_cast<TgxBarApplicationMenuControlAccessibilityHelper*>(QueryAccessibilityHelper(menu));
  const TRect r = menu->ControlScreenRect(exit);
  TPoint p;
  // Both start at 0, so the values expected below can only have been written by the call.
  Byte vert = 0, horz = 0;
  object->GetItemKeyTipPosition(exit, p, vert, horz);
  EXPECT_EQ(p, (TPoint{(r.Left + r.Right) / 2, r.Bottom}));
  EXPECT_EQ(vert, 1);
  EXPECT_EQ(horz, 2);

  // Its accelerator selects it and presses Enter in the menu.
  SendMessageA(menu->GetHandle(), WM_KEYDOWN, 'X', 0);
  Pump();
  EXPECT_EQ(clicked, (std::vector<String>{"E&x"}));
  if (IsBarControlAlive(menu)) menu->Close();
  f.Menu = nullptr;
  Pump();

  // A click on a button reaches its item.
  menu = f.Open();
  TgxBarItemControl* op = menu->GetButtonLinks()->GetLink(0)->GetControl();
  const TRect opRect = menu->ControlScreenRect(op);
  ClickAt(TPoint{(opRect.Left + opRect.Right) / 2, (opRect.Top + opRect.Bottom) / 2});
  Pump();
  EXPECT_EQ(clicked, (std::vector<String>{"E&x", "Op"}));
}

}  // namespace

namespace {

TEST(BarApplicationMenu, SeenWithTheToolbarsKeyTips) {
  TAppMenuFixture f;
  TWindowKeyTipManager tips;
  TKeyTipRootMaker maker(&tips);
  TgxBar* bar = f.Toolbar("Standard", {f.Button("&Copy"), f.Button("Cu&t"), f.Button("&Paste"), f.Button("Undo")});
  TgxBarNavigationController* c = NavigationController();
  c->ShowKeyTips(QueryAccessibilityHelper(bar->GetControl()), String());
  // One tip per item, including "Undo", which has no accelerator.
  EXPECT_EQ(tips.Count(), 4u);
  // The pane's width is left at 0, so the ratio applies and makes the pane wider than the items:
  // 240 beside a menu of 200.
  f.Owner->Ratio = 1.2;
  TgxBarApplicationMenuControl* menu = f.Open();
  ASSERT_TRUE(IsWindowVisible(menu->GetHandle()));
  // Keeps handling messages for about 200 ms so that the menu and the tip windows are painted
  // before the screen is saved.
  for (Integer i = 0; i < 20; ++i) {
    Pump();
    Sleep(10);
  }
  EXPECT_TRUE(SaveScreenOfForm(f.Form->GetHandle(), menu->GetHandle(), "bars-keytips-application-menu.bmp"));
  // Leaving keyboard mode must take the tip windows away, so it comes after the picture is saved
  // and before they are counted again.
  c->LeaveKeyboardMode();
  EXPECT_EQ(tips.Count(), 0u);
  menu->Close();
  f.Menu = nullptr;
  Pump();
}

}  // namespace

namespace {

// ---------------------------------------------------------------- drop-down buttons by key tip

TEST(BarDropDownKeyTips, ADropDownButtonOpensItsMenuAndShowsItsKeyTips) {
  TAppMenuFixture f;
  TTestKeyTipManager tips;
  TKeyTipRootMaker maker(&tips);
  auto* menu = new TgxBarPopupMenu(f.Form);
  menu->GetItemLinks()->AddItem(f.Button("&Alpha"));
  menu->GetItemLinks()->AddItem(f.Button("&Beta"));
  bool clicked = false;
  TgxBarButton* drop = f.Button("&Drop");
  drop->SetButtonStyle(bsDropDown);
  drop->SetDropDownMenu(menu);
  // The handler is there to show that it does not run: the key tip of a drop-down button opens its
  // menu instead of clicking it.
  drop->OnClick = [&clicked](TObject*) { clicked = true; };
  TgxBar* bar = f.Toolbar("Tools", {drop});
  TgxBarNavigationController* c = NavigationController();
  c->ShowKeyTips(QueryAccessibilityHelper(bar->GetControl()), String());
  EXPECT_EQ(tips.Shown(), (std::vector<String>{"D"}));
  c->ProcessKey('D', TShiftState{});
  Pump();
  TCustomgxBarControl* open = menu->GetItemLinks()->GetBarControl();
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(IsWindowVisible(open->GetHandle()));
  EXPECT_FALSE(clicked);
  // The controller now works on the popup, so the tips shown are those of its items and the
  // toolbar's D is gone.
  EXPECT_EQ(c->GetActiveContainer(), QueryAccessibilityHelper(open));
  EXPECT_EQ(tips.Shown(), (std::vector<String>{"A", "B"}));
  // The popup is closed first, then keyboard mode ends while the key tip manager still exists, and
  // the remaining messages are handled before the fixture goes.
  TMenuCloser::CloseOpenMenus();
  c->LeaveKeyboardMode();
  Pump();
}

}  // namespace
