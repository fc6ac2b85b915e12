/*
 * Paints with the flat bar painter on small surfaces and compares single pixels, or the brush
 * handles it returns, with the expected colours. The fixture creates a form, a manager on it and a
 * painter bound to that manager, because the flat colours come from the manager. Surfaces start in
 * a fill no system colour has, so a pixel still holding it was not painted. Tests that need
 * another face colour or scheme override it for a scope, and the override has to be in place
 * before the painting starts.
 */
#include <gtest/gtest.h>

#include "gxBarFlatPainter.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"

using namespace bars_test;

namespace {

// The colour of the brush handed in as the item's own, so pixels in it show where the painter used
// that brush.
const TColor kItem = static_cast<TColor>(RGB(40, 50, 60));

// A flat painter bound to a manager of its own, for the manager's flat
// brushes.
class FlatPainter : public ::testing::Test {
 protected:
  // The form comes first because it owns the manager, and the painter is bound before any test
  // asks it for a brush.
  void SetUp() override {
    FForm = NewForm<TForm>(nullptr);
    Manager = new TgxBarManager(FForm);
    P.SetBarManager(Manager);
    Item = CreateSolidBrush(ColorToRGB(kItem));
  }
  // The item brush belongs to the fixture and is deleted here; the manager goes with its form.
  void TearDown() override {
    DeleteObject(Item);
    FreeObject(FForm);
  }
  // Index is 0 border, 1 bar, 2 down, 3 down and selected, 4 selected, and isn't checked against
  // that range. The colours are read from the manager at each call.
  TColor Flat(Integer Index) const {
    const TColor colors[] = {Manager->GetFlatToolbarsBorderColor(), Manager->GetFlatToolbarsColor(),
                             Manager->GetFlatToolbarsDownedColor(), Manager->GetFlatToolbarsDownedSelColor(),
                             Manager->GetFlatToolbarsSelColor()};
    return colors[Index];
  }

  TForm* FForm = nullptr;
  TgxBarManager* Manager = nullptr;
  TgxBarFlatPainter P;
  HBRUSH Item = nullptr;
};

}  // namespace

TEST_F(FlatPainter, SelectionFrameAndHighContrast) {
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  P.FrameSelectedRect(s.DC(), TRect{2, 2, 20, 20});
  EXPECT_PIXEL(s, 2, 10, clHighlight);
  // Right is exclusive, so the frame's last column is 19 for a rectangle ending at 20.
  EXPECT_PIXEL(s, 19, 10, clHighlight);
  EXPECT_PIXEL(s, 10, 10, kSurfaceFill);
  // A black button face is taken as high contrast and moves the frame to the highlight text
  // colour. The override lasts until the end of the test.
  TSysColorOverride black(COLOR_BTNFACE, RGB(0, 0, 0));
  // Wipes the first frame, so the next check can't pass on its pixels.
  s.Clear();
  P.FrameSelectedRect(s.DC(), TRect{2, 2, 20, 20});
  EXPECT_PIXEL(s, 2, 10, clHighlightText);
}

TEST_F(FlatPainter, WhiteFaceHotGlyphs) {
  TSysColorOverride white(COLOR_BTNFACE, RGB(255, 255, 255));
  TFakeToolbar bar;
  // The customize arrow's top row (base geometry: x + 3, bottom - 7).
  const TRect mark{0, 0, 11, 22};
  for (const auto& [state, color] : {std::pair{0, clBtnText}, std::pair{1, clBtnFace}}) {
    TPaintSurface s(20, 30, kSurfaceFill, pf32bit);
    bar.MarkState = state;
    P.DrawMarkGlyphs(&bar, s.DC(), mark);
    EXPECT_PIXEL(s, 5, 15, color) << state;
  }
  // The expand chevron of a hot expand button likewise.
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  P.DrawSubMenuExpandButton(s.DC(), true, TRect{0, 0, 30, 20}, 16);
  // Without this check a chevron that drew nothing would pass the next one as 0 == 0. Together
  // they say that something was drawn and all of it is white.
  EXPECT_GT(s.CountNot(s.Rect(), kSurfaceFill), 0);
  EXPECT_EQ(s.CountNot(s.Rect(), kSurfaceFill), s.Count(s.Rect(), clWhite));
}

