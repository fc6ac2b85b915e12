#pragma once
// The system push button: default and cancel buttons answer Enter and
// Escape, and a button with a modal result closes its modal form with it.
#include "Controls.h"
#include "Forms.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);

  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // The button Enter presses while no other button has the focus.
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value);
  // The button Escape presses.
  bool GetCancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  // The caption breaks into lines.
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  void Click() override;

  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  // Enter presses this button now: it has the focus, or it is the default
  // and the focus is on no other button.
  bool IsActive();

 private:
  bool FDefault = false;
  bool FCancel = false;
  bool FWordWrap = false;
  TModalResult FModalResult = mrNone;
};
