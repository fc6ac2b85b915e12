// The keyboard and mouse hooks reach navigation, the design controller, the
// quick-customization window and the customization form only through their
// seams, so that the hook's tests can stand in for each; here the unit's
// start-up connects the real ones.
#include "platform/gui/Forms.h"
#include "ui/bars/gxBarControl.h"
#include "ui/bars/gxBarCustomCustomizationForm.h"
#include "ui/bars/gxBarDesignController.h"
#include "ui/bars/gxBarHooks.h"
#include "ui/bars/gxBarManager.h"
#include "ui/bars/gxBarNavigation.h"
#include "ui/bars/gxBarToolbarWindow.h"
#include "ui/bars/gxBarToolkit.h"

namespace {

TgxBarAccessibilityHelper* navigationRoot(TgxBarManager* Manager) {
  auto* owner = dynamic_cast<TWinControl*>(Manager->GetOwner());
  return owner != nullptr && owner->HandleAllocated() ? GetWindowRootAccessible(owner->GetHandle()) : nullptr;
}

bool navigationActive() {
  TgxBarNavigationController* c = NavigationController();
  return c != nullptr && (c->IsKeyTipDelayRunning() || c->HasKeyTipContainer());
}

void stopNavigation() {
  TgxBarNavigationController* c = NavigationController();
  // Called for every mouse-down and ordinary key: with nothing going on the
  // selection of a menu opened by the mouse must stay.
  if (c != nullptr && (c->GetNavigationMode() || navigationActive())) c->LeaveKeyboardMode();
}

bool selectDefaultObject(TgxBarManager* Manager, Word Key) {
  TgxBarNavigationController* c = NavigationController();
  TgxBarAccessibilityHelper* root = navigationRoot(Manager);
  if (c == nullptr || root == nullptr) return false;
  // The hook saw the menu key go down alone, whatever came through the
  // controller meanwhile.
  if (Key == VK_MENU) SetPendingMenuKey(true);
  // Alt's own up still shows it down.
  TShiftState shift = GetShiftState();
  shift.Exclude(ssAlt);
  NavigationMenuKeyUp(Manager, root, Key, shift);
  return c->GetNavigationMode();
}

bool closeQuickCustomization() {
  TgxBarDesignController* d = ExistingBarDesignController();
  TgxBarControl* quick = d != nullptr ? d->GetQuickControl() : nullptr;
  if (quick == nullptr || !IsBarControlAlive(quick)) return false;
  quick->CloseParentMark();
  return true;
}

}  // namespace

void ConnectBarHookSeams() {
  TgxBarHookSeams& s = BarHookSeams();
  s.NavigationWantsKey = [](Word Key, LPARAM) {
    TgxBarNavigationController* c = NavigationController();
    return c != nullptr && c->ClaimsKey(Key, GetShiftState());
  };
  s.NavigationKeyDown = [](Word Key, LPARAM) {
    if (TgxBarNavigationController* c = NavigationController()) c->ProcessKey(Key, GetShiftState());
  };
  s.StopNavigation = stopNavigation;
  s.NavigationActive = navigationActive;
  s.EndKeyTipWait = [] {
    if (TgxBarNavigationController* c = NavigationController()) c->EndKeyTipDelay(false);
  };
  s.PrepareKeyTips = [](TgxBarManager* Manager, Word Key) {
    NavigationMenuKeyDown(Manager, navigationRoot(Manager), Key, GetShiftState());
  };
  s.SelectDefaultObject = selectDefaultObject;
  s.DesignEscape = [] {
    TgxBarDesignController* d = ExistingBarDesignController();
    return d != nullptr && d->SelectParentOfSelection();
  };
  s.DesignDelete = [](bool Ctrl) {
    TgxBarDesignController* d = BarDesignController();
    return d != nullptr && d->DeleteSelection(Ctrl, true);
  };
  s.CheckDesignSelection = [] {
    if (TgxBarDesignController* d = ExistingBarDesignController()) d->CheckLastSelected();
  };
  s.CloseQuickCustomization = closeQuickCustomization;
  s.CustomizationFormFollows = [](TgxBarManager*, const WINDOWPOS& Pos) { FollowWindowPos(Pos); };
}

void DisconnectBarHookSeams() { BarHookSeams() = TgxBarHookSeams{}; }
