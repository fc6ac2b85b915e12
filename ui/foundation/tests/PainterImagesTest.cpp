/*
 * Checks the images that painters keep ready: the radio buttons, the dithered scroll bar patterns
 * and the indicator glyphs. A radio image is found by a key made from look, state and three flags;
 * a pattern gives each pixel a class, and a colour table gives each class its colour for that key.
 * The list, the shared check-box size and the switch for the system shape are common to the
 * process, so the case that changes the last two resets them. The painting cases use the pattern
 * to find the pixels they check.
 */
#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiPainterImages.h"

#include <gtest/gtest.h>

#include "gxOffice11.h"
#include "uiDrawing.h"

namespace {

struct Surface : TPaintSurface {
  explicit Surface(TColor Fill = clWhite) : TPaintSurface(40, 40, Fill) {}
};

TEST(RadioImages, AllKeysBuiltInKeyOrderAndKeptByRebuild) {
  TuiRadioButtonImageList* list = GetRadioButtonImages();
  ASSERT_EQ(list->GetImages()->GetCount(), uiRadioImageCount);
  // A copy, so it still holds the old order after the rebuild.
  const std::vector<Integer> before = GetRadioImageIndexMap();
  ASSERT_EQ(before.size(), static_cast<size_t>(uiRadioImageCount));
  // Every key is its own index in the list: no image was left out or added twice.
  for (Integer k = 0; k < uiRadioImageCount; ++k) EXPECT_EQ(before[k], k);
  // The highest look and state with all three flags give 127, which is seven bits all set; with
  // two flags clear the next key is 1 + 16 + 32 = 49.
  EXPECT_EQ(TuiRadioButtonImageList::GetImageKey(lfOffice11, uibsDisabled, true, true, true), 127);
  EXPECT_EQ(TuiRadioButtonImageList::GetImageKey(lfUltraFlat, uibsHot, false, false, true), 1 + 16 + 32);
  list->RebuildImages();
  EXPECT_EQ(list->GetImages()->GetCount(), uiRadioImageCount);
  EXPECT_EQ(GetRadioImageIndexMap(), before);
  // A system colour change rebuilds through the primary palette notifier.
  ASSERT_NE(GetPaletteListener(), nullptr);
  // SendMessage returns after the listener has handled the message, so the list can be checked at
  // once.
  SendMessageA(GetPaletteListener()->GetWindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(list->GetImages()->GetCount(), uiRadioImageCount);
  EXPECT_EQ(GetRadioImageIndexMap(), before);
}

TEST(RadioImages, ShapeComesFromTheSystemRadioAndHoldsEveryClass) {
  TuiRadioButtonImageList* list = GetRadioButtonImages();
  const TSize size = list->GetRadioImageSize();
  const TSize cell = GetSharedCheckBoxSize();
  EXPECT_GT(size.cx, 4);
  // The measured shape may be smaller than the check-box cell but must fit inside it.
  EXPECT_LE(size.cx, cell.cx);
  EXPECT_LE(size.cy, cell.cy);
  EXPECT_EQ(GetRadioImageSizeValue().cx, size.cx);
  const TRect c = list->GetCircleBounds();
  EXPECT_EQ(c.Width(), size.cx);
  EXPECT_EQ(c.Height(), size.cy);
  const TRect d = list->GetDotBounds();
  EXPECT_GT(d.Width(), 0);
  EXPECT_TRUE(d.Left >= c.Left && d.Right <= c.Right && d.Top >= c.Top && d.Bottom <= c.Bottom);
  const auto& p = list->GetPattern();
  ASSERT_EQ(p.size(), static_cast<size_t>(size.cy));
  // One mark for each of the seven classes; the class number is used as the index, so it must lie
  // between 0 and 6.
  bool seen[7] = {};
  for (const auto& row : p)
    for (Integer cls : row) seen[cls] = true;
  for (Integer cls = 0; cls < 7; ++cls) EXPECT_TRUE(seen[cls]) << "class " << cls;
  // Corners lie outside; upper-left ring pixels are light, lower-right dark.
  EXPECT_EQ(p[0][0], uirpOutside);
  EXPECT_EQ(p[size.cy - 1][size.cx - 1], uirpOutside);
  // The middle of the top row and of the bottom row, where the circle touches the edge of the
  // image.
  EXPECT_EQ(p[0][size.cx / 2], uirpOuterRingLight);
  EXPECT_EQ(p[size.cy - 1][size.cx / 2], uirpOuterRingDark);
  EXPECT_EQ(p[size.cy / 2][size.cx / 2], uirpDot);
}

// Where the system draws no radio shape the images take the check-box cell's
// size; cells down to one pixel build a pattern without leaving the bitmap.
TEST(RadioImages, WithoutASystemShapeTheCellSizeHolds) {
  const TSize cell = GetSharedCheckBoxSize();
  // Applies to lists made from here on; the shared list has been measured already and keeps its
  // size.
  SetSystemRadioShapeDisabled(true);
  {
    TuiRadioButtonImageList list;
    EXPECT_EQ(list.GetRadioImageSize(), cell);
    const TRect d = list.GetDotBounds();
    EXPECT_GT(d.Width(), 0);
    EXPECT_GT(d.Height(), 0);
    list.BuildImages();
    EXPECT_EQ(list.GetImages()->GetCount(), uiRadioImageCount);
  }
  // Sides too small to hold two rings and a dot; the pattern must still have full rows and only
  // valid classes.
  for (Integer side : {1, 2, 3, 4}) {
    // Set before the list is made, because the new list takes its size from the cell.
    SetSharedCheckBoxSize(TSize{side, side});
    TuiRadioButtonImageList list;
    SCOPED_TRACE(side);
    EXPECT_EQ(list.GetRadioImageSize(), (TSize{side, side}));
    const auto& p = list.GetPattern();
    ASSERT_EQ(p.size(), static_cast<size_t>(side));
    for (const auto& row : p) {
      ASSERT_EQ(row.size(), static_cast<size_t>(side));
      for (Integer cls : row) EXPECT_TRUE(cls >= uirpOutside && cls <= uirpDot);
    }
  }
  // Both settings must be undone before the last list is made, or it would come out 4 by 4 like
  // the last one in the loop.
  SetSharedCheckBoxSize(TSize{0, 0});
  SetSystemRadioShapeDisabled(false);
  // The shared list keeps measuring the system's own shape.
  TuiRadioButtonImageList again;
  EXPECT_EQ(again.GetRadioImageSize(), GetRadioButtonImages()->GetRadioImageSize());
}

TEST(RadioImages, ColourTables) {
  // Unchecked dots take the body colour, so both share one pattern.
  for (Integer k = lfFlat; k <= lfOffice11; ++k)
    for (Integer s = uibsNormal; s <= uibsDisabled; ++s) {
      const auto c = GetRadioImageColors(static_cast<TuiLookAndFeelKind>(k), static_cast<TuiButtonState>(s), false,
                                         false, false);
      EXPECT_EQ(c[uirpDot], c[uirpInterior]);
    }
  const auto standard = GetRadioImageColors(lfStandard, uibsNormal, true, false, false);
  // Light and dark in the class names mean the side of the ring, not the brightness: here the
  // light side of the inner ring gets the darkest shadow and the dark side a light colour.
  EXPECT_EQ(standard[uirpInnerRingLight], cl3DDkShadow);
  EXPECT_EQ(standard[uirpInnerRingDark], cl3DLight);
  EXPECT_EQ(standard[uirpDot], clWindowText);
  const auto flat = GetRadioImageColors(lfFlat, uibsPressed, false, false, false);
  // The flat look gives both sides of the inner ring one colour, so no depth shows.
  EXPECT_EQ(flat[uirpInnerRingLight], cl3DLight);
  EXPECT_EQ(flat[uirpInnerRingDark], cl3DLight);
  EXPECT_EQ(flat[uirpInterior], clBtnFace);
  const auto office = GetRadioImageColors(lfOffice11, uibsDisabled, true, false, false);
  // One colour serves the outer ring and the dot of a disabled Office image.
  EXPECT_EQ(office[uirpOuterRingLight], Office11Color(31));
  EXPECT_EQ(office[uirpOuterRingDark], Office11Color(31));
  EXPECT_EQ(office[uirpDot], Office11Color(31));
  EXPECT_EQ(GetRadioImageColors(lfStandard, uibsDisabled, true, false, false)[uirpDot], clBtnShadow);
  // The ring is highlighted when the button is hot, highlighted or emphasized, but disabled wins:
  // the last case is emphasized and still gets clBtnShadow.
  struct Case {
    TuiButtonState state;
    bool highlighted, emphasized;
    TColor ring;
  } cases[] = {{uibsNormal, false, false, clBtnShadow}, {uibsHot, false, false, clHighlight},
               {uibsNormal, true, false, clHighlight},  {uibsNormal, false, true, clHighlight},
               {uibsDisabled, false, true, clBtnShadow}};
  for (const Case& c : cases) {
    const auto u = GetRadioImageColors(lfUltraFlat, c.state, false, c.highlighted, c.emphasized);
    EXPECT_EQ(u[uirpOuterRingLight], c.ring) << c.state;
    // The inner ring has the colour of the body, so only the outer ring can be seen.
    EXPECT_EQ(u[uirpInnerRingLight], u[uirpInterior]);
  }
  EXPECT_EQ(GetRadioBodyColor(lfUltraFlat, uibsHot), HotTrackLightColor());
  EXPECT_EQ(GetRadioBodyColor(lfOffice11, uibsNormal), clWindow);
}

TEST(RadioImages, PaintImageFillsCornersOnlyWithABackgroundColour) {
  const TSize size = GetRadioButtonImageSize();
  const auto& p = GetRadioButtonImages()->GetPattern();
  // Finds the first interior pixel, whose colour is the body colour. The break leaves only the
  // inner loop; the test on ix ends the outer one.
  Integer ix = -1, iy = -1;
  for (Integer y = 0; y < size.cy && ix < 0; ++y)
    for (Integer x = 0; x < size.cx; ++x)
      if (p[y][x] == uirpInterior) {
        ix = x, iy = y;
        break;
      }
  ASSERT_GE(ix, 0);
  Surface plain;
  // With clDefault the corners outside the circle are left alone, and the surface's white shows
  // through.
  PaintRadioButtonImage(&plain.Canvas, 5, 5, clDefault, lfStandard, uibsNormal, false, false, false);
  EXPECT_PIXEL(plain, 5, 5, clWhite);
  EXPECT_PIXEL(plain, 5 + ix, 5 + iy, clWindow);
  Surface filled;
  PaintRadioButtonImage(&filled.Canvas, 5, 5, clRed, lfStandard, uibsPressed, true, false, false);
  // A real colour fills the corners of the image's rectangle, but nothing beyond it: 4, 4 stays
  // white.
  EXPECT_PIXEL(filled, 5, 5, clRed);
  EXPECT_PIXEL(filled, 5 + size.cx - 1, 5 + size.cy - 1, clRed);
  EXPECT_PIXEL(filled, 5 + ix, 5 + iy, clBtnFace);
  EXPECT_PIXEL(filled, 4, 4, clWhite);
  // uibsDefault has no image of its own and draws as normal.
  Surface def;
  PaintRadioButtonImage(&def.Canvas, 5, 5, clDefault, lfStandard, uibsDefault, false, false, false);
  EXPECT_PIXEL(def, 5 + ix, 5 + iy, clWindow);
}

TEST(PainterImages, ScrollBarPatternsAreDitheredFromSystemColours) {
  RefreshScrollBarPatternsIfAny();
  TBitmap* normal = GetScrollBarPattern(0);
  TBitmap* pressed = GetScrollBarPattern(1);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(pressed, nullptr);
  // There are two patterns, 0 and 1; any other index such as 2 must give null.
  EXPECT_EQ(GetScrollBarPattern(2), nullptr);
  EXPECT_EQ(normal->GetWidth(), 8);
  EXPECT_EQ(pressed->GetHeight(), 8);
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) {
      // A checkerboard: 0, 0 and 1, 1 have the first colour, 1, 0 and 0, 1 the second.
      const bool even = x % 2 == y % 2;
      // System colours such as clBtnFace are identifiers, so both sides are turned into plain RGB
      // before they are compared.
      EXPECT_EQ(ColorToRGB(normal->GetCanvas()->GetPixels(x, y)), ColorToRGB(even ? clBtnFace : clBtnHighlight));
      EXPECT_EQ(ColorToRGB(pressed->GetCanvas()->GetPixels(x, y)), ColorToRGB(even ? clBlack : cl3DDkShadow));
    }
}

TEST(PainterImages, SixIndicatorGlyphsEightByNine) {
  TImageList* images = GetIndicatorImages();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->GetCount(), 6);
  EXPECT_EQ(images->GetWidth(), 8);
  EXPECT_EQ(images->GetHeight(), 9);
  // White is transparent: the current-row triangle leaves the background.
  Surface s(clRed);
  // Red differs from both the white and the black of the glyph, so a pixel left out and a pixel
  // drawn can be told apart.
  s.Canvas.DrawImage(images, 0, 0, 0);
  EXPECT_PIXEL(s, 0, 0, clRed);
  EXPECT_PIXEL(s, 2, 4, clBlack);
}

}  // namespace
