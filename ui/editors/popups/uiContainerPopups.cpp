/*
 * Keeps the list of open popup windows and closes them when the user or the system turns
 * elsewhere. ShowPopup puts a window on the list, places and shows it and may then run a message
 * loop; ClosePopup takes it off the list first and hides it afterwards. Three thread hooks watch
 * sent messages, queued messages and mouse clicks and act on that list. A focus lock count and an
 * in-progress flag, raised while popups show or close, tell the hooks to swallow the activation
 * messages this causes. These globals have no locking, so popups and hooks belong on one thread.
 */
#include "uiContainerPopups.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Application.h"
#include "Menus.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"
#include "uiThreadHooks.h"
#include "uiWindowUtils.h"
#include "uiContainer.h"
#include "uiContainerRoutines.h"

namespace {

// In opening order, the newest last; several closing routines depend on that order. The pointers
// are not owned.
std::vector<TuiCustomPopupWindow*> gOpenPopups;
// Above zero while a popup closes or moves the focus among its controls. The call hook then
// swallows CM_ACTIVATE and CM_DEACTIVATE. It is a count because such scopes can nest.
Integer gFocusLockCount = 0;
// True while a popup is being shown or closed. The call hook then swallows a deactivating
// WM_NCACTIVATE for whichever window receives it, provided a popup is listed.
bool gPopupInProgress = false;
Integer gHookUsers = 0;
HHOOK gCallWndHook = nullptr;
HHOOK gGetMessageHook = nullptr;
HHOOK gMouseHook = nullptr;

// Raises the focus lock and sets the in-progress flag for one scope; both
// come back as they were, also on an exception.
struct TClosingScope {
  // The member initialiser runs before the constructor body, so it still reads the old flag. In a
  // nested scope it saves true, and the outer scope is the one that restores false.
  bool SavedInProgress = gPopupInProgress;
  TClosingScope() {
    ++gFocusLockCount;
    gPopupInProgress = true;
  }
  ~TClosingScope() {
    gPopupInProgress = SavedInProgress;
    --gFocusLockCount;
  }
};

// Holds the popup locked for one scope. Deactivate checks the lock count, so hiding a locked popup
// does not make it close popups in turn. The popup has to outlive the scope, because the
// destructor calls Unlock on it.
struct TPopupLock {
  TuiCustomPopupWindow* Popup;
  explicit TPopupLock(TuiCustomPopupWindow* P) : Popup(P) { Popup->Lock(); }
  ~TPopupLock() { Popup->Unlock(); }
};

TuiContainerViewInfo* createPopupViewInfo() { return new TuiContainerViewInfo; }

// A control without a window of its own is represented by its parent's window. The result is null
// for a null control or one that has no parent.
TWinControl* windowedOwner(TControl* Control) {
  if (auto* w = dynamic_cast<TWinControl*>(Control)) return w;
  return Control ? Control->GetParent() : nullptr;
}

bool ownerHasVisibleWindow(TControl* Owner) {
  TWinControl* w = windowedOwner(Owner);
  // Owner is dereferenced last, after w has proved non-null. A null Owner gives a null w and thus
  // false.
  return w != nullptr && w->HandleAllocated() && IsWindowVisible(w->GetHandle()) && Owner->GetVisible();
}

bool isOwnerWindow(TControl* Owner, HWND Wnd) {
  // Here no parent stands in as in windowedOwner: an owner without its own window does not match,
  // even if Wnd is the window it is drawn on.
  auto* w = dynamic_cast<TWinControl*>(Owner);
  return w != nullptr && w->HandleAllocated() && w->GetHandle() == Wnd;
}

bool isDestroying(TComponent* C) { return C != nullptr && C->GetComponentState().Contains(csDestroying); }

TCustomForm* ownerForm(TuiCustomPopupWindow* Popup) {
  return Popup->GetOwnerControl() ? GetParentForm(Popup->GetOwnerControl()) : nullptr;
}

// ---------------------------------------------------------------- swallowing one message

std::map<HWND, WNDPROC> gSwallowed;

LRESULT CALLBACK swallowProc(HWND Wnd, UINT, WPARAM, LPARAM) {
  auto it = gSwallowed.find(Wnd);
  if (it != gSwallowed.end()) {
    // The saved procedure goes back before the answer is given, which limits the substitution to
    // one message.
    SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
    gSwallowed.erase(it);
  }
  // For a deactivating WM_NCACTIVATE a nonzero answer lets the activation change proceed, while
  // the caption is not redrawn as inactive.
  return 1;
}

// The message about to be delivered to Wnd is answered 1 and reaches
// nobody; the window's procedure is back in place right after.
void SwallowNextMessage(HWND Wnd) {
  // A second request before delivery would save swallowProc as the previous procedure. It would
  // then put itself back, and the window would answer 1 to everything from then on.
  if (gSwallowed.count(Wnd) != 0) return;
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Wnd, GWLP_WNDPROC));
  gSwallowed[Wnd] = previous;
  SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&swallowProc));
}

