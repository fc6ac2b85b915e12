/*
 * Drives three modal dialogs of the bar customization code without a user: the name dialog, the
 * editor that adds an item, and the picker that fills a group. Each test puts a handler into the
 * Modal seam, which receives the form in place of a modal loop, reads or changes its controls, and
 * returns the modal result. The handlers copy what they see into locals of the test, so the checks
 * on captions, rows and results can run after the dialog function has returned. Handlers capture
 * those locals by reference and must therefore run while the test body is still active.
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
#include "gxBarItemEd.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarNameEd.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuEd.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "Forms.h"
#include "ToolBar.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// ---------------------------------------------------------------- name dialog

TEST(BarNameDialog, CaptionsByKindAndModeAndTheEmptyName) {
  TBarUnitUser unit;
  TSeams seams;
  struct {
    Integer Kind, Mode;
    const char* Caption;
    const char* Label;
  } cases[] = {{0, 0, "Add Toolbar", "&Toolbar name:"},     {0, 1, "Rename Toolbar", "&Toolbar name:"},
               {1, 0, "Add Category", "&Category name:"},   {1, 1, "Insert Category", "&Category name:"},
               {1, 2, "Rename Category", "&Category name:"}};
  for (const auto& c : cases) {
    // Both flags start at the opposite of the value expected below, so a handler that never ran
    // would fail the checks.
    bool okEnabled = true, okAfterTyping = false;
    String caption, label;
    seams.Modal = [&](TCustomForm* F) {
      auto* d = dynamic_cast<TgxBarNameEd*>(F);
      caption = d->GetCaption();
      label = d->LName->GetCaption();
      EXPECT_EQ(d->GetClientWidth(), 266);
      EXPECT_EQ(d->GetClientHeight(), 87);
      // The name passed in is empty, so OK must start disabled. It is read again straight after
      // SetText, with no messages pumped between, so the dialog has to react to the text change at
      // once.
      okEnabled = d->BOK->GetEnabled();
      d->EName->SetText("x");
      okAfterTyping = d->BOK->GetEnabled();
      return mrOk;
    };
    String name;
    EXPECT_TRUE(ShowBarNameDialog(name, c.Kind, c.Mode, nullptr, nullptr));
    EXPECT_EQ(name, "x");
    EXPECT_EQ(caption, c.Caption);
    EXPECT_EQ(label, c.Label);
    EXPECT_FALSE(okEnabled);
    EXPECT_TRUE(okAfterTyping);
  }
  // Cancel must return false and leave the caller's string alone: kept still reads "old"
  // afterwards.
  seams.Modal = [](TCustomForm*) { return mrCancel; };
  String kept = "old";
  EXPECT_FALSE(ShowBarNameDialog(kept, 0, 0, nullptr, nullptr));
  EXPECT_EQ(kept, "old");
}

// Renames the bar "Edit" next to a bar "View". Its own caption "Edit" passes and so does "view",
// because the comparison with other bars is case sensitive; the exact "View" is refused.
TEST(BarNameDialog, OwnCaptionAndOtherCaseAreAccepted) {
  TFormFixture f;
  TgxBar* edit = f.AddBar("Edit");
  f.AddBar("View");
  struct {
    const char* Entered;
    bool Accepted;
  } cases[] = {{"Edit", true}, {"view", true}, {"View", false}};
  for (const auto& c : cases) {
    bool accepted = false;
    f.Seams.Modal = [&](TCustomForm* F) {
      auto* d = dynamic_cast<TgxBarNameEd*>(F);
      d->EName->SetText(c.Entered);
      // The modal result is set to mrOk before CloseQuery, so that the dialog judges the name as
      // it would on OK. The handler then answers mrCancel, which keeps the bar named "Edit" for
      // the next case.
      d->SetModalResult(mrOk);
      accepted = d->CloseQuery();
      return mrCancel;
    };
    f.Manager->RenameToolBar(edit);
    EXPECT_EQ(accepted, c.Accepted) << c.Entered;
  }
}

// ---------------------------------------------------------------- item add dialog

TEST(BarItemAddEditor, FirstCategoryForAnIndexOutsideAndANewNameAfterAFailure) {
  TFormFixture f;
  // Put replaces the category already at index 0 and Add appends, so the valid indexes are 0 and
  // 1. Of the cases, -1 and 2 lie outside and fall back to 0, while 1 is kept.
  f.Manager->GetCategories()->Put(0, "File");
  f.Manager->GetCategories()->Add("Edit");
  struct {
    Integer Index;
    Integer Expected;
  } cases[] = {{-1, 0}, {2, 0}, {1, 1}};
  for (const auto& c : cases) {
    // -2 is neither a row nor the -1 of an empty selection, so it shows up if the handler did not
    // run.
    Integer selected = -2;
    f.Seams.Modal = [&](TCustomForm* F) {
      selected = dynamic_cast<TgxBarItemAddEditor*>(F)->ComboBox2->GetItemIndex();
      EXPECT_EQ(F->GetCaption(), "Add New Halvory Item");
      EXPECT_EQ(F->GetClientWidth(), 263);
      EXPECT_EQ(F->GetClientHeight(), 150);
      return mrCancel;
    };
    EXPECT_EQ(ShowItemAddEditor(f.Manager, c.Index), nullptr);
    EXPECT_EQ(selected, c.Expected) << c.Index;
  }

  // Occupies the component name "Taken", so that the first OK in the dialog below collides with
  // it.
  TgxBarButton* taken = f.AddButton("Taken", 0);
  taken->SetName("Taken");
  const Integer before = f.Manager->GetItemCount();
  SV types;
  String offered;
  // Clicks OK twice within one dialog. The taken name leaves the modal result at mrNone, puts the
  // offered name back into the edit and leaves the item count as it was. "Fresh" then succeeds.
  // The handler itself returns mrNone, so it is the second click that yields the item.
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* d = dynamic_cast<TgxBarItemAddEditor*>(F);
    for (Integer i = 0; i < d->ComboBox1->GetItems()->GetCount(); ++i) types.push_back(d->ComboBox1->GetItems()->Get(i));
    offered = d->Edit1->GetText();
    d->Edit1->SetText("Taken");
    d->BOk->Click();
    EXPECT_EQ(d->GetModalResult(), mrNone);
    EXPECT_EQ(d->Edit1->GetText(), offered);
    EXPECT_EQ(f.Manager->GetItemCount(), before);
    d->Edit1->SetText("Fresh");
    d->ComboBox2->SetItemIndex(1);
    d->BOk->Click();
    return mrNone;
  };
  TgxBarItem* item = ShowItemAddEditor(f.Manager, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetName(), "Fresh");
  // Category 1 comes from the combo box choice made in the handler, which overrides the index 0
  // passed to ShowItemAddEditor.
  EXPECT_EQ(item->GetCategory(), 1);
  EXPECT_EQ(item->GetCaption(), "New Item");
  TgxBarItemList* registry = GetItemClassRegistry();
  // The type list must match the registry's offered classes in number and order. The size is
  // asserted first because the loop indexes types by the registry's count.
  ASSERT_EQ(static_cast<Integer>(types.size()), registry->GetOfferedItemClassCount());
  for (Integer i = 0; i < registry->GetOfferedItemClassCount(); ++i)
    EXPECT_EQ(types[static_cast<size_t>(i)], registry->GetOfferedItemClass(i)->ClassName());
}

// ---------------------------------------------------------------- group item picker

TEST(BarGroupItemPicker, OffersOtherGroupsAndCategorisedItems) {
  TFormFixture f;
  f.Manager->GetCategories()->Put(0, "File");
  TgxBarButton* open = f.AddButton("Open", 0);
  TgxBarGroup* group = f.Manager->AddGroup();
  SV rows;
  // With a single group there is no other group to offer, so the rows hold just the category
  // header and its item. Rows marks a header with "~".
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmAddGroupItems*>(F);
    rows = TFormFixture::Rows(d->lbGroupItems);
    EXPECT_EQ(d->GetWidth(), 364);
    EXPECT_EQ(d->GetHeight(), 400);
    d->lbGroupItems->SetSelected(0, true);  // a header only
    return mrOk;
  };
  // A selected header comes back as a null entry, not as nothing. Adding that null to the group
  // must be harmless, which the count of 0 confirms.
  std::vector<TComponent*> chosen;
  EXPECT_TRUE(ShowGroupItemPicker(group, chosen));
  EXPECT_EQ(rows, SV({"~File", "Open"}));
  EXPECT_EQ(chosen, std::vector<TComponent*>({nullptr}));
  for (TComponent* c : chosen) group->Add(dynamic_cast<TgxBarComponent*>(c));
  EXPECT_EQ(group->GetCount(), 0);

  TgxBarGroup* other = f.Manager->AddGroup();
  other->SetName("Other");
  // A second group brings its own header, giving rows 0 "< Groups >", 1 "Other", 2 "File", 3
  // "Open". Rows 1 and 3 are therefore the two real components, and the group being filled is not
  // listed itself.
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* d = dynamic_cast<TfrmAddGroupItems*>(F);
    rows = TFormFixture::Rows(d->lbGroupItems);
    d->lbGroupItems->SetSelected(1, true);
    d->lbGroupItems->SetSelected(3, true);
    return mrOk;
  };
  // Drops the null entry of the first run so that it cannot mix into the comparison.
  chosen.clear();
  EXPECT_TRUE(ShowGroupItemPicker(group, chosen));
  EXPECT_EQ(rows, SV({"~< Groups >", "Other", "~File", "Open"}));
  EXPECT_EQ(chosen, std::vector<TComponent*>({other, open}));
}

}  // namespace
