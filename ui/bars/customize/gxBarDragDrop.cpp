/*
 * Drags a bar item or link with the mouse while bars are customized, and inserts, moves, copies or
 * deletes links at the drop. Run holds the mouse capture and pumps messages itself: mouse moves
 * look up the bar and link under the cursor and turn them into a state, and the state picks the
 * cursor, the insertion line and what Finish does on button release. EndDrag then resets the
 * fields, whichever way the loop ended. There is one TgxBarDragInfo per manager, and bars are held
 * through object links and rechecked after calls that may destroy them.
 */
#include "gxBarDragDrop.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "gxBarControl.h"
#include "gxBarDesignController.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "Application.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"
#include "uiWindowUtils.h"

namespace {

// The map is keyed by raw manager pointers, so the notificator must erase an entry when its
// manager is freed; a later manager at the same address would otherwise inherit it.
struct TDragInfos {
  std::map<TgxBarManager*, std::unique_ptr<TgxBarDragInfo>> Infos;
  std::unique_ptr<TuiFreeNotificator> Notificator;
};

// Lives to the end of the process: bar windows still ask while statics go.
TDragInfos& dragInfos() {
  static TDragInfos* infos = new TDragInfos;
  if (!infos->Notificator) {
    infos->Notificator = std::make_unique<TuiFreeNotificator>(nullptr);
    infos->Notificator->OnFreeNotification = [](TComponent* Component) {
      dragInfos().Infos.erase(static_cast<TgxBarManager*>(Component));
    };
  }
  return *infos;
}

// The customization form's own answer, refined while the seams are in.

TCustomgxBarControl* liveBar(TuiObjectLink* Link) {
  return Link != nullptr ? static_cast<TCustomgxBarControl*>(Link->Ref) : nullptr;
}

// Passing null just drops the link. Setting the bar that is already linked returns early and keeps
// the existing link object.
void setLink(TuiObjectLink*& Link, TCustomgxBarControl* Value) {
  if (liveBar(Link) == Value) return;
  if (Link != nullptr) RemoveObjectLink(Link);
  Link = Value != nullptr ? AddObjectLink(Value) : nullptr;
}

// GDI leaves out the end pixel of a line, so a segment from T to T + 6 covers six pixels, T to T +
// 5. The coordinates in DrawDragInsertionLine rely on this.
void polyline(HDC DC, Integer X1, Integer Y1, Integer X2, Integer Y2) {
  const POINT p[2] = {{X1, Y1}, {X2, Y2}};
  Polyline(DC, p, 2);
}

}  // namespace

// Creates the info on first use and signs up for the manager's free notification at the same
// moment. The result belongs to the map and is valid until the manager is freed.
TgxBarDragInfo* DragInfoOf(TgxBarManager* AManager) {
  TDragInfos& infos = dragInfos();
  auto it = infos.Infos.find(AManager);
  if (it != infos.Infos.end()) return it->second.get();
  infos.Notificator->AddSender(AManager);
  return (infos.Infos[AManager] = std::make_unique<TgxBarDragInfo>(AManager)).get();
}

// Takes the window away from a bar that holds the dragged link, so that the window outlives the
// bar control until the drag ends. True means the drag info now owns the handle. The plain find
// avoids creating an info for a manager that has had no drag.
bool KeepWindowForDrag(TCustomgxBarControl* AControl) {
  TgxBarManager* manager = AControl->GetBarManager();
  TDragInfos& infos = dragInfos();
  auto it = infos.Infos.find(manager);
  if (it == infos.Infos.end()) return false;
  TgxBarItemLink* dragged = it->second->GetDraggedLink();
  if (dragged == nullptr || dragged->GetLinks() != AControl->GetItemLinks()) return false;
  HWND wnd = AControl->ReleaseWindowHandle();
  if (wnd == nullptr) return false;
  ShowWindow(wnd, SW_HIDE);
  // The window no longer belongs to the control, so its messages must not reach the control's
  // window procedure any more.
  SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
  it->second->KeepWindow(wnd);
  return true;
}

