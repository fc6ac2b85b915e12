#pragma once
// Parsing and error capture shared by the parser and verifier tests.
#include <gtest/gtest.h>

#include "engine/core/EngineError.h"
#include "engine/expr/ExpTokenizer.h"

namespace exptest {

// One line per tree: operators and functions as text(children), columns by name, constants as
// written (NULL constants as NULL), a missing argument as nil.
inline String Dump(const TExpToken* t) {
  if (t == nullptr) return "nil";
  if (t->Kind == tkColumnName) return t->TableQualifier.empty() ? t->ColumnName : t->TableQualifier + "." + t->ColumnName;
  if (t->Kind == tkConstant) return t->IsNull && t->Text != "''" ? String("NULL") : t->Text;
  String s = t->Text + "(";
  bool first = true;
  auto add = [&](const TExpToken* child) {
    if (!first) s += ",";
    first = false;
    s += Dump(child);
  };
  if (t->Left != nullptr) add(t->Left);
  if (t->Right != nullptr) add(t->Right);
  for (const TExpToken* a : t->Arguments) add(a);
  return s + ")";
}

inline void SetUpFilterParser(TExpressionParser& p, const String& text) {
  p.ErrorCode = 10051;
  p.TableName = "T";
  p.Context = "filter expression";
  p.SetText(text, 1, 1);
  p.NextToken();
}

inline TExpTreePtr Parse(const String& text, Byte flags, IExpParserOwner* owner = nullptr) {
  TExpressionParser p(owner);
  SetUpFilterParser(p, text);
  return TExpTreePtr(p.ParseExpression(flags));
}

struct TSyntaxError {
  String Message;
  Integer Line = 0;
  Integer Column = 0;
  bool operator==(const TSyntaxError&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TSyntaxError& e) {
  return os << e.Line << ":" << e.Column << " " << e.Message;
}

// Runs the action and returns the engine error it raised (empty when it raised none).
template <typename F>
TSyntaxError CaptureError(F action) {
  try {
    action();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 10051);
    return {e.ContextMessage, e.ContextLine, e.ContextColumn};
  }
  return {};
}

}  // namespace exptest
