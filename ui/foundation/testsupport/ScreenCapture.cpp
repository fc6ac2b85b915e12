/*
 * Copies the window's rectangle from the screen's own DC into a 24-bit bitmap and saves it, so
 * anything covering the window is captured too.
 */
#include "ui/foundation/testsupport/ScreenCapture.h"

#include "Bitmap.h"

bool SaveWindowCapture(HWND Window, const String& Folder, const String& FileName) {
  RECT wr;
  if (!GetWindowRect(Window, &wr)) return false;
  TBitmap shot(wr.right - wr.left, wr.bottom - wr.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(shot.GetCanvas()->GetHandle(), 0, 0, shot.GetWidth(), shot.GetHeight(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  CreateDirectoryA(Folder.c_str(), nullptr);
  shot.SaveToFile(Folder + "\\" + FileName);
  return true;
}
