/*
 * Answers questions about field types from their ordinals, so both functions depend on the order
 * of TFieldType.
 */
#include "platform/rtl/DBTypes.h"

const char* FieldTypeName(TFieldType Type) {
  // Indexed by ordinal: ftString is 1 and gives "String". A new type needs its name at the same
  // position.
  static const char* const Names[FieldTypeCount] = {
      "Unknown",  "String",    "SmallInt",   "Integer",    "Word",      "Boolean",   "Float",
      "Currency", "BCD",       "Date",       "Time",       "DateTime",  "Bytes",     "VarBytes",
      "AutoInc",  "Blob",      "Memo",       "Graphic",    "FmtMemo",   "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor", "FixedChar",  "WideString", "LargeInt",  "ADT",       "Array",
      "Reference", "DataSet",  "OraBlob",    "OraClob",    "Variant",   "Interface", "IDispatch",
      "Guid",     "TimeStamp", "FMTBcd"};
  if (Type < 0 || Type >= FieldTypeCount) return "Unknown";
  return Names[Type];
}

bool IsBlobFieldType(TFieldType Type) {
  // The range test needs these kinds to stay adjacent in the enumeration: ftMemo lies inside it,
  // ftCursor just past its end.
  return (Type >= ftBlob && Type <= ftTypedBinary) || Type == ftOraBlob || Type == ftOraClob;
}
