/*
 * Turns a verified expression tree into one that is cheaper to evaluate for many records, and
 * supplies the tree searches and rewrites that go with it. TPreparer::Prepare dispatches on the
 * node kind; Comparison, Like, Extended and Function handle the operands and come back through
 * Prepare or Fold. An operand without columns is evaluated once and becomes a constant, which
 * FitFoldedConstant tries to give the type of the operand opposite. Patterns are examined only
 * after that folding, since only a constant pattern can be read in advance. Copying and in-place
 * preparation run through the same code and differ in Start, Put and Fold.
 */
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

// Relies on the aggregate codes forming one unbroken range from fnSum to fnStdDev, so a new
// aggregate has to be numbered inside it.
bool IsAggregate(const TExpToken* n) { return n->Kind == tkFunction && n->Code >= fnSum && n->Code <= fnStdDev; }

// Walks the operands a predicate searches; `enter` decides whether a node's operands are searched.
template <class Hit, class Enter>
bool AnyNode(const TExpToken* n, const Hit& hit, const Enter& enter) {
  if (n == nullptr) return false;
  // The test comes before `enter`, which governs only the operands: a node is judged even when its
  // operands are closed to the search.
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

// A boolean holds its value as a two-byte word, 1 for true; FitFoldedConstant and AndExpTree use
// the same size.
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
  // With escape '\', the pattern 'a\%b%%' gives the prefix 'a%b': the escaped percent is taken
  // literally, and the scan ends at the first unescaped one because nothing but percents follows
  // it.
  prefix.clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (escape != 0 && c == escape) {
      // An escape character at the very end has no character to make literal, so the pattern is
      // refused.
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
  // The text ran out without a wildcard, so it is not a prefix pattern.
  return false;
}

// Gives a folded constant the type of the operand it is compared with, when its value converts
// there exactly.
void FitFoldedConstant(TExpToken& c, const TExpToken* typeSource, Cardinal locale) {
  // A string constant keeps its type whatever it is compared with.
  if (c.DataType == FIELD_TYPE_STRING || typeSource == nullptr || c.DataType == typeSource->DataType) return;
  // A null has no value that could be lost, so it takes the type without a conversion.
  if (c.IsNull) {
    c.DataType = typeSource->DataType;
    c.SubType = typeSource->SubType;
    c.SetDataSize(typeSource->Size);
    c.Scale = typeSource->Scale;
    return;
  }
  // The conversion goes into a scratch buffer, so that c stays untouched until the result has
  // proved exact.
  Byte converted[64] = {};
  bool overflow = false;
  if (!ConvertNumberClamped(c.DataType, c.GetValue(), typeSource->DataType, overflow, converted, typeSource->Scale) ||
      overflow)
    return;
  TExpToken candidate;
  candidate.Kind = tkConstant;
  candidate.DataType = typeSource->DataType;
  candidate.SubType = typeSource->SubType;
  candidate.SetDataSize(typeSource->Size);
  candidate.Scale = typeSource->Scale;
  // The size is held within the scratch buffer, so a wide type source cannot make the copy read
  // past its 64 bytes.
  candidate.SetValueBytes(converted, std::clamp<Integer>(typeSource->Size, 0, static_cast<Integer>(sizeof(converted))));
  // Narrowing that loses anything (1.5 into an Integer) would change what the comparison means.
  TExpToken same;
  same.DataType = FIELD_TYPE_BOOLEAN;
  same.SetDataSize(2);
  // Compares the original with its converted form. A constant 7.0 facing an Integer operand gives
  // the candidate 7, the two are equal, and c becomes the Integer 7.
  EvaluateBinaryOperator(opEqual, c, candidate, same, locale);
  if (same.GetValueWord() == 0) return;
  c.AssignValue(candidate);
  c.Converted = false;
}

// Clears what a copy made by Assign does not carry (links, caches, stream positions).
void ClearUncopied(TExpToken& n) {
  // This matters in place, where the node has already been in use and would keep links that a
  // fresh copy does not have. Put sets Parent again when the node goes into its slot.
  n.Parent = nullptr;
  n.OuterSource = nullptr;
  n.LeftOffset = n.RightOffset = n.ArgumentsOffset = 0;
  n.WritePosition = n.ReadPosition = 0;
  n.CustomFunction = nullptr;
}

// A constant as FoldConstantOperand makes one from it: its text, place and value, nothing else.
void KeepOnlyConstant(TExpToken& n) {
  ClearUncopied(n);
  // These fields are reset so that a constant folded in its own node equals one built new by
  // FoldConstantOperand. A field added to the node type may have to be cleared here as well.
  n.Code = 0;
  n.OptimizationLevel = 0;
  n.EstimatedRecords = 0;
  n.EstimatedCost = 0;
  n.ChainDepth = 0;
  n.ColumnName.clear();
  n.FieldNumber = 0;
  n.TableQualifier.clear();
  n.ColumnSource = nullptr;
  n.Query = nullptr;
  n.PrefixLength = 0;
  n.CaseInsensitive = false;
  n.Reserved = 0;
}

// Builds the prepared tree from copies of the input's nodes or, in place, from the input's own
// nodes: a node keeps its place and its operands are replaced one by one, so that the input is
// a whole tree at every moment. The operands it replaces (folded, or dropped) wait in a chain
// through their Parent links until the preparation ends: they may still serve as type sources.
class TPreparer {
 public:
  TPreparer(Cardinal locale, TExpColumnValueCallback callback, void* owner, bool caseInsensitive, bool noPartial,
            bool inPlace)
      : FLocale(locale),
        FCallback(callback),
        FOwner(owner),
        FCaseInsensitive(caseInsensitive),
        FNoPartial(noPartial),
        FInPlace(inPlace) {}
  ~TPreparer() {
    while (FDiscarded != nullptr) {
      // Parent is the link of the chain, so it has to be read before the node is freed.
      TExpToken* next = FDiscarded->Parent;
      FreeExpTree(FDiscarded);
      FDiscarded = next;
    }
  }
  TPreparer(const TPreparer&) = delete;
  TPreparer& operator=(const TPreparer&) = delete;

  TExpToken* Prepare(TExpToken* n);
  // Takes ownership of a subtree that is leaving its slot. The chain link overwrites its Parent,
  // so the same node must not be discarded twice.
  void Discard(TExpToken* n) {
    if (n == nullptr) return;
    n->Parent = FDiscarded;
    FDiscarded = n;
  }

 private:
  // The node being prepared: a copy it owns until handed out, or in place the input's node.
  struct TBuilt {
    // Owns the node in copy mode, so an error while the operands are prepared frees the partial
    // copy. In place it is null, because the input's owner still holds the node.
    TExpTreePtr Copy;
    TExpToken* Node;
    TExpToken* operator->() const { return Node; }
    TExpToken* get() const { return Node; }
    TExpToken* release() {
      (void)Copy.release();
      return Node;
    }
  };

  // In place, a constant without operands is evaluated and refitted in its own node; Put then sees
  // the same pointer and discards nothing. Everything else yields a new constant, and in place the
  // old operand goes to the discard chain when its slot is refilled.
  TExpToken* Fold(const TExpToken* typeSource, TExpToken* e) {
    if (FInPlace && e != nullptr && e->Kind == tkConstant && e->Left == nullptr && e->Right == nullptr && e->Arguments.empty()) {
      EvaluateExpression(e, nullptr, FOwner, FLocale, FCallback);
      KeepOnlyConstant(*e);
      FitFoldedConstant(*e, typeSource, FLocale);
      return e;
    }
    return FoldConstantOperand(typeSource, e, nullptr, FOwner, FLocale, FCallback);
  }
  // A subtree that names a column needs a record and is only prepared; one without columns can be
  // evaluated now. The type source matters only for the second case.
  TExpToken* PrepareOrFold(TExpToken* e, const TExpToken* typeSource) {
    return ReferencesColumn(e) ? Prepare(e) : Fold(typeSource, e);
  }
  // Operands are put in afterwards.
  TBuilt Start(TExpToken* n) {
    if (FInPlace) {
      ClearUncopied(*n);
      return {nullptr, n};
    }
    TExpTreePtr c(new TExpToken());
    c->Assign(*n);
    c->Line = n->Line;
    c->Column = n->Column;
    c->Parent = nullptr;
    // The copy starts with empty slots: it shares no operand with the input, and Put finds nothing
    // to discard when they are filled.
    c->Left = nullptr;
    c->Right = nullptr;
    c->Arguments.clear();
    TExpToken* node = c.get();
    return {std::move(c), node};
  }
  // A node with no operands at all, as a copy has.
  TBuilt Bare(TExpToken* n) {
    TBuilt c = Start(n);
    if (FInPlace) {
      Put(n, n->Left, nullptr);
      Put(n, n->Right, nullptr);
      // Each operand goes to the discard chain before the list is cleared, since clearing it alone
      // would lose the pointers without freeing the nodes.
      for (TExpToken*& a : n->Arguments) Put(n, a, nullptr);
      n->Arguments.clear();
    }
    return c;
  }
  // In place the slot still holds the input's operand, which goes when another takes its place.
  void Put(TExpToken* node, TExpToken*& slot, TExpToken* child) {
    // An operand prepared in place often comes back as the same node, and discarding it then would
    // free a live part of the tree.
    if (slot != child) Discard(slot);
    slot = child;
    if (child) child->Parent = node;
  }
  // A copy gets only the arguments it is given: in place the others go.
  void DropArgumentsFrom(TExpToken* node, size_t count) {
    if (node->Arguments.size() <= count) return;
    for (size_t i = count; i < node->Arguments.size(); ++i) Put(node, node->Arguments[i], nullptr);
    node->Arguments.resize(count);
  }
  void SetLeft(TExpToken* node, TExpToken* child) { Put(node, node->Left, child); }
  void SetRight(TExpToken* node, TExpToken* child) { Put(node, node->Right, child); }
  // In copy mode the list grows by appending, so the arguments have to be set in rising order from
  // index 0.
  void SetArgument(TExpToken* node, size_t i, TExpToken* child) {
    if (i < node->Arguments.size()) return Put(node, node->Arguments[i], child);
    node->Arguments.push_back(child);
    if (child) child->Parent = node;
  }
  // Both operands become TRUE: "= TRUE" always holds, "<> TRUE" never.
  void MakeTrueComparison(TExpToken* node) {
    // The callers have already made the node a tkCompareOperator. With no prefix left to compare
    // it returns to the plain binary kind, while Code keeps telling = from <>.
    node->Kind = tkBinaryOperator;
    node->PrefixLength = 0;
    FreeExpTree(node->Left);
    FreeExpTree(node->Right);
    // Both constants exist before either is attached, so if the second cannot be made the first is
    // still freed.
    TExpTreePtr left(NewTrueConstant());
    TExpTreePtr right(NewTrueConstant());
    SetLeft(node, left.release());
    SetRight(node, right.release());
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
  bool FInPlace;
  TExpToken* FDiscarded = nullptr;
};

// Prepares the left operand, fits the right one to it, then checks whether a string equality holds
// a prefix pattern. Name = 'Smi*' becomes a tkCompareOperator with the constant 'Smi' and
// PrefixLength 3. With FNoPartial set, the star stays in the constant and PrefixLength stays 0.
TExpToken* TPreparer::Comparison(TExpToken* n) {
  TExpToken* left = n->Left;
  TExpToken* right = n->Right;
  // Read before anything is rewritten, since in place the preparation may replace both operands.
  // The two sides must use the same case function; UPPER against LOWER does not count.
  const bool caseMapped = IsCaseFunctionOfColumn(left) && IsCaseFunction(right) && right->Code == left->Code;
  TBuilt c = Start(n);
  if (caseMapped) c->CaseInsensitive = true;
  SetLeft(c.get(), Prepare(left));
  // The old left operand still serves as type source although SetLeft may have replaced it; the
  // discard chain keeps it alive until the preparation ends.
  SetRight(c.get(), PrepareOrFold(right, left));
  right = c->Right;
  c->PrefixLength = 0;
  // Only = and <> against a string constant can be prefix comparisons; the ordering operators keep
  // their constant as written.
  if (right == nullptr || right->Kind != tkConstant || right->DataType != FIELD_TYPE_STRING ||
      (c->Code != opEqual && c->Code != opNotEqual))
    return c.release();
  String text = right->GetValueText();
  const bool trailing = HasOnlyTrailingWildcards(text, '*', 0);
  // A plain equality stays a binary operator unless case is to be ignored; then it changes kind
  // but keeps PrefixLength 0.
  if (!trailing && !FCaseInsensitive) return c.release();
  c->Kind = tkCompareOperator;
  // UPPER(x) = UPPER(y) keeps its flag: the index over the case-mapped column still serves it.
  c->CaseInsensitive = c->CaseInsensitive || FCaseInsensitive;
  if (!trailing || FNoPartial) return c.release();
  // Cuts off the whole run of stars: in 'ab**' the last other character is at index 1, so two
  // characters remain. A text of stars only becomes empty, and the comparison then turns into a
  // constant one.
  text.erase(text.find_last_not_of('*') == String::npos ? 0 : text.find_last_not_of('*') + 1);
  if (text.empty()) {
    MakeTrueComparison(c.get());
    return c.release();
  }
  c->PrefixLength = static_cast<Integer>(text.size());
  right->SetValueText(text);
  return c.release();
}

// Prepares the operand, the pattern and the optional escape, then rewrites a constant prefix
// pattern as a comparison with two sides. Name LIKE 'Smi%' becomes opEqual with the constant 'Smi'
// and PrefixLength 3, and NOT LIKE becomes opNotEqual. With any other pattern the node stays an
// extended operator with prepared arguments.
TExpToken* TPreparer::Like(TExpToken* n) {
  TExpToken* a0 = n->GetArgument(0);
  TExpToken* a1 = n->GetArgument(1);
  TExpToken* a2 = n->GetArgument(2);
  const bool hasEscape = n->ArgumentCount() > 2;
  const Byte code = n->Code;
  const bool caseMapped = IsCaseFunctionOfColumn(a0) && IsCaseFunction(a1) && a1->Code == a0->Code;
  TBuilt c = Start(n);
  if (caseMapped) c->CaseInsensitive = true;
  SetArgument(c.get(), 0, Prepare(a0));
  SetArgument(c.get(), 1, PrepareOrFold(a1, a0));
  char escape = 0;
  if (hasEscape) {
    SetArgument(c.get(), 2, Prepare(a2));
    const TExpToken* e = c->GetArgument(2);
    // Only the first byte of the escape operand's value counts; without a value the escape stays
    // 0, which means none.
    if (e != nullptr && e->GetValue() != nullptr) escape = static_cast<char>(e->GetValue()[0]);
  }
  DropArgumentsFrom(c.get(), hasEscape ? 3 : 2);
  TExpToken* pattern = c->GetArgument(1);
  // A pattern that still depends on a column, or is null, cannot be judged in advance and stays a
  // LIKE.
  if (pattern == nullptr || pattern->Kind != tkConstant || pattern->DataType != FIELD_TYPE_STRING || pattern->IsNull)
    return c.release();
  const String text = pattern->GetValueText();
  String prefix;
  // The prefix has its escapes resolved, so 'a\_b%' and 'a\\b%' compare what LIKE would match.
  if (!HasOnlyTrailingWildcards(text, '%', escape) || text.find('_') != String::npos ||
      !LikePrefix(text, escape, prefix))
    return c.release();
  // Only here does the node change its kind; the returns above leave it a LIKE. An underscore
  // anywhere in the pattern, even an escaped one, has already led to such a return.
  c->Kind = tkCompareOperator;
  c->Code = code == opLike ? opEqual : opNotEqual;
  // The operands move from the argument list to the sides: the list lets them go first.
  TExpToken* operand = c->Arguments[0];
  TExpToken* value = c->Arguments[1];
  c->Arguments[0] = c->Arguments[1] = nullptr;
  SetLeft(c.get(), operand);
  SetRight(c.get(), value);
  if (c->Arguments.size() > 2) FreeExpTree(c->Arguments[2]);
  c->Arguments.clear();
  if (prefix.empty()) {
    MakeTrueComparison(c.get());
    return c.release();
  }
  // The length is that of the resolved text: for 'a\%b%' with escape '\' it is 3, the length of
  // 'a%b'.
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
      TExpToken* a0 = n->GetArgument(0);
      const Integer count = n->ArgumentCount();
      // The flag needs the same case function on every item: UPPER(a) IN (UPPER('x'), 'y') does
      // not get it. A lone operand without items does not qualify either.
      bool allCase = IsCaseFunctionOfColumn(a0) && count > 1;
      for (Integer i = 1; i < count && allCase; ++i) {
        const TExpToken* item = n->GetArgument(i);
        allCase = IsCaseFunction(item) && item->Code == a0->Code;
      }
      TBuilt c = Start(n);
      if (allCase) c->CaseInsensitive = true;
      // In place each argument is read before its slot is rewritten.
      SetArgument(c.get(), 0, Prepare(a0));
      for (Integer i = 1; i < count; ++i)
        SetArgument(c.get(), size_t(i), PrepareOrFold(n->GetArgument(i), a0));
      return c.release();
    }
    case opInSubQuery:
    case opNotInSubQuery: {
      TExpToken* a0 = n->GetArgument(0);
      TExpToken* a1 = n->GetArgument(1);
      TBuilt c = Start(n);
      SetArgument(c.get(), 0, Prepare(a0));
      SetArgument(c.get(), 1, Prepare(a1));
      DropArgumentsFrom(c.get(), 2);
      return c.release();
    }
    default:
      // An operator code not listed above keeps its node but loses its operands, in both modes
      // alike.
      return Bare(n).release();
  }
}

