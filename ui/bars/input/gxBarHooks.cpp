/*
 * Hooks the keyboard, the mouse and sent window messages of the thread that registers the first
 * manager, and turns them into bar input, manager messages and hint changes. A key is offered to
 * the open bars and the navigation first; a manager gets it for short cuts, accelerators and the
 * menu key only if they decline it and nothing holds the capture. Mouse messages can close open
 * bars or be sent on to a toolbar during customization, and window messages reach the managers
 * through ManagerWndProc. The steps share unguarded flags and one hint timer, so they belong to
 * that one thread. RegisterManager starts this state, and UnregisterManager clears it once no
 * manager is left.
 */
#include "gxBarHooks.h"
#include "gxBarHookShared.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "gxBarCaptionButtons.h"
#include "gxBarControl.h"
#include "gxBarDesignController.h"
#include "gxBarDockSites.h"
#include "gxBarHintWindow.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuLinks.h"
#include "gxBarServices.h"
#include "gxBarSubMenu.h"
#include "gxBarSystemMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Application.h"
#include "Forms.h"
#include "Menus.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"


using namespace bar_hooks;

namespace {

// ---------------------------------------------------------------- unit state

HHOOK gKeyboardHook = nullptr;
HHOOK gMouseHook = nullptr;
HHOOK gCallWndProcHook = nullptr;
TgxBarHintWindow* gHintWindow = nullptr;

// Keyboard.
bool gKeySwallowed = false;
// Has a meaning only while gKeySwallowed is set: the key whose down was consumed, so that its up
// can be consumed too. There is room for one key, so a second swallowed down replaces the first.
Word gSwallowedKey = 0;
// Set by the down of the menu key and dropped when another key goes down, so that Alt enters the
// menu only when pressed and released alone.
bool gMenuKeyPending = false;
// A key went with Alt to a short cut or accelerator.
bool gAltUsed = false;
// While set, the keyboard hook consumes the keys it handles without looking at them.
bool gDragInProgress = false;
// The keyboard hook procedure was called as a plain function: the exemption for inner windows is
// off and the hook chain is not called.
bool gDirectCall = false;
// Takes the place of gMenuKeyPending when a window item saw the Alt itself, because the hook let
// the down pass to the inner window and noted nothing.
bool gAltReleasedInWinControl = false;

// Mouse and lookups.
bool gInOutsideClick = false;
// While set, the window message hook routes nothing, so a message sent during a manager lookup
// cannot start another lookup.
bool gManagerLookup = false;

// Activation.
bool gAppActive = true;
// Set when a window of another process takes the activation, and reset by the next WM_ACTIVATEAPP,
// whichever way that one goes.
bool gDeactivatedByOtherProcess = false;

// Hints.
bool gHintRequested = false;
String gHintText;
// Asked for the hint only when gHintText is empty; if this is null as well, the manager's own hint
// object is asked.
TObject* gHintObject = nullptr;
bool gHintShownByTimer = false;
// The manager the hint timer works for, kept here because a timer procedure gets no such argument.
// It may be gone when the timer fires, so the procedures look it up among the live managers first.
TgxBarManager* gHintManager = nullptr;
// One timer serves two waits: the pause before a hint appears and then the time until it is
// hidden. Zero means that neither is running.
UINT_PTR gHintTimer = 0;
UINT_PTR gGraceTimer = 0;
// True for a short time after a hint ends; a new hint then appears at once instead of after the
// show pause.
bool gGrace = false;


// A bar whose window is disabled, for example by a modal dialog, counts as none, so keys are not
// sent to it.
TCustomgxBarControl* usableActiveBar() {
  TCustomgxBarControl* bar = TopActiveBarControl();
  if (bar == nullptr || !bar->HandleAllocated() || !IsWindowEnabled(bar->GetHandle())) return nullptr;
  return bar;
}

bool isEditing(TCustomgxBarControl* bar) {
  TgxBarItemControl* selected = bar != nullptr ? bar->GetSelectedControl() : nullptr;
  return selected != nullptr && selected->HasInnerWindow() && selected->HoldsFocus();
}

// The focus is in the inner window of a window item that edits (its bar
// need not be the active one).
bool focusInEditingInnerWindow() {
  HWND focus = GetFocus();
  // Only the direct parent of the focused window is tried as the bar. A null bar is fine for
  // isEditing, which then also spares the next line a null selected control.
  auto* bar = focus != nullptr ? dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(GetParent(focus))) : nullptr;
  return isEditing(bar) && bar->GetSelectedControl()->OwnsWindow(focus);
}

// ---------------------------------------------------------------- hint timers

void stopHintTimer() {
  if (gHintTimer != 0) KillTimer(nullptr, gHintTimer);
  gHintTimer = 0;
}

void hideHintWindow() {
  if (gHintWindow != nullptr && gHintWindow->HandleAllocated() && IsWindowVisible(gHintWindow->GetHandle()))
    ShowWindow(gHintWindow->GetHandle(), SW_HIDE);
}

bool hintWindowVisible() {
  return gHintWindow != nullptr && gHintWindow->HandleAllocated() && IsWindowVisible(gHintWindow->GetHandle());
}

void CALLBACK graceTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // A timer made by SetTimer repeats until it is killed, so a single wait has to end itself here.
  if (gGraceTimer != 0) KillTimer(nullptr, gGraceTimer);
  gGraceTimer = 0;
  gGrace = false;
}

void CALLBACK hideTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  stopHintTimer();
  // Hiding goes through the hint state and not straight to the window, so it also ends the request
  // and starts the grace period.
  if (gHintManager != nullptr && isManagerAlive(gHintManager)) BarManagerHideHint(gHintManager);
}

void CALLBACK showTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // The id is cleared first because showing the hint stores the id of the hide timer in the same
  // variable.
  stopHintTimer();
  if (gHintManager != nullptr && isManagerAlive(gHintManager) && !gHintManager->IsDestroying())
    BarManagerShowHintNow(gHintManager);
}

