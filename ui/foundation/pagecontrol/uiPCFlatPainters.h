/*
 * Declares three page-control painters that build on one another: ExtraFlat on the standard
 * painter, UltraFlat on ExtraFlat and Office11 on UltraFlat. Beside each painter stands a
 * descriptor class that names the style, answers questions about its look and creates painters for
 * a page control. The painters supply sizes, offsets and colours for the layout and do the
 * drawing. ExtraFlat adds virtual hooks for the row gap, separators, outlines and row borders, and
 * the two later styles restyle the result by overriding some of them.
 */
#pragma once
// "ExtraFlat", "UltraFlat" and "Office11": flat tabs in full-width rows with
// a coloured row gap joining the selected tab to the page; each row paints
// its tabs first, then its border and background around them.
#include "uiPCStandardPainter.h"

class TuiPCExtraFlatPainterClass : public TuiPCStandardPainterClass {
 public:
  String ClassName() const override { return "TuiPCExtraFlatPainter"; }
  // The caller owns the new painter through the returned pointer.
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  // IDs must differ between registered descriptors, because the registry returns the first one
  // that matches. A derived descriptor that kept the inherited 5 would lose to ExtraFlat, which is
  // registered earlier.
  Integer GetStyleID() const override { return 5; }
  String GetStyleName() const override { return "ExtraFlat"; }
  bool MirrorsContentMargins() const override { return true; }
  bool IsButtonLook() const override { return false; }
  bool ShiftsPressedContent() const override { return false; }
};

class TuiPCExtraFlatPainter : public TuiPCStandardPainter {
 public:
  explicit TuiPCExtraFlatPainter(IuiPCPageControl* AParent) : TuiPCStandardPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  // Class() is static and so cannot be virtual; a derived painter has to override this method as
  // well, or its instances would report the descriptor of their base.
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  Integer GetTabNormalWidth(TuiPCTab* Tab) override;
  void GetTabExtension(Integer TabVisibleIndex, TRect& Extension) override;
  Integer GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) override;
  Integer GetButtonsRegionEdgeOffset() override { return 6; }
  // With row borders the offset also covers the frame line: 1 + 1 = 2 pixels instead of 1.
  Integer GetButtonsRegionRowOffset() override { return HasRowBorders() ? GetFrameWidth() + 1 : 1; }
  void GetPageClientRectOffset(TRect& Offset) override;
  TColor GetControlColor() override;
  void GetPageFrameRectOffset(TRect& Offset) override;
  void GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) override;
  void GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) override;
  Integer GetFrameWidth() override { return 1; }
  // The caption adds nothing to this minimum; the image area alone sets it.
  Integer GetMinTabNormalWidth(Integer TabVisibleIndex) override { return GetTabImageAreaWidth(TabVisibleIndex); }
  TColor GetTabColor(Integer TabVisibleIndex) override;
  void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  void GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) override;
  void CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) override;
  // The compact layout has no margins of its own. The call is virtual, so an override of
  // GetTabContentAlongMargins in a derived painter takes effect here too.
  void GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override {
    GetTabContentAlongMargins(TabVisibleIndex, Margins);
  }
  void PaintContent() override;
  void DrawPageBody() override;
  void PaintPageFrame() override;
  void PaintTabs() override;
  void RepaintTab(Integer TabVisibleIndex, Integer ChangeCode) override;
  Integer GetTabHeight() override;
  bool GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) override;
  TColor GetButtonColor(Integer State) override;
  TColor GetButtonGlyphColor(Integer State) override;
  Integer GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) override;
  Integer GetButtonThickness() override { return 13; }
  Integer GetButtonLength(TuiPCNavigatorButton Button) override { return 13; }
  Integer GetMinTabHeight() override { return 17; }
  Integer GetStyleSpacing() override { return 2; }
  TColor GetTabsAreaColor() override { return clBtnFace; }
  Integer GetTabRowShift(TuiPCTab* Tab) override;
  Integer GetTabImageAreaWidth(Integer TabVisibleIndex) override;
  // The qualified call reaches the standard height; an unqualified one would call this override
  // again without end. A standard height of 22 becomes 19.
  Integer GetContentTabHeight() override { return TuiPCStandardPainter::GetContentTabHeight() - 3; }
  void DrawNavButtonFrame(TRect& R, Integer State) override;
  void DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) override;

  // Operations added, in slot order.
  virtual Integer GetRowGap() { return 3; }
  virtual void GetSelectedTabFocusRect(TRect& R);
  virtual void GetSeparatorInsets(Integer& Before, Integer& After) { Before = After = 2; }
  // The fill goes to the given canvas, which need not be the painter's own. R is a copy, so an
  // override may change it freely.
  virtual void FillTabBackground(TCanvas* Canvas, TRect R, Integer TabVisibleIndex);
  virtual void AdjustPageClientRectOffset(TRect& Offsets);
  virtual TColor GetRowGapColor();
  virtual void GetRowGapRect(TRect& R);
  virtual void GetTabRowRect(Integer TabVisibleIndex, bool WholeRow, TRect& R);
  virtual Integer GetTabsSpacing() { return 1; }
  virtual TColor GetInactiveTabColor();
  // Also feeds GetButtonsRegionRowOffset, so an override that answers true moves the navigator
  // buttons too.
  virtual bool HasRowBorders() { return false; }
  // Draws at the edges of R, shrinking it after each line.
  virtual void DrawSelectedTabOutline(TRect& R);
  virtual void DrawTabSeparator(const TRect& R);
  virtual void DrawRowBorder(TRect R, Integer RowIndex);

  // The rect of a whole row, stretched over the control.
  TRect GetRowRect(Integer RowIndex, const TuiPCLineIndexBounds& Bounds);
  // The selected tab's row, or the row next to the page without a selection.
  Integer GetSelectedRow();

 protected:
  // The page frame without its tab side; the whole ring without tabs.
  void DrawPageFrameLines(TColor Light);
  // Light and Dark may be equal: UltraFlat and Office11 pass one colour twice for an evenly
  // coloured outline. R is changed in place, because DrawSelectedTabOutline hands its own
  // reference through.
  void DrawOutline(TRect& R, TColor Light, TColor Dark);
  void PaintSeparatorAfter(Integer TabVisibleIndex);
};

