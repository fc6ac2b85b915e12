/*
 * Ties a control to one field and passes dataset events on to the control's handlers. Activation,
 * layout changes and a new field name go through UpdateField, which looks the field up again and
 * ends in RecordChanged, so OnDataChange runs even when the field stays the same. The modified
 * flag marks a pending value; UpdateData does nothing while it is clear.
 */
#include "FieldDataLink.h"

#include "Controls.h"
#include "platform/rtl/DataSet.h"

void TFieldDataLink::AttachSource(TDataSource* Value) {
  if (TDataSource* old = GetDataSource(); old && FControl) old->RemoveFreeNotification(FControl);
  SetDataSource(Value);
  if (Value && FControl) Value->FreeNotification(FControl);
}

void TFieldDataLink::SourceRemoved(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent != nullptr && AComponent == GetDataSource()) SetDataSource(nullptr);
}

void TFieldDataLink::SetFieldName(const String& Value) {
  if (FFieldName == Value) return;
  FFieldName = Value;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  if (GetActive() && !FFieldName.empty()) field = GetDataSet()->FindField(FFieldName);
  if (field != FField) {
    FField = field;
    if (OnEditingChange) OnEditingChange(this);
  }
  RecordChanged(nullptr);
}

bool TFieldDataLink::GetCanModify() const { return !GetReadOnly() && FField && FField->GetCanModify(); }

bool TFieldDataLink::Edit() {
  if (GetCanModify()) TDataLink::Edit();
  return GetEditing();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field) {
  // Null stands for the whole record; a change to some other field is ignored and leaves the
  // pending value alone.
  if (Field != nullptr && Field != FField) return;
  if (OnDataChange) OnDataChange(this);
  FModified = false;
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField && OnUpdateData) OnUpdateData(this);
  // Cleared after the handler, so an exception thrown there leaves the value pending.
  FModified = false;
}

void TFieldDataLink::FocusControl(TField* Field) {
  auto* control = dynamic_cast<TWinControl*>(FControl);
  if (Field == FField && control && control->CanFocus()) control->SetFocus();
}