void updateHintState(TgxBarManager* m, bool Show, const String& Text, TObject* Object) {
  // A hide with no request open leaves the text, the timer and the grace period as they are.
  if (!Show && !gHintRequested) return;
  const bool wasRequested = gHintRequested;
  gHintRequested = Show;
  gHintText = Text;
  gHintObject = Object;
  gHintShownByTimer = false;
  stopHintTimer();
  TgxBarItemControl* selected = m->SelectedItem();
  TCustomgxBarControl* selectedBar = selected != nullptr ? selected->GetParent() : nullptr;
  // With no selected item, or one on an inactive bar, a request without text and object still
  // counts, since the manager's hint object can be asked later. On an active bar such a request is
  // treated as no hint.
  const bool something =
      Show && ((selectedBar == nullptr || !selectedBar->GetActive()) || !Text.empty() || Object != nullptr);
  if (something) {
    // Moving from one hint to the next does not wait again: a visible window or the grace period
    // shows the new hint immediately.
    if (hintWindowVisible() || gGrace) {
      BarManagerShowHintNow(m);
    } else if (gHintWindow != nullptr) {
      gHintManager = m;
      gHintTimer = SetTimer(nullptr, 0, static_cast<UINT>(gHintWindow->GetShowPause()), showTimerProc);
    }
    return;
  }
  if (hintWindowVisible()) hideHintWindow();
  if (wasRequested || Show) {
    // A running grace timer is replaced, so the period counts from the latest end of a hint.
    if (gGraceTimer != 0) KillTimer(nullptr, gGraceTimer);
    gGrace = true;
    gGraceTimer = SetTimer(nullptr, 0, gxBarHintGracePeriod, graceTimerProc);
  }
}

}  // namespace

namespace bar_hooks {

std::map<TgxBarManager*, TManagerHookData>& HookData() {
  // Built on first use, so it does not depend on the order in which static objects are set up.
  // References to an entry stay valid while other managers are added or erased.
  static std::map<TgxBarManager*, TManagerHookData> data;
  return data;
}

// Compares addresses and never follows m, so it can be given a pointer to a manager that has been
// destroyed.
bool isManagerAlive(TgxBarManager* m) {
  for (Integer i = 0; i < GetBarManagerCount(); ++i)
    if (GetBarManager(i) == m) return true;
  return false;
}

TWinControl* ownerControl(TgxBarManager* m) { return dynamic_cast<TWinControl*>(m->GetOwner()); }

// Null when the owner is no window control or has no window yet; the handle is not created just by
// asking.
HWND ownerWindow(TgxBarManager* m) {
  TWinControl* owner = ownerControl(m);
  return owner != nullptr && owner->HandleAllocated() ? owner->GetHandle() : nullptr;
}

bool isChildWindow(HWND w) { return (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) != 0; }

void stopNavigation() {
  BarServices().StopNavigation();
}

TgxBarManager* managerOfWindow(HWND Wnd) {
  gManagerLookup = true;
  // Clears the flag on each way out, an exception included. Left set, it would stop the routing of
  // window messages for good.
  TScopeExit clear([] { gManagerLookup = false; });
  return FindBarManagerByWindow(Wnd);
}

bool windowInBar(TCustomgxBarControl* Bar, HWND Wnd) {
  if (!Bar->HandleAllocated()) return false;
  return Wnd == Bar->GetHandle() || IsChild(Bar->GetHandle(), Wnd);
}

bool sameProcess(HWND W) {
  // Stays 0 when W is no longer a window, so a dead window counts as one of another process.
  DWORD pid = 0;
  GetWindowThreadProcessId(W, &pid);
  return pid == GetCurrentProcessId();
}

}  // namespace bar_hooks

// ---------------------------------------------------------------- registration

void RegisterManager(TgxBarManager* Manager) {
  // The hooks are set once and for the calling thread only; later managers share them.
  if (gKeyboardHook == nullptr) {
    const DWORD thread = GetCurrentThreadId();
    gKeyboardHook = SetWindowsHookExA(WH_KEYBOARD, BarKeyboardHookProc, nullptr, thread);
    gMouseHook = SetWindowsHookExA(WH_MOUSE, BarMouseHookProc, nullptr, thread);
    gCallWndProcHook = SetWindowsHookExA(WH_CALLWNDPROC, BarCallWndProcHookProc, nullptr, thread);
  }
  // Indexing the map is enough to create the empty entry, and it leaves an existing one alone.
  HookData()[Manager];
  if (!Manager->IsDesigning() && gHintWindow == nullptr) {
    // The services may supply their own hint window, and the plain one is the fallback. Either is
    // shared by the managers and freed here with the last of them. A manager in design mode does
    // not create one.
    gHintWindow = BarServices().CreateHintWindow();
    if (gHintWindow == nullptr) gHintWindow = new TgxBarHintWindow(nullptr);
  }
}

void UnregisterManager(TgxBarManager* Manager) {
  HookData().erase(Manager);
  // Only a hint that belongs to this manager is cancelled; the timer of another manager keeps
  // running.
  if (gHintManager == Manager) {
    stopHintTimer();
    gHintManager = nullptr;
  }
  // The manager must already be out of the list when this is called, or the last one would leave
  // the hooks in place.
  if (GetBarManagerCount() > 0) return;
  if (gCallWndProcHook != nullptr) UnhookWindowsHookEx(gCallWndProcHook);
  if (gMouseHook != nullptr) UnhookWindowsHookEx(gMouseHook);
  if (gKeyboardHook != nullptr) UnhookWindowsHookEx(gKeyboardHook);
  gCallWndProcHook = gMouseHook = gKeyboardHook = nullptr;
  stopHintTimer();
  if (gGraceTimer != 0) KillTimer(nullptr, gGraceTimer);
  gGraceTimer = 0;
  gGrace = false;
  gHintRequested = false;
  gHintObject = nullptr;
  gKeySwallowed = false;
  gMenuKeyPending = false;
  // The global is cleared before the window is freed, so code that runs during its destruction
  // finds no hint window.
  TgxBarHintWindow* window = gHintWindow;
  gHintWindow = nullptr;
  FreeObject(window);
}

bool BarHooksInstalled() { return gKeyboardHook != nullptr && gMouseHook != nullptr && gCallWndProcHook != nullptr; }
TgxBarHintWindow* BarHintWindow() { return gHintWindow; }

