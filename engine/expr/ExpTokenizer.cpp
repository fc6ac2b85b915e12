/*
 * Splits expression text into tokens and reports syntax errors with their position. SetText only
 * resets the state; NextToken must then be called to read the first token, and again for each
 * further one. It skips blanks and comments, notes where the token starts and leaves the scan
 * position just behind it, and the token's text, value and column are all derived from these
 * positions. SaveTokenPosition remembers a start from which NewToken later cuts the text of a tree
 * node. The Raise methods build their messages from the same positions and hand them to
 * RaiseSyntax.
 */
#include "engine/expr/ExpTokenizer.h"

#include <algorithm>
#include <array>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/text/TextRoutines.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr size_t kMaxMessage = 255;

// Bits that combine: a letter carries ccIdentStart and ccIdentPart (5), a digit ccDigit and
// ccIdentPart (6), and '$' only ccIdentPart (4), so it can continue a name but not begin one.
enum : Byte { ccIdentStart = 1, ccDigit = 2, ccIdentPart = 4 };

using TCharClasses = std::array<Byte, 256>;

// The text routines' identifier and digit classes (IsIdentStartChar, IsDigit, IsIdentChar,
// IsIdentSpecialChar) as one table known at compile time: every character of a text is looked up
// here, where a call per character cost more than the rest of the scan.
constexpr TCharClasses MakeCharClasses() {
  TCharClasses t{};
  for (size_t b = 0; b < t.size(); ++b) {
    // Bytes 128 to 254 count as letters, so names may hold characters beyond ASCII; byte 255 has
    // no class.
    const bool start = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 128 && b <= 254);
    const bool digit = b >= '0' && b <= '9';
    const bool special = b == '!' || b == '$' || b == '@';
    t[b] = static_cast<Byte>((start ? ccIdentStart : 0) | (digit ? ccDigit : 0) |
                             (start || digit || special ? ccIdentPart : 0));
  }
  return t;
}

constexpr TCharClasses kCharClasses = MakeCharClasses();

bool IsIdentStart(Byte c) { return (kCharClasses[c] & ccIdentStart) != 0; }

bool IsDigitChar(Byte c) { return (kCharClasses[c] & ccDigit) != 0; }

bool IsIdentPart(Byte c) { return (kCharClasses[c] & ccIdentPart) != 0; }

bool IsExponentMark(Byte c) { return c == 'E' || c == 'e'; }

}  // namespace

TExpressionParser::TExpressionParser(IExpParserOwner* owner) : Owner(owner), ErrorCode(ZDB_INVALIDFILTER) {}

TExpressionParser::~TExpressionParser() = default;

// Line and column say where the text begins within a larger source. The column applies to the
// first line only: with column 10, a token at offset 4 is reported at column 14.
void TExpressionParser::SetText(const String& text, Integer line, Integer column) {
  FText = text;
  FScanPos = FTokenStart = FSavedTokenStart = FTokenEnd = 0;
  FStatementAnchor = FTextAnchor = FPreviousEnd = 0;
  FLineStart = FSavedLineStart = 0;
  FTokenKind = etEnd;
  FLine = FSavedLine = line;
  FColumnBase = FSavedColumnBase = column;
}

void TExpressionParser::Clear() { SetText(String(), 1, 1); }

String TExpressionParser::Source(size_t from, size_t to) const {
  // An empty or reversed range, or one that starts beyond the text, gives an empty string; an end
  // beyond the text is cut back.
  if (from >= FText.size() || to <= from) return String();
  return FText.substr(from, std::min(to, FText.size()) - from);
}

void TExpressionParser::AdvanceCountingLines() {
  const char c = At(FScanPos);
  if (c == '\r' || c == '\n') {
    ++FScanPos;
    // A carriage return with its line feed counts as one line break, not two.
    if (c == '\r' && At(FScanPos) == '\n') ++FScanPos;
    ++FLine;
    // From the second line on, columns count from 1, whatever column the text began at.
    FColumnBase = 1;
    FLineStart = FScanPos;
  } else if (c != '\0') {
    ++FScanPos;
  }
}

void TExpressionParser::SkipBlanksAndComments() {
  for (;;) {
    const Byte c = ByteAt(FScanPos);
    // Every byte from 1 to 32 is a blank. Zero is not, because it marks the end of the text.
    if (c >= 1 && c <= 32) {
      AdvanceCountingLines();
    } else if (c == '-' && At(FScanPos + 1) == '-') {
      while (At(FScanPos) != '\0' && At(FScanPos) != '\r' && At(FScanPos) != '\n') ++FScanPos;
    } else if (c == '/' && At(FScanPos + 1) == '*') {
      FScanPos += 2;
      for (;;) {
        if (At(FScanPos) == '\0') RaiseMissingChar('/');
        if (At(FScanPos) == '*' && At(FScanPos + 1) == '/') {
          FScanPos += 2;
          break;
        }
        AdvanceCountingLines();
      }
    } else {
      return;
    }
  }
}

