#include "engine/core/text/MatchPattern.h"

#include <vector>

#include "platform/rtl/Strings.h"

bool MatchPattern(const String& text, const String& pattern, Byte mode, const String& escape,
                  bool caseSensitive) {
  const char run = mode == 0 ? '*' : '%';
  const bool like = mode != 0;
  const size_t n = text.size();
  const size_t m = pattern.size();
  auto same = [caseSensitive](char a, char b) { return caseSensitive ? a == b : UpCaseChar(a) == UpCaseChar(b); };

  // match[i][j]: does text from i match pattern from j. The recursive definition only
  // looks at larger i or j, so filling from the ends gives the same answers without
  // revisiting the branches a chain of "*" would make.
  std::vector<char> match((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> char& { return match[i * (m + 1) + j]; };
  for (size_t i = n + 1; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      bool result;
      if (j + 1 == m && pattern[j] == run) {
        result = true;  // the rest of the pattern is exactly one run wildcard
      } else if (i == n) {
        result = j == m;
      } else if (m - j >= 2 && escape.size() == 1 && pattern[j] == escape[0]) {
        result = same(pattern[j + 1], text[i]) && at(i + 1, j + 2);
      } else if (j < m && pattern[j] == run) {
        result = at(i, j + 1) || at(i + 1, j);
      } else if (like && j < m && pattern[j] == '_') {
        result = at(i + 1, j + 1);
      } else {
        result = j < m && same(pattern[j], text[i]) && at(i + 1, j + 1);
      }
      at(i, j) = result;
    }
  }
  return at(0, 0);
}
