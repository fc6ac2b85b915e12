/*
 * Measures and paints toolbars, floating captions, status bars, dock sites and drop-down menus
 * with plain GDI calls. The Calc and Get methods give rectangles, margins and sizes, and the
 * drawing methods use the same metrics, so a change to one metric moves layout and picture
 * together. Callers supply the device context and most brushes; brushes and pens created here are
 * deleted before the method returns. Some methods leave a clip exclusion behind on the context,
 * which protects what they drew from later fills. The one field read here is FBarManager, used to
 * find a brush.
 */
#include "gxBarPainter.h"

#include <algorithm>
#include <cmath>

#include "gxBarCommon.h"
#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarToolkit.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "uiGeometry.h"
#include "uiPainters.h"

namespace {

// FillRect leaves out the right and bottom edges, so rectangles that share an edge meet without
// overlapping. The brush remains the caller's.
void FillWith(HDC DC, const TRect& R, HBRUSH Brush) { FillRect(DC, AsRECT(&R), Brush); }

void SolidFill(HDC DC, const TRect& R, TColor Color) {
  // ColorToRGB comes first because a TColor may name a system colour, which CreateSolidBrush
  // doesn't understand.
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color));
  FillWith(DC, R, brush);
  DeleteObject(brush);
}

// R is taken by value because DrawEdge wants a writable RECT; the caller's rectangle stays as it
// was.
void Edge(HDC DC, TRect R, UINT EdgeKind, UINT Flags) { DrawEdge(DC, AsRECT(&R), EdgeKind, Flags); }

void Triangle(HDC DC, POINT A, POINT B, POINT C, TColor Color) {
  const POINT points[3] = {A, B, C};
  DrawFilledPolygon(DC, points, 2, Color, Color);
}

// Polylines in one pen; the pen is deselected and deleted afterwards.
template <size_t N>
void Strokes(HDC DC, TColor Color, const POINT (&Lines)[N][3]) {
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(Color));
  HGDIOBJ old = SelectObject(DC, pen);
  for (const auto& line : Lines) Polyline(DC, line, 3);
  // The pen has to leave the context before DeleteObject, since GDI doesn't delete a selected pen.
  SelectObject(DC, old);
  DeleteObject(pen);
}

}  // namespace

void TgxBarPainter::DrawBarControlBackground(TCustomgxBarControl* ABarControl, TuiCanvas* ACanvas) {
  FillWith(ACanvas->GetDeviceContext(), ABarControl->GetClientRect(), ABarControl->GetToolbarBrush());
}

// Takes the frame off the window rectangle, then measures the caption down from the new top. With
// a frame of 3 and a caption height of 17, {0,0,200,100} gives {3,3,197,20}.
TRect TgxBarPainter::CalcFloatingCaptionRect(const TRect& WindowRect) {
  TRect r = RectInflate(WindowRect, -GetFloatingFrameWidth(), -GetFloatingFrameHeight());
  r.Bottom = r.Top + GetSmallCaptionHeight();
  return r;
}

TColor TgxBarPainter::GetStateTextColor(bool Selected, bool Flat) {
  return Selected && !Flat ? clHighlightText : clBtnText;
}

// Two different colours describe embossed text, a light and a dark copy; selected or flat items
// get the same grey twice, which leaves no relief.
void TgxBarPainter::GetGrayedTextColors(bool Selected, bool Flat, TColor& Color1, TColor& Color2) {
  if (Selected || Flat) {
    Color1 = Color2 = clGrayText;
  } else {
    Color1 = clBtnHighlight;
    Color2 = clBtnShadow;
  }
}

