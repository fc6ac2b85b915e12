/*
 * Keeps the tabs of a page control, maps visible positions to tab indexes, and gives painters
 * their shared geometry, hit testing and painting steps. Layout is worked out as if the tabs stood
 * on top; the PCRotate functions then turn offsets and points to the real side. The painter reads
 * tab positions, rows, areas and the shown range from its host whenever asked, so the host must
 * have laid out the tabs first. Painters address tabs by visible index, which holds only until the
 * visible list is refreshed. PaintContent runs a paint pass from buttons to tabs to page body.
 */
#include "uiPC.h"

#include <algorithm>
#include "platform/rtl/Format.h"
#include "gxCore.h"
#include "gxThemes.h"
#include "uiDrawing.h"
#include "uiPCConsts.h"

namespace {

// Part and property numbers of the Windows theme API for the tab class; they go straight into the
// theme calls below, so they can't be renumbered.
constexpr Integer TABP_TABITEM = 1;
constexpr Integer TABP_PANE = 9;
constexpr Integer TMT_TEXTCOLOR = 3803;

// Never returns, which is why callers that return a value may end with this call.
[[noreturn]] void RaiseListError(const char* ClassName, const char* Operation, const String& Text) {
  throw EgxException(String(ClassName) + "." + Operation + ": " + Text);
}

}  // namespace

// ---------------------------------------------------------------- tabs

TuiPCTab* TuiPCTabs::GetTab(Integer Index) const {
  if (Index < 0 || Index >= GetCount())
    RaiseListError("TuiPCTabs", "GetTab", Format(GetResourceStringText(&suiPCTabIndexError), {Index}));
  return FTabs[static_cast<size_t>(Index)].get();
}

// The list owns the new tab. The returned pointer survives later additions because the vector
// moves only the unique_ptr, not the tab. A TuiVisibleTabList doesn't show the tab until its next
// Refresh.
TuiPCTab* TuiPCTabs::Add(const String& Caption) {
  auto tab = std::make_unique<TuiPCTab>();
  tab->Caption = Caption;
  // Taken before the push, so Index equals the tab's position in FTabs.
  tab->Index = GetCount();
  FTabs.push_back(std::move(tab));
  return FTabs.back().get();
}

TuiPCTab* TuiVisibleTabList::GetTab(Integer VisibleIndex) const {
  if (VisibleIndex >= 0 && VisibleIndex < GetCount()) return FTabs->GetTab(FIndexes[static_cast<size_t>(VisibleIndex)]);
  // An empty list gets its own message, because the range text would otherwise name -1 as the
  // highest index.
  if (GetCount() == 0)
    RaiseListError("TuiVisibleTabList", "GetTab", GetResourceStringText(&suiPCVisibleTabListEmpty));
  RaiseListError("TuiVisibleTabList", "GetTab",
                 Format(GetResourceStringText(&suiPCTabVisibleIndexOutsOfBounds), {VisibleIndex, GetCount() - 1}));
}

// Binary search that relies on FIndexes being ascending, as Refresh builds it. When the tab is
// absent, Position is where it would be inserted. With indexes 0, 2, 5, 7, looking for 4 narrows
// low and high to 1 and 2, and the result is false with Position 2.
bool TuiVisibleTabList::FindVisibleIndex(Integer TabIndex, Integer& Position) const {
  Position = 0;
  Integer count = GetCount();
  if (count == 0) return false;
  if (TabIndex == FIndexes.front()) return true;
  if (TabIndex < FIndexes.front()) return false;
  if (TabIndex == FIndexes.back()) {
    Position = count - 1;
    return true;
  }
  if (TabIndex > FIndexes.back()) {
    Position = count;
    return false;
  }
  Integer low = 0, high = count - 1;
  // Both ends were ruled out above, so the wanted value lies strictly between low and high; the
  // loop stops when they are neighbours, and high is then the insertion point.
  while (high - low > 1) {
    Integer middle = (low + high) / 2;
    Integer value = FIndexes[static_cast<size_t>(middle)];
    if (value == TabIndex) {
      Position = middle;
      return true;
    }
    if (value < TabIndex) low = middle; else high = middle;
  }
  Position = high;
  return false;
}

Integer TuiVisibleTabList::VisibleIndexOf(Integer TabIndex) const {
  // Needs no initial value: FindVisibleIndex sets it on every path.
  Integer position;
  return FindVisibleIndex(TabIndex, position) ? position : -1;
}

