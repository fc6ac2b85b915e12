/*
 * Paints controls in the Office 2003 style by turning palette entries into colours and feeding
 * them to flat drawing code. Palette colours are read through Entry or Palette, which take the
 * unit's reference on the shared palette before the lookup; code that calls the palette library
 * directly calls HoldPalette itself. The colour getters serve both the methods here and the
 * inherited ones, which reach them by virtual calls. Scroll bars, group boxes and navigator bodies
 * go to another painter when one is available, else to inherited code. A static object at the end
 * registers the single instance during program start-up.
 */
#include "uiOffice11Painter.h"

#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiDrawing.h"
#include "uiLookAndFeel.h"

namespace detail {
namespace {

bool gPaletteHeld = false;

// The painter holds one reference on the palette from its first use on, so
// its colours are real even when nobody else has loaded them.
void HoldPalette() {
  if (gPaletteHeld) return;
  // Set before the call, so a nested HoldPalette returns at once and the count goes up only once.
  // Nothing here clears the flag or gives the reference back.
  gPaletteHeld = true;
  AcquireOffice11Palette();
}

// Looks the colour up at the time of the call. Nothing is cached here, so the getters built on it
// follow a palette that has been recalculated.
TColor Entry(Integer Index) {
  HoldPalette();
  return Office11Color(Index);
}

const TOffice11Palette& Palette() {
  HoldPalette();
  return Office11Palette();
}

// The themed painter when the theme of Kind can draw, else nullptr.
const TuiCustomLookAndFeelPainter* ThemedPainterFor(TgxThemeKind Kind) {
  // A null result leaves the fallback to the caller. Callers also compare the result with this,
  // since a painter that forwarded to itself would recurse without end.
  const TuiCustomLookAndFeelPainter* native = GetNativeLookAndFeelPainter();
  return native != nullptr && IsThemeKindUsable(Kind) ? native : nullptr;
}

void Pixel(TuiCanvas* ACanvas, Integer X, Integer Y, TColor Color) { ACanvas->SetPixel(X, Y, Color); }

// Bottom is exclusive: Top 3 and Bottom 17 colour rows 3 to 16. An empty or reversed range draws
// nothing, which PaintHeaderCellFrame needs for cells of six rows or fewer, where Top + 3 reaches
// Bottom - 3.
void VLine(TuiCanvas* ACanvas, Integer X, Integer Top, Integer Bottom, TColor Color) {
  if (Bottom > Top) ACanvas->FillRectColor(TRect{X, Top, X + 1, Bottom}, Color);
}

void FillGradient(TuiCanvas* ACanvas, const TRect& R, TColor Color1, TColor Color2, bool Horizontal) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  PaintGradientRect(ACanvas->GetDeviceContext(), R, Color1, Color2, Horizontal);
}

}  // namespace
}  // namespace detail

const TuiOffice11LookAndFeelPainter* TuiOffice11LookAndFeelPainter::Instance() {
  // Built on the first call, so whichever start-up code asks first gets a finished object. The
  // static keeps ownership; callers must not delete the pointer.
  static const TuiOffice11LookAndFeelPainter instance;
  return &instance;
}

// ---------------------------------------------------------------- scheme colours

TColor TuiOffice11LookAndFeelPainter::GetSchemeColorA() const { return detail::Entry(1); }
TColor TuiOffice11LookAndFeelPainter::GetSchemeColorB() const { return detail::Entry(14); }
TColor TuiOffice11LookAndFeelPainter::GetSchemeColorC() const { return detail::Entry(15); }
// An equal blend of entries 0 and 1. PaintTextContent uses it as the plain header colour and the
// start of the shading that ends in GetSchemeColorA.
TColor TuiOffice11LookAndFeelPainter::GetSchemeMiddleColor() const {
  return MixColors(detail::Entry(0), detail::Entry(1), 50);
}

