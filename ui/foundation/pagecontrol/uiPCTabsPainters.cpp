/*
 * Measures and draws the tabs, page body and navigator buttons of a page control, either through
 * the system theme or with polylines in system colours. IsNativePainting picks the path at the
 * points where the two differ, so sizes and drawing must agree on its answer. On the native path
 * DrawNativeTab prepares the tab's bitmap and DrawTabFrameAndBackground turns it to its side and
 * copies it out; otherwise the latter fills the face and calls DrawTabFrame and
 * DrawTabBaseCorners. A selected tab reaches one pixel into the page, and GrowTowardsPage gives
 * clipping, invalidation and bitmap size that same pixel. The flat painter keeps this geometry and
 * replaces the clip and the lines.
 */
#include "uiPCTabsPainters.h"

#include <algorithm>
#include "gxOffice11.h"
#include "gxThemes.h"
#include "uiDrawing.h"
#include "uiLookAndFeel.h"
#include "uiPCColors.h"

namespace {

// Part and size numbers of the Windows theme API, defined locally under their usual names. They
// must keep the system's values, since they go straight into the theme calls.
constexpr Integer TABP_PANE = 9;
constexpr Integer SPNP_DOWN = 2;
constexpr Integer WP_SMALLCLOSEBUTTON = 19;
constexpr Integer TS_TRUE = 1;

// Linear search over a short list. The tab kinds combine side and text direction, so most
// orientation rules below are written as sets of kinds.
bool KindIn(Integer Kind, std::initializer_list<Integer> Kinds) {
  return std::find(Kinds.begin(), Kinds.end(), Kind) != Kinds.end();
}

// Gives -1 both without a look and feel and when it has no painter for tabs, so callers can
// compare the result with a style without testing for null first.
Integer LookAndFeelTabStyle(TuiLookAndFeel* LookAndFeel) {
  if (LookAndFeel == nullptr) return -1;
  TuiLookAndFeelPainterClass painter = LookAndFeel->GetPainterForThemeKind(dtkTab);
  return painter != nullptr ? painter->GetPainterStyle() : -1;
}

// The kind from the real text direction: native tabs are turned by it.
Integer RealTabKind(TuiPCCustomPainter* Painter, Integer TabVisibleIndex) {
  return PCTabKind(Painter->GetTabSide(TabVisibleIndex), PCTextDirection(Painter->GetHostControl()));
}

}  // namespace

std::unique_ptr<TuiPCCustomPainter> TuiPCTabsPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCTabsPainter>(ParentControl);
}

bool TuiPCTabsPainterClass::IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const {
  Integer style = LookAndFeelTabStyle(LookAndFeel);
  // Two look and feel styles lead to this painter; the flat style is claimed by
  // TuiPCFlatPainterClass instead.
  return style == uipsStandard || style == uipsWinXP;
}

bool TuiPCTabsPainterClass::IsNativeStyleForLookAndFeel(TuiLookAndFeel* LookAndFeel) const {
  return LookAndFeel != nullptr && LookAndFeel->GetNativeStyle();
}

const TuiPCPainterClass* TuiPCTabsPainter::Class() {
  // A function-local static is built on the first call and lives until the program ends, so the
  // returned pointer stays valid and is the same one on each call.
  static const TuiPCTabsPainterClass instance;
  return &instance;
}

// Native painting needs a control that is not being destroyed, a look and feel that asks for it,
// usable themes and an open tab theme. The null test must stay ahead of GetNativeStyle, because
// the chain stops at the first failure.
bool TuiPCTabsPainter::IsNativePainting() {
  IuiPCPageControl* pc = GetHostControl();
  TuiLookAndFeel* lf = pc->GetLookAndFeel();
  return !pc->IsDestroying() && lf != nullptr && lf->GetNativeStyle() && AreThemeKindsUsable(0) &&
         GetThemeForKind(dtkTab) != nullptr;
}

// ---------------------------------------------------------------- geometry

void TuiPCTabsPainter::GetTabExtension(Integer TabVisibleIndex, TRect& Extension) {
  // Cleared first, so an unselected tab reports no extension whatever the caller passed in.
  Extension = TRect{};
  if (!IsTabSelected(TabVisibleIndex)) return;
  // One entry per side, indexed by the side's number: two pixels outwards on three edges and one
  // on the edge facing the page. The first entry has its 1 at the bottom, as a tab above the page
  // needs. The order must match the side constants.
  static constexpr TRect extensions[4] = {{-2, -2, 2, 1}, {-2, -1, 2, 2}, {-2, -2, 1, 2}, {-1, -2, 2, 2}};
  Extension = extensions[GetTabSide(TabVisibleIndex) & 3];
}

// Adds one pixel on the edge that touches the page and leaves the other three alone. For a tab on
// top, {10, 2, 70, 22} becomes {10, 2, 70, 23}; the same tab below the page becomes {10, 1, 70,
// 22}.
TRect TuiPCTabsPainter::GrowTowardsPage(const TRect& R, Integer Side) {
  switch (Side) {
    case pctsBottom: return RectInflateSides(R, 0, 1, 0, 0);
    case pctsLeft: return RectInflateSides(R, 0, 0, 1, 0);
    case pctsRight: return RectInflateSides(R, 1, 0, 0, 0);
    default: return RectInflateSides(R, 0, 0, 0, 1);
  }
}

void TuiPCTabsPainter::GetPageFrameRectOffset(TRect& Offset) {
  TuiPCStandardPainter::GetPageFrameRectOffset(Offset);
  // With at least one row of tabs showing, the frame moves one pixel towards them. Hidden tabs or
  // zero rows leave the inherited offset as it is.
  if (!GetHostControl()->GetHideTabs() && GetHostControl()->GetRowCount() > 0) Offset.Top -= 1;
}

