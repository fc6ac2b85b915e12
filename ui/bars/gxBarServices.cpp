#include "gxBarServices.h"

#include <cstdlib>

#include "gxBarFadingHelpers.h"
#include "gxBarHints.h"
#include "gxBarHooks.h"
#include "gxBarPopupMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolbarWindow.h"
#include "gxBarToolkit.h"

namespace {
TgxBarServices* gInstalled = nullptr;
TgxBarServices* gStandIn = nullptr;
}  // namespace

TgxBarServices& InstalledBarServices() {
  static TgxBarServices defaults;
  return gInstalled != nullptr ? *gInstalled : defaults;
}

TgxBarServices& BarServices() { return gStandIn != nullptr ? *gStandIn : InstalledBarServices(); }

void InstallBarServices(TgxBarServices* Services) { gInstalled = Services; }

TgxBarServices* SetBarServicesStandIn(TgxBarServices* StandIn) {
  TgxBarServices* previous = gStandIn;
  gStandIn = StandIn;
  return previous;
}

void TgxBarServices::PopupModifyMenu(TgxBarPopupMenu* Menu, TPoint P, Integer OwnerHeight) {
  // P lies at the owner's lower edge: with P.Y 300 and a height of 20 the bounds run from 280 to
  // 300, with no width.
  const TRect bounds{P.X, P.Y - OwnerHeight, P.X, P.Y};
  Menu->PopupEx(P.X, P.Y, nullptr, true, &bounds, true, OwnerHeight, 0);
}

bool TgxBarServices::AcceptsDrops(TgxBar* Bar) {
  return Bar->GetVisible() && Bar->GetControl() != nullptr && Bar->GetControl()->HandleAllocated();
}

TgxBarHintWindow* TgxBarServices::CreateHintWindow() { return new TgxBarHintWindow(nullptr); }

TgxBarControlMarkFadingHelper* TgxBarServices::CreateMarkFadingHelper(IgxBarToolbarWindow* Window) {
  return new TgxBarControlMarkFadingHelper(Window);
}

bool TgxBarServices::WinControlKeyboard(WPARAM Key, bool KeyUp, bool AltReleased) {
  return CallBarKeyboardHookFromWinControl(Key, KeyUp, AltReleased);
}

Integer TgxBarServices::MenuAnimationRandom() { return std::rand() % 100; }

bool TgxBarServices::CanFadeMenuWindows() { return GetAnimateWindowProc() != nullptr; }

// The procedure pointer is called untested, so CanFadeMenuWindows must have returned true before.
void TgxBarServices::FadeMenuWindow(HWND Wnd, DWORD Time, DWORD Flags) { GetAnimateWindowProc()(Wnd, Time, Flags); }
