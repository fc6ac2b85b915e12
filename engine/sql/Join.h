#pragma once
// A link from one FROM table to another, with its condition.
#include <vector>

#include "engine/expr/ExpTree.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TSourceTable;

struct TFieldDesc;

// A constant of a join's target filter and the expression over earlier tables it stands for;
// Table: the table of a plain column, looked up once; Field: that column's field when its bytes
// can be read from the table's record in place.
struct TJoinFilterValue {
  TExpToken* Constant;
  TExpToken* Source;
  TSourceTable* Table;
  const TFieldDesc* Field;
};

// Join kinds.
enum : Byte {
  jkCartesian = 0,
  jkInner = 1,
  jkLeftOuter = 2,
  jkRightOuter = 3,
};

class TJoin {
 public:
  TJoin(TSourceTable* source, TSourceTable* target, TExpToken* condition, Byte kind);
  ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  // Sets the kind and ANDs the tree (taken over) into the condition.
  void AddCondition(TExpToken* condition, Byte kind);
  // Moves the parts of the condition that don't link the two tables to the query's WHERE tree
  // or to the target's row expression.
  void SplitCondition();

  TSourceTable* Source;
  Byte Kind;
  TSourceTable* Target;
  TExpToken* Condition = nullptr;  // owned; nil for a cartesian join
  TObject* TargetFilter = nullptr;  // on the target's cursor
  Byte OptimizationLevel = 0;
  bool PlanWritten = false;
  // The target filter's constants and the expressions over earlier tables they stand for.
  std::vector<TJoinFilterValue> FilterValues;

 private:
  // True when the node left the condition.
  bool SplitNode(TExpToken*& node, bool underOr);
  void MoveToWhere(TExpToken*& node);
  void MoveToRowExpression(TExpToken*& node);
};
