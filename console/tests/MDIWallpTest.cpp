// The wallpaper: tile placement, scroll distances, single pictures, the
// grey mapping's colour routines, and the component on real windows.
#include "console/MDIWallp.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "console/tests/ConsoleSeamsScope.h"
#include "console/tests/ScreenShot.h"
#include "Application.h"
#include "Forms.h"
#include "ui/foundation/testsupport/MessagePump.h"

namespace {

// Serves the message queue for at least ms milliseconds; the short sleep keeps the wait from
// taking a whole core.
void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Application->ProcessMessages();
    Sleep(5);
  }
}

// Picks one row by its exact top and keeps the order of the list, so the comparisons below also
// check the order of the tiles.
std::vector<Integer> Lefts(const std::vector<TRect>& tiles, Integer top) {
  std::vector<Integer> xs;
  for (const TRect& r : tiles)
    if (r.Top == top) xs.push_back(r.Left);
  return xs;
}

TEST(MDIWallpaper, TilePlacement) {
  const TRect client{0, 0, 250, 250};
  // Three tiles of 100 are needed to cover 250 in each direction, hence 9, the last ones running
  // past the edge.
  auto plain = WallpaperTiles(client, 100, 100, {0, 0}, smRows, 0, false);
  EXPECT_EQ(plain.size(), 9u);
  EXPECT_EQ(Lefts(plain, 200), (std::vector<Integer>{0, 100, 200}));
  // Scroll offsets move every tile; one line down is 8 pixels.
  auto scrolled = WallpaperTiles(client, 100, 100, {30, -8}, smRows, 0, false);
  // An offset of 30 would leave a gap at the left, so the row begins one tile earlier, at 30 - 100
  // = -70. The next tile after 230 would start at 330, outside the client.
  EXPECT_EQ(Lefts(scrolled, -8), (std::vector<Integer>{-70, 30, 130, 230}));
  EXPECT_EQ(Lefts(scrolled, 92), (std::vector<Integer>{-70, 30, 130, 230}));
  // Shift per row, with one tile more before the first.
  auto shifted = WallpaperTiles(client, 100, 100, {0, 0}, smRows, 30, false);
  EXPECT_EQ(Lefts(shifted, 0), (std::vector<Integer>{0, 100, 200}));
  EXPECT_EQ(Lefts(shifted, 100), (std::vector<Integer>{-70, 30, 130, 230}));
  // The shift grows with the row: 2 * 30 = 60 here, so the row begins at -40, and a tile at 260
  // would be outside.
  EXPECT_EQ(Lefts(shifted, 200), (std::vector<Integer>{-40, 60, 160}));
  auto negative = WallpaperTiles(client, 100, 100, {0, 0}, smRows, -30, false);
  EXPECT_EQ(Lefts(negative, 100), (std::vector<Integer>{-30, 70, 170}));
  // Zigzag: odd rows half a tile to the right; Shift then plays no part.
  auto zigzag = WallpaperTiles(client, 100, 100, {0, 0}, smRows, 30, true);
  EXPECT_EQ(Lefts(zigzag, 0), (std::vector<Integer>{0, 100, 200}));
  // Half a tile is 50. A tile at 250 would start on the client's right edge, which is already
  // outside.
  EXPECT_EQ(Lefts(zigzag, 100), (std::vector<Integer>{-50, 50, 150}));
  EXPECT_EQ(Lefts(zigzag, 200), (std::vector<Integer>{0, 100, 200}));
  // Columns move down instead.
  auto columns = WallpaperTiles(client, 100, 100, {0, 0}, smColumns, 25, false);
  std::vector<Integer> tops;
  for (const TRect& r : columns)
    if (r.Left == 100) tops.push_back(r.Top);
  EXPECT_EQ(tops, (std::vector<Integer>{-75, 25, 125, 225}));
}

