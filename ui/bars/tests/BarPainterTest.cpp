/*
 * Checks how the bar painters measure and draw, against fixed numbers, system metrics and pixels.
 * One table runs the same metric calls through six painters, with XP values that ReadXPThemeSizes
 * takes from the visual style beforehand. The drawing tests paint on a TPaintSurface filled with
 * kSurfaceFill, which tells untouched pixels from painted ones, while TFakeToolbar supplies
 * docking, border and caption state without a real bar. Some drawing methods cut their area out of
 * the clip region, and this affects whatever is drawn on the same surface afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "gxBarFlatPainter.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "gxBarPainter.h"
#include "gxBarStandardPainters.h"
#include "gxBarToolkit.h"
#include "gxBarXPPainter.h"
#include "Application.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "gxThemes.h"

using namespace bars_test;

namespace {


// A one-colour picture.
std::unique_ptr<TBitmap> OneColourPicture(TColor Color) {
  // Only 4 by 4, so a test that samples a pixel further out can tell whether the picture covers
  // its whole target. ColorToRGB resolves system colours first, since CreateSolidBrush takes a
  // plain RGB value. The caller owns the picture; the brush is needed for the fill alone.
  auto b = std::make_unique<TBitmap>(4, 4, pf24bit);
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color));
  RECT r{0, 0, 4, 4};
  FillRect(b->GetCanvas()->GetHandle(), &r, brush);
  DeleteObject(brush);
  return b;
}

Integer SmallCaptionHeight() {
  NONCLIENTMETRICSA m{};
  // The size has to be set before the call, because Windows uses it to tell which layout of the
  // structure it is to fill.
  m.cbSize = sizeof m;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  return m.iSmCaptionHeight;
}

// The part sizes the XP look measures, read here from the visual style.
struct XPThemeSizes {
  // Stays false when there is no toolbar theme; the sizes are then 0 and must not be compared with
  // anything.
  bool Read = false;
  Integer Gripper = 0, Separator = 0, VerticalSeparator = 0, CloseButton = 0, ComboButton = 0, ButtonPadding = 0,
          ProgressBar = 0;
  TRect EditMargins;
};

// Asks the theme functions instead of fixing numbers, because part sizes differ from one visual
// style to the next. Without a toolbar theme it returns before taking the screen's device context,
// so that path has nothing to release.
XPThemeSizes ReadXPThemeSizes() {
  XPThemeSizes r;
  HTHEME toolbar = GetThemeForKind(dtkToolBar);
  if (toolbar == nullptr) return r;
  HDC dc = GetDC(nullptr);
  const TRect box{0, 0, 100, 100};
  auto size = [&](TgxThemeKind kind, Integer part) {
    TSize s{0, 0};
    GetThemePartSize(GetThemeForKind(kind), dc, part, 1, box, 1, s);
    return s;
  };
  auto content = [&](TgxThemeKind kind, Integer part) {
    TRect c = box;
    GetThemeBackgroundContentRect(GetThemeForKind(kind), dc, part, 1, box, c);
    return c;
  };
  r.Gripper = size(dtkRebar, 1).cx;
  r.Separator = size(dtkToolBar, 5).cx;
  r.VerticalSeparator = size(dtkToolBar, 6).cy;
  r.CloseButton = size(dtkWindow, 19).cx;
  r.ComboButton = size(dtkComboBox, 1).cx;
  // The content is measured inside a box 100 high, so what is missing from 100 is the space above
  // and below it together: a content height of 94 gives 6.
  r.ButtonPadding = 100 - content(dtkToolBar, 3).Height();
  const TRect edit = content(dtkEdit, 1);
  // Turns positions into distances from the box edges, so the TRect holds four widths and not a
  // rectangle. A content of {3, 3, 97, 97} becomes 3 on each side.
  r.EditMargins = TRect{edit.Left, edit.Top, 100 - edit.Right, 100 - edit.Bottom};
  r.ProgressBar = size(dtkProgress, 3).cy + (100 - content(dtkProgress, 1).Width());
  ReleaseDC(nullptr, dc);
  r.Read = true;
  return r;
}

}  // namespace

// Each manager holds a painter object of its own, even when both have the same style, so a style
// change on one leaves the other's painter as it was. The parent checks fix where a look without
// an override gets its answer: TgxBarOffice11Painter falls back to the flat painter, while
// TgxBarXPPainter falls back straight to the base.
TEST(BarPainter, EveryManagerOwnsAPainterOfItsStyle) {
  TForm* form = NewForm<TForm>(nullptr);
  TForm* form2 = NewForm<TForm>(nullptr);
  auto* a = new TgxBarManager(form);
  auto* b = new TgxBarManager(form2);
  ASSERT_NE(a->DefaultPainter(), nullptr);
  EXPECT_NE(a->DefaultPainter(), b->DefaultPainter());
  EXPECT_EQ(PainterClassOf(a->DefaultPainter()), PainterClassOf(b->DefaultPainter()));
  a->SetStyle(bmsFlat);
  EXPECT_EQ(PainterClassOf(a->DefaultPainter()), TgxBarFlatPainter::StaticClass());
  EXPECT_EQ(PainterClassOf(b->DefaultPainter()), b->GetPainterClass());
  // The family's tree.
  EXPECT_EQ(TgxBarFlatPainter::StaticClass()->ClassParent(), TgxBarPainter::StaticClass());
  EXPECT_EQ(TgxBarXPPainter::StaticClass()->ClassParent(), TgxBarPainter::StaticClass());
  EXPECT_EQ(TgxBarOffice11Painter::StaticClass()->ClassParent(), TgxBarFlatPainter::StaticClass());
  EXPECT_EQ(TgxBarEnhancedPainter::StaticClass()->ClassParent(), TgxBarStandardPainter::StaticClass());
  FreeObject(form);
  FreeObject(form2);
}

// Each row is one metric with the value expected from six painters, and some rows build on others.
// The edit height for text 13 is the text plus border and inner margins: 13 + 2 + 2 + 2 + 3 = 22
// in the base. Inner margins of 1 and 1 make it 19 in the standard look, and a border of 1 makes
// it 20 in the flat look. A change to one metric can therefore call for changes in several rows.
TEST(BarPainter, Metrics) {
  TgxBarPainter base;
  TFakeToolbar bar;
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  TPaintSurface surface(10, 10, kSurfaceFill, pf32bit);
  // The caption height depends on the user's settings, so it is read at run time and not fixed in
  // the table.
  const Integer captionHeight = SmallCaptionHeight();
  const Integer textHeight = surface.Canvas.MeasureTextHeight("Wg") + 6;
  // The XP look's sizes are the visual style's own part sizes.
  const XPThemeSizes xp = ReadXPThemeSizes();
  ASSERT_TRUE(xp.Read) << "the XP column needs visual styles";
  // The B, S, E, F, O and X columns: a missing S repeats B, a missing E
  // repeats S, a missing F repeats B, a missing O repeats F and a missing X
  // repeats B.
  constexpr Integer same = INT_MIN;
  // The lambdas catch the bar, the manager and the surface by reference, so these must be declared
  // before the table and outlive the loop.
  const struct {
    const char* Name;
    std::function<Integer(TgxBarPainter&)> Value;
    Integer B, S = same, E = same, F = same, O = same, X = same;
  } rows[] = {
      {"GetDockedBarMargins.Left", [&](TgxBarPainter& p) { return p.GetDockedBarMargins(&bar).Left; }, 2},
      {"GetDockedBarMargins.Bottom", [&](TgxBarPainter& p) { return p.GetDockedBarMargins(&bar).Bottom; }, 2},
      {"GetFingerIndent", [](TgxBarPainter& p) { return p.GetFingerIndent(); }, 0, 2, 1, 1, 3, 0},
      {"GetFingerWidth", [](TgxBarPainter& p) { return p.GetFingerWidth(); }, 3, same, same, same, same, xp.Gripper},
      {"GetFingerSize", [](TgxBarPainter& p) { return p.GetFingerSize(); }, 0, 9, 6, 6, 8, xp.Gripper + 2},
      {"GetFloatingFrameWidth", [](TgxBarPainter& p) { return p.GetFloatingFrameWidth(); },
       GetSystemMetrics(SM_CXFRAME), same, same, same, 3},
      {"GetFloatingFrameHeight", [](TgxBarPainter& p) { return p.GetFloatingFrameHeight(); },
       GetSystemMetrics(SM_CYFRAME), same, same, same, 3},
      {"GetFloatingExtra", [](TgxBarPainter& p) { return p.GetFloatingExtra(); }, 0, same, same, same, 2},
      {"GetCaptionSideIndent", [](TgxBarPainter& p) { return p.GetCaptionSideIndent(); }, 0, 4},
      {"GetCaptionBottomGap", [](TgxBarPainter& p) { return p.GetCaptionBottomGap(); }, 0, 2},
      {"GetFloatingBottomGap", [](TgxBarPainter& p) { return p.GetFloatingBottomGap(); }, 0, 1},
      {"GetDockedBorderWidth", [](TgxBarPainter& p) { return p.GetDockedBorderWidth(); }, 1, same, same, same, same, 0},
      {"GetStatusBarTopGap", [](TgxBarPainter& p) { return p.GetStatusBarTopGap(); }, 2},
      {"GetSeparatorSize", [](TgxBarPainter& p) { return p.GetSeparatorSize(); }, 6, same, same, 5, same,
       xp.Separator},
      {"GetSeparatorGap", [](TgxBarPainter& p) { return p.GetSeparatorGap(); }, 2, same, same, 2, same,
       (xp.Separator - 1) / 2},
      {"GetDockedBarExtra", [](TgxBarPainter& p) { return p.GetDockedBarExtra(); }, 0, 2, same, 1},
      {"GetMinFloatingWidth", [](TgxBarPainter& p) { return p.GetMinFloatingWidth(); }, 11},
      {"GetCloseButtonSize", [](TgxBarPainter& p) { return p.GetCloseButtonSize().cx; }, captionHeight, same, same,
       same, same, xp.CloseButton},
      {"GetMenuOuterBorder", [](TgxBarPainter& p) { return p.GetMenuOuterBorder(); }, 1},
      {"GetMenuInnerBorder", [](TgxBarPainter& p) { return p.GetMenuInnerBorder(); }, 1, 2},
      {"GetMenuBorderSize", [](TgxBarPainter& p) { return p.GetMenuBorderSize(); }, 2, 3},
      {"GetMenuContentMargins.Top", [](TgxBarPainter& p) { return p.GetMenuContentMargins(true).Top; }, 1, 0},
      {"GetMenuSeparatorHeight", [](TgxBarPainter& p) { return p.GetMenuSeparatorHeight(); }, 10, same, same, 5,
       same, xp.VerticalSeparator},
      {"GetSeparatorLineHeight", [](TgxBarPainter& p) { return p.GetSeparatorLineHeight(); }, 2, same, same, same,
       same, xp.VerticalSeparator},
      {"GetMenuSeparatorIndent", [](TgxBarPainter& p) { return p.GetMenuSeparatorIndent(); }, 0, 2, 12, 8},
      {"GetTearOffCaptionHeight(13)", [](TgxBarPainter& p) { return p.GetTearOffCaptionHeight(13); }, 16, same, same,
       14, 18, 14},
      {"CalcDetachCaptionRect.Left", [&](TgxBarPainter& p) { return p.CalcDetachCaptionRect(TRect{0, 0, 50, 50}).Left; },
       3, same, same, 2, same, 2},
      {"CalcDetachCaptionRect.Top", [&](TgxBarPainter& p) { return p.CalcDetachCaptionRect(TRect{0, 0, 50, 50}).Top; },
       3, same, same, 2, 4, 2},
      {"GetMenuArrowMargin", [](TgxBarPainter& p) { return p.GetMenuArrowMargin(); }, 2, same, same, 1, same, 1},
      {"GetMenuArrowSize(16)", [](TgxBarPainter& p) { return p.GetMenuArrowSize(16); }, 13},
      {"GetMenuArrowSize(19)", [](TgxBarPainter& p) { return p.GetMenuArrowSize(19); }, 13},
      {"GetDefaultTextSize", [](TgxBarPainter& p) { return p.GetDefaultTextSize(); }, 19, same, same, 20},
      {"GetSubMenuTextHeight", [&](TgxBarPainter& p) { return p.GetSubMenuTextHeight(&surface.Canvas); }, textHeight,
       same, same, textHeight + 1},
      // The flat looks make the chevron even from 5 on.
      {"CalcExpandChevronSize(17)", [](TgxBarPainter& p) { return p.CalcExpandChevronSize(17); }, 5, same, same, 6},
      {"CalcExpandChevronSize(18)", [](TgxBarPainter& p) { return p.CalcExpandChevronSize(18); }, 6, same, same, 6},
      {"CalcExpandChevronSize(20)", [](TgxBarPainter& p) { return p.CalcExpandChevronSize(20); }, 7, same, same, 8},
      {"CalcExpandChevronSize(12)", [](TgxBarPainter& p) { return p.CalcExpandChevronSize(12); }, 3, same, same, 4},
      {"GetPopupFrameWidth", [](TgxBarPainter& p) { return p.GetPopupFrameWidth(); }, 2},
      {"GetScrollButtonHeight(14)", [](TgxBarPainter& p) { return p.GetScrollButtonHeight(14); }, 14},
      {"GetButtonArrowWidth", [&](TgxBarPainter& p) { return p.GetButtonArrowWidth(manager, false); }, 11, same, same,
       10, same, 14},
      {"GetButtonArrowWidth large", [&](TgxBarPainter& p) { return p.GetButtonArrowWidth(manager, true); }, 23, same,
       same, 22, same, 26},
      {"GetLargeButtonArrowWidth", [&](TgxBarPainter& p) { return p.GetLargeButtonArrowWidth(manager); }, 13, same,
       same, 12, same, 16},
      {"GetComboArrowWidth(6)", [](TgxBarPainter& p) { return p.GetComboArrowWidth(6); }, 11, same, same, same, 13,
       xp.ComboButton},
      {"CalcEditHeight(13)", [](TgxBarPainter& p) { return p.CalcEditHeight(13); }, 22, 19, same, 20, same,
       13 + xp.EditMargins.Top + xp.EditMargins.Bottom + 5},
      {"GetEditBorderMargins.Left", [](TgxBarPainter& p) { return p.GetEditBorderMargins().Left; }, 2, same, same, 1,
       same, xp.EditMargins.Left},
      {"GetButtonHorzPadding", [](TgxBarPainter& p) { return p.GetButtonHorzPadding(); }, 6, same, same, same, same,
       xp.ButtonPadding},
      {"GetButtonVertPadding", [](TgxBarPainter& p) { return p.GetButtonVertPadding(); }, 7, same, same, same, same,
       xp.ButtonPadding},
      {"GetProgressBarHeight", [](TgxBarPainter& p) { return p.GetProgressBarHeight(); }, 12, same, same, same, same,
       xp.ProgressBar},
      {"GetCaptionHeightPlusOne", [](TgxBarPainter& p) { return p.GetCaptionHeightPlusOne(); }, captionHeight + 1},
      {"GetSizeGripSize", [](TgxBarPainter& p) { return p.GetSizeGripSize(nullptr).cx; },
       GetSystemMetrics(SM_CXHSCROLL)},
      {"GetAlignedBarsOffset", [](TgxBarPainter& p) { return p.GetAlignedBarsOffset(); }, 0},
      {"GetMenuExtraSpace", [](TgxBarPainter& p) { return p.GetMenuExtraSpace(); }, 0},
      {"GetBackgroundExtra", [](TgxBarPainter& p) { return p.GetBackgroundExtra(); }, 0},
      {"GetEditInnerMargins.Top", [](TgxBarPainter& p) { return p.GetEditInnerMargins().Top; }, 2, 1},
      {"GetEditInnerMargins.Bottom", [](TgxBarPainter& p) { return p.GetEditInnerMargins().Bottom; }, 3, 1},
      {"GetEditTextOffsets.Top", [](TgxBarPainter& p) { return p.GetEditTextOffsets().Top; }, 2, 0},
      {"GetDownGlyphShift", [](TgxBarPainter& p) { return p.GetDownGlyphShift(); }, 0, 1, same, same, same, 1},
      {"GetPressedGlyphShift", [](TgxBarPainter& p) { return p.GetPressedGlyphShift(); }, 0, 1, same, same, same, 1},
      {"GetButtonArrowExtra", [](TgxBarPainter& p) { return p.GetButtonArrowExtra(); }, 0, 1, same, 1},
      {"AdjustMenuItemHeight(20)", [](TgxBarPainter& p) { return p.AdjustMenuItemHeight(20); }, 20, same, same, 22,
       same, 21},
      {"AdjustMenuItemWidth(20)", [](TgxBarPainter& p) { return p.AdjustMenuItemWidth(20); }, 20, same, same, 29},
      {"GetFlatSpacing", [](TgxBarPainter& p) { return p.GetFlatSpacing(); }, 0, same, same, 9},
      {"GetEditButtonBorder", [](TgxBarPainter& p) { return p.GetEditButtonBorder(); }, 2, same, same, 6, same, 6},
      {"GetEditCaptionGap", [](TgxBarPainter& p) { return p.GetEditCaptionGap(); }, 4, same, same, 5, same, 5},
      {"GetArrowPartGap", [](TgxBarPainter& p) { return p.GetArrowPartGap(); }, 1, same, same, same, same, 0},
  };
  TgxBarStandardPainter standard;
  TgxBarEnhancedPainter enhanced;
  TgxBarFlatPainter flat;
  TgxBarOffice11Painter office11;
  TgxBarXPPainter xpPainter;
  for (const auto& row : rows) {
    // s and f are resolved first, because e and o fall back to the resolved values and not to B.
    // GetDockedBarExtra, given as 0, 2, same, 1, expects 0 in the base, 2 in standard and
    // enhanced, 1 in flat and Office 11, and 0 in XP.
    const Integer s = row.S == same ? row.B : row.S, e = row.E == same ? s : row.E;
    const Integer f = row.F == same ? row.B : row.F, o = row.O == same ? f : row.O;
    const Integer x = row.X == same ? row.B : row.X;
    EXPECT_EQ(row.Value(base), row.B) << row.Name;
    EXPECT_EQ(row.Value(standard), s) << "standard " << row.Name;
    EXPECT_EQ(row.Value(enhanced), e) << "enhanced " << row.Name;
    EXPECT_EQ(row.Value(flat), f) << "flat " << row.Name;
    EXPECT_EQ(row.Value(office11), o) << "Office 11 " << row.Name;
    EXPECT_EQ(row.Value(xpPainter), x) << "XP " << row.Name;
  }
  // None of the XP look's measured sizes is 0.
  for (Integer v : {xp.Gripper, xp.Separator, xp.VerticalSeparator, xp.CloseButton, xp.ComboButton, xp.ProgressBar})
    EXPECT_GT(v, 0);
  FreeObject(form);
}

TEST(BarPainter, FlagsAndBrushes) {
  TgxBarPainter p;
  EXPECT_FALSE(p.IsSkinned());
  EXPECT_FALSE(p.NeedsDoubleBuffering());
  EXPECT_TRUE(p.AllowsLargeIcons());
  EXPECT_FALSE(p.SupportsSkinInterface());
  EXPECT_TRUE(p.IsBarBackgroundSolid());
  EXPECT_TRUE(p.AllowsQuickCustomizing());
  EXPECT_FALSE(p.HasCaptionStrip());
  EXPECT_TRUE(p.UsesMenuBrush());
  EXPECT_FALSE(p.JoinsMenuToOwner(false));  // not flat
  EXPECT_FALSE(p.HasShadow(nullptr));
  // Brushes are compared by handle. GetSysColorBrush hands out a cached brush that belongs to the
  // system, so the same index gives the same handle and the caller must not delete it.
  EXPECT_EQ(p.GetToolbarBrush(), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(p.GetSelectionBrush(), GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(p.GetAlternateToolbarBrush(), GetCheckerBrush());
  EXPECT_EQ(p.GetCaptionColor(true), clActiveCaption);
  EXPECT_EQ(p.GetCaptionColor(false), clInactiveCaption);
  EXPECT_EQ(p.GetMarkGlyphColor(), COLOR_BTNTEXT);
  TColor c1, c2;
  p.GetGrayedTextColors(false, false, c1, c2);
  EXPECT_EQ(c1, clBtnHighlight);
  EXPECT_EQ(c2, clBtnShadow);
  // The first flag replaces the shadow colour with plain grey text; the other colour is not
  // checked in this case.
  p.GetGrayedTextColors(true, false, c1, c2);
  EXPECT_EQ(c2, clGrayText);
  EXPECT_EQ(p.GetStateTextColor(true, false), clHighlightText);
  EXPECT_EQ(p.GetStateTextColor(true, true), clBtnText);
}

// A docked bar with a single border gets 2 on each side, and its finger is added where the bar
// starts: at the left for dsTop, 9 + 2 = 11, and at the top for dsLeft. A docked bar without
// border gets nothing unless it sits at the bottom and fills its row; then it has 2 above and,
// with a size grip, the grip's width at the right.
TEST(BarPainter, NonClientMargins) {
  TgxBarPainter p;
  const Integer fw = GetSystemMetrics(SM_CXFRAME), fh = GetSystemMetrics(SM_CYFRAME);
  const Integer grip = GetSystemMetrics(SM_CXHSCROLL);
  // The base finger size is 0 and would not show in the margins; 9 makes the grip side differ from
  // the others.
  struct TFingeredPainter : TgxBarPainter {
    Integer GetFingerSize() override { return 9; }
  } fingered;
  const struct {
    TgxBarPainter* Painter;
    TgxBarBorderStyle Border;
    TgxBarDockingStyle Docking;
    bool WholeRow, Grip, Caption, SizeGrip;
    TRect Margins;
  } rows[] = {
      // Docked single: the grip at the start side.
      {&fingered, bbsSingle, dsTop, false, true, false, false, {11, 2, 2, 2}},
      {&fingered, bbsSingle, dsLeft, false, true, false, false, {2, 11, 2, 2}},
      {&fingered, bbsSingle, dsBottom, false, false, false, false, {2, 2, 2, 2}},
      // Docked without border: nothing unless status-bar-like.
      {&p, bbsNone, dsTop, true, false, false, true, {0, 0, 0, 0}},
      {&p, bbsNone, dsBottom, false, false, false, true, {0, 0, 0, 0}},
      {&p, bbsNone, dsBottom, true, false, false, false, {0, 2, 0, 0}},
      {&p, bbsNone, dsBottom, true, false, false, true, {0, 2, grip, 0}},
      // Floating: the frame, and the caption when shown.
      {&p, bbsSingle, dsNone, false, false, false, false, {fw, fh, fw, fh}},
      {&p, bbsSingle, dsNone, false, false, true, false, {fw, fh + SmallCaptionHeight() + 1, fw, fh}},
  };
  for (const auto& row : rows) {
    TFakeToolbar bar;
    bar.Border = row.Border;
    bar.Docking = row.Docking;
    bar.WholeRow = row.WholeRow;
    bar.Grip = row.Grip;
    bar.Caption = row.Caption;
    // Starting from -1 shows that the painter writes all four sides, even those that come out as
    // 0.
    TRect m{-1, -1, -1, -1};
    row.Painter->CalcBarNonClientMargins(&bar, row.Docking, m, row.SizeGrip);
    EXPECT_EQ(m, row.Margins) << &row - rows;
  }
}

// The mark takes the last 11 pixels along the bar: 89 to 100 across when docked at the top, and
// 109 to 120 down when docked at a side, where the bar runs vertically.
TEST(BarPainter, MarkAndCaptionRects) {
  TgxBarPainter p;
  TFakeToolbar bar;
  bar.Docking = dsTop;
  EXPECT_EQ(p.CalcBarMarkRect(&bar), (TRect{89, 0, 100, 22}));
  bar.Docking = dsRight;
  bar.Client = TSize{24, 120};
  EXPECT_EQ(p.CalcBarMarkRect(&bar), (TRect{0, 109, 24, 120}));
  EXPECT_EQ(p.GetBarMarkRect(&bar), p.CalcBarMarkRect(&bar));

  // Floating: a caption-high square at the caption's right.
  bar.Docking = dsNone;
  // The caption is 16 high, so the mark is 16 wide and starts at 96 - 16 = 80.
  bar.CaptionRect = TRect{4, 4, 96, 20};
  EXPECT_EQ(p.CalcBarMarkRect(&bar), (TRect{80, 4, 96, 20}));
  // The close button takes the right end, so the mark moves left by the button's width and one
  // pixel more.
  bar.CloseButton = true;
  const Integer close = SmallCaptionHeight();
  EXPECT_EQ(p.CalcBarMarkRect(&bar), (TRect{80 - close - 1, 4, 96 - close - 1, 20}));
  // In a caption only 20 wide the shifted mark would start at 8 - close - 1, left of the caption,
  // so its left edge is held at 4.
  bar.CaptionRect = TRect{4, 4, 24, 20};
  EXPECT_EQ(p.CalcBarMarkRect(&bar).Left, 4);

  // The frame is taken off at the left, top and right, and the height is that of the small system
  // caption.
  const TRect caption = p.CalcFloatingCaptionRect(TRect{0, 0, 200, 100});
  const Integer fw = GetSystemMetrics(SM_CXFRAME), fh = GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(caption, (TRect{fw, fh, 200 - fw, fh + close}));
}

namespace {

// The pixels of a colour in a surface, as a picture of '#' and '.'.
std::string Picture(TPaintSurface& S, const TRect& R, TColor Color) {
  std::string text;
  for (Integer y = R.Top; y < R.Bottom; ++y) {
    for (Integer x = R.Left; x < R.Right; ++x) text += S.Is(x, y, Color) ? '#' : '.';
    text += '\n';
  }
  return text;
}

}  // namespace

TEST(BarPainter, MarkGlyphs) {
  TgxBarPainter p;
  TFakeToolbar bar;
  // Horizontal: the arrow at (left + 3, bottom - 7).
  TPaintSurface s(20, 24, kSurfaceFill, pf32bit);
  p.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 11, 22});
  EXPECT_EQ(Picture(s, TRect{3, 15, 8, 18}, clBtnText), "#####\n.###.\n..#..\n");
  // The rows of 5, 3 and 1 pixels add up to 9, so counting over the whole surface shows that
  // nothing was drawn outside the arrow.
  EXPECT_EQ(s.Count(clBtnText), 9);
  // One pixel lower below 17 pixels.
  s.Clear();
  // Here the top row is at 16 - 7 + 1 = 10.
  p.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 11, 16});
  EXPECT_EQ(Picture(s, TRect{3, 10, 8, 13}, clBtnText), "#####\n.###.\n..#..\n");
  // Vertical: pointing left from (left + 5, top + 3).
  bar.Docking = dsLeft;
  s.Clear();
  p.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 22, 11});
  EXPECT_EQ(Picture(s, TRect{3, 3, 6, 8}, clBtnText), "..#\n.##\n###\n.##\n..#\n");

  // Chevrons when links are hidden: two at 2 and 6 from the left.
  struct TNoQuick : TgxBarPainter {
    bool AllowsQuickCustomizing() override { return false; }
  } noQuick;
  bar.Docking = dsTop;
  bar.Hidden = true;
  s.Clear();
  noQuick.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 11, 22});
  EXPECT_EQ(Picture(s, TRect{0, 4, 11, 9}, clBtnText),
            "..##..##...\n"
            "...##..##..\n"
            "....##..##.\n"
            "...##..##..\n"
            "..##..##...\n");
  // Vertical chevrons point down, placed from the client width.
  bar.Docking = dsRight;
  // With a client width of 20 both chevrons take columns 12 to 16, starting at rows 2 and 6.
  bar.Client = TSize{20, 24};
  s.Clear();
  noQuick.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 20, 11});
  EXPECT_EQ(Picture(s, TRect{12, 2, 17, 5}, clBtnText), "#...#\n##.##\n.###.\n");
  EXPECT_EQ(Picture(s, TRect{12, 6, 17, 9}, clBtnText), "#...#\n##.##\n.###.\n");
}

// The sources are tried in a fixed order: the bar's own picture, the status bar fill, the bar's
// own colour, then the dock site's background when docked or the manager's picture when floating,
// and last the brush. clDefault means no own colour and clNone no dock site. The first row sets
// picture, status bar and colour at once and has to come out red.
TEST(BarPainter, BarBackgroundTakesTheFirstThatApplies) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  TgxBarPainter p;
  auto own = OneColourPicture(clRed), barPicture = OneColourPicture(clBlue);
  const TColor brushColor = static_cast<TColor>(RGB(9, 200, 9));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(brushColor));
  const struct {
    bool Own, StatusBar, ManagerPicture;
    TColor Color;
    TgxBarDockingStyle Docking;
    TColor Dock;
    TColor Expected;
  } rows[] = {
      {true, true, false, clYellow, dsTop, clAqua, clRed},
      {false, true, false, clYellow, dsBottom, clAqua, brushColor},     // status bar
      {false, true, true, clYellow, dsBottom, clAqua, clYellow},        // manager picture: not a status bar fill
      {false, false, false, clYellow, dsTop, clAqua, clYellow},         // own colour
      {false, false, false, clDefault, dsTop, clAqua, clAqua},          // the dock site's background
      {false, false, false, clDefault, dsTop, clNone, brushColor},      // no dock site
      {false, false, true, clDefault, dsNone, clNone, clBlue},          // floating: the manager's picture
      {false, false, false, clDefault, dsNone, clNone, brushColor},
  };
  for (const auto& r : rows) {
    TFakeToolbar bar;
    bar.Manager = manager;
    bar.Bitmap = r.Own ? own.get() : nullptr;
    bar.Border = r.StatusBar ? bbsNone : bbsSingle;
    bar.WholeRow = r.StatusBar;
    bar.Docking = r.Docking;
    bar.DockColor = r.Dock;
    // The manager is shared by all rows, so null is set as well, to take out the picture of an
    // earlier row.
    manager->GetBackgrounds()->SetBar(r.ManagerPicture ? barPicture.get() : nullptr);
    TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
    p.DrawBarBackground(&bar, s.DC(), r.Color, brush, TRect{0, 0, 20, 20}, TRect{0, 0, 20, 20});
    // This pixel lies outside a single 4 by 4 copy, so a picture passes only if it covers more
    // than its own size.
    EXPECT_PIXEL(s, 10, 10, r.Expected) << &r - rows;
  }
  DeleteObject(brush);
  FreeObject(form);
}

// The painter stores the close button's place in the bar, which is where CloseRect gets its value.
// The button's area keeps kSurfaceFill here: the caption colour stops at its left edge.
TEST(BarPainter, FloatingCaption) {
  TgxBarPainter p;
  TFakeToolbar bar;
  bar.Docking = dsNone;
  bar.CaptionText = "Bar";
  bar.CloseButton = true;
  bar.Mark = false;
  const TColor brushColor = static_cast<TColor>(RGB(9, 200, 9));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(brushColor));
  TPaintSurface s(120, 40, kSurfaceFill, pf32bit);
  const TRect caption{4, 4, 116, 20};
  p.DrawFloatingCaption(&bar, s.DC(), brush, TRect{0, 0, 120, 40}, caption);
  // The line under the caption, the close button at its right end, the
  // caption opaque in the caption colour up to the button.
  const Integer button = SmallCaptionHeight();
  EXPECT_PIXEL(s, 60, 20, brushColor);
  EXPECT_EQ(bar.CloseRect, (TRect{116 - button, 4, 116, 20}));
  EXPECT_PIXEL(s, 116 - button - 1, 5, clActiveCaption);
  EXPECT_PIXEL(s, 116 - button, 5, kSurfaceFill);
  EXPECT_PIXEL(s, 5, 5, kSurfaceFill);  // the text starts 2 pixels in
  EXPECT_PIXEL(s, 6, 5, clActiveCaption);
  // Letter shapes depend on the font, so the check asks only for some pixels in the text colour.
  EXPECT_GT(s.Count(TRect{6, 4, 40, 20}, clCaptionText), 0);
  EXPECT_EQ(bar.MarksDrawn, 0);
  // With a mark the text starts 3 pixels after the caption buttons, and the
  // window draws its mark.
  bar.Mark = true;
  // The text now starts at 20 + 3 = 23, so column 22 has to stay untouched.
  bar.ButtonsRight = 20;
  s.Clear();
  p.DrawFloatingCaption(&bar, s.DC(), brush, TRect{0, 0, 120, 40}, caption);
  EXPECT_PIXEL(s, 22, 5, kSurfaceFill);
  EXPECT_PIXEL(s, 23, 5, clActiveCaption);
  EXPECT_EQ(bar.MarksDrawn, 1);
  DeleteObject(brush);
}

TEST(BarPainter, CaptionMarkAndSeparators) {
  TgxBarPainter p;
  TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
  p.DrawCaptionMark(s.DC(), TRect{0, 0, 11, 10}, 0);
  // x = (0 + 11 - 7) / 2 = 2, y = (0 + 10 - 4) / 2 = 3.
  EXPECT_EQ(Picture(s, TRect{2, 3, 9, 7}, clCaptionText), "#######\n.#####.\n..###..\n...#...\n");

  // Horizontal toolbar: gaps at left and right, the etched line between.
  s.Clear();
  HBRUSH brush = CreateSolidBrush(RGB(9, 200, 9));
  // A width of 6 splits into a gap of 2, one shadow line, one highlight line and another gap of 2;
  // the brush shows in the gaps alone.
  p.DrawBarSeparator(false, s.DC(), brush, TRect{0, 0, 6, 10});
  const TColor green = static_cast<TColor>(RGB(9, 200, 9));
  for (Integer x : {0, 1, 4, 5}) EXPECT_PIXEL(s, x, 5, green);
  EXPECT_PIXEL(s, 2, 5, clBtnShadow);
  EXPECT_PIXEL(s, 3, 5, clBtnHighlight);
  // Vertical toolbar: gaps at top and bottom.
  s.Clear();
  p.DrawBarSeparator(true, s.DC(), brush, TRect{0, 0, 10, 6});
  for (Integer y : {0, 1, 4, 5}) EXPECT_PIXEL(s, 5, y, green);
  EXPECT_PIXEL(s, 5, 2, clBtnShadow);
  EXPECT_PIXEL(s, 5, 3, clBtnHighlight);
  DeleteObject(brush);
}

TEST(BarPainter, SubMenuMetrics) {
  TgxBarPainter p;
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  // Font heights that give an odd and an even chevron size.
  bool sawOdd = false, sawEven = false;
  for (Integer h = 8; h <= 30; ++h) {
    // A negative height sets the character height without internal leading. What the font really
    // measures varies, so the two flags checked after the loop confirm that both parities turned
    // up and neither branch passed by never running.
    s.Canvas.GetFont()->SetHeight(-h);
    const Integer natural = s.Canvas.MeasureTextHeight("0") + 1;
    const Integer n = p.CalcExpandChevronSize(natural);
    Integer mark = 0, arrow = 0;
    p.CalcMenuMarkMetrics(&s.Canvas, 14, mark, arrow);
    // The integer division comes first: 14 / 4 is 3, and 3 * 3 + 1 gives 10.
    EXPECT_EQ(arrow, 14 / 4 * 3 + 1);
    // An odd chevron size sets the mark's height itself: 17 gives chevron 5 and a mark of 2 * 5 +
    // 4 = 14. An even one leaves the natural height, so 18 with chevron 6 stays 18.
    if (n % 2 != 0) {
      sawOdd = true;
      EXPECT_EQ(mark, 2 * n + 4) << h;
    } else {
      sawEven = true;
      EXPECT_EQ(mark, natural) << h;
    }
  }
  EXPECT_TRUE(sawOdd);
  EXPECT_TRUE(sawEven);

  // The scroll-button arrow of text size 14 is 3 rows high, and it leaves
  // the clip region.
  Integer remainder = -1;
  EXPECT_EQ(p.SplitByThree(14, remainder), 3);
  EXPECT_EQ(remainder, 2);
  s.Clear();
  p.DrawScrollButtonArrow(s.DC(), TRect{0, 0, 20, 14}, false, 14);
  Integer rows = 0;
  // Counts the rows with at least one changed pixel, as the comparison adds 1 or 0.
  for (Integer y = 0; y < 14; ++y) rows += s.CountNot(TRect{0, y, 20, y + 1}, kSurfaceFill) > 0;
  EXPECT_EQ(rows, 3);
  const Integer arrowPixels = s.Count(clBtnText);
  RECT all{0, 0, 40, 40};
  // Paints over the whole surface. The arrow's pixels survive because drawing it cut them out of
  // the clip region, so a background can be filled after the arrow without erasing it.
  FillRect(s.DC(), &all, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(s.Count(clBtnText), arrowPixels);
  // Takes the clip region off, or the cut would stay with this device context.
  SelectClipRgn(s.DC(), nullptr);

  // The button is as high as the text size: it ends at 10 + 14 = 24 at the top and starts at 100 -
  // 14 = 86 at the bottom.
  EXPECT_EQ(p.CalcScrollButtonRect(TRect{0, 10, 50, 100}, false, 14), (TRect{0, 10, 50, 24}));
  EXPECT_EQ(p.CalcScrollButtonRect(TRect{0, 10, 50, 100}, true, 14), (TRect{0, 86, 50, 100}));
  EXPECT_EQ(p.GetMenuItemGlyphRect(TRect{5, 5, 100, 25}, 24), (TRect{5, 5, 29, 25}));
}

TEST(BarPainter, ExpandButtonChevrons) {
  TgxBarPainter p;
  TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
  // Mark size 14: n = 4, x = (0 + 20 - 5) / 2 = 7, top = (14 - 8) / 2 = 3;
  // strokes on rows 3, 4, then 7, 8.
  p.DrawSubMenuExpandButton(s.DC(), false, TRect{0, 0, 20, 14}, 14);
  EXPECT_EQ(Picture(s, TRect{7, 3, 12, 11}, clBtnText),
            "#...#\n"
            "##.##\n"
            ".###.\n"
            "..#..\n"
            "#...#\n"
            "##.##\n"
            ".###.\n"
            "..#..\n");
}

// The button is 20 by 14, as in the direct drawing test, so its chevron lands at the same place
// within it: (7, 3) becomes (17, 8) on the surface. Hot swaps the fill to the light brush and puts
// a highlight on the corner of the frame; when not hot, the corner has the fill's colour.
TEST(BarPainter, ExpandButtonThroughAPicture) {
  TgxBarPainter p;
  const TColor back = static_cast<TColor>(RGB(9, 200, 9)), light = static_cast<TColor>(RGB(250, 240, 10));
  HBRUSH backBrush = CreateSolidBrush(ColorToRGB(back)), lightBrush = CreateSolidBrush(ColorToRGB(light));
  for (bool hot : {false, true}) {
    TPaintSurface s(40, 30, kSurfaceFill, pf32bit);
    p.PaintExpandButton(s.DC(), TRect{10, 5, 30, 19}, hot, 14, backBrush, lightBrush);
    EXPECT_PIXEL(s, 9, 5, kSurfaceFill) << hot;
    EXPECT_PIXEL(s, 11, 6, hot ? light : back) << hot;
    EXPECT_PIXEL(s, 10, 5, hot ? clBtnHighlight : back) << hot;
    // The chevrons as drawn at the button's own origin.
    EXPECT_PIXEL(s, 10 + 7, 5 + 3, clBtnText) << hot;
    // The button left the clip region.
    RECT all{0, 0, 40, 30};
    FillRect(s.DC(), &all, GetSysColorBrush(COLOR_HIGHLIGHT));
    EXPECT_PIXEL(s, 11, 6, hot ? light : back) << hot;
    EXPECT_PIXEL(s, 9, 5, clHighlight) << hot;
  }
  DeleteObject(backBrush);
  DeleteObject(lightBrush);
}

// (7, 7) lies inside the excluded {5, 5, 10, 10} and keeps the surface fill, while (12, 12) is
// past its right and bottom edges and is painted. The clip region is reset afterwards, so nothing
// of the exclusion stays on the surface.
TEST(BarPainter, AppMenuBackgroundLeavesTheExcludedPart) {
  TgxBarPainter p;
  const TColor back = static_cast<TColor>(RGB(9, 200, 9));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(back));
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  p.DrawAppMenuBackground(s.DC(), TRect{0, 0, 30, 30}, TRect{5, 5, 10, 10}, nullptr, brush);
  EXPECT_PIXEL(s, 2, 2, back);
  EXPECT_PIXEL(s, 7, 7, kSurfaceFill);
  EXPECT_PIXEL(s, 12, 12, back);
  SelectClipRgn(s.DC(), nullptr);
  DeleteObject(brush);
}

// The separator takes the 10 pixels above the item, 30 to 40 for an item that starts at 40. In the
// standard style a non-recent item changes nothing; once the enhanced style shows recent items
// first, the band moves up by one, to 29 to 39.
TEST(BarPainter, MenuSeparatorBandAndIconArea) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  auto links = std::make_unique<TgxBarItemLinks>(manager);
  links->AddItem(new TTestBarItem(form));
  auto* bar = new TTestBarControl(form);
  bar->AssignItemLinks(links.get());
  // A child window cannot be created without its parent, so SetParent comes before HandleNeeded.
  // The link is asked for its control only after that.
  bar->SetParent(form);
  bar->HandleNeeded();
  TgxBarItemControl* control = links->GetLink(0)->GetControl();
  ASSERT_NE(control, nullptr);
  // A style change makes a new painter: ask the bar each time.
  const TRect item{0, 40, 100, 60};
  EXPECT_EQ(bar->GetPainter()->CalcMenuSeparatorRect(bar, control, item), (TRect{0, 30, 100, 40}));
  // A non-recent item of a menu that shows its recent items apart.
  control->NonRecent = true;
  manager->SetStyle(bmsStandard);
  EXPECT_EQ(bar->GetPainter()->CalcMenuSeparatorRect(bar, control, item), (TRect{0, 30, 100, 40}));
  manager->SetStyle(bmsEnhanced);
  manager->SetMenusShowRecentItemsFirst(true);
  EXPECT_EQ(bar->GetPainter()->CalcMenuSeparatorRect(bar, control, item), (TRect{0, 29, 100, 39}));
  EXPECT_EQ(bar->GetPainter()->GetMenuIconAreaSize(bar), bar->GetIconAreaSize());
  // Taken down from user to owner: the bar was given the links, the links the manager, and the
  // manager the form.
  FreeObject(bar);
  links.reset();
  FreeObject(form);
}

// Runs each call on one device context and checks that pen, brush, font, palette and clip region
// are the same afterwards. Methods that cut their area out of the clip region, such as
// DrawScrollButtonArrow and PaintExpandButton, do not belong in this list: they would fail the
// region check.
TEST(BarPainter, DrawingRestoresTheDeviceContext) {
  TgxBarPainter p;
  TFakeToolbar bar;
  bar.Hidden = true;
  TPaintSurface s(60, 60, kSurfaceFill, pf32bit);
  HDC dc = s.DC();
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  TBitmap tile(4, 4, pf24bit);
  const TRect r{2, 2, 40, 30};
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"DrawMarkArrow", [&] { p.DrawMarkArrow(dc, r, clRed); }},
      {"DrawMarkGlyphs", [&] { p.DrawMarkGlyphs(&bar, dc, r); }},
      {"DrawMarkChevron", [&] { p.DrawMarkChevron(&bar, dc, 5, true); }},
      {"DrawCaptionMark", [&] { p.DrawCaptionMark(dc, r, 1); }},
      {"DrawCaptionButtonFace 0", [&] { p.DrawCaptionButtonFace(dc, 0, r, true); }},
      {"DrawCaptionButtonFace 1", [&] { p.DrawCaptionButtonFace(dc, 1, r, true); }},
      {"DrawBarSeparator", [&] { p.DrawBarSeparator(false, dc, brush, r); }},
      {"DrawSeparatorOnCanvas", [&] { p.DrawSeparatorOnCanvas(true, &s.Canvas, brush, r); }},
      {"PaintSizeGrip", [&] { p.PaintSizeGrip(nullptr, dc, r); }},
      {"DrawSizeGripCorner", [&] { p.DrawSizeGripCorner(nullptr, dc, brush, r); }},
      {"DrawStatusBarTopLine", [&] { p.DrawStatusBarTopLine(dc, brush, r); }},
      {"DrawDockBackground", [&] { p.DrawDockBackground(dc, brush, r, TPoint{}); }},
      {"FillRectWithColor", [&] { p.FillRectWithColor(&s.Canvas, r, clLime); }},
      {"FillItemRect", [&] { p.FillItemRect(dc, brush, r); }},
      {"PaintCaptionStrip", [&] { p.PaintCaptionStrip(dc, r); }},
      {"DrawSubMenuExpandButton", [&] { p.DrawSubMenuExpandButton(dc, true, r, 16); }},
      {"DrawExpandButtonFrame", [&] { p.DrawExpandButtonFrame(dc, r, brush); }},
      {"DrawComboListFrame", [&] { p.DrawComboListFrame(dc, clRed, r); }},
      {"DrawSubMenuItemBackground", [&] { p.DrawSubMenuItemBackground(dc, r, TRect{}, &tile, brush); }},
      {"DrawExtraPaneBackground", [&] { p.DrawExtraPaneBackground(dc, r, TRect{}, nullptr, brush); }},
      {"DrawMenuWindowFrame", [&] { p.DrawMenuWindowFrame(dc, r, 12, true); }},
      {"DrawAppMenuFrame", [&] { p.DrawAppMenuFrame(dc, r); }},
      {"DrawMenuClientFrame", [&] { p.DrawMenuClientFrame(dc, brush, r, true); }},
      {"DrawDetachCaption", [&] { p.DrawDetachCaption(dc, r, false); }},
      {"DrawMenuDivider", [&] { p.DrawMenuDivider(dc, r); }},
      {"DrawBarMark", [&] { p.DrawBarMark(&bar, dc, brush, r); }},
      {"DrawBarBackground", [&] { p.DrawBarBackground(&bar, dc, clDefault, brush, r, r); }},
      {"DrawStatusBarBackground", [&] { p.DrawStatusBarBackground(nullptr, dc, brush, r); }},
      {"DrawFloatingCaption", [&] { p.DrawFloatingCaption(&bar, dc, brush, r, TRect{3, 3, 30, 15}); }},
  };
  // These are objects of the test's own and not stock ones, so a method that puts back a stock pen
  // or brush instead of the previous one is caught.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
  HBRUSH selected = CreateSolidBrush(RGB(2, 2, 2));
  SelectObject(dc, pen);
  SelectObject(dc, selected);
  HRGN clip = CreateRectRgn(1, 1, 50, 50);
  // Windows takes a copy of the region, so clip can still be compared with and has to be deleted
  // here.
  SelectClipRgn(dc, clip);
  for (const auto& [name, step] : steps) {
    // The test selects no font or palette of its own, so the current handles are read before each
    // step to have something to compare with.
    const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT), palette = GetCurrentObject(dc, OBJ_PAL);
    step();
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen) << name;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), selected) << name;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font) << name;
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette) << name;
    HRGN now = CreateRectRgn(0, 0, 0, 0);
    // 1 means that a clip region is set, while 0 would mean that the step removed it altogether.
    // EqualRgn then catches a region that was only altered.
    ASSERT_EQ(GetClipRgn(dc, now), 1) << name;
    EXPECT_TRUE(EqualRgn(now, clip)) << name;
    DeleteObject(now);
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  // A pen or brush must not be deleted while it is selected, so stock objects take their places
  // first.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(selected);
  DeleteObject(brush);
}