void TuiPCTabsPainter::GetPageClientRectOffset(TRect& Offset) {
  TuiPCStandardPainter::GetPageClientRectOffset(Offset);
  bool native = IsNativePainting();
  // The theme reports its content offsets in screen directions, while Offset.Top means the side
  // where the tabs are. The switch turns one into the other: for tabs on the left, {1, 2, 3, 4}
  // becomes {4, 1, 2, 3}, so the left value lands in Top.
  if (native) {
    TRect c;
    GetNativeContentOffset(c);
    switch (GetHostControl()->GetTabPosition()) {
      case tpBottom: c = TRect{c.Right, c.Bottom, c.Left, c.Top}; break;
      case tpLeft: c = TRect{c.Bottom, c.Left, c.Top, c.Right}; break;
      case tpRight: c = TRect{c.Top, c.Right, c.Bottom, c.Left}; break;
      default: break;
    }
    // On each side two pixels of the inherited offset are replaced by the theme's own content
    // offset.
    Offset = TRect{Offset.Left - 2 + c.Left, Offset.Top - 2 + c.Top, Offset.Right - 2 + c.Right,
                   Offset.Bottom - 2 + c.Bottom};
  }
  // Brings the gap under the tabs to three pixels where the frame width was counted before: a
  // frame one pixel wide adds 2. The native path has already taken its gap from the theme.
  if (GetHostControl()->GetControlFrame() && !native) Offset.Top += 3 - GetFrameWidth();
}

void TuiPCTabsPainter::GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) {
  TuiPCStandardPainter::GetTabImageMargins(TabVisibleIndex, Margins);
  // For these three kinds the image gets one more pixel at the bottom. GetTabTextMargins uses the
  // same set, so image and text stay level; change both together.
  if (KindIn(GetTabKind(TabVisibleIndex), {5, 7, 10})) ++Margins.Bottom;
}

void TuiPCTabsPainter::GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) {
  TuiPCStandardPainter::GetTabTextMargins(TabVisibleIndex, Margins);
  if (KindIn(GetTabKind(TabVisibleIndex), {5, 7, 10})) ++Margins.Bottom;
  // Without an image the text of a selected tab starts two pixels further in. A non-zero image
  // width turns this off.
  if (IsTabSelected(TabVisibleIndex) && GetImageSize().cx == 0) Margins.Left += 2;
}

// The image gets extra room along the tab just when the tab is selected and tabs are rotated;
// otherwise both values are zero. Kinds 3, 6 and 11 run the opposite way, so their pair is
// mirrored from {1, 2} to {2, 1}.
void TuiPCTabsPainter::GetTabImageAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) {
  Margins = {};
  if (IsTabSelected(TabVisibleIndex) && GetHostControl()->GetRotateTabs())
    Margins = KindIn(GetTabKind(TabVisibleIndex), {3, 6, 11}) ? TuiPCIntegerPair{2, 1} : TuiPCIntegerPair{1, 2};
}

// A pressed tab gets wider margins than the usual {3, 3}. The final swap shows an effect just for
// a pressed, rotated tab, the one uneven case: {4, 5} turns into {5, 4} for kinds 3, 6 and 11.
void TuiPCTabsPainter::GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) {
  if (!IsTabPressed(TabVisibleIndex))
    Margins = {3, 3};
  else
    Margins = GetHostControl()->GetRotateTabs() ? TuiPCIntegerPair{4, 5} : TuiPCIntegerPair{5, 5};
  if (KindIn(GetTabKind(TabVisibleIndex), {3, 6, 11})) std::swap(Margins.Before, Margins.After);
}

TColor TuiPCTabsPainter::GetTabColor(Integer TabVisibleIndex) {
  // Highlighting wins over a colour set for the tab. After that clDefault is resolved to
  // clBtnFace, so callers get a colour they can paint with.
  if (GetTab(TabVisibleIndex)->Highlighted) return clHighlight;
  TColor result = GetTabBaseColor(TabVisibleIndex);
  return result == clDefault ? clBtnFace : result;
}

std::unique_ptr<TuiRegion> TuiPCTabsPainter::GetTabClipRegion(Integer TabVisibleIndex) {
  TRect r = GetTabVisibleRect(TabVisibleIndex);
  // The selected tab also paints the pixel line that opens it to the page, so its region must
  // include it. An empty rect is left alone, since growing it by one would create a visible
  // sliver.
  if (IsTabSelected(TabVisibleIndex) && !IsRectEmptyOrInverted(r)) r = GrowTowardsPage(r, GetTabSide(TabVisibleIndex));
  return std::make_unique<TuiRegion>(r);
}

TuiRegionCombineMode TuiPCTabsPainter::GetTabClipRegionOperation(Integer TabVisibleIndex) {
  // The selected tab's region replaces the current clip, which lets it paint over the page edge.
  // Other tabs are limited to what the current clip still allows.
  return IsTabSelected(TabVisibleIndex) ? rcmCopy : rcmIntersect;
}

