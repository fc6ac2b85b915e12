/*
 * Implements the metrics, navigator buttons and painting shared by the tabs, buttons and flat
 * buttons styles. Small tables indexed by style and pressed state give the margins and distances,
 * and virtual getters expose them so derived painters can replace single values.
 * CalculateTabsAreaInfo reserves room for the navigator and ends by filling ButtonPositions, which
 * hit testing, painting and invalidation then read, so layout has to come before them. Painting
 * works by exclusion: each finished button or tab is taken out of the clip region, so what is
 * drawn later cannot overwrite it. TabContentData carries the image and text rectangles of the tab
 * being painted.
 */
#include "uiPCStandardPainter.h"

#include <algorithm>
#include "platform/rtl/ScopeExit.h"
#include "uiDrawing.h"

namespace {

// Per-style tables, indexed by the standard style (tabs, buttons, flat buttons).
constexpr TRect kImageMargins[2][3] = {{{6, 1, 0, 0}, {6, -1, 0, 1}, {6, -1, 0, 1}},
                                       {{8, 1, 0, 3}, {7, -1, 0, 1}, {7, -1, 0, 1}}};
// The first index is 0 for a normal and 1 for a pressed tab, the second is the style. Values are
// left, top, right, bottom. In the tabs style pressing changes the bottom from -1 to 2; the two
// button styles keep the same margins.
constexpr TRect kTextMargins[2][3] = {{{5, 1, 5, -1}, {6, 0, 4, 1}, {6, 0, 4, 1}},
                                      {{5, 1, 5, 2}, {6, 0, 4, 1}, {6, 0, 4, 1}}};
constexpr TuiPCIntegerPair kAlongMargins[2][3] = {{{2, 2}, {3, 3}, {2, 2}}, {{4, 4}, {3, 3}, {4, 2}}};
// Differs from kAlongMargins in one entry only: a pressed flat button starts at 3 instead of 4.
constexpr TuiPCIntegerPair kCompactMargins[2][3] = {{{2, 2}, {3, 3}, {2, 2}}, {{4, 4}, {3, 3}, {3, 2}}};
// Each pair is the gap along the row, then the gap between rows; flat buttons stand 10 apart in a
// row but only 3 between rows.
constexpr TuiPCIntegerPair kTabsDistances[3] = {{0, 0}, {3, 3}, {10, 3}};
constexpr Integer kMinTabHeight[3] = {18, 20, 20};
constexpr Integer kStyleSpacing[3] = {2, 4, 4};
constexpr bool kMirrors[3] = {true, false, false};
constexpr bool kButtonLook[3] = {false, true, true};

// Clamping keeps an unexpected style value from reading outside the three-entry tables: -1 is
// treated as 0 and 7 as 2.
Integer StyleIndex(Integer Style) { return std::clamp(Style, 0, 2); }

// Arrow directions of the glyphs.
enum { gdUp, gdDown, gdLeft, gdRight };

// The result also indexes the arrow tables in GetFixedGlyphOffset and DrawButtonGlyph, so the enum
// order above and those tables must change together.
Integer GlyphDirection(TuiPCNavigatorButton Button, bool Horizontal) {
  switch (Button) {
    case nbTopLeft: return Horizontal ? gdLeft : gdUp;
    case nbBottomRight: return Horizontal ? gdRight : gdDown;
    default: return gdDown;
  }
}

// The sizes must match what DrawButtonGlyph draws, because centring relies on them. The dialog
// arrow, for example, has corners (0,0), (6,0) and (3,3), which covers 7 by 4 pixels.
TSize GlyphSize(TuiPCNavigatorButton Button, bool Horizontal) {
  switch (Button) {
    case nbGoDialog: return TSize{7, 4};
    case nbClose: return Horizontal ? TSize{8, 7} : TSize{7, 8};
    default: return Horizontal ? TSize{5, 9} : TSize{9, 5};
  }
}

}  // namespace

bool TuiPCStandardPainterClass::MirrorsContentMargins() const { return kMirrors[StyleIndex(GetStandardStyle())]; }
bool TuiPCStandardPainterClass::IsButtonLook() const { return kButtonLook[StyleIndex(GetStandardStyle())]; }
bool TuiPCStandardPainterClass::ShiftsPressedContent() const { return kButtonLook[StyleIndex(GetStandardStyle())]; }

// The function-local static is built on first use and lives until the program ends, so the pointer
// can be kept and compared but must not be deleted.
const TuiPCPainterClass* TuiPCStandardPainter::Class() {
  static const TuiPCStandardPainterClass instance;
  return &instance;
}

