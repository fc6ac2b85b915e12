#pragma once
// A field descriptor: the 768-byte record that describes one column, stored
// in the data file after its header and copied into every cursor (which fills
// the tail of its own copies).
#include "platform/rtl/Types.h"

inline constexpr int FieldDescSize = 768;

// Data type codes of fields and expression values.
inline constexpr Byte FIELD_TYPE_STRING = 1;
inline constexpr Byte FIELD_TYPE_DATE = 2;
inline constexpr Byte FIELD_TYPE_BLOB = 3;
inline constexpr Byte FIELD_TYPE_BOOLEAN = 4;
inline constexpr Byte FIELD_TYPE_SMALLINT = 5;
inline constexpr Byte FIELD_TYPE_INTEGER = 6;
inline constexpr Byte FIELD_TYPE_FLOAT = 7;
inline constexpr Byte FIELD_TYPE_BCD = 8;
inline constexpr Byte FIELD_TYPE_BYTES = 9;
inline constexpr Byte FIELD_TYPE_TIME = 10;
inline constexpr Byte FIELD_TYPE_TIMESTAMP = 11;
inline constexpr Byte FIELD_TYPE_WORD = 12;
inline constexpr Byte FIELD_TYPE_VARBYTES = 15;
inline constexpr Byte FIELD_TYPE_LARGEINT = 18;

// Subtypes with a meaning.
inline constexpr Byte FIELD_SUBTYPE_MONEY = 21;
inline constexpr Byte FIELD_SUBTYPE_MEMO = 22;
inline constexpr Byte FIELD_SUBTYPE_BINARY = 23;
inline constexpr Byte FIELD_SUBTYPE_FORMATTED_MEMO = 24;
inline constexpr Byte FIELD_SUBTYPE_OLE_OBJECT = 25;
inline constexpr Byte FIELD_SUBTYPE_GRAPHIC = 26;
inline constexpr Byte FIELD_SUBTYPE_AUTOINC = 29;
inline constexpr Byte FIELD_SUBTYPE_FIXED_CHAR = 31;
inline constexpr Byte FIELD_SUBTYPE_WIDE_STRING = 32;
inline constexpr Byte FIELD_SUBTYPE_GUID = 50;
inline constexpr Byte FIELD_SUBTYPE_RECORD_HASH = 100;

struct TFieldDesc {
  SmallInt FieldNo = 0;          // 1..field count; -1 RecordID, -2 RecordHash
  String FieldName;              // at most 60 characters
  String Description;            // at most 100
  Byte DataType = 0;
  Byte SubType = 0;
  Word Size = 0;                 // declared size
  Byte Decimals = 0;             // declared decimals
  Word PhysicalSize = 0;         // value bytes in the record
  Byte PhysicalDecimals = 0;
  Word Offset = 0;               // of the not-null byte in the record
  bool Required = false;
  Byte CharCase = 0;             // 0 as given, 1 lower, 2 upper
  String MinValue;               // at most 100 each, neutral text syntax
  String MaxValue;
  String DefaultValue;
  Byte CompressionLevel = 0;     // BLOB fields, 0..9
  bool Computed = false;
  // Cursor copies only.
  Cardinal Expression = 0;       // handle of the compiled expression
  // The hidden flag: set on result columns that only serve ordering or
  // grouping; such a column is left out of copies, of the record hash and of
  // the datasets' field definitions.
  bool Excluded = false;
  String OriginName;             // "table.field", at most 100
  SmallInt OriginFieldNo = 0;
  Word Position = 0;             // in its table's list, refreshed by look-ups
  String OriginDatabase;         // at most 100
};

// The stored form: 768 bytes, little-endian, short strings zero-padded; texts
// longer than their slot are cut. Reading clamps a length byte larger than its
// slot allows.
void WriteFieldDesc(const TFieldDesc& desc, Byte* dest);
TFieldDesc ReadFieldDesc(const Byte* source);
