/*
 * Measures and draws a flat tab style and two styles derived from it, which override its colours,
 * borders, fills and navigator buttons. PaintContent leads: the page body first, then the
 * navigator buttons, then the tabs row by row. Much of the drawing runs front to back: a finished
 * line is cut out of the clip region, so the larger fill that follows colours only what is left,
 * and the order of calls decides what stays visible. Offsets are often written for one tab
 * position and turned to the others with PCRotateOffsets.
 */
#include "uiPCFlatPainters.h"

#include <algorithm>
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiLookAndFeel.h"
#include "uiPCColors.h"

namespace {

bool KindIn(Integer Kind, std::initializer_list<Integer> Kinds) {
  return std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end();
}

// Gives -1 when there is no look and feel or it has no tab painter, so callers can compare the
// result without a null test.
Integer LookAndFeelStyle(TuiLookAndFeel* LookAndFeel) {
  if (LookAndFeel == nullptr) return -1;
  TuiLookAndFeelPainterClass painter = LookAndFeel->GetPainterForThemeKind(dtkTab);
  return painter != nullptr ? painter->GetPainterStyle() : -1;
}

// A one-pixel line at one edge of R; R loses that line and the clip loses it
// too, so that the fill that follows leaves it standing.
enum TEdge { eLeft, eTop, eRight, eBottom };
// Since R shrinks with each call, repeated calls stack lines inwards: with Bottom at 20, three
// eBottom calls fill the rows 19, 18 and 17.
void EdgeLine(TuiCanvas* Canvas, TRect& R, TEdge Edge, TColor Color) {
  TRect line;
  switch (Edge) {
    case eLeft: line = TRect{R.Left, R.Top, R.Left + 1, R.Bottom}; ++R.Left; break;
    case eTop: line = TRect{R.Left, R.Top, R.Right, R.Top + 1}; ++R.Top; break;
    case eRight: line = TRect{R.Right - 1, R.Top, R.Right, R.Bottom}; --R.Right; break;
    default: line = TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}; --R.Bottom; break;
  }
  Canvas->FillRectColor(line, Color);
  Canvas->ClipOutRect(line);
}

// The edge of a rect that faces the page for a tab position.
TEdge PageEdge(TuiPCTabPosition Position) {
  // Tabs below the page touch it with their top edge, tabs to its left with their right edge;
  // tpTop takes the default.
  switch (Position) {
    case tpBottom: return eTop;
    case tpLeft: return eRight;
    case tpRight: return eLeft;
    default: return eBottom;
  }
}

}  // namespace

std::unique_ptr<TuiPCCustomPainter> TuiPCExtraFlatPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCExtraFlatPainter>(ParentControl);
}

// The class object is built on the first call and lives until the program ends, so the pointer may
// be kept but must not be deleted.
const TuiPCPainterClass* TuiPCExtraFlatPainter::Class() {
  static const TuiPCExtraFlatPainterClass instance;
  return &instance;
}

// ---------------------------------------------------------------- metrics

Integer TuiPCExtraFlatPainter::GetTabImageAreaWidth(Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  // Index -1 asks for the width without looking at a particular tab. With rotated tabs a tab that
  // shows no image still reserves the space.
  if (!AreImagesAvailable() || (TabVisibleIndex != -1 && !TabShowsImage(TabVisibleIndex) && !pc->GetRotateTabs()))
    return 0;
  // An image 16 wide with a spacing of 2 takes 16 + 4 + 4 = 24.
  return GetImageSize().cx + 2 * pc->GetImageSpacing() + 4;
}

Integer TuiPCExtraFlatPainter::GetTabNormalWidth(TuiPCTab* Tab) {
  IuiPCPageControl* pc = GetHostControl();
  // A fixed tab width wins over everything, even the minimum applied at the end.
  if (pc->GetTabWidth() > 0) return pc->GetTabWidth();
  Integer i = pc->GetVisibleTabs()->VisibleIndexOf(Tab->Index);
  Integer result = GetTabImageAreaWidth(i);
  if (!Tab->Caption.empty()) {
    TCanvas* canvas = GetCanvas()->GetCanvas();
    // The font has to be set before TextWidth, which measures with the font the canvas holds at
    // that moment.
    pc->PrepareTabCanvasFont(Tab, canvas);
    result += canvas->TextWidth(Tab->Caption) + 9;
  } else {
    // An empty caption counts as 12, in place of the text width plus 9.
    result += 12;
  }
  return std::max(result, GetMinTabNormalWidth(i));
}

void TuiPCExtraFlatPainter::GetTabExtension(Integer TabVisibleIndex, TRect& Extension) {
  Extension = IsTabSelected(TabVisibleIndex) ? TRect{-1, -1, 1, 1} : TRect{};
}

void TuiPCExtraFlatPainter::GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) {
  Margins = IsTabSelected(TabVisibleIndex) ? TRect{3, 0, 0, 0} : TRect{2, 0, 0, 0};
}

void TuiPCExtraFlatPainter::GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) {
  bool selected = IsTabSelected(TabVisibleIndex);
  Margins = selected ? TRect{6, 2, 3, 0} : TRect{5, 2, 3, 0};
  // These kinds lose the top margin of 2, so this has to follow the assignment above.
  if (KindIn(GetTabKind(TabVisibleIndex), {5, 7, 10})) Margins.Top = Margins.Bottom = 0;
  // With images both states end at the same left margin, 6 + 1 and 5 + 2, so the added amounts
  // belong to the margins chosen above.
  if (GetImageSize().cx > 0) Margins.Left += selected ? 1 : 2;
}

