// The list items of the clauses: select columns, SET and INSERT columns, values, GROUP BY and
// ORDER BY items, the WHERE, HAVING and ON conditions.
#include "engine/core/storage/FieldTypes.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpText.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "platform/rtl/Strings.h"

namespace {

// Reads the items of the clauses through the query's one parser and stores the tree, text and
// names of each in its field object. A select column is sorted by the root of its tree into plain
// column, aggregate call, expression over aggregates or plain expression, and flags on the query
// record which kinds occur. Aggregates buried in an expression each get a hidden result column.
// Errors are raised through the verifier.
bool IsAggregateCall(const TExpToken* node) {
  return node != nullptr && node->Kind == tkFunction && AggregateKindOf(node->Code) != akNone;
}

// The first aggregate call in the tree, left to right.
const TExpToken* FindAggregate(const TExpToken* node) {
  if (node == nullptr) return nullptr;
  if (IsAggregateCall(node)) return node;
  for (const TExpToken* child : {node->Left, node->Right})
    if (const TExpToken* found = FindAggregate(child)) return found;
  for (const TExpToken* arg : node->Arguments)
    if (const TExpToken* found = FindAggregate(arg)) return found;
  return nullptr;
}

}  // namespace

void TDataQuery::ParseSelectColumn(TResultField* column) {
  TExpressionParser& p = Parser();
  p.BeginTextSpan();
  column->Expression = p.ParseExpression(SelectColumnFlags);
  // The span is read before the alias is parsed, so the column's text ends with the expression.
  column->Text = p.GetTextSpan();
  TExpToken* root = column->Expression;
  // Only a name of this query counts as a plain column; one that belongs to another query falls
  // through to the expression case.
  if (root->Kind == tkColumnName && root->Query == this) {
    column->Qualifier = root->TableQualifier;
    column->SetName(root->ColumnName);
  } else if (IsAggregateCall(root)) {
    SetAggregateColumn(column, column->Text);
  } else if (ContainsAggregate(root)) {
    CollectNestedAggregates(root);
    column->IsExpression = true;
    column->OverAggregates = true;
    HasAggregateExpression = true;
    HasExpressionColumn = true;
  } else {
    column->IsExpression = true;
    HasExpressionColumn = true;
  }
  const bool as = p.IsKeyword("AS");
  if (as) p.NextToken();
  // An alias may follow without AS, but then INTO and FROM are left for the clause parser: in
  // "SELECT a b FROM t" b is the alias, in "SELECT a FROM t" there is none.
  if (as || (p.IsNameToken() && !p.IsKeyword("INTO") && !p.IsKeyword("FROM"))) {
    // The alias tree lives only for this block; just its name is kept.
    TExpTreePtr alias(p.ParsePrimary(0));
    Verifier().RequireColumnName(alias.get());
    column->DisplayName = alias->ColumnName;
  }
}

// Expects column->Expression to be an aggregate call already. It serves both a call that is the
// whole select column and the hidden columns made by CollectNestedAggregates.
void TDataQuery::SetAggregateColumn(TResultField* column, const String& text) {
  TExpToken* call = column->Expression;
  TExpToken* argument = call->GetArgument(0);
  if (const TExpToken* nested = FindAggregate(argument))
    Verifier().RaiseErrorAt(nested->Line, nested->Column, "Invalid nesting of aggregate functions");
  column->AggregateKind = AggregateKindOf(call->Code);
  if (call->Code == fnRunSum) UsesRunSum = true;
  if (call->Code == fnAvg) UsesAvg = true;
  if (call->Code == fnStdDev) UsesStdDev = true;
  column->Text = text;
  // Any argument but a plain column of this query, a missing one included, makes the column an
  // expression. The display name is cleared here, and an alias read later by ParseSelectColumn
  // still sets it.
  if (argument != nullptr && argument->Kind == tkColumnName && argument->Query == this) {
    column->Qualifier = argument->TableQualifier;
    column->ColumnName = argument->ColumnName;
    column->DisplayName.clear();
  } else {
    column->IsExpression = true;
    HasExpressionColumn = true;
  }
}

