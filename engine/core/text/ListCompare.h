#pragma once
// Comparisons of the engine's sorted lists; each returns −1, 0 or 1.
// The lists that hold objects compare the object's key with these.
#include "platform/rtl/Types.h"

// Names, both trimmed, case-insensitive: the open-file registry and a
// database's open tables.
int CompareFileName(const String& name1, const String& name2);
int CompareTableName(const String& name1, const String& name2);
// The start of a locked range with an offset.
int CompareRegionStart(Int64 start, Int64 offset);
// A cached buffer's number with a number.
int CompareBufferNumber(Cardinal number1, Cardinal number2);
int CompareIntegers(Integer value1, Integer value2);
