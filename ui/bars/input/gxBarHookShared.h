#pragma once
// What the hook files share: each manager's hook data and the queries about
// windows and managers the routed messages need.
#include <windows.h>

#include <map>
#include <utility>
#include <vector>

class TCustomgxBarControl;
class TgxBar;
class TgxBarManager;
class TSystemMenuSubItem;
class TWinControl;

namespace bar_hooks {

// Per manager: the MDI child seen last, the system-menu item put on the
// main menu and the child menus merged through OnMenuMerge with their
// visibility before the merge.
struct TManagerHookData {
  HWND PreviousMDIChild = nullptr;
  TSystemMenuSubItem* SystemMenuItem = nullptr;
  std::vector<std::pair<TgxBar*, bool>> EventMergedBars;
};
std::map<TgxBarManager*, TManagerHookData>& HookData();

bool isManagerAlive(TgxBarManager* m);
TWinControl* ownerControl(TgxBarManager* m);
HWND ownerWindow(TgxBarManager* m);
bool isChildWindow(HWND w);
// Keyboard navigation ends (a click or an ordinary key).
void stopNavigation();
// The manager of a window, looked up with the mouse hook's lookup flag set.
TgxBarManager* managerOfWindow(HWND Wnd);
bool windowInBar(TCustomgxBarControl* Bar, HWND Wnd);
bool sameProcess(HWND W);

}  // namespace bar_hooks
