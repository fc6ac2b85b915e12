/*
 * Paints toolbars, menus, edits, captions and drop-down parts in a flat style with plain GDI:
 * one-pixel outlines around solid fills. Callers pass a device context, a rectangle and state
 * flags; the state picks a brush or colour, the outline goes down first and the inside is usually
 * filled with the rectangle shrunk by one pixel. Selected parts share FrameSelectedRect, and items
 * with an open menu share DrawOwnerFrameThrough, which leaves the outline open towards that menu.
 * Where the flat look differs only by an offset or a special case, a method adjusts the input or
 * result of its TgxBarPainter counterpart. Methods that take the rectangle by non-const reference
 * mostly hand back the area left inside the frame, so the caller's next step depends on it.
 */
#include "gxBarFlatPainter.h"

#include <algorithm>
#include <memory>

#include "gxBarCommon.h"
#include "gxBarControl.h"
#include "gxBarSubItemControl.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "gxOffice11.h"
#include "uiGeometry.h"
#include "uiPainters.h"

namespace {

// Empty or inverted rectangles are skipped, so callers can pass computed strips without testing
// them first. As with FillRect, the right column and bottom row are not painted.
void FillWith(HDC DC, const TRect& R, HBRUSH Brush) {
  if (R.Right > R.Left && R.Bottom > R.Top) FillRect(DC, AsRECT(&R), Brush);
}

void Frame(HDC DC, const TRect& R, HBRUSH Brush) { FrameRect(DC, AsRECT(&R), Brush); }

bool IsEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Lines in one pen colour; the pen goes with the object.
class TLinePen {
 public:
  TLinePen(HDC DC, TColor Color) : FDC(DC), FPen(CreatePen(PS_SOLID, 1, ColorToRGB(Color))) {
    // The previous pen is kept because the destructor has to select it back before DeleteObject; a
    // pen still selected into a DC must not be deleted.
    FOld = SelectObject(DC, FPen);
  }
  ~TLinePen() {
    SelectObject(FDC, FOld);
    DeleteObject(FPen);
  }
  TLinePen(const TLinePen&) = delete;
  TLinePen& operator=(const TLinePen&) = delete;
  // LineTo leaves out the end point, so callers give an end one step past the last pixel they
  // want.
  void Line(Integer X1, Integer Y1, Integer X2, Integer Y2) {
    MoveToEx(FDC, X1, Y1, nullptr);
    LineTo(FDC, X2, Y2);
  }
  void Poly(std::initializer_list<POINT> Points) { Polyline(FDC, Points.begin(), static_cast<int>(Points.size())); }

 private:
  HDC FDC;
  HPEN FPen;
  HGDIOBJ FOld;
};

// Every other one-pixel line of R across its length, from the first, in
// Brush (rows when Rows, else columns); the others in Other (nullptr:
// left alone).
void Stripes(HDC DC, const TRect& R, bool Rows, HBRUSH Brush, HBRUSH Other) {
  // With Rows and a height of 5, rows 0, 2 and 4 get Brush, and rows 1 and 3 get Other or stay as
  // they were.
  const Integer n = Rows ? R.Height() : R.Width();
  for (Integer i = 0; i < n; ++i) {
    HBRUSH b = i % 2 == 0 ? Brush : Other;
    if (b == nullptr) continue;
    FillWith(DC, Rows ? TRect{R.Left, R.Top + i, R.Right, R.Top + i + 1} : TRect{R.Left + i, R.Top, R.Left + i + 1, R.Bottom},
             b);
  }
}

}  // namespace

bool TgxBarFlatPainter::IsHighContrast() { return IsButtonFaceBlack() || IsBlackFaceColoredText(); }

// ---------------------------------------------------------------- own operations

void TgxBarFlatPainter::DrawSplitButtonFrame(HDC DC, bool Down, bool DrawnSelected, bool InMenu, HBRUSH BarBrush,
                                             const TRect& R) {
  // Three outcomes: an idle item on a bar gets the plain item frame, an unselected item in a menu
  // gets the separator colour even when Down, and the rest (selected anywhere, or Down on a bar)
  // get the selection frame.
  if (!DrawnSelected && !InMenu && !Down)
    DrawItemFrame(DC, BarBrush, R);
  else if (InMenu && !DrawnSelected)
    FrameRectSolid(DC, R, GetSeparatorLineColor());
  else
    FrameSelectedRect(DC, R);
}

void TgxBarFlatPainter::DrawPressedOwnerFrame(HDC DC, const TRect& R, const TRect& SubMenuRect) {
  DrawOwnerFrameThrough(DC, R, SubMenuRect);
  HBRUSH parent = GetBarManager() != nullptr ? GetParentBrush(GetBarManager()) : GetManagerFlatBrush(1);
  // The inside is filled after the outline, when the clipping set up by DrawOwnerFrameThrough has
  // been undone again. The one-pixel inset keeps both the outline and its opening.
  FillWith(DC, RectInflate(R, -1, -1), parent);
}

