#pragma once
// Menus in tests: a timer that ends the open menus from its next tick on
// until none is left, so that a menu loop that starts late still ends and a
// test that fails never hangs in a loop.
#include <windows.h>

#include "gxBarSubMenu.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace bars_test {

// A closer that only guards against a menu a failing test leaves open ticks
// after this: any sooner, it would close a menu that a slow test still uses.
inline constexpr UINT MenuWatchdogMs = GenerousWaitMs;

class TMenuCloser {
 public:
  explicit TMenuCloser(UINT Interval = 10) { FTimer = SetTimer(nullptr, 0, Interval, Tick); }
  ~TMenuCloser() { KillTimer(nullptr, FTimer); }
  TMenuCloser(const TMenuCloser&) = delete;
  TMenuCloser& operator=(const TMenuCloser&) = delete;

  // The outermost menu of the active chain closes, and its children with it.
  static void CloseOpenMenus() {
    auto* menu = dynamic_cast<TgxBarSubMenuControl*>(TopActiveBarControl());
    if (menu == nullptr) return;
    while (auto* parent = dynamic_cast<TgxBarSubMenuControl*>(menu->GetParentBar())) menu = parent;
    menu->Close();
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { CloseOpenMenus(); }
  UINT_PTR FTimer = 0;
};

}  // namespace bars_test
