/*
 * Lets the user show and hide a toolbar's items from a popup that opens at the toolbar's mark. The
 * add/remove item placed in such a popup rebuilds its menu at each opening: a check entry per
 * customizable link, which keeps the toolbar's link in its Data, and then the commands. Clicking
 * an entry flips the visibility of the link it points to. The popup window closes through its
 * parent's mark, at once when it loses the focus or after a short delay when the selection moves
 * to an unrelated bar.
 */
#include "gxBarQuickCustomization.h"

#include <algorithm>

#include "gxBarDesignController.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"
#include "uiPopupWindows.h"

// ---------------------------------------------------------------- entries

void TgxCustomQuickCustItemControl::Draw(const TRect& R, Integer Orientation) {
  // The check square takes the row's height at the left and the button gets the rest: a row from 0
  // to 120, 20 high, gives a square from 0 to 20 and a button from 20 to 120.
  const Integer side = R.Bottom - R.Top;
  FCheckRect = TRect{R.Left, R.Top, R.Left + side, R.Bottom};
  TgxBarButtonControl::Draw(TRect{R.Left + side, R.Top, R.Right, R.Bottom}, Orientation);
  TCustomgxBarControl* parent = GetParent();
  if (parent == nullptr || !parent->HandleAllocated()) return;
  TRect box = parent->GetPainter()->CalcQuickCustCheckRect(FCheckRect);
  RECT rr{box.Left, box.Top, box.Right, box.Bottom};
  HDC dc = parent->GetBarCanvas()->GetDeviceContext();
  DrawFrameControl(dc, &rr, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (IsChecked() ? DFCS_CHECKED : 0));
}

// Data is untyped; the cast relies on FillQuickCustomizeLinks having stored a TgxBarItemLink
// there.
TgxBarItemLink* TgxBarQuickCustItemControl::TargetLink() {
  return GetItemLink() != nullptr ? static_cast<TgxBarItemLink*>(GetItemLink()->Data) : nullptr;
}

bool TgxBarQuickCustItemControl::IsChecked() {
  TgxBarItemLink* target = TargetLink();
  return target != nullptr && target->GetVisible();
}

void TgxBarQuickCustItemControl::Click(bool ByMouse) {
  TgxBarItemLink* target = TargetLink();
  // The inherited click and the visibility change can both end in this control being destroyed.
  // The object link's Ref then reads null, so it is tested after each of them before a member is
  // touched again. The target is fetched beforehand for the same reason.
  TuiObjectLink* self = AddObjectLink(this);
  TScopeExit forget([self] { RemoveObjectLink(self); });
  TgxBarButtonControl::Click(ByMouse);
  if (self->Ref == nullptr) return;
  if (target != nullptr) target->SetVisible(!target->GetVisible());
  if (self->Ref != nullptr) Repaint();
}

// ---------------------------------------------------------------- quick-access item

TgxBarQuickAccessItem::TgxBarQuickAccessItem(TComponent* AOwner) : TgxBarSubItem(AOwner) {
  GetItemLinks()->Internal = true;
}

IgxBarLinksWindow* TgxBarQuickAccessItem::CreateBarControl() {
  TgxBarItemLink* active = FindActiveLink();
  // The manager of the link through which the item was opened comes first; the item's own is the
  // fallback.
  TgxBarManager* manager = active != nullptr && active->Manager() != nullptr ? active->Manager() : GetBarManager();
  auto* menu = new TgxBarQuickAccessSubControl(manager);
  if (active != nullptr)
    if (TCustomgxBarControl* bar = active->BarControl(); bar != nullptr && bar->HandleAllocated())
      menu->SetOwnerWindow(bar->GetHandle());
  return menu;
}

// ---------------------------------------------------------------- window

