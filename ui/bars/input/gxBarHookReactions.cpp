// The manager's reactions to the messages the hooks route to it, and the
// MDI child changes.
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

// ---------------------------------------------------------------- manager reactions

namespace {

// Returns the bar's control only if the bar is undocked and its window already exists, so callers
// can use the handle for window calls without creating one.
TgxBarControl* floatingControl(TgxBar* Bar) {
  TgxBarControl* c = Bar->GetControl();
  return c != nullptr && Bar->GetDockingStyle() == dsNone && c->HandleAllocated() ? c : nullptr;
}

// Climbs from the owner window through its parents, and one hidden or minimized window on the way
// makes the answer false. The climb stops at the first window that is not a child, since GetParent
// of a popup would lead on to its owner. Without an owner window the answer is false.
bool ownerShowing(TgxBarManager* m) {
  for (HWND w = ownerWindow(m); w != nullptr; w = GetParent(w)) {
    if (!IsWindowVisible(w) || IsIconic(w)) return false;
    if (!isChildWindow(w)) break;
  }
  return ownerWindow(m) != nullptr;
}

// Reaction to WM_ACTIVATE. It first sorts out activations that do not really leave the form, then
// passes the resulting visibility to UpdateFloatingBarsVisibility. The manager of an MDI child
// reacts only while that child is the active one. The bmsActivating bit is held until every exit
// path.
void activationHandler(TgxBarManager* m, Word State, bool Minimized, HWND Other, HWND Wnd) {
  TCustomForm* mainOrChild = m->MainOrMDIChildForm();
  if (mainOrChild != nullptr && mainOrChild->GetFormStyle() == fsMDIChild) {
    TCustomForm* main = m->MainForm();
    TCustomForm* activeChild = main != nullptr ? main->GetActiveMDIChild() : nullptr;
    if (activeChild != mainOrChild) return;
  }
  m->SetInternalStateBit(bmsActivating, true);
  TScopeExit clear([m] { m->SetInternalStateBit(bmsActivating, false); });
  TCustomForm* main = m->MainForm();
  HWND mainWnd = main != nullptr && main->HandleAllocated() ? main->GetHandle() : nullptr;
  // Activation that moves to a bar belonging to the same main form is not a departure, so the
  // floating bars stay as they are.
  if (State == WA_INACTIVE && Other != nullptr) {
    auto* bar = dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(Other));
    if (bar != nullptr && bar->GetBarManager() != nullptr && bar->GetBarManager()->MainForm() == main) return;
  }
  if (TCustomgxBarControl* active = TopActiveBarControl()) {
    TgxBarItemControl* selected = active->GetSelectedControl();
    // The window taking the activation is the drop-down of the selected item, so hiding bars or
    // ending the focus here would close what the user has just opened.
    if (selected != nullptr && selected->IsDroppedDown() && Other != nullptr) {
      TCustomgxBarControl* child = active->GetChildBar();
      if (child != nullptr && child->HandleAllocated() && child->GetHandle() == Other) return;
    }
  }
  // A main window disabled while it counts as active, as under a modal dialog, keeps its bars
  // shown outside design mode. Otherwise they are shown on activation, or when the other window is
  // the main window itself. Losing activation to a foreign window with the main window enabled
  // gives false.
  const bool show = (m->GetMainFormActive() && mainWnd != nullptr && !IsWindowEnabled(mainWnd) && !m->IsDesigning()) ||
                    State != WA_INACTIVE || (Other != nullptr && Other == mainWnd);
  UpdateFloatingBarsVisibility(m, show, false, Other);
  (void)Minimized;
  (void)Wnd;
  if (State == WA_INACTIVE && Other != mainWnd) {
    TCustomgxBarControl* tracking = m->GetInputState().MouseTrackingBarControl;
    // The tracked control may be gone by now, since the visibility update can close bars, so it is
    // checked before the call.
    if (tracking != nullptr && IsBarControlAlive(tracking)) tracking->MouseLeft();
  }
}