// Each argument serves as its own type source, because it has no opposite operand whose type it
// should take.
TExpToken* TPreparer::Function(TExpToken* n) {
  TBuilt c = Start(n);
  const size_t count = n->Arguments.size();
  for (size_t i = 0; i < count; ++i) {
    TExpToken* a = n->Arguments[i];
    // CASE's condition and result lists are containers: folding one whole would drop its items.
    const bool list = a != nullptr && a->Kind == tkFunction && (a->Code == fnCaseWhenList || a->Code == fnCaseThenList);
    SetArgument(c.get(), i, list ? Prepare(a) : PrepareOrFold(a, a));
  }
  return c.release();
}

// Returns the node that takes n's place, which may be a different one even in place, so callers
// must store the result. Unhandled kinds give null, tkCompareOperator among them: as the
// preparation itself makes such nodes, its result is not fit for a second pass.
TExpToken* TPreparer::Prepare(TExpToken* n) {
  if (n == nullptr) return nullptr;
  switch (n->Kind) {
    case tkUnaryOperator: {
      TExpToken* operand = n->Left;
      // A sign or NOT over an operand without columns is folded together with it, so that -5
      // becomes one constant.
      if (!ReferencesColumn(operand)) return Fold(n, n);
      TBuilt c = Start(n);
      SetLeft(c.get(), Prepare(operand));
      return c.release();
    }
    case tkBinaryOperator: {
      // The comparison codes lie in one range from opEqual to opLessEqual. Other binary operators
      // fold each side by itself: in a + 2 * 3 the right side becomes the constant 6.
      if (n->Code >= opEqual && n->Code <= opLessEqual) return Comparison(n);
      TExpToken* left = n->Left;
      TExpToken* right = n->Right;
      TBuilt c = Start(n);
      SetLeft(c.get(), PrepareOrFold(left, left));
      SetRight(c.get(), PrepareOrFold(right, right));
      return c.release();
    }
    case tkExtendedOperator:
      return Extended(n);
    case tkColumnName:
    case tkConstant:
      return Bare(n).release();
    case tkFunction:
      return Function(n);
    default:
      return nullptr;
  }
}

}  // namespace

