#pragma once
// The scroll bars and size grip a library control shows inside its own
// bounds instead of window scroll bars. The control's scroll-bar operations
// that decide, lay out and update them live in uiControlScrollBars.cpp.
#include "uiControls.h"
#include "uiScrollBar.h"

// What the control wants the bar to be; applied in one go.
struct TuiScrollBarInfo {
  Integer Min = 0;
  Integer Max = 100;
  Integer Position = 0;
  Integer PageSize = 0;
  TScrollBarInc SmallChange = 1;
  TScrollBarInc LargeChange = 1;
  bool Enabled = true;
  bool Visible = false;
  bool ShowAllowed = false;
  bool HideAllowed = false;
};

class TuiControlScrollBar : public TuiScrollBar {
 public:
  explicit TuiControlScrollBar(TComponent* AOwner);
  ~TuiControlScrollBar() override;

  TuiScrollBarInfo Data;

  // Brings the bar to the wanted state of Data.
  void ApplyData();
  // The class library's refresh of the window's enabled state and visibility.
  void UpdateState() { UpdateControlState(); }

  virtual void FocusParent();

 protected:
  void WndProc(TMessage& Message) override;
};

class TuiSizeGrip : public TCustomControl {
 public:
  explicit TuiSizeGrip(TComponent* AOwner);
  ~TuiSizeGrip() override;

  TuiLookAndFeel* GetLookAndFeel() const { return FLookAndFeel.get(); }
  void UpdateState() { UpdateControlState(); }

 protected:
  void WndProc(TMessage& Message) override;
  void Paint() override;

 private:
  std::unique_ptr<TuiLookAndFeel> FLookAndFeel;
};