TgxBarItem* DraggedCustomizationItem() {
  for (auto& [manager, info] : dragInfos().Infos)
    if (info->GetDraggedItem() != nullptr) return info->GetDraggedItem();
  return nullptr;
}

// Toolbars need design time or their own AllowCustomizing. Sub-menus decide through
// CanCustomizeLinks, and other bar windows refuse.
bool AcceptsCustomizationDrop(TCustomgxBarControl* AControl) {
  if (AControl == nullptr) return false;
  TgxBarManager* manager = AControl->GetBarManager();
  const bool designing = manager != nullptr && manager->IsDesigning();
  if (auto* toolbar = dynamic_cast<TgxBarControl*>(AControl)) {
    if (toolbar->IsInQuickControl()) return false;
    return designing || (toolbar->GetBar() != nullptr && toolbar->GetBar()->AllowCustomizing);
  }
  // Sub-menus of sub-items that allow it and of popup menus; the library's
  // own popups and the quick-customization menus never.
  auto* menu = dynamic_cast<TgxBarSubMenuControl*>(AControl);
  return menu != nullptr && !menu->IsInQuickControl() && menu->CanCustomizeLinks();
}

// Draws by inverting the screen, so a second call with the same arguments erases the mark. The
// segments must not overlap, because a pixel inverted twice would vanish from the mark.
void DrawDragInsertionLine(HDC DC, const TRect& R, bool Vertical, bool FirstPart) {
  const int oldRop = SetROP2(DC, R2_NOT);
  TScopeExit restore([&] { SetROP2(DC, oldRop); });
  if (Vertical) {
    // The mark is six pixels thick and stays inside R: with Top 20 and Bottom 40 it covers rows 20
    // to 25 for the first part and 34 to 39 for the last.
    const Integer T = FirstPart ? R.Top : R.Bottom - 6, L = R.Left, Rt = R.Right;
    polyline(DC, L, T, L, T + 6);
    polyline(DC, L + 1, T + 1, L + 1, T + 5);
    polyline(DC, L + 2, T + 2, Rt - 2, T + 2);
    polyline(DC, L + 2, T + 3, Rt - 2, T + 3);
    polyline(DC, Rt - 2, T + 1, Rt - 2, T + 5);
    polyline(DC, Rt - 1, T, Rt - 1, T + 6);
  } else {
    const Integer X = FirstPart ? R.Left : R.Right - 6, T = R.Top, B = R.Bottom;
    polyline(DC, X, T, X + 6, T);
    polyline(DC, X + 1, T + 1, X + 5, T + 1);
    polyline(DC, X + 2, T + 2, X + 2, B - 2);
    polyline(DC, X + 3, T + 2, X + 3, B - 2);
    polyline(DC, X + 1, B - 2, X + 5, B - 2);
    polyline(DC, X, B - 1, X + 6, B - 1);
  }
}

// ---------------------------------------------------------------- drag info

TgxBarDragInfo::TgxBarDragInfo(TgxBarManager* AManager) : FManager(AManager) {}

// Covers destruction in the middle of a drag, when EndDrag has not yet destroyed the kept window.
TgxBarDragInfo::~TgxBarDragInfo() {
  setLink(FLineBarControl, nullptr);
  setLink(FOverBarControl, nullptr);
  if (FKeptWindow != nullptr) DestroyWindow(FKeptWindow);
}

TCustomgxBarControl* TgxBarDragInfo::GetOverBarControl() const { return liveBar(FOverBarControl); }

// EndDrag hangs on the scope exit, so it also runs after Escape, a lost capture or an exception in
// the loop.
void TgxBarDragInfo::Run(TgxBarItem* AItem, TgxBarItemLink* ALink) {
  BeginDrag(AItem, ALink);
  TScopeExit end([this] { EndDrag(); });
  DragLoop();
}