void TuiPCTabsPainter::GetNativeTabPartAndState(Integer TabVisibleIndex, Integer& PartId, Integer& StateId) {
  IuiPCPageControl* pc = GetHostControl();
  StateId = GetNativeTabState(TabVisibleIndex);
  bool selected = IsTabSelected(TabVisibleIndex);
  // Edge 0 means first in the row, 1 in between and 2 last. With a control frame it stays 1, so no
  // tab gets an edge part.
  Integer edge = 1;
  if (!pc->GetControlFrame()) {
    Integer row = GetTab(TabVisibleIndex)->RowIndex;
    bool firstOfRow = TabVisibleIndex == 0 || GetTab(TabVisibleIndex - 1)->RowIndex != row;
    Integer first, last;
    GetShownRange(first, last);
    // In a scrolled row the first tab on view counts as the row's first, even if tabs before it
    // are scrolled away.
    if (first >= 0 && TabVisibleIndex == first) firstOfRow = true;
    if (!pc->GetMultiLine() || pc->GetRaggedRight()) {
      // In a single or ragged row the first-tab test wins, so a lone tab gets edge 0. A selected
      // last tab keeps edge 1 here.
      if (firstOfRow) edge = 0;
      else if (TabVisibleIndex == pc->GetVisibleTabs()->GetCount() - 1 && !selected) edge = 2;
    } else {
      // Rows stretched to full width have a real right edge, so the last-tab test comes first and
      // a lone tab gets edge 2. Comparing with last first avoids looking up a following tab when
      // this is the last one shown.
      bool lastOfRow = TabVisibleIndex == last || GetTab(TabVisibleIndex + 1)->RowIndex != row;
      if (lastOfRow) edge = 2;
      else if (firstOfRow) edge = 0;
    }
  }
  // The first line is for unselected tabs, the second for selected ones, indexed by edge. A
  // selected tab that is first in its row gives parts[1][0], which is 6.
  static constexpr Integer parts[2][3] = {{2, 1, 3}, {6, 5, 7}};
  PartId = parts[selected ? 1 : 0][edge];
}

// Works out the strip the tabs may occupy and, two pixels further in at each end, the part they
// are clipped to. Those two pixels equal the sideways extension of a selected tab. For a framed
// control 200 wide with a 40 pixel navigator at the end, Bounds runs from 2 to 160, ClipBounds
// from 4 to 158, and Length is 154.
void TuiPCTabsPainter::CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) {
  IuiPCPageControl* pc = GetHostControl();
  Integer w = GetButtonsRegionWidth(Buttons);
  TRect f{};
  if (pc->GetControlFrame()) GetTabsAreaFrameOffsets(f);
  TuiPCTabPosition position = pc->GetTabPosition();
  bool horizontal = IsHorizontalPosition();
  Integer size = horizontal ? pc->GetWidth() : pc->GetHeight();
  Info = TTabsAreaInfo{};
  // The frame offset is written as if the tabs were on top and then rotated to their real side.
  // The two coordinates along the row are overwritten below, so just the distance across the row
  // survives from here.
  Info.Bounds = PCApplyOffsets(GetControlBounds(), PCRotateOffsets(TRect{0, f.Top, 0, 0}, position));
  Integer startInset = f.Left, endInset = f.Left;
  // The navigator width replaces the frame inset at its end instead of adding to it. Multi-line
  // tabs reserve no room.
  if (!pc->GetMultiLine() && pc->GetNavigatorVisible()) {
    if (IsNavigatorAtStart()) startInset = w; else endInset = w;
  }
  Integer startClip = startInset + 2, endClip = endInset + 2;
  if (horizontal) {
    Info.Bounds.Left = startInset;
    Info.Bounds.Right = size - endInset;
  } else {
    Info.Bounds.Top = startInset;
    Info.Bounds.Bottom = size - endInset;
  }
  TRect clip = PCApplyOffsets(GetControlBounds(), PCRotateOffsets(TRect{0, f.Top + 2, 0, 0}, position));
  if (horizontal) {
    clip.Left = startClip;
    clip.Right = size - endClip;
  } else {
    clip.Top = startClip;
    clip.Bottom = size - endClip;
  }
  Info.ClipBounds = clip;
  Info.Length = size - startClip - endClip;
  Info.StepTopLeft = position == tpTop || position == tpLeft ? 1 : 0;
  Info.StepBottomRight = position == tpBottom || position == tpRight ? -1 : 0;
  Info.RowSpacing = 0;
  CalculateButtonsPositions(Buttons);
}

void TuiPCTabsPainter::SetTabImageAndTextRects(Integer TabVisibleIndex, const TRect& ImageRect, const TRect& TextRect) {
  // On the native path a selected tab of these kinds has image and text moved down one pixel
  // together. The kind comes from RealTabKind, because the theme bitmap is turned by the real text
  // direction too.
  if (IsNativePainting() && IsTabSelected(TabVisibleIndex) && KindIn(RealTabKind(this, TabVisibleIndex), {5, 7, 10})) {
    TuiPCStandardPainter::SetTabImageAndTextRects(TabVisibleIndex, RectOffset(ImageRect, 0, 1),
                                                  RectOffset(TextRect, 0, 1));
    return;
  }
  TuiPCStandardPainter::SetTabImageAndTextRects(TabVisibleIndex, ImageRect, TextRect);
}

void TuiPCTabsPainter::InvalidateTab(Integer TabVisibleIndex) {
  // The extra pixel covers the opening line under a selected tab, which would otherwise stay on
  // screen after the selection moves away.
  InvalidateRectOf(GrowTowardsPage(GetTabVisibleRect(TabVisibleIndex), GetTabSide(TabVisibleIndex)));
}

void TuiPCTabsPainter::RepaintTab(Integer TabVisibleIndex, Integer ChangeCode) {
  // Change code 6 on an unselected tab takes a shorter way: a cached vertical text bitmap is
  // dropped, so that old text is not reused, and the tab's area is invalidated. All other cases go
  // to the inherited method.
  if (ChangeCode != 6 || IsTabSelected(TabVisibleIndex)) {
    TuiPCStandardPainter::RepaintTab(TabVisibleIndex, ChangeCode);
    return;
  }
  if (IsVerticalText()) GetTab(TabVisibleIndex)->TextBitmap.reset();
  InvalidateTabArea(TabVisibleIndex);
}

