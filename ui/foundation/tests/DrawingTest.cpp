/*
 * Checks drawing helpers by comparing them with the system: text rects with DrawTextA, blended
 * colours with a calculation per channel, and rotated text by the shape of its ink. The surface
 * supplies a real device context and canvas for measuring and painting. The remaining tests cover
 * line wrapping, charset decisions and the change notices sent when an image list is assigned.
 */
#include <gtest/gtest.h>

#include "ui/foundation/testsupport/PaintSurface.h"
#include "uiBitmaps.h"
#include "uiDrawing.h"

namespace {

struct Surface : TPaintSurface {
  Surface() : TPaintSurface(200, 100) {}
};

Integer lineHeight(HDC dc) {
  TSize size;
  GetTextSizeSingleLine(dc, "Wg", size);
  return size.cy;
}

// Gives the height the system itself needs at a given width, as an independent measure for the
// rect under test.
Integer wrappedHeight(HDC dc, const String& text, Integer width) {
  RECT r{0, 0, width, 1};
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOFULLWIDTHCHARBREAK);
  return r.bottom - r.top;
}

TEST(Drawing, TextRectForLinesIsTheNarrowestThatFits) {
  Surface s;
  const String text = "the quick brown fox jumps over the lazy dog";
  const Integer line = lineHeight(s.DC());
  ASSERT_GT(line, 0);
  TRect r;
  CalcTextRectForLines(s.DC(), text, 2, r, true);
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Height(), 2 * line);
  // The width found holds the text in two lines, and one pixel less pushes it into a third.
  // Together the two checks prove that it is the smallest.
  EXPECT_LE(wrappedHeight(s.DC(), text, r.Width()), 2 * line);
  EXPECT_GT(wrappedHeight(s.DC(), text, r.Width() - 1), 2 * line);

  TRect single;
  CalcTextRectForLines(s.DC(), text, 1, single, false);
  TSize size;
  GetTextSizeSingleLine(s.DC(), text, size);
  EXPECT_EQ(single, (TRect{0, 0, size.cx, size.cy}));

  // Any height: the longest word's width.
  TRect any;
  // A line count of 0 sets no limit, so only the longest unbreakable word decides the width.
  CalcTextRectForLines(s.DC(), "a bbbbbbbb cc", 0, any, false);
  GetTextSizeSingleLine(s.DC(), "bbbbbbbb", size);
  EXPECT_EQ(any.Width(), size.cx);
}

std::vector<String> wrap(Surface& s, const String& text, Integer width) {
  TStringList lines;
  WrapTextToLines(text, &s.Canvas, TRect{0, 0, width, 50}, &lines);
  std::vector<String> result;
  for (Integer i = 0; i < lines.GetCount(); ++i) result.push_back(lines[i]);
  return result;
}

TEST(Drawing, WrapTextToLines) {
  Surface s;
  // Wide enough for "alpha" with a little to spare. The assertion below makes sure that both words
  // together don't fit, or nothing would wrap.
  const Integer word = s.Canvas.MeasureTextWidth("alpha") + 2;
  const Integer both = s.Canvas.MeasureTextWidth("alpha beta");
  ASSERT_LT(word, both);
  EXPECT_EQ(wrap(s, "alpha beta", word), (std::vector<String>{"alpha", "beta"}));
  EXPECT_EQ(wrap(s, "alpha beta", both + 10), (std::vector<String>{"alpha beta"}));
  EXPECT_EQ(wrap(s, "alpha\nbeta", 1000), (std::vector<String>{"alpha", "beta"}));
  EXPECT_EQ(wrap(s, "alpha\r\nbeta gamma", 1000), (std::vector<String>{"alpha", "beta gamma"}));
  // A word wider than the rect stays whole, after an empty line.
  EXPECT_EQ(wrap(s, "alpha", 5), (std::vector<String>{"", "alpha"}));
  // Empty text gives one empty line and not an empty list.
  EXPECT_EQ(wrap(s, "", 100), (std::vector<String>{""}));
}

TEST(Drawing, BlendedSystemColours) {
  const Cardinal face = ColorToRGB(clBtnFace) & 0xFFFFFF;
  // A white face skips the blending, as checked further down, so the weights can be tested only
  // with a colour between the extremes.
  ASSERT_TRUE(face != 0 && face != 0xFFFFFF);
  const Cardinal highlight = ColorToRGB(clHighlight), window = ColorToRGB(clWindow);
  auto expected = [&](int f, int h, int w) {
    Cardinal result = 0;
    for (int shift : {0, 8, 16}) {
      // Each channel is a sum of percentages, and each term is rounded separately. With weights
      // -2, 30 and 72, a face of 0 and the other two at 255, it comes to 0 + 77 + 184 = 261, so it
      // has to be clamped to 255.
      int v = MulDiv((face >> shift) & 0xFF, f, 100) + MulDiv((highlight >> shift) & 0xFF, h, 100) +
              MulDiv((window >> shift) & 0xFF, w, 100);
      result |= static_cast<Cardinal>(std::clamp(v, 0, 255)) << shift;
    }
    return static_cast<TColor>(result);
  };
  EXPECT_EQ(BlendSystemColors(14, 44, 40), expected(14, 44, 40));
  EXPECT_EQ(BlendSystemColors(-2, 30, 72), expected(-2, 30, 72));
  EXPECT_EQ(HotTrackLightColor(), NearestScreenColor(expected(-2, 30, 72)));
  EXPECT_EQ(PressedLightColor(), NearestScreenColor(expected(14, 44, 40)));

  // On a white button face the highlight comes back as it is.
  INT element = COLOR_BTNFACE;
  COLORREF white = RGB(255, 255, 255);
  // This changes the colour for the whole desktop, so the old one is put back straight after the
  // call and before the result is checked.
  ASSERT_TRUE(SetSysColors(1, &element, &white));
  TColor blended = BlendSystemColors(14, 44, 40);
  COLORREF old = face;
  SetSysColors(1, &element, &old);
  EXPECT_EQ(static_cast<Cardinal>(blended), highlight);
}

