/*
 * Checks the colours and the drawing of the Office 11 look by painting into off-screen surfaces
 * and reading single pixels back. Expected role colours are worked out apart from the palette, by
 * Mix and Blend for system colours or as fixed numbers for a scheme. The pixel tests then take the
 * palette's role colours as given and check where the painter puts them. The scheme, the system
 * colours and the gradient function are shared beyond one painter, so a test sets them before it
 * reads a colour, and a replaced gradient function is put back at the end.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gxBarDockSites.h"
#include "gxBarManager.h"
#include "gxBarOffice11Painter.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"
#include "gxOffice11.h"
#include "uiGeometry.h"

using namespace bars_test;

namespace {

TColor Rgb(int R, int G, int B) { return static_cast<TColor>(RGB(R, G, B)); }
int Channel(COLORREF C, int I) { return static_cast<int>((C >> (8 * I)) & 0xFF); }
COLORREF Sys(Integer Index) { return GetSysColor(Index); }

// The palette's arithmetic, restated: Percent of A, the rest of B.
TColor Mix(COLORREF A, COLORREF B, int Percent) {
  int c[3];
  // MulDiv rounds each share to the nearest whole number before they are added, which can differ
  // by one from rounding the sum once. With A = 200, B = 255 and 22 percent the result is 199 + 44
  // = 243.
  for (int i = 0; i < 3; ++i) c[i] = MulDiv(Channel(B, i), 100 - Percent, 100) + MulDiv(Channel(A, i), Percent, 100);
  return Rgb(c[0], c[1], c[2]);
}

// The weights are percentages and a negative one subtracts, so a sum can leave the byte range and
// is clamped. With weights -15, 29 and 86, a face of 240, a highlight of 255 and a window of 255
// give -36 + 74 + 219 = 257, held at 255.
TColor Blend(int Face, int Highlight, int Window) {
  const COLORREF face = Sys(COLOR_BTNFACE);
  // A pure black or pure white button face skips the weights and yields the highlight colour
  // unmixed. The mask drops the top byte, which holds no colour.
  if ((face & 0xFFFFFF) == 0 || (face & 0xFFFFFF) == 0xFFFFFF) return static_cast<TColor>(Sys(COLOR_HIGHLIGHT));
  int c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = std::clamp(MulDiv(Channel(face, i), Face, 100) + MulDiv(Channel(Sys(COLOR_HIGHLIGHT), i), Highlight, 100) +
                          MulDiv(Channel(Sys(COLOR_WINDOW), i), Window, 100),
                      0, 255);
  return Rgb(c[0], c[1], c[2]);
}

// Turns a symbolic colour such as clBtnFace into the RGB value in force, so that it can be
// compared with a role colour. A plain RGB value comes through unchanged.
TColor Resolved(TColor C) { return static_cast<TColor>(ColorToRGB(C)); }

}  // namespace

// Each row is checked without a scheme against a colour derived from the system colours, then
// under the three schemes against that scheme's fixed value. The mark corner and the non-recent
// band are checked outside the table, since their expected values are mixes of other colours.
TEST(Office11Painter, RoleColoursFollowTheSystemOrTheScheme) {
  using F = std::function<TColor()>;
  // Returns a function, not a colour, so the system colour is read when a row is checked rather
  // than when the table is built.
  auto sys = [](Integer i) { return [i] { return static_cast<TColor>(Sys(i)); }; };
  const F toolbarLight = [] { return Mix(Sys(COLOR_BTNFACE), Sys(COLOR_WINDOW), 22); };
  const F toolbarDark = [] { return Mix(Sys(COLOR_BTNFACE), Sys(COLOR_WINDOW), 96); };
  const F hot = [] { return Blend(-15, 29, 86); };
  const F pressed = [] { return Blend(42, 11, 47); };
  const F selection = [] { return Blend(-2, 30, 72); };
  // These weights add up to 98, not 100, so three equal channels of 200 give 28 + 88 + 80 = 196.
  const F pressedEnds = [] { return Blend(14, 44, 40); };
  const struct {
    TgxBarOffice11Role Role;
    F Classic;
    TColor Blue, Olive, Silver;
  } rows[] = {
      {o11ToolbarLight, toolbarLight, Rgb(221, 236, 254), Rgb(244, 247, 222), Rgb(243, 244, 250)},
      {o11ToolbarDark, toolbarDark, Rgb(129, 169, 226), Rgb(183, 198, 145), Rgb(153, 151, 181)},
      {o11DockColor1, sys(COLOR_BTNFACE), Rgb(158, 190, 245), Rgb(217, 217, 167), Rgb(215, 215, 229)},
      {o11DockColor2, [] { return Mix(Sys(COLOR_BTNFACE), Sys(COLOR_WINDOW), 20); }, Rgb(195, 218, 249),
       Rgb(242, 240, 228), Rgb(243, 243, 247)},
      {o11MarkLight, [] { return Mix(Sys(COLOR_BTNSHADOW), Sys(COLOR_WINDOW), 74); }, Rgb(117, 166, 241),
       Rgb(176, 194, 140), Rgb(179, 178, 200)},
      {o11MarkDark, sys(COLOR_BTNSHADOW), Rgb(0, 53, 145), Rgb(96, 119, 107), Rgb(118, 116, 146)},
      {o11MarkLightHot, hot, Rgb(255, 248, 211), Rgb(255, 248, 211), Rgb(255, 248, 211)},
      {o11MarkDarkHot, hot, Rgb(255, 193, 118), Rgb(255, 193, 118), Rgb(255, 193, 118)},
      {o11MarkLightPressed, pressed, Rgb(254, 149, 82), Rgb(254, 149, 82), Rgb(254, 149, 82)},
      {o11MarkDarkPressed, pressed, Rgb(255, 221, 152), Rgb(255, 221, 152), Rgb(255, 221, 152)},
      {o11BarShadow, [] { return Mix(Sys(COLOR_BTNFACE), Sys(COLOR_WINDOW), 85); }, Rgb(59, 97, 156),
       Rgb(96, 128, 88), Rgb(124, 124, 148)},
      {o11BarCorner, sys(COLOR_BTNFACE), Rgb(123, 164, 224), Rgb(181, 196, 143), Rgb(147, 145, 176)},
      {o11GripDark, [] { return Mix(Sys(COLOR_BTNSHADOW), Sys(COLOR_WINDOW), 76); }, Rgb(39, 65, 118),
       Rgb(81, 94, 51), Rgb(84, 84, 117)},
      {o11GripLight, sys(COLOR_WINDOW), Rgb(255, 255, 255), Rgb(255, 255, 255), Rgb(255, 255, 255)},
      {o11SeparatorDark, [] { return Mix(Sys(COLOR_BTNSHADOW), Sys(COLOR_WINDOW), 70); }, Rgb(106, 140, 203),
       Rgb(96, 128, 88), Rgb(110, 109, 143)},
      {o11SeparatorLight, [] { return clWhite; }, Rgb(241, 249, 255), Rgb(244, 247, 222), Rgb(255, 255, 255)},
      {o11MarkGlyphDark, sys(COLOR_BTNTEXT), clBlack, clBlack, clBlack},
      {o11MarkGlyphLight, sys(COLOR_WINDOW), clWhite, clWhite, clWhite},
      {o11FloatingBorder, sys(COLOR_BTNSHADOW), Rgb(42, 102, 201), Rgb(116, 134, 94), Rgb(122, 121, 153)},
      {o11FloatingInner, toolbarDark, Rgb(196, 219, 249), Rgb(225, 222, 173), Rgb(219, 218, 228)},
      {o11Caption, sys(COLOR_BTNSHADOW), Rgb(42, 102, 201), Rgb(116, 134, 94), Rgb(122, 121, 153)},
      {o11CaptionText, sys(COLOR_BTNHIGHLIGHT), clWhite, clWhite, clWhite},
      {o11SelectedText, sys(COLOR_BTNHIGHLIGHT), clWhite, clWhite, clWhite},
      {o11CaptionGlyphHot, sys(COLOR_BTNTEXT), clBlack, clBlack, clBlack},
      {o11CaptionGlyphPressed, sys(COLOR_BTNTEXT), clBlack, clBlack, clBlack},
      {o11Border, sys(COLOR_BTNSHADOW), Rgb(0, 45, 150), Rgb(117, 141, 94), Rgb(124, 124, 148)},
      {o11Window, sys(COLOR_WINDOW), Rgb(246, 246, 246), Rgb(244, 244, 238), Rgb(253, 250, 255)},
      {o11Selection, selection, Rgb(255, 238, 194), Rgb(255, 238, 194), Rgb(255, 238, 194)},
      {o11HotFirst, selection, Rgb(255, 244, 204), Rgb(255, 244, 204), Rgb(255, 244, 204)},
      {o11HotSecond, selection, Rgb(255, 208, 145), Rgb(255, 208, 145), Rgb(255, 208, 145)},
      {o11HighlightFrame, sys(COLOR_HIGHLIGHT), Rgb(0, 0, 128), Rgb(63, 93, 56), Rgb(75, 75, 111)},
      {o11PressedFirst, pressedEnds, Rgb(255, 211, 142), Rgb(255, 211, 142), Rgb(255, 211, 142)},
      {o11PressedSecond, pressedEnds, Rgb(254, 145, 78), Rgb(254, 145, 78), Rgb(254, 145, 78)},
      {o11Checked, [] { return Blend(41, 11, 48); }, Rgb(255, 192, 111), Rgb(255, 192, 111), Rgb(255, 192, 111)},
      {o11CheckedHot, pressedEnds, Rgb(254, 128, 62), Rgb(254, 128, 62), Rgb(254, 128, 62)},
      {o11Parent, toolbarDark, Rgb(203, 225, 252), Rgb(216, 227, 182), Rgb(214, 211, 231)},
      {o11DetachCaption, toolbarDark, Rgb(169, 199, 240), Rgb(197, 212, 159), Rgb(192, 192, 211)},
      {o11Text, sys(COLOR_BTNTEXT), clBlack, clBlack, clBlack},
      {o11DisabledText, sys(COLOR_GRAYTEXT), Rgb(141, 141, 141), Rgb(141, 141, 141), Rgb(141, 141, 141)},
      {o11MenuBandLight, toolbarLight, Rgb(221, 236, 254), Rgb(244, 247, 222), Rgb(243, 244, 250)},
      {o11MenuBandDark, toolbarDark, Rgb(129, 169, 226), Rgb(183, 198, 145), Rgb(153, 151, 181)},
  };
  {
    // The block ends this setting before the loop further down forces a scheme.
    TOffice11SchemeForce none(Office11SchemeNone);
    for (const auto& r : rows)
      EXPECT_EQ(GetOffice11RoleColor(r.Role), Resolved(r.Classic())) << "no scheme, role " << r.Role;
    // The derived roles: the mark corner, the non-recent band.
    EXPECT_EQ(GetOffice11RoleColor(o11MarkCorner), Mix(Sys(COLOR_BTNSHADOW), Sys(COLOR_WINDOW), 50));
    // The second colour is black, so the mix only darkens: a channel of 240 becomes 221.
    EXPECT_EQ(GetOffice11RoleColor(o11MenuBandLightNonRecent), Mix(ColorToRGB(toolbarLight()), 0, 92));
  }
  for (Byte scheme : {Office11SchemeBlue, Office11SchemeOlive, Office11SchemeSilver}) {
    TOffice11SchemeForce force(scheme);
    // Stops the test if the scheme did not take hold, as the rows would then be compared with the
    // wrong column.
    ASSERT_EQ(CurrentOffice11ColorScheme(), scheme);
    for (const auto& r : rows) {
      const TColor expected = scheme == Office11SchemeBlue ? r.Blue : scheme == Office11SchemeOlive ? r.Olive : r.Silver;
      EXPECT_EQ(GetOffice11RoleColor(r.Role), Resolved(expected)) << "scheme " << int(scheme) << ", role " << r.Role;
    }
    // With a scheme the mark corner mixes the mark light into the toolbar light.
    for (Integer state = 0; state < 3; ++state) {
      // The mark roles of neighbouring states lie o11MarkStateStep apart in the enumeration, and
      // state 0 is the base role itself. The enumeration's order and that constant must therefore
      // change together.
      const auto role = [state](TgxBarOffice11Role base) {
        return static_cast<TgxBarOffice11Role>(base + state * o11MarkStateStep);
      };
      // The toolbar light takes no state step, so its 10 percent is the same in all three states.
      // For blue in state 0 the red channel is 22 from 221 plus 105 from 117, which makes 127.
      EXPECT_EQ(GetOffice11RoleColor(role(o11MarkCorner)),
                Mix(ColorToRGB(GetOffice11RoleColor(role(o11MarkLight))),
                    ColorToRGB(GetOffice11RoleColor(o11ToolbarLight)), 90))
          << state;
    }
  }
}

// Runs without a scheme, because the scheme colours are fixed and would not show a changed system
// colour. SysColorChanged has to follow the override, and has to run once more after the override
// is gone.
TEST(Office11Painter, SystemColourChangeRereadsThePalette) {
  TOffice11SchemeForce none(Office11SchemeNone);
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  manager->SetStyle(bmsOffice11);
  {
    TSysColorOverride face(COLOR_BTNFACE, RGB(200, 100, 50));
    manager->SysColorChanged();
    // On a white window this mix comes to (243, 221, 210).
    EXPECT_EQ(GetOffice11RoleColor(o11ToolbarLight), Mix(RGB(200, 100, 50), Sys(COLOR_WINDOW), 22));
    EXPECT_EQ(GetOffice11RoleColor(o11DockColor1), Rgb(200, 100, 50));
  }
  // The override ended with its block, but the palette was last read under it. Without this second
  // call the false button face could reach later tests.
  manager->SysColorChanged();
  EXPECT_EQ(GetOffice11RoleColor(o11DockColor1), Resolved(clBtnFace));
  FreeObject(form);
}

namespace {

// The docked frame's pixel map, restated for one toolbar under the blue
// scheme: the dock site paints dock colour 1 under it.
struct TFrameMap {
  // The colours are copied when the object is made, so a TFrameMap must be built after its scheme
  // is forced and does not follow a later change.
  TColor Dock, Corner, Shadow, MarkCorner, MarkDark, Light, Dark;
  TFrameMap()
      : Dock(GetOffice11RoleColor(o11DockColor1)),
        Corner(GetOffice11RoleColor(o11BarCorner)),
        Shadow(GetOffice11RoleColor(o11BarShadow)),
        MarkCorner(GetOffice11RoleColor(o11MarkCorner)),
        MarkDark(GetOffice11RoleColor(o11MarkDark)),
        Light(GetOffice11RoleColor(o11ToolbarLight)),
        Dark(GetOffice11RoleColor(o11ToolbarDark)) {}
  // The toolbar gradient at row (or column) I of a bar N thick.
  TColor Band(Integer N, Integer I) const {
    TPaintSurface s(1, N, kSurfaceFill, pf32bit);
    FillOffice11BandGradient(s.DC(), TRect{0, 1, 1, N - 1}, Light, Dark, false);
    return static_cast<TColor>(s.Pixel(0, I));
  }
  // The order of the two colours does not matter, since each half is rounded alike. Red values 158
  // and 123 give 79 + 62 = 141.
  static TColor Half(TColor A, TColor B) { return Mix(ColorToRGB(A), ColorToRGB(B), 50); }
};

struct TPixelCase {
  Integer X, Y;
  TColor Color;
};

// Paints one toolbar on a fresh surface and compares the listed pixels. W and H must be the size
// the caller used for its positions and band colours.
void CheckFrame(TFakeToolbar& Bar, Integer W, Integer H, std::initializer_list<TPixelCase> Pixels, const char* Name) {
  TgxBarOffice11Painter p;
  TPaintSurface s(W, H, kSurfaceFill, pf32bit);
  const TRect window{0, 0, W, H};
  // The background goes down first and the frame over it; the pixel lists describe the two
  // together.
  p.PaintDockedBarBackground(&Bar, s.DC(), nullptr, window);
  p.DrawDockedBarFrame(&Bar, s.DC(), window);
  for (const TPixelCase& c : Pixels) EXPECT_PIXEL(s, c.X, c.Y, c.Color) << Name << " at " << c.X << "," << c.Y;
}

}  // namespace

TEST(Office11Painter, DockedFramePixelMaps) {
  TOffice11SchemeForce blue(Office11SchemeBlue);
  const TFrameMap m;
  TFakeToolbar bar;
  // The fake toolbar gets its dock colour from the same map, so pixels the painter takes from the
  // dock site can be compared with m.Dock.
  bar.DockColor = m.Dock;
  const Integer W = 60, H = 26, M = 11;
  bar.MarkSize = M;
  // All the blended corner pixels along the top use the colour of row 2, even those that lie in
  // row 1, such as (3, 1).
  const TColor band2 = m.Band(H, 2);
  // Horizontal, without its mark.
  bar.Mark = false;
  // With W = 60 and H = 26 the left two columns and the top row stay dock colour. The shadow runs
  // along row 25 from column 4 to column 57, and the corners are cut by one dock pixel with
  // half-mixed pixels beside it.
  CheckFrame(bar, W, H,
             {{0, 10, m.Dock}, {1, 10, m.Dock}, {20, 0, m.Dock}, {2, 1, m.Dock}, {W - 1, 1, m.Dock},
              {2, H - 1, m.Dock}, {W - 1, H - 1, m.Dock}, {2, H - 2, m.Dock}, {3, H - 1, m.Dock},
              {2, 2, TFrameMap::Half(m.Dock, band2)}, {3, 1, TFrameMap::Half(m.Dock, band2)},
              {2, H - 3, TFrameMap::Half(m.Dock, m.Corner)}, {3, H - 2, TFrameMap::Half(m.Dock, m.Corner)},
              {3, H - 3, m.Corner}, {W - 2, 1, TFrameMap::Half(m.Dock, band2)},
              {W - 1, 2, TFrameMap::Half(m.Dock, band2)}, {W - 2, H - 1, TFrameMap::Half(m.Corner, m.Dock)},
              {W - 1, H - 2, TFrameMap::Half(m.Corner, m.Dock)}, {W - 2, H - 2, m.Corner}, {4, H - 1, m.Shadow},
              {W - 3, H - 1, m.Shadow}, {20, 1, m.Band(H, 1)}, {2, 10, m.Band(H, 10)}, {W - 1, 10, m.Band(H, 10)},
              {20, H - 2, m.Band(H, H - 2)}},
             "horizontal");
  // Horizontal, with its mark: the end belongs to the mark's colours.
  bar.Mark = true;
  // The mark's own colours begin at column W - M - 1 = 48. The half-mixed pixels at column 47 join
  // it to the bar, and the shadow now ends at column 46 instead of 57.
  CheckFrame(bar, W, H,
             {{W - M - 1, 1, m.MarkCorner}, {W - 2, 2, m.MarkCorner},
              {W - M - 2, 1, TFrameMap::Half(m.MarkCorner, band2)}, {W - 2, 1, TFrameMap::Half(m.MarkCorner, m.Dock)},
              {W - 1, 2, TFrameMap::Half(m.MarkCorner, m.Dock)}, {W - 1, H - 2, TFrameMap::Half(m.MarkDark, m.Dock)},
              {W - 2, H - 1, TFrameMap::Half(m.MarkDark, m.Dock)},
              {W - M - 2, H - 1, TFrameMap::Half(m.MarkDark, m.Corner)},
              {W - M - 1, H - 2, TFrameMap::Half(m.MarkDark, m.Corner)}, {W - M - 2, H - 2, m.Corner},
              {W - M - 3, H - 1, m.Shadow}, {W - 1, H - 1, m.Dock}, {2, 2, TFrameMap::Half(m.Dock, band2)}},
             "horizontal with mark");
  // Vertical: the same turned, the grip end at the top.
  bar.Docking = dsLeft;
  const Integer VW = 26, VH = 60;
  // The gradient runs across the width here, so these are columns. Unlike the horizontal bar, the
  // two corners on the light side differ: the top one mixes with column 1, the bottom one with
  // column 2.
  const TColor col1 = m.Band(VW, 1), col2 = m.Band(VW, 2);
  bar.Mark = false;
  // The two dock-coloured lines are now rows 0 and 1, and the shadow runs down column 25 from row
  // 4 to row 57.
  CheckFrame(bar, VW, VH,
             {{10, 0, m.Dock}, {10, 1, m.Dock}, {0, 20, m.Dock}, {1, 2, m.Dock}, {VW - 1, 2, m.Dock},
              {1, VH - 1, m.Dock}, {VW - 1, VH - 1, m.Dock}, {VW - 2, 2, TFrameMap::Half(m.Dock, m.Corner)},
              {VW - 1, 3, TFrameMap::Half(m.Dock, m.Corner)}, {VW - 2, 3, m.Corner},
              {1, 3, TFrameMap::Half(m.Dock, col1)}, {2, 2, TFrameMap::Half(m.Dock, col1)},
              {1, VH - 2, TFrameMap::Half(m.Dock, col2)}, {2, VH - 1, TFrameMap::Half(m.Dock, col2)},
              {VW - 2, VH - 1, TFrameMap::Half(m.Corner, m.Dock)}, {VW - 1, VH - 2, TFrameMap::Half(m.Corner, m.Dock)},
              {VW - 2, VH - 2, m.Corner}, {VW - 1, 4, m.Shadow}, {VW - 1, VH - 3, m.Shadow}},
             "vertical");
  bar.Mark = true;
  // The mark takes the bottom end from row VH - M - 1 = 48, its corner colour on the left and its
  // dark colour on the right. The shadow stops at row 46.
  CheckFrame(bar, VW, VH,
             {{1, VH - M - 2, TFrameMap::Half(m.MarkCorner, col2)}, {1, VH - M - 1, m.MarkCorner},
              {2, VH - 2, m.MarkCorner}, {1, VH - 2, TFrameMap::Half(m.MarkCorner, m.Dock)},
              {2, VH - 1, TFrameMap::Half(m.MarkCorner, m.Dock)}, {VW - 1, VH - 2, TFrameMap::Half(m.MarkDark, m.Dock)},
              {VW - 2, VH - 1, TFrameMap::Half(m.MarkDark, m.Dock)},
              {VW - 2, VH - M - 1, TFrameMap::Half(m.MarkDark, m.Corner)},
              {VW - 1, VH - M - 2, TFrameMap::Half(m.MarkDark, m.Corner)}, {VW - 2, VH - M - 2, m.Corner},
              {VW - 1, VH - M - 3, m.Shadow}},
             "vertical with mark");
}

// A main menu keeps its two-pixel margins on the long sides only, so they change from top and
// bottom to left and right with the docking side, while an ordinary toolbar has them on all four
// sides.
TEST(Office11Painter, MainMenuHasNoRoundedFrame) {
  TOffice11SchemeForce blue(Office11SchemeBlue);
  TgxBarOffice11Painter p;
  TFakeToolbar bar;
  bar.MainMenu = true;
  EXPECT_EQ(p.GetDockedBarMargins(&bar), (TRect{0, 2, 0, 2}));
  bar.Docking = dsRight;
  EXPECT_EQ(p.GetDockedBarMargins(&bar), (TRect{2, 0, 2, 0}));
  bar.MainMenu = false;
  EXPECT_EQ(p.GetDockedBarMargins(&bar), (TRect{2, 2, 2, 2}));
  // Only the dock site's background along both long sides; no corners.
  bar.MainMenu = true;
  bar.Docking = dsTop;
  bar.DockColor = GetOffice11RoleColor(o11DockColor1);
  TPaintSurface s(60, 26, kSurfaceFill, pf32bit);
  // No background is painted first, so a pixel the frame leaves alone still shows the surface's
  // fill.
  p.DrawDockedBarFrame(&bar, s.DC(), TRect{0, 0, 60, 26});
  EXPECT_PIXEL(s, 20, 1, bar.DockColor);
  EXPECT_PIXEL(s, 20, 24, bar.DockColor);
  EXPECT_PIXEL(s, 20, 2, kSurfaceFill);
  // On a rounded bar of this height the pixel at column 3, row 23 is the solid corner colour, so
  // an untouched one shows that no corner was drawn.
  EXPECT_PIXEL(s, 3, 23, kSurfaceFill);
}

TEST(Office11Painter, DockSiteGradientAndAlignedSites) {
  TOffice11SchemeForce blue(Office11SchemeBlue);
  // The stepped gradient ends exactly on its colours.
  const TgxGradientFillFunc bound = GetGradientFillFunc();
  // With no function set the painter falls back to the stepped gradient, whose end pixels can be
  // compared exactly. The setting outlives this test and is put back below; an ASSERT in between
  // would return early and skip that.
  SetGradientFillFunc(nullptr);
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  manager->SetStyle(bmsOffice11);
  auto* site = new TgxBarDockControl(form);
  site->SetBarManager(manager);
  site->SetBounds(0, 0, 100, 30);
  IgxBarPainter* p = manager->DefaultPainter();
  const TColor c1 = GetOffice11RoleColor(o11DockColor1), c2 = GetOffice11RoleColor(o11DockColor2);
  const struct {
    TgxBarDockAlign Align;
    TColor Left, Right;
  } cases[] = {{dalTop, c1, c2}, {dalLeft, c1, c1}, {dalRight, c2, c2}};
  // A top site runs from the first dock colour to the second across its width. A left site is
  // filled with the first alone and a right site with the second.
  for (const auto& c : cases) {
    site->SetDockAlign(c.Align);
    // Set again after the alignment, so that each case draws a site of 100 by 30, the size the
    // pixel positions rely on.
    site->SetBounds(0, 0, 100, 30);
    // Drops the background kept from the previous alignment, which would otherwise be drawn again.
    site->FreeBackgroundCache();
    TPaintSurface s(100, 30, kSurfaceFill, pf32bit);
    p->DrawDockSiteBackground(site, s.DC(), TRect{0, 0, 100, 30});
    EXPECT_PIXEL(s, 0, 10, c.Left) << c.Align;
    EXPECT_PIXEL(s, 99, 10, c.Right) << c.Align;
    if (c.Left == c.Right) {
      EXPECT_EQ(s.Count(c.Left), 100 * 30) << c.Align;
    }
  }
  SetGradientFillFunc(bound);
  // The manager and the site were created with the form as their owner and are not freed
  // separately.
  FreeObject(form);
}

TEST(Office11Painter, MarkGlyphsExpandButtonAndGlyphBand) {
  TOffice11SchemeForce blue(Office11SchemeBlue);
  TgxBarOffice11Painter p;
  TFakeToolbar bar;
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  // The customize arrow of a bordered horizontal toolbar at (right - 6,
  // bottom - 8): light one pixel right and down under dark.
  p.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 11, 22});
  // The anchor is (11 - 6, 22 - 8) = (5, 14). The dark top row ends at columns 5 and 9, and its
  // light copy ends at column 10 one row lower. Column 5 of that lower row belongs to neither.
  EXPECT_PIXEL(s, 5, 14, GetOffice11RoleColor(o11MarkGlyphDark));
  EXPECT_PIXEL(s, 9, 14, GetOffice11RoleColor(o11MarkGlyphDark));
  EXPECT_PIXEL(s, 10, 15, GetOffice11RoleColor(o11MarkGlyphLight));
  EXPECT_PIXEL(s, 5, 15, kSurfaceFill);
  // The expand button: the bitmap, and the button its height + 2 tall.
  TBitmap* expand = Office11Palette().SubmenuExpandBitmap.get();
  // The bitmap's height is read below, so the test must not go on without it.
  ASSERT_NE(expand, nullptr);
  Integer markSize = 0, arrow = 0;
  p.CalcMenuMarkMetrics(&s.Canvas, 16, markSize, arrow);
  EXPECT_EQ(markSize, expand->GetHeight() + 2);
  s.Clear();
  p.DrawSubMenuExpandButton(s.DC(), false, TRect{0, 0, 40, markSize}, markSize);
  EXPECT_GT(s.CountNot(s.Rect(), kSurfaceFill), 0);
  // Nothing may be drawn below the button, whose rows end at markSize - 1.
  EXPECT_EQ(s.CountNot(TRect{0, markSize, 40, 40}, kSurfaceFill), 0);
  // The glyph band of a sub-menu item, darker for non-recent items.
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  for (bool nonRecent : {false, true}) {
    s.Clear();
    // The gradient fills columns 0 to 23 and its dark end goes on for three more, 24 to 26. The
    // item's brush takes over at column 27, and row 25 lies outside the rectangle.
    p.DrawMenuGlyphBand(s.DC(), TRect{0, 0, 40, 20}, 0, 24, 3, nonRecent, item);
    EXPECT_PIXEL(s, 0, 10, GetOffice11RoleColor(nonRecent ? o11MenuBandLightNonRecent : o11MenuBandLight));
    EXPECT_PIXEL(s, 23, 10, GetOffice11RoleColor(nonRecent ? o11MenuBandDarkNonRecent : o11MenuBandDark));
    EXPECT_PIXEL(s, 25, 10, GetOffice11RoleColor(nonRecent ? o11MenuBandDarkNonRecent : o11MenuBandDark));
    EXPECT_PIXEL(s, 27, 10, static_cast<TColor>(RGB(40, 50, 60)));
    EXPECT_PIXEL(s, 10, 25, kSurfaceFill);
  }
  // The painter only borrows the brush; the test made it and deletes it.
  DeleteObject(item);
}

TEST(Office11Painter, GlyphBackgrounds) {
  // The stepped gradient, so that its colours can be read back exactly.
  const TgxGradientFillFunc bound = GetGradientFillFunc();
  SetGradientFillFunc(nullptr);
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  // The box is 20 by 20 pixels with a one-pixel frame, which leaves 18 by 18 inside.
  const TRect r{2, 2, 22, 22};
  {
    // A dropped-down sub-item runs the toolbar gradient into its menu.
    TOffice11SchemeForce blue(Office11SchemeBlue);
    TgxBarOffice11Painter p;
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    TgxBarGlyphStates dropped;
    dropped.DroppedDown = true;
    p.DrawGlyphHighlight(s.DC(), r, dropped, true, item);
    const TColor light = GetOffice11RoleColor(o11ToolbarLight), dark = GetOffice11RoleColor(o11ToolbarDark);
    // The gradient is measured over the whole box, frame rows included, so row 3 is already its
    // second step.
    for (Integer y : {3, 10, 20}) EXPECT_PIXEL(s, 10, y, GetGradientColorAt(r, y, light, dark, false)) << y;
    EXPECT_PIXEL(s, 2, 10, GetOffice11RoleColor(o11Border));
    // A hot item from the first to the second hot end.
    s.Clear();
    TgxBarGlyphStates hot;
    hot.DrawnSelected = true;
    p.DrawGlyphHighlight(s.DC(), r, hot, true, item);
    EXPECT_PIXEL(s, 10, 20,
                 GetGradientColorAt(r, 20, GetOffice11RoleColor(o11HotFirst), GetOffice11RoleColor(o11HotSecond), false));
    EXPECT_PIXEL(s, 2, 10, GetOffice11RoleColor(o11HighlightFrame));
  }
  {
    // Without a scheme the pressed ends are equal: one checked colour.
    TOffice11SchemeForce none(Office11SchemeNone);
    TgxBarOffice11Painter p;
    for (bool down : {false, true}) {
      TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
      TgxBarGlyphStates pressed;
      // Each pass sets just one of the two states, and both must give the same fill.
      pressed.PressedLook = !down;
      pressed.Down = down;
      p.DrawGlyphHighlight(s.DC(), r, pressed, true, item);
      EXPECT_EQ(s.Count(RectInflate(r, -1, -1), GetOffice11RoleColor(o11Checked)), 18 * 18) << down;
    }
  }
  DeleteObject(item);
  SetGradientFillFunc(bound);
}

TEST(Office11Painter, SeparatorAndFloatingFrame) {
  TOffice11SchemeForce blue(Office11SchemeBlue);
  TgxBarOffice11Painter p;
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  // Dark along the first column 3 from the start and 4 from the end, light
  // beside it 4 and 3.
  p.DrawBarSeparator(false, s.DC(), item, TRect{10, 0, 15, 20});
  const TColor dark = GetOffice11RoleColor(o11SeparatorDark), light = GetOffice11RoleColor(o11SeparatorLight);
  // The box spans columns 10 to 14, and the dark line stands in column 12 from row 3 to row 15.
  // The light line is one column right and one row lower, from row 4 to row 16.
  EXPECT_PIXEL(s, 12, 2, static_cast<TColor>(RGB(40, 50, 60)));
  EXPECT_PIXEL(s, 12, 3, dark);
  EXPECT_PIXEL(s, 12, 15, dark);
  EXPECT_PIXEL(s, 12, 16, static_cast<TColor>(RGB(40, 50, 60)));
  EXPECT_PIXEL(s, 13, 3, static_cast<TColor>(RGB(40, 50, 60)));
  EXPECT_PIXEL(s, 13, 4, light);
  EXPECT_PIXEL(s, 13, 16, light);
  // Floating frame: two frames of floating border, one of floating inner
  // with its corners in floating border.
  s.Clear();
  TFakeToolbar bar;
  bar.Docking = dsNone;
  p.DrawFloatingFrame(&bar, s.DC(), TRect{0, 0, 40, 40});
  const TColor border = GetOffice11RoleColor(o11FloatingBorder);
  // Columns 0 and 1 are border and column 2 is the inner frame, so the frame is three pixels thick
  // and column 3 stays untouched.
  EXPECT_PIXEL(s, 0, 20, border);
  EXPECT_PIXEL(s, 1, 20, border);
  EXPECT_PIXEL(s, 2, 20, GetOffice11RoleColor(o11FloatingInner));
  EXPECT_PIXEL(s, 2, 2, border);
  EXPECT_PIXEL(s, 3, 20, kSurfaceFill);
  DeleteObject(item);
}

TEST(Office11Painter, MarkBandGradientByState) {
  TOffice11SchemeForce blue(Office11SchemeBlue);
  TgxBarOffice11Painter p;
  TFakeToolbar bar;
  HBRUSH brush = CreateSolidBrush(RGB(40, 50, 60));
  // The mark covers columns 10 to 20 and rows 5 to 26, with room around it on the surface to show
  // drawing outside the rectangle.
  const TRect mark{10, 5, 21, 27};
  for (Integer state = 0; state < 3; ++state) {
    const auto role = [state](TgxBarOffice11Role base) {
      return GetOffice11RoleColor(static_cast<TgxBarOffice11Role>(base + state * o11MarkStateStep));
    };
    TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
    bar.MarkState = state;
    p.DrawMarkBackground(&bar, s.DC(), brush, mark);
    // A bordered horizontal toolbar: two columns of the bar's background,
    // then the gradient grown by 2 at the top and the bottom.
    EXPECT_PIXEL(s, 10, 15, static_cast<TColor>(RGB(40, 50, 60))) << state;
    EXPECT_PIXEL(s, 11, 15, static_cast<TColor>(RGB(40, 50, 60))) << state;
    // Grown by 2 at each end, the gradient starts at row 5 - 2 = 3 and its last row is 27 + 2 - 1
    // = 28.
    EXPECT_PIXEL(s, 15, 3, role(o11MarkLight)) << state;
    EXPECT_PIXEL(s, 15, 28, role(o11MarkDark)) << state;
    EXPECT_PIXEL(s, 15, 29, kSurfaceFill) << state;
  }
  // A borderless toolbar's mark is the gradient alone, over the rectangle.
  bar.Border = bbsNone;
  bar.MarkState = 0;
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  p.DrawMarkBackground(&bar, s.DC(), brush, mark);
  // Without a border there are no background columns and no growth, so the light end begins at the
  // rectangle's own corner.
  EXPECT_PIXEL(s, 10, 5, GetOffice11RoleColor(o11MarkLight));
  EXPECT_PIXEL(s, 10, 4, kSurfaceFill);
  DeleteObject(brush);
}