Integer TuiPCTabsPainter::GetMinPageFrameSize() {
  // With a control frame this is one frame width plus the three pixel gap also used in
  // GetPageClientRectOffset; without it, a frame line on both sides. A frame width of 1 gives 4 or
  // 2.
  return GetHostControl()->GetControlFrame() ? GetFrameWidth() + 3 : 2 * GetFrameWidth();
}

Integer TuiPCTabsPainter::GetContentTabHeight() {
  return TuiPCStandardPainter::GetContentTabHeight() - (GetHostControl()->GetRotateTabs() ? 2 : 3);
}

// ---------------------------------------------------------------- navigator

Integer TuiPCTabsPainter::GetButtonLength(TuiPCNavigatorButton Button) {
  if (!IsNativePainting()) return TuiPCStandardPainter::GetButtonLength(Button);
  // Native buttons are 17 long, the same as their thickness in GetButtonThickness. The go-dialog
  // button asks the spin theme for its width, and falls back to 17 if there is no theme, the call
  // fails or the width is not positive.
  if (Button != nbGoDialog) return 17;
  TSize size{};
  HTHEME theme = GetThemeForKind(dtkSpin);
  if (theme != nullptr &&
      GetThemePartSizeNoRect(theme, GetCanvas()->GetDeviceContext(), SPNP_DOWN, 1, TS_TRUE, size) == S_OK &&
      size.cx > 0)
    return size.cx;
  return 17;
}

void TuiPCTabsPainter::DrawNavButton(TuiPCNavigatorButton Button, const TRect& R) {
  if (!IsNativePainting()) {
    TuiPCStandardPainter::DrawNavButton(Button, R);
    return;
  }
  // Maps the control's button states 0 to 3 to the theme's numbering, in which the middle two are
  // exchanged: state 1 becomes 3 and state 2 becomes 1 + 1. The mask keeps the index inside the
  // table.
  static constexpr Integer themeStates[4] = {1, 3, 2, 4};
  Integer state = themeStates[GetHostControl()->GetButtonState(Button) & 3];
  HTHEME theme;
  Integer part;
  if (Button == nbClose) {
    theme = GetThemeForKind(dtkWindow);
    part = WP_SMALLCLOSEBUTTON;
  } else {
    theme = GetThemeForKind(dtkSpin);
    bool horizontal = IsHorizontalPosition();
    if (Button == nbTopLeft) part = horizontal ? 4 : 1;
    else if (Button == nbBottomRight) part = horizontal ? 3 : 2;
    else part = 2;
  }
  IuiPCPageControl* pc = GetHostControl();
  // A theme part may be partly transparent, so something must be painted under it first: the
  // parent's picture when the control shows it, otherwise the control colour. With no theme the
  // plain fill is all that appears.
  if (pc->GetParentBackground() && pc->GetControl() != nullptr && theme != nullptr &&
      IsThemeBackgroundPartiallyTransparent(theme, part, state))
    PaintParentOnCanvas(pc->GetControl(), GetCanvas(), R, false);
  else
    GetCanvas()->FillRectColor(R, GetControlColor());
  if (theme != nullptr) DrawThemeBackground(theme, GetCanvas()->GetDeviceContext(), part, state, R, nullptr);
}

// ---------------------------------------------------------------- page

void TuiPCTabsPainter::DrawPageBody() {
  if (IsNativePainting())
    DrawNativePage(GetCanvas()->GetCanvas());
  else
    TuiPCStandardPainter::DrawPageBody();
}

void TuiPCTabsPainter::DrawNativePage(TCanvas* Canvas) {
  TRect r = GetPageFrameRect();
  TRect c;
  GetNativeContentOffset(c);
  // Keeps the pane at least as large as the theme's own borders. With left and right offsets of 4,
  // a frame rect 3 wide is widened to 8. Empty rects are not enlarged.
  if (!IsRectEmptyOrInverted(r)) {
    r.Right = std::max(r.Right, r.Left + c.Left + c.Right);
    r.Bottom = std::max(r.Bottom, r.Top + c.Top + c.Bottom);
  }
  IuiPCPageControl* pc = GetHostControl();
  HTHEME theme = GetThemeForKind(dtkTab);
  // True when painting on the painter's own canvas. A canvas passed in from elsewhere gets a solid
  // background and has no clipping changed.
  bool own = Canvas == GetCanvas()->GetCanvas();
  if (own && theme != nullptr && IsThemeBackgroundPartiallyTransparent(theme, TABP_PANE, 0) &&
      pc->GetParentBackground() && pc->GetControl() != nullptr)
    PaintParentOnCanvas(pc->GetControl(), Canvas, r, false);
  else
    FillRectSolid(Canvas->GetHandle(), r, GetControlColor());
  if (theme != nullptr) DrawThemeBackground(theme, Canvas->GetHandle(), TABP_PANE, 0, r, nullptr);
  // Must come after the drawing above, which it would otherwise cut off. From here on later
  // painting on this canvas leaves the page area untouched.
  if (own) GetCanvas()->ClipOutRect(r);
}

void TuiPCTabsPainter::DrawNativePageBackgroundForChild(HDC DC, TControl* Child) {
  HTHEME theme = GetThemeForKind(dtkTab);
  if (theme == nullptr || Child == nullptr) return;
  // Shifts the pane by the child's position, so DC is taken to have its origin at the child's
  // corner and the background lines up with the page. The two extra pixels push the pane's border
  // outwards. A frame rect {0, 20, 200, 150} and a child at 10, 30 give {-12, -12, 192, 122}.
  TRect r = RectOffset(RectInflate(GetPageFrameRect(), 2, 2), -Child->GetLeft(), -Child->GetTop());
  DrawThemeBackground(theme, DC, TABP_PANE, 0, r, nullptr);
}

