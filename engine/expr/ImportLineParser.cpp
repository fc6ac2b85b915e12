/*
 * Splits a text buffer into quoted strings, plain values and single stop characters, one token per
 * call, with kind 0 at the end of the text. Tokens are kept as pointers into the caller's buffer,
 * which must stay alive while parsing and end in a zero byte. Those pointers also yield the
 * token's text, value and column, and the raise methods use them to place and word an error.
 */
#include "engine/expr/ImportLineParser.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/text/TextRoutines.h"

namespace {

constexpr size_t kMaxMessageLength = 255;

}  // namespace

TImportParser::TImportParser(IImportParserOwner* owner) : Owner(owner) {}

TImportParser::~TImportParser() = default;

void TImportParser::SetText(const char* buffer) { SetText(buffer, buffer != nullptr ? std::strlen(buffer) : 0); }

void TImportParser::SetText(const char* buffer, size_t length) {
  FTextStart = FScan = FTokenStart = FTokenEnd = FLineStart = buffer;
  FTextEnd = buffer != nullptr ? buffer + length : nullptr;
  FTokenKind = 0;
  FLine = 1;
}

Byte TImportParser::NextToken() {
  if (FScan == nullptr) return FTokenKind = 0;
  while (*FScan == ' ') ++FScan;
  FTokenStart = FScan;
  const char first = *FScan;
  if (first == '\'' || first == '"') {
    FTokenKind = first == '\'' ? itSingleQuoted : itDoubleQuoted;
    const char* p = FScan + 1;
    while (true) {
      if (*p == first) {
        // A doubled quote belongs to the value, so 'it''s' is one token. Reading p[1] stays in
        // bounds because at least the terminating zero follows.
        if (p[1] == first) {
          p += 2;
          continue;
        }
        FScan = FTokenEnd = p + 1;
        return FTokenKind;
      }
      // A zero before FTextEnd is data, not the terminator.
      if (*p == 0 && p < FTextEnd) RaiseZeroByte(p);
      if (*p == 0 || *p == '\n' || *p == '\r') {
        // The text shown in the error stops short of the line end.
        FScan = FTokenEnd = p - 1;
        RaiseMissingChar(first);
      }
      ++p;
    }
  }
  if (first == 0 && FScan < FTextEnd) RaiseZeroByte(FScan);
  if (IsStopChar(first)) {
    FTokenKind = static_cast<Byte>(first);
    // The scan stays on the terminator, so further calls return 0 again instead of running past
    // the buffer.
    if (first != 0) ++FScan;
    FTokenEnd = FScan;
    return FTokenKind;
  }
  while (!IsStopChar(*FScan)) ++FScan;
  FTokenEnd = FScan;
  return FTokenKind = itPlainValue;
}

// Call this after the line break has been consumed: NextToken counts no lines, and columns are
// measured from the scan position saved here.
void TImportParser::NextLine() {
  ++FLine;
  FLineStart = FScan;
}

String TImportParser::GetTokenText() const {
  if (FTokenStart == nullptr || FTokenEnd <= FTokenStart) return String();
  return String(FTokenStart, static_cast<size_t>(FTokenEnd - FTokenStart));
}

String TImportParser::GetTokenValue() const {
  const bool quoted = FTokenKind == itSingleQuoted || FTokenKind == itDoubleQuoted;
  if (quoted && FTokenEnd - FTokenStart < 2) return String();
  if (FTokenStart == nullptr || FTokenEnd <= FTokenStart) return String();
  const char* from = quoted ? FTokenStart + 1 : FTokenStart;
  // Leaves out the enclosing quotes: 'ab' spans four characters and gives a length of two.
  const size_t length = static_cast<size_t>(FTokenEnd - FTokenStart) - (quoted ? 2 : 0);
  const char quote = FTokenKind == itSingleQuoted ? '\'' : (FTokenKind == itDoubleQuoted ? '"' : 0);
  // Most values hold no quote at all: taken as they stand, without a second copy.
  const bool anyQuote = std::any_of(from, from + length, [quote](char c) {
    return quote != 0 ? c == quote : (c == '\'' || c == '"');
  });
  if (!anyQuote) return String(from, length);
  return UndoubleQuotes(quote, String(from, length));
}

Integer TImportParser::TokenColumn() const {
  if (FTokenStart == nullptr || FLineStart == nullptr) return 1;
  // Counts bytes from 1, so a token four bytes into the line is in column 5.
  return static_cast<Integer>(FTokenStart - FLineStart) + 1;
}

void TImportParser::RaiseMissingChar(char c) {
  const char at = FTokenStart != nullptr ? *FTokenStart : 0;
  if (at == 0 || at == '\r' || at == '\n') Raise(String("Missing ") + c + " in " + Context);
  Raise(String("Expected ") + c + " but instead found " + GetTokenText() + " in " + Context);
}

void TImportParser::RaiseInvalidValue() { Raise("Invalid expression " + GetTokenText() + " found in " + Context); }

void TImportParser::RaiseMessage(const String& text) { Raise(text + " in " + Context); }

void TImportParser::RaiseZeroByte(const char* at) {
  FTokenKind = 0;
  // The token is moved to the zero byte so that TokenColumn reports that byte, not the opening
  // quote before it.
  FTokenStart = FScan = FTokenEnd = at;
  Raise("Invalid character #0 found in " + Context);
}

void TImportParser::Raise(const String& message) {
  RaiseEngineError(ErrorCode, {.Database = DatabaseName,
                               .Table = TableName,
                               .Message = message.substr(0, kMaxMessageLength),
                               .Line = FLine,
                               .Column = TokenColumn()});
}