TExpToken* PrepareExpTree(TExpToken* tree, Cardinal locale, TExpColumnValueCallback callback, void* owner,
                          bool caseInsensitive, bool noPartialCompare) {
  return TPreparer(locale, callback, owner, caseInsensitive, noPartialCompare, false).Prepare(tree);
}

TExpToken* PrepareExpTreeInPlace(TExpTreePtr tree, Cardinal locale, TExpColumnValueCallback callback, void* owner,
                                 bool caseInsensitive, bool noPartialCompare) {
  TPreparer preparer(locale, callback, owner, caseInsensitive, noPartialCompare, true);
  // While this runs, the pointer still owns the root: on an error the input is freed through it,
  // and the operands already taken out are freed by the preparer.
  TExpToken* prepared = preparer.Prepare(tree.get());
  // A different result means that the root was folded into a new constant or gave null. The old
  // root then joins the discard chain and is freed with it.
  if (prepared != tree.get()) {
    preparer.Discard(tree.release());
    return prepared;
  }
  return tree.release();
}

TExpToken* FoldConstantOperand(const TExpToken* typeSource, TExpToken* expression, const Byte* recordBuffer,
                               void* owner, Cardinal locale, TExpColumnValueCallback callback) {
  if (expression == nullptr) return nullptr;
  // The value is left in the expression's own node, from which it is copied below. TPreparer
  // passes no record buffer, as it folds only operands that name no column.
  EvaluateExpression(expression, recordBuffer, owner, locale, callback);
  TExpTreePtr c(new TExpToken());
  c->Kind = tkConstant;
  c->Text = expression->Text;
  c->Line = expression->Line;
  c->Column = expression->Column;
  c->AssignValue(*expression);
  FitFoldedConstant(*c, typeSource, locale);
  return c.release();
}

