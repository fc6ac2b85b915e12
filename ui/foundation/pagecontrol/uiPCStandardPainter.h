#pragma once
// The common ancestor of every page-control style: the navigator, the
// painting of one tab, the classic page frame, the tabs-area record and the
// metrics of the three standard styles.
#include "uiPC.h"

class TuiPCStandardPainterClass : public TuiPCCustomPainterClass {
 public:
  String ClassName() const override { return "TuiPCStandardPainter"; }
  bool MirrorsContentMargins() const override;
  bool IsButtonLook() const override;
  bool IsStandardDescendant() const override { return true; }
  bool ShiftsPressedContent() const override;
};

// Colours of a navigator glyph.
struct TuiPCNavButtonGlyphColors {
  TColor Color = clBtnText;
  TColor BorderColor = clBtnText;
  bool Enabled = true;
  bool AltCross = false;  // the thinner close cross
};

class TuiPCStandardPainter : public TuiPCCustomPainter {
 public:
  explicit TuiPCStandardPainter(IuiPCPageControl* AParent) : TuiPCCustomPainter(AParent) {}
  ~TuiPCStandardPainter() override { ButtonPositions.clear(); }
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  TRect ButtonsRegion;
  TuiPCNavigatorButtonPositions ButtonPositions;

  // Overrides of the base.
  Integer GetTabNormalWidth(TuiPCTab* Tab) override;
  void GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) override;
  void GetTabImageAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override { Margins = {}; }
  void GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) override;
  Integer GetFrameWidth() override { return 2; }
  TPoint GetGoDialogMenuPosition(const TSize& MenuSize, const TPoint& Default) override;
  Integer GetImageTextDistance(Integer TabVisibleIndex) override { return 6; }
  Integer GetMinTabNormalWidth(Integer TabVisibleIndex) override;
  void GetDefaultTabsPadding(TuiPCIntegerPair& Padding) override { Padding = {4, 4}; }
  void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  void GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) override;
  void CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) override;
  void GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  void SetTabImageAndTextRects(Integer TabVisibleIndex, const TRect& ImageRect, const TRect& TextRect) override;
  bool GetButtonAt(Integer X, Integer Y, TuiPCNavigatorButton& Button) override;
  bool IsTabPressed(Integer TabVisibleIndex) override { return IsTabSelected(TabVisibleIndex); }
  void Paint() override;
  void PaintButtons() override;
  void PaintPageFrame() override;
  void PaintTabs() override;
  void InvalidateButton(TuiPCNavigatorButton Button) override;
  void InvalidateButtonsRegion() override;
  void RepaintTab(Integer TabVisibleIndex, Integer ChangeCode) override;
  Integer GetTabHeight() override;
  TRect GetGoDialogButtonBounds() override;

  // Operations added, in slot order.
  virtual void PaintTab(Integer TabVisibleIndex);
  virtual bool GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors);
  virtual void CalculateButtonsRegion(TuiPCNavigatorButtons Buttons);
  virtual void CalculateButtonsPositions(TuiPCNavigatorButtons Buttons);
  virtual Integer GetButtonsRegionWidth(TuiPCNavigatorButtons Buttons);
  virtual TColor GetButtonColor(Integer State) { return clBtnFace; }
  virtual TColor GetButtonGlyphColor(Integer State);
  // Answers the button's state.
  virtual Integer GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset);
  virtual Integer GetButtonThickness() { return 20; }
  virtual Integer GetButtonLength(TuiPCNavigatorButton Button);
  virtual Integer GetMinTabHeight();
  virtual Integer GetStyleSpacing();
  virtual Integer GetMinTabWidth() { return 42; }
  virtual TColor GetTabsAreaColor() { return GetControlColor(); }
  virtual Integer GetMinPageFrameSize() { return 2 * GetFrameWidth(); }
  virtual Integer GetTabRowShift(TuiPCTab* Tab) { return 2; }
  virtual Integer GetTabImageAreaWidth(Integer TabVisibleIndex);
  virtual void GetTabsContainerOffsets(TRect& Offsets) { Offsets = TRect{}; }
  virtual Integer GetContentTabHeight();
  virtual void DrawTabFocusRect(Integer TabVisibleIndex, const TRect& R);
  virtual void DrawNavButton(TuiPCNavigatorButton Button, const TRect& R);
  virtual void FillButtonBackground(const TRect& R, Integer State);
  virtual void DrawNavButtonFrame(TRect& R, Integer State);
  virtual void DrawPageFrameRect(const TRect& R);
  virtual void DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) = 0;
  virtual void DrawNativeTab(TuiPCTab* Tab, Integer TabVisibleIndex) {}
  virtual void GetButtons(TuiPCNavigatorButtons Buttons, TuiPCNavigatorButtonA& Result);

  // Helpers of the families.
  bool IsHorizontalPosition() { return !PCIsVerticalPosition(GetHostControl()->GetTabPosition()); }
  // The navigator at the start of the row (left, or top for vertical positions).
  bool IsNavigatorAtStart();
  // Rows on both sides of the page.
  bool HasOppositeRows();
  // Glyph offsets fixed by the arrow direction instead of centred.
  Integer GetFixedGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset);
  // The 3-D frame of a rect: thick (two rings on two sides each) or thin.
  void Draw3DFrame(TCanvas* Canvas, const TRect& R, bool Pressed, bool Thick);
  void DrawButtonGlyph(TCanvas* Canvas, TuiPCNavigatorButton Button, const TPoint& Origin, TColor Brush, TColor Pen,
                       bool AltCross);
  // The tab's neighbour along its row; -1 when the row or the shown range ends.
  Integer NextTabInRow(Integer TabVisibleIndex);

 protected:
  Integer StandardStyle() { return GetPainterClass()->GetStandardStyle(); }
};
