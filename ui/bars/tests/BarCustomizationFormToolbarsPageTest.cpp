/*
 * Drives the toolbars page of the customization form by calling its list's key and mouse handlers
 * directly. The list shows the manager's bars, and the tests follow how toggling, adding and
 * deleting rows act on those bars and how the selected bar decides which actions are enabled.
 * Dialogs and message boxes are answered by the fixture's seams, which also record their texts and
 * flags, so the answers must be set before the key that needs them. Design mode is switched on
 * before the form opens, and then hidden bars are listed too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarComponents.h"
#include "gxBarCustForm.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarNameEd.h"
#include "gxBarPopupMenu.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ToolBar.h"
#include "platform/rtl/Strings.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// ---------------------------------------------------------------- toolbars page

TEST(BarCustomizationForm, ToolbarsPageTogglesAddsAndDeletesBars) {
  TFormFixture f;
  TgxBar* shown = f.AddBar("Shown");
  // A hidden bar gets no row at run time but still belongs to the manager, so the bar counts
  // further down are one higher than the number of rows.
  f.AddBar("Hidden")->SetHidden(true);
  TgxBar* fixed = f.AddBar("Fixed");
  fixed->SetAllowClose(false);
  TgxBarCustomizationForm* form = f.Open();
  TListBox* list = form->lbBarsList;
  EXPECT_EQ(TFormFixture::Rows(list), SV({"Shown", "Fixed"}));

  list->SetItemIndex(0);
  Word space = VK_SPACE;
  list->OnKeyDown(list, space, TShiftState{});
  EXPECT_FALSE(shown->GetVisible());
  // A click in the check square toggles; a double click there does not.
  const TRect r = list->ItemRect(0);
  // Three pixels into the row is inside the check square, where a single click is enough. The
  // double click that follows is 60 pixels in, on the caption, and toggles as well.
  list->OnMouseDown(list, mbLeft, TShiftState{}, r.Left + 3, r.Top + 3);
  EXPECT_TRUE(shown->GetVisible());
  list->OnMouseDown(list, mbLeft, TShiftState{ssDouble}, r.Left + 60, r.Top + 3);
  EXPECT_FALSE(shown->GetVisible());
  // Row 1 is the bar that may not be closed, so the request is answered with a beep.
  form->ToggleBarVisible(1);
  EXPECT_EQ(f.Seams.Beeps, 1);

  // Insert asks for a name; a name another bar has keeps the dialog open.
  std::vector<std::string> captions;
  // Runs in place of the modal dialog. It first tries the taken name, for which CloseQuery must
  // refuse and a message box appears, and then leaves a free name and reports OK, so the bar is
  // added as "Mine".
  f.Seams.Modal = [&](TCustomForm* F) {
    auto* dialog = dynamic_cast<TgxBarNameEd*>(F);
    captions.push_back(dialog->GetCaption());
    dialog->EName->SetText("Fixed");
    dialog->SetModalResult(mrOk);
    EXPECT_FALSE(dialog->CloseQuery());
    dialog->EName->SetText("Mine");
    return mrOk;
  };
  Word ins = VK_INSERT;
  list->OnKeyDown(list, ins, TShiftState{});
  EXPECT_EQ(captions, SV({"Add Toolbar"}));
  EXPECT_EQ(f.Seams.Boxes, SV({"A toolbar named 'Fixed' already exists. Type another name."}));
  EXPECT_EQ(f.Seams.BoxFlags.back(), UINT(MB_ICONHAND));
  EXPECT_EQ(TFormFixture::Rows(list), SV({"Shown", "Fixed", "Mine"}));

  list->SetItemIndex(2);
  form->PushListSelection(list);
  f.Seams.BoxAnswer = IDCANCEL;
  Word del = VK_DELETE;
  list->OnKeyDown(list, del, TShiftState{});
  EXPECT_EQ(f.Seams.Boxes.back(), "Are you sure you want to delete the 'Mine' toolbar?");
  EXPECT_EQ(f.Seams.BoxFlags.back(), UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
  // Cancelling keeps all four bars: Shown, Hidden, Fixed and Mine.
  EXPECT_EQ(f.Manager->GetBars()->GetCount(), 4);
  f.Seams.BoxAnswer = IDOK;
  list->OnKeyDown(list, del, TShiftState{});
  EXPECT_EQ(f.Manager->GetBars()->GetCount(), 3);
  EXPECT_EQ(TFormFixture::Rows(list), SV({"Shown", "Fixed"}));
  // The deleted row 2 was the last one, so the selection moves up to row 1.
  EXPECT_EQ(list->GetItemIndex(), 1);
}

TEST(BarCustomizationForm, HiddenBarsAreRowsAtDesignTime) {
  TFormFixture f;
  f.AddBar("Shown");
  f.AddBar("Hidden")->SetHidden(true);
  f.Manager->SetDesigning(true);
  TgxBarCustomizationForm* form = f.Open();
  EXPECT_EQ(TFormFixture::Rows(form->lbBarsList), SV({"Shown", "Hidden"}));
  EXPECT_TRUE(form->lbBarsList->GetMultiSelect());
  EXPECT_TRUE(form->tsCommands->GetTabVisible());
  EXPECT_TRUE(form->tsGroups->GetTabVisible());
  // Customizing ends, and the form with it, before design mode is switched off.
  f.Manager->SetCustomizing(false);
  f.Manager->SetDesigning(false);
}

TEST(BarCustomizationForm, RenameAndResetFollowThePredefinedState) {
  TFormFixture f;
  TgxBar* own = f.AddBar("Own");
  TgxBar* predefined = f.AddBar("Predefined");
  predefined->SetPredefined(true);
  TgxBarCustomizationForm* form = f.Open();
  EXPECT_FALSE(form->BBarReset->GetVisible());  // the layout was not read from the form
  form->lbBarsList->SetItemIndex(0);
  form->PushListSelection(form->lbBarsList);
  // The two actions are opposites here: the user's own bar can be renamed but has nothing to be
  // reset to, while a predefined bar can be reset but keeps its name.
  EXPECT_TRUE(form->aRenameToolBar->GetEnabled());
  EXPECT_FALSE(form->aResetToolBar->GetEnabled());
  form->lbBarsList->SetItemIndex(1);
  form->PushListSelection(form->lbBarsList);
  EXPECT_FALSE(form->aRenameToolBar->GetEnabled());
  EXPECT_TRUE(form->aResetToolBar->GetEnabled());
  predefined->AllowReset = false;
  // The selection has not moved since AllowReset changed, so the list is told to work out its
  // actions again. Reset is then off even though the bar is predefined.
  form->lbBarsList->Perform(gxWM_LB_UPDATEEVENTS);
  EXPECT_FALSE(form->aResetToolBar->GetEnabled());
  (void)own;
}

}  // namespace
