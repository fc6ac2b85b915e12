/*
 * Calls the bars' toolkit functions directly and checks what they return, the pixels they leave on
 * small off-screen surfaces, or the windows and handles they change. The tests share no fixture
 * and each builds its own surfaces, forms and windows. What they do share is state of the thread
 * or process: the key table, the sound and message hooks, the forced resolution and the theme
 * switch. A test that changes one of these puts it back before it ends, since the next test would
 * otherwise run under the altered setting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Application.h"
#include "ExtCtrls.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"
#include "gxThemes.h"
#include "gxBarManager.h"
#include "gxBarToolkit.h"
#include "uiContainerPopups.h"

using namespace bars_test;

namespace {

// Sets the thread's key state of Key for the scope (GetKeyState reads it).
struct TKeyDown {
  // The whole key table as it was, kept because SetKeyboardState replaces all 256 entries at once
  // and the destructor needs them to undo the change.
  BYTE Saved[256];
  explicit TKeyDown(Word Key) {
    GetKeyboardState(Saved);
    BYTE state[256];
    std::copy(std::begin(Saved), std::end(Saved), state);
    // The high bit means the key is held. The assignment also clears the low bit, the toggle
    // state, for this key; the other 255 entries keep their values.
    state[Key] = 0x80;
    SetKeyboardState(state);
  }
  // Runs at the end of the enclosing block, so checks written after that block see the earlier
  // keys again.
  ~TKeyDown() { SetKeyboardState(Saved); }
};

TEST(BarToolkit, AcceleratorsShortCutsAndSuffixes) {
  // The result is the one-based position of the letter behind the mark: in "Save &As" the mark is
  // character 6 and the A is character 7.
  EXPECT_EQ(FindAccelChar("Save &As"), 7);
  // A doubled ampersand stands for a literal one, so it marks no letter and the answer is 0.
  EXPECT_EQ(FindAccelChar("R&&D"), 0);
  EXPECT_EQ(FindAccelChar("&File &Edit"), 8);  // the last mark counts
  // With no character behind it the mark has nothing to point at, which also gives 0.
  EXPECT_EQ(FindAccelChar("Trailing&"), 0);
  String caption = "Save &As";
  // Passing true removes the mark from the caption itself, and the position then counts in the
  // shortened text: the A moves from 7 to 6.
  EXPECT_EQ(FindAccelChar(caption, true), 6);
  EXPECT_EQ(caption, "Save As");
  caption = "R&&D";
  EXPECT_EQ(FindAccelChar(caption, true), 0);
  // Stripping leaves a doubled ampersand doubled, so the text can still be drawn by code that
  // reads it as an escape.
  EXPECT_EQ(caption, "R&&D");

  {
    TKeyDown ctrl(VK_CONTROL);
    // Bit 29 of a key message's lParam says that Alt is down, while Ctrl comes from the key state
    // set above. The result adds up as 0x8000 for Alt, 0x4000 for Ctrl and 0x53 for S.
    EXPECT_EQ(KeyToShortCut('S', 0x20000000), 0xC053);
    EXPECT_EQ(KeyToShortCut('S', 0), 0x4053);
    // Without a key there is no shortcut, even though both modifiers are down.
    EXPECT_EQ(KeyToShortCut(0, 0x20000000), 0);
    EXPECT_TRUE(GetShiftState().Contains(ssCtrl));
  }
  // Ctrl was released with the block, so the same call now yields the bare key code.
  EXPECT_EQ(KeyToShortCut('S', 0), 'S');
  EXPECT_EQ(ShortCutSuffix(static_cast<TShortCut>(scCtrl | 'S')), " (Ctrl+S)");
  // No shortcut gives no suffix at all rather than an empty pair of brackets, so a caller can
  // append the result unconditionally.
  EXPECT_EQ(ShortCutSuffix(0), "");
  EXPECT_EQ(StripAccelChars("&Open..."), "Open...");

  // Double clicks count as presses, because Windows sends them in place of the second button-down
  // message; presses on the non-client area count too.
  for (UINT m : {WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_NCLBUTTONDOWN, WM_NCMBUTTONDBLCLK})
    EXPECT_TRUE(IsMouseButtonDownMessage(m)) << m;
  for (UINT m : {WM_LBUTTONUP, WM_MOUSEMOVE, WM_NCRBUTTONUP, WM_KEYDOWN}) EXPECT_FALSE(IsMouseButtonDownMessage(m)) << m;
  EXPECT_TRUE(IsCharacterKey('A'));
  EXPECT_FALSE(IsCharacterKey(VK_SPACE));
  EXPECT_FALSE(IsCharacterKey(VK_F5));
}

TEST(BarToolkit, SizedArrowsAndTheirPixels) {
  // Rows pair an item's size and arrow direction with the expected arrow size. The size doesn't
  // rise steadily with the width: 17 gives 5 but 18 gives 4, so both sides of that step are
  // pinned. For the right arrows the height decides, 15 giving 5 and 6 giving 3 at the same width.
  const struct {
    Integer Width, Height;
    bool Down;
    Integer Size;
  } sizes[] = {{14, 20, true, 3}, {16, 20, true, 3}, {17, 20, true, 5}, {18, 20, true, 4}, {20, 15, false, 5},
               {20, 6, false, 3}};
  for (const auto& s : sizes) EXPECT_EQ(GetSizedItemArrowSize(TRect{0, 0, s.Width, s.Height}, s.Down), s.Size);

  // A size-4 down arrow centred in 15 x 10: base 7 wide at y 3, apex at y 6.
  TPaintSurface surface(15, 10, bars_test::kSurfaceFill, pf32bit);
  // The background is read before anything is drawn, so it is the colour the surface really holds.
  const COLORREF red = RGB(255, 0, 0), back = surface.Pixel(0, 0);
  DrawItemArrow(surface.DC(), TRect{0, 0, 15, 10}, static_cast<TColor>(red), {}, 4);
  // Each row is two pixels narrower than the one above: x 4 to 10 at y 3, then 5 to 9, 6 to 8, and
  // 7 alone at y 6. The probes take both ends of the base, the apex, and the pixels just outside
  // them.
  EXPECT_EQ(surface.Pixel(4, 3), red);
  EXPECT_EQ(surface.Pixel(10, 3), red);
  EXPECT_EQ(surface.Pixel(3, 3), back);
  EXPECT_EQ(surface.Pixel(11, 3), back);
  EXPECT_EQ(surface.Pixel(7, 6), red);
  EXPECT_EQ(surface.Pixel(6, 6), back);
  EXPECT_EQ(surface.Pixel(7, 7), back);
  EXPECT_EQ(surface.Pixel(7, 2), back);

  // Right arrow: base vertical at x 5, apex 3 to the right.
  TPaintSurface right(14, 14, bars_test::kSurfaceFill, pf32bit);
  // The same triangle turned: 4 wide and 7 high, centred in 14 x 14, it starts at x (14 - 4) / 2 =
  // 5 and y (14 - 7) / 2 = 3.
  DrawItemArrow(right.DC(), TRect{0, 0, 14, 14}, static_cast<TColor>(red), {.Down = false}, 4);
  EXPECT_EQ(right.Pixel(5, 3), red);
  EXPECT_EQ(right.Pixel(5, 9), red);
  EXPECT_EQ(right.Pixel(8, 6), red);
  EXPECT_EQ(right.Pixel(9, 6), right.Pixel(0, 0));
}

TEST(BarToolkit, ArrowColourRuleAndDisabledHighlight) {
  // An explicit colour wins over every state, here even over disabled. The rows below use
  // clDefault, which leaves the choice to the states.
  EXPECT_EQ(GetItemArrowColor(clRed, false, true), clRed);
  EXPECT_EQ(GetItemArrowColor(clDefault, false, false), clBtnShadow);
  EXPECT_EQ(GetItemArrowColor(clDefault, true, false), clBtnText);
  // The face colour depends on the desktop scheme of the machine running the test, so the expected
  // colour is worked out rather than fixed.
  const bool whiteFace = GetSysColor(COLOR_BTNFACE) == RGB(255, 255, 255);
  EXPECT_EQ(GetItemArrowColor(clDefault, true, true), whiteFace ? clBtnFace : clHighlightText);

  TPaintSurface surface(15, 10, static_cast<TColor>(RGB(1, 2, 3)), pf32bit);
  DrawItemArrow(surface.DC(), TRect{0, 0, 15, 10}, clDefault, {.Enabled = false}, 4);
  // The highlight is the arrow's shape moved by (1, 1), which would cover this pixel as well; the
  // arrow itself has to win where the two overlap.
  EXPECT_EQ(surface.Pixel(7, 6), GetSysColor(COLOR_BTNSHADOW));
  // Along the lower right: the highlight one pixel beyond the arrow.
  EXPECT_EQ(surface.Pixel(8, 7), GetSysColor(COLOR_BTNHIGHLIGHT));
  // The right end of the base, (10, 3), moved by one pixel each way.
  EXPECT_EQ(surface.Pixel(11, 4), GetSysColor(COLOR_BTNHIGHLIGHT));
  TPaintSurface flat(15, 10, static_cast<TColor>(RGB(1, 2, 3)), pf32bit);
  DrawItemArrow(flat.DC(), TRect{0, 0, 15, 10}, clDefault, {.Enabled = false, .NoShadow = true}, 4);
  // The moved apex, which held the highlight above, keeps the surface's fill once NoShadow is set.
  EXPECT_EQ(flat.Pixel(8, 7), RGB(1, 2, 3));
}

TEST(BarToolkit, CheckerBrushAndTilesAnchoredAtTheOrigin) {
  TPaintSurface surface(8, 8, bars_test::kSurfaceFill, pf32bit);
  RECT r{0, 0, 8, 8};
  // The brush starts at the surface's origin, so the face colour falls where x and y are both even
  // or both odd. Four pixels each way show the two-pixel pattern twice.
  FillRect(surface.DC(), &r, GetCheckerBrush());
  for (Integer y = 0; y < 4; ++y)
    for (Integer x = 0; x < 4; ++x)
      EXPECT_EQ(surface.Pixel(x, y), GetSysColor((x % 2) == (y % 2) ? COLOR_BTNFACE : COLOR_BTNHIGHLIGHT)) << x << "," << y;

  // A 4 x 4 tile with a marked top-left pixel, anchored at (1, 2).
  TBitmap tile;
  tile.SetWidth(4);
  tile.SetHeight(4);
  // The blue fill has to come before the red pixel, or it would paint over the mark that shows
  // where each tile begins.
  tile.GetCanvas()->GetBrush()->SetColor(clBlue);
  tile.GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  tile.GetCanvas()->SetPixels(0, 0, clRed);
  TPaintSurface tiled(20, 20, static_cast<TColor>(RGB(9, 9, 9)), pf32bit);
  // The second rectangle supplies just the tiles' origin, the first the area painted. Tiles begin
  // at x 1, 5, 9 and y 2, 6, 10, so red marks are due at (5, 6) and (9, 10) although painting
  // starts at (3, 3).
  FillRectOrTile(tiled.DC(), TRect{3, 3, 15, 15}, TRect{1, 2, 50, 50}, &tile, clGreen, nullptr);
  EXPECT_EQ(tiled.Pixel(5, 6), RGB(255, 0, 0));
  EXPECT_EQ(tiled.Pixel(9, 10), RGB(255, 0, 0));
  EXPECT_EQ(tiled.Pixel(6, 6), RGB(0, 0, 255));
  EXPECT_EQ(tiled.Pixel(1, 2), RGB(9, 9, 9));  // outside the rectangle
  // Right and bottom are exclusive, so the corner named by the rectangle stays unpainted.
  EXPECT_EQ(tiled.Pixel(15, 15), RGB(9, 9, 9));
  // Without a bitmap: the colour, or the brush when given.
  TBitmap empty;
  // A bitmap without any size is treated like a null one, and the colour is used.
  FillRectOrTile(tiled.DC(), TRect{0, 0, 2, 2}, TRect{}, &empty, clLime, nullptr);
  EXPECT_EQ(tiled.Pixel(1, 1), RGB(0, 255, 0));
  // A brush takes precedence over the colour: lime is passed as well but doesn't show.
  FillRectOrTile(tiled.DC(), TRect{0, 0, 2, 2}, TRect{}, nullptr, clLime, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(tiled.Pixel(1, 1), GetSysColor(COLOR_HIGHLIGHT));
}

TEST(BarToolkit, ClipRegionsArePushedAndPopped) {
  TPaintSurface surface(10, 10, bars_test::kSurfaceFill, pf32bit);
  HRGN saved;
  bool exists;
  // A fresh device context has no clip region. The flag records that, so that the pop can tell "no
  // clipping" from a region to be put back.
  PushClipRegion(surface.DC(), saved, exists);
  EXPECT_FALSE(exists);
  // Takes columns 0 to 4 out of the drawing area; the fill below covers the whole surface but
  // reaches just the right half.
  ExcludeRectFromClip(surface.DC(), TRect{0, 0, 5, 10});
  RECT r{0, 0, 10, 10};
  FillRect(surface.DC(), &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(surface.Pixel(2, 2), RGB(1, 2, 3));
  EXPECT_EQ(surface.Pixel(7, 2), GetSysColor(COLOR_HIGHLIGHT));
  // As no region existed, popping has to lift clipping altogether. It also nulls the handle, and
  // the second fill then reaches the left half.
  PopClipRegion(surface.DC(), saved, exists);
  EXPECT_EQ(saved, nullptr);
  FillRect(surface.DC(), &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  EXPECT_EQ(surface.Pixel(2, 2), GetSysColor(COLOR_HIGHLIGHT));
}

TEST(BarToolkit, GlyphDrawModesAndViewLevels) {
  // Mode 4 is chosen only above 8 bits per pixel, so that row's expected value follows the screen
  // the test runs on.
  const bool deep = GetScreenBitsPerPixel() > 8;
  // An unavailable glyph is settled first: the first row gives 1 with all flags but fading set,
  // and fading turns it into 2. Among available ones, mode 5 needs a selected item with both flat
  // flags and no pressed look; the last three rows each break one of these conditions and fall
  // back to 0.
  const struct {
    bool Available, Faded, Flat, FlatDisabled, GrayScale, Selected, Down, PressedLook;
    Integer Mode;
  } cases[] = {
      {false, false, true, true, true, true, true, true, 1},
      {false, true, false, false, false, false, false, false, 2},
      {true, true, true, true, true, false, false, false, 3},
      {true, true, false, true, false, false, false, false, 0},
      {true, false, true, false, false, false, false, false, deep ? 4 : 0},
      {true, false, true, true, false, true, false, false, 5},
      {true, false, true, true, false, true, false, true, 0},
      {true, false, true, false, false, true, false, false, 0},
      {true, false, true, true, false, false, true, false, 0},
  };
  // The number printed on failure is the row's index in the table, counted from 0.
  for (const auto& c : cases)
    EXPECT_EQ(GetGlyphDrawMode({.GlyphAvailable = c.Available,
                                .UsesFadedDisabledGlyphs = c.Faded,
                                .UsesFlatGlyphs = c.Flat,
                                .UsesFlatDisabledGlyphs = c.FlatDisabled,
                                .GrayScale = c.GrayScale,
                                .Selected = c.Selected,
                                .Down = c.Down,
                                .PressedLook = c.PressedLook}),
              c.Mode)
        << &c - cases;
  // An empty set gives 255, which is no level's number. Otherwise the largest number in the set is
  // returned, as 2 for the small icon with text.
  EXPECT_EQ(GetHighestViewLevel({}), 255);
  EXPECT_EQ(GetHighestViewLevel({ivlLargeIconWithText}), 0);
  EXPECT_EQ(GetHighestViewLevel({ivlSmallIcon, ivlSmallIconWithText}), 2);
  EXPECT_EQ(GetHighestViewLevel({ivlLargeIconWithText, ivlControlOnly}), 3);
}

TEST(BarToolkit, NearestInDirectionOnAGrid) {
  // 3 x 2 cells of 80 x 30 at x 0, 100, 200 and y 0, 50.
  TObject cells[6];
  // Cells are numbered by row, 0 to 2 above and 3 to 5 below. The objects serve just as identities
  // for comparing results.
  std::vector<TgxNavigationCandidate> grid;
  for (Integer row = 0; row < 2; ++row)
    for (Integer col = 0; col < 3; ++col)
      grid.push_back({&cells[row * 3 + col], TRect{col * 100, row * 50, col * 100 + 80, row * 50 + 30}});
  // Leaves out the starting cell, which would otherwise be a candidate at its own position.
  auto others = [&](Integer own) {
    std::vector<TgxNavigationCandidate> v;
    for (Integer i = 0; i < 6; ++i)
      if (i != own) v.push_back(grid[i]);
    return v;
  };
  // Right from the rightmost of the second row wraps to its own row's first.
  EXPECT_EQ(FindNearestInDirection(grid[5].Bounds, others(5), 2, true), &cells[3]);
  // Directions are 0 left, 1 up, 2 right and 3 down. The last argument allows wrapping: right from
  // cell 2 returns to cell 0, and without it nothing is found.
  EXPECT_EQ(FindNearestInDirection(grid[2].Bounds, others(2), 2, true), &cells[0]);
  EXPECT_EQ(FindNearestInDirection(grid[2].Bounds, others(2), 2, false), nullptr);
  EXPECT_EQ(FindNearestInDirection(grid[0].Bounds, others(0), 0, true), &cells[2]);
  // Wrapping is on, yet going up from the top row finds nothing, although cell 4 lies in the same
  // column.
  EXPECT_EQ(FindNearestInDirection(grid[1].Bounds, others(1), 1, true), nullptr);
  EXPECT_EQ(FindNearestInDirection(grid[1].Bounds, others(1), 3, false), &cells[4]);
  EXPECT_EQ(FindNearestInDirection(grid[4].Bounds, others(4), 0, false), &cells[3]);
  // Numbers outside 0 to 3 are no direction and give null rather than some neighbour.
  EXPECT_EQ(FindNearestInDirection(grid[4].Bounds, others(4), 4, true), nullptr);
  EXPECT_EQ(FindNearestInDirection(grid[4].Bounds, others(4), 5, true), nullptr);

  double deviation, gap;
  // The gap runs between facing edges, 20 - 10 = 10, and a target straight ahead deviates by 0
  // degrees.
  GetDirectionDistance(TRect{0, 0, 10, 10}, TRect{20, 0, 30, 10}, 2, deviation, gap);
  EXPECT_DOUBLE_EQ(deviation, 0);
  EXPECT_DOUBLE_EQ(gap, 10);
  // Looking up at something below: the deviation is a full 180 degrees, and the gap, own top 0
  // minus the other's bottom 30, turns negative.
  GetDirectionDistance(TRect{0, 0, 10, 10}, TRect{0, 20, 10, 30}, 1, deviation, gap);
  EXPECT_DOUBLE_EQ(deviation, 180);
  EXPECT_DOUBLE_EQ(gap, -30);
}

TEST(BarToolkit, CaptionAndEditFontsAndResolution) {
  NONCLIENTMETRICSA metrics{};
  // Windows reads the structure's size to learn its layout, so it must be set before the call.
  metrics.cbSize = sizeof(metrics);
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
  TFont font;
  font.SetName("Courier New");
  HFONT own = CreateBarCaptionFont(&font, false);
  LOGFONTA lf{};
  GetObjectA(own, sizeof(lf), &lf);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  // Negative heights measure the characters, so the smaller number is the larger text. The caption
  // height is used but never below 11 pixels: -9 would become -11, while -15 stays.
  EXPECT_EQ(lf.lfHeight, std::min<LONG>(-11, metrics.lfSmCaptionFont.lfHeight));
  DeleteObject(own);
  // With true the face and height both come from the system's small caption font, and the passed
  // font has no say. Either way the caller deletes the handle.
  HFONT system = CreateBarCaptionFont(&font, true);
  GetObjectA(system, sizeof(lf), &lf);
  EXPECT_STREQ(lf.lfFaceName, metrics.lfSmCaptionFont.lfFaceName);
  EXPECT_EQ(lf.lfHeight, metrics.lfSmCaptionFont.lfHeight);
  DeleteObject(system);

  TFont edit;
  font.SetHeight(-30);
  // With true the face comes from the bar's font but the height from the icon title font, again at
  // least 11 pixels; the 30 set above must not come through.
  UpdateEditFont(&font, &edit, true);
  LOGFONTA title{};
  SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(title), &title, 0);
  GetObjectA(edit.GetHandle(), sizeof(lf), &lf);
  EXPECT_EQ(lf.lfHeight, std::min<LONG>(-11, title.lfHeight));
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  UpdateEditFont(&font, &edit, false);
  EXPECT_EQ(edit.GetHeight(), -30);

  ForceScreenPixelsPerInch(144);
  // 100 pixels designed at 96 per inch become 100 * 144 / 96 = 150.
  EXPECT_EQ(ScaleByScreenResolution(100, 96), 150);
  ForceScreenPixelsPerInch(std::nullopt);
}

TEST(BarToolkit, PumpMouseMessagesStopsAtQuit) {
  HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  PostMessageA(wnd, WM_MOUSEMOVE, 0, 0);
  PostMessageA(wnd, WM_LBUTTONDOWN, 0, 0);
  // Windows delivers the quit after the posted messages, so the pump meets both mouse messages
  // first.
  PostQuitMessage(7);
  PumpMouseMessages();  // returns: the quit met ends it
  MSG m;
  // The quit must still be in the queue with its exit code, or an outer message loop would never
  // learn that the program is ending. The last peek shows that it is there once and that both
  // mouse messages are gone.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(wnd);
}

TEST(BarToolkit, MenuSoundsAndMessages) {
  std::vector<std::pair<String, DWORD>> sounds;
  SetPlaySoundHook([&](const String& Name, DWORD Flags) { sounds.emplace_back(Name, Flags); });
  PlayMenuSound(mskPopup);
  PlayMenuSound(mskCommand);
  PlayMenuSound(mskStop);
  // The hook writes to a local vector, so it is removed before the assertion below, which can
  // leave the test early.
  SetPlaySoundHook(nullptr);
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0], (std::pair<String, DWORD>{"MenuPopup", 0x12003}));
  EXPECT_EQ(sounds[1], (std::pair<String, DWORD>{"MenuCommand", 0x12003}));
  EXPECT_EQ(sounds[2].first, "");

  String text, caption;
  UINT flags = 0;
  // Stands in for the dialog, so nothing waits for a user; its answer must come back as the
  // function's own result.
  SetMessageBoxHook([&](const String& T, const String& C, UINT F) {
    text = T;
    caption = C;
    flags = F;
    return IDNO;
  });
  EXPECT_EQ(ShowBarMessage("Sure?", MB_YESNO), IDNO);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(text, "Sure?");
  // The caller passes no caption, so the application's title is used.
  EXPECT_EQ(caption, Application->GetTitle());
  EXPECT_EQ(flags, static_cast<UINT>(MB_YESNO));
}

TEST(BarToolkit, FindsTheOwningPopupWindowNeverTheControlItself) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(10, 10, 200, 150);
  auto* owner = new TPanel(form);
  owner->SetParent(form);
  form->Show();
  {
    // The inner block destroys the popup before the form holding its owner is freed.
    TuiCustomPopupWindow popup(owner);
    popup.SetGrabsFocus(false);
    auto* inner = new TPanel(&popup);
    inner->SetParent(&popup);
    auto* deeper = new TPanel(inner);
    deeper->SetParent(inner);
    // Lookups by window handle need real windows, so these are created without showing the popup.
    popup.HandleNeeded();
    deeper->HandleNeeded();
    EXPECT_EQ(FindOwningPopupWindow(deeper), &popup);
    EXPECT_EQ(FindOwningPopupWindow(inner), &popup);
    // The search begins at the parent, so a popup isn't its own owner.
    EXPECT_EQ(FindOwningPopupWindow(&popup), nullptr);
    EXPECT_EQ(FindOwningPopupWindow(owner), nullptr);
    EXPECT_EQ(FindOwningPopupWindow(nullptr), nullptr);
    EXPECT_EQ(FindProgramControl(deeper->GetHandle()), deeper);
    EXPECT_EQ(FindProgramParent(deeper->GetHandle()), inner);
    EXPECT_TRUE(IsControlInside(&popup, deeper));
    // Being inside follows the parents. The popup belongs to a panel on the form, but that
    // ownership doesn't put its contents inside the form.
    EXPECT_FALSE(IsControlInside(form, deeper));
    EXPECT_EQ(GetWindowedOwner(deeper), deeper);
    // A plain component has no window, so its owner answers for it; a windowed control answers for
    // itself, as above.
    EXPECT_EQ(GetWindowedOwner(new TComponent(inner)), inner);
    EXPECT_EQ(FindWindowParentForm(deeper->GetHandle()), &popup);
  }
  EXPECT_FALSE(IsOtherProcessWindow(form->GetHandle()));
  // A null handle counts as foreign.
  EXPECT_TRUE(IsOtherProcessWindow(nullptr));
  FreeObject(form);
}

TEST(BarToolkit, TimersAndGdiVariables) {
  HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  UINT_PTR timer = SetTimer(wnd, 5, 1000, nullptr);
  // The variable is zeroed along with the timer, so the second call finds nothing to stop and
  // returns false.
  EXPECT_TRUE(KillTimerVar(wnd, timer));
  EXPECT_EQ(timer, 0u);
  EXPECT_FALSE(KillTimerVar(wnd, timer));
  HBRUSH brush = CreateSolidBrush(0);
  FreeGDIObjectVar(brush);
  EXPECT_EQ(brush, nullptr);
  DestroyWindowVar(wnd);
  EXPECT_EQ(wnd, nullptr);
  Integer width = 5;
  // Raises the variable to the minimum but never lowers it: 5 becomes 9, and a minimum of 3 leaves
  // 9.
  EnsureMinWidth(width, 9);
  EXPECT_EQ(width, 9);
  EnsureMinWidth(width, 3);
  EXPECT_EQ(width, 9);
}

TEST(BarToolkit, ProgramMadeCursorsAndGlyphs) {
  for (TCursor c : {crgxBarDrag, crgxBarDragCopy, crgxBarDragNoDrop, crgxBarEditSizing}) {
    // An unregistered number would give the default cursor, so differing from it shows that this
    // one was registered.
    EXPECT_NE(Screen->GetCursors(c), Screen->GetCursors(crDefault)) << c;
    HCURSOR made = CreateBarCursor(c);
    EXPECT_NE(made, nullptr) << c;
    DestroyCursor(made);
  }
  // A few telling pixels per glyph: the cross has both top corners but a gap between them,
  // minimize has just its low bar, and maximize is hollow in the middle.
  const struct {
    TgxBarSystemGlyph Glyph;
    Integer X, Y;
    bool Black;
  } pixels[] = {{sgClose, 0, 0, true},    {sgClose, 4, 0, false},     {sgClose, 7, 0, true},
                {sgMinimize, 0, 6, true}, {sgMinimize, 0, 0, false},  {sgMaximize, 4, 1, true},
                {sgMaximize, 4, 4, false}, {sgRestore, 7, 0, true}, {sgRestore, 2, 6, false}};
  for (const auto& p : pixels) {
    std::unique_ptr<TBitmap> glyph(CreateBarSystemGlyph(p.Glyph));
    EXPECT_EQ(glyph->GetCanvas()->GetPixels(p.X, p.Y) == clBlack, p.Black) << p.Glyph << ":" << p.X << "," << p.Y;
  }
}

}  // namespace

TEST(BarToolkit, FramesFocusDotsAndThemelessToolbarColour) {
  TPaintSurface surface(8, 8, bars_test::kSurfaceFill, pf32bit);
  // The frame is two pixels thick, so columns 0 and 1 are coloured and column 2 isn't.
  DrawDoubleFrame(surface.DC(), TRect{0, 0, 8, 8}, COLOR_HIGHLIGHT);
  EXPECT_EQ(surface.Pixel(0, 3), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(surface.Pixel(1, 3), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(surface.Pixel(2, 3), RGB(1, 2, 3));

  TPaintSurface dots(8, 8, bars_test::kSurfaceFill, pf32bit);
  DrawDottedFocusRect(dots.DC(), TRect{0, 0, 8, 8});
  // Two nested rings, each pixel set where x + y is even.
  for (const auto& [x, y] : std::vector<std::pair<Integer, Integer>>{{0, 0}, {1, 1}, {7, 1}, {6, 6}, {3, 7}, {1, 5}})
    EXPECT_EQ(dots.Pixel(x, y), GetSysColor(COLOR_BTNTEXT)) << x << "," << y;
  // Four of these lie on the rings where x + y is odd; (3, 3) has an even sum but lies inside both
  // rings.
  for (const auto& [x, y] : std::vector<std::pair<Integer, Integer>>{{1, 0}, {0, 1}, {6, 1}, {7, 6}, {3, 3}})
    EXPECT_EQ(dots.Pixel(x, y), RGB(1, 2, 3)) << x << "," << y;

  ForceThemesEnabled(false);
  // The message follows each switch so that the toolkit takes up the new theme state before the
  // next colour is asked for.
  SendMessageA(GetThemeChangedReceiverWindow(), WM_THEMECHANGED, 0, 0);
  const TColor themeless = GetThemedToolbarColor();
  ForceThemesEnabled(std::nullopt);
  SendMessageA(GetThemeChangedReceiverWindow(), WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(themeless, static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
}

TEST(BarToolkit, WindowAlphaComesAndGoesWithTheLayeredStyle) {
  if (GetSetLayeredWindowAttributesProc() == nullptr) GTEST_SKIP() << "no layered windows";
  HWND wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowAlpha(wnd, 128);
  EXPECT_NE(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  // 255 is fully opaque, so the layered style is dropped again rather than kept with a full alpha.
  SetWindowAlpha(wnd, 255);
  EXPECT_EQ(GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  DestroyWindow(wnd);
}

TEST(BarToolkit, OwningPopupWindowFoundThroughABarsOwnerOnlyWhenAsked) {
  TForm* form = NewForm<TForm>(nullptr);
  form->SetBounds(10, 10, 200, 150);
  new TgxBarManager(form);
  form->Show();
  TuiCustomPopupWindow popup(form);
  popup.SetGrabsFocus(false);
  auto* inside = new TPanel(&popup);
  inside->SetParent(&popup);
  inside->HandleNeeded();
  // A bar on the form whose owner control sits in the popup window.
  auto* bar = new TTestBarControl(form);
  bar->SetParent(form);
  bar->HandleNeeded();
  bar->SetOwnerWindowControl(inside);
  bar->SetOwnerBounds(TRect{0, 0, 10, 10});
  // By parents alone the bar sits on the form, so no popup is found; the flag lets the search go
  // on through the owner control.
  EXPECT_EQ(FindOwningPopupWindow(bar), nullptr);
  EXPECT_EQ(FindOwningPopupWindow(bar, true), &popup);
  // Empty owner bounds switch that route off, even though the owner control is still set.
  bar->SetOwnerBounds(TRect{});
  EXPECT_EQ(FindOwningPopupWindow(bar, true), nullptr);
  FreeObject(bar);
  FreeObject(form);
}
