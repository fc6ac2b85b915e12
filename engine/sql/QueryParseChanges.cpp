// The clause parsers of INSERT, UPDATE and DELETE and their COMMIT clause.
#include <iterator>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/EngineError.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryParseSupport.h"
#include "engine/sql/QueryStatementServices.h"
#include "engine/sql/SqlErrors.h"
#include "platform/rtl/Strings.h"

namespace {

// Parses the three data-changing statements into a target table, UpdateColumns and Values. INSERT
// takes its rows from a VALUES list or from a nested SELECT, which goes through ParseNestedSelect.
// UPDATE reads pairs of column and value, DELETE starts with a FROM list, and both finish in
// ParseChangeTail. The target table has to be in FromTables before the FROM list of an UPDATE is
// read, because that list begins by naming it again.
const char* const kInsertStops[] = {"EXCLUSIVE", "VALUES", "SELECT"};
const char* const kUpdateStops[] = {"EXCLUSIVE", "SET"};

}  // namespace

// --- data changes --------------------------------------------------------------------------------

void TDataQuery::ParseInsert() {
  TExpressionParser& p = Parser();
  LiveRequested = true;
  p.CheckKeyword("INTO");
  p.NextToken();
  FromTables.push_back(std::make_unique<TSourceTable>(this));
  TSourceTable* table = FromTables.back().get();
  table->Number = 1;
  table->Line = p.TokenLine();
  table->Column = p.TokenColumn();
  table->SetTableName(ParseTableName());
  ParseOptionalCorrelation(table, kInsertStops, std::size(kInsertStops));

  // Without a column list the statement gets a single * column, built by hand to look like a
  // parsed one.
  auto starColumns = [&] {
    auto star = std::make_unique<TUpdateField>(this);
    star->ColumnName = "*";
    star->Text = "*";
    TExpToken* token = new TExpToken();
    star->Column = token;
    token->Kind = tkColumnName;
    token->ColumnName = "*";
    token->Text = "*";
    token->Line = p.TokenLine();
    token->Column = p.TokenColumn();
    token->Query = this;
    UpdateColumns.push_back(std::move(star));
  };
  // The parenthesis after the table opens either a column list or the SELECT itself, and the word
  // after it decides. In the second case it is closed after the nested parse.
  bool selectInParentheses = false;
  if (p.TrySkipTokenKind('(')) {
    if (p.IsKeyword("SELECT")) {
      selectInParentheses = true;
      starColumns();
    } else {
      for (;;) {
        UpdateColumns.push_back(std::make_unique<TUpdateField>(this));
        ParseUpdateColumn(UpdateColumns.back().get());
        if (!p.TrySkipTokenKind(',')) break;
      }
      if (!p.IsTokenKind(')')) p.RaiseExpected(")", false);
      p.NextToken();
    }
  } else {
    starColumns();
  }

  if (!selectInParentheses && p.IsKeyword("VALUES")) {
    p.NextToken();
    p.SkipTokenKind('(');
    for (;;) {
      Values.push_back(std::make_unique<TUpdateValue>(this));
      ParseValue(Values.back().get(), InsertValueFlags);
      if (!p.TrySkipTokenKind(',')) break;
    }
    p.SkipTokenKind(')');
  } else {
    if (!p.IsKeyword("SELECT")) p.RaiseExpected("VALUES or SELECT", false);
    auto* sub = new TDataQuery(Statement);
    AddSubQuery(sub);
    sub->LiveRequested = true;
    // Has to be set before the nested parse, where ParseFromList uses it to make COMMIT a stop
    // word.
    sub->SubQueryKind = sqInsertSelect;
    ParseNestedSelect(sub);
    if (selectInParentheses) p.SkipTokenKind(')');
  }
  // COMMIT belongs to the INSERT, so the nested SELECT leaves it unread.
  ParseCommitClause();
  CheckEndOfStatement();
}

void TDataQuery::ParseUpdate() {
  TExpressionParser& p = Parser();
  LiveRequested = true;
  if (!p.IsNameToken()) p.RaiseExpected("table name", false);
  FromTables.push_back(std::make_unique<TSourceTable>(this));
  TSourceTable* table = FromTables.back().get();
  table->Number = 1;
  table->Line = p.TokenLine();
  table->Column = p.TokenColumn();
  table->SetTableName(ParseTableName());
  ParseOptionalCorrelation(table, kUpdateStops, std::size(kUpdateStops));
  p.CheckKeyword("SET");
  p.NextToken();
  for (;;) {
    // Each pass adds one entry to UpdateColumns and one to Values, so the two lists match by
    // index.
    UpdateColumns.push_back(std::make_unique<TUpdateField>(this));
    ParseUpdateColumn(UpdateColumns.back().get());
    if (!p.IsTokenKind('=')) p.RaiseExpected("=", false);
    p.NextToken();
    Values.push_back(std::make_unique<TUpdateValue>(this));
    ParseValue(Values.back().get(), JoinConditionFlags);
    if (!p.TrySkipTokenKind(',')) break;
  }
  if (p.IsKeyword("FROM")) {
    p.NextToken();
    ParseFromList(fmUpdate);
  }
  ParseChangeTail();
}

void TDataQuery::ParseDelete() {
  TExpressionParser& p = Parser();
  LiveRequested = true;
  p.CheckKeyword("FROM");
  p.NextToken();
  ParseFromList(fmDelete);
  ParseChangeTail();
}

// Reads the clauses that may end an UPDATE or DELETE, each optional but accepted in this order
// only.
void TDataQuery::ParseChangeTail() {
  TExpressionParser& p = Parser();
  if (p.IsKeyword("WHERE")) {
    p.NextToken();
    HasWhere = true;
    Where = ParseWhereExpression(true);
  }
  ParseCommitClause();
  if (p.IsKeyword("NOJOINOPTIMIZE")) {
    NoJoinOptimize = true;
    p.NextToken();
  }
  if (p.IsKeyword("JOINOPTIMIZECOSTS")) {
    JoinOptimizeCosts = true;
    p.NextToken();
  }
  CheckEndOfStatement();
}

void TDataQuery::ParseCommitClause() {
  TExpressionParser& p = Parser();
  if (!p.IsKeyword("COMMIT")) return;
  p.NextToken();
  // COMMIT needs INTERVAL with a count, FLUSH, or both in that order; alone it is an error.
  if (p.IsKeyword("INTERVAL")) {
    p.NextToken();
    CommitInterval = detail::ParseIntegerToken(p, "Integer");
    CommitIntervalGiven = true;
    if (p.IsKeyword("FLUSH")) {
      CommitFlush = true;
      p.NextToken();
    }
  } else if (p.IsKeyword("FLUSH")) {
    CommitFlush = true;
    p.NextToken();
  } else {
    p.RaiseExpected("INTERVAL and/or FLUSH", false);
  }
}
