/*
 * Paints bars, dock sites, buttons and menus with gradients and colors from a shared palette, and
 * hands to the flat painter the cases the palette does not cover. Colors are looked up by role and
 * brushes by slot at the moment of drawing. A docked bar is put together from separate calls, for
 * its background, its two-pixel frame and its mark, and these join without a seam only because
 * they run the same band gradient over matching rectangles. The frame code therefore samples band
 * colors with BandColorAt and repaints pieces with PaintBand. The constructor takes a palette
 * reference and the destructor gives it back; the one picture kept between paints is the dock
 * site's background, stored in the dock control.
 */
#include "gxBarOffice11Painter.h"

#include <algorithm>

#include "gxBarControl.h"
#include "gxBarDockSites.h"
#include "gxBarItemControl.h"
#include "gxBarSubMenu.h"
#include "gxBarToolkit.h"
#include "gxBarXPPainter.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "uiGeometry.h"

namespace {

// Skips empty and inverted rectangles, so callers can subtract gaps and column widths without
// checking the result first.
void FillWith(HDC DC, const TRect& R, HBRUSH Brush) {
  if (R.Right > R.Left && R.Bottom > R.Top) FillRect(DC, AsRECT(&R), Brush);
}

// Draws a border one pixel wide and leaves the inside alone. Unlike FillWith it does not test for
// an empty rectangle.
void Frame(HDC DC, const TRect& R, HBRUSH Brush) { FrameRect(DC, AsRECT(&R), Brush); }

TColor Role(TgxBarOffice11Role R) { return GetOffice11RoleColor(R); }

// Palette brushes exist while the palette is referenced, which the painter
// does for its whole life.
HBRUSH EntryBrush(Integer Entry) {
  // Entry is not checked against the range here, so a caller must pass an existing slot.
  HBRUSH b = Office11Palette().Brushes[static_cast<size_t>(Entry)];
  // A slot without a brush falls back to the system button face, so callers never have to handle
  // null.
  return b != nullptr ? b : GetSysColorBrush(COLOR_BTNFACE);
}

// SetPixel needs a real RGB value, while a TColor may name a system color; ColorToRGB resolves it
// first.
void Pixel(HDC DC, Integer X, Integer Y, TColor Color) { SetPixel(DC, X, Y, ColorToRGB(Color)); }

// An even blend, used to soften the bar's rounded corners against the dock behind them.
TColor Mix(TColor A, TColor B) { return MixColors(A, B, 50); }

// Relies on the enum order: the mark roles for each state must lie o11MarkStateStep apart. State 2
// gives Base plus two steps; a state of 5 is treated as 2 and -1 as 0, so the result stays within
// the three sets.
TgxBarOffice11Role MarkRole(TgxBarOffice11Role Base, Integer State) {
  return static_cast<TgxBarOffice11Role>(Base + std::clamp<Integer>(State, 0, 2) * o11MarkStateStep);
}

}  // namespace

TgxBarOffice11Painter::TgxBarOffice11Painter() { AcquireOffice11Palette(); }

// Pairs with the acquire in the constructor. Brushes obtained through EntryBrush must not be kept
// beyond the palette's last reference.
TgxBarOffice11Painter::~TgxBarOffice11Painter() { ReleaseOffice11Palette(); }

// ---------------------------------------------------------------- own operations

void TgxBarOffice11Painter::DrawGripDots(HDC DC, bool Horizontal, const TRect& R) {
  // The helper's flag has the opposite sense to this method's, hence the negation.
  PaintOffice11GripDots(DC, R, !Horizontal);
}

// Splits the item from left to right into the gradient glyph column, a solid strip and the rest in
// Brush. With MenuLeft 0, a column of 24 and an extra of 4, the gradient covers 0 to 24, the strip
// 24 to 28 and Brush everything from 28 on.
void TgxBarOffice11Painter::DrawMenuGlyphBand(HDC DC, const TRect& ItemRect, Integer MenuLeft, Integer ColumnWidth,
                                              Integer ExtraWidth, bool NonRecent, HBRUSH Brush) {
  const TColor light = Role(NonRecent ? o11MenuBandLightNonRecent : o11MenuBandLight);
  const TColor dark = Role(NonRecent ? o11MenuBandDarkNonRecent : o11MenuBandDark);
  const Integer saved = SaveDC(DC);
  // Keeps the column and strip inside the item even when they are wider than it; RestoreDC at the
  // end removes the clip again.
  IntersectClipRect(DC, ItemRect.Left, ItemRect.Top, ItemRect.Right, ItemRect.Bottom);
  const Integer columnEnd = MenuLeft + ColumnWidth;
  FillOffice11BandGradient(DC, TRect{MenuLeft, ItemRect.Top, columnEnd, ItemRect.Bottom}, light, dark, true);
  // Takes the gradient's second color, so the strip carries on from the dark end of the column.
  FillRectSolid(DC, TRect{columnEnd, ItemRect.Top, columnEnd + ExtraWidth, ItemRect.Bottom}, dark);
  FillWith(DC, TRect{columnEnd + ExtraWidth, ItemRect.Top, ItemRect.Right, ItemRect.Bottom}, Brush);
  RestoreDC(DC, saved);
}

// Gives the dock's color at horizontal position X. It has to agree with what
// DrawDockSiteBackground paints: one solid color for left and right docks, a gradient across the
// width for the others.
TColor TgxBarOffice11Painter::GetDockColorAt(Integer X, Integer Width, Integer Align) {
  if (Align == dalLeft) return Role(o11DockColor1);
  if (Align == dalRight) return Role(o11DockColor2);
  // The width is raised to at least 1 so that the gradient never gets an empty rectangle.
  return GetGradientColorAt(TRect{0, 0, std::max<Integer>(Width, 1), 1}, X, Role(o11DockColor1),
                            Role(o11DockColor2), true);
}

TColor TgxBarOffice11Painter::BandColorAt(TColor Light, TColor Dark, Integer N, Integer I) {
  // Very small windows would give a strip of zero or less; one pixel is the minimum.
  const Integer n = std::max<Integer>(N - 2, 1);
  TBitmap strip(1, n, pf24bit);
  HDC dc = strip.GetCanvas()->GetHandle();
  FillOffice11BandGradient(dc, TRect{0, 0, 1, n}, Light, Dark, false);
  // The clamp makes lines outside the band take its nearest end color: I = 0 reads the first
  // pixel. A COLORREF has the same layout as a plain RGB TColor, so the cast is enough.
  return static_cast<TColor>(GetPixel(dc, 0, std::clamp<Integer>(I - 1, 0, n - 1)));
}

