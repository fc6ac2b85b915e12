/*
 * Declares a check box that reaches its field through a TFieldDataLink it owns. The data
 * properties pass straight to that link without a null check, so they rely on the constructor
 * having made it.
 */
#pragma once
// A check box on one field of a data source: a Boolean field directly,
// another field through the texts that mean checked and unchecked.
#include <memory>

#include "CheckBox.h"
#include "FieldDataLink.h"

class TDBCheckBox : public TCustomCheckBox {
 public:
  explicit TDBCheckBox(TComponent* AOwner);
  ~TDBCheckBox() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* Value) { FDataLink->AttachSource(Value); }
  const String& GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
  TField* GetField() const { return FDataLink->GetField(); }
  bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }
  const String& GetValueChecked() const { return FValueChecked; }
  void SetValueChecked(const String& Value) { FValueChecked = Value; }
  const String& GetValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(const String& Value) { FValueUnchecked = Value; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Toggle() override;
  void CMExit(TMessage& Message) override;

 private:
  void DataChange();
  void UpdateData();

  std::unique_ptr<TFieldDataLink> FDataLink;
  // Compared without regard to case when a field that is not Boolean is shown, but written to it
  // exactly as spelled here.
  String FValueChecked = "True";
  String FValueUnchecked = "False";
  // True only while DataChange sets the state; Toggle does nothing during that time.
  bool FShowing = false;
};
