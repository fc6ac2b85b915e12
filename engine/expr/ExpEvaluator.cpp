/*
 * Evaluates an expression tree depth first and leaves each result in the node it belongs to.
 * EvaluateExpression resets a node's flags, then picks a routine by the node's kind; that routine
 * evaluates the operands through TWalk, which leads back to EvaluateExpression, and hands the
 * finished operand values to the operator functions. Operands must therefore be evaluated before
 * their parent reads them. Function nodes go to EvaluateFunction, and column nodes are filled by
 * the caller's callback. Apart from the tree, the state kept here is the replaceable clock,
 * guarded by a mutex.
 */
#include "engine/expr/ExpEvaluator.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/rtl/Bcd.h"
#include "engine/core/EngineError.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/LikeMatch.h"
#include "engine/expr/ExpOperators.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtils.h"

namespace {

std::mutex clockLock;
TExpClock currentClock;

bool IsText(Byte type) { return type == FIELD_TYPE_STRING || type == FIELD_TYPE_BLOB; }

// A NULL float does not count as non-finite, whatever its stored bits hold.
bool IsNonFiniteFloat(const TExpToken& n) {
  return n.DataType == FIELD_TYPE_FLOAT && !n.IsNull && !std::isfinite(n.GetValueDouble());
}

void SetBooleanResult(TExpToken& node, bool value) {
  node.SetValueWord(value ? 1 : 0);
  node.IsNull = false;
}

// The arguments that stay the same through the whole recursion, bundled so that operand evaluation
// needs just the node.
struct TWalk {
  const Byte* Record;
  void* Owner;
  Cardinal Locale;
  TExpColumnValueCallback Callback;

