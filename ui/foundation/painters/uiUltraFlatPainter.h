/*
 * Declares a painter that answers a control's questions about sizes and colours with constants or
 * short rules and draws its elements as flat frames and fills. Layout code reads the width getters
 * before the Paint methods run, so a width and the drawing that belongs to it have to change
 * together. The virtual colour getters at the end are consulted by the drawing code for tabs,
 * navigation buttons, drop buttons and grouped buttons, and overriding one recolours those
 * elements without new drawing code. The class has no fields and is shared through one const
 * instance.
 */
#pragma once
// The default look: one-pixel single-colour frames, faces that lighten under
// the mouse and darken when pressed, selection-coloured frames when hot.
#include "uiPainters.h"

class TuiUltraFlatLookAndFeelPainter : public TuiCustomLookAndFeelPainter {
 public:
  static const TuiUltraFlatLookAndFeelPainter* Instance();

  Integer GetPainterStyle() const override { return uipsUltraFlat; }
  // Also the colour of the two lines that PaintSplitterBorder draws.
  TColor GetGreyColorA() const override { return clBtnShadow; }
  // PaintControlBorderEx takes its line thickness from here, but PaintControlBorder does not ask,
  // so an override has to deal with that method as well.
  Integer GetBorderWidth() const override { return 1; }
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const override;
  // The default button needs two pixels because PaintButtonFrame draws a second frame inside the
  // first.
  Integer GetButtonBorderWidth(TuiButtonState State) const override { return State == uibsDefault ? 2 : 1; }
  TColor GetButtonFaceColor(TuiButtonState State) const override;
  TRect CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const override;
  TRect GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const override;
  Integer GetButtonCaptionIndent() const override { return 2; }
  // Captions stay in place when a button is pressed; the press shows in the face and glyph colours
  // instead.
  Integer GetButtonPressedShift() const override { return 0; }
  TColor GetButtonGlyphColor(TuiButtonState State, TColor Default) const override;
  // Ignores State, so a glyph is treated as normal in every state, while its colour still follows
  // the real state through GetButtonGlyphColor.
  TuiButtonState GetButtonGlyphState(TuiButtonState State) const override { return uibsNormal; }
  void PaintGroupedButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, Integer ButtonCount,
                          Integer ButtonIndex, TColor FrameColor) const override;
  void PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  // Selected: Flag; hot: State uibsHot.
  void PaintButtonFrameEx(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const override;
  void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const override;
  // An odd extent gives the plus and minus signs a true centre pixel: the frame takes 2 of the 11,
  // and the 9 inside split into 4 + 1 + 4.
  Integer GetTreeExpandButtonExtent() const override { return 11; }
  bool DoesButtonTrackHover() const override { return true; }
  void PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                             TuiButtonState State) const override;

  // Headers and footers; PaintFooterFrame frames the GetFooterBorders sides.
  void PaintFooterFrame(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintHeaderCellPlain(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds,
                            TuiNeighbors Neighbors, TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                            TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis, const String& Text,
                            TFont* Font, TColor TextColor, TColor BkColor,
                            const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  void PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                            TuiBorders Borders) const override;
  void PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                               TuiButtonState State) const override;
  void PaintHeaderSectionBody(TuiCanvas* ACanvas, const TRect& R, const TRect& TextAreaBounds, TuiButtonState State,
                              TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                              const String& Text, TFont* Font, TColor TextColor, TColor BkColor) const override;
  void PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const override;
  TuiBorders GetHeaderCellSides(TuiNeighbors Neighbors) const override;
  Integer GetHeaderBorderWidth() const override { return 1; }
  // PaintSortArrow passes this size on to the drawing, so the space reserved and the arrow drawn
  // come from one value.
  TSize GetSortArrowExtent() const override { return TSize{7, 8}; }
  // Decides which sides PaintFooterFrame draws. Leaving out left and top keeps adjoining areas
  // from doubling their common line.
  TuiBorders GetFooterBorders() const override { return TuiBorders{bRight, bBottom}; }
  Integer GetFooterBorderWidth() const override { return 1; }
  Integer GetFooterCellBorderWidth() const override { return 1; }
  Integer GetFooterCellIndent() const override { return 2; }
  void PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintFooterCellEdge(TuiCanvas* ACanvas, const TRect& R) const override;

  // Small buttons, tabs, navigation buttons.
  void PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const override;
  TSize GetCloseButtonSize() const override;
  void PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side, TuiBorders Borders,
                          bool Vertical) const override;
  void PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders, bool Vertical) const override;
  // Also the amount by which PaintTabItemBorder shortens the right-hand line of a horizontal tab,
  // and the line width of PaintTabStripBase.
  Integer GetTabBorderWidth(bool Vertical) const override { return 1; }
  void PaintNavigatorButtonFace(TuiCanvas* ACanvas, const TRect& R, const TRect& ArrowRect, bool IsNext,
                                TuiButtonState State) const override;
  void PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;

  // Splitters, group boxes, track bars, pages.
  void PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params,
                           bool Horizontal) const override;
  void PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                       TuiBorders Borders) const override;
  void PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1, const TPointArray& Outline2,
                                const TPointArray& Outline3) const override;
  void PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  TColor GetSplitterLineColor(bool Highlighted) const override { return Highlighted ? clHighlight : clBtnShadow; }
  TSize GetSplitterExtent(bool Horizontal) const override;
  void PaintPageAreaDark(TuiCanvas* ACanvas, const TRect& R) const override;

  // Appended operations; the Office 2003 look overrides them.
  virtual TColor GetStateFrameColor(TuiButtonState State) const {
    // Frames the small drop button. Just uibsNormal gets the quiet colour; every other state
    // counts as highlighted.
    return State == uibsNormal ? clBtnShadow : clHighlight;
  }
  // Colours the tab strip base and the tab sides other than the far one.
  virtual TColor GetFrameColor() const { return clBtnShadow; }
  // Colours the far side of a tab, which is the bottom when vertical and the right otherwise.
  virtual TColor GetFrameTextColor() const { return clBtnText; }
  // Used for the separators in PaintGroupedButton and for hot frames in PaintButtonFrameEx.
  // PaintButtonFrame names clHighlight directly, so an override here does not change the frame of
  // an ordinary hot button.
  virtual TColor GetHotFrameColor() const { return clHighlight; }

 protected:
  // Kept from outside callers so that they use Instance, yet open to derived looks.
  TuiUltraFlatLookAndFeelPainter() = default;
};

// Installs the painter for lfUltraFlat; runs with the program and may be run again.
void InitializeUltraFlatPainterUnit();
