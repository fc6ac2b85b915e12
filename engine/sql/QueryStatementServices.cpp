/*
 * Gives the expression parser what it needs from the statement, with session settings reached
 * through the database. For an IN sub-query, CreateSubQuery hangs a new query under the outer one,
 * ParseSubQuery has that outer query parse it, and GetSubQueryText reads the text it holds.
 * CountTable keeps its running total in TablesParsed across calls.
 */
#include "engine/sql/QueryStatementServices.h"

#include <algorithm>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/net/Session.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SqlErrors.h"
#include "platform/rtl/Strings.h"

TDataSession* TQueryStatementServices::GetSession() const { return GetDatabase()->GetSession(); }

Integer TQueryStatementServices::GetProgressStep() const { return GetSession()->GetOptions().ProgressStep(); }

void TQueryStatementServices::CountTable(const TExpressionParser& parser) {
  // Without a bound of its own a statement still can't outnumber its tables' 16-bit numbers.
  const Integer limit = MaxTables > 0 ? std::min(MaxTables, MaxTableNumber) : MaxTableNumber;
  // Counts first, then compares: with MaxTables 3 the third table passes and the fourth raises.
  if (++TablesParsed <= limit) return;
  RaiseSqlError(parser, "Too many tables in the statement, the limit is " + IntToStr(limit), parser.TokenLine(),
                parser.TokenColumn());
}

void TQueryStatementServices::RaiseExecutionError(const String& message) const {
  TEngineErrorContext context;
  context.Message = message;
  context.Database = GetDatabase()->GetDisplayName();
  RaiseEngineError(ZDB_SQLEXEC, context);
}

IExpQuery* TQueryStatementServices::CreateSubQuery(IExpQuery* current) {
  auto* outer = dynamic_cast<TDataQuery*>(current);
  // A null query, or one of another class, gets nullptr and nothing is created.
  if (outer == nullptr) return nullptr;
  auto* sub = new TDataQuery(this);
  sub->SubQueryKind = sqInSubQuery;
  outer->AddSubQuery(sub);
  return sub;
}

void TQueryStatementServices::ParseSubQuery(TExpressionParser& parser, IExpQuery* subQuery) {
  // The cast is unchecked: subQuery must be a TDataQuery, as CreateSubQuery makes, with OuterQuery
  // set.
  auto* sub = static_cast<TDataQuery*>(subQuery);
  sub->OuterQuery->ParseNestedSelect(sub);
}

String TQueryStatementServices::GetSubQueryText(IExpQuery* subQuery) {
  return static_cast<TDataQuery*>(subQuery)->StatementText;
}
