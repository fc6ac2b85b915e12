/*
 * Tests the drawing of the frame around a drop-down window: border, optional band, close button
 * and size grip. A real window reserves the border and band in its non-client area and paints
 * nothing there itself, so the pixels read back come from the function under test. That function
 * returns the grip and close rectangles in screen coordinates, while pixels are read in window
 * coordinates. The expected sizes depend partly on the system's caption button size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "gxBarCommon.h"
#include "Colors.h"
#include "GraphicsTypes.h"
#include "ui/bars/testsupport/BarsTestSupport.h"

using namespace bars_test;

namespace {

// Border and band widths the test window's non-client area leaves.
Integer gBorder = 1;
Integer gBand = 20;
bool gBottomBand = true;

// The rectangle can be read from L in both forms of WM_NCCALCSIZE, because the larger structure
// starts with it. Shrinking it leaves the border and band outside the client area.
LRESULT CALLBACK DropDownProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_NCCALCSIZE) {
    RECT* r = reinterpret_cast<RECT*>(L);
    InflateRect(r, -gBorder, -gBorder);
    if (gBottomBand)
      r->bottom -= gBand;
    else
      r->top += gBand;
    return 0;
  }
  // Swallowing this message keeps the system from painting a frame over the one being tested.
  if (Msg == WM_NCPAINT) return 0;
  return DefWindowProcA(Wnd, Msg, W, L);
}

struct TDropDownWindow {
  HWND Wnd;
  explicit TDropDownWindow(bool BottomBand, Integer Band = 20, Integer Border = 1) {
    // CreateWindowExA sends WM_NCCALCSIZE before it returns, so the globals must hold their values
    // before the window is created.
    gBottomBand = BottomBand;
    gBand = Band;
    gBorder = Border;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DropDownProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = "BarsTestDropDown";
    // The class stays registered, so from the second window on this call fails and the existing
    // class is used. That works because the class is the same each time.
    RegisterClassA(&wc);
    Wnd = CreateWindowExA(WS_EX_TOOLWINDOW, "BarsTestDropDown", "", WS_POPUP, 100, 120, 160, 100, nullptr, nullptr,
                          wc.hInstance, nullptr);
    // The window is shown without taking the focus, and the pump lets pending messages finish
    // before pixels are read.
    ShowWindow(Wnd, SW_SHOWNOACTIVATE);
    Pump();
  }
  ~TDropDownWindow() { DestroyWindow(Wnd); }
  // A pixel of the whole window, in window coordinates.
  COLORREF Pixel(Integer X, Integer Y) const {
    HDC dc = GetWindowDC(Wnd);
    const COLORREF c = GetPixel(dc, X, Y);
    ReleaseDC(Wnd, dc);
    return c;
  }
  TRect Client() const {
    TRect r;
    GetClientRect(Wnd, AsRECT(&r));
    // Both corners are mapped to screen coordinates, to match the rectangles returned by the
    // drawing function.
    MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

}  // namespace

TEST(DropDownWindowFrame, WithoutBandOnlyTheBorder) {
  TDropDownWindow w(true);
  for (bool flat : {false, true}) {
    // The rectangles start out filled to show that the call empties them when there is no band.
    TRect grip{1, 1, 5, 5}, close{1, 1, 5, 5};
    DrawDropDownWindowNonClient(w.Wnd, {.Flat = flat, .Corner = 3, .CloseHot = true, .ClosePressed = true}, grip,
                                close);
    EXPECT_EQ(grip, TRect{});
    EXPECT_EQ(close, TRect{});
    const COLORREF border = ColorToRGB(flat ? clBtnShadow : clWindowFrame);
    EXPECT_EQ(w.Pixel(0, 0), border);
    EXPECT_EQ(w.Pixel(159, 50), border);
    EXPECT_EQ(w.Pixel(80, 99), border);
    // The band stays untouched.
    EXPECT_NE(w.Pixel(80, 90), ColorToRGB(clBtnFace));
  }
}

TEST(DropDownWindowFrame, BottomBandGeometry) {
  TDropDownWindow w(true);
  TRect grip, close;
  DrawDropDownWindowNonClient(w.Wnd, {.WithBand = true, .Corner = 3}, grip, close);
  const TRect client = w.Client();
  // Band: from the client's bottom to the inner border, 20 high, in screen
  // coordinates 100..260 x 120..220.
  EXPECT_EQ(client.Bottom, 120 + 79);
  // The grip cell in the band's bottom-right corner (less its face strips).
  EXPECT_NEAR(grip.Right, 100 + 159, 2);
  EXPECT_NEAR(grip.Bottom, 120 + 99, 2);
  EXPECT_GT(grip.Left, 100 + 80);
  EXPECT_GE(grip.Top, client.Bottom);
  // The button is limited by the band less 4 and then made odd. With system buttons of 17 or more
  // this is 16, then 15, and its top is 199 + 2 + 1 = 202.
  Integer size = std::min<Integer>(GetSystemMetrics(SM_CXSIZE), 20 - 4);
  if (size % 2 == 0) --size;
  EXPECT_EQ(close.Right - close.Left, size);
  EXPECT_EQ(close.Bottom - close.Top, size);
  // Centred in a strip size + 4 wide at the band's left end, one pixel lower.
  EXPECT_EQ(close.Left, 101 + 2);
  EXPECT_EQ(close.Top, client.Bottom + (20 - size) / 2 + 1);
  // The separator on the client side, the band's face elsewhere.
  EXPECT_EQ(w.Pixel(80, 79), ColorToRGB(clWindowFrame));
  EXPECT_EQ(w.Pixel(80, 90), ColorToRGB(clBtnFace));
}

TEST(DropDownWindowFrame, TopBandPutsTheButtonRightAndNotLower) {
  TDropDownWindow w(false);
  TRect grip, close;
  DrawDropDownWindowNonClient(w.Wnd, {.WithBand = true, .Corner = 0}, grip, close);
  const TRect client = w.Client();
  Integer size = std::min<Integer>(GetSystemMetrics(SM_CXSIZE), 20 - 4);
  if (size % 2 == 0) --size;
  // The inner border's right edge is at 259, less a margin of 2. With a size of 15 the top is 121
  // + 2 = 123, without the extra pixel of the bottom band.
  EXPECT_EQ(close.Right, 100 + 159 - 2);
  EXPECT_EQ(close.Top, 121 + (20 - size) / 2);
  EXPECT_NEAR(grip.Left, 101, 2);
  EXPECT_NEAR(grip.Top, 121, 2);
  EXPECT_LE(grip.Bottom, client.Top);
}

TEST(DropDownWindowFrame, ButtonShrinksToTheBandMadeOdd) {
  // Band 12: at most 8, made 7; band 13: 9.
  for (auto [band, expected] : {std::pair{12, 7}, std::pair{13, 9}}) {
    // With system buttons this small the band would no longer be the limit, and the expected sizes
    // would not apply.
    if (GetSystemMetrics(SM_CXSIZE) <= band - 4) GTEST_SKIP() << "caption buttons smaller than the band";
    TDropDownWindow w(true, band);
    TRect grip, close;
    DrawDropDownWindowNonClient(w.Wnd, {.WithBand = true, .Corner = 2}, grip, close);
    EXPECT_EQ(close.Right - close.Left, expected) << band;
  }
}

TEST(DropDownWindowFrame, FlatLookNeverShowsA3DBorder) {
  // Hot and pressed: sunken in the standard look, a face frame in the flat one.
  for (bool flat : {false, true}) {
    TDropDownWindow w(true);
    TRect grip, close;
    DrawDropDownWindowNonClient(w.Wnd, {.WithBand = true, .Flat = flat, .Corner = 3, .CloseHot = true, .ClosePressed = true},
                                grip, close);
    // The rectangle is in screen coordinates, so the window's origin 100, 120 is taken off to
    // address the pixel.
    const COLORREF topLeft = w.Pixel(close.Left - 100, close.Top - 120);
    EXPECT_EQ(topLeft, ColorToRGB(flat ? clBtnFace : clBtnShadow)) << flat;
    EXPECT_EQ(w.Pixel(0, 0), ColorToRGB(flat ? clBtnShadow : clWindowFrame));
  }
  // Hot only: raised.
  TDropDownWindow w(true);
  TRect grip, close;
  DrawDropDownWindowNonClient(w.Wnd, {.WithBand = true, .Corner = 3, .CloseHot = true}, grip, close);
  EXPECT_EQ(w.Pixel(close.Left - 100, close.Top - 120), ColorToRGB(clBtnHighlight));
}