// Distances are in pixels, 8 to a scroll unit, and positive when the contents move down. A line is
// 3 units and a page is page - 1 units, both cut at the ends of the range. The last position is
// max - page + 1 = 91, so SB_LINEDOWN from 90 has 1 unit left (-8) and SB_PAGEDOWN from 88 has 3
// (-24). SB_THUMBTRACK gives 0, while SB_THUMBPOSITION moves the whole way: 7 units, -56.
TEST(MDIWallpaper, ScrollDistances) {
  struct Case {
    Integer request, thumb, pos, min, max, page, pixels;
  } cases[] = {
      {SB_LINEUP, 0, 5, 0, 100, 10, 24},     {SB_LINEUP, 0, 1, 0, 100, 10, 8},
      {SB_LINEUP, 0, 0, 0, 100, 10, 0},      {SB_LINEDOWN, 0, 90, 0, 100, 10, -8},
      {SB_LINEDOWN, 0, 50, 0, 100, 10, -24}, {SB_PAGEUP, 0, 5, 0, 100, 10, 40},
      {SB_PAGEUP, 0, 50, 0, 100, 10, 72},    {SB_PAGEDOWN, 0, 0, 0, 100, 10, -72},
      {SB_PAGEDOWN, 0, 88, 0, 100, 10, -24}, {SB_THUMBPOSITION, 7, 0, 0, 100, 10, -56},
      {SB_THUMBTRACK, 7, 0, 0, 100, 10, 0},  {SB_ENDSCROLL, 0, 3, 0, 100, 10, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MDIScrollDistance(c.request, c.thumb, c.pos, c.min, c.max, c.page), c.pixels) << c.request;
}

// The picture is 50 x 50 in a client of 300 x 200, so centring leaves (300 - 50) / 2 = 125 and
// (200 - 50) / 2 = 75. With fit the picture grows in proportion until one side is full: the factor
// is min(6, 4) = 4, giving 200 x 200. wpStretch ignores the proportions.
TEST(MDIWallpaper, SinglePicturePlaces) {
  const TRect client{0, 0, 300, 200};
  struct Case {
    TWallpaperMode mode;
    bool fit;
    TRect rect;
  } cases[] = {
      {wpCenter, false, {125, 75, 175, 125}},    {wpTopLeft, false, {0, 0, 50, 50}},
      {wpTopRight, false, {250, 0, 300, 50}},    {wpBottomLeft, false, {0, 150, 50, 200}},
      {wpBottomRight, false, {250, 150, 300, 200}}, {wpTop, false, {125, 0, 175, 50}},
      {wpLeft, false, {0, 75, 50, 125}},         {wpBottom, false, {125, 150, 175, 200}},
      {wpRight, false, {250, 75, 300, 125}},     {wpStretch, false, {0, 0, 300, 200}},
      {wpCenter, true, {50, 0, 250, 200}},       {wpTopRight, true, {100, 0, 300, 200}},
  };
  for (const Case& c : cases) {
    TRect r = WallpaperPictureRect(c.mode, client, 50, 50, c.fit);
    EXPECT_EQ(r.Left, c.rect.Left) << c.mode;
    EXPECT_EQ(r.Top, c.rect.Top) << c.mode;
    EXPECT_EQ(r.Right, c.rect.Right) << c.mode;
    EXPECT_EQ(r.Bottom, c.rect.Bottom) << c.mode;
  }
}

TEST(MDIWallpaper, HlsRoutinesAndGreyPalette) {
  // The scale runs to 240, with hue staying below it. TColor keeps red in the low byte, so
  // 0x0000FF is red with hue 0; green is 80 and blue 160. Greys have no hue of their own and get
  // 160 with saturation 0.
  struct Case {
    TColor color;
    Word h, l, s;
  } cases[] = {
      {0xFFFFFF, 160, 240, 0}, {0x000000, 160, 0, 0},   {0x0000FF, 0, 120, 240},
      {0x00FF00, 80, 120, 240}, {0xFF0000, 160, 120, 240}, {0x808080, 160, 120, 0},
  };
  for (const Case& c : cases) {
    Word h, l, s;
    ColorRGBToHLS(c.color, h, l, s);
    EXPECT_EQ(h, c.h) << std::hex << c.color;
    EXPECT_EQ(l, c.l) << std::hex << c.color;
    EXPECT_EQ(s, c.s) << std::hex << c.color;
  }
  // Round trip over the scale: every colour comes back within rounding.
  for (Integer r = 0; r < 256; r += 17)
    for (Integer g = 0; g < 256; g += 15)
      for (Integer b = 0; b < 256; b += 51) {
        TColor c = r | (g << 8) | (b << 16);
        Word h, l, s;
        ColorRGBToHLS(c, h, l, s);
        ASSERT_LT(h, 240);
        ASSERT_LE(l, 240);
        ASSERT_LE(s, 240);
        TColor back = ColorHLSToRGB(h, l, s);
        ASSERT_NEAR(back & 0xFF, r, 3) << std::hex << c;
        ASSERT_NEAR((back >> 8) & 0xFF, g, 3) << std::hex << c;
        ASSERT_NEAR((back >> 16) & 0xFF, b, 3) << std::hex << c;
      }
  // Levels up to 192 darken the button face; above it they climb to the highlight.
  RGBQUAD pal[256];
  BuildGrayPalette(clBtnFace, clBtnHighlight, pal);
  Word fh, fl, fs, hh, hl, hs;
  ColorRGBToHLS(clBtnFace, fh, fl, fs);
  ColorRGBToHLS(clBtnHighlight, hh, hl, hs);
  auto rgb = [](const RGBQUAD& q) { return static_cast<TColor>(q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16)); };
  EXPECT_EQ(rgb(pal[0]), ColorHLSToRGB(fh, 0, fs));
  EXPECT_EQ(rgb(pal[96]), ColorHLSToRGB(fh, static_cast<Word>(fl * 96 / 192), fs));
  EXPECT_EQ(rgb(pal[192]), ColorHLSToRGB(fh, fl, fs));
  EXPECT_EQ(rgb(pal[255]), ColorHLSToRGB(hh, hl, hs));
}

