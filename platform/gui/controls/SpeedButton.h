#pragma once
// A flat tool button that stays pressed (Down) while toggled; it takes no focus.
#include "Controls.h"

class TSpeedButton : public TWinControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  bool GetDown() const { return FDown; }
  void SetDown(bool Value);
  // Non-zero: a click toggles Down (with AllowAllUp) instead of springing back.
  Integer GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(Integer Value) { FGroupIndex = Value; }
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
  void Click() override;
  void WndProc(TMessage& Message) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;

 private:
  bool FDown = false;
  Integer FGroupIndex = 0;
  bool FAllowAllUp = false;
};