// Repaints one piece of the bar's background. The gradient is still laid over the whole window and
// only clipped to Part, so the piece matches its surroundings.
void TgxBarOffice11Painter::PaintBand(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& Window, const TRect& Part) {
  if (Part.Right <= Part.Left || Part.Bottom <= Part.Top) return;
  const Integer saved = SaveDC(DC);
  IntersectClipRect(DC, Part.Left, Part.Top, Part.Right, Part.Bottom);
  // The null brush is allowed because PaintDockedBarBackground picks the bar's own brush when it
  // needs one.
  PaintDockedBarBackground(AWindow, DC, nullptr, Window);
  RestoreDC(DC, saved);
}

// ---------------------------------------------------------------- glyphs and text

void TgxBarOffice11Painter::DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& S, bool FrameAsked,
                                               HBRUSH Brush) {
  // An active item, or a selected menu item with a check mark that is not down, gets a plain fill
  // with neither gradient nor frame.
  if ((S.InMenu() && S.DrawnSelected && S.CheckMark && !S.Down) || S.Active) {
    FillWith(DC, R, Brush);
    return;
  }
  // Paint type 2 turns the gradient to run from left to right.
  const bool vertical = S.PaintType == 2;
  const bool marked = S.Down || S.DrawnSelected || S.PressedLook;
  // The whole item already runs its gradient and outline into its menu.
  if (S.DroppedDown && !S.Down && !IsRectEmptyOrInverted(S.JoinedMenuRect)) return;
  // Dropped down but with no joined menu rectangle: the item takes the toolbar's own gradient
  // instead of the hot or pressed one.
  if (S.DroppedDown && !S.Down) {
    PaintGradientRect(DC, R, Role(o11ToolbarLight), Role(o11ToolbarDark), vertical);
  } else if (!S.InMenu() && marked) {
    // Three looks follow. An item that is only selected gets the hot gradient. One that is pressed
    // and selected gets the pressed gradient with its ends swapped, so it differs from one that is
    // merely pressed. When both pressed colors are equal a gradient would be flat anyway, and the
    // checked color is used instead.
    const bool pressed = S.PressedLook || S.Down;
    if (!pressed)
      PaintGradientRect(DC, R, Role(o11HotFirst), Role(o11HotSecond), vertical);
    else if (S.DrawnSelected)
      PaintGradientRect(DC, R, Role(o11PressedSecond), Role(o11PressedFirst), vertical);
    else if (Role(o11PressedFirst) == Role(o11PressedSecond))
      FillRectSolid(DC, R, Role(o11Checked));
    else
      PaintGradientRect(DC, R, Role(o11PressedFirst), Role(o11PressedSecond), vertical);
  } else {
    // Menu items and items in no special state keep the brush the caller chose.
    FillItemRect(DC, Brush, R);
  }
  // The inside is already filled above: a second fill would hide the
  // gradient of a pressed item.
  DrawGlyphHighlightFrame(DC, R, S, FrameAsked, Brush, false);
}

// Selection changes the text color only when Flat is false; a flat item keeps the normal text
// color even when selected.
TColor TgxBarOffice11Painter::GetStateTextColor(bool Selected, bool Flat) {
  if (Selected && !Flat) return IsButtonFaceWhite() ? clWhite : Role(o11SelectedText);
  return Role(o11Text);
}

void TgxBarOffice11Painter::GetGrayedTextColors(bool Selected, bool Flat, TColor& Color1, TColor& Color2) {
  // Both results are equal, so disabled text comes out in one color with no lighter second copy.
  Color1 = Color2 = Role(o11DisabledText);
}

TColor TgxBarOffice11Painter::GetCaptionGlyphColor(Integer State) {
  if (State == 1) return Role(o11CaptionGlyphHot);
  if (State == 2) return Role(o11CaptionGlyphPressed);
  return Role(o11CaptionText);
}

// ---------------------------------------------------------------- the mark

void TgxBarOffice11Painter::DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  // The mark's state selects one set of three colors, light, dark and corner, through MarkRole.
  const Integer state = AWindow->GetMarkState();
  const TColor light = Role(MarkRole(o11MarkLight, state)), dark = Role(MarkRole(o11MarkDark, state));
  const TColor corner = Role(MarkRole(o11MarkCorner, state));
  const bool vertical = AWindow->IsVerticalDock();
  // Main menus and bars without a single border have no rounded end, so the gradient simply fills
  // the rectangle.
  if (AWindow->GetBorderStyle() != bbsSingle || AWindow->IsMainMenu()) {
    FillOffice11BandGradient(DC, R, light, dark, vertical);
    return;
  }
  // The client area lacks the two-pixel margins of GetDockedBarMargins; adding 4 below gives the
  // full window size that BandColorAt expects.
  const TSize client = AWindow->GetClientSize();
  if (!vertical) {
    // The first two columns still belong to the bar and are filled as background; the mark itself
    // starts after them.
    FillWith(DC, TRect{R.Left, R.Top, R.Left + 2, R.Bottom}, Brush);
    // R.Top + 2 turns a client row into a window row. A client height of 22 with R.Top 0 asks for
    // row 2 of 26.
    const TColor band = BandColorAt(Role(o11ToolbarLight), Role(o11ToolbarDark), client.cy + 4, R.Top + 2);
    // The gradient starts two pixels above R and ends two below it, so it also spans the rows of
    // the window frame: R from 0 to 22 runs it from -2 to 24.
    FillOffice11BandGradient(DC, TRect{R.Left + 2, R.Top - 2, R.Right, R.Bottom + 2}, light, dark, false);
    // One blended pixel rounds the corner where the mark meets the band.
    Pixel(DC, R.Left + 1, R.Top, Mix(corner, band));
  } else {
    FillWith(DC, TRect{R.Left, R.Top, R.Right, R.Top + 2}, Brush);
    // The same steps with the axes exchanged: on a vertical bar the band runs across the width, so
    // columns replace rows.
    const TColor band = BandColorAt(Role(o11ToolbarLight), Role(o11ToolbarDark), client.cx + 4, R.Left + 2);
    FillOffice11BandGradient(DC, TRect{R.Left - 2, R.Top + 2, R.Right + 2, R.Bottom}, light, dark, true);
    Pixel(DC, R.Left, R.Top + 1, Mix(corner, band));
  }
}

