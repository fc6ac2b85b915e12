/*
 * Declares two tab painters that keep the standard painter's layout and paint flow but shape tabs
 * as polygons instead of plain rectangles. A painter class object reports the style's ID and name,
 * and its Create makes the matching painter for a page control. The slanted painter supplies
 * metrics, colours, regions and outlines through virtual methods; the OneNote painter derives from
 * it and replaces those that differ. SlantCut is the state they share: UpdateMetrics stores the
 * result of CalculateCutValue there, so it has to run before geometry that reads the field.
 */
#pragma once
// "Slanted" and "OneNote": tabs as polygons with slanted or cut ends that
// overlap their neighbours, filled with two-colour gradients.
#include "uiPCStandardPainter.h"

// The values run clockwise and alternate sides with corners, so a quarter turn is a step of two:
// lpL is 0, lpT 2, lpR 4 and lpB 6. Inserting or reordering a value breaks that spacing.
enum TLinePosition { lpL, lpLT, lpT, lpRT, lpR, lpRB, lpB, lpLB };
using TPoints = std::vector<TPoint>;
using TLinePositions = std::vector<TLinePosition>;

class TuiPCSlantedPainterClass : public TuiPCStandardPainterClass {
 public:
  String ClassName() const override { return "TuiPCSlantedPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  Integer GetStyleID() const override { return 9; }
  String GetStyleName() const override { return "Slanted"; }
};

class TuiPCSlantedPainter : public TuiPCStandardPainter {
 public:
  explicit TuiPCSlantedPainter(IuiPCPageControl* AParent) : TuiPCStandardPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  // Holds 6 until UpdateMetrics first runs, the same value SlantWidth falls back to when the slant
  // kind is not 1.
  Integer SlantCut = 6;

  // Overrides.
  Integer GetTabNormalWidth(TuiPCTab* Tab) override;
  Integer GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) override;
  Integer GetButtonsRegionToTabsSpacing() override { return 1; }
  Integer GetButtonsRegionEdgeOffset() override { return GetHostControl()->GetControlFrame() ? 2 : 1; }
  Integer GetButtonsRegionRowOffset() override { return GetHostControl()->GetControlFrame() ? 2 : 0; }
  TColor GetPageClientAreaColor() override;
  void GetPageClientRectOffset(TRect& Offset) override;
  void GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) override;
  void GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) override;
  Integer GetFrameWidth() override { return 1; }
  Integer GetImageTextDistance(Integer TabVisibleIndex) override { return 3; }
  // The standard version also applies GetMinTabWidth; here the image area alone sets the floor.
  Integer GetMinTabNormalWidth(Integer TabVisibleIndex) override { return GetTabImageAreaWidth(TabVisibleIndex); }
  TColor GetTabColor(Integer TabVisibleIndex) override;
  std::unique_ptr<TuiRegion> GetTabClipRegion(Integer TabVisibleIndex) override;
  void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  // The forwarded call is virtual, so a derived painter that overrides GetTabContentAlongMargins
  // changes the compact layout too.
  void GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override {
    GetTabContentAlongMargins(TabVisibleIndex, Margins);
  }
  void GetTabsAreaFrameOffsets(TRect& Offsets) override;
  void GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) override;
  bool UsesPageColorForTabs() override { return true; }
  // CalculateCutValue is virtual and may depend on the tab height, so this must run again whenever
  // something that affects the height changes, such as the font or the images.
  void UpdateMetrics() override { SlantCut = CalculateCutValue(); }
  bool IsTabHit(Integer TabVisibleIndex, Integer X, Integer Y) override;
  // No tab counts as pressed, so code that picks metrics by pressed state takes the unpressed set
  // even for the selected tab.
  bool IsTabPressed(Integer TabVisibleIndex) override { return false; }
  void DoPaintPageClientArea() override;
  void PaintPageFrame() override;
  void PaintTabs() override;
  void PrepareTextBitmapBackground(TBitmap* Bitmap, const TRect& TextRect, Integer TabVisibleIndex) override;
  TColor GetButtonColor(Integer State) override;
  TColor GetButtonGlyphColor(Integer State) override;
  bool GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) override;
  // The inherited GetButtonGlyphOffset centres glyphs in this thickness: a horizontal arrow 9 high
  // starts at (17 - 9) / 2 = 4.
  Integer GetButtonThickness() override { return 17; }
  Integer GetButtonLength(TuiPCNavigatorButton Button) override;
  // Zero removes the style's minimum from the inherited GetTabHeight, leaving the content height
  // and the control's own TabHeight to decide.
  Integer GetMinTabHeight() override { return 0; }
  Integer GetTabImageAreaWidth(Integer TabVisibleIndex) override;
  void GetTabsContainerOffsets(TRect& Offsets) override;
  Integer GetContentTabHeight() override;
  void DrawNavButtonFrame(TRect& R, Integer State) override;
  void DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) override;

  // Operations added, in slot order.
  virtual bool HotSelectedTabGradient() { return false; }
  virtual void FillTabShape(TCanvas* Canvas, const TRect& R, bool Reversed, bool Horizontal, Integer TabVisibleIndex);
  virtual void OpenSelectedTabBase(Integer TabVisibleIndex);
  virtual void GetTabGradientColors(Integer TabVisibleIndex, TColor& Color1, TColor& Color2);
  virtual Integer GetMinTabLength();
  virtual TColor GetTabBorderColor() { return clBtnShadow; }
  // Bit 0 the leading edge, bit 1 the trailing edge.
  virtual Integer GetSlantedEdges();
  virtual void GetImageAreaSize(Integer& Width, Integer& Height);
  virtual Integer GetReservedValue2() { return 0; }
  virtual Integer CalculateCutValue();
  // The caller owns the returned region. InteriorOnly asks for the area inside the outline,
  // without the outline's own pixels.
  virtual std::unique_ptr<TuiRegion> GetTabRegion(Integer TabVisibleIndex, bool InteriorOnly);
  virtual void DrawTabOutline(Integer TabVisibleIndex, const TRect& R);
  virtual void DrawHighlightStrip(Integer TabVisibleIndex);

  // An end of the tab is cut (bit 0 leading, bit 1 trailing).
  bool IsEndCut(Integer Bit);
  bool HasCornerCuts();
  // For the OneNote style a tab 20 high has a SlantCut of 22, so kind 1 gives 22 while any other
  // kind still gives 6.
  Integer SlantWidth() { return GetHostControl()->GetSlants().Kind == 1 ? SlantCut : 6; }
  // The outline of a tab in top terms inside the top-terms rect of R.
  void GetTabOutline(const TRect& R, TPoints& Points, TLinePositions& Lines);
  // A tab's rect expressed in top terms: same Left and Bottom, along and across lengths.
  static TRect TopTermsRect(const TRect& R, Integer Side);
  // The side a tab would have when the painter asks without a tab (-1).
  Integer SideOf(Integer TabVisibleIndex);
  // The real rect grown one pixel towards the page.
  TRect GrowTowardsPage(const TRect& R, Integer Side, Integer Amount = 1);
  // The polygon region of a turned outline, with the moves that make it interior or outline-inclusive.
  static std::unique_ptr<TuiRegion> OutlineRegion(TPoints Points, TLinePositions Lines, Integer Side,
                                                  bool InteriorOnly);
};

