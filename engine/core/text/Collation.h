#pragma once
// The engine's own text collation over Windows-1252, used for every locale
// other than 0 ("ANSI Standard", plain byte order). It is the same on every
// build, so an index written by one build is in order for the other.
//
// Each character maps to one collation element (two for the ligatures
// æ Æ œ Œ and for ß, which expand to "ae" "AE" "oe" "OE" "ss") of three weights:
//   primary   the letter, digit or symbol itself;
//   secondary the accent or other mark (0 = none): acute, grave, circumflex,
//             diaeresis, tilde, ring, cedilla, stroke, caron, ordinal,
//             superscript, ligature, sharp s, eth, hook;
//   tertiary  the case: lower case 0, upper case 1 (lower sorts first).
// Primary order: control characters and the unassigned codes (by code),
// white space (tab, line feed, vertical tab, form feed, carriage return,
// space, no-break space), punctuation, symbols and currency signs, digits
// (¹ ² ³ as marked forms of 1 2 3), the fractions ¼ ½ ¾, the letters a to z
// with their accented forms (ð under d, ƒ under f, ø under o, š under s,
// ž under z, ÿ under y, ª under a, º under o), then þ and µ.
//
// Two strings compare first by their primary weights, element by element
// (a string that is a prefix of the other sorts first), then by their
// secondary weights unless CollateIgnoreNonSpace is given, then by their
// tertiary weights unless CollateIgnoreCase is given.
// Without CollateStringSort (word sort) the hyphen, the soft hyphen and
// the apostrophe are skipped by those three levels and decide only when
// everything else is equal, so "co-op" sorts next to "coop"; with it they
// are ordinary punctuation.
// No two different characters share all three weights.
#include <string_view>

#include "platform/rtl/Types.h"

// Comparison flags.
inline constexpr Cardinal CollateIgnoreCase = 0x0001;
inline constexpr Cardinal CollateIgnoreNonSpace = 0x0002;
inline constexpr Cardinal CollateStringSort = 0x1000;

// The locale of comparisons that the system makes "in the user's locale".
inline constexpr Cardinal UserDefaultLocale = 0x0409;

// Compares two texts of the given byte lengths; −1, 0 or 1.
// Every locale other than 0 uses the collation above; locale 0 compares
// bytes as unsigned values (upper-cased first with CollateIgnoreCase).
int CollateCompare(Cardinal locale, Cardinal flags, std::string_view s1, std::string_view s2);

// Upper- or lower-cases a text in place by the fixed Windows-1252 table
// (the same mapping for every locale).
void CollateMapCase(Cardinal locale, bool upper, String& text);

namespace detail {
// Weights of one character, for tests and diagnostics: primary of its first
// element, its secondary and tertiary weights.
struct CollationWeights {
  Word Primary;
  Byte Secondary;
  Byte Tertiary;
  Byte Count;  // 1, or 2 for an expanding character
};
CollationWeights CharWeights(unsigned char c);
}  // namespace detail
