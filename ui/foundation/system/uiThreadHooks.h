#pragma once
// Window hooks installed for the calling thread only.
#include <windows.h>

// Hook := the new hook of kind HookId running HookProc on this thread.
void SetThreadHook(HHOOK& Hook, int HookId, HOOKPROC HookProc);
// Unhooks Hook when it is set and clears it.
void RemoveThreadHook(HHOOK& Hook);
