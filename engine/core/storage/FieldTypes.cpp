/*
 * Derives stored widths, index key bytes and default value checks from a field's data type.
 * SetFieldPhysicalSize has to run first: it sets PhysicalSize, which FieldKeySize returns for
 * types other than BCD and which bounds the copies in FieldValueToKey. A key part is one byte left
 * to the caller, then the encoded value. A type without a case of its own falls to the default
 * branch, so a new type must be added to each switch that should treat it differently.
 */
#include "engine/core/storage/FieldTypes.h"

#include <cstring>

#include "platform/rtl/Bcd.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/storage/NumberKeys.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/text/ValueText.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

void SetFieldPhysicalSize(TFieldDesc& field) {
  Integer size = field.Size;
  switch (field.DataType) {
    case FIELD_TYPE_STRING:
      // One byte more than the text takes: a declared size of 10 is stored in 11 bytes, or in 21
      // when wide. Types that reach the default branch keep their declared size.
      size = field.SubType == FIELD_SUBTYPE_WIDE_STRING ? 2 * size + 1 : size + 1;
      break;
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_TIME:
      size = 4;
      break;
    case FIELD_TYPE_BLOB:
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
    case FIELD_TYPE_LARGEINT:
      size = 8;
      break;
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
      size = 2;
      break;
    case FIELD_TYPE_BCD:
      size = 34;
      break;
    default:
      break;
  }
  field.PhysicalSize = static_cast<Word>(size);
}

void CopyFieldDecimals(TFieldDesc& field) { field.PhysicalDecimals = field.Decimals; }

Integer MaxFieldSizeForType(Integer dataType, Integer subType) {
  switch (dataType) {
    case FIELD_TYPE_STRING:
      return subType == FIELD_SUBTYPE_WIDE_STRING ? 256 : subType == FIELD_SUBTYPE_GUID ? 39 : 513;
    case FIELD_TYPE_BLOB:
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      return 513;
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_TIME:
      return 4;
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
      return 2;
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
    case FIELD_TYPE_LARGEINT:
      return 8;
    case FIELD_TYPE_BCD:
      return 34;
    default:
      return 0;
  }
}

Integer FieldKeySize(const TFieldDesc& field) {
  // A BCD value is stored in 34 bytes but keyed as an 8-byte currency, so its key width cannot
  // come from PhysicalSize.
  return field.DataType == FIELD_TYPE_BCD ? 8 : field.PhysicalSize;
}

void FieldValueToKey(const TFieldDesc& field, Byte* value, Byte* keyPart, Cardinal locale, bool upperCase) {
  Byte* key = keyPart + 1;
  switch (field.DataType) {
    case FIELD_TYPE_STRING: {
      // The text and its terminator, never more than the stored value.
      const size_t size = field.PhysicalSize;
      // The search stops at size, so a value that fills its field without a terminator is taken
      // whole.
      const void* end = std::memchr(value, 0, size);
      const size_t length = end ? static_cast<size_t>(static_cast<const Byte*>(end) - value) : size;
      // The result goes back into value, so the caller's buffer changes too. Copying length bytes
      // back relies on upper-casing to keep the byte count.
      if (upperCase && length > 0) {
        String text(reinterpret_cast<const char*>(value), length);
        LocaleUpperCase(locale, text);
        std::memcpy(value, text.data(), length);
      }
      // With size 11, "abc" copies 4 bytes; the other 7 bytes of the key part keep what the caller
      // had there.
      std::memcpy(key, value, length < size ? length + 1 : size);
      break;
    }
    case FIELD_TYPE_BCD: {
      // Beyond the key's range: the nearer limit keeps the order that 0 would break.
      CurrencyToKey(BcdToCurrencyClamped(BcdFromBytes(value)), key);
      break;
    }
    // The cases of IsNumberKeyType: one switch, where asking it first would be a second.
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_TIME:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_LARGEINT:
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIMESTAMP:
      NumberValueToKey(field.DataType, value, key);
      break;
    default:
      std::memcpy(key, value, field.PhysicalSize);
      break;
  }
}

bool IsValidDefaultValue(const String& text, Integer dataType) {
  // Empty means that no value is set. It is accepted ahead of the switch, so a BLOB field, which
  // refuses all other text, still passes without a default.
  if (text.empty()) return true;
  switch (dataType) {
    case FIELD_TYPE_DATE:
      return SameText(text, "CURRENT_DATE") || IsValidDateText(text);
    case FIELD_TYPE_BLOB:
      return false;
    case FIELD_TYPE_BOOLEAN:
      return IsValidBooleanText(text);
    case FIELD_TYPE_SMALLINT:
      return IsValidSmallIntText(text);
    case FIELD_TYPE_INTEGER:
      return IsValidIntegerText(text);
    case FIELD_TYPE_FLOAT:
      return IsValidFloatText(text);
    case FIELD_TYPE_BCD:
      return IsValidCurrencyText(text);
    case FIELD_TYPE_TIME:
      return SameText(text, "CURRENT_TIME") || IsValidTimeText(text);
    case FIELD_TYPE_TIMESTAMP:
      return SameText(text, "CURRENT_TIMESTAMP") || SameText(text, "CURRENT_DATE") ||
             SameText(text, "CURRENT_TIME") || IsValidDateTimeText(text);
    case FIELD_TYPE_WORD:
      return IsValidWordText(text);
    case FIELD_TYPE_LARGEINT:
      return IsValidLargeIntText(text);
    default:
      return true;
  }
}
