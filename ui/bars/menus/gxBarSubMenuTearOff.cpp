/*
 * Lets the user drag a submenu's caption strip away and so turn the menu into a floating toolbar.
 * The first methods decide whether a menu has a strip, measure and place it, and track its
 * highlight and hint. TearOffMenu then runs its own message loop with the mouse captured: once the
 * cursor leaves the strip's surroundings the menu closes and a TTearOffDrag carries the toolbar,
 * and coming back reverses that. The loop lasts as long as the capture does, and a scope guard
 * settles the toolbar and the shared drag state when it ends.
 */
#include "gxBarSubMenuTearOff.h"

#include "gxBarControl.h"
#include "gxBarItemControl.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"

// ---------------------------------------------------------------- the strip

TCustomgxBarSubItem* TgxBarSubMenuControl::GetDetachableSubItem() {
  // A strip needs a parent bar with this behaviour flag and item links owned by a detachable
  // sub-item; otherwise the result is null, which TearOffMenu takes as nothing to tear off.
  if (FParentBar == nullptr || (FParentBar->GetBehaviorFlags() & 0x01) == 0 || FItemLinks == nullptr) return nullptr;
  auto* sub = dynamic_cast<TCustomgxBarSubItem*>(FItemLinks->OwnerComponent());
  return sub != nullptr && sub->GetDetachable() ? sub : nullptr;
}

Integer TgxBarSubMenuControl::GetDetachCaptionHeight() {
  if (!IsDetachable()) return 0;
  // Half a line of text, odd, so that the grip sits in the middle.
  Integer text = GetBarCanvas()->MeasureTextHeight("Qq") / 2;
  // A text height of 16 halves to 8 and becomes 9; 15 halves to 7 and stays.
  if (text % 2 == 0) ++text;
  return GetPainter()->GetTearOffCaptionHeight(text);
}

TRect TgxBarSubMenuControl::GetDetachCaptionRect() {
  const Integer h = GetDetachCaptionHeight();
  // An empty rectangle stands for no strip, also while the menu has no window to measure.
  if (h <= 0 || !HandleAllocated()) return TRect{};
  TRect r = GetPainter()->CalcDetachCaptionRect(WindowRectAtZero());
  r.Bottom = r.Top + h;
  // Taking off the client offset turns window coordinates into client ones, which TearOffMenu
  // passes to ClientToScreen.
  const TPoint offset = ClientOffset();
  return TRect{r.Left - offset.X, r.Top - offset.Y, r.Right - offset.X, r.Bottom - offset.Y};
}