// Takes a snapshot: a tab whose IsVisible changes later stays in or out of the list until the next
// call. Walking upwards gives the ascending order that FindVisibleIndex needs.
void TuiVisibleTabList::Refresh() {
  FIndexes.clear();
  for (Integer i = 0; i < FTabs->GetCount(); ++i)
    if (FTabs->GetTab(i)->IsVisible) FIndexes.push_back(i);
}

// ---------------------------------------------------------------- orientation

bool PCIsVerticalPosition(TuiPCTabPosition Position) { return Position == tpLeft || Position == tpRight; }

Integer PCTextDirection(IuiPCPageControl* PageControl, bool NativePainting) {
  if (NativePainting) return pctdHorizontal;
  // Rotating the tabs reverses what their position implies: left tabs have vertical text, rotated
  // left tabs horizontal text, and rotated top tabs vertical text.
  bool vertical = PCIsVerticalPosition(PageControl->GetTabPosition()) != PageControl->GetRotateTabs();
  if (!vertical) return pctdHorizontal;
  return (PageControl->GetOptions() & pcoTextDownwards) != 0 ? pctdDownwards : pctdUpwards;
}

Integer PCTabSide(IuiPCPageControl* PageControl, const TuiPCTab* Tab) {
  bool vertical = PCIsVerticalPosition(PageControl->GetTabPosition());
  // The first GetTopRowCount rows lie at the top or left and the rest at the opposite side, so
  // tabs of one control can have different sides.
  if (Tab->RowIndex < PageControl->GetTopRowCount()) return vertical ? pctsLeft : pctsTop;
  return vertical ? pctsRight : pctsBottom;
}

// The side picks the row and the text direction the column, so side 2 with direction 1 gives 4.
// The mask and the clamp keep both subscripts inside the table for odd input.
Integer PCTabKind(Integer Side, Integer TextDirection) {
  static constexpr Integer kinds[4][3] = {{1, 2, 3}, {10, 11, 12}, {6, 4, 5}, {9, 7, 8}};
  return kinds[Side & 3][std::clamp(TextDirection, 0, 2)];
}

// R is given as if the tabs were on top, so R.Top is the distance taken on the tab side. For left
// tabs, offsets of 1, 20, 2, 3 (left, top, right, bottom) become 20, 2, 3, 1: the 20 moves to the
// left edge.
TRect PCRotateOffsets(const TRect& R, Integer Side) {
  switch (Side) {
    case pctsBottom: return TRect{R.Right, R.Bottom, R.Left, R.Top};
    case pctsLeft: return TRect{R.Top, R.Right, R.Bottom, R.Left};
    case pctsRight: return TRect{R.Bottom, R.Left, R.Top, R.Right};
    default: return R;
  }
}

TRect PCRotateOffsets(const TRect& R, TuiPCTabPosition Position) {
  // Ordered top, bottom, left, right; the order must match the numeric values of TuiPCTabPosition.
  static constexpr Integer sides[4] = {pctsTop, pctsBottom, pctsLeft, pctsRight};
  return PCRotateOffsets(R, sides[Position & 3]);
}

// Offsets count inwards from each edge: 0, 0, 200, 100 with offsets 2, 20, 2, 2 gives 2, 20, 198,
// 98. Offsets larger than the rectangle leave it inverted, so callers here pass the result through
// Normalized.
TRect PCApplyOffsets(const TRect& R, const TRect& Offsets) {
  return TRect{R.Left + Offsets.Left, R.Top + Offsets.Top, R.Right - Offsets.Right, R.Bottom - Offsets.Bottom};
}

// Points are given for a tab on top, with its lower edge at R.Bottom - 1 facing the page. That
// edge lands on the page side of the real tab. For R 0, 0, 20, 50 the point (0, 49) becomes (19,
// 49) on the left side and (0, 49) on the right. The -1 is there because R.Right and R.Bottom lie
// just outside the rectangle.
TPoint PCRotatePoint(const TPoint& P, const TRect& R, Integer Side) {
  switch (Side) {
    case pctsBottom: return TPoint{P.X, R.Top + R.Bottom - P.Y - 1};
    case pctsLeft: return TPoint{P.Y + R.Right - R.Bottom, R.Bottom + R.Left - P.X - 1};
    case pctsRight: return TPoint{R.Bottom + R.Left - P.Y - 1, R.Bottom + R.Left - P.X - 1};
    default: return P;
  }
}

