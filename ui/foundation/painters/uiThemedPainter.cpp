/*
 * Paints and measures UI elements through the Windows visual-styles API, handing over to another
 * painter when the theme handle it needs is null. A typical method fetches a handle for one theme
 * kind, maps the button state to a theme state number with a Themed... helper, and draws through
 * detail::DrawPart; text with alignment options goes through PaintThemedText. The metric methods
 * query the same theme kinds, so that layout agrees with what is drawn, and use a fixed number or
 * another painter's answer when the query fails. Handles are looked up on each call instead of
 * being kept in the painter. A static object at the end registers the single instance during
 * start-up.
 */
#include "uiThemedPainter.h"

#include <algorithm>
#include <memory>

#include "gxOffice11.h"
#include "uiDrawing.h"
#include "uiLookAndFeel.h"
#include "uiUltraFlatPainter.h"

namespace detail {
namespace {

// These tables are indexed directly by TuiButtonState, so the order of that enum is part of their
// meaning: inserting or moving a value there means updating each table. There is no range check,
// so a state must lie in 0 to 4. Example: index 0 gives theme state 5 here but state 1 in
// kCommonMap.
constexpr Integer kPushMap[5] = {5, 1, 2, 3, 4};
constexpr Integer kCommonMap[5] = {1, 1, 2, 3, 4};
// Index 4 folds back to state 1 here, where kCommonMap has 4. PaintHeaderCell tests for state 1,
// so that test is true for indexes 0, 1 and 4.
constexpr Integer kHeaderMap[5] = {1, 1, 2, 3, 1};
constexpr Integer kNavigatorBodyMap[5] = {2, 2, 5, 3, 4};
constexpr Integer kTrackBarThumbMap[5] = {2, 1, 2, 3, 5};
constexpr Integer kGroupToggleMap[5] = {1, 1, 2, 3, 1};

constexpr Integer kBorderColorProp = 3801;
constexpr Integer kTextColorProp = 3803;

const TuiStandardLookAndFeelPainter* Standard() { return TuiStandardLookAndFeelPainter::Instance(); }

// Callers must test the result for null before using it; null is what sends them to their
// fallback. Nothing here closes the handle.
HTHEME Theme(TgxThemeKind Kind) { return GetThemeForKind(Kind); }

// R sets where the part is laid out and Clip what may be touched. Passing an R larger than Clip is
// how a caller pushes unwanted edges of a part out of sight, as PaintTabStripBase does.
void DrawPart(TuiCanvas* ACanvas, HTHEME Theme, Integer Part, Integer State, const TRect& R,
              const TRect* Clip = nullptr) {
  DrawThemeBackground(Theme, ACanvas->GetDeviceContext(), Part, State, R, Clip);
}

// The theme's colour as a TColor, or Fallback when it has none.
TColor ThemeColor(HTHEME Theme, Integer Part, Integer State, Integer Prop, TColor Fallback) {
  // COLORREF and TColor hold the channels in the same order, so a cast is enough. The value is
  // used only on success, so a theme without this property yields Fallback and not black.
  COLORREF c = 0;
  return SUCCEEDED(GetThemeColor(Theme, Part, State, Prop, c)) ? static_cast<TColor>(c) : Fallback;
}

// Size is written only on success, so the caller's value survives a failure. SizeKind picks which
// size the theme reports; GetScrollBarMinThumbSize uses 0 for the minimum size and the default 1
// for the true size.
bool TrueSize(HTHEME Theme, Integer Part, Integer State, TSize& Size, Integer SizeKind = 1) {
  TSize s{};
  if (FAILED(GetThemePartSizeNoRect(Theme, nullptr, Part, State, SizeKind, s))) return false;
  Size = s;
  return true;
}

// Content is left alone on failure. PaintTabStripBase depends on this: it presets the rectangle
// and ignores the result. DC may be null, as the metric methods that have no canvas pass it.
bool ContentRect(HTHEME Theme, HDC DC, Integer Part, Integer State, const TRect& Bounds, TRect& Content) {
  TRect c{};
  if (FAILED(GetThemeBackgroundContentRect(Theme, DC, Part, State, Bounds, c))) return false;
  Content = c;
  return true;
}

// A probe rectangle for reading content margins when no real bounds are known. Left and Top of the
// content are the margins themselves, while the other two are 100 minus Right and 100 minus
// Bottom: content {3, 3, 97, 97} means a margin of 3 on each side.
constexpr TRect kHundred{0, 0, 100, 100};

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------- state maps

Integer ThemedPushButtonState(TuiButtonState State) { return detail::kPushMap[State]; }
Integer ThemedCommonState(TuiButtonState State) { return detail::kCommonMap[State]; }
Integer ThemedHeaderState(TuiButtonState State) { return detail::kHeaderMap[State]; }
Integer ThemedNavigatorBodyState(TuiButtonState State) { return detail::kNavigatorBodyMap[State]; }
Integer ThemedTrackBarThumbState(TuiButtonState State) { return detail::kTrackBarThumbMap[State]; }
// Checked states follow the four unchecked ones. Index 2 gives 2 when unchecked and 2 + 4 = 6 when
// checked. PaintRadioButton uses the same numbering.
Integer ThemedCheckState(TuiButtonState State, bool Checked) { return detail::kCommonMap[State] + (Checked ? 4 : 0); }
// Each direction owns a block of four states, so the numeric order of TuiArrowDirection matters. A
// direction with value 1 and state index 3 gives 4 * 1 + 3 = 7.
Integer ThemedArrowState(TuiArrowDirection Direction, TuiButtonState State) {
  return 4 * static_cast<Integer>(Direction) + detail::kCommonMap[State];
}
Integer ThemedGroupToggleState(TuiButtonState State) { return detail::kGroupToggleMap[State]; }

// AdjustTrackBarThumbRect and PaintTrackBarThumb both take the part from here, so the measured
// thumb is the drawn one. A Kind other than 0 or 1 shares the default shape.
Integer ThemedTrackBarThumbPart(Integer Kind, bool Horizontal) {
  switch (Kind) {
    case 0: return Horizontal ? 5 : 7;
    case 1: return Horizontal ? 4 : 8;
    default: return Horizontal ? 3 : 6;
  }
}

// Left and top alignment need no test, because DT_LEFT and DT_TOP are zero. Centred both ways on a
// single line without prefix handling gives DT_CENTER, DT_VCENTER, DT_SINGLELINE, DT_NOPREFIX and
// the DT_EDITCONTROL that is added in each case.
DWORD ThemedTextFlags(TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                      bool ShowPrefix) {
  DWORD flags = 0;
  if (AlignHorz == taRightJustify) flags |= DT_RIGHT;
  if (AlignHorz == taCenter) flags |= DT_CENTER;
  if (AlignVert == vaBottom) flags |= DT_BOTTOM;
  if (AlignVert == vaCenter) flags |= DT_VCENTER;
  flags |= MultiLine ? DT_WORDBREAK : DT_SINGLELINE;
  if (ShowEndEllipsis) flags |= DT_END_ELLIPSIS;
  if (!ShowPrefix) flags |= DT_NOPREFIX;
  return flags | DT_EDITCONTROL;
}

// ---------------------------------------------------------------- painter

const TuiWinXPLookAndFeelPainter* TuiWinXPLookAndFeelPainter::Instance() {
  // Built on the first call, so the registration that runs during static initialisation gets a
  // finished object. The caller must not delete the pointer.
  static const TuiWinXPLookAndFeelPainter instance;
  return &instance;
}

void TuiWinXPLookAndFeelPainter::PaintThemedText(TuiCanvas* ACanvas, HTHEME Theme, Integer PartId,
                                                 Integer StateId, const TRect& Bounds, const TRect& TextRect,
                                                 TAlignment AlignHorz, TuiAlignmentVert AlignVert, bool MultiLine,
                                                 bool ShowEndEllipsis, bool ShowPrefix, const String& Text,
                                                 TFont* Font, TColor TextColor, TColor BkColor) const {
  // Leaving before the font is touched means that an empty text does not change the canvas.
  if (Text.empty()) return;
  // A copy, so that placing multi-line text can adjust the rectangle without changing the
  // caller's.
  TRect r = TextRect;
  if (Font != nullptr) ACanvas->SetFont(Font);
  ACanvas->GetFont()->SetColor(TextColor);
  // DrawText-style output honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE. For
  // word-wrapped text the vertical position therefore has to come from the rectangle, which is
  // prepared before the draw call with the same ellipsis and prefix options.
  if (MultiLine)
    ACanvas->PlaceMultiLineTextVertically(r, Text,
                                          {.EndEllipsis = ShowEndEllipsis,
                                           .ShowPrefix = ShowPrefix,
                                           .WordBreak = true,
                                           .VertPlacement = static_cast<Integer>(AlignVert)});
  DrawThemeTextAnsi(Theme, ACanvas->GetDeviceContext(), PartId, StateId, Text, -1,
                    ThemedTextFlags(AlignHorz, AlignVert, MultiLine, ShowEndEllipsis, ShowPrefix), 0, r);
}

// ---------------------------------------------------------------- metrics and colours

bool TuiWinXPLookAndFeelPainter::IsStyledByScheme() const { return AreThemeKindsUsable(0) && IsUxThemeLoaded(); }

TColor TuiWinXPLookAndFeelPainter::GetGreyColorA() const {
  HTHEME theme = detail::Theme(dtkComboBox);
  if (theme == nullptr) return detail::Standard()->GetGreyColorA();
  return detail::ThemeColor(theme, 1, 1, detail::kBorderColorProp, detail::Standard()->GetGreyColorA());
}

// The themed width of 1 matches PaintControlBorder, which lets only a one-pixel ring be painted.
// PaintHeaderWithArrows also uses this value to place its arrows.
Integer TuiWinXPLookAndFeelPainter::GetBorderWidth() const { return detail::Theme(dtkListView) ? 1 : 2; }

Integer TuiWinXPLookAndFeelPainter::GetButtonBorderWidth(TuiButtonState State) const {
  HTHEME theme = detail::Theme(dtkButton);
  // Without the theme the frame is the Standard painter's, so is its width
  // in every state (the default and pressed frames are wider).
  if (theme == nullptr) return detail::Standard()->GetButtonBorderWidth(State);
  TRect c{};
  if (!detail::ContentRect(theme, nullptr, 1, ThemedPushButtonState(State), detail::kHundred, c))
    return detail::Standard()->GetButtonBorderWidth(State);
  return c.Left;
}

Integer TuiWinXPLookAndFeelPainter::GetButtonCaptionIndent() const {
  return detail::Theme(dtkButton) ? 2 : detail::Standard()->GetButtonCaptionIndent();
}

// No shift under a theme: PaintButton centres the caption in the same rectangle whatever the
// state, so layout code must not move it either.
Integer TuiWinXPLookAndFeelPainter::GetButtonPressedShift() const {
  return detail::Theme(dtkButton) ? 0 : detail::Standard()->GetButtonPressedShift();
}

TColor TuiWinXPLookAndFeelPainter::GetButtonFaceColor(TuiButtonState State) const {
  // The push-button part rarely carries a fill colour; then the face is the system's.
  HTHEME theme = detail::Theme(dtkButton);
  // Fetched before the null test because it serves twice: as the answer without a theme, and as
  // the fallback when the theme defines no such colour.
  const TColor base = detail::Standard()->GetButtonFaceColor(State);
  if (theme == nullptr) return base;
  return detail::ThemeColor(theme, 1, ThemedPushButtonState(State), 3802, base);
}

TColor TuiWinXPLookAndFeelPainter::GetButtonGlyphColor(TuiButtonState State, TColor Default) const {
  HTHEME theme = detail::Theme(dtkButton);
  const TColor base = detail::Standard()->GetButtonGlyphColor(State, Default);
  if (theme == nullptr) return base;
  return detail::ThemeColor(theme, 1, ThemedPushButtonState(State), detail::kTextColorProp, base);
}

Integer TuiWinXPLookAndFeelPainter::GetTreeExpandButtonExtent() const {
  HTHEME theme = detail::Theme(dtkTreeView);
  TSize s{};
  // The button is treated as square: only the width of the part is reported. A missing theme and a
  // failed query both give 12.
  if (theme == nullptr || !detail::TrueSize(theme, 2, 2, s)) return 12;
  return s.cx;
}

Integer TuiWinXPLookAndFeelPainter::GetSmallTreeExpandButtonExtent() const {
  // Under a theme the small button is the normal one, because PaintSmallTreeExpandButton then
  // draws through PaintTreeExpandButton. The two must change together.
  return detail::Theme(dtkTreeView) ? GetTreeExpandButtonExtent() : 9;
}

Integer TuiWinXPLookAndFeelPainter::GetGroupToggleButtonExtent() const {
  HTHEME theme = detail::Theme(dtkExplorerBar);
  TSize s{};
  // Measured on part 7, which PaintGroupToggleButton draws for the collapsed state; the expanded
  // part 6 is drawn into whatever rectangle the caller passes.
  if (theme == nullptr || !detail::TrueSize(theme, 7, 1, s)) return 15;
  return s.cx;
}

// Zero under a theme because the check part brings its own box; PaintCheckFrame draws nothing in
// that case.
Integer TuiWinXPLookAndFeelPainter::GetCheckBorderWidth() const { return detail::Theme(dtkButton) ? 0 : 2; }

TSize TuiWinXPLookAndFeelPainter::GetCheckBoxSize() const {
  HTHEME theme = detail::Theme(dtkButton);
  TSize s{};
  // State 5 is the first checked state, kCommonMap's 1 plus 4, of the part that PaintCheckGlyph
  // draws.
  if (theme == nullptr || !detail::TrueSize(theme, 3, 5, s)) return GetSharedCheckBoxSize();
  return s;
}

// PaintRadioButton builds its rectangle from this size, so a change here also changes what is
// drawn.
TSize TuiWinXPLookAndFeelPainter::GetRadioButtonExtent() const {
  HTHEME theme = detail::Theme(dtkButton);
  TSize s{};
  if (theme == nullptr || !detail::TrueSize(theme, 2, 1, s)) return detail::Standard()->GetRadioButtonExtent();
  return s;
}

TSize TuiWinXPLookAndFeelPainter::GetToggleButtonSize() const {
  HTHEME theme = detail::Theme(dtkButton);
  TSize s{};
  // The same part and state as in GetCheckBoxSize, but the fallback differs: here it is the
  // Standard painter's toggle size.
  if (theme == nullptr || !detail::TrueSize(theme, 3, 5, s)) return detail::Standard()->GetToggleButtonSize();
  return s;
}

TSize TuiWinXPLookAndFeelPainter::GetCloseButtonSize() const {
  HTHEME theme = detail::Theme(dtkWindow);
  TSize s{};
  if (theme == nullptr || !detail::TrueSize(theme, 19, 1, s)) return detail::Standard()->GetCloseButtonSize();
  // Adds 4 to the part's size in each direction, so a 13 by 13 part reports 17 by 17.
  return TSize{s.cx + 4, s.cy + 4};
}

Integer TuiWinXPLookAndFeelPainter::GetHeaderBorderWidth() const {
  HTHEME theme = detail::Theme(dtkHeader);
  if (theme == nullptr) return 1;
  TRect c{};
  if (!detail::ContentRect(theme, nullptr, 1, 1, detail::kHundred, c)) return 1;
  // One width stands for both directions: the average of the left and top margins, rounded down
  // and never below 1. Margins 3 and 4 give 3; margins 0 and 1 give 0, which is raised to 1.
  return std::max<Integer>(1, (c.Left + c.Top) / 2);
}

Integer TuiWinXPLookAndFeelPainter::GetHeaderSectionBorderWidth(TuiButtonState State) const {
  return GetHeaderBorderWidth();
}

// Insets R by the header border on each side. With a width of 1, {0, 0, 80, 20} becomes {1, 1, 79,
// 19}. Without a theme the Standard painter's own inset applies, which may depend on State.
TRect TuiWinXPLookAndFeelPainter::GetHeaderSectionContentRect(const TRect& R, TuiButtonState State) const {
  if (detail::Theme(dtkHeader) == nullptr) return detail::Standard()->GetHeaderSectionContentRect(R, State);
  const Integer w = GetHeaderBorderWidth();
  return TRect{R.Left + w, R.Top + w, R.Right - w, R.Bottom - w};
}

// Size and drawing of the sort arrow both come from the ultra-flat painter, with or without a
// theme. Redirect both or neither, or the space reserved will not fit the arrow.
TSize TuiWinXPLookAndFeelPainter::GetSortArrowExtent() const {
  return TuiUltraFlatLookAndFeelPainter::Instance()->GetSortArrowExtent();
}

void TuiWinXPLookAndFeelPainter::PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const {
  TuiUltraFlatLookAndFeelPainter::Instance()->PaintSortArrow(ACanvas, R, Ascending);
}

// Footer cells borrow the track bar theme. The margin is read from part 1, state 1, which is what
// PaintFooterCell draws behind the text.
Integer TuiWinXPLookAndFeelPainter::GetFooterCellBorderWidth() const {
  HTHEME theme = detail::Theme(dtkTrackBar);
  if (theme == nullptr) return 1;
  TRect c{};
  if (!detail::ContentRect(theme, nullptr, 1, 1, detail::kHundred, c)) return 1;
  return c.Left;
}

bool TuiWinXPLookAndFeelPainter::IsTabPaintingNative(bool Vertical) const { return detail::Theme(dtkTab) != nullptr; }
bool TuiWinXPLookAndFeelPainter::DoesTabTrackHover(bool Vertical) const { return detail::Theme(dtkTab) != nullptr; }

TColor TuiWinXPLookAndFeelPainter::GetGroupCaptionColor(bool Enabled, TColor Default) const {
  HTHEME theme = detail::Theme(dtkButton);
  const TColor base = detail::Standard()->GetGroupCaptionColor(Enabled, Default);
  if (theme == nullptr) return base;
  // Part 4 with states 1 and 2 is the same pair that PaintGroupFrame uses, so caption and frame
  // follow the same enabled state.
  return detail::ThemeColor(theme, 4, Enabled ? 1 : 2, detail::kTextColorProp, base);
}

Integer TuiWinXPLookAndFeelPainter::GetScrollBarMinThumbSize(bool Vertical) const {
  HTHEME theme = detail::Theme(dtkScrollBar);
  if (theme == nullptr) return 8;
  const Integer part = Vertical ? 8 : 9;
  TSize minSize{};
  // The minimum size is required, and without it the result is 8. The true size queried below is
  // optional and can only raise the result.
  if (!detail::TrueSize(theme, part, 1, minSize, 0)) return 8;
  auto extent = [&](const TSize& s) { return Vertical ? s.cy : s.cx; };
  TSize trueSize{};
  // The true size gets 4 extra pixels before the comparison. Minimum 6 and true size 9 give max(6,
  // 13) = 13; minimum 5 with no true size gives 5, which the next step raises to 8.
  const Integer l =
      detail::TrueSize(theme, part, 1, trueSize, 1) ? std::max(extent(minSize), extent(trueSize) + 4) : extent(minSize);
  return std::max<Integer>(l, 8);
}

// ---------------------------------------------------------------- buttons, borders, arrows

void TuiWinXPLookAndFeelPainter::PaintButton(TuiCanvas* ACanvas, const TRect& R, const String& Caption,
                                             TuiButtonState State, bool DrawBorder, TColor FaceColor,
                                             TColor TextColor, bool WordWrap, bool IsToolButton) const {
  HTHEME theme = detail::Theme(IsToolButton ? dtkToolBar : dtkButton);
  if (theme == nullptr) {
    // The qualified call runs the inherited body on this object. An unqualified call would come
    // straight back to this override and never end. Most other fallbacks go to the separate
    // Standard instance instead.
    TuiCustomLookAndFeelPainter::PaintButton(ACanvas, R, Caption, State, DrawBorder, FaceColor, TextColor, WordWrap,
                                             IsToolButton);
    return;
  }
  const Integer state = ThemedPushButtonState(State);
  detail::DrawPart(ACanvas, theme, 1, state, R);
  // The face is painted first and the caption over it, with the same part and state, so the theme
  // can match the text to the face.
  DrawThemeTextAnsi(theme, ACanvas->GetDeviceContext(), 1, state, Caption, -1, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                    0, R);
}

void TuiWinXPLookAndFeelPainter::PaintButtonFace(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  HTHEME theme = detail::Theme(dtkButton);
  // Returning the call is valid because both functions return void; the same one-line fallback is
  // used throughout the painter.
  if (theme == nullptr) return detail::Standard()->PaintButtonFace(ACanvas, R, State);
  detail::DrawPart(ACanvas, theme, 1, ThemedPushButtonState(State), R);
}

TRect TuiWinXPLookAndFeelPainter::CalcButtonFocusRect(TuiCanvas* ACanvas, const TRect& R) const {
  HTHEME theme = detail::Theme(dtkButton);
  TRect c{};
  // Uses the real rectangle and device context instead of the 100 by 100 probe, since the result
  // is a position on the canvas and not a margin. A null theme and a failed query share the
  // fallback below.
  if (theme != nullptr && detail::ContentRect(theme, ACanvas->GetDeviceContext(), 1, 1, R, c)) return c;
  return detail::Standard()->CalcButtonFocusRect(ACanvas, R);
}

TRect TuiWinXPLookAndFeelPainter::GetGroupButtonRect(const TRect& R, Integer ButtonCount,
                                                     Integer ButtonIndex) const {
  TRect r = detail::Standard()->GetGroupButtonRect(R, ButtonCount, ButtonIndex);
  HTHEME theme = detail::Theme(dtkButton);
  // A partly transparent button part leaves see-through pixels at its edge, so each button is
  // grown by one pixel per side. GetButtonGroupBorders takes the same pixel off the borders; keep
  // the two conditions alike.
  if (theme != nullptr && IsThemeBackgroundPartiallyTransparent(theme, 1, 1))
    r = TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
  return r;
}

TRect TuiWinXPLookAndFeelPainter::GetButtonGroupBorders(Integer ButtonCount, Integer ButtonIndex) const {
  HTHEME theme = detail::Theme(dtkButton);
  TRect c{};
  if (theme == nullptr || !detail::ContentRect(theme, nullptr, 1, 1, detail::kHundred, c))
    return TuiCustomLookAndFeelPainter::GetButtonGroupBorders(ButtonCount, ButtonIndex);
  // Turns the probe's content rectangle into four border widths. Content {3, 3, 97, 97} gives {3,
  // 3, 3, 3}.
  TRect b{c.Left, c.Top, 100 - c.Right, 100 - c.Bottom};
  // Makes up for the pixel added in GetGroupButtonRect: a border of 3 inside the grown button is 2
  // inside the original one, so the widths above become {2, 2, 2, 2}.
  if (IsThemeBackgroundPartiallyTransparent(theme, 1, 1)) b = TRect{b.Left - 1, b.Top - 1, b.Right - 1, b.Bottom - 1};
  return b;
}

void TuiWinXPLookAndFeelPainter::PaintArrowButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                  TuiArrowDirection Direction, bool DrawFace) const {
  HTHEME theme = detail::Theme(dtkScrollBar);
  if (theme == nullptr) return detail::Standard()->PaintArrowButton(ACanvas, R, State, Direction, DrawFace);
  // The state number carries both the direction and the button state, so one part serves the four
  // arrows. DrawFace matters only to the fallback.
  detail::DrawPart(ACanvas, theme, 1, ThemedArrowState(Direction, State), R);
}

void TuiWinXPLookAndFeelPainter::PaintFilledArrow(TuiCanvas* ACanvas, const TRect& R, TuiArrowDirection Direction,
                                                  TColor Color) const {
  TuiCustomLookAndFeelPainter::PaintFilledArrow(ACanvas, R, Direction, Color);
}

void TuiWinXPLookAndFeelPainter::PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const {
  HTHEME theme = detail::Theme(dtkListView);
  if (theme == nullptr) return detail::Standard()->PaintControlBorder(ACanvas, R);
  HDC dc = ACanvas->GetDeviceContext();
  const Integer saved = SaveDC(dc);
  // Takes the interior out of the clip region, so the part paints just the outer one-pixel ring
  // and the control's content stays intact.
  ExcludeClipRect(dc, R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  detail::DrawPart(ACanvas, theme, 5, 0, R);
  // Without this the interior would stay clipped, and later drawing on the same canvas would not
  // show there. It must come after the part is drawn.
  RestoreDC(dc, saved);
}

void TuiWinXPLookAndFeelPainter::PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {
  HTHEME theme = detail::Theme(dtkToolBar);
  if (theme == nullptr) return detail::Standard()->PaintControlBorderEx(ACanvas, R, Vertical);
  detail::DrawPart(ACanvas, theme, Vertical ? 5 : 6, 1, R);
}

void TuiWinXPLookAndFeelPainter::PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                                                 TuiBorders Borders) const {
  HTHEME theme = detail::Theme(dtkButton);
  if (theme == nullptr) return detail::Standard()->PaintGroupFrame(ACanvas, R, Enabled, Flag, Borders);
  detail::DrawPart(ACanvas, theme, 4, Enabled ? 1 : 2, R);
}

void TuiWinXPLookAndFeelPainter::PaintGroupCaption(TuiCanvas* ACanvas, TControl* Control, const TRect& R,
                                                   TColor Color1, TColor Color2) const {
  // clDefault asks for the parent's own background behind the caption, and only this branch uses
  // Control. Another colour is filled as it is.
  if (Color1 == clDefault)
    PaintParentOnCanvas(Control, ACanvas, R, true);
  else
    ACanvas->FillRectColor(R, Color1);
}

// ---------------------------------------------------------------- expand buttons, check boxes, radio buttons

void TuiWinXPLookAndFeelPainter::PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                       TColor Color) const {
  HTHEME theme = detail::Theme(dtkTreeView);
  if (theme == nullptr) return detail::Standard()->PaintTreeExpandButton(ACanvas, R, Expanded, Color);
  detail::DrawPart(ACanvas, theme, 2, Expanded ? 2 : 1, R);
  // Takes the button out of the clip area after it is drawn, so that painting what lies behind it
  // does not cover it. The order matters: clipping first would suppress the button itself. The
  // clip is still in force on return.
  ACanvas->ClipOutRect(R);
}

