/*
 * Paints the classic bevelled look straight onto the caller's DC, with DrawEdge borders,
 * system-colour brushes and one-pixel pen lines. The small helpers at the top carry nearly all of
 * the drawing, and the methods keep no state of their own between calls. What passes from step to
 * step is the caller's rectangle, which some button methods hand back shrunk to the interior, and
 * the DC's clip region, from which each grip bar removes itself. The enhanced painter changes just
 * the docked frame, with one grip bar instead of two, and the mark background, which follows the
 * mark state.
 */
#include "gxBarStandardPainters.h"

#include <algorithm>

#include "Colors.h"
#include "GraphicsTypes.h"
#include "uiGeometry.h"

namespace {

void FillWith(HDC DC, const TRect& R, HBRUSH Brush) { FillRect(DC, AsRECT(&R), Brush); }

// R is taken by value because DrawEdge wants a writable rectangle; the caller's own stays as it
// was.
void Edge(HDC DC, TRect R, UINT EdgeKind, UINT Flags) { DrawEdge(DC, AsRECT(&R), EdgeKind, Flags); }

void Pixel(HDC DC, Integer X, Integer Y, Integer SysColorIndex) { SetPixel(DC, X, Y, GetSysColor(SysColorIndex)); }

// Each polyline of the list in one pen colour.
class TPenLines {
 public:
  TPenLines(HDC DC, COLORREF Color) : FDC(DC), FPen(CreatePen(PS_SOLID, 1, Color)) { FOld = SelectObject(DC, FPen); }
  // The old pen goes back first, since GDI cannot properly delete a pen that is still selected;
  // the DC must therefore outlive this object.
  ~TPenLines() {
    SelectObject(FDC, FOld);
    DeleteObject(FPen);
  }
  // Polyline leaves out the end point: a line from {1, 1} to {4, 4} paints three pixels and stops
  // at {3, 3}.
  void Line(std::initializer_list<POINT> Points) {
    Polyline(FDC, Points.begin(), static_cast<int>(Points.size()));
  }

 private:
  HDC FDC;
  HPEN FPen;
  HGDIOBJ FOld;
};

bool FaceIsBlack() { return GetSysColor(COLOR_BTNFACE) == RGB(0, 0, 0); }

}  // namespace

// ---------------------------------------------------------------- glyphs

