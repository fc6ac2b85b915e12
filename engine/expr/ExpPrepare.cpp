#include "engine/expr/ExpPrepare.h"

#include <algorithm>
#include <cstring>

#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpOperators.h"
#include "engine/expr/ExpVerifier.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsText(Byte type) { return type == FIELD_TYPE_STRING || type == FIELD_TYPE_BLOB; }

bool IsAggregate(const TExpToken* n) { return n->Kind == tkFunction && n->Code >= fnSum && n->Code <= fnStdDev; }

// Walks the operands a predicate searches; `enter` decides whether a node's operands are searched.
template <class Hit, class Enter>
bool AnyNode(const TExpToken* n, const Hit& hit, const Enter& enter) {
  if (n == nullptr) return false;
  if (hit(n)) return true;
  if (!enter(n)) return false;
  switch (n->Kind) {
    case tkUnaryOperator:
      return AnyNode(n->Left, hit, enter);
    case tkBinaryOperator:
    case tkCompareOperator:
      return AnyNode(n->Left, hit, enter) || AnyNode(n->Right, hit, enter);
    case tkExtendedOperator:
    case tkFunction:
      for (const TExpToken* a : n->Arguments)
        if (AnyNode(a, hit, enter)) return true;
      return false;
    default:
      return false;
  }
}

const auto kEnterAll = [](const TExpToken*) { return true; };

TExpToken* NewTrueConstant() {
  auto* t = new TExpToken();
  t->Kind = tkConstant;
  t->Text = "TRUE";
  t->DataType = FIELD_TYPE_BOOLEAN;
  t->SubType = 0;
  t->SetDataSize(2);
  t->SetValueWord(1);
  return t;
}

// The literal text a LIKE pattern with only trailing "%" stands for, its escapes resolved;
// false when the pattern is anything else.
bool LikePrefix(const String& pattern, char escape, String& prefix) {
  prefix.clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (escape != 0 && c == escape) {
      if (i + 1 >= pattern.size()) return false;
      prefix += pattern[++i];
    } else if (c == '%') {
      return pattern.find_first_not_of('%', i) == String::npos;
    } else if (c == '_') {
      return false;
    } else {
      prefix += c;
    }
  }
  return false;
}

class TPreparer {
 public:
  TPreparer(Cardinal locale, TExpColumnValueCallback callback, void* owner, bool caseInsensitive, bool noPartial)
      : FLocale(locale), FCallback(callback), FOwner(owner), FCaseInsensitive(caseInsensitive), FNoPartial(noPartial) {}

  TExpToken* Prepare(TExpToken* n);

 private:
  TExpToken* Fold(const TExpToken* typeSource, TExpToken* e) {
    return FoldConstantOperand(typeSource, e, nullptr, FOwner, FLocale, FCallback);
  }
  TExpToken* PrepareOrFold(TExpToken* e, const TExpToken* typeSource) {
    return ReferencesColumn(e) ? Prepare(e) : Fold(typeSource, e);
  }
  static TExpTreePtr Copy(const TExpToken* n) {
    TExpTreePtr c(new TExpToken());
    c->Assign(*n);
    c->Line = n->Line;
    c->Column = n->Column;
    c->Parent = nullptr;
    c->Left = nullptr;
    c->Right = nullptr;
    c->Arguments.clear();
    return c;
  }
  static void SetLeft(TExpToken* node, TExpToken* child) {
    node->Left = child;
    if (child) child->Parent = node;
  }
  static void SetRight(TExpToken* node, TExpToken* child) {
    node->Right = child;
    if (child) child->Parent = node;
  }
  static void AddArgument(TExpToken* node, TExpToken* child) {
    node->Arguments.push_back(child);
    if (child) child->Parent = node;
  }
  // Both operands become TRUE: "= TRUE" always holds, "<> TRUE" never.
  static void MakeTrueComparison(TExpToken* node) {
    node->Kind = tkBinaryOperator;
    node->PrefixLength = 0;
    FreeExpTree(node->Left);
    FreeExpTree(node->Right);
    SetLeft(node, NewTrueConstant());
    SetRight(node, NewTrueConstant());
  }

  TExpToken* Comparison(TExpToken* n);
  TExpToken* Like(TExpToken* n);
  TExpToken* Extended(TExpToken* n);
  TExpToken* Function(TExpToken* n);

  Cardinal FLocale;
  TExpColumnValueCallback FCallback;
  void* FOwner;
  bool FCaseInsensitive;
  bool FNoPartial;
};

