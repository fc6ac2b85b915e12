/*
 * Wraps the system's single-line EDIT window and keeps its settings in fields, so they hold
 * without a window and survive a rebuild. Settings applied only as creation styles (case, border,
 * selection hiding, OEM conversion) call RecreateWnd; read-only, length limit and password
 * character reach a live window by message. Across a rebuild DestroyWnd saves the selection and
 * the modified flag, and CreateWnd sends them back. EN_CHANGE leads to Change and OnChange, and
 * the colour messages answer with the control's own font colour and background.
 */
#include "Edit.h"

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 21;
  FTabStop = true;
  FColor = clWindow;
  FParentColor = false;
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "EDIT");
  Params.Style |= ES_AUTOHSCROLL | ES_LEFT;
  if (FReadOnly) Params.Style |= ES_READONLY;
  // The style turns masking on with the system's own character; CreateWnd then sends the chosen
  // one.
  if (FPasswordChar) Params.Style |= ES_PASSWORD;
  if (FCharCase == ecUpperCase) Params.Style |= ES_UPPERCASE;
  if (FCharCase == ecLowerCase) Params.Style |= ES_LOWERCASE;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FOEMConvert) Params.Style |= ES_OEMCONVERT;
  if (FCtl3D)
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  else
    Params.Style |= WS_BORDER;
}

void TCustomEdit::SetCtl3D(bool Value) {
  if (FCtl3D == Value) return;
  FCtl3D = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::CreateWnd() {
  // While this is set, WndProc does not call Change for an EN_CHANGE, so making the window does
  // not look like an edit of the text.
  FCreating = true;
  TWinControl::CreateWnd();
  FCreating = false;
  // A limit of 0 asks the system for its largest, which fits FMaxLength's meaning of no limit.
  SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
  SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<Byte>(FPasswordChar), 0);
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  SendMessageA(FHandle, EM_SETMODIFY, FModified, 0);
  SendMessageA(FHandle, EM_SETSEL, FSavedSelStart, FSavedSelEnd);
}

void TCustomEdit::DestroyWnd() {
  if (HandleAllocated()) {
    // Selection and flag are read before the base call, as they go with the window.
    SendMessageA(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&FSavedSelStart), reinterpret_cast<LPARAM>(&FSavedSelEnd));
    FModified = SendMessageA(FHandle, EM_GETMODIFY, 0, 0) != 0;
  }
  TWinControl::DestroyWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool Value) {
  if (FHideSelection == Value) return;
  FHideSelection = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetOEMConvert(bool Value) {
  if (FOEMConvert == Value) return;
  FOEMConvert = Value;
  if (HandleAllocated()) RecreateWnd();
}

// Positions count from 0: in "abcdef" a start of 2 and a length of 3 give "cde".
String TCustomEdit::GetSelText() {
  const Integer start = GetSelStart();
  return GetText().substr(static_cast<size_t>(start), static_cast<size_t>(GetSelLength()));
}

// With nothing selected the text is inserted at the caret. The 0 makes the replacement one that
// Undo cannot take back.
void TCustomEdit::SetSelText(const String& Value) {
  SendMessageA(GetHandle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str()));
}

void TCustomEdit::ClearSelection() { SendMessageA(GetHandle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessageA(GetHandle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageA(GetHandle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessageA(GetHandle(), WM_PASTE, 0, 0); }
void TCustomEdit::Undo() { SendMessageA(GetHandle(), WM_UNDO, 0, 0); }

void TCustomEdit::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  if (HandleAllocated()) SendMessageA(FHandle, EM_SETREADONLY, Value, 0);
}

// A negative value counts as 0. The limit holds for what the user enters; text already longer is
// not cut.
void TCustomEdit::SetMaxLength(Integer Value) {
  FMaxLength = Value < 0 ? 0 : Value;
  if (HandleAllocated()) SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

void TCustomEdit::SetPasswordChar(char Value) {
  if (FPasswordChar == Value) return;
  FPasswordChar = Value;
  if (HandleAllocated()) {
    // The cast to Byte keeps a character above 127 from being sign-extended in the message
    // parameter.
    SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<Byte>(Value), 0);
    ::InvalidateRect(FHandle, nullptr, TRUE);
  }
}

bool TCustomEdit::GetModified() {
  // The window sets its flag as the user types, so the field is brought up to date before it is
  // answered.
  if (HandleAllocated()) FModified = SendMessageA(FHandle, EM_GETMODIFY, 0, 0) != 0;
  return FModified;
}

void TCustomEdit::SetModified(bool Value) {
  FModified = Value;
  if (HandleAllocated()) SendMessageA(FHandle, EM_SETMODIFY, Value, 0);
}

Integer TCustomEdit::GetSelStart() {
  DWORD start = 0;
  SendMessageA(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  return static_cast<Integer>(start);
}

void TCustomEdit::SetSelStart(Integer Value) { SendMessageA(GetHandle(), EM_SETSEL, Value, Value); }

Integer TCustomEdit::GetSelLength() {
  DWORD start = 0, end = 0;
  SendMessageA(GetHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<Integer>(end - start);
}

// With a start of 3, a length of 4 selects from 3 up to but not including 7. SetSelStart has to
// come first, as it drops the selection.
void TCustomEdit::SetSelLength(Integer Value) {
  Integer start = GetSelStart();
  SendMessageA(GetHandle(), EM_SETSEL, start, start + Value);
}

// 0 and -1 are the message's form for the whole text.
void TCustomEdit::SelectAll() { SendMessageA(GetHandle(), EM_SETSEL, 0, -1); }

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == EN_CHANGE && !FCreating) {
        Change();
        Message.Result = 0;
        return;
      }
      break;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: {
      // Read-only edits come as static; both take the control's colours.
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
      SetBkColor(dc, ColorToRGB(GetColor()));
      Message.Result = reinterpret_cast<LRESULT>(BackgroundBrush());
      return;
    }
  }
  TWinControl::WndProc(Message);
}
