/*
 * Declares a painter with no data of its own: its getters answer the colours and sizes that
 * drawing code asks for, and its paint methods each replace one piece of that drawing. Inline
 * getters forward to another getter or return a constant, while those that read the palette are
 * defined in the .cpp file. Callers take the shared object from Instance or through its
 * registration under lfOffice11, and use it through the base painter's virtual methods.
 */
#pragma once
// The Office 2003 look: the UltraFlat painter's flat, hot-tracking geometry
// in the colours of the Office 2003 palette, with gradient header and
// caption backgrounds; scroll bars, group boxes and navigator buttons go to
// the themed painter whenever their theme is usable.
#include "uiUltraFlatPainter.h"

// The class adds no fields and its painting methods are const, so one object can serve all
// controls. The scheme colour getters at the end are new virtuals; a derived look that overrides
// them also changes the frames, header lines and shading that call them.
class TuiOffice11LookAndFeelPainter : public TuiUltraFlatLookAndFeelPainter {
 public:
  static const TuiOffice11LookAndFeelPainter* Instance();

  TColor GetHotTextColor() const override { return clHighlightText; }
  void PaintTextContent(TuiCanvas* ACanvas, const TRect& R, const TRect& TextRect, TuiButtonState State,
                        TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                        const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                        const TuiDrawBackgroundEvent& OnDrawBackground, bool Flag) const override;
  void PaintNavigatorButtonFace(TuiCanvas* ACanvas, const TRect& R, const TRect& ArrowRect, bool IsNext,
                                TuiButtonState State) const override;
  Integer GetPainterStyle() const override { return uipsOffice11; }
  bool IsStyledByScheme() const override { return true; }
  TColor GetShadowColorA() const override;
  TColor GetLightColorA() const override;
  TColor GetFaceColorA() const override;
  TColor GetButtonTextColorB() const override { return GetButtonTextColorD(); }
  TColor GetShadowColorC() const override;
  TColor GetFaceColorC() const override;
  TColor GetFaceColorD() const override;
  TColor GetShadowColorD() const override { return GetShadowColorC(); }
  // Forwards to the scheme, so an override of GetSchemeMiddleColor reaches this role too.
  TColor GetFaceColorF() const override { return GetSchemeMiddleColor(); }
  TColor GetFrameFillColor() const override;
  TColor GetSelectionColorA() const override;
  TColor GetSelectionTextColorA() const override { return clWindowText; }
  TColor GetGreyColorA() const override;
  TColor GetFaceColorH() const override;
  TColor GetFaceColorK() const override;
  // Tied to GetFaceColorK by the call; overriding that one changes both.
  TColor GetFaceColorL() const override { return GetFaceColorK(); }
  TColor GetFaceColorM() const override;
  TColor GetWhiteColorB() const override { return GetFaceColorH(); }
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const override;
  TColor GetButtonFaceColor(TuiButtonState State) const override;
  TColor GetButtonGlyphColor(TuiButtonState State, TColor Default) const override;
  void PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const override;
  bool IsExpandButtonPaintedFirst() const override { return false; }
  // The small button is the same glyph at the same size. BorderColor is handed on for the flat
  // fallback drawing; FillColor is not passed on.
  void PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor BorderColor,
                                  TColor FillColor) const override {
    PaintTreeExpandButton(ACanvas, R, Expanded, BorderColor);
  }
  // Goes with the palette's expand bitmaps: PaintTreeExpandButton blends corner pixels at 0 and
  // 10, the first and last of 11.
  Integer GetTreeExpandButtonExtent() const override { return 11; }
  Integer GetSmallTreeExpandButtonExtent() const override { return GetTreeExpandButtonExtent(); }
  TColor GetCheckColor(TuiButtonState State) const override;
  void PaintHeaderCell(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                       TuiBorders Borders, const TuiHeaderCellState& Cell, const String& Text, TFont* Font,
                       TColor TextColor, TColor BkColor, const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  void PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                            TuiBorders Borders) const override;
  void PaintHeaderSection(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds,
                          TuiNeighbors Neighbors, TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                          TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis, const String& Text,
                          TFont* Font, TColor TextColor, TColor BkColor) const override;
  void PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const override;
  // All four sides are reported whatever the neighbours are. Neighbours matter later, in
  // PaintHeaderCellFrame, which shades an inner side differently from an outer one.
  TuiBorders GetHeaderCellSides(TuiNeighbors Neighbors) const override { return uiAllBorders; }
  // The width of the lines PaintHeaderCellFrame draws; the two must change together.
  Integer GetHeaderBorderWidth() const override { return 1; }
  bool GetHeaderOptionB() const override { return true; }
  // The same dark colour as the bottom line of a header cell.
  TColor GetFooterSeparatorColor() const override { return GetSchemeColorB(); }
  void PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const override;
  void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                             TuiButtonState State) const override;
  void PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R, TColor BackgroundColor) const override;
  void PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text, TuiNeighbors Neighbors,
                             const TuiPaintParams& Params, Integer Arrows, Integer ArrowIndent,
                             const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  void PaintControlBorderCopy(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  // Fills R; R is left as it came (no edge).
  void PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const override;
  void PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                       TuiBorders Borders) const override;
  // Default arguments follow the static type of the call, so a call through a base pointer uses
  // the base's default, not this one.
  TColor GetGroupCaptionColor(bool Enabled, TColor Default = clDefault) const override;
  void PaintGroupCaption(TuiCanvas* ACanvas, TControl* Control, const TRect& R, TColor Color1,
                         TColor Color2) const override;
  void PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1, const TPointArray& Outline2,
                                const TPointArray& Outline3) const override;
  void PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  TColor GetSplitterHighlightColor() const override;
  // Both overloads are declared here because overriding just one would hide the other from callers
  // that use this class directly. This one gives the unhighlighted line, palette entry 14.
  TColor GetSplitterLineColor() const override { return GetSplitterLineColor(false); }
  TColor GetSplitterLineColor(bool Highlighted) const override;
  // Names TuiCustomLookAndFeelPainter outright, so whatever the UltraFlat class would answer is
  // bypassed.
  TSize GetSplitterExtent(bool Horizontal) const override {
    return TuiCustomLookAndFeelPainter::GetSplitterExtent(Horizontal);
  }
  void PaintPageArea(TuiCanvas* ACanvas, const TRect& R) const override;

  TColor GetStateFrameColor(TuiButtonState State) const override;
  // Equals GetStateFrameColor(uibsNormal); both come from GetSchemeColorB.
  TColor GetFrameColor() const override { return GetSchemeColorB(); }
  TColor GetFrameTextColor() const override { return clBtnText; }
  TColor GetHotFrameColor() const override;

  // Appended operations.
  // The dark end of the header gradient.
  virtual TColor GetSchemeColorA() const;
  // Dark lines and frames.
  virtual TColor GetSchemeColorB() const;
  // Light lines.
  virtual TColor GetSchemeColorC() const;
  // The light end of the header gradient, half way between palette entries 0 and 1.
  virtual TColor GetSchemeMiddleColor() const;

 protected:
  // Protected, so objects come from Instance or from a derived class.
  TuiOffice11LookAndFeelPainter() = default;
};

// Installs the painter for lfOffice11 and takes the unit's one reference on
// the Office 2003 palette (the painter also takes it on first use); runs
// with the program and may be run again.
void InitializeOffice11PainterUnit();
