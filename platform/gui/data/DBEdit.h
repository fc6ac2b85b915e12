#pragma once
// An edit on one field of a data source: it shows the field's display text,
// its edit text while it has the focus, follows the field's edit mask, and
// puts the dataset in edit state when the user types.
#include <memory>

#include "FieldDataLink.h"
#include "MaskEdit.h"

class TDBEdit : public TCustomMaskEdit {
 public:
  explicit TDBEdit(TComponent* AOwner);
  ~TDBEdit() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* Value) { FDataLink->AttachSource(Value); }
  const String& GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
  TField* GetField() const { return FDataLink->GetField(); }
  TFieldDataLink* GetDataLink() const { return FDataLink.get(); }
  bool GetReadOnly() const override { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool Value) override;

  void WndProc(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyPress(char& Key) override;
  void Change() override;
  bool EditCanModify() override { return FDataLink->Edit(); }
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;

 private:
  void DataChange();
  void UpdateData();

  std::unique_ptr<TFieldDataLink> FDataLink;
  bool FFocused = false;
};
