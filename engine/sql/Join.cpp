/*
 * Sorts the parts of a join's condition by where they can be tested: comparisons between columns
 * of two tables stay on the join, while other parts may go to the query's WHERE tree or the
 * target's row expression. SplitNode descends the tree and reports whether its node left, which
 * tells the operator above whether to stay, vanish or give way to its remaining side. Each subtree
 * has one owner at a time, so a move also clears the pointer it came from.
 */
#include "engine/sql/Join.h"

#include "engine/expr/ExpPrepare.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SourceTable.h"
#include "platform/rtl/Strings.h"

namespace {

// Relies on the comparison codes lying together from opEqual to opLessEqual.
bool IsComparison(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinaryOperator && node->Code >= opEqual && node->Code <= opLessEqual;
}

bool IsColumnComparison(const TExpToken* node) {
  return IsComparison(node) && ReferencesColumn(node->Left) && ReferencesColumn(node->Right);
}

}  // namespace

bool IsMultiTableComparison(const TDataQuery& query, TExpToken* node) {
  if (node == nullptr) return false;
  if (node->Kind == tkBinaryOperator && (node->Code == opAnd || node->Code == opOr))
    return IsMultiTableComparison(query, node->Left) || IsMultiTableComparison(query, node->Right);
  // A NOT hides nothing: moved out alone, its comparison would lose the NOT or the OR around it.
  if (node->Kind == tkUnaryOperator && node->Code == opNot) return IsMultiTableComparison(query, node->Left);
  if (!IsColumnComparison(node)) return false;
  String left, right;
  query.GetReferencedTables(left, 255, node->Left);
  query.GetReferencedTables(right, 255, node->Right);
  // Two columns of the same table link nothing, so A.x = A.y gives false.
  return !left.empty() && !right.empty() && !SameText(left, right);
}


TJoin::TJoin(TSourceTable* source, TSourceTable* target, TExpToken* condition, Byte kind)
    : Source(source), Kind(kind), Target(target), Condition(condition) {}

TJoin::~TJoin() { FreeExpTree(Condition); }

// The kind given last applies to the whole condition, including parts added earlier.
void TJoin::AddCondition(TExpToken* condition, Byte kind) {
  Kind = kind;
  AndExpTree(Condition, condition);
}

void TJoin::SplitCondition() {
  if (Condition == nullptr) return;
  SplitNode(Condition, false);
}

void TJoin::MoveToWhere(TExpToken*& node) {
  node->Parent = nullptr;
  Source->Query->AddToWhereExpression(node);
  // The reference is the parent's link or Condition itself, so clearing it detaches the tree from
  // its old owner.
  node = nullptr;
}

void TJoin::MoveToRowExpression(TExpToken*& node) {
  node->Parent = nullptr;
  AndExpTree(Target->RowExpression, node);
  node = nullptr;
}

bool TJoin::SplitNode(TExpToken*& node, bool underOr) {
  const TDataQuery& query = *Source->Query;
  String names;
  // Several tables other than through one comparison of columns, or an IN sub-query.
  const bool mixes = query.GetReferencedTables(names, 255, node) ||
                     (names.find(';') != String::npos && !IsColumnComparison(node));
  // Only an inner join may hand parts to WHERE: for an outer join that would drop the rows it
  // keeps without a match.
  const bool inner = Kind == jkInner;
  if (node->Kind == tkUnaryOperator && node->Code == opNot) {
    if (mixes) {
      MoveToRowExpression(node);
      return true;
    }
    if (inner && !underOr) {
      MoveToWhere(node);
      return true;
    }
    if (node->Left != nullptr && SplitNode(node->Left, underOr)) {
      FreeExpTree(node);
      return true;
    }
    return false;
  }
  if (node->Kind == tkBinaryOperator && (node->Code == opAnd || node->Code == opOr)) {
    const bool isOr = node->Code == opOr;
    // An OR over several tables moves whole, since one branch tested alone would become a
    // requirement.
    if (isOr && mixes) {
      MoveToRowExpression(node);
      return true;
    }
    if (inner && !underOr && !IsMultiTableComparison(query, node->Left) &&
        !IsMultiTableComparison(query, node->Right)) {
      MoveToWhere(node);
      return true;
    }
    const bool below = underOr || isOr;
    const bool leftOut = SplitNode(node->Left, below);
    const bool rightOut = SplitNode(node->Right, below);
    if (leftOut && rightOut) {
      FreeExpTree(node);
      return true;
    }
    // With an inner join, A.id = B.id AND A.x = 1 loses its right side to WHERE, and A.id = B.id
    // takes the place of the AND.
    if (leftOut || rightOut) {
      TExpToken* rest = leftOut ? node->Right : node->Left;
      TExpToken* parent = node->Parent;
      // Unlinked first, so that freeing the operator spares the side that stays.
      node->Left = node->Right = nullptr;
      FreeExpTree(node);
      rest->Parent = parent;
      node = rest;
    }
    return false;
  }
  if (IsColumnComparison(node)) {
    if (mixes) {
      MoveToRowExpression(node);
      return true;
    }
    return false;
  }
  const bool oneSided = IsComparison(node) && (ReferencesColumn(node->Left) || ReferencesColumn(node->Right));
  if (oneSided && !ReferencesColumn(node->Left)) {
    // Brings the column to the left, 5 < A.x becoming A.x > 5, even if the comparison then stays
    // on the join.
    MirrorComparison(node);
    // The written operator follows, or the plan would show the condition reversed.
    if (node->Code != opEqual && node->Code != opNotEqual)
      for (char& c : node->Text) c = c == '<' ? '>' : c == '>' ? '<' : c;
  }
  if (oneSided || node->Kind == tkExtendedOperator || node->Kind == tkFunction) {
    if (mixes) {
      MoveToRowExpression(node);
      return true;
    }
    if (inner && !underOr) {
      MoveToWhere(node);
      return true;
    }
  }
  return false;
}