void TuiPCExtraFlatPainter::GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) {
  Margins = IsTabSelected(TabVisibleIndex) ? TuiPCIntegerPair{3, 3} : TuiPCIntegerPair{2, 2};
}

// The 3 and the row gap are the same amounts by which GetTabRowRect grows a tab; change them
// together. Rotated tabs exchange the two distances.
void TuiPCExtraFlatPainter::GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) {
  AlongRow = GetTabsSpacing();
  BetweenRows = GetRowGap() + 3;
  if (GetHostControl()->GetRotateTabs()) std::swap(AlongRow, BetweenRows);
}

Integer TuiPCExtraFlatPainter::GetTabHeight() {
  Integer r = std::max(GetContentTabHeight(), GetMinTabHeight());
  Integer h = GetImageSize().cy;
  // An odd difference between tab and image height cannot be split evenly, so a rotated tab of 19
  // with an image of 16 grows to 20.
  if (GetHostControl()->GetRotateTabs() && h > 0 && (r - h) % 2 != 0) ++r;
  // The host's tab height less 4 counts only if it reaches the minimum, and it can only enlarge
  // the result: a setting of 30 gives at least 26.
  Integer fixed = GetHostControl()->GetTabHeight() - 4;
  if (fixed >= GetMinTabHeight()) r = std::max(r, fixed);
  return r;
}

// The selected tab shifts by 1; a tab that is not among the visible ones has index -1 and gets 0.
Integer TuiPCExtraFlatPainter::GetTabRowShift(TuiPCTab* Tab) {
  Integer i = GetHostControl()->GetVisibleTabs()->VisibleIndexOf(Tab->Index);
  return i != -1 && IsTabSelected(i) ? 1 : 0;
}

void TuiPCExtraFlatPainter::GetPageFrameRectOffset(TRect& Offset) {
  TuiPCStandardPainter::GetPageFrameRectOffset(Offset);
  if (!GetHostControl()->GetHideTabs() && HasOppositeRows()) Offset.Bottom += 3;
}

void TuiPCExtraFlatPainter::GetPageClientRectOffset(TRect& Offset) {
  TuiPCStandardPainter::GetPageClientRectOffset(Offset);
  // Makes room for the two-pixel strip between tabs and page that GetRowGapRect returns. The base
  // call must come first because it fills Offset.
  if (!GetHostControl()->GetHideTabs() && GetHostControl()->GetRowCount() != 0) Offset.Top += 2;
  AdjustPageClientRectOffset(Offset);
}

void TuiPCExtraFlatPainter::AdjustPageClientRectOffset(TRect& Offsets) {
  // Takes back one of the two pixels just added while a page frame is visible, so the net addition
  // is 1 with a frame and 2 without.
  if (IsPageFrameVisible() && !GetHostControl()->GetHideTabs() && GetHostControl()->GetRowCount() > 0) --Offsets.Top;
}

TColor TuiPCExtraFlatPainter::GetControlColor() {
  return GetHostControl()->GetActivePage() != nullptr ? GetHostControl()->GetColor() : GetTabsAreaColor();
}

// Also the fill of the row behind the tabs and of idle navigator buttons, so a change here shows
// in all three places.
TColor TuiPCExtraFlatPainter::GetInactiveTabColor() {
  return GetHostControl()->GetControlFrame() ? GetHostControl()->GetColor() : GetPCLightFaceColor();
}

// Highlighting wins over the tab's own colour, and clDefault means that the tab has none, in which
// case the selection state decides.
TColor TuiPCExtraFlatPainter::GetTabColor(Integer TabVisibleIndex) {
  if (GetTab(TabVisibleIndex)->Highlighted) return clHighlight;
  TColor result = GetTabBaseColor(TabVisibleIndex);
  if (result == clDefault) result = IsTabSelected(TabVisibleIndex) ? clBtnFace : GetInactiveTabColor();
  return result;
}

void TuiPCExtraFlatPainter::CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) {
  IuiPCPageControl* pc = GetHostControl();
  TuiPCTabPosition position = pc->GetTabPosition();
  Integer w = GetButtonsRegionWidth(Buttons);
  TRect c{6, 3, 6, 0};
  // With row borders the area starts further in at the top and reaches further out at the bottom
  // by the frame width.
  if (HasRowBorders()) {
    c.Top += GetFrameWidth();
    c.Bottom -= GetFrameWidth();
  }
  Info = TTabsAreaInfo{};
  Info.ClipBounds = PCApplyOffsets(GetControlBounds(), PCRotateOffsets(c, position));
  bool horizontal = IsHorizontalPosition();
  // The 12 is the margin of 6 at both ends: a control 300 wide with 40 for the buttons leaves 248
  // for tabs.
  Info.Length = (horizontal ? pc->GetWidth() : pc->GetHeight()) - w - 12;
  if (w > 0) {
    bool atStart = IsNavigatorAtStart();
    // The buttons take their width from the end they stand at, so the clip moves in from that end
    // alone.
    if (horizontal) (atStart ? Info.ClipBounds.Left : Info.ClipBounds.Right) += atStart ? w : -w;
    else (atStart ? Info.ClipBounds.Top : Info.ClipBounds.Bottom) += atStart ? w : -w;
  }
  // Negative offsets enlarge: Bounds reaches one pixel beyond ClipBounds on three sides.
  Info.Bounds = PCApplyOffsets(Info.ClipBounds, PCRotateOffsets(TRect{-1, -1, -1, 0}, position));
  // Top and left tabs step by 1 at the top left, the other two positions by -1 at the bottom
  // right.
  Info.StepTopLeft = position == tpTop || position == tpLeft ? 1 : 0;
  Info.StepBottomRight = position == tpTop || position == tpLeft ? 0 : -1;
  Integer along, between;
  GetTabsDistances(along, between);
  Info.RowSpacing = between - 1;
  CalculateButtonsPositions(Buttons);
}

