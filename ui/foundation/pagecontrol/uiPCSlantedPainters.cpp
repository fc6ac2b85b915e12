/*
 * Measures, shapes, hit-tests and paints tabs with slanted or cut ends, and a OneNote variant with
 * its own shape and colours. Shapes are worked out in top terms, as if the tab sat above the page,
 * then rotated to the real side. In the slanted painter one outline serves the drawn line, the
 * clip region and the hit test. PaintTabs goes through the tabs and rows, and
 * DrawTabFrameAndBackground paints a tab under a narrowed clip region. Metrics and shapes read the
 * same settings: Kind 0 cuts corners, Kind 1 slants ends; position bit 1 is the leading end, bit 2
 * the trailing one.
 */
#include "uiPCSlantedPainters.h"

#include <algorithm>
#include "gxOffice11.h"
#include "uiPCColors.h"

namespace {

// Looks at the two end bits alone: 3 gives 2, 2 gives 1 and 4 gives 0.
Integer BitCount(Integer Bits) { return ((Bits & 1) != 0) + ((Bits & 2) != 0); }

bool Has(const TLinePositions& Lines, TLinePosition P) { return std::find(Lines.begin(), Lines.end(), P) != Lines.end(); }

// Translates a line position from top terms to the given side. Bottom swaps top and bottom; left
// and right also turn the leading end to the bottom, so lpL becomes lpB on both.
TLinePosition TurnLine(TLinePosition P, Integer Side) {
  switch (Side) {
    case pctsBottom:
      if (P == lpLT) return lpLB;
      if (P == lpT) return lpB;
      if (P == lpRT) return lpRB;
      return P;
    case pctsLeft:
      switch (P) {
        case lpL: return lpB;
        case lpLT: return lpLB;
        case lpT: return lpL;
        case lpRT: return lpLT;
        case lpR: return lpT;
        default: return P;
      }
    // On the right side the top becomes the right and the right becomes the top, so lpRT maps to
    // itself and falls to the default.
    case pctsRight:
      switch (P) {
        case lpL: return lpB;
        case lpLT: return lpRB;
        case lpT: return lpR;
        case lpR: return lpT;
        default: return P;
      }
    default: return P;
  }
}

// One pixel further along a line of the position.
TPoint LineStep(TLinePosition P) {
  // Indexed by the enum value, so the entries must keep the order of TLinePosition. They go
  // clockwise round a tab, starting with a step up; Y grows downwards.
  static constexpr TPoint steps[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  return steps[P];
}

}  // namespace

std::unique_ptr<TuiPCCustomPainter> TuiPCSlantedPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCSlantedPainter>(ParentControl);
}

const TuiPCPainterClass* TuiPCSlantedPainter::Class() {
  // Built on the first call and kept until the program ends, so the registry can hold its address.
  // Register compares addresses, which works because there is a single instance.
  static const TuiPCSlantedPainterClass instance;
  return &instance;
}

// ---------------------------------------------------------------- slant settings

bool TuiPCSlantedPainter::IsEndCut(Integer Bit) {
  TuiPCSlants slants = GetHostControl()->GetSlants();
  // Rotated tabs lose their slants but keep cut corners: Positions 1 with Kind 1 is a cut end
  // unrotated and a plain one rotated.
  return (slants.Positions & Bit) != 0 && !(GetHostControl()->GetRotateTabs() && slants.Kind != 0);
}

bool TuiPCSlantedPainter::HasCornerCuts() {
  TuiPCSlants slants = GetHostControl()->GetSlants();
  return slants.Kind == 0 && (slants.Positions & 3) != 0;
}

// Gives the end bits of true slants, and 0 for cut corners or rotated tabs. The distances, the
// offsets and the row border lines in PaintTabs depend on it.
Integer TuiPCSlantedPainter::GetSlantedEdges() {
  TuiPCSlants slants = GetHostControl()->GetSlants();
  return slants.Kind == 1 && !GetHostControl()->GetRotateTabs() ? (slants.Positions & 3) : 0;
}

Integer TuiPCSlantedPainter::CalculateCutValue() {
  // A slant climbs at 45 degrees over the whole tab, so a height of 21 gives 20. The 6 for a
  // corner matches the corner size in GetTabOutline.
  return GetHostControl()->GetSlants().Kind == 1 ? GetTabHeight() - 1 : 6;
}

Integer TuiPCSlantedPainter::SideOf(Integer TabVisibleIndex) {
  // A negative index stands for no particular tab, as in GetTabImageAreaWidth(-1); the side then
  // comes from the control's tab position.
  if (TabVisibleIndex >= 0) return GetTabSide(TabVisibleIndex);
  switch (GetHostControl()->GetTabPosition()) {
    case tpBottom: return pctsBottom;
    case tpLeft: return pctsLeft;
    case tpRight: return pctsRight;
    default: return pctsTop;
  }
}

// ---------------------------------------------------------------- metrics

Integer TuiPCSlantedPainter::GetMinTabLength() {
  IuiPCPageControl* pc = GetHostControl();
  if (pc->GetRotateTabs()) return 0;
  TuiPCSlants slants = pc->GetSlants();
  Integer n = BitCount(slants.Positions);
  if (n == 0) return 8;
  // With SlantCut 20, two slants need 40 - 4 + 8 = 44 pixels and one needs 20 - 2 + 8 = 26.
  if (slants.Kind == 1) return SlantCut * n - 2 * n + 8;
  // An uncut end counts with the frame width instead of the cut. SlantCut 6 and frame width 1 give
  // 6 + 1 + 4 = 11 for one cut and 12 + 0 + 4 = 16 for two.
  return SlantCut * n + GetFrameWidth() * (2 - n) + 4;
}

void TuiPCSlantedPainter::GetImageAreaSize(Integer& Width, Integer& Height) {
  TSize size = GetImageSize();
  Integer spacing = GetHostControl()->GetImageSpacing();
  // Spacing counts on both sides: a 16 pixel image with spacing 2 takes 20.
  Width = size.cx + 2 * spacing;
  Height = size.cy + 2 * spacing;
}