bool ConstantMatchesOperandType(const TExpToken* operand, const TExpToken* constant) {
  if (operand == nullptr || constant == nullptr) return false;
  if (IsText(operand->DataType) && IsText(constant->DataType)) return true;
  // A null constant without a type (0) matches any operand.
  return operand->DataType == constant->DataType || (constant->IsNull && constant->DataType == 0);
}

// In 'ab**' the star at index 2 is followed by another and the one at index 3 is the last
// character, so the result is true. 'a*b*' fails at index 1, where 'b' follows. A text without a
// wildcard gives false.
bool HasOnlyTrailingWildcards(const String& text, char wildcard, char escape) {
  if (text.empty()) return false;
  const auto escaped = [&](size_t i) { return i > 0 && text[i - 1] == escape; };
  const size_t last = text.size() - 1;
  // A leading wildcard leaves no prefix, so only a text made wholly of wildcards passes: '**'
  // does, '*a' does not.
  if (text[0] == wildcard && wildcard != escape) return text.find_first_not_of(wildcard) == String::npos;
  size_t at = text.find(wildcard);
  if (at == String::npos) return false;
  if (at == last) return !escaped(at);
  while (true) {
    // Here `at` lies before the last character, so at + 1 is in range. An escaped wildcard is
    // passed over: with escape '\', 'a\%b%' goes on from index 2 to index 4 and gives true.
    if (text[at + 1] != wildcard && !escaped(at)) return false;
    at = text.find(wildcard, at + 1);
    if (at == String::npos) return false;
    if (at == last) return !escaped(at);
  }
}

