// The expression grammar: recursive descent over the scanner of ExpTokenizer.cpp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpTokenizer.h"
#include "platform/rtl/Strings.h"

// How the arguments after a function keyword are read.
enum TFunctionForm : Byte {
  // One additive expression in parentheses. Only COUNT may take a star, and the word is refused
  // unless the caller's flags allow aggregates.
  ffAggregate,
  ffOne,             // ( additive )
  ffTwo,             // ( additive KEYWORD | , additive )
  ffTwoComma,        // ( additive , additive )
  ffOptionalSecond,  // ( additive [ KEYWORD | , primary ] )
  // A text, a start after FROM or a comma, and an optional length after FOR or a comma.
  ffSubstring,
  // Three additive expressions, separated by WITH and IN or by commas.
  ffReplace,
  ffCast,
  // One of LEADING, TRAILING and BOTH must come first, then the character to strip, then FROM or a
  // comma and the text.
  ffTrim,
  // The text alone is written; a blank is supplied as the character to strip.
  ffFixedTrim,
  ffExtract,
  // The word may stand alone or be followed by empty parentheses.
  ffOptionalParens,
  ffRand,
  ffIf,
  // Read like IF, with three expressions separated by THEN and ELSE or by commas.
  ffIfNull,
  ffNullIf,
  // Has no parentheses; the construct runs to its END.
  ffCase,
  ffCoalesce,
  ffSecondPrimary,  // ( additive IN | , primary )
  ffPrimary,        // ( primary )
};

// One function word and how to read it. Several words may share a code, as LOWER and LCASE do. A
// Type of 0 fixes no result type at parse time, and a Size of 0 leaves the node's size alone.
struct TFunctionWord {
  std::string_view Name;
  Byte Code;
  TFunctionForm Form;
  const char* Keyword;  // the word that may stand for the comma
  Byte Type;
  Integer Size;
};

