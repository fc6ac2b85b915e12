/*
 * Keeps a check box and a field in step through a data link. The link's callbacks run DataChange
 * to show the field and UpdateData to write it. A toggle needs the link's consent to edit before
 * the state changes.
 */
#include "DBCheckBox.h"

#include "platform/rtl/Strings.h"

TDBCheckBox::TDBCheckBox(TComponent* AOwner)
    : TCustomCheckBox(AOwner), FDataLink(std::make_unique<TFieldDataLink>(this)) {
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnActiveChange = [this](TObject*) { DataChange(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TDBCheckBox::~TDBCheckBox() { FDataLink->SetDataSource(nullptr); }

void TDBCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomCheckBox::Notification(AComponent, Operation);
  if (FDataLink) FDataLink->SourceRemoved(AComponent, Operation);
}

void TDBCheckBox::DataChange() {
  TCheckBoxState state = cbGrayed;
  if (TField* field = FDataLink->GetField()) {
    if (field->IsNull()) {
      state = GetAllowGrayed() ? cbGrayed : cbUnchecked;
    } else if (field->GetDataType() == ftBoolean) {
      state = field->GetAsBoolean() ? cbChecked : cbUnchecked;
    } else {
      const String text = field->GetText();
      // With the default texts a field holding "true" shows checked, and one holding "maybe" shows
      // grayed.
      state = SameText(text, FValueChecked) ? cbChecked : (SameText(text, FValueUnchecked) ? cbUnchecked : cbGrayed);
    }
  }
  // Showing the field's value is no click of the user's.
  FShowing = true;
  const TNotifyEvent click = OnClick;
  OnClick = nullptr;
  SetState(state);
  OnClick = click;
  FShowing = false;
}

void TDBCheckBox::UpdateData() {
  TField* field = FDataLink->GetField();
  if (!field) return;
  // Grayed is written as null, which DataChange shows as grayed again when graying is allowed.
  if (GetState() == cbGrayed)
    field->Clear();
  else if (field->GetDataType() == ftBoolean)
    field->SetAsBoolean(GetChecked());
  else
    field->SetText(GetChecked() ? FValueChecked : FValueUnchecked);
}

void TDBCheckBox::Toggle() {
  // A refused edit leaves the box as it was.
  if (FShowing || !FDataLink->Edit()) return;
  TCustomCheckBox::Toggle();
  FDataLink->Modified();
}

void TDBCheckBox::CMExit(TMessage& Message) {
  // The record is updated before the inherited exit handling runs.
  FDataLink->UpdateRecord();
  TCustomCheckBox::CMExit(Message);
}