TColor TgxBarPainter::GetCaptionColor(bool Active) {
  return SysColor(Active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
}

TColor TgxBarPainter::GetCaptionTextColor() { return SysColor(COLOR_CAPTIONTEXT); }

TColor TgxBarPainter::GetCaptionGlyphColor(Integer State) { return SysColor(COLOR_CAPTIONTEXT); }

void TgxBarPainter::PaintSizeGrip(TgxBarManager* AManager, HDC DC, const TRect& R) {
  // GetSizeGripSize tests the same condition. Keep the two alike, or the grip is drawn in one
  // style and measured in the other.
  if (UsesThemeBackground() && AManager != nullptr && AManager->GetThemeAvailable())
    DrawThemedSizeGrip(DC, R, 0);
  else
    DrawTransparentSizeGrip(DC, R);
}

void TgxBarPainter::DrawMarkArrow(HDC DC, const TRect& R, TColor Color) {
  // Centres an arrow 7 pixels wide and 4 high. In {0,0,17,17} x is 5 and y is 6, so the points are
  // (5,6), (11,6) and (8,9).
  const Integer x = (R.Left + R.Right - 7) / 2, y = (R.Top + R.Bottom - 4) / 2;
  Triangle(DC, {x, y}, {x + 6, y}, {x + 3, y + 3}, Color);
}

// Position runs along the bar: it is an x on a horizontal bar and a y on a vertical one. Two
// strokes one pixel apart make the chevron two pixels thick. Narrow matters just for the
// horizontal form, which it raises by one pixel.
void TgxBarPainter::DrawMarkChevron(IgxBarToolbarWindow* AWindow, HDC DC, Integer Position, bool Narrow) {
  const Integer p = Position;
  if (!AWindow->IsVerticalDock()) {
    const Integer y = 4 - (Narrow ? 1 : 0);
    // Polyline doesn't draw its last point, so the end lies one step too far: the stroke from (p +
    // 2, y + 2) towards (p - 1, y + 5) stops at (p, y + 4), level with its start at x = p.
    const POINT lines[2][3] = {{{p, y}, {p + 2, y + 2}, {p - 1, y + 5}}, {{p + 1, y}, {p + 3, y + 2}, {p, y + 5}}};
    Strokes(DC, clBtnText, lines);
  } else {
    const Integer w = AWindow->GetClientSize().cx;
    // The same chevron turned to point down, placed from the right edge of the client area.
    const POINT lines[2][3] = {{{w - 8, p}, {w - 6, p + 2}, {w - 3, p - 1}},
                               {{w - 8, p + 1}, {w - 6, p + 3}, {w - 3, p}}};
    Strokes(DC, clBtnText, lines);
  }
}

void TgxBarPainter::DrawMarkGlyphs(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  const bool vertical = AWindow->IsVerticalDock();
  if (AllowsQuickCustomizing()) {
    const TColor color = SysColor(GetMarkGlyphColor(AWindow->GetMarkState()));
    if (!vertical) {
      // The arrow hangs from the bottom of the mark. For R {100,0,111,26} it starts at (103,19),
      // or at (103,20) when the space is narrow.
      const Integer x = R.Left + 3, y = R.Bottom - 7 + (IsNarrowSpace(R) ? 1 : 0);
      Triangle(DC, {x, y}, {x + 4, y}, {x + 2, y + 2}, color);
    } else {
      const Integer x = R.Left + 5, y = R.Top + 3;
      // On a vertical bar the arrow points left, with its tip two pixels left of x.
      Triangle(DC, {x, y}, {x, y + 4}, {x - 2, y + 2}, color);
    }
  }
  if (AWindow->HasHiddenLinks()) {
    const bool narrow = IsNarrowSpace(R);
    const Integer origin = vertical ? R.Top : R.Left;
    // The two chevrons stand 4 pixels apart and read as one double arrow, near the start of the
    // mark on either kind of bar.
    DrawMarkChevron(AWindow, DC, origin + 2, narrow);
    DrawMarkChevron(AWindow, DC, origin + 6, narrow);
  }
}

void TgxBarPainter::FillRectWithColor(TuiCanvas* ACanvas, const TRect& R, TColor Color) {
  SolidFill(ACanvas->GetDeviceContext(), R, Color);
}

// Gives a third of Size less one, with what the division left over in Remainder: 16 gives 4 and
// remainder 1. A Size below 3 gives -1.
Integer TgxBarPainter::SplitByThree(Integer Size, Integer& Remainder) {
  Remainder = Size % 3;
  return Size / 3 - 1;
}

// Draws the arrow first and then clips it out, so the caller can fill the button's background
// afterwards without covering the arrow.
void TgxBarPainter::DrawScrollButtonArrow(HDC DC, const TRect& R, bool Bottom, Integer TextSize) {
  Integer remainder = 0;
  const Integer size = SplitByThree(TextSize, remainder);
  TuiArrowPoints points;
  TuiCustomLookAndFeelPainter::CalcArrowPoints(R, points, size, true, Bottom ? adDown : adUp);
  // An odd sum of height and remainder moves the arrow down one pixel.
  const Integer shift = (R.Height() + remainder) % 2 != 0 ? 1 : 0;
  POINT p[3];
  for (size_t i = 0; i < 3; ++i) p[i] = POINT{points[i].X, points[i].Y + shift};
  DrawFilledPolygon(DC, p, 2, clBtnText, clBtnText);
  // Cut out exactly the arrow's pixels, one span per row.
  const POINT apex = Bottom ? p[2] : p[0];
  const Integer top = std::min({p[0].y, p[1].y, p[2].y}), rows = std::max({p[0].y, p[1].y, p[2].y}) - top + 1;
  for (Integer i = 0; i < rows; ++i) {
    // Half is the number of pixels on either side of the tip's column. A down arrow of 4 rows
    // gives 3, 2, 1, 0, so the excluded spans are 7, 5, 3 and 1 pixels wide; an up arrow runs the
    // other way. The + 1 is needed because the clip rectangle's right edge is exclusive.
    const Integer half = Bottom ? rows - 1 - i : i;
    ExcludeClipRect(DC, apex.x - half, top + i, apex.x + half + 1, top + i + 1);
  }
}

// The button is a full-width strip at the bottom or top of the items, and its height depends on
// the text size alone.
TRect TgxBarPainter::CalcScrollButtonRect(const TRect& ItemsRect, bool Bottom, Integer TextSize) {
  TRect r = ItemsRect;
  const Integer h = GetScrollButtonHeight(TextSize);
  if (Bottom)
    r.Top = r.Bottom - h;
  else
    r.Bottom = r.Top + h;
  return r;
}

void TgxBarPainter::DrawSubMenuExpandButton(HDC DC, bool Hot, const TRect& R, Integer MarkSize) {
  const Integer n = CalcExpandChevronSize(MarkSize);
  if (n <= 0) return;
  // When the button face is pure white, a flat painter's hot button gets its chevrons in that
  // white instead of the button text colour.
  const bool whiteFace = ColorToRGB(clBtnFace) == RGB(255, 255, 255);
  const TColor color = whiteFace && IsFlat() && Hot ? clBtnFace : clBtnText;
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(color));
  HGDIOBJ old = SelectObject(DC, pen);
  // The two chevrons together take 2 * n rows and are centred in MarkSize, not in the height of R.
  // With R {0,0,100,12}, n 4 and MarkSize 12, x is 47 and top is 2.
  const Integer x = (R.Left + R.Right - n - 1) / 2, top = R.Top + (MarkSize - 2 * n) / 2;
  for (Integer i = 0; i < n; ++i) {
    // The second half of the strokes skips n / 2 rows, which parts the lower chevron from the
    // upper one. With n 4 and top 2 the strokes start at y 2, 3, 6 and 7.
    const Integer y = top + i + (i >= n / 2 ? n / 2 : 0);
    // Ends one step beyond the right tip because Polyline leaves the last point out.
    const POINT line[3] = {{x, y}, {x + n / 2, y + n / 2}, {x + n + 1, y - 1}};
    Polyline(DC, line, 3);
  }
  SelectObject(DC, old);
  DeleteObject(pen);
}

