/*
 * Checks how expression text is split into tokens, where each token is said to stand, and what the
 * errors report. The parser is a cursor: SetText loads the text, NextToken moves to the next
 * token, and the other calls describe the current one, so the number of NextToken calls before a
 * check matters. Positions saved along the way stay put and mark the start of text spans and of
 * error messages.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/expr/ExpTokenizer.h"

namespace {

using Tokens = std::vector<std::pair<int, String>>;

// The guard stops a scanner that never reaches the end after 100 tokens, so the comparison fails
// instead of the test hanging.
Tokens Scan(const String& text) {
  TExpressionParser p(nullptr);
  p.SetText(text, 1, 1);
  Tokens out;
  for (int guard = 0; guard < 100 && p.NextToken() != etEnd; ++guard) out.emplace_back(p.GetTokenKind(), p.GetTokenValue());
  return out;
}

void SetUpFilter(TExpressionParser& p, const String& text) {
  p.ErrorCode = 10051;
  p.TableName = "T";
  p.Context = "filter expression";
  p.SetText(text, 1, 1);
}

}  // namespace

// Single characters use their own byte value as kind, up to 255. A sign joins a number only after
// an exponent, so 1e+5 is one token and 1+5 is three. Two hyphens start a comment that runs to the
// end of the line. Numbers are not checked here: 1.2.3 is one decimal token. A doubled closing
// quote stands for one, and <> comes out as two tokens.
TEST(ExpTokenizer, TokenBoundaries) {
  const struct {
    String text;
    Tokens tokens;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"a--c", {{etIdentifier, "a"}}},
      {"a -- c\nd", {{etIdentifier, "a"}, {etIdentifier, "d"}}},
      {"a-c", {{etIdentifier, "a"}, {'-', "-"}, {etIdentifier, "c"}}},
      {"12abc", {{etInteger, "12"}, {etIdentifier, "abc"}}},
      {"1e+5", {{etDecimal, "1e+5"}}},
      {".5", {{etDecimal, ".5"}}},
      {"1+5", {{etInteger, "1"}, {'+', "+"}, {etInteger, "5"}}},
      {"1.2.3", {{etDecimal, "1.2.3"}}},
      {"2.5E-3x", {{etDecimal, "2.5E-3"}, {etIdentifier, "x"}}},
      {".e", {{'.', "."}, {etIdentifier, "e"}}},
      {"\xFF", {{255, "\xFF"}}},
      {"\x80z\xFE", {{etIdentifier, "\x80z\xFE"}}},
      {"a!b$c@d_1", {{etIdentifier, "a!b$c@d_1"}}},
      {"#13 #", {{etCharConstant, "#13"}, {etCharConstant, "#"}}},
      {"'It''s'", {{etString, "It's"}}},
      {"''", {{etString, ""}}},
      {"[a''b]", {{etBracketedName, "a'b"}}},
      {"\"x\"\"y\"", {{etQuotedName, "x\"y"}}},
      {"a<>b", {{etIdentifier, "a"}, {'<', "<"}, {'>', ">"}, {etIdentifier, "b"}}},
      {"x/*c*/y/**/", {{etIdentifier, "x"}, {etIdentifier, "y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

// The scanner keeps its own table of character classes: it must agree with the text routines on
// every byte.
TEST(ExpTokenizer, CharacterClassesAreTheTextRoutines) {
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    TExpressionParser p(nullptr);
    p.SetText(String(1, c), 1, 1);
    // An opening quote alone is an unterminated name or string.
    const Byte kind = c == '\'' || c == '"' || c == '[' ? Byte(c) : p.NextToken();
    if (IsIdentStartChar(c))
      EXPECT_EQ(kind, etIdentifier) << b;
    else if (IsDigit(c))
      EXPECT_EQ(kind, etInteger) << b;
    else
      EXPECT_TRUE(kind != etIdentifier && kind != etInteger) << b;
    p.SetText(String("a") + c, 1, 1);
    p.NextToken();
    // With the letter a in front, the token is two characters long exactly when the byte may
    // continue an identifier, and one otherwise.
    EXPECT_EQ(p.TokenLength(), IsIdentChar(c) || IsIdentSpecialChar(c) ? 2u : 1u) << b;
  }
}

