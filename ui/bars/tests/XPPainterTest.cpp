/*
 * Checks which theme parts, states and rectangles the XP painter asks for, and where it paints
 * without the theme. Most tests put a recorder in place of the theme drawing entry, let the
 * painter draw on a small memory surface and then read the recorded calls. The recorder paints
 * nothing, so pixels are compared only for drawing that bypasses that entry or in tests that leave
 * the real entry in place. The call list is shared by the whole file and is emptied when a
 * recorder is built, so a recorder must exist before the drawing it is to catch.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gxBarFlatPainter.h"
#include "gxBarManager.h"
#include "gxBarPainterRegistry.h"
#include "gxBarXPPainter.h"
#include "Forms.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"
#include "gxThemes.h"

using namespace bars_test;

namespace {

// The themed drawing entry replaced by one that writes down its calls.
struct TThemedCall {
  HTHEME Theme;
  Integer Part, State;
  // Held by value, because the pointer handed to the drawing entry is only sure to be valid during
  // the call.
  TRect Rect;
};
std::vector<TThemedCall> gCalls;

// Keeps the signature and calling convention of DrawThemeBackground, since it is called through
// that entry. It reports S_OK without drawing, so the painter sees a successful call. The clip
// rectangle is not recorded.
HRESULT WINAPI RecordDraw(HTHEME Theme, HDC, int Part, int State, const RECT* R, const RECT*) {
  gCalls.push_back(TThemedCall{Theme, Part, State, TRect{R->left, R->top, R->right, R->bottom}});
  return S_OK;
}

// Swaps the entry for the length of a scope. The destructor also runs when a failed ASSERT leaves
// the test early, so later tests get the former entry back.
class TRecordThemedDrawing {
 public:
  TRecordThemedDrawing() {
    gCalls.clear();
    // The step through void (*)() avoids the warning some compilers give for a direct cast between
    // unlike function types.
    FOld = SetUxThemeEntry(uxeDrawThemeBackground, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RecordDraw)));
  }
  ~TRecordThemedDrawing() { SetUxThemeEntry(uxeDrawThemeBackground, FOld); }
  // A copy would put the old entry back a second time, possibly while another recorder is at work.
  TRecordThemedDrawing(const TRecordThemedDrawing&) = delete;
  TRecordThemedDrawing& operator=(const TRecordThemedDrawing&) = delete;

 private:
  FARPROC FOld;
};

class XPPainter : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so without visual styles these tests
  // fail at once instead of comparing null themes.
  void SetUp() override { ASSERT_NE(GetThemeForKind(dtkToolBar), nullptr) << "needs visual styles"; }
  TgxBarXPPainter P;
};

}  // namespace

TEST_F(XPPainter, GlyphBackgroundStatesReachTheToolbarPart) {
  // The initialisers go by position, and members left out take their defaults, so "normal" is the
  // default state. "disabled" sets the same fifth member as "pressed" but expects 4, not 3: being
  // disabled wins over the pressed look. The third member moves the drawing from part 1 to part 3,
  // where dropped down gives state 1 instead of 5.
  const struct {
    const char* Name;
    TgxBarGlyphStates States;
    Integer Part, State;
  } cases[] = {
      {"normal", {0}, 1, 1},
      {"disabled", {0, false, false, false, true}, 1, 4},
      {"pressed", {0, true, false, false, true}, 1, 3},
      {"down", {0, true, false, false, false, true}, 1, 5},
      {"dropped down", {0, true, false, true}, 1, 5},
      {"dropped-down split", {0, true, true, true}, 3, 1},
      {"selected", {0, true, false, false, false, false, true}, 1, 2},
      {"selected split", {0, true, true, false, false, false, true}, 3, 2},
  };
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  for (const auto& c : cases) {
    TRecordThemedDrawing record;
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    P.DrawGlyphHighlight(s.DC(), TRect{2, 2, 24, 24}, c.States, true, item);
    // Fatal, because the lines below read the first element, which an empty list does not have.
    ASSERT_EQ(gCalls.size(), 1u) << c.Name;
    EXPECT_EQ(gCalls[0].Theme, GetThemeForKind(dtkToolBar)) << c.Name;
    EXPECT_EQ(gCalls[0].Part, c.Part) << c.Name;
    EXPECT_EQ(gCalls[0].State, c.State) << c.Name;
  }
  DeleteObject(item);
}

TEST_F(XPPainter, DropDownPartStates) {
  // The rows pin the order of precedence. A disabled item or a disabled drop-down gives 4 whatever
  // else is set, then dropped down gives 3. The pressed look gives 3 outside a menu, but in a menu
  // the selected row gives 2. Down gives 5 outside a menu and is ignored inside one, where the
  // result is 1.
  const struct {
    bool Enabled, DropDownEnabled, DroppedDown, PressedLook, Down, Selected, InMenu;
    Integer State;
  } cases[] = {
      {false, true, true, true, true, true, false, 4}, {true, false, false, false, false, true, false, 4},
      {true, true, true, false, false, false, true, 3}, {true, true, false, true, false, false, false, 3},
      {true, true, false, true, false, true, true, 2},  {true, true, false, false, true, false, false, 5},
      {true, true, false, false, true, false, true, 1}, {true, true, false, false, false, true, false, 2},
      {true, true, false, false, false, false, false, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TgxBarXPPainter::GetDropDownPartState({.Enabled = c.Enabled,
                                                     .InMenu = c.InMenu,
                                                     .DroppedDown = c.DroppedDown,
                                                     .PressedLook = c.PressedLook,
                                                     .Down = c.Down,
                                                     .DrawnSelected = c.Selected},
                                                    c.DropDownEnabled),
              c.State)
        << c.Enabled << c.DropDownEnabled << c.DroppedDown << c.PressedLook << c.Down << c.Selected << c.InMenu;
  // The part: the button part in a menu, the split drop-down part elsewhere.
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  for (const auto& [inMenu, part] : {std::pair{true, 1}, std::pair{false, 4}}) {
    TRecordThemedDrawing record;
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    // Dropped down leads to state 3 in both passes, so only the part differs between them.
    P.DrawDropDownButton(s.DC(), TRect{10, 0, 22, 20}, item, item,
                         {.InMenu = inMenu, .Highlighted = true, .DroppedDown = true});
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].Theme, GetThemeForKind(dtkToolBar));
    EXPECT_EQ(gCalls[0].Part, part);
    EXPECT_EQ(gCalls[0].State, 3) << "dropped down";
  }
  DeleteObject(item);
}

TEST_F(XPPainter, MenuBarItemOpeningOnHoverIsHighlighted) {
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  TRecordThemedDrawing record;
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  TgxBarGlyphStates hover;
  hover.OpensOnHover = hover.DrawnSelected = true;
  // A hot item that opens on hover is filled with the plain highlight colour and makes no theme
  // call. The rectangle from 2 to 24 is 22 pixels each way, so all 484 pixels must have that
  // colour.
  P.DrawGlyphHighlight(s.DC(), TRect{2, 2, 24, 24}, hover, true, item);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(s.Count(TRect{2, 2, 24, 24}, clHighlight), 22 * 22);
  // Not hot: the themed button as for any item.
  hover.DrawnSelected = false;
  P.DrawGlyphHighlight(s.DC(), TRect{2, 2, 24, 24}, hover, true, item);
  EXPECT_EQ(gCalls.size(), 1u);
  DeleteObject(item);
}

TEST_F(XPPainter, BorderlessMarkIsNarrower) {
  TFakeToolbar bar;
  HBRUSH brush = CreateSolidBrush(RGB(40, 50, 60));
  const TRect mark{80, 0, 91, 22};
  for (TgxBarDockingStyle docking : {dsTop, dsLeft}) {
    bar.Docking = docking;
    // Indexed by the border style itself, which relies on bbsSingle and bbsNone having the values
    // 0 and 1.
    Integer across[2] = {};
    for (TgxBarBorderStyle border : {bbsSingle, bbsNone}) {
      bar.Border = border;
      TRecordThemedDrawing record;
      TPaintSurface s(100, 100, kSurfaceFill, pf32bit);
      bar.MarkState = 1;
      P.DrawMarkBackground(&bar, s.DC(), brush, mark);
      ASSERT_EQ(gCalls.size(), 1u);
      EXPECT_EQ(gCalls[0].Part, 1);
      EXPECT_EQ(gCalls[0].State, 2) << "hot";
      // Measures across the bar: the height for a bar docked at the top, the width for one docked
      // at the left. The same mark rectangle serves both, and without a border the drawn part must
      // be 4 pixels smaller in that direction.
      across[border] = docking == dsTop ? gCalls[0].Rect.Height() : gCalls[0].Rect.Width();
    }
    EXPECT_EQ(across[bbsSingle] - across[bbsNone], 4) << docking;
  }
  DeleteObject(brush);
}

TEST_F(XPPainter, DockSiteRowLines) {
  // At the top the first row lacks the highlight and the last lacks the shadow, so row 1 of 3 has
  // both. At the left the last row keeps its shadow, and at the bottom the first row keeps its
  // highlight. A borderless row has neither line on any side tested.
  const struct {
    TgxBarDockingStyle Style;
    Integer Row, Count;
    bool Borderless, Highlight, Shadow;
  } rules[] = {
      {dsTop, 0, 3, false, false, true},    {dsTop, 1, 3, false, true, true},    {dsTop, 2, 3, false, true, false},
      {dsTop, 1, 3, true, false, false},    {dsLeft, 0, 2, false, false, true},  {dsLeft, 1, 2, false, true, true},
      {dsBottom, 0, 2, false, true, true},  {dsBottom, 1, 2, false, true, false}, {dsRight, 0, 1, false, true, false},
      {dsBottom, 0, 1, true, false, false},
  };
  for (const auto& r : rules) {
    bool highlight = false, shadow = false;
    TgxBarXPPainter::GetDockRowLines(r.Style, r.Row, r.Count, r.Borderless, highlight, shadow);
    EXPECT_EQ(highlight, r.Highlight) << r.Style << " row " << r.Row << " of " << r.Count;
    EXPECT_EQ(shadow, r.Shadow) << r.Style << " row " << r.Row << " of " << r.Count;
  }
  // Drawn over the themed background: a top site of two rows, the second
  // borderless.
  TPaintSurface s(60, 60, kSurfaceFill, pf32bit);
  P.PaintDockSite(s.DC(), TRect{0, 0, 60, 52}, dsTop, {{TRect{0, 0, 60, 26}, false}, {TRect{0, 26, 60, 52}, true}});
  EXPECT_PIXEL(s, 30, 25, clBtnShadow);
  // The themed background may itself have the line's colour, so a pixel counts as a line only when
  // its neighbour inside the row differs.
  EXPECT_FALSE(s.Is(30, 0, clBtnHighlight) && !s.Is(30, 1, clBtnHighlight)) << "no highlight on the first row";
  EXPECT_FALSE(s.Is(30, 26, clBtnHighlight) && !s.Is(30, 27, clBtnHighlight));
  EXPECT_FALSE(s.Is(30, 51, clBtnShadow) && !s.Is(30, 50, clBtnShadow));
}

TEST_F(XPPainter, SharedFlatParts) {
  // The floating frame and the check mark are the flat look's.
  TgxBarFlatPainter* flat = GetSharedFlatPainter();
  TFakeToolbar bar;
  bar.Docking = dsNone;
  // Both surfaces start with the same fill and get the same two drawings in the same order, so any
  // differing pixel comes from the painters.
  TPaintSurface a(40, 40, kSurfaceFill, pf32bit), b(40, 40, kSurfaceFill, pf32bit);
  P.DrawFloatingFrame(&bar, a.DC(), TRect{0, 0, 40, 40});
  flat->DrawFloatingFrame(&bar, b.DC(), TRect{0, 0, 40, 40});
  P.DrawGlyphTick(a.DC(), TRect{10, 10, 19, 17}, 1, true);
  flat->DrawGlyphTick(b.DC(), TRect{10, 10, 19, 17}, 1, true);
  for (Integer y = 0; y < 40; ++y)
    for (Integer x = 0; x < 40; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
  // Two untouched surfaces would also match, so this makes sure that something was drawn.
  EXPECT_GT(a.CountNot(a.Rect(), kSurfaceFill), 0);
}

TEST(XPPainterChoice, WithoutVisualStylesTheManagerTakesTheEnhancedLook) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  ForceVisualStyles(false);
  manager->SetStyle(bmsXP);
  EXPECT_EQ(PainterClassOf(manager->DefaultPainter()), GetPainterClassOfPaintStyle(1));
  ForceVisualStyles(std::nullopt);
  // Going through the flat style makes the second bmsXP a real change, so the painter is chosen
  // again with the forced answer lifted.
  manager->SetStyle(bmsFlat);
  manager->SetStyle(bmsXP);
  EXPECT_EQ(PainterClassOf(manager->DefaultPainter()), TgxBarXPPainter::StaticClass());
  // The form owns the manager and frees it too.
  FreeObject(form);
}

TEST_F(XPPainter, ProgressBarsAreThemedBarAndChunkParts) {
  HBRUSH parent = CreateSolidBrush(RGB(40, 50, 60));
  for (bool vertical : {false, true}) {
    TRecordThemedDrawing record;
    TPaintSurface s(120, 120, kSurfaceFill, pf32bit);
    const TRect r = vertical ? TRect{0, 0, 14, 100} : TRect{0, 0, 100, 14};
    P.DrawProgressBar(s.DC(), r, vertical, 50, 0, 100, clHighlight, false, parent);
    ASSERT_EQ(gCalls.size(), 2u) << vertical;
    EXPECT_EQ(gCalls[0].Theme, GetThemeForKind(dtkProgress));
    EXPECT_EQ(gCalls[0].Part, vertical ? 2 : 1);
    EXPECT_EQ(gCalls[0].Rect, r);
    TRect content = r;
    GetThemeBackgroundContentRect(GetThemeForKind(dtkProgress), s.DC(), vertical ? 2 : 1, 1, r, content);
    EXPECT_EQ(gCalls[1].Part, vertical ? 4 : 3);
    // MulDiv rounds to the nearest whole number, so a content width of 95 would give 48, not 47.
    // The chunk is measured within the content rectangle of the bar part, not the full bar.
    const Integer half = MulDiv(vertical ? content.Height() : content.Width(), 50, 100);
    // A vertical bar fills from the bottom up, a horizontal one from the left.
    const TRect filled = vertical ? TRect{content.Left, content.Bottom - half, content.Right, content.Bottom}
                                  : TRect{content.Left, content.Top, content.Left + half, content.Bottom};
    EXPECT_EQ(gCalls[1].Rect, filled);
  }
  // At the minimum only the bar.
  TRecordThemedDrawing record;
  TPaintSurface s(120, 20, kSurfaceFill, pf32bit);
  P.DrawProgressBar(s.DC(), TRect{0, 0, 100, 14}, false, 0, 0, 100, clHighlight, false, parent);
  EXPECT_EQ(gCalls.size(), 1u);
  DeleteObject(parent);
}
