#pragma once
// The frame of the library's drop-down windows (drop-down lists and pop-up
// panels of combo-like items).
#include <windows.h>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

// Paints the window's non-client area: a one-colour border and, WithBand,
// the band that the client offset leaves on the top (corners 0, 1) or bottom
// (2, 3) edge, with the size grip in Corner and the close button at the
// band's other end. GripRect and CloseRect come back in screen coordinates,
// empty without a band. The button is hot when either flag is set and
// pressed when both are.
void DrawDropDownWindowNonClient(HWND Wnd, bool WithBand, bool Flat, Integer Corner, TRect& GripRect,
                                 TRect& CloseRect, bool CloseHot, bool ClosePressed);