// Expects the scan position on the opening delimiter and leaves it behind the closing one. With
// doubling, 'it''s' is one token, since the pair does not end it; a bracketed name ends at its
// first "]". No quoted token may run past the end of its line.
void TExpressionParser::ScanQuoted(char delimiter, Byte kind, bool doubling) {
  ++FScanPos;
  for (;;) {
    const char c = At(FScanPos);
    if (c == '\0' || c == '\r' || c == '\n') {
      // The found text of the message stops one character before the terminator.
      FTokenKind = kind;
      if (FScanPos > FTokenStart) --FScanPos;
      FTokenEnd = FScanPos;
      RaiseMissingChar(delimiter);
    }
    if (c == delimiter) {
      if (doubling && At(FScanPos + 1) == delimiter) {
        FScanPos += 2;
        continue;
      }
      ++FScanPos;
      break;
    }
    ++FScanPos;
  }
  FTokenEnd = FScanPos;
  FTokenKind = kind;
}

// Accepts loosely: 1.2.3 is taken as one token. A sign belongs to the number only directly after
// an exponent mark, so 1.5e-3 is one token while 1.5-3 stops before the minus.
void TExpressionParser::ScanNumberTail() {
  for (;;) {
    const Byte c = ByteAt(FScanPos);
    if (IsDigitChar(c) || c == '.' || IsExponentMark(c)) {
      ++FScanPos;
    } else if ((c == '+' || c == '-') && IsExponentMark(ByteAt(FScanPos - 1))) {
      ++FScanPos;
    } else {
      return;
    }
  }
}

Byte TExpressionParser::NextToken() {
  // Noted before the blanks are skipped, so that the statement and span texts end with the last
  // token and not with the space behind it.
  FPreviousEnd = FScanPos;
  SkipBlanksAndComments();
  FTokenStart = FScanPos;
  FTokenEnd = FScanPos;
  const Byte c = ByteAt(FScanPos);
  if (c == 0) {
    // The scan position does not move at the end, so further calls keep returning etEnd.
    FTokenKind = etEnd;
  } else if (IsIdentStart(c)) {
    while (IsIdentPart(ByteAt(FScanPos))) ++FScanPos;
    FTokenKind = etIdentifier;
  } else if (c == '#') {
    ++FScanPos;
    while (IsDigitChar(ByteAt(FScanPos))) ++FScanPos;
    FTokenKind = etCharConstant;
  } else if (c == '\'') {
    ScanQuoted('\'', etString, true);
  } else if (c == '"') {
    ScanQuoted('"', etQuotedName, true);
  } else if (c == '[') {
    ScanQuoted(']', etBracketedName, false);
  } else if (IsDigitChar(c)) {
    while (IsDigitChar(ByteAt(FScanPos))) ++FScanPos;
    const Byte next = ByteAt(FScanPos);
    if (next == '.' || IsExponentMark(next)) {
      FTokenKind = etDecimal;
      ScanNumberTail();
    } else {
      FTokenKind = etInteger;
    }
  } else if (c == '.' && IsDigitChar(ByteAt(FScanPos + 1))) {
    // Unlike ScanNumberTail, this loop takes no second point: .5.3 becomes .5 and then .3.
    ++FScanPos;
    for (;;) {
      const Byte d = ByteAt(FScanPos);
      if (IsDigitChar(d) || IsExponentMark(d) || ((d == '+' || d == '-') && IsExponentMark(ByteAt(FScanPos - 1))))
        ++FScanPos;
      else
        break;
    }
    FTokenKind = etDecimal;
  } else {
    ++FScanPos;
    // Any other character is a token whose kind is the character itself, which lets SkipTokenKind
    // name the expected one in its message.
    FTokenKind = c;
  }
  return FTokenKind;
}

String TExpressionParser::GetTokenText() const { return Source(FTokenStart, FScanPos); }

String TExpressionParser::GetTokenValue() const {
  switch (FTokenKind) {
    case etString:
    case etQuotedName:
    case etBracketedName: {
      // Leaves out the delimiters at both ends. For the empty string '' the end equals the start
      // of the inner text, and Source returns nothing.
      const size_t end = FTokenEnd > FTokenStart + 1 ? FTokenEnd - 1 : FTokenStart + 1;
      String inner = Source(FTokenStart + 1, end);
      // Names undouble both quote characters.
      return UndoubleQuotes(FTokenKind == etString ? '\'' : '\0', inner);
    }
    default:
      return GetTokenText();
  }
}

bool TExpressionParser::IsNameToken() const {
  return FTokenKind == etIdentifier || FTokenKind == etBracketedName || FTokenKind == etQuotedName;
}

