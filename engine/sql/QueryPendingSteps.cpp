// The verification of the WHERE tree and the scan expression.
#include "engine/expr/ExpTypeSets.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"


// Verifies the WHERE tree and the scan expression, each of which may be absent and must be
// Boolean, after making this query the verifier's owner and column resolver.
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
  // Columns are resolved through the resolver set just above.
  v.Verify(ScanExpression, true, true);
  v.CheckArgumentType(ScanExpression, TExpTypeSetId::Boolean, false);
}

