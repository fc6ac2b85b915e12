#pragma once
// Shared fixtures of the bars' tests: 32-bit paint surfaces and message
// pumping.
#include <windows.h>

#include <memory>

#include "platform/gui/Bitmap.h"
#include "platform/gui/Colors.h"
#include "ui/foundation/testsupport/PaintSurface.h"

// The bars unit's start-up and shut-down (gxBarItemRegistry.h, whose style
// names the editors' container styles also use).
void InitializeBarUnit();
void FinalizeBarUnit();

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

// A 16 x 16 glyph, all red.
inline std::unique_ptr<TBitmap> RedGlyph() {
  auto b = std::make_unique<TBitmap>(16, 16, pf24bit);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT r{0, 0, 16, 16};
  FillRect(b->GetCanvas()->GetHandle(), &r, red);
  DeleteObject(red);
  return b;
}

// Holds the bars unit started (its item-class registry filled) while it
// lives; the first member of a fixture whose items need their controls.
struct TBarUnitUser {
  TBarUnitUser() { InitializeBarUnit(); }
  ~TBarUnitUser() { FinalizeBarUnit(); }
  TBarUnitUser(const TBarUnitUser&) = delete;
  TBarUnitUser& operator=(const TBarUnitUser&) = delete;
};

}  // namespace bars_test
