/*
 * Paints single bar elements straight onto small off-screen surfaces, with no form or bar, and
 * checks the result pixel by pixel. A surface starts in one fill colour, so pixels still in that
 * colour show where nothing was painted. PixelBox finds the rectangle that encloses a colour and
 * Count tells how many pixels have it; clearing between drawings keeps earlier pixels out of the
 * next box. Other tests paint nothing and check the rectangles, states and colours the painter
 * calculates.
 */
#include <gtest/gtest.h>

#include "gxBarStandardPainters.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "uiGeometry.h"

using namespace bars_test;

namespace {

const TColor kRed = static_cast<TColor>(RGB(200, 0, 0));

}  // namespace

TEST(ItemDrawing, CustomFrames) {
  TgxBarPainter p;
  // Style 0 draws nothing and keeps the rectangle, 1 and 2 draw one line, 3 and 4 draw two. The
  // rectangle shrinks by the number of lines, so style 3 turns 0, 0, 30, 30 into 2, 2, 28, 28.
  // Sampling at row 15 keeps clear of the corners.
  const struct {
    Integer Style;
    Integer Margin;
    TColor Outer, Inner;
  } cases[] = {{0, 0, kSurfaceFill, kSurfaceFill},
               {1, 1, clBtnShadow, kSurfaceFill},
               {2, 1, clBtnHighlight, kSurfaceFill},
               {3, 2, clBtnShadow, clBtnHighlight},
               {4, 2, clBtnHighlight, clBtnShadow}};
  for (const auto& c : cases) {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    TRect r{0, 0, 30, 30};
    p.DrawCustomFrame(s.DC(), c.Style, r);
    EXPECT_EQ(r, RectInflate(TRect{0, 0, 30, 30}, -c.Margin, -c.Margin)) << c.Style;
    EXPECT_PIXEL(s, 0, 15, c.Outer) << c.Style;
    EXPECT_PIXEL(s, 1, 15, c.Inner) << c.Style;
  }
}

TEST(ItemDrawing, ProgressBar) {
  TgxBarPainter p;
  TSolidBrush parent(clWhite);
  const TRect r{0, 0, 45, 12};
  TPaintSurface s(50, 20, kSurfaceFill, pf32bit);
  // At its minimum only the frame.
  p.DrawProgressBar(s.DC(), r, false, 0, 0, 100, kRed, false, parent);
  EXPECT_EQ(s.Count(kRed), 0);
  EXPECT_PIXEL(s, 20, 6, clWhite);
  // At its maximum the blocks (8 long, 2 apart) fill it, the last one cut.
  p.DrawProgressBar(s.DC(), r, false, 100, 0, 100, kRed, false, parent);
  // Blocks start every 10 pixels: 0 to 8, 10 to 18 and so on, until the one at 40 is cut at 45.
  // Column 44 is therefore still red and column 45 untouched.
  EXPECT_PIXEL(s, 0, 6, kRed);
  EXPECT_PIXEL(s, 8, 6, clWhite);
  EXPECT_PIXEL(s, 10, 6, kRed);
  EXPECT_PIXEL(s, 44, 6, kRed);
  EXPECT_PIXEL(s, 45, 6, kSurfaceFill);
  // Solid, half way.
  p.DrawProgressBar(s.DC(), r, false, 50, 0, 100, kRed, true, parent);
  // MulDiv rounds to the nearest whole number, so 45 * 50 / 100 = 22.5 gives 23, where plain
  // integer division would give 22.
  EXPECT_EQ(PixelBox(s, kRed), (TRect{0, 0, MulDiv(45, 50, 100), 12}));
}

