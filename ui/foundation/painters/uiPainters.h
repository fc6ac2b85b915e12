/*
 * Supplies the colours, metrics and drawing operations that controls use to paint themselves, as
 * one class of virtual methods that a look can replace singly. Much of it works by delegation: a
 * larger operation asks smaller virtual methods for a colour, a width or a sub-step, so overriding
 * a small one also changes what is built on it. Several border elements are split into a width
 * query and a paint hook; here the width is often zero and the hook empty, so a look that draws
 * such a border has to override both. The painting methods are const and get canvas, rectangle and
 * state as arguments, so nothing is remembered from one call to the next. The enums and integer
 * constants ahead of the class are the vocabulary in which callers name states, directions and
 * parts.
 */
#pragma once
// The painter interface: one immutable object per look, reached through a
// pointer to this base, with one operation per visual element. The base
// painter gives each element a neutral, classic behaviour; the looks
// override what they draw differently.
#include <windows.h>

#include <array>
#include <functional>
#include <vector>

#include "Alignment.h"
#include "Colors.h"
#include "uiCanvas.h"
#include "uiControls.h"

// The image list and the control appear below only as pointer parameters, so forward declarations
// are enough and their headers need not be pulled in here.
class TCustomImageList;
class TControl;

// These values do not run parallel to the uips style numbers: lfOffice11 is 3, while uipsOffice11
// is 4 and 3 is uipsWinXP. Convert with PainterStyleToKind; a plain cast would turn style 3 into
// lfOffice11 and style 4 into a value with no enumerator.
enum TuiLookAndFeelKind { lfFlat, lfStandard, lfUltraFlat, lfOffice11 };

// uibsDefault comes first and so has the value 0. A zero-initialised state is therefore
// uibsDefault and not uibsNormal, and code that wants the plain look has to say so.
enum TuiButtonState { uibsDefault, uibsNormal, uibsHot, uibsPressed, uibsDisabled };
// An unscoped enum converts silently to bool, and several check-box methods below take a bool
// Checked. Passing a TuiCheckBoxState there compiles, but cbsGrayed (2) becomes true and is drawn
// as checked. Use PaintCheckBox, which takes this type, when the third state matters.
enum TuiCheckBoxState { cbsUnchecked, cbsChecked, cbsGrayed };
enum TuiArrowDirection { adUp, adDown, adLeft, adRight };

// Scroll-bar parts as the painters receive them.
inline constexpr Integer uisbpNone = 0;
inline constexpr Integer uisbpLineUp = 1;
inline constexpr Integer uisbpLineDown = 2;
// The numbers do not follow the order of the parts on screen. Going along a bar the usual sequence
// is line up, page up, thumb, page down, line down, which is 1, 4, 3, 5, 2, so do not derive
// positions by counting through them.
inline constexpr Integer uisbpThumb = 3;
inline constexpr Integer uisbpPageUp = 4;
inline constexpr Integer uisbpPageDown = 5;

// Painter style numbers (GetPainterStyle).
inline constexpr Integer uipsFlat = 0;
inline constexpr Integer uipsStandard = 1;
inline constexpr Integer uipsUltraFlat = 2;
// PainterStyleToKind has no case of its own for this number, so a painter that reports 3 is
// classed as lfStandard. Code that must tell the two apart has to look at the style number, not
// the kind.
inline constexpr Integer uipsWinXP = 3;
inline constexpr Integer uipsOffice11 = 4;

// 0 lfFlat, 2 lfUltraFlat, 4 lfOffice11, anything else lfStandard.
TuiLookAndFeelKind PainterStyleToKind(Integer Style);

using TuiArrowPoints = std::array<TPoint, 3>;

// vaCenter is last, not between the other two, so the values cannot be used as a scale from top to
// bottom.
enum TuiAlignmentVert { vaTop, vaBottom, vaCenter };

// Which sides of a header cell touch another cell (bLeft 1, bRight 4, ...).
using TuiNeighbors = TuiBorders;
// Draws a cell's background; false asks the painter to fill it.
using TuiDrawBackgroundEvent = std::function<bool(TuiCanvas* ACanvas, const TRect& R)>;
using TPointArray = std::vector<TPoint>;

// A header cell's state and how its text sits; a themed look draws the
// row's last cell apart.
struct TuiHeaderCellState {
  // Set explicitly because value 0 of the enum is uibsDefault; without the initialiser a cell that
  // was only partly filled in would not start out as normal.
  TuiButtonState State = uibsNormal;
  TAlignment AlignHorz = taLeftJustify;
  TuiAlignmentVert AlignVert = vaTop;
  bool MultiLine = false;
  bool ShowEndEllipsis = false;
  bool IsLast = false;
};

// Arrows of PaintHeaderWithArrows.
inline constexpr Integer uihaLeft = 1;
inline constexpr Integer uihaRight = 2;
// The two single values are separate bits and this is their union, 1 | 2 = 3. Testing Arrows &
// uihaRight gives 2 for both uihaRight and uihaBoth, and 0 for uihaLeft, so one test per side
// covers the three cases.
inline constexpr Integer uihaBoth = 3;

