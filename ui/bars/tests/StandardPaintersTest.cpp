#include <gtest/gtest.h>

#include "gxBarManager.h"
#include "gxBarStandardPainters.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/FakeToolbarWindow.h"
#include "ui/bars/testsupport/PainterSheet.h"

using namespace bars_test;

namespace {

// What a plain raised-inner edge puts at a pixel on this system.
Cardinal RaisedInnerEdgePixel(const TRect& R, Integer X, Integer Y) {
  TPaintSurface s(R.Right + 2, R.Bottom + 2, kSurfaceFill, pf32bit);
  TRect r = R;
  DrawEdge(s.DC(), AsRECT(&r), BDR_RAISEDINNER, BF_RECT);
  return s.Pixel(X, Y);
}

}  // namespace

TEST(StandardPainters, DockedFrameGrips) {
  TFakeToolbar bar;
  bar.Grip = true;
  const TRect window{0, 0, 40, 26};
  {
    TgxBarStandardPainter p;
    TPaintSurface s(40, 26, kSurfaceFill, pf32bit);
    p.DrawDockedBarFrame(&bar, s.DC(), window);
    SelectClipRgn(s.DC(), nullptr);
    EXPECT_PIXEL(s, 0, 10, clBtnHighlight);
    EXPECT_PIXEL(s, 39, 10, clBtnShadow);
    // Two bars 3 pixels wide from 2 pixels inside the deflated frame: x 4..6
    // and 7..9, over the whole height of the deflated frame.
    for (Integer left : {4, 7}) {
      EXPECT_PIXEL(s, left, 10, clBtnHighlight);
      EXPECT_PIXEL(s, left + 1, 10, clBtnFace);
      EXPECT_PIXEL(s, left + 2, 10, clBtnShadow);
      EXPECT_PIXEL(s, left + 1, 2, clBtnHighlight);
      EXPECT_PIXEL(s, left + 1, 23, clBtnShadow);
      EXPECT_PIXEL(s, left, 23, clBtnHighlight) << "corner pixel";
    }
    EXPECT_PIXEL(s, 3, 10, kSurfaceFill);
    EXPECT_PIXEL(s, 10, 10, kSurfaceFill);
  }
  {
    TgxBarEnhancedPainter p;
    TPaintSurface s(40, 26, kSurfaceFill, pf32bit);
    p.DrawDockedBarFrame(&bar, s.DC(), window);
    SelectClipRgn(s.DC(), nullptr);
    // One bar from 1 pixel in, one pixel shorter at both ends, no corner pixel.
    EXPECT_PIXEL(s, 3, 10, clBtnHighlight);
    EXPECT_PIXEL(s, 4, 10, clBtnFace);
    EXPECT_PIXEL(s, 5, 10, clBtnShadow);
    EXPECT_PIXEL(s, 6, 10, kSurfaceFill);
    EXPECT_PIXEL(s, 4, 2, kSurfaceFill);
    EXPECT_PIXEL(s, 4, 3, clBtnHighlight);
    EXPECT_PIXEL(s, 4, 23, kSurfaceFill);
    EXPECT_EQ(s.Pixel(3, 22), RaisedInnerEdgePixel(TRect{3, 3, 6, 23}, 3, 22));
  }
  // A vertical toolbar turns the grip: bars along the top, the corner pixel
  // at the top right.
  bar.Docking = dsLeft;
  TgxBarStandardPainter p;
  TPaintSurface s(26, 40, kSurfaceFill, pf32bit);
  p.DrawDockedBarFrame(&bar, s.DC(), TRect{0, 0, 26, 40});
  SelectClipRgn(s.DC(), nullptr);
  EXPECT_PIXEL(s, 10, 4, clBtnHighlight);
  EXPECT_PIXEL(s, 10, 6, clBtnShadow);
  EXPECT_PIXEL(s, 23, 4, clBtnHighlight) << "corner pixel";
  EXPECT_PIXEL(s, 23, 5, clBtnShadow);
  // Without a grip only the edge.
  bar.Grip = false;
  s.Clear();
  p.DrawDockedBarFrame(&bar, s.DC(), TRect{0, 0, 26, 40});
  EXPECT_PIXEL(s, 10, 5, kSurfaceFill);
}

