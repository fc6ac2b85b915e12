#include "RadioGroup.h"

#include "Messages.h"

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = {csSetCaption, csDoubleClicks};
  FWidth = 113;
  FHeight = 17;
  FTabStop = true;
}

void TRadioButton::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  CreateSubClass(Params, "BUTTON");
  Params.Style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  if (HandleAllocated()) SendMessageA(FHandle, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
  // Checking one button unchecks the other buttons of its parent.
  if (Value && FParent)
    for (Integer i = 0; i < FParent->GetControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(FParent->GetControl(i)); other && other != this)
        other->SetChecked(false);
  if (Value) Click();
}

void TRadioButton::WndProc(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    // The caption's letter takes the focus and checks it.
    Message.Result = 0;
    if (IsCaptionAccel(static_cast<char>(Message.WParam), GetCaption()) && CanFocus()) {
      SetFocus();
      if (Focused()) SetChecked(true);
      Message.Result = 1;
    }
    return;
  }
  if (Message.Msg == CN_COMMAND && HIWORD(Message.WParam) == BN_CLICKED) {
    SetChecked(true);
    Message.Result = 0;
    return;
  }
  TWinControl::WndProc(Message);
}

TRadioGroup::TRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner), FItems(std::make_unique<TStringList>()) {}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItems(TStrings* Value) {
  FItems->Assign(Value);
  UpdateButtons();
}

void TRadioGroup::UpdateButtons() {
  for (TRadioButton* b : FButtons) delete b;
  FButtons.clear();
  for (Integer i = 0; i < FItems->GetCount(); ++i) {
    auto* b = new TRadioButton(this);
    b->SetCaption(FItems->Get(i));
    b->OnClick = [this](TObject* Sender) { ButtonClicked(Sender); };
    b->SetParent(this);
    FButtons.push_back(b);
  }
  if (FItemIndex >= Integer(FButtons.size())) FItemIndex = -1;
  if (FItemIndex >= 0) {
    FUpdating = true;
    FButtons[size_t(FItemIndex)]->SetChecked(true);
    FUpdating = false;
  }
  ArrangeButtons();
}

void TRadioGroup::SetItemIndex(Integer Value) {
  if (Value < -1 || Value >= Integer(FButtons.size())) Value = -1;
  if (Value == FItemIndex) return;
  FUpdating = true;
  if (FItemIndex >= 0) FButtons[size_t(FItemIndex)]->SetChecked(false);
  FItemIndex = Value;
  if (Value >= 0) FButtons[size_t(Value)]->SetChecked(true);
  FUpdating = false;
  Click();
}

void TRadioGroup::SetColumns(Integer Value) {
  if (Value < 1) Value = 1;
  if (Value == FColumns) return;
  FColumns = Value;
  ArrangeButtons();
}

void TRadioGroup::ButtonClicked(TObject* Sender) {
  if (FUpdating) return;
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i] == Sender) {
      if (Integer(i) == FItemIndex) return;
      FUpdating = true;
      if (FItemIndex >= 0) FButtons[size_t(FItemIndex)]->SetChecked(false);
      FUpdating = false;
      FItemIndex = Integer(i);
      Click();
      return;
    }
}

void TRadioGroup::Resize() {
  TCustomGroupBox::Resize();
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  TRect r = GetClientRect();
  AdjustClientRect(r);
  const Integer rows = (Integer(FButtons.size()) + FColumns - 1) / FColumns;
  const Integer columnWidth = (r.Width() - 10) / FColumns;
  const Integer rowHeight = rows > 0 ? r.Height() / rows : r.Height();
  for (size_t i = 0; i < FButtons.size(); ++i) {
    const Integer col = Integer(i) / rows, row = Integer(i) % rows;
    FButtons[i]->SetBounds(r.Left + 8 + col * columnWidth, r.Top + row * rowHeight + (rowHeight - 17) / 2,
                           columnWidth - 4, 17);
  }
}
