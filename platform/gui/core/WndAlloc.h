#pragma once
// Hidden windows whose messages go to a function: the timers', the popup
// menus' and the application's own windows.
#include <windows.h>

#include <functional>

#include "Messages.h"

using TWndMethodProc = std::function<void(TMessage& Message)>;

// A hidden top-level window; messages the method leaves unanswered should be
// passed to DefWindowProc by the method itself.
HWND AllocateHWnd(TWndMethodProc Method);
// Destroys a window made by AllocateHWnd (0 is ignored).
void DeallocateHWnd(HWND Wnd);