TEST(StandardPainters, MarkChevronsAndFloatingMark) {
  TgxBarStandardPainter p;
  TFakeToolbar bar;
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  p.DrawMarkChevron(&bar, s.DC(), 5, false);
  EXPECT_PIXEL(s, 4, 1, clBtnHighlight);
  EXPECT_PIXEL(s, 6, 3, clBtnHighlight);
  EXPECT_PIXEL(s, 8, 4, clBtnHighlight);
  EXPECT_PIXEL(s, 5, 7, clBtnHighlight);
  EXPECT_PIXEL(s, 5, 1, clBtnShadow);
  EXPECT_PIXEL(s, 7, 3, clBtnShadow);
  EXPECT_PIXEL(s, 6, 5, clBtnShadow);
  s.Clear();
  bar.Docking = dsRight;
  bar.Client = TSize{22, 100};
  p.DrawMarkChevron(&bar, s.DC(), 5, false);
  EXPECT_PIXEL(s, 14, 5, clBtnShadow);
  EXPECT_PIXEL(s, 17, 8, clBtnShadow);
  EXPECT_PIXEL(s, 18, 6, clBtnShadow);
  EXPECT_PIXEL(s, 15, 5, clBtnHighlight);
  EXPECT_PIXEL(s, 17, 7, clBtnHighlight);
  EXPECT_PIXEL(s, 20, 5, clBtnHighlight);

  // Floating: the mark is the caption's first 13 pixels; no customize arrow.
  bar.Docking = dsNone;
  bar.CaptionRect = TRect{4, 4, 96, 20};
  bar.CloseButton = true;
  EXPECT_EQ(p.CalcBarMarkRect(&bar), (TRect{4, 4, 17, 20}));
  TgxBarEnhancedPainter e;
  EXPECT_EQ(e.CalcBarMarkRect(&bar), (TRect{4, 4, 17, 20}));
  s.Clear();
  p.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 13, 22});
  EXPECT_EQ(s.CountNot(s.Rect(), kSurfaceFill), 0);
  e.DrawMarkGlyphs(&bar, s.DC(), TRect{0, 0, 13, 22});
  EXPECT_GT(s.CountNot(s.Rect(), kSurfaceFill), 0);
}

TEST(StandardPainters, EnhancedMarkBackgroundByState) {
  TgxBarEnhancedPainter p;
  TFakeToolbar bar;
  HBRUSH brush = CreateSolidBrush(RGB(40, 50, 60));
  const struct {
    Integer State;
    TColor TopLeft;
  } cases[] = {{0, static_cast<TColor>(RGB(40, 50, 60))}, {1, clBtnHighlight}, {2, clBtnShadow}};
  for (const auto& c : cases) {
    TPaintSurface s(20, 30, kSurfaceFill, pf32bit);
    bar.MarkState = c.State;
    p.DrawMarkBackground(&bar, s.DC(), brush, TRect{0, 0, 11, 22});
    EXPECT_PIXEL(s, 0, 5, c.TopLeft) << c.State;
    EXPECT_PIXEL(s, 5, 5, static_cast<TColor>(RGB(40, 50, 60))) << c.State;
  }
  DeleteObject(brush);
}

TEST(StandardPainters, CheckMark) {
  TgxBarStandardPainter p;
  const TColor silver = static_cast<TColor>(RGB(0xC0, 0xC0, 0xC0));
  // Column x + 3s through the mark's lowest point y + 4s: silver above the
  // body, the body s + 1 rows black, white below.
  const struct {
    Integer Scale;
    TRect Box;
    Integer Column, Vertex;
  } cases[] = {{1, {10, 10, 19, 17}, 13, 15}, {2, {10, 10, 28, 24}, 16, 21}};
  for (const auto& c : cases) {
    TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
    p.DrawGlyphTick(s.DC(), c.Box, c.Scale, true);
    EXPECT_PIXEL(s, c.Column, c.Vertex - 1, silver) << c.Scale;
    for (Integer k = 0; k <= c.Scale; ++k) EXPECT_PIXEL(s, c.Column, c.Vertex + k, clBlack) << c.Scale;
    EXPECT_PIXEL(s, c.Column, c.Vertex + c.Scale + 1, clWhite) << c.Scale;
    // Disabled: s rows of button shadow with a button-highlight row below.
    s.Clear();
    p.DrawGlyphTick(s.DC(), c.Box, c.Scale, false);
    for (Integer k = 0; k < c.Scale; ++k) EXPECT_PIXEL(s, c.Column, c.Vertex - k, clBtnShadow) << c.Scale;
    EXPECT_PIXEL(s, c.Column, c.Vertex + 1, clBtnHighlight) << c.Scale;
    EXPECT_PIXEL(s, c.Column, c.Vertex - c.Scale, kSurfaceFill) << c.Scale;
  }
  // On a black button face the body turns white and the lower stroke black.
  TSysColorOverride black(COLOR_BTNFACE, RGB(0, 0, 0));
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  p.DrawGlyphTick(s.DC(), TRect{10, 10, 19, 17}, 1, true);
  EXPECT_PIXEL(s, 13, 15, clWhite);
  EXPECT_PIXEL(s, 13, 17, clBlack);
}