// ---------------------------------------------------------------- window-procedure hook

void closeOnWMClose(HWND Wnd) {
  // Walks a copy, since ClosePopup takes entries out of the list.
  for (TuiCustomPopupWindow* popup : std::vector<TuiCustomPopupWindow*>(gOpenPopups)) {
    if (isDestroying(popup)) continue;
    if (popup->HandleAllocated() && popup->GetHandle() == Wnd) {
      if (!popup->CloseQuery()) return;
      popup->ClosePopup();
      TControl* owner = popup->GetOwnerControl();
      // A close request aimed at a focus-taking popup is passed on to the window that
      // GetFirstNonChildWindow finds for the owner. The popup is already off the list by then, so
      // the nested WM_CLOSE does not find it again.
      if (popup->GetGrabsFocus() && owner != nullptr && !isDestroying(owner)) {
        TWinControl* w = windowedOwner(owner);
        if (w != nullptr && w->HandleAllocated())
          if (HWND top = GetFirstNonChildWindow(w->GetHandle())) SendMessageA(top, WM_CLOSE, 0, 0);
      }
      return;
    }
    if (popup->GetGrabsFocus()) continue;
    if (isDestroying(popup->GetOwnerControl())) continue;
    TCustomForm* form = ownerForm(popup);
    // Reached for a popup that leaves the focus alone, when Wnd is not its own window. It closes
    // if its form is the one closing or if no form window exists. The search ends here either way,
    // so later popups are not examined.
    if (form == nullptr || !form->HandleAllocated() || form->GetHandle() == Wnd) popup->ClosePopup();
    return;
  }
}

void closeOnOwnerHidden(HWND Wnd) {
  // Searches from the newest popup backwards. ClosePopup shortens the list, which ends the inner
  // loop: with four popups open and a match at index 2, those at 3 and 2 close while 0 and 1 stay.
  for (size_t i = gOpenPopups.size(); i-- > 0;) {
    TWinControl* w = windowedOwner(gOpenPopups[i]->GetOwnerControl());
    if (w == nullptr || !w->HandleAllocated() || w->GetHandle() != Wnd) continue;
    // That popup and every one opened after it, the last first.
    while (gOpenPopups.size() > i) gOpenPopups.back()->ClosePopup();
    return;
  }
}

void closeOnAppDeactivation() {
  for (TuiCustomPopupWindow* popup : std::vector<TuiCustomPopupWindow*>(gOpenPopups)) {
    if (!popup->IsOpen()) continue;
    // Posted, not sent, because WH_CALLWNDPROC sees sent messages alone. The caption change thus
    // reaches the form without being swallowed, although the popup is still listed.
    if (TCustomForm* form = ownerForm(popup); form != nullptr && form->HandleAllocated())
      PostMessageA(form->GetHandle(), WM_NCACTIVATE, 0, 0);
    const bool activeFocusTaker =
        popup->GetGrabsFocus() && popup->HandleAllocated() && GetActiveWindow() == popup->GetHandle();
    // A disabled popup stays open, and so does a focus-taking one that is still the active window.
    if (!popup->GetEnabled() || activeFocusTaker) continue;
    popup->ClosePopup();
    if (auto* container = dynamic_cast<TuiContainer*>(popup->GetOwnerControl())) container->FocusChanged();
  }
}

void closeOnOwnerMoved(HWND Wnd) {
  // Moving or resizing an owner that remains visible leaves its popups open; one that is no longer
  // visible goes on to the loop.
  if (IsWindowVisible(Wnd)) return;
  // A close changes the list being walked, so the inner loop is left at once and the search starts
  // over. It ends with a pass that finds no popup of this owner.
  for (bool closed = true; closed;) {
    closed = false;
    for (TuiCustomPopupWindow* popup : gOpenPopups)
      if (isOwnerWindow(popup->GetOwnerControl(), Wnd)) {
        popup->ClosePopup();
        closed = true;
        break;
      }
  }
}

bool isOwnerFormOfOpenPopup(HWND Wnd) {
  for (TuiCustomPopupWindow* popup : gOpenPopups)
    if (TCustomForm* form = ownerForm(popup); form != nullptr && form->HandleAllocated() && form->GetHandle() == Wnd)
      return true;
  return false;
}