// ---------------------------------------------------------------- metrics

Integer TuiPCStandardPainter::GetTabNormalWidth(TuiPCTab* Tab) {
  IuiPCPageControl* pc = GetHostControl();
  // A width set on the control wins outright: neither the caption nor the minimum width is
  // consulted.
  if (pc->GetTabWidth() > 0) return pc->GetTabWidth();
  Integer i = pc->GetVisibleTabs()->VisibleIndexOf(Tab->Index);
  Integer result = GetTabImageAreaWidth(i);
  if (!Tab->Caption.empty()) {
    TCanvas* canvas = GetCanvas()->GetCanvas();
    // TextWidth measures with the font currently on the canvas, so the tab's own font has to be
    // selected first.
    pc->PrepareTabCanvasFont(Tab, canvas);
    result += canvas->TextWidth(Tab->Caption);
  }
  // Without images a caption 40 wide gives 12 + 40 = 52, which stands unless the minimum for this
  // tab is larger.
  return std::max(result, GetMinTabNormalWidth(i));
}

void TuiPCStandardPainter::GetTabImageMargins(Integer TabVisibleIndex, TRect& Margins) {
  Margins = kImageMargins[IsTabPressed(TabVisibleIndex) ? 1 : 0][StyleIndex(StandardStyle())];
}

void TuiPCStandardPainter::GetTabTextMargins(Integer TabVisibleIndex, TRect& Margins) {
  Margins = kTextMargins[IsTabPressed(TabVisibleIndex) ? 1 : 0][StyleIndex(StandardStyle())];
}

void TuiPCStandardPainter::GetTabContentAlongMargins(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) {
  Margins = kAlongMargins[IsTabPressed(TabVisibleIndex) ? 1 : 0][StyleIndex(StandardStyle())];
}

void TuiPCStandardPainter::GetTabContentAlongMarginsCompact(Integer TabVisibleIndex, TuiPCIntegerPair& Margins) {
  Margins = kCompactMargins[IsTabPressed(TabVisibleIndex) ? 1 : 0][StyleIndex(StandardStyle())];
}

void TuiPCStandardPainter::GetTabsDistances(Integer& AlongRow, Integer& BetweenRows) {
  const TuiPCIntegerPair& d = kTabsDistances[StyleIndex(StandardStyle())];
  AlongRow = d.Before;
  BetweenRows = d.After;
}

Integer TuiPCStandardPainter::GetMinTabHeight() { return kMinTabHeight[StyleIndex(StandardStyle())]; }
Integer TuiPCStandardPainter::GetStyleSpacing() { return kStyleSpacing[StyleIndex(StandardStyle())]; }

Integer TuiPCStandardPainter::GetMinTabNormalWidth(Integer TabVisibleIndex) {
  return std::max(GetTabImageAreaWidth(TabVisibleIndex), GetMinTabWidth());
}

// An index of -1 asks without a particular tab and counts as a tab with an image. When tabs are
// rotated, tabs lacking an image still reserve the image space. With images 16 wide and a spacing
// of 2 the result is 16 + 4 + 18 = 38.
Integer TuiPCStandardPainter::GetTabImageAreaWidth(Integer TabVisibleIndex) {
  IuiPCPageControl* pc = GetHostControl();
  if (!AreImagesAvailable() || (TabVisibleIndex != -1 && !TabShowsImage(TabVisibleIndex) && !pc->GetRotateTabs()))
    return 12;
  return GetImageSize().cx + 2 * pc->GetImageSpacing() + 18;
}

// Takes the taller of image and caption: an image 16 high with no spacing needs 22, a caption 13
// high needs 21, so the result is 22.
Integer TuiPCStandardPainter::GetContentTabHeight() {
  Integer images = AreImagesAvailable() ? GetImageSize().cy + 2 * GetHostControl()->GetImageSpacing() + 6 : 0;
  return std::max(images, GetMaxCaptionHeight() + 8);
}

Integer TuiPCStandardPainter::GetTabHeight() {
  Integer r = std::max(GetContentTabHeight(), GetMinTabHeight());
  Integer h = GetImageSize().cy;
  // For rotated tabs the height is made to differ from the image height by an even number, so the
  // image can be centred exactly: 25 with an image of 16 becomes 26, leaving 5 on each side.
  if (GetHostControl()->GetRotateTabs() && h > 0 && (r - h) % 2 != 0) ++r;
  // The control's own height comes last and only raises the result; a larger value is used as it
  // is, without the parity step.
  return std::max<Integer>(r, GetHostControl()->GetTabHeight());
}