TEST(Drawing, CharsetTextHandling) {
  struct Case {
    Byte charset;
    String text;
    bool expected;
  };
  // For GB2312, plain ASCII needs no special handling but empty text is reported as needing it.
  // The same high byte counts for Arabic and not for ANSI, so the charset decides as well as the
  // text.
  const Case cases[] = {
      {GB2312_CHARSET, "abc", false},  {GB2312_CHARSET, "", true},        {GB2312_CHARSET, "\xB0\xA1", true},
      {CHINESEBIG5_CHARSET, "\xA4", true}, {ARABIC_CHARSET, "\xC7", true}, {ANSI_CHARSET, "\xC7", false},
      {SHIFTJIS_CHARSET, "\x82", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsCharsetTextHandling(c.charset, c.text), c.expected) << int(c.charset);
}

TEST(Drawing, FontExtentsOnTheScreenCanvasGiveTheDCBack) {
  TFont font;
  font.SetSize(20);
  TSize size;
  // A size of 0 keeps the font's own 20 points. The call with 8 below overrides it and gives a
  // smaller height.
  GetFontTextExtent(&font, "Wg", 0, size);
  Surface s;
  s.Canvas.SetFont(&font);
  TSize expected;
  s.Canvas.GetTextSize("Wg", expected);
  EXPECT_EQ(size, expected);
  // The shared screen canvas must not hold on to its DC after a measurement.
  EXPECT_FALSE(GetScreenCanvas()->GetCanvas()->HandleAllocated());
  EXPECT_LT(GetFontTextHeight(&font, "Wg", 8), size.cy);
}

TEST(Drawing, RotatedTextTurnsTheInk) {
  // Text drawn a quarter turn is taller than wide.
  Surface s;
  s.Canvas.FillRectColor(TRect{0, 0, 200, 100}, clWhite);
  // Without smoothing the ink is pure black, so the scan below can look for exactly 0.
  s.Canvas.GetFont()->SetQuality(fqNonAntialiased);
  EXPECT_GT(DrawRotatedText(&s.Canvas, "WWWWWW", TRect{0, 0, 60, 60}, taClockwise90, clBlack, DT_SINGLELINE), 0);
  // The bounds start inside out. If nothing is painted they stay that way, and the assertion after
  // the loop fails.
  Integer left = 60, right = 0, top = 60, bottom = 0;
  for (Integer y = 0; y < 60; ++y)
    for (Integer x = 0; x < 60; ++x)
      if (GetPixel(s.DC(), x, y) == 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_LE(left, right);
  EXPECT_GT(bottom - top, right - left);
}

TEST(Drawing, SmallRoutines) {
  TRect r{0, 0, 100, 50};
  // The second rect holds margins and not corners: the right side becomes 100 - 3 and the bottom
  // 50 - 4.
  ShrinkRect(r, TRect{1, 2, 3, 4});
  EXPECT_EQ(r, (TRect{1, 2, 97, 46}));
  EXPECT_FALSE(IsImageIndexValid(nullptr, 0));
  TCustomImageList list(16, 16);
  EXPECT_FALSE(IsImageIndexValid(&list, 0));
  TBitmap image(16, 16, pf24bit);
  list.Add(&image, nullptr);
  EXPECT_TRUE(IsImageIndexValid(&list, 0));
  EXPECT_FALSE(IsImageIndexValid(&list, 1));
  EXPECT_FALSE(IsImageIndexValid(&list, -1));

  TCustomImageList* field = nullptr;
  TChangeLink link;
  int changes = 0;
  link.OnChange = [&](TObject*) { ++changes; };
  // Assigning a list stores it, registers the link with it and reports one change.
  SetImageListProperty(&list, field, &link, nullptr);
  EXPECT_EQ(field, &list);
  EXPECT_EQ(link.GetSender(), &list);
  EXPECT_EQ(changes, 1);
  // The same list again is no change, so no second notice is sent. Going back to null is one.
  SetImageListProperty(&list, field, &link, nullptr);
  EXPECT_EQ(changes, 1);
  SetImageListProperty(nullptr, field, &link, nullptr);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(changes, 2);

  TSize cursor = MeasureCurrentCursor();
  EXPECT_GT(cursor.cx, 0);
  EXPECT_EQ(ScreenDPI().X, GetDeviceCaps(GetDC(nullptr), LOGPIXELSX));
  EXPECT_NE(GetAlphaBlendFunc(), nullptr);
}

}  // namespace
