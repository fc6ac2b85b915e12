/*
 * Maps the memo's settings to styles of the system's multi-line edit and offers Escape to the form
 * before the edit sees it. The setters store a value and, if a window exists, recreate it, so that
 * CreateParams runs again with the new styles.
 */
#include "Memo.h"

#include "Forms.h"

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  FWidth = 185;
  FHeight = 89;
}

void TCustomMemo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  Params.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
  // A multi-line edit wraps its lines only when it lacks the horizontal scrolling style.
  if (FWordWrap) Params.Style &= ~DWORD(ES_AUTOHSCROLL);
  if (FWantReturns) Params.Style |= ES_WANTRETURN;
  if (FVerticalScrollBar) Params.Style |= WS_VSCROLL;
  if (FAlignment == taCenter) Params.Style |= ES_CENTER;
  if (FAlignment == taRightJustify) Params.Style |= ES_RIGHT;
}

void TCustomMemo::WndProc(TMessage& Message) {
  // The system's edit wants every key, Escape too, which it has no use for: Escape goes to the form
  // (its cancel button), as from any other control.
  if (Message.Msg == CN_KEYDOWN && Message.WParam == VK_ESCAPE && !IsDesigning()) {
    // A nonzero answer means the form used the key, so it ends here; otherwise the edit gets
    // Escape after all.
    if (TCustomForm* form = GetParentForm(this);
        form && form->Perform(CM_DIALOGKEY, Message.WParam, Message.LParam) != 0) {
      Message.Result = 1;
      return;
    }
  }
  TCustomEdit::WndProc(Message);
}

void TCustomMemo::SetAlignment(TAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetWantReturns(bool Value) {
  if (FWantReturns == Value) return;
  FWantReturns = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetVerticalScrollBar(bool Value) {
  if (FVerticalScrollBar == Value) return;
  FVerticalScrollBar = Value;
  if (HandleAllocated()) RecreateWnd();
}

// Wrapped lines count separately, and an empty memo has one line.
Integer TCustomMemo::GetLineCount() {
  return static_cast<Integer>(SendMessageA(GetHandle(), EM_GETLINECOUNT, 0, 0));
}
