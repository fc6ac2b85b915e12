/*
 * Words the parser's errors and raises them: the two message builders hand their text to
 * RaiseSqlError, which adds the parser's database, table and error code. None of them returns to
 * its caller.
 */
#include "engine/sql/SqlErrors.h"

#include "engine/core/EngineError.h"

void RaiseSqlError(const TExpressionParser& parser, const String& message, Integer line, Integer column) {
  TEngineErrorContext context;
  context.Database = parser.DatabaseName;
  context.Table = parser.TableName;
  // Only the first 255 characters are kept, so a long token costs the message its end.
  context.Message = message.substr(0, 255);
  context.Line = line;
  context.Column = column;
  RaiseEngineError(parser.ErrorCode, context);
}

void RaiseSqlExpected(const TExpressionParser& parser, const String& what, const String& found, Integer line,
                      Integer column) {
  RaiseSqlError(parser, "Expected " + what + " but instead found " + found + " in " + parser.Context, line, column);
}

void RaiseSqlInvalid(const TExpressionParser& parser) {
  RaiseSqlError(parser, "Invalid expression " + parser.GetTokenText() + " found " + " in " + parser.Context,
                parser.TokenLine(), parser.TokenColumn());
}
