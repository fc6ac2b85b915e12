/*
 * Lets a control ask for colours, sizes and drawing without knowing which look answers. Sizes and
 * drawing go in pairs: a border width or extent has to match what the paint method puts there, so
 * a look that overrides one side often has to override the other. Several defaults forward to
 * another virtual, so one override can reach several elements. clDefault travels through the
 * colour calls as the marker for no colour chosen. The painter methods are const and take the
 * canvas as a parameter, so one instance can serve many controls.
 */
#pragma once
// The painter interface: one immutable object per look, reached through a
// pointer to this base, with one operation per visual element. The base
// painter gives each element a neutral, classic behaviour; the looks
// override what they draw differently.
#include <windows.h>

#include <array>

#include "platform/gui/Colors.h"
#include "ui/foundation/uiCanvas.h"
#include "ui/foundation/uiControls.h"

// Just pointers to the image list appear here, so a declaration is enough and the full header
// stays out of the looks that include this one.
class TCustomImageList;

// Not the same numbers as the uips... styles below: lfOffice11 is 3 while uipsOffice11 is 4.
// PainterStyleToKind converts.
enum TuiLookAndFeelKind { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

// The base singles out uibsPressed, for the shift and the check-box background, and uibsDisabled,
// for that background and the greyed glyph. The other three look alike until a look tells them
// apart.
enum TuiButtonState { uibsDefault, uibsNormal, uibsHot, uibsPressed, uibsDisabled };
// Independent of TuiButtonState: a box can be cbsChecked and uibsDisabled at once.
enum TuiCheckBoxState { cbsUnchecked, cbsChecked, cbsGrayed };
// CalcArrowPoints lays the base across the width for adUp and adDown and along the height for
// adLeft and adRight, and derives the size from that side.
enum TuiArrowDirection { adUp, adDown, adLeft, adRight };

// Scroll-bar parts as the painters receive them.
inline constexpr Integer uisbpNone = 0;
// The part numbers carry no orientation; PaintScrollBarElement receives it as a separate
// Horizontal flag.
inline constexpr Integer uisbpLineUp = 1;
inline constexpr Integer uisbpLineDown = 2;
inline constexpr Integer uisbpThumb = 3;
inline constexpr Integer uisbpPageUp = 4;
inline constexpr Integer uisbpPageDown = 5;

// Painter style numbers (GetPainterStyle).
inline constexpr Integer uipsFlat = 0;
// Also what the base reports. PaintRadioButton compares against it to choose between the full and
// the flat circle.
inline constexpr Integer uipsStandard = 1;
inline constexpr Integer uipsUltraFlat = 2;
// Has no counterpart in TuiLookAndFeelKind and converts to lfStandard.
inline constexpr Integer uipsWinXP = 3;
inline constexpr Integer uipsOffice11 = 4;

// 0 lfFlat, 2 lfUltraFlat, 4 lfOffice11, anything else lfStandard.
TuiLookAndFeelKind PainterStyleToKind(Integer Style);

using TuiArrowPoints = std::array<TPoint, 3>;

// Concrete, so it can be used as it is through Instance, while a look derives from it and
// overrides what differs. It declares no data members; anything a look stored in itself would be
// shared by the controls that use it.
class TuiCustomLookAndFeelPainter : public TuiControlPainter {
 public:
  // The one instance of this class.
  static const TuiCustomLookAndFeelPainter* Instance();

  // The corners of a filled arrow triangle; ArrowSize 0 derives the size.
  static void CalcArrowPoints(const TRect& R, TuiArrowPoints& Points, Integer ArrowSize, bool Proportional,
                              TuiArrowDirection Direction);