// Composes the button in a bitmap and copies it over in one step, so the screen doesn't flicker
// between background, frame and chevrons. Inside the bitmap the coordinates start at 0,0.
void TgxBarPainter::PaintExpandButton(HDC DC, const TRect& R, bool Hot, Integer MarkSize, HBRUSH Background,
                                      HBRUSH LightBrush) {
  // A bitmap needs a positive width and height.
  if (IsRectEmptyOrInverted(R)) return;
  TBitmap picture(R.Width(), R.Height(), pf24bit);
  HDC pdc = picture.GetCanvas()->GetHandle();
  const TRect local{0, 0, R.Width(), R.Height()};
  FillWith(pdc, local, Background);
  if (Hot) DrawExpandButtonFrame(pdc, local, LightBrush);
  DrawSubMenuExpandButton(pdc, Hot, local, MarkSize);
  BitBlt(DC, R.Left, R.Top, R.Width(), R.Height(), pdc, 0, 0, SRCCOPY);
  // Keeps the caller's later background fill off the finished button.
  ExcludeClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
}

void TgxBarPainter::DrawExpandButtonFrame(HDC DC, const TRect& R, HBRUSH LightBrush) {
  Edge(DC, R, BDR_RAISEDINNER, BF_RECT);
  FillWith(DC, RectInflate(R, -1, -1), LightBrush);
}