// ---------------------------------------------------------------- rows

void TuiPCExtraFlatPainter::GetTabRowRect(Integer TabVisibleIndex, bool WholeRow, TRect& R) {
  IuiPCPageControl* pc = GetHostControl();
  // The whole-row form grows the tab by 3 on one side and the row gap on the other. The selected
  // tab on its own instead gives its full rect less one pixel on three sides.
  if (WholeRow || !IsTabSelected(TabVisibleIndex)) {
    TRect bounds = GetTabBounds(GetTab(TabVisibleIndex));
    TRect grow = PCRotateOffsets(TRect{0, 3, 0, GetRowGap()}, pc->GetTabPosition());
    R = TRect{bounds.Left - grow.Left, bounds.Top - grow.Top, bounds.Right + grow.Right, bounds.Bottom + grow.Bottom};
  } else {
    R = PCApplyOffsets(GetTabFullRect(TabVisibleIndex), PCRotateOffsets(TRect{1, 1, 1, 0}, GetTabSide(TabVisibleIndex)));
  }
}

// The first tab supplies only the thickness of the row; its length comes from the control. With
// row borders a control 200 wide gives 1 to 199.
TRect TuiPCExtraFlatPainter::GetRowRect(Integer, const TuiPCLineIndexBounds& Bounds) {
  TRect r;
  GetTabRowRect(Bounds.First, true, r);
  Integer inset = HasRowBorders() ? 1 : 0;
  if (IsHorizontalPosition()) {
    r.Left = inset;
    r.Right = GetHostControl()->GetWidth() - inset;
  } else {
    r.Top = inset;
    r.Bottom = GetHostControl()->GetHeight() - inset;
  }
  return r;
}

Integer TuiPCExtraFlatPainter::GetSelectedRow() {
  IuiPCPageControl* pc = GetHostControl();
  Integer selected = pc->GetSelectedTab();
  // Without a valid selection the answer is row 0 for bottom and right tabs and the last row for
  // the others, which is -1 when there are no rows.
  if (selected >= 0 && selected < pc->GetVisibleTabs()->GetCount()) return GetTab(selected)->RowIndex;
  TuiPCTabPosition p = pc->GetTabPosition();
  return p == tpBottom || p == tpRight ? 0 : pc->GetRowCount() - 1;
}

void TuiPCExtraFlatPainter::PaintSeparatorAfter(Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  Integer first, last;
  GetShownRange(first, last);
  // A separator stands only between two neighbours in a row that are both unselected, and not
  // after the last shown tab.
  if (IsTabSelected(TabVisibleIndex) || TabVisibleIndex >= last) return;
  Integer next = NextTabInRow(TabVisibleIndex);
  if (next == -1 || IsTabSelected(next)) return;
  Integer before, after;
  GetSeparatorInsets(before, after);
  Integer w = GetTabsSpacing();
  TRect r = GetTabFullRect(TabVisibleIndex);
  bool downwards = (pc->GetOptions() & pcoTextDownwards) != 0;
  TRect separator;
  if (IsHorizontalPosition()) {
    // With rotated text running downwards the next tab lies to the left, so the separator goes
    // before this tab instead of after it.
    Integer x = pc->GetRotateTabs() && downwards ? r.Left - w : r.Right;
    separator = TRect{x, r.Top + before, x + w, r.Bottom - after};
  } else {
    // Here it is unrotated tabs with text running upwards whose next tab lies above.
    Integer y = !pc->GetRotateTabs() && !downwards ? r.Top - w : r.Bottom;
    separator = TRect{r.Left + before, y, r.Right - after, y + w};
  }
  DrawTabSeparator(separator);
}

void TuiPCExtraFlatPainter::DrawTabSeparator(const TRect& R) {
  GetCanvas()->FillRectColor(R, clBtnShadow);
  // Cutting the separator out keeps it from being covered by the row fill at the end of PaintTabs.
  GetCanvas()->ClipOutRect(R);
}

// R is a copy, so the caller's row rect keeps its full size for the fill that follows. The lines
// run inwards from the page edge, the third one in white or black.
void TuiPCExtraFlatPainter::DrawRowBorder(TRect R, Integer) {
  TuiPCTabPosition p = GetHostControl()->GetTabPosition();
  TEdge edge = PageEdge(p);
  TuiCanvas* canvas = GetCanvas();
  EdgeLine(canvas, R, edge, clBtnFace);
  EdgeLine(canvas, R, edge, clBtnFace);
  EdgeLine(canvas, R, edge, p == tpTop || p == tpLeft ? clWhite : clBlack);
}