void TgxBarStandardPainter::DrawGlyphHighlight(HDC DC, const TRect& R, const TgxBarGlyphStates& S, bool FrameAsked,
                                               HBRUSH Brush) {
  // A selected menu item with a check mark gets no bevel unless it is down; it falls through to
  // the plain frame below.
  if (S.Down || (S.DrawnSelected && (!S.InMenu() || !S.CheckMark))) {
    // A split button that is merely dropped down stays raised, because its arrow part shows the
    // open state separately.
    const bool sunken = S.Down || S.PressedLook || (S.DroppedDown && !S.Split);
    Edge(DC, R, sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  } else if (FrameAsked) {
    DrawItemFrame(DC, Brush, R);
    // Down is already false here, and DrawnSelected can be true only for a check-marked menu item.
    // In the remaining states the frame stays hollow.
    if (S.Down || S.DrawnSelected || S.PressedLook || S.NonRecent || S.Active)
      FillWith(DC, RectInflate(R, -1, -1), Brush);
  }
}

// With Scale 1 the mark is 6 + 3 = 9 rows high. In an R of 15 rows, y is Top + 3 + 2, so the mark
// covers rows Top + 3 to Top + 11 and leaves three free on both sides.
void TgxBarStandardPainter::DrawGlyphTick(HDC DC, const TRect& R, Integer Scale, bool Enabled) {
  const Integer s = Scale;
  // The mark's rows run from y - s - 1 (the light stroke above) to
  // y + 5s + 1 (the stroke below); it is centred in R.
  const Integer x = R.Left, y = R.Top + (R.Height() - (6 * s + 3)) / 2 + s + 1;
  // The pen goes by reference: a copy would delete it when the call ends.
  auto stroke = [&](TPenLines& pen, Integer dy) {
    pen.Line({{x + s, y + 2 * s + dy}, {x + 3 * s, y + 4 * s + dy}, {x + 8 * s, y - s + dy}});
  };
  if (!Enabled) {
    // The shape s times, one row higher each time, with its light copy one
    // row lower; the light copies go first so that the shape stays s rows
    // thick.
    {
      TPenLines light(DC, GetSysColor(COLOR_BTNHIGHLIGHT));
      // For s = 2 the light strokes lie at offsets 1 and 0 and the shadow strokes at 0 and -1, so
      // only the light row at offset 1 stays visible.
      for (Integer k = 0; k < s; ++k) stroke(light, 1 - k);
    }
    TPenLines shadow(DC, GetSysColor(COLOR_BTNSHADOW));
    for (Integer k = 0; k < s; ++k) stroke(shadow, -k);
    return;
  }
  const bool blackFace = FaceIsBlack();
  {
    TPenLines silver(DC, RGB(0xC0, 0xC0, 0xC0));
    stroke(silver, -1);
  }
  {
    TPenLines body(DC, blackFace ? RGB(255, 255, 255) : RGB(0, 0, 0));
    // The body is s + 1 strokes thick, offsets 0 to s; the closing stroke below therefore sits at
    // s + 1.
    for (Integer dy = 0; dy <= s; ++dy) stroke(body, dy);
  }
  TPenLines white(DC, blackFace ? RGB(0, 0, 0) : RGB(255, 255, 255));
  stroke(white, s + 1);
  white.Line({{x + s - 1, y + 2 * s + 1}, {x + s - 1, y + 6 * s - 1}});
  white.Line({{x + 8 * s, y - s + 2}, {x + 8 * s, y + 3 * s}});
}

HBRUSH TgxBarStandardPainter::GetGlyphBackgroundBrush(HBRUSH ItemBrush, const TgxBarGlyphStates& S) {
  // A down item that is disabled matches neither test and keeps the item's own brush.
  if (S.Down && S.Enabled) return S.DrawnSelected ? GetFaceBrush() : GetAlternateToolbarBrush();
  if (S.DrawnSelected && S.InMenu() && !S.Down && S.CheckMark) return GetSelectionBrush();
  return ItemBrush;
}

void TgxBarStandardPainter::DrawEmbossedDisabledRect(HDC DC, const TRect& R) {
  // The light copy must go first: the shadow rectangle then covers it except for one pixel along
  // the right and bottom.
  FillWith(DC, RectOffset(R, 1, 1), GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  FillWith(DC, R, GetSysColorBrush(COLOR_BTNSHADOW));
}

// ---------------------------------------------------------------- buttons

void TgxBarStandardPainter::DrawButtonBackground(HDC DC, const TRect& ItemRect, const TRect& Glyph,
                                                 Integer IconAreaSize, HBRUSH ItemBrush, bool Hot, bool Enabled,
                                                 bool PressedLook) {
  const TRect column = GetMenuItemGlyphRect(ItemRect, IconAreaSize);
  // The pressed look keeps the item brush around the glyph, while the caption area further down
  // still turns to the selection brush when hot.
  HBRUSH around = Hot && Enabled && !PressedLook ? GetSelectionBrush() : ItemBrush;
  // Glyph itself is left unpainted. With a glyph column from 0 to 20, this fills column 20 and the
  // caption area starts at 21.
  FillItemRect(DC, around, TRect{column.Right, column.Top, column.Right + 1, column.Bottom});
  FillItemRect(DC, around, TRect{column.Left, column.Top, column.Right, Glyph.Top});
  FillItemRect(DC, around, TRect{column.Left, Glyph.Bottom, column.Right, column.Bottom});
  FillItemRect(DC, Hot ? GetSelectionBrush() : ItemBrush,
               TRect{column.Right + 1, ItemRect.Top, ItemRect.Right, ItemRect.Bottom});
}

void TgxBarStandardPainter::DrawButtonFrame(HDC DC, bool Pressed, bool DrawnSelected, bool Enabled, HBRUSH BarBrush,
                                            TRect& R) {
  if (DrawnSelected)
    Edge(DC, R, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  else
    FrameRect(DC, AsRECT(&R), BarBrush);
  // R goes back to the caller as the interior, one pixel smaller on each side.
  R = RectInflate(R, -1, -1);
  FillWith(DC, R, BarBrush);
}

void TgxBarStandardPainter::DrawDropDownButton(HDC DC, const TRect& R, HBRUSH Brush, HBRUSH ParentBrush,
                                               const TgxItemDrawState& State) {
  TgxBarPainter::DrawDropDownButton(DC, R, Brush, ParentBrush, State);
  // The edge goes over what the base class painted. A menu item that is not hot gets a two-pixel
  // etched divider instead, which starts one pixel left of R.
  if (State.Hot)
    Edge(DC, R, State.DroppedDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  else if (State.InMenu)
    Edge(DC, TRect{R.Left - 1, R.Top, R.Left + 1, R.Bottom}, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
}

void TgxBarStandardPainter::DrawComboArrowButton(HDC DC, TRect& R, HBRUSH Brush, HBRUSH ControlBrush,
                                                 HBRUSH BarBrush, bool Hot, bool Enabled, bool DroppedDown) {
  HBRUSH frame;
  if (Hot && Enabled) {
    Edge(DC, R, DroppedDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    frame = BarBrush;
  } else {
    frame = Enabled ? ControlBrush : BarBrush;
    FrameRect(DC, AsRECT(&R), frame);
  }
  // The column just left of the button takes the frame's brush too, so this paints one pixel
  // outside R.
  FillWith(DC, TRect{R.Left - 1, R.Top, R.Left, R.Bottom}, frame);
  R = RectInflate(R, -1, -1);
  FillWith(DC, R, Brush);
  // Shifted only after the fill, so the face stays put and just the returned area moves: {10, 0,
  // 24, 20} shrinks to {11, 1, 23, 19} and comes back as {12, 2, 24, 20}.
  if (DroppedDown) R = RectOffset(R, 1, 1);
}

void TgxBarStandardPainter::DrawComboListFrame(HDC DC, TColor Color, const TRect& R) {
  Edge(DC, R, EDGE_RAISED, BF_RECT);
}

// ---------------------------------------------------------------- toolbars

void TgxBarStandardPainter::DrawMarkChevron(IgxBarToolbarWindow* AWindow, HDC DC, Integer Position, bool Narrow) {
  const Integer p = Position;
  if (!AWindow->IsVerticalDock()) {
    {
      TPenLines light(DC, GetSysColor(COLOR_BTNHIGHLIGHT));
      light.Line({{p - 1, 1}, {p + 2, 4}});
      light.Line({{p + 3, 4}, {p - 1, 8}});
    }
    TPenLines shadow(DC, GetSysColor(COLOR_BTNSHADOW));
    // The end point at row 7 is not painted, so the dark stroke covers rows 1 to 6 with its tip at
    // column p + 2.
    shadow.Line({{p, 1}, {p + 2, 3}, {p + 2, 4}, {p - 1, 7}});
  } else {
    // On a vertical bar the position is a row, and the columns are counted back from the client's
    // right edge.
    const Integer w = AWindow->GetClientSize().cx;
    {
      TPenLines shadow(DC, GetSysColor(COLOR_BTNSHADOW));
      shadow.Line({{w - 8, p}, {w - 4, p + 4}});
      shadow.Line({{w - 4, p + 1}, {w - 2, p - 1}});
    }
    TPenLines light(DC, GetSysColor(COLOR_BTNHIGHLIGHT));
    light.Line({{w - 7, p}, {w - 5, p + 2}, {w - 4, p + 2}, {w - 1, p - 1}});
  }
}

void TgxBarStandardPainter::DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  FillWith(DC, R, Brush);
}

void TgxBarStandardPainter::DrawGripBar(HDC DC, const TRect& R, bool Vertical, bool CornerPixel) {
  Edge(DC, R, BDR_RAISEDINNER, BF_RECT);
  if (CornerPixel) {
    if (Vertical)
      Pixel(DC, R.Right - 1, R.Top, COLOR_BTNHIGHLIGHT);
    else
      Pixel(DC, R.Left, R.Bottom - 1, COLOR_BTNHIGHLIGHT);
  }
  FillWith(DC, RectInflate(R, -1, -1), GetSysColorBrush(COLOR_BTNFACE));
  // Keeps later background fills off the finished grip. The exclusion stays in the DC until its
  // clip region is restored.
  ExcludeClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
}

void TgxBarStandardPainter::DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  Edge(DC, R, BDR_RAISEDINNER, BF_RECT);
  if (!AWindow->ShowsGrip()) return;
  const TRect r = RectInflate(R, -2, -2);
  const bool vertical = AWindow->IsVerticalDock();
  const Integer w = GetFingerWidth();
  for (Integer i = 0; i < 2; ++i) {
    // The second bar starts exactly where the first ends, so the first one's clip exclusion takes
    // nothing from it.
    const Integer at = GetFingerIndent() + i * w;
    const TRect bar = vertical ? TRect{r.Left, r.Top + at, r.Right, r.Top + at + w}
                               : TRect{r.Left + at, r.Top, r.Left + at + w, r.Bottom};
    DrawGripBar(DC, bar, vertical, true);
  }
}

void TgxBarEnhancedPainter::DrawDockedBarFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  Edge(DC, R, BDR_RAISEDINNER, BF_RECT);
  if (!AWindow->ShowsGrip()) return;
  const TRect r = RectInflate(R, -2, -2);
  const bool vertical = AWindow->IsVerticalDock();
  const Integer at = GetFingerIndent(), w = GetFingerWidth();
  // One bar only, a pixel shorter at both ends than the standard pair.
  const TRect bar = vertical ? TRect{r.Left + 1, r.Top + at, r.Right - 1, r.Top + at + w}
                             : TRect{r.Left + at, r.Top + 1, r.Left + at + w, r.Bottom - 1};
  DrawGripBar(DC, bar, vertical, false);
}

void TgxBarEnhancedPainter::DrawMarkBackground(IgxBarToolbarWindow* AWindow, HDC DC, HBRUSH Brush, const TRect& R) {
  switch (AWindow->GetMarkState()) {
    case 1: Edge(DC, R, BDR_RAISEDINNER, BF_RECT); break;
    case 2: Edge(DC, R, BDR_SUNKENOUTER, BF_RECT); break;
    // Without a state the border is painted in the background brush, which wipes an edge left from
    // an earlier state.
    default: FrameRect(DC, AsRECT(&R), Brush); break;
  }
  FillWith(DC, RectInflate(R, -1, -1), Brush);
}

void TgxBarStandardPainter::DrawBarCloseButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R,
                                               Integer State) {
  HBRUSH caption = CreateSolidBrush(ColorToRGB(GetCaptionColor(AWindow->IsCaptionActive())));
  FrameRect(DC, AsRECT(&R), caption);
  DeleteObject(caption);
  TRect inner = RectInflate(R, -1, -1);
  DrawFrameControl(DC, AsRECT(&inner), DFC_CAPTION, DFCS_CAPTIONCLOSE | (State == 2 ? DFCS_PUSHED : 0));
}

void TgxBarStandardPainter::DrawFloatingFrame(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R) {
  Edge(DC, R, EDGE_RAISED, BF_RECT);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  TRect r = RectInflate(R, -2, -2);
  FrameRect(DC, AsRECT(&r), face);
  // The bevel takes two pixels and the two face-coloured rings one each, so the frame is four
  // pixels thick.
  r = RectInflate(r, -1, -1);
  FrameRect(DC, AsRECT(&r), face);
}

namespace {

UINT childButtonFlags(Integer Button, Integer State) {
  static const UINT kinds[] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
  // A button number outside 0 to 2 is drawn as a close button rather than read past the table.
  UINT flags = Button >= 0 && Button < 3 ? kinds[Button] : DFCS_CAPTIONCLOSE;
  if (State == 1) flags |= DFCS_INACTIVE;
  if (State == 4) flags |= DFCS_PUSHED;
  return flags;
}

}  // namespace

void TgxBarStandardPainter::DrawChildWindowButton(HDC DC, const TRect& R, Integer Button, Integer State) {
  TRect r = R;
  DrawFrameControl(DC, AsRECT(&r), DFC_CAPTION, childButtonFlags(Button, State));
}

void TgxBarStandardPainter::DrawChildWindowButton(IgxBarToolbarWindow* AWindow, HDC DC, const TRect& R,
                                                  Integer Button, Integer State) {
  TgxBarManager* manager = AWindow != nullptr ? AWindow->GetBarManager() : nullptr;
  // The flat form is for the close button of a main menu, and only if the manager asks for it and
  // the window does not draw its own.
  const bool flatClose = Button == 2 && AWindow != nullptr && AWindow->IsMainMenu() && manager != nullptr &&
                         manager->GetFlatCloseButton() && !AWindow->DrawsOwnCloseButton();
  if (!flatClose) {
    DrawChildWindowButton(DC, R, Button, State);
    return;
  }
  const Integer saved = SaveDC(DC);
  const TRect inner = RectInflate(R, -1, -1);
  // Cuts off the outermost pixel of the system-drawn button. The clip must be undone before the
  // edge is drawn, as that ring lies outside it.
  IntersectClipRect(DC, inner.Left, inner.Top, inner.Right, inner.Bottom);
  TRect r = R;
  DrawFrameControl(DC, AsRECT(&r), DFC_CAPTION, childButtonFlags(Button, State) | DFCS_FLAT);
  RestoreDC(DC, saved);
  Edge(DC, R, State == 4 ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
}

TRect TgxBarStandardPainter::CalcBarMarkRect(IgxBarToolbarWindow* AWindow) {
  if (!AWindow->IsFloating()) return TgxBarPainter::CalcBarMarkRect(AWindow);
  const TRect caption = AWindow->GetCaptionRect();
  // On a floating bar the mark takes the first 13 pixels of the caption.
  return TRect{caption.Left, caption.Top, caption.Left + 13, caption.Bottom};
}

// ---------------------------------------------------------------- menus

TRect TgxBarStandardPainter::GetMenuContentMargins(bool HasDetachCaption) {
  TRect m = TgxBarPainter::GetMenuContentMargins(HasDetachCaption);
  if (HasDetachCaption) m.Top = 0;
  return m;
}

void TgxBarStandardPainter::DrawMenuItemHighlight(HDC DC, const TgxBarRecentItemInfo& Item) {
  const TRect& r = Item.ItemRect;
  // With an owner offset the left strip is zero pixels wide and the fills there paint nothing.
  const Integer o = Item.HasOwnerOffset ? 0 : 1;
  const bool hasSeparator = Item.SeparatorRect.Right > Item.SeparatorRect.Left &&
                            Item.SeparatorRect.Bottom > Item.SeparatorRect.Top;
  if (Item.StartsChange) {
    // The line lies one row above the item, or above its separator if the item is recent: with the
    // item at 40 and the separator at 34, that is row 33 for a recent item and 39 otherwise.
    const Integer y = (Item.Recent && hasSeparator ? Item.SeparatorRect.Top : r.Top) - 1;
    FillWith(DC, TRect{r.Left - o, y, r.Right + 1, y + 1},
             GetSysColorBrush(Item.Recent ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW));
  }
  // Only non-recent items carry their background out into the menu's margins.
  if (Item.Recent) return;
  HBRUSH back = Item.BackgroundBrush;
  if (Item.First && !Item.HasDetachCaption) {
    FillWith(DC, TRect{r.Left - o, r.Top - 1, r.Right + 2, r.Top}, back);
    Pixel(DC, r.Right + 1, r.Top - 2, COLOR_BTNHIGHLIGHT);
  }
  // Starts at the separator when there is one, so the margin strips have no gap beside it.
  const Integer top = hasSeparator ? std::min(Item.SeparatorRect.Top, r.Top) : r.Top;
  FillWith(DC, TRect{r.Left - o, top, r.Left, r.Bottom}, back);
  FillWith(DC, TRect{r.Right, top, r.Right + 2, r.Bottom}, back);
  if (Item.Last) {
    // The last item's background runs on to the bottom of the client area.
    FillWith(DC, TRect{r.Left - o, r.Bottom, r.Right + 2, Item.ClientHeight}, back);
    if (o == 1) Pixel(DC, r.Left - 2, Item.ClientHeight - 1, COLOR_BTNHIGHLIGHT);
  }
}