// The canvas text flags of an alignment, a line mode and an ellipsis.
Integer PainterTextFlags(TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis);

// The base is a complete painter and not an abstract one: it has no pure virtual method of its
// own, and a look inherits a usable answer for whatever it leaves alone. Instance hands out a
// pointer to const, so users share the object and can call its const methods but not alter it.
class TuiCustomLookAndFeelPainter : public TuiControlPainter {
 public:
  // The one instance of this class.
  static const TuiCustomLookAndFeelPainter* Instance();

  // The corners of a filled arrow triangle; ArrowSize 0 derives the size.
  static void CalcArrowPoints(const TRect& R, TuiArrowPoints& Points, Integer ArrowSize, bool Proportional,
                              TuiArrowDirection Direction);

  // ------------------------------------------------------------ colours and metrics
  virtual TColor GetHotTextColor() const;
  // Takes a finished Color and no button state, so the caller has to settle the hot or disabled
  // colour first. PaintArrowSymbol is the variant that is given the state.
  virtual void PaintButtonArrowGlyph(TuiCanvas* ACanvas, const TRect& R, TColor Color) const;
  // This is the number that PainterStyleToKind understands. A look that does not override it
  // counts as lfStandard, whatever it draws.
  virtual Integer GetPainterStyle() const { return uipsStandard; }
  virtual bool IsStyledByScheme() const { return false; }
  virtual TColor GetContentColor() const { return clWindow; }
  // This and the other alias getters have no colour of their own but call another virtual getter.
  // Overriding GetContentColor thus changes A and B together; overriding an alias detaches just
  // that one from its source.
  virtual TColor GetAliasColorA() const { return GetContentColor(); }
  virtual TColor GetAliasColorB() const { return GetContentColor(); }
  virtual TColor GetContentTextColor() const { return clWindowText; }
  // Flag true is colour state 1 (disabled), false 0 (focused).
  virtual TColor GetEditColorForFlag(bool Flag, TColor Default) const { return GetEditColor(Flag ? 1 : 0, Default); }
  // ColorState: 0 focused, 1 disabled, 2 otherwise; clDefault keeps the editor's own.
  virtual TColor GetEditColor(Integer ColorState, TColor Default) const { return clDefault; }
  // Uses the same mapping as GetEditColorForFlag: true asks for colour state 1, false for state 0.
  // State 2 cannot be reached this way, so callers that need it must call GetEditTextColor
  // directly.
  virtual TColor GetEditTextColorForFlag(bool Flag, TColor Default) const {
    return GetEditTextColor(Flag ? 1 : 0, Default);
  }
  // Both parameters are ignored here: the answer is clDefault even when the caller passes another
  // Default. A caller has to be ready for clDefault as a result and must not treat it as a colour
  // to draw with.
  virtual TColor GetEditTextColor(Integer ColorState, TColor Default) const { return clDefault; }
  // Many of the lettered getters from here on give the same answer in the base. They are separate
  // virtual methods so that a look can recolour one element without touching the others; when
  // replacing one call by another, compare the overrides too and not just these equal values.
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
  // Literal colours are in the Windows order 0x00BBGGRR, the reverse of the web notation. 0xFF0000
  // is therefore full blue; read as RRGGBB it would be taken for red.
  virtual TColor GetBlueColorA() const { return 0xFF0000; }
  virtual TColor GetFaceColorG() const { return clBtnFace; }
  virtual TColor GetButtonTextColorE() const { return clBtnText; }
  virtual TColor GetBlueColorB() const { return 0xFF0000; }
  // Follows GetShadowColorB, while K further down follows GetShadowColorD. The two agree in the
  // base, as both sources return clBtnShadow, but can part in a look that changes only one of the
  // sources.
  virtual TColor GetAliasColorC() const { return GetShadowColorB(); }
  virtual TColor GetSizeGripAreaColor() const { return clBtnFace; }
  virtual TColor GetAliasColorD() const { return GetBlackColorA(); }
  virtual TColor GetAliasColorE() const { return GetFaceColorF(); }
  virtual TColor GetDefaultColorA() const { return clDefault; }
  virtual TColor GetAliasColorF() const { return GetFaceColorF(); }
  virtual TColor GetAliasColorG() const { return GetButtonTextColorD(); }
  virtual TColor GetBlackColorA() const { return 0; }
  virtual TColor GetEditColorOrContent() const;
  virtual TColor GetFrameFillColor() const { return clBtnFace; }
  // Default is not used: the result is the hot text colour or GetButtonTextColorD, both obtained
  // through virtual calls, so a look can change either without overriding this method.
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
  // In 0x00BBGGRR order the low byte is red, so 0x000080 is half-strength red, or maroon. The next
  // getter has the same 0x80 in the high byte, which makes it navy.
  virtual TColor GetMaroonColorA() const { return 0x000080; }
  virtual TColor GetNavyColorA() const { return 0x800000; }
  virtual TColor GetWindowColorB() const { return clWindow; }
  virtual TColor GetWindowTextColorB() const { return clWindowText; }
  virtual TColor GetGreyColorA() const { return 0x9D9DA1; }
  virtual TColor GetFaceColorH() const { return clBtnFace; }
  virtual TColor GetFaceColorI() const { return clBtnFace; }
  virtual TColor GetAliasColorH() const { return GetFaceColorF(); }
  virtual TColor GetAliasColorI() const { return GetButtonTextColorD(); }
  // Read from the high byte down: blue D5, green FF, red FF. Blue being slightly weaker than the
  // other two gives a pale yellow.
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
  // Blue F0, green CA, red A6: a pale blue. Copied unchanged into an RRGGBB context the same
  // digits would give a pale orange, since red and blue change places.
  virtual TColor GetPaleBlueColorA() const { return 0xF0CAA6; }
  virtual TColor GetNavyColorB() const { return 0x800000; }
  virtual TColor GetShadowColorG() const { return clBtnShadow; }
  virtual TColor GetShadowColorH() const { return clBtnShadow; }
  virtual TColor GetAliasColorK() const { return GetShadowColorD(); }
  virtual TColor GetAliasColorL() const { return GetFaceColorE(); }
  virtual TColor GetFooterSeparatorColor() const { return clBtnShadow; }
  virtual TColor GetPageAreaColor() const { return clBtnFace; }
  virtual TColor GetPageFaceColor() const { return clBtnFace; }
  virtual TColor GetTrackBarThumbColor() const { return clDefault; }
  // Zero is plain black here, not a marker for "no colour"; that role belongs to clDefault, which
  // the thumb colour above returns.
  virtual TColor GetTrackBarTextColor() const { return 0; }
  virtual TColor GetSplitterHighlightColor() const { return 0xFFFFFF; }
  virtual TColor GetSplitterLineColor() const { return clBtnShadow; }

