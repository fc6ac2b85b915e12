/*
 * Exercises the helpers that ready an edit control for entering a filter value, using the
 * properties of another editor as the source. Several tests give the source settings unlike the
 * wanted result, pass it with a fresh edit to PrepareFilterEdit and then inspect the edit's own
 * properties. Others cover clearing handlers, reading and writing the filter value, the operators
 * offered, and the pairing of properties classes with helpers. The registry lookups need the
 * editors' start-up to have run, as nothing here registers a helper.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/editors/tests/EditTestEditors.h"
#include "uiCheckBox.h"
#include "uiCheckBoxFilterHelper.h"
#include "uiComboBox.h"
#include "uiComboBoxFilterHelper.h"
#include "uiFilterControlUtils.h"
#include "uiLabel.h"
#include "uiMaskEdit.h"
#include "uiMaskEditFilterHelper.h"
#include "uiTextEdit.h"
#include "uiTextEditFilterHelper.h"

using namespace editors_test;

namespace {

// Keeps the source's buttons, drops its defaults provider.
class TButtonsHelper : public TuiCustomFilterEditHelper {
  RTL_CLASS(TButtonsHelper, TuiCustomFilterEditHelper)

 public:
  bool KeepsButtons() const override { return true; }
  // With false, the prepared properties must end up with a null provider even though the source
  // has one.
  bool KeepsValuesProvider(TObject* Source) const override { return false; }
};

// Supplies a display text that differs from the plain value and holds one character that fits a
// single-byte Western code page and one that does not.
class TWideTextProperties : public TuiCustomEditProperties {
  RTL_CLASS(TWideTextProperties, TuiCustomEditProperties)

 public:
  using TuiCustomEditProperties::TuiCustomEditProperties;
  void GetDisplayTextOf(const TVariant& Value, std::wstring& Text) override {
    const String value = VarToStr(Value);
    // Widens byte by byte without a code page, which is enough for ASCII values such as "42".
    Text = L"<" + std::wstring(value.begin(), value.end()) + L"> caf\u00e9 \u4e2d";
  }
};

// Makes five events test as set. Clearing is expected to empty the first four and leave
// OnPopupClosed alone.
void SetAllHandlers(TuiCustomEditProperties* P) {
  // The generic parameter pack accepts whatever arguments the event passes, so its signature need
  // not be repeated here.
  P->OnValidate = [](auto&&...) {};
  P->OnEditValueChanged = [](TObject*) {};
  P->OnChange = [](TObject*) {};
  P->OnEditButtonClick = [](TObject*, Integer) {};
  P->OnPopupClosed = [](auto&&...) {};
}

TEST(FilterEditHelperEdits, PrepareFilterEditReadiesTheEditorsPropertiesFromTheSource) {
  // Declared before the source, so it is destroyed after the properties that were given its
  // address.
  TuiCustomEditDefaultValuesProvider provider(nullptr);
  std::unique_ptr<TuiCustomEditProperties> source(CreateProperties(TValidatingProperties::StaticClass(), nullptr));
  // The alignment, beep, buttons, read-only flag and handlers are set against the result expected
  // of the base helper, so a setting that is copied but not reset shows up. AutoSelect is the one
  // that must carry over.
  source->GetAlignment()->SetHorz(taRightJustify);
  source->GetAlignment()->SetVert(taBottomJustify);
  source->BeepOnError = true;
  source->GetButtons()->Add();
  source->GetButtons()->Add();
  source->SetReadOnly(true);
  source->SetAutoSelect(false);
  source->SetDefaultValuesProvider(&provider);
  SetAllHandlers(source.get());

  struct TRow {
    const TuiCustomFilterEditHelper* Helper;
    Integer Buttons;
    IuiEditDefaultValuesProvider* Provider;
  };
  TButtonsHelper buttonsHelper;
  // The two rows are opposites: the base helper drops both buttons and keeps the provider, while
  // TButtonsHelper keeps both buttons and drops the provider.
  for (const TRow& row : {TRow{TuiCustomFilterEditHelper::Instance(), 0, &provider}, TRow{&buttonsHelper, 2, nullptr}}) {
    SCOPED_TRACE(row.Helper->ClassType()->ClassName());
    // A new edit for each row keeps the first helper's result from hiding a step the second one
    // misses.
    std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
    row.Helper->PrepareFilterEdit(edit.get(), source.get());
    TuiCustomEditProperties* p = edit->GetOwnProperties();
    EXPECT_FALSE(p->GetAutoSelect());  // copied from the source
    EXPECT_EQ(p->GetAlignment()->GetHorz(), taLeftJustify);
    EXPECT_EQ(p->GetAlignment()->GetVert(), taTopJustify);
    EXPECT_FALSE(p->BeepOnError);
    EXPECT_EQ(p->GetButtons()->GetCount(), row.Buttons);
    EXPECT_FALSE(p->GetReadOnly());
    // ReadOnly must be false and also marked as assigned, so it counts as an explicit setting
    // rather than an unset one.
    EXPECT_TRUE(p->GetAssignedValues()->GetReadOnly());
    EXPECT_TRUE(p->CanEdit());
    EXPECT_TRUE(p->ValidateOnEnter);
    EXPECT_EQ(p->GetDefaultValuesProvider(), row.Provider);
    EXPECT_FALSE(p->OnValidate || p->OnEditValueChanged || p->OnChange || p->OnEditButtonClick);
  }
  // The source is only read.
  EXPECT_EQ(source->GetButtons()->GetCount(), 2);
  EXPECT_TRUE(source->GetReadOnly());
  EXPECT_TRUE(source->OnValidate && source->OnEditValueChanged && source->OnChange && source->OnEditButtonClick);
}

TEST(FilterEditHelperEdits, ClearPropertiesEventsLeavesOtherHandlers) {
  std::unique_ptr<TuiCustomEditProperties> p(CreateProperties(TuiCustomEditProperties::StaticClass(), nullptr));
  SetAllHandlers(p.get());
  TuiCustomFilterEditHelper::Instance()->ClearPropertiesEvents(p.get());
  EXPECT_FALSE(p->OnValidate || p->OnEditValueChanged || p->OnChange || p->OnEditButtonClick);
  EXPECT_TRUE(p->OnPopupClosed);
  // Null must be accepted; the check is simply that the call returns.
  TuiCustomFilterEditHelper::Instance()->ClearPropertiesEvents(nullptr);
}

TEST(FilterEditHelperEdits, ReadFilterValueTakesTheEditValueAndTheSingleByteDisplayText) {
  std::unique_ptr<TTestEdit> edit(new TTestEdit(nullptr));
  edit->SetEditValue(TVariant(Integer(42)));
  edit->Type("typed");  // the inner text is not the filter value
  std::unique_ptr<TuiCustomEditProperties> props(CreateProperties(TWideTextProperties::StaticClass(), nullptr));
  TVariant value;
  // The old content proves that the call overwrites the text rather than leaving or extending it.
  String text = "stale";
  TuiCustomFilterEditHelper::Instance()->ReadFilterValue(edit.get(), props.get(), value, text);
  // The value keeps the integer type given to SetEditValue; only the text goes through the display
  // conversion.
  EXPECT_EQ(value.VarType(), varInteger);
  EXPECT_EQ(VarToStr(value), "42");
  // For 42 the wide text is "<42> ", e acute, a space and a Chinese character. The accented letter
  // becomes the byte E9, and the last one has no single-byte form and becomes "?". This relies on
  // a Western code page such as Windows-1252.
  EXPECT_EQ(text, "<42> caf\xE9 ?");
}

}  // namespace

namespace {

TEST(FilterEditHelperEdits, EditorUnitsRegisterTheirHelpers) {
  struct TRow {
    const TMetaClass* Properties;
    const TMetaClass* Helper;
  };
  const TRow rows[] = {{TuiTextEditProperties::StaticClass(), TuiFilterTextEditHelper::StaticClass()},
                       {TuiLabelProperties::StaticClass(), TuiFilterTextEditHelper::StaticClass()},
                       {TuiMaskEditProperties::StaticClass(), TuiFilterMaskEditHelper::StaticClass()},
                       {TuiComboBoxProperties::StaticClass(), TuiFilterComboBoxHelper::StaticClass()},
                       {TuiCheckBoxProperties::StaticClass(), TuiFilterCheckBoxHelper::StaticClass()}};
  for (const TRow& row : rows) {
    const TuiCustomFilterEditHelper* helper = GetFilterEditsRegistry()->FindHelper(row.Properties);
    ASSERT_NE(helper, nullptr) << row.Properties->ClassName();
    // Class identity is compared, so finding a base or derived helper instead of the listed one
    // fails.
    EXPECT_EQ(helper->ClassType(), row.Helper) << row.Properties->ClassName();
  }
}

TEST(FilterEditHelperEdits, TextHelperMakesATextEditThatSelectsAllAndTakesValuesAsTyped) {
  // The cast is unchecked and relies on the registration that the test above verifies.
  const auto* helper = static_cast<const TuiFilterTextEditHelper*>(
      GetFilterEditsRegistry()->FindHelper(TuiTextEditProperties::StaticClass()));
  ASSERT_NE(helper, nullptr);
  // FilterEditClass returns something callable that builds the edit for an owner. The owner is
  // null here, so the unique_ptr alone frees it.
  std::unique_ptr<TuiCustomEdit> edit(helper->FilterEditClass()(nullptr));
  auto* text = dynamic_cast<TuiTextEdit*>(edit.get());
  ASSERT_NE(text, nullptr);
  std::unique_ptr<TuiCustomEditProperties> source(CreateProperties(TuiTextEditProperties::StaticClass(), nullptr));
  // Both flags are turned off on the source and must come out on, unlike the base helper, which
  // copies AutoSelect as it is.
  source->SetAutoSelect(false);
  static_cast<TuiTextEditProperties*>(source.get())->SetHideSelection(false);
  helper->PrepareFilterEdit(edit.get(), source.get());
  EXPECT_TRUE(text->Properties()->GetAutoSelect());
  EXPECT_TRUE(text->Properties()->GetHideSelection());

  bool changed = false;
  // Installed after PrepareFilterEdit, since the base helper's preparation clears this event.
  text->Properties()->OnEditValueChanged = [&](TObject*) { changed = true; };
  helper->WriteFilterValue(edit.get(), source.get(), TVariant("abc"));
  EXPECT_EQ(VarToStr(edit->GetEditValue()), "abc");
  EXPECT_TRUE(changed);
}

TEST(FilterEditHelperEdits, MaskHelperOffersLikeOnlyWithoutAMask) {
  const TuiFilterMaskEditHelper helper;
  std::unique_ptr<TuiCustomEdit> edit(helper.FilterEditClass()(nullptr));
  ASSERT_NE(dynamic_cast<TuiMaskEdit*>(edit.get()), nullptr);
  std::unique_ptr<TuiCustomEditProperties> made(CreateProperties(TuiMaskEditProperties::StaticClass(), nullptr));
  auto* source = static_cast<TuiMaskEditProperties*>(made.get());
  // Operators are kept as bit positions in a set, so each number listed is the index of one bit.
  auto ops = [](std::initializer_list<int> Numbers) {
    TuiFilterOperators set;
    for (int n : Numbers) set.set(static_cast<size_t>(n));
    return set;
  };
  EXPECT_EQ(helper.SupportedOperators(source, TuiStringValueType::Instance(), false),
            ops({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(helper.SupportedOperators(source, TuiIntegerValueType::Instance(), true),
            ops({1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}));
  // The same source now gets a mask, so the checks above must run first. Positions 7 and 8,
  // offered for a string without a mask, must then be missing.
  source->SetMaskKind(emkRegExpr);
  source->SetEditMask("\\d+");
  EXPECT_EQ(helper.SupportedOperators(source, TuiStringValueType::Instance(), false),
            ops({1, 2, 3, 4, 5, 6, 9, 10}));

  helper.PrepareFilterEdit(edit.get(), source);
  auto* prepared = static_cast<TuiMaskEditProperties*>(edit->GetOwnProperties());
  // The kind must change from emkRegExpr to emkRegExprEx while the mask text stays the same.
  EXPECT_EQ(prepared->GetMaskKind(), emkRegExprEx);
  EXPECT_EQ(prepared->GetEditMask(), "\\d+");
  EXPECT_FALSE(prepared->GetAutoSelect());
}

// The combo box helper keeps the source's buttons (the drop button among
// them) and resets what would get in the way of typing a filter value.
TEST(FilterEditHelperEdits, ComboBoxHelperMakesAFreeTextComboWithItsButtons) {
  const TuiCustomFilterEditHelper* helper = GetFilterEditsRegistry()->FindHelper(TuiComboBoxProperties::StaticClass());
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(helper->KeepsButtons());
  std::unique_ptr<TuiCustomEdit> edit(helper->FilterEditClass()(nullptr));
  auto* combo = dynamic_cast<TuiComboBox*>(edit.get());
  ASSERT_NE(combo, nullptr);

  TuiComboBox sourceEdit(nullptr);
  TuiComboBoxProperties* source = sourceEdit.Properties();
  TBitmap glyph;
  glyph.SetWidth(8);
  glyph.SetHeight(8);
  // Setting a glyph turns the first button's kind into bkGlyph, as the last checks show, so the
  // helper has both a picture and a kind to undo in its copy.
  source->SetButtonGlyph(&glyph);
  source->GetButtons()->Add();
  source->SetDropDownRows(3);
  source->SetDropDownListStyle(lsFixedList);
  source->SetImmediateDropDown(true);
  source->SetPopupAlignment(taRightJustify);
  source->SetRevertable(true);
  source->GetItems()->Add("a");
  source->SetReadOnly(true);
  helper->PrepareFilterEdit(combo, source);

  TuiComboBoxProperties* p = combo->Properties();
  // One is the combo's own drop button and the other is the one added to the source.
  EXPECT_EQ(p->GetButtons()->GetCount(), 2);
  EXPECT_EQ(p->GetButtons()->GetButton(0)->PeekGlyph(), nullptr);
  EXPECT_EQ(p->GetButtons()->GetButton(0)->GetKind(), bkDown);
  EXPECT_EQ(p->GetDropDownRows(), 8);
  EXPECT_EQ(p->GetDropDownListStyle(), lsEditList);
  EXPECT_FALSE(p->GetImmediateDropDown());
  EXPECT_EQ(p->GetPopupAlignment(), taLeftJustify);
  EXPECT_FALSE(p->GetRevertable());
  EXPECT_FALSE(p->GetReadOnly());
  EXPECT_EQ(p->GetItems()->Strings(0), "a");  // the items come along
  // The source is only read.
  EXPECT_EQ(source->GetButtons()->GetButton(0)->GetKind(), bkGlyph);
  EXPECT_EQ(source->GetDropDownRows(), 3);
}

}  // namespace