Integer TuiPCSlantedPainter::GetTabImageAreaWidth(Integer TabVisibleIndex) {
  TuiPCIntegerPair m;
  GetTabContentAlongMargins(TabVisibleIndex, m);
  Integer result = m.Before + m.After;
  // Rotated tabs reserve the image width even when the tab shows no image. The test for -1 comes
  // first, so TabShowsImage is not asked about it here.
  if (AreImagesAvailable() &&
      (TabVisibleIndex == -1 || TabShowsImage(TabVisibleIndex) || GetHostControl()->GetRotateTabs())) {
    Integer w, h;
    GetImageAreaSize(w, h);
    result += w;
  }
  return std::max(result, GetMinTabLength());
}

Integer TuiPCSlantedPainter::GetTabNormalWidth(TuiPCTab* Tab) {
  IuiPCPageControl* pc = GetHostControl();
  if (!Tab->IsVisible) return 0;
  // A set tab width wins over the measured one, and the minimum further down does not apply to it.
  if (pc->GetTabWidth() > 0) return pc->GetTabWidth();
  Integer i = pc->GetVisibleTabs()->VisibleIndexOf(Tab->Index);
  Integer result = GetTabImageAreaWidth(i);
  if (!Tab->Caption.empty()) {
    TCanvas* canvas = GetCanvas()->GetCanvas();
    // The font has to be set before TextWidth, which measures with the canvas's current font.
    pc->PrepareTabCanvasFont(Tab, canvas);
    result += canvas->TextWidth(Tab->Caption);
    // The distance is added where image room was reserved as well. An image area of 30, a caption
    // of 50 and a distance of 4 give 84.
    if ((i != -1 && TabShowsImage(i)) || (AreImagesAvailable() && pc->GetRotateTabs()))
      result += GetImageTextDistance(i);
  }
  return std::max(result, GetMinTabNormalWidth(i));
}

void TuiPCSlantedPainter::GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) {
  IuiPCPageControl* pc = GetHostControl();
  Integer g = GetFrameWidth();
  Integer d = GetTextDirection(), side = SideOf(TabVisibleIndex);
  if (pc->GetRotateTabs()) {
    // With frame width 1 the margins are 2 and 6, or 2 and 7 when a corner is cut.
    Margins = {2, g + 5 + (HasCornerCuts() ? 1 : 0)};
    // Before and After follow the reading direction, so the wider margin changes places for these
    // combinations of side and direction.
    if ((side == pctsTop && d == pctdDownwards) || (side == pctsBottom && d == pctdUpwards) || side == pctsLeft)
      std::swap(Margins.Before, Margins.After);
    return;
  }
  Integer positions = pc->GetSlants().Positions;
  Margins = {(positions & 1) != 0 ? SlantWidth() : g + 2, (positions & 2) != 0 ? SlantWidth() : g + 2};
  // Downward text starts at the trailing end, since the leading end of a vertical tab is at the
  // bottom.
  if (d == pctdDownwards) std::swap(Margins.Before, Margins.After);
}

void TuiPCSlantedPainter::GetTabImageMargins(Integer, TRect& Margins) {
  Integer g = GetFrameWidth();
  if (!GetHostControl()->GetRotateTabs()) {
    // The g + 3 equals the band of DrawHighlightStrip, so the image starts below the strip; text
    // starts one pixel lower still.
    Margins = TRect{0, g + 3, 0, 1};
  } else {
    Integer v = HasCornerCuts() ? g + 2 : g + 1;
    Margins = TRect{0, v, 0, v};
  }
}

void TuiPCSlantedPainter::GetTabTextMargins(Integer, TRect& Margins) {
  Integer g = GetFrameWidth();
  Margins = GetHostControl()->GetRotateTabs() ? TRect{0, g + 3, 0, g + 1} : TRect{0, g + 4, 0, 1};
}

Integer TuiPCSlantedPainter::GetContentTabHeight() {
  TRect text, image;
  // The index -1 will do because both margin methods ignore it. With frame width 1 and no
  // rotation, a caption of 13 needs 13 + 5 + 1 = 19 and an image area of 16 needs 16 + 4 + 1 = 21,
  // so the result is 21.
  GetTabTextMargins(-1, text);
  GetTabImageMargins(-1, image);
  Integer result = GetMaxCaptionHeight() + text.Top + text.Bottom;
  if (AreImagesAvailable()) {
    Integer w, h;
    GetImageAreaSize(w, h);
    result = std::max(result, h + image.Top + image.Bottom);
  }
  return result;
}

void TuiPCSlantedPainter::GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) {
  Integer edges = GetSlantedEdges();
  // Slanted neighbours overlap, half a cut per slanted end: SlantCut 20 gives -10 for one and -20
  // for two. Other tabs keep a gap of 1.
  AlongRow = edges != 0 ? -(SlantCut / 2) * BitCount(edges) : 1;
  BetweenRows = -3;
  // Rotation exchanges the axes. The slanted edges are 0 then, so tabs overlap by 3 along the row
  // and rows are 1 apart.
  if (GetHostControl()->GetRotateTabs()) std::swap(AlongRow, BetweenRows);
}

void TuiPCSlantedPainter::GetTabsContainerOffsets(TRect& Offsets) {
  Offsets = TRect{};
  Integer edges = GetSlantedEdges();
  bool horizontal = IsHorizontalPosition();
  // For vertical positions the leading end is at the bottom, so its offset goes to Bottom and the
  // trailing one to Top.
  if ((edges & 1) != 0) (horizontal ? Offsets.Left : Offsets.Bottom) = 1;
  if ((edges & 2) != 0) (horizontal ? Offsets.Right : Offsets.Top) = 1;
}

void TuiPCSlantedPainter::GetTabsAreaFrameOffsets(TRect& Offsets) {
  Offsets = TRect{};
  if (!GetHostControl()->GetControlFrame()) return;
  Integer edges = GetSlantedEdges();
  TuiPCTabPosition position = GetHostControl()->GetTabPosition();
  bool leadingLeft = position == tpTop || position == tpLeft;
  // A slanted end gets 1 instead of 2 because GetTabsContainerOffsets reports 1 for that same end;
  // the two figures come to 2 at either kind of end.
  Integer leading = (edges & 1) != 0 ? 1 : 2, trailing = (edges & 2) != 0 ? 1 : 2;
  Offsets = TRect{leadingLeft ? leading : trailing, 2, leadingLeft ? trailing : leading, 0};
}