// Margins holds four thicknesses, not coordinates. A docked bar with a single border gets border
// plus grip space; a borderless one gets none, except a whole-row bar at the bottom. A floating
// bar gets its frame and, if shown, the caption.
void TgxBarPainter::CalcBarNonClientMargins(IgxBarToolbarWindow* AWindow, TgxBarDockingStyle Style, TRect& Margins,
                                            bool HasSizeGrip) {
  Margins = TRect{};
  if (Style != dsNone) {
    if (AWindow->GetBorderStyle() == bbsSingle) {
      Margins = GetDockedBarMargins(AWindow);
      // The space goes on the leading side: left on top and bottom docks, top on the side docks.
      // Without a grip a smaller metric, GetFloatingExtra, takes its place.
      const Integer grip = AWindow->ShowsGrip() ? GetFingerSize() : GetFloatingExtra();
      if (Style == dsTop || Style == dsBottom)
        Margins.Left += grip;
      else
        Margins.Top += grip;
    } else if (Style == dsBottom && AWindow->GetWholeRow()) {
      // DrawStatusBarTopLine fills this gap and DrawSizeGripCorner paints in the right margin;
      // both use the same metrics as here.
      Margins.Top = GetStatusBarTopGap();
      if (HasSizeGrip) Margins.Right += GetSizeGripSize(AWindow->GetBarManager()).cx;
    }
    return;
  }
  Margins = TRect{GetFloatingFrameWidth(), GetFloatingFrameHeight(), GetFloatingFrameWidth(),
                  GetFloatingFrameHeight()};
  if (AWindow->ShowsCaption()) {
    Margins.Left += GetCaptionSideIndent();
    Margins.Right += GetCaptionSideIndent();
    // The caption's space is added to the frame. With a frame of 3, a caption value of 18 and a
    // gap of 2, the top margin is 23.
    Margins.Top += GetCaptionHeightPlusOne() + GetCaptionBottomGap();
    Margins.Bottom += GetFloatingBottomGap();
  }
}

Integer TgxBarPainter::CalcIconAreaSize(TCustomgxBarControl* ABarControl) {
  const TgxBarItemLinks* links = ABarControl->GetItemLinks();
  // Links with an item size of 1 scale 40 pixels by the bar's ratio, so 1.5 gives 60; otherwise,
  // and for a bar without links, the text size counts. AdjustMenuItemHeight has the last word in
  // both cases.
  const Integer size = links != nullptr && links->GetItemSize() == 1
                           ? static_cast<Integer>(std::lround(40 * ABarControl->GetRatio()))
                           : ABarControl->GetTextSize();
  return AdjustMenuItemHeight(size);
}

// Measures a capital and a letter with a descender, so the height covers both, and adds 6 pixels.
Integer TgxBarPainter::GetTextLineHeight(TuiCanvas* ACanvas) { return ACanvas->MeasureTextHeight("Wg") + 6; }

void TgxBarPainter::FillItemRect(HDC DC, HBRUSH Brush, const TRect& R) { FillWith(DC, R, Brush); }

Integer TgxBarPainter::GetButtonArrowWidth(TgxBarManager* AManager, bool LargeIcons) {
  Integer w = AManager->GetButtonArrowWidth();
  if (LargeIcons) w *= 2;
  // An odd width leaves one middle column for the arrow's tip. A width of 10 becomes 11, or 21
  // with large icons.
  if (w % 2 == 0) ++w;
  return w;
}

void TgxBarPainter::DrawDockBackground(HDC DC, HBRUSH Brush, const TRect& R, const TPoint& Origin) {
  FillWith(DC, R, Brush);
}

void TgxBarPainter::DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R) {
  DrawDockBackground(DC, GetSysColorBrush(COLOR_BTNFACE), R, TPoint{0, 0});
}

// Starts at the origin and covers both the client area and R. A client of 300 by 30 with R ending
// at (320,20) gives {0,0,320,30}.
TRect TgxBarPainter::DockSitePictureRect(TgxDockControl* ADockControl, const TRect& R) {
  const TRect client = ADockControl->GetClientRect();
  return TRect{0, 0, std::max(client.Width(), R.Right), std::max(client.Height(), R.Bottom)};
}