void TgxBarDragInfo::BeginDrag(TgxBarItem* AItem, TgxBarItemLink* ALink) {
  FDraggedItem = AItem;
  FDraggedLink = ALink;
  // Kept in link coordinates; Finish compares the release point with it to tell a short sideways
  // pull from a plain click.
  if (ALink != nullptr) FDownPoint = ALink->ScreenToLink(GetSafeCursorPos());
  FDefaultCursor = Screen != nullptr ? Screen->GetCursor() : crDefault;
  FCtrlDown = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  FCaptureWindow = FManager->GetWindowForMessages();
  if (FCaptureWindow != nullptr) SetCapture(FCaptureWindow);
  // Messages already waiting are handled before the loop starts. If one of them takes the capture
  // away, DragLoop ends at once without a drop.
  if (Application != nullptr) Application->ProcessMessages();
}

void TgxBarDragInfo::DragLoop() {
  TgxBarDesignController* controller = BarDesignController();
  if (controller != nullptr) controller->Dragging = true;
  FManager->GetInputState().Dragging = true;
  TScopeExit notDragging([this, controller] {
    if (controller != nullptr) controller->Dragging = false;
    FManager->GetInputState().Dragging = false;
  });
  MSG msg;
  // Holding the capture is the condition for dragging: whatever takes it away cancels the drag,
  // and without a capture window the loop does not run at all.
  while (FCaptureWindow != nullptr && GetCapture() == FCaptureWindow) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The quit message was consumed here, so it is posted again for the outer message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
        // Leaves without Finish, so nothing is dropped or deleted. The other keyboard messages are
        // swallowed to keep them from the focused window.
        if (msg.wParam == VK_ESCAPE) return;
        if (msg.wParam == VK_CONTROL) SetCtrlDown(true);
        continue;
      case WM_KEYUP:
        if (msg.wParam == VK_CONTROL) SetCtrlDown(false);
        continue;
      case WM_CHAR:
      case WM_SYSKEYDOWN:
      case WM_SYSKEYUP:
        continue;
      case WM_LBUTTONUP:
        Finish();
        return;
      case WM_MOUSEMOVE:
        // The message's own coordinates are relative to the capture window, while the hit tests
        // need screen coordinates.
        MouseMovedTo(GetSafeCursorPos());
        continue;
      default:
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
  }
}

// The key state is stored even where no drop is possible, so the next mouse move sees it. An item
// dragged without a link has nothing to move and stays a copy when Ctrl is released.
void TgxBarDragInfo::SetCtrlDown(bool Value) {
  FCtrlDown = Value;
  if (!CanDropHere()) return;
  if (Value)
    SetState(dsgCopy);
  else
    SetState(FDraggedLink == nullptr ? dsgCopy : (DropChangesNothing() ? dsgSamePlace : dsgMove));
}

// Applies only to an item dragged without a link at design time. True means the category list has
// dealt with the position and the bars must not be searched.
bool TgxBarDragInfo::DragOverCategories(const TPoint& P) {
  if (FDraggedLink != nullptr || FDraggedItem == nullptr || !FManager->IsDesigning()) return false;
  TgxBarServices& services = BarServices();
  if (!services.ItemOverCategoryList(FDraggedItem, P)) return false;
  setLink(FOverBarControl, nullptr);
  // The line can still be erased after the bar under the cursor was cleared, because
  // FLineBarControl links the bar it was drawn on separately.
  SetOverLink(nullptr);
  SetState(services.DragItemOverCategories(FDraggedItem, P) ? dsgCategory : dsgNoDrop);
  return true;
}