std::unique_ptr<TBitmap> Square(Integer size, TColor fill) {
  auto bmp = std::make_unique<TBitmap>(size, size, pf24bit);
  bmp->GetCanvas()->GetBrush()->SetColor(fill);
  bmp->GetCanvas()->FillRect(TRect{0, 0, size, size});
  return bmp;
}

// Paints only its top left 10 x 10 pixels, so that the rest of the control shows what was drawn
// beneath.
class TBox : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;

 protected:
  void Paint() override {
    GetCanvas()->GetBrush()->SetColor(clBlue);
    GetCanvas()->FillRect(TRect{0, 0, 10, 10});
  }
};

// A form that carries its own wallpaper: a red 50 x 50 picture in 100 x 100 tiles. The form owns
// Wall and frees it, so the pointer is valid only as long as the form.
class TWallForm : public TForm {
 public:
  explicit TWallForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("WallForm");
    SetBounds(50, 50, 360, 300);
    SetColor(static_cast<TColor>(0x00C0FFC0));
    Wall = new TMDIWallpaper(this);
    Wall->SetName("MDIWallpaper");
    auto pic = Square(50, clRed);
    Wall->GetPicture()->SetGraphic(pic.get());
    Wall->SetTileWidth(100);
    Wall->SetTileHeight(100);
    Wall->SetClientIsOwnerForm(true);
  }
  TMDIWallpaper* Wall;
};

TEST(MDIWallpaper, TileSizesFollowThePicture) {
  TMDIWallpaper wall(nullptr);
  auto pic = Square(50, clRed);
  wall.GetPicture()->SetGraphic(pic.get());
  wall.SetTileWidth(30);
  EXPECT_EQ(wall.GetTileWidth(), 50);  // never smaller than the picture
  wall.SetTileWidth(100);
  EXPECT_EQ(wall.GetTileWidth(), 100);
  ASSERT_NE(wall.GetTile(), nullptr);  // a picture smaller than its tile gets one of its own
  EXPECT_EQ(wall.GetTile()->GetWidth(), 100);
  // The automatic size takes over the picture's 50, and the width set after it has no effect.
  wall.SetAutoSizeTile(true);
  EXPECT_EQ(wall.GetTileWidth(), 50);
  wall.SetTileWidth(200);
  EXPECT_EQ(wall.GetTileWidth(), 50);
  EXPECT_EQ(wall.GetTile(), nullptr);  // the picture itself is the tile
  // Grey mapping needs a bitmap of its own, even though the tile is no larger than the picture.
  wall.SetGrayMapped(true);
  ASSERT_NE(wall.GetTile(), nullptr);
  EXPECT_EQ(wall.GetTransparentMode(), tmAuto);
  wall.SetTransparentColor(clWhite);
  EXPECT_EQ(wall.GetTransparentMode(), tmFixed);
  wall.SetZigzag(true);
  // Setting a shift turns zigzag off, whereas in WallpaperTiles zigzag wins over a shift.
  wall.SetShift(10);
  EXPECT_FALSE(wall.GetZigzag());
}