TEST_F(FlatPainter, Brushes) {
  TFakeToolbar bar;
  // Handles are compared, not colours, so the painter must hand out the manager's or the system's
  // own brush rather than create one.
  EXPECT_EQ(P.GetBarBrush(&bar), Manager->GetFlatToolbarsBrush(1));
  bar.MainMenu = true;
  EXPECT_EQ(P.GetBarBrush(&bar), GetSysColorBrush(COLOR_BTNFACE));
  bar.MainMenu = false;
  // No border, docked at the bottom and filling the whole row: with all three set the bar takes
  // the plain face brush like a main menu.
  bar.Border = bbsNone;
  bar.Docking = dsBottom;
  bar.WholeRow = true;
  EXPECT_EQ(P.GetBarBrush(&bar), GetSysColorBrush(COLOR_BTNFACE)) << "status-bar-like";
  EXPECT_EQ(P.GetToolbarBrush(), Manager->GetFlatToolbarsBrush(1));
  EXPECT_EQ(P.GetAlternateToolbarBrush(), Manager->GetFlatToolbarsBrush(2));
  EXPECT_EQ(P.GetFaceBrush(), Manager->GetFlatToolbarsBrush(3));
  EXPECT_EQ(P.GetSelectionBrush(), Manager->GetFlatToolbarsBrush(4));
  EXPECT_EQ(P.GetMenuBrush(), GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(P.GetOwnerToolbarBrush(), GetSysColorBrush(COLOR_WINDOW));
  EXPECT_EQ(P.GetCaptionColor(true), clInactiveCaption);
  EXPECT_EQ(P.GetCaptionGlyphColor(1), clBtnText);
  EXPECT_EQ(P.GetCaptionGlyphColor(0), clCaptionText);
  // The glyph's background by its states.
  TgxBarGlyphStates s;
  // The states pile up in this one variable from step to step, so the order of the checks matters.
  EXPECT_EQ(P.GetGlyphBackgroundBrush(Item, s), Item);
  s.PaintType = 1;
  EXPECT_EQ(P.GetGlyphBackgroundBrush(Item, s), P.GetPressedItemBrush());
  s.Down = true;
  EXPECT_EQ(P.GetGlyphBackgroundBrush(Item, s), P.GetAlternateToolbarBrush());
  s.DrawnSelected = true;
  // Down and selected together have a brush of their own; clearing Down below leaves the plain
  // selection brush.
  EXPECT_EQ(P.GetGlyphBackgroundBrush(Item, s), P.GetFaceBrush());
  s.Down = false;
  EXPECT_EQ(P.GetGlyphBackgroundBrush(Item, s), P.GetSelectionBrush());
  // An open dropdown outranks the selection, which is still set here.
  s.DroppedDown = true;
  EXPECT_EQ(P.GetGlyphBackgroundBrush(Item, s), P.GetParentBrush(Manager));
}

TEST_F(FlatPainter, DockedFrameRoundsAndStripesTheGrip) {
  TFakeToolbar bar;
  bar.Grip = true;
  TPaintSurface s(40, 26, kSurfaceFill, pf32bit);
  P.DrawDockedBarFrame(&bar, s.DC(), TRect{0, 0, 40, 26});
  EXPECT_PIXEL(s, 0, 10, clBtnFace);
  EXPECT_PIXEL(s, 20, 25, clBtnFace);
  // The corners just inside the frame are painted too, which makes it look rounded. The two
  // neighbours checked below stay clear, so the rounding is one pixel deep.
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{38, 1}, std::pair{1, 24}, std::pair{38, 24}})
    EXPECT_PIXEL(s, x, y, clBtnFace) << x << "," << y;
  EXPECT_PIXEL(s, 2, 1, kSurfaceFill);
  EXPECT_PIXEL(s, 1, 2, kSurfaceFill);
  // The grip: 1 pixel in from the deflated frame (x 3..5), 3 pixels short at
  // both ends (y 5..20), every other row button shadow from the first.
  for (Integer y = 5; y <= 20; ++y)
    for (Integer x = 3; x <= 5; ++x) EXPECT_PIXEL(s, x, y, (y - 5) % 2 == 0 ? clBtnShadow : Flat(1)) << x << "," << y;
  // Just above, below and right of the grip nothing is painted.
  EXPECT_PIXEL(s, 4, 4, kSurfaceFill);
  EXPECT_PIXEL(s, 4, 21, kSurfaceFill);
  EXPECT_PIXEL(s, 6, 10, kSurfaceFill);
}

