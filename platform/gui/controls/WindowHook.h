#pragma once
// Subclassing of a window that belongs to someone else: our method sees its
// messages first and passes them on to the procedure it replaced. Each hook
// installs a procedure of its own address, so a hook can tell whether
// another one was installed over it since.
#include <windows.h>

#include <functional>

#include "Messages.h"

class TWindowProcHook {
 public:
  // The method answers a message or passes it on with CallPrevious.
  using TMethod = std::function<void(TMessage& Message)>;

  explicit TWindowProcHook(TMethod Method);
  ~TWindowProcHook();
  TWindowProcHook(const TWindowProcHook&) = delete;
  TWindowProcHook& operator=(const TWindowProcHook&) = delete;

  // False when no hook slot is free or the window is gone.
  bool Hook(HWND Wnd);
  // Puts the previous procedure back. When another procedure was installed
  // over ours, the chain is left as it is (ours keeps passing every message
  // on) and the result is false.
  bool Unhook();
  bool IsHooked() const { return FWnd != nullptr; }
  HWND GetWindow() const { return FWnd; }
  // The window's procedure is ours right now.
  bool IsOnTop() const;
  LRESULT CallPrevious(TMessage& Message) const;

  // Runs Action once the messages already queued have been served (through
  // a hidden window of the hook's own); used to hook a recreated window.
  void Defer(std::function<void()> Action);

  // The window procedures' way in (one per slot).
  static LRESULT Dispatch(int Slot, HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

 private:
  TMethod FMethod;
  HWND FWnd = nullptr;
  WNDPROC FPrevious = nullptr;
  int FSlot = -1;
  HWND FUtility = nullptr;
  std::function<void()> FDeferred;
};