TEST(MDIWallpaper, TransparencyAndGreyMappingInTheTile) {
  auto pic = Square(50, clRed);
  pic->GetCanvas()->GetBrush()->SetColor(clLime);
  // The lime patch sits at 20..29 of the picture. Centred in the tile, the picture starts at 25,
  // so the patch covers 45..54: pixel 50 is lime, pixel 30 red and pixel 5 outside the picture.
  pic->GetCanvas()->FillRect(TRect{20, 20, 30, 30});
  TMDIWallpaper wall(nullptr);
  wall.GetPicture()->SetGraphic(pic.get());
  wall.SetTileWidth(100);
  wall.SetTileHeight(100);
  TColor face = static_cast<TColor>(ColorToRGB(clBtnFace));
  // Automatic: the bottom-left pixel (red) is the transparent colour.
  wall.SetTransparent(true);
  ASSERT_NE(wall.GetTile(), nullptr);
  TCanvas* tile = wall.GetTile()->GetCanvas();
  EXPECT_EQ(tile->GetPixels(50, 50), clLime);
  EXPECT_EQ(tile->GetPixels(30, 30), face);
  EXPECT_EQ(tile->GetPixels(5, 5), face);
  wall.SetTransparentColor(clLime);
  // The canvas is fetched again after each change, since the tile may have been rebuilt.
  tile = wall.GetTile()->GetCanvas();
  EXPECT_EQ(tile->GetPixels(50, 50), face);
  EXPECT_EQ(tile->GetPixels(30, 30), clRed);
  // Grey levels through the palette of the button colours.
  wall.SetTransparent(false);
  wall.SetGrayMapped(true);
  RGBQUAD pal[256];
  BuildGrayPalette(clBtnFace, clBtnHighlight, pal);
  auto rgb = [](const RGBQUAD& q) { return static_cast<TColor>(q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16)); };
  tile = wall.GetTile()->GetCanvas();
  // Red counts 30 percent and green 59 percent of the grey level: 76 for red and 150 for lime.
  // Both are below 192, so they come out as darkened button face.
  EXPECT_EQ(tile->GetPixels(30, 30), rgb(pal[255 * 30 / 100]));
  EXPECT_EQ(tile->GetPixels(50, 50), rgb(pal[255 * 59 / 100]));
}

TEST(MDIWallpaper, TiledFormShowsThePictureCentredInEachTile) {
  std::unique_ptr<TWallForm> form(NewForm<TWallForm>(nullptr));
  form->Show();
  // The wallpaper may reach the form's window only while messages are served, so the test waits
  // for it before painting.
  ProcessUntil([&] { return form->Wall->GetClientWindow() == form->GetHandle(); });
  ASSERT_EQ(form->Wall->GetClientWindow(), form->GetHandle());
  InvalidateRect(form->GetHandle(), nullptr, TRUE);
  UpdateWindow(form->GetHandle());
  HDC dc = GetDC(form->GetHandle());
  COLORREF back = ColorToRGB(form->GetColor());
  // The picture covers 25..74 of each 100-pixel tile. So 26 is inside and 24 outside, 150 is the
  // centre of the next tile, and 95 and 80 lie in the margin.
  struct Probe {
    int x, y;
    COLORREF color;
  } probes[] = {{50, 50, 0x0000FF}, {150, 50, 0x0000FF}, {150, 150, 0x0000FF}, {26, 26, 0x0000FF},
                {24, 24, back},     {5, 5, back},        {95, 50, back},      {50, 80, back}};
  for (const Probe& p : probes) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.color) << p.x << "," << p.y;
  ReleaseDC(form->GetHandle(), dc);
  SaveWindowShot(form->GetHandle(), "mdi_wallpaper_form.bmp");

  // A client is set once.
  try {
    form->Wall->SetClient(nullptr);
    ADD_FAILURE();
  } catch (const EMDIWallpaper& e) {
    EXPECT_STREQ(e.what(), "Cannot change a TMDIWallpaper's Client property at runtime.");
  }
  // A recreated window is hooked again once the queue is served.
  form->RecreateWnd();
  form->GetHandle();
  ProcessUntil([&] { return form->Wall->GetClientWindow() == form->GetHandle(); });
  EXPECT_EQ(form->Wall->GetClientWindow(), form->GetHandle());
}

