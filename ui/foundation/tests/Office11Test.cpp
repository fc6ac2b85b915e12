/*
 * Tests the shared Office 11 palette, its colour arithmetic and the drawing helpers that use it.
 * The fixture replaces the theme state, OS version and theme names; the palette picks these up
 * only on a reload or when it is first acquired, so tests force the theme first and then do one of
 * the two. Colours outlive the last release, but brushes and bitmaps exist only while the
 * reference count is above zero. Expected values are worked out separately by small helpers here,
 * and drawn results are read back pixel by pixel. TearDown releases leftover references and
 * restores the replaced hooks.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <optional>

#include "TestSeams.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "ui/foundation/testsupport/PaintSurface.h"

namespace {

// Resolves system colours such as clBtnFace to their current RGB value and drops the top byte, so
// they can be compared with pixels and brush colours.
Cardinal rgbOf(TColor color) { return ColorToRGB(color) & 0xFFFFFF; }
// Red is the lowest byte: RGB(158, 190, 245) is 0xF5BE9E, which gives 0x9E, 0xBE and 0xF5.
int red(Cardinal c) { return c & 0xFF; }
int green(Cardinal c) { return (c >> 8) & 0xFF; }
int blue(Cardinal c) { return (c >> 16) & 0xFF; }

// Asks the screen for the closest colour it can show, so expectations also hold on a display with
// fewer colours. The screen DC is shared and has to be released.
TColor nearest(int r, int g, int b) {
  HDC dc = GetDC(nullptr);
  COLORREF c = GetNearestColor(dc, RGB(r, g, b));
  ReleaseDC(nullptr, dc);
  return static_cast<TColor>(c);
}

// The theme binding re-reads whether themes are on at a theme change.
void forceThemesEnabled(std::optional<bool> value) {
  // SendMessageA returns after the receiver has handled the change, so the new state is in force
  // when this returns.
  ForceThemesEnabled(value);
  if (HWND receiver = GetThemeChangedReceiverWindow()) SendMessageA(receiver, WM_THEMECHANGED, 0, 0);
}

// The mix as the colour arithmetic defines it, computed here on its own.
TColor mix(TColor color1, TColor color2, int percent) {
  const Cardinal a = rgbOf(color1), b = rgbOf(color2);
  // The percentage belongs to the first colour, and each share is rounded before adding. For red
  // 10 and 250 at 90 percent that is 25 + 9 = 34.
  auto one = [&](int ca, int cb) { return std::min(255, MulDiv(cb, 100 - percent, 100) + MulDiv(ca, percent, 100)); };
  return nearest(one(red(a), red(b)), one(green(a), green(b)), one(blue(a), blue(b)));
}

// A forced theme state (themes on or off, the OS version and the current
// theme's names); everything is put back and the palette released at the end.
class Office11 : public ::testing::Test {
 protected:
  // Tests may end while still holding the palette, as the two palette tests below do, so the loop
  // drops every remaining reference instead of a fixed number.
  void TearDown() override {
    while (Office11Palette().RefCount > 0) ReleaseOffice11Palette();
    forceThemesEnabled(std::nullopt);
    ForceOSVersion(std::nullopt);
    SetOffice11ThemeBinding({});
    SetGradientFillFunc(savedGradientFill);
  }

  // Leaves the palette itself alone: a test must reload or acquire it afterwards to see the new
  // state. Passing no names makes the theme name query fail.
  void forceTheme(bool themed, Integer major, std::optional<std::pair<const wchar_t*, const wchar_t*>> names) {
    forceThemesEnabled(themed);
    // Confirms that the forced state got through before anything is built on it. A failure returns
    // from this helper only, not from the test.
    ASSERT_EQ(AreThemeKindsUsable(0), themed);
    TOSVersion version;
    version.Major = major;
    // Major 5 becomes version 5.1, which is Windows XP; other majors get minor 0.
    version.Minor = major == 5 ? 1 : 0;
    ForceOSVersion(version);
    TOffice11ThemeBinding binding;
    binding.GetCurrentThemeName = [names](LPWSTR file, int fileSize, LPWSTR color, int colorSize, LPWSTR size,
                                          int sizeSize) -> HRESULT {
      if (!names) return E_FAIL;
      // These run inside the call made by the palette code and check the room it offers for each
      // name, counted in characters.
      EXPECT_EQ(fileSize, 1024);
      EXPECT_EQ(colorSize, 1024);
      EXPECT_EQ(sizeSize, 1024);
      wcsncpy(file, names->first, fileSize);
      wcsncpy(color, names->second, colorSize);
      wcsncpy(size, L"NormalSize", sizeSize);
      return S_OK;
    };
    SetOffice11ThemeBinding(binding);
  }

  void forceClassic() { forceTheme(false, 5, std::nullopt); }

  // Read when the fixture is constructed, before the test body can replace the function, so
  // TearDown has the real one to put back.
  TgxGradientFillFunc savedGradientFill = GetGradientFillFunc();
};


TEST_F(Office11, SchemeDetectionFollowsThemeFileColourNameAndVersion) {
  struct Case {
    bool Themed;
    Integer Major;
    std::optional<std::pair<const wchar_t*, const wchar_t*>> Names;
    Byte Scheme;
  };
  // The cases show that folder and letter case of the theme file do not matter, nor does the case
  // of the colour name. An unknown colour name, themes switched off and a failed name query each
  // give scheme 0.
  const Case cases[] = {
      {true, 5, std::make_pair(L"C:\\WINDOWS\\Resources\\Themes\\Luna\\Luna.msstyles", L"HomeStead"), 2},
      {true, 5, std::make_pair(L"C:\\WINDOWS\\Resources\\Themes\\Luna\\luna.msstyles", L"normalcolor"), 1},
      {true, 5, std::make_pair(L"Luna.msstyles", L"Metallic"), 3},
      {true, 5, std::make_pair(L"Luna.msstyles", L"Playful"), 0},
      // Royale on XP: the classic colours.
      {true, 5, std::make_pair(L"C:\\WINDOWS\\Resources\\Themes\\Royale\\Royale.msstyles", L"NormalColor"), 0},
      // From version 6 the colour name decides whatever the theme file.
      {true, 6, std::make_pair(L"C:\\Windows\\Resources\\Themes\\Aero\\Aero.msstyles", L"NormalColor"), 1},
      {true, 6, std::make_pair(L"Aero.msstyles", L"Metallic"), 3},
      {false, 5, std::make_pair(L"Luna.msstyles", L"NormalColor"), 0},
      {true, 5, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case with major " << c.Major << ", expected " << int(c.Scheme));
    forceTheme(c.Themed, c.Major, c.Names);
    EXPECT_EQ(DetectOffice11ColorScheme(), c.Scheme);
    // Detection works on the forced state directly, but the current scheme is stored in the
    // palette and changes only with this reload.
    ReloadOffice11Palette();
    EXPECT_EQ(CurrentOffice11ColorScheme(), c.Scheme);
    EXPECT_EQ(IsOffice11SchemeThemed(), c.Scheme != 0);
    // Themed schemes count from 1 and the table from 0, so scheme 2 reads element 1. Scheme 0 has
    // no element and must not reach the index.
    EXPECT_EQ(Office11Palette().BandMiddlePercent, c.Scheme == 0 ? 75 : Office11BandMiddlePercent[c.Scheme - 1]);
  }
}

TEST_F(Office11, ThemedPaletteTakesTheSchemeRowAndItsDerivedColours) {
  forceTheme(true, 5, std::make_pair(L"Luna.msstyles", L"HomeStead"));
  AcquireOffice11Palette();
  const TOffice11Palette& p = Office11Palette();
  EXPECT_EQ(Office11Color(2), RGBToColor(217, 217, 167));
  EXPECT_EQ(p.BandMiddlePercent, 125);
  // HomeStead is scheme 2, hence row 1 of the table.
  EXPECT_EQ(p.Colors, Office11SchemeColorTable[1]);
  // 90 percent of entry 5 and 10 percent of entry 0.
  EXPECT_EQ(p.SoftenedColors[0], mix(p.Colors[5], p.Colors[0], 90));
  EXPECT_EQ(p.SoftenedColors[2], mix(p.Colors[9], p.Colors[0], 90));
  EXPECT_EQ(p.HalfBlendColors[1], mix(p.Colors[6], p.Colors[11], 50));
  EXPECT_EQ(p.DarkenedColors[1], mix(p.Colors[1], clBlack, 92));
  // A themed palette has fixed black text on a white window, where the classic one refers to
  // system colours.
  EXPECT_EQ(p.SchemeTextColor, clBlack);
  EXPECT_EQ(p.SchemeWindowColor, clWhite);
  EXPECT_EQ(p.SchemeBackgroundColor, RGBToColor(253, 238, 201));
  EXPECT_EQ(p.SchemeAltShadowColor, p.Colors[11]);
  // Spot checks of the other rows.
  EXPECT_EQ(Office11SchemeColorTable[0][21], RGBToColor(0, 0, 128));
  EXPECT_EQ(Office11SchemeColorTable[2][47], RGBToColor(112, 111, 145));
}

TEST_F(Office11, ClassicPaletteIsComputedFromTheSystemColours) {
  forceClassic();
  AcquireOffice11Palette();
  const TOffice11Palette& p = Office11Palette();
  EXPECT_FALSE(p.Themed);
  EXPECT_EQ(p.Scheme, 0);
  EXPECT_EQ(p.BandMiddlePercent, 75);
  // 22 percent button face and 78 percent window; the next entry turns this round with 96 percent
  // face.
  EXPECT_EQ(p.Colors[0], mix(clBtnFace, clWindow, 22));
  EXPECT_EQ(p.Colors[1], mix(clBtnFace, clWindow, 96));
  EXPECT_EQ(p.Colors[12], mix(clBtnShadow, clWindow, 76));
  // Entries hold resolved RGB values while clBtnFace is a symbolic system colour, so both sides
  // have to be resolved before comparing.
  EXPECT_EQ(rgbOf(p.Colors[2]), rgbOf(clBtnFace));
  EXPECT_EQ(rgbOf(p.Colors[13]), rgbOf(clWindow));
  EXPECT_EQ(rgbOf(p.Colors[21]), rgbOf(clHighlight));
  EXPECT_EQ(rgbOf(p.Colors[48]), rgbOf(clHighlightText));
  EXPECT_EQ(p.Colors[15], clWhite);
  EXPECT_EQ(p.Colors[27], BlendSystemLightColor(41, 11, 48));
  EXPECT_EQ(p.Colors[38], FaceTintColor(true));
  // Cells that repeat another entry, including ones that repeat later entries.
  const std::map<int, int> repeats = {{7, 6},   {9, 8},   {17, 1},  {22, 20}, {23, 20}, {24, 28}, {25, 28},
                                      {26, 1},  {29, 1},  {33, 27}, {34, 2},  {35, 18}, {40, 20}, {41, 20},
                                      {42, 27}, {43, 27}, {44, 28}, {45, 28}, {46, 37}, {47, 37}};
  // Entry 24 must equal entry 28, which comes later; a copy taken before entry 28 was computed
  // would fail here.
  for (auto [k, j] : repeats) EXPECT_EQ(p.Colors[k], p.Colors[j]) << "entry " << k;
  for (TColor c : p.Colors) EXPECT_EQ(c & ~0xFFFFFF, 0) << "entries are plain RGB";
  EXPECT_EQ(p.SoftenedColors[1], mix(p.Colors[6], clWindow, 50));
  // Unlike the numbered entries, these fields keep the symbolic system colour itself, so they are
  // compared without resolving.
  EXPECT_EQ(p.SchemeTextColor, clBtnText);
  EXPECT_EQ(p.SchemeBackgroundColor, clBtnFace);
  EXPECT_EQ(p.SchemeAltShadowColor, clBtnShadow);
}

TEST_F(Office11, ColourArithmetic) {
  const TColor c1 = RGBToColor(10, 200, 90), c2 = RGBToColor(250, 0, 30);
  // The ends of the scale: 100 gives the first colour alone and 0 the second.
  EXPECT_EQ(MixColors(c1, c2, 100), nearest(10, 200, 90));
  EXPECT_EQ(MixColors(c1, c2, 0), nearest(250, 0, 30));
  EXPECT_EQ(MixColors(c1, c2, 90), mix(c1, c2, 90));
  // Two rounded halves of 255 make 256: capped.
  EXPECT_EQ(MixColors(clWhite, clWhite, 50), nearest(255, 255, 255));
  EXPECT_EQ(MixColors(clBtnFace, clBtnFace, 30), mix(clBtnFace, clBtnFace, 30));

  // Scaling truncates where mixing rounds: 51 * 90 / 100 is 45.9 and becomes 45.
  EXPECT_EQ(ScaleColor(RGBToColor(200, 100, 51), 90), RGBToColor(180, 90, 45));
  EXPECT_EQ(ScaleColor(RGBToColor(200, 100, 51), 0), clBlack);

  const Cardinal face = rgbOf(clBtnFace);
  // The light tint moves a channel into 128 to 255, the dark one into 4 to 255. A value of 240
  // becomes 119 + 128 = 247 when light and 240 - 3 + 4 = 241 when dark.
  auto tint = [](int v, bool light) { return light ? v * 127 / 255 + 128 : static_cast<Byte>(v - v * 4 / 255 + 4); };
  EXPECT_EQ(FaceTintColor(true), nearest(tint(red(face), true), tint(green(face), true), tint(blue(face), true)));
  EXPECT_EQ(FaceTintColor(false), nearest(tint(red(face), false), tint(green(face), false), tint(blue(face), false)));

  // The answers depend on the system colours of the machine running the test, so the expectations
  // are computed from them too.
  EXPECT_EQ(IsButtonFaceBlack(), face == 0);
  EXPECT_EQ(IsButtonFaceWhite(), face == 0xFFFFFF);
  EXPECT_EQ(IsBlackFaceColoredText(), face == 0 && rgbOf(clBtnText) != 0xFFFFFF);
}

TEST_F(Office11, ReferenceCountKeepsBrushesAndBitmapsWhileHeld) {
  forceClassic();
  // A reference to the one shared palette, so p shows every later acquire, reload and release.
  const TOffice11Palette& p = Office11Palette();
  AcquireOffice11Palette();
  AcquireOffice11Palette();
  // Two acquires and one release leave one holder, so the resources must still be there.
  ReleaseOffice11Palette();
  ASSERT_NE(p.Brushes[21], nullptr);
  EXPECT_EQ(Office11SelectionFrameBrush(), p.Brushes[21]);
  // Not every entry gets a brush; entry 0 has none even while the palette is held.
  EXPECT_EQ(p.Brushes[0], nullptr);
  EXPECT_NE(p.HalfBlendBrush, nullptr);
  LOGBRUSH lb{};
  // GetObject returns the number of bytes it stored, so a full LOGBRUSH proves that the handle is
  // a live brush.
  ASSERT_EQ(GetObject(p.Brushes[12], sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
  EXPECT_EQ(lb.lbColor, rgbOf(p.Colors[12]));
  ASSERT_TRUE(p.SubmenuExpandBitmap && p.ExpandMinusBitmap && p.ExpandPlusBitmap);
  EXPECT_EQ(p.SubmenuExpandBitmap->GetWidth(), 16);
  EXPECT_EQ(p.ExpandPlusBitmap->GetHeight(), 11);
  EXPECT_EQ(p.ExpandCornerLightColor, RGBToColor(158, 174, 191));
  EXPECT_EQ(p.ExpandCornerDarkColor, RGBToColor(46, 70, 95));

  // A reload while held makes brushes of the new colours.
  forceTheme(true, 5, std::make_pair(L"Luna.msstyles", L"NormalColor"));
  // Reloading does not change the count; the single holder keeps its claim and finds the new
  // brushes in the same fields.
  ReloadOffice11Palette();
  ASSERT_NE(p.Brushes[21], nullptr);
  ASSERT_EQ(GetObject(p.Brushes[21], sizeof(lb), &lb), static_cast<int>(sizeof(lb)));
  EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(RGBToColor(0, 0, 128)));

  // Drops the last reference, which frees the brushes and bitmaps.
  ReleaseOffice11Palette();
  EXPECT_EQ(p.RefCount, 0);
  EXPECT_EQ(p.Brushes[21], nullptr);
  EXPECT_EQ(p.HalfBlendBrush, nullptr);
  EXPECT_FALSE(p.SubmenuExpandBitmap);
  // The colours stay after the last release.
  EXPECT_EQ(Office11Color(2), RGBToColor(158, 190, 245));

  // A reload with no holder re-reads the colours and makes no brush.
  forceClassic();
  ReloadOffice11Palette();
  EXPECT_EQ(CurrentOffice11ColorScheme(), 0);
  EXPECT_EQ(rgbOf(Office11Color(2)), rgbOf(clBtnFace));
  EXPECT_EQ(p.Brushes[21], nullptr);

  // An unbalanced release leaves the count at zero.
  ReleaseOffice11Palette();
  EXPECT_EQ(p.RefCount, 0);
}

TEST_F(Office11, RecolouringMapsShadesOntoTheFirstTwoEntries) {
  forceTheme(true, 5, std::make_pair(L"Luna.msstyles", L"NormalColor"));
  ReloadOffice11Palette();
  const TColor c1 = Office11Color(0), c2 = Office11Color(1);

  TBitmap glyph(4, 2, pf24bit);
  TCanvas* canvas = glyph.GetCanvas();
  const TColor background = RGBToColor(255, 0, 255);
  // Only red decides the shade. Black and the background keep their colour and stay out of the
  // range, so it runs from 100 to 200 and not from 0 to 255: 200 maps to 100 percent of c1, 150 to
  // 50 and 100 to 0. The differing green and blue values must have no effect.
  const TColor source[2][4] = {{background, clBlack, RGBToColor(200, 7, 7), RGBToColor(100, 9, 9)},
                               {RGBToColor(150, 1, 2), background, RGBToColor(200, 0, 0), clBlack}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) canvas->SetPixels(x, y, source[y][x]);
  RecolorSubmenuExpandBitmap(&glyph);
  EXPECT_EQ(canvas->GetPixels(0, 0), background);
  EXPECT_EQ(canvas->GetPixels(1, 1), background);
  EXPECT_EQ(canvas->GetPixels(1, 0), clBlack);
  EXPECT_EQ(canvas->GetPixels(3, 1), clBlack);
  EXPECT_EQ(canvas->GetPixels(2, 0), mix(c1, c2, 100));
  EXPECT_EQ(canvas->GetPixels(2, 1), mix(c1, c2, 100));
  EXPECT_EQ(canvas->GetPixels(3, 0), mix(c1, c2, 0));
  EXPECT_EQ(canvas->GetPixels(0, 1), mix(c1, c2, 50));

  // One shade only: no range to divide by; it takes the light end.
  TBitmap flat(2, 1, pf24bit);
  flat.GetCanvas()->SetPixels(0, 0, background);
  flat.GetCanvas()->SetPixels(1, 0, RGBToColor(90, 90, 90));
  RecolorSubmenuExpandBitmap(&flat);
  EXPECT_EQ(flat.GetCanvas()->GetPixels(1, 0), mix(c1, c2, 100));

  // A bitmap without pixels is left empty.
  TBitmap empty;
  RecolorSubmenuExpandBitmap(&empty);
  EXPECT_TRUE(empty.GetEmpty());
}

TEST_F(Office11, GradientColourAtTheEnds) {
  const TColor c1 = RGBToColor(10, 20, 30), c2 = RGBToColor(250, 140, 0);
  // Covers the smallest extent with two colours, small odd and even ones, exactly 256 and one well
  // above it.
  for (Integer extent : {2, 3, 10, 256, 1000}) {
    SCOPED_TRACE(extent);
    // Left and top differ, so taking the origin from the wrong axis would show. The last position
    // is origin + extent - 1, for example 6 for a width of 2 from 5.
    const TRect r = Bounds(5, 7, extent, extent);
    EXPECT_EQ(GetGradientColorAt(r, 5, c1, c2, true), c1);
    EXPECT_EQ(GetGradientColorAt(r, 5 + extent - 1, c1, c2, true), c2);
    EXPECT_EQ(GetGradientColorAt(r, 7, c1, c2, false), c1);
    EXPECT_EQ(GetGradientColorAt(r, 7 + extent - 1, c1, c2, false), c2);
    // Outside the rect the ends hold.
    EXPECT_EQ(GetGradientColorAt(r, -50, c1, c2, true), c1);
    EXPECT_EQ(GetGradientColorAt(r, 5000, c1, c2, true), c2);
  }
  // No room for a second colour.
  EXPECT_EQ(GetGradientColorAt(Bounds(0, 0, 1, 1), 0, c1, c2, true), c1);
  EXPECT_EQ(GetGradientColorAt(Bounds(0, 0, 0, 0), 0, c1, c2, false), c1);
}

TEST_F(Office11, BandedGradientWithoutTheSystemFill) {
  // Without a system fill function the gradient has to be drawn as solid bands, whose exact
  // colours can be predicted.
  SetGradientFillFunc(nullptr);
  const TColor c1 = RGBToColor(0, 255, 40), c2 = RGBToColor(255, 0, 200);
  for (Integer width : {1000, 100, 3}) {
    SCOPED_TRACE(width);
    TPaintSurface s(width, 2);
    PaintGradientRect(s.DC(), TRect{0, 0, width, 2}, c1, c2, true);
    // One band per pixel up to 256 bands. At width 1000 the first band ends at 1000 / 256, rounded
    // to 4, and so covers x 0 to 3.
    const Integer steps = std::min(width, 256);
    Integer band = 0;
    for (Integer x = 0; x < width; ++x) {
      while (x >= MulDiv(band + 1, width, steps)) ++band;
      const Cardinal got = s.Pixel(x, 1);
      // Dividing by steps - 1 makes the last band exactly the second colour. At width 3 red runs
      // 0, 128, 255 and green 255, 127, 0, because green subtracts the rounded step.
      ASSERT_EQ(red(got), MulDiv(band, 255, steps - 1)) << "x " << x;
      ASSERT_EQ(green(got), 255 - MulDiv(band, 255, steps - 1)) << "x " << x;
      ASSERT_EQ(blue(got), 40 + MulDiv(band, 160, steps - 1)) << "x " << x;
    }
    // All bands were reached, none was lost to rounding.
    EXPECT_EQ(band, steps - 1);
  }
  // Vertical, one pixel: the first colour; equal colours: a solid fill.
  TPaintSurface v(3, 3);
  PaintGradientRect(v.DC(), TRect{0, 0, 3, 1}, c1, c2, false);
  EXPECT_PIXEL(v, 1, 0, c1);
  PaintGradientRect(v.DC(), TRect{0, 1, 3, 3}, clBlue, clBlue, false);
  EXPECT_PIXEL(v, 2, 2, clBlue);
}

TEST_F(Office11, SystemGradientRunsFromFirstToSecondColour) {
  ASSERT_NE(GetGradientFillFunc(), nullptr);
  const TColor c1 = RGBToColor(0, 0, 0), c2 = RGBToColor(240, 120, 60);
  TPaintSurface s(100, 100);
  PaintGradientRect(s.DC(), TRect{0, 0, 100, 100}, c1, c2, false);
  // The system fill interpolates in its own way, so the ends are checked with a margin; one row is
  // worth about 2.4 of red.
  EXPECT_LE(red(s.Pixel(50, 0)), 4);
  EXPECT_GE(red(s.Pixel(50, 99)), 234);
  // Along a row the colour must not change, which proves that the gradient runs downwards.
  EXPECT_EQ(s.Pixel(0, 50), s.Pixel(99, 50));
}

TEST_F(Office11, BandGradientPassesThroughTheMiddleColour) {
  forceClassic();
  ReloadOffice11Palette();
  const Integer percent = Office11Palette().BandMiddlePercent;
  const TColor c1 = RGBToColor(200, 40, 0), c2 = RGBToColor(0, 240, 100);
  // The percentage is taken of half the distance, so 100 would be the exact midpoint. With the
  // classic 75, red goes from 200 to 200 - 75 = 125 and green from 40 to 115.
  auto middle = [&](int a, int b) { return a - MulDiv(a - b, percent, 200); };
  const Cardinal m = RGB(middle(200, 0), middle(40, 240), middle(0, 100));

  // A single column has no room for both halves and shows the middle colour.
  TPaintSurface one(1, 4);
  FillOffice11BandGradient(one.DC(), TRect{0, 0, 1, 4}, c1, c2, true);
  EXPECT_PIXEL(one, 0, 3, m);

  // An even and an odd height, with the middle colour on row 5 in both.
  for (Integer n : {10, 11}) {
    SCOPED_TRACE(n);
    TPaintSurface s(3, n);
    FillOffice11BandGradient(s.DC(), TRect{0, 0, 3, n}, c1, c2, false);
    EXPECT_PIXEL(s, 1, 0, c1);
    EXPECT_PIXEL(s, 1, n / 2, m);
    EXPECT_PIXEL(s, 1, n - 1, c2);
  }

  TPaintSurface solid(4, 4);
  FillOffice11BandGradient(solid.DC(), TRect{0, 0, 4, 4}, clRed, clRed, true);
  EXPECT_PIXEL(solid, 3, 3, clRed);
  // An empty rectangle draws nothing, so the red from the fill before it remains.
  FillOffice11BandGradient(solid.DC(), TRect{0, 0, 0, 4}, clBlue, clLime, true);
  EXPECT_PIXEL(solid, 0, 0, clRed);
}

// The drawn pixels of a surface that isn't white: their bounding box and colour.
struct Drawn {
  // Starts inside out so that the first pixel found sets all four sides; if nothing is drawn it
  // stays that way. Right and bottom are exclusive.
  TRect Box{1000, 1000, -1, -1};
  Cardinal Color = 0;
  Integer Count = 0;
};

// White counts as background, so white drawing goes unseen. Color keeps the last pixel in reading
// order and is meaningful only for shapes of a single colour.
Drawn drawnPixels(TPaintSurface& s, Integer width, Integer height) {
  Drawn d;
  for (Integer y = 0; y < height; ++y)
    for (Integer x = 0; x < width; ++x) {
      const Cardinal c = s.Pixel(x, y);
      if (c == 0xFFFFFF) continue;
      d.Box = TRect{std::min(d.Box.Left, x), std::min(d.Box.Top, y), std::max(d.Box.Right, x + 1),
                    std::max(d.Box.Bottom, y + 1)};
      d.Color = c;
      ++d.Count;
    }
  return d;
}

TEST_F(Office11, FittedArrowSizes) {
  forceClassic();
  ReloadOffice11Palette();
  struct Case {
    bool Down;
    Integer Width, Height;
    Integer BaseWidth, BaseHeight;  // the drawn triangle
  };
  // A triangle of size n is n deep and 2n - 1 along its base: size 5 gives 9 by 5, and an arrow to
  // the right swaps the two. One more pixel of width, 21 for 20, already moves the size from 5 to
  // 7.
  const Case cases[] = {
      {true, 20, 20, 9, 5},   // L 12: size 5
      {true, 21, 20, 13, 7},  // L 13: size 7
      {false, 20, 16, 4, 7},  // L 10: size 4
      {true, 6, 20, 5, 3},    // size at least 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << (c.Down ? " down" : " right"));
    TPaintSurface s(c.Width, c.Height);
    DrawOffice11ArrowFitted(s.DC(), TRect{0, 0, c.Width, c.Height}, {.Down = c.Down});
    const Drawn d = drawnPixels(s, c.Width, c.Height);
    EXPECT_EQ(d.Box.Width(), c.BaseWidth);
    EXPECT_EQ(d.Box.Height(), c.BaseHeight);
    EXPECT_EQ(d.Color, rgbOf(Office11Color(30)));
  }
  TPaintSurface s(20, 20);
  DrawOffice11Arrow(s.DC(), TRect{0, 0, 20, 20}, 4, {.Enabled = false});
  const Drawn d = drawnPixels(s, 20, 20);
  // Size 4 is 7 wide and 4 high, centred in 20 by 20: (20 - 7) / 2 = 6 from the left and (20 - 4)
  // / 2 = 8 from the top.
  EXPECT_EQ(d.Box, (TRect{6, 8, 13, 12}));
  EXPECT_EQ(d.Color, rgbOf(Office11Color(31)));

  // Selected on a white button face: a white arrow.
  TPaintSurface selected(20, 20, RGBToColor(1, 2, 3));
  DrawOffice11Arrow(selected.DC(), TRect{0, 0, 20, 20}, 4, {.Down = false, .Selected = true});
  EXPECT_PIXEL(selected, 8, 9, IsButtonFaceWhite() ? 0xFFFFFFu : rgbOf(Office11Color(30)));
}

TEST_F(Office11, GripDotsAndSizeGrip) {
  const TColor dark = RGBToColor(10, 20, 30), light = RGBToColor(200, 210, 220);
  HBRUSH darkBrush = CreateSolidBrush(dark), lightBrush = CreateSolidBrush(light);

  // A row 14 wide: r = 2, so the dots stand at 1, 5 and 9.
  TPaintSurface row(16, 4);
  PaintOffice11GripDots(row.DC(), TRect{0, 0, 14, 4}, false, darkBrush, lightBrush);
  // A dot is a dark 2 x 2 square over a light one shifted by one pixel each way. The dark square
  // covers the shared pixel, leaving 4 dark and 3 light pixels, 7 in all, and dots repeat every 4
  // pixels.
  for (Integer left : {1, 5, 9}) {
    EXPECT_PIXEL(row, left, 0, dark);
    EXPECT_PIXEL(row, left + 1, 1, dark);
    EXPECT_PIXEL(row, left + 2, 1, light);
    EXPECT_PIXEL(row, left + 1, 2, light);
    EXPECT_PIXEL(row, left + 2, 2, light);
    EXPECT_PIXEL(row, left + 3, 0, 0xFFFFFFu);
  }
  EXPECT_PIXEL(row, 0, 0, 0xFFFFFFu);
  EXPECT_EQ(drawnPixels(row, 16, 4).Count, 3 * 7);

  // A column 9 high: r = 1, dots at 1 and 5.
  TPaintSurface column(4, 12);
  PaintOffice11GripDots(column.DC(), TRect{0, 0, 4, 9}, true, darkBrush, lightBrush);
  EXPECT_PIXEL(column, 0, 1, dark);
  EXPECT_PIXEL(column, 0, 5, dark);
  EXPECT_EQ(drawnPixels(column, 4, 12).Count, 2 * 7);

  // The first dot is drawn even where it doesn't fit.
  TPaintSurface tiny(8, 8);
  PaintOffice11GripDots(tiny.DC(), TRect{0, 0, 2, 2}, false, darkBrush, lightBrush);
  EXPECT_EQ(drawnPixels(tiny, 8, 8).Count, 7);

  // The size grip: three, two and one dot at the bottom-right.
  TPaintSurface grip(20, 20);
  PaintOffice11SizeGrip(grip.DC(), TRect{0, 0, 20, 20}, dark, light);
  Integer darkCount = 0, lightCount = 0;
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 20; ++x) {
      darkCount += grip.Pixel(x, y) == rgbOf(dark);
      lightCount += grip.Pixel(x, y) == rgbOf(light);
    }
  // Six dots that do not overlap, each with 4 dark and 3 visible light pixels.
  EXPECT_EQ(darkCount, 6 * 4);
  EXPECT_EQ(lightCount, 6 * 3);
  EXPECT_PIXEL(grip, 8, 17, dark);    // bottom row, first dot
  EXPECT_PIXEL(grip, 12, 13, dark);   // middle row
  EXPECT_PIXEL(grip, 16, 9, dark);    // top dot
  EXPECT_PIXEL(grip, 12, 9, 0xFFFFFFu);
  // The last dot starts at 16, 17 and is 3 pixels wide, so the grip touches the bottom edge but
  // leaves column 19 free.
  EXPECT_EQ(drawnPixels(grip, 20, 20).Box, (TRect{8, 9, 19, 20}));

  // The drawing calls only borrow the brushes; the test created them and has to delete them.
  DeleteObject(darkBrush);
  DeleteObject(lightBrush);
}

TEST_F(Office11, DefaultBrushesAndSelectionFrame) {
  forceClassic();
  AcquireOffice11Palette();
  // Entry 13 is the window colour in the classic palette and is often white, so it could not be
  // seen on a white surface.
  const TColor grey = RGBToColor(50, 60, 70);
  TPaintSurface grip(20, 20, grey);
  PaintOffice11SizeGrip(grip.DC(), TRect{0, 0, 20, 20});
  EXPECT_PIXEL(grip, 8, 17, Office11Color(12));
  EXPECT_PIXEL(grip, 10, 19, Office11Color(13));

  TPaintSurface frame(10, 10);
  FrameOffice11Selection(frame.DC(), TRect{1, 1, 9, 9});
  const Cardinal expected = IsButtonFaceBlack() ? rgbOf(clHighlightText) : rgbOf(Office11Color(21));
  EXPECT_PIXEL(frame, 1, 1, expected);
  // The right side is exclusive, so the frame's last column is 8.
  EXPECT_PIXEL(frame, 8, 5, expected);
  EXPECT_PIXEL(frame, 5, 5, 0xFFFFFFu);

  // Without a holder there are no palette brushes: the entries' colours still draw.
  ReleaseOffice11Palette();
  TPaintSurface loose(6, 4, grey);
  PaintOffice11GripDots(loose.DC(), TRect{0, 0, 4, 4}, false);
  EXPECT_PIXEL(loose, 0, 0, Office11Color(12));
  EXPECT_PIXEL(loose, 2, 2, Office11Color(13));
}

}  // namespace