void TuiWinXPLookAndFeelPainter::PaintSmallTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                            TColor BorderColor, TColor FillColor) const {
  // The colour arguments have no effect under a theme, so clDefault is passed only to fill the
  // parameter.
  if (detail::Theme(dtkTreeView) != nullptr)
    PaintTreeExpandButton(ACanvas, R, Expanded, clDefault);
  else
    detail::Standard()->PaintSmallTreeExpandButton(ACanvas, R, Expanded, BorderColor, FillColor);
}

void TuiWinXPLookAndFeelPainter::PaintGroupToggleButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                        TuiButtonState State) const {
  HTHEME theme = detail::Theme(dtkExplorerBar);
  if (theme == nullptr) return detail::Standard()->PaintGroupToggleButton(ACanvas, R, Expanded, State);
  detail::DrawPart(ACanvas, theme, Expanded ? 6 : 7, ThemedGroupToggleState(State), R);
}

bool TuiWinXPLookAndFeelPainter::IsPointOnGroupToggleButton(const TRect& R, const TPoint& P) const {
  HTHEME theme = detail::Theme(dtkExplorerBar);
  if (theme == nullptr) return detail::Standard()->IsPointOnGroupToggleButton(R, P);
  HRGN region = nullptr;
  // Asks the theme for the outline of the collapsed part in R, so transparent corners do not count
  // as a hit. R and P must use the same coordinates. If no region can be had, the point counts as
  // outside.
  if (FAILED(GetThemeBackgroundRegion(theme, nullptr, 7, 1, R, region)) || region == nullptr) return false;
  const bool inside = PtInRegion(region, P.X, P.Y) != 0;
  // The region belongs to the caller of GetThemeBackgroundRegion. Leaving this out would leak a
  // GDI object on each hit test.
  DeleteObject(region);
  return inside;
}