TEST(MDIWallpaper, MdiClientAreaIsPaintedAndFollowsScrolling) {
  std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
  form->SetBounds(60, 60, 320, 260);
  form->SetFormStyle(fsMDIForm);
  // The MDI frame makes its own client window.
  form->HandleNeeded();
  // The wallpaper has to end up on this child window, not on the form's own handle.
  HWND mdi = form->GetClientHandle();
  ASSERT_NE(mdi, nullptr);
  MoveWindow(mdi, 0, 0, 300, 200, TRUE);
  // Declared after the form, so it is destroyed first, while the window it is attached to still
  // exists.
  TMDIWallpaper wall(nullptr);
  auto pic = Square(50, clRed);
  wall.GetPicture()->SetGraphic(pic.get());
  wall.SetTileWidth(100);
  wall.SetTileHeight(100);
  wall.SetClient(form.get());
  EXPECT_EQ(wall.GetClientWindow(), mdi);
  form->Show();
  Pump(100);
  InvalidateRect(mdi, nullptr, TRUE);
  UpdateWindow(mdi);
  HDC dc = GetDC(mdi);
  EXPECT_EQ(GetPixel(dc, 50, 50), 0x0000FFu);
  ReleaseDC(mdi, dc);

  // One line up with the bar one unit down: the tiles move 8 pixels.
  ShowScrollBar(mdi, SB_VERT, TRUE);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  si.nMin = 0;
  si.nMax = 100;
  si.nPage = 10;
  // At position 1 a line up can move only 1 unit of its usual 3, which gives the 8 pixels below.
  si.nPos = 1;
  SetScrollInfo(mdi, SB_VERT, &si, FALSE);
  SendMessageA(mdi, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(wall.GetScrollOffset().Y, 8);
  EXPECT_EQ(wall.GetScrollOffset().X, 0);
}

TEST(MDIWallpaper, DoubleBufferedControlGetsWallpaperUnderItsPainting) {
  std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
  form->SetBounds(40, 40, 300, 240);
  auto* box = new TBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(0, 0, 200, 150);
  box->SetColor(clWhite);
  box->SetDoubleBuffered(true);
  TMDIWallpaper wall(nullptr);
  auto pic = Square(50, clRed);
  wall.GetPicture()->SetGraphic(pic.get());
  wall.SetTileWidth(100);
  wall.SetTileHeight(100);
  wall.SetClient(box);
  form->Show();
  Pump(100);
  InvalidateRect(box->GetHandle(), nullptr, TRUE);
  UpdateWindow(box->GetHandle());
  HDC dc = GetDC(box->GetHandle());
  EXPECT_EQ(GetPixel(dc, 5, 5), 0xFF0000u);     // the control's own painting
  EXPECT_EQ(GetPixel(dc, 50, 50), 0x0000FFu);   // the picture in its tile
  EXPECT_EQ(GetPixel(dc, 150, 20), 0xFFFFFFu);  // the client's colour around it
  ReleaseDC(box->GetHandle(), dc);
}

TEST(MDIWallpaper, AnotherHookOnTopIsReportedOnDestruction) {
  std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
  form->SetName("Owner");
  auto* box = new TBox(form.get());
  box->SetName("Box");
  box->SetParent(form.get());
  box->SetBounds(0, 0, 120, 80);
  form->Show();
  std::vector<String> warnings;
  console_test::TConsoleSeamsScope seams;
  seams->WallpaperWarning = [&](const String& text) { warnings.push_back(text); };
  auto* wall = new TMDIWallpaper(form.get());
  wall->SetName("Wall");
  wall->SetClient(box);
  ASSERT_EQ(wall->GetClientWindow(), box->GetHandle());

  // A second wallpaper for the same control takes it over.
  {
    // Taking over clears the first wallpaper's client, so only one of the two stays on the control
    // and the second one leaves without a warning.
    TMDIWallpaper second(nullptr);
    second.SetClient(box);
    EXPECT_EQ(wall->GetClient(), nullptr);
    EXPECT_EQ(second.GetClientWindow(), box->GetHandle());
  }
  EXPECT_TRUE(warnings.empty());
  wall->SetClient(box);

  int seen = 0;
  // The handler needs the hook it belongs to, which exists only after the lambda is made. self is
  // set before Hook, so no message meets a null pointer.
  TWindowProcHook* self = nullptr;
  TWindowProcHook other([&](TMessage& m) {
    ++seen;
    self->CallPrevious(m);
  });
  self = &other;
  ASSERT_TRUE(other.Hook(box->GetHandle()));
  // other now sits on top, so wall cannot restore the earlier procedure without cutting other out
  // of the chain. It warns instead, once, naming its owner, itself and the control.
  delete wall;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Message from Owner.Wall:\r\n\r\nOops... Messing up Box's window procedure chain.");
  // The chain still works through the orphaned procedure.
  SendMessageA(box->GetHandle(), WM_NULL, 0, 0);
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(other.Unhook());
}

}  // namespace