void TuiPCTabsPainter::PaintPageFrame() {
  TuiPCStandardPainter::PaintPageFrame();
  // With a control frame the inside of the frame lines is filled in button face, whatever colour
  // the tabs have.
  if (GetHostControl()->GetControlFrame())
    GetCanvas()->FillRectColor(RectInflate(GetPageFrameRect(), -GetFrameWidth(), -GetFrameWidth()), clBtnFace);
}

// ---------------------------------------------------------------- tabs

void TuiPCTabsPainter::PaintTabs() {
  Integer selected = GetHostControl()->GetSelectedTab();
  // The selected index can be negative or lie beyond the visible tabs, and the tab may be scrolled
  // out of sight. It is painted first just when all three tests pass, and the loop below then
  // skips it.
  bool paintSelected = selected >= 0 && selected < GetHostControl()->GetVisibleTabs()->GetCount() &&
                       TabHasVisibleRect(selected);
  if (paintSelected) PaintTab(selected);
  Integer first, last;
  GetShownRange(first, last);
  // A negative first is raised to 0, and a last below that ends the loop before it starts.
  for (Integer i = std::max(first, 0); i <= last; ++i)
    if (!(paintSelected && i == selected)) PaintTab(i);
}

void TuiPCTabsPainter::DrawNativeTabBackground(HDC DC, Integer TabVisibleIndex, const TRect& R) {
  Integer part, state;
  GetNativeTabPartAndState(TabVisibleIndex, part, state);
  if (HTHEME theme = GetThemeForKind(dtkTab)) DrawThemeBackground(theme, DC, part, state, R, nullptr);
}

void TuiPCTabsPainter::FillTabBitmapBackground(TBitmap* Bitmap, const TRect& R, TuiPCTab*) {
  IuiPCPageControl* pc = GetHostControl();
  if (IsNativePainting() && pc->GetParentBackground() && pc->GetControl() != nullptr) {
    HDC dc = Bitmap->GetCanvas()->GetHandle();
    POINT old;
    // Moves the origin so that the control's point R.Left, R.Top falls on the bitmap's pixel 0, 0;
    // the parent can then paint in its usual coordinates. The old origin must be put back, because
    // the theme is drawn into the same bitmap from 0, 0.
    SetWindowOrgEx(dc, R.Left, R.Top, &old);
    PaintParentOnCanvas(pc->GetControl(), Bitmap->GetCanvas(), R, false);
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    return;
  }
  // Uses the bitmap's present size, not R, because the bitmap may lie on its side relative to R.
  FillRectSolid(Bitmap->GetCanvas()->GetHandle(), TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()},
                GetTabsAreaColor());
}

// Builds the themed tab in Tab->NativeBitmap, which must already exist. The theme draws an upright
// tab, so the bitmap is turned between steps: the background is filled as seen on screen, the tab
// shape is drawn upright, and the result is left in the text's direction for the content to be
// added.
void TuiPCTabsPainter::DrawNativeTab(TuiPCTab* Tab, Integer TabVisibleIndex) {
  Integer side = GetTabSide(TabVisibleIndex);
  Integer kind = RealTabKind(this, TabVisibleIndex);
  TRect r = GetTabFullRect(TabVisibleIndex);
  if (IsTabSelected(TabVisibleIndex)) r = GrowTowardsPage(r, side);
  TuiBitmap32* bitmap = Tab->NativeBitmap.get();
  // For tabs at the sides width and height are exchanged, so the bitmap starts out lying flat like
  // a tab on top.
  if (side == pctsLeft || side == pctsRight)
    bitmap->SetSize(RectHeight(r), RectWidth(r));
  else
    bitmap->SetSize(RectWidth(r), RectHeight(r));
  TuiCanvas* canvas = GetCanvas();
  bool flip = KindIn(kind, {4, 5, 6, 10, 11, 12});
  bool sideways = kind >= 4 && kind <= 9;
  // Brings the bitmap into its screen position for the background. The second turn undoes it
  // before the theme draws. For kind 10 both are plain flips, as is the last one: the background
  // is flipped twice and ends upright, the tab shape once and ends upside down.
  canvas->TurnBitmap(bitmap, sideways ? taClockwise90 : taNone, flip);
  FillTabBitmapBackground(bitmap, r, Tab);
  canvas->TurnBitmap(bitmap, sideways ? taCounterClockwise90 : taNone, flip);
  DrawNativeTabBackground(bitmap->GetCanvas()->GetHandle(), TabVisibleIndex,
                          TRect{0, 0, bitmap->GetWidth(), bitmap->GetHeight()});
  TuiTurnAngle toText = taNone;
  if (KindIn(kind, {2, 9, 12})) toText = taClockwise90;
  else if (KindIn(kind, {3, 6, 11})) toText = taCounterClockwise90;
  else if (KindIn(kind, {4, 7})) toText = ta180;
  canvas->TurnBitmap(bitmap, toText, flip);
}