void TgxBarFlatPainter::DrawOwnerFrameThrough(HDC DC, const TRect& R, const TRect& SubMenuRect) {
  // The exclusions below change the DC's clip region; restoring the saved state removes them, so
  // later drawing into R and the menu area is not cut off.
  const Integer saved = SaveDC(DC);
  if (!IsEmpty(SubMenuRect)) {
    TRect link;
    // IntersectRect returns zero when the two rectangles share no pixels. If they do overlap, the
    // overlap itself is the link.
    if (IntersectRect(AsRECT(&link), AsRECT(&R), AsRECT(&SubMenuRect)) == 0) {
      // Touching, not overlapping: the item's edge next to the menu, where
      // both run side by side, one pixel in from either end so that the
      // corners of the outline stay.
      link = R;
      // Menu below or above the item. With R = (10, 0, 60, 20) and the menu at (10, 20, 200, 300),
      // the link is (11, 19, 59, 20): the item's bottom row without its two corner pixels.
      if (SubMenuRect.Top >= R.Bottom || SubMenuRect.Bottom <= R.Top) {
        link.Top = SubMenuRect.Top >= R.Bottom ? R.Bottom - 1 : R.Top;
        link.Bottom = link.Top + 1;
        link.Left = std::max(R.Left, SubMenuRect.Left) + 1;
        link.Right = std::min(R.Right, SubMenuRect.Right) - 1;
      } else {
        // Menu beside the item: the link is the item's last column when the menu is on the right,
        // otherwise its first.
        link.Left = SubMenuRect.Left >= R.Right ? R.Right - 1 : R.Left;
        link.Right = link.Left + 1;
        link.Top = std::max(R.Top, SubMenuRect.Top) + 1;
        link.Bottom = std::min(R.Bottom, SubMenuRect.Bottom) - 1;
      }
    }
    // The link is empty when the shared stretch is two pixels or less, or when there is none; the
    // outline then has no opening. The link must be painted before it is clipped out, or
    // DrawMenuOwnerLink would have no effect.
    if (!IsEmpty(link)) {
      DrawMenuOwnerLink(DC, link, R, SubMenuRect);
      ExcludeClipRect(DC, link.Left, link.Top, link.Right, link.Bottom);
    }
    ExcludeClipRect(DC, SubMenuRect.Left, SubMenuRect.Top, SubMenuRect.Right, SubMenuRect.Bottom);
  }
  // Drawn last, so the exclusions cut the opening into it. With an empty SubMenuRect nothing was
  // excluded and the outline is closed.
  DrawMenuOwnerFrame(DC, R);
  RestoreDC(DC, saved);
}

void TgxBarFlatPainter::DrawJoinedOwner(HDC DC, const TRect& R, const TRect& MenuRect, bool Vertical) {
  DrawPressedOwnerFrame(DC, R, MenuRect);
}

void TgxBarFlatPainter::DrawMenuOwnerFrame(HDC DC, const TRect& R) { Frame(DC, R, GetManagerFlatBrush(0)); }

void TgxBarFlatPainter::DrawMenuOwnerLink(HDC DC, const TRect& LinkRect, const TRect& R, const TRect& SubMenuRect) {
  // Uses the same brush choice as the inside fill in DrawPressedOwnerFrame, so the opening and the
  // item's inside merge without a visible line.
  HBRUSH parent = GetBarManager() != nullptr ? GetParentBrush(GetBarManager()) : GetManagerFlatBrush(1);
  FillWith(DC, LinkRect, parent);
}

// ---------------------------------------------------------------- glyphs and frames

void TgxBarFlatPainter::FrameSelectedRect(HDC DC, const TRect& R) {
  // In high contrast the frame takes the highlight text colour instead of the highlight colour.
  if (IsHighContrast())
    FrameRectSolid(DC, R, clHighlightText);
  else
    Frame(DC, R, GetSysColorBrush(COLOR_HIGHLIGHT));
}

void TgxBarFlatPainter::DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& S, bool FrameAsked,
                                           HBRUSH Brush) {
  DrawGlyphHighlightFrame(DC, R, S, FrameAsked, Brush, true);
}

void TgxBarFlatPainter::DrawGlyphHighlightFrame(HDC DC, const TRect& R, const TgxBarGlyphStates& S, bool FrameAsked,
                                                HBRUSH Brush, bool FillInside) {
  // The order of these tests matters: an open menu wins over Down and selection, and those win
  // over FrameAsked. A selected item inside a menu is not framed by the third test and falls
  // through to the last one.
  if (S.DroppedDown && !IsEmpty(S.JoinedMenuRect)) {
    // The whole item already carries the outline it shares with its menu.
  } else if (S.DroppedDown) {
    // The empty rectangle asks for a closed outline, as there is no menu rectangle to open it
    // towards.
    DrawOwnerFrameThrough(DC, R, TRect{});
  } else if (S.Down || (S.DrawnSelected && !S.InMenu())) {
    FrameSelectedRect(DC, R);
  } else if (FrameAsked) {
    DrawItemFrame(DC, Brush, R);
    // The inside is filled only for a state that sets the item apart; otherwise the frame is drawn
    // and the background within it stays.
    if (FillInside && (S.Down || S.DrawnSelected || S.PressedLook || S.NonRecent || S.Active))
      FillWith(DC, RectInflate(R, -1, -1), Brush);
  }
}