// From here on, roles asked for by the base painters are mapped to palette entries. Some share
// one: GetFaceColorA, GetFrameFillColor and GetFaceColorM all give entry 2.
TColor TuiOffice11LookAndFeelPainter::GetShadowColorA() const { return detail::Entry(16); }
TColor TuiOffice11LookAndFeelPainter::GetLightColorA() const { return detail::Palette().SchemeLightColor; }
TColor TuiOffice11LookAndFeelPainter::GetFaceColorA() const { return detail::Entry(2); }
TColor TuiOffice11LookAndFeelPainter::GetShadowColorC() const { return detail::Palette().HalfBlendColors[0]; }
TColor TuiOffice11LookAndFeelPainter::GetFaceColorC() const { return detail::Entry(0); }
TColor TuiOffice11LookAndFeelPainter::GetFaceColorD() const { return detail::Entry(32); }
TColor TuiOffice11LookAndFeelPainter::GetFrameFillColor() const { return detail::Entry(2); }
TColor TuiOffice11LookAndFeelPainter::GetSelectionColorA() const { return detail::Entry(33); }
TColor TuiOffice11LookAndFeelPainter::GetGreyColorA() const { return detail::Entry(35); }
TColor TuiOffice11LookAndFeelPainter::GetFaceColorH() const { return detail::Entry(34); }
TColor TuiOffice11LookAndFeelPainter::GetFaceColorK() const { return detail::Entry(3); }
TColor TuiOffice11LookAndFeelPainter::GetFaceColorM() const { return detail::Entry(2); }
TColor TuiOffice11LookAndFeelPainter::GetSplitterHighlightColor() const { return detail::Entry(15); }
TColor TuiOffice11LookAndFeelPainter::GetSplitterLineColor(bool Highlighted) const {
  return detail::Entry(Highlighted ? 21 : 14);
}
// Only the normal state keeps the scheme's dark line; every other state, disabled included, takes
// the hot frame's entry.
TColor TuiOffice11LookAndFeelPainter::GetStateFrameColor(TuiButtonState State) const {
  return State == uibsNormal ? GetSchemeColorB() : detail::Entry(21);
}
TColor TuiOffice11LookAndFeelPainter::GetHotFrameColor() const { return detail::Entry(21); }

// Normal and default share entry 2, and disabled leaves the palette for the system button face.
// GetCheckColor and the radio images in uiPainterImages.cpp read these values too, so a change
// here shows there.
TColor TuiOffice11LookAndFeelPainter::GetButtonFaceColor(TuiButtonState State) const {
  switch (State) {
    case uibsHot: return detail::Entry(22);
    case uibsPressed: return detail::Entry(24);
    case uibsDisabled: return clBtnFace;
    default: return detail::Entry(2);
  }
}

TColor TuiOffice11LookAndFeelPainter::GetButtonGlyphColor(TuiButtonState State, TColor Default) const {
  // IsOffice11SchemeThemed does not pass through Entry, so the palette is held explicitly before
  // the scheme is queried.
  detail::HoldPalette();
  // The system highlight text is used only for a pressed glyph on an unthemed scheme. On a themed
  // one, pressed falls through to entry 30 like normal and hot.
  if (State == uibsPressed && !IsOffice11SchemeThemed()) return clHighlightText;
  return detail::Entry(State == uibsDisabled ? 31 : 30);
}

TColor TuiOffice11LookAndFeelPainter::GetCheckColor(TuiButtonState State) const {
  // These states reuse the button face, so check boxes and buttons react alike. The rest go
  // straight to TuiCustomLookAndFeelPainter, past any UltraFlat override.
  if (State == uibsHot || State == uibsPressed || State == uibsDisabled) return GetButtonFaceColor(State);
  return TuiCustomLookAndFeelPainter::GetCheckColor(State);
}

// ---------------------------------------------------------------- text and headers

