#pragma once
// What a look offers so that a toolbar button can cross-fade between its
// normal and hot pictures: it draws the control, as its draw parameters
// stand, into a picture of the control's size. No look of this library
// offers it; a look that does makes the buttons of its toolbars fade.
#include "GraphicsTypes.h"

class TgxBarItemControl;
class TuiCanvas;

struct IgxBarItemFadingPainter {
  // R is the control's rectangle; the canvas's origin already sits at its
  // top-left corner.
  virtual void DrawFadingImage(TgxBarItemControl* AControl, TuiCanvas* ACanvas, const TRect& R) = 0;

 protected:
  ~IgxBarItemFadingPainter() = default;
};
