#pragma once
// The page-control styles: the start-up that registers the nine styles and
// keeps the OneNote palette in step with the system colours.
#include "uiLookAndFeel.h"
#include "uiPCButtonPainters.h"
#include "uiPCColors.h"
#include "uiPCFlatPainters.h"
#include "uiPCSlantedPainters.h"
#include "uiPCStandardPainter.h"
#include "uiPCTabsPainters.h"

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