void TuiOffice11LookAndFeelPainter::PaintTextContent(TuiCanvas* ACanvas, const TRect& R, const TRect& TextRect,
                                                     TuiButtonState State, TAlignment AlignHorz,
                                                     TuiAlignmentVert AlignVert, bool MultiLine,
                                                     bool ShowEndEllipsis, const String& Text, TFont* Font,
                                                     TColor TextColor, TColor BkColor,
                                                     const TuiDrawBackgroundEvent& OnDrawBackground, bool Flag) const {
  // The caller's event has the first say: returning true means it has painted the background, and
  // the fill below is skipped.
  if (!OnDrawBackground || !OnDrawBackground(ACanvas, R)) {
    // A hot cell gets the same colour at both ends, so its gradient comes out flat.
    const bool hot = State == uibsHot;
    const TColor c1 = hot ? detail::Entry(0) : GetSchemeMiddleColor();
    const TColor c2 = hot ? detail::Entry(0) : GetSchemeColorA();
    if (Flag) {
      ACanvas->FillRectColor(R, c1);
    } else {
      // The bottom four rows shade into the darker colour; they overlap the
      // plain part by one row.
      ACanvas->FillRectColor(TRect{R.Left, R.Top, R.Right, R.Bottom - 3}, c1);
      // With Top 0 and Bottom 20 the plain fill covers rows 0 to 16 and the gradient rows 16 to
      // 19. The gradient starts at c1, so the shared row shows no seam. The std::max keeps the
      // start inside cells of fewer than four rows.
      detail::FillGradient(ACanvas, TRect{R.Left, std::max(R.Top, R.Bottom - 4), R.Right, R.Bottom}, c1, c2, false);
    }
  }
  // clNone and the empty event are passed so that the base is given no background to lay over the
  // one just painted.
  TuiCustomLookAndFeelPainter::PaintTextContent(ACanvas, R, TextRect, State, AlignHorz, AlignVert, MultiLine,
                                                ShowEndEllipsis, Text, Font, TextColor, clNone, {}, Flag);
  // The hot marker comes after the base call, so the text step cannot cover it. It is two rows
  // high and starts one pixel left of R.
  if (State == uibsHot)
    detail::FillGradient(ACanvas, TRect{R.Left - 1, R.Bottom - 2, R.Right, R.Bottom}, detail::Entry(22),
                         detail::Entry(23), false);
}

void TuiOffice11LookAndFeelPainter::PaintHeaderCell(TuiCanvas* ACanvas, const TRect& Bounds,
                                                    const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                    TuiBorders Borders, const TuiHeaderCellState& Cell,
                                                    const String& Text, TFont* Font, TColor TextColor,
                                                    TColor BkColor,
                                                    const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // Header backgrounds are always the scheme's gradient.
  TuiCustomLookAndFeelPainter::PaintHeaderCell(ACanvas, Bounds, TextAreaBounds, Neighbors, Borders, Cell, Text, Font,
                                               TextColor, BkColor, {});
}