void SetBarDragInProgress(bool Value) { gDragInProgress = Value; }
bool BarApplicationActive() { return gAppActive; }
bool BarDeactivatedByAnotherProcess() { return gDeactivatedByOtherProcess; }
bool BarHintGraceActive() { return gGrace; }

// ---------------------------------------------------------------- keyboard

namespace {

// Bit 31 of the flags is 0 when a key goes down and 1 when it is released: flags of 1 are a down,
// 0x80000001 is an up.
bool keyIsDown(LPARAM Flags) { return (Flags & 0x80000000) == 0; }

// Keys for the open bars, the design controller and the navigation.
bool barInputStep(Word Key, LPARAM Flags, LRESULT& Result) {
  const bool down = keyIsDown(Flags);
  // This comes before the other tests, because the bar or navigation that took the down may be
  // gone by now, and the up would then reach a window that never saw the down.
  if (gKeySwallowed && !down && Key == gSwallowedKey) {
    gKeySwallowed = false;
    Result = 1;
    return true;
  }
  // Not handled here, but managerStep can still get the key if no window holds the capture.
  if (BarModalMouseLoopRunning()) return false;
  if (BarServices().NavigationWantsKey(Key, Flags)) {
    // The navigation acts on the down alone; an up that it wants is just consumed.
    if (down) {
      gKeySwallowed = true;
      gSwallowedKey = Key;
      BarServices().NavigationKeyDown(Key, Flags);
    }
    Result = 1;
    return true;
  }
  // Keys without a character give 0. Typing a letter such as A (65) ends the navigation, while
  // Escape (27), Enter (13) and the space leave it running.
  const UINT ch = MapVirtualKeyA(Key, MAPVK_VK_TO_CHAR);
  if (ch > 31 && ch != ' ' && BarServices().NavigationActive()) stopNavigation();

  TCustomgxBarControl* bar = usableActiveBar();
  // With no usable bar, or one being customized, only Alt, Escape and Delete have a meaning here.
  // The other keys return false and can go on to managerStep.
  if (bar == nullptr || bar->IsCustomizing()) {
    switch (Key) {
      case VK_MENU:
        if (TopActiveBarControl() == nullptr && BarServices().CloseQuickCustomization()) {
          gKeySwallowed = true;
          gSwallowedKey = Key;
          // If Alt is no longer held, this was its up and no later one will come, so there is
          // nothing left to wait for.
          if (GetKeyState(VK_MENU) >= 0) gKeySwallowed = false;
          Result = 1;
          return true;
        }
        return false;
      case VK_ESCAPE: {
        TCustomgxBarControl* active = TopActiveBarControl();
        // Escape first takes away a capture held by the active bar; only without one does it reach
        // the design step below.
        if (active != nullptr && active->HandleAllocated() && GetCapture() == active->GetHandle()) {
          ReleaseCapture();
          Result = 1;
          return true;
        }
        if (down && BarServices().DesignEscape()) {
          Result = 1;
          return true;
        }
        return false;
      }
      case VK_DELETE:
        if (down && BarServices().DesignDelete(GetKeyState(VK_CONTROL) < 0)) {
          Result = 1;
          return true;
        }
        return false;
      default:
        return false;
    }
  }
  // The edit gets the key itself. As false is returned, managerStep can still find a short cut for
  // it.
  if (isEditing(bar)) return false;
  if (down) {
    // Noted before the message is sent: handling it may run a command that opens a dialog with its
    // own message loop, and the up can then arrive inside that loop.
    gKeySwallowed = true;
    gSwallowedKey = Key;
  }
  // The bar may be destroyed during this call, so afterwards its pointer is only passed to
  // IsBarControlAlive and not followed.
  SendMessageA(bar->GetHandle(), down ? WM_KEYDOWN : WM_KEYUP, Key, Flags);
  // The bars closed themselves (Escape, a command): navigation ends with them.
  if (down && TopActiveBarControl() == nullptr) stopNavigation();
  if (!IsBarControlAlive(bar) || TopActiveBarControl() == nullptr || !down) {
    // The up of a key whose down closed every bar stays consumed.
    if (!down) gKeySwallowed = false;
  }
  Result = 1;
  return true;
}

// False for null, for a manager being customized or designed, and for one whose focused bar is
// alive but does not behave as a menu.
bool managerUsable(TgxBarManager* m) {
  if (m == nullptr || m->IsCustomizingOrDesigning()) return false;
  TCustomgxBarControl* focused = m->GetInputState().FocusedBarControl;
  return focused == nullptr || !IsBarControlAlive(focused) || focused->BehavesAsMenu();
}

// Climbs through the parents up to and including the first window that is not a child. Going
// further would reach the owner of a dialog or popup, since GetParent returns that too, and find
// the manager of a different form.
TgxBarManager* managerFromWindowUp(HWND W) {
  for (; W != nullptr; W = GetParent(W)) {
    if (TgxBarManager* m = managerOfWindow(W)) return m;
    if (!isChildWindow(W)) break;
  }
  return nullptr;
}

// Searches from near to far: the focus, the active window, the application's main form and, for
// keys other than Alt and F10, the managers whose main form is the active window. An unusable
// manager does not end the search; the next place is tried.
TgxBarManager* keyboardManager(bool MenuKey) {
  if (TgxBarManager* m = managerFromWindowUp(GetFocus()); managerUsable(m)) return m;
  HWND active = GetActiveWindow();
  if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(active))) {
    // In an MDI frame the active child is the starting point. The climb passes from it to the
    // frame, so the frame's manager is still found when the child has none.
    if (form->GetFormStyle() == fsMDIForm)
      if (TCustomForm* child = form->GetActiveMDIChild(); child != nullptr && child->HandleAllocated())
        active = child->GetHandle();
  }
  if (TgxBarManager* m = managerFromWindowUp(active); managerUsable(m)) return m;
  if (Application != nullptr && Application->GetMainForm() != nullptr) {
    TCustomForm* main = Application->GetMainForm();
    // A main form disabled by a modal dialog must not react to keys typed in the dialog.
    if (main->HandleAllocated() && IsWindowEnabled(main->GetHandle()))
      if (TgxBarManager* m = managerFromWindowUp(main->GetHandle());
          managerUsable(m) && m->AllowCallFromAnotherForm)
        return m;
  }
  if (!MenuKey) {
    for (Integer i = 0; i < GetBarManagerCount(); ++i) {
      TgxBarManager* m = GetBarManager(i);
      TCustomForm* form = m->MainForm();
      if (form != nullptr && form->HandleAllocated() && form->GetHandle() == GetActiveWindow() && managerUsable(m))
        return m;
    }
  }
  return nullptr;
}