TEST(StandardPainters, GlyphHighlightAndBrushes) {
  TgxBarStandardPainter p;
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  const TRect r{2, 2, 22, 22};
  struct {
    const char* Name;
    TgxBarGlyphStates States;
    TColor TopLeft;  // clNone: the frame of the item's brush
    bool Filled;
  } cases[] = {
      {"down", {0, true, false, false, false, true}, clBtnShadow, false},
      {"selected on a bar", {0, true, false, false, false, false, true}, clBtnHighlight, false},
      {"pressed", {0, true, false, false, true, false, true}, clBtnShadow, false},
      {"dropped split", {0, true, true, true, false, false, true}, clBtnHighlight, false},
      {"selected check mark in a menu", {1, true, false, false, false, false, true, true}, clNone, true},
      {"plain", {0}, clNone, false},
  };
  for (const auto& c : cases) {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    p.DrawGlyphHighlight(s.DC(), r, c.States, true, item);
    EXPECT_PIXEL(s, 2, 10, c.TopLeft == clNone ? static_cast<TColor>(RGB(40, 50, 60)) : c.TopLeft) << c.Name;
    EXPECT_PIXEL(s, 10, 10, c.Filled ? static_cast<TColor>(RGB(40, 50, 60)) : kSurfaceFill) << c.Name;
  }
  // Without a frame asked the plain glyph gets nothing.
  TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
  p.DrawGlyphHighlight(s.DC(), r, TgxBarGlyphStates{}, false, item);
  EXPECT_EQ(s.CountNot(s.Rect(), kSurfaceFill), 0);

  TgxBarGlyphStates down;
  down.Down = true;
  EXPECT_EQ(p.GetGlyphBackgroundBrush(item, down), p.GetAlternateToolbarBrush());
  down.DrawnSelected = true;
  EXPECT_EQ(p.GetGlyphBackgroundBrush(item, down), p.GetFaceBrush());
  down.Enabled = false;
  EXPECT_EQ(p.GetGlyphBackgroundBrush(item, down), item);
  TgxBarGlyphStates menu;
  menu.PaintType = 1;
  menu.DrawnSelected = menu.CheckMark = true;
  EXPECT_EQ(p.GetGlyphBackgroundBrush(item, menu), p.GetSelectionBrush());
  DeleteObject(item);
}

TEST(StandardPainters, ClassicMenuItemBackground) {
  TgxBarStandardPainter p;
  HBRUSH item = CreateSolidBrush(RGB(40, 50, 60));
  const TColor itemColor = static_cast<TColor>(RGB(40, 50, 60));
  const TRect row{0, 0, 100, 24}, glyph{0, 3, 20, 21};
  TPaintSurface s(110, 30, kSurfaceFill, pf32bit);
  p.DrawButtonBackground(s.DC(), row, glyph, 20, item, true, true, false);
  EXPECT_PIXEL(s, 50, 12, clHighlight);
  EXPECT_PIXEL(s, 21, 12, clHighlight);
  EXPECT_PIXEL(s, 20, 12, clHighlight);
  EXPECT_PIXEL(s, 10, 1, clHighlight);
  EXPECT_PIXEL(s, 10, 22, clHighlight);
  // The glyph keeps its own frame.
  EXPECT_PIXEL(s, 10, 12, kSurfaceFill);
  EXPECT_PIXEL(s, 0, 3, kSurfaceFill);
  // Drawn pressed: the glyph column keeps the item's background.
  s.Clear();
  p.DrawButtonBackground(s.DC(), row, glyph, 20, item, true, true, true);
  EXPECT_PIXEL(s, 50, 12, clHighlight);
  EXPECT_PIXEL(s, 20, 12, itemColor);
  EXPECT_PIXEL(s, 10, 1, itemColor);
  s.Clear();
  p.DrawButtonBackground(s.DC(), row, glyph, 20, item, false, true, false);
  EXPECT_PIXEL(s, 50, 12, itemColor);
  DeleteObject(item);
}