LRESULT CALLBACK callWndProcHook(int Code, WPARAM WParam, LPARAM LParam) {
  // This kind of hook can neither alter nor stop a message. Its result is just that of the next
  // hook, and swallowing has to be done by exchanging the window procedure before delivery.
  const LRESULT next = CallNextHookEx(gCallWndHook, Code, WParam, LParam);
  if (Code != HC_ACTION) return next;
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(LParam);
  // Tested before the empty-list check on purpose: ClosePopup has already delisted the last popup
  // while it still holds the focus lock.
  if ((m->message == CM_ACTIVATE || m->message == CM_DEACTIVATE) && gFocusLockCount > 0) {
    SwallowNextMessage(m->hwnd);
    return next;
  }
  if (gOpenPopups.empty()) return next;
  switch (m->message) {
    case WM_DESTROY:
      for (TuiCustomPopupWindow* popup : gOpenPopups)
        if (popup->HandleAllocated() && popup->GetHandle() == m->hwnd) {
          // Close can change the list, so the loop must not continue after it.
          popup->Close();
          break;
        }
      break;
    case WM_CLOSE: closeOnWMClose(m->hwnd); break;
    case WM_SHOWWINDOW:
      // A wParam of 0 means the window is being hidden; for WM_ACTIVATEAPP below it means the
      // application is losing activation.
      if (m->wParam == 0) closeOnOwnerHidden(m->hwnd);
      break;
    case WM_ACTIVATEAPP:
      if (m->wParam == 0) closeOnAppDeactivation();
      break;
    case WM_WINDOWPOSCHANGED: closeOnOwnerMoved(m->hwnd); break;
    case WM_NCACTIVATE:
      // Keeps the caption of the owner's form looking active while a popup holds the activation.
      // ClosePopup makes up for the withheld message once the last popup is gone.
      if (m->wParam == 0 && (gPopupInProgress || isOwnerFormOfOpenPopup(m->hwnd))) SwallowNextMessage(m->hwnd);
      break;
  }
  return next;
}

// ---------------------------------------------------------------- message-queue hook

LRESULT CALLBACK getMessageHook(int Code, WPARAM WParam, LPARAM LParam) {
  // PM_REMOVE restricts this to messages really being taken from the queue, so one that is merely
  // peeked at stays as it is.
  if (Code == HC_ACTION && WParam == PM_REMOVE && !gOpenPopups.empty()) {
    auto* msg = reinterpret_cast<MSG*>(LParam);
    if (msg->message == WM_SYSKEYDOWN) {
      TuiCustomPopupWindow* last = gOpenPopups.back();
      // The newest popup decides. If it takes the focus and runs its own loop, the key passes;
      // otherwise a key it does not allow becomes WM_NULL, which windows ignore, because this hook
      // cannot remove a message.
      if (!(last->GetGrabsFocus() && last->GetRunsOwnLoop()) && !last->IsSysKeyAllowed(static_cast<Word>(msg->wParam)))
        msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(gGetMessageHook, Code, WParam, LParam);
}

// ---------------------------------------------------------------- mouse hook

bool isHookedClick(WPARAM Msg) {
  // Presses in client and non-client areas count, releases and moves do not. Double clicks are
  // listed because Windows sends them in place of the second press.
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK: return true;
  }
  return false;
}

LRESULT CALLBACK mouseHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HC_ACTION && !gOpenPopups.empty() && isHookedClick(WParam)) {
    const auto* m = reinterpret_cast<const MOUSEHOOKSTRUCT*>(LParam);
    // A false result means the click is used up. Returning nonzero from a mouse hook keeps the
    // message from its window.
    if (!ClosePopupsOnClick(m->hwnd, static_cast<UINT>(WParam), TPoint{m->pt.x, m->pt.y})) return 1;
  }
  return CallNextHookEx(gMouseHook, Code, WParam, LParam);
}

// The click is on the MDI client, the MDI frame or another MDI child than
// the one holding the popup's owner.
bool isClickOnMDIFrame(TuiCustomPopupWindow* Popup, HWND Wnd) {
  TCustomForm* form = ownerForm(Popup);
  if (form == nullptr || form->GetFormStyle() != fsMDIChild || !form->HandleAllocated()) return false;
  HWND child = form->GetHandle();
  HWND client = GetParent(child);
  if (client == nullptr) return false;
  HWND frame = GetParent(client);
  if (Wnd == client || Wnd == frame) return true;
  // Climbs from the clicked window to the one directly below the MDI client. A click on a button
  // in another MDI child arrives at that child, which differs from the owner's, and gives true; a
  // click within the owner's child gives false.
  for (HWND w = Wnd; w != nullptr; w = GetParent(w)) {
    HWND parent = GetParent(w);
    if (parent == client) return w != child;
    if (parent == nullptr) break;
  }
  return false;
}

