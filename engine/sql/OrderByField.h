#pragma once
// The items of ORDER BY and GROUP BY: a column name with its qualifier, or a 1-based column
// number.
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataQuery;

class TGroupByField {
 public:
  explicit TGroupByField(TDataQuery* query) : Query(query) {}
  virtual ~TGroupByField() { FreeExpTree(Item); }
  TGroupByField(const TGroupByField&) = delete;
  TGroupByField& operator=(const TGroupByField&) = delete;

  TDataQuery* Query;
  String ColumnName;
  String Qualifier;
  Integer ColumnNumber = 0;  // 0 when named
  String Text;
  TExpToken* Item = nullptr;  // owned
  Integer ResultColumn = 0;   // 1-based, once bound
};

class TOrderByField : public TGroupByField {
 public:
  explicit TOrderByField(TDataQuery* query) : TGroupByField(query) {}

  bool Descending = false;
};