TEST_F(FlatPainter, CloseCross) {
  TFakeToolbar bar;
  TPaintSurface s(20, 20, kSurfaceFill, pf32bit);
  P.DrawBarCloseButton(&bar, s.DC(), TRect{0, 0, 17, 17}, 0);
  // Deflated to 3..13 x 4..13, made 10 wide and square: four one-pixel
  // diagonals, two each way.
  for (Integer k = 0; k < 9; ++k) {
    // The falling strokes start at (3, 4) and (4, 4), the rising ones at (3, 12) and (4, 12). At k
    // = 4 they cross on (7, 8) and (8, 8), and at k = 8 they end in columns 11 and 12.
    EXPECT_PIXEL(s, 3 + k, 4 + k, clCaptionText) << k;
    EXPECT_PIXEL(s, 4 + k, 4 + k, clCaptionText) << k;
    EXPECT_PIXEL(s, 3 + k, 12 - k, clCaptionText) << k;
    EXPECT_PIXEL(s, 4 + k, 12 - k, clCaptionText) << k;
  }
  // Between the arms and just outside the cross the button's background shows.
  EXPECT_PIXEL(s, 8, 4, clInactiveCaption);
  EXPECT_PIXEL(s, 13, 13, clInactiveCaption);
  EXPECT_PIXEL(s, 2, 4, clInactiveCaption);
}

TEST_F(FlatPainter, SeparatorIsOneShadowLine) {
  for (bool across : {false, true}) {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    const TRect r = across ? TRect{0, 10, 20, 15} : TRect{10, 0, 15, 20};
    P.DrawBarSeparator(across, s.DC(), Item, r);
    // Turns a step through the separator's thickness and a position on its length into x and y, so
    // one loop serves both directions.
    auto at = [&](Integer along, Integer k) { return across ? std::pair{k, 10 + along} : std::pair{10 + along, k}; };
    for (Integer along = 0; along < 5; ++along) {
      const auto [x, y] = at(along, 7);
      // Of the five pixels of thickness the middle one, 2, is the line and the rest is the item's
      // brush.
      EXPECT_PIXEL(s, x, y, along == 2 ? clBtnShadow : kItem) << across << " " << along;
    }
  }
}

TEST_F(FlatPainter, GlyphHighlight) {
  const TRect r{2, 2, 22, 22};
  // The states are filled by position, so a change in their member order would change what these
  // rows test. On a bar the highlight is an edge around an untouched inside; the two menu rows
  // expect the item's brush in both places.
  struct {
    const char* Name;
    TgxBarGlyphStates States;
    TColor Edge;
    TColor Inside;
  } cases[] = {
      {"dropped down", {0, true, false, true}, Flat(0), kSurfaceFill},
      {"down", {0, true, false, false, false, true}, clHighlight, kSurfaceFill},
      {"selected on a bar", {0, true, false, false, false, false, true}, clHighlight, kSurfaceFill},
      {"selected in a menu", {1, true, false, false, false, false, true}, kItem, kItem},
      {"non-recent", {1, true, false, false, false, false, false, false, true}, kItem, kItem},
      {"plain", {0}, kItem, kSurfaceFill},
  };
  for (const auto& c : cases) {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    P.DrawGlyphHighlight(s.DC(), r, c.States, true, Item);
    EXPECT_PIXEL(s, 2, 10, c.Edge) << c.Name;
    EXPECT_PIXEL(s, 10, 10, c.Inside) << c.Name;
  }
}

