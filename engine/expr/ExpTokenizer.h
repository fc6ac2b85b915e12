#pragma once
// The expression parser object: scanner, positions and syntax errors. The grammar methods
// are declared here too and defined with the grammar (ExpParser.cpp).
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Types.h"

// Scanner token kinds; any other value is a single character standing for itself.
enum : Byte {
  etEnd = 0,
  etIdentifier = 1,
  etBracketedName = 2,
  etString = 3,
  etQuotedName = 4,
  etCharConstant = 5,
  etInteger = 6,
  etDecimal = 7,
};

// Text from clients must not exhaust the stack of the parser or of the routines that walk
// the tree: nesting of parentheses and function arguments, and the depth of operator chains
// (the same depth a tree may have on the wire).
inline constexpr Integer MaxExpParseNesting = 256;
inline constexpr Integer MaxExpParseDepth = 1000;

// What an expression may contain, passed down the grammar's levels.
enum : Byte {
  pfAggregates = 1,
  pfStar = 2,
  pfPredicates = 4,
  pfParameters = 8,
  pfSubQueries = 16,
  pfQualifiedNames = 32,
};

struct TFunctionWord;  // ExpParser.cpp's table of built-in function words

class TExpressionParser {
 public:
  explicit TExpressionParser(IExpParserOwner* owner);
  virtual ~TExpressionParser();
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  // Set by the owner before each use.
  IExpParserOwner* Owner = nullptr;
  Word ErrorCode;  // 10051 for filters, 11949 for SQL
  String DatabaseName;
  String TableName;
  String Context;  // "filter expression", "SQL statement", ...
  // When set, DatabaseName and TableName are taken from it as an error is raised.
  const IExpErrorNames* ErrorNames = nullptr;
  IExpQuery* CurrentQuery = nullptr;

  void SetText(const String& text, Integer line, Integer column);
  void Clear();
  Integer GetTextSize() const { return static_cast<Integer>(FText.size()) + 1; }

  Byte NextToken();
  Byte GetTokenKind() const { return FTokenKind; }
  String GetTokenValue() const;
  // The current token's characters as written.
  String GetTokenText() const;
  bool IsNameToken() const;
  bool IsKeyword(std::string_view word) const;
  // Characters of the current token as written.
  size_t TokenLength() const {
    const size_t to = std::min(FScanPos, FText.size());
    return FTokenStart < to ? to - FTokenStart : 0;
  }
  bool IsTokenKind(Byte kind) const { return FTokenKind == kind; }
  void CheckKeyword(const String& word);
  void SkipTokenKind(Byte kind);
  // Returns false instead of raising; reads the next token only on success.
  bool TrySkipTokenKind(Byte kind);

  void SaveTokenPosition();
  // A node whose text runs from the saved token start to the scan position.
  TExpToken* NewToken();

  Integer TokenLine() const { return FLine; }
  Integer TokenColumn() const;
  Integer SavedLine() const { return FSavedLine; }
  Integer SavedColumn() const;

  const String& GetText() const { return FText; }
  void SetStatementAnchor() { FStatementAnchor = FTokenStart; }
  String GetStatementText() const;
  void BeginTextSpan() { FTextAnchor = FTokenStart; }
  // Line breaks are removed.
  String GetTextSpan() const;
  // A statement nested in another marks its own spans; the outer one puts its marks back.
  struct TTextAnchors {
    size_t Statement = 0;
    size_t Span = 0;
  };
  TTextAnchors GetTextAnchors() const { return {FStatementAnchor, FTextAnchor}; }
  void SetTextAnchors(const TTextAnchors& anchors) {
    FStatementAnchor = anchors.Statement;
    FTextAnchor = anchors.Span;
  }
  // A statement nested in a statement counts as one level of nesting, like a parenthesis; Enter
  // answers false beyond the limit (Leave is still owed).
  bool EnterNesting() { return ++FNesting <= MaxExpParseNesting; }
  void LeaveNesting() {
    ZDB_ASSERT(FNesting > 0);  // paired with EnterNesting by the statement parser's nesting guard
    --FNesting;
  }

