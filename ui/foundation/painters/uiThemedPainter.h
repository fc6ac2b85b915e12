/*
 * Declares the overrides that let controls be measured and drawn through visual styles, with free
 * helper functions that turn button states, arrow directions and thumb kinds into the part and
 * state numbers a theme call takes. Controls reach the painter through the shared const instance:
 * they ask the Get methods for sizes, insets and colours, lay themselves out, and then call the
 * Paint methods with the rectangles they arrived at. Measuring and painting therefore have to
 * agree for each element. Deriving from the standard painter gives every override a ready fallback
 * with the same signature. No fields are declared, so calls do not depend on earlier ones.
 */
#pragma once
// The look that follows the system: every element is drawn through the
// operating system's visual styles and falls back to the standard look
// when the theme of its kind does not open. Holds no state.
#include "gxThemes.h"
#include "uiStandardPainters.h"

// Theme states by TuiButtonState (uibsDefault, uibsNormal, uibsHot, uibsPressed, uibsDisabled).
Integer ThemedPushButtonState(TuiButtonState State);
// The results are plain Integers, and in visual styles the same state number means different
// things for different parts, so the compiler cannot notice a result that is passed along with the
// wrong part.
Integer ThemedCommonState(TuiButtonState State);
Integer ThemedHeaderState(TuiButtonState State);
Integer ThemedNavigatorBodyState(TuiButtonState State);
// Gives just the state. The shape and orientation of the thumb are in the part number from
// ThemedTrackBarThumbPart, and a theme call takes the two together.
Integer ThemedTrackBarThumbState(TuiButtonState State);
// Takes both arguments because a theme numbers the states of a check box in one list that runs
// over the checked marks as well as over normal, hot, pressed and disabled.
Integer ThemedCheckState(TuiButtonState State, bool Checked);
// The direction goes into the state number here, unlike the track bar thumb, whose orientation
// selects the part.
Integer ThemedArrowState(TuiArrowDirection Direction, TuiButtonState State);
// uibsDefault counts as normal and uibsDisabled as normal: the theme has no such state.
Integer ThemedGroupToggleState(TuiButtonState State);
// Kind 0, 1, 2 by Horizontal.
Integer ThemedTrackBarThumbPart(Integer Kind, bool Horizontal);
// The DrawText flags of a themed text.
DWORD ThemedTextFlags(TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                      bool ShowPrefix);

// An element's size and its drawing must come from the same source. If a Get method answered from
// the theme while the matching Paint method fell back to the standard frames, contents would
// overlap the frame or leave a gap, so a change to the fallback condition of one belongs in the
// other too.
class TuiWinXPLookAndFeelPainter : public TuiStandardLookAndFeelPainter {
 public:
  // Hands out a pointer to const, which is enough because the operations declared here are const.
  // Callers share the object and do not delete it.
  static const TuiWinXPLookAndFeelPainter* Instance();