TEST_F(FlatPainter, CheckMarkIsOneThickStroke) {
  // Column x + 3s through the lowest point y + 4s: s + 1 rows, nothing else.
  const struct {
    Integer Scale;
    TRect Box;
    // Column is the box's left plus 3 * Scale: 10 + 3 = 13 and 10 + 6 = 16. Vertex is the first
    // row of the stroke there, which covers rows 15 to 16 at scale 1 and 21 to 23 at scale 2.
    Integer Column, Vertex;
  } cases[] = {{1, {10, 10, 19, 17}, 13, 15}, {2, {10, 10, 28, 24}, 16, 21}};
  for (const auto& c : cases) {
    TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
    P.DrawGlyphTick(s.DC(), c.Box, c.Scale, true);
    for (Integer k = 0; k <= c.Scale; ++k) EXPECT_PIXEL(s, c.Column, c.Vertex + k, clBlack) << c.Scale;
    // The rows right above and below the stroke must be clear, or a thicker or doubled stroke
    // would pass.
    EXPECT_PIXEL(s, c.Column, c.Vertex - 1, kSurfaceFill) << c.Scale;
    EXPECT_PIXEL(s, c.Column, c.Vertex + c.Scale + 1, kSurfaceFill) << c.Scale;
    s.Clear();
    P.DrawGlyphTick(s.DC(), c.Box, c.Scale, false);
    EXPECT_PIXEL(s, c.Column, c.Vertex, clBtnShadow) << c.Scale;
  }
  // On a white face the enabled tick turns from black to white.
  TSysColorOverride white(COLOR_BTNFACE, RGB(255, 255, 255));
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  P.DrawGlyphTick(s.DC(), TRect{10, 10, 19, 17}, 1, true);
  EXPECT_PIXEL(s, 13, 15, clWhite);
}

TEST_F(FlatPainter, MenuItemBackground) {
  // The glyph ends at x 19 and the glyph column reaches to x 20, so x 21 is the first pixel of the
  // rest.
  const TRect row{0, 0, 100, 24}, glyph{1, 3, 19, 21};
  TPaintSurface s(110, 30, kSurfaceFill, pf32bit);
  P.DrawButtonBackground(s.DC(), row, glyph, 20, Item, false, true, false);
  // The border in two parts: the glyph column in the flat toolbars colour,
  // the rest in the item's.
  EXPECT_PIXEL(s, 10, 0, Flat(1));
  EXPECT_PIXEL(s, 21, 0, kItem);
  EXPECT_PIXEL(s, 50, 23, kItem);
  EXPECT_PIXEL(s, 20, 12, Flat(1)) << "the column right of the glyph";
  EXPECT_PIXEL(s, 10, 1, Flat(1)) << "above the glyph";
  EXPECT_PIXEL(s, 50, 12, kItem);
  EXPECT_PIXEL(s, 10, 12, kSurfaceFill) << "the glyph keeps its own";
  s.Clear();
  // Once selected, the row has a highlight border and one selection colour throughout, the glyph
  // column included.
  P.DrawButtonBackground(s.DC(), row, glyph, 20, Item, true, true, false);
  EXPECT_PIXEL(s, 0, 12, clHighlight);
  EXPECT_PIXEL(s, 50, 12, Flat(4));
  EXPECT_PIXEL(s, 20, 12, Flat(4));
}

TEST_F(FlatPainter, OwnerFrameJoinsTheOpenMenu) {
  // The menu overlaps the item's bottom row: that row takes the parent
  // brush, the other three sides the border, and the menu's area is left.
  const TRect item{10, 10, 40, 30}, menu{10, 29, 80, 90};
  TPaintSurface s(100, 100, kSurfaceFill, pf32bit);
  P.DrawOwnerFrameThrough(s.DC(), item, menu);
  // The item ends at 30 and the menu starts at 29, so they share row 29. Taking the parent brush
  // there leaves no line between the item and its open menu.
  EXPECT_PIXEL(s, 20, 29, Flat(1));
  EXPECT_PIXEL(s, 10, 20, Flat(0));
  EXPECT_PIXEL(s, 39, 20, Flat(0));
  EXPECT_PIXEL(s, 20, 10, Flat(0));
  EXPECT_PIXEL(s, 20, 50, kSurfaceFill);
}