  // ------------------------------------------------------------ arrows
  virtual void PaintFilledArrow(TuiCanvas* ACanvas, const TRect& R, TuiArrowDirection Direction,
                                TColor Color) const;
  virtual void PaintArrowButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                TuiArrowDirection Direction, bool DrawFace) const;
  virtual void PaintButtonFace(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const;
  virtual void PaintArrowSymbol(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                TuiArrowDirection Direction) const;

  // ------------------------------------------------------------ borders and buttons
  Integer GetBorderWidth() const override { return 0; }
  // Matches the border width of 0 above. A look that draws a frame here should also report its
  // thickness through GetBorderWidth, otherwise a control that lays out its content by that width
  // will place it over the frame.
  void PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const override {}
  virtual void PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {}
  virtual void PaintControlBorderCopy(TuiCanvas* ACanvas, const TRect& R) const;
  // The base treats a button in a group like one that stands alone: it returns the whole rectangle
  // and ignores count and index.
  virtual TRect GetGroupButtonRect(const TRect& R, Integer ButtonCount, Integer ButtonIndex) const { return R; }
  virtual Integer GetButtonBorderWidth(TuiButtonState State) const { return 0; }
  // A fixed face colour for all states, so in the base neither hover nor press shows in this
  // value. A look that shades its buttons by state does it by overriding this.
  virtual TColor GetButtonFaceColor(TuiButtonState State) const { return clBtnFace; }
  virtual TRect CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const;
  virtual TRect GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const;
  virtual Integer GetButtonCaptionIndent() const { return 0; }
  virtual Integer GetButtonPressedShift() const { return 0; }
  virtual TColor GetButtonGlyphColor(TuiButtonState State, TColor Default) const;
  // A hook for looks whose glyph should not follow the button, for example one that keeps a normal
  // glyph on a pressed button. The base passes the state through unchanged.
  virtual TuiButtonState GetButtonGlyphState(TuiButtonState State) const { return State; }
  // IsToolButton is for the themed look.
  virtual void PaintButton(TuiCanvas* ACanvas, const TRect& R, const String& Caption, TuiButtonState State,
                           bool DrawBorder = true, TColor FaceColor = clDefault, TColor TextColor = clDefault,
                           bool WordWrap = false, bool IsToolButton = false) const;
  // The caption rectangle of PaintButton: inside the border, made even in
  // height, raised a pixel when below 18 high, shifted when pressed.
  TRect CalcButtonCaptionRect(const TRect& R, TuiButtonState State, bool DrawBorder) const;
  // ButtonCount and ButtonIndex let a look join neighbouring buttons, for instance by leaving out
  // an inner edge. Keep the count and index given here the same as those given to
  // GetGroupButtonRect and GetButtonGroupBorders, so that the drawn edges fit the reserved ones.
  virtual void PaintGroupedButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, Integer ButtonCount,
                                  Integer ButtonIndex, TColor FrameColor) const;
  virtual void PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {}
  virtual void PaintButtonFrameEx(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const {}
  // While this is false a control has no reason to repaint when the mouse enters or leaves; a look
  // that draws uibsHot differently needs to return true.
  virtual bool DoesButtonTrackHover() const { return false; }

  // ------------------------------------------------------------ expand and toggle buttons
  virtual void PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor Color) const {}
  // State comes before Expanded here and after it in PaintGroupToggleButton. The compiler catches
  // a swap, because a bool does not convert to the enum, but take care when moving arguments from
  // one call to the other.
  virtual void PaintGroupToggleButtonAlt(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                         bool Expanded) const;
  virtual bool IsExpandButtonPaintedFirst() const { return true; }
  virtual void PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                      TuiButtonState State) const;
  virtual void PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded, TColor BorderColor,
                                          TColor FillColor) const;
  virtual Integer GetTreeExpandButtonExtent() const { return 0; }
  virtual Integer GetGroupToggleButtonExtent() const { return 15; }
  virtual bool IsPointOnGroupToggleButton(const TRect& R, const TPoint& P) const;
  virtual Integer GetSmallTreeExpandButtonExtent() const { return 9; }
  // Forwards through a virtual call, so a look that overrides PaintGroupToggleButtonAlt changes
  // the caption button as well unless it overrides this one too.
  virtual void PaintCaptionExpandButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                        bool Expanded) const {
    PaintGroupToggleButtonAlt(ACanvas, R, State, Expanded);
  }

  // ------------------------------------------------------------ check boxes, radio buttons, etched lines
  virtual Integer GetCheckBorderWidth() const { return 2; }
  virtual TColor GetCheckColor(TuiButtonState State) const;
  virtual TSize GetCheckBoxSize() const;
  virtual void PaintCheckGlyph(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Checked,
                               TColor Color) const;
  virtual void PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {}
  virtual void PaintCheckBoxForState(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                     bool Checked) const;
  virtual void PaintCheckBox(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                             TuiCheckBoxState CheckState) const;
  // A bool can express two states, so a greyed box has to go through PaintCheckBox.
  virtual void PaintCheckBoxPlain(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Checked) const;
  virtual void PaintRadioButton(TuiCanvas* ACanvas, Integer X, Integer Y, TuiButtonState State, bool Checked,
                                bool Highlighted, TColor BackgroundColor, bool Emphasized) const;
  virtual TSize GetRadioButtonExtent() const;
  // clDefault: OuterColor clBtnShadow, InnerColor clBtnHighlight.
  virtual void PaintEtchedLine(TuiCanvas* ACanvas, const TRect& R, TColor OuterColor, TColor InnerColor,
                               bool IsVertical) const;
  virtual Integer GetEtchedLineWidth() const { return 2; }

  // ------------------------------------------------------------ scroll bar and size grip
  virtual Integer GetScrollBarMinThumbSize(bool Vertical) const { return 8; }
  // Draws the bar's plain surface as if it were a normal page-up part. Horizontal and R change
  // places between the two signatures, and the base PaintScrollBarElement is empty, so nothing
  // appears until a look overrides that one.
  virtual void PaintScrollBarElementDefault(TuiCanvas* ACanvas, const TRect& R, bool Horizontal) const {
    PaintScrollBarElement(ACanvas, Horizontal, R, uisbpPageUp, uibsNormal);
  }
  // Part: one of the uisbp... values.
  virtual void PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R, Integer Part,
                                     TuiButtonState State) const {}
  virtual TSize GetSizeGripExtent() const;
  virtual void PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R, TColor BackgroundColor) const;

  // ------------------------------------------------------------ editor buttons, frames, windows
  virtual void FillWindowFace(TuiCanvas* ACanvas, const TRect& R) const { ACanvas->FillRectColor(R, clBtnFace); }
  virtual Integer GetPopupFrameKind() const { return 1; }
  virtual void PaintEditorButtonSkin(TuiCanvas* ACanvas, const TRect& R, Integer ButtonKind,
                                     TuiButtonState State) const {}
  virtual Integer GetEditorButtonTextIndent() const { return 0; }
  virtual TSize GetEditorButtonExtent() const { return TSize{}; }
  // clDefault leaves the choice to whoever asked, so the result has to be checked before it is
  // used for drawing.
  virtual TColor GetEditorButtonCaptionColor() const { return clDefault; }
  virtual TColor GetEditFrameColor(bool Highlighted) const { return clDefault; }
  // R comes back deflated by the frame.
  virtual void PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const;
  virtual void PaintImageListGlyph(TuiCanvas* ACanvas, TCustomImageList* ImageList, Integer ImageIndex,
                                   Integer Unused1, const TPoint& P, bool Enabled, Integer Unused2) const;
  virtual TSize GetEditorButtonMinExtent() const { return TSize{}; }
  virtual void PaintDropDownButtonArea(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void PaintDropDownGripArea(TuiCanvas* ACanvas, const TRect& R) const {}
  // There is an overload with a Kind near the track-bar methods, which forwards to this one by
  // default. In C++ a class that overrides one of the two hides the other name within itself;
  // calls through a pointer to this base still find both.
  virtual TSize GetTrackBarThumbMinSize() const { return TSize{}; }

  // ------------------------------------------------------------ background and text
  // Transparent tiles Bitmap (when there is one); otherwise fills with Color.
  virtual void FillBackground(TuiCanvas* ACanvas, const TRect& R, bool Transparent, TColor Color,
                              TBitmap* Bitmap) const;
  // Exists as a separate virtual method so that a look can treat its callers differently. Until
  // one does, overriding FillBackground changes this and PaintFooterBackground along with it.
  virtual void FillBackgroundAlias(TuiCanvas* ACanvas, const TRect& R, bool Transparent, TColor Color,
                                   TBitmap* Bitmap) const {
    FillBackground(ACanvas, R, Transparent, Color, Bitmap);
  }
  virtual void PaintFooterBackground(TuiCanvas* ACanvas, const TRect& R, bool Transparent, TColor Color,
                                     TBitmap* Bitmap) const {
    FillBackground(ACanvas, R, Transparent, Color, Bitmap);
  }
  virtual TRect GetCenteredBand(const TRect& R, Integer Thickness, bool Vertical) const;
  // State and Flag (footer cells) are for the looks that shade by them.
  virtual void PaintTextContent(TuiCanvas* ACanvas, const TRect& R, const TRect& TextRect, TuiButtonState State,
                                TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine,
                                bool ShowEndEllipsis, const String& Text, TFont* Font, TColor TextColor,
                                TColor BkColor, const TuiDrawBackgroundEvent& OnDrawBackground, bool Flag) const;

  // ------------------------------------------------------------ header cells and sections
  virtual void PaintHeaderCell(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds,
                               TuiNeighbors Neighbors, TuiBorders Borders, const TuiHeaderCellState& Cell,
                               const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                               const TuiDrawBackgroundEvent& OnDrawBackground) const;
  // Takes the members of TuiHeaderCellState one by one, except IsLast, for which there is no
  // parameter. A look that draws the last cell of a row apart therefore has to do so in
  // PaintHeaderCell; the information cannot be passed on through this call.
  virtual void PaintHeaderCellPlain(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds,
                                    TuiNeighbors Neighbors, TuiBorders Borders, TuiButtonState State,
                                    TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine,
                                    bool ShowEndEllipsis, const String& Text, TFont* Font, TColor TextColor,
                                    TColor BkColor, const TuiDrawBackgroundEvent& OnDrawBackground) const;
  // TuiNeighbors is another name for TuiBorders, so the compiler accepts the two arguments in the
  // wrong order. Neighbors tells where a cell touches another, Borders which sides the cell itself
  // is to have.
  virtual void PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                                    TuiBorders Borders) const {}
  // Inverting works on what is already on the canvas instead of painting something new, so this
  // belongs after the cell's background and text. Called first, its effect would be painted over.
  virtual void PaintHeaderCellPressed(TuiCanvas* ACanvas, const TRect& R) const { ACanvas->InvertArea(R); }
  // Unlike the header cells, a section has no background callback; its background is determined by
  // BkColor alone.
  virtual void PaintHeaderSection(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& TextAreaBounds,
                                  TuiNeighbors Neighbors, TuiBorders Borders, TuiButtonState State,
                                  TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine,
                                  bool ShowEndEllipsis, const String& Text, TFont* Font, TColor TextColor,
                                  TColor BkColor) const;
  virtual void PaintHeaderSectionFrame(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                       TuiButtonState State) const {}
  // Fills R with BkColor; the caption goes in GetHeaderSectionTextRect (TextAreaBounds).
  virtual void PaintHeaderSectionBody(TuiCanvas* ACanvas, const TRect& R, const TRect& TextAreaBounds,
                                      TuiButtonState State, TAlignment AlignHorz, TuiAlignmentVert AlignVert,
                                      bool MultiLine, bool ShowEndEllipsis, const String& Text, TFont* Font,
                                      TColor TextColor, TColor BkColor) const;
  virtual void PaintHeaderSectionCaption(TuiCanvas* ACanvas, const TRect& TextAreaBounds, TuiButtonState State,
                                         TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine,
                                         bool ShowEndEllipsis, const String& Text, TFont* Font,
                                         TColor TextColor) const;
  virtual void PaintHeaderDivider(TuiCanvas* ACanvas, const TRect& Bounds, Integer IndentSize, TColor Color,
                                  const TuiPaintParams& Params) const;
  virtual void PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const {}
  // Neighbors is ignored and all four sides are reported. A look that shares one line between
  // touching cells would leave out a side here, so that the line is not drawn twice.
  virtual TuiBorders GetHeaderCellSides(TuiNeighbors Neighbors) const { return uiAllBorders; }
  // Counts twice in GetHeaderHeightFor, once for the top and once for the bottom. A text 13 high
  // gives 0 + 13 + 4 = 17 in the base; a look that returns 2 here gets 4 + 13 + 4 = 21 without
  // overriding the height.
  virtual Integer GetHeaderBorderWidth() const { return 0; }
  virtual TRect GetHeaderRectForNeighbors(const TRect& R, TuiNeighbors Neighbors, TuiBorders Borders) const;
  virtual TRect GetHeaderContentRect(const TRect& R, TuiBorders Borders) const;
  virtual bool GetHeaderOption() const { return true; }
  virtual Integer GetHeaderHeightFor(Integer TextHeight) const { return 2 * GetHeaderBorderWidth() + TextHeight + 4; }
  // Separate from GetHeaderBorderWidth and not part of GetHeaderHeightFor: raising this value
  // narrows nothing there and adds no height to a header.
  virtual Integer GetHeaderSectionBorderWidth(TuiButtonState State) const { return 1; }
  virtual TRect GetHeaderSectionTextRect(const TRect& Bounds, TuiButtonState State) const;
  virtual TRect GetHeaderSectionContentRect(const TRect& R, TuiButtonState State) const;
  virtual Integer GetHeaderWidthForText(TuiCanvas* ACanvas, TuiBorders Borders, const String& Text,
                                        TFont* Font) const;
  virtual bool GetHeaderOptionB() const { return false; }
  // The TPoint is used as a size, 16 wide and as high as the look's sort arrow. In the base the
  // arrow extent is zero, so the result is 16 by 0; overriding GetSortArrowExtent changes the
  // height but not the width.
  virtual TPoint GetHeaderSortArrowArea() const { return TPoint{16, GetSortArrowExtent().cy}; }
  virtual TSize GetSortArrowExtent() const { return TSize{}; }
  // Arrows: uihaLeft, uihaRight or uihaBoth.
  virtual void PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text, TuiNeighbors Neighbors,
                                     const TuiPaintParams& Params, Integer Arrows, Integer ArrowIndent,
                                     const TuiDrawBackgroundEvent& OnDrawBackground) const;

  // ------------------------------------------------------------ footers
  virtual TColor GetFooterColorForFlag(bool Flag) const;
  virtual TColor GetFooterPaletteColorA() const;
  virtual TColor GetFooterPaletteColorB() const;
  // Follows the header's answer through a virtual call, so a look that turns the header option off
  // turns this one off too unless it overrides this method.
  virtual bool GetFooterOption() const { return GetHeaderOption(); }
  virtual TuiBorders GetFooterBorders() const { return uiAllBorders; }
  // The three footer metrics here are zero and the two edge hooks, PaintFooterEdge and
  // PaintFooterCellEdge, are empty. Change the metrics and the hooks together, so that an edge has
  // room and no room is left without an edge.
  virtual Integer GetFooterBorderWidth() const { return 0; }
  virtual Integer GetFooterCellBorderWidth() const { return 0; }
  virtual Integer GetFooterCellIndent() const { return 0; }
  virtual bool IsFooterCellsPaintedFirst() const { return true; }
  virtual Integer GetFooterSeparatorWidth() const { return 1; }
  virtual TRect GetFooterCellContentRect(const TRect& R) const;
  virtual TRect GetFooterCellTextRect(const TRect& R) const;
  virtual void PaintFooterFrame(TuiCanvas* ACanvas, const TRect& R) const;
  virtual void PaintFooterCell(TuiCanvas* ACanvas, const TRect& R, TAlignment AlignHorz, TuiAlignmentVert AlignVert,
                               bool MultiLine, const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                               const TuiDrawBackgroundEvent& OnDrawBackground) const;
  // Has the same parameters as PaintFooterCell, so a look can replace what is inside the cell and
  // leave the rest of the cell's drawing alone.
  virtual void PaintFooterCellContent(TuiCanvas* ACanvas, const TRect& R, TAlignment AlignHorz,
                                      TuiAlignmentVert AlignVert, bool MultiLine, const String& Text, TFont* Font,
                                      TColor TextColor, TColor BkColor,
                                      const TuiDrawBackgroundEvent& OnDrawBackground) const;
  virtual void PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void PaintFooterCellEdge(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void FillFooterContent(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params) const;
  // The colour comes from a virtual getter, so recolouring needs no override here. The thickness
  // is decided by the caller's rectangle; GetFooterSeparatorWidth has to be asked when that
  // rectangle is made.
  virtual void PaintFooterSeparator(TuiCanvas* ACanvas, const TRect& R) const {
    ACanvas->FillRectColor(R, GetFooterSeparatorColor());
  }

  // ------------------------------------------------------------ small buttons, tabs, row indicators
  virtual void PaintCloseButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const;
  virtual void PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Flag) const {}
  virtual TSize GetToggleButtonSize() const { return TSize{13, 13}; }
  virtual TSize GetCloseButtonSize() const { return TSize{16, 14}; }
  virtual TSize GetSmallDropButtonSize() const { return TSize{15, 0}; }
  // Tabs have no drawing in the base: item, border and strip are empty and the border width is 0.
  // A look with tabs must supply these as a set, and also DoesTabTrackHover if its hot tabs differ
  // from normal ones.
  virtual void PaintTabItem(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders, const String& Text,
                            TuiButtonState State, bool Vertical, TFont* Font, TColor TextColor, TColor BkColor,
                            bool ShowPrefix) const {}
  virtual void PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side, TuiBorders Borders,
                                  bool Vertical) const {}
  virtual void PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders, bool Vertical) const {}
  virtual bool IsTabPaintingNative(bool Vertical) const { return false; }
  virtual bool DoesTabTrackHover(bool Vertical) const { return false; }
  virtual Integer GetTabBorderWidth(bool Vertical) const { return 0; }
  virtual void PaintRowIndicatorDashes(TuiCanvas* ACanvas, const TRect& R, TColor Color) const;
  // Kind 0 draws nothing; otherwise image Kind - 1 of the indicator images.
  virtual void PaintRowIndicatorGlyph(TuiCanvas* ACanvas, const TRect& R, Integer Kind) const;
  virtual void PaintRowIndicatorCell(TuiCanvas* ACanvas, const TRect& R, Integer Kind, TColor BkColor,
                                     const TuiDrawBackgroundEvent& OnDrawBackground) const;
  virtual void PaintRowIndicatorCellPlain(TuiCanvas* ACanvas, const TRect& R, Integer Kind, TColor BkColor,
                                          const TuiDrawBackgroundEvent& OnDrawBackground) const;
  virtual bool IsRowIndicatorCellPaintedFirst() const { return true; }

  // ------------------------------------------------------------ navigation buttons, progress, clock
  // Borders holds the left, top, right and bottom widths.
  virtual void GetNavigatorButtonSizes(bool IsNext, TRect& Borders, TSize& GlyphSize, bool& HasTextArea) const;
  // The text sizes are those of the button's lines; ButtonRect grows when
  // the text needs more height than the button gives it.
  virtual void CalcNavigatorLayout(bool IsNext, bool NoText, const TSize& TextSize1, const TSize& TextSize2,
                                   TRect& ButtonRect, TRect& TextRect, TRect& GlyphRect) const;
  virtual void PaintNavigatorButtonFace(TuiCanvas* ACanvas, const TRect& R, const TRect& ArrowRect, bool IsNext,
                                        TuiButtonState State) const;
  virtual void PaintNavigatorArrow(TuiCanvas* ACanvas, const TRect& R, bool IsNext, TColor Color) const;
  virtual void PaintNavigatorButton(TuiCanvas* ACanvas, const TRect& ButtonRect, bool IsNext, TuiButtonState State,
                                    const String& Text, const TRect& TextRect, const TRect& ArrowRect) const;
  // IsNext has no influence here; both buttons get the button glyph colour for the state, so a
  // look that overrides GetButtonGlyphColor recolours the navigator texts as well.
  virtual TColor GetNavigatorTextColor(bool IsNext, TuiButtonState State, TColor Default) const {
    return GetButtonGlyphColor(State, Default);
  }
  // Draws an ordinary button with a border and no caption, leaving both colours at clDefault. Text
  // and arrow are separate steps that have to come afterwards, or this face would cover them.
  virtual void PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
    PaintButton(ACanvas, R, String(), State, true, clDefault, clDefault, false, false);
  }
  virtual void PaintProgressBand(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& DoneRect,
                                 const TuiPaintParams& Params, bool Framed) const;
  // The rectangle holds four distances, not coordinates: 2 pixels each at the left, top, right and
  // bottom. Its computed width, 2 - 2 = 0, means nothing.
  virtual TRect GetProgressOffsets() const { return TRect{2, 2, 2, 2}; }
  virtual Integer GetInfoBorderWidth() const { return 1; }
  virtual void PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R, const TuiPaintParams& Params,
                                   bool Horizontal) const {}
  // A TDateTime counts days, with the time of day in its fraction: 0.25 is 06:00 and 0.75 is
  // 18:00. The whole part, the date, makes no difference to the position of clock hands.
  virtual void PaintClockFace(TuiCanvas* ACanvas, const TRect& R, TDateTime Time, TColor BkColor) const;

  // ------------------------------------------------------------ captions and group boxes
  // Turns the font by 270 degrees when Rotated; see the source for the
  // inverted and clipped variants.
  virtual void PaintRotatedCaption(TuiCanvas* ACanvas, bool Rotated, bool Plain, const String& Text,
                                   const TRect& TextRect, Integer Unused, const TRect& ClipRect,
                                   TColor TextColor) const;
  virtual TRect GetCaptionMargins(bool Flag) const { return TRect{}; }
  virtual TColor GetCaptionTextColor() const { return GetCaptionTextColorFor(false); }
  // True gives clDefault, which means that no particular colour is prescribed, and false gives
  // clWindowText. GetCaptionTextColor asks with false, so an override here reaches it too.
  virtual TColor GetCaptionTextColorFor(bool Flag) const { return Flag ? clDefault : clWindowText; }
  virtual void PaintCaptionText(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void PaintCaptionBackground(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void PaintCaptionFrame(TuiCanvas* ACanvas, const TRect& R) const {}
  // Flag is used by no look.
  virtual void PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                               TuiBorders Borders) const {}
  virtual TRect GetGroupFrameBorders(bool HasCaption, Integer CaptionPosition) const { return TRect{}; }
  // Default is ignored in the base. Default arguments of virtual methods are taken from the static
  // type of the call, so through a pointer to this base clDefault is passed even if an override
  // declares another value; keep the declarations alike.
  virtual TColor GetGroupCaptionColor(bool Enabled, TColor Default = clDefault) const {
    return Enabled ? clWindowText : clBtnShadow;
  }
  virtual Integer GetGroupCaptionTail(Integer CaptionPosition) const { return 0; }
  // Control and both colours are unused in the base, which passes just the rectangle on to
  // PaintCaptionText. That method is empty here, so no caption appears unless a look overrides one
  // of the two.
  virtual void PaintGroupCaption(TuiCanvas* ACanvas, TControl* Control, const TRect& R, TColor Color1,
                                 TColor Color2) const {
    const TRect copy = R;
    PaintCaptionText(ACanvas, copy);
  }
  virtual void PaintGroupContent() const {}
  // Goes to the caption background, which the base leaves empty, so nothing is painted.
  // PaintGroupFill is the method that really fills the rectangle, with clBtnFace.
  virtual void PaintGroupBackground(TuiCanvas* ACanvas, const TRect& R, bool Flag) const {
    PaintCaptionBackground(ACanvas, R);
  }
  virtual void PaintGroupFill(TuiCanvas* ACanvas, const TRect& R, bool Flag) const {
    ACanvas->FillRectColor(R, clBtnFace);
  }
  virtual TRect GetGroupContentMargins() const { return TRect{}; }
  virtual TColor GetGroupCaptionDefaultColor() const { return GetGroupCaptionColor(true); }

  // ------------------------------------------------------------ track-bar parts
  // Kind: 0 a thumb pointing up (left), 1 down (right), 2 a plain rectangle.
  virtual void AdjustTrackBarThumbRect(TuiCanvas* ACanvas, TRect& R, bool Horizontal, Integer Kind) const {
    --R.Right;
    --R.Bottom;
  }
  // The fill has to come first, because it covers the whole rectangle and would wipe out a border
  // drawn before it. The base border is empty, so looks normally override just
  // PaintTrackBarTrackBorder.
  virtual void PaintTrackBarTrack(TuiCanvas* ACanvas, const TRect& R, Integer Unused1, Integer Unused2,
                                  Integer Unused3, bool Horizontal, TColor Color) const {
    ACanvas->FillRectColor(R, Color);
    PaintTrackBarTrackBorder(ACanvas, R);
  }
  virtual void PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual void PaintTrackBarThumb(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State, bool Horizontal,
                                  Integer Kind, TColor Color) const;
  // Outline1 the light side, Outline2 the inner shadow, Outline3 the outer dark side.
  virtual void PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1, const TPointArray& Outline2,
                                        const TPointArray& Outline3) const {}
  virtual void PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const {}
  virtual TSize GetTrackBarThumbMinSize(Integer Kind) const { return GetTrackBarThumbMinSize(); }

  // ------------------------------------------------------------ splitters and pages
  virtual TColor GetSplitterLineColor(bool Highlighted) const { return GetSplitterLineColor(); }
  virtual void PaintSplitterBar(TuiCanvas* ACanvas, const TRect& R, bool Highlighted, bool Unused,
                                bool Horizontal) const;
  // The sizes swap with the direction: 17 wide and 2 high for a horizontal splitter, 2 wide and 17
  // high for a vertical one.
  virtual TSize GetSplitterExtent(bool Horizontal) const { return Horizontal ? TSize{17, 2} : TSize{2, 17}; }
  virtual void PaintPageArea(TuiCanvas* ACanvas, const TRect& R) const { ACanvas->FillRectColor(R, GetPageAreaColor()); }
  // Four margins, not coordinates. The right and bottom ones are 4 against 2 on the other sides,
  // the sides on which PaintPageFrame shows its shadow. An area of 100 by 50 keeps 94 by 44 for
  // the page.
  virtual TRect GetPageMargins() const { return TRect{2, 2, 4, 4}; }
  // Uses clBtnShadow directly, so GetPageAreaColor, which governs PaintPageArea, has no effect on
  // this variant.
  virtual void PaintPageAreaDark(TuiCanvas* ACanvas, const TRect& R) const { ACanvas->FillRectColor(R, clBtnShadow); }
  // Kind 0 or 1; the frame shows a shadow to the right and below.
  virtual void PaintPageFrame(TuiCanvas* ACanvas, const TRect& R, const TRect& PageRect, Integer Kind,
                              bool FillPage) const;
  // Both kinds get the same answer in the base, 0x000080, which is maroon in 0x00BBGGRR order.
  virtual TColor GetPageColorByKind(Integer Kind) const { return 0x000080; }

 protected:
  // Protected, so that code outside the class and its descendants cannot create further painters
  // and has to go through Instance.
  TuiCustomLookAndFeelPainter() = default;
  // An etched sort triangle of Extent centred in R: Light on the right edge
  // (and the base when pointing up), Dark on the left edge (and the base
  // when pointing down).
  // The arrows of PaintHeaderWithArrows in clWindowText.
  void PaintHeaderArrows(TuiCanvas* ACanvas, const TRect& R, Integer Arrows, Integer ArrowIndent) const;
  // Static, so it cannot ask the virtual getters for a size or a colour; the calling look passes
  // in its extent and its two edge colours. The base's own PaintSortArrow is empty and its
  // GetSortArrowExtent zero, so a look that wants these arrows overrides both, with the same
  // extent in each.
  static void PaintEtchedSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending, const TSize& Extent,
                                   TColor Light, TColor Dark);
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
