/*
 * Lets a check box column be filtered through a combo box that offers the checked and the
 * unchecked text. PrepareFilterProperties fills the list, WriteFilterValue selects the item for a
 * stored value, and ReadFilterValue turns the chosen item back into a value and its text. All
 * three rest on static functions that share one convention: item 0 is checked, item 1 is
 * unchecked.
 */
#include "uiCheckBoxFilterHelper.h"

#include "platform/rtl/Assert.h"
#include "platform/rtl/WideStrings.h"
#include "uiComboBox.h"

namespace {

String DisplayTextOf(TuiCustomCheckBoxProperties* Properties, const TVariant& Value) {
  std::wstring text;
  Properties->GetDisplayTextOf(Value, text);
  return WideToAnsi(WideString(text.begin(), text.end()));
}

}  // namespace

void TuiFilterCheckBoxHelper::ReadFilterValue(TuiCustomEdit* Edit, TuiCustomEditProperties* Properties,
                                              TVariant& Value, String& DisplayText) const {
  auto* combo = dynamic_cast<TuiCustomComboBox*>(Edit);
  auto* check = dynamic_cast<TuiCustomCheckBoxProperties*>(Properties);
  // Both casts must succeed: the editor is the combo box, while the properties belong to the check
  // box.
  ZDB_ASSERT(combo != nullptr && check != nullptr);
  FilterValueOfItem(check, combo->GetItemIndex(), Value, DisplayText);
}

TuiFilterOperators TuiFilterCheckBoxHelper::SupportedOperators(TObject*, TuiValueTypeClass, bool) const {
  return TuiFilterOperators(0x606);
}

void TuiFilterCheckBoxHelper::PrepareFilterProperties(TuiCustomEditProperties* Properties,
                                                      TuiCustomEditProperties* Source, bool) const {
  auto* combo = dynamic_cast<TuiCustomComboBoxProperties*>(Properties);
  auto* check = dynamic_cast<TuiCustomCheckBoxProperties*>(Source);
  ZDB_ASSERT(combo != nullptr && check != nullptr);
  TStringList* items = combo->GetItems();
  // Emptied first, so preparing the same combo box again does not append a second pair of items.
  items->Clear();
  for (const String& text : FilterItems(check)) items->Add(text);
  combo->SetDropDownListStyle(lsFixedList);
  combo->SetDefaultValuesProvider(nullptr);
  ClearPropertiesEvents(combo);
}

void TuiFilterCheckBoxHelper::WriteFilterValue(TObject* Edit, TObject* Properties, const TVariant& Value) const {
  auto* combo = dynamic_cast<TuiCustomComboBox*>(Edit);
  auto* check = dynamic_cast<TuiCustomCheckBoxProperties*>(Properties);
  ZDB_ASSERT(combo != nullptr && check != nullptr);
  combo->SetItemIndex(ItemOfFilterValue(check, Value, combo->Focused()));
}

std::vector<String> TuiFilterCheckBoxHelper::FilterItems(TuiCustomCheckBoxProperties* Source) {
  // The order here fixes the item indexes, so it must change together with FilterValueOfItem and
  // ItemOfFilterValue.
  return {DisplayTextOf(Source, Source->GetValueChecked()), DisplayTextOf(Source, Source->GetValueUnchecked())};
}

void TuiFilterCheckBoxHelper::FilterValueOfItem(TuiCustomCheckBoxProperties* Properties, Integer ItemIndex,
                                                TVariant& Value, String& DisplayText) {
  switch (ItemIndex) {
    case 0: Value = Properties->GetValueChecked(); break;
    case 1: Value = Properties->GetValueUnchecked(); break;
    default:
      Value = TVariant::Null();
      DisplayText.clear();
      return;
  }
  DisplayText = DisplayTextOf(Properties, Value);
}

Integer TuiFilterCheckBoxHelper::ItemOfFilterValue(TuiCustomCheckBoxProperties* Properties, const TVariant& Value,
                                                   bool IsFocused) {
  TVariant display;
  // Comparison goes through the display state rather than the raw value, so whatever the
  // properties show as checked selects item 0.
  Properties->PrepareDisplayValue(Value, display, IsFocused);
  switch (static_cast<TuiCheckBoxState>(display.AsInteger())) {
    case cbsChecked: return 0;
    case cbsUnchecked: return 1;
    default: return -1;
  }
}
