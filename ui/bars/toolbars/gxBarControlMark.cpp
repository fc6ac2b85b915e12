// The mark at the end of a toolbar: its states, its "More Buttons" hint and
// the quick-customization window it opens.
#include "gxBarControlToolbar.h"

#include "gxBarFadingHelpers.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarPainterInterface.h"
#include "gxBarServices.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "gxBarToolkit.h"
#include "uiObjectLinks.h"
#include "uiWindowUtils.h"


namespace {

constexpr UINT_PTR kMarkHintTimer = 1;
constexpr UINT_PTR kCloseMarkTimer = 0x4D51;

// Runs once, since a window timer would otherwise repeat. The toolbar is looked up again from its
// window handle, and the quick window must still be hidden: one shown again in the meantime keeps
// its mark open.
void CALLBACK closeMarkLater(HWND Wnd, UINT, UINT_PTR Id, DWORD) {
  KillTimer(Wnd, Id);
  auto* toolbar = dynamic_cast<TgxBarControl*>(TWinControl::FindControl(Wnd));
  TgxBarControl* quick = toolbar != nullptr ? toolbar->GetQuickPopup() : nullptr;
  if (quick != nullptr && quick->HandleAllocated() && !IsWindowVisible(quick->GetHandle())) toolbar->SetMarkState(0);
}

TRect ToScreen(HWND Wnd, TRect R) {
  POINT a{R.Left, R.Top}, b{R.Right, R.Bottom};
  ::ClientToScreen(Wnd, &a);
  ::ClientToScreen(Wnd, &b);
  return TRect{a.x, a.y, b.x, b.y};
}

}  // namespace

// ---------------------------------------------------------------- the mark

void TgxBarControl::SetMarkState(Byte State) {
  // A repeated state returns here, and the new one is stored before any side effect, so a nested
  // call with the same state does nothing.
  if (IsCustomizing() || FMarkState == State) return;
  const Byte previous = FMarkState;
  FMarkState = State;
  KillMarkHintTimer();
  if (State == 2) {
    if (HandleAllocated()) FQuickPopup = BarServicesOf(FBarManager).ShowQuickCustomization(this, ToScreen(GetHandle(), GetMarkRect()));
  } else {
    if (FQuickPopup != nullptr) {
      // Freeing the popup can take this toolbar with it. The link's Ref is null in that case, and
      // no member may be touched after that.
      TuiObjectLink* self = AddObjectLink(this);
      TScopeExit forget([self] { RemoveObjectLink(self); });
      TgxBarControl* popup = FQuickPopup;
      // Cleared before the free, so code that runs during it doesn't find a half-destroyed popup.
      FQuickPopup = nullptr;
      FreeObject(popup);
      if (self->Ref == nullptr) return;
    }
    if (State == 1) {
      if (IsFloating() && HandleAllocated()) {
        // A floating bar polls every 50 ms, so MarkHintTimerTick can drop the hot state once the
        // pointer has left the mark.
        SetTimer(GetHandle(), kMarkHintTimer, 50, nullptr);
        FMarkHintTimer = true;
      }
      if (FBarManager != nullptr) FBarManager->SetHintObject(this);
      if (FBarManager != nullptr) FBarManager->GetInputServices().ShowHintFor(this, nullptr);
    } else if (FBarManager != nullptr && FBarManager->SelectedItem() == nullptr) {
      // The hint is taken back only while no item is selected, and the hint object is cleared only
      // if it is still this toolbar.
      if (FBarManager->GetHintObject() == this) FBarManager->SetHintObject(nullptr);
      FBarManager->GetInputServices().HideHint();
    }
  }
  // Going from 0 to 1 or 2 fades in, from 1 to 0 or 2 fades out; leaving 2 starts no fade.
  if (TgxBarControlMarkFadingHelper* fading = GetMarkFadingHelper();
      (previous == 0 || previous == 1) && fading->IsFadingAvailable())
    (previous == 1) ? GetFader()->FadeOut(fading) : GetFader()->FadeIn(fading);
  if (HandleAllocated() && IsBarControlAlive(this)) {
    SendMessageA(GetHandle(), WM_NCPAINT, 0, 0);
    // A docked mark is drawn by Paint inside the client area, so repainting the frame alone would
    // leave it stale.
    if (!IsFloating()) {
      const TRect r = GetMarkRect();
      RECT rr{r.Left, r.Top, r.Right, r.Bottom};
      InvalidateRect(GetHandle(), &rr, FALSE);
    }
  }
}

// Created on first use; the services may supply their own helper, and a plain one is used if they
// return null.
TgxBarControlMarkFadingHelper* TgxBarControl::GetMarkFadingHelper() {
  if (!FMarkFadingHelper) {
    IgxBarToolbarWindow* info = ToolbarWindowInfo(this);
    FMarkFadingHelper.reset(BarServicesOf(FBarManager).CreateMarkFadingHelper(info));
    if (!FMarkFadingHelper) FMarkFadingHelper = std::make_unique<TgxBarControlMarkFadingHelper>(info);
  }
  return FMarkFadingHelper.get();
}

