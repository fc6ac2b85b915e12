/*
 * Puts one of a fixed pool of window procedures in place of a window's own; the address found in
 * the window then tells which hook is on top. A message enters through the procedure of its slot
 * and goes to Dispatch, which hands it to the owning hook's method or, in a slot without an owner,
 * straight to the replaced procedure. The slot table is shared by all hooks.
 */
#include "WindowHook.h"

#include <array>
#include <utility>

#include "WndAlloc.h"

namespace {

constexpr int kSlots = 64;
constexpr UINT kDeferMessage = WM_APP + 0x4757;

struct Slot {
  bool Used = false;
  TWindowProcHook* Owner = nullptr;  // null in a used slot: orphaned, passes everything on
  WNDPROC Previous = nullptr;
};

std::array<Slot, kSlots> gSlots;

template <int N>
LRESULT CALLBACK SlotProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  return TWindowProcHook::Dispatch(N, Wnd, Msg, WParam, LParam);
}

// One instantiation per index gives kSlots distinct functions: entry 5 is SlotProc<5>, which
// reports slot 5 to Dispatch.
template <int... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeProcs(std::integer_sequence<int, N...>) {
  return {&SlotProc<N>...};
}
const std::array<WNDPROC, kSlots> gProcs = MakeProcs(std::make_integer_sequence<int, kSlots>());

}  // namespace

TWindowProcHook::TWindowProcHook(TMethod Method) : FMethod(std::move(Method)) {}

TWindowProcHook::~TWindowProcHook() {
  Unhook();
  if (FUtility) DeallocateHWnd(FUtility);
}

bool TWindowProcHook::Hook(HWND Wnd) {
  // The current window is let go first, even when the new one then turns out to be invalid.
  if (FWnd) Unhook();
  if (!Wnd || !IsWindow(Wnd)) return false;
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i)
    if (!gSlots[i].Used) slot = i;
  if (slot < 0) return false;
  // The slot gets its owner before the procedure goes in, so that a message arriving through it
  // finds the hook.
  gSlots[slot] = Slot{true, this, nullptr};
  gSlots[slot].Previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gProcs[slot])));
  FWnd = Wnd;
  FSlot = slot;
  FPrevious = gSlots[slot].Previous;
  return true;
}

bool TWindowProcHook::IsOnTop() const {
  return FWnd && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(FWnd, GWLP_WNDPROC)) == gProcs[FSlot];
}

bool TWindowProcHook::Unhook() {
  if (!FWnd) return true;
  bool onTop = IsOnTop();
  if (onTop) {
    SetWindowLongPtrA(FWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevious));
    gSlots[FSlot] = Slot();
  } else if (IsWindow(FWnd)) {
    // Someone else's procedure calls ours: ours stays in the chain.
    gSlots[FSlot].Owner = nullptr;
  } else {
    // The window no longer exists, so nothing can call the procedure through it and the slot is
    // free for reuse.
    gSlots[FSlot] = Slot();
  }
  FWnd = nullptr;
  FSlot = -1;
  FPrevious = nullptr;
  return onTop;
}

LRESULT TWindowProcHook::CallPrevious(TMessage& Message) const {
  Message.Result = FPrevious ? CallWindowProcA(FPrevious, FWnd, Message.Msg, Message.WParam, Message.LParam)
                             : DefWindowProcA(FWnd, Message.Msg, Message.WParam, Message.LParam);
  return Message.Result;
}

LRESULT TWindowProcHook::Dispatch(int SlotIndex, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  Slot& slot = gSlots[SlotIndex];
  if (TWindowProcHook* hook = slot.Owner) {
    TMessage m{Msg, WParam, LParam, 0};
    if (hook->FMethod)
      hook->FMethod(m);
    else
      hook->CallPrevious(m);
    // The method has seen WM_NCDESTROY by now; giving up the slot afterwards lets it still use
    // CallPrevious for that message.
    if (Msg == WM_NCDESTROY && hook->FWnd == Wnd) {
      // The window is gone: nothing to put back.
      gSlots[SlotIndex] = Slot();
      hook->FWnd = nullptr;
      hook->FSlot = -1;
      hook->FPrevious = nullptr;
    }
    return m.Result;
  }
  // Read before the slot is cleared, which would wipe it.
  WNDPROC previous = slot.Previous;
  if (Msg == WM_NCDESTROY) slot = Slot();
  return previous ? CallWindowProcA(previous, Wnd, Msg, WParam, LParam) : DefWindowProcA(Wnd, Msg, WParam, LParam);
}

// One action is held at a time: after two calls in a row the first message runs the second action
// and the second message finds nothing to run.
void TWindowProcHook::Defer(std::function<void()> Action) {
  FDeferred = std::move(Action);
  if (!FUtility) {
    FUtility = AllocateHWnd([this](TMessage& m) {
      if (m.Msg == kDeferMessage) {
        // Moved out before it runs, so that the action may call Defer itself.
        auto action = std::move(FDeferred);
        FDeferred = nullptr;
        if (action) action();
        return;
      }
      m.Result = DefWindowProcA(FUtility, m.Msg, m.WParam, m.LParam);
    });
  }
  PostMessageA(FUtility, kDeferMessage, 0, 0);
}
