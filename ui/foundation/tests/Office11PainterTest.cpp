/*
 * Checks the colours, metrics and pixels that the Office 11 painter produces under a blue themed
 * scheme and under classic colours. useScheme forces the theme state, OS version and theme name
 * and then reloads the shared palette, so it must run before a test reads scheme colours; TearDown
 * undoes the forcing. Many expected colours are palette entries or mixes of them, so they follow
 * the active scheme. The drawing tests paint into a TPaintSurface and sample pixels chosen to tell
 * edges, gradient and background apart.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <optional>

#include "TestSeams.h"
#include "gxOffice11.h"
#include "gxThemes.h"
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiLookAndFeel.h"
#include "uiOffice11Painter.h"
#include "uiStandardPainters.h"

namespace {

const TuiOffice11LookAndFeelPainter* office() { return TuiOffice11LookAndFeelPainter::Instance(); }

// The forced value takes effect through the theme change message. SendMessageA returns only after
// the receiver has handled it, so callers can rely on the new state at once. Without a receiver
// window there is nothing to notify.
void setThemes(std::optional<bool> value) {
  ForceThemesEnabled(value);
  if (HWND receiver = GetThemeChangedReceiverWindow()) SendMessageA(receiver, WM_THEMECHANGED, 0, 0);
}

// Blue (the Luna normal colours) or classic colours, forced through the
// palette's theme binding and re-read as after a system colour change.
class Office11Painter : public ::testing::Test {
 protected:
  // The reload comes last because it reads the theme state, version and binding reset above it;
  // done earlier, it would leave forced colours in the palette for later tests.
  void TearDown() override {
    setThemes(std::nullopt);
    ForceOSVersion(std::nullopt);
    SetOffice11ThemeBinding({});
    ReloadOffice11Palette();
  }

  void useScheme(bool blue) {
    setThemes(blue);
    TOSVersion version;
    version.Major = 5;
    version.Minor = 1;
    ForceOSVersion(version);
    TOffice11ThemeBinding binding;
    binding.ThemesUsable = [blue] { return blue; };
    binding.GetCurrentThemeName = [blue](LPWSTR file, int fileSize, LPWSTR color, int colorSize, LPWSTR size,
                                         int sizeSize) -> HRESULT {
      // Failing the name query stands for a system without a current theme, which goes with the
      // classic scheme.
      if (!blue) return E_FAIL;
      // wcsncpy pads the rest of the buffer with zeros, so each size passed in must be the
      // buffer's real capacity in characters.
      wcsncpy(file, L"Luna.msstyles", fileSize);
      wcsncpy(color, L"NormalColor", colorSize);
      wcsncpy(size, L"NormalSize", sizeSize);
      return S_OK;
    };
    SetOffice11ThemeBinding(binding);
    office()->GetFaceColorA();  // the painter holds the palette from its first use
    ReloadOffice11Palette();
    // A failed ASSERT returns from this helper only; the calling test still runs on.
    ASSERT_EQ(CurrentOffice11ColorScheme(), blue ? Office11SchemeBlue : Office11SchemeNone);
  }
};


TEST_F(Office11Painter, ColoursFollowTheScheme) {
  useScheme(true);
  const auto& blue = Office11SchemeColorTable[0];
  EXPECT_EQ(office()->GetButtonFaceColor(uibsHot), blue[22]);
  EXPECT_EQ(office()->GetButtonFaceColor(uibsPressed), blue[24]);
  EXPECT_EQ(office()->GetButtonFaceColor(uibsNormal), blue[2]);
  EXPECT_EQ(office()->GetButtonFaceColor(uibsDisabled), clBtnFace);
  EXPECT_EQ(office()->GetSchemeColorB(), blue[14]);
  // An even mix of entries 0 and 1; the header tests below rely on this colour for the top of a
  // cell.
  EXPECT_EQ(office()->GetSchemeMiddleColor(), MixColors(blue[0], blue[1], 50));
  EXPECT_EQ(office()->GetButtonGlyphColor(uibsPressed, clDefault), blue[30]);  // themed: no highlight text
  EXPECT_EQ(office()->GetCheckColor(uibsHot), blue[22]);
  EXPECT_EQ(office()->GetCheckColor(uibsNormal), clWindow);
  EXPECT_EQ(office()->GetLightColorA(), Office11Palette().SchemeLightColor);
  // Kept by value across the scheme switch, so that a palette which failed to reload is caught by
  // the EXPECT_NE below.
  const TColor blueHot = office()->GetButtonFaceColor(uibsHot);

  useScheme(false);
  EXPECT_EQ(office()->GetButtonFaceColor(uibsHot), Office11Color(22));
  EXPECT_NE(office()->GetButtonFaceColor(uibsHot), blueHot);
  EXPECT_EQ(office()->GetButtonGlyphColor(uibsPressed, clDefault), clHighlightText);
  EXPECT_EQ(office()->GetButtonGlyphColor(uibsDisabled, clDefault), Office11Color(31));
  EXPECT_EQ(office()->GetSplitterLineColor(true), Office11Color(21));
  EXPECT_EQ(office()->GetSplitterLineColor(false), Office11Color(14));
}

TEST_F(Office11Painter, MetricsAndRegistration) {
  InitializeOffice11PainterUnit();
  EXPECT_EQ(GetLookAndFeelKindPainter(lfOffice11), office());
  EXPECT_EQ(office()->GetPainterStyle(), uipsOffice11);
  EXPECT_TRUE(office()->IsStyledByScheme());
  EXPECT_EQ(office()->GetHeaderBorderWidth(), 1);
  // Neighbours on both sides do not take away any border: the cell keeps the full set.
  EXPECT_EQ(office()->GetHeaderCellSides(TuiNeighbors{bLeft, bRight}), uiAllBorders);
  // A text height of 13 gives 19, six pixels more.
  EXPECT_EQ(office()->GetHeaderHeightFor(13), 19);
  EXPECT_EQ(office()->GetTreeExpandButtonExtent(), 11);
  EXPECT_EQ(office()->GetSmallTreeExpandButtonExtent(), 11);
  EXPECT_FALSE(office()->IsExpandButtonPaintedFirst());
  EXPECT_EQ(office()->GetSplitterExtent(true), (TSize{17, 2}));
  TPaintSurface s;
  TRect r{2, 2, 20, 20};
  office()->PaintWindowFrame(&s.Canvas, r);
  // The frame leaves the caller's rectangle as it was passed.
  EXPECT_EQ(r, (TRect{2, 2, 20, 20}));
}

TEST_F(Office11Painter, HeaderCellKeepsItsGradient) {
  useScheme(true);
  TPaintSurface s;
  const TRect r{0, 0, 30, 20};
  // Both the colour argument and the callback offer red, and the callback returns true. The scan
  // of column 15 over all 20 rows shows that no red remains in the finished cell.
  office()->PaintHeaderCell(
      &s.Canvas, r, r, TuiNeighbors{}, uiAllBorders, {}, "", nullptr, clBlack, clRed,
      [](TuiCanvas* c, const TRect& R) {
        c->FillRectColor(R, clRed);
        return true;
      });
  const Cardinal middle = ColorToRGB(office()->GetSchemeMiddleColor());
  EXPECT_PIXEL(s, 10, 5, middle);
  EXPECT_PIXEL(s, 10, 0, middle);  // the top line
  EXPECT_PIXEL(s, 10, 19, office()->GetSchemeColorB());  // the bottom line
  EXPECT_PIXEL(s, 29, 10, office()->GetSchemeColorB());  // right side, no neighbour
  EXPECT_PIXEL(s, 0, 10, office()->GetSchemeColorC());   // left side
  for (Integer y = 0; y < 20; ++y) EXPECT_NE(s.Pixel(15, y), ColorToRGB(clRed)) << y;
}

// Every pixel of both side columns is the frame's, with and without neighbours.
TEST_F(Office11Painter, HeaderCellFrameCoversItsSides) {
  useScheme(true);
  const TColor m = office()->GetSchemeMiddleColor(), a = office()->GetSchemeColorA();
  // The first colour carries the percentage, so quarter is 25% of m and 75% of a, a step just
  // before the side line reaches a.
  const TColor b = office()->GetSchemeColorB(), c = office()->GetSchemeColorC(), quarter = MixColors(m, a, 25);
  const TRect r{0, 0, 30, 20};
  for (bool neighbours : {false, true}) {
    SCOPED_TRACE(neighbours);
    // Fuchsia marks untouched pixels: one left in column 0 or 29 means that the frame has a gap
    // there.
    TPaintSurface s(30, 20, clFuchsia);
    office()->PaintHeaderCellFrame(&s.Canvas, r, neighbours ? TuiNeighbors{bLeft, bRight} : TuiNeighbors{},
                                   uiAllBorders);
    for (Integer x : {0, 29})
      for (Integer y = 0; y < 20; ++y) EXPECT_FALSE(s.Is(x, y, clFuchsia)) << x << "," << y;
    EXPECT_PIXEL(s, 0, 1, m);
    EXPECT_PIXEL(s, 0, 18, a);
    EXPECT_PIXEL(s, 0, 10, c);
    EXPECT_PIXEL(s, 29, 10, b);
    // With neighbours both side columns fade alike, from m at rows 1 and 2 through quarter at row
    // 17 to a at row 18. Without them the right column is solid b, softened at its ends by half
    // mixes with m and a.
    if (neighbours) {
      EXPECT_PIXEL(s, 0, 2, m);
      EXPECT_PIXEL(s, 0, 17, quarter);
      EXPECT_PIXEL(s, 29, 1, m);
      EXPECT_PIXEL(s, 29, 2, m);
      EXPECT_PIXEL(s, 29, 17, quarter);
      EXPECT_PIXEL(s, 29, 18, a);
    } else {
      EXPECT_PIXEL(s, 29, 0, MixColors(m, b, 50));
      EXPECT_PIXEL(s, 29, 1, b);
      EXPECT_PIXEL(s, 29, 18, MixColors(a, b, 50));
    }
  }
}

TEST_F(Office11Painter, HotTextContentGetsItsStrip) {
  useScheme(true);
  TPaintSurface s;
  const TRect r{0, 0, 30, 20};
  office()->PaintTextContent(&s.Canvas, r, r, uibsHot, taLeftJustify, vaTop, false, false, "", nullptr, clBlack,
                             clRed, {}, true);
  EXPECT_PIXEL(s, 10, 5, Office11Color(0));
  // Row 18 lies in the strip near the bottom edge, while row 5 above it still shows the plain
  // content colour.
  EXPECT_PIXEL(s, 10, 18, Office11Color(22));
}

TEST_F(Office11Painter, ScrollBarWithoutThemeIsStandard) {
  useScheme(false);
  ASSERT_FALSE(IsThemeKindUsable(dtkScrollBar));
  const TuiCustomLookAndFeelPainter* standard = TuiStandardLookAndFeelPainter::Instance();
  SetLookAndFeelKindPainter(lfStandard, standard);
  for (Integer part : {uisbpLineUp, uisbpThumb, uisbpPageDown}) {
    TPaintSurface a, b;
    const TRect r{0, 0, 17, 40};
    // Both painters draw the same part on fresh surfaces, and all 17 x 40 = 680 pixels must agree,
    // so any styling of its own by the Office 11 painter would show.
    office()->PaintScrollBarElement(&a.Canvas, false, r, part, uibsNormal);
    standard->PaintScrollBarElement(&b.Canvas, false, r, part, uibsNormal);
    for (Integer y = 0; y < 40; ++y)
      for (Integer x = 0; x < 17; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << part << " " << x << "," << y;
  }
}

TEST_F(Office11Painter, ButtonFramesAndBorders) {
  useScheme(true);
  TPaintSurface s;
  office()->PaintButtonFrame(&s.Canvas, TRect{0, 0, 10, 10}, uibsHot);
  EXPECT_PIXEL(s, 0, 0, Office11Color(21));
  office()->PaintButtonFrame(&s.Canvas, TRect{20, 0, 30, 10}, uibsNormal);
  EXPECT_PIXEL(s, 20, 5, clBtnText);
  office()->PaintControlBorder(&s.Canvas, TRect{0, 20, 10, 30});
  EXPECT_PIXEL(s, 9, 25, Office11Color(18));
  // The rectangle spans rows 40 to 49, so the two-tone line sits around the middle: entry 14 on
  // row 44 and entry 15 directly below it.
  office()->PaintControlBorderEx(&s.Canvas, TRect{0, 40, 20, 50}, false);
  EXPECT_PIXEL(s, 5, 44, Office11Color(14));
  EXPECT_PIXEL(s, 5, 45, Office11Color(15));
  office()->PaintPageArea(&s.Canvas, TRect{40, 0, 60, 20});
  EXPECT_PIXEL(s, 50, 0, Office11Color(0));
}

}  // namespace
