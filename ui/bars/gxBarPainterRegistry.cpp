/*
 * Maps paint style numbers to painter classes, and painter classes to the customization form's
 * look. Only class references are handed out, so no painter is created here, and unknown input
 * falls back to the standard choice.
 */
#include "gxBarPainterRegistry.h"

#include "gxBarFlatPainter.h"
#include "gxBarOffice11Painter.h"
#include "gxBarStandardPainters.h"
#include "gxBarXPPainter.h"

namespace {
// Nothing in the library sets it: a skin look joins by setting this.
const TMetaClass* gSkinPainterClass = nullptr;
}  // namespace

const TMetaClass* GetSkinPainterClass() {
  // As long as no skin class is set, paint style 5 gives the same painter as style 0.
  return gSkinPainterClass ? gSkinPainterClass : TgxBarStandardPainter::StaticClass();
}

const TMetaClass* GetPainterClassOfPaintStyle(Integer PaintStyle) {
  switch (PaintStyle) {
    case 1: return TgxBarEnhancedPainter::StaticClass();
    case 2: return TgxBarFlatPainter::StaticClass();
    case 3: return TgxBarXPPainter::StaticClass();
    case 4: return TgxBarOffice11Painter::StaticClass();
    case 5: return GetSkinPainterClass();
    default: return TgxBarStandardPainter::StaticClass();
  }
}

TgxBarCustomizationLook GetCustomizationLookOfPainterClass(const TMetaClass* PainterClass) {
  // A null class counts as standard, so callers need not test for it.
  if (PainterClass == nullptr) return bclStandard;
  // Office 11 derives from flat: the narrower family first.
  if (PainterClass->InheritsFrom(TgxBarOffice11Painter::StaticClass())) return bclOffice11;
  if (PainterClass->InheritsFrom(TgxBarFlatPainter::StaticClass())) return bclFlat;
  if (PainterClass->InheritsFrom(TgxBarXPPainter::StaticClass())) return bclXP;
  return bclStandard;
}