void TuiPCTabsPainter::DrawTabFrameAndBackground(TuiPCTab* Tab, Integer TabVisibleIndex) {
  TuiCanvas* canvas = GetCanvas();
  Integer side = GetTabSide(TabVisibleIndex);
  bool selected = IsTabSelected(TabVisibleIndex);
  TRect full = GetTabFullRect(TabVisibleIndex);
  // The native branch returns early, since the theme bitmap already contains the tab's edges.
  // Without a bitmap even a native tab is drawn by the plain code below.
  if (IsNativePainting() && Tab->NativeBitmap) {
    TuiBitmap32* bitmap = Tab->NativeBitmap.get();
    Integer kind = RealTabKind(this, TabVisibleIndex);
    TuiTurnAngle angle = taNone;
    // Turns the bitmap from the text's direction to the side of the control where the tab sits.
    // Kinds in neither list already lie the right way.
    if (KindIn(kind, {2, 4, 7, 11})) angle = taCounterClockwise90;
    else if (KindIn(kind, {3, 5, 8, 12})) angle = taClockwise90;
    canvas->TurnBitmap(bitmap, angle, false);
    TRect& text = TabContentData.TextRect;
    Integer w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (angle == taCounterClockwise90) text = TRect{text.Top, w - text.Right, text.Bottom, w - text.Left};
    else if (angle == taClockwise90) text = TRect{h - text.Bottom, text.Left, h - text.Top, text.Right};
    // Must be the same rect DrawNativeTab sized the bitmap from, including the extra pixel of a
    // selected tab, or the copy would miss an edge.
    TRect dest = selected ? GrowTowardsPage(full, side) : full;
    text = RectOffset(text, dest.Left, dest.Top);
    BitBlt(canvas->GetDeviceContext(), dest.Left, dest.Top, RectWidth(dest), RectHeight(dest),
           bitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    TRect focus;
    CalculateTabFocusRect(dest, focus);
    DrawTabFocusRect(TabVisibleIndex, focus);
    return;
  }
  // The face leaves two pixels for the frame lines, except towards the page, where the switch
  // gives them back. A top tab {0, 0, 60, 20} has the face {2, 2, 58, 20}.
  TRect a = RectInflate(full, -2, -2);
  switch (side) {
    case pctsBottom: a.Top -= 2; break;
    case pctsLeft: a.Right += 2; break;
    case pctsRight: a.Left -= 2; break;
    default: a.Bottom += 2; break;
  }
  canvas->FillRectColor(a, GetTabColor(TabVisibleIndex));
  if (selected) {
    // The focus rect stops one pixel short of the page side, so it does not touch the opening.
    TRect focus = a;
    switch (side) {
      case pctsBottom: ++focus.Top; break;
      case pctsLeft: --focus.Right; break;
      case pctsRight: ++focus.Left; break;
      default: --focus.Bottom; break;
    }
    DrawTabFocusRect(TabVisibleIndex, focus);
  } else {
    // For an unselected tab the two pixels just beyond its page side take the control colour. For
    // the top tab above that is {2, 20, 58, 22}.
    TRect strip;
    switch (side) {
      case pctsBottom: strip = TRect{a.Left, a.Top - 2, a.Right, a.Top}; break;
      case pctsLeft: strip = TRect{a.Right, a.Top, a.Right + 2, a.Bottom}; break;
      case pctsRight: strip = TRect{a.Left - 2, a.Top, a.Left, a.Bottom}; break;
      default: strip = TRect{a.Left, a.Bottom, a.Right, a.Bottom + 2}; break;
    }
    canvas->FillRectColor(strip, GetControlColor());
  }
  DrawTabFrame(TabVisibleIndex);
}

void TuiPCTabsPainter::DrawTabFrame(Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  TRect full = GetTabFullRect(TabVisibleIndex);
  Integer L = full.Left, T = full.Top, R = full.Right, B = full.Bottom;
  Integer W = pc->GetWidth(), H = pc->GetHeight();
  // Colour of the opening between a selected tab and the page. With a control frame it matches the
  // button face that PaintPageFrame fills in.
  TColor c = pc->GetControlFrame() ? clBtnFace : GetTabColor(TabVisibleIndex);
  Integer side = GetTabSide(TabVisibleIndex);
  auto line = [&](std::initializer_list<TPoint> Points, TColor Color) {
    std::vector<TPoint> p(Points);
    // DrawPolyline takes the index of the last point, not the number of points: four points pass
    // 3.
    DrawPolyline(p.data(), static_cast<Integer>(p.size()) - 1, nullptr, Color);
  };
  // Each side draws an outer and an inner line, light at the top and left, dark at the bottom and
  // right. The two corners away from the page are cut: a top tab {0, 0, 60, 20} starts its
  // highlight at 0, 19, goes up to 0, 2, then slants to 2, 0. The edge towards the page stays
  // open.
  switch (side) {
    case pctsTop:
      line({{L, B - 1}, {L, T + 2}, {L + 2, T}, {R - 3, T}}, clBtnHighlight);
      line({{L + 1, B - 1}, {L + 1, T + 2}, {L + 2, T + 1}, {R - 3, T + 1}}, cl3DLight);
      line({{R - 1, B - 1}, {R - 1, T + 2}, {R - 2, T + 1}}, cl3DDkShadow);
      line({{R - 2, B - 1}, {R - 2, T + 2}}, clBtnShadow);
      break;
    case pctsBottom:
      line({{L, T}, {L, B - 3}, {L + 1, B - 2}}, clBtnHighlight);
      line({{L + 1, T}, {L + 1, B - 3}}, cl3DLight);
      line({{L + 2, B - 1}, {R - 3, B - 1}, {R - 1, B - 3}, {R - 1, T}}, cl3DDkShadow);
      line({{L + 2, B - 2}, {R - 3, B - 2}, {R - 2, B - 3}, {R - 2, T}}, clBtnShadow);
      break;
    case pctsLeft:
      line({{L, B - 3}, {L, T + 2}, {L + 2, T}, {R - 1, T}}, clBtnHighlight);
      line({{L + 1, B - 3}, {L + 1, T + 2}, {L + 2, T + 1}, {R - 1, T + 1}}, cl3DLight);
      line({{L + 2, B - 2}, {L + 3, B - 1}, {R - 1, B - 1}}, cl3DDkShadow);
      line({{L + 1, B - 2}, {L + 2, B - 1}, {L + 3, B - 2}, {R - 1, B - 2}}, clBtnShadow);
      break;
    default:
      line({{L, T}, {R - 3, T}, {R - 2, T + 1}}, clBtnHighlight);
      line({{L, T + 1}, {R - 3, T + 1}}, cl3DLight);
      line({{L, B - 1}, {R - 3, B - 1}, {R - 1, B - 3}, {R - 1, T + 2}}, cl3DDkShadow);
      line({{L, B - 2}, {R - 3, B - 2}, {R - 2, B - 3}, {R - 2, T + 2}}, clBtnShadow);
      break;
  }
  if (IsTabSelected(TabVisibleIndex)) {
    TuiCanvas* canvas = GetCanvas();
    // A run along the opening line, both ends included.
    auto run = [&](Integer From, Integer To, TColor Color) {
      // A very narrow tab can leave nothing between its end pieces; such a run is skipped rather
      // than filled as an inverted rect.
      if (To < From) return;
      switch (side) {
        case pctsTop: canvas->FillRectColor(TRect{From, B, To + 1, B + 1}, Color); break;
        case pctsBottom: canvas->FillRectColor(TRect{From, T - 1, To + 1, T}, Color); break;
        case pctsLeft: canvas->FillRectColor(TRect{R, From, R + 1, To + 1}, Color); break;
        default: canvas->FillRectColor(TRect{L - 1, From, L, To + 1}, Color); break;
      }
    };
    bool horizontal = side == pctsTop || side == pctsBottom;
    // Reduces the four sides to one axis: start and end along the row, and the control's size on
    // that axis.
    Integer start = horizontal ? L : T, end = horizontal ? R : B, size = horizontal ? W : H;
    if (side == pctsTop || side == pctsLeft) {
      // A tab flush with the control's edge has the page frame's own border beneath it, so the
      // opening leaves those two pixels in border colours. A top tab from 0 to 60 in a control 200
      // wide gets highlight at 0, light at 1 and the opening from 2 to 59; were the control 60
      // wide, the opening would stop at 57 and the shadows take 58 and 59.
      if (start == 0) {
        run(0, 0, clBtnHighlight);
        run(1, 1, cl3DLight);
      } else {
        run(start, start + 1, cl3DLight);
      }
      if (end == size) {
        run(start + 2, end - 3, c);
        run(end - 2, end - 2, clBtnShadow);
        run(end - 1, end - 1, cl3DDkShadow);
      } else {
        run(start + 2, end - 1, c);
      }
    } else {
      // Below and to the right of the page the opening meets the dark border, so its far end
      // finishes in shadow even when the tab is not at the control's edge.
      if (start == 0) {
        run(0, 0, clBtnHighlight);
        run(1, 1, cl3DLight);
        run(2, end - 3, c);
      } else {
        run(start, end - 3, c);
      }
      if (end == size) {
        run(end - 2, end - 2, clBtnShadow);
        run(end - 1, end - 1, cl3DDkShadow);
      } else {
        run(end - 2, end - 1, clBtnShadow);
      }
    }
  }
  DrawTabBaseCorners(TabVisibleIndex);
}

void TuiPCTabsPainter::GetTabBaseCornerColors(Integer TabVisibleIndex, TColor& LeftColor, TColor& RightColor) {
  IuiPCPageControl* pc = GetHostControl();
  Integer row = GetTab(TabVisibleIndex)->RowIndex;
  // The outermost row, at either end, has the bare control behind its cut corners, so both take
  // the control colour. The second test applies when at least one row is not on top.
  if ((row == 0 && pc->GetTopRowCount() > 0) ||
      (row == pc->GetRowCount() - 1 && pc->GetTopRowCount() != pc->GetRowCount())) {
    LeftColor = RightColor = GetControlColor();
    return;
  }
  LeftColor = RightColor = clBtnFace;
  // Corners of inner rows normally show the neighbouring row's face. A selected, unrotated tab
  // that is first or last in its line has no neighbour on that side, so that corner gets the
  // control colour.
  if (IsTabSelected(TabVisibleIndex) && !pc->GetRotateTabs()) {
    TuiPCLineIndexBoundsArray bounds = GetLineIndexBounds();
    if (row >= 0 && row < static_cast<Integer>(bounds.size())) {
      if (bounds[static_cast<size_t>(row)].First == TabVisibleIndex) LeftColor = GetControlColor();
      if (bounds[static_cast<size_t>(row)].Last == TabVisibleIndex) RightColor = GetControlColor();
    }
  }
}

void TuiPCTabsPainter::DrawTabBaseCorners(Integer TabVisibleIndex) {
  TColor first, second;
  GetTabBaseCornerColors(TabVisibleIndex, first, second);
  Integer side = GetTabSide(TabVisibleIndex);
  // The colours come in row order. At the sides a row runs from bottom to top unless the text goes
  // downwards, so the pair is exchanged to match the top and bottom corners drawn below.
  if ((side == pctsLeft || side == pctsRight) && GetTextDirection() != pctdDownwards) std::swap(first, second);
  TRect r = GetTabFullRect(TabVisibleIndex);
  Integer L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  auto corner = [&](TPoint A, TPoint M, TPoint Z, TColor Color) {
    const TPoint p[3] = {A, M, Z};
    DrawPolyline(p, 2, nullptr, Color);
  };
  switch (side) {
    case pctsTop:
      // Three pixels fill the notch the slanted frame line leaves: for a corner at 0, 0 they are
      // 0, 1 then 0, 0 then 1, 0. Just the two corners away from the page are cut.
      corner({L, T + 1}, {L, T}, {L + 1, T}, first);
      corner({R - 2, T}, {R - 1, T}, {R - 1, T + 1}, second);
      break;
    case pctsBottom:
      corner({L, B - 2}, {L, B - 1}, {L + 1, B - 1}, first);
      corner({R - 2, B - 1}, {R - 1, B - 1}, {R - 1, B - 2}, second);
      break;
    case pctsLeft:
      corner({L, T + 1}, {L, T}, {L + 1, T}, first);
      corner({L, B - 2}, {L, B - 1}, {L + 1, B - 1}, second);
      break;
    default:
      corner({R - 2, T}, {R - 1, T}, {R - 1, T + 1}, first);
      corner({R - 2, B - 1}, {R - 1, B - 1}, {R - 1, B - 2}, second);
      break;
  }
}

// ---------------------------------------------------------------- Flat

std::unique_ptr<TuiPCCustomPainter> TuiPCFlatPainterClass::Create(IuiPCPageControl* ParentControl) const {
  return std::make_unique<TuiPCFlatPainter>(ParentControl);
}

bool TuiPCFlatPainterClass::IsDefaultForLookAndFeel(TuiLookAndFeel* LookAndFeel) const {
  return LookAndFeelTabStyle(LookAndFeel) == uipsFlat;
}

const TuiPCPainterClass* TuiPCFlatPainter::Class() {
  static const TuiPCFlatPainterClass instance;
  return &instance;
}

// No extra pixel for the selected tab, because the flat DrawTabFrame paints no opening line
// outside the tab's rect.
std::unique_ptr<TuiRegion> TuiPCFlatPainter::GetTabClipRegion(Integer TabVisibleIndex) {
  return std::make_unique<TuiRegion>(GetTabVisibleRect(TabVisibleIndex));
}

Integer TuiPCFlatPainter::GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) {
  Integer state = TuiPCTabsPainter::GetButtonGlyphOffset(Button, Offset);
  // Moves the glyph one pixel up and left, in step with the frame, which is one pixel thick here,
  // and returns the inherited state unchanged.
  --Offset.X;
  --Offset.Y;
  return state;
}

