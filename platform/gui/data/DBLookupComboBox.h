#pragma once
// Lookup controls: a list of one field of a list source's records, keyed
// by another. With a data field the chosen key is written to that field;
// without one, choosing a row moves the list's dataset to it.
#include <memory>
#include <vector>

#include "Controls.h"
#include "FieldDataLink.h"
#include "platform/rtl/Variant.h"

class TDBLookupControl : public TWinControl {
 public:
  explicit TDBLookupControl(TComponent* AOwner);
  ~TDBLookupControl() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* Value) { FDataLink->AttachSource(Value); }
  const String& GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
  TField* GetField() const { return FDataLink->GetField(); }
  TDataSource* GetListSource() const;
  void SetListSource(TDataSource* Value);
  const String& GetListField() const { return FListField; }
  void SetListField(const String& Value);
  const String& GetKeyField() const { return FKeyField; }
  void SetKeyField(const String& Value);
  const TVariant& GetKeyValue() const { return FKeyValue; }
  void SetKeyValue(const TVariant& Value);
  bool GetReadOnly() const { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }
  // The list's texts and keys as the control holds them now.
  Integer GetListCount();
  String GetListText(Integer Index);
  // The text of the chosen row.
  String GetDisplayText();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The user chose Key.
  void SelectKeyValue(const TVariant& Key);
  virtual void ListChanged() {}
  virtual void KeyValueChanged() {}
  // Reads the list's rows again when they changed since the last read.
  void FillList();
  Integer IndexOfKey(const TVariant& Key);

  std::unique_ptr<TFieldDataLink> FDataLink;
  std::vector<String> FTexts;
  std::vector<TVariant> FKeys;

 private:
  class TListLink;
  void DataChange();
  void ListActiveChanged();

  std::unique_ptr<TListLink> FListLink;
  String FListField;
  String FKeyField;
  TVariant FKeyValue;
  bool FListDirty = true;
  bool FFilling = false;
};

// A lookup control in a system drop-down list.
class TDBLookupComboBox : public TDBLookupControl {
 public:
  explicit TDBLookupComboBox(TComponent* AOwner);

  Integer GetDropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(Integer Value) { FDropDownRows = Value; }
  bool GetListVisible();
  void DropDown();
  // Closes the list; with Accept its current row becomes the choice.
  void CloseUp(bool Accept);

  TNotifyEvent OnDropDown, OnCloseUp;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void ListChanged() override;
  void KeyValueChanged() override;

 private:
  void ShowList();
  Integer FDropDownRows = 7;
  bool FClosing = false;
};
