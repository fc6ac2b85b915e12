#include "gxBarServices.h"

#include <cstdlib>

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

Integer TgxBarServices::MenuAnimationRandom() { return std::rand() % 100; }

bool TgxBarServices::CanFadeMenuWindows() { return GetAnimateWindowProc() != nullptr; }

void TgxBarServices::FadeMenuWindow(HWND Wnd, DWORD Time, DWORD Flags) { GetAnimateWindowProc()(Wnd, Time, Flags); }
