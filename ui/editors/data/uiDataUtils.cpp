/*
 * Forwards data, state and update events to callbacks that may be left unset.
 */
#include "uiDataUtils.h"

TuiCustomDataBinding::TuiCustomDataBinding(TComponent* AOwner, TComponent* ADataComponent)
    : FBoundComponent(ADataComponent), FOwner(AOwner) {}

void TuiCustomDataBinding::NotifyDataChanged() {
  if (OnDataChanged) OnDataChanged();
}

void TuiCustomDataBinding::NotifyStateChanged() {
  if (OnStateChanged) OnStateChanged();
}

void TuiCustomDataBinding::ChangeReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  // Stored before the notification, so a state callback already reads the new value.
  FReadOnly = Value;
  NotifyStateChanged();
}

void TuiCustomDataBinding::NotifyUpdateData() {
  if (OnUpdateData) OnUpdateData();
}
