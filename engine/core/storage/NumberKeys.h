#pragma once
// The key bytes of the number types, which need neither a locale nor a copy of the value.
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/KeyEncoding.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Types.h"

inline bool IsNumberKeyType(Byte dataType) {
  switch (dataType) {
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_TIME:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_LARGEINT:
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
      return true;
    default:
      return false;
  }
}

// The key bytes of a value of a number type (IsNumberKeyType) at key.
inline void NumberValueToKey(Byte dataType, const Byte* value, Byte* key) {
  switch (dataType) {
    case FIELD_TYPE_SMALLINT:
      SmallIntToKey(LoadI16(value), key);
      break;
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_BOOLEAN:
      WordToKey(LoadU16(value), key);
      break;
    case FIELD_TYPE_LARGEINT:
      LargeIntToKey(LoadI64(value), key);
      break;
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
      FloatToKey(LoadDouble(value), key);
      break;
    default:
      IntegerToKey(LoadI32(value), key);
      break;
  }
}
