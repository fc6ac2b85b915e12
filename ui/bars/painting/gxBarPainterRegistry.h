#pragma once
// The looks by paint style number. The manager and the customization form
// ask here, so that only the painters themselves know the concrete painters;
// the painters' room puts its rows in at start-up (RegisterBarPainters).
#include "platform/rtl/Types.h"

class TMetaClass;

// The customization form's drawing family of a bar painter class.
enum TgxBarCustomizationLook { bclStandard, bclFlat, bclOffice11, bclXP };

// A look under its paint style number (0 standard, 1 enhanced, 2 flat, 3 XP,
// 4 Office 11, 5 a skin look); registering a number again replaces its row.
// Look is the form's family for the class and for classes derived from it.
void RegisterPainterClass(Integer PaintStyle, const TMetaClass* PainterClass, TgxBarCustomizationLook Look);

// The painter class of a paint style number; a number without a row gives
// the standard look (style 0), which must be registered.
const TMetaClass* GetPainterClassOfPaintStyle(Integer PaintStyle);
// The family of the nearest registered class PainterClass derives from
// (standard for nil or none).
TgxBarCustomizationLook GetCustomizationLookOfPainterClass(const TMetaClass* PainterClass);