void TuiWinXPLookAndFeelPainter::PaintCheckGlyph(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                 bool Checked, TColor Color) const {
  HTHEME theme = detail::Theme(dtkButton);
  if (theme == nullptr) return detail::Standard()->PaintCheckGlyph(ACanvas, R, State, Checked, Color);
  detail::DrawPart(ACanvas, theme, 3, ThemedCheckState(State, Checked), R);
}

void TuiWinXPLookAndFeelPainter::PaintCheckFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  // Draws only without a theme; otherwise PaintCheckGlyph has the theme part supply box and mark
  // together.
  if (detail::Theme(dtkButton) == nullptr) detail::Standard()->PaintCheckFrame(ACanvas, R, State);
}

void TuiWinXPLookAndFeelPainter::PaintRadioButton(TuiCanvas* ACanvas, Integer X, Integer Y, TuiButtonState State,
                                                  bool Checked, bool Highlighted, TColor BackgroundColor,
                                                  bool Emphasized) const {
  HTHEME theme = detail::Theme(dtkButton);
  if (theme == nullptr)
    return detail::Standard()->PaintRadioButton(ACanvas, X, Y, State, Checked, Highlighted, BackgroundColor, Emphasized);
  // X and Y are the top left corner. The size comes from the theme through the metric method, so
  // the part is drawn at the size that layout was told.
  const TSize size = GetRadioButtonExtent();
  detail::DrawPart(ACanvas, theme, 2, ThemedCheckState(State, Checked), TRect{X, Y, X + size.cx, Y + size.cy});
}

