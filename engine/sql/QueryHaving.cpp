// HAVING: verified over the source tables, its aggregate calls bound to result columns, then
// verified again over the result columns.
#include "engine/expr/ExpTypeSets.h"
#include "engine/expr/ExpText.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "platform/rtl/Strings.h"

namespace {

// Prepares HAVING for evaluation over result rows, in three steps that must keep their order.
// VerifyHavingExpression(false) resolves the names inside aggregate calls against the sources and
// lets the others through unbound. BindHavingAggregates then replaces each aggregate call with a
// reference to the result column that holds the same expression. VerifyHavingExpression(true)
// resolves the remaining names against the result columns.
bool IsAggregateCall(const TExpToken* node) {
  return node != nullptr && node->Kind == tkFunction && AggregateKindOf(node->Code) != akNone;
}

// Walks up the Parent links and starts above the node, so an aggregate call does not count as
// inside itself.
bool InsideAggregate(const TExpToken* node) {
  for (const TExpToken* p = node->Parent; p != nullptr; p = p->Parent)
    if (IsAggregateCall(p)) return true;
  return false;
}

// The result columns in result order: the select list, then the hidden aggregate columns.
std::vector<TResultField*> ResultColumns(const TDataQuery& q) {
  std::vector<TResultField*> list;
  for (const auto& c : q.SelectList) list.push_back(c.get());
  for (const auto& c : q.HiddenColumns) list.push_back(c.get());
  return list;
}

// A column without a number of its own takes its 1-based place in the list: index 2 gives 3.
Integer ColumnNumberOf(const std::vector<TResultField*>& list, size_t index) {
  return list[index]->ColumnNumber > 0 ? list[index]->ColumnNumber : Integer(index + 1);
}

void TakeResultColumn(TExpToken* token, const TResultField& column, Integer number) {
  token->FieldNumber = SmallInt(number);
  token->DataType = column.ResultType;
  token->SubType = column.ResultSubType;
  token->SetDataSize(column.ResultSize);
  token->Scale = column.ResultScale;
}

}  // namespace

bool TDataQuery::ResolveHavingSourceColumn(void* query, TExpToken* column) {
  // True without binding leaves the name for the second pass, which looks it up among the result
  // columns.
  if (!InsideAggregate(column)) return true;
  return ResolveSourceColumn(query, column);
}

bool TDataQuery::ResolveHavingResultColumn(void* query, TExpToken* column) {
  auto* self = static_cast<TDataQuery*>(query);
  // Bound to its result column by BindHavingAggregates already.
  // (Names outside aggregate calls come through the first pass unbound.)
  if (column->ColumnSource == nullptr && column->FieldNumber > 0) return true;
  const std::vector<TResultField*> list = ResultColumns(*self);
  for (size_t i = 0; i < list.size(); ++i) {
    const TResultField& c = *list[i];
    // A qualifier must match when one is written. The first match wins, so a visible column is
    // found before a hidden one.
    if (!column->TableQualifier.empty() && !SameText(column->TableQualifier, c.Qualifier)) continue;
    if (SameText(column->ColumnName, c.DisplayName) || SameText(column->ColumnName, c.ColumnName)) {
      column->ColumnSource = nullptr;
      TakeResultColumn(column, c, ColumnNumberOf(list, i));
      return true;
    }
  }
  return false;
}

void TDataQuery::VerifyHavingExpression(bool secondPass) {
  if (Having == nullptr) return;
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(this, secondPass ? ResolveHavingResultColumn : ResolveHavingSourceColumn);
  v.Verify(Having, true, true);
  v.CheckArgumentType(Having, TExpTypeSetId::Boolean, false);
}

void TDataQuery::BindHavingAggregates() { BindHavingNode(Having); }

// The node is taken by reference, so the replacement lands in the parent's own pointer or in
// Having itself. An aggregate call is replaced whole and its arguments are not visited.
void TDataQuery::BindHavingNode(TExpToken*& node) {
  if (node == nullptr) return;
  if (!IsAggregateCall(node)) {
    BindHavingNode(node->Left);
    BindHavingNode(node->Right);
    for (TExpToken*& arg : node->Arguments) BindHavingNode(arg);
    return;
  }
  const std::vector<TResultField*> list = ResultColumns(*this);
  for (size_t i = 0; i < list.size(); ++i) {
    const TResultField& c = *list[i];
    if (c.Expression == nullptr || !SameExpTree(c.Expression, node)) continue;
    auto* reference = new TExpToken();
    reference->Kind = tkColumnName;
    // The plan shows the call as written.
    reference->Text = ExpTreeToText(node);
    reference->Line = node->Line;
    reference->Column = node->Column;
    reference->Query = this;
    reference->Parent = node->Parent;
    reference->ColumnName = c.DisplayName;
    TakeResultColumn(reference, c, ColumnNumberOf(list, i));
    // This frees the call with its arguments, so its text, position and parent are copied to the
    // reference beforehand.
    FreeExpTree(node);
    node = reference;
    return;
  }
  // Reached when no select or hidden column holds the same tree as the call.
  Verifier().RaiseErrorAtToken(node, "Expression in HAVING clause not found in source columns");
}