TEST_F(FlatPainter, MenuSeparatorAndDetachCaption) {
  TPaintSurface s(120, 40, kSurfaceFill, pf32bit);
  // The rectangle is 5 high, so the line lies in its middle row, 2. No bar is passed, and none is
  // needed here.
  P.DrawMenuSeparatorRow(nullptr, s.DC(), Item, TRect{0, 0, 100, 5});
  EXPECT_PIXEL(s, 7, 2, kItem);
  EXPECT_PIXEL(s, 8, 2, clBtnShadow) << "from the indent";
  EXPECT_PIXEL(s, 99, 2, clBtnShadow);
  EXPECT_PIXEL(s, 50, 1, kItem);
  // Detach caption: a 33-pixel grip of every other row in button shadow.
  s.Clear();
  P.DrawDetachCaption(s.DC(), TRect{0, 10, 101, 20}, false);
  EXPECT_PIXEL(s, 5, 15, Flat(1));
  // The grip stays one pixel clear of the caption's top and bottom, covering rows 11 to 18 with
  // shadow on 11, 13, 15 and 17.
  for (Integer y = 11; y < 19; ++y) EXPECT_PIXEL(s, 50, y, (y - 11) % 2 == 0 ? clBtnShadow : Flat(1)) << y;
  // Centred in 101 pixels, the grip starts at (101 - 33) / 2 = 34 and ends at 66; the pixels on
  // either side keep the caption's ground.
  EXPECT_PIXEL(s, 34, 11, clBtnShadow);
  EXPECT_PIXEL(s, 33, 11, Flat(1));
  EXPECT_PIXEL(s, 66, 11, clBtnShadow);
  EXPECT_PIXEL(s, 67, 11, Flat(1));
}

TEST_F(FlatPainter, SplitButtonFrame) {
  // Down or selected gives the highlight frame, in a menu as well. Otherwise the place decides:
  // button shadow in a menu, the item's own brush on a bar.
  const struct {
    bool Down, Selected, InMenu;
    TColor Edge;
  } cases[] = {
      {false, false, false, kItem},
      {false, false, true, clBtnShadow},
      {false, true, false, clHighlight},
      {true, false, false, clHighlight},
      {false, true, true, clHighlight},
  };
  for (const auto& c : cases) {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    P.DrawSplitButtonFrame(s.DC(), c.Down, c.Selected, c.InMenu, Item, TRect{10, 0, 22, 20});
    EXPECT_PIXEL(s, 10, 10, c.Edge) << c.Down << c.Selected << c.InMenu;
    // Just the frame is drawn; what was inside stays.
    EXPECT_PIXEL(s, 15, 10, kSurfaceFill);
  }
  // The Office 11 look frames the menu case in its separator colour.
  TOffice11SchemeForce blue(Office11SchemeBlue);
  TgxBarOffice11Painter o;
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  o.DrawSplitButtonFrame(s.DC(), false, false, true, Item, TRect{10, 0, 22, 20});
  EXPECT_PIXEL(s, 10, 10, GetOffice11RoleColor(o11SeparatorDark));
}

// A hot spin arrow takes the face colour on a white face (over the dark
// selection brush); otherwise arrows are in button text, disabled ones in
// button shadow.
TEST_F(FlatPainter, SpinArrowByHotStateAndFace) {
  const struct {
    bool WhiteFace, Hot, Enabled;
    TColor Arrow;
  } cases[] = {
      {true, true, true, clBtnFace},   {true, false, true, clBtnText}, {false, true, true, clBtnText},
      {false, false, true, clBtnText}, {true, true, false, clBtnShadow},
  };
  const TRect button{0, 0, 15, 9};
  // The position is worked out with the painter's own functions, so the probe follows the arrow if
  // its geometry changes.
  const TSize size = P.CalcSpinArrowSize(18);
  const TPoint at = P.CalcSpinArrowPos(TRect{1, 1, 14, 8}, 3, size);
  for (const auto& c : cases) {
    // Holds the override for one pass when the row asks for it, so the next row starts from the
    // system's own face colour again.
    std::optional<TSysColorOverride> face;
    if (c.WhiteFace) face.emplace(COLOR_BTNFACE, RGB(255, 255, 255));
    TPaintSurface s(20, 12, kSurfaceFill, pf32bit);
    P.DrawSpinButton(s.DC(), button, 3, 0, c.Hot, c.Enabled, Item, size);
    // Probes the middle of the arrow's top row. The last row of the table is hot on a white face
    // but disabled, and disabled wins.
    EXPECT_PIXEL(s, at.X + size.cx / 2, at.Y, c.Arrow) << c.WhiteFace << c.Hot << c.Enabled;
  }
}
