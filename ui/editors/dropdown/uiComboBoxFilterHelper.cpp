/*
 * Creates the combo box that edits a filter value and puts fixed drop-down settings on its
 * properties.
 */
#include "uiComboBoxFilterHelper.h"

#include "uiComboBox.h"

TuiFilterEditMaker TuiFilterComboBoxHelper::FilterEditClass() const {
  return [](TComponent* AOwner) -> TuiCustomEdit* { return new TuiComboBox(AOwner); };
}

void TuiFilterComboBoxHelper::PrepareFilterProperties(TuiCustomEditProperties* Properties,
                                                      TuiCustomEditProperties* Source, bool KeepButtons) const {
  TuiFilterDropDownEditHelper::PrepareFilterProperties(Properties, Source, KeepButtons);
  auto* combo = dynamic_cast<TuiCustomComboBoxProperties*>(Properties);
  if (combo == nullptr) return;
  // These follow the base call so that they win over what it set; properties of another kind keep
  // the base result.
  combo->SetButtonGlyph(nullptr);
  combo->SetDropDownRows(8);
  combo->SetDropDownListStyle(lsEditList);
  combo->SetImmediateDropDown(false);
  combo->SetPopupAlignment(taLeftJustify);
  combo->SetRevertable(false);
}