namespace {

// Clears the permission for a star. Only the first operand of a level may be one; once an operator
// follows, CheckNotStar refuses it there too.
constexpr Byte kNotStar = static_cast<Byte>(~pfStar);

void SetResultType(TExpToken* node, Byte type, Integer size) {
  node->DataType = type;
  if (size > 0) node->SetDataSize(size);
}

// Two bytes, because a Boolean value is stored as a Word.
void SetBoolean(TExpToken* node) { SetResultType(node, FIELD_TYPE_BOOLEAN, 2); }

// A row may be added at any place, since the length index is rebuilt by the compiler. For TRIM and
// EXTRACT the code is only a starting value that their argument parsers replace.
constexpr TFunctionWord kFunctionWords[] = {
    {"SUM", fnSum, ffAggregate, nullptr, 0, 0},
    {"RUNSUM", fnRunSum, ffAggregate, nullptr, 0, 0},
    {"AVG", fnAvg, ffAggregate, nullptr, 0, 0},
    {"STDDEV", fnStdDev, ffAggregate, nullptr, 0, 0},
    {"MIN", fnMin, ffAggregate, nullptr, 0, 0},
    {"MAX", fnMax, ffAggregate, nullptr, 0, 0},
    {"COUNT", fnCount, ffAggregate, nullptr, 0, 0},
    {"LOWER", fnLower, ffOne, nullptr, FIELD_TYPE_STRING, 0},
    {"LCASE", fnLower, ffOne, nullptr, FIELD_TYPE_STRING, 0},
    {"UPPER", fnUpper, ffOne, nullptr, FIELD_TYPE_STRING, 0},
    {"UCASE", fnUpper, ffOne, nullptr, FIELD_TYPE_STRING, 0},
    {"LEFT", fnLeft, ffTwo, "FOR", FIELD_TYPE_STRING, 0},
    {"RIGHT", fnRight, ffTwo, "FOR", FIELD_TYPE_STRING, 0},
    {"REPEAT", fnRepeat, ffTwo, "FOR", FIELD_TYPE_STRING, 0},
    {"CONCAT", fnConcat, ffTwo, "WITH", FIELD_TYPE_STRING, 0},
    {"LENGTH", fnLength, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"SUBSTRING", fnSubstring, ffSubstring, nullptr, FIELD_TYPE_STRING, 0},
    {"REPLACE", fnReplace, ffReplace, nullptr, FIELD_TYPE_STRING, 0},
    {"POS", fnPosition, ffTwo, "IN", FIELD_TYPE_INTEGER, 4},
    {"POSITION", fnPosition, ffTwo, "IN", FIELD_TYPE_INTEGER, 4},
    {"OCCURS", fnOccurs, ffTwo, "IN", FIELD_TYPE_INTEGER, 4},
    {"CAST", fnCast, ffCast, nullptr, 0, 0},
    {"TRIM", fnLTrim, ffTrim, nullptr, FIELD_TYPE_STRING, 0},
    {"LTRIM", fnLTrim, ffFixedTrim, nullptr, FIELD_TYPE_STRING, 0},
    {"RTRIM", fnRTrim, ffFixedTrim, nullptr, FIELD_TYPE_STRING, 0},
    {"ALLTRIM", fnAllTrim, ffFixedTrim, nullptr, FIELD_TYPE_STRING, 0},
    {"EXTRACT", fnExtractYear, ffExtract, nullptr, FIELD_TYPE_INTEGER, 4},
    {"YEARSFROMMSECS", fnYearsFromMSecs, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"DAYSFROMMSECS", fnDaysFromMSecs, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"HOURSFROMMSECS", fnHoursFromMSecs, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"MINSFROMMSECS", fnMinsFromMSecs, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"SECSFROMMSECS", fnSecsFromMSecs, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"MSECSFROMMSECS", fnMSecsFromMSecs, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"ABS", fnAbs, ffOne, nullptr, 0, 0},
    {"ROUND", fnRound, ffOptionalSecond, "TO", 0, 0},
    {"MOD", fnMod, ffTwoComma, nullptr, 0, 0},
    {"ACOS", fnACos, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"ASIN", fnASin, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"ATAN", fnATan, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"ATAN2", fnATan2, ffTwoComma, nullptr, FIELD_TYPE_FLOAT, 8},
    {"CEILING", fnCeiling, ffOne, nullptr, FIELD_TYPE_LARGEINT, 8},
    {"CEIL", fnCeiling, ffOne, nullptr, FIELD_TYPE_LARGEINT, 8},
    {"COS", fnCos, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"COT", fnCot, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"DEGREES", fnDegrees, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"EXP", fnExp, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"FLOOR", fnFloor, ffOne, nullptr, FIELD_TYPE_LARGEINT, 8},
    {"LOG", fnLog, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"LOG10", fnLog10, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"PI", fnPi, ffOptionalParens, nullptr, FIELD_TYPE_FLOAT, 8},
    {"POWER", fnPower, ffTwo, "TO", FIELD_TYPE_FLOAT, 8},
    {"RADIANS", fnRadians, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"RAND", fnRand, ffRand, nullptr, FIELD_TYPE_FLOAT, 8},
    {"SIGN", fnSign, ffOne, nullptr, FIELD_TYPE_INTEGER, 4},
    {"SIN", fnSin, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"SQRT", fnSqrt, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"TAN", fnTan, ffOne, nullptr, FIELD_TYPE_FLOAT, 8},
    {"TRUNCATE", fnTruncate, ffOptionalSecond, "TO", 0, 0},
    {"TRUNC", fnTruncate, ffOptionalSecond, "TO", 0, 0},
    {"IF", fnIf, ffIf, nullptr, 0, 0},
    {"IFNULL", fnIfNull, ffIfNull, nullptr, 0, 0},
    {"NULLIF", fnNullIf, ffNullIf, nullptr, 0, 0},
    {"CASE", fnCase, ffCase, nullptr, 0, 0},
    {"COALESCE", fnCoalesce, ffCoalesce, nullptr, 0, 0},
    {"TEXTSEARCH", fnTextSearch, ffSecondPrimary, nullptr, FIELD_TYPE_BOOLEAN, 2},
    {"TEXTOCCURS", fnTextOccurs, ffSecondPrimary, nullptr, FIELD_TYPE_WORD, 2},
    {"LASTAUTOINC", fnLastAutoInc, ffPrimary, nullptr, FIELD_TYPE_INTEGER, 4},
    {"IDENT_CURRENT", fnIdentCurrent, ffPrimary, nullptr, FIELD_TYPE_INTEGER, 4},
    {"CURRENT_DATE", fnCurrentDate, ffOptionalParens, nullptr, FIELD_TYPE_DATE, 4},
    {"CURRENT_TIME", fnCurrentTime, ffOptionalParens, nullptr, FIELD_TYPE_TIME, 4},
    {"CURRENT_TIMESTAMP", fnCurrentTimestamp, ffOptionalParens, nullptr, FIELD_TYPE_TIMESTAMP, 8},
    {"CURRENT_GUID", fnCurrentGuid, ffOptionalParens, nullptr, FIELD_TYPE_STRING, 39},
};

// The function words by length, in list order: an identifier is only tried against the words
// as long as it. Laid out at compile time: the first filter of a process pays nothing for it.
constexpr size_t kWordCount = std::size(kFunctionWords);
// Allows words of up to 31 characters. MatchFunctionWord turns longer identifiers away before it
// indexes the table.
constexpr size_t kWordLengths = 32;

// A compact index: one array holds all word numbers grouped by length, the other tells where each
// group begins. The extra Start entry gives the last group its end.
struct TWordsByLength {
  // Words[Start[n]] up to Words[Start[n + 1]]: the words n characters long.
  std::array<Byte, kWordLengths + 1> Start{};
  // Positions in kFunctionWords kept as bytes, which limits the table to fewer than 256 rows.
  std::array<Byte, kWordCount> Words{};
};

// Goes over the whole list once for each length. PI and IF are the only words of two letters, so
// Start[2] is 0 and Start[3] is 2.
constexpr TWordsByLength MakeWordsByLength() {
  TWordsByLength byLength;
  size_t at = 0;
  for (size_t n = 0; n < kWordLengths; ++n) {
    byLength.Start[n] = static_cast<Byte>(at);
    for (size_t i = 0; i < kWordCount; ++i)
      if (kFunctionWords[i].Name.size() == n) byLength.Words[at++] = static_cast<Byte>(i);
  }
  byLength.Start[kWordLengths] = static_cast<Byte>(at);
  return byLength;
}

constexpr TWordsByLength kWordsByLength = MakeWordsByLength();
// A word of 32 or more characters would fall into no group, leaving the final count short, and the
// build stops here.
static_assert(kWordCount < 256 && kWordsByLength.Start[kWordLengths] == kWordCount,
              "the table is sized for the longest word");

// The position in this list is added to fnExtractYear to get the function code, so the order must
// match the order of those codes.
const char* const kExtractWords[] = {"YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK", "DAYOFYEAR",
                                     "HOUR", "MINUTE", "SECOND", "MSECOND"};

// What may follow a type word: nothing, a required length in parentheses, or an optional precision
// with an optional scale.
enum TTypeOperands : Byte { toNone, toLength, toPrecision };

struct TDataTypeWord {
  const char* Name;
  Byte Type;
  Byte SubType;
  TTypeOperands Operands;
};

// Searched from the top for the first match. Synonyms are separate rows that give the same type
// and subtype, such as INT and INTEGER.
const TDataTypeWord kDataTypeWords[] = {
    {"SMALLINT", FIELD_TYPE_SMALLINT, 0, toNone},
    {"WORD", FIELD_TYPE_WORD, 0, toNone},
    {"INTEGER", FIELD_TYPE_INTEGER, 0, toNone},
    {"INT", FIELD_TYPE_INTEGER, 0, toNone},
    {"LARGEINT", FIELD_TYPE_LARGEINT, 0, toNone},
    {"AUTOINC", FIELD_TYPE_INTEGER, FIELD_SUBTYPE_AUTOINC, toNone},
    {"DECIMAL", FIELD_TYPE_BCD, 0, toPrecision},
    {"NUMERIC", FIELD_TYPE_BCD, 0, toPrecision},
    {"FLOAT", FIELD_TYPE_FLOAT, 0, toPrecision},
    {"MONEY", FIELD_TYPE_FLOAT, FIELD_SUBTYPE_MONEY, toNone},
    {"CHARACTER", FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR, toLength},
    {"CHAR", FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR, toLength},
    {"VARCHAR", FIELD_TYPE_STRING, 0, toLength},
    {"WIDECHAR", FIELD_TYPE_STRING, FIELD_SUBTYPE_WIDE_STRING, toLength},
    {"GUID", FIELD_TYPE_STRING, FIELD_SUBTYPE_GUID, toNone},
    {"BYTES", FIELD_TYPE_BYTES, 0, toLength},
    {"BINARY", FIELD_TYPE_BYTES, 0, toLength},
    {"VARBYTES", FIELD_TYPE_VARBYTES, 0, toLength},
    {"VARBINARY", FIELD_TYPE_VARBYTES, 0, toLength},
    {"DATE", FIELD_TYPE_DATE, 0, toNone},
    {"TIME", FIELD_TYPE_TIME, 0, toNone},
    {"TIMESTAMP", FIELD_TYPE_TIMESTAMP, 0, toNone},
    {"BOOLEAN", FIELD_TYPE_BOOLEAN, 0, toNone},
    {"BOOL", FIELD_TYPE_BOOLEAN, 0, toNone},
    {"BIT", FIELD_TYPE_BOOLEAN, 0, toNone},
    {"BLOB", FIELD_TYPE_BLOB, 0, toNone},
    {"LONGVARBINARY", FIELD_TYPE_BLOB, 0, toNone},
    {"LONGVARCHAR", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO, toNone},
    {"MEMO", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO, toNone},
    {"GRAPHIC", FIELD_TYPE_BLOB, FIELD_SUBTYPE_GRAPHIC, toNone},
};

// A table name as a qualifier: its file-name part without the data-file extension.
String QualifierName(const String& name) {
  // With ".dat" as the extension option, "data\Orders.dat" becomes "Orders". A colon also ends the
  // path part, so a drive prefix is dropped.
  const size_t slash = name.find_last_of("/\\:");
  String base = slash == String::npos ? name : name.substr(slash + 1);
  const String& ext = Engine()->GetOptions().TableDataExtension;
  // The name must be longer than the extension, so a name consisting of the extension alone is not
  // emptied.
  if (!ext.empty() && base.size() > ext.size() && SameText(base.substr(base.size() - ext.size()), ext))
    base.resize(base.size() - ext.size());
  return base;
}

// Depth of a tree without recursing: parsed trees are bounded, but only after this check.
Integer TreeDepth(const TExpToken* tree) {
  // No tree has depth 0 and a single node has depth 1.
  if (tree == nullptr) return 0;
  Integer deepest = 0;
  // Nodes wait here with their depth, so a long chain uses heap memory and not the call stack.
  std::vector<std::pair<const TExpToken*, Integer>> pending{{tree, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    // Operands and function arguments both count as one level below their node.
    for (const TExpToken* child : {node->Left, node->Right})
      if (child != nullptr) pending.emplace_back(child, depth + 1);
    for (const TExpToken* arg : node->Arguments)
      if (arg != nullptr) pending.emplace_back(arg, depth + 1);
  }
  return deepest;
}

// Counts one level of parentheses or function arguments for as long as a primary is parsed.
class TNestingGuard {
 public:
  // Binds to the parser's own counter after raising it. The destructor lowers it again, also when
  // an exception passes, so sibling arguments do not add up.
  explicit TNestingGuard(Integer& nesting) : FNesting(++nesting) {}
  ~TNestingGuard() {
    ZDB_ASSERT(FNesting > 0);
    --FNesting;
  }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
  // A nesting equal to the limit is still accepted.
  bool TooDeep() const { return FNesting > MaxExpParseNesting; }

 private:
  Integer& FNesting;
};

// Puts the current query back after a sub-query, also when its parse fails.
class TCurrentQueryRestore {
 public:
  // FPrevious copies the slot before the body overwrites it, so the old query is not lost.
  TCurrentQueryRestore(IExpQuery*& slot, IExpQuery* sub) : FSlot(slot), FPrevious(slot) { slot = sub; }
  ~TCurrentQueryRestore() { FSlot = FPrevious; }
  TCurrentQueryRestore(const TCurrentQueryRestore&) = delete;
  TCurrentQueryRestore& operator=(const TCurrentQueryRestore&) = delete;

 private:
  IExpQuery*& FSlot;
  IExpQuery* FPrevious;
};

}  // namespace

// --- helpers -------------------------------------------------------------------------------

void TExpressionParser::RaiseInvalidAt(const String& found, Integer line, Integer column) {
  // Reports the position passed in, for errors about a node that lies behind the current token.
  RaiseSyntax("Invalid expression " + found + " found in " + Context, line, column);
}

// Must be called while the token the node stands for is still current, so before NextToken; the
// saved position becomes the node's.
TExpToken* TExpressionParser::NewNodeHere(TExpTokenKind kind, Byte code) {
  SaveTokenPosition();
  TExpToken* node = NewToken();
  node->Kind = kind;
  node->Code = code;
  return node;
}

// Lets both spellings through, so LEFT(Name FOR 3) and LEFT(Name, 3) give the same tree.
void TExpressionParser::SkipKeywordOrComma(const char* word) {
  if (IsKeyword(word) || FTokenKind == ',') {
    NextToken();
    return;
  }
  RaiseExpected(String(word) + " or ,", false);
}

// A chain such as a + b + c is built in a loop and deepens the tree without nesting any primaries,
// so TNestingGuard does not see it. This limit covers that case.
void TExpressionParser::CheckChainDepth(const TExpToken* node, Integer depth) {
  if (depth > MaxExpParseDepth) RaiseInvalidAt(node->Text, node->Line, node->Column);
}

// A star is accepted while it stands alone and refused once an operator makes it an operand. T.*
// is caught too, because its column name is also "*".
void TExpressionParser::CheckNotStar(const TExpToken* node) {
  if (node != nullptr && node->Kind == tkColumnName && node->ColumnName == "*") RaiseInvalidAt("*", node->Line, node->Column);
}

// Only pfPredicates is granted, so a filter may use LIKE, BETWEEN, IN lists and IS NULL, but no
// aggregates, sub-queries, parameters or qualified column names. The caller owns the returned
// tree.
TExpToken* TExpressionParser::ParseFilter(const String& text) {
  SetText(text, 1, 1);
  // The grammar methods expect the first token to be current when they start.
  NextToken();
  TExpTreePtr tree(ParseExpression(pfPredicates));
  // Words left over after a complete condition would otherwise be dropped silently.
  if (FTokenKind != etEnd) RaiseInvalidExpression(false);
  return tree.release();
}

// --- binary levels -----------------------------------------------------------------------

TExpToken* TExpressionParser::ParseExpression(Byte flags) {
  // OR binds loosest, so each operand is a whole AND chain. A single operand is returned as it is,
  // without the cost of measuring it.
  TExpTreePtr tree(ParseAnd(flags));
  if (!IsKeyword("OR")) return tree.release();
  // The left side is measured once and then carried along; walking it again for every OR would
  // make long chains quadratic.
  Integer depth = TreeDepth(tree.get());
  do {
    CheckNotStar(tree.get());
    TExpTreePtr node(NewNodeHere(tkBinaryOperator, opOr));
    SetBoolean(node.get());
    NextToken();
    // The new node takes the left tree before the right one is parsed, so a syntax error in the
    // right operand frees both.
    node->Left = tree.release();
    node->Right = ParseAnd(flags & kNotStar);
    tree = std::move(node);
    // For a OR b OR c the depth goes from 1 to 2 to 3: the deeper side plus the new node.
    depth = std::max(depth, TreeDepth(tree->Right)) + 1;
    CheckChainDepth(tree.get(), depth);
  } while (IsKeyword("OR"));
  return tree.release();
}

// Binds tighter than OR, so a OR b AND c becomes OR(a, AND(b, c)). The chain is built and measured
// as in ParseExpression.
TExpToken* TExpressionParser::ParseAnd(Byte flags) {
  TExpTreePtr tree(ParseNot(flags));
  if (!IsKeyword("AND")) return tree.release();
  Integer depth = TreeDepth(tree.get());
  do {
    CheckNotStar(tree.get());
    TExpTreePtr node(NewNodeHere(tkBinaryOperator, opAnd));
    SetBoolean(node.get());
    NextToken();
    node->Left = tree.release();
    node->Right = ParseNot(flags & kNotStar);
    tree = std::move(node);
    depth = std::max(depth, TreeDepth(tree->Right)) + 1;
    CheckChainDepth(tree.get(), depth);
  } while (IsKeyword("AND"));
  return tree.release();
}

// NOT takes a whole comparison as its operand: NOT a = b means NOT (a = b).
TExpToken* TExpressionParser::ParseNot(Byte flags) {
  if (!IsKeyword("NOT")) return ParseComparison(flags);
  TExpTreePtr node(NewNodeHere(tkUnaryOperator, opNot));
  SetBoolean(node.get());
  NextToken();
  // A second NOT here is not a keyword: it reads as a column name.
  node->Left = ParseComparison(flags);
  return node.release();
}

// There is no loop, so comparisons do not chain: in a = b = c the second = is left over, and
// ParseFilter reports it. The helpers called here take over ownership of left.
TExpToken* TExpressionParser::ParseComparison(Byte flags) {
  TExpToken* left = ParseAdditive(flags);
  if (FTokenKind == '=' || FTokenKind == '<' || FTokenKind == '>') return ParseComparisonOperator(left, flags);
  // After an operand, NOT can only begin NOT LIKE, NOT BETWEEN or NOT IN.
  if (IsKeyword("NOT")) return ParsePredicate(left, flags, true);
  if (IsKeyword("LIKE") || IsKeyword("BETWEEN") || IsKeyword("IN")) return ParsePredicate(left, flags, false);
  if (IsKeyword("IS")) return ParseIsNull(left, flags);
  return left;
}

TExpToken* TExpressionParser::ParseComparisonOperator(TExpToken* left, Byte flags) {
  // Owned from the first line, since CheckNotStar and the parsing below may raise.
  TExpTreePtr leftGuard(left);
  CheckNotStar(left);
  SaveTokenPosition();
  const Byte first = FTokenKind;
  NextToken();
  Byte code = opEqual;
  bool pair = false;
  if (first == '<') {
    // The scanner delivers the two characters as separate tokens, so the pair is put together
    // here.
    pair = FTokenKind == '>' || FTokenKind == '=';
    code = FTokenKind == '>' ? opNotEqual : FTokenKind == '=' ? opLessEqual : opLess;
  } else if (first == '>') {
    // Both <> and >< mean not equal. Nothing pairs with a leading =, so in =< the second character
    // fails as the start of an operand.
    pair = FTokenKind == '<' || FTokenKind == '=';
    code = FTokenKind == '<' ? opNotEqual : FTokenKind == '=' ? opGreaterEqual : opGreater;
  }
  // The text runs from the first character to the second, blanks between them included; a
  // single character is the operator alone.
  TExpTreePtr node(NewTokenTo(pair ? FScanPos : FSavedTokenStart + 1));
  // Moves on only after the node is made, because FScanPos had to mark the end of the second
  // character.
  if (pair) NextToken();
  node->Kind = tkBinaryOperator;
  node->Code = code;
  SetBoolean(node.get());
  node->Left = leftGuard.release();
  node->Right = ParseAdditive(flags & kNotStar);
  return node.release();
}

TExpToken* TExpressionParser::ParsePredicate(TExpToken* left, Byte flags, bool negated) {
  TExpTreePtr leftGuard(left);
  CheckNotStar(left);
  // Saved at NOT when there is one, so the node starts there and not at the word after it.
  SaveTokenPosition();
  if (negated) {
    NextToken();
    if (!IsKeyword("LIKE") && !IsKeyword("BETWEEN") && !IsKeyword("IN")) RaiseExpected("expression", false);
    // Without pfPredicates these forms are refused, while plain comparisons such as a = b still
    // pass.
    if ((flags & pfPredicates) == 0) RaiseInvalidExpression(true);
  } else if ((flags & pfPredicates) == 0) {
    RaiseInvalidExpression(false);
  }
  TExpTreePtr node(NewToken());
  node->Kind = tkExtendedOperator;
  SetBoolean(node.get());
  // Both words are tested before NextToken moves off them; what is neither LIKE nor BETWEEN is IN.
  const bool like = IsKeyword("LIKE");
  const bool between = IsKeyword("BETWEEN");
  NextToken();
  // The tested value is the first argument. LIKE adds the pattern and an optional escape, BETWEEN
  // the two bounds, and IN its list or sub-query.
  node->Arguments.push_back(leftGuard.release());
  const Byte later = flags & kNotStar;
  if (like) {
    node->Code = negated ? opNotLike : opLike;
    node->Arguments.push_back(ParseAdditive(later));
    if (IsKeyword("ESCAPE")) {
      NextToken();
      node->Arguments.push_back(ParsePrimary(later));
    }
  } else if (between) {
    node->Code = negated ? opNotBetween : opBetween;
    node->Arguments.push_back(ParseAdditive(later));
    // The bounds are additive expressions, which stop at AND, so this AND does not reach ParseAnd:
    // x BETWEEN 1 AND 5 AND y = 2 joins the BETWEEN with y = 2.
    CheckKeyword("AND");
    NextToken();
    node->Arguments.push_back(ParseAdditive(later));
  } else {
    ParseInOperands(node.get(), flags, negated);
  }
  return node.release();
}

void TExpressionParser::ParseInOperands(TExpToken* node, Byte flags, bool negated) {
  const Byte later = flags & kNotStar;
  SkipTokenKind('(');
  if (IsKeyword("SELECT")) {
    node->Code = negated ? opNotInSubQuery : opInSubQuery;
    if ((flags & pfSubQueries) == 0) RaiseInvalidExpression(false);
    // Without an owner, or with one that has no SQL engine, the sub-query is refused below.
    IExpQuery* sub = Owner != nullptr ? Owner->CreateSubQuery(CurrentQuery) : nullptr;
    if (sub == nullptr) RaiseInvalidExpression(false);
    SaveTokenPosition();
    TExpToken* holder = NewToken();
    holder->Kind = tkColumnName;
    holder->Query = sub;
    // Handed to the tree before the sub-query is parsed, so an error in it frees the holder with
    // the rest.
    node->Arguments.push_back(holder);
    {
      // Nodes take their query from CurrentQuery, so it points to the sub-query for exactly as
      // long as its statement is parsed. The block ends before the closing parenthesis is read.
      TCurrentQueryRestore restore(CurrentQuery, sub);
      Owner->ParseSubQuery(*this, sub);
    }
    holder->Text = Owner->GetSubQueryText(sub);
  } else {
    node->Code = negated ? opNotInList : opInList;
    // At least one value is required: for IN () the closing parenthesis fails as an expression.
    node->Arguments.push_back(ParseAdditive(later));
    while (TrySkipTokenKind(',')) node->Arguments.push_back(ParseAdditive(later));
  }
  SkipTokenKind(')');
}

// IS NULL becomes = with a NULL constant and IS NOT NULL becomes <>. This works because the
// comparison treats two NULLs as equal and a single NULL as different.
TExpToken* TExpressionParser::ParseIsNull(TExpToken* left, Byte flags) {
  TExpTreePtr leftGuard(left);
  CheckNotStar(left);
  SaveTokenPosition();
  NextToken();
  Byte code = opEqual;
  if (IsKeyword("NOT")) {
    NextToken();
    if (!IsKeyword("NULL")) RaiseExpected("NULL", false);
    code = opNotEqual;
  } else if (!IsKeyword("NULL")) {
    RaiseExpected("NULL or NOT", false);
  }
  if ((flags & pfPredicates) == 0) RaiseInvalidExpression(true);
  TExpTreePtr node(NewToken());
  node->Kind = tkBinaryOperator;
  node->Code = code;
  SetBoolean(node.get());
  NextToken();
  node->Left = leftGuard.release();
  // The constant is built by hand at the operator's position.
  TExpToken* null = new TExpToken();
  null->Kind = tkConstant;
  null->IsNull = true;
  null->Line = node->Line;
  null->Column = node->Column;
  null->Query = CurrentQuery;
  node->Right = null;
  return node.release();
}

// The operators +, - and || share this level and group to the left: a - b - c is (a - b) - c.
TExpToken* TExpressionParser::ParseAdditive(Byte flags) {
  TExpTreePtr tree(ParseMultiplicative(flags));
  // -1 means not yet measured. The left operand is walked only when a first operator appears, so a
  // lone operand costs nothing.
  Integer depth = -1;
  for (;;) {
    const Byte token = FTokenKind;
    if (token != '+' && token != '-' && token != '|') break;
    CheckNotStar(tree.get());
    SaveTokenPosition();
    if (token == '|') {
      // The scanner gives one | at a time; a single one is an error.
      NextToken();
      if (FTokenKind != '|') RaiseMissingChar('|');
    }
    TExpTreePtr node(NewToken());
    node->Kind = tkBinaryOperator;
    // || shares the code of +, which concatenates when both operands are text.
    node->Code = token == '-' ? opSubtract : opAdd;
    node->DataType = tree->DataType;
    NextToken();
    node->Left = tree.release();
    node->Right = ParseMultiplicative(flags & kNotStar);
    tree = std::move(node);
    if (depth < 0) depth = TreeDepth(tree->Left);
    depth = std::max(depth, TreeDepth(tree->Right)) + 1;
    CheckChainDepth(tree.get(), depth);
  }
  return tree.release();
}

// Holds *, / and the infix word MOD, one level tighter than + and -. MOD where an operand should
// begin is read as the function MOD(a, b) instead.
TExpToken* TExpressionParser::ParseMultiplicative(Byte flags) {
  TExpTreePtr tree(ParseUnary(flags));
  Integer depth = -1;
  for (;;) {
    Byte code;
    if (FTokenKind == '*')
      code = opMultiply;
    else if (FTokenKind == '/')
      code = opDivide;
    else if (IsKeyword("MOD"))
      code = opMod;
    else
      break;
    CheckNotStar(tree.get());
    TExpTreePtr node(NewNodeHere(tkBinaryOperator, code));
    node->DataType = tree->DataType;
    NextToken();
    node->Left = tree.release();
    node->Right = ParseUnary(flags & kNotStar);
    tree = std::move(node);
    if (depth < 0) depth = TreeDepth(tree->Left);
    depth = std::max(depth, TreeDepth(tree->Right)) + 1;
    CheckChainDepth(tree.get(), depth);
  }
  return tree.release();
}

// A sign binds tighter than any binary operator: -a * b is (-a) * b.
TExpToken* TExpressionParser::ParseUnary(Byte flags) {
  if (FTokenKind != '+' && FTokenKind != '-') return ParsePrimary(flags);
  TExpTreePtr node(NewNodeHere(tkUnaryOperator, FTokenKind == '-' ? opNegate : opPlusSign));
  NextToken();
  // One primary only, so a sign cannot follow a sign.
  TExpToken* operand = ParsePrimary(flags);
  // The operand is attached at once, so the node owns it should one of the steps below raise.
  node->Left = operand;
  // The node's text is the sign followed by the operand's text, such as -5.
  node->Text += operand->Text;
  node->DataType = operand->DataType;
  node->SubType = operand->SubType;
  node->SetDataSize(operand->Size);
  node->Scale = operand->Scale;
  return node.release();
}

// --- primaries ---------------------------------------------------------------------------

TExpToken* TExpressionParser::ParsePrimary(Byte flags) {
  // Parentheses and function arguments come back through here, so this one counter limits how deep
  // the parser recurses.
  const TNestingGuard nesting(FNesting);
  if (nesting.TooDeep()) RaiseInvalidExpression(false);
  switch (FTokenKind) {
    case etIdentifier:
      return ParseIdentifier(flags);
    case etBracketedName:
    case etQuotedName:
      // Bracketed and quoted names skip the keyword tests, so a column named like a function can
      // be written [LEFT].
      return ParseColumnReference(flags);
    case etString: {
      TExpTreePtr node(NewNodeHere(tkConstant, 0));
      const String value = GetTokenValue();
      node->DataType = FIELD_TYPE_STRING;
      node->SetValueText(value);
      // The empty literal '' is a NULL text constant: it has the string type and an empty value.
      node->IsNull = value.empty();
      NextToken();
      return node.release();
    }
    case etCharConstant:
      return ParseCharConstant();
    case etInteger:
    case etDecimal:
      return ParseNumber();
    case '(': {
      NextToken();
      // Parentheses start again from the loosest level. The star is not allowed inside, so
      // COUNT((*)) is refused.
      TExpTreePtr tree(ParseExpression(flags & kNotStar));
      SkipTokenKind(')');
      return tree.release();
    }
    case '*': {
      // Accepted only where the caller granted it, as for COUNT(*).
      if ((flags & pfStar) == 0) RaiseInvalidExpression(false);
      TExpTreePtr node(NewNodeHere(tkColumnName, 0));
      node->ColumnName = "*";
      NextToken();
      return node.release();
    }
    case '?': {
      if ((flags & pfParameters) == 0) RaiseInvalidExpression(false);
      TExpTreePtr node(NewNodeHere(tkConstant, 0));
      // A placeholder begins as NULL and gets no type here.
      node->IsNull = true;
      NextToken();
      // The owner only records the pointer; the tree goes on owning the node.
      if (Owner != nullptr) Owner->AddParameter(node.get());
      return node.release();
    }
    default:
      RaiseExpected("expression", false);
  }
}

TExpToken* TExpressionParser::ParseCharConstant() {
  // The first character of the token is its marker, and the rest are the digits.
  const String digits = GetTokenText().substr(1);
  Integer n = -1;
  // At most 9 digits are converted, which fits 32 bits. Missing or too many digits leave -1 and
  // raise the error below.
  if (!digits.empty() && digits.size() <= 9) n = StrToIntDef(digits, -1);
  if (n < 0 || n > 255) RaiseExpected("character constant", false);
  TExpTreePtr node(NewNodeHere(tkConstant, 0));
  node->DataType = FIELD_TYPE_STRING;
  node->SetDataSize(2);
  // One character and its terminator: 65 gives the bytes 65 and 0.
  const Byte value[2] = {static_cast<Byte>(n), 0};
  node->SetValueBytes(value, 2);
  NextToken();
  return node.release();
}

TExpToken* TExpressionParser::ParseNumber() {
  // Up to 18 digits always fit 64 bits: read them in place, with the type the conversions below
  // would give.
  const size_t length = TokenLength();
  if (FTokenKind == etInteger && length >= 1 && length <= 18) {
    int64_t value = 0;
    // Adds digit by digit from the text itself, without copying the token into a string.
    for (size_t i = 0; i < length; ++i) value = value * 10 + (FText[FTokenStart + i] - '0');
    TExpTreePtr node(NewNodeHere(tkConstant, 0));
    // 2147483647 is an INTEGER and 2147483648 a LARGEINT. A minus sign is a separate node, so
    // -2147483648 is a negated LARGEINT.
    if (value <= INT32_MAX) {
      SetResultType(node.get(), FIELD_TYPE_INTEGER, 4);
      node->SetValueInteger(static_cast<int32_t>(value));
    } else {
      SetResultType(node.get(), FIELD_TYPE_LARGEINT, 8);
      node->SetValueInt64(value);
    }
    NextToken();
    return node.release();
  }
  const String text = GetTokenText();
  int32_t i32 = 0;
  int64_t i64 = 0;
  TExpTreePtr node(NewNodeHere(tkConstant, 0));
  // Reached by decimals and by integers of more than 18 digits. The narrowest type that fits is
  // tried first, and an integer too large for 64 bits ends up as a FLOAT.
  if (FTokenKind == etInteger && TryStrToInt(text, i32)) {
    SetResultType(node.get(), FIELD_TYPE_INTEGER, 4);
    node->SetValueInteger(i32);
  } else if (FTokenKind == etInteger && TryStrToInt64(text, i64)) {
    SetResultType(node.get(), FIELD_TYPE_LARGEINT, 8);
    node->SetValueInt64(i64);
  } else if (IsValidFloatText(text)) {
    SetResultType(node.get(), FIELD_TYPE_FLOAT, 8);
    node->SetValueDouble(TextToFloat(text));
  } else {
    RaiseExpected("numeric expression", false);
  }
  NextToken();
  return node.release();
}

TExpToken* TExpressionParser::ParseIdentifier(Byte flags) {
  // The order of the tests sets the precedence: a built-in word wins over TRUE, FALSE and NULL,
  // these over a custom function, and a column name comes last. A custom function therefore cannot
  // replace a built-in one.
  if (TExpToken* function = ParseBuiltInFunction(flags)) return function;
  const bool isTrue = IsKeyword("TRUE");
  if (isTrue || IsKeyword("FALSE")) {
    TExpTreePtr node(NewNodeHere(tkConstant, 0));
    SetBoolean(node.get());
    node->SetValueWord(isTrue ? 1 : 0);
    NextToken();
    return node.release();
  }
  if (IsKeyword("NULL")) {
    TExpTreePtr node(NewNodeHere(tkConstant, 0));
    node->IsNull = true;
    NextToken();
    return node.release();
  }
  if (TExpToken* custom = ParseCustomFunction(flags)) return custom;
  return ParseColumnReference(flags);
}

TExpToken* TExpressionParser::ParseColumnReference(Byte flags) {
  TExpTreePtr node(NewNodeHere(tkColumnName, 0));
  // A plain identifier holds no blanks to trim: its name is its text.
  node->ColumnName = FTokenKind == etIdentifier ? node->Text : Trim(GetTokenValue());
  NextToken();
  if (FTokenKind != '.') return node.release();
  // A dot after the name is an error where qualified names are not granted, as in a filter.
  if ((flags & pfQualifiedNames) == 0) RaiseInvalidExpression(false);
  NextToken();
  String column;
  if (IsNameToken()) {
    column = Trim(GetTokenValue());
  } else if (FTokenKind == '*') {
    // T.* needs the same permission as a plain star.
    if ((flags & pfStar) == 0) RaiseInvalidExpression(false);
    column = "*";
  } else {
    RaiseExpected("identifier", false);
  }
  // Read again so that the text covers the qualifier, the dot and the column, not just the first
  // name.
  node->Text = SavedText();
  // The first name was stored as the column until the dot showed that it is a table, so it must be
  // taken from there before the next line overwrites it.
  node->TableQualifier = QualifierName(node->ColumnName);
  node->ColumnName = std::move(column);
  NextToken();
  return node.release();
}

const TFunctionWord* TExpressionParser::MatchFunctionWord() const {
  // Any other token kind gets length 0, whose group is empty, so the loop finds nothing.
  const size_t length = FTokenKind == etIdentifier ? TokenLength() : 0;
  // Keeps the index length + 1 within Start.
  if (length >= kWordLengths) return nullptr;
  for (size_t k = kWordsByLength.Start[length]; k < kWordsByLength.Start[length + 1]; ++k) {
    const TFunctionWord& w = kFunctionWords[kWordsByLength.Words[k]];
    if (IsKeyword(w.Name)) return &w;
  }
  return nullptr;
}

TExpToken* TExpressionParser::ParseBuiltInFunction(Byte flags) {
  const TFunctionWord* word = MatchFunctionWord();
  // Returning null leaves the current token untouched, so ParseIdentifier can go on with its other
  // tests.
  if (word == nullptr) return nullptr;
  if (word->Form == ffAggregate && (flags & pfAggregates) == 0) RaiseInvalidExpression(false);

  TExpTreePtr node(NewNodeHere(tkFunction, word->Code));
  // Gives the type and size the word determines by itself; CAST, TRIM and EXTRACT change the node
  // further while their arguments are read.
  SetResultType(node.get(), word->Type, word->Size);
  NextToken();
  const Byte args = flags & kNotStar;
  switch (word->Form) {
    case ffOptionalParens:
      // CURRENT_DATE and CURRENT_DATE() are the same.
      if (TrySkipTokenKind('(')) SkipTokenKind(')');
      return node.release();
    case ffRand:
      ParseRandArguments(node.get(), args);
      return node.release();
    case ffCase:
      // ParseCase takes ownership of the node and returns it when complete.
      return ParseCase(node.release(), args);
    default:
      break;
  }
  // Every form that gets here needs its parentheses, so a function word without them is an error
  // and not a column name.
  SkipTokenKind('(');
  ParseFunctionArguments(node.get(), *word, flags);
  SkipTokenKind(')');
  return node.release();
}

// Accepts RAND, RAND(), RAND(10) and RAND(RANGE 10). The last two give the same single argument,
// and the first two give none.
void TExpressionParser::ParseRandArguments(TExpToken* node, Byte args) {
  if (!TrySkipTokenKind('(')) return;
  if (IsKeyword("RANGE")) {
    NextToken();
    node->Arguments.push_back(ParseAdditive(args));
  } else if (FTokenKind != ')') {
    node->Arguments.push_back(ParseAdditive(args));
  }
  SkipTokenKind(')');
}

// The arguments between the parentheses, as the word's form reads them.
void TExpressionParser::ParseFunctionArguments(TExpToken* node, const TFunctionWord& word, Byte flags) {
  const Byte args = flags & kNotStar;
  auto push = [node](TExpToken* argument) { node->Arguments.push_back(argument); };
  switch (word.Form) {
    // The star was masked out above and is given back to COUNT alone, so SUM(*) is refused.
    case ffAggregate:
      // COUNT(*) counts rows.
      push(ParseAdditive(word.Code == fnCount ? static_cast<Byte>(args | pfStar) : args));
      break;
    case ffOne:
      push(ParseAdditive(args));
      break;
    case ffTwo:
      push(ParseAdditive(args));
      SkipKeywordOrComma(word.Keyword);
      push(ParseAdditive(args));
      break;
    case ffTwoComma:
      push(ParseAdditive(args));
      SkipTokenKind(',');
      push(ParseAdditive(args));
      break;
    case ffOptionalSecond:
      push(ParseAdditive(args));
      // The second argument is a single primary, which cannot begin with a sign: a negative count
      // has to be written in parentheses, as in ROUND(x, (-1)).
      if (IsKeyword(word.Keyword) || FTokenKind == ',') {
        NextToken();
        push(ParsePrimary(args));
      }
      break;
    case ffSubstring:
      ParseSubstringArguments(node, args);
      break;
    case ffReplace:
      push(ParseAdditive(args));
      SkipKeywordOrComma("WITH");
      push(ParseAdditive(args));
      SkipKeywordOrComma("IN");
      push(ParseAdditive(args));
      break;
    case ffCast:
      // The value is argument 0; ParseDataType adds a length or precision as argument 1 and a
      // scale as argument 2.
      push(ParseExpression(args));
      SkipKeywordOrComma("AS");
      ParseDataType(node, args, false);
      break;
    case ffTrim:
      ParseTrimArguments(node, args);
      break;
    case ffFixedTrim:
      // The character to strip comes first, so LTRIM(x) has the same code and arguments as
      // TRIM(LEADING ' ' FROM x).
      push(NewBlankConstant(*node));
      push(ParseAdditive(args));
      break;
    case ffExtract:
      ParseExtractArguments(node, args);
      break;
    case ffIf:
    case ffIfNull:
      // IF's condition may hold predicates even where the caller's flags leave them out.
      ParseConditionalArguments(node, word.Form == ffIf ? static_cast<Byte>(flags | pfPredicates) : args);
      break;
    case ffNullIf:
      push(ParseExpression(args));
      if (FTokenKind != ',') RaiseExpected(",", false);
      NextToken();
      push(ParseExpression(args));
      break;
    // One expression is enough, and the number of further ones is not limited here.
    case ffCoalesce:
      push(ParseExpression(args));
      while (TrySkipTokenKind(',')) push(ParseExpression(args));
      break;
    case ffSecondPrimary:
      // The first argument is a full additive expression, but the one after IN or the comma is a
      // single primary.
      push(ParseAdditive(args));
      SkipKeywordOrComma("IN");
      push(ParsePrimary(args));
      break;
    case ffPrimary:
      push(ParsePrimary(args));
      break;
    default:
      break;
  }
}

// Gives two arguments or three; the length is left out of the list when it was not written.
void TExpressionParser::ParseSubstringArguments(TExpToken* node, Byte args) {
  node->Arguments.push_back(ParseAdditive(args));
  SkipKeywordOrComma("FROM");
  node->Arguments.push_back(ParseAdditive(args));
  if (IsKeyword("FOR") || FTokenKind == ',') {
    NextToken();
    node->Arguments.push_back(ParseAdditive(args));
  }
}

void TExpressionParser::ParseTrimArguments(TExpToken* node, Byte args) {
  // The code from the word table is replaced by the one for the chosen side. Without one of the
  // three words TRIM is refused.
  if (IsKeyword("LEADING"))
    node->Code = fnLTrim;
  else if (IsKeyword("TRAILING"))
    node->Code = fnRTrim;
  else if (IsKeyword("BOTH"))
    node->Code = fnAllTrim;
  else
    RaiseExpected("LEADING, TRAILING, or BOTH", false);
  NextToken();
  node->Arguments.push_back(ParsePrimary(args));
  SkipKeywordOrComma("FROM");
  node->Arguments.push_back(ParseAdditive(args));
}

// The blank a fixed-character trim strips, placed where the function word stands.
TExpToken* TExpressionParser::NewBlankConstant(const TExpToken& function) {
  // No blank stands in the source text, so the node is made directly and borrows the function's
  // line and column for error reports.
  TExpToken* blank = new TExpToken();
  blank->Kind = tkConstant;
  blank->Text = "' '";
  blank->DataType = FIELD_TYPE_STRING;
  blank->SetValueText(" ");
  blank->Line = function.Line;
  blank->Column = function.Column;
  blank->Query = CurrentQuery;
  return blank;
}

void TExpressionParser::ParseExtractArguments(TExpToken* node, Byte args) {
  Byte code = 0;
  // The position of the word gives the code: WEEK is at 2 and becomes fnExtractYear + 2. A code
  // still 0 after the loop means that no word matched.
  for (Byte i = 0; i < sizeof(kExtractWords) / sizeof(kExtractWords[0]); ++i)
    if (IsKeyword(kExtractWords[i])) code = static_cast<Byte>(fnExtractYear + i);
  if (code == 0)
    RaiseExpected("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND", false);
  node->Code = code;
  NextToken();
  // EXTRACT(YEAR FROM d) and EXTRACT(YEAR, d) are both accepted.
  SkipKeywordOrComma("FROM");
  node->Arguments.push_back(ParseAdditive(args));
}

// Serves IF and IFNULL with the same three arguments in written order. The given flags apply to
// all three parts, so predicates allowed in IF's condition are allowed in its results too.
void TExpressionParser::ParseConditionalArguments(TExpToken* node, Byte args) {
  node->Arguments.push_back(ParseExpression(args));
  SkipKeywordOrComma("THEN");
  node->Arguments.push_back(ParseExpression(args));
  SkipKeywordOrComma("ELSE");
  node->Arguments.push_back(ParseExpression(args));
}

// Builds a node with two arguments, a list of conditions and a list of results. Condition i
// belongs to result i, and one more result at the end stands for ELSE.
TExpToken* TExpressionParser::ParseCase(TExpToken* caseNode, Byte flags) {
  TExpTreePtr node(caseNode);
  auto list = [&](Byte code, const char* text) {
    TExpToken* l = new TExpToken();
    // Pushed before it is filled in, so the CASE node already owns it.
    node->Arguments.push_back(l);
    l->Kind = tkFunction;
    l->Code = code;
    l->Text = text;
    l->Line = node->Line;
    l->Column = node->Column;
    l->Query = CurrentQuery;
    return l;
  };
  TExpToken* conditions = list(fnCaseWhenList, "WHEN");
  TExpToken* results = list(fnCaseThenList, "THEN");
  // Holds the operand of the form CASE x WHEN 1. It goes into the tree only as copies, and the
  // original is freed on return.
  TExpTreePtr operand;
  if (!IsKeyword("WHEN")) operand.reset(ParseExpression(flags));
  // At least one WHEN is required.
  CheckKeyword("WHEN");
  while (IsKeyword("WHEN")) {
    SaveTokenPosition();
    // Kept in locals so that the comparison made for this WHEN can report the position of its
    // keyword.
    const Integer line = SavedLine(), column = SavedColumn();
    NextToken();
    // CASE x WHEN 1 is turned into the condition x = 1, so both forms of CASE look alike in the
    // finished tree.
    if (operand) {
      TExpToken* equal = new TExpToken();
      conditions->Arguments.push_back(equal);
      equal->Kind = tkBinaryOperator;
      equal->Code = opEqual;
      equal->Text = "=";
      equal->Line = line;
      equal->Column = column;
      equal->Query = CurrentQuery;
      SetBoolean(equal);
      // Every comparison needs its own copy, since each node owns its operands.
      equal->Left = CopyExpTree(operand.get());
      equal->Right = ParseExpression(flags);
    } else {
      conditions->Arguments.push_back(ParseExpression(flags));
    }
    CheckKeyword("THEN");
    NextToken();
    results->Arguments.push_back(ParseExpression(flags));
  }
  if (IsKeyword("ELSE")) {
    NextToken();
    results->Arguments.push_back(ParseExpression(flags));
  } else {
    // A missing ELSE becomes a NULL constant, which keeps the result list one longer than the
    // condition list.
    TExpToken* null = new TExpToken();
    results->Arguments.push_back(null);
    null->Kind = tkConstant;
    null->Text = "NULL";
    null->IsNull = true;
    null->Line = node->Line;
    null->Column = node->Column;
    null->Query = CurrentQuery;
  }
  CheckKeyword("END");
  NextToken();
  return node.release();
}

TExpToken* TExpressionParser::ParseCustomFunction(Byte flags) {
  // Most engines have none: no name to copy then.
  if (Engine()->GetFunctions().GetCount() == 0) return nullptr;
  // Null means that no custom function has this name; the token is still current and is then read
  // as a column.
  const TCustomFunctionDef* function = Engine()->FindFunction(GetTokenValue());
  if (function == nullptr) return nullptr;
  TExpTreePtr node(NewNodeHere(tkFunction, fnCustom));
  node->DataType = function->ResultType;
  node->SubType = function->ResultSubType;
  // The result takes the largest size of its type, since the real length is not known while
  // parsing.
  node->SetDataSize(MaxFieldSizeForType(function->ResultType, function->ResultSubType));
  NextToken();
  SkipTokenKind('(');
  const Byte args = flags & kNotStar;
  // Exactly ParamCount arguments are read: one too few fails at the comma, one too many at the
  // closing parenthesis. A function without parameters still needs its parentheses.
  for (Integer i = 0; i < function->ParamCount; ++i) {
    if (i > 0) SkipTokenKind(',');
    node->Arguments.push_back(ParseExpression(args));
  }
  SkipTokenKind(')');
  return node.release();
}

// --- data types ----------------------------------------------------------------------------

bool TExpressionParser::ParseDataType(TExpToken* node, Byte flags, bool quiet) {
  const TDataTypeWord* word = nullptr;
  for (const TDataTypeWord& w : kDataTypeWords) {
    if (IsKeyword(w.Name)) {
      word = &w;
      break;
    }
  }
  if (word == nullptr) {
    // In quiet mode an unknown word changes neither the node nor the current token, so the caller
    // can try another reading.
    if (quiet) return false;
    RaiseExpected("SQL data type", false);
  }
  node->DataType = word->Type;
  node->SubType = word->SubType;
  NextToken();
  // INTEGER IDENTITY and INT IDENTITY give the same type and subtype as AUTOINC.
  if (word->Type == FIELD_TYPE_INTEGER && word->SubType == 0 && IsKeyword("IDENTITY")) {
    node->SubType = FIELD_SUBTYPE_AUTOINC;
    NextToken();
  }
  const Byte args = flags & kNotStar;
  if (word->Operands == toLength) {
    // The length is required for these types: VARCHAR(30) is accepted and VARCHAR alone is an
    // error.
    SkipTokenKind('(');
    // Slot 0 is left for the value that CAST has placed there.
    node->SetArgument(1, ParsePrimary(args));
    SkipTokenKind(')');
  } else if (word->Operands == toPrecision && TrySkipTokenKind('(')) {
    // DECIMAL, DECIMAL(10) and DECIMAL(10, 2) are all accepted; what was not written adds no
    // argument.
    node->SetArgument(1, ParsePrimary(args));
    if (TrySkipTokenKind(',')) node->SetArgument(2, ParsePrimary(args));
    SkipTokenKind(')');
  }
  return true;
}