  // ------------------------------------------------------------ colours and metrics
  virtual TColor GetHotTextColor() const;
  // R is the area to centre in, not the glyph's size: the downward triangle is about half as wide
  // as R.
  virtual void PaintButtonArrowGlyph(TuiCanvas* ACanvas, const TRect& R, TColor Color) const;
  virtual Integer GetPainterStyle() const { return uipsStandard; }
  virtual bool IsStyledByScheme() const { return false; }
  // Source of GetAliasColorA and GetAliasColorB and the fallback of GetEditColorOrContent, so one
  // override moves them together.
  virtual TColor GetContentColor() const { return clWindow; }
  virtual TColor GetAliasColorA() const { return GetContentColor(); }
  virtual TColor GetAliasColorB() const { return GetContentColor(); }
  virtual TColor GetContentTextColor() const { return clWindowText; }
  // Flag true is colour state 1 (disabled), false 0 (focused).
  virtual TColor GetEditColorForFlag(bool Flag, TColor Default) const { return GetEditColor(Flag ? 1 : 0, Default); }
  // ColorState: 0 focused, 1 disabled, 2 otherwise; clDefault keeps the editor's own.
  virtual TColor GetEditColor(Integer ColorState, TColor Default) const { return clDefault; }
  // Reaches states 0 and 1; for state 2 GetEditTextColor has to be called directly.
  virtual TColor GetEditTextColorForFlag(bool Flag, TColor Default) const {
    return GetEditTextColor(Flag ? 1 : 0, Default);
  }
  // The base gives clDefault for each state and does not read Default, so a caller must be ready
  // to put in its own text colour.
  virtual TColor GetEditTextColor(Integer ColorState, TColor Default) const { return clDefault; }
  // The trailing letters mark separate override points that share a value here. A look may answer
  // GetShadowColorA and GetShadowColorB differently, so one cannot stand in for the other.
  virtual TColor GetShadowColorA() const { return clBtnShadow; }
  virtual TColor GetLightColorA() const { return clBtnHighlight; }
  virtual TColor GetButtonTextColorA() const { return clBtnText; }
  virtual TColor GetFaceColorA() const { return clBtnFace; }
  virtual TColor GetButtonTextColorB() const { return clBtnText; }
  virtual TColor GetFaceColorB() const { return clBtnFace; }
  virtual TColor GetShadowColorB() const { return clBtnShadow; }
  virtual TColor GetShadowColorC() const { return clBtnShadow; }
  virtual TColor GetFaceColorC() const { return clBtnFace; }
  virtual TColor GetFaceColorD() const { return clBtnFace; }
  virtual TColor GetButtonTextColorC() const { return clBtnText; }
  virtual TColor GetShadowColorD() const { return clBtnShadow; }
  virtual TColor GetFaceColorE() const { return clBtnFace; }
  virtual TColor GetFaceColorF() const { return clBtnFace; }
  virtual TColor GetButtonTextColorD() const { return clBtnText; }
  // Colours are written blue, green, red from the high byte down, so 0xFF0000 is pure blue and the
  // 0x0000FF of GetRedColorA pure red.
  virtual TColor GetBlueColorA() const { return 0xFF0000; }
  virtual TColor GetFaceColorG() const { return clBtnFace; }
  virtual TColor GetButtonTextColorE() const { return clBtnText; }
  virtual TColor GetBlueColorB() const { return 0xFF0000; }
  // An alias forwards through a virtual call, so it follows an override of GetShadowColorB without
  // being overridden itself.
  virtual TColor GetAliasColorC() const { return GetShadowColorB(); }
  virtual TColor GetSizeGripAreaColor() const { return clBtnFace; }
  virtual TColor GetAliasColorD() const { return GetBlackColorA(); }
  // GetFaceColorF feeds this, GetAliasColorF and GetAliasColorH; overriding it changes the three
  // together.
  virtual TColor GetAliasColorE() const { return GetFaceColorF(); }
  // Hands back the marker, not a colour to paint with: the caller has to replace it first.
  virtual TColor GetDefaultColorA() const { return clDefault; }
  virtual TColor GetAliasColorF() const { return GetFaceColorF(); }
  // GetButtonTextColorD is the source for this, for GetAliasColorI and for the false case of
  // GetFlagPickedColor.
  virtual TColor GetAliasColorG() const { return GetButtonTextColorD(); }
  virtual TColor GetBlackColorA() const { return 0; }
  virtual TColor GetEditColorOrContent() const;
  // PaintWindowFrame fills its whole rectangle with this before drawing the edge.
  virtual TColor GetFrameFillColor() const { return clBtnFace; }
  // Default is not read here, so passing clDefault or a real colour makes no difference in the
  // base.
  virtual TColor GetFlagPickedColor(bool Flag, TColor Default) const {
    return Flag ? GetHotTextColor() : GetButtonTextColorD();
  }
  virtual TColor GetRedColorA() const { return 0x0000FF; }
  virtual TColor GetGrayTextColorA() const { return clGrayText; }
  virtual TColor GetSelectionColorA() const { return clHighlight; }
  virtual TColor GetSelectionTextColorA() const { return clHighlightText; }
  virtual TColor GetShadowColorE() const { return clBtnShadow; }
  virtual TColor GetWindowColorA() const { return clWindow; }
  virtual TColor GetWindowTextColorA() const { return clWindowText; }
  virtual TColor GetMaroonColorA() const { return 0x000080; }
  virtual TColor GetNavyColorA() const { return 0x800000; }
  virtual TColor GetWindowColorB() const { return clWindow; }
  virtual TColor GetWindowTextColorB() const { return clWindowText; }
  // The low byte is red: 161 against 157 for green and blue, a grey with a faint red tint.
  virtual TColor GetGreyColorA() const { return 0x9D9DA1; }
  virtual TColor GetFaceColorH() const { return clBtnFace; }
  virtual TColor GetFaceColorI() const { return clBtnFace; }
  virtual TColor GetAliasColorH() const { return GetFaceColorF(); }
  virtual TColor GetAliasColorI() const { return GetButtonTextColorD(); }
  virtual TColor GetLightYellowColorA() const { return 0xD5FFFF; }
  virtual TColor GetAliasColorJ() const { return GetSelectionTextColorB(); }
  virtual TColor GetWindowTextColorC() const { return clWindowText; }
  virtual TColor GetSelectionColorB() const { return clHighlight; }
  virtual TColor GetSelectionTextColorB() const { return clHighlightText; }
  virtual TColor GetFaceColorJ() const { return clBtnFace; }
  virtual TColor GetFaceColorK() const { return clBtnFace; }
  virtual TColor GetButtonTextColorF() const { return clBtnText; }
  virtual TColor GetFaceColorL() const { return clBtnFace; }
  virtual TColor GetWhiteColorA() const { return 0xFFFFFF; }
  virtual TColor GetBlackColorB() const { return 0; }
  virtual TColor GetFaceColorM() const { return clBtnFace; }
  virtual TColor GetButtonTextColorG() const { return clBtnText; }
  virtual TColor GetWhiteColorB() const { return 0xFFFFFF; }
  virtual TColor GetBlackColorC() const { return 0; }
  virtual TColor GetBlackColorD() const { return 0; }
  virtual TColor GetBlackColorE() const { return 0; }
  virtual TColor GetSilverColorA() const { return 0xCFCFCF; }
  virtual TColor GetWhiteColorC() const { return 0xFFFFFF; }
  virtual TColor GetShadowColorF() const { return clBtnShadow; }
  // Blue 240, green 202, red 166. Read in red, green, blue order it would come out as a pale
  // orange.
  virtual TColor GetPaleBlueColorA() const { return 0xF0CAA6; }
  virtual TColor GetNavyColorB() const { return 0x800000; }
  virtual TColor GetShadowColorG() const { return clBtnShadow; }
  virtual TColor GetShadowColorH() const { return clBtnShadow; }
  virtual TColor GetAliasColorK() const { return GetShadowColorD(); }
  virtual TColor GetAliasColorL() const { return GetFaceColorE(); }
  virtual TColor GetFooterSeparatorColor() const { return clBtnShadow; }
  virtual TColor GetPageAreaColor() const { return clBtnFace; }
  virtual TColor GetPageFaceColor() const { return clBtnFace; }
  // clDefault leaves the thumb colour to the caller, unlike the text colour below, where 0 is real
  // black.
  virtual TColor GetTrackBarThumbColor() const { return clDefault; }
  virtual TColor GetTrackBarTextColor() const { return 0; }
  virtual TColor GetSplitterHighlightColor() const { return 0xFFFFFF; }
  virtual TColor GetSplitterLineColor() const { return clBtnShadow; }

