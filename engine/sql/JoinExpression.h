#pragma once
// One JOIN clause as written; its condition goes on to the join built from it.
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataQuery;
class TSourceTable;

class TJoinExpression {
 public:
  TJoinExpression(TDataQuery* query, TSourceTable* table, TExpToken* condition, Byte kind)
      : Query(query), Kind(kind), Table(table), Condition(condition) {}
  // A condition never handed on (a check that failed first) is freed here.
  ~TJoinExpression() { FreeExpTree(Condition); }
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  // Hands the condition on to the join built from the clause.
  TExpToken* TakeCondition() {
    TExpToken* c = Condition;
    Condition = nullptr;
    return c;
  }

  TDataQuery* Query;
  Byte Kind;
  TSourceTable* Table;
  TExpToken* Condition;
};