TExpToken* TPreparer::Comparison(TExpToken* n) {
  TExpTreePtr c = Copy(n);
  if (IsCaseFunctionOfColumn(n->Left) && IsCaseFunction(n->Right) && n->Right->Code == n->Left->Code)
    c->CaseInsensitive = true;
  SetLeft(c.get(), Prepare(n->Left));
  SetRight(c.get(), PrepareOrFold(n->Right, n->Left));
  TExpToken* right = c->Right;
  c->PrefixLength = 0;
  if (right == nullptr || right->Kind != tkConstant || right->DataType != FIELD_TYPE_STRING ||
      (c->Code != opEqual && c->Code != opNotEqual))
    return c.release();
  String text = right->GetValueText();
  const bool trailing = HasOnlyTrailingWildcards(text, '*', 0);
  if (!trailing && !FCaseInsensitive) return c.release();
  c->Kind = tkCompareOperator;
  // UPPER(x) = UPPER(y) keeps its flag: the index over the case-mapped column still serves it.
  c->CaseInsensitive = c->CaseInsensitive || FCaseInsensitive;
  if (!trailing || FNoPartial) return c.release();
  text.erase(text.find_last_not_of('*') == String::npos ? 0 : text.find_last_not_of('*') + 1);
  if (text.empty()) {
    MakeTrueComparison(c.get());
    return c.release();
  }
  c->PrefixLength = static_cast<Integer>(text.size());
  right->SetValueText(text);
  return c.release();
}

TExpToken* TPreparer::Like(TExpToken* n) {
  TExpTreePtr c = Copy(n);
  TExpToken* a0 = n->GetArgument(0);
  TExpToken* a1 = n->GetArgument(1);
  TExpToken* a2 = n->GetArgument(2);
  if (IsCaseFunctionOfColumn(a0) && IsCaseFunction(a1) && a1->Code == a0->Code) c->CaseInsensitive = true;
  AddArgument(c.get(), Prepare(a0));
  AddArgument(c.get(), PrepareOrFold(a1, a0));
  char escape = 0;
  if (n->ArgumentCount() > 2) {
    AddArgument(c.get(), Prepare(a2));
    const TExpToken* e = c->GetArgument(2);
    if (e != nullptr && e->GetValue() != nullptr) escape = static_cast<char>(e->GetValue()[0]);
  }
  TExpToken* pattern = c->GetArgument(1);
  if (pattern == nullptr || pattern->Kind != tkConstant || pattern->DataType != FIELD_TYPE_STRING || pattern->IsNull)
    return c.release();
  const String text = pattern->GetValueText();
  String prefix;
  // The prefix has its escapes resolved, so 'a\_b%' and 'a\\b%' compare what LIKE would match.
  if (!HasOnlyTrailingWildcards(text, '%', escape) || text.find('_') != String::npos ||
      !LikePrefix(text, escape, prefix))
    return c.release();
  c->Kind = tkCompareOperator;
  c->Code = n->Code == opLike ? opEqual : opNotEqual;
  SetLeft(c.get(), c->Arguments[0]);
  SetRight(c.get(), c->Arguments[1]);
  if (c->Arguments.size() > 2) FreeExpTree(c->Arguments[2]);
  c->Arguments.clear();
  if (prefix.empty()) {
    MakeTrueComparison(c.get());
    return c.release();
  }
  c->PrefixLength = static_cast<Integer>(prefix.size());
  pattern->SetValueText(prefix);
  return c.release();
}

TExpToken* TPreparer::Extended(TExpToken* n) {
  switch (n->Code) {
    case opLike:
    case opNotLike:
      return Like(n);
    case opInList:
    case opNotInList:
    case opBetween:
    case opNotBetween: {
      TExpTreePtr c = Copy(n);
      TExpToken* a0 = n->GetArgument(0);
      bool allCase = IsCaseFunctionOfColumn(a0) && n->ArgumentCount() > 1;
      for (Integer i = 1; i < n->ArgumentCount() && allCase; ++i) {
        const TExpToken* item = n->GetArgument(i);
        allCase = IsCaseFunction(item) && item->Code == a0->Code;
      }
      if (allCase) c->CaseInsensitive = true;
      AddArgument(c.get(), Prepare(a0));
      for (Integer i = 1; i < n->ArgumentCount(); ++i) AddArgument(c.get(), PrepareOrFold(n->GetArgument(i), a0));
      return c.release();
    }
    case opInSubQuery:
    case opNotInSubQuery: {
      TExpTreePtr c = Copy(n);
      AddArgument(c.get(), Prepare(n->GetArgument(0)));
      AddArgument(c.get(), Prepare(n->GetArgument(1)));
      return c.release();
    }
    default:
      return Copy(n).release();
  }
}

TExpToken* TPreparer::Function(TExpToken* n) {
  TExpTreePtr c = Copy(n);
  for (TExpToken* a : n->Arguments) {
    // CASE's condition and result lists are containers: folding one whole would drop its items.
    const bool list = a != nullptr && a->Kind == tkFunction && (a->Code == fnCaseWhenList || a->Code == fnCaseThenList);
    AddArgument(c.get(), list ? Prepare(a) : PrepareOrFold(a, a));
  }
  return c.release();
}

