#pragma once
// The column items of UPDATE SET and INSERT, and their values.
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataQuery;

class TUpdateField {
 public:
  explicit TUpdateField(TDataQuery* query) : Query(query) {}
  ~TUpdateField() { FreeExpTree(Column); }
  TUpdateField(const TUpdateField&) = delete;
  TUpdateField& operator=(const TUpdateField&) = delete;

  TDataQuery* Query;
  String ColumnName;
  String TableQualifier;
  SmallInt FieldNumber = 0;  // in the target table
  Byte DataType = 0;
  Byte SubType = 0;
  Integer Size = 0;
  Byte Scale = 0;
  String Text;
  TExpToken* Column = nullptr;  // owned column reference
};

class TUpdateValue {
 public:
  explicit TUpdateValue(TDataQuery* query) : Query(query) {}
  ~TUpdateValue() { FreeExpTree(Value); }
  TUpdateValue(const TUpdateValue&) = delete;
  TUpdateValue& operator=(const TUpdateValue&) = delete;

  TDataQuery* Query;
  String Text;  // at most 255 characters
  TExpToken* Value = nullptr;  // owned
};
