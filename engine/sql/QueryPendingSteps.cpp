// Steps of the checks that belong to the result columns and the definition statements. Until
// those are in place each step here does the least that keeps a statement consistent: nothing is
// bound, moved or created.
#include "engine/expr/ExpTypeSets.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"

void TDataQuery::ParseDefinition() {}
void TDataQuery::ParseDefaultLiteral(String& text) { ParseConstantText(text); }
void TDataQuery::ValidateDefinition() {}

// Only types the column expressions over the source tables.
void TDataQuery::ResolveResultColumns() {
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(this, ResolveSourceColumn);
  for (const auto& c : SelectList) v.Verify(c->Expression, true, false);
  for (const auto& c : HiddenColumns) v.Verify(c->Expression, true, false);
}
bool TDataQuery::IsSingleGroupRow() { return false; }
bool TDataQuery::CanUseIndexAggregate() { return false; }
void TDataQuery::ResolveOrderByColumns() {}
void TDataQuery::FindOrderByIndex() {}
bool TDataQuery::CanBeLive() { return false; }
void TDataQuery::SetLiveColumns() {}

void TDataQuery::VerifyWhereExpression() {
  if (Where == nullptr) return;
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(this, ResolveQueryColumn);
  v.Verify(Where, true, true);
  v.CheckArgumentType(Where, TExpTypeSetId::Boolean, false);
}

void TDataQuery::VerifyScanExpression() {
  if (ScanExpression == nullptr) return;
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(this, ResolveQueryColumn);
  v.Verify(ScanExpression, true, true);
  v.CheckArgumentType(ScanExpression, TExpTypeSetId::Boolean, false);
}

void TDataQuery::ResolveGroupByColumns() {}
void TDataQuery::CheckDistinctColumns() {}
void TDataQuery::PrepareResultTable() {}
void TDataQuery::CreateResultTable() {}
