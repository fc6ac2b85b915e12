#pragma once
// Parse errors the SQL parser builds itself, in the parser's error context.
#include "engine/expr/ExpTokenizer.h"
#include "platform/rtl/Types.h"

// "Expected <what> but instead found <found> in <context>" at the given position.
[[noreturn]] void RaiseSqlExpected(const TExpressionParser& parser, const String& what, const String& found,
                                   Integer line, Integer column);
// "Invalid expression <token> found  in <context>" at the current token (the statement
// parser's own form, with two blanks).
[[noreturn]] void RaiseSqlInvalid(const TExpressionParser& parser);
[[noreturn]] void RaiseSqlError(const TExpressionParser& parser, const String& message, Integer line, Integer column);
