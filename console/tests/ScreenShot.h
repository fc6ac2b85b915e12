#pragma once
// Screenshots of windows for the console's window tests.
#include <windows.h>

#include <memory>

#include "console/tests/PinnedPicture.h"
#include "Bitmap.h"

// The window's screen area as it shows now.
inline std::unique_ptr<TBitmap> GrabWindow(HWND Wnd) {
  RECT r;
  GetWindowRect(Wnd, &r);
  auto bmp = std::make_unique<TBitmap>(r.right - r.left, r.bottom - r.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(bmp->GetCanvas()->GetHandle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return bmp;
}

// Kept beside the test executable for whoever checks the look by eye; what
// differs from run to run is pinned.
inline void SaveWindowShot(HWND Wnd, const char* FileName) {
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  String path(exe, n);
  path = path.substr(0, path.find_last_of('\\') + 1) + FileName;
  console_test::PinnedPicture(Wnd, nullptr)->SaveToFile(path);
}
