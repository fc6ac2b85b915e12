#include "gxBarServices.h"

#include <cstdlib>

#include "gxBarToolkit.h"

namespace {
TgxBarServices* gInstalled = nullptr;
TgxBarServices* gStandIn = nullptr;

class TInertInputServices : public TgxBarInputServices {
 public:
  void HideHint() override {}
  void ShowHintFor(TCustomgxBarControl*, TgxBarItemControl*) override {}
  void ShowHintText(const String&) override {}
  TgxBarHintWindow* HintWindow() override { return nullptr; }
  void BeginDragItem(TgxBarItem*, TgxBarItemLink*) override {}
  void SelectDesignObject(TObject*, Integer) override {}
  void ShowCustomizingPopup(TCustomgxBarControl*, TgxBarItemLink*) override {}
  void ShowMenuLinkPopup(TCustomgxBarControl*, TgxBarItemLink*) override {}
  void ShowToolbarsPopup(TCustomgxBarControl*, IgxBarPainter*) override {}
  void MenusActivated(bool) override {}
};
}  // namespace

TgxBarServices& InstalledBarServices() {
  static TgxBarServices defaults;
  return gInstalled != nullptr ? *gInstalled : defaults;
}

TgxBarServices& BarServices() { return gStandIn != nullptr ? *gStandIn : InstalledBarServices(); }

void InstallBarServices(TgxBarServices* Services) { gInstalled = Services; }

// Handing back the previous pointer lets calls nest: passing it in again later restores the
// earlier state.
TgxBarServices* SetBarServicesStandIn(TgxBarServices* StandIn) {
  TgxBarServices* previous = gStandIn;
  gStandIn = StandIn;
  return previous;
}

TgxBarInputServices& InertInputServices() {
  static TInertInputServices inert;
  return inert;
}

// Each manager owns a fresh object here, while InertInputServices shares one static object.
std::unique_ptr<TgxBarInputServices> TgxBarServices::CreateInputServices(TgxBarManager*) {
  return std::make_unique<TInertInputServices>();
}

Integer TgxBarServices::MenuAnimationRandom() { return std::rand() % 100; }

bool TgxBarServices::CanFadeMenuWindows() { return GetAnimateWindowProc() != nullptr; }

// Call it only after CanFadeMenuWindows returned true, since the function pointer is used without
// another check.
void TgxBarServices::FadeMenuWindow(HWND Wnd, DWORD Time, DWORD Flags) { GetAnimateWindowProc()(Wnd, Time, Flags); }