TEST(StandardPainters, RecentItemsFrame) {
  TgxBarStandardPainter p;
  HBRUSH back = CreateSolidBrush(RGB(40, 50, 60));
  const TColor backColor = static_cast<TColor>(RGB(40, 50, 60));
  TPaintSurface s(120, 120, kSurfaceFill, pf32bit);
  TgxBarRecentItemInfo item;
  item.BackgroundBrush = back;
  item.ClientHeight = 110;
  // A recent item after non-recent ones, with its begin-group band: the
  // light line goes above the band, one pixel left (o = 1) and right.
  item.ItemRect = TRect{10, 30, 90, 50};
  item.SeparatorRect = TRect{10, 20, 90, 30};
  item.StartsChange = true;
  p.DrawMenuItemHighlight(s.DC(), item);
  EXPECT_PIXEL(s, 9, 19, clBtnHighlight);
  EXPECT_PIXEL(s, 90, 19, clBtnHighlight);
  EXPECT_PIXEL(s, 91, 19, kSurfaceFill);
  EXPECT_PIXEL(s, 9, 29, kSurfaceFill);
  EXPECT_PIXEL(s, 9, 40, kSurfaceFill);
  // A non-recent item starting the change: the dark line right above it;
  // background columns 1 pixel wide at the left and 2 at the right.
  s.Clear();
  item.Recent = false;
  item.SeparatorRect = TRect{};
  p.DrawMenuItemHighlight(s.DC(), item);
  EXPECT_PIXEL(s, 9, 29, clBtnShadow);
  EXPECT_PIXEL(s, 9, 40, backColor);
  EXPECT_PIXEL(s, 8, 40, kSurfaceFill);
  EXPECT_PIXEL(s, 90, 40, backColor);
  EXPECT_PIXEL(s, 91, 40, backColor);
  EXPECT_PIXEL(s, 92, 40, kSurfaceFill);
  // The first item of the menu and the last: a background line above with a
  // light pixel at its right end, the rest of the menu filled below with a
  // light pixel at the bottom left.
  s.Clear();
  item.StartsChange = false;
  item.First = item.Last = true;
  p.DrawMenuItemHighlight(s.DC(), item);
  EXPECT_PIXEL(s, 50, 29, backColor);
  EXPECT_PIXEL(s, 91, 29, backColor);
  EXPECT_PIXEL(s, 91, 28, clBtnHighlight);
  EXPECT_PIXEL(s, 50, 80, backColor);
  EXPECT_PIXEL(s, 50, 110, kSurfaceFill);
  EXPECT_PIXEL(s, 8, 109, clBtnHighlight);
  // With an owner offset (o = 0) no left column and no bottom-left pixel.
  s.Clear();
  item.HasOwnerOffset = true;
  p.DrawMenuItemHighlight(s.DC(), item);
  EXPECT_PIXEL(s, 9, 40, kSurfaceFill);
  EXPECT_PIXEL(s, 8, 109, kSurfaceFill);
  DeleteObject(back);
}