void TuiPCExtraFlatPainter::PaintTabs() {
  TuiCanvas* canvas = GetCanvas();
  TuiPCLineIndexBoundsArray bounds = GetLineIndexBounds();
  for (Integer row = 0; row < static_cast<Integer>(bounds.size()); ++row) {
    const TuiPCLineIndexBounds& b = bounds[static_cast<size_t>(row)];
    // A first index of -1 marks a row without tabs.
    if (b.First == -1) continue;
    TRect rowRect = GetRowRect(row, b);
    canvas->PushClipRegion();
    std::vector<TuiPCTabContentData> contents;
    for (Integer i = b.First; i <= b.Last; ++i) {
      PaintTab(i);
      PaintSeparatorAfter(i);
      // TabContentData is one shared member that the next tab overwrites, so a copy is kept for
      // each tab of the row.
      contents.push_back(TabContentData);
    }
    DrawRowBorder(rowRect, row);
    // The row fill comes after the separators and border lines, which have cut themselves out of
    // the clip. Index -1 selects the row background.
    FillTabBackground(canvas->GetCanvas(), rowRect, -1);
    canvas->PopClipRegion();
    for (Integer i = b.First; i <= b.Last; ++i)
      if (IsTabBackgroundTransparent(i)) {
        // Transparent tabs show the row fill, so their notification waits until it is done. The
        // data saved for that tab is put back first.
        TabContentData = contents[static_cast<size_t>(i - b.First)];
        NotifyTabPainted(i);
      }
    // The pop has undone the cuts made inside the row; excluding the whole row now protects it
    // from later painting.
    canvas->ClipOutRect(rowRect);
  }
}

// ---------------------------------------------------------------- page

void TuiPCExtraFlatPainter::GetRowGapRect(TRect& R) {
  IuiPCPageControl* pc = GetHostControl();
  R = TRect{};
  // Stays empty when tabs are hidden or there are no rows. Otherwise the strip lies just outside
  // the page client on the tab side: a client top of 30 gives the rows 28 and 29.
  if (pc->GetHideTabs() || pc->GetRowCount() == 0) return;
  TRect c = GetPageClientRect();
  switch (pc->GetTabPosition()) {
    case tpBottom: R = TRect{c.Left, c.Bottom, c.Right, c.Bottom + 2}; break;
    case tpLeft: R = TRect{c.Left - 2, c.Top, c.Left, c.Bottom}; break;
    case tpRight: R = TRect{c.Right, c.Top, c.Right + 2, c.Bottom}; break;
    default: R = TRect{c.Left, c.Top - 2, c.Right, c.Top}; break;
  }
}

// Takes the selected tab's own colour so that tab and page join without a break. The index is
// checked before it is used, since there may be no selection.
TColor TuiPCExtraFlatPainter::GetRowGapColor() {
  IuiPCPageControl* pc = GetHostControl();
  Integer selected = pc->GetSelectedTab();
  if (selected < 0 || selected >= pc->GetVisibleTabs()->GetCount()) return clBtnFace;
  TColor result = GetTabBaseColor(selected);
  return result == clDefault ? clBtnFace : result;
}

void TuiPCExtraFlatPainter::PaintContent() {
  DrawPageBody();
  if (!GetHostControl()->GetHideTabs()) {
    PaintButtons();
    PaintTabs();
  }
}

void TuiPCExtraFlatPainter::DrawPageBody() {
  IuiPCPageControl* pc = GetHostControl();
  if (!pc->GetHideTabs() && pc->GetRowCount() > 0) {
    TRect gap;
    GetRowGapRect(gap);
    GetCanvas()->FillRectColor(gap, GetRowGapColor());
  }
  TuiPCStandardPainter::DrawPageBody();
}

void TuiPCExtraFlatPainter::PaintPageFrame() { DrawPageFrameLines(clBtnHighlight); }

void TuiPCExtraFlatPainter::DrawPageFrameLines(TColor light) {
  IuiPCPageControl* pc = GetHostControl();
  TRect r = GetPageFrameRect();
  TuiCanvas* canvas = GetCanvas();
  // Without tab rows all four sides are drawn; otherwise the side towards the tabs stays open.
  if (pc->GetHideTabs() || pc->GetRowCount() == 0) {
    canvas->DrawBorderSides(r, light, clBtnShadow);
    return;
  }
  auto colorOf = [&](TEdge E) { return E == eLeft || E == eTop ? light : clBtnShadow; };
  // The order decides who owns a corner, because each line shortens the next. With tabs on top the
  // right line takes the bottom right pixel and the bottom line the bottom left one.
  TEdge order[3];
  switch (pc->GetTabPosition()) {
    case tpBottom: order[0] = eRight, order[1] = eTop, order[2] = eLeft; break;
    case tpLeft: order[0] = eBottom, order[1] = eRight, order[2] = eTop; break;
    case tpRight: order[0] = eBottom, order[1] = eLeft, order[2] = eTop; break;
    default: order[0] = eRight, order[1] = eBottom, order[2] = eLeft; break;
  }
  for (TEdge e : order) EdgeLine(canvas, r, e, colorOf(e));
}

void TuiPCExtraFlatPainter::RepaintTab(Integer TabVisibleIndex, Integer ChangeCode) {
  // Vertical text is kept in a bitmap on the tab; dropping it forces a new one with the current
  // look.
  if (IsVerticalText()) GetTab(TabVisibleIndex)->TextBitmap.reset();
  bool selected = IsTabSelected(TabVisibleIndex);
  if (ChangeCode != 6 || selected) InvalidateTab(TabVisibleIndex); else InvalidateTabArea(TabVisibleIndex);
  // The strip beside the page is painted in the selected tab's colour, so it has to be redrawn
  // along with that tab.
  if (selected) {
    TRect gap;
    GetRowGapRect(gap);
    InvalidateRectOf(gap);
  }
}

// ---------------------------------------------------------------- tabs

