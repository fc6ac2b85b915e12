/*
 * Runs TImportParser over short literal texts and checks the tokens, positions and errors that
 * come out. The fixture fills in the error context before it hands over the text, so that each
 * raised error can be checked against it. Table cases flatten a whole text into one string with
 * Tokens(); the other tests pull single tokens with NextToken and use Catch() to turn an engine
 * error into message, line and column. The parser does not move to the next line by itself here:
 * the caller answers a '\n' token with NextLine.
 */
#include <gtest/gtest.h>

#include "engine/core/EngineError.h"
#include "engine/expr/ImportLineParser.h"
#include "platform/rtl/Strings.h"

namespace {

struct TImportFixture {
  TImportParser Parser{nullptr};
  explicit TImportFixture(const char* text) {
    Parser.ErrorCode = 11309;
    Parser.TableName = "Customers";
    Parser.DatabaseName = "Db";
    Parser.Context = "import data";
    Parser.SetText(text);
  }
  // kind:text|value per token up to and including the end of the text.
  String Tokens() {
    String s;
    while (true) {
      const Byte kind = Parser.NextToken();
      // The kind is printed as a number: a delimiter or line end has its character code (44 for a
      // comma, 13 and 10 for the line end), while values have the small kinds 1, 3 and 4.
      s += IntToStr(kind) + ":" + Parser.GetTokenText() + "|" + Parser.GetTokenValue() + " ";
      if (kind == 0) return s;
      if (kind == '\n') Parser.NextLine();
    }
  }
};

struct TCaught {
  String Message;
  Integer Line = 0, Column = 0;
};

// Checks that the fixture's code, table and database reached the error. An action that raises
// nothing fails the test and yields an empty result, so the comparisons after it still run.
template <class F>
TCaught Catch(F action) {
  try {
    action();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 11309);
    EXPECT_EQ(e.ContextTable, "Customers");
    EXPECT_EQ(e.ContextDatabase, "Db");
    return {e.ContextMessage, e.ContextLine, e.ContextColumn};
  }
  ADD_FAILURE() << "no error";
  return {};
}

}  // namespace

TEST(ImportLineParser, SplitsValuesDelimitersAndLineEnds) {
  // Text keeps the quotes, value drops them and halves doubled ones: 'It''s' gives It's, and the
  // unquoted a''b gives a'b too. Blanks before a token are skipped, but those inside or after a
  // plain value stay, as in "x y ". An empty field has no token of its own: ",," is just two
  // delimiters.
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"a, 'b,c' ,d\r\n", "1:a|a 44:,|, 3:'b,c'|b,c 44:,|, 1:d|d 13:\r|\r 10:\n|\n 0:| "},
      {"'It''s',\"say \"\"hi\"\"\"", "3:'It''s'|It's 44:,|, 4:\"say \"\"hi\"\"\"|say \"hi\" 0:| "},
      {"x y ,z", "1:x y |x y  44:,|, 1:z|z 0:| "},
      {"a''b,,", "1:a''b|a'b 44:,|, 44:,|, 0:| "},
      {"", "0:| "},
  };
  for (const auto& c : cases) EXPECT_EQ(TImportFixture(c.text).Tokens(), c.tokens) << c.text;

  TImportFixture f("a");
  EXPECT_EQ(f.Parser.NextToken(), itPlainValue);
  // The end is sticky: further calls keep returning 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Parser.NextToken(), 0);
  EXPECT_TRUE(f.Parser.IsTokenKind(0));

  TImportFixture tabs("a;b");
  tabs.Parser.Delimiter = ';';
  EXPECT_EQ(tabs.Tokens(), "1:a|a 59:;|; 1:b|b 0:| ");
}

TEST(ImportLineParser, LinesAndColumns) {
  TImportFixture f("ab,c\n  x");
  f.Parser.NextToken();
  EXPECT_EQ(f.Parser.TokenColumn(), 1);
  f.Parser.NextToken();
  f.Parser.NextToken();
  EXPECT_EQ(f.Parser.TokenColumn(), 4);
  EXPECT_EQ(f.Parser.NextToken(), '\n');
  f.Parser.NextLine();
  f.Parser.NextToken();
  EXPECT_EQ(f.Parser.GetLine(), 2);
  EXPECT_EQ(f.Parser.TokenColumn(), 3);
  const TCaught e = Catch([&] { f.Parser.RaiseInvalidValue(); });
  EXPECT_EQ(e.Message, "Invalid expression x found in import data");
  EXPECT_EQ(e.Line, 2);
  EXPECT_EQ(e.Column, 3);
}

TEST(ImportLineParser, Errors) {
  TImportFixture open("a,'abc\r\n");
  open.Parser.NextToken();
  open.Parser.NextToken();
  TCaught e = Catch([&] { open.Parser.NextToken(); });
  EXPECT_EQ(e.Message, "Expected ' but instead found 'ab in import data");
  EXPECT_EQ(e.Column, 3);
  // The kind is already set when the error is raised, so a caller can still ask what was being
  // read.
  EXPECT_TRUE(open.Parser.IsTokenKind(itSingleQuoted));

  // After a carriage return the import wants the line feed.
  TImportFixture crlf("a\rb");
  crlf.Parser.NextToken();
  EXPECT_EQ(crlf.Parser.NextToken(), '\r');
  EXPECT_EQ(crlf.Parser.NextToken(), itPlainValue);
  e = Catch([&] { crlf.Parser.RaiseMissingChar('\n'); });
  EXPECT_EQ(e.Message, "Expected \n but instead found b in import data");
  EXPECT_EQ(crlf.Parser.NextToken(), 0);
  // At the end of the text there is no token to quote, so the wording changes from "Expected" to
  // "Missing".
  e = Catch([&] { crlf.Parser.RaiseMissingChar('\n'); });
  EXPECT_EQ(e.Message, "Missing \n in import data");

  // Within a counted text a zero byte is no end: nothing after it could be read.
  const char counted[] = "a,b\0c\r\n";
  TImportFixture zero("");
  // The size leaves out the literal's own terminator: seven characters, with the zero byte as the
  // fourth, hence column 4 below.
  zero.Parser.SetText(counted, sizeof counted - 1);
  zero.Parser.NextToken();
  zero.Parser.NextToken();
  EXPECT_EQ(zero.Parser.NextToken(), itPlainValue);
  e = Catch([&] { zero.Parser.NextToken(); });
  EXPECT_EQ(e.Message, "Invalid character #0 found in import data");
  EXPECT_EQ(e.Column, 4);

  TImportFixture plain("x");
  e = Catch([&] { plain.Parser.RaiseMessage("Invalid number of fields"); });
  EXPECT_EQ(e.Message, "Invalid number of fields in import data");
  // 300 characters plus the context would exceed the limit, so the message is cut to 255.
  e = Catch([&] { plain.Parser.RaiseMessage(String(300, 'm')); });
  EXPECT_EQ(e.Message.size(), 255u);
}
