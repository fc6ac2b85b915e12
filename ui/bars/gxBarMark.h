#pragma once
// The mark at the end of a toolbar: its states, its "More Buttons" hint and
// the quick-customization window it opens (the window's operations are the
// toolbar window's own, kept in gxBarMark.cpp).
#include <functional>

#include "platform/rtl/GeometryTypes.h"

struct IgxBarToolbarWindow;
class TgxBarControl;
class TgxBarControlMarkFadingHelper;


// Places and shows a quick-customization window of the given size next to
// the mark rectangle R (screen coordinates). Beside a vertical parent it
// opens at the mark's right edge; below a horizontal one its left edge
// meets the mark's left edge, or with AlignRight its right edge the mark's
// right edge. Either way it is kept inside the work area.
void PlaceNextToMark(TgxBarControl* AWindow, const TRect& R, bool AlignRight);
