#pragma once
// Field descriptors built in the tests, in the order a table definition lists their settings.
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/Types.h"

inline TFieldDesc MakeField(Integer number, const String& name, Byte type, Word size = 0, Byte subType = 0) {
  TFieldDesc f;
  f.FieldNo = SmallInt(number);
  f.FieldName = name;
  f.DataType = type;
  f.Size = size;
  f.SubType = subType;
  return f;
}
