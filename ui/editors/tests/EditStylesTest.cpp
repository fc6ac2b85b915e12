/*
 * Checks where an editor's style value comes from. Each state style of an editor (normal, hot,
 * focused, disabled) answers with its own value if it has one, then with that of the base style,
 * then with a default; an attached controller can supply values too. Some values, such as the
 * button transparency, are kept once per editor in the base style. The last test takes the unit
 * through shut-down and start-up again, on which the default controller and the live properties
 * list depend.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/editors/tests/EditTestEditors.h"
#include "uiEditStyles.h"
#include "uiEditUnit.h"

using namespace editors_test;

namespace {

// Gives null when the style is not an edit style. The first test checks that once; the other calls
// rely on it.
TuiEditStyle* EditStyle(TuiContainerStyle* Style) { return dynamic_cast<TuiEditStyle*>(Style); }

TEST(EditStylesTest, PerEditorValuesGoToTheBaseStyle) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  TuiEditStyle* hot = EditStyle(edit->GetStyleHot());
  ASSERT_NE(hot, nullptr);
  hot->SetButtonTransparency(ebtAlways);
  // The value was set through the hot style but is stored in the base style, which is why all four
  // states read it below.
  EXPECT_TRUE(edit->Style()->IsStyleValueAssigned(svButtonTransparency));
  for (Integer state = 0; state < 4; ++state)
    EXPECT_EQ(EditStyle(edit->GetStateStyles()->StyleForState(state))->GetButtonTransparency(), ebtAlways) << state;

  hot->SetButtonStyle(btsFlat);
  EXPECT_EQ(hot->GetButtonStyle(), btsFlat);
  // Unlike the transparency, the button style stays in the state style where it was set, so base,
  // focused and disabled still answer btsDefault.
  EXPECT_FALSE(edit->Style()->IsStyleValueAssigned(svButtonStyle));
  for (TuiContainerStyle* other : {edit->Style(), edit->GetStyleFocused(), edit->GetStyleDisabled()})
    EXPECT_EQ(EditStyle(other)->GetButtonStyle(), btsDefault);
  EditStyle(edit->Style())->SetButtonStyle(bts3D);
  EXPECT_EQ(EditStyle(edit->GetStyleFocused())->GetButtonStyle(), bts3D);  // falls back to its parent
  // The hot style has a value of its own, so the new value in the base style does not reach it.
  EXPECT_EQ(hot->GetButtonStyle(), btsFlat);
}

TEST(EditStylesTest, FallbacksAndValueNames) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  TuiEditStyle* focused = EditStyle(edit->GetStyleFocused());
  EXPECT_EQ(focused->GetGradientDirection(), dirDown);
  EditStyle(edit->Style())->SetGradientDirection(dirLeft);
  EXPECT_EQ(focused->GetGradientDirection(), dirLeft);
  EXPECT_FALSE(focused->GetPopupCloseGlyph() == false);

  String name;
  struct TCase {
    Integer Index;
    bool Answer;
    const char* Name;
  };
  for (const TCase& c : {TCase{9, true, "TransparentBorder"}, TCase{10, true, "ButtonStyle"},
                         TCase{13, true, "GradientButtons"}, TCase{15, true, "GradientDirection"},
                         TCase{16, false, ""}}) {
    // Emptied for every case, so that a name left from the case before cannot pass. Index 16 gets
    // no answer and must leave the text empty.
    name.clear();
    EXPECT_EQ(focused->GetStyleValueText(c.Index, name), c.Answer) << c.Index;
    EXPECT_EQ(name, c.Name) << c.Index;
  }
}

TEST(EditStylesTest, StandaloneEditorsFallBackToTheDefaultController) {
  auto* controller = dynamic_cast<TuiEditStyleController*>(DefaultEditStyleController());
  ASSERT_NE(controller, nullptr);
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  std::unique_ptr<TTestEdit> inplace(TuiCustomEdit::CreateInplaceEdit<TTestEdit>(nullptr));
  EXPECT_EQ(edit->Style()->GetActiveStyleController(), controller);
  // An in-place editor gets no default controller, unlike the standalone one above.
  EXPECT_EQ(inplace->Style()->GetActiveStyleController(), nullptr);

  // Values set on a controller reach the editors that use it.
  TuiEditStyleController own(nullptr);
  edit->Style()->SetStyleController(&own);
  own.GetStyleHot()->SetButtonStyle(btsUltraFlat);
  EXPECT_EQ(EditStyle(edit->GetStyleHot())->GetButtonStyle(), btsUltraFlat);
  // A value that comes from the controller counts as assigned in the editor's style, too.
  EXPECT_TRUE(edit->GetStyleHot()->IsStyleValueAssigned(svButtonStyle));
  // The controller is declared after the editor and is destroyed first, so the editor is detached
  // before that happens.
  edit->Style()->SetStyleController(nullptr);
}

TEST(EditStylesTest, AssignCopiesEditValues) {
  TuiEditStyleController a(nullptr), b(nullptr);
  a.GetStyle()->SetGradient(true);
  a.GetStyle()->SetPopupBorderStyle(epbsFlat);
  // Copies the values together with their assigned marks, as the last check shows.
  b.SetStyle(a.GetStyle());
  EXPECT_TRUE(b.GetStyle()->GetGradient());
  EXPECT_EQ(b.GetStyle()->GetPopupBorderStyle(), epbsFlat);
  EXPECT_TRUE(b.GetStyle()->IsStyleValueAssigned(svGradient));
}

// Runs last in this file's order only by name; it restores the start-up.
TEST(EditStylesTest, StartUpNestsAndShutDownLeavesNoController) {
  TuiStyleController* controller = DefaultEditStyleController();
  // Start-ups are counted. The test environment made the first, this one is the second; the first
  // FinalizeEditUnit below leaves one open and the second closes the unit.
  InitializeEditUnit();  // nested: nothing new
  EXPECT_EQ(DefaultEditStyleController(), controller);
  FinalizeEditUnit();
  EXPECT_EQ(DefaultEditStyleController(), controller);

  FinalizeEditUnit();
  EXPECT_EQ(DefaultEditStyleController(), nullptr);
  EXPECT_EQ(GetLivePropertiesList(), nullptr);
  {
    // The block destroys these objects before the next start-up, so their whole life falls in the
    // time without a controller.
    TuiContainer container(nullptr);
    EXPECT_EQ(container.Style()->GetActiveStyleController(), nullptr);
    std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));  // properties made after shut-down
    EXPECT_EQ(EditStyle(edit->Style())->GetButtonStyle(), btsDefault);
  }
  // Restores the one open start-up that the other tests need and that the environment's TearDown
  // closes.
  InitializeEditUnit();
  EXPECT_NE(DefaultEditStyleController(), nullptr);
  EXPECT_NE(GetLivePropertiesList(), nullptr);
}

}  // namespace