// Alt counts even with Shift held, but F10 must come without modifiers, so Shift+F10 stays free
// for the context menu.
bool isMenuKeyPress(TgxBarManager* m, Word Key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (Key == VK_MENU) return !ctrl;
  return Key == VK_F10 && m->UseF10ForMenu && !ctrl && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
}

// Without a navigation controller the menu key enters the main menu.
void selectMainMenu(TgxBarManager* m, Word Key) {
  if (BarServices().SelectDefaultObject(m, Key)) return;
  TgxBar* main = m->GetMainMenuBar();
  TgxBarControl* control = main != nullptr ? main->GetControl() : nullptr;
  // A main menu that is not on the screen is not entered, though managerStep consumes the key all
  // the same.
  if (control == nullptr || !control->HandleAllocated() || !IsWindowVisible(control->GetHandle())) return;
  TgxBarItemLink* first = control->GetItemLinks()->FirstSelectableLink();
  if (first != nullptr && first->GetControl() != nullptr) control->EnterBar(first->GetControl());
}

// The down of the menu key is only noted and let through; its up does the work. Alt down and Alt
// up enter the menu, but Alt down, F down, F up and Alt up do not, since F cleared
// gMenuKeyPending. Whether the key is consumed is told by Result and not by the return value,
// which is true even for an ordinary down that found no short cut.
bool managerStep(Word Key, LPARAM Flags, LRESULT& Result) {
  const bool down = keyIsDown(Flags);
  TgxBarManager* m = keyboardManager(Key == VK_F10 || Key == VK_MENU);
  if (m == nullptr) return false;
  if (down) {
    // A down that a bar already took is no new press of the menu key: when Alt closes the open
    // bars and stays held, its repeats arrive here and must not arm the menu.
    const bool remembered = gKeySwallowed && gSwallowedKey == Key;
    if (!isMenuKeyPress(m, Key) || remembered) {
      // A key between the menu key's down and up makes the up an ordinary one.
      gMenuKeyPending = false;
      stopNavigation();
      if (BarShortCutStep(m, Key, Flags)) {
        Result = 1;
        // The system never saw this key: its Alt-up would enter the
        // window's own menu mode.
        if (Flags & 0x20000000) gAltUsed = true;
      }
      return true;
    }
    BarManagerHideHint(m);
    gMenuKeyPending = true;
    gAltUsed = false;
    BarServices().PrepareKeyTips(m, Key);
    return false;
  }
  const bool noMods = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
  if ((Key == VK_MENU && (gMenuKeyPending || gAltReleasedInWinControl)) ||
      (Key == VK_F10 && noMods && m->UseF10ForMenu)) {
    gMenuKeyPending = false;
    Result = 1;
    selectMainMenu(m, Key);
    return true;
  }
  if (Key == VK_MENU && gAltUsed) {
    gAltUsed = false;
    Result = 1;
    return true;
  }
  stopNavigation();
  return false;
}

}  // namespace

LRESULT CALLBACK BarKeyboardHookProc(int Code, WPARAM WParam, LPARAM LParam) {
  LRESULT result = 0;
  const Word key = static_cast<Word>(WParam);
  // An editing window item hands Alt and F10 back itself.
  const bool forInnerWindow = !gDirectCall && (key == VK_MENU || key == VK_F10) && focusInEditingInnerWindow();
  // With HC_NOREMOVE the key was only peeked at and will come again when it is removed, so acting
  // now would run a command twice. VK_PROCESSKEY belongs to the input method.
  if (Code >= 0 && Code != HC_NOREMOVE && key != VK_PROCESSKEY && !forInnerWindow) {
    if (gDragInProgress) {
      result = 1;
    } else if (!barInputStep(key, LParam, result) && GetCapture() == nullptr) {
      managerStep(key, LParam, result);
    }
  }
  if (gDirectCall) return result;
  // The other hooks see the key even if it was consumed here, but their result counts only when
  // this one is 0.
  const LRESULT next = CallNextHookEx(gKeyboardHook, Code, WParam, LParam);
  return result != 0 ? result : next;
}

LRESULT CallBarKeyboardHookDirectly(WPARAM Key, LPARAM Flags) {
  gDirectCall = true;
  TScopeExit clear([] { gDirectCall = false; });
  return BarKeyboardHookProc(HC_ACTION, Key, Flags);
}

bool CallBarKeyboardHookFromWinControl(WPARAM Key, bool KeyUp, bool AltReleased) {
  gAltReleasedInWinControl = AltReleased;
  TScopeExit clear([] { gAltReleasedInWinControl = false; });
  // Bit 31 marks the up and the 1 is the repeat count. Bit 29, the Alt flag, stays clear, so no
  // accelerator is looked for on this path.
  return CallBarKeyboardHookDirectly(Key, KeyUp ? static_cast<LPARAM>(0x80000001) : 1) == 1;
}

// ---------------------------------------------------------------- short cuts and accelerators