bool isLeftPress(UINT Msg) { return Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONDBLCLK; }

}  // namespace

// ---------------------------------------------------------------- open list and hooks

void AddOpenPopup(TuiCustomPopupWindow* Popup) { gOpenPopups.push_back(Popup); }

void RemoveOpenPopup(TuiCustomPopupWindow* Popup) {
  // Does nothing for a popup that is not listed, so the destructor can call it after an earlier
  // ClosePopup.
  gOpenPopups.erase(std::remove(gOpenPopups.begin(), gOpenPopups.end(), Popup), gOpenPopups.end());
}

Integer OpenPopupCount() { return static_cast<Integer>(gOpenPopups.size()); }

TuiCustomPopupWindow* OpenPopup(Integer Index) {
  ZDB_ASSERT(Index >= 0 && Index < OpenPopupCount());
  return gOpenPopups[static_cast<size_t>(Index)];
}

bool IsPopupWindowOpen(TuiCustomPopupWindow* Window) {
  return std::find(gOpenPopups.begin(), gOpenPopups.end(), Window) != gOpenPopups.end();
}

void PostPopupCloseRequest(TuiCustomPopupWindow* Window) {
  // Posting lets the current handler finish first; WndProc closes the popup when the message
  // arrives. Without a handle there is nothing to post to and the request is dropped.
  if (Window != nullptr && Window->HandleAllocated()) PostMessageA(Window->GetHandle(), UI_POPUP_CLOSEREQUEST, 0, 0);
}

Integer PopupFocusLockCount() { return gFocusLockCount; }
bool IsPopupInProgress() { return gPopupInProgress; }

void InstallPopupHooks() {
  // The first user installs the hooks and later ones are merely counted.
  if (gHookUsers++ > 0) return;
  SetThreadHook(gCallWndHook, WH_CALLWNDPROC, &callWndProcHook);
  SetThreadHook(gGetMessageHook, WH_GETMESSAGE, &getMessageHook);
  SetThreadHook(gMouseHook, WH_MOUSE, &mouseHook);
}

void RemovePopupHooks() {
  // With two users the first call lowers the count to 1 and returns, the second reaches 0 and
  // removes the hooks. A surplus call finds 0 and changes nothing, so the count cannot become
  // negative.
  if (gHookUsers <= 0 || --gHookUsers > 0) return;
  RemoveThreadHook(gMouseHook);
  RemoveThreadHook(gGetMessageHook);
  RemoveThreadHook(gCallWndHook);
}

bool ArePopupHooksInstalled() { return gCallWndHook != nullptr; }

// Closes the popups that a click dismisses and returns whether the click may still reach its
// window. HandleHookedMouseMessage answering true means that the popup has used the click, which
// turns the result to false.
bool ClosePopupsOnClick(HWND Wnd, UINT Msg, const TPoint& P) {
  bool result = true;
  bool onOwner = false;
  for (size_t i = 0; i < gOpenPopups.size();) {
    TuiCustomPopupWindow* popup = gOpenPopups[i];
    const bool active = popup->HandleAllocated() && GetActiveWindow() == popup->GetHandle();
    // Left open: a focus-taking popup that is not the active window, and a popup to which the
    // clicked window belongs.
    if ((popup->GetGrabsFocus() && !active) || IsControlWindow(popup, Wnd, true)) {
      ++i;
      continue;
    }
    TControl* owner = popup->GetOwnerControl();
    TCustomForm* form = ownerForm(popup);
    auto* formPopup = dynamic_cast<TuiCustomPopupWindow*>(form);
    // A click in the owner's form closes the popup. So does the fact that its form is itself a
    // popup which is no longer open, which makes nested popups follow the one that holds them.
    bool closes = (owner != nullptr && IsWindowOfControlForm(owner, Wnd)) || (formPopup && !formPopup->IsOpen());
    bool mdi = false;
    if (!closes) mdi = closes = isClickOnMDIFrame(popup, Wnd);
    if (!closes) {
      ++i;
      continue;
    }
    TObject* ownerObject = owner;
    // Handlers run during closing may free the owner. The link tells afterwards whether it still
    // exists, so the check below reads Ref and not the plain pointer.
    TuiObjectLink* ownerLink = AddObjectLink(ownerObject);
    TScopeExit dropLink([&] { RemoveObjectLink(ownerLink); });
    {
      TClosingScope scope;
      TPopupLock lock(popup);
      const TShiftState shift = GetKeyboardShiftState();
      if (mdi) {
        result = result && !popup->HandleHookedMouseMessage(Wnd, Msg, P, shift);
      } else {
        const TRect bounds = popup->GetOwnerScreenBounds();
        // A left press on the owner itself: the popup hears of it, but its answer is not used, so
        // the owner can react to the click too. Right and bottom edges are excluded; bounds from
        // 100 to 200 take in 199 but not 200.
        if (isLeftPress(Msg) && isOwnerWindow(owner, Wnd) && P.X >= bounds.Left && P.X < bounds.Right && P.Y >= bounds.Top && P.Y < bounds.Bottom) {
          onOwner = true;
          popup->HandleHookedMouseMessage(Wnd, Msg, P, shift);
        } else if (result) {
          result = !popup->HandleHookedMouseMessage(Wnd, Msg, P, shift);
        }
      }
      popup->ClosePopup();
    }
    if (onOwner) {
      // The click is passed on to the owner only if it survived the closing and still has a
      // visible window.
      auto* w = dynamic_cast<TWinControl*>(ownerLink->Ref);
      if (w == nullptr || isDestroying(w) || !w->GetVisible() || !w->HandleAllocated() ||
          !IsWindowVisible(w->GetHandle()))
        result = false;
    }
    // Starts over because the list has changed and further popups may now qualify. If popup B sits
    // in popup A, closing A makes B close on the next pass. The list gets shorter with the
    // closing, so the loop ends.
    i = 0;
  }
  return result;
}