// ---------------------------------------------------------------- navigator

Integer TuiPCSlantedPainter::GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) {
  return Button1 == nbClose || Button2 == nbClose ? 3 : 1;
}

Integer TuiPCSlantedPainter::GetButtonLength(TuiPCNavigatorButton Button) {
  // Indexed by the button's enum value, so the entries must follow the order of
  // TuiPCNavigatorButton.
  static constexpr Integer lengths[4] = {17, 17, 13, 16};
  return lengths[Button];
}

TColor TuiPCSlantedPainter::GetButtonColor(Integer State) {
  if (State == nbsHot) return MixColors(clBtnFace, clWhite, 35);
  if (State == nbsPressed) return MixColors(clBtnFace, clBlack, 90);
  return clBtnFace;
}

TColor TuiPCSlantedPainter::GetButtonGlyphColor(Integer State) {
  // Comes before the pressed test, so a disabled control shows the shadow colour whatever the
  // state of the button.
  if (State == nbsDisabled || !GetHostControl()->GetEnabled()) return clBtnShadow;
  if (State == nbsPressed) return MixColors(GetControlColor(), clWhite, 10);
  return clBtnText;
}

bool TuiPCSlantedPainter::GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) {
  TuiPCStandardPainter::GetButtonGlyphColors(Button, Colors);
  // Set after the base call, which works on the same Colors and could otherwise overwrite these
  // values. The result is therefore true for every button.
  Colors.Enabled = true;
  Colors.AltCross = Button == nbClose;
  return Colors.Enabled;
}

void TuiPCSlantedPainter::DrawNavButtonFrame(TRect& R, Integer State) {
  TColor color = State == nbsPressed || State == nbsHot ? clBlack : clBtnShadow;
  GetCanvas()->FrameRect(R, color);
  // Hands the area inside the one pixel frame back to the caller.
  R = RectInflate(R, -1, -1);
}

// ---------------------------------------------------------------- colours

TColor TuiPCSlantedPainter::GetTabColor(Integer TabVisibleIndex) {
  if (GetTab(TabVisibleIndex)->Highlighted) return clHighlight;
  TColor result = GetTabBaseColor(TabVisibleIndex);
  // clDefault marks a tab without a colour of its own. The index has to be valid here, since the
  // tab was already dereferenced above.
  if (result == clDefault) result = GetHostControl()->GetControlFrame() ? clBtnFace : GetControlColor();
  return result;
}

TColor TuiPCSlantedPainter::GetPageClientAreaColor() {
  IuiPCPageControl* pc = GetHostControl();
  Integer selected = pc->GetSelectedTab();
  // The page takes over the selected tab's colour, so the two run together. GetTabBaseColor leaves
  // highlighting out, and the range test covers a control without a selection.
  if (pc->GetControlFrame() && selected >= 0 && selected < pc->GetVisibleTabs()->GetCount()) {
    TColor result = GetTabBaseColor(selected);
    return result == clDefault ? clBtnFace : result;
  }
  return TuiPCStandardPainter::GetPageClientAreaColor();
}

void TuiPCSlantedPainter::GetTabGradientColors(Integer TabVisibleIndex, TColor& Color1, TColor& Color2) {
  TColor c = GetTabColor(TabVisibleIndex);
  // A hot tab fades from a lighter shade to its own colour; other tabs start less light and end at
  // a scaled colour.
  if (IsTabHot(TabVisibleIndex)) {
    Color1 = LightenColor(c, 20);
    Color2 = c;
  } else {
    Color1 = LightenColor(c, 13);
    Color2 = ScaleColor(c, 90);
  }
}

// ---------------------------------------------------------------- page

void TuiPCSlantedPainter::GetPageClientRectOffset(TRect& Offset) {
  TuiPCStandardPainter::GetPageClientRectOffset(Offset);
  IuiPCPageControl* pc = GetHostControl();
  bool rows = !pc->GetHideTabs() && pc->GetRowCount() > 0;
  // Offsets are in top terms. A control frame, a hidden page frame and opposite rows together add
  // 3 at the top and 1 at the bottom; without tab rows nothing is added.
  if (pc->GetControlFrame() && rows) Offset.Top += 2;
  if (!IsPageFrameVisible() && rows) {
    Offset.Top += 1;
    if (HasOppositeRows()) Offset.Bottom += 1;
  }
}

namespace {
// Shared by the fill and the frame so that both use the same edge. With a control frame the tab
// side shifts by the 2 pixels that GetPageClientRectOffset adds when rows are shown.
TRect FramedPageRect(TuiPCSlantedPainter* Painter) {
  TRect r = Painter->GetPageClientRect();
  if (Painter->GetHostControl()->GetControlFrame())
    r = PCApplyOffsets(r, PCRotateOffsets(TRect{0, -2, 0, 0}, Painter->GetHostControl()->GetTabPosition()));
  return r;
}
}  // namespace

void TuiPCSlantedPainter::DoPaintPageClientArea() {
  GetCanvas()->FillRectColor(FramedPageRect(this), GetPageClientAreaColor());
}

void TuiPCSlantedPainter::PaintPageFrame() {
  // Lies one pixel outside the filled area, so fill and frame do not overlap.
  GetCanvas()->FrameRect(RectInflate(FramedPageRect(this), 1, 1), GetTabBorderColor());
}

// ---------------------------------------------------------------- outline and region

TRect TuiPCSlantedPainter::TopTermsRect(const TRect& R, Integer Side) {
  if (Side == pctsTop || Side == pctsBottom) return R;
  // Exchanges width and height about the bottom left corner: {0, 0, 20, 60} becomes {0, 40, 60,
  // 60}, which is 60 wide and 20 high.
  return TRect{R.Left, R.Bottom - RectWidth(R), R.Left + RectHeight(R), R.Bottom};
}

