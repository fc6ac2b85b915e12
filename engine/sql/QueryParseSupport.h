#pragma once
// What the statement parsers of several files share.
#include "engine/expr/ExpTokenizer.h"
#include "platform/rtl/Strings.h"

namespace detail {

// An integer literal within range, else the expected-item error.
inline Integer ParseIntegerToken(TExpressionParser& p, const char* expected) {
  Integer value = 0;
  if (!p.IsTokenKind(etInteger) || !TryStrToInt(p.GetTokenText(), value)) p.RaiseExpected(expected, false);
  p.NextToken();
  return value;
}

}  // namespace detail
