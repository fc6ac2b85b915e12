/*
 * Wraps the system's BUTTON window as a push button and leads its ways of being pressed into
 * Click: a BN_CLICKED notification, a dialog key and the caption's letter. CreateParams and
 * SetDefault both take the window style from FDefault, one for a new window and one for a live
 * one. A dialog key or letter that pressed the button sets Result to 1; one that did not goes on
 * to TWinControl::WndProc.
 */
#include "Button.h"

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 75;
  FHeight = 25;
  FTabStop = true;
}

void TButton::SetDefault(bool Value) {
  if (FDefault == Value) return;
  FDefault = Value;
  if (HandleAllocated()) SendMessageA(FHandle, BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  if (FWordWrap) Params.Style |= BS_MULTILINE;
}

void TButton::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (HandleAllocated()) RecreateWnd();
}

// With the focus on a second TButton, Enter belongs to that one and the default button answers
// false. A focus on an edit, or on no known control, leaves Enter to the default.
bool TButton::IsActive() {
  if (HandleAllocated() && GetFocus() == FHandle) return true;
  if (!FDefault) return false;
  HWND focus = GetFocus();
  auto* focused = TWinControl::FindControl(focus);
  return !(focused && focused != this && dynamic_cast<TButton*>(focused));
}

void TButton::Click() {
  // The form gets the result before the inherited Click runs, so code run from there finds it
  // already set.
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED) {
        Click();
        Message.Result = 0;
        return;
      }
      break;
    case CM_DIALOGKEY:
      if (((Message.WParam == VK_RETURN && IsActive()) || (Message.WParam == VK_ESCAPE && FCancel)) && IsShowing() &&
          FEnabled) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_DIALOGCHAR:
      // The caption's letter presses it from any control of its form.
      if (IsCaptionAccel(static_cast<char>(Message.WParam), GetCaption()) && CanFocus()) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CN_CTLCOLORBTN:
      // Buttons draw their own face; the parent's brush only fills the corners.
      Message.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      return;
  }
  TWinControl::WndProc(Message);
}
