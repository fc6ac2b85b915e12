#pragma once
// Shared fixtures of the bars' tests: a 32-bit surface to draw on and read
// back, and message pumping.
#include <windows.h>

#include "platform/rtl/Types.h"

namespace bars_test {

// A 32-bit top-down DIB selected into a memory DC, filled with a colour.
class TSurface {
 public:
  TSurface(Integer Width, Integer Height, COLORREF Fill = RGB(1, 2, 3)) : FWidth(Width), FHeight(Height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = Width;
    bi.bmiHeader.biHeight = -Height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    FDC = CreateCompatibleDC(nullptr);
    FBitmap = CreateDIBSection(FDC, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
    FOld = SelectObject(FDC, FBitmap);
    RECT r{0, 0, Width, Height};
    HBRUSH b = CreateSolidBrush(Fill);
    FillRect(FDC, &r, b);
    DeleteObject(b);
  }
  ~TSurface() {
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;
  HDC DC() const { return FDC; }
  // As a COLORREF.
  COLORREF At(Integer X, Integer Y) const {
    GdiFlush();
    const DWORD v = FBits[Y * FWidth + X];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }

 private:
  Integer FWidth, FHeight;
  HDC FDC = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FOld = nullptr;
  DWORD* FBits = nullptr;
};

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace bars_test