// Pressing exchanges light and shadow, which makes the button look sunken. R is then reduced by
// the one-pixel border, so the caller continues with the inside.
void TuiPCFlatPainter::DrawNavButtonFrame(TRect& R, Integer State) {
  if (State == nbsPressed)
    GetCanvas()->DrawBorderSides(R, clBtnShadow, clBtnHighlight);
  else
    GetCanvas()->DrawBorderSides(R, clBtnHighlight, clBtnShadow);
  R = RectInflate(R, -1, -1);
}

void TuiPCFlatPainter::DrawPageFrameRect(const TRect& R) { GetCanvas()->DrawBorderSides(R, clBtnHighlight, clBtnShadow); }

void TuiPCFlatPainter::DrawTabFrame(Integer TabVisibleIndex) {
  TRect full = GetTabFullRect(TabVisibleIndex);
  Integer L = full.Left, T = full.Top, R = full.Right, B = full.Bottom;
  // The inner line is a lighter shade of the tab's own colour, so it follows highlighted and
  // individually coloured tabs.
  TColor b = LightenColor(GetTabColor(TabVisibleIndex), 85);
  auto line = [&](std::initializer_list<TPoint> Points, TColor Color) {
    std::vector<TPoint> p(Points);
    DrawPolyline(p.data(), static_cast<Integer>(p.size()) - 1, nullptr, Color);
  };
  // The same cut outline as the classic tabs, with one shadow line instead of two. Tabs below and
  // to the right of the page use plain button face for the inner line on their dark sides, the
  // other two use the lightened colour all round.
  switch (GetTabSide(TabVisibleIndex)) {
    case pctsTop:
      line({{L, B - 1}, {L, T + 2}, {L + 2, T}, {R - 3, T}, {R - 2, T + 1}}, clBtnHighlight);
      line({{R - 1, T + 2}, {R - 1, B - 1}}, clBtnShadow);
      line({{L + 1, B - 1}, {L + 1, T + 2}, {L + 2, T + 1}, {R - 3, T + 1}, {R - 2, T + 2}, {R - 2, B - 1}}, b);
      break;
    case pctsBottom:
      line({{L, T}, {L, B - 3}, {L + 1, B - 2}}, clBtnHighlight);
      line({{L + 2, B - 1}, {R - 3, B - 1}, {R - 1, B - 3}, {R - 1, T}}, clBtnShadow);
      line({{L + 1, T}, {L + 1, B - 3}}, b);
      line({{L + 2, B - 2}, {R - 3, B - 2}, {R - 2, B - 3}, {R - 2, T}}, clBtnFace);
      break;
    case pctsLeft:
      line({{R - 1, B - 1}, {L + 2, B - 1}}, clBtnShadow);
      line({{L + 1, B - 2}, {L, B - 3}, {L, T + 2}, {L + 2, T}, {R - 1, T}}, clBtnHighlight);
      line({{R - 1, B - 2}, {L + 2, B - 2}, {L + 1, B - 3}, {L + 1, T + 2}, {L + 2, T + 1}, {R - 1, T + 1}}, b);
      break;
    default:
      line({{L, T}, {R - 3, T}, {R - 2, T + 1}}, clBtnHighlight);
      line({{R - 1, T + 2}, {R - 1, B - 3}, {R - 3, B - 1}, {L, B - 1}}, clBtnShadow);
      line({{L, T + 1}, {R - 3, T + 1}}, b);
      line({{R - 2, T + 2}, {R - 2, B - 3}, {R - 3, B - 2}, {L, B - 2}}, clBtnFace);
      break;
  }
  // Comes last, as in the classic frame, so the notch pixels outside the slanted lines are painted
  // over whatever was there.
  DrawTabBaseCorners(TabVisibleIndex);
}