class TuiPCOneNotePainterClass : public TuiPCSlantedPainterClass {
 public:
  String ClassName() const override { return "TuiPCOneNotePainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  bool AllowRotate() const override { return false; }
  Integer GetStyleID() const override { return 10; }
  String GetStyleName() const override { return "OneNote"; }
};

class TuiPCOneNotePainter : public TuiPCSlantedPainter {
 public:
  explicit TuiPCOneNotePainter(IuiPCPageControl* AParent) : TuiPCSlantedPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  Integer GetButtonsRegionEdgeOffset() override { return 0; }
  // The index is ignored, so every tab gets the same margins whether it is selected or not.
  void GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) override { Margins = TRect{0, 3, 0, 1}; }
  void GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) override { Margins = TRect{0, 4, 0, 1}; }
  void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  void GetTabsAreaFrameOffsets(TRect& Offsets) override;
  void GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) override;
  void GetTabsContainerOffsets(TRect& Offsets) override;
  bool HotSelectedTabGradient() override { return true; }
  void OpenSelectedTabBase(Integer TabVisibleIndex) override;
  // Leaves 4 pixels beyond the slant: with a tab height of 20 the cut is 22 and the minimum length
  // 26. It reads the stored SlantCut, so it is only current after UpdateMetrics.
  Integer GetMinTabLength() override { return SlantCut + 4; }
  TColor GetTabBorderColor() override;
  // Only bit 0 is set, so the leading edge slants and the trailing edge does not.
  Integer GetSlantedEdges() override { return 1; }
  // Ties the cut to the height, so a taller tab also gets a longer slant.
  Integer CalculateCutValue() override { return GetTabHeight() + 2; }
  std::unique_ptr<TuiRegion> GetTabRegion(Integer TabVisibleIndex, bool InteriorOnly) override;
  void DrawTabOutline(Integer TabVisibleIndex, const TRect& R) override;
  // Deliberately empty: this style paints no highlight strip, and the slanted painter's strip must
  // not show through inheritance.
  void DrawHighlightStrip(Integer TabVisibleIndex) override {}

 private:
  // The colour under a point: the tab found there, or the control colour.
  TColor ColorUnder(const TPoint& P);
};
