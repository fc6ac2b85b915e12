/*
 * Text helpers for the engine: short strings, null-terminated buffers, identifier characters, SQL
 * type and plan names, and a few integer, bit, list and buffer operations. Positions are 1-based
 * byte positions, with 0 for "not found". The buffer functions write straight into memory the
 * caller provides and cannot check its size, so the caller must reserve room for the result and
 * its terminator. The functions keep no state between calls.
 */
#include "engine/core/text/TextRoutines.h"

#include <cstring>

#include "platform/rtl/Strings.h"

namespace {

String Short(String text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

// Limits a requested count to 0..limit. Testing n <= 0 first keeps a negative value from turning
// into a huge size_t.
size_t Clamp(Integer n, size_t limit) { return n <= 0 ? 0 : (static_cast<size_t>(n) < limit ? static_cast<size_t>(n) : limit); }

}  // namespace

// --- short strings ---------------------------------------------------------------

String LeftText(const String& text, Integer n) { return Short(text.substr(0, Clamp(n, text.size()))); }

String RightText(const String& text, Integer n) {
  const size_t count = Clamp(n, text.size());
  return Short(text.substr(text.size() - count));
}

// A start below 1 counts as 1. MidText("ABCDE", 2, 3) begins at index 1 and gives "BCD"; a start
// past the end gives an empty text.
String MidText(const String& text, Integer start, Integer n) {
  if (start < 1) start = 1;
  const size_t from = static_cast<size_t>(start) - 1;
  if (from >= text.size()) return String();
  return Short(text.substr(from, Clamp(n, text.size() - from)));
}

Integer FirstTextPos(const String& part, const String& text) {
  if (part.empty()) return 0;
  const size_t at = text.find(part);
  return at == String::npos ? 0 : static_cast<Integer>(at) + 1;
}

Integer LastTextPos(const String& part, const String& text) {
  if (part.empty()) return 0;
  const size_t at = text.rfind(part);
  return at == String::npos ? 0 : static_cast<Integer>(at) + 1;
}

String ReplicateText(const String& text, Integer n) {
  String result;
  // Stops growing at 255 bytes, so a large n does not build a text that Short would cut anyway.
  for (Integer i = 0; i < n && result.size() < 255; ++i) result += text;
  return Short(result);
}

// Pads up to length and never shortens to it: "7" with length 3 and '0' gives "007".
String PadLeftText(const String& text, Integer length, char character) {
  if (length <= 0 || text.size() >= static_cast<size_t>(length)) return Short(text);
  return Short(String(static_cast<size_t>(length) - text.size(), character) + text);
}

// Returns the part before the first separator and removes it, with the separator, from the
// caller's text. Without a separator in the text, or with an empty one, the whole text is the
// piece and text ends up empty.
String CutFirstPiece(String& text, const String& separator) {
  const size_t at = separator.empty() ? String::npos : text.find(separator);
  String piece;
  if (at == String::npos) {
    piece = text;
    text.clear();
  } else {
    piece = text.substr(0, at);
    text.erase(0, at + separator.size());
  }
  return piece;
}

// Takes text by value because cutting consumes it. "a,,b" gives "a", "" and "b", while a trailing
// separator adds no empty piece. Every cut shortens the text, so the loop ends.
void SplitTextToList(String text, const String& separator, TStrings& list) {
  list.Clear();
  while (!text.empty()) list.Add(CutFirstPiece(text, separator));
}

String RemoveLineBreaks(const String& text) {
  String result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') result += c;
  return result;
}

String UndoubleQuotes(char quote, const String& text) {
  // Any quote argument other than ' or " selects both kinds. A pair must still consist of two
  // equal characters.
  const bool both = quote != '\'' && quote != '"';
  auto isQuote = [&](char c) { return both ? (c == '\'' || c == '"') : c == quote; };
  String result = text;
  // From the end: a pair collapses to one and is consumed, so "''''" gives "''".
  size_t i = result.size();
  while (i >= 2) {
    const char c = result[i - 1];
    if (isQuote(c) && result[i - 2] == c) {
      result.erase(i - 1, 1);
      // Skips the kept quote as well, so it cannot pair up again: three quotes in a row become
      // two.
      i -= 2;
    } else {
      --i;
    }
  }
  return result;
}

String CharSetToText(const TCharSet& set) {
  String result;
  // Starts at 1, so character 0 is left out even when it is in the set.
  for (int c = 1; c <= 255; ++c)
    if (set.test(static_cast<size_t>(c))) result += static_cast<char>(c);
  return result;
}

TCharSet TextToCharSet(const String& text) {
  TCharSet set;
  // The Byte cast keeps characters from 128 up from becoming negative indexes where char is
  // signed.
  for (char c : text) set.set(static_cast<Byte>(c));
  return set;
}

// --- null-terminated texts ---------------------------------------------------------

void TrimLeadingChars(char* text, char character) {
  size_t skip = 0;
  while (text[skip] != '\0' && text[skip] == character) ++skip;
  // The ranges overlap, hence memmove; the + 1 takes the terminator along.
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void TrimTrailingChar(char* text, char character) {
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == character) text[--len] = '\0';
}

void TrimChars(char* text, char character) {
  // Trimming the end first leaves fewer bytes to move at the front.
  TrimTrailingChar(text, character);
  TrimLeadingChars(text, character);
}

// The destination needs count + 1 bytes. It may be the source itself, since memmove allows
// overlap.
void LeftChars(const char* source, Integer n, char* destination) {
  const size_t count = Clamp(n, std::strlen(source));
  std::memmove(destination, source, count);
  destination[count] = '\0';
}

void RightChars(const char* source, Integer n, char* destination) {
  const size_t len = std::strlen(source);
  const size_t count = Clamp(n, len);
  std::memmove(destination, source + (len - count), count);
  destination[count] = '\0';
}

// Writes at least one copy, even for n of 0 or less. The destination needs copies * len + 1 bytes
// and must not overlap the source, which is read again for each copy.
void RepeatChars(const char* source, Integer n, char* destination) {
  const size_t len = std::strlen(source);
  const Integer copies = n <= 1 ? 1 : n;
  for (Integer i = 0; i < copies; ++i) std::memcpy(destination + static_cast<size_t>(i) * len, source, len);
  destination[static_cast<size_t>(copies) * len] = '\0';
}

Integer TextPos(const char* part, const char* text) {
  // Windows-1252 has no double-byte characters, so a byte search is character-exact.
  if (*part == '\0') return 0;
  const char* at = std::strstr(text, part);
  return at ? static_cast<Integer>(at - text) + 1 : 0;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa" and once in "aaa". ReplaceAll
// advances the same way, so ReplacedLength fits its result.
Integer CountOccurrences(const char* part, const char* text) {
  const size_t partLen = std::strlen(part);
  if (partLen == 0) return 0;
  Integer count = 0;
  for (const char* at = std::strstr(text, part); at; at = std::strstr(at + partLen, part)) ++count;
  return count;
}

// The terminator is not included, so a buffer for ReplaceAll needs one byte more. Replacing "a" by
// "bcd" in "banana" gives 6 + 3 * 2 = 12. The delta is signed because the new text may be shorter.
Integer ReplacedLength(const char* oldText, const char* newText, const char* text) {
  const Int64 delta = static_cast<Int64>(std::strlen(newText)) - static_cast<Int64>(std::strlen(oldText));
  return static_cast<Integer>(static_cast<Int64>(std::strlen(text)) + CountOccurrences(oldText, text) * delta);
}

void ReplaceAll(const char* oldText, const char* newText, const char* text, char* destination) {
  const size_t oldLen = std::strlen(oldText);
  // An empty oldText would match at the same place forever, so the text is copied unchanged.
  if (oldLen == 0 || std::strcmp(oldText, newText) == 0) {
    std::memmove(destination, text, std::strlen(text) + 1);
    return;
  }
  // Built aside first: the destination may be the text itself.
  String result;
  const char* from = text;
  for (const char* at = std::strstr(from, oldText); at; at = std::strstr(from, oldText)) {
    result.append(from, static_cast<size_t>(at - from));
    result.append(newText);
    // Continues behind the match in the original text, so inserted text is not searched again and
    // "a" to "aa" ends.
    from = at + oldLen;
  }
  result.append(from);
  std::memcpy(destination, result.c_str(), result.size() + 1);
}

// --- identifier characters -------------------------------------------------------------

bool IsIdentStartChar(char c) {
  // Compared as an unsigned byte, because characters from 128 up are negative where char is
  // signed. Code 255 is not an identifier character.
  const Byte b = static_cast<Byte>(c);
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || (b >= 128 && b <= 254);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdentChar(char c) { return IsIdentStartChar(c) || IsDigit(c); }

bool IsIdentSpecialChar(char c) { return c == '!' || c == '$' || c == '@'; }

bool IsOperatorChar(char c) {
  switch (c) {
    case '*': case '+': case ',': case '-': case '.': case '/': case ':': case ';':
    case '<': case '=': case '>': case '\\': case '`':
      return true;
    default:
      return false;
  }
}

// --- plan and type texts -----------------------------------------------------------------

String OptimizationLevelText(Integer level) {
  switch (level) {
    case 0: return "UN-OPTIMIZED";
    case 1: return "PARTIALLY-OPTIMIZED";
    case 2: return "OPTIMIZED";
    default: return String();
  }
}

String JoinTypeText(Integer joinType) {
  switch (joinType) {
    case 0: return "CARTESIAN JOIN";
    case 1: return "INNER JOIN";
    case 2: return "LEFT OUTER JOIN";
    default: return String();
  }
}

// Numbering starts at 1; 0 and unknown values give an empty text.
String SetOperatorText(Integer setOperator) {
  switch (setOperator) {
    case 1: return "UNION";
    case 2: return "UNION ALL";
    case 3: return "INTERSECT";
    case 4: return "INTERSECT ALL";
    case 5: return "EXCEPT";
    case 6: return "EXCEPT ALL";
    default: return String();
  }
}

String FieldTypeToSQLText(Integer fieldType, Integer subType, Integer size, Integer scale) {
  switch (fieldType) {
    case 1:
      // The size of character fields is one more than the declared length, so size 21 prints as
      // 20. BYTES and VARBYTES print the size as it is.
      if (subType == 31) return "CHAR(" + IntToStr(size - 1) + ")";
      if (subType == 32) return "WIDECHAR(" + IntToStr(size - 1) + ")";
      if (subType == 50) return "GUID";
      return "VARCHAR(" + IntToStr(size - 1) + ")";
    case 2: return "DATE";
    case 3:
      if (subType == 22) return "MEMO";
      if (subType == 26) return "GRAPHIC";
      return "BLOB";
    case 4: return "BOOLEAN";
    case 5: return "SMALLINT";
    case 6: return subType == 29 ? "AUTOINC" : "INTEGER";
    case 7: return subType == 21 ? "MONEY" : "FLOAT";
    case 8: return "DECIMAL(0," + IntToStr(static_cast<Byte>(scale)) + ")";
    case 9: return "BYTES(" + IntToStr(size) + ")";
    case 10: return "TIME";
    case 11: return "TIMESTAMP";
    case 12: return "WORD";
    case 15: return "VARBYTES(" + IntToStr(size) + ")";
    case 18: return "LARGEINT";
    default: return String();
  }
}

// --- numbers and sets ------------------------------------------------------------------

Integer IncrementWrap(Integer value) {
  // Wraps to 1 instead of a negative number, so counting up from a positive value never yields 0.
  if (value == INT32_MAX) return 1;
  return static_cast<Integer>(static_cast<uint32_t>(value) + 1u);
}

// Computed unsigned to avoid signed overflow: INT32_MIN comes back as itself.
Integer NegateInteger(Integer value) { return static_cast<Integer>(0u - static_cast<uint32_t>(value)); }

// Only the low five bits of n count, so 33 tests bit 1 and the shift stays in range.
bool IsBitSet(Cardinal set, Integer n) { return (set >> (static_cast<uint32_t>(n) & 31u)) & 1u; }

void SetBitState(Cardinal& set, Integer n, bool flag) {
  const Cardinal bit = 1u << (static_cast<uint32_t>(n) & 31u);
  set = flag ? (set | bit) : (set & ~bit);
}

void CopyList(const TList& source, TList& target) {
  // Without this check, Clear would empty the source before it is copied.
  if (&source == &target) return;
  target.Clear();
  target.SetCapacity(source.GetCapacity());
  // The count is set first so that each index passed to Put lies within the list.
  target.SetCount(source.GetCount());
  for (Integer i = 0; i < source.GetCount(); ++i) target.Put(i, source.Get(i));
}

// XORs each byte with low ^ high, so a second run with the same seeds restores the buffer. The
// seeds move in opposite directions and wrap as bytes: 5 and 9 give 12, then 6 ^ 8 = 14, then 7 ^
// 7 = 0.
void ScrambleBuffer(void* buffer, Word length, Byte lowSeed, Byte highSeed) {
  Byte* bytes = static_cast<Byte*>(buffer);
  Byte low = lowSeed;
  Byte high = highSeed;
  for (Word i = 0; i < length; ++i) {
    bytes[i] = static_cast<Byte>(bytes[i] ^ (low ^ high));
    low = static_cast<Byte>(low + 1);
    high = static_cast<Byte>(high - 1);
  }
}