namespace {

// The order decides who wins when several managers have the same short cut: those found from the
// owner's window upwards, then m itself, then the others on the same main form. Null and repeated
// managers are left out.
std::vector<TgxBarManager*> shortCutManagers(TgxBarManager* m) {
  std::vector<TgxBarManager*> order;
  auto add = [&](TgxBarManager* x) {
    if (x != nullptr && std::find(order.begin(), order.end(), x) == order.end()) order.push_back(x);
  };
  for (HWND w = ownerWindow(m); w != nullptr; w = GetParent(w)) {
    add(managerOfWindow(w));
    if (!isChildWindow(w)) break;
  }
  add(m);
  TCustomForm* form = m->MainForm();
  for (Integer i = 0; i < GetBarManagerCount(); ++i)
    if (GetBarManager(i)->MainForm() == form) add(GetBarManager(i));
  return order;
}

// The visible main menu comes first, then the other bars in list order. A hidden bar takes part
// only if the manager lists it among its restoring bars.
std::vector<TgxBar*> barsInShortCutOrder(TgxBarManager* m) {
  std::vector<TgxBar*> bars;
  TgxBar* main = m->GetMainMenuBar();
  if (main != nullptr && main->GetVisible()) bars.push_back(main);
  for (Integer i = 0; i < m->GetBars()->GetCount(); ++i) {
    TgxBar* bar = m->GetBars()->GetBar(i);
    if (bar != main && (bar->GetVisible() || m->IndexOfRestoringBar(bar) >= 0)) bars.push_back(bar);
  }
  return bars;
}

// Looks at the direct components of Root only, and takes the popup menus that belong to m.
void collectPopupMenus(TComponent* Root, TgxBarManager* m, std::vector<TgxBarCustomPopupMenu*>& Out) {
  if (Root == nullptr) return;
  for (Integer i = 0; i < Root->GetComponentCount(); ++i) {
    TComponent* c = Root->GetComponent(i);
    if (auto* p = dynamic_cast<TgxBarCustomPopupMenu*>(c); p != nullptr && p->GetBarManager() == m) Out.push_back(p);
  }
}

bool dispatchShortCut(TgxBarManager* m, TShortCut ShortCut) {
  for (TgxBar* bar : barsInShortCutOrder(m))
    if (bar->GetItemLinks() != nullptr && bar->GetItemLinks()->DispatchShortCut(ShortCut)) return true;
  std::vector<TgxBarCustomPopupMenu*> popups;
  collectPopupMenus(m->GetOwner(), m, popups);
  // The main form is searched separately only when it is not the owner, or the same menus would be
  // asked twice.
  if (m->MainForm() != nullptr && m->MainForm() != m->GetOwner()) collectPopupMenus(m->MainForm(), m, popups);
  for (TgxBarCustomPopupMenu* p : popups)
    if (p->DispatchShortCut(ShortCut)) return true;
  return false;
}

// Clicks the item only when that is unambiguous. If another link has the same letter, or the item
// has an inner window, it is just selected, so the user can choose or type. False means that the
// item is disabled, or has no control or bar.
bool runAccelerator(TgxBarItemLink* Link, Word Key, TShiftState Shift) {
  TgxBarItemControl* control = Link->GetControl();
  TCustomgxBarControl* bar = Link->BarControl();
  if (Link->GetItem() == nullptr || !Link->GetItem()->GetEnabled() || control == nullptr || bar == nullptr)
    return false;
  // The search goes on from Link; a result of null or Link itself means that the letter is unique.
  TgxBarItemLink* other = Link->GetLinks()->FindAccelLink(Key, Shift, Link);
  const bool several = other != nullptr && other != Link;
  if (several || control->HasInnerWindow()) {
    bar->EnterBar(control);
    return true;
  }
  if (control->HasSubMenu()) {
    // Opened from the keyboard: its menu comes with the first link selected.
    bar->EnterBar(control);
    // Entering the bar can run code that destroys it, so it is tested again before use.
    if (IsBarControlAlive(bar)) bar->SetPressed(true);
    control->ClickPart(false, false);
    return true;
  }
  control->ClickPart(false, false);
  return true;
}

}  // namespace

// Short cuts come before accelerators across all the managers: Alt+F set as a short cut in a
// farther manager wins over the letter F on a nearer bar. The popup links of the focused control
// are asked before both.
bool BarShortCutStep(TgxBarManager* Manager, Word Key, LPARAM Flags) {
  const TShortCut shortCut = KeyToShortCut(Key, Flags);
  if (TWinControl* focused = TWinControl::FindControl(GetFocus())) {
    TgxBarManager* fm = FindBarManagerFor(focused);
    if (fm != nullptr && fm->GetPopupMenuLinks() != nullptr && fm->GetPopupMenuLinks()->IsShortCut(focused, shortCut))
      return true;
  }
  const std::vector<TgxBarManager*> managers = shortCutManagers(Manager);
  // Handlers run inside the loop and may destroy managers, while the list holds plain pointers, so
  // each one is checked just before use.
  for (TgxBarManager* m : managers)
    if (isManagerAlive(m) && dispatchShortCut(m, shortCut)) return true;
  // Bit 29 is set while Alt is held. Without it a letter is plain typing and must not run an
  // accelerator.
  if ((Flags & 0x20000000) == 0) return false;
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  for (TgxBarManager* m : managers) {
    if (!isManagerAlive(m)) continue;
    for (TgxBar* bar : barsInShortCutOrder(m)) {
      TgxBarItemLinks* links = bar->GetItemLinks();
      if (links == nullptr) continue;
      // The first match decides: if its item cannot run, the bars after it are not searched.
      if (TgxBarItemLink* link = links->FindAccelLink(Key, shift)) return runAccelerator(link, Key, shift);
    }
  }
  return false;
}

// ---------------------------------------------------------------- mouse