void TgxBarSubMenuControl::SetDetachCaptionSelected(bool Value) {
  if (FDetachCaptionSelected == Value) return;
  FDetachCaptionSelected = Value;
  // RDW_FRAME asks for the non-client area too, and Windows honours it only together with
  // RDW_INVALIDATE.
  if (HandleAllocated()) RedrawWindow(GetHandle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  TgxBarManager* manager = FBarManager;
  if (manager == nullptr) return;
  // On deselection the hint is left alone while an item control is selected, since it may belong
  // to that item by now.
  if (Value)
    manager->GetInputServices().ShowHintText(GetResourceStringText(&gxSBAR_DRAGTOMAKEMENUFLOAT));
  else if (GetSelectedControl() == nullptr)
    manager->GetInputServices().HideHint();
}

// ---------------------------------------------------------------- the drag

namespace {

// The right and bottom edges count as outside.
bool pointIn(const TRect& R, const POINT& P) { return P.x >= R.Left && P.x < R.Right && P.y >= R.Top && P.y < R.Bottom; }

// The drag's toolbar: made floating once, then kept under the cursor.
class TTearOffDrag {
 public:
  TTearOffDrag(TgxBar* Bar, TgxBarManager* Manager) : FBar(Bar), FManager(Manager) {}

  bool Dragging() const { return FDragging; }

  // A docked toolbar is hidden before it is undocked, and a hidden one gets its floating position
  // before it is shown. The left offset of 100 is provisional: with the cursor at x = 500 the bar
  // starts at 400, then Follow centres it by its real width, so a 240 wide window moves to 380.
  void Begin(const POINT& P) {
    FDragging = true;
    if (FBar->GetDockingStyle() != dsNone) {
      FBar->SetVisible(false);
      FBar->SetDockingStyle(dsNone);
    }
    if (!FBar->GetVisible()) {
      FBar->SetFloatLeft(P.x - 100);
      FBar->SetFloatTop(P.y - CaptionHeight() / 2);
      FBar->SetVisible(true);
    }
    Follow(P);
  }

  void Follow(const POINT& P) {
    TgxBarControl* window = FBar->GetControl();
    if (window == nullptr || !window->HandleAllocated()) return;
    RECT r;
    GetWindowRect(window->GetHandle(), &r);
    SetWindowPos(window->GetHandle(), nullptr, P.x - (r.right - r.left) / 2, P.y - CaptionHeight() / 2, 0, 0,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
  }

  void Hide() { FBar->SetVisible(false); }

  void Drop() {
    if (TgxBarControl* window = FBar->GetControl()) window->StoreBarPosition();
    FManager->DesignerModified();
  }

 private:
  Integer CaptionHeight() {
    IgxBarPainter* painter = FBar->GetPainter();
    return painter != nullptr ? painter->GetCaptionHeightPlusOne() : GetSystemMetrics(SM_CYSMCAPTION);
  }

  TgxBar* FBar;
  TgxBarManager* FManager;
  bool FDragging = false;
};

}  // namespace

void TearOffMenu(TgxBarSubMenuControl* Menu) {
  TCustomgxBarSubItem* sub = Menu->GetDetachableSubItem();
  if (sub == nullptr) return;
  // The link's Ref turns null when the menu is destroyed, which calls below can cause; Menu may be
  // touched only while Ref is set.
  TuiObjectLink* alive = AddObjectLink(Menu);
  TScopeExit forgetMenu([alive] { RemoveObjectLink(alive); });
  sub->Detaching();
  if (alive->Ref == nullptr) return;
  TgxBar* bar = sub->DetachingBarObject();
  TCustomgxBarControl* root = Menu;
  while (root->GetParentBar() != nullptr) root = root->GetParentBar();
  TCustomgxBarControl* parent = Menu->GetParentBar();
  TgxBarItemControl* opener = Menu->GetSubItemControl();
  TgxBarManager* manager = bar != nullptr ? bar->GetOwningManager() : nullptr;
  // The last test refuses the drag when the toolbar's own window is the root of this chain of
  // menus, as the menu would then be torn off onto the bar it was opened from.
  if (bar == nullptr || manager == nullptr || parent == nullptr || opener == nullptr || !parent->HandleAllocated() ||
      static_cast<TCustomgxBarControl*>(bar->GetControl()) == root)
    return;
  const TRect strip = Menu->GetDetachCaptionRect();
  const TPoint origin = Menu->ClientToScreen(TPoint{strip.Left, strip.Top});
  // With the distance of 15, a strip at x = 200 that is 120 wide gives an area from 185 to 335.
  const TRect area{origin.X - gxBarTearOffDistance, origin.Y - gxBarTearOffDistance,
                   origin.X + strip.Width() + gxBarTearOffDistance, origin.Y + strip.Height() + gxBarTearOffDistance};
  // The link is kept rather than the opener, because the control may be replaced during the drag;
  // reopen asks the link for the current one.
  TgxBarItemLink* openerLink = opener->GetItemLink();
  // The parent stays; the menu and its opener may go.
  auto reopen = [parent, openerLink] {
    if (!IsBarControlAlive(parent) || !parent->HandleAllocated()) return;
    TgxBarItemControl* control = openerLink->GetControl();
    if (control == nullptr || control->GetParent() != parent) return;
    parent->SetSelectedItemControl(control);
    // Selecting can change the bar, so parent and control are checked again before the menu drops
    // down.
    if (IsBarControlAlive(parent) && openerLink->GetControl() == control) control->DoDropDown(false, false);
  };
  // The parent's window takes the capture because the menu's window goes away in mid-drag, and
  // losing the capture ends the loop.
  HWND capture = parent->GetHandle();
  SetCapture(capture);
  BarServicesOf(manager).SetDesignDragging(true);
  // Escape is this loop's, not the open bars'.
  const bool modal = BarModalMouseLoopRunning();
  SetBarModalMouseLoop(true);
  TTearOffDrag drag(bar, manager);
  bool dropped = false;
  POINT last{-100000, -100000};
  // Declared after drag, so it runs while drag still exists. Without a drop, as on Escape or when
  // another window takes the capture, the toolbar is hidden. The modal flag gets its earlier value
  // back, which an outer loop may have set.
  TScopeExit finish([&] {
    if (GetCapture() == capture) ReleaseCapture();
    if (drag.Dragging()) {
      if (dropped)
        drag.Drop();
      else
        drag.Hide();
    }
    BarServicesOf(manager).SetDesignDragging(false);
    SetBarModalMouseLoop(modal);
  });
  MSG msg;
  while (GetCapture() == capture && GetModalLoopMessage(msg)) {
    switch (msg.message) {
      case WM_MOUSEMOVE: {
        // Where this move happened, not where the cursor is by now.
        const POINT p = msg.pt;
        // Windows can send WM_MOUSEMOVE without any movement; such repeats are skipped.
        if (p.x == last.x && p.y == last.y) break;
        last = p;
        if (!drag.Dragging()) {
          if (pointIn(area, p)) break;
          // The menu closes through its opener, as a click elsewhere would.
          if (alive->Ref != nullptr) {
            // Deactivating the opener may already destroy the menu, so the link is tested again
            // before Close.
            opener->Deactivate(true);
            if (alive->Ref != nullptr) Menu->Close();
          }
          drag.Begin(p);
        } else if (pointIn(area, p)) {
          drag.Hide();
          ReleaseCapture();
          reopen();
          return;
        } else {
          drag.Follow(p);
        }
        break;
      }
      case WM_LBUTTONUP:
        // Releasing the capture ends the loop at its next test. If no drag had begun, the menu was
        // not closed here and finish leaves the toolbar alone.
        dropped = true;
        ReleaseCapture();
        break;
      case WM_KEYDOWN:
      case WM_KEYUP:
        // Other keys are swallowed while the loop runs. Before a drag begins Escape just ends the
        // loop, since there is no closed menu to reopen.
        if (msg.wParam != VK_ESCAPE) break;
        if (GetCapture() == capture) ReleaseCapture();
        if (drag.Dragging()) {
          drag.Hide();
          reopen();
        }
        return;
      default:
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        break;
    }
  }
}