TEST(ItemDrawing, SpinButtons) {
  TgxBarStandardPainter p;
  // Disabled gives 4 even though both other arguments match the part. Otherwise a match in the
  // third argument gives 3, a match in the fourth alone 2, and no match 1.
  EXPECT_EQ(p.GetSpinPartState(false, 3, 3, 3), 4);
  EXPECT_EQ(p.GetSpinPartState(true, 3, 3, 4), 3);
  EXPECT_EQ(p.GetSpinPartState(true, 3, -1, 3), 2);
  EXPECT_EQ(p.GetSpinPartState(true, 4, 3, 3), 1);
  TSolidBrush bar(clWhite);
  const TSize arrow = p.CalcSpinArrowSize(20);
  ASSERT_EQ(arrow, (TSize{7, 4}));
  TPaintSurface s(20, 12, kSurfaceFill, pf32bit);
  // Up arrow of the upper button: base row 6, apex 3 rows higher.
  p.DrawSpinButton(s.DC(), TRect{0, 0, 15, 10}, 3, -1, false, true, bar, arrow);
  // Centred in 15 by 10: (15 - 7) / 2 = 4 from the left and (10 - 4) / 2 = 3 from the top.
  EXPECT_EQ(PixelBox(s, clBtnText), (TRect{4, 3, 11, 7}));
  EXPECT_PIXEL(s, 7, 3, clBtnText);
  EXPECT_PIXEL(s, 4, 3, clWhite);
  // Pressed: sunken and one pixel further.
  s.Clear();
  p.DrawSpinButton(s.DC(), TRect{0, 0, 15, 10}, 3, 3, true, true, bar, arrow);
  EXPECT_EQ(PixelBox(s, clBtnText), (TRect{5, 4, 12, 8}));
  EXPECT_PIXEL(s, 0, 5, clBtnShadow);
  // Disabled down arrow: button shadow over a highlight copy.
  s.Clear();
  p.DrawSpinButton(s.DC(), TRect{0, 0, 15, 10}, 4, -1, false, false, bar, arrow);
  EXPECT_EQ(PixelBox(s, clBtnShadow), (TRect{4, 3, 11, 7}));
  // The highlight copy sits one pixel right and down, so its widest row covers columns 5 to 11 of
  // row 4 and sticks out beyond the shadow arrow, which ends at column 10.
  EXPECT_PIXEL(s, 11, 4, clBtnHighlight);
}

TEST(ItemDrawing, EditBorder) {
  TgxBarPainter p;
  TSolidBrush parent(kRed), bar(clWhite);
  // Red stands for the parent brush and white for the bar brush. Selection turns the outer line to
  // shadow, NonRecent shows the bar brush there, and a disabled edit gets a light inner line
  // unless ParentFace is set.
  const struct {
    bool Selected, Enabled, ParentFace, NonRecent;
    TColor Outer, Inner;
  } cases[] = {
      {false, true, false, false, kRed, kRed},
      {false, true, false, true, clWhite, kRed},
      {true, true, false, false, clBtnShadow, kRed},
      {false, false, false, false, kRed, clBtnHighlight},
      {false, false, true, false, kRed, kRed},
  };
  for (const auto& c : cases) {
    TPaintSurface s(30, 20, kSurfaceFill, pf32bit);
    TRect r{0, 0, 30, 20};
    p.DrawEditBorder(s.DC(), r,
                     {.Enabled = c.Enabled, .DrawnSelected = c.Selected, .NonRecent = c.NonRecent,
                      .ParentFace = c.ParentFace},
                     bar, parent);
    EXPECT_EQ(r, (TRect{2, 2, 28, 18}));
    EXPECT_PIXEL(s, 0, 10, c.Outer) << c.Selected << c.Enabled << c.ParentFace << c.NonRecent;
    EXPECT_PIXEL(s, 1, 10, c.Inner) << c.Selected << c.Enabled << c.ParentFace << c.NonRecent;
    EXPECT_PIXEL(s, 2, 10, kSurfaceFill);
  }
}

