#include "SpeedButton.h"

#include "Messages.h"

TSpeedButton::TSpeedButton(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 23;
  FHeight = 22;
  FTabStop = false;
}

void TSpeedButton::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= BS_CHECKBOX | BS_PUSHLIKE;
}

void TSpeedButton::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, FDown ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (FDown == Value) return;
  FDown = Value;
  if (HandleAllocated()) SendMessageA(FHandle, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TSpeedButton::Click() {
  if (FGroupIndex != 0) {
    if (!FDown)
      SetDown(true);
    else if (FAllowAllUp)
      SetDown(false);
  }
  TWinControl::Click();
}

void TSpeedButton::WndProc(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    // The caption's letter presses it from any control of its form.
    Message.Result = 0;
    if (IsCaptionAccel(static_cast<char>(Message.WParam), GetCaption()) && IsShowing() && GetEnabled()) {
      Click();
      Message.Result = 1;
    }
    return;
  }
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
    Click();
    Message.Result = 0;
    return;
  }
  TWinControl::WndProc(Message);
}