void PCRotatePolyline(std::vector<TPoint>& Points, const TRect& R, Integer Side) {
  for (TPoint& p : Points) p = PCRotatePoint(p, R, Side);
}

// ---------------------------------------------------------------- image list

void TuiPCImageList::SetBaseImages(TCustomImageList* Value) {
  if (FBaseImages == Value) return;
  FBaseImages = Value;
  // The cached bitmaps were drawn from the previous list, so they can't be used with the new one.
  InvalidateRotatedImages();
}

void TuiPCImageList::SetImageRotation(Integer Value) {
  if (FImageRotation == Value) return;
  FImageRotation = Value;
  // Cached bitmaps are stored already turned, so a new angle makes them useless.
  InvalidateRotatedImages();
}

TSize TuiPCImageList::GetImageSize() const {
  if (FBaseImages == nullptr || FBaseImages->GetWidth() <= 0 || FBaseImages->GetHeight() <= 0) return TSize{};
  TSize size{FBaseImages->GetWidth(), FBaseImages->GetHeight()};
  // Any nonzero rotation swaps the sides: 16 by 24 images report 24 by 16, the room a tab has to
  // reserve.
  if (FImageRotation != 0) std::swap(size.cx, size.cy);
  return size;
}

void TuiPCImageList::PrepareBitmap(TBitmap* Bitmap, TCanvas* Source, TColor BackgroundColor) {
  TCanvas* canvas = Bitmap->GetCanvas();
  if (Source != nullptr) {
    canvas->SetFont(Source->GetFont());
    canvas->SetPen(Source->GetPen());
    canvas->SetBrush(Source->GetBrush());
  }
  // Set after the brush is taken from Source, which would otherwise override the background
  // colour.
  canvas->GetBrush()->SetColor(BackgroundColor);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()});
}

void TuiPCImageList::Draw(TuiCanvas* Canvas, Integer X, Integer Y, Integer ImageIndex, bool Enabled,
                          TColor BackgroundColor) {
  if (FBaseImages == nullptr || FBaseImages->GetCount() == 0)
    RaiseListError("TuiPCImageList", "Draw", GetResourceStringText(&suiPCNoBaseImages));
  if (ImageIndex < 0 || ImageIndex >= FBaseImages->GetCount())
    RaiseListError("TuiPCImageList", "Draw",
                   Format(GetResourceStringText(&suiPCImageListIndexError), {ImageIndex, FBaseImages->GetCount() - 1}));
  Integer width = FBaseImages->GetWidth(), height = FBaseImages->GetHeight();
  if (FImageRotation != 0) {
    // Entries are addressed by image index, so the cache grows to the list's count before the
    // reference below is taken; resizing later would leave that reference dangling.
    if (FRotatedImages.size() < static_cast<size_t>(FBaseImages->GetCount()))
      FRotatedImages.resize(static_cast<size_t>(FBaseImages->GetCount()));
    TRotatedImage& entry = FRotatedImages[static_cast<size_t>(ImageIndex)];
    // The background is painted into the bitmap, so an entry made for another colour has to be
    // drawn again.
    if (!entry.Valid || entry.BackgroundColor != BackgroundColor) {
      if (!entry.Bitmap) entry.Bitmap = std::make_unique<TuiBitmap32>(0, 0);
      // A reused bitmap has been turned by the previous round and may have its sides swapped; this
      // restores the upright size before drawing.
      entry.Bitmap->SetSize(width, height);
      PrepareBitmap(entry.Bitmap.get(), nullptr, BackgroundColor);
      if (FNativePainting) entry.Bitmap->SetTransparent(true);
      // Runs after the background fill and before the image, so a handler can change what lies
      // beneath the image without covering it.
      if (OnPrepareBitmap) OnPrepareBitmap(this, entry.Bitmap.get());
      FBaseImages->Draw(entry.Bitmap->GetCanvas(), 0, 0, ImageIndex, Enabled);
      // Must follow the drawing, since the image list draws upright only and the turn applies to
      // the finished picture.
      entry.Bitmap->Rotate(static_cast<TuiTurnAngle>(FImageRotation));
      entry.BackgroundColor = BackgroundColor;
      entry.Valid = true;
    }
    Canvas->DrawGraphicAt(X, Y, entry.Bitmap.get());
    return;
  }
  // Unrotated native images go straight onto the canvas, so BackgroundColor and OnPrepareBitmap
  // play no part here.
  if (FNativePainting) {
    FBaseImages->Draw(Canvas->GetCanvas(), X, Y, ImageIndex, Enabled);
    return;
  }
  // The image is composed over its background off screen and copied in one step; nothing is cached
  // for upright images.
  TuiBitmap32 bitmap(width, height);
  PrepareBitmap(&bitmap, Canvas->GetCanvas(), BackgroundColor);
  if (OnPrepareBitmap) OnPrepareBitmap(this, &bitmap);
  FBaseImages->Draw(bitmap.GetCanvas(), 0, 0, ImageIndex, Enabled);
  Canvas->DrawGraphicAt(X, Y, &bitmap);
}

