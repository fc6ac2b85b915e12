/*
 * Declares two tab painters, each paired with a small class object that names the style, decides
 * whether a look and feel selects it, and creates the painter for a control. A painter's
 * GetPainterClass leads back to that object. The classic painter overrides the standard one's
 * geometry and drawing, and splits the drawing of a tab into further virtual steps. The flat
 * painter derives from it and replaces just the steps and sizes that differ.
 */
#pragma once
// "Tabs": classic notebook tabs with cut corners, or the system theme's tabs
// when the look and feel asks for the native style; "Flat": the same
// geometry with one-pixel flat lines.
#include "uiPCStandardPainter.h"

// Holds no state of its own, so one shared instance, handed out by TuiPCTabsPainter::Class, serves
// all controls.
class TuiPCTabsPainterClass : public TuiPCStandardPainterClass {
 public:
  String ClassName() const override { return "TuiPCTabsPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  Integer GetStandardStyle() const override { return 0; }
  Integer GetStyleID() const override { return 1; }
  String GetStyleName() const override { return "Tabs"; }
  bool IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const override;
  bool IsNativeStyleForLookAndFeel(TuiLookAndFeel* LookAndFeel) const override;
};

class TuiPCTabsPainter : public TuiPCStandardPainter {
 public:
  explicit TuiPCTabsPainter(IuiPCPageControl* AParent) : TuiPCStandardPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  void GetTabExtension(Integer TabVisibleIndex, TRect& Extension) override;
  void DrawNativePageBackgroundForChild(HDC DC, TControl* Child) override;
  // With a control frame the button region keeps the same two pixels from the edge that
  // GetTabsAreaFrameOffsets gives the tabs.
  Integer GetButtonsRegionEdgeOffset() override { return GetHostControl()->GetControlFrame() ? 2 : 0; }
  Integer GetButtonsRegionRowOffset() override { return GetHostControl()->GetControlFrame() ? 2 : 0; }
  void GetPageClientRectOffset(TRect& Offset) override;
  void GetPageFrameRectOffset(TRect& Offset) override;
  void GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) override;
  void GetTabImageAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  void GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) override;
  TColor GetTabColor(Integer TabVisibleIndex) override;
  std::unique_ptr<TuiRegion> GetTabClipRegion(Integer TabVisibleIndex) override;
  TuiRegionCombineMode GetTabClipRegionOperation(Integer TabVisibleIndex) override;
  void GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override;
  void GetNativeTabPartAndState(Integer TabVisibleIndex, Integer& PartId, Integer& StateId) override;
  // Written for tabs on top and rotated by CalculateTabsAreaInfo, which applies it just with a
  // control frame. Left is used for both ends of the row and Top for the outer edge.
  void GetTabsAreaFrameOffsets(TRect& Offsets) override { Offsets = TRect{2, 2, 2, 0}; }
  void CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) override;
  // Compact layout saves no space in this style; it goes through the virtual call, so an override
  // of the normal margins applies here too.
  void GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) override {
    GetTabContentAlongMargins(TabVisibleIndex, Margins);
  }
  void SetTabImageAndTextRects(Integer TabVisibleIndex, const TRect& ImageRect, const TRect& TextRect) override;
  void InvalidateTab(Integer TabVisibleIndex) override;
  bool IsNativePainting() override;
  // Says yes for any point, so the cut corners count as part of the tab.
  bool IsTabHit(Integer TabVisibleIndex, Integer X, Integer Y) override { return true; }
  bool IsPageFrameVisible() override { return TuiPCStandardPainter::IsPageFrameVisible(); }
  void Paint() override { TuiPCStandardPainter::Paint(); }
  void DrawPageBody() override;
  void PaintPageFrame() override;
  void PaintTabs() override;
  void RepaintTab(Integer TabVisibleIndex, Integer ChangeCode) override;
  Integer GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) override {
    return GetFixedGlyphOffset(Button, Offset);
  }
  // Native buttons come out square, 17 by 17, unless the theme gives the go-dialog button another
  // length.
  Integer GetButtonThickness() override { return IsNativePainting() ? 17 : 20; }
  Integer GetButtonLength(TuiPCNavigatorButton Button) override;
  Integer GetMinPageFrameSize() override;
  Integer GetContentTabHeight() override;
  void DrawNavButton(TuiPCNavigatorButton Button, const TRect& R) override;
  void DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) override;
  void DrawNativeTab(TuiPCTab* Tab, Integer TabVisibleIndex) override;

  // Operations added, in slot order.
  virtual void CalculateTabFocusRect(const TRect& TabBounds, TRect& R) { R = RectInflate(TabBounds, -2, -2); }
  // R is in the bitmap's own coordinates, starting at 0, 0, with the tab upright.
  virtual void DrawNativeTabBackground(HDC DC, Integer TabVisibleIndex, const TRect& R);
  // Here R is in the control's coordinates, unlike above; it tells which piece of the parent
  // belongs behind the tab.
  virtual void FillTabBitmapBackground(TBitmap* Bitmap, const TRect& R, TuiPCTab* Tab);
  // Left and right are meant in row order. DrawTabBaseCorners maps them to top and bottom for tabs
  // at the sides.
  virtual void GetTabBaseCornerColors(Integer TabVisibleIndex, TColor& LeftColor, TColor& RightColor);
  virtual void DrawTabBaseCorners(Integer TabVisibleIndex);
  // Replaces the whole outline, so an override must call DrawTabBaseCorners itself, as the flat
  // one does.
  virtual void DrawTabFrame(Integer TabVisibleIndex);
  virtual void DrawNativePage(TCanvas* Canvas);

  // The full rect grown one pixel towards the page (the selected tab's destination).
  TRect GrowTowardsPage(const TRect& R, Integer Side);
};

