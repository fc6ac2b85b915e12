#pragma once
// Shared fixtures of the bars' tests: 32-bit paint surfaces and message
// pumping.
#include <windows.h>

#include "platform/gui/Colors.h"
#include "ui/foundation/testsupport/PaintSurface.h"

namespace bars_test {

// A fill no system colour has, so that untouched pixels stand out.
inline constexpr TColor kSurfaceFill = static_cast<TColor>(RGB(1, 2, 3));

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace bars_test