void TgxBarFlatPainter::DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) {
  const Integer s = Scale;
  // The tick's points span 6 * s + 1 rows, and one spare row on either side makes 6 * s + 3. With
  // s = 1 and a height of 15 from row 0, y is 3 + 1 + 1 = 5 and the points run from row 4 to row
  // 10, leaving four rows above and below.
  const Integer x = R.Left, y = R.Top + (R.Height() - (6 * s + 3)) / 2 + s + 1;
  TColor color = clBtnShadow;
  // A disabled tick stays in the shadow colour whatever the colour scheme.
  if (Enabled) color = IsButtonFaceWhite() || IsHighContrast() ? clWhite : clBlack;
  TLinePen pen(DC, color);
  // The stroke is thickened by repeating the same line s + 1 times, each copy one pixel lower.
  for (Integer dy = 0; dy <= s; ++dy)
    pen.Poly({{x + s, y + 2 * s + dy}, {x + 3 * s, y + 4 * s + dy}, {x + 8 * s, y - s + dy}});
}

TColor TgxBarFlatPainter::GetCaptionGlyphColor(Integer State) {
  // DrawBarCloseButton and DrawCaptionMark both ask here with the state they drew the button face
  // with, so the two glyphs change colour on the same states.
  return State == 1 || State == 2 ? clBtnText : clCaptionText;
}

void TgxBarFlatPainter::DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  // AWindow must not be null here, although GetBarBrush would accept null. State 2 passes an empty
  // menu rectangle and so gets a closed outline.
  switch (AWindow->GetMarkState()) {
    case 2: DrawPressedOwnerFrame(DC, R, TRect{}); break;
    case 1:
      FrameSelectedRect(DC, R);
      FillWith(DC, RectInflate(R, -1, -1), GetSelectionBrush());
      break;
    default:
      Frame(DC, R, Brush);
      FillWith(DC, RectInflate(R, -1, -1), GetBarBrush(AWindow));
      break;
  }
}

Integer TgxBarFlatPainter::GetMarkGlyphColor(Integer MarkState) {
  // The result is a system colour index for GetSysColor or GetSysColorBrush, not a TColor.
  return IsButtonFaceWhite() && MarkState == 1 ? COLOR_BTNFACE : COLOR_BTNTEXT;
}

void TgxBarFlatPainter::DrawExpandButtonFrame(HDC DC, const TRect& R, HBRUSH LightBrush) {
  FrameSelectedRect(DC, R);
  FillWith(DC, RectInflate(R, -1, -1), GetSelectionBrush());
}

void TgxBarFlatPainter::DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled) {
  DrawSpinArrow(DC, P, ArrowSize, Up, Enabled, false);
}

void TgxBarFlatPainter::DrawSpinArrow(HDC DC, const TPoint& P, const TSize& ArrowSize, bool Up, bool Enabled,
                                      bool Hot) {
  // A zero or negative size would turn the w - 1 and h - 1 offsets below around and draw a
  // triangle on the wrong side of P.
  if (ArrowSize.cx <= 0 || ArrowSize.cy <= 0) return;
  const Integer x = P.X, y = P.Y, w = ArrowSize.cx, h = ArrowSize.cy;
  // P is the left end of the arrow's base, which is the top row of a down arrow and the bottom row
  // of an up arrow. With P = (10, 20) and a size of 5 by 3, the base runs from x = 10 to 14 and
  // the tip is (12, 22) down or (12, 18) up.
  const POINT p[3] = {{x, y}, {x + w - 1, y}, {x + (w - 1) / 2, Up ? y - (h - 1) : y + h - 1}};
  // On a white face the selection brush is dark enough for a face-coloured arrow.
  TColor color = clBtnShadow;
  if (Enabled) color = Hot && IsButtonFaceWhite() ? clBtnFace : clBtnText;
  DrawFilledPolygon(DC, p, 2, color, color);
}

void TgxBarFlatPainter::CalcSpinEditPartRects(const TRect& R, TRect& EditPart, TRect& UpPart, TRect& DownPart) {
  TgxBarPainter::CalcSpinEditPartRects(R, EditPart, UpPart, DownPart);
  // The up part reaches one pixel lower than in the base layout. The test keeps an empty part
  // empty: adding a row to a rectangle of zero height would give it an area.
  if (!IsEmpty(UpPart)) ++UpPart.Bottom;
}

