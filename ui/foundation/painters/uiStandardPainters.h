#pragma once
// The classic looks: the standard painter with two-pixel sunken borders,
// raised buttons and the system's scroll arrows, and the flat painter with
// the same elements in one-pixel edges.
#include "uiPainters.h"

// What the standard and flat looks draw alike: the etched sort arrow, raised
// footers around sunken cells, the small drop button, tab borders and the tab
// strip line, with the sizes that go with them.
class TuiClassicLookAndFeelPainter : public TuiCustomLookAndFeelPainter {
 public:
  Integer GetButtonCaptionIndent() const override { return 1; }
  Integer GetButtonPressedShift() const override { return 1; }
  bool DoesButtonTrackHover() const override { return false; }
  void PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const override;
  Integer GetHeaderBorderWidth() const override { return 1; }
  TSize GetSortArrowExtent() const override { return TSize{8, 7}; }
  Integer GetFooterBorderWidth() const override { return 1; }
  Integer GetFooterCellBorderWidth() const override { return 1; }
  Integer GetFooterCellIndent() const override { return 1; }
  void PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintFooterCellEdge(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const override;
  void PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side, TuiBorders Borders,
                          bool Vertical) const override;
  void PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders, bool Vertical) const override;
  Integer GetTabBorderWidth(bool Vertical) const override { return 1; }

 protected:
  TuiClassicLookAndFeelPainter() = default;
};

class TuiStandardLookAndFeelPainter : public TuiClassicLookAndFeelPainter {
 public:
  static const TuiStandardLookAndFeelPainter* Instance();

  Integer GetPainterStyle() const override { return uipsStandard; }
  TColor GetLightYellowColorA() const override { return clWindow; }
  Integer GetBorderWidth() const override { return 2; }
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const override;
  Integer GetButtonBorderWidth(TuiButtonState State) const override { return State == uibsDefault ? 3 : 2; }
  void PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const override;
  void PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                              TuiButtonState State) const override;
  Integer GetTreeExpandButtonExtent() const override { return 12; }
  void PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                             TuiButtonState State) const override;

  // Headers and footers.
  void PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                            TuiBorders Borders) const override;
  void PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                               TuiButtonState State) const override;
  Integer GetHeaderSectionBorderWidth(TuiButtonState State) const override { return State == uibsPressed ? 1 : 2; }
  void PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text, TuiNeighbors Neighbors,
                             const TuiPaintParams& Params, Integer Arrows, Integer ArrowIndent,
                             const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  void PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params,
                           bool Horizontal) const override;
  void PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                       TuiBorders Borders) const override;
  void PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1, const TPointArray& Outline2,
                                const TPointArray& Outline3) const override;
  void PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const override;

  // The etched line across the middle of R, shared with the flat look.
  static void PaintEtchedBand(TuiCanvas* ACanvas, const TRect& R, bool Vertical);

 protected:
  TuiStandardLookAndFeelPainter() = default;
};

class TuiFlatLookAndFeelPainter : public TuiClassicLookAndFeelPainter {
 public:
  static const TuiFlatLookAndFeelPainter* Instance();

  Integer GetPainterStyle() const override { return uipsFlat; }
  Integer GetBorderWidth() const override { return 1; }
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const override;
  Integer GetButtonBorderWidth(TuiButtonState State) const override { return State == uibsDefault ? 2 : 1; }
  void PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const override;
  Integer GetTreeExpandButtonExtent() const override { return 11; }
  void PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                             TuiButtonState State) const override;
  void PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const override;

  // Headers and footers.
  void PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                            TuiBorders Borders) const override;
  void PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                               TuiButtonState State) const override;
  void PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params,
                           bool Horizontal) const override;
  void PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                       TuiBorders Borders) const override;
  void PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1, const TPointArray& Outline2,
                                const TPointArray& Outline3) const override;
  void PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  TColor GetSplitterLineColor(bool Highlighted) const override { return Highlighted ? cl3DDkShadow : clBtnShadow; }

 protected:
  TuiFlatLookAndFeelPainter() = default;
};

// Installs the standard and flat painters for lfStandard and lfFlat; runs
// with the program and may be run again.
void InitializeStandardPaintersUnit();

namespace detail {
// The arrow of a scroll-bar arrow button: part 1 up or left, part 2 down or right.
TuiArrowDirection ScrollBarArrowDirection(Integer Part, bool Horizontal);
// Fills R from Params: its bitmap tiled when it has one, else its colour.
void FillFromParams(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params);
// R shrunk by D on the sides in Borders.
TRect ShrinkSides(const TRect& R, TuiBorders Borders, Integer D);
// Fills a page area with the shared dithered pattern, the brush left solid.
void FillScrollBarPageArea(TuiCanvas* ACanvas, const TRect& R, bool Pressed);
}  // namespace detail
