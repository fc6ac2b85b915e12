/*
 * Fits the text edit's filter support to mask edits, choosing the editor, its properties and the
 * operators according to the mask.
 */
#include "uiMaskEditFilterHelper.h"

#include "uiMaskEdit.h"

TuiFilterEditMaker TuiFilterMaskEditHelper::FilterEditClass() const {
  return [](TComponent* AOwner) -> TuiCustomEdit* { return new TuiMaskEdit(AOwner); };
}

void TuiFilterMaskEditHelper::PrepareFilterProperties(TuiCustomEditProperties* Properties,
                                                      TuiCustomEditProperties* Source, bool KeepButtons) const {
  TuiFilterTextEditHelper::PrepareFilterProperties(Properties, Source, KeepButtons);
  auto* mask = dynamic_cast<TuiCustomMaskEditProperties*>(Properties);
  if (mask == nullptr) return;
  auto* source = dynamic_cast<TuiCustomMaskEditProperties*>(Source);
  if (source != nullptr && source->GetMaskKind() == emkRegExpr) mask->SetMaskKind(emkRegExprEx);
  // Asked last, because the settings copied above and the kind both bear on whether there is a
  // mask.
  mask->SetAutoSelect(!mask->IsMasked());
}

TuiFilterOperators TuiFilterMaskEditHelper::SupportedOperators(TObject* Properties, TuiValueTypeClass ValueTypeClass,
                                                               bool Extended) const {
  TuiFilterOperators result;
  for (int op : {1, 2, 3, 4, 5, 6, 9, 10}) result.set(static_cast<size_t>(op));
  auto* mask = dynamic_cast<TuiCustomMaskEditProperties*>(Properties);
  // Operators 7 and 8 need a string type and no mask. Properties of another class, or none, count
  // as unmasked, while a missing value type rules the two out.
  if ((mask == nullptr || !mask->IsMasked()) && ValueTypeClass != nullptr && ValueTypeClass->IsStringType()) {
    result.set(7);
    result.set(8);
  }
  if (Extended)
    for (int op = 11; op <= 14; ++op) result.set(static_cast<size_t>(op));
  return result;
}
