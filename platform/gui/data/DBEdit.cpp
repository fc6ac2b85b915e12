/*
 * Shows a field's text in a masked edit and writes it back through a data link. DataChange loads
 * mask, length limit and text; UpdateData stores the text. FFocused decides between edit text and
 * display text, so entering and leaving the control set it around their calls to DataChange. Keys
 * and clipboard messages must first get the link into edit state.
 */
#include "DBEdit.h"

#include "platform/rtl/DataSet.h"

TDBEdit::TDBEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner), FDataLink(std::make_unique<TFieldDataLink>(this)) {
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
  FDataLink->OnActiveChange = [this](TObject*) { DataChange(); };
}

TDBEdit::~TDBEdit() { FDataLink->SetDataSource(nullptr); }

void TDBEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomMaskEdit::Notification(AComponent, Operation);
  if (FDataLink) FDataLink->SourceRemoved(AComponent, Operation);
}

void TDBEdit::SetReadOnly(bool Value) {
  FDataLink->SetReadOnly(Value);
  TCustomMaskEdit::SetReadOnly(Value);
}

void TDBEdit::DataChange() {
  TField* field = FDataLink->GetField();
  if (!field) {
    SetEditMask(String());
    TCustomMaskEdit::SetTextValue(String());
    return;
  }
  SetEditMask(field->GetEditMask());
  // The mask sets the limit if there is one. Otherwise a string field of size 20 gives 20, and
  // other types give 0.
  SetMaxLength(IsMasked() ? GetMaxMaskLength() : (field->GetDataType() == ftString ? field->GetSize() : 0));
  const String text = FFocused && FDataLink->GetCanModify() ? field->GetText() : field->GetDisplayText();
  // An unchanged text is not set again: the caret stays where the user typed.
  if (GetText() != text) SetTextValue(text);
  SetModified(false);
}

void TDBEdit::UpdateData() {
  if (TField* field = FDataLink->GetField()) field->SetText(GetText());
}

void TDBEdit::Change() {
  FDataLink->Modified();
  TCustomMaskEdit::Change();
}

void TDBEdit::KeyPress(char& Key) {
  TCustomMaskEdit::KeyPress(Key);
  if (Key == 0) return;
  // Unsigned, so that a character such as 0xE9 counts as 233 and not as -23, which would fail the
  // test for 32 and above.
  const unsigned char u = static_cast<unsigned char>(Key);
  if (Key == 27) {
    FDataLink->Reset();
    SelectAll();
    Key = 0;
    return;
  }
  // Typing, backspace, paste and cut start editing; a dataset that can't edit refuses them.
  if ((u >= 32 || Key == '\b' || Key == 22 || Key == 24) && !FDataLink->Edit()) {
    MessageBeep(0);
    Key = 0;
  }
}

void TDBEdit::CMEnter(TMessage& Message) {
  // Set before DataChange, which reads it to choose the edit text.
  FFocused = true;
  // The display text turns into the edit text; a refused text stays for correcting.
  TField* field = FDataLink->GetField();
  if (field && FDataLink->GetCanModify() && !FDataLink->GetModified() && GetText() == field->GetDisplayText())
    DataChange();
  TCustomMaskEdit::CMEnter(Message);
}

void TDBEdit::CMExit(TMessage& Message) {
  // If this throws, FFocused stays true and the typed text is kept.
  FDataLink->UpdateRecord();
  FFocused = false;
  TField* field = FDataLink->GetField();
  if (field && GetText() == field->GetText()) DataChange();
  TCustomMaskEdit::CMExit(Message);
}

void TDBEdit::WndProc(TMessage& Message) {
  // These messages can come without a key press, so KeyPress alone would not stop them.
  if ((Message.Msg == WM_PASTE || Message.Msg == WM_CUT || Message.Msg == WM_CLEAR) && !FDataLink->Edit()) {
    Message.Result = 0;
    return;
  }
  TCustomMaskEdit::WndProc(Message);
}