// ---------------------------------------------------------------- the popup

TuiCustomPopupWindow::TuiCustomPopupWindow(TControl* AOwnerControl) : FOwnerControl(AOwnerControl) {
  SetFormStyle(fsNormal);
  SetVisible(false);
  FPopupStyle.reset(GetStyleClass()(this, ssiNormal, nullptr, false));
  // The callback holds this, which is why the destructor clears it before it releases the style.
  FPopupStyle->OnChangeNotify = [this](TObject*) { HandleStyleChange(); };
  FPopupViewInfo.reset(GetPaintInfoClass()());
  SetKeyPreview(true);
  // Makes the owner announce its destruction, whereupon Notification sets FOwnerControl to null.
  if (FOwnerControl) FOwnerControl->FreeNotification(this);
}

TuiCustomPopupWindow::~TuiCustomPopupWindow() {
  // Done first so that links to this popup read null; the loop in ShowPopup relies on this to
  // learn that its own object is gone.
  ClearObjectLinks(this);
  RemoveOpenPopup(this);
  FPopupViewInfo.reset();
  if (FPopupStyle) FPopupStyle->OnChangeNotify = nullptr;
  FPopupStyle.reset();
}

TuiContainerViewInfoClass TuiCustomPopupWindow::GetPaintInfoClass() { return &createPopupViewInfo; }

bool TuiCustomPopupWindow::IsOpen() const { return IsPopupWindowOpen(const_cast<TuiCustomPopupWindow*>(this)); }

void TuiCustomPopupWindow::DoClosed() {
  if (OnAfterClose) OnAfterClose(this);
}
void TuiCustomPopupWindow::DoClosing() {
  if (OnBeforeClose) OnBeforeClose(this);
}
void TuiCustomPopupWindow::DoShown() {
  if (OnAfterShow) OnAfterShow(this);
}
void TuiCustomPopupWindow::DoShowing() {
  if (OnBeforeShow) OnBeforeShow(this);
}

// VK_PRIOR to VK_DOWN are the codes 0x21 to 0x28: page up, page down, End, Home and the arrows.
// Alt+Down and Alt+F4 therefore get through, while Alt+F, code 0x46, does not.
bool TuiCustomPopupWindow::IsSysKeyAllowed(Word Key) { return (Key >= VK_PRIOR && Key <= VK_DOWN) || Key == VK_F4; }

void TuiCustomPopupWindow::Reopen() {
  // The flags changed by the callers take effect in CreateParams, so an existing window has to be
  // made again. The open state is read first because ClosePopup ends it, and ShowPopup does
  // nothing for a popup still listed.
  const bool open = IsOpen();
  if (open) ClosePopup();
  if (HandleAllocated()) RecreateWnd();
  if (open) ShowPopup(FInitialFocus);
}

void TuiCustomPopupWindow::SetGrabsFocus(bool Value) {
  if (FGrabsFocus == Value) return;
  FGrabsFocus = Value;
  Reopen();
}

void TuiCustomPopupWindow::SetTopmostLikeParent(bool Value) {
  if (FTopmostLikeParent == Value) return;
  FTopmostLikeParent = Value;
  Reopen();
}