void TgxBarDragInfo::MouseMovedTo(const TPoint& P) {
  if (DragOverCategories(P)) return;
  BarServices().ActivateSubMenuEditorUnder(P);
  // While the count is above zero, UpdateCursorAndLine draws nothing, so the line is not shown for
  // a half-updated target.
  ++FLockCount;
  {
    TScopeExit unlock([this] { --FLockCount; });
    UpdateDragOver(P);
    // A menu under the cursor moves its hot item there, and refuses while it scrolls.
    bool accept = true;
    if (TCustomgxBarControl* over = GetOverBarControl())
      over->SendSelectionChanged(P.X, P.Y, accept);
    // The order matters: a refusal wins over everything, then copying, since a copy is a real
    // change even on the dragged link's own place. Only a move can end as "same place".
    Byte state;
    if (!accept || !CanDropHere())
      state = dsgNoDrop;
    else if (IsCopy())
      state = dsgCopy;
    else if (FOverLink != nullptr && FOverLink->GetControl() != nullptr && FDraggedLink != nullptr &&
             (FOverLink == FDraggedLink || DropChangesNothing()))
      state = dsgSamePlace;
    else
      state = dsgMove;
    SetState(state);
  }
  // Called even if the state stayed the same, because crossing to another link or half has hidden
  // the line and it must be drawn at the new spot.
  UpdateCursorAndLine();
}

void TgxBarDragInfo::UpdateDragOver(const TPoint& P) {
  TCustomgxBarControl* bar = nullptr;
  if (HWND w = GetDeepestWindowAtPoint(P))
    bar = dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(w));
  // Links are not dragged between managers, so a foreign bar counts as no bar.
  if (bar != nullptr && bar->GetBarManager() != FManager) bar = nullptr;
  if (bar == nullptr && FManager->GetBars() != nullptr) {
    // Over a child window of a toolbar: the toolbar under the cursor.
    TgxBars* bars = FManager->GetBars();
    for (Integer i = 0; i < bars->GetCount() && bar == nullptr; ++i) {
      TgxBarControl* c = bars->GetBar(i)->GetControl();
      if (c == nullptr || !c->HandleAllocated() || !IsWindowVisible(c->GetHandle())) continue;
      RECT r;
      GetWindowRect(c->GetHandle(), &r);
      if (P.X >= r.left && P.X < r.right && P.Y >= r.top && P.Y < r.bottom) bar = c;
    }
  }
  if (!AcceptsCustomizationDrop(bar)) bar = nullptr;
  setLink(FOverBarControl, bar);
  TgxBarItemLink* link = nullptr;
  bool vertical = false, before = false, onSeparator = false;
  if (bar != nullptr && bar->HandleAllocated()) {
    POINT cp{P.X, P.Y};
    ::ScreenToClient(bar->GetHandle(), &cp);
    bar->HitTestLink(TPoint{cp.x, cp.y}, link, vertical, before, onSeparator);
  }
  SetOverLink(link);
  // The old line goes before the new flags are stored; UpdateCursorAndLine shows a line only when
  // none is visible.
  if (FOverGroupSpace != onSeparator || FOverFirstPart != before || FOverVertical != vertical) HideLine();
  FOverGroupSpace = onSeparator;
  FOverFirstPart = before;
  FOverVertical = vertical;
}

void TgxBarDragInfo::SetOverLink(TgxBarItemLink* Link) {
  if (FOverLink == Link) return;
  // Must precede the selection change: once the bar repaints over the inverted pixels, a second
  // inversion would draw the line instead of erasing it.
  HideLine();
  FOverLink = Link;
  TCustomgxBarControl* bar = GetOverBarControl();
  if (bar == nullptr || Link == nullptr) return;
  TgxBarItemControl* control = Link->GetControl();
  TgxBarItemControl* selected = bar->GetSelectedControl();
  if ((control != nullptr && control->HasDropDown()) || (selected != nullptr && selected->HasDropDown()))
    bar->HotSelectControl(control);
  else
    bar->ChangeSelectedLink(control);
  // Changing the selection may destroy the bar, hence the check. Painting at once keeps a pending
  // repaint from wiping out part of the line drawn next.
  if (IsBarControlAlive(bar) && bar->HandleAllocated()) UpdateWindow(bar->GetHandle());
}

