#pragma once
// The frame of the library's drop-down windows (drop-down lists and pop-up
// panels of combo-like items).
#include <windows.h>

#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

// The non-client area's look: a band or none, a flat border, the size
// grip's corner, and the close button hot when either flag is set and
// pressed when both are.
struct TgxDropDownFrameState {
  bool WithBand = false;
  bool Flat = false;
  Integer Corner = 0;
  bool CloseHot = false;
  bool ClosePressed = false;
};

// Paints the window's non-client area: a one-colour border and, WithBand,
// the band that the client offset leaves on the top (corners 0, 1) or bottom
// (2, 3) edge, with the size grip in Corner and the close button at the
// band's other end. GripRect and CloseRect come back in screen coordinates,
// empty without a band.
void DrawDropDownWindowNonClient(HWND Wnd, const TgxDropDownFrameState& State, TRect& GripRect, TRect& CloseRect);
