// The Win32 path works at all: a window is created and painted, and a memory
// device context is drawn into and read back.
#include <windows.h>

#include <gtest/gtest.h>
#include "platform/os/testsupport/WaitUntil.h"

namespace {

// Raised by the window procedure and polled by the test to learn that a paint has happened.
int gPaintCount = 0;

LRESULT CALLBACK SmokeWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint clears the update region. Without it the system would keep producing WM_PAINT and
    // the message loop in the test would not run dry.
    HDC dc = BeginPaint(wnd, &ps);
    RECT r;
    GetClientRect(wnd, &r);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(wnd, &ps);
    ++gPaintCount;
    return 0;
  }
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

}  // namespace

TEST(GuiSmoke, TopLevelWindowIsCreatedAndPainted) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = SmokeWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "GuiSmokeWindow";
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND wnd = CreateWindowExA(0, "GuiSmokeWindow", "Smoke", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150,
                             nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(wnd, nullptr);
  ShowWindow(wnd, SW_SHOW);
  // Sends WM_PAINT straight to the window procedure if an area is waiting, so the count may be 1
  // before the wait begins.
  UpdateWindow(wnd);
  MSG msg;
  WaitUntil([&] {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return gPaintCount > 0;
  });
  EXPECT_GE(gPaintCount, 1);
  // The class cannot be unregistered while a window of it exists.
  DestroyWindow(wnd);
  UnregisterClassA("GuiSmokeWindow", wc.hInstance);
}

TEST(GuiSmoke, MemoryDCIsDrawnIntoAndReadBack) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made to match the screen, because a new memory context holds a monochrome bitmap and a match
  // to that would lose the red.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 20, 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, 20, 20};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // The right and bottom edges are left out, so pixels 5 to 9 turn red.
  RECT inner{5, 5, 10, 10};
  FillRect(dc, &inner, red);
  DeleteObject(red);
  EXPECT_EQ(GetPixel(dc, 6, 6), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 255, 255));
  // A bitmap cannot be deleted properly while it is selected into a context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}
