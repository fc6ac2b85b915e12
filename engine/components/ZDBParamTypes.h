#pragma once
// Field data types of parameters and custom functions in the engine's terms (type and subtype
// numbers), both ways.
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Types.h"

struct TEngineTypeCode {
  Byte Type = 0;  // 0: the data type has no engine type
  Byte SubType = 0;
};

TEngineTypeCode EngineTypeOfFieldType(TFieldType DataType);
// The data type a field of that engine type and subtype reads as; ftUnknown when none.
TFieldType FieldTypeOfEngineType(Byte Type, Byte SubType);