// ---------------------------------------------------------------- painter base

const TuiPCPainterClass* TuiPCCustomPainter::Class() {
  static const TuiPCCustomPainterClass instance;
  return &instance;
}

TuiPCCustomPainter::TuiPCCustomPainter(IuiPCPageControl* AParent)
    : FHostControl(AParent), FHostInfo(std::make_unique<TuiPCPainterParentInfo>(AParent)) {}

TuiPCCustomPainter::~TuiPCCustomPainter() = default;

// GetTabFullRect adds these values to the tab's edges, so zeros leave the tab at its laid out
// size.
void TuiPCCustomPainter::GetTabExtension(Integer, TRect& Extension) { Extension = TRect{}; }

TColor TuiPCCustomPainter::GetPageClientAreaColor() {
  TControl* page = FHostControl->GetActivePage();
  // A page that takes its parent's colour has none of its own to offer, so it is treated like a
  // missing page.
  if (page == nullptr || page->GetParentColor()) return GetControlColor();
  return page->GetColor();
}

// Still in tabs-on-top terms; GetPageClientRect turns the result. The frame width goes on all four
// sides, so it stays right after turning.
void TuiPCCustomPainter::GetPageClientRectOffset(TRect& Offset) {
  GetPageFrameRectOffset(Offset);
  if (IsPageFrameVisible()) {
    Integer w = GetFrameWidth();
    Offset = TRect{Offset.Left + w, Offset.Top + w, Offset.Right + w, Offset.Bottom + w};
  }
}

// Answers in tabs-on-top terms whatever the position: Offset.Top is the room on the main tab side
// and Offset.Bottom the room for rows on the opposite side. The callers turn it with
// PCRotateOffsets.
void TuiPCCustomPainter::GetPageFrameRectOffset(TRect& Offset) {
  Offset = TRect{};
  IuiPCPageControl* pc = FHostControl;
  // Without tabs the page frame takes the whole control.
  if (pc->GetHideTabs() || pc->GetRowCount() == 0) return;
  TRect top = pc->GetTopTabsArea(), bottom = pc->GetBottomTabsArea();
  // True when some rows lie in the bottom or right area.
  bool split = pc->GetTopRowCount() != pc->GetRowCount();
  switch (pc->GetTabPosition()) {
    case tpTop:
      Offset.Top = top.Bottom;
      // Areas are in control coordinates, so the far side is measured back from the edge: height
      // 300 with the bottom area starting at 270 gives 30.
      if (split) Offset.Bottom = pc->GetHeight() - bottom.Top;
      break;
    case tpLeft:
      Offset.Top = top.Right;
      if (split) Offset.Bottom = pc->GetWidth() - bottom.Left;
      break;
    case tpBottom:
      Offset.Top = pc->GetTabsAreaState() < 1 ? top.Top : pc->GetHeight() - bottom.Top;
      // For bottom tabs the top rows are the opposite side, so their extent goes into
      // Offset.Bottom, which PCRotateOffsets turns into the top offset.
      if (pc->GetTopRowCount() != 0) Offset.Bottom = top.Bottom;
      break;
    case tpRight:
      Offset.Top = pc->GetTabsAreaState() < 1 ? top.Left : pc->GetWidth() - bottom.Left;
      if (pc->GetTopRowCount() != 0) Offset.Bottom = top.Right;
      break;
  }
}

void TuiPCCustomPainter::NotifyTabPainted(Integer TabVisibleIndex) {
  FHostControl->DoTabPainted(GetCanvas()->GetCanvas(), GetTab(TabVisibleIndex), TabContentData);
}