void TgxBarFlatPainter::DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph, Integer IconAreaSize,
                                             HBRUSH ItemBrush, bool Hot, bool Enabled, bool PressedLook) {
  if (Hot) {
    FrameSelectedRect(DC, ItemRect);
  } else {
    // The item outline changes brush where the icon column ends. With ItemRect.Left = 0 and
    // IconAreaSize = 20 the split is 21, so columns 0 to 20 belong to the first part.
    const Integer split = ItemRect.Left + IconAreaSize + 1;
    const Integer saved = SaveDC(DC);
    // The whole outline is drawn twice under different clip rectangles, not as two smaller frames,
    // so that no vertical line appears at the split.
    IntersectClipRect(DC, ItemRect.Left, ItemRect.Top, split, ItemRect.Bottom);
    Frame(DC, ItemRect, GetManagerFlatBrush(1));
    RestoreDC(DC, saved);
    const Integer saved2 = SaveDC(DC);
    IntersectClipRect(DC, split, ItemRect.Top, ItemRect.Right, ItemRect.Bottom);
    Frame(DC, ItemRect, ItemBrush);
    RestoreDC(DC, saved2);
  }
  const TRect in = RectInflate(ItemRect, -1, -1);
  HBRUSH around = Hot ? GetSelectionBrush() : GetManagerFlatBrush(1);
  // These strips surround the glyph: two columns right of it, then above, below, and the rest of
  // the item. The glyph rectangle itself is not painted here, and neither is any space to its
  // left.
  FillWith(DC, TRect{Glyph.Right, in.Top, Glyph.Right + 2, in.Bottom}, around);
  FillWith(DC, TRect{Glyph.Left, in.Top, Glyph.Right, Glyph.Top}, around);
  FillWith(DC, TRect{Glyph.Left, Glyph.Bottom, Glyph.Right, in.Bottom}, around);
  FillWith(DC, TRect{Glyph.Right + 2, in.Top, in.Right, in.Bottom}, Hot ? GetSelectionBrush() : ItemBrush);
}

void TgxBarFlatPainter::DrawSunkenFrame(HDC DC, TRect& R) {
  Frame(DC, R, GetSysColorBrush(COLOR_BTNSHADOW));
  R = RectInflate(R, -1, -1);
}

void TgxBarFlatPainter::DrawCustomFrame(HDC DC, Integer Style, TRect& R) {
  const TRect m = GetStaticBorderMargins(Style);
  const TRect inner = RectInflateSides(R, -m.Left, -m.Top, -m.Right, -m.Bottom);
  const Integer saved = SaveDC(DC);
  // With the inside clipped out, a single fill paints all four borders even when their margins
  // differ, and leaves the inside untouched.
  ExcludeClipRect(DC, inner.Left, inner.Top, inner.Right, inner.Bottom);
  FillWith(DC, R, GetBorderBrush());
  RestoreDC(DC, saved);
  R = inner;
}

void TgxBarFlatPainter::DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush,
                                        TRect& R) {
  // Pressed makes a difference only while the button is drawn selected. Either way R comes back as
  // the filled inside, which DrawSpinButton uses to place its arrow.
  if (DrawnSelected) {
    FrameSelectedRect(DC, R);
    R = RectInflate(R, -1, -1);
    FillWith(DC, R, Pressed ? GetFaceBrush() : GetSelectionBrush());
  } else {
    Frame(DC, R, BarBrush);
    R = RectInflate(R, -1, -1);
    FillWith(DC, R, BarBrush);
  }
}

HBRUSH TgxBarFlatPainter::GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& S) {
  // The first matching state wins: open menu, then selection, then Down, then being in a menu. A
  // selected glyph gets the face brush instead of the selection brush as soon as it is also
  // pressed or down.
  if (S.DroppedDown) {
    if (S.Down) return GetFaceBrush();
    return GetBarManager() != nullptr ? GetParentBrush(GetBarManager()) : GetManagerFlatBrush(1);
  }
  if (S.DrawnSelected) return !S.PressedLook && !S.Down ? GetSelectionBrush() : GetFaceBrush();
  if (S.Down) return GetAlternateToolbarBrush();
  if (S.InMenu()) return GetPressedItemBrush();
  return ItemBrush;
}

// ---------------------------------------------------------------- toolbars

HBRUSH TgxBarFlatPainter::GetBarBrush(IgxBarToolbarWindow* AWindow) {
  // A null window is allowed and gets the ordinary toolbar brush.
  if (AWindow != nullptr && (AWindow->IsMainMenu() || AWindow->IsStatusBarLike()))
    return GetSysColorBrush(COLOR_BTNFACE);
  return GetToolbarBrush();
}

void TgxBarFlatPainter::DrawBarSeparator(bool Across, HDC DC, HBRUSH Brush, const TRect& R) {
  const Integer gap = GetSeparatorGap();
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
  if (Across) {
    // With a gap of 2 and a height of 5, rows 0, 1, 3 and 4 get Brush and row 2 the shadow line.
    // The line follows the first gap directly, so in a taller R the rows between it and the last
    // gap are left unpainted.
    FillWith(DC, TRect{R.Left, R.Top, R.Right, R.Top + gap}, Brush);
    FillWith(DC, TRect{R.Left, R.Bottom - gap, R.Right, R.Bottom}, Brush);
    FillWith(DC, TRect{R.Left, R.Top + gap, R.Right, R.Top + gap + 1}, shadow);
  } else {
    FillWith(DC, TRect{R.Left, R.Top, R.Left + gap, R.Bottom}, Brush);
    FillWith(DC, TRect{R.Right - gap, R.Top, R.Right, R.Bottom}, Brush);
    FillWith(DC, TRect{R.Left + gap, R.Top, R.Left + gap + 1, R.Bottom}, shadow);
  }
}

