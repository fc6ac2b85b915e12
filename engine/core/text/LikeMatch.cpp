#include "engine/core/text/LikeMatch.h"

#include "engine/core/text/LocaleCompare.h"

namespace detail {
namespace {

// True when the rest of the pattern is one or more "%" none of which is an
// escape: it matches whatever is left of the text.
bool OnlyRunWildcards(const char* p, char escape) {
  if (*p == 0 || escape == '%') return false;
  for (; *p != 0; ++p)
    if (*p != '%') return false;
  return true;
}

}  // namespace
}  // namespace detail

bool LikeMatchLocale(Cardinal locale, const char* text, const char* pattern, char escape) {
  const char* t = text;
  const char* p = pattern;
  const char* savedP = nullptr;
  const char* savedT = nullptr;
  bool afterRun = false;

  // Back to the most recent "%", letting it swallow one more character.
  auto backtrack = [&] {
    p = savedP;
    t = savedT;
    afterRun = false;
    NextLocaleChar(locale, t);
  };

  while (true) {
    if (detail::OnlyRunWildcards(p, escape)) return true;
    if (*t == 0 && *p != 0) {
      if (!afterRun) return false;
      backtrack();
      continue;
    }
    if (*t == 0 && *p == 0) return true;
    bool escaped = false;
    if (escape != 0 && *p == escape) {
      ++p;
      escaped = true;
    }
    if (!escaped && *p == '%') {
      savedP = p;
      savedT = t;
      ++p;
      afterRun = true;
      continue;
    }
    if (!escaped && *p == '_') {
      NextLocaleChar(locale, t);
      NextLocaleChar(locale, p);
      continue;
    }
    if (*p != 0 && LocaleCompareCharAt(locale, t, p) == 0) {
      NextLocaleChar(locale, t);
      NextLocaleChar(locale, p);
      continue;
    }
    if (!afterRun) return false;
    backtrack();
  }
}

bool LikeMatchLocale(Cardinal locale, const String& text, const String& pattern, char escape) {
  return LikeMatchLocale(locale, text.c_str(), pattern.c_str(), escape);
}