// A drop needs a link with a control under the cursor, or a bar without visible links, where there
// is no link to hit.
bool TgxBarDragInfo::CanDropHere() {
  TCustomgxBarControl* bar = GetOverBarControl();
  if (FOverLink != nullptr && FOverLink->GetControl() != nullptr) return true;
  return bar != nullptr && bar->GetItemLinks() != nullptr && bar->GetItemLinks()->VisibleCount() == 0;
}

bool TgxBarDragInfo::IsCopy() { return FCtrlDown || FDraggedLink == nullptr; }

// Tells whether a move would leave the link where it is. With A, B, C and B dragged, both the
// trailing half of A and the leading half of C give B's present place, provided no separator gets
// crossed.
bool TgxBarDragInfo::DropChangesNothing() {
  if (!CanDropHere()) return true;
  if (FDraggedLink == nullptr) return false;
  // The first half of the link's own separator is the exception: dropping there puts the link in
  // front of the separator, into the previous group.
  if (FOverLink == FDraggedLink && !(FOverGroupSpace && FOverFirstPart)) return true;
  TgxBarItemLinks* links = FDraggedLink->GetLinks();
  if (links == nullptr || FOverLink == nullptr || FOverLink->GetLinks() != links) return false;
  const Integer visible = FDraggedLink->VisibleIndex();
  if (visible > 0 && FOverLink == links->PrevLink(FDraggedLink) && !FDraggedLink->GetBeginGroup() &&
      !FOverFirstPart && !FOverGroupSpace)
    return true;
  // The last visible link has no real successor, so NextLink must not be consulted for it.
  if (visible == links->VisibleCount() - 1) return false;
  // If the next link begins a group, its leading half lies behind the separator and would change
  // the group; only the separator's first half still means the present place.
  return FOverLink == links->NextLink(FDraggedLink) && FOverFirstPart &&
         (FOverGroupSpace || !FOverLink->GetBeginGroup());
}

void TgxBarDragInfo::SetState(Byte Value) {
  if (FState == Value) return;
  FState = Value;
  UpdateCursorAndLine();
}

TCursor TgxBarDragInfo::GetStateCursor() const {
  switch (FState) {
    case dsgNone: return FDefaultCursor;
    case dsgNoDrop: return crgxBarDragNoDrop;
    case dsgCopy: return crgxBarDragCopy;
    default: return crgxBarDrag;
  }
}

void TgxBarDragInfo::UpdateCursorAndLine() {
  if (FLockCount > 0) {
    FUpdatePending = true;
    return;
  }
  FUpdatePending = false;
  // A copy gets a line everywhere, a move only where it would change something.
  const bool line = FState == dsgCopy || (FState == dsgMove && !DropChangesNothing());
  if (line && !FLineVisible)
    ShowLine();
  else if (!line)
    HideLine();
  if (Screen != nullptr) ::SetCursor(Screen->GetCursors(GetStateCursor()));
}

void TgxBarDragInfo::ShowLine() {
  TCustomgxBarControl* bar = GetOverBarControl();
  if (bar == nullptr || !bar->HandleAllocated()) return;
  setLink(FLineBarControl, bar);
  FLineFirstPart = FOverFirstPart;
  FLineVertical = FOverVertical;
  TgxBarItemLink* link = FOverLink;
  TgxBarItemLinks* links = bar->GetItemLinks();
  if (link != nullptr && links != nullptr) {
    if (FOverGroupSpace) {
      if (FOverFirstPart) {
        // In front of a separator the line belongs to the end of the previous group, so it is
        // drawn at the trailing edge of the previous link.
        link = links->PrevLink(link);
        FLineFirstPart = !FLineFirstPart;
      }
    } else if (!FOverFirstPart) {
      TgxBarItemLink* next = links->NextLink(link);
      // The gap between two neighbours is marked at the leading edge of the second. That fails if
      // the next link wraps round to the start or sits in another row, for example Top 24 against
      // 2; the line then stays at this link's end.
      const bool lastInLine = next == nullptr || next->VisibleIndex() <= link->VisibleIndex() ||
                              (FOverVertical ? next->GetItemRect().Left != link->GetItemRect().Left
                                             : next->GetItemRect().Top != link->GetItemRect().Top);
      if (!lastInLine && !next->GetBeginGroup()) {
        link = next;
        FLineFirstPart = true;
      }
    }
  }
  if (link != nullptr) {
    FLineRect = link->GetItemRect();
  } else {
    // On an empty bar the line marks the leading edge of the client area.
    FLineRect = bar->GetClientRect();
    FLineFirstPart = true;
  }
  FLineVisible = true;
  DrawLine();
}

