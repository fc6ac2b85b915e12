/*
 * Shows a three-state system check box whose state lives in FState rather than in the window.
 * BS_3STATE does not change its mark by itself on a click, so clicks and the caption's letter go
 * through Toggle to SetState, which sends the mark to the window and calls Click, also when code
 * sets the state. CreateWnd sends the font and the state to each new window.
 */
#include "CheckBox.h"

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 97;
  FHeight = 17;
  FTabStop = true;
}

void TCustomCheckBox::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= BS_3STATE;
}

void TCustomCheckBox::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(GetFont()->GetHandle()), 0);
  // The enum's values 0, 1 and 2 are the system's unchecked, checked and indeterminate marks, so
  // FState is passed as it is.
  SendMessageA(FHandle, BM_SETCHECK, FState, 0);
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
  if (FState == Value) return;
  FState = Value;
  if (HandleAllocated()) SendMessageA(FHandle, BM_SETCHECK, FState, 0);
  Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked; without it a grayed box
// still moves on to checked.
void TCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCustomCheckBox::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      // The caption's letter takes the focus and toggles, as a click would.
      if (IsCaptionAccel(static_cast<char>(Message.WParam), GetCaption()) && CanFocus()) {
        SetFocus();
        if (Focused()) Toggle();
        Message.Result = 1;
        return;
      }
      break;
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED) {
        Toggle();
        Message.Result = 0;
        return;
      }
      break;
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(GetFont()->GetColor()));
      SetBkColor(dc, ColorToRGB(GetColor()));
      TWinControl* parent = GetParent();
      Message.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      if (parent) {
        // The box sits on its parent's background.
        SetBkColor(dc, ColorToRGB(GetParentColor() ? parent->GetColor() : GetColor()));
        // The stock DC brush takes its colour from the DC, so no brush has to be created or freed
        // here.
        Message.Result = reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
        SetDCBrushColor(dc, ColorToRGB(GetParentColor() ? parent->GetColor() : GetColor()));
      }
      return;
    }
  }
  TWinControl::WndProc(Message);
}