void TgxBarFlatPainter::DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R, Integer State) {
  // Without a window the caption counts as active.
  DrawCaptionButtonFace(DC, State, R, AWindow == nullptr || AWindow->IsCaptionActive());
  TRect c = RectInflate(R, -3, -4);
  // The cross is sized from its width alone: the width is made even and the height set to one
  // less, so that the strokes run at exactly 45 degrees.
  if (c.Width() % 2 != 0) --c.Right;
  c.Bottom = c.Top + c.Width() - 1;
  const Integer l = c.Left, t = c.Top, r = c.Right, b = c.Bottom;
  TLinePen pen(DC, GetCaptionGlyphColor(State));
  // Each diagonal is two lines side by side, giving a stroke two pixels wide. For l = t = 0 and a
  // width of 8 the falling pair covers (0, 0) to (6, 6) and (1, 0) to (7, 6). The rising pair ends
  // at t - 1 because the end point is not drawn, so it also stops in row 0.
  pen.Line(l, t, r - 1, b);
  pen.Line(l + 1, t, r, b);
  pen.Line(l, b - 1, r - 1, t - 1);
  pen.Line(l + 1, b - 1, r, t - 1);
}

void TgxBarFlatPainter::DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  Frame(DC, R, face);
  const TRect in = RectInflate(R, -1, -1);
  // One face-coloured pixel in each inner corner makes the frame look slightly rounded.
  for (const POINT& p : {POINT{in.Left, in.Top}, POINT{in.Right - 1, in.Top}, POINT{in.Left, in.Bottom - 1},
                         POINT{in.Right - 1, in.Bottom - 1}})
    FillWith(DC, TRect{p.x, p.y, p.x + 1, p.y + 1}, face);
  if (!AWindow->ShowsGrip()) return;
  const TRect r = RectInflate(R, -2, -2);
  const Integer at = GetFingerIndent(), w = GetFingerWidth();
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW), bar = GetBarBrush(AWindow);
  // The grip lies at the start of the bar: across the top with striped columns when docked
  // vertically, at the left with striped rows otherwise. The gaps are painted in the bar's brush,
  // so an earlier grip does not show through.
  if (AWindow->IsVerticalDock())
    Stripes(DC, TRect{r.Left + 3, r.Top + at, r.Right - 3, r.Top + at + w}, false, shadow, bar);
  else
    Stripes(DC, TRect{r.Left + at, r.Top + 3, r.Left + at + w, r.Bottom - 3}, true, shadow, bar);
}

void TgxBarFlatPainter::DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  Frame(DC, R, GetManagerFlatBrush(0));
  TRect r = RectInflate(R, -1, -1);
  Frame(DC, r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  HBRUSH brush = GetBarBrush(AWindow);
  // The wider of the two frame sizes is used on all four sides. Two rings are already drawn, so
  // the loop starts at 2: a width of 4 adds two more in the bar's brush.
  const Integer width = std::max(GetFloatingFrameWidth(), GetFloatingFrameHeight());
  for (Integer i = 2; i < width; ++i) {
    r = RectInflate(r, -1, -1);
    Frame(DC, r, brush);
  }
}

void TgxBarFlatPainter::DrawCaptionMark(HDC DC, const TRect& R, Integer MarkState) {
  if (MarkState == 2)
    DrawPressedOwnerFrame(DC, R, TRect{});
  else
    DrawCaptionButtonFace(DC, MarkState, R, true);
  // The arrow comes last because either branch above fills the area beneath it.
  DrawMarkArrow(DC, R, GetCaptionGlyphColor(MarkState));
}

void TgxBarFlatPainter::DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) {
  static const UINT kinds[] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
  // An index outside the table falls back to the close glyph instead of reading past its end.
  const UINT kind = Button >= 0 && Button < 3 ? kinds[Button] : DFCS_CAPTIONCLOSE;
  switch (State) {
    case 2:
    case 3:
    case 4:
      FillWith(DC, R, State == 2 ? GetSelectionBrush() : State == 3 ? GetAlternateToolbarBrush() : GetFaceBrush());
      // The frame lies one pixel outside R, so the caller must leave room for it around the
      // button.
      FrameSelectedRect(DC, RectInflate(R, 1, 1));
      break;
    default: FillWith(DC, R, GetToolbarBrush()); break;
  }
  const Integer w = R.Width() - 2, h = R.Height() - 2;
  // A button this small keeps its background and gets no glyph, as nothing would be left once the
  // outer row is dropped.
  if (w <= 2 || h <= 2) return;
  // The system glyph is drawn off screen first, so that its face pixels can be told apart and left
  // out, and the background painted above shows through. At 24 bits per pixel the colours can be
  // compared exactly.
  TBitmap glyph(w, h, pf24bit);
  HDC gdc = glyph.GetCanvas()->GetHandle();
  RECT all{0, 0, w, h};
  DrawFrameControl(gdc, &all, DFC_CAPTION, kind | DFCS_FLAT | (State == 1 ? DFCS_INACTIVE : 0));
  // The flat frame's outer row goes; what is left of the face is see-through.
  const COLORREF face = GetPixel(gdc, w / 2, 1) == GetSysColor(COLOR_BTNFACE) ? GetSysColor(COLOR_BTNFACE)
                                                                              : GetPixel(gdc, 1, 1);
  for (Integer y = 1; y < h - 1; ++y)
    for (Integer x = 1; x < w - 1; ++x) {
      const COLORREF c = GetPixel(gdc, x, y);
      if (c != face) SetPixel(DC, R.Left + 1 + x, R.Top + 1 + y, c);
    }
}

