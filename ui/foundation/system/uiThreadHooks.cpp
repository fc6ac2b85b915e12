/*
 * A null module suits a hook limited to the current thread's id.
 */
#include "uiThreadHooks.h"

void SetThreadHook(HHOOK& Hook, int HookId, HOOKPROC HookProc) {
  Hook = SetWindowsHookExA(HookId, HookProc, nullptr, GetCurrentThreadId());
}

void RemoveThreadHook(HHOOK& Hook) {
  if (Hook == nullptr) return;
  UnhookWindowsHookEx(Hook);
  Hook = nullptr;
}