TExpToken* TPreparer::Prepare(TExpToken* n) {
  if (n == nullptr) return nullptr;
  switch (n->Kind) {
    case tkUnaryOperator: {
      if (!ReferencesColumn(n->Left)) return Fold(n, n);
      TExpTreePtr c = Copy(n);
      SetLeft(c.get(), Prepare(n->Left));
      return c.release();
    }
    case tkBinaryOperator: {
      if (n->Code >= opEqual && n->Code <= opLessEqual) return Comparison(n);
      TExpTreePtr c = Copy(n);
      SetLeft(c.get(), PrepareOrFold(n->Left, n->Left));
      SetRight(c.get(), PrepareOrFold(n->Right, n->Right));
      return c.release();
    }
    case tkExtendedOperator:
      return Extended(n);
    case tkColumnName:
    case tkConstant:
      return Copy(n).release();
    case tkFunction:
      return Function(n);
    default:
      return nullptr;
  }
}

}  // namespace

TExpToken* PrepareExpTree(TExpToken* tree, Cardinal locale, TExpColumnValueCallback callback, void* owner,
                          bool caseInsensitive, bool noPartialCompare) {
  return TPreparer(locale, callback, owner, caseInsensitive, noPartialCompare).Prepare(tree);
}

TExpToken* FoldConstantOperand(const TExpToken* typeSource, TExpToken* expression, const Byte* recordBuffer,
                               void* owner, Cardinal locale, TExpColumnValueCallback callback) {
  if (expression == nullptr) return nullptr;
  EvaluateExpression(expression, recordBuffer, owner, locale, callback);
  TExpTreePtr c(new TExpToken());
  c->Kind = tkConstant;
  c->Text = expression->Text;
  c->Line = expression->Line;
  c->Column = expression->Column;
  c->AssignValue(*expression);
  if (c->DataType == FIELD_TYPE_STRING || typeSource == nullptr || c->DataType == typeSource->DataType)
    return c.release();
  if (c->IsNull) {
    c->DataType = typeSource->DataType;
    c->SubType = typeSource->SubType;
    c->SetDataSize(typeSource->Size);
    c->Scale = typeSource->Scale;
    return c.release();
  }
  Byte converted[64] = {};
  bool overflow = false;
  if (!ConvertNumberClamped(c->DataType, c->GetValue(), typeSource->DataType, overflow, converted, typeSource->Scale) ||
      overflow)
    return c.release();
  TExpToken candidate;
  candidate.Kind = tkConstant;
  candidate.DataType = typeSource->DataType;
  candidate.SubType = typeSource->SubType;
  candidate.SetDataSize(typeSource->Size);
  candidate.Scale = typeSource->Scale;
  candidate.SetValueBytes(converted, std::clamp<Integer>(typeSource->Size, 0, static_cast<Integer>(sizeof(converted))));
  // Narrowing that loses anything (1.5 into an Integer) would change what the comparison means.
  TExpToken same;
  same.DataType = FIELD_TYPE_BOOLEAN;
  same.SetDataSize(2);
  EvaluateBinaryOperator(opEqual, *c, candidate, same, locale);
  if (same.GetValueWord() == 0) return c.release();
  const String text = c->Text;
  c->AssignValue(candidate);
  c->Text = text;
  c->Converted = false;
  return c.release();
}

bool ConstantMatchesOperandType(const TExpToken* operand, const TExpToken* constant) {
  if (operand == nullptr || constant == nullptr) return false;
  if (IsText(operand->DataType) && IsText(constant->DataType)) return true;
  return operand->DataType == constant->DataType || (constant->IsNull && constant->DataType == 0);
}

bool HasOnlyTrailingWildcards(const String& text, char wildcard, char escape) {
  if (text.empty()) return false;
  const auto escaped = [&](size_t i) { return i > 0 && text[i - 1] == escape; };
  const size_t last = text.size() - 1;
  if (text[0] == wildcard && wildcard != escape) return text.find_first_not_of(wildcard) == String::npos;
  size_t at = text.find(wildcard);
  if (at == String::npos) return false;
  if (at == last) return !escaped(at);
  while (true) {
    if (text[at + 1] != wildcard && !escaped(at)) return false;
    at = text.find(wildcard, at + 1);
    if (at == String::npos) return false;
    if (at == last) return !escaped(at);
  }
}

bool ContainsNot(const TExpToken* tree) {
  return AnyNode(
      tree, [](const TExpToken* n) { return n->Kind == tkUnaryOperator && n->Code == opNot; },
      [](const TExpToken* n) { return n->Kind != tkUnaryOperator || n->Code == opNot; });
}