// Draws a short bar with a triangle beside it, plus two small chevrons when the bar has hidden
// links. On a horizontal bar the triangle and chevrons point down and right; on a vertical one
// they point right and down.
void TgxBarOffice11Painter::DrawMarkGlyphs(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  const bool plain = AWindow->GetBorderStyle() == bbsNone || AWindow->IsMainMenu();
  // Main menus and borderless bars have a mark that does not reach into a frame, so the glyphs
  // move inward by up to two pixels.
  const Integer f = plain ? 2 : 0, g = plain ? 1 : 0;
  const bool vertical = AWindow->IsVerticalDock();
  const TColor colors[2] = {Role(o11MarkGlyphLight), Role(o11MarkGlyphDark)};
  // The light copy is drawn first, one pixel to the right and down, and the dark one over it.
  // Reversing the passes would let the highlight cover the glyph.
  for (Integer pass = 0; pass < 2; ++pass) {
    const Integer d = pass == 0 ? 1 : 0;
    const TColor c = colors[pass];
    if (!vertical) {
      // With R.Right at 100 and no inset, the dark bar covers x 94 to 98, and the triangle below
      // it spans the same five pixels.
      const Integer x = R.Right - f - 6 + d, y = R.Bottom - g - 8 + d;
      FillRectSolid(DC, TRect{x, y, x + 5, y + 1}, c);
      const POINT t[3] = {{x, y + 3}, {x + 4, y + 3}, {x + 2, y + 5}};
      DrawFilledPolygon(DC, t, 2, c, c);
    } else {
      const Integer x = R.Right - g - 8 + d, y = R.Bottom - f - 6 + d;
      FillRectSolid(DC, TRect{x, y, x + 1, y + 5}, c);
      const POINT t[3] = {{x + 3, y}, {x + 3, y + 4}, {x + 5, y + 2}};
      DrawFilledPolygon(DC, t, 2, c, c);
    }
    // Skips only the chevrons of this pass; the loop must go on so that the dark copy is drawn as
    // well.
    if (!AWindow->HasHiddenLinks()) continue;
    // Each chevron is three pixels in the shape of an arrow tip, and the second lies four pixels
    // further along.
    for (Integer k = 0; k < 2; ++k) {
      if (!vertical) {
        const Integer x = R.Right - f - 7 + 4 * k + d, y = R.Top - g + 3 + d;
        Pixel(DC, x, y, c);
        Pixel(DC, x + 1, y + 1, c);
        Pixel(DC, x, y + 2, c);
      } else {
        const Integer x = R.Left - f + 3 + d, y = R.Bottom - g - 7 + 4 * k + d;
        Pixel(DC, x, y, c);
        Pixel(DC, x + 1, y + 1, c);
        Pixel(DC, x + 2, y, c);
      }
    }
  }
}

void TgxBarOffice11Painter::DrawSubMenuExpandButton(HDC DC, bool Hot, const TRect& R, Integer MarkSize) {
  TBitmap* picture = Office11Palette().SubmenuExpandBitmap.get();
  // Without a picture in the palette nothing is drawn, which matches CalcMenuMarkMetrics keeping
  // the flat size in that case.
  if (picture == nullptr || picture->GetEmpty()) return;
  const Integer side = R.Height() - 2;
  const Integer w = picture->GetWidth(), h = picture->GetHeight();
  // Centers a square of the row's height less 2 in R, then the picture in that square. A row 100
  // by 18 with a 16 by 16 picture gives a side of 16, left 42 and top 1.
  const Integer left = (R.Left + R.Right - side) / 2 + (side - w) / 2, top = R.Top + 1 + (side - h) / 2;
  HDC pdc = picture->GetCanvas()->GetHandle();
  // The top left pixel sets the transparent color; every pixel of that color is skipped, including
  // those inside the picture.
  const COLORREF clear = GetPixel(pdc, 0, 0);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(pdc, x, y);
      if (c != clear) SetPixel(DC, left + x, top + y, c);
    }
}

void TgxBarOffice11Painter::CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize,
                                                Integer& ArrowWidth) {
  // The flat version must run first because it sets both results; afterwards only MarkSize is
  // replaced.
  TgxBarFlatPainter::CalcMenuMarkMetrics(ACanvas, TextSize, MarkSize, ArrowWidth);
  TBitmap* picture = Office11Palette().SubmenuExpandBitmap.get();
  // Leaves one free pixel above and below the picture: 16 high gives 18. DrawSubMenuExpandButton
  // takes the same 2 off again.
  if (picture != nullptr && !picture->GetEmpty()) MarkSize = picture->GetHeight() + 2;
}

// ---------------------------------------------------------------- buttons and brushes

void TgxBarOffice11Painter::DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush,
                                            TRect& R) {
  // Each branch draws a one-pixel frame, shrinks R to the inside and fills it, so the caller
  // always gets R back one pixel smaller per side. Selection is tested first, and Pressed matters
  // only in that case.
  if (DrawnSelected) {
    FrameSelectedRect(DC, R);
    R = RectInflate(R, -1, -1);
    FillWith(DC, R, Pressed ? GetFaceBrush() : GetSelectionBrush());
  } else if (Enabled) {
    // An enabled button at rest is framed in the bar's own brush, so no outline stands out, yet a
    // frame left from the selected look is painted over.
    Frame(DC, R, BarBrush);
    R = RectInflate(R, -1, -1);
    FillWith(DC, R, GetParentBrush(GetBarManager()));
  } else {
    FrameRectSolid(DC, R, Role(o11DisabledText));
    R = RectInflate(R, -1, -1);
    FillWith(DC, R, GetSysColorBrush(COLOR_BTNFACE));
  }
}

bool TgxBarOffice11Painter::IsBarBackgroundSolid() { return !IsOffice11SchemeThemed(); }
// This getter and those below name fixed palette slots; the drawing code asks for them instead of
// using slot numbers, so a look derived from this one can replace a brush in one place.
HBRUSH TgxBarOffice11Painter::GetBorderBrush() { return EntryBrush(18); }
// AManager is not read, so passing GetBarManager() is fine here even when it returns null.
HBRUSH TgxBarOffice11Painter::GetParentBrush(TgxBarManager* AManager) { return EntryBrush(26); }
HBRUSH TgxBarOffice11Painter::GetToolbarBrush() { return EntryBrush(19); }
HBRUSH TgxBarOffice11Painter::GetAlternateToolbarBrush() { return EntryBrush(27); }
HBRUSH TgxBarOffice11Painter::GetFaceBrush() { return EntryBrush(28); }
HBRUSH TgxBarOffice11Painter::GetSelectionBrush() { return EntryBrush(20); }

void TgxBarOffice11Painter::FillBarRemainder(TCustomgxBarControl* ABarControl, HDC DC) {
  FillBarRemainderWith(ABarControl, DC, GetToolbarBrush());
}

void TgxBarOffice11Painter::DrawMenuOwnerFrame(HDC DC, const TRect& R) { Frame(DC, R, GetBorderBrush()); }

