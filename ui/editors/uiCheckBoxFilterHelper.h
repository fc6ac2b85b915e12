#pragma once
// Filtering by a check box: the condition is edited as a two-item list, the
// checked text first, then the unchecked one.
#include <vector>

#include "ui/editors/uiCheckBox.h"
#include "ui/editors/uiFilterControlUtils.h"

class TuiFilterCheckBoxHelper : public TuiCustomFilterEditHelper {
  RTL_CLASS(TuiFilterCheckBoxHelper, TuiCustomFilterEditHelper)

 public:
  TuiFilterCheckBoxHelper() = default;
  // Equal, not equal, blank and not blank.
  TuiFilterOperators SupportedOperators(TObject* Properties, TuiValueTypeClass ValueTypeClass,
                                        bool Extended) const override;
  bool FilterByDisplayText() const override { return true; }

  // The list's texts, from the source check box's values.
  static std::vector<String> FilterItems(TuiCustomCheckBoxProperties* Source);
  // The value and text of a chosen item; -1 (none) gives Null and no text.
  static void FilterValueOfItem(TuiCustomCheckBoxProperties* Properties, Integer ItemIndex, TVariant& Value,
                                String& DisplayText);
  // The item that shows Value: checked 0, unchecked 1, grayed none (-1).
  static Integer ItemOfFilterValue(TuiCustomCheckBoxProperties* Properties, const TVariant& Value, bool IsFocused);
};
