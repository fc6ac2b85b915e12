/*
 * Copies or sets a button's default flag and signals it; Assign signals even when the flag stays
 * equal, SetDefault does not.
 */
#include "ui/editors/uiEditButtons.h"

void TuiEditButton::Assign(TPersistent* Source) {
  if (auto* button = dynamic_cast<TuiEditButton*>(Source)) {
    FDefault = button->FDefault;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TuiEditButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  Changed(false);
}