void TuiPCCustomPainter::GetNativeContentOffset(TRect& Offset) {
  Offset = TRect{};
  TRect content{};
  HTHEME theme = GetThemeForKind(dtkTab);
  // Probes the theme with a 100 by 100 rectangle and turns the content rectangle into margins:
  // content 2, 2, 97, 96 gives 2, 2, 3, 4. If the theme is missing or the call fails, the offsets
  // stay zero.
  if (theme != nullptr &&
      GetThemeBackgroundContentRect(theme, GetCanvas()->GetDeviceContext(), TABP_PANE, 0, TRect{0, 0, 100, 100}, content) == S_OK)
    Offset = TRect{content.Left, content.Top, 100 - content.Right, 100 - content.Bottom};
  if (IsStandardWindowsTheme()) {
    // Replaces the probed margins on the standard theme, with right and bottom twice the left and
    // top: a framed control gets 3, 3, 6, 6.
    Integer v = FHostControl->GetControlFrame() ? 3 : std::max(content.Left, content.Top);
    Offset = TRect{v, v, 2 * v, 2 * v};
  }
}

// The tab's own colour wins. The page's colour follows, if the option or the painter asks for it
// and the page doesn't use its parent's. Otherwise the result is clDefault, which the caller has
// to resolve.
TColor TuiPCCustomPainter::GetTabBaseColor(Integer TabVisibleIndex) {
  TuiPCTab* tab = GetTab(TabVisibleIndex);
  TColor result = tab->Color;
  if (result != clDefault) return result;
  TControl* page = FHostControl->GetTabPage(tab->Index);
  if (page != nullptr && ((FHostControl->GetOptions() & pcoUsePageColorForTab) != 0 || UsesPageColorForTabs()) &&
      !page->GetParentColor())
    result = page->GetColor();
  return result;
}

std::unique_ptr<TuiRegion> TuiPCCustomPainter::GetTabClipRegion(Integer TabVisibleIndex) {
  return std::make_unique<TuiRegion>(GetTabVisibleRect(TabVisibleIndex));
}

void TuiPCCustomPainter::GetNativeTabPartAndState(Integer, Integer& PartId, Integer& StateId) {
  PartId = 0;
  StateId = 0;
}

TColor TuiPCCustomPainter::GetTabTextColor(Integer TabVisibleIndex) {
  // Highlighting is tested first, so a highlighted tab keeps its colour under the mouse.
  if (GetTab(TabVisibleIndex)->Highlighted) return GetHighlightTextColor(TabVisibleIndex, clHighlightText);
  if (IsTabHot(TabVisibleIndex)) return GetHotLightColor();
  return clBtnText;
}

void TuiPCCustomPainter::DrawTabText(TCanvas* Canvas, const String& Text, Integer TabVisibleIndex, TRect R) {
  constexpr UINT flags = DT_SINGLELINE | DT_END_ELLIPSIS;
  // Disabled tabs take the plain path below even when painting is native.
  if (IsNativePainting() && IsTabEnabled(TabVisibleIndex) && AreThemeKindsUsable(0)) {
    Integer part, state;
    GetNativeTabPartAndState(TabVisibleIndex, part, state);
    DrawThemeTextAnsi(GetThemeForKind(dtkTab), Canvas->GetHandle(), part, state, Text, -1, flags, 0, R);
    return;
  }
  DrawTextWithColor(Canvas->GetHandle(), Text, R, TRANSPARENT, clDefault, -1, flags);
}

void TuiPCCustomPainter::PaintContent() {
  IuiPCPageControl* pc = FHostControl;
  if (!pc->GetHideTabs()) {
    PaintButtons();
    TRect bounds = GetControlBounds(), frame = GetPageFrameRect();
    // The four strips between the control's edge and the page frame, overlapping at the corners. A
    // side without tabs gives an empty strip. Tabs are painted only if some strip meets the clip
    // region, so repainting just the page skips them.
    const TRect strips[4] = {{bounds.Left, bounds.Top, frame.Left, bounds.Bottom},
                             {bounds.Left, bounds.Top, bounds.Right, frame.Top},
                             {frame.Right, bounds.Top, bounds.Right, bounds.Bottom},
                             {bounds.Left, frame.Bottom, bounds.Right, bounds.Bottom}};
    HDC dc = GetCanvas()->GetDeviceContext();
    bool visible = false;
    for (const TRect& strip : strips)
      if (!IsRectEmptyOrInverted(strip) && RectVisible(dc, AsRECT(&strip))) visible = true;
    if (visible) PaintTabs();
  }
  // Runs with hidden tabs too, since the page still needs its frame and background.
  DrawPageBody();
}