void TuiPCExtraFlatPainter::GetSelectedTabFocusRect(TRect& R) {
  Integer selected = GetHostControl()->GetSelectedTab();
  TRect full = GetTabFullRect(selected);
  static constexpr TRect adds[4] = {{0, 0, -1, 1}, {1, -1, -1, -1}, {0, 0, 1, -1}, {-1, 1, -1, -1}};
  // The rows of the table follow the numeric order of the tab positions, so the enum and the table
  // must change together. The mask keeps the index between 0 and 3.
  const TRect& a = adds[GetHostControl()->GetTabPosition() & 3];
  R = TRect{full.Left + a.Left, full.Top + a.Top, full.Right + a.Right, full.Bottom + a.Bottom};
}

void TuiPCExtraFlatPainter::FillTabBackground(TCanvas* Canvas, TRect R, Integer TabVisibleIndex) {
  // An unselected tab gets a one-pixel frame in the inactive colour and its own colour inside: 80
  // by 20 leaves 78 by 18.
  if (TabVisibleIndex != -1 && !IsTabSelected(TabVisibleIndex)) {
    FrameRectSolid(Canvas->GetHandle(), R, GetInactiveTabColor());
    R = RectInflate(R, -1, -1);
  }
  FillRectSolid(Canvas->GetHandle(), R, TabVisibleIndex == -1 ? GetInactiveTabColor() : GetTabColor(TabVisibleIndex));
}

// Draws three sides and leaves the one towards the page open. R comes back smaller, so the caller
// fills only the inside.
void TuiPCExtraFlatPainter::DrawOutline(TRect& R, TColor Light, TColor Dark) {
  TuiCanvas* canvas = GetCanvas();
  switch (GetTabSide(GetHostControl()->GetSelectedTab())) {
    case pctsBottom:
      EdgeLine(canvas, R, eLeft, Light);
      EdgeLine(canvas, R, eBottom, Dark);
      EdgeLine(canvas, R, eRight, Dark);
      canvas->SetPixel(R.Left - 1, R.Top, Dark);
      break;
    case pctsLeft:
      EdgeLine(canvas, R, eTop, Light);
      EdgeLine(canvas, R, eLeft, Light);
      EdgeLine(canvas, R, eBottom, Dark);
      break;
    case pctsRight:
      EdgeLine(canvas, R, eTop, Light);
      EdgeLine(canvas, R, eRight, Dark);
      EdgeLine(canvas, R, eBottom, Dark);
      canvas->SetPixel(R.Left, R.Top - 1, Dark);
      break;
    default:
      EdgeLine(canvas, R, eLeft, Light);
      EdgeLine(canvas, R, eTop, Light);
      EdgeLine(canvas, R, eRight, Dark);
      break;
  }
}

void TuiPCExtraFlatPainter::DrawSelectedTabOutline(TRect& R) { DrawOutline(R, clWhite, clBlack); }

// The outline goes first because it shrinks the rect for the fill, and the focus rect goes last so
// that the fill does not cover it. A transparent tab skips the fill and leaves it to the row fill
// in PaintTabs.
void TuiPCExtraFlatPainter::DrawTabFrameAndBackground(TuiPCTab*, Integer TabVisibleIndex) {
  TRect r = GetTabFullRect(TabVisibleIndex);
  bool selected = IsTabSelected(TabVisibleIndex);
  if (selected) DrawSelectedTabOutline(r);
  if (!IsTabBackgroundTransparent(TabVisibleIndex)) FillTabBackground(GetCanvas()->GetCanvas(), r, TabVisibleIndex);
  if (selected) {
    TRect focus;
    GetSelectedTabFocusRect(focus);
    DrawTabFocusRect(TabVisibleIndex, focus);
  }
}

// ---------------------------------------------------------------- navigator

Integer TuiPCExtraFlatPainter::GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) {
  // The close button is tested first, so a pair of close and dialog buttons gets 3 and not 0.
  if (Button1 == nbClose || Button2 == nbClose) return 3;
  if (Button1 == nbGoDialog || Button2 == nbGoDialog) return 0;
  return 3;
}

// Idle buttons share the colour of the row fill and so blend into the row.
TColor TuiPCExtraFlatPainter::GetButtonColor(Integer State) {
  return State == nbsPressed || State == nbsHot ? clBtnFace : GetInactiveTabColor();
}

TColor TuiPCExtraFlatPainter::GetButtonGlyphColor(Integer State) {
  if (GetHostControl()->GetEnabled() && State != nbsDisabled) return State == nbsPressed ? clBtnHighlight : clBtnText;
  return clBtnShadow;
}

bool TuiPCExtraFlatPainter::GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) {
  // The base fills the struct and must run first. Enabled is then forced to true, and a disabled
  // button differs by its lighter colour instead.
  TuiPCStandardPainter::GetButtonGlyphColors(Button, Colors);
  Integer state = GetHostControl()->GetButtonState(Button);
  Colors.Enabled = true;
  Colors.AltCross = Button == nbClose;
  if (!GetHostControl()->GetEnabled() || state == nbsDisabled) Colors.Color = GetPCLightFaceColor();
  return Colors.Enabled;
}