bool TuiCustomPopupWindow::OwnerFormIsTopmost() {
  TCustomForm* form = ownerForm(this);
  // A popup without an owner form counts as topmost; a form without a handle does not.
  return form == nullptr || (form->HandleAllocated() && (GetWindowLongA(form->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST));
}

void TuiCustomPopupWindow::CreateHandle() {
  // The hooks must treat the window being made as a popup already.
  const bool listed = IsOpen();
  // A popup that is already listed is not added twice and stays listed afterwards; otherwise the
  // entry lasts just for the creation, also when that throws.
  if (!listed) AddOpenPopup(this);
  TScopeExit unlist([&] {
    if (!listed) RemoveOpenPopup(this);
  });
  TuiPopupWindow::CreateHandle();
}

void TuiCustomPopupWindow::CreateParams(TCreateParams& Params) {
  TuiPopupWindow::CreateParams(Params);
  TCustomForm* form = ownerForm(this);
  if (FGrabsFocus) {
    // For a WS_POPUP window this is the owner rather than a parent, and Windows keeps an owned
    // window above its owner.
    if (form != nullptr && form != this) Params.WndParent = form->GetHandle();
    Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP;
    if (FTopmostLikeParent && OwnerFormIsTopmost()) Params.ExStyle |= WS_EX_TOPMOST;
  } else {
    Params.Style = WS_CHILD;
    Params.ExStyle |= WS_EX_TOOLWINDOW;
    // Windows refuses to create a child-style window without a parent, so the message window
    // stands in when there is none. CreateWnd detaches the new window right after.
    if (Params.WndParent == nullptr && GetMessageWindow() != nullptr) Params.WndParent = GetMessageWindow()->GetHandle();
  }
  Params.Style |= WS_CLIPCHILDREN;
}

void TuiCustomPopupWindow::CreateWnd() {
  TuiPopupWindow::CreateWnd();
  // A child-style window without a parent floats and never activates.
  if (!FGrabsFocus) ::SetParent(GetHandle(), nullptr);
}

TRect TuiCustomPopupWindow::GetOwnerScreenBounds() {
  if (AnchorControl != nullptr) return TuiPopupWindow::GetOwnerScreenBounds();
  TWinControl* w = windowedOwner(FOwnerControl);
  // For a child-style owner window AnchorBounds are relative to the owner's parent and are
  // converted corner by corner. Otherwise they are taken as screen coordinates already.
  if (w != nullptr && w->HandleAllocated() && IsChildStyleWindow(w->GetHandle()) && FOwnerControl->GetParent()) {
    TWinControl* parent = FOwnerControl->GetParent();
    const TPoint tl = parent->ClientToScreen(AnchorBounds.TopLeft());
    const TPoint br = parent->ClientToScreen(AnchorBounds.BottomRight());
    return TRect{tl.X, tl.Y, br.X, br.Y};
  }
  return AnchorBounds;
}

// Cuts off what sticks out of the work area instead of moving the popup inwards. With a left edge
// of 0, P.X = -20 and a width of 300 become 0 and 280, so the right edge stays at 280.
void TuiCustomPopupWindow::CorrectBoundsToWorkArea(TPoint& P) {
  if (!CanCorrectBounds()) return;
  Integer w = GetWidth(), h = GetHeight();
  const TRect a = GetMonitorWorkAreaAt(P);
  if (P.X < a.Left) {
    w -= a.Left - P.X;
    P.X = a.Left;
  }
  if (P.Y < a.Top) {
    h -= a.Top - P.Y;
    P.Y = a.Top;
  }
  SetWidth(std::min(w, a.Right - P.X));
  SetHeight(std::min(h, a.Bottom - P.Y));
  // The height that took effect may differ from the one asked for. At the top edge P.Y then shifts
  // so that the bottom stays put: 250 asked for from 0 but 240 obtained gives P.Y = 10, with the
  // bottom still at 250.
  if (GetHeight() != h && P.Y == a.Top) P.Y += h - GetHeight();
}

void TuiCustomPopupWindow::ShowPopup(TWinControl* FocusedControl) {
  if (IsOpen() || !ownerHasVisibleWindow(FOwnerControl)) return;
  // The size has to be settled before the position, which the correction to the work area then
  // uses together with it.
  AdjustClientSize();
  TPoint p = CalculatePosition();
  CorrectBoundsToWorkArea(p);
  {
    const bool saved = gPopupInProgress;
    gPopupInProgress = true;
    TScopeExit restore([&] { gPopupInProgress = saved; });
    // Listed before the window appears, so the hooks already count the activation messages of the
    // showing as this popup's.
    AddOpenPopup(this);
    DoShowing();
    SetBounds(p.X, p.Y, GetWidth(), GetHeight());
    Show();
    if (FGrabsFocus) {
      // The wanted control gets the focus if it can take it and is a tab stop, else the first
      // control found, else the popup itself. A popup that leaves the focus alone uses the given
      // control unchecked.
      if (FocusedControl == nullptr)
        FInitialFocus = this;
      else if (FocusedControl->CanFocus() && FocusedControl->GetTabStop())
        FInitialFocus = FocusedControl;
      else if (TWinControl* first = FindNextControl(nullptr, true, true, false))
        FInitialFocus = first;
      else
        FInitialFocus = this;
    } else {
      FInitialFocus = FocusedControl;
    }
    if (FInitialFocus)
      FInitialFocus->SetFocus();
    else
      SetFocus();
    const bool topmost = !FGrabsFocus || OwnerFormIsTopmost();
    SetWindowPos(GetHandle(), topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Clears a result left from an earlier showing, which would otherwise end the loop below on
    // its first turn.
    SetModalResult(mrNone);
    DoShown();
  }
  // Other popups return here while still open. One that takes the focus and runs its own loop
  // keeps the caller waiting until it is gone.
  if (!FGrabsFocus || !FRunsOwnLoop) return;
  // A message handled in the loop may destroy this popup, so the loop tests the link before it
  // touches a member.
  TuiObjectLink* link = AddObjectLink(this);
  TScopeExit drop([&] { RemoveObjectLink(link); });
  while (link->Ref != nullptr && GetVisible() && !(Application && Application->GetTerminated())) {
    MSG m;
    // Discards waiting system key presses of Enter, Alt and Space. The first peek leaves the
    // message in the queue, so a different system key ends the loop and is kept.
    while (PeekMessageA(&m, nullptr, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) &&
           (m.wParam == VK_RETURN || m.wParam == VK_MENU || m.wParam == VK_SPACE))
      PeekMessageA(&m, m.hwnd, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_REMOVE);
    if (GetModalResult() != mrNone) {
      // CloseQuery may refuse; clearing the result then keeps the loop running until a new one is
      // set.
      if (CloseQuery())
        CloseUp();
      else
        SetModalResult(mrNone);
    }
    // Tested again because CloseUp may have hidden or destroyed the popup, and waiting for another
    // message would then hold up the caller.
    if (link->Ref == nullptr || !GetVisible()) break;
    if (Application)
      Application->HandleMessage();
    else
      WaitMessage();
  }
}

void TuiCustomPopupWindow::ClosePopup() {
  if (!IsOpen()) return;
  {
    TClosingScope scope;
    // Comes first so that IsOpen is already false. Calls that come back in from the handlers or
    // from VisibleChanged during Hide then return at the top.
    RemoveOpenPopup(this);
    DoClosing();
    if (HandleAllocated()) ShowWindow(GetHandle(), SW_HIDE);
    Hide();
    DoClosed();
    if (HandleAllocated()) {
      // A control of the popup that still held the mouse capture would go on receiving mouse input
      // after being hidden.
      HWND capture = GetCapture();
      if (capture != nullptr && IsControlWindow(this, capture, true)) ReleaseCapture();
    }
  }
  // The form's inactive caption was withheld while popups were open. After the last one closes it
  // is sent if the form is not active, and with an empty list the call hook lets it through.
  if (!gOpenPopups.empty()) return;
  TCustomForm* form = ownerForm(this);
  if (form != nullptr && form != this && form->HandleAllocated() && form->GetFormStyle() != fsMDIForm &&
      !form->GetActive())
    SendMessageA(form->GetHandle(), WM_NCACTIVATE, 0, 0);
}

bool TuiCustomPopupWindow::Focused() {
  if (!IsOpen() || !FGrabsFocus) return false;
  HWND focus = GetFocus();
  return focus != nullptr && IsControlWindow(this, focus, true);
}

bool TuiCustomPopupWindow::CanFocus() { return GetVisible(); }

bool TuiCustomPopupWindow::SetFocusedControl(TWinControl* Control) {
  ++gFocusLockCount;
  TScopeExit unlock([] { --gFocusLockCount; });
  return TuiPopupWindow::SetFocusedControl(Control);
}

bool TuiCustomPopupWindow::IsShortCut(TMessage& Message) {
  // The popup's own menu is asked first, then that of the owner's form, so the form's menu
  // shortcuts keep working while the popup has the focus.
  if (TPopupMenu* menu = GetPopupMenu(); menu != nullptr && menu->IsShortCut(Message)) return true;
  TCustomForm* form = ownerForm(this);
  if (form == nullptr || form == this) return false;
  TPopupMenu* menu = form->GetPopupMenu();
  return menu != nullptr && menu->IsShortCut(Message);
}

void TuiCustomPopupWindow::AdjustClientRect(TRect& Rect) { Rect = FPopupViewInfo->ClientArea; }

void TuiCustomPopupWindow::Notification(TComponent* AComponent, TOperation Operation) {
  TuiPopupWindow::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FOwnerControl) FOwnerControl = nullptr;
}

void TuiCustomPopupWindow::Deactivate() {
  TForm::Deactivate();
  FDeactivated = false;
  // While locked, the popup is being closed or handled by code that finishes the job itself.
  if (FLockCount != 0) return;
  if (!gOpenPopups.empty()) {
    HWND active = GetActiveWindow();
    // Closes from the newest popup back to the one that is now active. With A, B and C open and A
    // active, C and B close and A stays.
    for (size_t i = gOpenPopups.size(); i-- > 0;) {
      // ClosePopup can take more than one entry off through its handlers, so the index is checked
      // again.
      if (i >= gOpenPopups.size()) continue;
      TuiCustomPopupWindow* popup = gOpenPopups[i];
      if (popup->HandleAllocated() && popup->GetHandle() == active) break;
      if (popup->GetEnabled() && popup->GetLockCount() == 0) popup->ClosePopup();
    }
  }
  // Closes this popup if the loop stopped before reaching it; if it is closed already, the call
  // returns at once.
  if (!gOpenPopups.empty()) ClosePopup();
}

void TuiCustomPopupWindow::VisibleChanged() {
  TuiPopupWindow::VisibleChanged();
  // Hidden some other way than closing: the open list lets it go too.
  if (!GetVisible() && IsOpen()) ClosePopup();
  if (!FGrabsFocus || FOwnerControl == nullptr || !HandleAllocated() || IsWindowVisible(GetHandle())) return;
  TCustomForm* form = ownerForm(this);
  // Focus on the form's own window means that no control in it has the focus, so the owner takes
  // it back. If another control has it, it is left there.
  if (form == nullptr || !form->HandleAllocated() || GetFocus() != form->GetHandle()) return;
  if (auto* w = dynamic_cast<TWinControl*>(FOwnerControl);
      w != nullptr && w->CanFocus() && !w->GetComponentState().Contains(csDesigning))
    w->SetFocus();
}

void TuiCustomPopupWindow::KeyDown(Word& Key, TShiftState Shift) {
  // Escape during a mouse capture ends just the capture and is used up, so the popup stays open.
  // Without a capture the key goes on to the base class.
  if (Key == VK_ESCAPE && IsOpen() && HandleAllocated()) {
    HWND capture = GetCapture();
    if (capture != nullptr && IsControlWindow(this, capture, true)) {
      ReleaseCapture();
      Key = 0;
      return;
    }
  }
  TuiPopupWindow::KeyDown(Key, Shift);
}

void TuiCustomPopupWindow::Paint() { FPopupViewInfo->DrawOnCanvas(GetUICanvas()); }

void TuiCustomPopupWindow::CMMouseEnter(TMessage& Message) {
  TuiPopupWindow::CMMouseEnter(Message);
  // LParam holds the child control concerned, or 0 when the popup itself was entered.
  auto* c = reinterpret_cast<TControl*>(Message.LParam);
  MouseEnter(c ? c : this);
}

void TuiCustomPopupWindow::CMMouseLeave(TMessage& Message) {
  TuiPopupWindow::CMMouseLeave(Message);
  auto* c = reinterpret_cast<TControl*>(Message.LParam);
  MouseLeave(c ? c : this);
}

void TuiCustomPopupWindow::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    // Not passed to the base class; closing on deactivation of the application is done by the call
    // hook.
    case WM_ACTIVATEAPP: return;
    case WM_ERASEBKGND:
      if (!ErasesBackground()) {
        // Reports the background as erased, which spares the popup a fill before it is painted.
        Message.Result = 1;
        return;
      }
      break;
    case UI_POPUP_CLOSEREQUEST: {
      {
        TPopupLock lock(this);
        ClosePopup();
      }
      TWinControl* w = windowedOwner(FOwnerControl);
      // This tells the owner's window to act as if focused; sending the message does not by itself
      // move the system focus.
      if (w != nullptr && w->HandleAllocated()) SendMessageA(w->GetHandle(), WM_SETFOCUS, 0, 0);
      return;
    }
    case UI_POPUP_SHOW: ShowPopup(FInitialFocus); return;
  }
  TuiPopupWindow::WndProc(Message);
}