TRect TuiPCSlantedPainter::GrowTowardsPage(const TRect& R, Integer Side, Integer Amount) {
  // The page lies opposite the tab's side, so bottom tabs grow upwards and left tabs to the right.
  switch (Side) {
    case pctsBottom: return RectInflateSides(R, 0, Amount, 0, 0);
    case pctsLeft: return RectInflateSides(R, 0, 0, Amount, 0);
    case pctsRight: return RectInflateSides(R, Amount, 0, 0, 0);
    default: return RectInflateSides(R, 0, 0, 0, Amount);
  }
}

// Runs from the page side of the leading end over the top to the page side of the trailing end.
// Lines[k] joins Points[k] and Points[k + 1], so Points holds one entry more than Lines;
// OutlineRegion relies on that.
void TuiPCSlantedPainter::GetTabOutline(const TRect& R, TPoints& Points, TLinePositions& Lines) {
  Integer kind = GetHostControl()->GetSlants().Kind;
  Integer L = R.Left, B = R.Bottom, w = RectWidth(R), h = RectHeight(R);
  bool corners = HasCornerCuts();
  Points.clear();
  Lines.clear();
  if (IsEndCut(1) && kind == 1) {
    // For L 0, B 20 and h 20 the slant goes from (0, 19) to (19, 0).
    Points = {{L, B - 1}, {L + h - 1, B - h}};
    Lines = {lpLT};
  } else if ((IsEndCut(1) && kind == 0) || (!IsEndCut(1) && !corners)) {
    // A cut corner takes 6 pixels; 2 are taken off where neither end has a cut corner. With L 0, B
    // 20, h 20 and a cut the points are (0, 19), (0, 6) and (6, 0).
    Integer a = IsEndCut(1) ? 6 : 2;
    Points = {{L, B - 1}, {L, B + a - h}, {L + a, B - h}};
    Lines = {lpL, lpLT};
  } else {
    // A plain end opposite a cut corner stays square.
    Points = {{L, B - 1}, {L, B - h}};
    Lines = {lpL};
  }
  if (IsEndCut(2) && kind == 1) {
    Points.push_back({L + w - h, B - h});
    Points.push_back({L + w - 1, B - 1});
    Lines.push_back(lpT);
    Lines.push_back(lpRT);
  } else if ((IsEndCut(2) && kind == 0) || (!IsEndCut(2) && !corners)) {
    // Mirrors the leading end: at L 0 and width 60 a cut starts at x 53 and ends at x 59, six
    // pixels apart as on the left.
    Integer c = IsEndCut(2) ? -7 : -3, b = IsEndCut(2) ? 6 : 2;
    Points.push_back({L + w + c, B - h});
    Points.push_back({L + w - 1, B + b - h});
    Points.push_back({L + w - 1, B - 1});
    Lines.push_back(lpT);
    Lines.push_back(lpRT);
    Lines.push_back(lpR);
  } else {
    Points.push_back({L + w - 1, B - h});
    Points.push_back({L + w - 1, B - 1});
    Lines.push_back(lpT);
    Lines.push_back(lpR);
  }
}

std::unique_ptr<TuiRegion> TuiPCSlantedPainter::OutlineRegion(TPoints Points, TLinePositions Lines, Integer Side,
                                                               bool InteriorOnly) {
  for (TLinePosition& p : Lines) p = TurnLine(p, Side);
  // Bottom and right are mirror images of the top, so their points run anticlockwise. Reversing
  // both lists restores the clockwise order that LineStep and the adjustments below expect.
  if (Side == pctsBottom || Side == pctsRight) {
    std::reverse(Points.begin(), Points.end());
    std::reverse(Lines.begin(), Lines.end());
  }
  if (Points.size() < 2 || Lines.empty()) return std::make_unique<TuiRegion>();
  // A polygon region leaves out its right and lower border, so the last point moves one step along
  // its line; for a top tab that ends in lpR this is one pixel down.
  TPoint step = LineStep(Lines.back());
  Points.back().X += step.X;
  Points.back().Y += step.Y;
  // Moves the start back by one step along its diagonal.
  if (Side == pctsLeft && Lines.front() == lpLB) {
    Points.front().X += 1;
    Points.front().Y += 1;
  }
  auto has = [&](TLinePosition P) { return Has(Lines, P); };
  // The interior moves left and upper lines inwards by one pixel, while the full region moves
  // right and lower ones outwards. The other lines stay, because the region already contains its
  // left and upper border and leaves out the rest.
  for (size_t k = 0; k < Lines.size(); ++k) {
    TPoint& p1 = Points[k];
    TPoint& p2 = Points[k + 1];
    switch (Lines[k]) {
      case lpL:
        // Neighbouring lines share a point, so a corner gets changes from both. Between lpL and
        // lpLT the Y change of -1 here and +1 there cancel out, and the point moves by X + 1
        // alone, which shifts the diagonal inwards.
        if (!InteriorOnly) break;
        p1.X += 1;
        p2.X += 1;
        if (has(lpLB)) p1.Y += 1;
        if (has(lpLT)) p2.Y -= 1;
        break;
      case lpLT:
        if (!InteriorOnly) break;
        if (has(lpL)) p1.Y += 1; else p1.X += 1;
        if (has(lpT)) p2.X += 1; else p2.Y += 1;
        break;
      case lpT:
        if (!InteriorOnly) break;
        p1.Y += 1;
        p2.Y += 1;
        if (has(lpLT)) p1.X -= 1;
        if (has(lpRT)) p2.X += 1;
        break;
      case lpLB:
        if (!InteriorOnly) break;
        if (has(lpB)) p1.X += 1; else p1.Y -= 1;
        if (has(lpL)) p2.Y -= 1; else p2.X += 1;
        break;
      case lpRT:
        if (InteriorOnly) break;
        if (has(lpT)) p1.X += 1; else p1.Y -= 1;
        if (has(lpR)) p2.Y -= 1; else p2.X += 1;
        break;
      case lpR:
        if (InteriorOnly) break;
        p1.X += 1;
        p2.X += 1;
        if (has(lpRT)) p1.Y += 1;
        if (has(lpRB)) p2.Y -= 1;
        break;
      case lpRB:
        if (InteriorOnly) break;
        if (has(lpR)) p1.Y += 1; else p1.X += 1;
        if (has(lpB)) p2.X += 1; else p2.Y += 1;
        break;
      case lpB:
        if (InteriorOnly) break;
        p1.Y += 1;
        p2.Y += 1;
        if (has(lpRB)) p1.X -= 1;
        if (has(lpLB)) p2.X += 1;
        break;
    }
  }
  std::vector<POINT> points(Points.size());
  for (size_t i = 0; i < Points.size(); ++i) points[i] = POINT{Points[i].X, Points[i].Y};
  // CreatePolygonRgn joins the last point to the first, which closes the open page side.
  return std::make_unique<TuiRegion>(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING));
}

