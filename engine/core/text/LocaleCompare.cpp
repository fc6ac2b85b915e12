/*
 * Routes text comparison by locale: 0 goes to a byte loop, any other value to CollateCompare with
 * fixed flags. The single-character functions follow the same split, and case mapping goes through
 * CollateMapCase for every locale.
 */
#include "engine/core/text/LocaleCompare.h"

#include <cstring>
#include <string_view>

#include "engine/core/text/Collation.h"

namespace detail {
namespace {

// A length of 0, or one beyond the text, leaves the whole text.
std::string_view Prefix(const char* text, Integer length) {
  std::string_view v(text);
  if (length > 0 && static_cast<size_t>(length) < v.size()) v = v.substr(0, static_cast<size_t>(length));
  return v;
}

// Unsigned bytes up to length bytes (0 = through the first text's
// terminator); a terminator common to both ends the comparison, so the
// bytes beyond a text are never read.
int CompareTerminated(const char* t1, const char* t2, Integer length) {
  const auto* a = reinterpret_cast<const unsigned char*>(t1);
  const auto* b = reinterpret_cast<const unsigned char*>(t2);
  for (Integer k = 0; length == 0 || k < length; ++k) {
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
    if (a[k] == 0) break;
  }
  return 0;
}

}  // namespace
}  // namespace detail

int LocaleCompareText(Cardinal locale, const char* text1, const char* text2, Integer length, bool ignoreCase) {
  if (locale != 0) {
    Cardinal flags = CollateStringSort | CollateIgnoreNonSpace;
    if (ignoreCase) flags |= CollateIgnoreCase;
    return CollateCompare(locale, flags, detail::Prefix(text1, length), detail::Prefix(text2, length));
  }
  if (!ignoreCase) return detail::CompareTerminated(text1, text2, length);
  // Upper-cases copies, since the caller's texts are const.
  String up1(text1), up2(text2);
  LocaleUpperCase(0, up1);
  LocaleUpperCase(0, up2);
  return detail::CompareTerminated(up1.c_str(), up2.c_str(), length);
}

int LocaleCompareText(Cardinal locale, const String& text1, const String& text2, Integer length, bool ignoreCase) {
  return LocaleCompareText(locale, text1.c_str(), text2.c_str(), length, ignoreCase);
}

int LocaleCompareOneChar(Cardinal locale, char c1, char c2) {
  if (locale == 0) {
    const auto a = static_cast<unsigned char>(c1), b = static_cast<unsigned char>(c2);
    return a == b ? 0 : (a < b ? -1 : 1);
  }
  return CollateCompare(locale, CollateStringSort | CollateIgnoreNonSpace, std::string_view(&c1, 1),
                        std::string_view(&c2, 1));
}

int CompareLocaleChar(Cardinal locale, char c1, char c2) { return LocaleCompareOneChar(locale, c1, c2); }

int LocaleCompareCharAt(Cardinal locale, const char* textPos, const char* patternPos) {
  return LocaleCompareOneChar(locale, *textPos, *patternPos);
}

void NextLocaleChar(Cardinal /*locale*/, const char*& pos) {
  if (*pos != 0) ++pos;
}

void LocaleUpperCase(Cardinal locale, char* text) {
  String s(text);
  CollateMapCase(locale, true, s);
  // Writes no terminator: the mapped text has the same length, so the one already in the buffer
  // still fits.
  std::memcpy(text, s.data(), s.size());
}

void LocaleLowerCase(Cardinal locale, char* text) {
  String s(text);
  CollateMapCase(locale, false, s);
  std::memcpy(text, s.data(), s.size());
}

void LocaleUpperCase(Cardinal locale, String& text) { CollateMapCase(locale, true, text); }
void LocaleLowerCase(Cardinal locale, String& text) { CollateMapCase(locale, false, text); }

// Unlike LocaleCompareText, this uses word sort and lets accents count, so the two can order the
// same texts differently; do not mix them on one sorted list.
int CompareTextShort(const String& s1, const String& s2) {
  return CollateCompare(UserDefaultLocale, CollateIgnoreCase, s1, s2);
}

int CompareBytes(const void* left, const void* right, Word count, bool descending) {
  // Returned before the inversion below, so a null left operand gives 1 for descending too. With a
  // count of 0 the result is 0.
  if (left == nullptr) return 1;
  int r = 0;
  if (count > 0) {
    const int m = std::memcmp(left, right, count);
    r = m < 0 ? -1 : (m > 0 ? 1 : 0);
  }
  return descending ? -r : r;
}