void TgxBarOffice11Painter::DrawJoinedOwner(HDC DC, const TRect& R, const TRect& MenuRect, bool Vertical) {
  // The gradient has to come first, since it covers all of R and would wipe out the outline.
  PaintGradientRect(DC, R, Role(o11ToolbarLight), Role(o11ToolbarDark), Vertical);
  DrawOwnerFrameThrough(DC, R, MenuRect);
}

// Fills the small link between an item and its open menu with the light or the dark toolbar color,
// depending on which side of the menu the link lies.
void TgxBarOffice11Painter::DrawMenuOwnerLink(HDC DC, const TRect& LinkRect, const TRect& R,
                                              const TRect& SubMenuRect) {
  // A link at least as wide as it is high counts as horizontal and is compared by its vertical
  // position. The comparisons use the sum of two edges, twice the center, which avoids rounding: a
  // link from 18 to 20 against a menu from 20 to 200 compares 38 with 220 and is light.
  const bool horizontal = LinkRect.Width() >= LinkRect.Height();
  bool dark;
  if (horizontal)
    dark = LinkRect.Top + LinkRect.Bottom > SubMenuRect.Top + SubMenuRect.Bottom;
  else
    dark = LinkRect.Left + LinkRect.Right > SubMenuRect.Left + SubMenuRect.Right;
  FillRectSolid(DC, LinkRect, Role(dark ? o11ToolbarDark : o11ToolbarLight));
}

void TgxBarOffice11Painter::DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush,
                                                 HBRUSH BarBrush, bool Hot, bool Enabled, bool DroppedDown) {
  if (Hot && Enabled) {
    // The frame goes one pixel outside R, so the gradient can fill R completely.
    FrameSelectedRect(DC, RectInflate(R, 1, 1));
    if (DroppedDown)
      PaintGradientRect(DC, R, Role(o11PressedFirst), Role(o11PressedSecond), false);
    else
      PaintGradientRect(DC, R, Role(o11HotFirst), Role(o11HotSecond), false);
  } else {
    HBRUSH frame = Enabled ? ControlBrush : Brush;
    Frame(DC, R, frame);
    // The hot frame reaches one column left of R, which the frame around R does not cover;
    // repainting that column removes the old line.
    FillWith(DC, TRect{R.Left - 1, R.Top, R.Left, R.Bottom}, frame);
    FillItemRect(DC, Brush, RectInflate(R, -1, -1));
  }
  // R comes back as the room for the arrow. When dropped down it also moves one pixel right and
  // down, so a button from 10 to 22 returns 11 to 21 at rest and 12 to 22 when open.
  R = RectInflate(R, -1, -1);
  if (DroppedDown) R = RectOffset(R, 1, 1);
}

void TgxBarOffice11Painter::DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                                           HBRUSH ParentBrush) {
  // Selection wins over the disabled look, and a disabled edit on the parent face falls through to
  // the ordinary item frame.
  if (State.DrawnSelected)
    FrameSelectedRect(DC, R);
  else if (!State.Enabled && !State.ParentFace)
    FrameRectSolid(DC, R, Role(o11DisabledText));
  else
    DrawItemFrame(DC, BarBrush, R);
  // Done after every branch, so the caller can rely on the smaller rectangle whatever border was
  // drawn.
  R = RectInflate(R, -1, -1);
}

void TgxBarOffice11Painter::DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) {
  // The themed button needs both a manager and available themes; without either, the flat button
  // is drawn.
  if (GetBarManager() != nullptr && GetBarManager()->GetThemeAvailable())
    DrawThemedCalendarButton(DC, Pressed, Caption, R);
  else
    TgxBarFlatPainter::DrawCalendarButton(DC, Pressed, Caption, R);
}

// ---------------------------------------------------------------- dock sites and toolbars

void TgxBarOffice11Painter::DrawDockSiteBackground(TgxDockControl* ADockControl, HDC DC, const TRect& R) {
  TBitmap* cache = ADockControl->GetBackgroundCache();
  const TRect site = DockSitePictureRect(ADockControl, R);
  // The gradient is drawn into the dock's bitmap once and reused until the size changes. Only the
  // size is compared, so after a palette change the cache has to be emptied before new colors can
  // show.
  if (cache->GetEmpty() || cache->GetWidth() != site.Width() || cache->GetHeight() != site.Height()) {
    cache->SetSize(site.Width(), site.Height());
    auto* own = dynamic_cast<TgxBarDockControl*>(ADockControl);
    // A dock control of another class has no alignment to ask for and is treated like a top or
    // bottom dock, with the gradient.
    const Integer align = own != nullptr ? own->GetDockAlign() : dalNone;
    HDC cdc = cache->GetCanvas()->GetHandle();
    // The side docks must take their color from GetDockColorAt, because DrawDockedBarFrame blends
    // the bar's corners with that same color.
    if (align == dalLeft || align == dalRight)
      FillRectSolid(cdc, site, GetDockColorAt(0, site.Width(), align));
    else
      PaintGradientRect(cdc, site, Role(o11DockColor1), Role(o11DockColor2), true);
  }
  // Source and target use the same coordinates, so any part of the dock can be repainted alone and
  // still match the rest.
  BitBlt(DC, R.Left, R.Top, R.Width(), R.Height(), cache->GetCanvas()->GetHandle(), R.Left, R.Top, SRCCOPY);
}

void TgxBarOffice11Painter::PaintDockedBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush,
                                                     const TRect& R) {
  if (AWindow->GetBorderStyle() == bbsNone || AWindow->IsMainMenu()) {
    // PaintBand passes a null brush, so the bar's own brush stands in for it here.
    TgxBarFlatPainter::PaintDockedBarBackground(AWindow, DC, Brush != nullptr ? Brush : GetBarBrush(AWindow), R);
    return;
  }
  const bool vertical = AWindow->IsVerticalDock();
  // The band leaves one line free at each end of its run: a window 26 high gets a gradient from 1
  // to 25. BandColorAt assumes exactly this inset, so the two must change together.
  const TRect band = vertical ? TRect{R.Left + 1, R.Top, R.Right - 1, R.Bottom} : TRect{R.Left, R.Top + 1, R.Right, R.Bottom - 1};
  const Integer saved = SaveDC(DC);
  IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
  FillOffice11BandGradient(DC, band, Role(o11ToolbarLight), Role(o11ToolbarDark), vertical);
  RestoreDC(DC, saved);
}

