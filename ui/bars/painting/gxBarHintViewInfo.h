#pragma once
// What a hint shows: the view info that measures and paints a hint's text in
// the bars' hint window, and what the object under the mouse may offer in
// its place. A view info sees its manager through IgxBarManagerView only.
#include "gxBarPainterViews.h"
#include "uiPopupWindows.h"

class TCanvas;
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
  explicit TgxBarCustomHintViewInfo(IgxBarManagerView* AManager) : FBarManager(AManager) {}
  virtual void CalcBounds(TCanvas* ACanvas) {}
  virtual bool IsScreenTipStyle() { return false; }
  virtual void Paint(TCanvas* ACanvas) {}
  // The window has taken the screen-tip style already.
  virtual void InitializeWindow(TuiBaseHintWindow* AWindow) {}

  IgxBarManagerView* GetBarManager() const { return FBarManager; }
  const TRect& GetBounds() const { return FBounds; }

 protected:
  IgxBarManagerView* FBarManager;
  TRect FBounds{};
};

class TgxBarHintViewInfo : public TgxBarCustomHintViewInfo {
 public:
  // The text is Text + ShortCut, or empty when Text is.
  TgxBarHintViewInfo(IgxBarManagerView* AManager, const String& AText, const String& AShortCut,
                     const TPoint& APosition);

  // Measured with word breaks within the work area of the monitor nearest
  // the mouse; 6 larger both ways.
  void CalcBounds(TCanvas* ACanvas) override;
  // A raised edge, then the text.
  void Paint(TCanvas* ACanvas) override;
  void InitializeWindow(TuiBaseHintWindow* AWindow) override;

  const String& GetText() const { return FText; }
  const TPoint& GetPosition() const { return FPosition; }
  virtual TSize AdjustSize(const TSize& Size) { return TSize{Size.cx + 6, Size.cy + 6}; }
  // The bounds less 3 pixels at left and top and 1 at right and bottom.
  virtual TRect GetTextRect();
  virtual void DrawText(TCanvas* ACanvas);
  // The status font of the system (size 8 when unreadable) without a
  // manager or with its UseSystemFont, else the manager's font; in the
  // screen's hint colour.
  virtual void SetupFont(TuiBaseHintWindow* AWindow);

 private:
  String FText;
  TPoint FPosition;
};