// The tab index is not kept, so the rectangles belong to whichever tab was laid out last. PaintTab
// reads them right after drawing that tab's content.
void TuiPCStandardPainter::SetTabImageAndTextRects(Integer, const TRect& ImageRect, const TRect& TextRect) {
  TabContentData.ImageRect = ImageRect;
  TabContentData.TextRect = TextRect;
}

// ---------------------------------------------------------------- navigator

bool TuiPCStandardPainter::IsNavigatorAtStart() {
  Integer p = GetHostControl()->GetNavigatorPosition();
  // The navigator position names a corner, so which values count as the start depends on the
  // direction of the rows: 0 and 1 for horizontal rows, 0 and 2 for vertical ones.
  return IsHorizontalPosition() ? (p == 0 || p == 1) : (p == 0 || p == 2);
}

// The two orders keep the close button at the outer end of the row and the dialog button next to
// the tabs, whichever end the navigator occupies. Buttons not in the set are skipped and leave no
// gap.
void TuiPCStandardPainter::GetButtons(TuiPCNavigatorButtons Buttons, TuiPCNavigatorButtonA& Result) {
  static constexpr TuiPCNavigatorButton atStart[4] = {nbClose, nbTopLeft, nbBottomRight, nbGoDialog};
  static constexpr TuiPCNavigatorButton atEnd[4] = {nbGoDialog, nbTopLeft, nbBottomRight, nbClose};
  const TuiPCNavigatorButton* order = IsNavigatorAtStart() ? atStart : atEnd;
  Result.clear();
  for (Integer i = 0; i < 4; ++i)
    if (Buttons.Contains(order[i])) Result.push_back(order[i]);
}

Integer TuiPCStandardPainter::GetButtonLength(TuiPCNavigatorButton Button) {
  if (Button == nbGoDialog) return IsHorizontalPosition() ? 12 : 13;
  return 20;
}

namespace {
// Adds a distance only between neighbours, not after the last button: lengths 12, 20 and 20 with
// distances of 1 give 54, and an empty list gives 0. It calls the virtual getters, so derived
// painters' sizes apply.
Integer TotalButtonsLength(TuiPCStandardPainter* Painter, const TuiPCNavigatorButtonA& Buttons) {
  Integer result = 0;
  for (size_t i = 0; i < Buttons.size(); ++i) {
    result += Painter->GetButtonLength(Buttons[i]);
    if (i + 1 < Buttons.size()) result += Painter->GetButtonsDistance(Buttons[i], Buttons[i + 1]);
  }
  return result;
}
}  // namespace

Integer TuiPCStandardPainter::GetButtonsRegionWidth(TuiPCNavigatorButtons Buttons) {
  TuiPCNavigatorButtonA list;
  GetButtons(Buttons, list);
  // With no buttons the row offset and the spacing are dropped too, so the tabs get the whole
  // length.
  if (list.empty()) return 0;
  return TotalButtonsLength(this, list) + GetButtonsRegionRowOffset() + GetButtonsRegionToTabsSpacing();
}

// The region lies on the tab side of the control, at the start or end of the row. At the far end
// the offset is taken from the control's size: width 300, buttons 60 long and a row offset of 2
// put Left at 238.
void TuiPCStandardPainter::CalculateButtonsRegion(TuiPCNavigatorButtons Buttons) {
  IuiPCPageControl* pc = GetHostControl();
  TuiPCNavigatorButtonA list;
  GetButtons(Buttons, list);
  Integer t = GetButtonThickness(), l = TotalButtonsLength(this, list);
  Integer rowOffset = GetButtonsRegionRowOffset(), edgeOffset = GetButtonsRegionEdgeOffset();
  Integer p = pc->GetNavigatorPosition();
  if (IsHorizontalPosition()) {
    Integer left = p == 0 || p == 1 ? rowOffset : pc->GetWidth() - l - rowOffset;
    Integer top = pc->GetTabPosition() == tpTop ? edgeOffset : pc->GetHeight() - t - edgeOffset;
    ButtonsRegion = SetRectBounds(left, top, l, t);
  } else {
    Integer left = pc->GetTabPosition() == tpLeft ? edgeOffset : pc->GetWidth() - t - edgeOffset;
    Integer top = p == 0 || p == 2 ? rowOffset : pc->GetHeight() - l - rowOffset;
    ButtonsRegion = SetRectBounds(left, top, t, l);
  }
}