TEST(ItemDrawing, EllipsisAndComboArrows) {
  TgxBarStandardPainter p;
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  // Three dots of 3 pixels at the bottom, lifted by their size, 6 apart.
  p.DrawEllipsisGlyph(s.DC(), TRect{0, 0, 21, 21}, true, false, false);
  // Dots at columns 0, 9 and 18, each 3 wide, fill the 21 exactly. Their top is 21 - 3 - 3 = 15.
  // Column 4 lies in the first gap and column 10 in the second dot.
  EXPECT_EQ(PixelBox(s, clBtnText), (TRect{0, 15, 21, 18}));
  EXPECT_PIXEL(s, 4, 16, kSurfaceFill);
  EXPECT_PIXEL(s, 10, 16, clBtnText);
  s.Clear();
  p.DrawEllipsisGlyph(s.DC(), TRect{0, 0, 21, 21}, false, false, true);
  EXPECT_PIXEL(s, 1, 16, clBtnShadow);
  EXPECT_PIXEL(s, 4, 19, clBtnHighlight);
  // The combo's arrow: embossed when disabled.
  TSolidBrush bar(clWhite);
  s.Clear();
  p.DrawComboButton(s.DC(), TRect{0, 0, 16, 20}, GetSysColorBrush(COLOR_BTNFACE), bar, bar, false, true, false);
  const TRect enabled = PixelBox(s, clBtnText);
  EXPECT_EQ(enabled.Width(), 2 * 5 - 1);
  s.Clear();
  p.DrawComboButton(s.DC(), TRect{0, 0, 16, 20}, GetSysColorBrush(COLOR_BTNFACE), bar, bar, false, false, false);
  EXPECT_EQ(s.Count(clBtnText), 0);
  EXPECT_GT(s.Count(clBtnHighlight), 0);
}

TEST(ItemDrawing, ItemArrowAndDropDownPart) {
  TgxBarPainter p;
  struct : TgxBarPainter {
    bool IsFlat() override { return true; }
  } flat;
  TPaintSurface s(40, 30, kSurfaceFill, pf32bit);
  auto box = [&](TgxBarPainter& painter, bool inMenu, bool dropped, const TRect& r) {
    s.Clear();
    painter.DrawItemArrow(s.DC(), r, {.InMenu = inMenu, .DroppedDown = dropped}, 7);
    return PixelBox(s, clBtnText);
  };
  const TRect wide{0, 0, 12, 20}, narrow{0, 0, 9, 20};
  // A dropped arrow moves by one pixel each way when the rectangle is 12 wide but not when it is
  // 9. In a menu the narrow one moves too, and a flat painter leaves even the wide one in place.
  EXPECT_EQ(box(p, false, true, wide), RectOffset(box(p, false, false, wide), 1, 1));
  EXPECT_EQ(box(p, false, true, narrow), box(p, false, false, narrow));
  EXPECT_EQ(box(p, true, true, narrow), RectOffset(box(p, true, false, narrow), 1, 1));
  EXPECT_EQ(box(flat, false, true, wide), box(flat, false, false, wide));
  // In a menu the arrow points right: taller than wide.
  const TRect right = box(p, true, false, TRect{0, 0, 20, 20});
  EXPECT_GT(right.Height(), right.Width());
  // The drop-down part is the last pixels of the button.
  TSolidBrush item(kRed), parent(clWhite);
  s.Clear();
  p.DrawDropDownPart(s.DC(), TRect{0, 0, 40, 20}, 12, item, parent, {.Highlighted = true}, 7);
  EXPECT_EQ(PixelBox(s, kRed).Left, 28);
  EXPECT_PIXEL(s, 27, 10, kSurfaceFill);
  EXPECT_GE(PixelBox(s, clBtnText).Left, 28);
}