// Draws each requested side. Between two cells, the left one's dark right side and the right one's
// light left side form an engraved separator. In a cell of 20 rows with a neighbour, rows 1 and 2
// take m, rows 3 to 16 the line, row 17 quarter and row 18 a, so the line's ends fade into the
// gradient's tones. The side code stays clear of row 19, which keeps the bottom line unbroken.
void TuiOffice11LookAndFeelPainter::PaintHeaderCellFrame(TuiCanvas* ACanvas, const TRect& R, TuiNeighbors Neighbors,
                                                         TuiBorders Borders) const {
  const TColor m = GetSchemeMiddleColor(), a = GetSchemeColorA(), dark = GetSchemeColorB();
  const TColor quarter = MixColors(m, a, 25);
  if (Borders.Contains(bTop)) ACanvas->FillRectColor(TRect{R.Left, R.Top, R.Right, R.Top + 1}, m);
  if (Borders.Contains(bBottom)) ACanvas->FillRectColor(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, dark);
  if (Borders.Contains(bLeft)) {
    const Integer x = R.Left;
    detail::Pixel(ACanvas, x, R.Top + 1, m);
    if (Neighbors.Contains(bLeft)) {
      detail::Pixel(ACanvas, x, R.Top + 2, m);
      detail::Pixel(ACanvas, x, R.Bottom - 3, quarter);
      detail::Pixel(ACanvas, x, R.Bottom - 2, a);
      detail::VLine(ACanvas, x, R.Top + 3, R.Bottom - 3, GetSchemeColorC());
    } else {
      // An outer left side is longer: in 20 rows the light line runs from row 2 to row 17, with
      // tinted pixels at rows 1 and 18.
      detail::Pixel(ACanvas, x, R.Bottom - 2, a);
      detail::VLine(ACanvas, x, R.Top + 2, R.Bottom - 2, GetSchemeColorC());
    }
  }
  if (Borders.Contains(bRight)) {
    const Integer x = R.Right - 1;
    if (Neighbors.Contains(bRight)) {
      detail::Pixel(ACanvas, x, R.Top + 1, m);
      detail::Pixel(ACanvas, x, R.Top + 2, m);
      detail::Pixel(ACanvas, x, R.Bottom - 3, quarter);
      detail::Pixel(ACanvas, x, R.Bottom - 2, a);
      detail::VLine(ACanvas, x, R.Top + 3, R.Bottom - 3, dark);
    } else {
      // The outer right side softens its ends with blends, at rows 0 and 18 of 20. The upper one
      // replaces the last pixel of the top line.
      detail::Pixel(ACanvas, x, R.Top, MixColors(m, dark, 50));
      detail::Pixel(ACanvas, x, R.Bottom - 2, MixColors(a, dark, 50));
      // From the row under the corner on: the content rect leaves this column alone.
      detail::VLine(ACanvas, x, R.Top + 1, R.Bottom - 2, dark);
    }
  }
}

void TuiOffice11LookAndFeelPainter::PaintHeaderSection(TuiCanvas* ACanvas, const TRect& Bounds,
                                                       const TRect& TextAreaBounds, TuiNeighbors Neighbors,
                                                       TuiBorders Borders, TuiButtonState State, TAlignment AlignHorz,
                                                       TuiAlignmentVert AlignVert, bool MultiLine,
                                                       bool ShowEndEllipsis, const String& Text, TFont* Font,
                                                       TColor TextColor, TColor BkColor) const {
  PaintHeaderCell(ACanvas, Bounds, TextAreaBounds, Neighbors, Borders,
                  {.State = State,
                   .AlignHorz = AlignHorz,
                   .AlignVert = AlignVert,
                   .MultiLine = MultiLine,
                   .ShowEndEllipsis = ShowEndEllipsis},
                  Text, Font, TextColor, BkColor, {});
  // The pressed look is laid over the finished cell, so it has to come last.
  if (State == uibsPressed) PaintHeaderCellPressed(ACanvas, Bounds);
}

void TuiOffice11LookAndFeelPainter::PaintHeaderWithArrows(TuiCanvas* ACanvas, const TRect& R, const String& Text,
                                                          TuiNeighbors Neighbors, const TuiPaintParams& Params,
                                                          Integer Arrows, Integer ArrowIndent,
                                                          const TuiDrawBackgroundEvent& OnDrawBackground) const {
  // Background and text leave the outermost pixel on each side alone, while the arrows are laid
  // out in the full R.
  const TRect r{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  if (!OnDrawBackground || !OnDrawBackground(ACanvas, r)) {
    if (Params.Bitmap != nullptr && !Params.Bitmap->GetEmpty())
      ACanvas->FillRectWithBitmap(r, Params.Bitmap);
    else
      ACanvas->FillRectColor(r, Params.Color);
  }
  if (!Text.empty()) {
    // A clear brush stops the text output from filling behind the letters; the solid style is put
    // back for later drawing.
    ACanvas->GetBrush()->SetStyle(bsClear);
    if (Params.Font != nullptr) ACanvas->SetFont(Params.Font);
    // Set after SetFont, because the colour goes on the canvas's font and a later font change
    // would replace it.
    if (Params.TextColor != clDefault && Params.TextColor != clNone) ACanvas->GetFont()->SetColor(Params.TextColor);
    ACanvas->DrawTextState(Text, r, ctfSingleLine | ctfHorzCenter | ctfVertCenter, true);
    ACanvas->GetBrush()->SetStyle(bsSolid);
  }
  PaintHeaderArrows(ACanvas, R, Arrows, ArrowIndent);
}

void TuiOffice11LookAndFeelPainter::PaintSortArrow(TuiCanvas* ACanvas, const TRect& R, bool Ascending) const {
  PaintEtchedSortArrow(ACanvas, R, Ascending, GetSortArrowExtent(), GetSchemeColorC(), GetSchemeColorB());
}

// ---------------------------------------------------------------- borders and buttons

void TuiOffice11LookAndFeelPainter::PaintControlBorder(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, detail::Entry(18));
}