  Integer GetPainterStyle() const override { return uipsWinXP; }
  bool IsStyledByScheme() const override;
  TColor GetGreyColorA() const override;
  // A TColor keeps red in the low byte, so 0xD5FFFF is red 255, green 255 and blue 213, a pale
  // yellow.
  TColor GetLightYellowColorA() const override { return 0xD5FFFF; }
  void PaintFilledArrow(TuiCanvas* ACanvas, const TRect& R, TuiArrowDirection Direction,
                        TColor Color) const override;
  void PaintArrowButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, TuiArrowDirection Direction,
                        bool DrawFace) const override;
  void PaintButtonFace(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  Integer GetBorderWidth() const override;
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const override;
  TRect GetGroupButtonRect(const TRect& R, Integer ButtonCount, Integer ButtonIndex) const override;
  Integer GetButtonBorderWidth(TuiButtonState State) const override;
  TColor GetButtonFaceColor(TuiButtonState State) const override;
  TRect CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const override;
  // The TRect holds four side widths, not a position. ButtonIndex counts from 0, so the last
  // button of a group is ButtonCount - 1.
  TRect GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const override;
  // Without the button theme both are the Standard painter's, whose frames
  // are drawn then.
  Integer GetButtonCaptionIndent() const override;
  Integer GetButtonPressedShift() const override;
  TColor GetButtonGlyphColor(TuiButtonState State, TColor Default) const override;
  // Default arguments of a virtual method are taken from the static type of the pointer, not from
  // the override that runs. They have to stay equal to those in the base declaration, or the same
  // short call would draw differently through a base pointer and through this class.
  void PaintButton(TuiCanvas* ACanvas, const TRect& R, const String& Caption, TuiButtonState State,
                   bool DrawBorder = true, TColor FaceColor = clDefault, TColor TextColor = clDefault,
                   bool WordWrap = false, bool IsToolButton = false) const override;
  void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const override;
  bool IsExpandButtonPaintedFirst() const override { return false; }
  void PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                              TuiButtonState State) const override;
  void PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor BorderColor,
                                  TColor FillColor) const override;
  Integer GetTreeExpandButtonExtent() const override;
  Integer GetGroupToggleButtonExtent() const override;
  bool DoesButtonTrackHover() const override { return true; }
  // The hit test has to cover the shape that PaintGroupToggleButton draws for the same R, so the
  // two are changed together.
  bool IsPointOnGroupToggleButton(const TRect& R, const TPoint& P) const override;
  Integer GetSmallTreeExpandButtonExtent() const override;
  Integer GetCheckBorderWidth() const override;
  TSize GetCheckBoxSize() const override;
  void PaintCheckGlyph(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Checked,
                       TColor Color) const override;
  void PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  // Takes a point instead of a rectangle, so the caller cannot scale the button; the room to
  // reserve for it comes from GetRadioButtonExtent.
  void PaintRadioButton(TuiCanvas* ACanvas, Integer X, Integer Y, TuiButtonState State, bool Checked,
                        bool Highlighted, TColor BackgroundColor, bool Emphasized) const override;
  TSize GetRadioButtonExtent() const override;

  void PaintHeaderCell(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                       TuiBorders Borders, const TuiHeaderCellState& Cell, const String& Text, TFont* Font,
                       TColor TextColor, TColor BkColor, const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  // Draws nothing, so calling it leaves a header cell as it was. A pressed look has to come from
  // the state given to the other header methods.
  void PaintHeaderCellPressed(TuiCanvas* ACanvas, const TRect& R) const override {}
  void PaintHeaderSection(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds,
                          TuiNeighbors Neighbors, TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                          TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis, const String& Text,
                          TFont* Font, TColor TextColor, TColor BkColor) const override;
  void PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const override;
  Integer GetHeaderBorderWidth() const override;
  Integer GetHeaderSectionBorderWidth(TuiButtonState State) const override;
  TRect GetHeaderSectionContentRect(const TRect& R, TuiButtonState State) const override;
  bool GetHeaderOptionB() const override { return true; }
  TSize GetSortArrowExtent() const override;
  void PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text, TuiNeighbors Neighbors,
                             const TuiPaintParams& Params, Integer Arrows, Integer ArrowIndent,
                             const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  // R is passed by non-const reference, so the caller's rectangle may be different afterwards;
  // pass a copy if the original bounds are still needed.
  void PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const override;

  // A constant, so the layout reserves one pixel whether or not a theme opened, and the footer
  // drawing has to fit that in both cases.
  Integer GetFooterBorderWidth() const override { return 1; }
  Integer GetFooterCellBorderWidth() const override;
  Integer GetFooterCellIndent() const override { return 1; }
  bool IsFooterCellsPaintedFirst() const override { return false; }
  void PaintFooterCell(TuiCanvas* ACanvas, const TRect& R, TAlignment AlignHorz, TuiAlignmentVert AlignVert,
                       bool MultiLine, const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                       const TuiDrawBackgroundEvent& OnDrawBackground) const override;
  void PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const override;
  void PaintRowIndicatorCell(TuiCanvas* ACanvas, const TRect& R, Integer Kind, TColor BkColor,
                             const TuiDrawBackgroundEvent& OnDrawBackground) const override;

  void PaintCloseButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Active) const override;
  TSize GetToggleButtonSize() const override;
  TSize GetCloseButtonSize() const override;
  void PaintTabItem(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders, const String& Text,
                    TuiButtonState State, bool Vertical, TFont* Font, TColor TextColor, TColor BkColor,
                    bool ShowPrefix) const override;
  void PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side, TuiBorders Borders,
                          bool Vertical) const override;
  void PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders, bool Vertical) const override;
  // The answer is given per orientation, as is that of DoesTabTrackHover, so a caller asks again
  // when its tabs turn instead of keeping one result.
  bool IsTabPaintingNative(bool Vertical) const override;
  bool DoesTabTrackHover(bool Vertical) const override;
  Integer GetTabBorderWidth(bool Vertical) const override { return 1; }

  Integer GetScrollBarMinThumbSize(bool Vertical) const override;
  void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                             TuiButtonState State) const override;
  void PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R, TColor BackgroundColor) const override;

  void PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const override;
  void PaintProgressBand(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& DoneRect,
                         const TuiPaintParams& Params, bool Framed) const override;
  // These are distances from the four sides, since as a rectangle the value would be empty. Taken
  // off a band of 100 by 20 pixels they leave 94 by 14.
  TRect GetProgressOffsets() const override { return TRect{3, 3, 3, 3}; }
  void PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params,
                           bool Horizontal) const override;
  // Draws nothing, so Highlighted has no visible effect in this look and the area keeps whatever
  // was painted there before.
  void PaintSplitterBar(TuiCanvas* ACanvas, const TRect& R, bool Highlighted, bool Unused,
                        bool Horizontal) const override {}
  void PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                       TuiBorders Borders) const override;
  TColor GetGroupCaptionColor(bool Enabled, TColor Default = clDefault) const override;
  void PaintGroupCaption(TuiCanvas* ACanvas, TControl* Control, const TRect& R, TColor Color1,
                         TColor Color2) const override;
  // Changes R in place. Horizontal comes before Kind here but after it in ThemedTrackBarThumbPart,
  // and bool and Integer convert to each other silently: passing (true, 2) to that function would
  // be read as Kind 1 and Horizontal true.
  void AdjustTrackBarThumbRect(TuiCanvas* ACanvas, TRect& R, bool Horizontal, Integer Kind) const override;
  void PaintTrackBarTrack(TuiCanvas* ACanvas, const TRect& R, Integer Unused1, Integer Unused2, Integer Unused3,
                          bool Horizontal, TColor Color) const override;
  void PaintTrackBarThumb(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Horizontal, Integer Kind,
                          TColor Color) const override;

  // Text in a theme part; Bounds and BkColor are not used.
  virtual void PaintThemedText(TuiCanvas* ACanvas, HTHEME Theme, Integer PartId, Integer StateId,
                               const TRect& Bounds, const TRect& TextRect, TAlignment AlignHorz,
                               TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis, bool ShowPrefix,
                               const String& Text, TFont* Font, TColor TextColor, TColor BkColor) const;

 protected:
  // Protected, so outside code goes through Instance while a derived look can still build its base
  // part.
  TuiWinXPLookAndFeelPainter() = default;
};

// Installs the themed painter as the native one; runs with the program and
// may be run again.
void InitializeThemedPainterUnit();