void TgxBarOffice11Painter::PaintFloatingBarBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush,
                                                       const TRect& R, const TRect& ClipRect) {
  // Horizontal docked bars keep the flat background here; floating bars and vertical docks get the
  // gradient.
  if (!AWindow->IsFloating() && !AWindow->IsVerticalDock()) {
    TgxBarFlatPainter::PaintFloatingBarBackground(AWindow, DC, Brush, R, ClipRect);
    return;
  }
  const Integer saved = SaveDC(DC);
  // An empty ClipRect means no extra clipping, not that nothing is painted. The gradient always
  // spans R, so a partial repaint fits the rest.
  if (ClipRect.Right > ClipRect.Left && ClipRect.Bottom > ClipRect.Top)
    IntersectClipRect(DC, ClipRect.Left, ClipRect.Top, ClipRect.Right, ClipRect.Bottom);
  PaintGradientRect(DC, R, Role(o11ToolbarLight), Role(o11ToolbarDark), false);
  RestoreDC(DC, saved);
}

// A main menu has margins only across its length, while other bars, and a null window, get two
// pixels all round. DrawDockedBarFrame paints these margins and DrawMarkBackground counts on their
// size.
TRect TgxBarOffice11Painter::GetDockedBarMargins(IgxBarToolbarWindow* AWindow) {
  if (AWindow != nullptr && AWindow->IsMainMenu())
    return AWindow->IsVerticalDock() ? TRect{2, 0, 2, 0} : TRect{0, 2, 0, 2};
  return TRect{2, 2, 2, 2};
}

void TgxBarOffice11Painter::DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) {
  FillWith(DC, R, Brush);
  // The gap on both sides centers the line pair in the separator.
  const Integer gap = GetSeparatorGap();
  const TColor dark = Role(o11SeparatorDark), light = Role(o11SeparatorLight);
  if (Across) {
    const TRect r{R.Left, R.Top + gap, R.Right, R.Bottom - gap};
    // The light line lies one pixel further right and down than the dark one, which gives an
    // engraved look. For a separator from 0 to 100 the dark line runs from 3 to 96 and the light
    // one from 4 to 97.
    FillRectSolid(DC, TRect{r.Left + 3, r.Top, r.Right - 4, r.Top + 1}, dark);
    FillRectSolid(DC, TRect{r.Left + 4, r.Top + 1, r.Right - 3, r.Top + 2}, light);
  } else {
    const TRect r{R.Left + gap, R.Top, R.Right - gap, R.Bottom};
    FillRectSolid(DC, TRect{r.Left, r.Top + 3, r.Left + 1, r.Bottom - 4}, dark);
    FillRectSolid(DC, TRect{r.Left + 1, r.Top + 4, r.Left + 2, r.Bottom - 3}, light);
  }
}

void TgxBarOffice11Painter::DrawCaptionButtonFace(HDC DC, Integer State, const TRect& R, bool Active) {
  // Hot and pressed buttons share the selection frame and differ only in the solid fill inside it.
  if (State == 1 || State == 2) {
    FrameSelectedRect(DC, R);
    FillRectSolid(DC, RectInflate(R, -1, -1), Role(State == 1 ? o11HotFirst : o11HotSecond));
  } else {
    // Fills all of R, so the frame of an earlier hot or pressed state disappears too.
    FillRectSolid(DC, R, GetCaptionColor(Active));
  }
}

