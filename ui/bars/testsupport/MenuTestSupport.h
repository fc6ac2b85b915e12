#pragma once
// Menus in tests: a timer that ends the open menus from its next tick on
// until none is left, so that a menu loop that starts late still ends and a
// test that fails never hangs in a loop.
#include <windows.h>

#include "gxBarSubMenu.h"

namespace bars_test {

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