// Reaction to WM_ACTIVATEAPP. It does nothing while cancelMode is running, because the
// bmsCancelMode bit is then set.
void appActivationHandler(TgxBarManager* m, bool Active) {
  if (m->HasInternalState(bmsCancelMode)) return;
  if (!Active) {
    TCustomForm* main = m->MainForm();
    // This test must come before the update below, which clears the active state it reads. The bit
    // records that the main window was disabled at the time, and only then does the return of the
    // application show the bars from here.
    if (m->GetMainFormActive() && main != nullptr && main->HandleAllocated() && !IsWindowEnabled(main->GetHandle()))
      m->SetInternalStateBit(bmsFloatingBarsHiddenByDeactivation, true);
    UpdateFloatingBarsVisibility(m, false, false, nullptr);
    if (TCustomgxBarControl* active = TopActiveBarControl(); active != nullptr && active->GetBarManager() == m) {
      TgxBarItemControl* selected = active->GetSelectedControl();
      // The parent bar is fetched before HandleKillFocus, which can end the selection or destroy
      // the bar; the check for a living control follows for the same reason. The leave message
      // then lets that bar drop its mouse state.
      TCustomgxBarControl* selectedBar = selected != nullptr ? selected->GetParent() : nullptr;
      active->HandleKillFocus();
      if (selectedBar != nullptr && IsBarControlAlive(selectedBar) && selectedBar->HandleAllocated())
        SendMessageA(selectedBar->GetHandle(), WM_MOUSELEAVE, 0, 0);
    }
  } else if (m->HasInternalState(bmsFloatingBarsHiddenByDeactivation)) {
    UpdateFloatingBarsVisibility(m, true, false, nullptr);
    m->SetInternalStateBit(bmsFloatingBarsHiddenByDeactivation, false);
  }
}

void cancelMode(TgxBarManager* m) {
  // Entering a bar cancels modes too: only the wait for key tips ends.
  BarServices().EndKeyTipWait();
  m->SetInternalStateBit(bmsCancelMode, true);
  TScopeExit clear([m] { m->SetInternalStateBit(bmsCancelMode, false); });
  TCustomgxBarControl* active = TopActiveBarControl();
  // Only a menu of this manager is closed; an active bar that does not behave as a menu, or one of
  // another manager, keeps its focus.
  if (active != nullptr && active->GetBarManager() == m && active->BehavesAsMenu()) active->HandleKillFocus();
}

void restoreOnCreate(TgxBarManager* m) {
  if (!m->IsBarRestoring()) return;
  m->SetInternalStateBit(bmsCreatingDockHandles, true);
  TScopeExit clear([m] { m->SetInternalStateBit(bmsCreatingDockHandles, false); });
  for (Integer i = 0; i < m->GetDockControlCount(); ++i) {
    TWinControl* dock = m->GetDockControl(i);
    // Dock handles are made before the bars are shown, because ShowRestoringBars without a dock
    // control skips a bar whose dock has no handle yet.
    if (dock != nullptr && dock->GetParent() != nullptr) dock->HandleNeeded();
  }
  ShowRestoringBars(m, nullptr);
  // While the bmsRestoringBars bit is set the restoring phase is left open; otherwise it ends
  // here.
  if (!m->HasInternalState(bmsRestoringBars)) m->EndBarRestoring();
}