// A unary operator other than NOT closes its operand to the search, so a NOT beneath a sign is not
// reported.
bool ContainsNot(const TExpToken* tree) {
  return AnyNode(
      tree, [](const TExpToken* n) { return n->Kind == tkUnaryOperator && n->Code == opNot; },
      [](const TExpToken* n) { return n->Kind != tkUnaryOperator || n->Code == opNot; });
}

bool ReferencesColumn(const TExpToken* tree) {
  return AnyNode(tree, [](const TExpToken* n) { return n->Kind == tkColumnName; }, kEnterAll);
}

// SUM(a) + b gives true because of b, while SUM(a) alone gives false.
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

// Nodes of kind tkCompareOperator are not searched, whereas a comparison that is still a plain
// binary operator is.
bool ContainsAggregate(const TExpToken* tree) {
  return AnyNode(
      tree, [](const TExpToken* n) { return IsAggregate(n); },
      [](const TExpToken* n) { return n->Kind != tkCompareOperator; });
}

// Searches depth first, left before right and arguments in list order. The result is a node of the
// tree itself, not a copy.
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

// Extended operators and functions are returned themselves, without a look at their arguments. A
// binary node is returned only when both sides are empty; otherwise its own position does not
// count.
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
      // The line decides first, then the column; equal positions go to the right side.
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

