/*
 * Starts and stops the page-control styles behind a use counter: the first initialization prepares
 * constants and palettes before it registers the painter classes, the matching last finalization
 * takes them down, and a notifier refreshes the OneNote colours in between.
 */
#include "uiPCPainters.h"

#include <memory>

#include "gxOffice11.h"
#include "uiPCColors.h"
#include "uiPCConsts.h"
#include "uiPCPaintersFactory.h"

namespace {

std::unique_ptr<TuiPaletteChangedNotifier> paletteNotifier;
Integer unitCounter = 0;

// The order matters: the registry's lookups return the first class that answers.
const TuiPCPainterClass* const registeredClasses[] = {
    TuiPCTabsPainter::Class(),         TuiPCButtonsPainter::Class(), TuiPCFlatButtonsPainter::Class(),
    TuiPCExtraFlatPainter::Class(),    TuiPCUltraFlatPainter::Class(), TuiPCFlatPainter::Class(),
    TuiPCOffice11Painter::Class(),     TuiPCSlantedPainter::Class(), TuiPCOneNotePainter::Class()};

}  // namespace

void TuiPaletteChangedNotifier::FireChanged() {
  // Done first, so whatever the base call sets off finds the new colours.
  RefreshOneNotePalette();
  TuiSystemPaletteChangedNotifier::FireChanged();
}

void InitializePCPaintersUnit() {
  if (unitCounter++ != 0) return;
  InitializePCConstsUnit();
  AcquireOffice11Palette();
  RefreshPCLightFaceColor();
  RefreshOneNotePalette();
  paletteNotifier = std::make_unique<TuiPaletteChangedNotifier>();
  for (const TuiPCPainterClass* c : registeredClasses) RegisterPCPainterClass(c);
}

void FinalizePCPaintersUnit() {
  // A call without a matching initialization does nothing, which keeps the counter from going
  // below zero.
  if (unitCounter == 0 || --unitCounter != 0) return;
  for (const TuiPCPainterClass* c : registeredClasses) UnregisterPCPainterClass(c);
  paletteNotifier.reset();
  ReleaseOffice11Palette();
  FinalizePCConstsUnit();
}