TEST(ExpTokenizer, LinesAndColumns) {
  TExpressionParser p(nullptr);
  p.SetText("/* x\r\n */ b\rc\n\nd\r\n  e", 1, 1);
  const struct {
    const char* value;
    Integer line, column;
  } expected[] = {{"b", 2, 5}, {"c", 3, 1}, {"d", 5, 1}, {"e", 6, 3}};
  for (const auto& e : expected) {
    p.NextToken();
    EXPECT_EQ(p.GetTokenValue(), e.value);
    EXPECT_EQ(p.TokenLine(), e.line) << e.value;
    EXPECT_EQ(p.TokenColumn(), e.column) << e.value;
  }
  // The starting column applies to the first line only.
  p.SetText("ab cd\nef", 4, 10);
  // Starting at column 10, ab stands at 10 and cd three characters later at 13; ef on the next
  // line is back at column 1.
  p.NextToken();
  EXPECT_EQ(p.TokenColumn(), 10);
  p.NextToken();
  EXPECT_EQ(p.TokenColumn(), 13);
  p.SaveTokenPosition();
  p.NextToken();
  EXPECT_EQ(p.TokenLine(), 5);
  EXPECT_EQ(p.TokenColumn(), 1);
  EXPECT_EQ(p.SavedLine(), 4);
  EXPECT_EQ(p.SavedColumn(), 13);
}

TEST(ExpTokenizer, KeywordsNamesAndSkipping) {
  TExpressionParser p(nullptr);
  p.SetText("select [select] \"Sel\" ( x", 1, 1);
  p.NextToken();
  EXPECT_TRUE(p.IsKeyword("SELECT"));
  EXPECT_TRUE(p.IsNameToken());
  p.NextToken();
  // Brackets make the same word a name only, so it can no longer be taken for a keyword.
  EXPECT_FALSE(p.IsKeyword("SELECT"));
  EXPECT_TRUE(p.IsNameToken());
  p.NextToken();
  EXPECT_TRUE(p.IsNameToken());
  EXPECT_EQ(p.GetTokenValue(), "Sel");
  p.NextToken();
  EXPECT_FALSE(p.IsNameToken());
  // On a different kind TrySkipTokenKind returns false and leaves the cursor where it was.
  EXPECT_FALSE(p.TrySkipTokenKind(')'));
  EXPECT_TRUE(p.IsTokenKind('('));
  p.SkipTokenKind('(');
  EXPECT_EQ(p.GetTokenValue(), "x");
}

TEST(ExpTokenizer, NewTokenAndTextSpans) {
  TExpressionParser p(nullptr);
  p.SetText("SELECT a\r\n  <> b FROM t", 1, 1);
  p.NextToken();
  p.SetStatementAnchor();
  p.NextToken();
  p.BeginTextSpan();
  p.NextToken();
  p.SaveTokenPosition();
  p.NextToken();  // '>'
  // The position was saved on '<' and the cursor is now on '>', so the node's text covers both and
  // its line and column are those of '<'.
  TExpTreePtr node(p.NewToken());
  EXPECT_EQ(node->Text, "<>");
  EXPECT_EQ(node->Line, 2);
  EXPECT_EQ(node->Column, 3);
  p.NextToken();  // b
  p.NextToken();  // FROM
  // Both texts end before the current token FROM. The span loses its line break but keeps the two
  // spaces after it, while the statement text stays as written.
  EXPECT_EQ(p.GetTextSpan(), "a  <> b");
  EXPECT_EQ(p.GetStatementText(), "SELECT a\r\n  <> b");
}

