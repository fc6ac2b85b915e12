/*
 * Declares a memo that leaves its source, field name and read-only state to a data link it owns.
 * The overrides catch typing, clipboard messages, changes and loss of focus, so that the link can
 * allow an edit and pass the text on.
 */
#pragma once
// A memo on one text or memo field of a data source.
#include <memory>

#include "FieldDataLink.h"
#include "Memo.h"

class TDBMemo : public TCustomMemo {
 public:
  explicit TDBMemo(TComponent* AOwner);
  ~TDBMemo() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* Value) { FDataLink->AttachSource(Value); }
  const String& GetDataField() const { return FDataLink->GetFieldName(); }
  void SetDataField(const String& Value) { FDataLink->SetFieldName(Value); }
  TField* GetField() const { return FDataLink->GetField(); }
  TFieldDataLink* GetDataLink() const { return FDataLink.get(); }
  // Answered from the link alone, though SetReadOnly also hands the value to the memo.
  bool GetReadOnly() const override { return FDataLink->GetReadOnly(); }
  void SetReadOnly(bool Value) override;

  void WndProc(TMessage& Message) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyPress(char& Key) override;
  void Change() override;
  void CMExit(TMessage& Message) override;

 private:
  void DataChange();

  std::unique_ptr<TFieldDataLink> FDataLink;
};