Integer TuiPCExtraFlatPainter::GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) {
  Integer state = GetHostControl()->GetButtonState(Button);
  bool horizontal = IsHorizontalPosition();
  switch (Button) {
    case nbGoDialog:
      // A pressed dialog button moves its glyph down by one, from 4 to 5.
      Offset = TPoint{3, 4 + (state == nbsPressed ? 1 : 0)};
      break;
    case nbClose:
      Offset = horizontal ? TPoint{2, 3} : TPoint{3, 2};
      break;
    case nbTopLeft:
      Offset = horizontal ? TPoint{5, 2} : TPoint{2, 5};
      break;
    default:
      Offset = horizontal ? TPoint{3, 2} : TPoint{2, 3};
      break;
  }
  // The button state is returned beside the offset, which saves the caller a second query.
  return state;
}

void TuiPCExtraFlatPainter::DrawNavButtonFrame(TRect& R, Integer State) {
  // Idle and disabled buttons get no frame and keep their full rect.
  if (State != nbsPressed && State != nbsHot) return;
  Draw3DFrame(GetCanvas()->GetCanvas(), R, State == nbsPressed, false);
  R = RectInflate(R, -1, -1);
}

// ---------------------------------------------------------------- UltraFlat

std::unique_ptr<TuiPCCustomPainter> TuiPCUltraFlatPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCUltraFlatPainter>(ParentControl);
}

bool TuiPCUltraFlatPainterClass::IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const {
  return LookAndFeelStyle(LookAndFeel) == uipsUltraFlat;
}

const TuiPCPainterClass* TuiPCUltraFlatPainter::Class() {
  static const TuiPCUltraFlatPainterClass instance;
  return &instance;
}

Integer TuiPCUltraFlatPainter::GetButtonsDistance(TuiPCNavigatorButton Button1, TuiPCNavigatorButton Button2) {
  return Button1 == nbClose || Button2 == nbClose ? 3 : 1;
}

Integer TuiPCUltraFlatPainter::GetButtonLength(TuiPCNavigatorButton Button) {
  // Indexed by the button's enum value, so a new button needs its own entry here.
  static constexpr Integer lengths[4] = {15, 15, 11, 14};
  return lengths[Button];
}

// Passing the shadow colour as the light one gives the frame the same colour on each side.
void TuiPCUltraFlatPainter::PaintPageFrame() { DrawPageFrameLines(clBtnShadow); }

TColor TuiPCUltraFlatPainter::GetButtonColor(Integer State) {
  if (State == nbsHot) return clBtnFace;
  if (State == nbsPressed) return clBtnShadow;
  return GetPCLightFaceColor();
}

bool TuiPCUltraFlatPainter::GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) {
  TuiPCExtraFlatPainter::GetButtonGlyphColors(Button, Colors);
  // Enabled now follows the control alone, and the glyph takes the border colour that the
  // inherited call left in the struct.
  Colors.Enabled = GetHostControl()->GetEnabled();
  Colors.AltCross = Button == nbClose;
  Colors.Color = Colors.BorderColor;
  return Colors.Enabled;
}

// Unlike the flat base, each state gets a frame here, so R shrinks every time.
void TuiPCUltraFlatPainter::DrawNavButtonFrame(TRect& R, Integer State) {
  GetCanvas()->FrameRect(R, State == nbsPressed || State == nbsHot ? clBlack : clBtnShadow);
  R = RectInflate(R, -1, -1);
}

void TuiPCUltraFlatPainter::GetSelectedTabFocusRect(TRect& R) {
  Integer selected = GetHostControl()->GetSelectedTab();
  R = PCApplyOffsets(GetTabFullRect(selected), PCRotateOffsets(TRect{1, 1, 1, 0}, GetTabSide(selected)));
}

// The black line sits third from the page edge in the selected row and second in the others: with
// the edge at 20, row 17 against row 18.
void TuiPCUltraFlatPainter::DrawRowBorder(TRect R, Integer RowIndex) {
  TEdge edge = PageEdge(GetHostControl()->GetTabPosition());
  TuiCanvas* canvas = GetCanvas();
  bool selectedRow = RowIndex == GetSelectedRow();
  EdgeLine(canvas, R, edge, clBtnFace);
  EdgeLine(canvas, R, edge, selectedRow ? clBtnFace : clBlack);
  EdgeLine(canvas, R, edge, selectedRow ? clBlack : clBtnFace);
}

// ---------------------------------------------------------------- Office11

std::unique_ptr<TuiPCCustomPainter> TuiPCOffice11PainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCOffice11Painter>(ParentControl);
}

bool TuiPCOffice11PainterClass::IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const {
  // A look and feel with a skin name does not count, even if its tab painter style matches.
  return LookAndFeel != nullptr && LookAndFeel->GetSkinName().empty() && LookAndFeelStyle(LookAndFeel) == uipsOffice11;
}

TColor TuiPCOffice11PainterClass::GetFrameColor() const { return Office11Color(21); }

const TuiPCPainterClass* TuiPCOffice11Painter::Class() {
  static const TuiPCOffice11PainterClass instance;
  return &instance;
}

// The cast holds because Class here returns this style's own class object.
TColor TuiPCOffice11Painter::GetFrameColor() { return static_cast<const TuiPCOffice11PainterClass*>(Class())->GetFrameColor(); }

// Unlike the base, clDefault is passed on instead of being resolved. FillTab and
// IsTabBackgroundTransparent rely on it to recognise a tab without a colour of its own.
TColor TuiPCOffice11Painter::GetTabColor(Integer TabVisibleIndex) {
  if (GetTab(TabVisibleIndex)->Highlighted) return clHighlight;
  return GetTabBaseColor(TabVisibleIndex);
}

// An unselected tab without its own colour lets the row fill show through; a highlighted one has a
// colour and so is opaque.
bool TuiPCOffice11Painter::IsTabBackgroundTransparent(Integer TabVisibleIndex) {
  return !IsTabSelected(TabVisibleIndex) && GetTabColor(TabVisibleIndex) == clDefault;
}