TEST(ItemDrawing, MenuCaptions) {
  TgxBarPainter p;
  TPaintSurface s(220, 60, clWhite, pf32bit);
  SelectObject(s.DC(), GetStockObject(DEFAULT_GUI_FONT));
  p.DrawMenuItemCaption(&s.Canvas, TRect{0, 0, 200, 20}, "Save", "", "Ctrl+S", 19, true, false);
  // The short-cut ends 24 pixels from the right.
  const TRect text = PixelBox(s, clBtnText);
  EXPECT_LE(text.Right, 176);
  EXPECT_GE(text.Right, 170);
  // At most two description lines; the rest joins the second.
  const std::vector<String> lines =
      TgxBarPainter::SplitDescription(s.DC(), "one two three four five six seven eight nine ten", 40);
  // Far more words than two lines of 40 pixels can hold. Joining the lines with a space must give
  // back the full text, so the second line runs over the width and no word is dropped.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 3), "one");
  EXPECT_EQ(lines[0] + " " + lines[1], "one two three four five six seven eight nine ten");
  // With a description: its lines at the bottom, the caption above them.
  s.Clear();
  p.DrawMenuItemCaption(&s.Canvas, TRect{0, 0, 200, 60}, "Save", "Keeps the file", "", 19, true, false);
  const Integer lineHeight = s.Canvas.MeasureTextHeight("Wg");
  EXPECT_GT(s.CountNot(TRect{0, 60 - lineHeight, 200, 60}, clWhite), 0);
  EXPECT_GT(s.CountNot(TRect{0, 0, 200, 60 - lineHeight}, clWhite), 0);
}

TEST(ItemDrawing, SeparatorsExpandersAndCalendarButtons) {
  TgxBarPainter p;
  TSolidBrush brush(clWhite);
  TPaintSurface s(100, 40, kSurfaceFill, pf32bit);
  // A captioned separator: etched lines at the top (unless first) and the
  // bottom.
  p.DrawSeparatorItem(&s.Canvas, TRect{0, 0, 100, 20}, "Group", 1, false, brush);
  EXPECT_PIXEL(s, 50, 0, clBtnShadow);
  EXPECT_PIXEL(s, 50, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 50, 18, clBtnShadow);
  s.Clear();
  p.DrawSeparatorItem(&s.Canvas, TRect{0, 0, 100, 20}, "Group", 1, true, brush);
  // The first separator has no upper line, so row 0 shows the brush.
  EXPECT_PIXEL(s, 50, 0, clWhite);
  // Without a caption on a toolbar: the bar separator.
  s.Clear();
  p.DrawSeparatorItem(&s.Canvas, TRect{0, 0, 6, 20}, "", 0, false, brush);
  EXPECT_PIXEL(s, 2, 10, clBtnShadow);
  // An expander header: the selection colour when selected, an arrow.
  s.Clear();
  p.DrawExpanderHeader(&s.Canvas, TRect{0, 0, 100, 20}, "More", true, true, true, brush);
  EXPECT_PIXEL(s, 50, 19, clWhite);
  EXPECT_GT(s.Count(TRect{80, 0, 100, 19}, clHighlight), 0);
  EXPECT_GT(s.CountNot(TRect{80, 0, 100, 19}, clHighlight), 0);
  // A calendar button: the four lines and the corner pixel.
  s.Clear();
  p.DrawCalendarButton(s.DC(), false, "", TRect{0, 0, 20, 16});
  EXPECT_PIXEL(s, 10, 15, clBtnText);
  EXPECT_PIXEL(s, 19, 5, clBtnText);
  EXPECT_PIXEL(s, 10, 14, clBtnShadow);
  EXPECT_PIXEL(s, 1, 5, clBtnHighlight);
  EXPECT_PIXEL(s, 18, 1, clBtnFace);
}