void TuiPCCustomPainter::DoPaintPageClientArea() {
  GetCanvas()->FillRectColor(GetPageClientRect(), GetPageClientAreaColor());
}

void TuiPCCustomPainter::DrawPageBody() {
  if (IsPageFrameVisible()) PaintPageFrame();
  DoPaintPageClientArea();
  // Has to come last: it shuts the page area out of later painting, and done earlier it would shut
  // out the frame and background as well.
  GetCanvas()->ClipOutRect(GetPageFrameRect());
}

void TuiPCCustomPainter::InvalidateTab(Integer TabVisibleIndex) { InvalidateRectOf(GetTabVisibleRect(TabVisibleIndex)); }

// ---------------------------------------------------------------- shared operations

namespace {
// Collapses an inverted rectangle to zero size at its left or top edge, as when a control is
// smaller than its tab area: 10, 10, 4, 30 becomes 10, 10, 10, 30.
TRect Normalized(TRect R) {
  R.Right = std::max(R.Right, R.Left);
  R.Bottom = std::max(R.Bottom, R.Top);
  return R;
}
}  // namespace

// For left tabs 60 wide in a control of 300 by 200, Offset.Top is 60, turning moves it to the
// left, and the frame is 60, 0, 300, 200.
TRect TuiPCCustomPainter::GetPageFrameRect() {
  TRect offset;
  GetPageFrameRectOffset(offset);
  return Normalized(PCApplyOffsets(GetControlBounds(), PCRotateOffsets(offset, FHostControl->GetTabPosition())));
}

TRect TuiPCCustomPainter::GetPageClientRect() {
  TRect offset;
  GetPageClientRectOffset(offset);
  return Normalized(PCApplyOffsets(GetControlBounds(), PCRotateOffsets(offset, FHostControl->GetTabPosition())));
}

// On true the clip region has been pushed and the caller must pair it with EndTabClip. On false
// nothing was pushed, so calling EndTabClip would unbalance the stack.
bool TuiPCCustomPainter::BeginTabClip(const TRect& R, bool TestVisibility) {
  if (IsRectEmptyOrInverted(R)) return false;
  TuiCanvas* canvas = GetCanvas();
  if (TestVisibility && !RectVisible(canvas->GetDeviceContext(), AsRECT(&R))) return false;
  canvas->PushClipRegion();
  if (TestVisibility)
    canvas->ClipToRect(R);
  else
    canvas->SetClipRegion(new TuiRegion(R), rcmCopy);
  return true;
}

void TuiPCCustomPainter::EndTabClip() { GetCanvas()->PopClipRegion(); }

// LastIndex is the index of the last point, not the count. A null Canvas means the painter's own.
// The pen keeps the new colour afterwards.
void TuiPCCustomPainter::DrawPolyline(const TPoint* Points, Integer LastIndex, TCanvas* Canvas, TColor Color) {
  if (Canvas == nullptr) Canvas = GetCanvas()->GetCanvas();
  if (LastIndex < 0) return;
  Canvas->GetPen()->SetColor(Color);
  Canvas->Polyline(Points, LastIndex + 1);
  // GDI leaves out the final pixel of a line; this one-step diagonal paints just that pixel.
  Canvas->MoveTo(Points[LastIndex].X, Points[LastIndex].Y);
  Canvas->LineTo(Points[LastIndex].X + 1, Points[LastIndex].Y + 1);
}

void TuiPCCustomPainter::DrawRotatedPolyline(const TRect& R, const TPoint* Points, TColor Color, Integer Side,
                                             Integer LastIndex) {
  if (LastIndex < 0) return;
  // Works on a copy, so the caller's points stay unturned and can be used for another side.
  std::vector<TPoint> points(Points, Points + LastIndex + 1);
  PCRotatePolyline(points, R, Side);
  DrawPolyline(points.data(), LastIndex, nullptr, Color);
}