TRect TgxBarFlatPainter::CalcQuickCustCheckRect(const TRect& R) {
  return RectInflate(TgxBarPainter::CalcQuickCustCheckRect(R), -1, -1);
}

void TgxBarFlatPainter::DrawSelectedFrame(HDC DC, const TRect& R) {
  FrameSelectedRect(DC, R);
  // The fill covers two columns to the right of R, outside the frame.
  FillWith(DC, TRect{R.Right, R.Top, R.Right + 2, R.Bottom}, GetSelectionBrush());
}

void TgxBarFlatPainter::DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                                           const TgxItemDrawState& State) {
  TgxBarPainter::DrawDropDownButton(DC, R, Brush, ParentBrush, State);
  // An open drop-down on a bar keeps just what the base method drew. Inside a menu the frame is
  // still drawn over it.
  if (State.DroppedDown && !State.InMenu) return;
  DrawSplitButtonFrame(DC, false, State.Hot, State.InMenu, ParentBrush, R);
}

void TgxBarFlatPainter::DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush, HBRUSH BarBrush,
                                             bool Hot, bool Enabled, bool DroppedDown) {
  if (Hot && Enabled) {
    // The hot frame lies one pixel outside R, whereas the normal frame lies on R's own edge.
    FrameSelectedRect(DC, RectInflate(R, 1, 1));
  } else {
    HBRUSH frame = Enabled ? ControlBrush : BarBrush;
    Frame(DC, R, frame);
    // This column is where the hot frame has its left edge, so a button that is no longer hot
    // covers that edge again.
    FillWith(DC, TRect{R.Left - 1, R.Top, R.Left, R.Bottom}, frame);
  }
  R = RectInflate(R, -1, -1);
  FillWith(DC, R, Brush);
}

// ---------------------------------------------------------------- menus

TRect TgxBarFlatPainter::CalcMenuSeparatorRect(TCustomgxBarControl* ASubMenu, TgxBarItemControl* AControl,
                                               const TRect& ItemRect) {
  // The separator sits directly above the item and outside its rectangle: with a height of 3 and
  // ItemRect.Top = 40 it takes rows 37 to 39.
  return TRect{ItemRect.Left, ItemRect.Top - GetMenuSeparatorHeight(), ItemRect.Right, ItemRect.Top};
}

void TgxBarFlatPainter::CalcMenuMarkMetrics(TuiCanvas* ACanvas, Integer TextSize, Integer& MarkSize,
                                            Integer& ArrowWidth) {
  TgxBarPainter::CalcMenuMarkMetrics(ACanvas, TextSize, MarkSize, ArrowWidth);
  const Integer n = CalcExpandChevronSize(MarkSize - 2);
  // An odd chevron size shrinks the mark to fit it. CalcExpandChevronSize already makes sizes from
  // 5 up even, so this concerns small marks only: 12 gives n = 3 and becomes 10, while 16 gives 4
  // and stays.
  if (n % 2 != 0) MarkSize = 2 * n + 4;
}

Integer TgxBarFlatPainter::CalcExpandChevronSize(Integer Height) {
  Integer n = (Height - 4) / 2;
  // Sizes from 5 up are rounded down to even: a height of 14 gives 5 and then 4. Smaller odd sizes
  // are kept, so a height of 10 gives 3.
  if (n >= 5 && n % 2 != 0) --n;
  return n;
}

TRect TgxBarFlatPainter::GetMenuItemGlyphRect(const TRect& ItemRect, Integer IconAreaSize) {
  // The item is inset by one pixel and the icon column narrowed by two, which keeps the glyph
  // clear of the item's frame on both sides.
  return TgxBarPainter::GetMenuItemGlyphRect(RectInflate(ItemRect, -1, -1), IconAreaSize - 2);
}

void TgxBarFlatPainter::DrawMenuWindowFrame(HDC DC, const TRect& WindowRect, Integer DetachCaptionHeight,
                                            bool CaptionHot) {
  Frame(DC, WindowRect, GetManagerFlatBrush(0));
  if (DetachCaptionHeight <= 0) return;
  const TRect in = RectInflate(WindowRect, -1, -1);
  HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
  // The caption starts below the outline and one row in window colour. For a window at the origin
  // and a caption height of 7, in.Top is 1 and the caption takes rows 2 to 8, with a
  // window-coloured column on either side.
  const Integer bottom = in.Top + 1 + DetachCaptionHeight;
  FillWith(DC, TRect{in.Left, in.Top, in.Right, in.Top + 1}, window);
  FillWith(DC, TRect{in.Left, in.Top + 1, in.Left + 1, bottom}, window);
  FillWith(DC, TRect{in.Right - 1, in.Top + 1, in.Right, bottom}, window);
  DrawDetachCaption(DC, TRect{in.Left + 1, in.Top + 1, in.Right - 1, bottom}, CaptionHot);
}

void TgxBarFlatPainter::DrawMenuWindowFrame(TCustomgxBarControl* ASubMenu, HDC DC, const TRect& WindowRect,
                                            Integer DetachCaptionHeight, bool CaptionHot) {
  // The remainder lies inside the outline, so the frame and the tear-off
  // strip can go over it afterwards.
  FillBarRemainder(ASubMenu, DC);
  DrawMenuWindowFrame(DC, WindowRect, DetachCaptionHeight, CaptionHot);
}