// Erases by drawing again, so FLineRect, FLineVertical and FLineFirstPart must stay untouched
// while the line is visible.
void TgxBarDragInfo::HideLine() {
  if (!FLineVisible) return;
  FLineVisible = false;
  DrawLine();
}

void TgxBarDragInfo::DrawLine() {
  TCustomgxBarControl* bar = liveBar(FLineBarControl);
  if (bar == nullptr || !bar->HandleAllocated()) return;
  HDC dc = GetDC(bar->GetHandle());
  DrawDragInsertionLine(dc, FLineRect, FLineVertical, FLineFirstPart);
  ReleaseDC(bar->GetHandle(), dc);
}

// Takes ownership of the window. Just one is kept, so an earlier one is destroyed.
void TgxBarDragInfo::KeepWindow(HWND Wnd) {
  if (FKeptWindow != nullptr && FKeptWindow != Wnd) DestroyWindow(FKeptWindow);
  FKeptWindow = Wnd;
}

void TgxBarDragInfo::EndDrag() {
  if (FCaptureWindow != nullptr && GetCapture() == FCaptureWindow) ReleaseCapture();
  // Has to run before FLineBarControl is released below, or the line would stay on the screen.
  HideLine();
  FState = dsgNone;
  if (Screen != nullptr) ::SetCursor(Screen->GetCursors(FDefaultCursor));
  if (FKeptWindow != nullptr) {
    HWND kept = FKeptWindow;
    // Cleared before the call, so that code reached while the window is being destroyed does not
    // find the dying handle.
    FKeptWindow = nullptr;
    DestroyWindow(kept);
  }
  if (FDraggedLink != nullptr && FDraggedLink->GetControl() != nullptr) FDraggedLink->GetControl()->Repaint();
  FDraggedItem = nullptr;
  FDraggedLink = nullptr;
  FOverLink = nullptr;
  setLink(FLineBarControl, nullptr);
  setLink(FOverBarControl, nullptr);
  FCaptureWindow = nullptr;
}

// ---------------------------------------------------------------- the drop

void TgxBarDragInfo::DeleteDraggedLink() {
  TgxBarItemLink* link = FDraggedLink;
  if (link == nullptr) return;
  // Both pointers are cleared before the link is freed, since EndDrag still looks at FDraggedLink
  // afterwards.
  FDraggedLink = nullptr;
  if (FOverLink == link) FOverLink = nullptr;
  link->PassGroupToNext();
  FreeObject(link);
  FManager->SetModified(true);
  FManager->DesignerModified();
}

