/*
 * Checks the popups that customize toolbars and links, both on a designed form and on a running
 * one in customizing mode. A fixture builds a form, a manager and toolbars, and points the design
 * controller at a link. The tests then fill a command list and compare its captions, click entries
 * made from a command code and an index, or open the real popup and drive it with mouse and
 * keyboard. The controller is not owned by the fixture, so what a test leaves in it must be
 * cleared on the way out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarCustFormPainters.h"
#include "gxBarCustomizingPopups.h"
#include "gxBarDesignController.h"
#include "gxBarDockSites.h"
#include "gxBarEditControls.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

// Gives the commands a selection that a test sets by hand, so that commands working on the
// selected objects can be steered from here.
class TSelectionDesigner : public IgxBarDesigner {
 public:
  // One counter serves all base names, so a name never repeats within a fixture: asking for "X"
  // and then "Y" gives "X1" and "Y2".
  String UniqueName(const String& BaseName) override { return BaseName + std::to_string(++Names); }
  Integer Names = 0;
  void GetSelectedObjects(std::vector<TObject*>& List) override { List = Selection; }
  // Only operation 2 replaces the selection. Other operations leave the list as the test set it.
  void SelectObject(TObject* Object, Integer Operation) override {
    if (Operation == 2) Selection = {Object};
  }
  std::vector<TObject*> Selection;
};

// A sub-menu window of its own kind, whose helper excludes nothing.
class TOpenSubMenuControl : public TgxBarSubMenuControl {
  // Gives the window its own StaticClass(), under which a helper can be registered without
  // touching that of TgxBarSubMenuControl.
  RTL_CLASS(TOpenSubMenuControl, TgxBarSubMenuControl)

 public:
  using TgxBarSubMenuControl::TgxBarSubMenuControl;
};

class TNoExclusionsHelper : public TCustomgxBarControlDesignHelper {
 public:
  // A mask without bits, so the view level entries, which the list expected for a plain sub-menu
  // lacks, can appear.
  Word GetExcludedOperations() const override { return 0; }
};

// Toolbar "Tools" with buttons A, B, C; a second toolbar "More".
struct TPopupFixture {
  // Declared first, so it is constructed before the form and destroyed only after the destructor
  // body has freed the manager and the form.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = nullptr;
  TgxBar* Tools = nullptr;
  TgxBar* More = nullptr;
  TSelectionDesigner Designer;
  TgxBarDesignController* C = BarDesignController();
  // Receives the entries of the fill functions. It is built with the manager and therefore has to
  // go before it.
  std::unique_ptr<TgxBarItemLinks> Scratch;

  // True gives a designed form, false a running form whose manager is in customizing mode. The
  // design state is set before the manager is created, while customizing starts only once the bars
  // exist and the form is shown.
  explicit TPopupFixture(bool Designing) {
    Form->SetBounds(100, 100, 500, 300);
    if (Designing) Form->SetDesigning(true);
    Manager = new TgxBarManager(Form);
    Manager->SetDesigner(&Designer);
    Tools = AddBar("Tools", {"A", "B", "C"});
    More = AddBar("More", {"M"});
    Form->Show();
    if (!Designing) Manager->SetCustomizing(true);
    Pump();
    Scratch = std::make_unique<TgxBarItemLinks>(Manager);
  }
  // Undoes things from the outside in: menus and popup first, then what the controller points to,
  // then the scratch links, the manager and finally the form. Both modes are switched off
  // whichever one the test used.
  ~TPopupFixture() {
    TMenuCloser::CloseOpenMenus();
    // A test may end with its popup still known to the controller. It is freed here while the
    // manager still exists.
    if (TgxBarPopupMenu* popup = C->GetCustomizingPopup()) FreeObject(popup);
    C->ClearInternalItems();
    C->SetLastSelected(nullptr);
    C->SetCustomizingLink(nullptr);
    C->SetCustomizingManager(nullptr);
    // The hooks capture locals of the test by reference, and those are destroyed before the
    // fixture, so the hook must not stay installed.
    SetMessageBoxHook(nullptr);
    Scratch.reset();
    Manager->SetCustomizing(false);
    Form->SetDesigning(false);
    // The designer is a member of this fixture, so the manager lets go of its address before
    // either of them ends.
    Manager->SetDesigner(nullptr);
    FreeObject(Manager);
    FreeObject(Form);
  }
  // Each bar gets a row of its own, as the row is the bar count less one: "Tools" takes row 0,
  // "More" row 1 and a bar added by a test row 2. The buttons belong to the form. The bar becomes
  // visible only after its site and row are set.
  TgxBar* AddBar(const String& Caption, std::vector<const char*> Buttons) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    for (const char* c : Buttons) {
      auto* b = new TgxBarButton(Form);
      b->SetCaption(c);
      bar->GetItemLinks()->AddItem(b);
    }
    bar->SetDockingStyle(dsTop);
    bar->SetRow(Manager->GetBars()->GetCount() - 1);
    bar->SetVisible(true);
    return bar;
  }
  // Looks the link up on each call, so indexes move after a deletion: once A is gone, Link(0) is
  // B.
  TgxBarItemLink* Link(Integer Index) { return Tools->GetItemLinks()->GetLink(Index); }
  // The customizing context of a link shown by Bar, filled into Scratch.
  std::string Fill(TgxBarItemLink* Link, TCustomgxBarControl* Bar) {
    // Sets up by hand what the fill reads from the controller. Scratch itself is not emptied here,
    // so a test that fills twice calls Scratch->Clear() in between.
    C->ClearInternalItems();
    C->SetCustomizingManager(Manager);
    C->SetCustomizingBarControl(Bar);
    C->SetCustomizingItemLinks(Link->GetLinks());
    C->SetCustomizingLink(Link);
    C->SetLastSelected(Link);
    // Opening the popup makes the link the customized one.
    auto* popup = new TgxBarCustomizingPopup(Manager);
    // The popup is never shown and is freed right after the fill, while the entries live on in
    // Scratch. The fixture's destructor frees whatever popup the controller still names, so the
    // controller has to forget this one when it is freed.
    C->SetCustomizingPopup(popup);
    FillItemLinkPopup(Scratch.get());
    FreeObject(popup);
    return Captions(Scratch.get());
  }
  // Joins the captions with "," or, where a link begins a group, with "|": A, B beginning a group,
  // and C give "A|B,C". A group mark on the first link is not shown.
  static std::string Captions(TgxBarItemLinks* Links) {
    std::string s;
    for (Integer i = 0; i < Links->GetCount(); ++i) {
      if (i > 0) s += Links->GetLink(i)->GetStoredBeginGroup() ? "|" : ",";
      s += Links->GetLink(i)->GetCaption();
    }
    return s;
  }
  // Makes a bare button carrying a command tag, so a command can run without filling a popup. The
  // form owns it and frees it.
  TgxBarItem* Entry(Integer Code, Integer Index) {
    auto* e = new TgxBarButton(Form);
    e->SetTag(PopupCommandTag(Code, Index));
    return e;
  }
};

std::string Text(const TResString& S) { return GetResourceStringText(&S); }

}  // namespace

TEST(BarCustomizingPopups, AToolbarShowsPaintStylesAndASubMenuMostRecentlyUsed) {
  TPopupFixture f(true);
  TgxBarItemLink* b = f.Link(1);
  // The entries that add items appear here with one selected object. The end of this test shows
  // that they vanish with two.
  f.Designer.Selection = {b};
  // The expected list is kept in pieces because a sub-menu puts its separator entry between the
  // first two, and has no paint styles.
  const std::string editors = "Add &SubItem,Add &Button,Add L&argeButton,Add &Item";
  const std::string common = "|&Reset|&Delete,Delete Item,Delete Link|&Caption:";
  const std::string styles = "|Defa&ult style,&Text Only (Always),Text &Only (in Menus),Image &and Text";
  EXPECT_EQ(f.Fill(b, f.Tools->GetControl()), editors + common + styles + "|Begin a &Group,&Visible");
  f.Scratch->Clear();
  // Never shown. It only stands as the bar control of the context, which decides which entries are
  // offered.
  auto* menu = new TgxBarSubMenuControl(f.Manager);
  EXPECT_EQ(f.Fill(b, menu), editors + ",Add &Separator" + common + "|Begin a &Group,&Visible,&Most recently used");
  FreeObject(menu);
  // The entry knows its command and index; the link's style is down.
  f.Scratch->Clear();
  f.Fill(b, f.Tools->GetControl());
  // Counting from 0, the four adding entries are 0 to 3, the reset and delete entries 4 to 7, the
  // caption edit 8, and the paint styles start at 9. Link 10 is thus the second style, with index
  // 1.
  auto* second = static_cast<TgxBarButton*>(f.Scratch->GetLink(10)->GetItem());
  EXPECT_EQ(second->GetTag(), PopupCommandTag(pcPaintStyle, 1));
  // The link was given no paint style, so the default one is marked.
  EXPECT_EQ(static_cast<TgxBarButton*>(f.Scratch->GetLink(9)->GetItem())->GetDown(), true);
  // The caption edit shows the link's caption.
  auto* caption = dynamic_cast<TgxBarEdit*>(f.Scratch->GetLink(8)->GetItem());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->GetText(), "B");
  EXPECT_EQ(caption->GetTag(), PopupCommandTag(pcCaption, 0));

  // Two selected objects: no entries that add items.
  f.Scratch->Clear();
  f.Designer.Selection = {b, f.Link(2)};
  // A result of 0 from rfind with start 0 means that the text begins with "&Reset", so nothing
  // comes before it.
  EXPECT_EQ(f.Fill(b, f.Tools->GetControl()).rfind("&Reset", 0), 0u);
}

TEST(BarCustomizingPopups, EditorCaptionsIgnoreReplacementTexts) {
  TPopupFixture f(true);
  f.Designer.Selection = {f.Link(0)};
  // If the fill read its captions through the repository, "Replaced" would show up in the list.
  GetResourceStringsRepository()->SetStringValue(&gxSBAR_CP_ADDBUTTON, "Replaced");
  const std::string captions = f.Fill(f.Link(0), f.Tools->GetControl());
  // The fixture does not restore resource strings, so the test does it itself, before the checks.
  GetResourceStringsRepository()->ResetStringValue(&gxSBAR_CP_ADDBUTTON);
  EXPECT_NE(captions.find("Add &Button"), std::string::npos);
  EXPECT_EQ(captions.find("Replaced"), std::string::npos);
}

TEST(BarCustomizingPopups, ViewLevelEntriesNameOneLevelEach) {
  TPopupFixture f(true);
  // Registered by address and not unregistered by this test, so it has static storage and outlives
  // the test body.
  static const TNoExclusionsHelper helper;
  RegisterBarControlDesignHelper(TOpenSubMenuControl::StaticClass(), &helper);
  TgxBarItemLink* b = f.Link(1);
  // Set before the fill, so that the matching entry is already down when the list is built.
  b->SetViewLevels(TgxBarItemViewLevels{ivlSmallIcon});
  f.Designer.Selection = {b};
  auto* menu = new TOpenSubMenuControl(f.Manager);
  f.Fill(b, menu);
  FreeObject(menu);
  TgxBarSubItem* levels = nullptr;
  // Found by caption, since its position depends on which other entries the context offers.
  for (Integer i = 0; i < f.Scratch->GetCount(); ++i)
    if (f.Scratch->GetLink(i)->GetCaption() == Text(gxSBAR_CP_VIEWLEVELSMENU))
      levels = static_cast<TgxBarSubItem*>(f.Scratch->GetLink(i)->GetItem());
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(TPopupFixture::Captions(levels->GetItemLinks()),
            "ivlLargeIconWithText ONLY,ivlSmallIconWithText ONLY,ivlSmallIcon ONLY,ivlControlOnly ONLY");
  std::vector<bool> down;
  for (Integer i = 0; i < 4; ++i)
    down.push_back(static_cast<TgxBarButton*>(levels->GetItemLinks()->GetLink(i)->GetItem())->GetDown());
  // ivlSmallIcon is the third of the four entries, so only index 2 is down.
  EXPECT_EQ(down, (std::vector<bool>{false, false, true, false}));
  // Choosing one makes it the only level.
  PopupCommandClick(static_cast<TgxBarButton*>(levels->GetItemLinks()->GetLink(0)->GetItem()));
  // The old level is replaced, not joined: adding to the set would have left ivlSmallIcon in it as
  // well.
  EXPECT_EQ(b->GetViewLevels(), TgxBarItemViewLevels{ivlLargeIconWithText});
  // The same buttons are asked again without a new fill, so the click itself has to move the mark
  // from index 2 to index 0.
  down.clear();
  for (Integer i = 0; i < 4; ++i)
    down.push_back(static_cast<TgxBarButton*>(levels->GetItemLinks()->GetLink(i)->GetItem())->GetDown());
  EXPECT_EQ(down, (std::vector<bool>{true, false, false, false}));
}

TEST(BarCustomizingPopups, GroupUngroupAndStylesReachTheWholeSelection) {
  TPopupFixture f(true);
  // No popup is filled or opened here. The commands work from the manager and link in the
  // controller and from the designer's selection.
  f.C->SetCustomizingManager(f.Manager);
  f.C->SetCustomizingLink(f.Link(1));
  // Listed out of bar order on purpose. The group must start at the leftmost link, index 0,
  // although the selection names link 2 first.
  f.Designer.Selection = {f.Link(2), f.Link(0), f.Link(1)};
  // Index 3 joins the selected links into a group, and index 4 below takes them out again.
  PopupCommandClick(f.Entry(pcButtonGroup, 3));
  EXPECT_EQ(f.Link(0)->GetButtonGroup(), bgpStart);
  EXPECT_EQ(f.Link(1)->GetButtonGroup(), bgpMember);
  EXPECT_EQ(f.Link(2)->GetButtonGroup(), bgpMember);
  PopupCommandClick(f.Entry(pcButtonGroup, 4));
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(f.Link(i)->GetButtonGroup(), bgpNone);

  f.Designer.Selection = {f.Link(1), f.Link(2)};
  // Style index 1 is the "Text Only (Always)" entry and sets psCaption. Link 0 is not selected and
  // keeps psStandard.
  PopupCommandClick(f.Entry(pcPaintStyle, 1));
  EXPECT_EQ(f.Link(1)->GetUserPaintStyle(), psCaption);
  EXPECT_EQ(f.Link(2)->GetUserPaintStyle(), psCaption);
  EXPECT_EQ(f.Link(0)->GetUserPaintStyle(), psStandard);
}

TEST(BarCustomizingPopups, CaptionResetAndDeleteCommandsAtRunTime) {
  TPopupFixture f(false);
  TgxBarItemLink* a = f.Link(0);
  f.C->SetCustomizingManager(f.Manager);
  f.C->SetCustomizingLink(a);
  std::vector<std::pair<std::string, UINT>> shown;
  // Answers in place of a real message box, which would wait for a user, and keeps the text and
  // flags for the checks.
  SetMessageBoxHook([&](const String& Text, const String&, UINT Flags) {
    shown.push_back({Text, Flags});
    return IDOK;
  });
  CaptionEditChanged("");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "A command name cannot be blank. Please enter a name.");
  // The flags also carry other bits, so only the icon part is compared.
  EXPECT_EQ(shown[0].second & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  EXPECT_EQ(a->GetCaption(), "A");
  // At run time the place's own caption, the item keeps its.
  CaptionEditChanged("Alpha");
  EXPECT_EQ(a->GetUserCaption(), "Alpha");
  EXPECT_EQ(a->GetItem()->GetCaption(), "A");
  // Marks the caption as changed by the user, so that the reset has something to clear.
  a->AddUserDefine(udCaption);
  PopupCommandClick(f.Entry(pcReset, 0));
  EXPECT_TRUE(a->GetUserDefine().Empty());
  PopupCommandClick(f.Entry(pcDeleteLink, 0));
  EXPECT_EQ(TPopupFixture::Captions(f.Tools->GetItemLinks()), "B,C");
}

TEST(BarCustomizingPopups, AtDesignTimeTheCaptionIsTheItemsAndAnEmptyPopupNeverShows) {
  TPopupFixture f(true);
  f.C->SetCustomizingManager(f.Manager);
  f.C->SetCustomizingLink(f.Link(0));
  CaptionEditChanged("Alpha");
  // On a designed form the new caption goes to the item itself, whereas at run time it stays with
  // the link.
  EXPECT_EQ(f.Link(0)->GetItem()->GetCaption(), "Alpha");

  // The fill callback adds nothing, so the list stays empty. The call must then show no menu and
  // leave neither popup nor bar control in the controller.
  ShowCustomizingPopup(f.Manager, nullptr, f.Link(0), f.Tools->GetControl(), [](TgxBarItemLinks*) {});
  EXPECT_EQ(f.C->GetCustomizingPopup(), nullptr);
  EXPECT_EQ(f.C->GetCustomizingBarControl(), nullptr);
  EXPECT_FALSE(AnyPopupMenuShown());
}

TEST(BarCustomizingPopups, TheToolbarsPopupListsTheClosableShownBars) {
  TPopupFixture f(false);
  TgxBar* hidden = f.AddBar("Hidden", {"H"});
  // A hidden bar is left out of the list, while a bar that is merely not visible, such as More,
  // stays in it unchecked so that it can be shown again.
  hidden->SetHidden(true);
  f.More->SetVisible(false);
  FillToolbarsPopup(f.Scratch.get());
  EXPECT_EQ(TPopupFixture::Captions(f.Scratch.get()), "Tools,More|" + Text(gxSBAR_CUSTOMIZE));
  auto* more = static_cast<TgxBarButton*>(f.Scratch->GetLink(1)->GetItem());
  EXPECT_TRUE(static_cast<TgxBarButton*>(f.Scratch->GetLink(0)->GetItem())->GetDown());
  EXPECT_FALSE(more->GetDown());
  // Clicking the entry of an invisible bar shows that bar.
  more->Click();
  EXPECT_TRUE(f.More->GetVisible());

  f.Manager->CanCustomize = false;
  // The list is filled again without Clear() and may not grow, so this fill has to replace the old
  // entries itself.
  FillToolbarsPopup(f.Scratch.get());
  EXPECT_EQ(TPopupFixture::Captions(f.Scratch.get()), "Tools,More");
  f.Manager->CanCustomize = true;
  f.Manager->CustomizingFormExists = [] { return true; };
  FillToolbarsPopup(f.Scratch.get());
  // Index 2 is the customize entry after Tools and More. It stays in the list but is disabled
  // while the customizing form exists.
  EXPECT_FALSE(f.Scratch->GetLink(2)->GetItem()->GetEnabled());
  f.Manager->CustomizingFormExists = nullptr;

  // The event sees the filled links before the popup shows.
  std::string seen;
  f.Manager->OnShowToolbarsPopup = [&](TgxBarManager*, TgxBarItemLinks* Links) { seen = TPopupFixture::Captions(Links); };
  ShowToolbarsPopup(f.Manager, nullptr);
  EXPECT_EQ(seen, "Tools,More|" + Text(gxSBAR_CUSTOMIZE));
}

TEST(BarCustomizingPopups, StayOnTopTakesThePopupAndItsBarChainAlong) {
  TPopupFixture f(false);
  // The toolbar floats, so that it has a place of its own in the window order, which the checks
  // below compare.
  f.Tools->SetDockingStyle(dsNone);
  Pump();
  TgxBarControl* toolbar = f.Tools->GetControl();
  TgxBarItemLink* a = f.Link(0);
  // The link's control is selected before its popup is asked for, as the rename test below does
  // too.
  toolbar->SetSelectedItemControl(a->GetControl());
  ShowItemLinkPopup(toolbar, a);
  Pump();
  TgxBarPopupMenu* popup = f.C->GetCustomizingPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(popup->BarControl(), nullptr);
  auto topmost = [](TCustomgxBarControl* w) {
    return (GetWindowLongA(w->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  };
  SetPopupStayOnTop(true);
  EXPECT_TRUE(topmost(popup->BarControl()));
  // The toolbar comes right after the popup.
  EXPECT_EQ(GetWindow(popup->BarControl()->GetHandle(), GW_HWNDNEXT), toolbar->GetHandle());
  // Switching off must reach the toolbar as well as the popup, or the toolbar would stay above
  // other windows.
  SetPopupStayOnTop(false);
  EXPECT_FALSE(topmost(popup->BarControl()));
  EXPECT_FALSE(topmost(toolbar));
}

TEST(BarCustomizingPopups, ARightClickOnADockSiteShowsTheToolbarsPopupOnlyOutsideCustomizing) {
  TPopupFixture f(false);
  Integer shown = 0;
  f.Manager->OnShowToolbarsPopup = [&](TgxBarManager*, TgxBarItemLinks*) { ++shown; };
  TgxDockControl* dock = f.Manager->GetBars()->GetDockControl(dsTop);
  ASSERT_NE(dock, nullptr);
  // SendMessageA returns only after the message is handled, so the count can be read at once. The
  // fixture has customizing switched on here, so no popup is expected.
  SendMessageA(dock->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(shown, 0);
  // With customizing off, the same click at the same point raises the event once.
  f.Manager->SetCustomizing(false);
  SendMessageA(dock->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
  EXPECT_EQ(shown, 1);
  TMenuCloser::CloseOpenMenus();
}

TEST(BarCustomizingPopups, TheNameEditOfThePopupRenamesTheLinkAndRefusesAnEmptyName) {
  TPopupFixture f(false);
  TgxBarControl* toolbar = f.Tools->GetControl();
  TgxBarItemLink* a = f.Link(0);
  std::vector<std::string> shown;
  SetMessageBoxHook([&](const String& Text, const String&, UINT Flags) {
    shown.push_back(Text + ((Flags & MB_ICONMASK) == MB_ICONSTOP ? " (stop)" : ""));
    return IDOK;
  });
  TMenuCloser closer(MenuWatchdogMs);
  // Opens the popup of A and types Name into its name edit.
  auto rename = [&](const char* Name) {
    // A failed ASSERT in this lambda leaves only the lambda, not the test, which is also why it
    // returns nothing.
    toolbar->SetSelectedItemControl(a->GetControl());
    ShowItemLinkPopup(toolbar, a);
    Pump();
    TgxBarPopupMenu* popup = f.C->GetCustomizingPopup();
    ASSERT_NE(popup, nullptr);
    TgxBarItemLinks* entries = popup->GetItemLinks();
    TgxBarItemLink* entry = nullptr;
    // Takes the first entry whose item is an edit and stops there.
    for (Integer i = 0; i < entries->GetCount() && entry == nullptr; ++i)
      if (dynamic_cast<TgxBarEdit*>(entries->GetLink(i)->GetItem()) != nullptr) entry = entries->GetLink(i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetCaption(), Text(gxSBAR_CP_NAME));
    EXPECT_TRUE(entry->GetStoredBeginGroup());
    EXPECT_EQ(static_cast<TgxBarEdit*>(entry->GetItem())->GetText(), a->GetCaption());
    auto* control = dynamic_cast<TgxBarEditControl*>(entry->GetControl());
    ASSERT_NE(control, nullptr);
    TRect box;
    control->GetEditRect(box);
    // Aims at the middle of the edit: edges at 40 and 100 give x = 70. The point is in client
    // coordinates of the popup's window and is mapped to the screen for the click.
    POINT p{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2};
    ClientToScreen(popup->BarControl()->GetHandle(), &p);
    ClickAt(TPoint{p.x, p.y});
    ASSERT_TRUE(control->GetFocused());
    // The text goes straight into the inner window, which is why the edit must have the focus
    // first. The Enter key then commits it.
    SetWindowTextA(control->GetInnerWindow(), Name);
    TapKey(VK_RETURN);
    Pump();
  };
  rename("");
  // The refused name brings one message, closes the popup and leaves the caption alone.
  EXPECT_EQ(shown, std::vector<std::string>{"A command name cannot be blank. Please enter a name. (stop)"});
  EXPECT_EQ(f.C->GetCustomizingPopup(), nullptr);
  EXPECT_FALSE(AnyPopupMenuShown());
  EXPECT_EQ(a->GetCaption(), "A");
  rename("Alpha");
  // Still one message, so the valid name was taken without a question.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(a->GetCaption(), "Alpha");
  EXPECT_EQ(a->GetItem()->GetCaption(), "A");
  // The edit shows the link's own caption next time.
  rename("Beta");
  EXPECT_EQ(a->GetUserCaption(), "Beta");
}

TEST(BarCustomizingPopups, EditsAndCombosAreEditRowsOfTheCommandList) {
  TBarUnitUser unit;
  TForm* form = NewForm<TForm>(nullptr);
  struct Case {
    TgxBarItem* Item;
    bool Edit, DropDown;
  };
  const Case cases[] = {{new TgxBarEdit(form), true, false},
                        {new TgxBarCombo(form), true, true},
                        {new TgxBarButton(form), false, false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check passes only if the function
    // really writes its output, even for the button, where it returns false.
    bool dropDown = !c.DropDown;
    EXPECT_EQ(IsEditEntryItem(c.Item, dropDown), c.Edit) << c.Item->ClassName();
    EXPECT_EQ(dropDown, c.DropDown) << c.Item->ClassName();
  }
  // The items were created with the form as owner and go with it.
  FreeObject(form);
}
