/*
 * Ties a memo's text to one field through a data link. DataChange brings the field's text in,
 * Change marks the link modified, and leaving the control or a request from the link writes the
 * text back. Typing and clipboard commands first ask the link to enter edit mode.
 */
#include "DBMemo.h"

TDBMemo::TDBMemo(TComponent* AOwner) : TCustomMemo(AOwner), FDataLink(std::make_unique<TFieldDataLink>(this)) {
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnActiveChange = [this](TObject*) { DataChange(); };
  FDataLink->OnUpdateData = [this](TObject*) {
    if (TField* field = FDataLink->GetField()) field->SetAsString(GetText());
  };
}

TDBMemo::~TDBMemo() { FDataLink->SetDataSource(nullptr); }

void TDBMemo::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomMemo::Notification(AComponent, Operation);
  if (FDataLink) FDataLink->SourceRemoved(AComponent, Operation);
}

void TDBMemo::SetReadOnly(bool Value) {
  FDataLink->SetReadOnly(Value);
  TCustomMemo::SetReadOnly(Value);
}

void TDBMemo::DataChange() {
  TField* field = FDataLink->GetField();
  const String text = field ? field->GetAsString() : String();
  if (GetText() != text) SetTextValue(text);
  SetModified(false);
}

void TDBMemo::Change() {
  FDataLink->Modified();
  TCustomMemo::Change();
}

void TDBMemo::KeyPress(char& Key) {
  TCustomMemo::KeyPress(Key);
  if (Key == 0) return;
  if (Key == 27) {
    FDataLink->Reset();
    Key = 0;
    return;
  }
  // As a signed char a letter such as 0xE9 would be -23 and escape the test; unsigned it is 233.
  const unsigned char u = static_cast<unsigned char>(Key);
  if ((u >= 32 || Key == '\b' || Key == '\r' || Key == 22 || Key == 24) && !FDataLink->Edit()) {
    MessageBeep(0);
    Key = 0;
  }
}

void TDBMemo::CMExit(TMessage& Message) {
  FDataLink->UpdateRecord();
  TCustomMemo::CMExit(Message);
}

void TDBMemo::WndProc(TMessage& Message) {
  // These can come from a menu without a key press, so KeyPress alone would not stop them.
  if ((Message.Msg == WM_PASTE || Message.Msg == WM_CUT || Message.Msg == WM_CLEAR) && !FDataLink->Edit()) {
    Message.Result = 0;
    return;
  }
  TCustomMemo::WndProc(Message);
}