void TuiPCStandardPainter::CalculateButtonsPositions(TuiPCNavigatorButtons Buttons) {
  // Cleared before the early return, so with no buttons hit tests and painting find nothing left
  // over from an earlier layout.
  ButtonPositions.clear();
  if (Buttons.Empty()) return;
  CalculateButtonsRegion(Buttons);
  TuiPCNavigatorButtonA list;
  GetButtons(Buttons, list);
  bool horizontal = IsHorizontalPosition();
  Integer along = horizontal ? ButtonsRegion.Left : ButtonsRegion.Top;
  for (size_t i = 0; i < list.size(); ++i) {
    Integer length = GetButtonLength(list[i]);
    TRect bounds = horizontal ? SetRectBounds(along, ButtonsRegion.Top, length, GetButtonThickness())
                              : SetRectBounds(ButtonsRegion.Left, along, GetButtonThickness(), length);
    ButtonPositions.push_back({list[i], bounds});
    // Advances by the same lengths and distances that TotalButtonsLength added up, so the last
    // button ends exactly at the end of ButtonsRegion.
    along += length;
    if (i + 1 < list.size()) along += GetButtonsDistance(list[i], list[i + 1]);
  }
}

// Button is written only on a hit; on a miss the caller's value is left untouched.
bool TuiPCStandardPainter::GetButtonAt(Integer X, Integer Y, TuiPCNavigatorButton& Button) {
  for (const TuiPCNavigatorButtonPosition& p : ButtonPositions)
    if (RectContainsXY(p.Bounds, X, Y)) {
      Button = p.Button;
      return true;
    }
  return false;
}

TRect TuiPCStandardPainter::GetGoDialogButtonBounds() {
  for (const TuiPCNavigatorButtonPosition& p : ButtonPositions)
    if (p.Button == nbGoDialog) return p.Bounds;
  // Callers get an all-zero rectangle when the dialog button is not laid out.
  return TRect{};
}

TPoint TuiPCStandardPainter::GetGoDialogMenuPosition(const TSize& MenuSize, const TPoint& Default) {
  auto it = std::find_if(ButtonPositions.begin(), ButtonPositions.end(),
                         [](const TuiPCNavigatorButtonPosition& p) { return p.Button == nbGoDialog; });
  // Default is returned unchanged when there is no dialog button to attach the menu to.
  if (it == ButtonPositions.end()) return Default;
  // Each entry picks where the menu goes: 0 and 1 align it with the button's left edge, 2 and 3
  // with its right; even values place it below the button, odd ones above. For entry 3, a button
  // with Right 100 and Top 200 and a menu of 80 by 50 give (20, 150).
  static constexpr Integer corners[4][4] = {{0, 0, 2, 2}, {1, 1, 3, 3}, {0, 1, 0, 1}, {2, 3, 2, 3}};
  IuiPCPageControl* pc = GetHostControl();
  Integer c = corners[pc->GetTabPosition() & 3][pc->GetNavigatorPosition() & 3];
  const TRect& b = it->Bounds;
  return TPoint{c == 0 || c == 1 ? b.Left : b.Right - MenuSize.cx, c == 0 || c == 2 ? b.Bottom : b.Top - MenuSize.cy};
}

TColor TuiPCStandardPainter::GetButtonGlyphColor(Integer State) {
  return State == nbsHot ? GetHotLightColor() : clBtnText;
}

// Fills all fields even when it returns false, so a caller may ignore the result and test
// Colors.Enabled. A disabled control disables every button, whatever its own state.
bool TuiPCStandardPainter::GetButtonGlyphColors(TuiPCNavigatorButton Button, TuiPCNavButtonGlyphColors& Colors) {
  Integer state = GetHostControl()->GetButtonState(Button);
  Colors.Color = Colors.BorderColor = GetButtonGlyphColor(state);
  Colors.Enabled = GetHostControl()->GetEnabled() && state != nbsDisabled;
  Colors.AltCross = false;
  return Colors.Enabled;
}