// ---------------------------------------------------------------- headers and footers

void TuiWinXPLookAndFeelPainter::PaintHeaderCell(TuiCanvas* ACanvas, const TRect& Bounds,
                                                 const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                 TuiBorders Borders, const TuiHeaderCellState& Cell,
                                                 const String& Text, TFont* Font, TColor TextColor, TColor BkColor,
                                                 const TuiDrawBackgroundEvent& OnDrawBackground) const {
  HTHEME theme = detail::Theme(dtkHeader);
  if (theme == nullptr) {
    detail::Standard()->PaintHeaderCell(ACanvas, Bounds, TextAreaBounds, Neighbors, Borders, Cell, Text, Font,
                                        TextColor, BkColor, OnDrawBackground);
    return;
  }
  const Integer state = ThemedHeaderState(Cell.State);
  const Byte scheme = CurrentOffice11ColorScheme();
  // Part 3 needs three things at once: the last cell, theme state 1, and colour scheme 1 or 2. A
  // last cell with state index 2 maps to state 2 and so keeps part 1.
  const Integer part = Cell.IsLast && state == 1 && (scheme == 1 || scheme == 2) ? 3 : 1;
  detail::DrawPart(ACanvas, theme, part, state, Bounds);
  TRect t = TextAreaBounds;
  // Moves the text by one pixel right and down for a pressed cell. Both edges move, so the
  // rectangle keeps its size and wrapping does not change.
  if (Cell.State == uibsPressed) t = TRect{t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1};
  // The false argument turns prefix handling off, so an ampersand in a header text is shown as a
  // character and does not underline the next one.
  PaintThemedText(ACanvas, theme, part, state, Bounds, t, Cell.AlignHorz, Cell.AlignVert, Cell.MultiLine,
                  Cell.ShowEndEllipsis, false, Text, Font, TextColor, BkColor);
}

