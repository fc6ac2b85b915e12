/*
 * Two switch tables translate between the class library's field types and the engine's pairs of
 * type and subtype. They are not exact inverses: several data types share one engine code, and
 * some engine codes are only read and never produced, so a type sent through both functions can
 * come back as a more general one.
 */
#include "engine/components/ZDBParamTypes.h"

#include "engine/core/FieldDescriptor.h"

TEngineTypeCode EngineTypeOfFieldType(TFieldType DataType) {
  switch (DataType) {
    case ftString: return {FIELD_TYPE_STRING, 0};
    case ftFixedChar: return {FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR};
    case ftWideString: return {FIELD_TYPE_STRING, FIELD_SUBTYPE_WIDE_STRING};
    case ftGuid: return {FIELD_TYPE_STRING, FIELD_SUBTYPE_GUID};
    case ftSmallint: return {FIELD_TYPE_SMALLINT, 0};
    case ftInteger: return {FIELD_TYPE_INTEGER, 0};
    case ftAutoInc: return {FIELD_TYPE_INTEGER, FIELD_SUBTYPE_AUTOINC};
    case ftWord: return {FIELD_TYPE_WORD, 0};
    case ftBoolean: return {FIELD_TYPE_BOOLEAN, 0};
    case ftFloat: return {FIELD_TYPE_FLOAT, 0};
    case ftCurrency: return {FIELD_TYPE_FLOAT, FIELD_SUBTYPE_MONEY};
    case ftBCD: return {FIELD_TYPE_BCD, 0};
    case ftDate: return {FIELD_TYPE_DATE, 0};
    case ftTime: return {FIELD_TYPE_TIME, 0};
    case ftDateTime: return {FIELD_TYPE_TIMESTAMP, 0};
    case ftBytes: return {FIELD_TYPE_BYTES, 0};
    case ftVarBytes: return {FIELD_TYPE_VARBYTES, 0};
    // These six kinds share one code, so which of them it was cannot be told on the way back.
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob: return {FIELD_TYPE_BLOB, 0};
    case ftMemo:
    case ftFmtMemo: return {FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO};
    case ftGraphic: return {FIELD_TYPE_BLOB, FIELD_SUBTYPE_GRAPHIC};
    // The types written as bare numbers have subtype 0; 20 to 23 are matched by the same numbers
    // in FieldTypeOfEngineType, so both switches must change together.
    case ftCursor: return {17, 0};
    case ftLargeint: return {FIELD_TYPE_LARGEINT, 0};
    case ftADT: return {20, 0};
    case ftArray: return {21, 0};
    case ftReference: return {22, 0};
    case ftDataSet: return {23, 0};
    default: return {0, 0};
  }
}

TFieldType FieldTypeOfEngineType(Byte Type, Byte SubType) {
  switch (Type) {
    case FIELD_TYPE_STRING:
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      // The subtype is tested before the type, so it wins for byte fields too: a FIELD_TYPE_BYTES
      // field with the GUID subtype reads as ftGuid. Only without one of these three subtypes does
      // the type decide.
      if (SubType == FIELD_SUBTYPE_FIXED_CHAR) return ftFixedChar;
      if (SubType == FIELD_SUBTYPE_WIDE_STRING) return ftWideString;
      if (SubType == FIELD_SUBTYPE_GUID) return ftGuid;
      return Type == FIELD_TYPE_STRING ? ftString : Type == FIELD_TYPE_BYTES ? ftBytes : ftVarBytes;
    case FIELD_TYPE_DATE: return ftDate;
    case FIELD_TYPE_BLOB:
      // Formatted memos read as plain ftMemo; this function never returns ftFmtMemo.
      if (SubType == FIELD_SUBTYPE_MEMO || SubType == FIELD_SUBTYPE_FORMATTED_MEMO || SubType == 33) return ftMemo;
      if (SubType == FIELD_SUBTYPE_GRAPHIC) return ftGraphic;
      return ftBlob;
    case FIELD_TYPE_BOOLEAN: return ftBoolean;
    case FIELD_TYPE_SMALLINT: return ftSmallint;
    case FIELD_TYPE_INTEGER: return SubType == FIELD_SUBTYPE_AUTOINC ? ftAutoInc : ftInteger;
    case FIELD_TYPE_FLOAT: return SubType == FIELD_SUBTYPE_MONEY ? ftCurrency : ftFloat;
    case FIELD_TYPE_BCD: return ftBCD;
    case FIELD_TYPE_TIME: return ftTime;
    case FIELD_TYPE_TIMESTAMP: return ftDateTime;
    case FIELD_TYPE_WORD: return ftWord;
    // Read only: EngineTypeOfFieldType never produces 13, nor the 19 below.
    case 13: return ftInteger;
    case FIELD_TYPE_LARGEINT:
    case 19: return ftLargeint;
    case 20: return ftADT;
    case 21: return ftArray;
    case 22: return ftReference;
    case 23: return ftDataSet;
    default: return ftUnknown;
  }
}
