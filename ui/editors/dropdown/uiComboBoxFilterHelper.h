#pragma once
// Filtering by a combo box: a combo box edits the value, as a free text
// with the source's items to pick from.
#include "uiDropDownEditFilterHelper.h"

class TuiFilterComboBoxHelper : public TuiFilterDropDownEditHelper {
  RTL_CLASS(TuiFilterComboBoxHelper, TuiFilterDropDownEditHelper)

 public:
  TuiFilterComboBoxHelper() = default;
  TuiFilterEditMaker FilterEditClass() const override;
  // Then a plain drop button, 8 rows, free text, no drop-down on typing,
  // left-aligned list, no stepping on a double click.
  void PrepareFilterProperties(TuiCustomEditProperties* Properties, TuiCustomEditProperties* Source,
                               bool KeepButtons) const override;
};