TEST(StandardPainters, MainMenuFlatCloseButton) {
  TForm* form = NewForm<TForm>(nullptr);
  auto* manager = new TgxBarManager(form);
  TgxBarStandardPainter p;
  TFakeToolbar bar;
  bar.Manager = manager;
  bar.MainMenu = true;
  manager->SetFlatCloseButton(true);
  const TRect r{2, 2, 20, 18};
  for (const auto& [state, edge] : {std::pair{0, clBtnHighlight}, std::pair{4, clBtnShadow}}) {
    TPaintSurface s(30, 30, kSurfaceFill, pf32bit);
    p.DrawChildWindowButton(&bar, s.DC(), r, 2, state);
    EXPECT_PIXEL(s, 2, 10, edge) << state;
    EXPECT_PIXEL(s, 10, 2, edge) << state;
    // The flat glyph stays inside the frame.
    EXPECT_PIXEL(s, 1, 10, kSurfaceFill);
    EXPECT_GT(s.CountNot(TRect{3, 3, 19, 17}, kSurfaceFill), 0);
  }
  // Without FlatCloseButton, or not the main menu, the caption control as
  // the system draws it.
  TPaintSurface expected(30, 30, kSurfaceFill, pf32bit), s(30, 30, kSurfaceFill, pf32bit);
  TRect rr = r;
  DrawFrameControl(expected.DC(), AsRECT(&rr), DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_PUSHED);
  bar.MainMenu = false;
  p.DrawChildWindowButton(&bar, s.DC(), r, 2, 4);
  for (Integer y = 2; y < 18; y += 3)
    for (Integer x = 2; x < 20; x += 3) EXPECT_EQ(s.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
  FreeObject(form);
}

TEST(StandardPainters, FramesAndButtons) {
  TgxBarStandardPainter p;
  HBRUSH bar = CreateSolidBrush(RGB(40, 50, 60));
  const TColor barColor = static_cast<TColor>(RGB(40, 50, 60));
  // Floating frame: a raised edge, then two button-face frames inside.
  TPaintSurface s(40, 40, kSurfaceFill, pf32bit);
  TFakeToolbar window;
  p.DrawFloatingFrame(&window, s.DC(), TRect{0, 0, 40, 40});
  EXPECT_PIXEL(s, 2, 20, clBtnFace);
  EXPECT_PIXEL(s, 3, 20, clBtnFace);
  EXPECT_PIXEL(s, 4, 20, kSurfaceFill);
  // Button frame: a raised edge when selected, sunken pressed, the bar's
  // background otherwise; the inside in the bar's background.
  const struct {
    bool Pressed, Selected;
    TColor TopLeft;
  } frames[] = {{false, true, clBtnHighlight}, {true, true, clBtnShadow}, {false, false, barColor}};
  for (const auto& f : frames) {
    s.Clear();
    TRect r{5, 5, 20, 20};
    p.DrawButtonFrame(s.DC(), f.Pressed, f.Selected, true, bar, r);
    EXPECT_EQ(r, (TRect{6, 6, 19, 19}));
    EXPECT_PIXEL(s, 5, 10, f.TopLeft);
    EXPECT_PIXEL(s, 10, 10, barColor);
  }
  // Embossed disabled rectangle: highlight one pixel right and down under
  // the shadow.
  s.Clear();
  p.DrawEmbossedDisabledRect(s.DC(), TRect{5, 5, 10, 10});
  EXPECT_PIXEL(s, 5, 5, clBtnShadow);
  EXPECT_PIXEL(s, 10, 10, clBtnHighlight);
  // Combo list frame: a raised edge.
  s.Clear();
  p.DrawComboListFrame(s.DC(), clRed, TRect{0, 0, 30, 30});
  EXPECT_PIXEL(s, 1, 10, clBtnHighlight);
  EXPECT_PIXEL(s, 28, 10, clBtnShadow);
  // Drop-down part in a menu, not hot: an etched line one pixel left of it.
  s.Clear();
  p.DrawDropDownButton(s.DC(), TRect{20, 0, 30, 20}, bar, bar, {.InMenu = true, .Highlighted = true});
  {
    TPaintSurface etched(40, 40, kSurfaceFill, pf32bit);
    const TRect part{20, 0, 30, 20};
    FillRect(etched.DC(), AsRECT(&part), bar);
    TRect line{19, 0, 21, 20};
    DrawEdge(etched.DC(), AsRECT(&line), EDGE_ETCHED, BF_LEFT | BF_RIGHT);
    EXPECT_EQ(s.Pixel(19, 10), etched.Pixel(19, 10));
    EXPECT_EQ(s.Pixel(20, 10), etched.Pixel(20, 10));
    EXPECT_NE(s.Pixel(19, 10), ColorToRGB(kSurfaceFill));
  }
  EXPECT_PIXEL(s, 25, 10, barColor);
  // Combo arrow button, hot: a raised edge; the column left of it in the
  // bar's background; dropped down, the content moves by one.
  s.Clear();
  TRect button{20, 0, 30, 20};
  p.DrawComboArrowButton(s.DC(), button, GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_WINDOW), bar,
                         true, true, true);
  EXPECT_EQ(button, (TRect{22, 2, 30, 20}));
  EXPECT_PIXEL(s, 19, 10, barColor);
  EXPECT_PIXEL(s, 20, 10, clBtnShadow);
  DeleteObject(bar);
}

TEST(StandardPainters, ScreenshotsOfBothLooks) {
  TgxBarStandardPainter standard;
  TgxBarEnhancedPainter enhanced;
  DrawPainterSheet(standard, "..\\..\\screenshots\\bars-standard-painter.bmp");
  DrawPainterSheet(enhanced, "..\\..\\screenshots\\bars-enhanced-painter.bmp");
}
