/*
 * Tests the options page of the customization form, the key tips tree, the label accelerators and
 * the sizing of controls to their texts. The form carries two option panels, one for the standard
 * style and one for the others, and the tests check that the manager's style decides which is
 * visible. Changes to the controls must reach the manager without a confirming step. The key tips
 * test replaces the accessibility lookup with a small tree of its own, and the last two tests ask
 * Windows for the focus and for text sizes.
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
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarItemRegistry.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Application.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Messages.h"
#include "ToolBar.h"
#include "platform/rtl/ScopeExit.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/CustomizationFormFixture.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// ---------------------------------------------------------------- options page

TEST(BarCustomizationForm, OptionsPanelFollowsTheStyle) {
  struct {
    TgxBarManagerStyle Style;
    bool Standard;
  } cases[] = {{bmsStandard, true}, {bmsEnhanced, false}, {bmsFlat, false}, {bmsOffice11, false}};
  for (const auto& c : cases) {
    // A new fixture for each style, so that the panel is chosen while the form opens; a later
    // change on an open form has its own test.
    TFormFixture f;
    f.Manager->SetStyle(c.Style);
    TgxBarCustomizationForm* form = f.Open();
    EXPECT_EQ(form->StandardOptionsPanel->GetVisible(), c.Standard);
    EXPECT_EQ(form->EnhancedOptionsPanel->GetVisible(), !c.Standard);
    // Each panel has its own animation combo box, and the one on the visible panel is checked. Its
    // count is asserted first, since entry 4 is read below.
    TComboBox* combo = c.Standard ? form->ComboBoxMenuAnimations : form->ComboBoxMenuAnimationsEx;
    ASSERT_EQ(combo->GetItems()->GetCount(), 5);
    EXPECT_EQ(combo->GetItems()->Get(0), "(None)");
    EXPECT_EQ(combo->GetItems()->Get(4), "Fade");
  }
}

TEST(BarCustomizationForm, AStyleChangeTurnsTheOptionsPanel) {
  TFormFixture f;
  TgxBarCustomizationForm* form = f.Open();
  ASSERT_TRUE(form->StandardOptionsPanel->GetVisible());
  // Changed while the form is open: the panel must switch without reopening it.
  f.Manager->SetStyle(bmsFlat);
  EXPECT_FALSE(form->StandardOptionsPanel->GetVisible());
  EXPECT_EQ(form->lbItems->GetColor(), clWindow);
}

TEST(BarCustomizationForm, OptionCheckBoxesWriteTheManagerAtOnce) {
  TFormFixture f;
  f.Manager->SetStyle(bmsEnhanced);
  TgxBarCustomizationForm* form = f.Open();
  ASSERT_TRUE(form->CBShowFullMenusAfterDelay->GetEnabled());
  // The delay option depends on this one. Clearing the box writes false to the manager and
  // disables the dependent box at once.
  form->CBMenusShowRecentItemsFirst->SetChecked(false);
  EXPECT_FALSE(f.Manager->GetMenusShowRecentItemsFirst());
  EXPECT_FALSE(form->CBShowFullMenusAfterDelay->GetEnabled());
  // Inverts whatever the manager holds, so the box really changes whichever the default is. The
  // second hint box is enabled just while hints are on.
  form->CBHint1Ex->SetChecked(!f.Manager->GetShowHint());
  EXPECT_EQ(f.Manager->GetShowHint(), form->CBHint1Ex->GetChecked());
  EXPECT_EQ(form->CBHint2Ex->GetEnabled(), form->CBHint1Ex->GetChecked());
  form->ComboBoxMenuAnimationsEx->SetItemIndex(4);
  // Setting the index from code raises no change event, so the handler is called directly. Index 4
  // is "Fade" and must arrive as maFade.
  form->ComboBoxMenuAnimationsEx->OnChange(form->ComboBoxMenuAnimationsEx);
  EXPECT_EQ(f.Manager->GetMenuAnimations(), maFade);
  form->CBLargeIconsEx->SetChecked(true);
  EXPECT_TRUE(f.Manager->GetImageOptions()->GetLargeIcons());
  // The same option has a box on the hidden standard panel, which must follow, or it would show an
  // old value after a style change.
  EXPECT_TRUE(form->CBLargeIcons->GetChecked());

  form->BResetUsageData->Click();
  ASSERT_FALSE(f.Seams.Boxes.empty());
  // Compares the first 40 characters, which end in the middle of a word, so the rest of the
  // message may vary.
  EXPECT_EQ(f.Seams.Boxes.back().substr(0, 40), "This will delete the record of the comma");
}

TEST(BarCustomizationForm, KeyTipsTreeOnlyForARootWithItsOwnKeyTipWindows) {
  TFormFixture f;
  TTestKeyTipManager tips;
  // Holds a reference to each node for the length of the test, as the code below works with plain
  // pointers.
  std::vector<TgxBarHelperRef> keep;
  auto node = [&](TTestNode* Parent, bool Selectable) {
    auto* n = new TTestNode(Parent, TRect{0, 0, 10, 10}, String(), Selectable);
    keep.emplace_back(n);
    return n;
  };
  // root > a > b; root > (c, not selectable) > d: d moves up beside a.
  TTestNode* root = node(nullptr, false);
  TTestNode* a = node(root, true);
  node(a, true);
  TTestNode* c = node(root, false);
  node(c, true);
  HWND owner = f.Form->GetHandle();
  // Answers with the test's root for the owner form's window and with null for any other, so the
  // form finds this tree and nothing else.
  struct TRootOfOwner : TBarServicesStandIn {
    HWND Owner;
    TgxBarAccessibilityHelper* Root;
    TRootOfOwner(HWND AOwner, TgxBarAccessibilityHelper* ARoot) : Owner(AOwner), Root(ARoot) {}
    TgxBarAccessibilityHelper* WindowRootAccessible(HWND W) override { return W == Owner ? Root : nullptr; }
  } rootOfOwner(owner, root);
  const String name = root->ClassType()->ClassName();

  TgxBarCustomizationForm* form = f.Open();
  EXPECT_FALSE(form->TabSheet1->GetTabVisible());
  EXPECT_EQ(form->tvKeyTips->GetItems()->GetCount(), 0) << "the root has no key tip windows of its own";
  // Closes the form, so that the next Open builds the tree again, this time with the key tip
  // manager set on the root.
  f.Manager->SetCustomizing(false);

  root->KeyTipManager = &tips;
  form = f.Open();
  TTreeNodes* nodes = form->tvKeyTips->GetItems();
  // The root itself gets no row. "a" is at the top with "b" below it, and "d" takes the place of
  // its unselectable parent "c": two top-level rows, three nodes in all.
  ASSERT_EQ(nodes->TopLevel().size(), 2u);
  EXPECT_EQ(nodes->TopLevel()[0]->GetText(), name);
  EXPECT_EQ(nodes->TopLevel()[0]->GetCount(), 1);
  EXPECT_EQ(nodes->TopLevel()[1]->GetCount(), 0);
  EXPECT_EQ(nodes->GetCount(), 3);
}

TEST(BarCustomizationForm, LabelAcceleratorsFocusTheirLists) {
  TFormFixture f;
  f.AddBar("Standard");
  TgxBarCustomizationForm* form = f.Open();
  struct {
    TTabSheet* Page;
    char Key;
    TListBox* List;
  } cases[] = {{form->tsToolbars, 'a', form->lbBarsList},
               {form->tsItems, 'g', form->lbCategories},
               {form->tsItems, 'd', form->lbItems}};
  for (const auto& c : cases) {
    form->PageControl->SetActivePage(c.Page);
    // The focus starts on the Close button, outside the lists, so finding it on the list
    // afterwards proves that the accelerator moved it. The page is activated first, because a
    // control on a hidden page cannot take the focus.
    form->FocusControl(form->BClose);
    Pump();
    // Sends the button the key as it would arrive with Alt held down. The form then has to find
    // the label with that accelerator and focus the list it belongs to.
    form->BClose->Perform(CN_SYSCHAR, static_cast<WPARAM>(c.Key), 0);
    Pump();
    EXPECT_EQ(GetFocus(), c.List->GetHandle()) << c.Key;
  }
}

TEST(BarCustomizationForm, ButtonsAndComboAreSizedToTheirTexts) {
  TFormFixture f;
  TgxBarCustomizationForm* form = f.Open();
  HDC dc = GetDC(nullptr);
  // Measures a text in the control's own font on a screen DC. The previous font is selected back
  // each time, so the DC no longer holds the control's font when it is released.
  auto width = [dc](TFont* Font, const char* Text) {
    HGDIOBJ old = SelectObject(dc, Font->GetHandle());
    SIZE sz{};
    GetTextExtentPoint32A(dc, Text, static_cast<int>(strlen(Text)), &sz);
    SelectObject(dc, old);
    return static_cast<Integer>(sz.cx);
  };
  // The widths are the measured text plus a fixed margin: 49 pixels for the button and 54 for the
  // combo box. A text 30 pixels wide would give a button of 79.
  EXPECT_EQ(form->BClose->GetWidth(), width(form->BClose->GetFont(), "Close") + 49);
  // The combo box must fit its longest entry, so the margin is added to the widest of the five
  // texts.
  Integer widest = 0;
  for (const char* s : {"(None)", "Random", "Unfold", "Slide", "Fade"})
    widest = std::max(widest, width(form->ComboBoxMenuAnimations->GetFont(), s));
  EXPECT_EQ(form->ComboBoxMenuAnimations->GetWidth(), widest + 54);
  ReleaseDC(nullptr, dc);
  // This fixture attaches no designer and sets up no key tips, so neither of these two tabs is
  // shown.
  EXPECT_FALSE(form->tsCommands->GetTabVisible());
  EXPECT_FALSE(form->TabSheet1->GetTabVisible());
}

}  // namespace