namespace {

// Places and shows a quick-customization window of the given size next to
// the mark rectangle R (screen coordinates). Beside a vertical parent it
// opens at the mark's right edge; below a horizontal one its left edge
// meets the mark's left edge, or with AlignRight its right edge the mark's
// right edge. Either way it is kept inside the work area.
void placeNextToMark(TgxBarControl* AWindow, const TRect& R, bool AlignRight) {
  const TSize size = AWindow->GetPopupSize();
  auto* parent = dynamic_cast<TgxBarControl*>(AWindow->GetParentBar());
  const bool vertical = parent != nullptr && parent->IsRealVertical();
  TPoint p = vertical ? TPoint{R.Right, R.Top} : TPoint{AlignRight ? R.Right - size.cx : R.Left, R.Bottom};
  // The monitor is chosen by the corner of the mark where the window opens, so with several
  // screens it is kept on the mark's own.
  const TRect area = GetMonitorWorkAreaAt(vertical ? TPoint{R.Right, R.Top} : TPoint{R.Left, R.Bottom});
  if (vertical) {
    // Without room on the right the window flips to the mark's left side: with a mark from 1900 to
    // 1912, a work area ending at 1920 and a width of 200, it starts at 1700.
    if (p.X + size.cx > area.Right) p.X = R.Left - size.cx;
    p.Y = std::max(area.Top, std::min(p.Y, area.Bottom - size.cy));
  } else {
    // The maximum is applied last, so a window wider than the work area keeps its left edge
    // visible and runs over on the right.
    p.X = std::max(area.Left, std::min(p.X, area.Right - size.cx));
    if (p.Y + size.cy > area.Bottom) p.Y = R.Top - size.cy;
  }
  AWindow->SetBounds(p.X, p.Y, size.cx, size.cy);
  AWindow->SetVisible(true);
  // Raises the window above the others without activating it.
  SetWindowPos(AWindow->GetHandle(), HWND_TOPMOST, p.X, p.Y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

TgxBarQuickControl::TgxBarQuickControl(TgxBarControl* AParent, TgxBar* ABar)
    : TgxBarControl(AParent->GetBarManager()) {
  if (TgxBarDesignController* controller = BarDesignController()) controller->ClearInternalItems();
  InitPopup(AParent, ABar);
  SetOwnerBounds(GetParentMarkScreenRect());
  FHidingTimer = std::make_unique<TuiTimer>(nullptr);
  // The timer stays off until the selection leaves for another bar; the 200 ms give the pointer
  // time to come back.
  FHidingTimer->SetEnabled(false);
  FHidingTimer->SetInterval(200);
  FHidingTimer->SetOnTimer([this](TObject*) { HidingTimerTick(); });
  // The internal bar goes once the window is gone.
  TgxBar* own = GetBar();
  TgxBarManager* manager = GetBarManager();
  // Captures the bar and the manager by value and not the window, which no longer exists when the
  // bar is freed. While the manager is being destroyed the bar is left alone here.
  OnCloseUp = [own, manager](TObject*) {
    if (manager != nullptr && !manager->IsDestroying()) {
      TgxBar* bar = own;
      FreeObject(bar);
    }
  };
}

TgxBarQuickControl::~TgxBarQuickControl() {
  // The timer goes first, so that no tick can reach a window that is half torn down.
  FHidingTimer.reset();
  if (TgxBarDesignController* controller = BarDesignController()) controller->QuickControlGone(this);
  if (auto* parent = dynamic_cast<TgxBarControl*>(GetParentBar())) parent->ForgetQuickPopup(this);
  // The links belong to the internal bar, which the close-up frees: the
  // window lets go of them first.
  if (!HasState(bcsDestructionBegun)) BeforeDestruction();
  if (HandleAllocated()) DestroyHandle();
  DestroyControls();
  // The links are detached only if they still name this window, and the pointer is cleared so that
  // later teardown can't reach links that the close-up frees.
  if (FItemLinks != nullptr && FItemLinks->GetBarControl() == this) FItemLinks->SetBarControl(nullptr);
  FItemLinks = nullptr;
}

void TgxBarQuickControl::StartHidingTimer() { FHidingTimer->SetEnabled(true); }

// A popup opened from this window counts as part of it and doesn't start the countdown.
void TgxBarQuickControl::SelectionTakenBy(TCustomgxBarControl* Other) {
  if (Other != this && !IsParentOf(Other) && IsInactive()) StartHidingTimer();
}

bool TgxBarQuickControl::IsHidingTimerRunning() const { return FHidingTimer->GetEnabled(); }

void TgxBarQuickControl::HidingTimerTick() {
  // Switching the timer off first makes each start fire once.
  FHidingTimer->SetEnabled(false);
  TgxBarItemControl* selected = FBarManager != nullptr ? FBarManager->SelectedItem() : nullptr;
  // Nothing selected, or a selection that has returned to this window, keeps it open.
  if (selected == nullptr || selected->GetParent() == this) return;
  try {
    CloseParentMark();
  } catch (...) {
    // Closing is best effort: the window may already be on its way out.
  }
}

// Measured as a floating bar, whatever side the parent is docked at.
TSize TgxBarQuickControl::GetPopupSize() { return GetSizeForDockingStyle(dsNone); }

HBRUSH TgxBarQuickControl::GetToolbarBrush() { return GetPainter()->GetOwnerToolbarBrush(); }

TWinControl* TgxBarQuickControl::GetOwnerControl() { return dynamic_cast<TWinControl*>(GetParentBar()); }

void TgxBarQuickControl::ShowAtRect(const TRect& R) {
  FClosedByEscape = false;
  auto* parent = dynamic_cast<TgxBarControl*>(GetParentBar());
  // A look that joins the window to a floating parent needs their left edges to meet at the mark;
  // otherwise the right edges are aligned.
  const bool joined = parent != nullptr && parent->IsFloating() && GetPainter()->JoinsQuickControlToBar();
  placeNextToMark(this, R, !joined);
}

void TgxBarQuickControl::DoKillFocus() {
  TgxBarControl::DoKillFocus();
  // The inherited handling may already have destroyed the window, so this check must come before
  // any member is used.
  if (!IsBarControlAlive(this)) return;
  auto* parent = dynamic_cast<TgxBarControl*>(GetParentBar());
  // The focus may have been lost to a press on the mark itself. Closing now and then handling that
  // press would open the window again, so the parent is told to ignore it. The high bit of the key
  // state means the button is down at this moment.
  if (parent != nullptr && parent->HandleAllocated() && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) {
    POINT cp;
    GetCursorPos(&cp);
    ::ScreenToClient(parent->GetHandle(), &cp);
    if (parent->IsMarkAt(TPoint{cp.x, cp.y})) parent->SetIgnoreNextClick(true);
  }
  CloseParentMark();
}

void TgxBarQuickControl::CreateParams(TCreateParams& Params) {
  TgxBarControl::CreateParams(Params);
  // Keeps the popup out of the taskbar and the Alt+Tab list.
  Params.ExStyle |= WS_EX_TOOLWINDOW;
}

void TgxBarQuickControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCHITTEST:
      TgxBarControl::WndProc(Message);
      // Neither moved nor sized by its frame.
      if (Message.Result != HTCLIENT) Message.Result = HTBORDER;
      FHadHitTest = true;
      return;
    case WM_RBUTTONDOWN:
      // Goes straight to the default procedure, past the bar's own right-button handling.
      Message.Result = DefWindowProcA(GetHandle(), Message.Msg, Message.WParam, Message.LParam);
      return;
    case WM_NCPAINT: {
      TgxBarControl::WndProc(Message);
      if (!HandleAllocated() || IsDestroyingBar() || !CanPaintNonClient()) return;
      // A window DC also covers the frame, which a client DC would clip away.
      HDC dc = GetWindowDC(GetHandle());
      TScopeExit release([&] { ReleaseDC(GetHandle(), dc); });
      GetPainter()->FillBarRemainder(this, dc);
      return;
    }
    case WM_PRINT:
      TgxBarControl::WndProc(Message);
      // WM_PRINT carries the target DC in WParam; it belongs to the sender and isn't released
      // here.
      GetPainter()->FillBarRemainder(this, reinterpret_cast<HDC>(Message.WParam));
      return;
    default:
      break;
  }
  TgxBarControl::WndProc(Message);
}

// Gives null for a null control, for one that isn't a quick control and for a parent that isn't a
// TgxBarControl.
TgxBarControl* QuickControlParent(TCustomgxBarControl* AControl) {
  auto* quick = dynamic_cast<TgxBarQuickControl*>(AControl);
  return quick != nullptr ? dynamic_cast<TgxBarControl*>(quick->GetParentBar()) : nullptr;
}

namespace {

// The toolbar's customizable links, one check button each, then its reset
// and customize commands.
void FillQuickCustomizeLinks(TgxBarControl* Toolbar, TgxBarItemLinks* Links) {
  TgxBarDesignController* controller = BarDesignController();
  TgxBarManager* manager = Toolbar->GetBarManager();
  if (controller == nullptr || manager == nullptr) return;
  Links->BeginUpdate();
  TScopeExit endUpdate([Links] { Links->EndUpdate(); });
  // The links are refilled at each opening; without emptying them first the entries would pile up.
  TgxBarDesignController::FreeLinkItems(Links);
  // One button item serves all the check entries. They differ only in their link's Data and user
  // caption.
  auto* button = new TgxBarQuickCustItem(manager->GetOwner());
  controller->RegisterInternalItem(button);
  TgxBarItemLinks* own = Toolbar->GetItemLinks();
  for (Integer i = 0; own != nullptr && i < own->AvailableCount(); ++i) {
    TgxBarItemLink* target = own->AvailableLinks(i);
    // A link without a control can't be asked and is listed all the same.
    if (target->GetControl() != nullptr && !target->GetControl()->CanCustomize()) continue;
    TgxBarItemLink* entry = Links->AddItem(button);
    entry->Data = target;
    entry->SetUserCaption(target->GetCaption());
    entry->AddUserDefine(udCaption);
  }
  bool reset = false;
  if (TgxBar* bar = Toolbar->GetBar(); manager->CanReset() && bar != nullptr && bar->CanReset()) {
    controller->AddInternalItem(Links, TgxBarQuickCustExtButton::StaticClass(), true, 0,
                                [bar](TObject*) { bar->ResetWithConfirmation(); },
                                GetResourceStringText(&gxSBAR_RESETTOOLBAR));
    reset = true;
  }
  // The flag is true only when no reset command was added before this one.
  controller->AddCustomizeCommand(Links, TgxBarQuickCustExtButton::StaticClass(), !reset);
}

}  // namespace

void AddQuickAccessItemTo(TgxBarControl* Toolbar, TgxBarItemLinks* Links) {
  TgxBarDesignController* controller = BarDesignController();
  if (controller == nullptr) return;
  TgxBarItemLink* link = controller->AddInternalItem(Links, TgxBarQuickAccessItem::StaticClass(), true, 0, nullptr,
                                                     GetResourceStringText(&gxSBAR_ADDREMOVEBUTTONS));
  auto* item = static_cast<TgxBarQuickAccessItem*>(link->GetItem());
  item->BarControl = Toolbar;
  // Filling waits for the popup, so the list reflects the toolbar's links and captions at that
  // moment. The handler keeps plain pointers, so the toolbar must live as long as the item can be
  // opened.
  item->OnPopup = [Toolbar, item](TObject*) {
    if (TgxBarDesignController* c = BarDesignController()) c->SetCustomizingItemLinks(item->GetItemLinks());
    FillQuickCustomizeLinks(Toolbar, item->GetItemLinks());
  };
}