void TuiOffice11LookAndFeelPainter::PaintControlBorderCopy(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, GetGreyColorA());
}

// Draws an engraved line. A band of {10, 0, 12, 20} shrinks to {10, 0, 11, 19} for the dark part;
// the light part is the same shape moved one pixel right and down, {11, 1, 12, 20}, so the pair
// still fits the band.
void TuiOffice11LookAndFeelPainter::PaintControlBorderEx(TuiCanvas* ACanvas, const TRect& R, bool Vertical) const {
  TRect band = GetCenteredBand(R, 2, Vertical);
  --band.Right;
  --band.Bottom;
  ACanvas->FillRectColor(band, detail::Entry(14));
  ACanvas->FillRectColor(TRect{band.Left + 1, band.Top + 1, band.Right + 1, band.Bottom + 1}, detail::Entry(15));
}

// Hot and pressed fall into the last case and match GetHotFrameColor. A default button keeps the
// UltraFlat frame.
void TuiOffice11LookAndFeelPainter::PaintButtonFrame(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State) const {
  switch (State) {
    case uibsDefault: TuiUltraFlatLookAndFeelPainter::PaintButtonFrame(ACanvas, R, State); return;
    case uibsNormal: ACanvas->FrameRect(R, clBtnText); return;
    case uibsDisabled: ACanvas->FrameRect(R, detail::Entry(31)); return;
    default: ACanvas->FrameRect(R, detail::Entry(21)); return;
  }
}

void TuiOffice11LookAndFeelPainter::PaintSmallDropButton(TuiCanvas* ACanvas, const TRect& R, TuiButtonState State,
                                                         bool Flag) const {
  // The flat button with this look's colours, reached through the getters.
  TuiUltraFlatLookAndFeelPainter::PaintSmallDropButton(ACanvas, R, State, Flag);
}

void TuiOffice11LookAndFeelPainter::PaintTreeExpandButton(TuiCanvas* ACanvas, const TRect& R, bool Expanded,
                                                          TColor Color) const {
  // Color matters only when the palette has no usable bitmap and the flat button is drawn instead.
  const TOffice11Palette& palette = detail::Palette();
  TBitmap* source = Expanded ? palette.ExpandMinusBitmap.get() : palette.ExpandPlusBitmap.get();
  if (source == nullptr || source->GetEmpty()) {
    TuiUltraFlatLookAndFeelPainter::PaintTreeExpandButton(ACanvas, R, Expanded, Color);
    return;
  }
  // The shared bitmap stays as it is; its corners are blended in a copy.
  const Integer w = source->GetWidth(), h = source->GetHeight();
  TBitmap glyph(w, h, pf24bit);
  glyph.GetCanvas()->Draw(0, 0, source);
  TCanvas* canvas = ACanvas->GetCanvas();
  // The background at the corners is read before the glyph is drawn, since the glyph would cover
  // it. Blending it into the corner pixels softens the button's outline against whatever lies
  // behind.
  const TColor topLeft = canvas->GetPixels(R.Left, R.Top);
  const TColor bottomRight = canvas->GetPixels(R.Right - 1, R.Bottom - 1);
  const TColor light = MixColors(static_cast<TColor>(0xBFAE9E), topLeft, 25);
  const TColor dark = MixColors(static_cast<TColor>(0x5F462E), bottomRight, 25);
  TCanvas* g = glyph.GetCanvas();
  g->SetPixels(0, 0, light);
  // Index 10 is the last row and column of an 11-pixel glyph, the extent GetTreeExpandButtonExtent
  // reports. Smaller bitmaps skip these three pixels.
  if (w >= 11 && h >= 11) {
    g->SetPixels(10, 10, dark);
    g->SetPixels(0, 10, dark);
    g->SetPixels(10, 0, dark);
  }
  canvas->Draw(R.Left, R.Top, &glyph);
}