  [[noreturn]] void RaiseMissingChar(char c);
  [[noreturn]] void RaiseExpected(const String& words, bool useSaved);
  [[noreturn]] void RaiseInvalidExpression(bool useSaved);

  // Grammar.
  TExpToken* ParseExpression(Byte flags);
  TExpToken* ParseAnd(Byte flags);
  TExpToken* ParseNot(Byte flags);
  TExpToken* ParseComparison(Byte flags);
  TExpToken* ParseAdditive(Byte flags);
  TExpToken* ParseMultiplicative(Byte flags);
  TExpToken* ParseUnary(Byte flags);
  TExpToken* ParsePrimary(Byte flags);
  bool ParseDataType(TExpToken* node, Byte flags, bool quiet);
  void CheckNotStar(const TExpToken* node);
  // The filter entry: the whole text must be one expression (parse flags 4). The owner sets the
  // error code, names, context and current query first.
  TExpToken* ParseFilter(const String& text);

 private:
  char At(size_t pos) const { return pos < FText.size() ? FText[pos] : '\0'; }
  Byte ByteAt(size_t pos) const { return static_cast<Byte>(At(pos)); }
  // Advances over one blank or comment character, counting line breaks.
  void AdvanceCountingLines();
  void SkipBlanksAndComments();
  void ScanQuoted(char delimiter, Byte kind, bool doubling);
  void ScanNumberTail();
  [[noreturn]] void RaiseSyntax(const String& message, Integer line, Integer column);
  String Source(size_t from, size_t to) const;

  // Grammar helpers (ExpParser.cpp).
  [[noreturn]] void RaiseInvalidAt(const String& found, Integer line, Integer column);
  String SavedText() const { return Source(FSavedTokenStart, FScanPos); }
  // A node whose text runs from the saved token start to `end`.
  TExpToken* NewTokenTo(size_t end);
  TExpToken* NewNodeHere(TExpTokenKind kind, Byte code);
  void SkipKeywordOrComma(const char* word);
  TExpToken* ParseComparisonOperator(TExpToken* left, Byte flags);
  TExpToken* ParsePredicate(TExpToken* left, Byte flags, bool negated);
  TExpToken* ParseIsNull(TExpToken* left, Byte flags);
  void ParseInOperands(TExpToken* node, Byte flags, bool negated);
  TExpToken* ParseIdentifier(Byte flags);
  TExpToken* ParseColumnReference(Byte flags);
  const TFunctionWord* MatchFunctionWord() const;
  TExpToken* ParseBuiltInFunction(Byte flags);
  void ParseRandArguments(TExpToken* node, Byte args);
  void ParseFunctionArguments(TExpToken* node, const TFunctionWord& word, Byte flags);
  void ParseSubstringArguments(TExpToken* node, Byte args);
  void ParseTrimArguments(TExpToken* node, Byte args);
  TExpToken* NewBlankConstant(const TExpToken& function);
  void ParseExtractArguments(TExpToken* node, Byte args);
  void ParseConditionalArguments(TExpToken* node, Byte args);
  TExpToken* ParseCase(TExpToken* node, Byte flags);
  TExpToken* ParseCustomFunction(Byte flags);
  TExpToken* ParseNumber();
  TExpToken* ParseCharConstant();
  // Raises the invalid-expression error at the operator just read when the chain grows too deep.
  void CheckChainDepth(const TExpToken* node, Integer depth);

  String FText;
  size_t FScanPos = 0;
  size_t FTokenStart = 0;
  size_t FSavedTokenStart = 0;
  Byte FTokenKind = etEnd;
  size_t FTokenEnd = 0;
  size_t FStatementAnchor = 0;
  size_t FTextAnchor = 0;
  size_t FPreviousEnd = 0;
  Integer FLine = 1;
  size_t FLineStart = 0;
  Integer FSavedLine = 1;
  size_t FSavedLineStart = 0;
  Integer FColumnBase = 1;
  Integer FSavedColumnBase = 1;
  Integer FNesting = 0;
};