// Paints everything between the window's edge and its client area: dock color outside the rounded
// corners, slivers of band along the edges, the mark's overhang, a shadow line and the grip. Most
// coordinates are relative to the window, with W and H its size, and the lambdas add the origin.
void TgxBarOffice11Painter::DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  const Integer W = R.Width(), H = R.Height();
  const Integer ox = R.Left, oy = R.Top;
  auto at = [&](Integer l, Integer t, Integer r, Integer b) { return TRect{ox + l, oy + t, ox + r, oy + b}; };
  Integer siteWidth = 0, barLeft = 0, barRight = 0, align = 0;
  // Finds where the bar sits in its dock site, so the corners blend with the dock's gradient at
  // that spot. Without a place both ends use the first dock color.
  const bool placed = AWindow->GetDockPlace(siteWidth, barLeft, barRight, align);
  const TColor dockLeft = placed ? GetDockColorAt(barLeft, siteWidth, align) : Role(o11DockColor1);
  // The last column of the bar is barRight - 1, since the right edge is exclusive.
  const TColor dockRight = placed ? GetDockColorAt(barRight - 1, siteWidth, align) : Role(o11DockColor1);
  auto dock = [&](const TRect& r, TColor Color) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) return;
    // Lets the window paint the dock's real background first; the solid color is used only when it
    // reports that it could not.
    if (!AWindow->PaintDockBackground(DC, r)) FillRectSolid(DC, r, Color);
  };
  auto dockL = [&](Integer l, Integer t, Integer r, Integer b) { dock(at(l, t, r, b), dockLeft); };
  auto dockR = [&](Integer l, Integer t, Integer r, Integer b) { dock(at(l, t, r, b), dockRight); };
  auto band = [&](Integer l, Integer t, Integer r, Integer b) { PaintBand(AWindow, DC, R, at(l, t, r, b)); };
  auto px = [&](Integer x, Integer y, TColor c) { Pixel(DC, ox + x, oy + y, c); };
  const bool vertical = AWindow->IsVerticalDock();

  // A main menu has no rounded frame, only two-pixel strips of dock on its long sides, the same
  // sides that get margins in GetDockedBarMargins.
  if (AWindow->IsMainMenu()) {
    if (vertical) {
      dockL(0, 0, 2, H);
      dockR(W - 2, 0, W, H);
    } else {
      dockL(0, 0, W, 2);
      dockR(0, H - 2, W, H);
    }
    return;
  }
  if (AWindow->GetBorderStyle() != bbsSingle) return;

  // M is zero without a mark, so the edge pieces below can subtract it in both cases.
  const Integer M = AWindow->HasMark() ? AWindow->GetMarkSize() : 0;
  const bool mark = M > 0;
  const Integer state = AWindow->GetMarkState();
  const TColor markCorner = Role(MarkRole(o11MarkCorner, state));
  const TColor markLight = Role(MarkRole(o11MarkLight, state)), markDark = Role(MarkRole(o11MarkDark, state));
  const TColor barCorner = Role(o11BarCorner), shadow = Role(o11BarShadow);
  const TColor light = Role(o11ToolbarLight), darkBand = Role(o11ToolbarDark);
  // The mark's band gradient over the given parts of its rectangle.
  auto markBand = [&](const TRect& Over, std::initializer_list<TRect> Parts) {
    // The parts are joined into one clip region and the gradient is drawn once over the full
    // rectangle, so the separate slivers share one continuous run.
    const Integer saved = SaveDC(DC);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const TRect& p : Parts) {
      HRGN part = CreateRectRgn(p.Left, p.Top, p.Right, p.Bottom);
      CombineRgn(region, region, part, RGN_OR);
      DeleteObject(part);
    }
    // Combining with AND keeps the clipping already set on the DC. The DC works on a copy, so the
    // region can be deleted right away.
    ExtSelectClipRgn(DC, region, RGN_AND);
    DeleteObject(region);
    FillOffice11BandGradient(DC, Over, markLight, markDark, vertical);
    RestoreDC(DC, saved);
  };

  if (!vertical) {
    // The band's color at window row 2, needed for the half-blended pixels that smooth the
    // corners. The light and dark toolbar colors alone would not match that row.
    const TColor band2 = BandColorAt(light, darkBand, H, 2);
    // 1: the start of the bar
    dockL(0, 0, 2, H);
    dockL(2, 0, W, 1);
    dockL(2, H - 2, 3, H - 1);
    dockL(3, H - 1, 4, H);
    // A piece of real band in the first column of the bar, stopping three pixels short of the top
    // and bottom where the corner pixels lie.
    band(2, 3, 3, H - 3);
    px(3, H - 3, barCorner);
    px(2, H - 3, Mix(dockLeft, barCorner));
    px(3, H - 2, Mix(dockLeft, barCorner));
    px(2, 2, Mix(dockLeft, band2));
    px(3, 1, Mix(dockLeft, band2));
    // 2: the top edge and the top of the end
    band(4, 1, W - 2 - M, 2);
    // With a mark, its corner color takes the place of the bar's at this end, and further blended
    // pixels separate the mark from the band.
    if (mark) {
      px(W - M - 1, 1, markCorner);
      px(W - 2, 2, markCorner);
      px(W - M - 2, 1, Mix(markCorner, band2));
      px(W - 2, 1, Mix(markCorner, dockRight));
      px(W - 1, 2, Mix(markCorner, dockRight));
    } else {
      px(W - 2, 1, Mix(dockRight, band2));
      px(W - 1, 2, Mix(dockRight, band2));
    }
    // 3: the end
    if (!mark) {
      band(W - 2, 2, W - 1, H - 2);
      band(W - 1, 3, W, H - 1);
    } else {
      // Only the mark's overhang into the frame is painted here: part of the top row, the two
      // right columns and the two bottom rows. The area inside the client belongs to
      // DrawMarkBackground.
      markBand(at(W - M - 1, 1, W, H), {at(W - M, 1, W - 2, 2), at(W - 2, 3, W, H - 2), at(W - M - 1, H - 1, W - 2, H),
                                         at(W - M, H - 2, W - 1, H - 1)});
      px(W - 1, H - 2, Mix(markDark, dockRight));
      px(W - 2, H - 1, Mix(markDark, dockRight));
    }
    // 4: the bottom edge
    band(4, H - 2, W - 2 - M, H - 1);
    if (mark) {
      px(W - M - 2, H - 1, Mix(markDark, barCorner));
      px(W - M - 1, H - 2, Mix(markDark, barCorner));
      px(W - M - 2, H - 2, barCorner);
      // The shadow stops before the mark, whose own gradient reaches the bottom row.
      FillRectSolid(DC, at(4, H - 1, W - M - 2, H), shadow);
    } else {
      px(W - 2, H - 1, Mix(barCorner, dockRight));
      px(W - 1, H - 2, Mix(barCorner, dockRight));
      px(W - 2, H - 2, barCorner);
      FillRectSolid(DC, at(4, H - 1, W - 2, H), shadow);
    }
    // 5: the rounding
    dockL(2, 1, 3, 2);
    // The outermost corner pixels show plain dock, which completes the rounding next to the
    // blended ones.
    dockR(W - 1, 1, W, 2);
    dockL(2, H - 1, 3, H);
    dockR(W - 1, H - 1, W, H);
  } else {
    // The vertical bar repeats the scheme with its band running from left to right, so the samples
    // are columns 1 and 2, the mark sits at the bottom and the shadow lies on the right edge.
    const TColor band1 = BandColorAt(light, darkBand, W, 1), band2 = BandColorAt(light, darkBand, W, 2);
    dockL(0, 0, W, 2);
    dockL(0, 2, 1, H);
    band(1, 4, 2, H - 2 - M);
    band(3, 2, W - 2, 3);
    px(W - 2, 3, barCorner);
    px(W - 2, 2, Mix(dockLeft, barCorner));
    px(W - 1, 3, Mix(dockLeft, barCorner));
    px(1, 3, Mix(dockLeft, band1));
    px(2, 2, Mix(dockLeft, band1));
    if (mark) {
      px(1, H - M - 2, Mix(markCorner, band2));
      px(1, H - M - 1, markCorner);
      px(2, H - 2, markCorner);
      px(1, H - 2, Mix(markCorner, dockLeft));
      px(2, H - 1, Mix(markCorner, dockLeft));
    } else {
      px(1, H - 2, Mix(dockLeft, band2));
      px(2, H - 1, Mix(dockLeft, band2));
    }
    band(W - 2, 4, W - 1, H - 2 - M);
    if (!mark) {
      band(3, H - 1, W - 1, H);
    } else {
      // The overhang now lies at the left, right and bottom of the mark; the rectangle starts one
      // row above it, as it starts one column before it on a horizontal bar.
      markBand(at(1, H - M - 1, W, H), {at(1, H - M, 2, H - 2), at(3, H - 2, W - 2, H), at(W - 2, H - M, W - 1, H - 1),
                                         at(W - 1, H - M - 1, W, H - 2)});
      px(W - 1, H - 2, Mix(markDark, dockRight));
      px(W - 2, H - 1, Mix(markDark, dockRight));
    }
    if (!mark) {
      band(2, H - 2, W - 2, H - 1);
      px(W - 2, H - 1, Mix(barCorner, dockRight));
      px(W - 1, H - 2, Mix(barCorner, dockRight));
      px(W - 2, H - 2, barCorner);
      FillRectSolid(DC, at(W - 1, 4, W, H - 2), shadow);
    } else {
      px(W - 2, H - M - 1, Mix(markDark, barCorner));
      px(W - 1, H - M - 2, Mix(markDark, barCorner));
      px(W - 2, H - M - 2, barCorner);
      // Ends above the mark, as the shadow of a horizontal bar ends to the left of it.
      FillRectSolid(DC, at(W - 1, 4, W, H - M - 2), shadow);
    }
    dockL(1, 2, 2, 3);
    dockR(W - 1, 2, W, 3);
    dockL(1, H - 1, 2, H);
    dockR(W - 1, H - 1, W, H);
  }
  // The grip comes last so that it lies on top of the finished band.
  if (!AWindow->ShowsGrip()) return;
  // Steps over the frame first. With an indent of 1 and a width of 3, the grip of a horizontal bar
  // covers columns 3 to 6, and three more pixels stay free above and below it.
  const TRect r = RectInflate(R, -2, -2);
  const Integer from = GetFingerIndent(), w = GetFingerWidth();
  if (vertical)
    DrawGripDots(DC, true, TRect{r.Left + 3, r.Top + from, r.Right - 3, r.Top + from + w});
  else
    DrawGripDots(DC, false, TRect{r.Left + from, r.Top + 3, r.Left + from + w, r.Bottom - 3});
}

