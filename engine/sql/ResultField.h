#pragma once
// One column of a select list, visible or hidden (an aggregate inside an expression).
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataQuery;
class TSourceTable;

// Aggregate kinds of a result column.
enum : Byte {
  akNone = 0,
  akSum = 1,
  akRunSum = 2,
  akMin = 3,
  akMax = 4,
  akAvg = 5,
  akStdDev = 6,
  akCount = 8,
};

// The kind of an aggregate function code (SUM 21 .. STDDEV 27); akNone for any other.
Byte AggregateKindOf(Byte functionCode);

class TResultField {
 public:
  explicit TResultField(TDataQuery* query) : Query(query) {}
  ~TResultField();
  TResultField(const TResultField&) = delete;
  TResultField& operator=(const TResultField&) = delete;

  // A new name replaces the column name, and the display name while that is still empty.
  void SetName(const String& name);

  TDataQuery* Query;
  String ColumnName;   // as written
  String DisplayName;  // the alias, or what the result calls the column
  bool Visible = true;
  TExpToken* Expression = nullptr;        // owned
  TExpToken* SecondExpression = nullptr;  // owned
  String Text;                            // the item's source text

  // Resolution (filled by the checks of the result columns).
  TSourceTable* SourceTable = nullptr;
  SmallInt FieldNumber = 0;
  String Qualifier;
  Byte AggregateKind = akNone;
  bool IsExpression = false;
  bool OverAggregates = false;
  Byte ResultType = 0;
  Byte ResultSubType = 0;
  Integer ResultSize = 0;
  Byte ResultScale = 0;
  Integer ColumnNumber = 0;
  Integer HiddenCountColumn = 0;
  Integer HiddenSumColumn = 0;
};