std::unique_ptr<TuiRegion> TuiPCSlantedPainter::GetTabRegion(Integer TabVisibleIndex, bool InteriorOnly) {
  TRect r = GetTabFullRect(TabVisibleIndex);
  Integer side = GetTabSide(TabVisibleIndex);
  TPoints points;
  TLinePositions lines;
  // The outline is computed on the unrotated rect, and the points are then turned about the real
  // one.
  GetTabOutline(TopTermsRect(r, side), points, lines);
  PCRotatePolyline(points, r, side);
  return OutlineRegion(std::move(points), std::move(lines), side, InteriorOnly);
}

void TuiPCSlantedPainter::DrawTabOutline(Integer TabVisibleIndex, const TRect& R) {
  Integer side = GetTabSide(TabVisibleIndex);
  TPoints points;
  TLinePositions lines;
  GetTabOutline(TopTermsRect(R, side), points, lines);
  // The last argument is the index of the last point, one less than their number.
  DrawRotatedPolyline(R, points.data(), GetTabBorderColor(), side, static_cast<Integer>(points.size()) - 1);
}

std::unique_ptr<TuiRegion> TuiPCSlantedPainter::GetTabClipRegion(Integer TabVisibleIndex) {
  TRect visible = GetTabVisibleRect(TabVisibleIndex);
  std::unique_ptr<TuiRegion> result = GetTabRegion(TabVisibleIndex, false);
  // Cuts away what lies outside the visible part of the tab.
  result->CombineWith(new TuiRegion(visible), rcmIntersect);
  if (IsTabSelected(TabVisibleIndex) && !IsRectEmptyOrInverted(visible)) {
    TRect grown = GrowTowardsPage(visible, GetTabSide(TabVisibleIndex));
    // The strip towards the page is added after the intersection, which would otherwise remove it
    // again. It makes the area between the selected tab and the page part of the tab for hits as
    // well.
    TuiRegion* strip = new TuiRegion(grown);
    strip->CombineWith(new TuiRegion(visible), rcmSubtract);
    result->CombineWith(strip, rcmAdd);
  }
  return result;
}

// A selected next tab takes the points it shares with this one; a point
// that lies only in the selected tab is no hit here.
bool TuiPCSlantedPainter::IsTabHit(Integer TabVisibleIndex, Integer X, Integer Y) {
  if (!GetTabClipRegion(TabVisibleIndex)->ContainsXY(X, Y)) return false;
  Integer next = TabVisibleIndex + 1;
  if (TabHasVisibleRect(next) && IsTabSelected(next)) return !GetTabClipRegion(next)->ContainsXY(X, Y);
  return true;
}

// ---------------------------------------------------------------- painting

void TuiPCSlantedPainter::PaintTabs() {
  IuiPCPageControl* pc = GetHostControl();
  TuiCanvas* canvas = GetCanvas();
  Integer selected = pc->GetSelectedTab();
  // The loop over the rows skips the selected tab, so it is painted once, ahead of the others.
  if (selected >= 0 && TabHasVisibleRect(selected)) PaintTab(selected);
  TuiPCLineIndexBoundsArray bounds = GetLineIndexBounds();
  Integer rowCount = static_cast<Integer>(bounds.size()), topRows = pc->GetTopRowCount();
  std::vector<Integer> order;
  // Top rows go from the last index down to 0, the opposite rows upwards: two top rows out of four
  // give 1, 0, 2, 3.
  for (Integer r = topRows - 1; r >= 0; --r) order.push_back(r);
  for (Integer r = std::max(topRows, 0); r < rowCount; ++r) order.push_back(r);
  Integer edges = GetSlantedEdges();
  bool horizontal = IsHorizontalPosition();
  for (Integer row : order) {
    if (row < 0 || row >= rowCount) continue;
    const TuiPCLineIndexBounds& b = bounds[static_cast<size_t>(row)];
    // A First of -1 marks a row without tabs.
    if (b.First == -1) continue;
    for (Integer i = b.First; i <= b.Last; ++i)
      if (!IsTabSelected(i) && TabHasVisibleRect(i)) PaintTab(i);
    TRect first = GetTabVisibleRect(b.First), last = GetTabVisibleRect(b.Last);
    TRect r = RectUnion(first, last);
    Integer side = GetTab(b.First)->RowIndex < topRows ? (horizontal ? pctsTop : pctsLeft)
                                                       : (horizontal ? pctsBottom : pctsRight);
    // Row 0 is next to the page on the tab side and row topRows on the opposite side. Their lines
    // span the whole control; lines of other rows reach the control's edge at slanted ends alone.
    bool nextToPage = row == 0 || row == topRows;
    // The leading end is at the left, or at the bottom for vertical positions.
    if (horizontal) {
      if (nextToPage || (edges & 1) != 0) r.Left = 0;
      if (nextToPage || (edges & 2) != 0) r.Right = pc->GetWidth();
    } else {
      if (nextToPage || (edges & 1) != 0) r.Bottom = pc->GetHeight();
      if (nextToPage || (edges & 2) != 0) r.Top = 0;
    }
    // In top terms this takes 3 pixels off the outer side, as many as unrotated rows overlap, and
    // moves the page side out by one for the border line.
    r = PCApplyOffsets(r, PCRotateOffsets(TRect{0, 3, 0, -1}, side));
    std::vector<TRect> lines;
    // Rows other than row 0 also get a closing line at a slanted end, placed at the edge of the
    // control.
    if (row != 0) {
      if ((edges & 1) != 0)
        lines.push_back(horizontal ? TRect{r.Left, r.Top, r.Left + 1, r.Bottom}
                                   : TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
      if ((edges & 2) != 0)
        lines.push_back(horizontal ? TRect{r.Right - 1, r.Top, r.Right, r.Bottom}
                                   : TRect{r.Left, r.Top, r.Right, r.Top + 1});
    }
    switch (side) {
      case pctsTop: lines.push_back(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}); break;
      case pctsBottom: lines.push_back(TRect{r.Left, r.Top, r.Right, r.Top + 1}); break;
      case pctsLeft: lines.push_back(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}); break;
      default: lines.push_back(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}); break;
    }
    for (const TRect& line : lines) {
      canvas->FillRectColor(line, GetTabBorderColor());
      // Once clipped out, the line cannot be painted over by later rows or by the background.
      canvas->ClipOutRect(line);
    }
  }
}

