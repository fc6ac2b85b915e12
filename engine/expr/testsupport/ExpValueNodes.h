/*
 * Builds constant nodes of a chosen type and turns a node's value back into a short text. Each
 * builder starts from Typed(), which sets type, width and scale, and then stores the value with
 * the setter for that type. Describe() picks the getter by DataType, so a builder's setter and the
 * matching case there must agree on the storage. Nodes are shared pointers, so a case table can
 * copy them freely, but the copies refer to one node.
 */
#pragma once
// Typed value nodes for the conversion and operator tests, and a one-line rendering of a
// node's value by its type so that tables of cases can state expectations as text.
#include <memory>

#include "platform/rtl/Bcd.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace expval {

using NodePtr = std::shared_ptr<TExpToken>;

// Sets no value: the builders write theirs afterwards, when type and width are in place.
inline NodePtr Typed(Byte type, Integer size, Byte scale = 0) {
  auto n = std::make_shared<TExpToken>();
  n->Kind = tkConstant;
  n->DataType = type;
  n->SetDataSize(size);
  n->Scale = scale;
  return n;
}

// Stored as a two-byte word holding 1 or 0, which Describe() reads back as L:1 or L:0.
inline NodePtr Bool(bool v) {
  auto n = Typed(FIELD_TYPE_BOOLEAN, 2);
  n->SetValueWord(v ? 1 : 0);
  return n;
}
inline NodePtr Small(SmallInt v) {
  auto n = Typed(FIELD_TYPE_SMALLINT, 2);
  n->SetValueSmallInt(v);
  return n;
}
inline NodePtr WordV(Word v) {
  auto n = Typed(FIELD_TYPE_WORD, 2);
  n->SetValueWord(v);
  return n;
}
inline NodePtr Int(Integer v) {
  auto n = Typed(FIELD_TYPE_INTEGER, 4);
  n->SetValueInteger(v);
  return n;
}
inline NodePtr Large(Int64 v) {
  auto n = Typed(FIELD_TYPE_LARGEINT, 8);
  n->SetValueInt64(v);
  return n;
}
inline NodePtr Flt(double v) {
  auto n = Typed(FIELD_TYPE_FLOAT, 8);
  n->SetValueDouble(v);
  return n;
}
// Dates and times share the integer's four-byte storage, and a timestamp shares the float's eight;
// only DataType tells them apart, as in D:5 against I:5.
inline NodePtr DateV(Integer day) {
  auto n = Typed(FIELD_TYPE_DATE, 4);
  n->SetValueInteger(day);
  return n;
}
inline NodePtr TimeV(Integer msecs) {
  auto n = Typed(FIELD_TYPE_TIME, 4);
  n->SetValueInteger(msecs);
  return n;
}
inline NodePtr Stamp(double msecs) {
  auto n = Typed(FIELD_TYPE_TIMESTAMP, 8);
  n->SetValueDouble(msecs);
  return n;
}
// A BCD from its plain text ("1.25" keeps two places).
inline NodePtr BcdV(const String& text) {
  TBcd bcd;
  TryStrToBcd(text, bcd);
  // The scale comes from the parsed text: "1.25" has two places, gets scale 2 and is described as
  // B:1.25/2.
  auto n = Typed(FIELD_TYPE_BCD, BcdSize, bcd.Places());
  Byte bytes[BcdSize];
  BcdToBytes(bcd, bytes);
  n->SetValueBytes(bytes, BcdSize);
  return n;
}
inline NodePtr Str(const String& s, Integer size = 0) {
  auto n = Typed(FIELD_TYPE_STRING, 1);
  n->SetValueText(s);
  // Set after the text so that an explicit size has the last word; 0 leaves the width as
  // SetValueText left it.
  if (size > 0) n->SetDataSize(size);
  return n;
}
// The length is passed along, so zero bytes inside raw are kept. Describe() has no case for this
// type and shows it as "?".
inline NodePtr Bytes(const String& raw) {
  auto n = Typed(FIELD_TYPE_BYTES, static_cast<Integer>(raw.size()));
  n->SetValueBytes(reinterpret_cast<const Byte*>(raw.data()), static_cast<Integer>(raw.size()));
  return n;
}
// The NULL literal: no type, NULL flag set.
inline NodePtr Null() {
  auto n = Typed(0, 0);
  n->IsNull = true;
  return n;
}
// Marks the given node itself, not a copy, and keeps its type, unlike Null(), which has none.
inline NodePtr AsNull(NodePtr n) {
  n->IsNull = true;
  return n;
}

// The places are appended so that equal amounts with different scales compare as different texts.
inline String BcdText(const Byte* bytes) {
  const TBcd bcd = BcdFromBytes(bytes);
  return BcdToStr(bcd) + "/" + IntToStr(bcd.Places());
}

// "NULL", or a type letter and the value: I:5, F:3.5, B:2.25/2 (text and places), S:abc ...
inline String Describe(const TExpToken& n) {
  // Tested before the type, so typed and untyped NULLs read alike.
  if (n.IsNull) return "NULL";
  switch (n.DataType) {
    case FIELD_TYPE_BOOLEAN:
      return "L:" + IntToStr(n.GetValueWord());
    case FIELD_TYPE_SMALLINT:
      return "H:" + IntToStr(n.GetValueSmallInt());
    case FIELD_TYPE_WORD:
      return "W:" + IntToStr(n.GetValueWord());
    case FIELD_TYPE_INTEGER:
      return "I:" + IntToStr(n.GetValueInteger());
    case FIELD_TYPE_LARGEINT:
      return "J:" + IntToStr(n.GetValueInt64());
    case FIELD_TYPE_FLOAT:
      return "F:" + FloatToStr(n.GetValueDouble(), '.');
    case FIELD_TYPE_TIMESTAMP:
      return "T:" + FloatToStr(n.GetValueDouble(), '.');
    case FIELD_TYPE_DATE:
      return "D:" + IntToStr(n.GetValueInteger());
    case FIELD_TYPE_TIME:
      return "M:" + IntToStr(n.GetValueInteger());
    case FIELD_TYPE_BCD:
      return "B:" + BcdText(n.GetValue());
    case FIELD_TYPE_STRING:
    case FIELD_TYPE_BLOB:
      return "S:" + n.GetValueText();
    default:
      return "?";
  }
}

}  // namespace expval