TEST(ItemDrawing, GlyphLayoutRects) {
  TgxBarPainter p;
  const TRect glyph{20, 10, 36, 26}, item{0, 0, 80, 60};
  // Beside the text the glyph keeps 3 pixels away: 36 + 3 = 39 on the left, 20 - 3 = 17 on the
  // right. Above or below the text there is no gap, so the caption starts at 26 or ends at 10.
  // Vertical items follow the same rules turned by 90 degrees, for instance 26 + 3 = 29. Alignment
  // is 0 for a left glyph, 2 for a right one and 1 otherwise.
  const struct {
    bool Vertical;
    TgxBarGlyphLayout Layout;
    Integer Alignment;
    TRect Caption;
  } large[] = {
      {false, glLeft, 0, {39, 0, 80, 60}},  {false, glRight, 2, {0, 0, 17, 60}},
      {false, glTop, 1, {0, 26, 80, 60}},   {false, glBottom, 1, {0, 0, 80, 10}},
      {true, glLeft, 0, {0, 29, 80, 60}},   {true, glRight, 2, {0, 0, 80, 7}},
      {true, glTop, 1, {0, 0, 20, 60}},     {true, glBottom, 1, {36, 0, 80, 60}},
  };
  for (const auto& c : large) {
    Integer alignment = -1;
    TRect caption = item;
    p.CalcGlyphLayoutRects(
        {.Large = true, .Vertical = c.Vertical, .GlyphLayout = c.Layout, .Glyph = glyph, .GlyphShown = true}, {},
        alignment, caption);
    EXPECT_EQ(alignment, c.Alignment) << c.Vertical << c.Layout;
    EXPECT_EQ(caption, c.Caption) << c.Vertical << c.Layout;
  }
  // Normal size: after the glyph area or the text spacing, moved when down.
  Integer alignment = -1;
  TRect caption = item;
  p.CalcGlyphLayoutRects({.Glyph = glyph, .GlyphShown = true, .GlyphAreaWidth = 22, .TextSpacing = 5}, {}, alignment,
                         caption);
  EXPECT_EQ(caption, (TRect{22, 0, 80, 60}));
  EXPECT_EQ(alignment, 0);
  caption = item;
  p.CalcGlyphLayoutRects({.Vertical = true, .Glyph = glyph, .GlyphAreaWidth = 22, .TextSpacing = 5}, {.Down = true},
                         alignment, caption);
  // No glyph is shown, so the text spacing of 5 moves the top, and being down adds one pixel each
  // way: 0, 5, 80, 60 becomes 1, 6, 81, 61.
  EXPECT_EQ(caption, (TRect{1, 6, 81, 61}));
}

TEST(ItemDrawing, VerticalCaptionWithItsAcceleratorUnderline) {
  TgxBarPainter p;
  TPaintSurface s(40, 120, clWhite, pf32bit);
  LOGFONTA lf{};
  lf.lfHeight = -13;
  lf.lfEscapement = lf.lfOrientation = -900;
  lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(s.DC(), font);
  TEXTMETRICA tm{};
  GetTextMetricsA(s.DC(), &tm);
  SIZE o{}, open{};
  // GDI measures as if the text were horizontal, so cx is the length down the surface here.
  GetTextExtentPoint32A(s.DC(), "O", 1, &o);
  GetTextExtentPoint32A(s.DC(), "Open", 4, &open);
  p.DrawVerticalCaption(&s.Canvas, TRect{0, 10, 40, 110}, "&Open", 0, true, false, false);
  // The text runs down from the top, centred across.
  const TRect text = PixelBox(s, clBtnText);
  EXPECT_GE(text.Top, 10);
  EXPECT_LE(text.Bottom, 10 + open.cx + 1);
  // The underline: one column along the "O", on the descent's line.
  const Integer column = (40 + tm.tmHeight) / 2 - (tm.tmHeight - 2) - 1;
  for (Integer y = 10; y < 10 + o.cx; ++y) EXPECT_PIXEL(s, column, y, clBtnText) << y;
  EXPECT_PIXEL(s, column, 9, clWhite);
  // At the end of the height.
  s.Clear();
  p.DrawVerticalCaption(&s.Canvas, TRect{0, 10, 40, 110}, "Open", 2, true, false, false);
  const TRect end = PixelBox(s, clBtnText);
  EXPECT_LE(end.Bottom, 111);
  EXPECT_GT(end.Top, 10 + 100 - open.cx - 3);
  // The font has to leave the device context before it can be deleted.
  SelectObject(s.DC(), old);
  DeleteObject(font);
}

