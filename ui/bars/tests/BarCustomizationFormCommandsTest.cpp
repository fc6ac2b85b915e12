/*
 * Tests the categories and commands lists of the customization form at the level of its handlers,
 * actions and painted pixels. A shared fixture fills the manager with two categories and three
 * buttons; each test then opens the form, sets a current row and calls the handler that a user's
 * click would reach. Results are compared both in the list boxes and in the manager, since the two
 * must stay in step. Settings that shape the form, such as style, hidden categories or
 * descriptions, are made before it is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarAccessibilityBase.h"
#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustForm.h"
#include "gxBarCustFormPainters.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarEditItems.h"
#include "gxBarItemEd.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarNameEd.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "ToolBar.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// ---------------------------------------------------------------- categories and commands

struct TCategoriesFixture : TFormFixture {
  TgxBarCustomizationForm* F = nullptr;
  // Creation order matters to the tests: items 0 and 1, "&Open" and "Save", belong to "File", and
  // item 2, "Cut", to "Edit". The form is not opened here, so a test can still prepare the manager
  // first.
  TCategoriesFixture() {
    Manager->GetCategories()->Put(0, "File");
    Manager->GetCategories()->Add("Edit");
    AddButton("&Open", 0);
    AddButton("Save", 0);
    AddButton("Cut", 1);
  }
  // Prepares the reply to the next name dialog: type Name and press OK. Name is captured by value
  // because the handler runs after this method has returned.
  void Answer(const String& Name) {
    Seams.Modal = [Name](TCustomForm* Form) {
      dynamic_cast<TgxBarNameEd*>(Form)->EName->SetText(Name);
      return mrOk;
    };
  }
  // Reads the names from the manager, not from the list box, so a test can tell a change in the
  // data from a mere redraw.
  SV Categories() {
    SV s;
    for (Integer i = 0; i < Manager->GetCategories()->GetCount(); ++i) s.push_back(Manager->GetCategories()->Get(i));
    return s;
  }
};

// Follows one list through all four commands. Add appends and selects the new row 2; insert puts
// "Format" at the current row 1 and pushes "Edit" down; rename keeps the row; delete picks a
// neighbour as the new current row.
TEST(BarCustomizationForm, CategoriesAreAddedInsertedRenamedAndDeleted) {
  TCategoriesFixture f;
  f.F = f.Open();
  TListBox* list = f.F->lbCategories;
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Edit"}));
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"&Open", "Save"}));

  f.Answer("Tools");
  f.F->CategoriesAddClick();
  EXPECT_EQ(f.Categories(), SV({"File", "Edit", "Tools"}));
  EXPECT_EQ(list->GetItemIndex(), 2);

  list->SetItemIndex(1);
  f.Answer("Format");
  f.F->CategoriesInsertClick();
  EXPECT_EQ(f.Categories(), SV({"File", "Format", "Edit", "Tools"}));
  EXPECT_EQ(list->GetItemIndex(), 1);

  f.Answer("Layout");
  f.F->CategoriesRenameClick();
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Layout", "Edit", "Tools"}));
  EXPECT_EQ(list->GetItemIndex(), 1);

  list->SetItemIndex(3);
  // Setting the row from code raises no click, so the commands list is refilled by hand for the
  // new category before it is deleted.
  f.F->RefillCommands();
  f.F->CategoriesDeleteClick();
  EXPECT_EQ(f.Seams.Boxes.back(), "Are you sure you want to delete the 'Tools' category?");
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Layout", "Edit"}));
  EXPECT_EQ(list->GetItemIndex(), 2);  // the one before the deleted last row
  list->SetItemIndex(1);
  f.F->CategoriesDeleteClick();
  EXPECT_EQ(TFormFixture::Rows(list), SV({"File", "Edit"}));
  EXPECT_EQ(list->GetItemIndex(), 1);  // the row now at the same index
}

// Hiding "Edit" leaves one row while the manager still holds two categories. The rule counts the
// rows shown: deletion is refused, no question is asked, and both categories survive.
TEST(BarCustomizationForm, TheOnlyCategoryRowIsNotDeleted) {
  TCategoriesFixture f;
  f.Manager->SetCategoryVisible(1, false);
  f.F = f.Open();
  EXPECT_EQ(TFormFixture::Rows(f.F->lbCategories), SV({"File"}));
  EXPECT_FALSE(f.F->CanDeleteCategory());
  f.F->CategoriesDeleteClick();
  EXPECT_TRUE(f.Seams.Boxes.empty());
  EXPECT_EQ(f.Categories(), SV({"File", "Edit"}));
}

TEST(BarCustomizationForm, CategoryVisibilityAndItemsVisible) {
  TCategoriesFixture f;
  // At design time a hidden category keeps its row. That matters here, because the second command
  // still acts on row 1 after the first has hidden it.
  f.Manager->SetDesigning(true);
  f.F = f.Open();
  f.F->lbCategories->SetItemIndex(1);
  f.F->CategoriesVisibleClick(false);
  EXPECT_FALSE(f.Manager->GetCategoryVisible(1));
  f.F->CategoriesItemsVisibleChange(ivInCustomizing);
  EXPECT_EQ(f.Manager->GetCategoryItemsVisible(1), ivInCustomizing);
  f.Manager->SetCustomizing(false);
  f.Manager->SetDesigning(false);
}

TEST(BarCustomizationForm, CommandsFollowTheCategoryAndClearAsks) {
  TCategoriesFixture f;
  f.F = f.Open();
  f.F->lbCategories->SetItemIndex(1);
  // The click handler is called directly, since changing the row from code does not raise it.
  f.F->lbCategories->OnClick(f.F->lbCategories);
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"Cut"}));
  EXPECT_EQ(f.F->lbItems->GetItemHeight(), 22);

  // Cancel must leave the commands alone. After OK "Cut" is gone from the manager too, not just
  // from the list: three items become two.
  f.Seams.BoxAnswer = IDCANCEL;
  f.F->aClearItemList->Execute();
  EXPECT_EQ(f.Seams.Boxes.back(), "Are you sure you want to delete all commands in the 'Edit' category?");
  EXPECT_EQ(TFormFixture::Rows(f.F->lbItems), SV({"Cut"}));
  f.Seams.BoxAnswer = IDOK;
  f.F->aClearItemList->Execute();
  EXPECT_TRUE(TFormFixture::Rows(f.F->lbItems).empty());
  EXPECT_EQ(f.Manager->GetItemCount(), 2);
}

TEST(BarCustomizationForm, ADraggedCommandStartsACustomizationDragOfItsItem) {
  TCategoriesFixture f;
  f.F = f.Open();
  f.F->ShowCommandsPage();
  Pump();
  // Replaces drag detection and the start of a drag, so that no real mouse movement is needed. It
  // is not handed to the form; constructing it is what puts it in place.
  struct : TBarServicesStandIn {
    bool Drag = false;
    std::vector<TgxBarItem*> Dragged;
    bool DetectDrag(HWND, POINT) override { return Drag; }
    void StartItemDrag(TgxBarManager*, TgxBarItem* Item, TgxBarItemLink*) override { Dragged.push_back(Item); }
  } services;
  bool& drag = services.Drag;
  const std::vector<TgxBarItem*>& dragged = services.Dragged;
  TListBox* list = f.F->lbItems;
  const TRect row1 = list->ItemRect(1);
  list->SetItemIndex(1);
  // The same press is sent twice. While DetectDrag says no, it is a plain click and starts
  // nothing; once it says yes, the drag must carry item 1, "Save", which is row 1 of "File".
  list->OnMouseDown(list, mbLeft, TShiftState{}, row1.Left + 30, row1.Top + 5);
  EXPECT_TRUE(dragged.empty());
  drag = true;
  list->OnMouseDown(list, mbLeft, TShiftState{}, row1.Left + 30, row1.Top + 5);
  EXPECT_EQ(dragged, std::vector<TgxBarItem*>({f.Manager->GetItem(1)}));
}

TEST(BarCustomizationForm, DescriptionFollowsTheCurrentCommand) {
  TCategoriesFixture f;
  f.Manager->GetItem(1)->SetDescription("Writes the file");
  f.F = f.Open();
  f.F->lbItems->SetItemIndex(1);
  // Carries the list's current row over to the form, which then updates the label. Going back to
  // row 0, an item without a description, must clear the old text.
  f.F->PushListSelection(f.F->lbItems);
  EXPECT_EQ(f.F->DescriptionLabel->GetCaption(), "Writes the file");
  f.F->lbItems->SetItemIndex(0);
  f.F->PushListSelection(f.F->lbItems);
  EXPECT_EQ(f.F->DescriptionLabel->GetCaption(), "");
}

// The list frames its focused row itself after the row is drawn; only the
// painter's frame may show (the flat look draws none: the selected row's
// edge stays one colour).
TEST(BarCustomizationForm, TheFocusedCommandShowsNoFocusRectangleOfTheList) {
  TCategoriesFixture f;
  f.Manager->SetStyle(bmsFlat);
  f.F = f.Open();
  f.F->ShowCommandsPage();
  Pump();
  f.F->FocusControl(f.F->lbItems);
  f.F->lbItems->SetItemIndex(0);
  f.F->lbItems->Invalidate();
  Pump();
  // Without the focus the list would draw no focus rectangle, and the check below would pass
  // without proving anything.
  ASSERT_EQ(GetFocus(), f.F->lbItems->GetHandle());
  RECT row{};
  SendMessageA(f.F->lbItems->GetHandle(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  // LB_GETITEMRECT answers in client coordinates. Mapping the rectangle as two points turns it
  // into screen coordinates, which the screen DC needs.
  MapWindowPoints(f.F->lbItems->GetHandle(), nullptr, reinterpret_cast<POINT*>(&row), 2);
  HDC screen = GetDC(nullptr);
  std::vector<COLORREF> top, bottom;
  for (int x = row.left; x < row.right; ++x) {
    top.push_back(GetPixel(screen, x, row.top));
    // A rectangle's bottom lies just outside it, so the last pixel row of the item is bottom - 1.
    bottom.push_back(GetPixel(screen, x, row.bottom - 1));
  }
  ReleaseDC(nullptr, screen);
  // An edge passes if its first colour fills its whole length. A dotted focus rectangle would mix
  // in a second colour and lower the count.
  for (const auto* edge : {&top, &bottom})
    EXPECT_EQ(std::count(edge->begin(), edge->end(), edge->front()), static_cast<long>(edge->size()));
}

}  // namespace
