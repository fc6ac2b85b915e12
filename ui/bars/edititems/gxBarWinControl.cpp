/*
 * Hosts a real child window inside a bar item and steers its messages. A message of the hooked
 * window enters at HookedWndProc and goes through InnerWndProc, where the item's events and the
 * bar's navigation see keys before the window does; what is left reaches the previous procedure
 * through DefaultHandler. SetFocused is the centre of the editing state: it takes the focus,
 * remembers in the file-wide gSavedFocus who had it, and on release finishes the edit and hands
 * the focus back. Item events and bar calls can destroy the control, so the handlers hold a TWatch
 * and ask it before they touch members again.
 */
#include "gxBarWinControl.h"

#include <vector>

#include "gxBarButtons.h"
#include "gxBarControl.h"
#include "gxBarInput.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarServices.h"
#include "Application.h"
#include "Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"
#include "uiObjectLinks.h"
#include "uiWindowUtils.h"

namespace {

// One slot shared by all controls. SetFocused fills it on entry and empties it on release, except
// while the manager's FocusedItemChangeLock is held.
HWND gSavedFocus = nullptr;

// The key went to the hook and the hook took it.
bool callKeyboardHook(WPARAM Key, bool KeyUp, bool AltReleased) {
  return BarServices().WinControlKeyboard(Key, KeyUp, AltReleased);
}

// The high bit means the key is down; the low bit is the toggle state and is masked away.
bool keyDown(int Key) { return (GetKeyState(Key) & 0x8000) != 0; }

// A watch on an object for the length of a call.
class TWatch {
 public:
  explicit TWatch(TObject* Object) : FLink(AddObjectLink(Object)) {}
  ~TWatch() { RemoveObjectLink(FLink); }
  // A copy would remove the same link twice.
  TWatch(const TWatch&) = delete;
  TWatch& operator=(const TWatch&) = delete;
  // The link outlives the object until this watch goes, so the question can still be asked once
  // the object has been destroyed.
  bool Alive() const { return FLink->Ref != nullptr; }

 private:
  TuiObjectLink* FLink;
};

}  // namespace

HWND GetWinControlSavedFocus() { return gSavedFocus; }

TgxBarWinControl::~TgxBarWinControl() {
  // Unhooked directly and not through UnhookInnerWindow, which calls GetInnerWindow: that is pure
  // virtual here, and the derived part is already gone.
  if (FHook != nullptr && FHook->IsHooked()) FHook->Unhook();
}

TgxBarWindowItem* TgxBarWinControl::WindowItem() const {
  return GetItemLink() != nullptr ? dynamic_cast<TgxBarWindowItem*>(GetItemLink()->GetItem()) : nullptr;
}

// ---------------------------------------------------------------- subclassing

void TgxBarWinControl::HookInnerWindow() {
  HWND wnd = GetInnerWindow();
  if (wnd == nullptr) return;
  // The hook object is made once and used again for later windows. Its lambda holds a bare this,
  // so it must not outlive the control.
  if (FHook == nullptr) FHook = std::make_unique<TWindowProcHook>([this](TMessage& M) { HookedWndProc(M); });
  FHook->Hook(wnd);
}

void TgxBarWinControl::UnhookInnerWindow() {
  if (GetInnerWindow() == nullptr) return;
  // The edit ends first, while the window is still hooked, so the messages this causes still pass
  // through InnerWndProc.
  SetFocused(false);
  // The hook object stays: this may run inside its own procedure.
  if (FHook != nullptr && FHook->IsHooked()) FHook->Unhook();
}

void TgxBarWinControl::DefaultHandler(TMessage& Message) {
  // Without a hook the window gets the system's default handling; without a window Result stays as
  // it came.
  if (FHook != nullptr && FHook->IsHooked())
    Message.Result = FHook->CallPrevious(Message);
  else if (HWND wnd = GetInnerWindow())
    Message.Result = DefWindowProcA(wnd, Message.Msg, Message.WParam, Message.LParam);
}

