#pragma once
// The engine's base text routines: short strings (at most 255 bytes; longer results are
// cut), the null-terminated helpers behind the SQL string functions, identifier character
// classes, plan and type texts, numbers, bit sets and buffer scrambling.
// Positions are 1-based, 0 meaning "not found".
#include <bitset>

#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

using TCharSet = std::bitset<256>;

// --- short strings ---------------------------------------------------------------
String LeftText(const String& text, Integer n);
String RightText(const String& text, Integer n);
String MidText(const String& text, Integer start, Integer n);
Integer FirstTextPos(const String& part, const String& text);
Integer LastTextPos(const String& part, const String& text);
String ReplicateText(const String& text, Integer n);
String PadLeftText(const String& text, Integer length, char character);
// The part before the first separator; text keeps what follows it (or becomes empty).
String CutFirstPiece(String& text, const String& separator);
// "a;;b;" gives a, "", b: adjacent separators make an empty item, a trailing one none.
void SplitTextToList(String text, const String& separator, TStrings& list);
String RemoveLineBreaks(const String& text);
// quote is '\'' or '"'; any other value undoubles both kinds.
String UndoubleQuotes(char quote, const String& text);
String CharSetToText(const TCharSet& set);
TCharSet TextToCharSet(const String& text);

// --- null-terminated texts (the caller's destination is large enough) -------------
void TrimLeadingChars(char* text, char character);
void TrimTrailingChar(char* text, char character);
void TrimChars(char* text, char character);
void LeftChars(const char* source, Integer n, char* destination);
void RightChars(const char* source, Integer n, char* destination);
void RepeatChars(const char* source, Integer n, char* destination);
Integer TextPos(const char* part, const char* text);
Integer CountOccurrences(const char* part, const char* text);
Integer ReplacedLength(const char* oldText, const char* newText, const char* text);
void ReplaceAll(const char* oldText, const char* newText, const char* text, char* destination);

// --- identifier characters of the expression lexer ---------------------------------
bool IsIdentStartChar(char c);
bool IsDigit(char c);
bool IsIdentChar(char c);
bool IsIdentSpecialChar(char c);
bool IsOperatorChar(char c);

// --- texts of SQL plans and types (empty for other values) ---------------------------
String OptimizationLevelText(Integer level);
String JoinTypeText(Integer joinType);
String SetOperatorText(Integer setOperator);
String FieldTypeToSQLText(Integer fieldType, Integer subType, Integer size, Integer scale);

// --- numbers and sets ------------------------------------------------------------------
inline Integer MaxInteger(Integer a, Integer b) { return a > b ? a : b; }
inline Integer MinInteger(Integer a, Integer b) { return a < b ? a : b; }
inline Int64 MaxInt64(Int64 a, Int64 b) { return a > b ? a : b; }
inline Int64 MinInt64(Int64 a, Int64 b) { return a < b ? a : b; }
inline SmallInt MaxSmallInt(SmallInt a, SmallInt b) { return a > b ? a : b; }
inline SmallInt MinSmallInt(SmallInt a, SmallInt b) { return a < b ? a : b; }
inline Word MaxWord(Word a, Word b) { return a > b ? a : b; }
inline Word MinWord(Word a, Word b) { return a < b ? a : b; }
inline Byte MaxByte(Byte a, Byte b) { return a > b ? a : b; }
inline Double MaxFloat(Double a, Double b) { return a > b ? a : b; }
inline Double MinFloat(Double a, Double b) { return a < b ? a : b; }
inline Currency MaxCurrency(Currency a, Currency b) { return a > b ? a : b; }
inline Currency MinCurrency(Currency a, Currency b) { return a < b ? a : b; }
// value + 1, except that the largest 32-bit value gives 1.
Integer IncrementWrap(Integer value);
// -value; the smallest 32-bit value stays itself rather than overflowing.
Integer NegateInteger(Integer value);
bool IsBitSet(Cardinal set, Integer n);
void SetBitState(Cardinal& set, Integer n, bool flag);
// The target becomes an exact copy of the source: capacity, count and items.
void CopyList(const TList& source, TList& target);
// XORs each byte with a running 16-bit state; applying it twice restores the data.
void ScrambleBuffer(void* buffer, Word length, Byte lowSeed, Byte highSeed);
