#pragma once
// The field types of a table applied in one place: stored sizes, the largest
// declared sizes, key widths, value-to-key encoding and default value checks.
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/Types.h"

// Stored size from type, subtype and declared size.
void SetFieldPhysicalSize(TFieldDesc& field);
void CopyFieldDecimals(TFieldDesc& field);
// Largest declared size a type allows; 0 for an unknown type.
Integer MaxFieldSizeForType(Integer dataType, Integer subType);
// Bytes of the field's value inside an index key (8 for BCD).
Integer FieldKeySize(const TFieldDesc& field);
// Writes the order-preserving key form of value (the field's PhysicalSize
// bytes) at keyPart + 1, leaving keyPart[0], the not-null byte, to the caller;
// FieldKeySize(field) bytes follow it. With upperCase a string value is first
// upper-cased in place by the locale. A malformed BCD value keys as 0.
void FieldValueToKey(const TFieldDesc& field, Byte* value, Byte* keyPart, Cardinal locale, bool upperCase);
// Whether text (neutral syntax) may be the default value of a field of the type.
bool IsValidDefaultValue(const String& text, Integer dataType);