void TgxBarOffice11Painter::DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  if (AWindow->IsMainMenu()) {
    Frame(DC, R, GetBorderBrush());
    TRect r = RectInflate(R, -1, -1);
    Frame(DC, r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    // The border and highlight make the first two rings; the loop fills the remaining ones with
    // the bar's brush. A frame width of 4 adds two rings, and a width of 2 or less adds none.
    for (Integer i = 2; i < GetFloatingFrameWidth(); ++i) {
      r = RectInflate(r, -1, -1);
      Frame(DC, r, GetBarBrush(AWindow));
    }
    return;
  }
  const TColor border = Role(o11FloatingBorder);
  FrameRectSolid(DC, R, border);
  FrameRectSolid(DC, RectInflate(R, -1, -1), border);
  const TRect inner = RectInflate(R, -2, -2);
  FrameRectSolid(DC, inner, Role(o11FloatingInner));
  // The four corner pixels of the inner ring take the border color, so the inside of the frame
  // looks rounded.
  Pixel(DC, inner.Left, inner.Top, border);
  Pixel(DC, inner.Right - 1, inner.Top, border);
  Pixel(DC, inner.Left, inner.Bottom - 1, border);
  Pixel(DC, inner.Right - 1, inner.Bottom - 1, border);
}

void TgxBarOffice11Painter::DrawFloatingCaption(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush,
                                                const TRect& WindowRect, const TRect& CaptionRect) {
  // The caption is drawn with the light toolbar color in place of the caller's brush. The
  // temporary brush must live until the call returns and is then deleted, or each repaint would
  // leak a GDI object.
  HBRUSH light = CreateSolidBrush(ColorToRGB(Role(o11ToolbarLight)));
  TgxBarFlatPainter::DrawFloatingCaption(AWindow, DC, light, WindowRect, CaptionRect);
  DeleteObject(light);
}

TRect TgxBarOffice11Painter::GetBarMarkRect(IgxBarToolbarWindow* AWindow) {
  TRect r = TgxBarFlatPainter::GetBarMarkRect(AWindow);
  // Only a docked bar with a single border has a frame for the mark to grow into; the others keep
  // the flat rectangle.
  if (AWindow->GetBorderStyle() != bbsSingle || AWindow->IsMainMenu() || AWindow->IsFloating()) return r;
  if (AWindow->IsVerticalDock()) {
    --r.Top;
    r.Right += 2;
    ++r.Bottom;
  } else {
    // Extends the mark into the frame: a rectangle with left 80, right 92 and bottom 22 becomes
    // 79, 93 and 24. The vertical case does the same with the axes exchanged.
    --r.Left;
    ++r.Right;
    r.Bottom += 2;
  }
  return r;
}

void TgxBarOffice11Painter::InvalidateBarMark(IgxBarToolbarWindow* AWindow) {
  TgxBarFlatPainter::InvalidateBarMark(AWindow);
  HWND wnd = AWindow->GetWindowHandle();
  // The mark of a docked bar reaches into the non-client frame, which invalidating the client area
  // does not repaint. The parameter 1 asks for the whole frame, and SendMessage has it drawn
  // before this returns.
  if (wnd != nullptr && !AWindow->IsFloating()) SendMessageA(wnd, WM_NCPAINT, 1, 0);
}

// ---------------------------------------------------------------- menus

void TgxBarOffice11Painter::DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight,
                                                bool CaptionHot) {
  Frame(DC, WindowRect, GetBorderBrush());
  if (DetachCaptionHeight <= 0) return;
  const TRect in = RectInflate(WindowRect, -1, -1);
  // Room for the caption plus five rows. For a height of 8 the area has 13 rows: two stay above
  // the caption, one below, and the caption gets 10.
  const TRect area{in.Left, in.Top, in.Right, in.Top + DetachCaptionHeight + 5};
  HBRUSH window = GetToolbarBrush();
  Frame(DC, area, window);
  FillWith(DC, TRect{area.Left, area.Top, area.Right, area.Top + 2}, window);
  FillWith(DC, TRect{area.Left, area.Bottom - 1, area.Right, area.Bottom}, window);
  DrawDetachCaption(DC, TRect{area.Left + 1, area.Top + 2, area.Right - 1, area.Bottom - 1}, CaptionHot);
}

// Draws three sides in the toolbar brush and the left one in the light band color, so the glyph
// column seems to begin right at the menu's edge.
void TgxBarOffice11Painter::DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) {
  HBRUSH window = GetToolbarBrush();
  FillWith(DC, TRect{R.Left, R.Top, R.Right, R.Top + 1}, window);
  FillWith(DC, TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, window);
  FillWith(DC, TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, window);
  FillRectSolid(DC, TRect{R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1}, Role(o11MenuBandLight));
}

void TgxBarOffice11Painter::DrawMenuClientFrame(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R,
                                                bool HasDetachCaption) {
  auto* menu = dynamic_cast<TgxBarSubMenuControl*>(ASubMenu);
  // With a background bitmap or an owner's band at the side, no glyph column touches the left
  // edge, so all four sides get the toolbar brush.
  if (menu != nullptr && (menu->HasBackgroundBitmap() || menu->GetOwnerBandWidth() > 0))
    Frame(DC, R, GetToolbarBrush());
  else
    DrawMenuClientFrame(DC, Brush, R, HasDetachCaption);
}

// In a menu the border equals the caption indent, so edits line up with the captions of other
// items; on a bar it is the control's text spacing. A null control gets the look's general value.
Integer TgxBarOffice11Painter::GetEditButtonBorder(TgxBarItemControl* AControl) {
  if (AControl == nullptr) return GetEditButtonBorder();
  return AControl->GetDrawParams()->PaintType == 1 ? GetMenuItemCaptionIndent(AControl) : AControl->GetTextSpacing();
}

