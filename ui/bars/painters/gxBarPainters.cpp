/*
 * Fills the painter registry with five looks, numbered 0 to 4; the first two share the kind
 * bclStandard, the others differ.
 */
#include "gxBarPainters.h"

#include "gxBarPainterRegistry.h"

void RegisterBarPainters() {
  RegisterPainterClass(0, TgxBarStandardPainter::StaticClass(), bclStandard);
  RegisterPainterClass(1, TgxBarEnhancedPainter::StaticClass(), bclStandard);
  RegisterPainterClass(2, TgxBarFlatPainter::StaticClass(), bclFlat);
  RegisterPainterClass(3, TgxBarXPPainter::StaticClass(), bclXP);
  RegisterPainterClass(4, TgxBarOffice11Painter::StaticClass(), bclOffice11);
}
