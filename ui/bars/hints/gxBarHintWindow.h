#pragma once
// The one window in which bars show hints. The object under the mouse may
// supply its own view info and position through IgxBarHintProvider; a bar
// control asks its painter.
#include <memory>

#include "gxBarHintViewInfo.h"
#include "uiPopupWindows.h"

class TgxBarManager;

class TgxBarHintWindow : public TuiBaseHintWindow {
 public:
  explicit TgxBarHintWindow(TComponent* AOwner);
  ~TgxBarHintWindow() override;

  // The manager's hint object as a provider, or nil.
  virtual IgxBarHintProvider* GetHintProvider(TgxBarManager* AManager);
  // 10000 ms, 200000 in screen-tip style.
  virtual Integer GetHidePause() { return FScreenTipStyle ? 200000 : 10000; }
  // 1000 ms, 900 in screen-tip style.
  virtual Integer GetShowPause() { return FScreenTipStyle ? 900 : 1000; }
  virtual void RecreateHintWindow();
  // Shows Text with its short-cut suffix for the object under the mouse;
  // false (and nothing shown) for an empty hint.
  virtual bool ShowHintText(TgxBarManager* AManager, const String& Text, const String& ShortCut);

  bool GetScreenTipStyle() const { return FScreenTipStyle; }
  // A change hides the window and makes it again.
  void SetScreenTipStyle(bool Value);
  TgxBarCustomHintViewInfo* GetViewInfo() const { return FViewInfo.get(); }

 protected:
  // The hint opens under the cursor and must not take the next click. The
  // window search for real input may stop at the topmost window before any
  // hit test (it does under Wine), so HTTRANSPARENT alone is not enough; a
  // layered, transparent window is passed over by the search itself.
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void WndProc(TMessage& Message) override;

 private:
  bool FScreenTipStyle = false;
  bool FChangingStyle = false;
  std::unique_ptr<TgxBarCustomHintViewInfo> FViewInfo;
};
