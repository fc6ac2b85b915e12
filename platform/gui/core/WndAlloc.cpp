/*
 * Gives a function object a hidden window of its own. The object lives on the heap, with its
 * address in the window's user data, from AllocateHWnd until DeallocateHWnd.
 */
#include "WndAlloc.h"

#include "ControlHost.h"

namespace {

const char* const kUtilClass = "TUtilWindow";

LRESULT CALLBACK UtilWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* method = reinterpret_cast<TWndMethodProc*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  // Messages sent during creation arrive before the user data is set and get the default handling.
  if (!method || !*method) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  TMessage m{Msg, WParam, LParam, 0};
  // No exception may unwind through the system's call into this procedure.
  try {
    (*method)(m);
  } catch (...) {
    if (IControlHost* host = ControlHost()) host->HandleException(nullptr);
  }
  return m.Result;
}

}  // namespace

HWND AllocateHWnd(TWndMethodProc Method) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (!GetClassInfoA(inst, kUtilClass, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = UtilWindowProc;
    wc.hInstance = inst;
    wc.lpszClassName = kUtilClass;
    RegisterClassA(&wc);
  }
  HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
  if (wnd) SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethodProc(std::move(Method))));
  return wnd;
}

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd) return;
  auto* method = reinterpret_cast<TWndMethodProc*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  // Cleared first, so the messages of destruction no longer reach the method.
  SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
  DestroyWindow(Wnd);
  delete method;
}