// Tells how far a menu caption must move to clear the glyph column. An item with a glyph needs no
// shift, and neither does one outside a menu or without a parent.
Integer TgxBarOffice11Painter::GetMenuCaptionShift(TgxBarItemControl* AControl) {
  if (AControl == nullptr || AControl->GetParent() == nullptr) return 0;
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  if (p->PaintType != 1) return 0;
  Integer index = -1;
  TCustomImageList* list = nullptr;
  TBitmap* bitmap = nullptr;
  // GetGlyphSource has to run before the bitmap is tested, because it may fill bitmap even when it
  // returns false; either result counts as a glyph.
  const bool glyph = p->ViewStructure.Contains(vsGlyph) &&
                     (AControl->GetGlyphSource(p->ViewSize, index, list, bitmap) || bitmap != nullptr);
  if (glyph) return 0;
  return GetMenuGlyphColumnWidth(AControl->GetParent());
}

void TgxBarOffice11Painter::DrawDetachCaption(HDC DC, const TRect& R, bool Hot) {
  if (Hot) {
    FrameSelectedRect(DC, R);
    FillWith(DC, RectInflate(R, -1, -1), GetSelectionBrush());
  } else {
    FillWith(DC, R, EntryBrush(29));
  }
  // At rest the dots are set in a little further than when hot: for a width of 80 they run from 22
  // to 58, and from 20 to 60 when hot, which leaves room for the frame.
  const Integer side = R.Width() / 4 + (Hot ? 0 : 2), cut = Hot ? 1 : 2;
  DrawGripDots(DC, true, TRect{R.Left + side, R.Top + cut, R.Right - side, R.Bottom - cut});
}

void TgxBarOffice11Painter::DrawComboListFrame(HDC DC, TColor Color, const TRect& R) {
  // The outer ring is the border and the inner one the toolbar brush; the color passed in plays no
  // part.
  Frame(DC, R, GetBorderBrush());
  Frame(DC, RectInflate(R, -1, -1), GetToolbarBrush());
}

// ---------------------------------------------------------------- item operations from the draw parameters

void TgxBarOffice11Painter::DrawDirectedArrow(HDC DC, const TRect& R, Integer Direction, Integer Size, TColor Color,
                                              bool Enabled, bool Selected, bool Flat) {
  // The palette's arrows point down or right only.
  if (Direction != 1 && Direction != 3) {
    TgxBarFlatPainter::DrawDirectedArrow(DC, R, Direction, Size, Color, Enabled, Selected, Flat);
    return;
  }
  // Direction 1 sets Down; direction 3 leaves it false and so gives the arrow to the right.
  DrawOffice11Arrow(DC, R, Size, {.Down = Direction == 1, .Enabled = Enabled, .Selected = Selected});
}

void TgxBarOffice11Painter::DrawArrowDown(HDC DC, const TRect& R, TColor Color, bool Enabled, bool Selected,
                                          bool Flat) {
  DrawOffice11ArrowFitted(DC, R, {.Enabled = Enabled, .Selected = Selected});
}

HBRUSH TgxBarOffice11Painter::GetItemBrush(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  if (!p->Enabled) return GetSysColorBrush(COLOR_BTNFACE);
  // Names the base painter directly and so passes over the flat painter's own GetItemBrush. The
  // disabled test comes earlier, so a disabled item never shows as selected.
  if (!p->DrawnSelected) return TgxBarPainter::GetItemBrush(AControl);
  return p->DroppedDown ? GetFaceBrush() : GetSelectionBrush();
}

TColor TgxBarOffice11Painter::GetDropArrowColor(bool Hot, bool Enabled, bool DroppedDown) {
  if (!Enabled) return Role(o11DisabledText);
  if (Hot) {
    if (IsButtonFaceWhite()) return clWhite;
    // The highlight text color is used only when no color scheme is in force; with a scheme the
    // open arrow keeps the normal text color.
    if (DroppedDown && Office11Palette().Scheme == Office11SchemeNone) return clHighlightText;
  }
  return Role(o11Text);
}

HBRUSH TgxBarOffice11Painter::GetArrowBackBrush(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // Selection is tested before the open state, the reverse of GetItemBrush: an item that is both
  // gets the selection brush behind its arrow but the face brush for itself.
  if (p->DrawnSelected) return GetSelectionBrush();
  if (p->DroppedDown) return GetFaceBrush();
  return GetItemBrush(AControl);
}

void TgxBarOffice11Painter::DrawEditFrame(TgxBarItemControl* AControl, HDC DC, const TRect& R) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // An edit in a menu sits on the parent brush whatever its state; elsewhere the fill follows the
  // item's state and whether it is a recent item.
  if (p->PaintType == 1)
    FillWith(DC, R, GetParentBrush(GetBarManager()));
  else
    FillItemRect(AControl, DC, p->NonRecent, GetItemBrush(AControl), R);
}

bool TgxBarOffice11Painter::IsEditButtonHot(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // Only edits in menus report a hot button; on a bar the answer is false even when the edit is
  // selected.
  return p->PaintType == 1 && p->DrawnSelected;
}

void TgxBarOffice11Painter::DrawSeparatorCaption(TuiCanvas* ACanvas, const TRect& R, const String& Caption,
                                                 HBRUSH Brush) {
  // A temporary brush makes the caption match the dark end of the menu's glyph column; it is
  // deleted once the flat painter has used it.
  HBRUSH band = CreateSolidBrush(ColorToRGB(Role(o11MenuBandDark)));
  TgxBarFlatPainter::DrawSeparatorCaption(ACanvas, R, Caption, band);
  DeleteObject(band);
}

void TgxBarOffice11Painter::DrawSubMenuItemBackground(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& ItemRect,
                                                      bool NonRecent, HBRUSH Brush) {
  // A background bitmap must stay visible, and without a menu there is no column width to ask for,
  // so both cases use the flat background.
  if (ASubMenu == nullptr || ASubMenu->HasBackgroundBitmap()) {
    TgxBarFlatPainter::DrawSubMenuItemBackground(ASubMenu, DC, ItemRect, NonRecent, Brush);
    return;
  }
  DrawMenuGlyphBand(DC, ItemRect, ItemRect.Left, GetMenuGlyphColumnWidth(ASubMenu), GetMenuExtraSpace(), NonRecent,
                    Brush);
}

// Moves the text past the icon area less the control's own glyph width. An area of 24 with a glyph
// of 16 shifts it by 8, and without a glyph by the full 24; with no parent bar the area counts as
// 0.
TRect TgxBarOffice11Painter::CalcEditTextRect(TgxBarItemControl* AControl, const TRect& R) {
  TCustomgxBarControl* bar = AControl->GetParent();
  const Integer icon = bar != nullptr ? GetMenuIconAreaSize(bar) : 0;
  const Integer glyph = AControl->GetDrawParams()->ViewStructure.Contains(vsGlyph)
                            ? AControl->GetGlyphSize(AControl->GetDrawParams()->ViewSize).cx
                            : 0;
  return TRect{R.Left + icon - glyph, R.Top, R.Right, R.Bottom};
}
