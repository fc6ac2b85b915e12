#pragma once
// Reading back what reached the screen.
#include <windows.h>

#include <vector>

#include "Colors.h"
#include "platform/rtl/Types.h"

namespace bars_test {

// One pixel of the screen.
TColor ScreenPixel(Integer X, Integer Y);
// A window's area on the screen, row by row, after a full repaint.
std::vector<COLORREF> ScreenPixels(HWND Wnd);

}  // namespace bars_test
