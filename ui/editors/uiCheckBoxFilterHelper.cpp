/*
 * Maps a check box's two values to and from a two-item list, so a filter condition can be picked
 * by its text. Item 0 stands for the checked value and item 1 for the unchecked one; the list
 * builder and both lookups rely on that order, so they must change together.
 */
#include "ui/editors/uiCheckBoxFilterHelper.h"

#include "platform/rtl/WideStrings.h"

namespace {

String DisplayTextOf(TuiCustomCheckBoxProperties* Properties, const TVariant& Value) {
  std::wstring text;
  Properties->GetDisplayTextOf(Value, text);
  return WideToAnsi(WideString(text.begin(), text.end()));
}

}  // namespace

TuiFilterOperators TuiFilterCheckBoxHelper::SupportedOperators(TObject*, TuiValueTypeClass, bool) const {
  return TuiFilterOperators(0x606);
}

std::vector<String> TuiFilterCheckBoxHelper::FilterItems(TuiCustomCheckBoxProperties* Source) {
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
  // The state is judged after the properties' own display conversion, not from the raw value;
  // whatever is neither checked nor unchecked gives -1, which FilterValueOfItem turns into Null.
  TVariant display;
  Properties->PrepareDisplayValue(Value, display, IsFocused);
  switch (static_cast<TuiCheckBoxState>(display.AsInteger())) {
    case cbsChecked: return 0;
    case cbsUnchecked: return 1;
    default: return -1;
  }
}
