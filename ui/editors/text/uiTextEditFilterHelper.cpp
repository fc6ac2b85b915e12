/*
 * Makes the text editor for a filter condition, adapts its properties and hands it the condition's
 * value.
 */
#include "uiTextEditFilterHelper.h"

#include "uiTextEdit.h"

TuiFilterEditMaker TuiFilterTextEditHelper::FilterEditClass() const {
  return [](TComponent* AOwner) -> TuiCustomEdit* { return new TuiTextEdit(AOwner); };
}

void TuiFilterTextEditHelper::PrepareFilterProperties(TuiCustomEditProperties* Properties,
                                                      TuiCustomEditProperties* Source, bool KeepButtons) const {
  TuiCustomFilterEditHelper::PrepareFilterProperties(Properties, Source, KeepButtons);
  // Set after the base's preparation, so these values win over what it put there.
  Properties->SetAutoSelect(true);
  if (auto* text = dynamic_cast<TuiCustomTextEditProperties*>(Properties)) text->SetHideSelection(true);
}

void TuiFilterTextEditHelper::WriteFilterValue(TObject* Edit, TObject*, const TVariant& Value) const {
  // An object that is not an editor is silently left alone.
  if (auto* edit = dynamic_cast<TuiCustomEdit*>(Edit)) edit->SetEditValueFromInner(Value);
}