Integer TuiPCCustomPainter::GetMaxCaptionHeight() {
  Integer result = 0;
  TuiVisibleTabList* list = FHostControl->GetVisibleTabs();
  TCanvas* canvas = GetCanvas()->GetCanvas();
  for (Integer i = 0; i < list->GetCount(); ++i) {
    // Tabs may differ in font, so each is measured with its own. The sample text has a capital and
    // a descender to cover the full height.
    FHostControl->PrepareTabCanvasFont(list->GetTab(i), canvas);
    result = std::max(result, canvas->TextHeight("Zg"));
  }
  return result;
}

TColor TuiPCCustomPainter::GetHighlightTextColor(Integer TabVisibleIndex, TColor Fallback) {
  // Fallback counts only in native painting, when the theme gives no text colour.
  if (!IsNativePainting()) return clHighlightText;
  COLORREF color;
  HTHEME theme = GetThemeForKind(dtkTab);
  if (theme != nullptr && GetThemeColor(theme, TABP_TABITEM, GetNativeTabState(TabVisibleIndex), TMT_TEXTCOLOR, color) == S_OK)
    return static_cast<TColor>(color);
  return Fallback;
}

TColor TuiPCCustomPainter::GetHotLightColor() { return static_cast<TColor>(GetSysColor(COLOR_HOTLIGHT)); }

// State numbers for the theme's tab item part; selected wins over hot.
Integer TuiPCCustomPainter::GetNativeTabState(Integer TabVisibleIndex) {
  if (IsTabSelected(TabVisibleIndex)) return 3;
  return IsTabHot(TabVisibleIndex) ? 2 : 1;
}

void TuiPCCustomPainter::InvalidateTabArea(Integer TabVisibleIndex) {
  TuiPCTab* tab = GetTab(TabVisibleIndex);
  InvalidateRectOf(tab->RowIndex < FHostControl->GetTopRowCount() ? FHostControl->GetTopTabsArea()
                                                                  : FHostControl->GetBottomTabsArea());
}

// ---------------------------------------------------------------- tab geometry and state

TRect TuiPCCustomPainter::GetTabBounds(const TuiPCTab* Tab) {
  // The row extent is the tab's thickness and length runs along its text, so vertical text swaps
  // the two. At 0, 30 with extent 20 and width 70, the tab is 70 by 20 with horizontal text and 20
  // by 70 with vertical text.
  Integer rowExtent = FHostControl->GetVisibleTabs()->GetRowExtent();
  Integer length = FHostControl->GetRotateTabs() ? FHostControl->GetRotatedTabExtent() : Tab->Width;
  if (IsVerticalText()) return SetRectBounds(Tab->Left, Tab->Top, rowExtent, length);
  return SetRectBounds(Tab->Left, Tab->Top, length, rowExtent);
}

TRect TuiPCCustomPainter::GetTabFullRect(Integer TabVisibleIndex) {
  TuiPCTab* tab = GetTab(TabVisibleIndex);
  // Also stores the extension in the tab, so each call refreshes it. Values are added to every
  // edge, unlike in PCApplyOffsets: -2, -2, 2, 0 turns 10, 5, 60, 25 into 8, 3, 62, 25.
  GetTabExtension(TabVisibleIndex, tab->Extension);
  TRect r = GetTabBounds(tab);
  return TRect{r.Left + tab->Extension.Left, r.Top + tab->Extension.Top, r.Right + tab->Extension.Right,
               r.Bottom + tab->Extension.Bottom};
}

// An empty rectangle means the tab can't be seen: index out of range, hidden, or scrolled out.
// Otherwise it is the full rectangle cut to the area of the tab's row, so painting, clipping and
// hit testing agree.
TRect TuiPCCustomPainter::GetTabVisibleRect(Integer TabVisibleIndex) {
  if (TabVisibleIndex < 0 || TabVisibleIndex >= FHostControl->GetVisibleTabs()->GetCount()) return TRect{};
  TuiPCTab* tab = GetTab(TabVisibleIndex);
  if (!tab->IsVisible) return TRect{};
  if (!FHostControl->GetMultiLine()) {
    Integer first, last;
    GetShownRange(first, last);
    if (TabVisibleIndex < first || TabVisibleIndex > last) return TRect{};
  }
  TRect area = tab->RowIndex < FHostControl->GetTopRowCount() ? FHostControl->GetTopTabsArea()
                                                              : FHostControl->GetBottomTabsArea();
  TRect result;
  RectIntersect(result, GetTabFullRect(TabVisibleIndex), area);
  return result;
}