namespace {

bool isMouseDown(WPARAM Msg) {
  switch (Msg) {
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    // The second press of a fast pair arrives as a double click and not as a down, so it has to
    // count as a press too.
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: case WM_NCRBUTTONDBLCLK: case WM_NCMBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

// Walks from the innermost active bar out through its parents, so a press in an outer menu counts
// as inside while a submenu is open.
bool windowInChain(HWND Wnd) {
  for (TCustomgxBarControl* b = TopActiveBarControl(); b != nullptr; b = b->GetParentBar()) {
    if (windowInBar(b, Wnd)) return true;
    // A window of the selected item (an edit, a dropped-down list) belongs to its bar.
    if (TgxBarItemControl* selected = b->GetSelectedControl(); selected != nullptr && selected->OwnsWindow(Wnd))
      return true;
  }
  return false;
}

// Over a bar this is that bar's selected control. Over another window it is the active bar's, but
// only while the mouse is captured and either the point is on that bar or the control is dropped
// down.
TgxBarItemControl* selectedControlFor(HWND Wnd, const POINT& P) {
  if (auto* bar = dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(Wnd))) return bar->GetSelectedControl();
  TCustomgxBarControl* active = TopActiveBarControl();
  if (GetCapture() == nullptr || active == nullptr) return nullptr;
  TgxBarItemControl* selected = active->GetSelectedControl();
  if (selected == nullptr) return nullptr;
  if ((active->HandleAllocated() && WindowFromPoint(P) == active->GetHandle()) || selected->IsDroppedDown())
    return selected;
  return nullptr;
}

// True when the message is consumed.
bool outsideClick(WPARAM Msg, const MOUSEHOOKSTRUCT& Data) {
  TCustomgxBarControl* active = TopActiveBarControl();
  if (active == nullptr) return false;
  // A right or middle release outside the open bars is consumed, so the window below does not
  // answer it, for example with a context menu. Left releases pass.
  if (Msg == WM_RBUTTONUP || Msg == WM_NCRBUTTONUP || Msg == WM_MBUTTONUP || Msg == WM_NCMBUTTONUP)
    return selectedControlFor(Data.hwnd, Data.pt) == nullptr && !windowInChain(Data.hwnd);
  TgxBarManager* manager = active->GetBarManager();
  if ((manager != nullptr && manager->GetInputState().Dragging) || !isMouseDown(Msg)) return false;
  // A disabled active bar (a modal dialog over it) keeps everything inside.
  if (active->HandleAllocated() && !IsWindowEnabled(active->GetHandle()) &&
      (manager == nullptr || !manager->IsCustomizing()))
    return false;
  // Each round takes the focus from the innermost bar and tests the chain again, until the pressed
  // window is inside it or no bar is left. The press then goes on to its window.
  while (TCustomgxBarControl* innermost = TopActiveBarControl()) {
    if (windowInChain(Data.hwnd)) return false;
    innermost->HandleKillFocus();
    // Closing a bar can destroy or hide the pressed window; the message has no target then and is
    // consumed.
    if (!IsWindow(Data.hwnd) || !IsWindowVisible(Data.hwnd)) return true;
    // A bar that stays on top after losing the focus ends the loop, which would otherwise run
    // forever.
    if (TopActiveBarControl() == innermost) break;
  }
  return false;
}

// While the customization form is open, the mouse over a child owner (its
// controls are disabled, so an ancestor gets the message) reaches the
// manager's toolbars instead: a client message whose target leads down to
// the owner at the point goes on as the matching non-client one with
// hit-test -2; a message with hit-test -2 then goes, as a client message,
// to the first toolbar that takes drops. True when it was sent there.
bool routeWhileCustomizing(WPARAM Msg, const MOUSEHOOKSTRUCT& Data) {
  TgxBarManager* manager = nullptr;
  HWND form = BarServices().CustomizationFormWindow(manager);
  if (form == nullptr) return false;
  HWND owner = ownerWindow(manager);
  UINT msg = static_cast<UINT>(Msg);
  HWND target = Data.hwnd;
  // The code is unsigned in the structure. Going through LONG restores the sign, so 0xFFFFFFFE
  // becomes -2 and equals HTERROR in 64-bit builds too.
  LRESULT hit = static_cast<LRESULT>(static_cast<INT_PTR>(static_cast<LONG>(Data.wHitTestCode)));
  if (owner != nullptr && isChildWindow(owner) && msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK)
    for (HWND w = target; w != nullptr;) {
      if (w == owner) {
        // WM_MOUSEMOVE .. WM_MBUTTONDBLCLK and WM_NCMOUSEMOVE .. are 352 apart.
        msg -= 352;
        target = owner;
        hit = HTERROR;
        break;
      }
      POINT p = Data.pt;
      ScreenToClient(w, &p);
      // Skips hidden windows but not disabled ones, which WindowFromPoint would pass over, so the
      // descent can reach an owner whose controls are disabled.
      HWND child = ChildWindowFromPointEx(w, p, CWP_SKIPINVISIBLE);
      if (child == nullptr || child == w) break;
      w = child;
    }
  DWORD pid = 0;
  // The comma makes the call fill pid before the comparison reads it.
  if (hit != HTERROR || target == nullptr || (GetWindowThreadProcessId(target, &pid), pid) != GetCurrentProcessId())
    return false;
  HWND active = GetActiveWindow();
  // Applies only while the customization form, the owner or a window inside the owner is active;
  // otherwise the message takes its normal course.
  if (active != form && (owner == nullptr || (active != owner && !IsChild(owner, active))))
    return false;
  TgxBarControl* toolbar = nullptr;
  TgxBars* bars = manager->GetBars();
  for (Integer i = 0; bars != nullptr && i < bars->GetCount() && toolbar == nullptr; ++i)
    if (BarServices().AcceptsDrops(bars->GetBar(i))) toolbar = bars->GetBar(i)->GetControl();
  if (toolbar == nullptr || !toolbar->HandleAllocated()) return false;
  HWND wnd = toolbar->GetHandle();
  // Does what the system does ahead of a mouse message: a hit test in screen coordinates, then
  // WM_SETCURSOR with its result, so the toolbar sets its own cursor.
  const LRESULT toolbarHit = SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(Data.pt.x, Data.pt.y));
  SendMessageA(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(toolbarHit, msg));
  // Back to the client range: WM_NCLBUTTONDOWN, 161, becomes 513, which is WM_LBUTTONDOWN.
  if (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK) msg += 352;
  if (msg != WM_MOUSEMOVE) SetForegroundWindow(form);
  // The hook's structure does not carry the key flags of a client mouse message, so they are
  // rebuilt from the current key states.
  WPARAM keys = 0;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  // The point need not lie on the toolbar, so its client coordinates can be negative; the casts
  // below send each as a signed 16-bit half.
  POINT p = Data.pt;
  ScreenToClient(wnd, &p);
  SendMessageA(wnd, msg, keys, MAKELPARAM(static_cast<short>(p.x), static_cast<short>(p.y)));
  return true;
}

// A press outside the open quick-customization window closes it, unless the
// window is active or being customized, or the press is a left or middle
// one on its toolbar's mark (the mark's own toggle closes it then).
void closeQuickCustomizationOnPress(WPARAM Msg, const MOUSEHOOKSTRUCT& Data) {
  TgxBarDesignController* controller = ExistingBarDesignController();
  TgxBarControl* quick = controller != nullptr ? controller->GetQuickControl() : nullptr;
  if (!isMouseDown(Msg) || quick == nullptr || windowInBar(quick, Data.hwnd) || windowInChain(Data.hwnd)) return;
  if (quick->GetActive() || quick == controller->GetCustomizingBarControl()) return;
  const bool right = Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONDBLCLK || Msg == WM_NCRBUTTONDOWN ||
                     Msg == WM_NCRBUTTONDBLCLK;
  auto* toolbar = dynamic_cast<TgxBarControl*>(quick->GetParentBar());
  if (!right && toolbar != nullptr && toolbar->HandleAllocated()) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(toolbar->GetHandle(), &p);
    if (toolbar->IsMarkAt(TPoint{p.x, p.y})) return;
  }
  quick->CloseParentMark();
}

}  // namespace