void TgxBarFlatPainter::DrawMenuClientFrame(HDC DC, HBRUSH Brush, const TRect& R, bool HasDetachCaption) {
  Frame(DC, R, GetMenuBrush());
  // The left column is repainted over the frame, except for its top and bottom pixels.
  FillWith(DC, TRect{R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1}, Brush);
}

void TgxBarFlatPainter::DrawDetachCaption(HDC DC, const TRect& R, bool Hot) {
  if (Hot) {
    FrameSelectedRect(DC, R);
    FillWith(DC, RectInflate(R, -1, -1), GetSelectionBrush());
  } else {
    FillWith(DC, R, GetManagerFlatBrush(1));
  }
  // Centres a grip about 33 pixels wide: a width of 103 leaves 35 on either side, and a width of
  // 100 leaves 33, so the grip gets 34. A strip narrower than 33 is striped over its full width.
  const Integer side = std::max<Integer>(0, (R.Width() - 33) / 2);
  Stripes(DC, TRect{R.Left + side, R.Top + 1, R.Right - side, R.Bottom - 1}, true,
          GetSysColorBrush(Hot ? COLOR_BTNTEXT : COLOR_BTNSHADOW), nullptr);
}

void TgxBarFlatPainter::DrawMenuSeparatorRow(TCustomgxBarControl* ASubMenu, HDC DC, HBRUSH Brush, const TRect& R) {
  // Without a submenu the icon column has no width, and the first fill below does nothing.
  const Integer column = ASubMenu != nullptr ? GetMenuIconAreaSize(ASubMenu) : 0;
  FillWith(DC, TRect{R.Left, R.Top, R.Left + column, R.Bottom}, GetManagerFlatBrush(1));
  FillWith(DC, TRect{R.Left + column, R.Top, R.Right, R.Bottom}, Brush);
  const Integer y = (R.Top + R.Bottom) / 2;
  // The line starts after the icon column and its indent but runs right up to the right edge.
  DrawMenuDivider(DC, TRect{R.Left + column + GetMenuSeparatorIndent(), y, R.Right, y + 1});
}

void TgxBarFlatPainter::DrawMenuDivider(HDC DC, const TRect& R) {
  // Only the first row of R is painted, whatever its height.
  FillRectSolid(DC, TRect{R.Left, R.Top, R.Right, R.Top + 1}, GetSeparatorLineColor());
}

// ---------------------------------------------------------------- edits, calendars, drop-down windows

void TgxBarFlatPainter::DrawEditBorder(HDC DC, TRect& R, const TgxItemDrawState& State, HBRUSH BarBrush,
                                       HBRUSH ParentBrush) {
  // Selection is tested first, so a disabled edit that is drawn selected still gets the selection
  // frame.
  if (State.DrawnSelected)
    FrameSelectedRect(DC, R);
  else if (State.Enabled)
    DrawItemFrame(DC, BarBrush, R);
  else
    Frame(DC, R, GetSysColorBrush(COLOR_BTNSHADOW));
  R = RectInflate(R, -1, -1);
}