void TgxBarControl::QuickPopupWindowPosChanged(const WINDOWPOS& Pos) {
  // False only when the change neither moves nor sizes the window; either one alone makes the
  // popup follow the mark.
  const bool movedOrSized = !((Pos.flags & SWP_NOMOVE) && (Pos.flags & SWP_NOSIZE));
  if (movedOrSized && FQuickPopup != nullptr && HandleAllocated() && FQuickPopup->HandleAllocated()) {
    FQuickPopup->SetOwnerBounds(ToScreen(GetHandle(), GetMarkRect()));
    WINDOWPOS unchanged{};
    unchanged.hwnd = FQuickPopup->GetHandle();
    unchanged.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    FQuickPopup->UpdateShadow(unchanged);
    SendMessageA(FQuickPopup->GetHandle(), WM_NCPAINT, 0, 0);
  }
  // A quick window hidden behind the program's back gives its mark back;
  // from the parent's timer, as closing frees this window.
  auto* parent = dynamic_cast<TgxBarControl*>(FParentBar);
  if ((Pos.flags & SWP_HIDEWINDOW) && IsPopup() && !IsDestroyingBar() && parent != nullptr &&
      parent->HandleAllocated())
    SetTimer(parent->GetHandle(), kCloseMarkTimer, USER_TIMER_MINIMUM, closeMarkLater);
}

void TgxBarControl::KillMarkHintTimer() {
  if (!FMarkHintTimer) return;
  FMarkHintTimer = false;
  if (HandleAllocated()) KillTimer(GetHandle(), kMarkHintTimer);
}

// The timer keeps running while the pointer is on the mark. Once it is off, or the window is
// hidden, the timer stops and state 1 falls back to 0; state 2 stays, as the quick window is open.
void TgxBarControl::MarkHintTimerTick() {
  if (HandleAllocated() && IsWindowVisible(GetHandle())) {
    POINT cp;
    GetCursorPos(&cp);
    ::ScreenToClient(GetHandle(), &cp);
    if (IsMarkAt(TPoint{cp.x, cp.y})) return;
  }
  KillMarkHintTimer();
  if (FMarkState == 1) SetMarkState(0);
}

String TgxBarControl::GetMarkHintText() { return GetResourceStringText(&gxSBAR_MOREBUTTONS); }

bool TgxBarControl::AllowsQuickCustomizing() { return FBar != nullptr && FBar->GetAllowQuickCustomizing(); }

TRect TgxBarControl::GetParentMarkScreenRect() {
  auto* parent = dynamic_cast<TgxBarControl*>(FParentBar);
  if (parent == nullptr || !parent->HandleAllocated()) return TRect{};
  return ToScreen(parent->GetHandle(), parent->GetMarkRect());
}

void TgxBarControl::CloseParentMark() {
  if (auto* parent = dynamic_cast<TgxBarControl*>(FParentBar)) parent->SetMarkState(0);
}

// ---------------------------------------------------------------- the quick-customization window


void TgxBarControl::InitPopup(TgxBarControl* AParent, TgxBar* ABar) {
  // FPopupBar keeps the bar being customized, while AttachBar below makes FBar the hidden bar
  // created here to hold this popup's own links.
  FPopupBar = ABar;
  SetParentBar(AParent);
  TgxBars* bars = ABar->GetBars();
  bars->BeginUpdate();
  TScopeExit endUpdate([bars] { bars->EndUpdate(); });
  TgxBar* own = bars->Add();
  // The popup's own bar can't be customized in turn, so FillHiddenLinks adds no quick access item
  // for it.
  own->SetAllowQuickCustomizing(false);
  own->SetHidden(true);
  own->GetFont()->Assign(AParent->GetFont());
  own->SetUseOwnFont(false);
  AttachBar(own);
  own->GetItemLinks()->Internal = true;
  AssignItemLinks(own->GetItemLinks());
}

void TgxBarControl::FillHiddenLinks(TgxBarItemLinks* Links) {
  TgxBarItemLinks* own = FItemLinks;
  for (Integer i = 0; own != nullptr && i < own->GetCount(); ++i) {
    TgxBarItemLink* link = own->GetLink(i);
    if (link->GetItem() == nullptr || !link->CanBeVisible()) continue;
    const bool hidden = link->VisibleIndex() < 0;
    const TRect& r = link->GetItemRect();
    // A link can count as visible and still have no room: its control exists but the layout left
    // its rectangle empty.
    const bool cutOff = link->GetControl() != nullptr && (r.Right <= r.Left || r.Bottom <= r.Top);
    if (!hidden && !cutOff) continue;
    TgxBarItemLink* copy = Links->AddItem(link->GetItem());
    copy->Assign(link);
    // Data leads from the copy back to the link it stands for.
    copy->Data = link;
  }
  if (AllowsQuickCustomizing()) BarServicesOf(FBarManager).AddQuickAccessItem(this, Links);
}