LRESULT CALLBACK BarMouseHookProc(int Code, WPARAM WParam, LPARAM LParam) {
  bool consumed = false;
  const auto* data = reinterpret_cast<const MOUSEHOOKSTRUCT*>(LParam);
  if (Code == HC_ACTION && isMouseDown(WParam)) stopNavigation();
  if (WParam == WM_MOUSEWHEEL && Code >= 0) {
    // While a bar is open the wheel is consumed, so the window below does not scroll under it. An
    // edit in the bar still gets the wheel, and so does the target window when the bar is held by
    // the keyboard.
    TCustomgxBarControl* active = TopActiveBarControl();
    consumed = active != nullptr && !isEditing(active) && !active->IsKeyboardHeld();
  } else if (Code >= 0 && data != nullptr && routeWhileCustomizing(WParam, *data)) {
    // The toolbar has had its own copy by now, so the original must not be delivered as well.
    consumed = true;
  } else if (Code >= 0 && data != nullptr && (GetCapture() != data->hwnd || WParam == WM_RBUTTONUP)) {
    // Closing bars can send or pump messages that call this hook again; the nested call must not
    // start a second round of closing.
    if (!gInOutsideClick) {
      gInOutsideClick = true;
      TScopeExit clear([] { gInOutsideClick = false; });
      consumed = outsideClick(WParam, *data);
    }
    if (!consumed) closeQuickCustomizationOnPress(WParam, *data);
    if (!consumed && WParam == WM_MOUSEMOVE && data->hwnd != nullptr) {
      // A window inside a bar (an edit of a window item) lets its bar track the mouse.
      for (HWND w = GetParent(data->hwnd); w != nullptr; w = GetParent(w)) {
        auto* bar = dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(w));
        if (bar == nullptr) continue;
        POINT p = data->pt;
        ScreenToClient(w, &p);
        bar->TrackMousePosition(TShiftState{}, p.x, p.y);
        break;
      }
    }
  }
  const LRESULT next = CallNextHookEx(gMouseHook, Code, WParam, LParam);
  return consumed ? 1 : next;
}

// ---------------------------------------------------------------- window routing

namespace {

// These messages also go to managers whose owners lie inside the target window. The rest of
// routedAtAll stops at the manager found for the target itself.
bool routedSet(UINT Msg) {
  switch (Msg) {
    case WM_ACTIVATE: case WM_SYSCOLORCHANGE: case WM_SETTINGCHANGE: case WM_ACTIVATEAPP:
    case WM_CHILDACTIVATE: case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_SYSCOMMAND:
    case WM_MDIACTIVATE:
      return true;
    default:
      return false;
  }
}

bool routedAtAll(UINT Msg) {
  return routedSet(Msg) || Msg == WM_CREATE || Msg == WM_CANCELMODE || Msg == WM_HELP || Msg == WM_DISPLAYCHANGE ||
         Msg == WM_DESTROY;
}

void routeMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (!routedAtAll(Msg)) return;
  if (Msg == WM_ACTIVATE) {
    auto other = reinterpret_cast<HWND>(LParam);
    // Activation passing between a window and its own parent or owner in this process, such as a
    // form and its dialog, is not reported to the managers.
    if (other != nullptr && sameProcess(other) && (GetParent(other) == Wnd || GetParent(Wnd) == other)) return;
  }
  HWND target = Wnd;
  if (Msg == WM_HELP) {
    // While a bar is open, help belongs to its manager: if the form that got the message does not
    // contain that manager's owner, the manager's own form becomes the target.
    if (TCustomgxBarControl* active = TopActiveBarControl(); active != nullptr && active->GetBarManager() != nullptr) {
      TgxBarManager* am = active->GetBarManager();
      auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(GetAncestor(Wnd, GA_ROOT)));
      HWND owner = ownerWindow(am);
      const bool inside = form != nullptr && form->HandleAllocated() && owner != nullptr &&
                          (owner == form->GetHandle() || IsChild(form->GetHandle(), owner));
      if (!inside && am->AnyForm() != nullptr && am->AnyForm()->HandleAllocated()) target = am->AnyForm()->GetHandle();
    }
  }
  TgxBarManager* manager = managerOfWindow(target);
  // A window without a manager, such as a dialog, lets the manager of its visible parent hear of
  // the activation. The target stays the original window.
  if (manager == nullptr && Msg == WM_ACTIVATE) {
    HWND parent = GetParent(Wnd);
    if (parent != nullptr && IsWindowVisible(parent)) manager = managerOfWindow(parent);
  }
  if (manager != nullptr) ManagerWndProc(manager, target, Msg, WParam, LParam);
  if (!routedSet(Msg)) return;
  // Collected before the first call, because ManagerWndProc may create or destroy managers and so
  // change the list being walked. Each one is checked again before its turn.
  std::vector<TgxBarManager*> children;
  for (Integer i = 0; i < GetBarManagerCount(); ++i) {
    TgxBarManager* m = GetBarManager(i);
    HWND owner = ownerWindow(m);
    if (owner != nullptr && owner != target && IsChild(target, owner) && m->MainForm() != nullptr)
      children.push_back(m);
  }
  for (TgxBarManager* m : children)
    if (isManagerAlive(m)) ManagerWndProc(m, target, Msg, WParam, LParam);
}

bool isMDIClient(HWND W) {
  // A longer class name is cut to 15 characters, which still cannot equal the nine of MDICLIENT,
  // so the short buffer gives no false match.
  char name[16] = {};
  return W != nullptr && GetClassNameA(W, name, sizeof(name)) > 0 && lstrcmpiA(name, "MDICLIENT") == 0;
}

