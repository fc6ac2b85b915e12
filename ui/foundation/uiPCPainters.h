#pragma once
// The page-control styles and the state they share: the light face colour,
// the OneNote palette that follows the Office 2003 scheme, and the start-up
// that registers the nine styles.
#include "ui/foundation/uiLookAndFeel.h"
#include "ui/foundation/uiPCButtonPainters.h"
#include "ui/foundation/uiPCFlatPainters.h"
#include "ui/foundation/uiPCSlantedPainters.h"
#include "ui/foundation/uiPCStandardPainter.h"
#include "ui/foundation/uiPCTabsPainters.h"

// clBtnFace with each channel raised by 20 (above 235 gives 255), as it was at start-up.
TColor GetPCLightFaceColor();
// Entries 1 to 6 of the palette for the current Office 2003 scheme.
TColor GetOneNoteColor(Integer Entry);
// Re-reads the OneNote palette from the current scheme.
void RefreshOneNotePalette();
// Brightness raised by Percent per cent of its own value, through hue,
// saturation and brightness; never above white.
TColor LightenColor(TColor Color, Integer Percent);

// Refreshes the OneNote palette when the system colours change.
class TuiPaletteChangedNotifier : public TuiSystemPaletteChangedNotifier {
 public:
  TuiPaletteChangedNotifier() : TuiSystemPaletteChangedNotifier(true) {}
  void FireChanged() override;
};

// Computes the shared colours and registers the nine styles in order; the
// finalization unregisters them in the same order.
void InitializePCPaintersUnit();
void FinalizePCPaintersUnit();
