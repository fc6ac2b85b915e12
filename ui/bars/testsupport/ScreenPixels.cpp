/*
 * Reads colours back from the screen itself, so whatever covers the window is read too.
 */
#include "ui/bars/testsupport/ScreenPixels.h"

#include "ui/bars/testsupport/BarsTestSupport.h"

namespace bars_test {

TColor ScreenPixel(Integer X, Integer Y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, X, Y);
  ReleaseDC(nullptr, screen);
  return static_cast<TColor>(c);
}

std::vector<COLORREF> ScreenPixels(HWND Wnd) {
  // Repaints frame, client and child windows at once; the flush and Pump then let pending drawing
  // finish before the copy.
  RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
  Pump();
  RECT r{};
  GetWindowRect(Wnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  std::vector<COLORREF> pixels;
  // Pixel (x, y) lands at index y * w + x: with w = 100, (3, 2) is at 203.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(GetPixel(mem, x, y));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace bars_test