  void Eval(TExpToken* n) const { EvaluateExpression(n, Record, Owner, Locale, Callback); }
};

void EvaluateBinary(TExpToken* node, const TWalk& walk) {
  TExpToken* left = node->Left;
  TExpToken* right = node->Right;
  if (left == nullptr || right == nullptr) return;
  // AND and OR evaluate the right side only when the left one leaves the result open. With AND and
  // a left value of 0, the node takes 0 and the right subtree is not visited, so its nodes still
  // hold what an earlier evaluation left there.
  if (node->Code == opAnd || node->Code == opOr) {
    walk.Eval(left);
    const bool decided = node->Code == opAnd ? left->GetValueWord() == 0 : left->GetValueWord() != 0;
    if (decided) {
      node->SetValueWord(left->GetValueWord());
      return;
    }
    walk.Eval(right);
    EvaluateBinaryOperator(node->Code, *left, *right, *node, walk.Locale);
    return;
  }
  walk.Eval(left);
  walk.Eval(right);
  // The node needs its size before the operator writes the joined text. Both sizes include a
  // terminator, one of which is dropped: sizes 11 and 6 give 16, for 10 + 5 characters and one
  // terminator. The sum is formed in 64 bits so that it cannot overflow before the clamp.
  if (node->Code == opAdd && IsText(left->DataType) && IsText(right->DataType)) {
    const Int64 size = static_cast<Int64>(left->Size) + right->Size - 1;
    node->SetDataSize(static_cast<Integer>(std::clamp<Int64>(size, 1, ExpMaxValueSize)));
    node->Scale = 0;
  }
  EvaluateBinaryOperator(node->Code, *left, *right, *node, walk.Locale);
  // Finite operands that give an infinite or undefined double overflowed.
  const Byte op = node->Code & 0x7F;
  // An operand that was already infinite or NaN may pass on such a value without an error. The
  // error is raised when finite operands produced it, as in 1e308 * 10.
  if (op >= opAdd && op <= opDivide && IsNonFiniteFloat(*node) && !IsNonFiniteFloat(*left) &&
      !IsNonFiniteFloat(*right))
    throw EInvalidOp("Floating point overflow");
}

void EvaluateCompare(TExpToken* node, const TWalk& walk) {
  TExpToken* left = node->Left;
  TExpToken* right = node->Right;
  if (left == nullptr || right == nullptr) return;
  walk.Eval(left);
  walk.Eval(right);
  // The left operand's type alone chooses the comparison; the prefix length and case flag of the
  // node take effect for text.
  if (IsText(left->DataType))
    EvaluateCompareOperator(node->Code, node->PrefixLength, node->CaseInsensitive, *left, *right, *node,
                            walk.Locale);
  else
    EvaluateBinaryOperator(node->Code, *left, *right, *node, walk.Locale);
}

void EvaluateExtended(TExpToken* node, const TWalk& walk) {
  TExpToken* a0 = node->GetArgument(0);
  switch (node->Code) {
    case opLike:
    case opNotLike: {
      TExpToken* pattern = node->GetArgument(1);
      if (a0 == nullptr || pattern == nullptr) return;
      walk.Eval(a0);
      walk.Eval(pattern);
      // The escape argument is a constant: its value is read, not evaluated.
      const TExpToken* escapeNode = node->GetArgument(2);
      // Without a third argument, or when it has no value, the escape character is passed as 0.
      const char escape =
          escapeNode != nullptr && escapeNode->GetValue() != nullptr ? static_cast<char>(escapeNode->GetValue()[0]) : 0;
      bool match = false;
      // A NULL operand leaves match false, so LIKE gives false and NOT LIKE gives true; the result
      // itself is not NULL.
      if (!a0->IsNull && !pattern->IsNull)
        match = LikeMatchLocale(walk.Locale, a0->GetValueText(), pattern->GetValueText(), escape);
      SetBooleanResult(*node, node->Code == opLike ? match : !match);
      return;
    }
    case opInList:
    case opNotInList: {
      if (a0 == nullptr) return;
      walk.Eval(a0);
      bool found = false;
      // Stops at the first equal item, leaving later items unevaluated. The node serves as scratch
      // space for each comparison, and SetBooleanResult then replaces what the last one left, its
      // NULL flag included. An empty list counts as not found, which makes NOT IN true.
      for (Integer i = 1; i < node->ArgumentCount() && !found; ++i) {
        TExpToken* item = node->GetArgument(i);
        if (item == nullptr) continue;
        walk.Eval(item);
        EvaluateBinaryOperator(opEqual, *a0, *item, *node, walk.Locale);
        found = node->GetValueWord() != 0;
      }
      SetBooleanResult(*node, node->Code == opInList ? found : !found);
      return;
    }
    case opInSubQuery:
    case opNotInSubQuery: {
      TExpToken* sub = node->GetArgument(1);
      if (a0 == nullptr) return;
      // The sub-query filters by the outer operand's current value.
      walk.Eval(a0);
      // A missing sub-query counts as not found: IN gives false, NOT IN gives true.
      const bool found = sub != nullptr && sub->Query != nullptr && sub->Query->ApplySubQueryFilter(node);
      SetBooleanResult(*node, node->Code == opInSubQuery ? found : !found);
      return;
    }
    case opBetween:
    case opNotBetween: {
      TExpToken* low = node->GetArgument(1);
      TExpToken* high = node->GetArgument(2);
      if (a0 == nullptr || low == nullptr || high == nullptr) return;
      walk.Eval(a0);
      walk.Eval(low);
      walk.Eval(high);
      // Both comparisons use the node as scratch space, the second one only if the first holds.
      // For 5 BETWEEN 1 AND 3, 5 >= 1 stores 1, then 5 <= 3 stores 0, so inside is false.
      EvaluateBinaryOperator(opGreaterEqual, *a0, *low, *node, walk.Locale);
      if (node->GetValueWord() != 0) EvaluateBinaryOperator(opLessEqual, *a0, *high, *node, walk.Locale);
      const bool inside = node->GetValueWord() != 0;
      SetBooleanResult(*node, node->Code == opBetween ? inside : !inside);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void EvaluateExpression(TExpToken* node, const Byte* recordBuffer, void* owner, Cardinal locale,
                        TExpColumnValueCallback callback) {
  if (node == nullptr) return;
  node->Converted = false;
  // Constants keep their value and NULL flag from one record to the next; just the Converted mark
  // is cleared.
  if (node->Kind == tkConstant) return;
  // Must come before the dispatch: it removes the previous record's NULL flag, and the routines
  // below set it again where the result is NULL.
  node->IsNull = false;
  const TWalk walk{recordBuffer, owner, locale, callback};
  switch (node->Kind) {
    case tkUnaryOperator:
      if (node->Left == nullptr) return;
      walk.Eval(node->Left);
      EvaluateUnaryOperator(node->Code, *node->Left, *node);
      return;
    case tkBinaryOperator:
      EvaluateBinary(node, walk);
      return;
    case tkCompareOperator:
      EvaluateCompare(node, walk);
      return;
    case tkExtendedOperator:
      EvaluateExtended(node, walk);
      return;
    case tkColumnName:
      if (callback == nullptr)
        RaiseEngineError(ZDB_SQLPARSE,
                         {.Message = "Internal error: Column \"" + node->ColumnName + "\" specified illegally"});
      callback(owner, recordBuffer, node);
      return;
    case tkFunction:
      EvaluateFunction(node, recordBuffer, owner, locale, callback);
      return;
    default:
      return;
  }
}

Integer ValueAsInteger(const TExpToken& node) {
  switch (node.DataType) {
    case FIELD_TYPE_SMALLINT:
      return node.GetValueSmallInt();
    case FIELD_TYPE_WORD:
      return node.GetValueWord();
    case FIELD_TYPE_INTEGER:
      return node.GetValueInteger();
    case FIELD_TYPE_LARGEINT:
      // Going through the unsigned types wraps instead of clamping: 4294967301, which is 2^32 + 5,
      // gives 5.
      return static_cast<Integer>(static_cast<uint32_t>(static_cast<uint64_t>(node.GetValueInt64())));
    default:
      return 0;
  }
}

Double ValueAsFloat(const TExpToken& node) {
  switch (node.DataType) {
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_INTEGER:
      return ValueAsInteger(node);
    case FIELD_TYPE_LARGEINT:
      return static_cast<Double>(node.GetValueInt64());
    case FIELD_TYPE_FLOAT:
      return node.GetValueDouble();
    // The capacity test keeps BcdFromBytes from reading past the node's buffer. A BCD that does
    // not convert to Currency also gives 0.0.
    case FIELD_TYPE_BCD: {
      if (node.GetValueCapacity() < BcdSize) return 0.0;
      Currency c;
      if (!TryBcdToCurrency(BcdFromBytes(node.GetValue()), c)) return 0.0;
      return static_cast<Double>(c.Scaled) / static_cast<Double>(Currency::Scale);
    }
    default:
      return 0.0;
  }
}

void SetExpressionClock(TExpClock newClock) {
  std::lock_guard<std::mutex> guard(clockLock);
  currentClock = std::move(newClock);
}

TDateTime ExpressionNow() {
  TExpClock current;
  {
    // The function is copied under the lock and called after its release, so a clock that itself
    // calls SetExpressionClock does not deadlock on this mutex.
    std::lock_guard<std::mutex> guard(clockLock);
    current = currentClock;
  }
  return current ? current() : Now();
}