void TgxBarWinControl::HookedWndProc(TMessage& Message) {
  try {
    InnerWndProc(Message);
  } catch (...) {
    // An exception must not travel through the system's window procedure call. With no Application
    // it ends here silently.
    if (Application != nullptr) Application->HandleException(this);
  }
}

// ---------------------------------------------------------------- text

String TgxBarWinControl::GetInnerText() {
  HWND wnd = GetInnerWindow();
  if (wnd == nullptr) return String();
  // The whole text: an edit without MaxLength has no limit.
  const LRESULT length = SendMessageA(wnd, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return String();
  // One more byte for the closing null: "abc" reports 3, needs 4 and returns 3. The returned
  // count, not the reported length, sets the size of the result.
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  const LRESULT got = SendMessageA(wnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  if (got <= 0) return String();
  return String(buffer.data(), static_cast<size_t>(got));
}

void TgxBarWinControl::SetInnerText(const String& Text) {
  if (HWND wnd = GetInnerWindow()) SetWindowTextA(wnd, Text.c_str());
  // GetWindowRect is empty while the editor is hidden, so a new text has to show through the
  // control's own painting.
  if (TgxBarWindowItem* item = WindowItem(); item != nullptr && item->GetEditorHidden()) Repaint();
}

void TgxBarWinControl::LoadText() {
  if (TgxBarWindowItem* item = WindowItem()) SetInnerText(item->GetText());
}

void TgxBarWinControl::StoreText() {
  if (TgxBarWindowItem* item = WindowItem()) item->SetText(GetInnerText());
}

// ---------------------------------------------------------------- placing

TRect TgxBarWinControl::GetWindowRect() {
  TgxBarWindowItem* item = WindowItem();
  // Just the answer is empty. FInnerWindowRect keeps the last rectangle set, and the hit tests in
  // ForwardMouseDown, CloseUp and InnerWndProc go on using it.
  if (!IsEnabled() || (item != nullptr && item->GetEditorHidden())) return TRect{};
  return FInnerWindowRect;
}

bool TgxBarWinControl::IsInnerWindowVisible() {
  HWND wnd = GetInnerWindow();
  return wnd != nullptr && IsWindowVisible(wnd);
}

void TgxBarWinControl::SetWindowRect(const TRect& R) {
  // Stored before the visibility test, so a rectangle set while the window is hidden is not lost.
  FInnerWindowRect = R;
  if (!IsInnerWindowVisible() || GetParent() == nullptr) return;
  HWND wnd = GetInnerWindow();
  RECT now;
  ::GetWindowRect(wnd, &now);
  // The system reports screen coordinates while the wanted rectangle is in the parent's client
  // area; the two points mapped are the rectangle's corners.
  MapWindowPoints(nullptr, GetParent()->GetHandle(), reinterpret_cast<POINT*>(&now), 2);
  const TRect want = GetWindowRect();
  // An unchanged place causes no move and no InnerWindowMoved call.
  if (now.left == want.Left && now.top == want.Top && now.right == want.Right && now.bottom == want.Bottom) return;
  SetWindowPos(wnd, nullptr, want.Left, want.Top, want.Width(), want.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
  InnerWindowMoved();
}

TPoint TgxBarWinControl::InnerToParent(const TPoint& P) {
  POINT p{P.X, P.Y};
  // Without a window or a parent the point comes back unmapped.
  if (GetInnerWindow() != nullptr && GetParent() != nullptr)
    MapWindowPoints(GetInnerWindow(), GetParent()->GetHandle(), &p, 1);
  return TPoint{p.x, p.y};
}

TPoint TgxBarWinControl::ParentToInner(const TPoint& P) {
  POINT p{P.X, P.Y};
  if (GetInnerWindow() != nullptr && GetParent() != nullptr)
    MapWindowPoints(GetParent()->GetHandle(), GetInnerWindow(), &p, 1);
  return TPoint{p.x, p.y};
}

void TgxBarWinControl::ForwardMouseMessage(HWND Wnd, const TMessage& Message) {
  if (Message.Msg < WM_MOUSEFIRST || Message.Msg > WM_MOUSEFIRST + 10 || GetInnerWindow() == nullptr) return;
  // The casts to short keep the sign: a low word of 0xFFFB is -5 and not 65531.
  POINT p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  MapWindowPoints(Wnd, GetInnerWindow(), &p, 1);
  SendMessageA(GetInnerWindow(), Message.Msg, Message.WParam, MAKELPARAM(p.x, p.y));
}

void TgxBarWinControl::ForwardMouseDown(bool Flag) {
  if (!Flag || GetInnerWindow() == nullptr || GetParent() == nullptr) return;
  POINT cursor;
  GetCursorPos(&cursor);
  POINT inParent = cursor;
  ScreenToClient(GetParent()->GetHandle(), &inParent);
  if (PtInRect(AsRECT(&FInnerWindowRect), inParent)) return;
  POINT p = cursor;
  // The result may be negative: with the inner window starting at 40 in the parent and the cursor
  // at 30, p.x is -10. MAKELPARAM keeps the low 16 bits, which read back as -10 through a short.
  ScreenToClient(GetInnerWindow(), &p);
  // There is no original message to copy the key flags from, so they are rebuilt from the
  // keyboard.
  WPARAM keys = 0;
  const TShiftState shift = KeyboardStateToShiftState();
  if (shift.Contains(ssShift)) keys |= MK_SHIFT;
  if (shift.Contains(ssCtrl)) keys |= MK_CONTROL;
  SendMessageA(GetInnerWindow(), WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(p.x, p.y));
}

// ---------------------------------------------------------------- focus

void TgxBarWinControl::PrepareInnerWindow() { FOnGlass = false; }

void TgxBarWinControl::SetFocused(bool Value) {
  if (FFocused == Value) return;
  TgxBarManager* manager = Manager();
  if (Value) {
    // Set before the calls below, which can lead back here; the nested call then returns at the
    // first test.
    FFocused = true;
    // While the lock is held the focus is moving between items, and the window saved earlier must
    // stay the one to return to.
    if (manager == nullptr || manager->GetInputState().FocusedItemChangeLock == 0) gSavedFocus = GetFocus();
    if (!IsActive) Activate(true, true);
    if (GetParent() != nullptr) GetParent()->ControlSelected(this);
    PrepareInnerWindow();
    return;
  }
  // Cleared before FinishEditing for the same reason, and so that a WM_KILLFOCUS from here on is
  // not taken for an edit still running.
  FFocused = false;
  // Escape by itself drops the text even with AlwaysSaveText. Ctrl+Esc and Alt+Esc are system
  // shortcuts and do not count as a cancel.
  const bool escapeAlone = keyDown(VK_ESCAPE) && !keyDown(VK_CONTROL) && !keyDown(VK_MENU);
  FinishEditing(manager != nullptr && manager->AlwaysSaveText && !escapeAlone);
  // Under the lock gSavedFocus is left in place for the item that takes over.
  if (manager == nullptr || manager->GetInputState().FocusedItemChangeLock > 0 || manager->IsDestroying()) return;
  HWND target = gSavedFocus;
  // Emptied before SetFocus, whose messages may start another edit that saves its own window here.
  gSavedFocus = nullptr;
  if (target == nullptr || !IsWindowVisible(target)) {
    auto* owner = dynamic_cast<TWinControl*>(manager->GetOwner());
    HWND form = owner != nullptr && owner->HandleAllocated() ? owner->GetHandle() : nullptr;
    // When the saved window is gone or hidden, the owner's form takes the focus; if that is hidden
    // too, the next window in the z-order does. Without a form handle the focus is left alone.
    target = form != nullptr && IsWindowVisible(form) ? form : form != nullptr ? GetWindow(form, GW_HWNDNEXT) : nullptr;
  }
  if (target != nullptr) SetFocus(target);
}

void TgxBarWinControl::EnabledChanged() {
  SetFocused(false);
  TgxBarItemControl::EnabledChanged();
}

bool TgxBarWinControl::AcceptsMouseByKind() { return IsVerticalParent(); }

bool TgxBarWinControl::AcceptsMouseByState() {
  TgxBarItem* item = GetItemLink() != nullptr ? GetItemLink()->GetItem() : nullptr;
  return TgxBarItemControl::AcceptsMouseByState() && item != nullptr && item->GetSelectable();
}

bool TgxBarWinControl::CanFocus(TgxBarManager* AManager) {
  if (!TgxBarItemControl::CanFocus(AManager)) return false;
  TgxBarItem* item = GetItemLink() != nullptr ? GetItemLink()->GetItem() : nullptr;
  TgxBarManager* own = item != nullptr ? item->GetBarManager() : Manager();
  if (AManager == own) return true;
  // The null tests must come first, because the MDI test below uses both managers.
  if (AManager == nullptr || own == nullptr || FLoadingText) return false;
  return IsMDIParentForm(AManager->MainOrMDIChildForm()) && IsMDIChildForm(own->MainOrMDIChildForm());
}

void TgxBarWinControl::Deactivate(bool Immediate) {
  TgxBarItemControl::Deactivate(Immediate);
  SetFocused(false);
}

void TgxBarWinControl::DoDropDown(bool ByMouse, bool Flag) {
  // The focus comes first, so the inner window has been prepared by the time the press arrives.
  SetFocused(true);
  ForwardMouseDown(ByMouse);
}

void TgxBarWinControl::CloseUp(bool IsSelected, bool& Handled) {
  if (!(IsSelected && FFocused)) {
    TgxBarItemControl::CloseUp(IsSelected, Handled);
    return;
  }
  // The press stays with the edit that has the focus.
  Handled = true;
  POINT cursor;
  GetCursorPos(&cursor);
  ScreenToClient(GetParent()->GetHandle(), &cursor);
  if (!PtInRect(AsRECT(&FInnerWindowRect), cursor)) {
    // The message is built in the parent's client coordinates, because ForwardMouseMessage maps
    // from the window it is given.
    TMessage m{};
    m.Msg = WM_LBUTTONDOWN;
    m.WParam = MK_LBUTTON;
    m.LParam = MAKELPARAM(cursor.x, cursor.y);
    ForwardMouseMessage(GetParent()->GetHandle(), m);
  }
}

bool TgxBarWinControl::OwnsWindow(HWND Wnd) {
  HWND inner = GetInnerWindow();
  // Children count as well, such as the edit field inside a combo box.
  return inner != nullptr && (Wnd == inner || IsChild(inner, Wnd));
}

void TgxBarWinControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The bar hands the release of a click on the selected edit to its window.
  if (Button != mbLeft || GetInnerWindow() == nullptr || !FFocused) return;
  TMessage m{};
  m.Msg = WM_LBUTTONUP;
  m.LParam = MAKELPARAM(X, Y);
  ForwardMouseMessage(GetParent()->GetHandle(), m);
}

// ---------------------------------------------------------------- keys

bool TgxBarWinControl::HandlesKeyDownFirst(Word Key, TShiftState) { return Key == VK_F10 || Key == VK_MENU; }

bool TgxBarWinControl::HandlesKeyUpFirst(Word Key, TShiftState) { return Key == VK_MENU; }

void TgxBarWinControl::HandleSpecialKeyDown(Word& Key, TShiftState Shift) {
  // Counts presses seen here, so that HandleSpecialKeyUp can tell its own Alt from one pressed in
  // another window.
  ++FKeyPressedInside;
  if (Key == VK_MENU) {
    Key = 0;
  } else if (Key == VK_F10) {
    FKeyPressedInside = 0;
    TWatch watch(this);
    TCustomgxBarControl* parent = GetParent();
    if (parent != nullptr) parent->HandleKillFocus();
    // Shift+F10 is swallowed without asking the hook.
    if (Shift.Contains(ssShift) || callKeyboardHook(VK_F10, false, false)) Key = 0;
  }
}

void TgxBarWinControl::HandleSpecialKeyUp(Word& Key, TShiftState) {
  // Alt pressed elsewhere and released here finds a count of 0 and is swallowed.
  if (FKeyPressedInside <= 0) {
    Key = 0;
    return;
  }
  FKeyPressedInside = 0;
  if (Key != VK_MENU) return;
  if (TCustomgxBarControl* parent = GetParent()) parent->HandleKillFocus();
  if (callKeyboardHook(VK_MENU, true, true)) Key = 0;
}

void TgxBarWinControl::RemovePendingChars() {
  HWND wnd = GetInnerWindow();
  if (wnd == nullptr) return;
  MSG msg;
  // The message loop has posted the character before the key-down is dispatched. Left in the
  // queue, the Tab, Enter or Escape character would still reach the edit.
  while (PeekMessageA(&msg, wnd, WM_CHAR, WM_CHAR, PM_REMOVE)) {
  }
}

void TgxBarWinControl::KeyDownInner(Word& Key, TShiftState Shift) {
  if (HandlesKeyDownFirst(Key, Shift)) {
    HandleSpecialKeyDown(Key, Shift);
    return;
  }
  TWatch watch(this);
  if (TgxBarWindowItem* item = WindowItem()) item->KeyDown(Key, Shift);
  // The item's event may have freed the control or its window. The zero key makes InnerWndProc
  // stop at once.
  if (!watch.Alive() || GetInnerWindow() == nullptr) {
    Key = 0;
    return;
  }
  TCustomgxBarControl* parent = GetParent();
  switch (Key) {
    case VK_TAB: {
      StoreText();
      if (!watch.Alive()) break;
      if (IsInnerWindowVisible() && parent != nullptr) {
        RemovePendingChars();
        // Navigation works on a copy, so the outcome for Key does not depend on what it leaves
        // there.
        Word k = VK_TAB;
        parent->NavigateByKey(k, Shift);
      }
      break;
    }
    case VK_RETURN: {
      TgxBarItemLink* link = GetItemLink()->MergeSourceLink();
      link->MakeRecentlyUsed(true);
      if (link != GetItemLink()) GetItemLink()->MakeRecentlyUsed(true);
      StoreText();
      if (!watch.Alive()) break;
      if (IsInnerWindowVisible() && parent != nullptr) {
        RemovePendingChars();
        parent->SetSelectedItemControl(nullptr);
        // Dropping the selection can close the bar, so the parent is checked again before use.
        if (IsBarControlAlive(parent)) parent->HandleKillFocus();
      }
      break;
    }
    case VK_ESCAPE:
      if (parent != nullptr) {
        RemovePendingChars();
        // No StoreText on this path: the typed text is not written to the item here.
        parent->SetSelectedItemControl(nullptr);
        if (IsBarControlAlive(parent) && watch.Alive()) parent->SelectOrClose(this);
      }
      break;
    default:
      // Other keys keep their value and go on to the window's own procedure.
      return;
  }
  Key = 0;
}

void TgxBarWinControl::KeyUpInner(Word& Key, TShiftState Shift) {
  if (HandlesKeyUpFirst(Key, Shift)) {
    HandleSpecialKeyUp(Key, Shift);
    return;
  }
  // A release under Alt means Alt served a combination. Alt+F counts 1 on Alt down, 0 on F up, so
  // the later Alt release is swallowed and does not reach the menu hook.
  if (Shift.Contains(ssAlt)) FKeyPressedInside = 0;
  if (TgxBarWindowItem* item = WindowItem()) item->KeyUp(Key, Shift);
}

void TgxBarWinControl::KeyPressInner(char& Key) {
  if (TgxBarWindowItem* item = WindowItem()) item->KeyPress(Key);
}

// ---------------------------------------------------------------- the inner window's procedure

void TgxBarWinControl::InnerWndProc(TMessage& Message) {
  TWatch watch(this);
  TgxBarWindowItem* item = WindowItem();
  switch (Message.Msg) {
    case WM_SETFOCUS:
      if (item != nullptr) item->Enter();
      if (watch.Alive()) DefaultHandler(Message);
      return;
    case WM_KILLFOCUS: {
      HWND receiver = reinterpret_cast<HWND>(Message.WParam);
      KillFocusHook(receiver);
      if (!watch.Alive()) return;
      TCustomgxBarControl* parent = GetParent();
      if (FFocused) {
        DefaultHandler(Message);
        if (watch.Alive() && parent != nullptr && IsBarControlAlive(parent)) parent->HandleKillFocus();
      } else if (parent != nullptr && parent->GetBarKind() == 0) {
        HWND focus = GetFocus();
        // Finds out whether the focus is still inside the bar: on the bar itself, on its child, or
        // one level deeper. The extra step up below is taken when the parent is not itself a bar.
        HWND counted = parent->HandleAllocated() && focus == parent->GetHandle() ? focus : ::GetParent(focus);
        if (counted != nullptr && parent->HandleAllocated() && counted != parent->GetHandle() &&
            dynamic_cast<TCustomgxBarControl*>(TWinControl::FindControl(counted)) == nullptr)
          counted = ::GetParent(counted);
        if (!parent->HandleAllocated() || counted != parent->GetHandle()) {
          DefaultHandler(Message);
          RemovePendingChars();
          if (watch.Alive() && IsBarControlAlive(parent)) parent->HandleKillFocus();
        }
      } else {
        DefaultHandler(Message);
      }
      if (watch.Alive() && item != nullptr) item->Exit();
      return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      Word key = static_cast<Word>(Message.WParam);
      const TShiftState shift = KeyDataToShiftState(Message.LParam);
      if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN)
        KeyDownInner(key, shift);
      else
        KeyUpInner(key, shift);
      if (key == 0) {
        Message.Result = 0;
        return;
      }
      // An event may have replaced the key, so the window gets the changed one.
      Message.WParam = key;
      if (watch.Alive()) DefaultHandler(Message);
      return;
    }
    case WM_CHAR: {
      char key = static_cast<char>(Message.WParam);
      KeyPressInner(key);
      if (key == 0) {
        Message.Result = 0;
        return;
      }
      // Through unsigned char a character such as 0xE4 stays 0xE4; a negative char would be
      // widened to a large value.
      Message.WParam = static_cast<unsigned char>(key);
      if (watch.Alive()) DefaultHandler(Message);
      return;
    }
    // Leaves the switch to reach the EN_CHANGE test below it.
    case WM_COMMAND:
      break;
    case WM_RBUTTONDOWN: {
      const TPoint p = InnerToParent(
          TPoint{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))});
      MouseDown(mbRight, KeysToShiftState(Message.WParam), p.X, p.Y);
      if (watch.Alive() && GetParent() != nullptr)
        SendMessageA(GetParent()->GetHandle(), WM_RBUTTONDOWN, Message.WParam, MAKELPARAM(p.X, p.Y));
      return;
    }
    default:
      if (Message.Msg >= WM_LBUTTONDOWN && Message.Msg <= WM_MOUSEWHEEL) {
        HWND inner = GetInnerWindow();
        // While the inner window holds the capture, as in a text selection by dragging, its mouse
        // messages pass wherever the cursor is.
        if (GetCapture() == inner || GetParent() == nullptr) break;
        TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
        // The wheel message carries screen coordinates, the other mouse messages those of the
        // inner window; both end up in the parent's.
        if (Message.Msg == WM_MOUSEWHEEL) {
          POINT s{p.X, p.Y};
          ScreenToClient(GetParent()->GetHandle(), &s);
          p = TPoint{s.x, s.y};
        } else {
          p = InnerToParent(p);
        }
        const TRect bounds = GetViewInfo()->GetBounds();
        const bool inInner = PtInRect(AsRECT(&FInnerWindowRect), POINT{p.X, p.Y});
        const bool inControl = PtInRect(AsRECT(&bounds), POINT{p.X, p.Y});
        // With the control at 0 to 140 and the inner window at 40 to 140, a point at 20 is dropped
        // here, while 60 and 150 pass on.
        if (!inInner && inControl) return;
      }
      break;
  }
  if (Message.Msg == WM_COMMAND && HIWORD(Message.WParam) == EN_CHANGE) {
    // FLoadingText keeps a text set by the program from being reported as the user's change.
    if (!FLoadingText && item != nullptr) item->CurChange();
    return;
  }
  if (watch.Alive()) DefaultHandler(Message);
}