Integer TuiPCStandardPainter::GetButtonGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) {
  Integer state = GetHostControl()->GetButtonState(Button);
  bool horizontal = IsHorizontalPosition();
  TSize box{GetButtonLength(Button), GetButtonThickness()};
  // Length runs along the row, so for vertical rows it becomes the height of the box.
  if (!horizontal) std::swap(box.cx, box.cy);
  TSize glyph = GlyphSize(Button, horizontal);
  // Integer division rounds down: the dialog glyph, 7 wide in a button 12 long, starts at 2 and
  // leaves 3 on its right.
  Offset = TPoint{(box.cx - glyph.cx) / 2, (box.cy - glyph.cy) / 2};
  if (Button == nbGoDialog) ++Offset.Y;
  if (state == nbsPressed) {
    // The dialog arrow moves only down when pressed, while the other glyphs move diagonally.
    if (Button != nbGoDialog) ++Offset.X;
    ++Offset.Y;
  }
  return state;
}

// Uses set positions instead of centring, so the result does not follow changed button sizes.
// Unlike GetButtonGlyphOffset, a pressed button shifts on both axes here, the dialog button
// included.
Integer TuiPCStandardPainter::GetFixedGlyphOffset(TuiPCNavigatorButton Button, TPoint& Offset) {
  Integer state = GetHostControl()->GetButtonState(Button);
  bool horizontal = IsHorizontalPosition();
  if (Button == nbGoDialog) {
    Offset = horizontal ? TPoint{2, 8} : TPoint{6, 4};
  } else if (Button == nbClose) {
    Offset = TPoint{5, 5};
  } else {
    static constexpr TPoint arrows[4] = {{5, 7}, {5, 7}, {6, 5}, {8, 5}};
    Offset = arrows[GlyphDirection(Button, horizontal)];
  }
  if (state == nbsPressed) {
    ++Offset.X;
    ++Offset.Y;
  }
  return state;
}

// Draws lit edges on the left and top and dark ones on the right and bottom; Pressed exchanges
// them so the frame looks sunken. Thick adds a second ring one pixel further in. The count passed
// to DrawPolyline is the number of segments, one less than the points.
void TuiPCStandardPainter::Draw3DFrame(TCanvas* Canvas, const TRect& R, bool Pressed, bool Thick) {
  Integer L = R.Left, T = R.Top, Rr = R.Right, B = R.Bottom;
  if (Thick) {
    TColor c[4] = {cl3DLight, clBtnHighlight, cl3DDkShadow, clBtnShadow};
    if (Pressed) {
      c[0] = clBtnShadow;
      c[1] = cl3DDkShadow;
      c[2] = clBtnHighlight;
      c[3] = cl3DLight;
    }
    // The lit lines stop one pixel short because the bottom-left and top-right corners belong to
    // the dark lines.
    const TPoint p1[3] = {{L, B - 2}, {L, T}, {Rr - 2, T}};
    const TPoint p2[3] = {{L + 1, B - 3}, {L + 1, T + 1}, {Rr - 3, T + 1}};
    const TPoint p3[3] = {{L, B - 1}, {Rr - 1, B - 1}, {Rr - 1, T}};
    const TPoint p4[3] = {{L + 1, B - 2}, {Rr - 2, B - 2}, {Rr - 2, T + 1}};
    DrawPolyline(p1, 2, Canvas, c[0]);
    DrawPolyline(p2, 2, Canvas, c[1]);
    DrawPolyline(p3, 2, Canvas, c[2]);
    DrawPolyline(p4, 2, Canvas, c[3]);
  } else {
    TColor first = Pressed ? cl3DDkShadow : cl3DLight, second = Pressed ? cl3DLight : cl3DDkShadow;
    const TPoint p1[3] = {{L, B - 2}, {L, T}, {Rr - 2, T}};
    const TPoint p2[3] = {{L, B - 1}, {Rr - 1, B - 1}, {Rr - 1, T}};
    DrawPolyline(p1, 2, Canvas, first);
    DrawPolyline(p2, 2, Canvas, second);
  }
}

