/*
 * Covers what the customization code does with a designer attached, and beside it the run-time
 * selection controller, the button that drops a modify menu, the sub-menu editor and an optional
 * run that saves pictures of the pages. The design-time tests share a fixture that attaches a
 * simple designer, turns designing on and undoes both at the end. They set list selections from
 * code and then send the update message or call the handler, because such changes do not reach the
 * form by themselves. Other tests replace the bar services to count calls, send real mouse input,
 * or read window rectangles and pixels from the screen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarAccessibilityBase.h"
#include "gxBarAddGroupItemsEd.h"
#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustForm.h"
#include "gxBarCustFormPainters.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarNameEd.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Messages.h"
#include "ToolBar.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// ---------------------------------------------------------------- run-time selection

TEST(BarRunTimeSelection, KeepsOneBarAndOneItem) {
  // The controller holds at most one bar and one item side by side. Selecting "Two" replaces
  // "One", and the button then joins the bar instead of replacing it.
  TFormFixture f;
  TgxBar* one = f.AddBar("One");
  TgxBar* two = f.AddBar("Two");
  TgxBarButton* item = f.AddButton("Item", 0);
  TgxBarRunTimeSelectionController c;
  Integer changes = 0;
  c.OnSelectionChanged = [&](TgxBarRunTimeSelectionController*) { ++changes; };
  c.SelectObject(one, 2);
  c.SelectObject(two, 0);
  EXPECT_EQ(c.GetSelection(), std::vector<TObject*>({two}));
  c.SelectObject(item, 2);
  EXPECT_EQ(c.GetSelection(), std::vector<TObject*>({two, item}));
  // Selecting the item that is already selected must not fire the change event again, so the
  // counter is compared around the call.
  const Integer before = changes;
  c.SelectObject(item, 2);
  EXPECT_EQ(changes, before);
  // With 1 as the second argument, a bar that is not selected is not brought in: the selection
  // stays as it was.
  c.SelectObject(one, 1);
  EXPECT_EQ(c.GetSelection(), std::vector<TObject*>({two, item}));
  EXPECT_EQ(c.GetSelectionState(item), 1);
  EXPECT_EQ(c.GetSelectionState(one), 0);
  // At run time there is no designer to supply names, so the result is empty, and deletion is
  // allowed.
  EXPECT_EQ(c.MakeUniqueName("gxBarButton"), "");
  EXPECT_TRUE(c.AllowsDeletion(one));
}

// ---------------------------------------------------------------- design-time pages

// A designer that keeps a plain selection.
struct TTestDesigner : IgxBarDesigner {
  std::vector<TObject*> Selection;
  // Runs across all base names, so each name handed out by one designer ends in a new number: base
  // plus 1, then base plus 2.
  Integer Names = 0;
  String UniqueName(const String& Base) override { return Base + IntToStr(++Names); }
  // Appends to the caller's list and leaves what is already in it.
  void GetSelectedObjects(std::vector<TObject*>& List) override {
    List.insert(List.end(), Selection.begin(), Selection.end());
  }
  bool IsObjectSelected(TObject* O) override {
    return std::find(Selection.begin(), Selection.end(), O) != Selection.end();
  }
  // The second argument is ignored: each call leaves exactly one object selected. The groups test
  // relies on this when it expects just the newest group.
  void SelectObject(TObject* O, Integer) override { Selection = {O}; }
  void ReplaceSelection(const std::vector<TObject*>& List) override { Selection = List; }
};

// Puts the manager into design mode for the life of a test. The designer is a member here while
// the manager belongs to the base, and members of a derived class are destroyed first, so the
// destructor must detach the designer. It ends customizing before that, while the designer is
// still attached.
struct TDesignFixture : TFormFixture {
  TTestDesigner Designer;
  TgxBarCustomizationForm* F = nullptr;
  TDesignFixture() {
    Manager->SetDesigner(&Designer);
    Manager->SetDesigning(true);
    Manager->GetCategories()->Put(0, "File");
  }
  ~TDesignFixture() {
    Manager->SetCustomizing(false);
    Manager->SetDesigning(false);
    Manager->SetDesigner(nullptr);
  }
};

// An item without a category, "Loose" with -1, is not listed at all. The short cut filter starts
// on and leaves one row; switching it off adds the container, which makes two.
TEST(BarCustomizationForm, AllCommandsListCategorisedItemsWithTheirLinkCounts) {
  TDesignFixture f;
  TgxBarButton* open = f.AddButton("Open", 0);
  open->SetName("Open");
  f.AddButton("Loose", -1);
  auto* container = new TgxBarContainerItem(f.Form);
  container->SetCategory(0);
  TgxBar* bar = f.AddBar("Bar");
  // Three links to the same item give the count text "3 link(s)", the text that the link column is
  // measured against below.
  for (int i = 0; i < 3; ++i) bar->GetItemLinks()->AddItem(open);
  f.F = f.Open();
  ASSERT_NE(f.F, nullptr);
  TListBox* list = f.F->LAllCommands;
  EXPECT_EQ(TgxBarCustomCustomizationForm::RowObject(list, 0), open);
  EXPECT_EQ(list->GetItems()->GetCount(), 1);  // the container publishes no short cut
  f.F->CBShowCommandsWithShortCut->SetChecked(false);
  EXPECT_EQ(list->GetItems()->GetCount(), 2);

  const Integer* widths = f.F->GetAllCommandsColumnWidths();
  TCanvas* c = list->GetCanvas();
  // The canvas must carry the list's font before TextWidth, or the measured width would belong to
  // another font.
  c->SetFont(list->GetFont());
  EXPECT_EQ(widths[2], c->TextWidth("3 link(s)"));
  // The scroll width is the sum of the four columns plus 40 pixels, so the last column can be
  // scrolled into view.
  EXPECT_EQ(list->GetScrollWidth(), widths[0] + widths[1] + widths[2] + widths[3] + 40);
}

// Adds two groups, moves the second to the front, then removes one member from a group. Deleting a
// row in the group's item list takes the item out of the group but does not destroy it.
TEST(BarCustomizationForm, GroupsAreAddedMovedAndLoseOnlyTheirMembers) {
  TDesignFixture f;
  TgxBarButton* open = f.AddButton("Open", 0);
  TgxBarButton* save = f.AddButton("Save", 0);
  f.F = f.Open();
  f.F->aAddGroup->Execute();
  f.F->aAddGroup->Execute();
  ASSERT_EQ(f.Manager->GetGroupCount(), 2);
  TgxBarGroup* first = f.Manager->GetGroup(0);
  TgxBarGroup* second = f.Manager->GetGroup(1);
  EXPECT_EQ(f.Designer.Selection, std::vector<TObject*>({second}));
  f.F->lbGroups->ClearSelection();
  f.F->lbGroups->SetSelected(1, true);
  // Selecting rows from code sends the form no notification. This message makes it update its
  // actions and the dependent item list before an action is executed.
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  f.F->aMoveUpGroup->Execute();
  EXPECT_EQ(f.Manager->GetGroup(0), second);

  first->Add(open);
  first->Add(save);
  f.F->lbGroups->ClearSelection();
  // The move has changed the order of the rows, so the row of the first group is looked up by its
  // object instead of by a fixed number.
  f.F->lbGroups->SetSelected(f.F->lbGroups->GetItems()->IndexOfObject(first), true);
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_EQ(TFormFixture::Rows(f.F->lbGroupItems).size(), 2u);
  f.F->lbGroupItems->SetSelected(0, true);
  f.F->lbGroupItems->Perform(gxWM_LB_UPDATEEVENTS);
  f.F->aDeleteGroupItem->Execute();
  // Row 0 was "Open", so "Save" is what remains in the group.
  EXPECT_EQ(first->GetCount(), 1);
  EXPECT_EQ(first->GetItem(0), save);
  EXPECT_EQ(f.Manager->GetItemCount(), 2);  // the item itself stays
}

TEST(BarCustomizationForm, GroupToolBarsShowAndRunTheGroupActions) {
  TDesignFixture f;
  f.F = f.Open();
  f.F->PageControl->SetActivePage(f.F->tsGroups);
  Pump();
  // Six distinct pictures: add, delete, up, down, add item, delete item.
  ASSERT_EQ(f.F->imgGroups->GetCount(), 6);
  std::vector<std::vector<COLORREF>> pictures;
  for (Integer i = 0; i < 6; ++i) {
    TBitmap b(16, 16, pf24bit);
    ASSERT_TRUE(f.F->imgGroups->GetBitmap(i, &b));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) pixels.push_back(GetPixel(b.GetCanvas()->GetHandle(), x, y));
    // Each picture is compared pixel by pixel with those before it, which is enough to prove that
    // all six differ.
    EXPECT_EQ(std::find(pictures.begin(), pictures.end(), pixels), pictures.end()) << i;
    pictures.push_back(pixels);
  }
  // Expected image index per button; -1 stands for the separator, which has no picture to check.
  // Both tool bars share one layout: two buttons, a separator, two buttons.
  struct {
    TToolBar* Bar;
    std::vector<Integer> Images;
  } bars[] = {{f.F->tbGroups, {0, 1, -1, 2, 3}}, {f.F->tbGroupItems, {0, 1, -1, 2, 3}}};
  for (const auto& b : bars) {
    EXPECT_EQ(b.Bar->GetImages(), f.F->imgGroups);
    ASSERT_EQ(b.Bar->GetButtonCount(), 5);
    for (Integer i = 0; i < 5; ++i) {
      EXPECT_EQ(b.Bar->GetButton(i)->GetStyle() == tbsSeparator, b.Images[static_cast<size_t>(i)] < 0);
      if (b.Images[static_cast<size_t>(i)] >= 0) {
        EXPECT_EQ(b.Bar->GetButton(i)->GetImageIndex(), b.Images[static_cast<size_t>(i)]);
      }
    }
  }
  EXPECT_EQ(f.F->tbGroups->GetButton(0)->GetHint(), "Add Group (Ins)");
  // A click on the add button adds a group; the group item buttons follow the current group.
  auto click = [&](TToolBar* Bar, Integer Index) {
    // Imitates a tool bar's own notification: it goes to the parent window, with the button's
    // command in the low word and the bar's handle in lParam. The click thereby takes the full
    // message path instead of calling the action.
    SendMessageA(Bar->GetParent()->GetHandle(), WM_COMMAND, MAKEWPARAM(Bar->GetButton(Index)->GetCommand(), BN_CLICKED),
                 reinterpret_cast<LPARAM>(Bar->GetHandle()));
  };
  // Without a current group there is nothing to add an item to, so the first button of the item
  // bar must be disabled. It turns enabled once a group row is selected and the form has been
  // told.
  f.F->lbGroups->ClearSelection();
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_FALSE(f.F->tbGroupItems->GetButton(0)->GetEnabled());
  click(f.F->tbGroups, 0);
  ASSERT_EQ(f.Manager->GetGroupCount(), 1);
  f.F->lbGroups->SetSelected(0, true);
  f.F->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_TRUE(f.F->tbGroupItems->GetButton(0)->GetEnabled());
  EXPECT_TRUE(f.F->tbGroups->GetButton(1)->GetEnabled());
  // Button 1 deletes the selected group, which brings the count from 1 back to 0.
  click(f.F->tbGroups, 1);
  EXPECT_EQ(f.Manager->GetGroupCount(), 0);
}

TEST(BarCustomizationForm, CategoryAndCommandButtonsHavePictures) {
  TDesignFixture f;
  f.F = f.Open();
  for (TgxBarButton* b : {f.F->CategoriesAdd, f.F->CategoriesDelete, f.F->CommandsAdd, f.F->CommandsDelete,
                          f.F->CommandsMoveUp, f.F->CommandsMoveDown}) {
    // Asserted, not just expected, because the next line dereferences the glyph.
    ASSERT_NE(b->GetGlyph(), nullptr) << b->GetName();
    EXPECT_FALSE(b->GetGlyph()->GetEmpty()) << b->GetName();
  }
}

TEST(BarCustomizationForm, CommandsDropOnCategoriesAndCategoriesAreDraggedAtDesignTime) {
  TDesignFixture f;
  f.Manager->GetCategories()->Add("Edit");
  f.Manager->GetCategories()->Add("View");
  TgxBarButton* open = f.AddButton("Open", 0);
  f.F = f.Open();
  f.F->ShowCommandsPage();
  Pump();
  TListBox* list = f.F->lbCategories;
  const TRect row1 = list->ItemRect(1);
  // Two probe points in screen coordinates: one inside the "Edit" row, the other 2 pixels above
  // the lower edge of the list, below its three rows.
  const TPoint over = list->ClientToScreen(TPoint{row1.Left + 5, row1.Top + 2});
  const TPoint below = list->ClientToScreen(TPoint{5, list->GetClientHeight() - 2});
  // Over a row the drag is accepted and that row becomes current. Over the empty area it is
  // refused and the current row returns to 0, the row that was current before the drag.
  EXPECT_TRUE(f.F->DragItemOverCategories(open, over));
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_FALSE(f.F->DragItemOverCategories(open, below));
  EXPECT_EQ(list->GetItemIndex(), 0);
  // The drop moves the item to category 1 and makes that category current, which is why the
  // commands list now shows "Open".
  f.F->DropItemOnCategories(open, over);
  EXPECT_EQ(open->GetCategory(), 1);
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"Open"}));

  // The category row itself moves while it is dragged over another row.
  list->OnMouseDown(list, mbLeft, TShiftState{}, row1.Left + 5, row1.Top + 2);
  const TRect row2 = list->ItemRect(2);
  // Starts as false, so acceptance has to come from the drag handler.
  bool accept = false;
  list->OnDragOver(list, list, row2.Left + 5, row2.Top + 2, dsDragMove, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "View", "Edit"}));
  // "Edit" has moved from index 1 to 2 and its item moves with it; an item left at 1 would now
  // belong to "View".
  EXPECT_EQ(open->GetCategory(), 2);
  // Ends the drag without a drop, so that no drag is left running when the form is torn down.
  list->EndDrag(false);
}

// With a designer the form has modify buttons, each tied to its own popup menu. The categories
// button sits 5 pixels to the right of the end of its label.
TEST(BarCustomizationForm, ModifyButtonsAtDesignTimeOnly) {
  TDesignFixture f;
  f.F = f.Open();
  ASSERT_NE(f.F->CategoriesPopupButton, nullptr);
  EXPECT_EQ(f.F->CategoriesPopupButton->GetCaption(), "... modify");
  EXPECT_EQ(f.F->CategoriesPopupButton->GetLeft(),
            f.F->LabelCategories->GetLeft() + f.F->LabelCategories->GetWidth() + 5);
  EXPECT_EQ(f.F->CategoriesPopupButtonPlace, nullptr);
  EXPECT_EQ(f.F->CategoriesPopupButton->GetDropDownMenu(), f.F->CategoriesPopupMenu);
  EXPECT_EQ(f.F->CommandsPopupButton->GetDropDownMenu(), f.F->CommandsPopupMenu);
}

TEST(BarCustomizationForm, ModifyMenusFollowTheCurrentRows) {
  TDesignFixture f;
  f.Manager->GetCategories()->Add("Edit");
  // The hidden category still has a row at design time, so its menu can be opened and used to show
  // it again.
  f.Manager->SetCategoryVisible(1, false);
  f.F = f.Open();
  ASSERT_NE(f.F->CategoriesPopupMenu, nullptr);
  SV captions;
  for (Integer i = 0; i < f.F->CategoriesPopupMenu->GetItemLinks()->GetCount(); ++i)
    captions.push_back(f.F->CategoriesPopupMenu->GetItemLinks()->GetLink(i)->GetItem()->GetCaption());
  EXPECT_EQ(captions, SV({"Add...", "Insert...", "Rename...", "Visible", "Items Visible:", "Delete"}));
  TgxBarCombo* itemsVisible = f.F->CategoriesItemsVisible;
  EXPECT_EQ(itemsVisible->GetWidth(), 100);
  EXPECT_EQ(TFormFixture::Rows(itemsVisible->GetItems()), SV({"Never", "InCustomizing", "Always"}));
  // No current row means no category to edit, so the value box must be disabled when the menu
  // opens.
  f.F->lbCategories->SetItemIndex(-1);
  f.F->CategoriesPopupMenuPopup();
  EXPECT_FALSE(itemsVisible->GetEnabled());
  // Written straight to the manager, so the menu has to read the value when it opens. ivNever must
  // appear as index 0, matching the first entry, "Never".
  f.Manager->SetCategoryItemsVisible(1, ivNever);
  f.F->lbCategories->SetItemIndex(1);
  f.F->CategoriesPopupMenuPopup();
  EXPECT_TRUE(f.F->CategoriesVisible->GetEnabled());
  EXPECT_FALSE(f.F->CategoriesVisible->GetDown());
  EXPECT_TRUE(f.F->CategoriesDelete->GetEnabled());
  EXPECT_TRUE(itemsVisible->GetEnabled());
  EXPECT_EQ(itemsVisible->GetItemIndex(), 0);
  EXPECT_EQ(f.Manager->GetCategoryItemsVisible(1), ivNever) << "showing the value writes nothing";
  // Choosing an entry from code does write, unlike filling the box when the menu opens. Index 2 is
  // "Always" and becomes ivAlways.
  itemsVisible->SetItemIndex(2);
  EXPECT_EQ(f.Manager->GetCategoryItemsVisible(1), ivAlways);
  f.F->CategoriesVisible->SetDown(true);
  f.F->CategoriesVisible->OnClick(f.F->CategoriesVisible);
  EXPECT_TRUE(f.Manager->GetCategoryVisible(1));

  f.F->RefillCommands();
  f.F->CommandsPopupMenuPopup();
  // The menu buttons take their enabled state from the form's actions when the menu opens, so menu
  // and actions cannot disagree.
  EXPECT_EQ(f.F->CommandsDelete->GetEnabled(), f.F->aDeleteItem->GetEnabled());
  EXPECT_EQ(f.F->CommandsAdd->GetEnabled(), f.F->aAddItem->GetEnabled());
}

TEST(BarCheckableButton, AClickOnTheButtonThatClosedItsMenuLeavesItUp) {
  TFormFixture f;
  auto* button = new TCheckableButton(f.Form);
  button->SetParent(f.Form);
  button->SetBounds(10, 10, 80, 20);
  auto* menu = new TgxBarPopupMenu(f.Form);
  // Counts the requests for a popup instead of showing a menu, which would need a user to close
  // it.
  struct : TBarServicesStandIn {
    Integer Pops = 0;
    void PopupModifyMenu(TgxBarPopupMenu*, TPoint, Integer) override { ++Pops; }
  } services;
  const Integer& pops = services.Pops;
  button->SetDropDownMenu(menu);
  button->SetDown(true);
  EXPECT_EQ(pops, 1);
  // The menu closes because of a click on the button itself.
  const TPoint p = f.Form->ClientToScreen(TPoint{20, 15});
  SetCursorPos(p.X, p.Y);
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  // A real press is sent, so that the system reports the mouse as held down over the button while
  // the menu closes. That is how the button can tell that the click on itself closed the menu.
  SendInput(1, &down, sizeof down);
  menu->OnCloseUp(menu);
  EXPECT_FALSE(button->GetDown());
  // This is the same click arriving at the button after the menu has gone. It must be swallowed:
  // opening again would make the menu impossible to close from its button, so the count stays at
  // 1.
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  EXPECT_FALSE(button->GetDown());
  EXPECT_EQ(pops, 1);
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // The release ends that click, and pumping lets it be processed. The next press is a new one and
  // opens the menu a second time. It also keeps the mouse from staying held down for later tests.
  SendInput(1, &up, sizeof up);
  Pump();
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  EXPECT_TRUE(button->GetDown());
  EXPECT_EQ(pops, 2);
}

// ---------------------------------------------------------------- sub-menu editor

TEST(BarSubMenuEditor, CannotBeResizedAndClosesWithTheOwnerOfItsLinks) {
  TFormFixture f;
  auto* sub = new TgxBarSubItem(f.Form);
  sub->SetCaption("File");
  sub->GetItemLinks()->AddItem(f.AddButton("Open", 0));
  ShowSubMenuEditor(sub->GetItemLinks());
  Pump();
  TgxBarSubMenuEditor* editor = GetSubMenuEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(f.Manager->IsCustomizing());
  EXPECT_EQ(editor->GetCaption(), "Halvory SubMenu Editor");
  HWND wnd = editor->GetHandle();
  // WS_VISIBLE is masked out, so the comparison does not depend on whether the window is showing.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE)) & ~DWORD(WS_VISIBLE), 0x84C80000u);
  MINMAXINFO info{};
  SendMessageA(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Equal minimum and maximum track heights leave the user no vertical resizing.
  EXPECT_EQ(info.ptMinTrackSize.y, info.ptMaxTrackSize.y);

  editor->FormActivate();
  TgxBarSubMenuControl* menu = editor->GetSubMenuControl();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(editor->GetWidth(), menu->GetWidth());
  RECT e{};
  GetWindowRect(wnd, &e);
  // Moves the editor but keeps its size. The menu window must follow at once, with no messages
  // pumped: same left edge, 150, and its top directly at the editor's lower edge, 120 plus the
  // height.
  MoveWindow(wnd, 150, 120, e.right - e.left, e.bottom - e.top, TRUE);
  RECT r{};
  GetWindowRect(menu->GetHandle(), &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 120 + (e.bottom - e.top));

  // Freeing the sub item destroys the links being edited, so the editor must not outlive it. The
  // check comes after a pump, which gives a delayed close time to happen.
  FreeObject(sub);
  Pump();
  EXPECT_EQ(GetSubMenuEditor(), nullptr);
}

// Ending customization must close the editor before SetCustomizing returns, as nothing is pumped
// in between. The customization form must not remain either.
TEST(BarSubMenuEditor, ClosesWhenCustomizingEnds) {
  TFormFixture f;
  auto* sub = new TgxBarSubItem(f.Form);
  ShowSubMenuEditor(sub->GetItemLinks());
  Pump();
  ASSERT_NE(GetSubMenuEditor(), nullptr);
  f.Manager->SetCustomizing(false);
  EXPECT_EQ(GetSubMenuEditor(), nullptr);
  EXPECT_FALSE(CustomizationFormExists());
}

// ---------------------------------------------------------------- screenshots (opt-in)

// ZDB_CUSTOMIZE_SHOTS names a folder; every page of the form is saved there
// as a bitmap, at run time and at design time.
TEST(BarCustomizationFormShots, SavesEveryPage) {
  const char* folder = std::getenv("ZDB_CUSTOMIZE_SHOTS");
  if (folder == nullptr) GTEST_SKIP() << "ZDB_CUSTOMIZE_SHOTS not set";
  TDesignFixture f;
  // The fixture starts in design mode. The first round shows the run-time pages, so designing is
  // switched off and the designer removed before the form is opened.
  f.Manager->SetDesigning(false);
  f.Manager->SetDesigner(nullptr);
  f.Manager->SetStyle(bmsOffice11);
  f.Manager->GetCategories()->Add("Edit");
  f.AddBar("Standard");
  f.AddBar("Formatting", false);
  TgxBarButton* open = f.AddButton("&Open...", 0);
  open->SetDescription("Opens a file");
  f.AddButton("Save", 0)->SetButtonStyle(bsDropDown);
  (new TgxBarSubItem(f.Form))->SetCaption("Recent");
  // Item 2 is the sub item just created, after the two buttons. It gets a category so that it
  // appears among the commands of "File".
  f.Manager->GetItem(2)->SetCategory(0);
  auto shoot = [&](TgxBarCustomizationForm* form, TTabSheet* page, const char* name) {
    form->PageControl->SetActivePage(page);
    form->Update();
    // The picture is copied from the screen, so the page must have been painted first. Another
    // window lying over the form would end up in the file as well.
    Pump();
    RECT r{};
    GetWindowRect(form->GetHandle(), &r);
    TBitmap bmp(r.right - r.left, r.bottom - r.top, pf24bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp.GetCanvas()->GetHandle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // For example, the name "toolbars" gives customize-toolbars.bmp inside the folder.
    bmp.SaveToFile(String(folder) + "/customize-" + name + ".bmp");
  };
  TgxBarCustomizationForm* form = f.Open();
  shoot(form, form->tsToolbars, "toolbars");
  form->lbItems->SetItemIndex(0);
  form->PushListSelection(form->lbItems);
  shoot(form, form->tsItems, "commands");
  shoot(form, form->tsOptions, "options");
  // Customizing ends before style and designer are changed, and the form is opened anew for the
  // second round. The old form pointer is replaced and must not be used past this point.
  f.Manager->SetCustomizing(false);
  f.Manager->SetStyle(bmsStandard);
  f.Manager->SetDesigner(&f.Designer);
  f.Manager->SetDesigning(true);
  f.Manager->AddGroup()->SetName("FileGroup");
  form = f.Open();
  shoot(form, form->tsOptions, "options-standard");
  shoot(form, form->tsCommands, "all-commands");
  // A group is selected and the form told about it, so that the picture shows the page with a
  // current group.
  form->lbGroups->SetSelected(0, true);
  form->lbGroups->Perform(gxWM_LB_UPDATEEVENTS);
  shoot(form, form->tsGroups, "groups");
}

}  // namespace