void TuiPCSlantedPainter::DrawHighlightStrip(Integer TabVisibleIndex) {
  if (!IsTabHot(TabVisibleIndex) && !IsTabSelected(TabVisibleIndex)) return;
  TRect r = GetTabFullRect(TabVisibleIndex);
  // Includes the frame width because the clip region in force hides the outline: with frame width
  // 1 the band is 4 pixels and 3 of them show.
  Integer band = GetFrameWidth() + 3;
  TRect strip;
  switch (GetTabSide(TabVisibleIndex)) {
    case pctsBottom: strip = TRect{r.Left, r.Bottom - band, r.Right, r.Bottom}; break;
    case pctsLeft: strip = TRect{r.Left, r.Top, r.Left + band, r.Bottom}; break;
    case pctsRight: strip = TRect{r.Right - band, r.Top, r.Right, r.Bottom}; break;
    default: strip = TRect{r.Left, r.Top, r.Right, r.Top + band}; break;
  }
  GetCanvas()->FillRectColor(strip, clHighlight);
  // Keeps the following fill off the strip; DrawTabFrameAndBackground restores the clip region
  // afterwards.
  GetCanvas()->ClipOutRect(strip);
}

void TuiPCSlantedPainter::FillTabShape(TCanvas* Canvas, const TRect& R, bool Reversed, bool Horizontal,
                                       Integer TabVisibleIndex) {
  bool selected = IsTabSelected(TabVisibleIndex), hot = IsTabHot(TabVisibleIndex);
  TColor tabColor = GetTabColor(TabVisibleIndex);
  // A selected tab is filled flat, to match its open base, unless it is hot and the painter allows
  // a gradient then. Without pcoGradient both colours stay equal and the gradient comes out flat
  // too.
  if (!selected || (HotSelectedTabGradient() && hot)) {
    TColor c1 = tabColor, c2 = tabColor;
    if ((GetHostControl()->GetOptions() & pcoGradient) != 0) GetTabGradientColors(TabVisibleIndex, c1, c2);
    Integer side = GetTabSide(TabVisibleIndex);
    // This swap and the one for Reversed can both apply and then cancel each other out.
    if (selected && hot && (side == pctsBottom || side == pctsRight)) std::swap(c1, c2);
    if (Reversed) std::swap(c1, c2);
    PaintGradientRect(Canvas->GetHandle(), R, c1, c2, Horizontal);
  } else {
    FillRectSolid(Canvas->GetHandle(), R, tabColor);
  }
}

void TuiPCSlantedPainter::OpenSelectedTabBase(Integer TabVisibleIndex) {
  TRect visible = GetTabVisibleRect(TabVisibleIndex);
  // A tab scrolled out of view has no base to open.
  if (IsRectEmptyOrInverted(visible)) return;
  Integer side = GetTabSide(TabVisibleIndex);
  TRect grown = GrowTowardsPage(visible, side);
  // The part of the grown rect beyond the tab, lying where the row's border would otherwise
  // separate tab and page.
  TRect strip;
  switch (side) {
    case pctsBottom: strip = TRect{grown.Left, grown.Top, grown.Right, visible.Top}; break;
    case pctsLeft: strip = TRect{visible.Right, grown.Top, grown.Right, grown.Bottom}; break;
    case pctsRight: strip = TRect{grown.Left, grown.Top, visible.Left, grown.Bottom}; break;
    default: strip = TRect{grown.Left, visible.Bottom, grown.Right, grown.Bottom}; break;
  }
  TuiCanvas* canvas = GetCanvas();
  canvas->FillRectColor(strip, GetTabColor(TabVisibleIndex));
  if (!IsTabSelected(TabVisibleIndex)) return;
  bool horizontal = side == pctsTop || side == pctsBottom;
  // The leading end lies at the left, or at the bottom on vertical sides.
  TPoint leading = horizontal ? TPoint{strip.Left, strip.Top} : TPoint{strip.Left, strip.Bottom - 1};
  TPoint trailing = horizontal ? TPoint{strip.Right - 1, strip.Top} : TPoint{strip.Left, strip.Top};
  // An uncut end gets its border pixel back after the fill, so the side line continues down to the
  // page; at a cut end the fill stays.
  if (!IsEndCut(1)) canvas->SetPixel(leading.X, leading.Y, GetTabBorderColor());
  if (!IsEndCut(2)) canvas->SetPixel(trailing.X, trailing.Y, GetTabBorderColor());
}