HBRUSH TgxBarPainter::GetManagerFlatBrush(Integer Index) const {
  // The painter's own manager comes first, then the first registered one. With neither, or with no
  // brush from it, the system's button face brush is returned, which callers must not have to
  // delete.
  TgxBarManager* manager = FBarManager != nullptr ? FBarManager : GetBarManagerCount() > 0 ? ::GetBarManager(0) : nullptr;
  HBRUSH brush = manager != nullptr ? manager->GetFlatToolbarsBrush(Index) : nullptr;
  return brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

HBRUSH TgxBarPainter::GetParentBrush(TgxBarManager* AManager) { return AManager->GetFlatToolbarsBrush(1); }

void TgxBarPainter::FillBarRemainder(TCustomgxBarControl* ABarControl, HDC DC) {
  FillBarRemainderWith(ABarControl, DC, GetParentBrush(ABarControl->GetBarManager()));
}

// Fills the ring between the window's one-pixel border and its client area, in window coordinates.
// A window {0,0,100,30} with client {3,3,97,27} gets a ring 2 pixels wide.
void TgxBarPainter::FillBarRemainderWith(TCustomgxBarControl* ABarControl, HDC DC, HBRUSH Brush) {
  if (ABarControl == nullptr || !ABarControl->HandleAllocated()) return;
  const TRect inside = RectInflate(ABarControl->WindowRectAtZero(), -1, -1);
  if (IsRectEmptyOrInverted(inside)) return;
  const TRect client = ABarControl->ClientRectInWindow();
  HRGN area = CreateRectRgn(inside.Left, inside.Top, inside.Right, inside.Bottom);
  HRGN items = CreateRectRgn(client.Left, client.Top, client.Right, client.Bottom);
  // The result overwrites area, which GDI allows. NULLREGION means the client covers the whole
  // inside and nothing is left to fill.
  if (CombineRgn(area, area, items, RGN_DIFF) != NULLREGION) FillRgn(DC, area, Brush);
  DeleteObject(items);
  DeleteObject(area);
}

HBRUSH TgxBarPainter::GetAlternateToolbarBrush() { return GetCheckerBrush(); }

Integer TgxBarPainter::CalcEditHeight(Integer TextHeight) {
  const TRect border = GetEditBorderMargins(), inner = GetEditInnerMargins();
  return TextHeight + border.Top + border.Bottom + inner.Top + inner.Bottom;
}

TRect TgxBarPainter::CalcDockedBorderRects() {
  const Integer w = GetDockedBorderWidth();
  // Four equal widths, not a rectangle's corners.
  return TRect{w, w, w, w};
}

Integer TgxBarPainter::GetSmallCaptionHeight() {
  NONCLIENTMETRICSA metrics{};
  // Windows reads cbSize to learn which layout the caller passes, so it must be set before the
  // call. The rest starts at zero, so a failed call gives a height of 0.
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  return metrics.iSmCaptionHeight;
}

TSize TgxBarPainter::GetCloseButtonSize() {
  const Integer h = GetSmallCaptionHeight();
  return TSize{h, h};
}

// The first match wins: the bar's own picture, then the status bar look when the manager has no
// bar picture, then an explicit colour, then the docked or floating default. A status bar without
// a picture therefore ignores Color.
void TgxBarPainter::DrawBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, TColor Color, HBRUSH Brush,
                                      const TRect& R, const TRect& ClipRect) {
  TBitmap* own = AWindow->GetBackgroundBitmap();
  TgxBarManager* manager = AWindow->GetBarManager();
  TBitmap* barPicture = manager != nullptr ? manager->GetBackgrounds()->GetBar() : nullptr;
  if (own != nullptr && !own->GetEmpty())
    FillRectOrTile(DC, R, ClipRect, own, Color, Brush);
  else if (AWindow->IsStatusBarLike() && (barPicture == nullptr || barPicture->GetEmpty()))
    DrawStatusBarBackground(manager, DC, Brush, R);
  else if (Color != clDefault)
    SolidFill(DC, R, Color);
  else if (!AWindow->IsFloating())
    PaintDockedBarBackground(AWindow, DC, Brush, R);
  else
    PaintFloatingBarBackground(AWindow, DC, Brush, R, ClipRect);
}

void TgxBarPainter::PaintDockedBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  // The dock gets the first chance to paint, so its background can run on beneath the bar; Brush
  // is the fallback when it declines.
  if (!AWindow->PaintDockBackground(DC, R)) FillWith(DC, R, Brush);
}

void TgxBarPainter::PaintFloatingBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R,
                                               const TRect& ClipRect) {
  TgxBarManager* manager = AWindow->GetBarManager();
  FillRectOrTile(DC, R, ClipRect, manager != nullptr ? manager->GetBackgrounds()->GetBar() : nullptr, clBtnFace,
                 Brush);
}

void TgxBarPainter::DrawStatusBarBackground(TgxBarManager* AManager, HDC DC, HBRUSH Brush, const TRect& R) {
  FillWith(DC, R, Brush);
}