void TuiWinXPLookAndFeelPainter::PaintHeaderSection(TuiCanvas* ACanvas, const TRect& Bounds,
                                                    const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                    TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                                                    TuiAlignmentVert AlignVert, bool MultiLine, bool ShowEndEllipsis,
                                                    const String& Text, TFont* Font, TColor TextColor,
                                                    TColor BkColor) const {
  // Tested here although PaintHeaderCell tests it too: the fallback must be the Standard painter's
  // section drawing, and it must be chosen before the fill below.
  if (detail::Theme(dtkHeader) == nullptr) {
    detail::Standard()->PaintHeaderSection(ACanvas, Bounds, TextAreaBounds, Neighbors, Borders, State, AlignHorz, AlignVert,
                                   MultiLine, ShowEndEllipsis, Text, Font, TextColor, BkColor);
    return;
  }
  // Gives a solid base first, so pixels that the header part leaves transparent show the button
  // face colour and not old canvas content.
  ACanvas->FillRectColor(Bounds, clBtnFace);
  PaintHeaderCell(ACanvas, Bounds, TextAreaBounds, Neighbors, Borders,
                  {.State = State,
                   .AlignHorz = AlignHorz,
                   .AlignVert = AlignVert,
                   .MultiLine = MultiLine,
                   .ShowEndEllipsis = ShowEndEllipsis},
                  Text, Font, TextColor, BkColor, nullptr);
}