bool ReferencesColumn(const TExpToken* tree) {
  return AnyNode(tree, [](const TExpToken* n) { return n->Kind == tkColumnName; }, kEnterAll);
}

bool ReferencesColumnOutsideAggregate(const TExpToken* tree) {
  return AnyNode(
      tree, [](const TExpToken* n) { return n->Kind == tkColumnName; },
      [](const TExpToken* n) { return !IsAggregate(n); });
}

bool ContainsConstant(const TExpToken* tree) {
  return AnyNode(tree, [](const TExpToken* n) { return n->Kind == tkConstant; }, kEnterAll);
}

bool ContainsTextSearch(const TExpToken* tree) {
  return AnyNode(
      tree, [](const TExpToken* n) { return n->Kind == tkFunction && n->Code == fnTextSearch; }, kEnterAll);
}

bool ContainsAggregate(const TExpToken* tree) {
  return AnyNode(
      tree, [](const TExpToken* n) { return IsAggregate(n); },
      [](const TExpToken* n) { return n->Kind != tkCompareOperator; });
}

TExpToken* FindFirstColumn(TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  switch (tree->Kind) {
    case tkColumnName:
      return tree;
    case tkUnaryOperator:
      return FindFirstColumn(tree->Left);
    case tkBinaryOperator:
    case tkCompareOperator: {
      TExpToken* found = FindFirstColumn(tree->Left);
      return found != nullptr ? found : FindFirstColumn(tree->Right);
    }
    case tkExtendedOperator:
    case tkFunction:
      for (TExpToken* a : tree->Arguments)
        if (TExpToken* found = FindFirstColumn(a)) return found;
      return nullptr;
    default:
      return nullptr;
  }
}

TExpToken* LastSourceToken(TExpToken* tree) {
  if (tree == nullptr) return nullptr;
  switch (tree->Kind) {
    case tkUnaryOperator:
      return tree->Left != nullptr ? LastSourceToken(tree->Left) : tree;
    case tkBinaryOperator:
    case tkCompareOperator: {
      TExpToken* left = LastSourceToken(tree->Left);
      TExpToken* right = LastSourceToken(tree->Right);
      if (left == nullptr || right == nullptr) return left != nullptr ? left : (right != nullptr ? right : tree);
      const bool leftLater =
          left->Line > right->Line || (left->Line == right->Line && left->Column > right->Column);
      return leftLater ? left : right;
    }
    default:
      return tree;
  }
}

void MirrorOperatorCode(TExpToken* node) {
  if (node == nullptr) return;
  switch (node->Code) {
    case opGreater: node->Code = opLess; break;
    case opLess: node->Code = opGreater; break;
    case opGreaterEqual: node->Code = opLessEqual; break;
    case opLessEqual: node->Code = opGreaterEqual; break;
    default: break;
  }
}

TExpToken* SwapOperands(TExpToken* node) {
  if (node != nullptr) std::swap(node->Left, node->Right);
  return node;
}

void MirrorComparison(TExpToken* node) {
  MirrorOperatorCode(node);
  SwapOperands(node);
}

void SwapSubtrees(TExpToken* a, TExpToken* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  TExpToken* parentA = a->Parent;
  TExpToken* parentB = b->Parent;
  if (parentA == parentB) return;
  const auto slot = [](TExpToken* parent, TExpToken* child) -> TExpToken** {
    if (parent == nullptr) return nullptr;
    if (parent->Left == child) return &parent->Left;
    if (parent->Right == child) return &parent->Right;
    return nullptr;
  };
  TExpToken** slotA = slot(parentA, a);
  TExpToken** slotB = slot(parentB, b);
  if (slotA != nullptr) *slotA = b;
  if (slotB != nullptr) *slotB = a;
  a->Parent = parentB;
  b->Parent = parentA;
}

void AndExpTree(TExpToken*& tree, TExpToken* condition) {
  if (tree == nullptr) {
    tree = condition;
    return;
  }
  auto* node = new TExpToken();
  node->Kind = tkBinaryOperator;
  node->Text = "AND";
  node->Code = opAnd;
  node->DataType = FIELD_TYPE_BOOLEAN;
  node->SetDataSize(2);
  node->Left = tree;
  node->Right = condition;
  tree->Parent = node;
  if (condition != nullptr) condition->Parent = node;
  tree = node;
}

Byte AggregateCode(const String& name) {
  static const struct {
    const char* Name;
    Byte Code;
  } kAggregates[] = {{"SUM", fnSum}, {"RUNSUM", fnRunSum}, {"COUNT", fnCount}, {"MIN", fnMin},
                     {"MAX", fnMax}, {"AVG", fnAvg},       {"STDDEV", fnStdDev}};
  for (const auto& a : kAggregates)
    if (SameText(name, a.Name)) return a.Code;
  return 0;
}