// Origin is the top left of the glyph, not of the button. The close cross uses only the pen;
// arrows are filled with Brush and outlined with Pen.
void TuiPCStandardPainter::DrawButtonGlyph(TCanvas* Canvas, TuiPCNavigatorButton Button, const TPoint& Origin,
                                           TColor Brush, TColor Pen, bool AltCross) {
  bool horizontal = IsHorizontalPosition();
  if (Button == nbClose) {
    // Each diagonal is made of parallel one-pixel lines, three here and two in the alternative
    // crosses, which gives the stroke its thickness.
    static constexpr TPoint cross[6][2] = {{{1, 0}, {8, 7}}, {{0, 0}, {8, 8}}, {{0, 1}, {7, 8}},
                                           {{0, 7}, {7, 0}}, {{0, 8}, {8, 0}}, {{1, 8}, {8, 1}}};
    static constexpr TPoint altVertical[4][2] = {{{0, 0}, {6, 6}}, {{0, 1}, {6, 7}}, {{0, 6}, {6, 0}}, {{0, 7}, {6, 1}}};
    static constexpr TPoint altHorizontal[4][2] = {{{1, 0}, {7, 6}}, {{0, 0}, {6, 6}}, {{0, 6}, {6, 0}}, {{1, 6}, {7, 0}}};
    const TPoint(*segments)[2] = AltCross ? (horizontal ? altHorizontal : altVertical) : cross;
    Integer count = AltCross ? 4 : 6;
    for (Integer i = 0; i < count; ++i) {
      const TPoint p[2] = {{Origin.X + segments[i][0].X, Origin.Y + segments[i][0].Y},
                           {Origin.X + segments[i][1].X, Origin.Y + segments[i][1].Y}};
      DrawPolyline(p, 1, Canvas, Pen);
    }
    return;
  }
  // Unit corners for up, down, left and right, scaled by the size below. Left at size 4 becomes
  // (4,0), (4,8) and (0,4), the 5 by 9 box that GlyphSize reports.
  static constexpr TPoint coefficients[4][3] = {
      {{0, 1}, {1, 0}, {2, 1}}, {{0, 0}, {2, 0}, {1, 1}}, {{1, 0}, {1, 2}, {0, 1}}, {{0, 0}, {0, 2}, {1, 1}}};
  Integer size = Button == nbGoDialog ? 3 : 4;
  const TPoint* c = coefficients[GlyphDirection(Button, horizontal)];
  TPoint p[3];
  for (Integer i = 0; i < 3; ++i) p[i] = TPoint{Origin.X + c[i].X * size, Origin.Y + c[i].Y * size};
  Canvas->GetBrush()->SetStyle(bsSolid);
  Canvas->GetBrush()->SetColor(Brush);
  Canvas->GetPen()->SetColor(Pen);
  Canvas->Polygon(p, 3);
}

// ---------------------------------------------------------------- tabs area

void TuiPCStandardPainter::CalculateTabsAreaInfo(TuiPCNavigatorButtons Buttons, TTabsAreaInfo& Info) {
  IuiPCPageControl* pc = GetHostControl();
  Integer w = GetButtonsRegionWidth(Buttons);
  TRect f{};
  // Without a control frame the offsets stay zero, and the steps below then change nothing on
  // their account.
  if (pc->GetControlFrame()) GetTabsAreaFrameOffsets(f);
  TRect containerOffsets;
  GetTabsContainerOffsets(containerOffsets);
  Info = TTabsAreaInfo{};
  Info.Bounds = PCApplyOffsets(GetControlBounds(), containerOffsets);
  TuiPCTabPosition position = pc->GetTabPosition();
  TRect rotated = PCRotateOffsets(f, position);
  if (pc->GetNavigatorVisible()) {
    // Only the offset across the row is applied here. Along the row the navigator's end is
    // shortened by w, which already contains its own row offset, and the other end by the frame;
    // applying the full frame would count it twice.
    Info.Bounds = PCApplyOffsets(Info.Bounds, PCRotateOffsets(TRect{0, f.Top, 0, 0}, position));
    bool atStart = IsNavigatorAtStart();
    if (IsHorizontalPosition()) {
      if (atStart) {
        Info.Bounds.Left += w;
        Info.Bounds.Right -= rotated.Right;
      } else {
        Info.Bounds.Right -= w;
        Info.Bounds.Left += rotated.Left;
      }
    } else if (atStart) {
      Info.Bounds.Top += w;
      Info.Bounds.Bottom -= rotated.Bottom;
    } else {
      Info.Bounds.Bottom -= w;
      Info.Bounds.Top += rotated.Top;
    }
  } else {
    Info.Bounds = PCApplyOffsets(Info.Bounds, rotated);
  }
  Info.Length = IsHorizontalPosition() ? RectWidth(Info.Bounds) : RectHeight(Info.Bounds);
  Info.ClipBounds = Info.Bounds;
  Integer along, between;
  GetTabsDistances(along, between);
  Info.RowSpacing = between;
  // Done on every layout, so the button rectangles always match the space just reserved for them.
  CalculateButtonsPositions(Buttons);
}

// ---------------------------------------------------------------- painting