void TuiWinXPLookAndFeelPainter::PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text,
                                                       TuiNeighbors Neighbors, const TuiPaintParams& Params,
                                                       Integer Arrows, Integer ArrowIndent,
                                                       const TuiDrawBackgroundEvent& OnDrawBackground) const {
  if (detail::Theme(dtkHeader) == nullptr) {
    detail::Standard()->PaintHeaderWithArrows(ACanvas, R, Text, Neighbors, Params, Arrows, ArrowIndent, OnDrawBackground);
    return;
  }
  // Background and text are painted first, so the arrows end up on top. The cell counts as the
  // last one when it has no neighbour on the right.
  PaintHeaderCell(ACanvas, R, R, Neighbors, uiAllBorders,
                  {.AlignHorz = taCenter, .AlignVert = vaCenter, .IsLast = !Neighbors.Contains(bRight)}, Text,
                  Params.Font, Params.TextColor, Params.Color, OnDrawBackground);
  // The arrows: filled triangles pointing outward, their bases ArrowIndent - 1 in from the sides.
  TRect area = R;
  area.Top += GetBorderWidth() + 1;
  --area.Bottom;
  Integer h = area.Height() / 2;
  // An odd height puts the tip exactly midway between the base corners. Example: with Top 0,
  // Bottom 20 and a border width of 1, the area runs from 2 to 19, its height is 17, h goes from 8
  // to 9, half is 4 and cy is 10, so the base spans 6 to 14.
  if (h % 2 == 0) ++h;
  // An area of height 0 still passes, since h was raised to 1; the triangle then shrinks to a
  // single point. Heights of -2 or less leave here.
  if (h <= 0) return;
  const Integer cy = (area.Top + area.Bottom) / 2, half = h / 2;
  // dir is -1 for a tip to the left and 1 for a tip to the right. The brush and pen settings
  // remain on the canvas afterwards.
  auto arrow = [&](Integer baseX, Integer dir) {
    const TPoint pts[3] = {TPoint{baseX, cy - half}, TPoint{baseX, cy + half}, TPoint{baseX + dir * half, cy}};
    ACanvas->GetBrush()->SetStyle(bsSolid);
    ACanvas->GetBrush()->SetColor(clWindowText);
    ACanvas->GetPen()->SetColor(clWindowText);
    ACanvas->Polygon(pts, 3);
  };
  if (Arrows & uihaLeft) arrow(area.Left + ArrowIndent - 1, -1);
  // Mirrors the left arrow. Right is exclusive, so with an area from 0 to 100 and an indent of 10
  // the bases lie at 9 and 90, each 9 pixels from its outermost pixel.
  if (Arrows & uihaRight) arrow(area.Right - ArrowIndent, 1);
}

void TuiWinXPLookAndFeelPainter::PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const {
  HTHEME theme = detail::Theme(dtkHeader);
  if (theme == nullptr) return TuiCustomLookAndFeelPainter::PaintWindowFrame(ACanvas, R);
  detail::DrawPart(ACanvas, theme, 2, 1, R);
}

void TuiWinXPLookAndFeelPainter::PaintFooterCell(TuiCanvas* ACanvas, const TRect& R, TAlignment AlignHorz,
                                                 TuiAlignmentVert AlignVert, bool MultiLine, const String& Text,
                                                 TFont* Font, TColor TextColor, TColor BkColor,
                                                 const TuiDrawBackgroundEvent& OnDrawBackground) const {
  HTHEME theme = detail::Theme(dtkTrackBar);
  if (theme == nullptr) {
    detail::Standard()->PaintFooterCell(ACanvas, R, AlignHorz, AlignVert, MultiLine, Text, Font, TextColor, BkColor,
                                OnDrawBackground);
    return;
  }
  detail::DrawPart(ACanvas, theme, 1, 1, R);
  // The background uses the full R, while the text goes into the narrower cell text rectangle.
  // Ellipsis and prefix handling are both off.
  PaintThemedText(ACanvas, theme, 1, 1, R, GetFooterCellTextRect(R), AlignHorz, AlignVert, MultiLine, false, false,
                  Text, Font, TextColor, BkColor);
}

void TuiWinXPLookAndFeelPainter::PaintFooterEdge(TuiCanvas* ACanvas, const TRect& R) const {
  HTHEME theme = detail::Theme(dtkEdit);
  if (theme == nullptr) return detail::Standard()->PaintFooterEdge(ACanvas, R);
  // BF_RECT draws the edge on four sides. The last argument is null because the inner rectangle
  // left by the edge is not needed.
  DrawThemeEdge(theme, ACanvas->GetDeviceContext(), 0, 0, R, BDR_RAISEDINNER, BF_RECT, nullptr);
}

void TuiWinXPLookAndFeelPainter::PaintRowIndicatorCell(TuiCanvas* ACanvas, const TRect& R, Integer Kind,
                                                       TColor BkColor,
                                                       const TuiDrawBackgroundEvent& OnDrawBackground) const {
  TuiFlatLookAndFeelPainter::Instance()->PaintRowIndicatorCell(ACanvas, R, Kind, BkColor, OnDrawBackground);
}

// ---------------------------------------------------------------- small buttons, tabs, navigator, progress, splitter

void TuiWinXPLookAndFeelPainter::PaintCloseButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  HTHEME theme = detail::Theme(dtkWindow);
  if (theme == nullptr) return detail::Standard()->PaintCloseButton(ACanvas, R, State);
  detail::DrawPart(ACanvas, theme, 19, ThemedCommonState(State), R);
}

void TuiWinXPLookAndFeelPainter::PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                      bool Active) const {
  HTHEME theme = detail::Theme(dtkComboBox);
  if (theme == nullptr) return detail::Standard()->PaintSmallDropButton(ACanvas, R, State, Active);
  detail::DrawPart(ACanvas, theme, 1, ThemedCommonState(State), R);
}

void TuiWinXPLookAndFeelPainter::PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R,
                                                          TuiButtonState State) const {
  HTHEME theme = detail::Theme(dtkToolBar);
  if (theme == nullptr) return detail::Standard()->PaintNavigatorButtonBody(ACanvas, R, State);
  detail::DrawPart(ACanvas, theme, 1, ThemedNavigatorBodyState(State), R);
}