// Walks down to the aggregate calls and stops at each, so columns are allowed inside a call's
// argument but raise an error outside one.
void TDataQuery::CollectNestedAggregates(TExpToken* expression) {
  if (expression == nullptr) return;
  if (IsAggregateCall(expression)) {
    // Checked here, where the tokens still have their positions.
    if (const TExpToken* nested = FindAggregate(expression->GetArgument(0)))
      Verifier().RaiseErrorAt(nested->Line, nested->Column, "Invalid nesting of aggregate functions");
    // Each call gets its own hidden column, equal calls too: SUM(a) / COUNT(b) adds two, and so
    // does SUM(a) + SUM(a).
    auto hidden = std::make_unique<TResultField>(this);
    hidden->Visible = false;
    // The hidden column holds a copy, since the call itself stays in the expression's tree.
    hidden->Expression = CopyExpTree(expression);
    // The text is rebuilt from the tree, because the parser's span covers the whole select column
    // and not this call alone.
    const String text = ExpTreeToText(expression);
    SetAggregateColumn(hidden.get(), text);
    HiddenColumns.push_back(std::move(hidden));
    // The call remembers its hidden column (1-based) until the result columns rewrite it.
    expression->FieldNumber = SmallInt(HiddenColumns.size());
    return;
  }
  // The holder of an IN sub-query belongs to the sub-query, not to this select list.
  if (expression->Kind == tkColumnName && expression->Query == this)
    Verifier().RaiseErrorAt(expression->Line, expression->Column, "Invalid use of non-aggregated column in expression");
  CollectNestedAggregates(expression->Left);
  CollectNestedAggregates(expression->Right);
  for (TExpToken* arg : expression->Arguments) CollectNestedAggregates(arg);
}

void TDataQuery::ParseUpdateColumn(TUpdateField* column) {
  TExpressionParser& p = Parser();
  p.BeginTextSpan();
  column->Column = p.ParsePrimary(pfQualifiedNames);
  Verifier().RequireColumnName(column->Column);
  column->Text = p.GetTextSpan();
  column->ColumnName = column->Column->ColumnName;
  column->TableQualifier = column->Column->TableQualifier;
}

void TDataQuery::ParseValue(TUpdateValue* value, Byte flags) {
  TExpressionParser& p = Parser();
  p.BeginTextSpan();
  value->Value = p.ParseExpression(flags);
  // Only the text is cut to 255 characters; the tree keeps the whole value.
  value->Text = p.GetTextSpan().substr(0, 255);
}

namespace {

// A name or an integer column number, checked as GROUP BY and ORDER BY items are.
void ParseColumnItem(TDataQuery& query, TGroupByField* item) {
  TExpressionParser& p = query.Parser();
  TExpressionVerifier& v = query.Verifier();
  p.BeginTextSpan();
  item->Item = p.ParsePrimary(pfQualifiedNames);
  item->Text = p.GetTextSpan();
  v.RequireColumnOrConstant(item->Item);
  // ORDER BY 2 sets ColumnNumber to 2 and leaves the name empty, while a name leaves the number
  // untouched. Whether such a column exists is not checked here.
  if (item->Item->Kind == tkConstant) {
    v.CheckIntegerArgument(item->Item, false);
    item->ColumnNumber = ValueAsInteger(*item->Item);
  } else {
    item->ColumnName = item->Item->ColumnName;
    item->Qualifier = item->Item->TableQualifier;
  }
}

}  // namespace

void TDataQuery::ParseGroupByItem(TGroupByField* item) { ParseColumnItem(*this, item); }

// The direction word is optional: ASC is only skipped, and without a word Descending keeps its
// value.
void TDataQuery::ParseOrderByItem(TOrderByField* item) {
  ParseColumnItem(*this, item);
  TExpressionParser& p = Parser();
  if (p.IsKeyword("ASC") || p.IsKeyword("ASCENDING")) {
    p.NextToken();
  } else if (p.IsKeyword("DESC") || p.IsKeyword("DESCENDING")) {
    item->Descending = true;
    p.NextToken();
  }
}

TExpToken* TDataQuery::ParseWhereExpression(bool full) {
  return Parser().ParseExpression(full ? WhereFlags : JoinConditionFlags);
}

TExpToken* TDataQuery::ParseHavingExpression() { return Parser().ParseExpression(HavingFlags); }

// The table itself is skipped by pointer, so the check also works once it is in FromTables. The
// error points at the table passed in, not at the earlier holder of the name.
void TDataQuery::CheckDuplicateCorrelationName(const String& name, TSourceTable* table) {
  for (const auto& other : FromTables)
    if (other.get() != table && SameText(other->CorrelationName, name))
      Verifier().RaiseErrorAt(table->Line, table->Column, "Duplicate table or table correlation name " + name);
}