bool TuiPCOffice11Painter::IsPageBackgroundComplex() {
  Word options = GetHostControl()->GetOptions();
  return (options & pcoGradient) != 0 && (options & pcoGradientClientArea) != 0;
}

void TuiPCOffice11Painter::GetPageClientRectOffset(TRect& Offset) {
  TuiPCExtraFlatPainter::GetPageClientRectOffset(Offset);
  // Reserves the pixel in which DrawPageBody draws a frame line on the side away from the tabs.
  if (!IsPageFrameVisible() && HasOppositeRows()) ++Offset.Bottom;
}

void TuiPCOffice11Painter::FillTab(TCanvas* Canvas, TRect R, Integer TabVisibleIndex, bool Reversed, bool Horizontal) {
  HDC dc = Canvas->GetHandle();
  // Index -1 stands for the row background and must be ruled out before any tab is looked up.
  bool selected = TabVisibleIndex != -1 && IsTabSelected(TabVisibleIndex);
  TColor own = TabVisibleIndex == -1 ? clDefault : GetTabColor(TabVisibleIndex);
  TColor c1 = Office11Color(selected ? 22 : 0), c2 = Office11Color(selected ? 23 : 1);
  if (own == clDefault) {
    // With gradients off, the even mix of both ends stands in for the gradient.
    if (!Gradient()) {
      FillRectSolid(dc, R, MixColors(c1, c2, 50));
      return;
    }
    if (Reversed) std::swap(c1, c2);
    PaintGradientRect(dc, R, c1, c2, Horizontal);
    return;
  }
  // A coloured, unselected tab keeps a one-pixel line of the row's scheme colour at the page edge.
  // R is reduced first so that the tab's own colour does not cover it.
  if (!selected) {
    TuiPCTabPosition p = GetHostControl()->GetTabPosition();
    TRect line;
    switch (p) {
      case tpBottom: line = TRect{R.Left, R.Top, R.Right, R.Top + 1}, ++R.Top; break;
      case tpLeft: line = TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, --R.Right; break;
      case tpRight: line = TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, ++R.Left; break;
      default: line = TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, --R.Bottom; break;
    }
    FillRectSolid(dc, line, p == tpTop || p == tpLeft ? c2 : c1);
  }
  FillRectSolid(dc, R, own);
}

void TuiPCOffice11Painter::FillTabBackground(TCanvas* Canvas, TRect R, Integer TabVisibleIndex) {
  FillTab(Canvas, R, TabVisibleIndex, false, GradientHorizontal());
}

void TuiPCOffice11Painter::DoPaintPageClientArea() {
  TControl* page = GetHostControl()->GetActivePage();
  TRect r = GetPageClientRect();
  HDC dc = GetCanvas()->GetDeviceContext();
  // A page that does not follow its parent's colour gets its own and skips the scheme background
  // altogether.
  if (page != nullptr && !page->GetParentColor()) {
    FillRectSolid(dc, r, page->GetColor());
    return;
  }
  if (IsPageBackgroundComplex())
    PaintGradientRect(dc, r, Office11Color(0), Office11Color(1), GradientHorizontal());
  else
    FillRectSolid(dc, r, MixColors(Office11Color(0), Office11Color(1), 50));
}

TColor TuiPCOffice11Painter::GetRowGapColor() {
  IuiPCPageControl* pc = GetHostControl();
  Integer selected = pc->GetSelectedTab();
  // GetTabColor also reports highlighting, so the strip matches a highlighted selected tab too.
  if (selected >= 0 && selected < pc->GetVisibleTabs()->GetCount() && GetTabColor(selected) != clDefault)
    return GetTabColor(selected);
  if (Gradient()) {
    TuiPCTabPosition p = pc->GetTabPosition();
    return Office11Color(p == tpTop || p == tpLeft ? 22 : 23);
  }
  return MixColors(Office11Color(22), Office11Color(23), 50);
}

void TuiPCOffice11Painter::GetRowGapRect(TRect& R) {
  IuiPCPageControl* pc = GetHostControl();
  R = TRect{};
  if (pc->GetHideTabs() || pc->GetRowCount() == 0) return;
  // The strip lies inside the page frame rect here, not outside the client as in the base: a frame
  // top of 30 gives the rows 30 and 31.
  TRect f = GetPageFrameRect();
  switch (pc->GetTabPosition()) {
    case tpBottom: R = TRect{f.Left, f.Bottom - 2, f.Right, f.Bottom}; break;
    case tpLeft: R = TRect{f.Left, f.Top, f.Left + 2, f.Bottom}; break;
    case tpRight: R = TRect{f.Right - 2, f.Top, f.Right, f.Bottom}; break;
    default: R = TRect{f.Left, f.Top, f.Right, f.Top + 2}; break;
  }
}

void TuiPCOffice11Painter::GetSeparatorInsets(Integer& Before, Integer& After) {
  TuiPCTabPosition p = GetHostControl()->GetTabPosition();
  if (p == tpBottom || p == tpRight) {
    Before = 3;
    // A negative inset lets the separator run one pixel past the tab. Both cases give the same
    // length: for a tab 20 high, 3 to 21 or 0 to 18.
    After = -1;
  } else {
    Before = 0;
    After = 2;
  }
}