void TuiPCStandardPainter::Paint() {
  TuiPCCustomPainter::Paint();
  IuiPCPageControl* pc = GetHostControl();
  if (IsNativePainting() && pc->GetParentBackground() && pc->GetControl() != nullptr)
    PaintParentOnCanvas(pc->GetControl(), GetCanvas(), GetControlBounds(), false);
  else
    GetCanvas()->FillRectColor(GetControlBounds(), GetTabsAreaColor());
}

void TuiPCStandardPainter::PaintButtons() {
  if (!GetHostControl()->GetNavigatorVisible()) return;
  for (const TuiPCNavigatorButtonPosition& p : ButtonPositions) {
    // A button for which no clip could be set up is skipped and also stays in the clip region,
    // since it has drawn nothing to protect.
    if (!BeginTabClip(p.Bounds, true)) continue;
    DrawNavButton(p.Button, p.Bounds);
    EndTabClip();
    GetCanvas()->ClipOutRect(p.Bounds);
  }
}

void TuiPCStandardPainter::PaintTabs() {
  Integer first, last;
  GetShownRange(first, last);
  // The clamp keeps a negative first index away from GetTab; if last is negative the loop does not
  // run at all.
  for (Integer i = std::max(first, 0); i <= last; ++i) PaintTab(i);
}

void TuiPCStandardPainter::PaintPageFrame() {
  TRect r = GetPageFrameRect();
  Integer minSize = GetMinPageFrameSize();
  // Grows to the right and down only, so a very small page still has room for the frame and Left
  // and Top keep their place.
  r.Right = std::max(r.Right, r.Left + minSize);
  r.Bottom = std::max(r.Bottom, r.Top + minSize);
  DrawPageFrameRect(r);
}

// Two nested rings give a raised edge; a derived painter can override this to change the look and
// keep the size check in PaintPageFrame.
void TuiPCStandardPainter::DrawPageFrameRect(const TRect& R) {
  TuiCanvas* canvas = GetCanvas();
  canvas->DrawBorderSides(R, clBtnHighlight, cl3DDkShadow);
  canvas->DrawBorderSides(RectInflate(R, -1, -1), cl3DLight, clBtnShadow);
}

// The clip region is used twice: first to confine the drawing, then, after the pop, to remove the
// finished tab from the outer clip. Subtracting before the pop would be lost with the restored
// clip.
void TuiPCStandardPainter::PaintTab(Integer TabVisibleIndex) {
  TuiCanvas* canvas = GetCanvas();
  TuiPCTab* tab = GetTab(TabVisibleIndex);
  std::unique_ptr<TuiRegion> region = GetTabClipRegion(TabVisibleIndex);
  TuiRegionCombineMode operation = GetTabClipRegionOperation(TabVisibleIndex);
  canvas->PushClipRegion();
  canvas->SetClipRegion(region.get(), operation, false);
  bool customDrawn = false;
  if (GetHostControl()->HasCustomDrawTabs()) {
    // The host may clear this flag to say that it has drawn the tab itself; the standard drawing
    // is then skipped.
    bool defaultDraw = true;
    GetHostControl()->DoDrawTab(tab, defaultDraw);
    customDrawn = !defaultDraw;
  }
  if (!customDrawn) {
    // The native bitmap is needed only while this tab is drawn. The guard is declared before the
    // allocation, so the bitmap is released even if a drawing step throws.
    TScopeExit dropBitmap([tab] { tab->NativeBitmap.reset(); });
    tab->NativeBitmap = std::make_unique<TuiBitmap32>(0, 0);
    if (IsNativePainting()) DrawNativeTab(tab, TabVisibleIndex);
    DrawTabImageAndText(tab, TabVisibleIndex);
    // Runs after the content, so whatever it paints inside the clip lands on top of the image and
    // text.
    DrawTabFrameAndBackground(tab, TabVisibleIndex);
  }
  canvas->PopClipRegion();
  // An opaque or custom-drawn tab is excluded with its whole region. For a transparent one only
  // the image and text are excluded, so what is painted later can still fill the rest.
  if (customDrawn || !IsTabBackgroundTransparent(TabVisibleIndex)) {
    NotifyTabPainted(TabVisibleIndex);
    canvas->SetClipRegion(region.get(), rcmSubtract, false);
  } else {
    canvas->ClipOutRect(TabContentData.ImageRect);
    canvas->ClipOutRect(TabContentData.TextRect);
  }
}