bool TuiPCCustomPainter::IsTabSelected(Integer TabVisibleIndex) {
  Integer selected = FHostControl->GetSelectedTab();
  // The selection may be missing or lie beyond the visible list; no tab counts as selected then.
  if (selected < 0 || selected >= FHostControl->GetVisibleTabs()->GetCount()) return false;
  return GetTab(TabVisibleIndex)->Index == GetTab(selected)->Index;
}

bool TuiPCCustomPainter::IsTabHot(Integer TabVisibleIndex) {
  // Without the -1 test, asking about no tab would answer true whenever the host reports -1 as its
  // hot tab.
  return TabVisibleIndex != -1 && FHostControl->GetHotTab() == TabVisibleIndex;
}

bool TuiPCCustomPainter::IsTabPressedNow(Integer TabVisibleIndex) {
  return TabVisibleIndex != -1 && FHostControl->GetPressedTab() == TabVisibleIndex;
}

bool TuiPCCustomPainter::IsTabTracked(Integer TabVisibleIndex) {
  return TabVisibleIndex != -1 && FHostControl->GetTrackedTab() == TabVisibleIndex;
}

bool TuiPCCustomPainter::IsTabEnabled(Integer TabVisibleIndex) {
  return FHostControl->GetEnabled() && GetTab(TabVisibleIndex)->Enabled;
}

Integer TuiPCCustomPainter::GetTabVisibleIndexAt(Integer X, Integer Y) {
  Integer first, last;
  GetShownRange(first, last);
  // The lowest visible index wins where rectangles overlap. The rectangle is a quick first test;
  // IsTabHit then decides for the tab's real shape.
  for (Integer i = std::max(first, 0); i <= last; ++i)
    if (RectContainsXY(GetTabVisibleRect(i), X, Y) && IsTabHit(i, X, Y)) return i;
  return -1;
}

Integer TuiPCCustomPainter::GetTabIndexAt(Integer X, Integer Y) {
  Integer i = GetTabVisibleIndexAt(X, Y);
  return i == -1 ? -1 : GetTab(i)->Index;
}

// Both ends are inclusive. With nothing shown the range is -1 to -2, or 0 to -1 in multi-line mode
// without visible tabs, so a loop from max(First, 0) to Last doesn't run.
void TuiPCCustomPainter::GetShownRange(Integer& First, Integer& Last) {
  if (FHostControl->GetMultiLine()) {
    First = 0;
    Last = FHostControl->GetVisibleTabs()->GetCount() - 1;
  } else if (FHostControl->GetFirstShownTab() == -1) {
    First = -1;
    Last = -2;
  } else {
    First = FHostControl->GetFirstShownTab();
    Last = FHostControl->GetLastShownTab();
  }
}

// Gives the lowest and highest visible index per row; First stays -1 for a row without shown tabs.
// If tabs 0 to 4 lie in rows 0, 0, 1, 1, 0, row 0 gets 0 to 4 and row 1 gets 2 to 3, so a range
// can include tabs of other rows.
TuiPCLineIndexBoundsArray TuiPCCustomPainter::GetLineIndexBounds() {
  TuiPCLineIndexBoundsArray result(static_cast<size_t>(std::max(FHostControl->GetRowCount(), 0)));
  Integer first, last;
  GetShownRange(first, last);
  for (Integer i = std::max(first, 0); i <= last; ++i) {
    Integer row = GetTab(i)->RowIndex;
    // A tab whose row lies outside the host's row count is left out rather than written past the
    // array.
    if (row < 0 || row >= static_cast<Integer>(result.size())) continue;
    TuiPCLineIndexBounds& bounds = result[static_cast<size_t>(row)];
    if (bounds.First == -1) {
      bounds.First = bounds.Last = i;
    } else {
      bounds.First = std::min(bounds.First, i);
      bounds.Last = std::max(bounds.Last, i);
    }
  }
  return result;
}

TSize TuiPCCustomPainter::GetImageSize() {
  TuiPCImageList* images = FHostControl->GetImageList();
  return images != nullptr ? images->GetImageSize() : TSize{};
}

bool TuiPCCustomPainter::TabShowsImage(Integer TabVisibleIndex) {
  // The host is asked by tab index, not visible index; a negative image index means no image.
  return AreImagesAvailable() && FHostControl->GetTabImageIndex(GetTab(TabVisibleIndex)->Index) >= 0;
}