void TuiOffice11LookAndFeelPainter::PaintNavigatorButtonFace(TuiCanvas* ACanvas, const TRect& R,
                                                             const TRect& ArrowRect, bool IsNext,
                                                             TuiButtonState State) const {
  // The face reacts only to hot and pressed; a disabled button keeps entry 2 and shows its state
  // through the glyph colour.
  const Integer entry = State == uibsHot ? 22 : State == uibsPressed ? 24 : 2;
  ACanvas->FillRectColor(R, detail::Entry(entry));
  // One side stays open: the left of a next button, the right of the other kind.
  const TuiBorders sides = IsNext ? TuiBorders{bTop, bRight, bBottom} : TuiBorders{bLeft, bTop, bBottom};
  ACanvas->FrameRect(R, detail::Entry(35), 1, sides);
  PaintNavigatorArrow(ACanvas, ArrowRect, IsNext, GetButtonGlyphColor(State, clDefault));
}

void TuiOffice11LookAndFeelPainter::PaintNavigatorButtonBody(TuiCanvas* ACanvas, const TRect& R,
                                                             TuiButtonState State) const {
  // Only the presence of a native painter is asked for; no theme kind is tested, unlike in
  // ThemedPainterFor.
  const TuiCustomLookAndFeelPainter* themed = GetNativeLookAndFeelPainter();
  if (themed != nullptr && themed != this)
    themed->PaintNavigatorButtonBody(ACanvas, R, State);
  else
    TuiUltraFlatLookAndFeelPainter::PaintNavigatorButtonBody(ACanvas, R, State);
}

// ---------------------------------------------------------------- scroll bar, size grip, windows

void TuiOffice11LookAndFeelPainter::PaintScrollBarElement(TuiCanvas* ACanvas, bool Horizontal, const TRect& R,
                                                          Integer Part, TuiButtonState State) const {
  const TuiCustomLookAndFeelPainter* painter = detail::ThemedPainterFor(dtkScrollBar);
  // Falls back in steps: the themed painter, the lfStandard painter, then the inherited code when
  // neither exists or the choice is this painter itself.
  if (painter == nullptr) painter = GetLookAndFeelKindPainter(lfStandard);
  if (painter != nullptr && painter != this)
    painter->PaintScrollBarElement(ACanvas, Horizontal, R, Part, State);
  else
    TuiUltraFlatLookAndFeelPainter::PaintScrollBarElement(ACanvas, Horizontal, R, Part, State);
}

void TuiOffice11LookAndFeelPainter::PaintSizeGripGlyph(TuiCanvas* ACanvas, const TRect& R,
                                                       TColor BackgroundColor) const {
  ACanvas->FillRectColor(R, BackgroundColor);
  detail::HoldPalette();
  PaintOffice11SizeGrip(ACanvas->GetDeviceContext(), R);
}

void TuiOffice11LookAndFeelPainter::PaintWindowFrame(TuiCanvas* ACanvas, TRect& R) const {
  ACanvas->FillRectColor(R, GetFrameFillColor());
}