void TuiPCOffice11Painter::DrawTabSeparator(const TRect& R) {
  TuiCanvas* canvas = GetCanvas();
  // Two copies of the line, one pixel apart diagonally, fit inside R because the first is one
  // pixel smaller each way. The first is cut out, so the second cannot cover it where they
  // overlap.
  TRect first{R.Left, R.Top, R.Right - 1, R.Bottom - 1};
  canvas->FillRectColor(first, Office11Color(14));
  canvas->ClipOutRect(first);
  TRect second = RectOffset(first, 1, 1);
  canvas->FillRectColor(second, Office11Color(15));
  canvas->ClipOutRect(second);
}

void TuiPCOffice11Painter::DrawRowBorder(TRect R, Integer) {
  EdgeLine(GetCanvas(), R, PageEdge(GetHostControl()->GetTabPosition()), GetFrameColor());
}

void TuiPCOffice11Painter::DrawPageBody() {
  IuiPCPageControl* pc = GetHostControl();
  // Without a page frame this single line closes the page on the side opposite the tabs, in the
  // pixel that GetPageClientRectOffset set aside.
  if (!IsPageFrameVisible() && HasOppositeRows()) {
    TRect c = GetPageClientRect();
    TRect line;
    switch (pc->GetTabPosition()) {
      case tpBottom: line = TRect{c.Left, c.Top - 1, c.Right, c.Top}; break;
      case tpLeft: line = TRect{c.Right, c.Top, c.Right + 1, c.Bottom}; break;
      case tpRight: line = TRect{c.Left - 1, c.Top, c.Left, c.Bottom}; break;
      default: line = TRect{c.Left, c.Bottom, c.Right, c.Bottom + 1}; break;
    }
    GetCanvas()->FillRectColor(line, GetFrameColor());
  }
  TuiPCExtraFlatPainter::DrawPageBody();
}

void TuiPCOffice11Painter::PaintPageFrame() {
  // The frame runs one pixel outside the client on all four sides, the tab side included.
  GetCanvas()->FrameRect(RectInflate(GetPageClientRect(), 1, 1), GetFrameColor());
}

void TuiPCOffice11Painter::PrepareTextBitmapBackground(TBitmap* Bitmap, const TRect& TextRect, Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  TRect r;
  GetTabRowRect(TabVisibleIndex, false, r);
  // Trims the row gap from the rect, then the steps below place it so that the corner of TextRect
  // falls on the bitmap's origin.
  r = PCApplyOffsets(r, PCRotateOffsets(TRect{0, 0, 0, GetRowGap()}, pc->GetTabPosition()));
  TPoint o{TextRect.Left, TextRect.Top};
  Integer d = PCTextDirection(pc);
  if (d != pctdHorizontal) {
    // Text that is not horizontal exchanges the axes, for the rect and the origin alike.
    r = TRect{r.Top, r.Left, r.Bottom, r.Right};
    std::swap(o.X, o.Y);
  }
  bool rotate = pc->GetRotateTabs(), mirrored = false;
  if (rotate && d == pctdUpwards) {
    // Shifts and mirrors in one step. With a bitmap 50 wide, o.X at 10 and r from 4 to 70, the
    // shift is 50 + 10 - 74 = -14, giving -10 to 56, the mirror image of -6 to 60.
    r = RectOffset(r, Bitmap->GetWidth() + o.X - r.Left - r.Right, -o.Y);
    mirrored = true;
  } else if (!rotate && d == pctdDownwards) {
    r = RectOffset(r, -o.X, Bitmap->GetHeight() + o.Y - r.Top - r.Bottom);
    mirrored = true;
  } else {
    r = RectOffset(r, -o.X, -o.Y);
  }
  // The mirrored flag also swaps the gradient's ends, so that it matches the mirrored rect.
  FillTab(Bitmap->GetCanvas(), r, TabVisibleIndex, mirrored, rotate);
}

TColor TuiPCOffice11Painter::GetButtonGlyphColor(Integer State) { return Office11Color(State == nbsDisabled ? 31 : 30); }

void TuiPCOffice11Painter::DrawNavButtonFrame(TRect& R, Integer State) {
  // A disabled control makes each button look disabled, whatever its own state.
  bool disabled = !GetHostControl()->GetEnabled() || State == nbsDisabled;
  GetCanvas()->FrameRect(R, disabled ? Office11Color(31) : GetFrameColor());
  R = RectInflate(R, -1, -1);
}

void TuiPCOffice11Painter::FillButtonBackground(const TRect& R, Integer State) {
  // A refused clip returns at once; once it has been granted, EndTabClip below must be reached.
  if (!BeginTabClip(R, true)) return;
  TuiPCLineIndexBoundsArray bounds = GetLineIndexBounds();
  TRect row = R;
  // The fill covers the whole first row while the clip limits it to the button, so the gradient
  // lines up with the row around it. Without a row the button's own rect serves.
  if (!bounds.empty() && bounds[0].First != -1) row = GetRowRect(0, bounds[0]);
  HDC dc = GetCanvas()->GetDeviceContext();
  if (State == nbsPressed || State == nbsHot) {
    TColor c1 = Office11Color(State == nbsPressed ? 24 : 22), c2 = Office11Color(State == nbsPressed ? 25 : 23);
    if (Gradient())
      PaintGradientRect(dc, row, c1, c2, GradientHorizontal());
    else
      FillRectSolid(dc, row, MixColors(c1, c2, 50));
  } else {
    // An idle button gets exactly the row background.
    FillTabBackground(GetCanvas()->GetCanvas(), row, -1);
  }
  EndTabClip();
}