void TgxBarDragInfo::Finish() {
  switch (FState) {
    // Releasing a link where it cannot be dropped removes it from its bar. For an item without a
    // link nothing happens.
    case dsgNoDrop:
      DeleteDraggedLink();
      break;
    case dsgSamePlace: {
      TgxBarItemLink* link = FDraggedLink;
      if (link == nullptr) break;
      const TPoint p = link->ScreenToLink(GetSafeCursorPos());
      TCustomgxBarControl* bar = link->BarControl();
      const bool vertical = bar != nullptr && bar->IsItemFlowVertical();
      // Pulling a link a little along the bar switches its separator: pressed at 10 and released
      // at 15 gives 5 and begins a group, released at 5 gives -5 and ends it. Up to 3 pixels count
      // as a click, and a pull that asks for the present setting only selects the link.
      const Integer diff = vertical ? p.Y - FDownPoint.Y : p.X - FDownPoint.X;
      if (std::abs(diff) <= 3 || bar == nullptr) break;
      const bool positive = diff > 0;
      if (positive == link->GetStoredBeginGroup()) {
        bar->SetSelectedItemControl(link->GetControl());
      } else {
        bar->ChangeSelectedLink(link->GetControl());
        link->SetBeginGroup(positive);
        FManager->DesignerModified();
      }
      break;
    }
    case dsgCategory:
      if (FDraggedItem != nullptr) BarServices().DropItemOnCategories(FDraggedItem, GetSafeCursorPos());
      break;
    case dsgCopy:
    case dsgMove:
      FState = dsgNone;
      Drop();
      break;
    default:
      break;
  }
}

void TgxBarDragInfo::Drop() {
  TCustomgxBarControl* bar = GetOverBarControl();
  TgxBarItemLinks* links = bar != nullptr ? bar->GetItemLinks() : nullptr;
  if (links == nullptr) return;
  // A move is done as a copy followed by deleting the original.
  const bool move = FDraggedLink != nullptr && !FCtrlDown;
  TgxBarItemLink* added = nullptr;
  {
    // The scope exits run in reverse: the links finish updating first, then the manager, and the
    // designer lock is released last.
    FManager->LockDesignerModified(true);
    TScopeExit unlockDesigner([this] { FManager->LockDesignerModified(false); });
    FManager->BeginUpdate();
    TScopeExit endManager([this] { FManager->EndUpdate(); });
    links->BeginUpdate();
    TScopeExit endLinks([links] { links->EndUpdate(); });
    added = static_cast<TgxBarItemLink*>(links->Add());
    if (FDraggedLink != nullptr) {
      added->Assign(FDraggedLink);
      // The copied group flag belongs to the old place; the drop position below decides it anew.
      added->SetBeginGroup(false);
    } else {
      added->SetItem(FDraggedItem);
    }
    added->TouchRecent(true);
    if (FOverLink != nullptr && FOverLink->GetLinks() == links) {
      // Over the link at index 2, its trailing half gives 3, its leading half and its separator
      // give 2. The dragged link is still in the list, so its later removal needs no correction.
      Integer index = FOverLink->GetIndex();
      if (!FOverFirstPart && !FOverGroupSpace) ++index;
      // A drop between a separator and its link makes the new link the first of the group, so the
      // flag passes to it. In front of the separator the new link joins the previous group and the
      // flag stays.
      const bool takesGroup = (FOverGroupSpace && !FOverFirstPart) ||
                              (FOverFirstPart && !FOverGroupSpace && FOverLink->GetStoredBeginGroup());
      if (takesGroup) {
        added->SetBeginGroup(true);
        FOverLink->SetBeginGroup(false);
      }
      added->SetIndex(index);
    }
  }
  // Ending the updates may have rebuilt or destroyed the bar window, so it is checked before use,
  // and again after the original is deleted.
  if (!IsBarControlAlive(bar)) return;
  if (added->GetControl() == nullptr) added->CreateControl();
  bar->ChangeSelectedLink(added->GetControl());
  if (move) DeleteDraggedLink();
  FManager->DesignerModified();
  if (!IsBarControlAlive(bar)) return;
  TCustomgxBarControl* active = TopActiveBarControl();
  // With another bar active, such as an open menu, a drop on a toolbar makes that bar give up the
  // focus first. This may close bars, so the target is checked once more before it is entered.
  if (active != nullptr && active != bar && dynamic_cast<TgxBarControl*>(bar) != nullptr) {
    active->HandleKillFocus();
    if (IsBarControlAlive(bar)) bar->EnterBar(added->GetControl());
  }
  if (TgxBarDesignController* controller = BarDesignController()) controller->SelectSelectable(added, 0);
}
