// Steps of the checks that belong to the result columns and the definition statements. Until
// those are in place each step here does the least that keeps a statement consistent: nothing is
// bound, moved or created.
#include "engine/expr/ExpTypeSets.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"

void TDataQuery::ParseDefinition() {}
void TDataQuery::ParseDefaultLiteral(String& text) { ParseConstantText(text); }
void TDataQuery::ValidateDefinition() {}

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