// Finds a help context in three steps: the item under the mouse or the selected item, then the
// sub-menu openers up the parent chain, then the bar itself. Zero means no context at each step,
// and if all give zero the active bar still loses its focus but no help is called.
void contextHelp(TgxBarManager* m, const HELPINFO& Info) {
  TCustomgxBarControl* active = TopActiveBarControl();
  TgxBarItemControl* item = nullptr;
  TCustomgxBarControl* bar = nullptr;
  Integer context = 0;
  if (active == nullptr) {
    bar = dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(static_cast<HWND>(Info.hItemHandle)));
    TgxBarItemLinks* links = bar != nullptr && bar->HandleAllocated() ? bar->GetItemLinks() : nullptr;
    for (Integer i = 0; links != nullptr && item == nullptr && i < links->GetCount(); ++i) {
      TgxBarItemControl* control = links->GetLink(i)->GetControl();
      if (control == nullptr) continue;
      const TRect r = bar->ControlScreenRect(control);
      const POINT& p = Info.MousePos;
      // The right and bottom edges are excluded, so two adjoining items never both claim a point
      // on their common edge.
      if (p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom) item = control;
    }
  } else {
    bar = active;
    item = active->GetSelectedControl();
    if (item == nullptr || item->GetItemLink()->GetItem() == nullptr ||
        item->GetItemLink()->GetItem()->GetHelpContext() == 0) {
      // A selected item without a context borrows one from the nearest opener that has it. For a
      // menu opened from an item with context 12, a plain entry in it therefore answers with 12.
      for (TCustomgxBarControl* b = active; b != nullptr; b = b->GetParentBar()) {
        auto* menu = dynamic_cast<TgxBarSubMenuControl*>(b);
        TgxBarItemControl* opener = menu != nullptr ? menu->GetSubItemControl() : nullptr;
        if (opener != nullptr && opener->GetItemLink()->GetItem() != nullptr &&
            opener->GetItemLink()->GetItem()->GetHelpContext() != 0) {
          item = opener;
          break;
        }
      }
    }
  }
  bool itemContext = false;
  if (item != nullptr && item->GetItemLink()->GetItem() != nullptr) {
    context = item->GetItemLink()->GetItem()->GetHelpContext();
    itemContext = context != 0;
  }
  if (context == 0 && bar != nullptr) context = bar->GetHelpContext();
  TRect itemRect{};
  // The rectangle is taken before HandleKillFocus, which may close the menu that holds the item.
  if (itemContext && item->GetParent() != nullptr) itemRect = item->GetParent()->ControlScreenRect(item);
  if (active != nullptr) active->HandleKillFocus();
  if (context == 0 || Application == nullptr) return;
  TCustomForm* form = m->AnyForm();
  if (form != nullptr && form->GetBorderIcons().Contains(biHelp)) {
    if (itemContext) {
      // The popup is placed at the middle of the item's lower edge: an item from 100 to 160 with
      // its bottom at 40 gives (130, 40). The position must be sent before the popup command that
      // uses it.
      const LPARAM point = MAKELPARAM((itemRect.Left + itemRect.Right) / 2, itemRect.Bottom);
      Application->HelpCommand(HELP_SETPOPUP_POS, point);
      Application->HelpCommand(HELP_CONTEXTPOPUP, context);
    } else {
      Application->HelpContext(context);
    }
  } else {
    Application->HelpContext(context);
  }
}

}  // namespace

// Dispatches the owner window's messages for one manager. With the owner missing or being
// destroyed, only WM_DESTROY still counts, as the last chance to save the layout outside design
// mode. Nothing further runs before the manager has its bars.
void ManagerWndProc(TgxBarManager* Manager, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* owner = ownerControl(Manager);
  if (owner == nullptr || owner->IsDestroying()) {
    if (Msg == WM_DESTROY && !Manager->IsDesigning()) Manager->SaveLayoutOfDestroyedOwner();
    return;
  }
  if (Manager->GetBars() == nullptr) return;
  switch (Msg) {
    case WM_ACTIVATE:
      activationHandler(Manager, LOWORD(WParam), HIWORD(WParam) != 0, reinterpret_cast<HWND>(LParam), Wnd);
      break;
    case WM_SYSCOLORCHANGE:
      Manager->SysColorChanged();
      break;
    case WM_SETTINGCHANGE:
      if (WParam == SPI_SETNONCLIENTMETRICS) Manager->ReadSystemFont();
      if (WParam == SPI_SETWORKAREA) MoveFloatingBarsIntoWorkArea(Manager);
      break;
    case WM_ACTIVATEAPP:
      appActivationHandler(Manager, WParam != 0);
      break;
    case WM_CHILDACTIVATE:
      UpdateFloatingBarsVisibility(Manager, true, false, nullptr);
      break;
    case WM_WINDOWPOSCHANGING:
      // Hiding is forced, so the floating bars go even if the manager does not hide them when
      // inactive, and they go before the owner itself disappears.
      if (reinterpret_cast<const WINDOWPOS*>(LParam)->flags & SWP_HIDEWINDOW)
        UpdateFloatingBarsVisibility(Manager, false, true, nullptr);
      break;
    case WM_WINDOWPOSCHANGED: {
      if (Manager->IsCustomizing())
        BarServices().CustomizationFormFollows(Manager, *reinterpret_cast<const WINDOWPOS*>(LParam));
      const bool mdiChild = Manager->MainOrMDIChildForm() != nullptr &&
                            Manager->MainOrMDIChildForm()->GetFormStyle() == fsMDIChild;
      // An MDI child does not show its bars here; WM_CHILDACTIVATE and WM_MDIACTIVATE do that when
      // it becomes active.
      if (!mdiChild && (reinterpret_cast<const WINDOWPOS*>(LParam)->flags & SWP_SHOWWINDOW))
        UpdateFloatingBarsVisibility(Manager, true, true, nullptr);
      break;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked: 0xF063
      // becomes 0xF060, which is SC_CLOSE.
      if ((WParam & 0xFFF0) == SC_CLOSE && Manager->IsDesigning())
        if (TCustomgxBarControl* active = TopActiveBarControl(); active != nullptr && active->GetBarManager() == Manager)
          active->HandleKillFocus();
      break;
    case WM_MDIACTIVATE:
      // Both the child losing activation and the one gaining it receive this message; LParam names
      // the gaining one, so only that window shows its bars.
      if (reinterpret_cast<HWND>(LParam) == Wnd) UpdateFloatingBarsVisibility(Manager, true, false, nullptr);
      break;
    case WM_CREATE:
      restoreOnCreate(Manager);
      break;
    case WM_CANCELMODE:
      cancelMode(Manager);
      break;
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(LParam);
      if (!Manager->IsDesigning() && info != nullptr && info->iContextType == HELPINFO_WINDOW)
        contextHelp(Manager, *info);
      break;
    }
    case WM_DISPLAYCHANGE:
      MoveFloatingBarsIntoWorkArea(Manager);
      break;
    default:
      break;
  }
}