void TuiPCSlantedPainter::DrawTabFrameAndBackground(TuiPCTab*, Integer TabVisibleIndex) {
  TuiCanvas* canvas = GetCanvas();
  TRect r = GetTabFullRect(TabVisibleIndex);
  Integer side = GetTabSide(TabVisibleIndex);
  canvas->PushClipRegion();
  // Has to come before the clip region is narrowed, since the interior region leaves out the
  // outline's pixels.
  DrawTabOutline(TabVisibleIndex, r);
  // After release() the region no longer belongs to this function and must not be used or freed
  // here.
  canvas->SetClipRegion(GetTabRegion(TabVisibleIndex, true).release(), rcmIntersect);
  DrawHighlightStrip(TabVisibleIndex);
  FillTabShape(canvas->GetCanvas(), r, false, side == pctsLeft || side == pctsRight, TabVisibleIndex);
  canvas->PopClipRegion();
  // Has to wait for PopClipRegion: the strip lies outside the tab's interior and would be clipped
  // away.
  if (IsTabSelected(TabVisibleIndex)) OpenSelectedTabBase(TabVisibleIndex);
  TRect text = TabContentData.TextRect;
  if (!IsRectEmptyOrInverted(text)) {
    canvas->GetBrush()->SetColor(GetTabColor(TabVisibleIndex));
    // The focus rect stands 3 pixels clear along the text and 2 across it, hence the swapped
    // values for vertical text.
    DrawTabFocusRect(TabVisibleIndex, IsVerticalText() ? RectInflate(text, 2, 3) : RectInflate(text, 3, 2));
  }
}

// Fills the bitmap with the part of the tab's background that lies behind the text. The tab's rect
// is shifted into bitmap coordinates, so the gradient continues without a step.
void TuiPCSlantedPainter::PrepareTextBitmapBackground(TBitmap* Bitmap, const TRect& TextRect,
                                                      Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  TRect r = GetTabFullRect(TabVisibleIndex);
  TPoint o{TextRect.Left, TextRect.Top};
  Integer d = GetTextDirection();
  if (d != pctdHorizontal) {
    // Vertical text is laid out horizontally in the bitmap, so both axes change places first.
    r = TRect{r.Top, r.Left, r.Bottom, r.Right};
    std::swap(o.X, o.Y);
  }
  bool rotate = pc->GetRotateTabs();
  bool mirrored = false;
  if (rotate && d == pctdUpwards) {
    // Mirrors the tab about the text. A span of 0 to 20 with the text at 5 in a bitmap 12 wide
    // moves by 12 + 5 - 20 = -3 to -3 to 17: the margins of 5 and 3 have changed sides.
    r = RectOffset(r, Bitmap->GetWidth() + o.X - r.Left - r.Right, -o.Y);
    mirrored = true;
  } else if (!rotate && d == pctdDownwards) {
    r = RectOffset(r, -o.X, Bitmap->GetHeight() + o.Y - r.Top - r.Bottom);
    mirrored = true;
  } else {
    r = RectOffset(r, -o.X, -o.Y);
  }
  // A mirrored rect needs its colours exchanged as well. In the bitmap the gradient runs
  // horizontally exactly when the tabs are rotated, because the axes of vertical text were
  // swapped.
  FillTabShape(Bitmap->GetCanvas(), r, mirrored, rotate, TabVisibleIndex);
}

// ---------------------------------------------------------------- OneNote

std::unique_ptr<TuiPCCustomPainter> TuiPCOneNotePainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCOneNotePainter>(ParentControl);
}

const TuiPCPainterClass* TuiPCOneNotePainter::Class() {
  static const TuiPCOneNotePainterClass instance;
  return &instance;
}

TColor TuiPCOneNotePainter::GetTabBorderColor() { return GetOneNoteColor(1); }

void TuiPCOneNotePainter::GetTabContentAlongMargins(Integer, TuiPCIntegerPair& Margins) {
  // The wide margin belongs to the slanted leading end; the trailing end needs just 4 pixels.
  Margins = {SlantCut, 4};
  if (GetTextDirection() == pctdDownwards) std::swap(Margins.Before, Margins.After);
}

void TuiPCOneNotePainter::GetTabsAreaFrameOffsets(TRect& Offsets) {
  Offsets = GetHostControl()->GetControlFrame() ? TRect{0, 2, 0, 0} : TRect{};
}

void TuiPCOneNotePainter::GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) {
  // Tabs overlap by most of the slant: SlantCut 20 gives -15.
  AlongRow = 5 - SlantCut;
  BetweenRows = -3;
}

void TuiPCOneNotePainter::GetTabsContainerOffsets(TRect& Offsets) {
  Offsets = PCRotateOffsets(TRect{4, 0, 4, 0}, GetHostControl()->GetTabPosition());
}

namespace {

// Between BeginPath and EndPath the polyline is recorded, not drawn. PathToRegion closes the
// figure and returns null on failure, which the caller has to handle.
HRGN PathRegion(HDC DC, const TPoints& Points) {
  std::vector<POINT> points(Points.size());
  for (size_t i = 0; i < Points.size(); ++i) points[i] = POINT{Points[i].X, Points[i].Y};
  BeginPath(DC);
  Polyline(DC, points.data(), static_cast<int>(points.size()));
  EndPath(DC);
  return PathToRegion(DC);
}

}  // namespace

