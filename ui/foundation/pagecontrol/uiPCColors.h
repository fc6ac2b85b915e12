#pragma once
// The colours the page-control styles share: the light face colour and the
// OneNote palette that follows the Office 2003 scheme.
#include "Colors.h"

// clBtnFace with each channel raised by 20 (above 235 gives 255), as it was at start-up.
TColor GetPCLightFaceColor();
// Computes it again from clBtnFace (the styles' start-up).
void RefreshPCLightFaceColor();
// Entries 1 to 6 of the palette for the current Office 2003 scheme.
TColor GetOneNoteColor(Integer Entry);
// Re-reads the OneNote palette from the current scheme.
void RefreshOneNotePalette();
// Brightness raised by Percent per cent of its own value, through hue,
// saturation and brightness; never above white.
TColor LightenColor(TColor Color, Integer Percent);
