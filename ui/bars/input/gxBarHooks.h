#pragma once
// The bars never subclass the forms that carry them. Three thread hooks of
// the GUI thread (keyboard, mouse, call-window-procedure) exist while at
// least one bar manager does: they feed keys to the open menus and to the
// accelerators and short cuts, close menus on outside clicks, and route
// activation, MDI, system and help messages to the manager of the window
// concerned. The shared hint timing lives here too.
#include <windows.h>

#include "platform/rtl/Types.h"

class TObject;
class TgxBarHintWindow;
class TgxBarItemControl;
class TgxBarManager;
class TCustomgxBarControl;
class TgxDockControl;

// ---- registration (the library's input services of a manager, made and
// freed with it)
// Installs the hooks with the first manager; the shared hint window comes
// with the first manager that is not designing.
void RegisterManager(TgxBarManager* Manager);
// The hooks and the hint window go with the last manager.
void UnregisterManager(TgxBarManager* Manager);
bool BarHooksInstalled();
// The shared hint window; nil without managers.
TgxBarHintWindow* BarHintWindow();

// ---- the hook procedures (also called directly, e.g. by window items)
LRESULT CALLBACK BarKeyboardHookProc(int Code, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK BarMouseHookProc(int Code, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK BarCallWndProcHookProc(int Code, WPARAM WParam, LPARAM LParam);
// A window item feeding a key to the keyboard hook itself: the next hook
// is not called meanwhile.
LRESULT CallBarKeyboardHookDirectly(WPARAM Key, LPARAM Flags);
// Alt and F10 inside an editing window item go to its inner window first,
// which hands them here: AltReleased marks Alt released there with nothing
// pressed between, which then counts as the menu key. True when consumed.
bool CallBarKeyboardHookFromWinControl(WPARAM Key, bool KeyUp, bool AltReleased);

// The manager's reaction to one routed message.
void ManagerWndProc(TgxBarManager* Manager, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// Every key consumed (a toolbar being dragged or sized). Nothing sets it:
// the toolbar move loop must still see Escape.
void SetBarDragInProgress(bool Value);

// ---- activation state seen by the hooks
bool BarApplicationActive();
bool BarDeactivatedByAnotherProcess();

// ---- manager operations of the routed messages
// The floating toolbars shown or hidden with the form's activation.
void UpdateFloatingBarsVisibility(TgxBarManager* Manager, bool Show, bool Force, HWND OtherWindow);
// Floating toolbars back into the work area of the owner's monitor.
void MoveFloatingBarsIntoWorkArea(TgxBarManager* Manager);
// Toolbars waiting to be restored become visible (for a dock site, or all).
void ShowRestoringBars(TgxBarManager* Manager, TgxDockControl* DockControl);
// The active MDI child changed or was maximized or restored: system-menu
// item, menu merging and the MDI-state handlers.
void MDIChildChanged(TgxBarManager* Manager);
// The active MDI child of the manager's main form; nil without one.
HWND ActiveMDIChild(TgxBarManager* Manager);
// Kind 0 minimize, 1 restore, 2 close.
void SendMDIChildSysCommand(TgxBarManager* Manager, Integer Kind);
// The short-cut step: short cuts, then (with Alt) the accelerators.
bool BarShortCutStep(TgxBarManager* Manager, Word Key, LPARAM Flags);

// ---- hints
// Not while customizing or designing, nor with ShowHint off.
void BarManagerShowHint(TgxBarManager* Manager, bool Show, const String& Text, TObject* HintObject);
void BarManagerHideHint(TgxBarManager* Manager);
void BarManagerShowHintNow(TgxBarManager* Manager);
// The hint text, short-cut text and keep flag of a hint object; false
// when it offers none now.
bool GetBarHintInfo(TObject* HintObject, String& Text, String& ShortCut, bool& Keep, bool& Enabled);
// The grace period after a hint went away: a new hint shows at once.
inline constexpr UINT gxBarHintGracePeriod = 400;
bool BarHintGraceActive();
