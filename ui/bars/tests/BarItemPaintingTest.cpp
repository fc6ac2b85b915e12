/*
 * Checks the painter's geometry and caption drawing against results worked out by hand. The
 * rectangle, size and offset calculations are called directly and compared with literal values.
 * Two small subclasses replace virtual methods: one records ticks instead of painting them, the
 * other reports itself as flat. Caption drawing goes to a paint surface whose pixels are read
 * back. Loops over case tables add their inputs to the failure message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gxBarPainter.h"
#include "Colors.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/foundation/testsupport/PaintSurface.h"

using namespace bars_test;

namespace {

class TTickPainter : public TgxBarPainter {
 public:
  // DrawCenteredTick ends in this virtual call, so recording the arguments exposes the computed
  // rectangle and scale. Nothing is painted, which is why the test can pass a null device context.
  void DrawGlyphTick(HDC, const TRect& R, Integer Scale, bool) override { Ticks.push_back({R, Scale}); }
  struct TTick {
    TRect R;
    Integer Scale;
  };
  std::vector<TTick> Ticks;
};

// Covers the flat case, in which pressed items and their text stay where they are.
class TFlat : public TgxBarPainter {
 public:
  bool IsFlat() override { return true; }
};

}  // namespace

TEST(ItemPainting, GlyphPlacement) {
  TgxBarPainter p;
  const TRect area{10, 20, 50, 60};  // 40 x 40
  const TSize glyph{16, 16};
  // Without a caption the glyph is centred: 10 + (40 - 16) / 2 = 22 across and 20 + 12 = 32 down.
  struct {
    bool Caption;
    TgxBarGlyphLayout Layout;
    // Vertical turns the layout a quarter clockwise: left becomes top, top becomes right, right
    // becomes bottom and bottom becomes left. The margins turn along, 4 for left and right, 2 for
    // top and bottom. So glLeft starts at 10 + 4 = 14 across, or at 20 + 4 = 24 down when
    // vertical.
    bool Vertical;
    TRect Expected;
  } cases[] = {
      {false, glLeft, false, {22, 32, 38, 48}},
      {true, glLeft, false, {14, 32, 30, 48}},
      {true, glRight, false, {30, 32, 46, 48}},
      {true, glTop, false, {22, 22, 38, 38}},
      {true, glBottom, false, {22, 42, 38, 58}},
      {true, glLeft, true, {22, 24, 38, 40}},
      {true, glRight, true, {22, 40, 38, 56}},
      {true, glTop, true, {32, 32, 48, 48}},
      {true, glBottom, true, {12, 32, 28, 48}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(p.CalcLayoutGlyphRect(area, glyph, k.Caption, k.Layout, k.Vertical), k.Expected)
        << k.Layout << k.Vertical << k.Caption;
}

TEST(ItemPainting, MenuGlyphScaling) {
  TgxBarPainter p;
  // 16 * 1.5 = 24; spares 31 - 24 = 7 both ways, odd: one smaller.
  EXPECT_EQ(p.ScaleMenuGlyph(TSize{16, 16}, 1.5, TSize{31, 31}), (TSize{23, 23}));
  // The spare 32 - 24 = 8 is even, so the glyph centres exactly and keeps its size.
  EXPECT_EQ(p.ScaleMenuGlyph(TSize{16, 16}, 1.5, TSize{32, 32}), (TSize{24, 24}));
  // Spares of 7 and 8: one odd side is not enough for the correction, both must be odd.
  EXPECT_EQ(p.ScaleMenuGlyph(TSize{16, 16}, 1.5, TSize{31, 32}), (TSize{24, 24}));
  // No growth, no correction.
  EXPECT_EQ(p.ScaleMenuGlyph(TSize{16, 16}, 1.0, TSize{21, 21}), (TSize{16, 16}));
}

TEST(ItemPainting, CenteredTickScalesFromSixteenPoints) {
  TTickPainter p;
  // The tick is 9 x 7 times the scale, centred. 15 gives scale 1, so (21 - 9) / 2 = 6 and (21 - 7)
  // / 2 = 7. 16 gives scale 2, an 18 x 14 tick at (30 - 18) / 2 = 6 and (30 - 14) / 2 = 8.
  p.DrawCenteredTick(nullptr, TRect{0, 0, 21, 21}, 15, true);
  p.DrawCenteredTick(nullptr, TRect{0, 0, 30, 30}, 16, true);
  ASSERT_EQ(p.Ticks.size(), 2u);
  EXPECT_EQ(p.Ticks[0].Scale, 1);
  EXPECT_EQ(p.Ticks[0].R, (TRect{6, 7, 15, 14}));
  EXPECT_EQ(p.Ticks[1].Scale, 2);
  EXPECT_EQ(p.Ticks[1].R, (TRect{6, 8, 24, 22}));
}

TEST(ItemPainting, ButtonPartsAndOffsets) {
  TgxBarPainter p;
  TRect main, drop;
  p.CalcButtonPartBounds(TRect{0, 0, 40, 22}, true, 11, main, drop);
  EXPECT_EQ(main, (TRect{0, 0, 29, 22}));
  EXPECT_EQ(drop, (TRect{29, 0, 40, 22}));
  // Without a drop-down part the main part takes the full width.
  p.CalcButtonPartBounds(TRect{0, 0, 40, 22}, false, 11, main, drop);
  EXPECT_EQ(main, (TRect{0, 0, 40, 22}));

  // Down and pressed add one pixel each, so both together shift by 2.
  struct {
    bool Down, Pressed;
    Integer Shift;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 2}};
  for (const auto& k : cases) {
    TRect r{0, 0, 10, 10};
    p.OffsetItemRect(k.Down, k.Pressed, r);
    EXPECT_EQ(r.Left, k.Shift) << k.Down << k.Pressed;
  }
  TFlat flat;
  TRect r{0, 0, 10, 10};
  flat.OffsetItemRect(true, true, r);
  flat.OffsetTextRect(true, r);
  EXPECT_EQ(r.Left, 0);
}

TEST(ItemPainting, DisabledCaptionIsDrawnTwice) {
  // Text may be smoothed, so the test looks at brightness: only the
  // highlight copy is lighter than the face, and the shadow text is never
  // darker than the shadow colour.
  TgxBarPainter p;
  // The red channel stands for brightness, which is enough as long as the face and shadow colours
  // are greys.
  auto grey = [](COLORREF c) { return GetRValue(c); };
  const Integer face = grey(ColorToRGB(clBtnFace)), shadow = grey(ColorToRGB(clBtnShadow));
  for (bool enabled : {true, false}) {
    TPaintSurface s(80, 30, clBtnFace, pf32bit);
    p.DrawItemCaption(&s.Canvas, TRect{0, 0, 80, 30}, "IIII", DT_SINGLELINE | DT_VCENTER, enabled, false, false);
    Integer lighter = 0, darkest = 255;
    for (Integer y = 0; y < 30; ++y)
      for (Integer x = 0; x < 80; ++x) {
        const Integer g = grey(GetPixel(s.DC(), x, y));
        // The comparison adds 0 or 1, so this counts the pixels lighter than the face.
        lighter += g > face;
        darkest = std::min(darkest, g);
      }
    if (enabled) {
      EXPECT_EQ(lighter, 0);
      // Proves that text was drawn at all; an empty surface would also have no lighter pixels.
      EXPECT_LT(darkest, shadow);
    } else {
      EXPECT_GT(lighter, 0);
      EXPECT_GE(darkest, shadow);
    }
  }
}

TEST(ItemPainting, EllipsisSpinAndProgress) {
  TgxBarPainter p;
  // Height 22: (18 / 7) * 7 - 2 + 4 = 16 wide, within the margins 1, 2, 1, 2.
  EXPECT_EQ(p.CalcEllipsisButtonRect(TRect{0, 0, 100, 22}, true), (TRect{85, 2, 99, 20}));
  EXPECT_EQ(p.CalcEllipsisButtonRect(TRect{0, 0, 32, 22}, true), TRect{});
  EXPECT_EQ(p.CalcEllipsisButtonRect(TRect{0, 0, 100, 22}, false), TRect{});
  EXPECT_EQ(p.CalcSpinArrowSize(20), (TSize{7, 4}));
  EXPECT_EQ(p.CalcSpinArrowSize(12), (TSize{3, 2}));

  const TRect bar{0, 0, 100, 12};  // blocks 8 long, 2 apart
  EXPECT_TRUE(p.CalcProgressBlocks(bar, false, 0, 0, 100).empty());
  // Blocks repeat every 8 + 2 = 10 pixels, so a full bar of 100 holds ten, the last starting at
  // 90.
  const auto full = p.CalcProgressBlocks(bar, false, 100, 0, 100);
  ASSERT_EQ(full.size(), 10u);
  EXPECT_EQ(full[0], (TRect{0, 0, 8, 12}));
  EXPECT_EQ(full[1], (TRect{10, 0, 18, 12}));
  EXPECT_EQ(full.back(), (TRect{90, 0, 98, 12}));
  // 25 of 100 fills 25 pixels: the blocks at 0 and 10 are whole, the third starts at 20 and is cut
  // off at 25 rather than dropped.
  const auto part = p.CalcProgressBlocks(bar, false, 25, 0, 100);
  EXPECT_EQ(part.back(), (TRect{20, 0, 25, 12}));
}

TEST(ItemPainting, DropDownArrowDirectionAndPlace) {
  TgxBarPainter p;
  const TRect r{0, 0, 30, 20};
  struct {
    Integer PaintType;
    bool DroppedDown;
    bool Down;
    TRect Box;
    Integer Size;
  } cases[] = {
      // Horizontal toolbar: down, one smaller, right edge + height / 2 - text size / 2.
      {0, false, true, {30 - 8 - 9, 7, 30 - 8 - 9 + 6, 13}, 6},
      {0, true, true, {31 - 8 - 9, 8, 31 - 8 - 9 + 6, 14}, 6},
      // Menu: right, full size, right edge + size - text size; never shifted.
      {1, true, false, {30 + 7 - 18, 6, 30 + 7 - 18 + 7, 13}, 7},
      // Vertical toolbar: right, measured from the bottom edge.
      {2, false, false, {12, 20 - 8 - 9, 18, 20 - 8 - 9 + 6}, 6},
  };
  for (const auto& k : cases) {
    bool down;
    TRect box;
    Integer size;
    // For the toolbars 18 and -16 enter halved, as 9 and -8: the first row starts at 30 - 8 - 9 =
    // 13. In the other direction the arrow is centred, (20 - 6) / 2 = 7. A dropped-down toolbar
    // item moves the box one pixel both ways.
    p.CalcItemDropDownArrow(k.PaintType, r, 7, 18, -16, k.DroppedDown, down, box, size);
    EXPECT_EQ(down, k.Down) << k.PaintType;
    EXPECT_EQ(size, k.Size) << k.PaintType;
    EXPECT_EQ(box, k.Box) << k.PaintType << k.DroppedDown;
  }
}