TEST(ExpTokenizer, UnterminatedStringMessageInAFilter) {
  TExpressionParser p(nullptr);
  SetUpFilter(p, "Name = 'abc");
  p.NextToken();
  p.NextToken();
  try {
    p.NextToken();
    FAIL() << "no error";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 10051);
    EXPECT_EQ(e.ContextMessage, "Expected ' but instead found 'ab in filter expression");
    EXPECT_EQ(e.ContextTable, "T");
    EXPECT_EQ(e.ContextLine, 1);
    // Column 8 is the opening quote, where the string began, not the end of the text where the
    // scan gave up.
    EXPECT_EQ(e.ContextColumn, 8);
    EXPECT_NE(e.Message().find("Filter error for the table 'T' - Expected ' but instead found 'ab in filter "
                               "expression at line 1, column 8"),
              String::npos)
        << e.Message();
  }
}

TEST(ExpTokenizer, SyntaxErrorsCarryCodePositionAndContext) {
  const struct {
    const char* text;
    int tokensBefore;
    const char* message;
    Integer line, column;
  } cases[] = {
      {"x = [ab\ncd]", 2, "Expected ] but instead found [a in SQL statement", 1, 5},
      {"x = \"ab", 2, "Expected \" but instead found \"a in SQL statement", 1, 5},
      {"a /* never\r\n closed", 1, "Expected / but instead found a /* never\r\n closed in SQL statement", 2, 1},
  };
  for (const auto& c : cases) {
    TExpressionParser p(nullptr);
    p.ErrorCode = 11949;
    p.Context = "SQL statement";
    p.SetText(c.text, 1, 1);
    // These tokens are read outside the try block, so an error that comes too early is not
    // mistaken for the expected one.
    for (int i = 0; i < c.tokensBefore; ++i) p.NextToken();
    try {
      p.NextToken();
      ADD_FAILURE() << c.text;
    } catch (const EZDBEngineError& e) {
      EXPECT_EQ(e.EngineErrorCode, 11949);
      EXPECT_EQ(e.ContextMessage, c.message);
      EXPECT_EQ(e.ContextLine, c.line) << c.text;
      EXPECT_EQ(e.ContextColumn, c.column) << c.text;
      // The opening words follow the error code: 11949 gives the SQL wording, while 10051 in the
      // filter test names the table.
      const String expected = String("SQL parsing error - ") + c.message + " at line " + std::to_string(c.line) +
                              ", column " + std::to_string(c.column);
      EXPECT_NE(e.Message().find(expected), String::npos) << e.Message();
    }
  }
}

TEST(ExpTokenizer, ExpectedAndInvalidExpressionMessages) {
  auto messageOf = [](auto&& raise) -> String {
    try {
      raise();
    } catch (const EZDBEngineError& e) {
      return e.ContextMessage;
    }
    // A call that does not throw returns this text, which then fails the comparison.
    return "no error";
  };
  TExpressionParser p(nullptr);
  SetUpFilter(p, "a AND");
  p.NextToken();
  p.SaveTokenPosition();
  p.NextToken();
  EXPECT_EQ(messageOf([&] { p.RaiseExpected("NULL", false); }), "Expected NULL but instead found AND in filter expression");
  // With true, the text that was found starts at the saved token a; with false it is the current
  // token AND alone.
  EXPECT_EQ(messageOf([&] { p.RaiseExpected("NULL", true); }), "Expected NULL but instead found a AND in filter expression");
  EXPECT_EQ(messageOf([&] { p.RaiseInvalidExpression(false); }), "Invalid expression AND found in filter expression");
  EXPECT_EQ(messageOf([&] { p.CheckKeyword("OR"); }), "Expected OR but instead found AND in filter expression");
  p.CheckKeyword("and");
  p.NextToken();
  // The cursor has reached the end of the text, so there is no found token to name and the message
  // says Missing instead.
  EXPECT_EQ(messageOf([&] { p.RaiseExpected("expression", false); }), "Missing expression in filter expression");
  EXPECT_EQ(messageOf([&] { p.SkipTokenKind(')'); }), "Missing ) in filter expression");
  // Messages are short strings.
  EXPECT_EQ(messageOf([&] { p.RaiseExpected(String(400, 'w'), false); }).size(), 255u);
}