void TuiWinXPLookAndFeelPainter::PaintProgressBand(TuiCanvas* ACanvas, const TRect& Bounds, const TRect& DoneRect,
                                                   const TuiPaintParams& Params, bool Framed) const {
  HTHEME theme = detail::Theme(dtkProgress);
  if (theme == nullptr) return detail::Standard()->PaintProgressBand(ACanvas, Bounds, DoneRect, Params, Framed);
  // The bar goes first and the finished part over it; the other order would hide the progress.
  // Params and Framed matter only to the fallback.
  detail::DrawPart(ACanvas, theme, 1, 0, Bounds);
  detail::DrawPart(ACanvas, theme, 3, 0, DoneRect);
}

void TuiWinXPLookAndFeelPainter::PaintSplitterBorder(TuiCanvas* ACanvas, const TRect& R,
                                                     const TuiPaintParams& Params, bool Horizontal) const {
  HTHEME combo = detail::Theme(dtkComboBox);
  // Both themes are required, although only the combo box one supplies a colour. If either is
  // missing, the whole job goes to the Standard painter.
  if (detail::Theme(dtkListView) == nullptr || combo == nullptr)
    return detail::Standard()->PaintSplitterBorder(ACanvas, R, Params, Horizontal);
  const TColor border = detail::ThemeColor(combo, 1, 1, detail::kBorderColorProp, clBtnShadow);
  TRect r = R;
  if (Horizontal) {
    ACanvas->FillRectColor(TRect{R.Left, R.Top, R.Right, R.Top + 1}, border);
    ACanvas->FillRectColor(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, border);
    // Leaves out the two border lines and reaches one pixel past R at the open ends. For R {0, 0,
    // 100, 6} the lines take rows 0 and 5 and the fill is {-1, 1, 101, 5}. The vertical case does
    // the same with the axes swapped.
    r = TRect{r.Left - 1, r.Top + 1, r.Right + 1, r.Bottom - 1};
  } else {
    ACanvas->FillRectColor(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, border);
    ACanvas->FillRectColor(TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, border);
    r = TRect{r.Left + 1, r.Top - 1, r.Right - 1, r.Bottom + 1};
  }
  // A bitmap takes precedence over the plain colour.
  if (Params.Bitmap != nullptr)
    ACanvas->FillRectWithBitmap(r, Params.Bitmap);
  else
    ACanvas->FillRectColor(r, Params.Color);
}

void TuiWinXPLookAndFeelPainter::PaintTabItem(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                              const String& Text, TuiButtonState State, bool Vertical, TFont* Font,
                                              TColor TextColor, TColor BkColor, bool ShowPrefix) const {
  HTHEME theme = detail::Theme(dtkTab);
  if (theme == nullptr) {
    detail::Standard()->PaintTabItem(ACanvas, R, Borders, Text, State, Vertical, Font, TextColor, BkColor, ShowPrefix);
    return;
  }
  const Integer state = ThemedCommonState(State);
  TRect r = R;
  const TPoint origin{R.Left, R.Top};
  std::unique_ptr<TBitmap> bitmap;
  HDC dc = ACanvas->GetDeviceContext();
  if (Vertical) {
    // A vertical tab is first painted lying down in its own bitmap, at the origin and with width
    // and height exchanged, and then turned. An R of 24 by 80 gives a bitmap of 80 by 24.
    r = TRect{0, 0, R.Height(), R.Width()};
    // At least one pixel each way, so an empty R does not ask for a bitmap without size.
    bitmap = std::make_unique<TBitmap>(std::max<Integer>(r.Right, 1), std::max<Integer>(r.Bottom, 1), pf32bit);
    dc = bitmap->GetCanvas()->GetHandle();
  }
  TRect tab = r;
  // For a side without a border, the tab is laid out 2 pixels beyond r. As r is the clip rectangle
  // of the draw call, the theme's edge on that side is cut off. In the lying bitmap of a vertical
  // tab, left stands for the top and right for the bottom.
  if (Vertical) {
    if (!Borders.Contains(bTop)) tab.Left -= 2;
    if (!Borders.Contains(bBottom)) tab.Right += 2;
  } else {
    if (!Borders.Contains(bLeft)) tab.Left -= 2;
    if (!Borders.Contains(bRight)) tab.Right += 2;
  }
  // The selected look, used for the pressed state, has its bottom edge pushed one row outside the
  // clip. In the other states the clip ends one row early, leaving the last row of R unpainted.
  // tab was copied before this, so shortening r does not shrink it.
  if (State == uibsPressed)
    ++tab.Bottom;
  else
    --r.Bottom;
  DrawThemeBackground(theme, dc, 1, state, tab, &r);
  if (Vertical) {
    ACanvas->TurnBitmap(bitmap.get(), taCounterClockwise90, true);
    // Follows the turned bitmap, so that r again describes the upright tab. For an unpressed tab
    // of 24 by 80, {0, 0, 80, 23} becomes {0, 0, 23, 80}, and the rightmost column of R is not
    // copied.
    r = TRect{r.Left, r.Top, r.Bottom, r.Right};
    tab = TRect{tab.Left, tab.Top, tab.Bottom, tab.Right};
    ACanvas->CopyArea(TRect{origin.X, origin.Y, origin.X + r.Width(), origin.Y + r.Height()}, bitmap->GetCanvas(), r);
    bitmap.reset();
    // Shifts both rectangles from bitmap to canvas coordinates. The text below is drawn straight
    // on ACanvas, after the turn, so it is not rotated with the tab.
    r = TRect{r.Left + origin.X, r.Top + origin.Y, r.Right + origin.X, r.Bottom + origin.Y};
    tab = TRect{tab.Left + origin.X, tab.Top + origin.Y, tab.Right + origin.X, tab.Bottom + origin.Y};
  }
  // Changes only where the text is centred, since the tab is already drawn. For a horizontal tab
  // 20 high, the extra row added above and the 2 removed here leave 19 rows, against 20 in the
  // other states.
  if (State == uibsPressed) {
    if (Vertical)
      tab.Right -= 2;
    else
      tab.Bottom -= 2;
  }
  PaintThemedText(ACanvas, theme, 1, state, r, tab, taCenter, vaCenter, false, false, ShowPrefix, Text, Font,
                  TextColor, BkColor);
}

void TuiWinXPLookAndFeelPainter::PaintTabItemBorder(TuiCanvas* ACanvas, const TRect& R, TuiBorder Side,
                                                    TuiBorders Borders, bool Vertical) const {
  // Draws nothing under a theme, because PaintTabItem already decides which edges of a tab are
  // visible.
  if (detail::Theme(dtkTab) == nullptr) detail::Standard()->PaintTabItemBorder(ACanvas, R, Side, Borders, Vertical);
}