// Paints from back to front: strip, close button, text, mark. The caption shrinks as parts are
// placed, so the order matters.
void TgxBarPainter::DrawFloatingCaption(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& WindowRect,
                                        const TRect& CaptionRect) {
  TRect caption = CaptionRect;
  // A line one pixel high directly below the caption.
  FillWith(DC, TRect{caption.Left, caption.Bottom, caption.Right, caption.Bottom + 1}, Brush);
  if (HasCaptionStrip()) PaintCaptionStrip(DC, caption);
  if (AWindow->ShowsCloseButton()) {
    const Integer size = GetSmallCaptionHeight();
    AWindow->DrawCloseButton(DC, TRect{caption.Right - size, caption.Top, caption.Right, caption.Bottom});
    // Keeps the text out of the close button. With caption {3,3,197,20} and size 17 the button
    // starts at 180, and the text is clipped there.
    caption.Right -= size;
  }
  TRect text = caption;
  // With a mark, the text starts to the right of the caption buttons.
  text.Left = AWindow->HasMark() ? GetCaptionTextLeft(AWindow->GetCaptionButtonsRight()) : caption.Left + 2;
  TgxBarManager* manager = AWindow->GetBarManager();
  HFONT font = manager != nullptr ? manager->GetBarCaptionFont() : nullptr;
  HGDIOBJ oldFont = font != nullptr ? SelectObject(DC, font) : nullptr;
  const COLORREF oldText = SetTextColor(DC, ColorToRGB(GetCaptionTextColor()));
  const COLORREF oldBack = SetBkColor(DC, ColorToRGB(GetCaptionColor(AWindow->IsCaptionActive())));
  // Over a strip the text must be transparent to let the strip show. Without one, the opaque mode
  // and ETO_OPAQUE make the text call itself paint the caption colour behind the words.
  const int oldMode = SetBkMode(DC, HasCaptionStrip() ? TRANSPARENT : OPAQUE);
  const String s = AWindow->GetCaption();
  SIZE extent{};
  GetTextExtentPoint32A(DC, s.c_str(), static_cast<int>(s.size()), &extent);
  const UINT options = ETO_CLIPPED | (HasCaptionStrip() ? 0 : ETO_OPAQUE);
  ExtTextOutA(DC, text.Left, (text.Top + text.Bottom - extent.cy) / 2, options, AsRECT(&text), s.c_str(),
              static_cast<UINT>(s.size()), nullptr);
  // Puts the caller's settings back before DrawMark uses the same context. The font is restored
  // just when one was selected.
  SetBkMode(DC, oldMode);
  SetBkColor(DC, oldBack);
  SetTextColor(DC, oldText);
  if (oldFont != nullptr) SelectObject(DC, oldFont);
  if (AWindow->HasMark()) AWindow->DrawMark(DC);
}

// Across draws a horizontal line, otherwise a vertical one. Brush fills the gaps at both ends, and
// the etched line lies at the start of what remains: with a gap of 2 and R from 0 to 6, it takes
// rows 2 and 3.
void TgxBarPainter::DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) {
  const Integer gap = GetSeparatorGap();
  TRect line = R;
  if (Across) {
    FillWith(DC, TRect{R.Left, R.Top, R.Right, R.Top + gap}, Brush);
    FillWith(DC, TRect{R.Left, R.Bottom - gap, R.Right, R.Bottom}, Brush);
    line.Top += gap;
    line.Bottom -= gap;
    Edge(DC, line, EDGE_ETCHED, BF_TOP);
  } else {
    FillWith(DC, TRect{R.Left, R.Top, R.Left + gap, R.Bottom}, Brush);
    FillWith(DC, TRect{R.Right - gap, R.Top, R.Right, R.Bottom}, Brush);
    line.Left += gap;
    line.Right -= gap;
    Edge(DC, line, EDGE_ETCHED, BF_LEFT);
  }
}

// State 0 blends into the caption. Other states get a frame and, one pixel inside it, the
// selection brush for 1 or the face brush for the rest.
void TgxBarPainter::DrawCaptionButtonFace(HDC DC, Integer State, const TRect& R, bool Active) {
  if (State == 0) {
    SolidFill(DC, R, GetCaptionColor(Active));
    return;
  }
  FrameSelectedRect(DC, R);
  FillWith(DC, RectInflate(R, -1, -1), State == 1 ? GetSelectionBrush() : GetFaceBrush());
}

void TgxBarPainter::DrawCaptionMark(HDC DC, const TRect& R, Integer MarkState) {
  DrawMarkArrow(DC, R, GetCaptionGlyphColor(MarkState));
}

void TgxBarPainter::DrawBarMark(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  DrawMarkBackground(AWindow, DC, Brush, R);
  DrawMarkGlyphs(AWindow, DC, R);
}

