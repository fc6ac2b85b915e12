#pragma once
// Filtering by a check box: the condition is edited in a fixed-list combo
// box of two items, the checked text first, then the unchecked one.
#include <vector>

#include "uiCheckBox.h"
#include "uiComboBoxFilterHelper.h"

class TuiFilterCheckBoxHelper : public TuiFilterComboBoxHelper {
  RTL_CLASS(TuiFilterCheckBoxHelper, TuiFilterComboBoxHelper)

 public:
  TuiFilterCheckBoxHelper() = default;
  // The chosen item's value and text; Properties are the check box's.
  void ReadFilterValue(TuiCustomEdit* Edit, TuiCustomEditProperties* Properties, TVariant& Value,
                       String& DisplayText) const override;
  // Equal, not equal, blank and not blank.
  TuiFilterOperators SupportedOperators(TObject* Properties, TuiValueTypeClass ValueTypeClass,
                                        bool Extended) const override;
  // Fills the combo box's list from the source check box; none of the
  // combo box's own preparation applies.
  void PrepareFilterProperties(TuiCustomEditProperties* Properties, TuiCustomEditProperties* Source,
                               bool KeepButtons) const override;
  // Picks the item that shows Value; a grayed value picks none.
  void WriteFilterValue(TObject* Edit, TObject* Properties, const TVariant& Value) const override;
  bool FilterByDisplayText() const override { return true; }

  // The list's texts, from the source check box's values.
  static std::vector<String> FilterItems(TuiCustomCheckBoxProperties* Source);
  // The value and text of a chosen item; -1 (none) gives Null and no text.
  static void FilterValueOfItem(TuiCustomCheckBoxProperties* Properties, Integer ItemIndex, TVariant& Value,
                                String& DisplayText);
  // The item that shows Value: checked 0, unchecked 1, grayed none (-1).
  static Integer ItemOfFilterValue(TuiCustomCheckBoxProperties* Properties, const TVariant& Value, bool IsFocused);
};