// Inherits the standard style number and the native style test; the id, names and look and feel
// match are its own.
class TuiPCFlatPainterClass : public TuiPCTabsPainterClass {
 public:
  String ClassName() const override { return "TuiPCFlatPainter"; }
  std::unique_ptr<TuiPCCustomPainter> Create(IuiPCPageControl* ParentControl) const override;
  Integer GetStyleID() const override { return 7; }
  String GetStyleName() const override { return "Flat"; }
  bool IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const override;
};

// Changes the frame to one pixel and keeps the layout code. Several inherited results shift
// through the virtual calls, so sizes here should be checked against the base class.
class TuiPCFlatPainter : public TuiPCTabsPainter {
 public:
  explicit TuiPCFlatPainter(IuiPCPageControl* AParent) : TuiPCTabsPainter(AParent) {}
  static const TuiPCPainterClass* Class();
  const TuiPCPainterClass* GetPainterClass() const override { return Class(); }

  // Feeds the inherited sums: the minimum page frame becomes 4 with a control frame and 2 without,
  // and the gap under the tabs grows by 2.
  Integer GetFrameWidth() override { return 1; }
  std::unique_ptr<TuiRegion> GetTabClipRegion(Integer TabVisibleIndex) override;
  // The selected tab is clipped like the others, matching its region without the extra pixel.
  TuiRegionCombineMode GetTabClipRegionOperation(Integer) override { return rcmIntersect; }
  // Turns off all themed branches in the base class, including those that choose button sizes.
  bool IsNativePainting() override { return false; }
  bool IsPageFrameVisible() override { return true; }
  Integer GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) override;
  // The base sees native painting as off and returns 20, so the result is 18. The length loses the
  // same two pixels, one for each thinner border.
  Integer GetButtonThickness() override { return TuiPCTabsPainter::GetButtonThickness() - 2; }
  Integer GetButtonLength(TuiPCNavigatorButton Button) override { return TuiPCTabsPainter::GetButtonLength(Button) - 2; }
  void DrawNavButtonFrame(TRect& R, Integer State) override;
  void DrawPageFrameRect(const TRect& R) override;
  void DrawTabFrame(Integer TabVisibleIndex) override;
};