std::unique_ptr<TuiRegion> TuiPCOneNotePainter::GetTabRegion(Integer TabVisibleIndex, bool InteriorOnly) {
  TRect full = GetTabFullRect(TabVisibleIndex);
  Integer side = GetTabSide(TabVisibleIndex);
  TPoints points;
  TRect turned;
  if (!InteriorOnly) {
    // Grown by a pixel so that the region covers the outline. A 60 by 20 top tab at the origin
    // becomes {-1, -1, 61, 21}; with L -1, B 21 and h 22 the slant ends at (18, 2) and the top
    // starts at (23, -1).
    turned = RectInflate(full, 1, 1);
    TRect t = TopTermsRect(turned, side);
    Integer L = t.Left, B = t.Bottom, w = RectWidth(t), h = RectHeight(t);
    if (side == pctsRight)
      points = {{L - 1, B - 1}, {L - 1, B - 3}, {L + 2, B - 3}, {L + h - 2, B - h + 2}};
    else
      points = {{L, B - 2}, {L + 1, B - 2}, {L + h - 3, B - h + 3}};
    if (side == pctsLeft) {
      points.push_back({L + h + 2, B - h});
      points.push_back({L + w - 5, B - h});
      points.push_back({L + w - 1, B - h + 4});
    } else {
      points.push_back({L + h + 2, B - h});
      points.push_back({L + w - 4, B - h});
      points.push_back({L + w - 1, B - h + 3});
    }
    points.push_back({L + w - 1, B - 1});
  } else {
    // These tables are indexed by the side, so their entries must follow the order of the pcts
    // values; the mask keeps the index within the four entries.
    static constexpr TRect adjust[4] = {{0, 1, 0, 1}, {1, 0, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}};
    const TRect& a = adjust[side & 3];
    turned = TRect{full.Left + a.Left, full.Top + a.Top, full.Right + a.Right, full.Bottom + a.Bottom};
    TRect t = TopTermsRect(turned, side);
    Integer L = t.Left, B = t.Bottom, w = RectWidth(t), h = RectHeight(t);
    static constexpr TPoint second[4] = {{-2, 3}, {-3, 4}, {-2, 3}, {-1, 3}};
    static constexpr TPoint third[4] = {{2, 1}, {2, 1}, {2, 1}, {3, 1}};
    const TPoint& s = second[side & 3];
    const TPoint& th = third[side & 3];
    points = {{L + 2, B - 1}, {L + h + s.X, B - h + s.Y}, {L + h + th.X, B - h + th.Y}, {L + w - 2, B - h + 1},
              {L + w - 2, B - 1}};
  }
  // The points come from the adjusted rect, so they must be turned about that one and not about
  // the full rect.
  PCRotatePolyline(points, turned, side);
  HRGN region = PathRegion(GetCanvas()->GetDeviceContext(), points);
  // A tab too small for its shape has no path region: it is hit and filled nowhere.
  return region != nullptr ? std::make_unique<TuiRegion>(region) : std::make_unique<TuiRegion>();
}

// Finds what the outline's softened pixels blend with: the colour of the tab at that point, or the
// control's colour where there is none.
TColor TuiPCOneNotePainter::ColorUnder(const TPoint& P) {
  Integer i = GetTabVisibleIndexAt(P.X, P.Y);
  return i == -1 ? GetControlColor() : GetTabColor(i);
}

void TuiPCOneNotePainter::DrawTabOutline(Integer TabVisibleIndex, const TRect& R) {
  TColor tabColor = GetTabColor(TabVisibleIndex);
  // c1 draws the outer line, c2 the inner line along the slant and the top, c3 the inner line at
  // the trailing end. A hot tab uses one colour for the three.
  TColor c1, c2, c3;
  if (IsTabHot(TabVisibleIndex)) {
    c1 = c2 = c3 = GetOneNoteColor(4);
  } else if (IsTabSelected(TabVisibleIndex)) {
    c1 = GetOneNoteColor(1);
    c2 = MixColors(clWhite, tabColor, 60);
    c3 = MixColors(c2, tabColor, 70);
  } else {
    c1 = GetOneNoteColor(2);
    c2 = MixColors(MixColors(clWhite, GetOneNoteColor(6), 50), tabColor, 50);
    c3 = MixColors(GetOneNoteColor(6), tabColor, 50);
  }
  Integer side = GetTabSide(TabVisibleIndex);
  TRect t = TopTermsRect(R, side);
  Integer L = t.Left, B = t.Bottom, w = RectWidth(t), h = RectHeight(t);
  TuiCanvas* canvas = GetCanvas();
  auto turn = [&](TPoint P) { return PCRotatePoint(P, R, side); };
  TPoint corner = turn({L, B - 1});
  // The foot of the slant is softened with the colour just outside it; the outline then starts one
  // pixel further in and leaves this pixel alone.
  canvas->SetPixel(corner.X, corner.Y, MixColors(c1, ColorUnder(turn({L - 1, B - 1})), 25));
  // The first two points coincide, so the first segment has no length. A 60 by 20 top tab at the
  // origin gives (1, 19), (17, 3), (22, 0), (57, 0), (59, 2) and (59, 19).
  const TPoint outline[7] = {{L + 1, B - 1}, {L + 1, B - 1}, {L + h - 3, B - h + 3}, {L + h + 2, B - h},
                             {L + w - 3, B - h}, {L + w - 1, B - h + 2}, {L + w - 1, B - 1}};
  DrawRotatedPolyline(R, outline, c1, side, 6);
  TPoint joint = turn({L + h + 2, B - h});
  // Softens the bend between slant and top. It has to follow the outline, which passes through the
  // same pixel.
  canvas->SetPixel(joint.X, joint.Y, MixColors(c1, ColorUnder(turn({L + h + 1, B - h})), 60));
  // Runs just inside the outline: for the same tab (2, 19), (17, 4), (22, 1) and (56, 1).
  const TPoint inner[4] = {{L + 2, B - 1}, {L + h - 3, B - h + 4}, {L + h + 2, B - h + 1}, {L + w - 4, B - h + 1}};
  DrawRotatedPolyline(R, inner, c2, side, 3);
  const TPoint right[3] = {{L + w - 3, B - h + 1}, {L + w - 2, B - h + 2}, {L + w - 2, B - 1}};
  DrawRotatedPolyline(R, right, c3, side, 2);
}

void TuiPCOneNotePainter::OpenSelectedTabBase(Integer TabVisibleIndex) {
  TRect r = GetTabFullRect(TabVisibleIndex);
  Integer side = GetTabSide(TabVisibleIndex);
  TColor v = IsTabSelected(TabVisibleIndex) ? GetTabColor(TabVisibleIndex) : GetTabBorderColor();
  // Row B of the top terms lies one pixel beyond the tab on the page side.
  TRect t = TopTermsRect(r, side);
  Integer L = t.Left, B = t.Bottom, w = RectWidth(t);
  TPoint base = PCRotatePoint({L, B}, r, side);
  // The first pixel mixes border and base colour half and half, which softens the step from the
  // page border to the open base.
  GetCanvas()->SetPixel(base.X, base.Y, MixColors(GetTabBorderColor(), v, 50));
  // For a 60 by 20 top tab at the origin this is row 20 from x 1 to x 59, next to the mixed pixel
  // at x 0.
  const TPoint line[2] = {{L + 1, B}, {L + w - 1, B}};
  DrawRotatedPolyline(r, line, v, side, 1);
}
