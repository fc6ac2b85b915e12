#pragma once
// Screen geometry shared by the accessibility objects.
#include "WinControl.h"
#include "platform/rtl/GeometryTypes.h"

// A rectangle in Window's client coordinates on the screen; empty without
// a window.
TRect MapClientToScreen(TWinControl* Window, TRect R);