// Nothing is drawn unless the tab is enabled and selected and the control has the focus. The
// rectangle is inset by one pixel and takes its pen colour from the current font.
void TuiPCStandardPainter::DrawTabFocusRect(Integer TabVisibleIndex, const TRect& R) {
  if (!IsTabEnabled(TabVisibleIndex) || !IsTabSelected(TabVisibleIndex) || !GetHostControl()->GetFocused()) return;
  if (!BeginTabClip(GetTabVisibleRect(TabVisibleIndex), false)) return;
  TuiCanvas* canvas = GetCanvas();
  canvas->GetPen()->SetColor(canvas->GetFont()->GetColor());
  canvas->DrawFocusRectBW(RectInflate(R, -1, -1));
  EndTabClip();
}

void TuiPCStandardPainter::DrawNavButton(TuiPCNavigatorButton Button, const TRect& R) {
  Integer state = GetHostControl()->GetButtonState(Button);
  TRect inner = R;
  // The frame method shrinks inner by its own thickness, so the fill that follows does not cover
  // the frame. The glyph is still placed from R, the full button.
  DrawNavButtonFrame(inner, state);
  FillButtonBackground(inner, state);
  TPoint offset;
  GetButtonGlyphOffset(Button, offset);
  TPoint origin{R.Left + offset.X, R.Top + offset.Y};
  TuiPCNavButtonGlyphColors colors;
  GetButtonGlyphColors(Button, colors);
  TCanvas* canvas = GetCanvas()->GetCanvas();
  if (colors.Enabled) {
    DrawButtonGlyph(canvas, Button, origin, colors.Color, colors.BorderColor, colors.AltCross);
  } else {
    // A disabled glyph is drawn twice: a highlight copy one pixel down and to the right, then the
    // shadow copy over it, which gives the engraved look. The order matters because the copies
    // overlap.
    DrawButtonGlyph(canvas, Button, TPoint{origin.X + 1, origin.Y + 1}, clBtnHighlight, clBtnHighlight, colors.AltCross);
    DrawButtonGlyph(canvas, Button, origin, clBtnShadow, clBtnShadow, colors.AltCross);
  }
  canvas->GetBrush()->SetStyle(bsSolid);
}

void TuiPCStandardPainter::FillButtonBackground(const TRect& R, Integer State) {
  GetCanvas()->FillRectColor(R, GetButtonColor(State));
}

// The inset of 2 equals the thickness of the thick frame. An override that draws another frame has
// to adjust R to match, or the background will cover it or leave a gap.
void TuiPCStandardPainter::DrawNavButtonFrame(TRect& R, Integer State) {
  Draw3DFrame(GetCanvas()->GetCanvas(), R, State == nbsPressed, true);
  R = RectInflate(R, -2, -2);
}

// ---------------------------------------------------------------- invalidation

void TuiPCStandardPainter::InvalidateButton(TuiPCNavigatorButton Button) {
  for (const TuiPCNavigatorButtonPosition& p : ButtonPositions)
    if (p.Button == Button) InvalidateRectOf(p.Bounds);
}

void TuiPCStandardPainter::InvalidateButtonsRegion() {
  if (GetHostControl()->GetNavigatorVisible()) InvalidateRectOf(ButtonsRegion);
}

void TuiPCStandardPainter::RepaintTab(Integer TabVisibleIndex, Integer) {
  // Vertical text is cached in a bitmap, so it is dropped before the tab is invalidated; otherwise
  // the next paint could show the old text.
  if (IsVerticalText()) GetTab(TabVisibleIndex)->TextBitmap.reset();
  InvalidateTab(TabVisibleIndex);
}

// For tabs at the top or left, rows counted as top rows are on the normal side, so any difference
// from the total means some lie opposite. For bottom and right tabs a single top row is enough:
// with 3 rows, 1 of them a top row, both cases give true.
bool TuiPCStandardPainter::HasOppositeRows() {
  IuiPCPageControl* pc = GetHostControl();
  TuiPCTabPosition p = pc->GetTabPosition();
  if (p == tpTop || p == tpLeft) return pc->GetTopRowCount() != pc->GetRowCount();
  return pc->GetTopRowCount() > 0;
}

// Returns -1 when the next tab is outside the shown range, does not exist or starts another row.
// The bounds are tested first, because GetTab needs a valid index.
Integer TuiPCStandardPainter::NextTabInRow(Integer TabVisibleIndex) {
  Integer first, last;
  GetShownRange(first, last);
  Integer next = TabVisibleIndex + 1;
  if (next > last || next >= GetHostControl()->GetVisibleTabs()->GetCount()) return -1;
  return GetTab(next)->RowIndex == GetTab(TabVisibleIndex)->RowIndex ? next : -1;
}
