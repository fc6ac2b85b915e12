#pragma once
// The link of a data-aware control to one field of its data source's
// dataset: it finds the field, reports record and editing changes, and
// writes the control's pending value when the dataset asks for it.
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Fields.h"

class TControl;

class TFieldDataLink : public TDataLink {
 public:
  explicit TFieldDataLink(TControl* Control = nullptr) : FControl(Control) {}

  // Links a source, with the control told when that source goes away.
  void AttachSource(TDataSource* Value);
  // The control's part of a notification: a source that goes away is let go.
  void SourceRemoved(TComponent* AComponent, TOperation Operation);
  TField* GetField() const { return FField; }
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  // Not read-only, with a field that may change.
  bool GetCanModify() const;
  // Puts the dataset in edit state when it may; answers whether it edits now.
  bool Edit();
  // The control holds a value the field has not taken yet.
  void Modified() { FModified = true; }
  bool GetModified() const { return FModified; }
  // Shows the field's value again, dropping what was typed.
  void Reset() { RecordChanged(nullptr); }
  bool IsVisualControl() const override { return true; }

  TNotifyEvent OnDataChange, OnEditingChange, OnUpdateData, OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
  void UpdateData() override;
  void FocusControl(TField* Field) override;

 private:
  void UpdateField();

  TControl* FControl;
  TField* FField = nullptr;
  String FFieldName;
  bool FModified = false;
};
