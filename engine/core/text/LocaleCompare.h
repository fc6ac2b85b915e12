#pragma once
// Text comparison under a locale: byte order for locale 0, the engine's
// collation (Collation.h) for every other locale. Texts are null-terminated;
// the String overloads pass the text up to its first null byte.
#include "platform/rtl/Types.h"

// Compares whole texts (length 0) or their first length characters, with
// string sort and accents ignored; case counts unless ignoreCase. −1, 0 or 1.
// Locale 0 compares unsigned bytes, the terminator included, so a text sorts
// before every longer text that starts with it.
int LocaleCompareText(Cardinal locale, const char* text1, const char* text2, Integer length, bool ignoreCase);
int LocaleCompareText(Cardinal locale, const String& text1, const String& text2, Integer length, bool ignoreCase);

// Two single characters, case-sensitive, accents ignored; −1, 0 or 1.
int LocaleCompareOneChar(Cardinal locale, char c1, char c2);
int CompareLocaleChar(Cardinal locale, char c1, char c2);

// The characters at two positions. Windows-1252 has no double-byte
// characters, so this is always one character on each side.
int LocaleCompareCharAt(Cardinal locale, const char* textPos, const char* patternPos);

// Advances past one character; a position at the terminator stays there.
void NextLocaleChar(Cardinal locale, const char*& pos);

// Case mapping in place by the fixed Windows-1252 table.
void LocaleUpperCase(Cardinal locale, char* text);
void LocaleLowerCase(Cardinal locale, char* text);
void LocaleUpperCase(Cardinal locale, String& text);
void LocaleLowerCase(Cardinal locale, String& text);

// Case-insensitive comparison in the user's default locale; −1, 0 or 1.
int CompareTextShort(const String& s1, const String& s2);

// The first differing byte of count bytes decides (unsigned); a missing
// left operand gives 1; descending inverts a non-zero result.
int CompareBytes(const void* left, const void* right, Word count, bool descending);