void TuiWinXPLookAndFeelPainter::PaintTabStripBase(TuiCanvas* ACanvas, const TRect& R, TuiBorders Borders,
                                                   bool Vertical) const {
  HTHEME theme = detail::Theme(dtkTab);
  if (theme == nullptr) return detail::Standard()->PaintTabStripBase(ACanvas, R, Borders, Vertical);
  // Preset to R so that a failed query means margins of zero and the corrections below come to
  // nothing.
  TRect c = R;
  detail::ContentRect(theme, ACanvas->GetDeviceContext(), 9, 0, R, c);
  TRect f = R;
  if (Vertical) {
    f.Right += 10;
    f.Bottom += (R.Bottom - c.Bottom) - (c.Top - R.Top);
  } else {
    // Pushes the bottom edge 10 pixels down, outside the clip, so only the side next to the tabs
    // and the two ends show.
    f.Bottom += 10;
    // Makes both ends look equally wide. With a left margin of 2 and a right margin of 4, the
    // frame grows by 2, the clip hides that much, and 2 pixels of margin remain on the right.
    f.Right += (R.Right - c.Right) - (c.Left - R.Left);
  }
  detail::DrawPart(ACanvas, theme, 9, 0, f, &R);
}

// ---------------------------------------------------------------- scroll bar and size grip

void TuiWinXPLookAndFeelPainter::PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R,
                                                       Integer Part, TuiButtonState State) const {
  // An element without area is skipped before the theme lookup, so the fallback does not see it
  // either.
  if (R.Width() <= 0 || R.Height() <= 0) return;
  HTHEME theme = detail::Theme(dtkScrollBar);
  if (theme == nullptr) return detail::Standard()->PaintScrollBarElement(ACanvas, Horizontal, R, Part, State);
  switch (Part) {
    case uisbpLineUp:
    case uisbpLineDown: {
      const bool back = Part == uisbpLineUp;
      const TuiArrowDirection dir = Horizontal ? (back ? adLeft : adRight) : (back ? adUp : adDown);
      // Goes through the arrow method, which picks the state from direction and button state. It
      // looks up the same theme kind as this method.
      PaintArrowButton(ACanvas, R, State, dir, true);
      break;
    }
    case uisbpThumb:
      detail::DrawPart(ACanvas, theme, Horizontal ? 2 : 3, ThemedCommonState(State), R);
      // The second part is laid over the thumb body, so it has to come second. It is drawn with
      // state 0 whatever the button state is.
      detail::DrawPart(ACanvas, theme, Horizontal ? 8 : 9, 0, R);
      break;
    case uisbpPageUp:
    case uisbpPageDown:
      // Each orientation has two neighbouring parts: 4 and 5 when horizontal, 6 and 7 when
      // vertical, with the page-down side taking the higher number.
      detail::DrawPart(ACanvas, theme, (Horizontal ? 4 : 6) + (Part == uisbpPageDown ? 1 : 0),
                       ThemedCommonState(State), R);
      break;
    default: break;
  }
}

void TuiWinXPLookAndFeelPainter::PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R,
                                                    TColor BackgroundColor) const {
  // Filled on both paths before the grip is drawn, so the area around the grip has the requested
  // colour.
  ACanvas->FillRectColor(R, BackgroundColor);
  HTHEME theme = detail::Theme(dtkScrollBar);
  if (theme != nullptr) {
    detail::DrawPart(ACanvas, theme, 10, 1, R);
    return;
  }
  // DrawFrameControl takes a pointer to a modifiable RECT, so the constant TRect is copied first.
  RECT rc{R.Left, R.Top, R.Right, R.Bottom};
  DrawFrameControl(ACanvas->GetDeviceContext(), &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

// ---------------------------------------------------------------- track bar

void TuiWinXPLookAndFeelPainter::AdjustTrackBarThumbRect(TuiCanvas* ACanvas, TRect& R, bool Horizontal,
                                                         Integer Kind) const {
  HTHEME theme = detail::Theme(dtkTrackBar);
  if (theme == nullptr) return detail::Standard()->AdjustTrackBarThumbRect(ACanvas, R, Horizontal, Kind);
  TSize s{};
  // On failure R stays as the caller passed it. State 1 is used for measuring, so the thumb does
  // not change size between button states.
  if (FAILED(GetThemePartSize(theme, ACanvas->GetDeviceContext(), ThemedTrackBarThumbPart(Kind, Horizontal), 1, R, 2,
                              s)))
    return;
  // Centres the theme's size in the old rectangle. R {0, 0, 20, 30} with a size of 11 by 21 gives
  // offsets 4 and 4, so R becomes {4, 4, 15, 25}. A thumb larger than R sticks out on both sides.
  const Integer left = R.Left + (R.Width() - s.cx) / 2, top = R.Top + (R.Height() - s.cy) / 2;
  R = TRect{left, top, left + s.cx, top + s.cy};
}

void TuiWinXPLookAndFeelPainter::PaintTrackBarTrack(TuiCanvas* ACanvas, const TRect& R, Integer Unused1,
                                                    Integer Unused2, Integer Unused3, bool Horizontal,
                                                    TColor Color) const {
  HTHEME theme = detail::Theme(dtkTrackBar);
  if (theme == nullptr)
    return detail::Standard()->PaintTrackBarTrack(ACanvas, R, Unused1, Unused2, Unused3, Horizontal, Color);
  detail::DrawPart(ACanvas, theme, Horizontal ? 1 : 2, 1, R);
}

void TuiWinXPLookAndFeelPainter::PaintTrackBarThumb(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                    bool Horizontal, Integer Kind, TColor Color) const {
  HTHEME theme = detail::Theme(dtkTrackBar);
  if (theme == nullptr) return detail::Standard()->PaintTrackBarThumb(ACanvas, R, State, Horizontal, Kind, Color);
  detail::DrawPart(ACanvas, theme, ThemedTrackBarThumbPart(Kind, Horizontal), ThemedTrackBarThumbState(State), R);
}

// ---------------------------------------------------------------- start-up

void InitializeThemedPainterUnit() { SetNativeLookAndFeelPainter(TuiWinXPLookAndFeelPainter::Instance()); }

namespace detail {
namespace {
// Constructing an object of this type performs the registration. There is no destructor, so
// nothing is withdrawn at exit.
struct ThemedPainterUnitLifetime {
  ThemedPainterUnitLifetime() { InitializeThemedPainterUnit(); }
};
// Its constructor runs during static initialisation, so no explicit call is needed. A later call
// to InitializeThemedPainterUnit passes the same instance again.
ThemedPainterUnitLifetime gLifetime;
}  // namespace
}  // namespace detail