void TgxBarFlatPainter::DrawCalendarButton(HDC DC, bool Pressed, const String& Caption, const TRect& R) {
  Frame(DC, R, GetSysColorBrush(COLOR_BTNSHADOW));
  Frame(DC, RectInflate(R, -1, -1), GetSysColorBrush(COLOR_BTNFACE));
  TRect text = R;
  // The text goes over whatever background is already there, since only the two outline rings are
  // painted here. The earlier background mode is put back for the caller.
  const int mode = SetBkMode(DC, TRANSPARENT);
  DrawTextA(DC, Caption.c_str(), static_cast<int>(Caption.size()), AsRECT(&text),
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetBkMode(DC, mode);
}

void TgxBarFlatPainter::DrawDropDownWindowFrame(HWND Wnd, bool WithBand, Integer Corner, TRect& GripRect,
                                                TRect& CloseRect, bool CloseHot, bool ClosePressed) {
  DrawDropDownWindowNonClient(Wnd,
                              {.WithBand = WithBand,
                               .Flat = true,
                               .Corner = Corner,
                               .CloseHot = CloseHot,
                               .ClosePressed = ClosePressed},
                              GripRect, CloseRect);
}

// ---------------------------------------------------------------- shared instance

TgxBarFlatPainter* GetSharedFlatPainter() {
  // Created on the first call and owned by this static until the program ends, so callers must not
  // delete the pointer.
  static const std::unique_ptr<TgxBarFlatPainter> painter = std::make_unique<TgxBarFlatPainter>();
  return painter.get();
}

// ---------------------------------------------------------------- item operations from the draw parameters

Integer TgxBarFlatPainter::GetFontBasedHeight(TgxBarItemControl* AControl) {
  auto* sub = dynamic_cast<TgxBarSubItemControl*>(AControl);
  // Submenus that open on hover have a fixed height that does not depend on the font. The cast
  // gives null for other kinds of control, which take the base height.
  if (sub != nullptr && sub->IsSubMenuOpenOnHover()) return 8;
  return TgxBarPainter::GetFontBasedHeight(AControl);
}

Integer TgxBarFlatPainter::GetItemStateIndex(TgxBarItemControl* AControl, const TgxItemDrawState& State) {
  const Integer base = TgxBarPainter::GetItemStateIndex(AControl, State);
  if (State.CheckMark) return base;
  // Apart from check marks, the base index is reduced to two values: 1 for a highlighted item or a
  // base index of 1, and 0 for the rest, so a base index of 2 becomes 0.
  return State.Down || State.DrawnSelected || State.PressedLook || base == 1 ? 1 : 0;
}

Integer TgxBarFlatPainter::GetMenuPartExtra(TgxBarItemControl* AControl) {
  TCustomgxBarControl* bar = AControl->GetParent();
  // Only items in a popup get the extra space: a text size of 16 gives 19, while an item on a bar
  // or without a parent gets 0.
  return bar != nullptr && bar->IsPopup() ? bar->GetTextSize() + 3 : 0;
}

HBRUSH TgxBarFlatPainter::GetItemBrush(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  if (!p->DrawnSelected) return TgxBarPainter::GetItemBrush(AControl);
  // GetDropArrowColor tests the same two conditions for a hot arrow and returns the highlight text
  // colour for them; keep the two in step so that arrow and background stay matched.
  return p->DroppedDown || IsButtonFaceWhite() ? GetFaceBrush() : GetSelectionBrush();
}

TColor TgxBarFlatPainter::GetDropArrowColor(bool Hot, bool Enabled, bool DroppedDown) {
  // Being disabled wins over being hot.
  if (!Enabled) return clBtnShadow;
  if (Hot) return DroppedDown || IsButtonFaceWhite() ? clHighlightText : clBtnText;
  return TgxBarPainter::GetDropArrowColor(Hot, Enabled, DroppedDown);
}

HBRUSH TgxBarFlatPainter::GetArrowBackBrush(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  if (p->PaintType == 1 && !p->DrawnSelected) {
    TCustomgxBarControl* bar = AControl->GetParent();
    // An unselected item takes the brush of the bar it sits on, which may differ from this
    // painter's own; the painter's brush is the fallback for an item without a parent.
    return bar != nullptr ? bar->GetToolbarBrush() : GetToolbarBrush();
  }
  return TgxBarPainter::GetArrowBackBrush(AControl);
}

TRect TgxBarFlatPainter::GetMenuItemCaptionRect(TgxBarItemControl* AControl, const TRect& ItemRect) {
  // The caption loses one pixel at the top, right and bottom, but keeps its left edge, so the text
  // does not move sideways.
  return TgxBarPainter::GetMenuItemCaptionRect(
      AControl, TRect{ItemRect.Left, ItemRect.Top + 1, ItemRect.Right - 1, ItemRect.Bottom - 1});
}

void TgxBarFlatPainter::DrawEditText(TuiCanvas* ACanvas, const TRect& R, const String& Text, Integer Step) {
  // Each step moves the text down by two pixels: Step = 3 shifts it by 6.
  TgxBarPainter::DrawEditText(ACanvas, RectOffset(R, 0, 2 * Step), Text);
}

void TgxBarFlatPainter::FrameSelectedMenuEdit(HDC DC, const TRect& R) {
  // The frame has to be drawn before its pixels leave the clip region below, or it would be cut
  // off as well.
  TgxBarPainter::FrameSelectedMenuEdit(DC, R);
  // Only the frame leaves the clip region: the edit's inside is drawn later.
  HRGN frame = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
  HRGN inside = CreateRectRgn(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  CombineRgn(frame, frame, inside, RGN_DIFF);
  // The reduced clip region stays in the DC after the return, which protects the frame from later
  // drawing; a caller that needs the full area again must restore it. The DC works with a copy of
  // the region, so both handles can be deleted here.
  ExtSelectClipRgn(DC, frame, RGN_DIFF);
  DeleteObject(inside);
  DeleteObject(frame);
}

bool TgxBarFlatPainter::IsEditButtonHot(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  // Unlike IsMenuEditSelected, this also counts an unselected item marked NonRecent as hot.
  return p->PaintType == 1 && (p->DrawnSelected || p->NonRecent);
}

bool TgxBarFlatPainter::IsMenuEditSelected(TgxBarItemControl* AControl) {
  const TgxBarItemControlDrawParams* p = AControl->GetDrawParams();
  return p->DrawnSelected && p->PaintType == 1;
}

void TgxBarFlatPainter::DrawSpinButton(HDC DC, const TRect& R, Integer Part, Integer PressedPart, bool DrawnSelected,
                                       bool Enabled, HBRUSH BarBrush, const TSize& ArrowSize) {
  // DrawButtonFrame shrinks the rectangle it is given, so a copy is passed, and the arrow is then
  // placed within what remains. Part 3 points up and other parts point down.
  TRect r = R;
  DrawButtonFrame(DC, Part == PressedPart, DrawnSelected, Enabled, BarBrush, r);
  DrawSpinArrow(DC, CalcSpinArrowPos(r, Part, ArrowSize), ArrowSize, Part == 3, Enabled, DrawnSelected);
}

bool TgxBarFlatPainter::IsExpanderArrowDark(bool Selected) { return !Selected || IsButtonFaceWhite(); }