// The customization form of a manager on an MDI child follows the MDI
// parent, unless a menu is open.
void mdiFormFollowed(const CWPSTRUCT& Cwp) {
  if (Cwp.message != WM_WINDOWPOSCHANGED || Application == nullptr) return;
  TCustomForm* main = Application->GetMainForm();
  if (main == nullptr || main->GetFormStyle() != fsMDIForm || !main->HandleAllocated() || main->GetHandle() != Cwp.hwnd)
    return;
  if (dynamic_cast<TgxBarSubMenuControl*>(TopActiveBarControl()) != nullptr) return;
  // The WINDOWPOS belongs to the message and is valid only while it is being handled, so the
  // reference must not be kept.
  BarServices().CustomizationFormFollows(managerOfWindow(Cwp.hwnd), *reinterpret_cast<const WINDOWPOS*>(Cwp.lParam));
}

}  // namespace

LRESULT CALLBACK BarCallWndProcHookProc(int Code, WPARAM WParam, LPARAM LParam) {
  const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(LParam);
  if (Code == HC_ACTION && cwp != nullptr) {
    // The lParam is the window that gets the activation and may be null; nothing is known about
    // the other side then, and the flag is left alone.
    if (cwp->message == WM_ACTIVATE && LOWORD(cwp->wParam) == WA_INACTIVE && cwp->lParam != 0 &&
        !sameProcess(reinterpret_cast<HWND>(cwp->lParam)))
      gDeactivatedByOtherProcess = true;
    if (cwp->message == WM_ACTIVATEAPP) {
      gDeactivatedByOtherProcess = false;
      gAppActive = cwp->wParam != 0;
      BarServices().CheckDesignSelection();
    }
    if (!gManagerLookup) {
      routeMessage(cwp->hwnd, cwp->message, cwp->wParam, cwp->lParam);
      mdiFormFollowed(*cwp);
    }
  }
  const LRESULT next = CallNextHookEx(gCallWndProcHook, Code, WParam, LParam);
  if (Code == HC_ACTION && cwp != nullptr &&
      (cwp->message == WM_DESTROY || cwp->message == WM_CHILDACTIVATE || cwp->message == WM_MDIACTIVATE)) {
    // This hook runs before the window procedure, so even on WM_DESTROY the child still exists and
    // its parent can be asked for.
    HWND client = GetParent(cwp->hwnd);
    if (isMDIClient(client)) {
      // The manager of the frame that holds the MDI client.
      TgxBarManager* m = managerOfWindow(GetParent(client));
      if (m != nullptr && !m->IsDestroying()) MDIChildChanged(m);
    }
  }
  return next;
}

// ---------------------------------------------------------------- hints

bool GetBarHintInfo(TObject* HintObject, String& Text, String& ShortCut, bool& Keep, bool& Enabled) {
  // The results are reset first, so they hold defined values when false is returned.
  Text.clear();
  ShortCut.clear();
  Keep = false;
  Enabled = true;
  if (auto* control = dynamic_cast<TgxBarItemControl*>(HintObject)) {
    TCustomgxBarControl* bar = control->GetParent();
    TgxBarItem* item = control->GetItemLink() != nullptr ? control->GetItemLink()->GetItem() : nullptr;
    // An item gives a hint only while the mouse is over it and its bar is not active, so items in
    // an open menu or reached by the keyboard show none.
    if (bar == nullptr || item == nullptr || bar->GetActive() || bar->ItemControlAtCursor() != control) return false;
    Text = GetShortHint(item->GetHint());
    // The text comes ready with a space and brackets, as in " (Ctrl+S)". Zero means no short cut
    // and leaves it empty.
    if (item->GetShortCut() != 0) ShortCut = " (" + ShortCutToText(item->GetShortCut()) + ")";
    Enabled = control->IsEnabled();
    return !Text.empty();
  }
  if (auto* provider = dynamic_cast<IgxBarHintProvider*>(HintObject)) {
    Text = provider->GetHintText();
    return !Text.empty() && provider->CanShowHint();
  }
  return false;
}

void BarManagerShowHint(TgxBarManager* Manager, bool Show, const String& Text, TObject* HintObject) {
  if (Manager == nullptr || Manager->IsCustomizingOrDesigning() || !Manager->GetShowHint()) return;
  // Ending the old hint first hides its window and starts the grace period; the second call then
  // finds gGrace set and shows the new text without the pause.
  if (Show && hintWindowVisible()) updateHintState(Manager, false, String(), nullptr);
  updateHintState(Manager, Show, Text, HintObject);
}

void BarManagerHideHint(TgxBarManager* Manager) { BarManagerShowHint(Manager, false, String(), nullptr); }

void BarManagerShowHintNow(TgxBarManager* Manager) {
  if (gHintWindow == nullptr) return;
  bool shown = false;
  bool keep = false;
  // Text passed with the request wins and is shown without a short cut. Otherwise the hint object
  // is asked now, so the answer fits the moment of showing and not that of the request.
  if (!gHintText.empty()) {
    shown = gHintWindow->ShowHintText(Manager, gHintText, String());
  } else {
    String text, shortCut;
    bool enabled = true;
    TObject* object = gHintObject != nullptr ? gHintObject : Manager->GetHintObject();
    if (GetBarHintInfo(object, text, shortCut, keep, enabled) && (enabled || Manager->ShowHintForDisabledItems)) {
      if (!Manager->GetShowShortCutInHint()) shortCut.clear();
      shown = gHintWindow->ShowHintText(Manager, text, shortCut);
    }
  }
  if (shown) {
    gHintShownByTimer = true;
    stopHintTimer();
    gHintManager = Manager;
    // From here the shared timer counts the time until hiding, and hideTimerProc ends the hint.
    gHintTimer = SetTimer(nullptr, 0, static_cast<UINT>(gHintWindow->GetHidePause()), hideTimerProc);
  } else if (!keep) {
    // With nothing to show the request itself is withdrawn, which also hides a window still
    // showing the previous hint.
    BarManagerHideHint(Manager);
  }
}