// The answers on mirrored margins, button look and pressed shift are inherited, so a change to
// them in the ExtraFlat descriptor reaches UltraFlat and Office11 as well.
class TuiPCUltraFlatPainterClass : public TuiPCExtraFlatPainterClass {
 public:
  String ClassName() const override { return "TuiPCUltraFlatPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  Integer GetStyleID() const override { return 6; }
  String GetStyleName() const override { return "UltraFlat"; }
  bool IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const override;
};

class TuiPCUltraFlatPainter : public TuiPCExtraFlatPainter {
 public:
  explicit TuiPCUltraFlatPainter(IuiPCPageControl* AParent) : TuiPCExtraFlatPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  Integer GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) override;
  Integer GetButtonsRegionEdgeOffset() override { return 3; }
  void PaintPageFrame() override;
  bool GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) override;
  TColor GetButtonColor(Integer State) override;
  // Names the standard painter on purpose of skipping the ExtraFlat override; a call to the direct
  // base would bring that offset back.
  Integer GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) override {
    return TuiPCStandardPainter::GetButtonGlyphOffset(Button, Offset);
  }
  Integer GetButtonThickness() override { return 15; }
  Integer GetButtonLength(TuiPCNavigatorButton Button) override;
  void DrawNavButtonFrame(TRect& R, Integer State) override;
  void GetSelectedTabFocusRect(TRect& R) override;
  void DrawSelectedTabOutline(TRect& R) override { DrawOutline(R, clBlack, clBlack); }
  void DrawRowBorder(TRect R, Integer RowIndex) override;
};

class TuiPCOffice11PainterClass : public TuiPCUltraFlatPainterClass {
 public:
  String ClassName() const override { return "TuiPCOffice11Painter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  Integer GetStyleID() const override { return 8; }
  String GetStyleName() const override { return "Office11"; }
  // Has to be answered anew here: with the inherited answer both styles would accept the same look
  // and feel, and UltraFlat, registered earlier, would be found first.
  bool IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const override;
  // Entry 21 of the Office 2003 palette.
  TColor GetFrameColor() const;
};

// Draws its tabs area and selected outline in the frame colour, where the bases use clBtnFace and
// black.
class TuiPCOffice11Painter : public TuiPCUltraFlatPainter {
 public:
  explicit TuiPCOffice11Painter(IuiPCPageControl* AParent) : TuiPCUltraFlatPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  void DoPaintPageClientArea() override;
  void GetPageClientRectOffset(TRect& Offset) override;
  TColor GetTabColor(Integer TabVisibleIndex) override;
  bool IsTabBackgroundTransparent(Integer TabVisibleIndex) override;
  bool IsPageBackgroundComplex() override;
  void DrawPageBody() override;
  void PaintPageFrame() override;
  void PrepareTextBitmapBackground(TBitmap* Bitmap, const TRect& TextRect, Integer TabVisibleIndex) override;
  TColor GetButtonGlyphColor(Integer State) override;
  TColor GetTabsAreaColor() override { return GetFrameColor(); }
  void FillButtonBackground(const TRect& R, Integer State) override;
  void DrawNavButtonFrame(TRect& R, Integer State) override;

  // One pixel, where ExtraFlat and UltraFlat use three.
  Integer GetRowGap() override { return 1; }
  void GetSeparatorInsets(Integer& Before, Integer& After) override;
  void FillTabBackground(TCanvas* Canvas, TRect R, Integer TabVisibleIndex) override;
  // Leaves the offsets as they come, which cancels the adjustment inherited from ExtraFlat.
  void AdjustPageClientRectOffset(TRect&) override {}
  TColor GetRowGapColor() override;
  void GetRowGapRect(TRect& R) override;
  Integer GetTabsSpacing() override { return 2; }
  // Row borders come and go with the page frame, and the navigator buttons follow:
  // GetButtonsRegionRowOffset gives 2 with a visible frame and 1 without.
  bool HasRowBorders() override { return IsPageFrameVisible(); }
  void DrawSelectedTabOutline(TRect& R) override { DrawOutline(R, GetFrameColor(), GetFrameColor()); }
  void DrawTabSeparator(const TRect& R) override;
  void DrawRowBorder(TRect R, Integer RowIndex) override;
  TColor GetFrameColor();

 private:
  // pcoGradient is a bit in the option set, hence the mask.
  bool Gradient() { return (GetHostControl()->GetOptions() & pcoGradient) != 0; }
  // Tabs at the left or right get a gradient that runs across, tabs at the top or bottom one that
  // runs down.
  bool GradientHorizontal() { return !IsHorizontalPosition(); }
  void FillTab(TCanvas* Canvas, TRect R, Integer TabVisibleIndex, bool Reversed, bool Horizontal);
};