void TgxBarPainter::DrawSizeGripCorner(TgxBarManager* AManager, HDC DC, HBRUSH Brush, const TRect& WindowRect) {
  const TSize size = GetSizeGripSize(AManager);
  // Anchored to the bottom right corner: a 17 by 17 grip in {0,0,400,22} takes {383,5,400,22}.
  const TRect corner{WindowRect.Right - size.cx, WindowRect.Bottom - size.cy, WindowRect.Right, WindowRect.Bottom};
  FillWith(DC, corner, Brush);
  PaintSizeGrip(AManager, DC, corner);
}

void TgxBarPainter::DrawStatusBarTopLine(HDC DC, HBRUSH Brush, const TRect& R) {
  FillWith(DC, TRect{R.Left, R.Top, R.Right, R.Top + GetStatusBarTopGap()}, Brush);
}

// A docked bar's mark is in client coordinates, at the bottom of a vertical bar and at the right
// of a horizontal one. A floating bar's mark is a square inside the caption rectangle.
TRect TgxBarPainter::CalcBarMarkRect(IgxBarToolbarWindow* AWindow) {
  const TSize client = AWindow->GetClientSize();
  const Integer mark = AWindow->GetMarkSize();
  if (!AWindow->IsFloating()) {
    if (AWindow->IsVerticalDock()) return TRect{0, client.cy - mark, client.cx, client.cy};
    return TRect{client.cx - mark, 0, client.cx, client.cy};
  }
  const TRect caption = AWindow->GetCaptionRect();
  const Integer side = caption.Height();
  Integer left = caption.Right - side;
  // Leaves one free pixel before the close button. With caption {3,3,197,20} and a button 17 wide,
  // left goes from 180 to 162 and the mark ends at 179.
  if (AWindow->ShowsCloseButton()) left -= GetCloseButtonSize().cx + 1;
  // In a very narrow caption the mark stays at the left edge instead of running out over the
  // frame.
  if (left < caption.Left) left = caption.Left;
  return TRect{left, caption.Top, left + side, caption.Bottom};
}

void TgxBarPainter::InvalidateBarMark(IgxBarToolbarWindow* AWindow) {
  HWND wnd = AWindow->GetWindowHandle();
  // A null window would make these calls repaint far more than this bar.
  if (wnd == nullptr) return;
  if (AWindow->IsFloating()) {
    // A floating bar's mark lies in the non-client area, which InvalidateRect can't reach;
    // RDW_FRAME asks for that part to be repainted.
    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  } else {
    const TRect mark = GetBarMarkRect(AWindow);
    InvalidateRect(wnd, AsRECT(&mark), FALSE);
  }
}

TSize TgxBarPainter::GetSizeGripSize(TgxBarManager* AManager) {
  if (UsesThemeBackground() && AManager != nullptr && AManager->GetThemeAvailable()) return GetThemedSizeGripSize();
  return TSize{GetSystemMetrics(SM_CXHSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
}

TRect TgxBarPainter::CalcQuickCustCheckRect(const TRect& R) {
  // A square as wide as the row is high, at its left end.
  return TRect{R.Left, R.Top, R.Left + R.Height(), R.Bottom};
}

// Two nested frames of one pixel: the system shadow colour outside, Color inside.
void TgxBarPainter::DrawComboListFrame(HDC DC, TColor Color, const TRect& R) {
  FrameRect(DC, AsRECT(&R), GetSysColorBrush(COLOR_BTNSHADOW));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color));
  const TRect inner = RectInflate(R, -1, -1);
  FrameRect(DC, AsRECT(&inner), brush);
  DeleteObject(brush);
}

void TgxBarPainter::CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize,
                                        Integer& ArrowWidth) {
  ArrowWidth = GetMenuArrowSize(TextSize);
  MarkSize = ACanvas->MeasureTextHeight("0") + 1;
  const Integer n = CalcExpandChevronSize(MarkSize);
  // For an odd chevron size n the mark is resized to 2 * n + 4, so 7 gives 18. For that same n,
  // DrawSubMenuExpandButton then starts its chevrons 2 pixels below the top.
  if (n % 2 != 0) MarkSize = 2 * n + 4;
}

TRect TgxBarPainter::GetMenuContentMargins(bool HasDetachCaption) {
  const Integer b = GetMenuInnerBorder();
  return TRect{b, b, b, b};
}

Integer TgxBarPainter::GetMenuIconAreaSize(TCustomgxBarControl* ASubMenu) { return ASubMenu->GetIconAreaSize(); }