// Records whether the main form counts as active and shows or hides the floating bars to match. An
// unchanged state returns at once unless Force is set. Force also overrides a manager that keeps
// its bars visible when inactive. OtherWindow, if given, is the window taking the activation and
// can cancel the hiding.
void UpdateFloatingBarsVisibility(TgxBarManager* Manager, bool Show, bool Force, HWND OtherWindow) {
  if (Show == Manager->GetMainFormActive() && !Force) return;
  Manager->SetMainFormActive(Show);
  // Showing and hiding windows can send activation messages that lead back here. The nested call
  // still stores the new state above but leaves the windows to the outer call.
  if (Manager->HasInternalState(bmsUpdatingFloatingBars)) return;
  Manager->SetInternalStateBit(bmsUpdatingFloatingBars, true);
  TScopeExit clear([Manager] { Manager->SetInternalStateBit(bmsUpdatingFloatingBars, false); });
  TgxBars* bars = Manager->GetBars();
  const bool hideWanted = Manager->GetHideFloatingBarsWhenInactive() || Force;
  if (!hideWanted) {
    // Bars that stay visible only need their frames recalculated, which SWP_FRAMECHANGED does
    // without moving, resizing or activating them.
    for (Integer i = 0; i < bars->GetCount(); ++i)
      if (TgxBarControl* c = floatingControl(bars->GetBar(i)))
        SetWindowPos(c->GetHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TCustomForm* main = Manager->MainForm();
  HWND mainWnd = main != nullptr && main->HandleAllocated() ? main->GetHandle() : nullptr;
  if (Show) {
    const bool mdiChild = Manager->MainOrMDIChildForm() != nullptr &&
                          Manager->MainOrMDIChildForm()->GetFormStyle() == fsMDIChild;
    if (!ownerShowing(Manager) && !mdiChild) return;
    for (Integer i = 0; i < bars->GetCount(); ++i) {
      TgxBar* bar = bars->GetBar(i);
      if (TgxBarControl* c = floatingControl(bar); c != nullptr && bar->GetVisible())
        ShowWindow(c->GetHandle(), SW_SHOWNOACTIVATE);
    }
    return;
  }
  // A window whose parent or owner is the main window still belongs to it, so the bars stay
  // visible.
  if (OtherWindow != nullptr && mainWnd != nullptr && GetParent(OtherWindow) == mainWnd) return;
  if (TCustomgxBarControl* active = TopActiveBarControl(); active != nullptr && OtherWindow != nullptr)
    if (windowInBar(active, OtherWindow)) active->HandleKillFocus();
  stopNavigation();
  // Open menus and navigation are already ended at this point; bars that remain visible need only
  // the quick customization closed.
  if (!hideWanted) {
    BarServices().CloseQuickCustomization();
    return;
  }
  // Another window of this process hides the bars only if it is a form. The application's own
  // window is exempt from that test and goes on to the hiding.
  if (OtherWindow != nullptr && sameProcess(OtherWindow) &&
      (Application == nullptr || OtherWindow != Application->GetHandle())) {
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(OtherWindow));
    if (form == nullptr) return;
  }
  for (Integer i = 0; i < bars->GetCount(); ++i)
    if (TgxBarControl* c = floatingControl(bars->GetBar(i)); c != nullptr && IsWindowVisible(c->GetHandle()))
      ShowWindow(c->GetHandle(), SW_HIDE);
  // The main window may still draw its caption as active while a bar was in front, so it is told
  // to draw it inactive. A forced hide skips this.
  if (!Force && mainWnd != nullptr) SendMessageA(mainWnd, WM_NCACTIVATE, FALSE, 0);
}

// Moves every undocked bar into the work area of the monitor nearest to the centre of the owner
// window, not the monitor the bar is on. Sizes are kept. Without an owner window nothing moves.
void MoveFloatingBarsIntoWorkArea(TgxBarManager* Manager) {
  HWND owner = ownerWindow(Manager);
  if (owner == nullptr) return;
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  const POINT centre{(ownerRect.left + ownerRect.right) / 2, (ownerRect.top + ownerRect.bottom) / 2};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoA(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info);
  const RECT work = info.rcWork;
  TgxBars* bars = Manager->GetBars();
  for (Integer i = 0; i < bars->GetCount(); ++i) {
    TgxBar* bar = bars->GetBar(i);
    if (bar->GetDockingStyle() != dsNone) continue;
    TgxBarControl* c = bar->GetControl();
    RECT r{};
    if (c != nullptr && c->HandleAllocated()) {
      GetWindowRect(c->GetHandle(), &r);
    } else {
      // A bar without a window is measured from its stored position and client size plus the frame
      // it would have when floating.
      r.left = bar->GetFloatLeft();
      r.top = bar->GetFloatTop();
      r.right = r.left + bar->GetFloatClientWidth() + bar->GetNonClientWidth(dsNone);
      r.bottom = r.top + bar->GetFloatClientHeight() + bar->GetNonClientHeight(dsNone);
    }
    const LONG w = r.right - r.left, h = r.bottom - r.top;
    // The bottom and right edges are corrected first and the top and left last, so an oversized
    // bar keeps its top left corner visible. With a work area from 0 to 1040, a bar of height 100
    // at 1000 moves to 940; one of height 1200 ends at 0.
    if (r.bottom > work.bottom) r.top = work.bottom - h;
    if (r.top < work.top) r.top = work.top;
    if (r.right > work.right) r.left = work.right - w;
    if (r.left < work.left) r.left = work.left;
    if (c != nullptr && c->HandleAllocated()) {
      SetWindowPos(c->GetHandle(), nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      // Writing the stored position would otherwise count as a design change, so that notice is
      // locked until both values are set.
      Manager->LockDesignerModified(true);
      TScopeExit unlock([Manager] { Manager->LockDesignerModified(false, false); });
      bar->SetFloatLeft(r.left);
      bar->SetFloatTop(r.top);
    }
  }
}

// Shows bars that wait to be restored. With a dock control given, only bars docked there are
// shown; without one, those that have no dock or whose dock already has a handle.
void ShowRestoringBars(TgxBarManager* Manager, TgxDockControl* DockControl) {
  std::vector<TgxBar*> waiting;
  // The waiting bars are collected before any is shown, so changes to the restoring list made by
  // SetVisible cannot disturb the loop. They are shown from the highest restoring index to the
  // lowest: 0, 2, 1 becomes 2, 1, 0.
  for (Integer i = 0; i < Manager->GetBars()->GetCount(); ++i)
    if (Manager->IndexOfRestoringBar(Manager->GetBars()->GetBar(i)) >= 0) waiting.push_back(Manager->GetBars()->GetBar(i));
  std::sort(waiting.begin(), waiting.end(),
            [Manager](TgxBar* a, TgxBar* b) { return Manager->IndexOfRestoringBar(a) > Manager->IndexOfRestoringBar(b); });
  for (TgxBar* bar : waiting) {
    TgxDockControl* dock = bar->GetDockControl();
    if (DockControl != nullptr) {
      if (dock == DockControl && bar->GetDockingStyle() != dsNone) bar->SetVisible(true);
    } else if (dock == nullptr || dock->HandleAllocated()) {
      bar->SetVisible(true);
    }
  }
}

// ---------------------------------------------------------------- MDI

HWND ActiveMDIChild(TgxBarManager* Manager) {
  TCustomForm* form = Manager->MainForm();
  // Without an MDI client window there is no active child to ask for.
  if (form == nullptr || form->GetClientHandle() == nullptr) return nullptr;
  return reinterpret_cast<HWND>(SendMessageA(form->GetClientHandle(), WM_MDIGETACTIVE, 0, 0));
}

void SendMDIChildSysCommand(TgxBarManager* Manager, Integer Kind) {
  // Kind indexes this table: 0 minimizes, 1 restores and 2 closes the active child. Without an
  // active child nothing is sent.
  static const WPARAM commands[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
  ZDB_ASSERT(Kind >= 0 && Kind <= 2);
  if (HWND child = ActiveMDIChild(Manager)) SendMessageA(child, WM_SYSCOMMAND, commands[Kind], 0);
}

namespace {

void removeSystemMenuItem(TgxBarManager* m) {
  TManagerHookData& data = HookData()[m];
  TSystemMenuSubItem* item = data.SystemMenuItem;
  // The stored pointer is cleared before the item is freed, so code that runs during the freeing
  // does not find it.
  data.SystemMenuItem = nullptr;
  if (item != nullptr) FreeObject(item);
}

void addSystemMenuItem(TgxBarManager* m, HWND Child) {
  // The former item always goes first, even when the checks below then refuse a new one, so a
  // manager holds at most one system menu item.
  removeSystemMenuItem(m);
  TgxBar* main = m->GetMainMenuBar();
  if (main == nullptr || Child == nullptr || (GetWindowLongPtrA(Child, GWL_STYLE) & WS_SYSMENU) == 0) return;
  auto* item = new TSystemMenuSubItem(m->GetOwner());
  item->SetChild(Child);
  TgxBarItemLinks* links = main->GetItemLinks();
  const bool wasInternal = links->Internal;
  links->Internal = true;
  TScopeExit internal([links, wasInternal] { links->Internal = wasInternal; });
  links->AddItem(item);
  // AddItem appends the link and Move brings it to the front: with five links present, the new one
  // goes from index 5 to 0. Internal is set around both steps and then returned to its former
  // value.
  links->Move(links->GetCount() - 1, 0);
  HookData()[m].SystemMenuItem = item;
}

TgxBarManager* managerOfChild(HWND Child) { return Child != nullptr ? managerOfWindow(Child) : nullptr; }

// Decision 1 merges the child's main menu into this manager's, 2 takes it out again. Both managers
// need a main menu bar, otherwise nothing happens. An OnMenuMerge handler replaces the built-in
// merge, and the child's bar is then merely hidden.
void mergeChildMenu(TgxBarManager* m, TgxBarManager* child, Integer Decision) {
  TgxBar* parentMain = m->GetMainMenuBar();
  TgxBar* childMain = child->GetMainMenuBar();
  if (parentMain == nullptr || childMain == nullptr) return;
  TManagerHookData& data = HookData()[m];
  if (Decision == 1) {
    if (m->OnMenuMerge) {
      m->OnMenuMerge(m, child, true);
      // Visibility is recorded only the first time a bar is merged. A second merge would find the
      // bar already hidden and would lose the value to restore.
      auto known = std::find_if(data.EventMergedBars.begin(), data.EventMergedBars.end(),
                                [childMain](const auto& e) { return e.first == childMain; });
      if (known == data.EventMergedBars.end()) data.EventMergedBars.emplace_back(childMain, childMain->GetVisible());
      childMain->SetVisible(false);
    } else if (childMain->GetMergedWith() != parentMain) {
      parentMain->Merge(childMain);
    }
  } else if (Decision == 2) {
    // The list is moved to a local before the handler runs, so a merge started by the handler
    // builds a fresh list and leaves this loop alone.
    std::vector<std::pair<TgxBar*, bool>> restore = std::move(data.EventMergedBars);
    data.EventMergedBars.clear();
    parentMain->UnMerge(nullptr);
    if (m->OnMenuMerge) m->OnMenuMerge(m, child, false);
    for (auto& [bar, visible] : restore) bar->SetVisible(visible);
  }
}

// Kind 0 reports a newly active child, 1 the one that was left, and 2 a change between maximized
// and restored. The system menu item is updated first, then the menus are merged or unmerged, and
// the state handlers come last.
void reportMDIChange(TgxBarManager* m, Integer Kind, HWND Child) {
  if (m->GetMainMenuBar() != nullptr) {
    if ((Kind == 0 || Kind == 2) && m->GetIsMDIMaximized())
      addSystemMenuItem(m, Child);
    else if (Kind == 1 || (Kind == 2 && !m->GetIsMDIMaximized()))
      removeSystemMenuItem(m);
  }
  // With AlwaysMerge, activation merges and a size change decides nothing. Otherwise the maximized
  // state decides: Kind 2 gives 1 after maximizing and 2 after restoring. Leaving a child unmerges
  // in both cases.
  Integer decision = 0;
  if (Kind == 1)
    decision = 2;
  else if (m->AlwaysMerge)
    decision = Kind == 0 ? 1 : 0;
  else
    decision = m->GetIsMDIMaximized() ? 1 : 2;
  TgxBarManager* child = managerOfChild(Child);
  if (child != nullptr && child != m && decision != 0) {
    mergeChildMenu(m, child, decision);
    if (m->OnMerge) m->OnMerge(m, child, decision == 1);
  }
  // The loop runs over a copy, so a handler may add or remove handlers while it is being called.
  for (auto& handler : std::vector(m->MDIStateHandlers)) handler(m, Kind, Child);
}

}  // namespace

// Compares the present active child and its maximized state with those stored last time and
// reports the difference. The new maximized state is stored before any report, because
// reportMDIChange reads it from the manager.
void MDIChildChanged(TgxBarManager* Manager) {
  TManagerHookData& data = HookData()[Manager];
  const bool oldMaximized = Manager->GetIsMDIMaximized();
  HWND active = ActiveMDIChild(Manager);
  if (active != nullptr && !IsWindow(active)) active = nullptr;
  Manager->SetIsMDIMaximized(active != nullptr && IsZoomed(active));
  HWND previous = data.PreviousMDIChild;
  // A destroyed previous child is not reported as left, since its handle no longer names a window.
  if (previous != nullptr && !IsWindow(previous)) previous = nullptr;
  Manager->LockUpdate(false);
  {
    TScopeExit unlock([Manager] { Manager->EndUpdateEx(false, true); });
    // The child left is reported before the new one, so its menu is unmerged before the next is
    // merged. Going from child A to child B gives Kind 1 for A, then Kind 0 for B; maximizing the
    // same child gives Kind 2 alone.
    if (active != data.PreviousMDIChild) {
      if (previous != nullptr) reportMDIChange(Manager, 1, previous);
      if (active != nullptr) reportMDIChange(Manager, 0, active);
    } else if (oldMaximized != Manager->GetIsMDIMaximized() && active != nullptr) {
      reportMDIChange(Manager, 2, active);
    }
  }
  if (Manager->GetIsMDIMaximized())
    if (TgxBar* main = Manager->GetMainMenuBar(); main != nullptr && main->GetControl() != nullptr &&
                                                  main->GetControl()->HandleAllocated())
      PostMessageA(main->GetControl()->GetHandle(), WM_GXBAR_REBUILD, 0, 0);
  // Handlers called above may have ended the manager, so the new child is stored only if it is
  // still alive, through a fresh lookup instead of the earlier reference.
  if (isManagerAlive(Manager)) HookData()[Manager].PreviousMDIChild = active;
}
