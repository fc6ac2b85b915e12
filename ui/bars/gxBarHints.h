#pragma once
// The one window in which bars show hints, and the view info that measures
// and paints a hint's text in it. The object under the mouse may supply its
// own view info and position through IgxBarHintProvider; a bar control
// asks its painter.
#include <memory>

#include "ui/foundation/uiPopupWindows.h"

class TCanvas;
class TgxBarManager;
class TgxBarHintWindow;
class TgxBarCustomHintViewInfo;

// What the object under the mouse may offer the hint window.
struct IgxBarHintProvider : public virtual IInterface {
  static constexpr TGUID IID = {0x587A00C4, 0xA7E0, 0x4032, {0x98, 0xE5, 0x4D, 0xB8, 0xF3, 0x91, 0x8A, 0xDF}};
  // The hint text, empty when there is none to show now.
  virtual String GetHintText() = 0;
  // A new view info the caller owns.
  virtual TgxBarCustomHintViewInfo* CreateHintViewInfo(const String& Text, const String& ShortCut) = 0;
  virtual bool CanShowHint() = 0;
  // Where the window goes, from the mouse position and its height.
  virtual TPoint GetHintPosition(const TPoint& Cursor, Integer Height) = 0;

 protected:
  ~IgxBarHintProvider() = default;
};

class TgxBarCustomHintViewInfo : public TObject {
 public:
  explicit TgxBarCustomHintViewInfo(TgxBarManager* AManager) : FBarManager(AManager) {}
  virtual void CalcBounds(TCanvas* ACanvas) {}
  virtual bool IsScreenTipStyle() { return false; }
  virtual void Paint(TCanvas* ACanvas) {}
  virtual void InitializeWindow(TgxBarHintWindow* AWindow) {}

  TgxBarManager* GetBarManager() const { return FBarManager; }
  const TRect& GetBounds() const { return FBounds; }

 protected:
  TgxBarManager* FBarManager;
  TRect FBounds{};
};

class TgxBarHintViewInfo : public TgxBarCustomHintViewInfo {
 public:
  // The text is Text + ShortCut, or empty when Text is.
  TgxBarHintViewInfo(TgxBarManager* AManager, const String& AText, const String& AShortCut, const TPoint& APosition);

  // Measured with word breaks within the work area of the monitor nearest
  // the mouse; 6 larger both ways.
  void CalcBounds(TCanvas* ACanvas) override;
  // A raised edge, then the text.
  void Paint(TCanvas* ACanvas) override;
  void InitializeWindow(TgxBarHintWindow* AWindow) override;

  const String& GetText() const { return FText; }
  const TPoint& GetPosition() const { return FPosition; }
  virtual TSize AdjustSize(const TSize& Size) { return TSize{Size.cx + 6, Size.cy + 6}; }
  // The bounds less 3 pixels at left and top and 1 at right and bottom.
  virtual TRect GetTextRect();
  virtual void DrawText(TCanvas* ACanvas);
  // The status font of the system (size 8 when unreadable) without a
  // manager or with its UseSystemFont, else the manager's font; in the
  // screen's hint colour.
  virtual void SetupFont(TgxBarHintWindow* AWindow);

 private:
  String FText;
  TPoint FPosition;
};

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