TEST(ItemDrawing, SpinEditParts) {
  TgxBarPainter p;
  // Height 20: arrows 7 x 4, buttons 7 + 8 - 2 + 4 = 17 wide with margins.
  const TRect r{0, 0, 100, 20};
  EXPECT_EQ(p.GetSpinButtonWidth(r), 17);
  TRect edit, up, down;
  p.CalcSpinEditPartRects(r, edit, up, down);
  // The buttons take 17 from the right, 83 to 100, less one pixel of margin on each side. The
  // height is halved at row 10.
  EXPECT_EQ(up, (TRect{84, 0, 99, 10}));
  EXPECT_EQ(down, (TRect{84, 10, 99, 20}));
  EXPECT_EQ(edit.Right, 84 - 1 - 2);
  // At half the control's width or more: no buttons.
  p.CalcSpinEditPartRects(TRect{0, 0, 34, 20}, edit, up, down);
  // Twice the button width of 17 is exactly 34, so this is the limit at which the buttons vanish
  // and the edit takes the whole rectangle.
  EXPECT_EQ(up, TRect{});
  EXPECT_EQ(edit, (TRect{0, 0, 34, 20}));
}

TEST(ItemDrawing, EditWindowsAndTexts) {
  TgxBarPainter p;
  HWND edit = CreateWindowExA(0, "EDIT", "some text", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // A partial selection first, so that 0 to 9, the full length of the text, can only come from
  // SendEditMessage.
  SendMessageA(edit, EM_SETSEL, 2, 3);
  p.SendEditMessage(edit, false);
  DWORD from = 0, to = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 9u);
  DestroyWindow(edit);
  // The text 2 pixels in over the canvas brush.
  TPaintSurface s(60, 20, kSurfaceFill, pf32bit);
  TSolidBrush back(clWhite);
  HGDIOBJ old = SelectObject(s.DC(), back);
  p.DrawEditText(&s.Canvas, TRect{0, 0, 60, 20}, "Wide");
  SelectObject(s.DC(), old);
  EXPECT_PIXEL(s, 0, 10, clWhite);
  EXPECT_GE(PixelBox(s, clBlack).Left, 2);
  EXPECT_GT(s.Count(clBlack), 0);
}

TEST(ItemDrawing, WindowItemBackground) {
  TgxBarPainter p;
  TPaintSurface s(60, 20, kSurfaceFill, pf32bit);
  TSolidBrush back(clWhite);
  HGDIOBJ old = SelectObject(s.DC(), back);
  p.DrawWindowItemBackground(&s.Canvas, TRect{0, 0, 60, 20}, "&Edit");
  SelectObject(s.DC(), old);
  EXPECT_EQ(s.Count(kSurfaceFill), 0);
  // No prefix processing: the "&" shows.
  TPaintSurface plain(60, 20, clWhite, pf32bit);
  RECT r{0, 0, 60, 20};
  DrawTextA(plain.DC(), "&Edit", 5, &r, DT_NOPREFIX);
  // The same text drawn with no prefix handling is the reference. Comparing the count leaves the
  // position open, while a hidden "&" and an underlined letter would change it.
  EXPECT_EQ(s.Count(clBlack), plain.Count(clBlack));
}

TEST(ItemDrawing, EditColoursAndStates) {
  TgxBarPainter p;
  TColor text, back;
  p.CalcEditColors(nullptr, true, clDefault, clDefault, text, back);
  EXPECT_EQ(text, clWindowText);
  EXPECT_EQ(back, clWindow);
  p.CalcEditColors(nullptr, true, clRed, clLime, text, back);
  EXPECT_EQ(text, clRed);
  EXPECT_EQ(back, clLime);
  // Disabled: grey text on the bar's own colour, whatever the style says.
  p.CalcEditColors(nullptr, false, clRed, clLime, text, back);
  EXPECT_EQ(text, clGrayText);
  EXPECT_EQ(back, static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(p.GetEditCaptionIndent(false, true), 2);
  EXPECT_EQ(p.GetEditCaptionIndent(true, true), 2);
  EXPECT_EQ(p.GetEditCaptionIndent(true, false), 0);
  // The first argument is required, and either of the other two is then enough.
  EXPECT_TRUE(p.IsEditHot(true, true, false));
  EXPECT_TRUE(p.IsEditHot(true, false, true));
  EXPECT_FALSE(p.IsEditHot(false, true, true));
  EXPECT_TRUE(p.IsEditButtonHot(true, true));
  EXPECT_FALSE(p.IsEditButtonHot(true, false));
}