  // ------------------------------------------------------------ arrows
  virtual void PaintFilledArrow(TuiCanvas* ACanvas, const TRect& R, TuiArrowDirection Direction,
                                TColor Color) const;
  // Either value of DrawFace covers all of R before the arrow: true paints face and frame, false a
  // plain fill in the face colour.
  virtual void PaintArrowButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                TuiArrowDirection Direction, bool DrawFace) const;
  virtual void PaintButtonFace(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const;
  // Draws the arrow alone over what is already in R, so the caller paints the background first.
  virtual void PaintArrowSymbol(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                TuiArrowDirection Direction) const;

  // ------------------------------------------------------------ borders and buttons
  Integer GetBorderWidth() const override { return 0; }
  // Pairs with GetBorderWidth: a look that draws a border here has to report its thickness there,
  // or content placed by that width will overlap it.
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override {}
  virtual void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {}
  virtual void PaintControlBorderCopy(TuiCanvas* ACanvas, const TRect& R) const;
  // The base returns R for each index, so the caller's own division into buttons stands.
  virtual TRect GetGroupButtonRect(const TRect& R, Integer ButtonCount, Integer ButtonIndex) const { return R; }
  // Has to equal the thickness PaintButtonFrame draws for that state. PaintButton fills the face
  // inside it, so too small a value paints over the frame and too large a one leaves a gap.
  virtual Integer GetButtonBorderWidth(TuiButtonState State) const { return 0; }
  virtual TColor GetButtonFaceColor(TuiButtonState State) const { return clBtnFace; }
  virtual TRect CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const;
  virtual TRect GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const;
  virtual Integer GetButtonCaptionIndent() const { return 0; }
  // Pixels added to both x and y while pressed: with 1, a caption rectangle starting at 4,4 moves
  // to 5,5.
  virtual Integer GetButtonPressedShift() const { return 0; }
  virtual TColor GetButtonGlyphColor(TuiButtonState State, TColor Default) const;
  // Lets a look draw the glyph in another state than its button; here both are the same.
  virtual TuiButtonState GetButtonGlyphState(TuiButtonState State) const { return State; }
  // IsToolButton is for the themed look.
  virtual void PaintButton(TuiCanvas* ACanvas, const TRect& R, const String& Caption, TuiButtonState State,
                           bool DrawBorder = true, TColor FaceColor = clDefault, TColor TextColor = clDefault,
                           bool WordWrap = false, bool IsToolButton = false) const;
  // The caption rectangle of PaintButton: inside the border, made even in
  // height, raised a pixel when below 18 high, shifted when pressed.
  TRect CalcButtonCaptionRect(const TRect& R, TuiButtonState State, bool DrawBorder) const;
  virtual void PaintGroupedButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, Integer ButtonCount,
                                  Integer ButtonIndex, TColor FrameColor) const;
  // Empty, with a border width of 0 to match, so the base button is a plain face even when
  // DrawBorder is true.
  virtual void PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {}
  virtual void PaintButtonFrameEx(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const {}
  // Fits the base, whose button colours are the same for uibsHot and uibsNormal.
  virtual bool DoesButtonTrackHover() const { return false; }

  // ------------------------------------------------------------ expand and toggle buttons
  virtual void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const {}
  // State and Expanded come in the opposite order from PaintGroupToggleButton. Swapped arguments
  // do not compile, as a bool does not convert to TuiButtonState.
  virtual void PaintGroupToggleButtonAlt(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                         bool Expanded) const;
  virtual bool IsExpandButtonPaintedFirst() const { return true; }
  virtual void PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                      TuiButtonState State) const;
  virtual void PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor BorderColor,
                                          TColor FillColor) const;
  // Goes with the empty PaintTreeExpandButton: no extent and nothing drawn.
  virtual Integer GetTreeExpandButtonExtent() const { return 0; }
  // Odd, so there is a centre pixel; the 9 rows of chevrons then sit with 3 free rows above and
  // below.
  virtual Integer GetGroupToggleButtonExtent() const { return 15; }
  virtual bool IsPointOnGroupToggleButton(const TRect& R, const TPoint& P) const;
  // Odd for the same reason: at 9 the plus sign is 5 pixels long and centred exactly.
  virtual Integer GetSmallTreeExpandButtonExtent() const { return 9; }
  virtual void PaintCaptionExpandButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                        bool Expanded) const {
    // Goes to the Alt method, so a look that overrides just PaintGroupToggleButton leaves its
    // caption buttons unchanged.
    PaintGroupToggleButtonAlt(ACanvas, R, State, Expanded);
  }

  // ------------------------------------------------------------ check boxes, radio buttons, etched lines
  virtual Integer GetCheckBorderWidth() const { return 2; }
  virtual TColor GetCheckColor(TuiButtonState State) const;
  // PaintCheckBox does not consult this; it draws into the R it is given, so the caller has to
  // size R from here.
  virtual TSize GetCheckBoxSize() const;
  // R is the inside of the box, without the frame. Color is for the tick; the background comes
  // from GetCheckColor.
  virtual void PaintCheckGlyph(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Checked,
                               TColor Color) const;
  // Empty although GetCheckBorderWidth is 2, so the base leaves that rim unpainted; a look draws
  // its frame there.
  virtual void PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {}
  virtual void PaintCheckBoxForState(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                     bool Checked) const;
  // End of the chain: PaintCheckBoxPlain calls PaintCheckBoxForState, which calls this. It asks
  // for the frame first and the glyph second.
  virtual void PaintCheckBox(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                             TuiCheckBoxState CheckState) const;
  virtual void PaintCheckBoxPlain(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Checked) const;
  // Takes the top left corner instead of a rectangle, because the size comes from
  // GetRadioButtonExtent. clDefault or clNone as BackgroundColor leaves the background as it is.
  virtual void PaintRadioButton(TuiCanvas* ACanvas, Integer X, Integer Y, TuiButtonState State, bool Checked,
                                bool Highlighted, TColor BackgroundColor, bool Emphasized) const;
  virtual TSize GetRadioButtonExtent() const;
  // clDefault: OuterColor clBtnShadow, InnerColor clBtnHighlight.
  virtual void PaintEtchedLine(TuiCanvas* ACanvas, const TRect& R, TColor OuterColor, TColor InnerColor,
                               bool IsVertical) const;
  // One pixel for each of the two strokes of PaintEtchedLine, which then touch without a gap.
  virtual Integer GetEtchedLineWidth() const { return 2; }

  // ------------------------------------------------------------ scroll bar and size grip
  virtual Integer GetScrollBarMinThumbSize(bool Vertical) const { return 8; }
  virtual void PaintScrollBarElementDefault(TuiCanvas* ACanvas, const TRect& R, bool Horizontal) const {
    // The page-up part in its normal state serves as the default element. Horizontal moves in
    // front of R in this call.
    PaintScrollBarElement(ACanvas, Horizontal, R, uisbpPageUp, uibsNormal);
  }
  // Part: one of the uisbp... values.
  virtual void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                                     TuiButtonState State) const {}
  // Asks the system at each call, unlike the check-box size, so it follows a change of the
  // metrics.
  virtual TSize GetSizeGripExtent() const;
  virtual void PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R, TColor BackgroundColor) const;

  // ------------------------------------------------------------ editor buttons, frames, windows
  virtual void FillWindowFace(TuiCanvas* ACanvas, const TRect& R) const { ACanvas->FillRectColor(R, clBtnFace); }
  virtual Integer GetPopupFrameKind() const { return 1; }
  virtual void PaintEditorButtonSkin(TuiCanvas* ACanvas, const TRect& R, Integer ButtonKind,
                                     TuiButtonState State) const {}
  virtual Integer GetEditorButtonTextIndent() const { return 0; }
  virtual TSize GetEditorButtonExtent() const { return TSize{}; }
  virtual TColor GetEditorButtonCaptionColor() const { return clDefault; }
  // clDefault whether highlighted or not, which leaves the frame colour to the caller.
  virtual TColor GetEditFrameColor(bool Highlighted) const { return clDefault; }
  // R comes back deflated by the frame.
  virtual void PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const;
  virtual void PaintImageListGlyph(TuiCanvas* ACanvas, TCustomImageList* ImageList, Integer ImageIndex,
                                   Integer Unused1, const TPoint& P, bool Enabled, Integer Unused2) const;
  virtual TSize GetEditorButtonMinExtent() const { return TSize{}; }
  virtual void PaintDropDownButtonArea(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void PaintDropDownGripArea(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual TSize GetTrackBarThumbMinSize() const { return TSize{}; }

 protected:
  // Protected, so outside code gets the base painter from Instance, while derived looks can still
  // construct their base part.
  TuiCustomLookAndFeelPainter() = default;
  // The plus or minus of the small expand button.
  static void PaintPlusMinus(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color);
  // The two chevrons of the group toggle button.
  void PaintGroupChevrons(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TuiButtonState State) const;
};

// ------------------------------------------------------------ shared values

// The classic check-box size: a quarter of the width and a third of the
// height of the system's check-box bitmap, read once.
TSize GetSharedCheckBoxSize();
// Test seam: a size to use instead (a zero size restores the system's).
void SetSharedCheckBoxSize(const TSize& Size);