// ---------------------------------------------------------------- group boxes

void TuiOffice11LookAndFeelPainter::PaintGroupFrame(TuiCanvas* ACanvas, const TRect& R, bool Enabled, bool Flag,
                                                    TuiBorders Borders) const {
  // The same button theme test as in GetGroupCaptionColor, so that frame and caption colour come
  // from matching painters.
  const TuiCustomLookAndFeelPainter* themed = detail::ThemedPainterFor(dtkButton);
  if (themed != nullptr && themed != this)
    themed->PaintGroupFrame(ACanvas, R, Enabled, Flag, Borders);
  else
    TuiUltraFlatLookAndFeelPainter::PaintGroupFrame(ACanvas, R, Enabled, Flag, Borders);
}

TColor TuiOffice11LookAndFeelPainter::GetGroupCaptionColor(bool Enabled, TColor Default) const {
  const TuiCustomLookAndFeelPainter* themed = detail::ThemedPainterFor(dtkButton);
  if (themed != nullptr && themed != this) return themed->GetGroupCaptionColor(Enabled, Default);
  return TuiCustomLookAndFeelPainter::GetGroupCaptionColor(Enabled, Default);
}

void TuiOffice11LookAndFeelPainter::PaintGroupCaption(TuiCanvas* ACanvas, TControl* Control, const TRect& R,
                                                      TColor Color1, TColor Color2) const {
  // clDefault for Color1 means a see-through caption: the parent is painted into R, and without a
  // control nothing is drawn. Otherwise a real Color2 makes a gradient, and clDefault or clNone a
  // flat fill.
  if (Color1 == clDefault) {
    if (Control != nullptr) PaintParentOnCanvas(Control, ACanvas, R, false);
  } else if (Color2 != clDefault && Color2 != clNone) {
    detail::FillGradient(ACanvas, R, Color1, Color2, false);
  } else {
    ACanvas->FillRectColor(R, Color1);
  }
}

// ---------------------------------------------------------------- track bars and pages

void TuiOffice11LookAndFeelPainter::PaintTrackBarTrackBorder(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, clBtnText);
}

void TuiOffice11LookAndFeelPainter::PaintTrackBarThumbBorder(TuiCanvas* ACanvas, const TPointArray& Outline1,
                                                             const TPointArray& Outline2,
                                                             const TPointArray& Outline3) const {
  // Only the first and third outlines are stroked. Empty ones are skipped, so Polyline is not
  // given zero points.
  ACanvas->GetPen()->SetColor(clBtnText);
  for (const TPointArray* outline : {&Outline1, &Outline3})
    if (!outline->empty()) ACanvas->Polyline(outline->data(), static_cast<Integer>(outline->size()));
}

void TuiOffice11LookAndFeelPainter::PaintTrackBarRectThumbBorder(TuiCanvas* ACanvas, const TRect& R) const {
  ACanvas->FrameRect(R, clBtnText);
}

void TuiOffice11LookAndFeelPainter::PaintPageArea(TuiCanvas* ACanvas, const TRect& R) const {
  detail::FillGradient(ACanvas, R, detail::Entry(0), detail::Entry(1), false);
}

// ---------------------------------------------------------------- unit start-up

void InitializeOffice11PainterUnit() {
  // Takes the palette at once, while the static object below leaves that to the first lookup. On a
  // repeated call HoldPalette returns early and the same instance is registered again.
  detail::HoldPalette();
  SetLookAndFeelKindPainter(lfOffice11, TuiOffice11LookAndFeelPainter::Instance());
}

namespace detail {
namespace {
// Installing the painter needs nothing else; the palette is taken on first use.
struct Office11PainterStartUp {
  Office11PainterStartUp() { SetLookAndFeelKindPainter(lfOffice11, TuiOffice11LookAndFeelPainter::Instance()); }
} gOffice11PainterStartUp;
}  // namespace
}  // namespace detail
