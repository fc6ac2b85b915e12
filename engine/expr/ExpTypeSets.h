#pragma once
// The data-type sets the verifier checks operands against, and how an error names them.
#include <bitset>
#include <initializer_list>

#include "platform/rtl/Types.h"

// A node belongs to a set when its data type and its subtype are both members; with NULLs
// allowed an untyped node (data type 0) belongs to every set.
struct TExpTypeSet {
  std::bitset<256> Types;
  std::bitset<256> SubTypes;

  TExpTypeSet() = default;
  TExpTypeSet(std::initializer_list<Byte> types, std::initializer_list<Byte> subTypes);
  bool Contains(Byte type, Byte subType, bool allowNull) const;
};

// The sets by the names the verifier's rules use.
enum class TExpTypeSetId : Byte {
  Any,
  Ordered,
  Addable,
  Subtractable,
  Scalar,
  Numeric,
  NumericOrBoolean,
  NumericOrDateTime,
  Integer,
  BooleanOrInteger,
  Boolean,
  String,
  StringOrBlob,
  Memo,
  Blob,
  DateOrTimestamp,
  Time,
  DateTime,
  Bytes,
  IntegerOrDate,
  IntegerOrTime,
  IntegerOrDateTime,
  Nothing,
};

const TExpTypeSet& ExpTypeSet(TExpTypeSetId id);

// "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression": the members in a fixed
// order after "NULL", the last separator becoming " or " when two or more follow "NULL".
String ExpTypeSetNames(const TExpTypeSet& set);