// Both operands keep the same parent, so no Parent link has to be mended.
TExpToken* SwapOperands(TExpToken* node) {
  if (node != nullptr) std::swap(node->Left, node->Right);
  return node;
}

// Both steps belong together: for an ordering comparison, either one alone would change the
// result.
void MirrorComparison(TExpToken* node) {
  MirrorOperatorCode(node);
  SwapOperands(node);
}

// Neither node may lie inside the other, or the exchange would hang a subtree beneath itself.
void SwapSubtrees(TExpToken* a, TExpToken* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  TExpToken* parentA = a->Parent;
  TExpToken* parentB = b->Parent;
  // Two operands of the same parent are left where they are; SwapOperands makes that exchange.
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
  // The new node takes over both conditions but is not linked to a parent that tree may have had,
  // so tree should be the root of its expression.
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
  // These names cover the same codes that IsAggregate tests as a range, so the two have to be
  // extended together.
  static const struct {
    const char* Name;
    Byte Code;
  } kAggregates[] = {{"SUM", fnSum}, {"RUNSUM", fnRunSum}, {"COUNT", fnCount}, {"MIN", fnMin},
                     {"MAX", fnMax}, {"AVG", fnAvg},       {"STDDEV", fnStdDev}};
  for (const auto& a : kAggregates)
    if (SameText(name, a.Name)) return a.Code;
  return 0;
}
