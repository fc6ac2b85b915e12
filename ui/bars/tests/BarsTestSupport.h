#pragma once
// Shared fixtures of the bars' tests: 32-bit paint surfaces and message
// pumping.
#include <windows.h>

#include <optional>

#include "platform/gui/Colors.h"
#include "platform/gui/TestSeams.h"
#include "ui/foundation/gxThemes.h"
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

// Visual styles on or off as the manager sees them (the theme-change notice
// makes the library read the forced state); std::nullopt: the system's.
inline void ForceVisualStyles(std::optional<bool> On) {
  ForceThemesEnabled(On);
  SendMessageA(GetThemeChangedReceiverWindow(), WM_THEMECHANGED, 0, 0);
}

// Sets one system colour for the life of the object.
class TSysColorOverride {
 public:
  TSysColorOverride(INT Element, COLORREF Color) : FElement(Element), FOld(GetSysColor(Element)) {
    SetSysColors(1, &FElement, &Color);
  }
  ~TSysColorOverride() { SetSysColors(1, &FElement, &FOld); }
  TSysColorOverride(const TSysColorOverride&) = delete;
  TSysColorOverride& operator=(const TSysColorOverride&) = delete;

 private:
  INT FElement;
  COLORREF FOld;
};

}  // namespace bars_test