void TgxBarPainter::DrawAppMenuBackground(HDC DC, const TRect& R, const TRect& Excluded, TBitmap* Bitmap,
                                          HBRUSH Brush) {
  // Keeps the excluded area untouched. The exclusion stays on the context after the call.
  ExcludeClipRect(DC, Excluded.Left, Excluded.Top, Excluded.Right, Excluded.Bottom);
  DrawSubMenuItemBackground(DC, R, R, Bitmap, Brush);
}

TRect TgxBarPainter::GetMenuItemGlyphRect(const TRect& ItemRect, Integer IconAreaSize) {
  return TRect{ItemRect.Left, ItemRect.Top, ItemRect.Left + IconAreaSize, ItemRect.Bottom};
}

TRect TgxBarPainter::CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                                           const TRect& ItemRect) {
  TgxBarManager* manager = ASubMenu->GetBarManager();
  const bool apart = manager != nullptr && manager->ShowRecentItemsFirst();
  // The separator sits directly above its item. A non-recent item gets one extra pixel of distance
  // when the manager shows recent items first: with top 50 and height 3, the separator covers 46
  // to 49 instead of 47 to 50.
  const Integer bottom = ItemRect.Top - (AControl != nullptr && AControl->NonRecent && apart ? 1 : 0);
  return TRect{ItemRect.Left, bottom - GetMenuSeparatorHeight(), ItemRect.Right, bottom};
}

void TgxBarPainter::DrawSubMenuItemBackground(HDC DC, const TRect& R, const TRect& Origin, TBitmap* Bitmap,
                                              HBRUSH Brush) {
  FillRectOrTile(DC, R, Origin, Bitmap, clBtnFace, Brush);
}

// Draws the outer edge, then, for a menu with a detach caption, a second edge and the caption
// inside it. Each layer takes one pixel, so r shrinks step by step.
void TgxBarPainter::DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight,
                                        bool CaptionHot) {
  TRect r = WindowRect;
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillWith(DC, TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1}, face);
  FillWith(DC, TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, face);
  Edge(DC, r, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM);
  if (DetachCaptionHeight <= 0) return;
  r = RectInflate(r, -1, -1);
  Edge(DC, r, BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT);
  r = RectInflate(r, -1, -1);
  // In a window {0,0,100,200} with a caption height of 10, r is now {2,2,98,198} and ends at 11.
  // The frame takes its border, and the caption fills {3,3,97,10}.
  r.Bottom = r.Top + DetachCaptionHeight - 1;
  FrameRect(DC, AsRECT(&r), face);
  DrawDetachCaption(DC, RectInflate(r, -1, -1), CaptionHot);
}

void TgxBarPainter::DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) {
  TRect r = R;
  // Lifts the top edge and the inner frame's top line out of R, onto the two rows above it.
  if (HasDetachCaption) r.Top -= 2;
  Edge(DC, r, BDR_RAISEDINNER, BF_RECT);
  const TRect inner = RectInflate(r, -1, -1);
  FrameRect(DC, AsRECT(&inner), Brush);
}

void TgxBarPainter::DrawDetachCaption(HDC DC, const TRect& R, bool Hot) {
  FillWith(DC, R, GetSysColorBrush(Hot ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
}

void TgxBarPainter::DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R) {
  FillItemRect(DC, Brush, R);
  // The divider is drawn after the fill, along the top of the inset rectangle, so it starts 4
  // pixels below the top of R.
  DrawMenuDivider(DC, RectInflate(R, -GetMenuSeparatorIndent(), -4));
}

void TgxBarPainter::DrawMenuDivider(HDC DC, const TRect& R) { Edge(DC, R, EDGE_ETCHED, BF_TOP); }

TRect TgxBarPainter::GetStaticBorderMargins(Integer Style) {
  static const Integer margins[] = {0, 1, 1, 2, 2};
  // The range check keeps the index inside the table; a style outside it gets no margin.
  const Integer m = Style >= 0 && Style < 5 ? margins[Style] : 0;
  return TRect{m, m, m, m};
}

// Passes on to the general routine as the non-flat variant, with the caller's grip and close
// rectangles handed through by reference.
void TgxBarPainter::DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect,
                                            TRect& CloseRect, bool CloseHot, bool ClosePressed) {
  DrawDropDownWindowNonClient(Wnd,
                              {.WithBand = WithBand,
                               .Flat = false,
                               .Corner = Corner,
                               .CloseHot = CloseHot,
                               .ClosePressed = ClosePressed},
                              GripRect, CloseRect);
}
