#pragma once
// The looks by paint style number. The manager and the customization form
// ask here, so that only the painters themselves know the concrete painters.
#include "platform/rtl/Types.h"

class TMetaClass;

// The painter class of a paint style number (0 standard, 1 enhanced, 2 flat,
// 3 XP, 4 Office 11, 5 the skin painter class); any other number gives the
// standard painter.
const TMetaClass* GetPainterClassOfPaintStyle(Integer PaintStyle);
// The class of the skin paint style; initially the standard painter.
const TMetaClass* GetSkinPainterClass();

// The customization form's drawing family of a bar painter class.
enum TgxBarCustomizationLook { bclStandard, bclFlat, bclOffice11, bclXP };
TgxBarCustomizationLook GetCustomizationLookOfPainterClass(const TMetaClass* PainterClass);