bool TExpressionParser::IsKeyword(std::string_view word) const {
  // A quoted or bracketed name is never a keyword, so reserved words can serve as names when they
  // are delimited.
  if (FTokenKind != etIdentifier) return false;
  // In place: every identifier is tried against the whole list of function words.
  const size_t length = TokenLength();
  if (length != word.size()) return false;
  const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  for (size_t i = 0; i < length; ++i)
    if (up(FText[FTokenStart + i]) != up(word[i])) return false;
  return true;
}

// Only checks; the token remains the current one and the caller has to move on.
void TExpressionParser::CheckKeyword(const String& word) {
  if (!IsKeyword(word)) RaiseExpected(word, false);
}

void TExpressionParser::SkipTokenKind(Byte kind) {
  if (FTokenKind != kind) RaiseMissingChar(static_cast<char>(kind));
  NextToken();
}

bool TExpressionParser::TrySkipTokenKind(Byte kind) {
  if (FTokenKind != kind) return false;
  NextToken();
  return true;
}

// There is a single saved position, so a second call replaces the first. Line data is saved along
// with the offset, because FLine and FLineStart move on as more tokens are read.
void TExpressionParser::SaveTokenPosition() {
  FSavedTokenStart = FTokenStart;
  FSavedLine = FLine;
  FSavedLineStart = FLineStart;
  FSavedColumnBase = FColumnBase;
}

// The node's text runs from the saved start through the current token: saved at a and read on to
// b, the text "a + b" is taken whole. The caller owns the node.
TExpToken* TExpressionParser::NewToken() { return NewTokenTo(FScanPos); }

TExpToken* TExpressionParser::NewTokenTo(size_t end) {
  TExpToken* node = new TExpToken(Source(FSavedTokenStart, end));
  node->Line = FSavedLine;
  node->Column = SavedColumn();
  node->Query = CurrentQuery;
  return node;
}

// A token read before a line break inside a comment would otherwise get a negative column.
Integer TExpressionParser::TokenColumn() const {
  if (FTokenStart < FLineStart) return 1;
  return static_cast<Integer>(FTokenStart - FLineStart) + FColumnBase;
}

Integer TExpressionParser::SavedColumn() const {
  if (FSavedTokenStart < FSavedLineStart) return 1;
  return static_cast<Integer>(FSavedTokenStart - FSavedLineStart) + FSavedColumnBase;
}

// Ends where the previous token ended, so the current token, already read, is not part of the
// text.
String TExpressionParser::GetStatementText() const { return Source(FStatementAnchor, FPreviousEnd); }

String TExpressionParser::GetTextSpan() const {
  String s = Source(FTextAnchor, FPreviousEnd);
  String out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

void TExpressionParser::RaiseSyntax(const String& message, Integer line, Integer column) {
  TEngineErrorContext context;
  // Asked first, so that names supplied here reach the context filled in below.
  if (ErrorNames != nullptr) ErrorNames->GetErrorNames(DatabaseName, TableName);
  context.Database = DatabaseName;
  context.Table = TableName;
  context.Message = message.substr(0, kMaxMessage);
  context.Line = line;
  context.Column = column;
  RaiseEngineError(ErrorCode, context);
}

void TExpressionParser::RaiseMissingChar(char c) {
  // At the end of the text or line there is nothing to quote, so the message says "Missing";
  // otherwise it shows what stands there.
  const char at = At(FTokenStart);
  String message;
  if (at == '\0' || at == '\r' || at == '\n')
    message = String("Missing ") + c + " in " + Context;
  else
    message = String("Expected ") + c + " but instead found " + Source(FTokenStart, FScanPos) + " in " + Context;
  RaiseSyntax(message, FLine, TokenColumn());
}

void TExpressionParser::RaiseExpected(const String& words, bool useSaved) {
  // With useSaved, the position and the quoted text begin at the saved token and run through the
  // current one; without it they cover the current token alone. The kind tested below is the
  // current token's in both cases.
  const Integer line = useSaved ? FSavedLine : FLine;
  const Integer column = useSaved ? SavedColumn() : TokenColumn();
  const String found = Source(useSaved ? FSavedTokenStart : FTokenStart, FScanPos);
  String message;
  if (FTokenKind == etEnd)
    message = "Missing " + words + " in " + Context;
  else
    message = "Expected " + words + " but instead found " + found + " in " + Context;
  RaiseSyntax(message, line, column);
}

void TExpressionParser::RaiseInvalidExpression(bool useSaved) {
  const Integer line = useSaved ? FSavedLine : FLine;
  const Integer column = useSaved ? SavedColumn() : TokenColumn();
  const String found = Source(useSaved ? FSavedTokenStart : FTokenStart, FScanPos);
  RaiseSyntax("Invalid expression " + found + " found in " + Context, line, column);
}
