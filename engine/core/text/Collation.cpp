/*
 * Orders Windows-1252 text by three-level weights held in one table of 256 entries. The table is
 * built once, on first use, and is only read afterwards. A comparison walks both texts again for
 * each level through a cursor that expands ligatures and, in word sort, skips hyphens and
 * apostrophes; the first level that differs decides. Locale 0 bypasses the table and compares
 * bytes.
 */
#include "engine/core/text/Collation.h"

#include <array>
#include <initializer_list>

#include "platform/rtl/Strings.h"

namespace detail {
namespace {

struct Element {
  Word Primary = 0;
  Byte Secondary = 0;
  Byte Tertiary = 0;
};

// Count 0 marks a character that has no weights yet, which the Table constructor relies on; E[1]
// has meaning only when Count is 2.
struct CharEntry {
  Byte Count = 0;
  bool WordSortIgnored = false;
  Element E[2];
};

// The numeric order is the sort order of the marks, and None must stay 0 so that the plain letter
// comes before its marked forms. Reordering the values changes the order of existing indexes.
enum Mark : Byte {
  None = 0,
  Acute,
  Grave,
  Circumflex,
  Diaeresis,
  Tilde,
  Ring,
  Cedilla,
  Stroke,
  Caron,
  Ordinal,
  Superscript,
  Ligature,
  SharpS,
  Eth,
  Hook,
};

// A character counts as upper case when lower-casing changes it; digits, symbols and lower-case
// letters give 0.
Byte CaseOf(unsigned char c) {
  return static_cast<unsigned char>(LowCaseChar(static_cast<char>(c))) != c ? 1 : 0;
}

// Weights are handed out in the order the steps below list the characters.
struct Table {
  std::array<CharEntry, 256> Chars{};

  Table() {
    // Character 0 keeps weight 0 and sorts before everything.
    Chars[0].Count = 1;
    AddControlsAndSymbols();
    AddDigits();
    // The ligatures reuse the primaries of a, e, o and s, so the letters must have theirs before
    // AddLigatures runs. The sweep for leftovers comes after both, since it takes Count 0 to mean
    // unassigned.
    const BaseLetters bases = AddLetters();
    AddLigatures(bases);
    // Anything left out above still gets a weight of its own.
    for (int c = 1; c < 256; ++c)
      if (Chars[c].Count == 0) Single(c);
    for (int c : {int('-'), int('\''), 0xAD}) Chars[c].WordSortIgnored = true;
  }

 private:
  // The primary weights the ligatures expand to.
  struct BaseLetters {
    Word A = 0, E = 0, O = 0, S = 0;
  };

  // Starts at 1 because character 0 holds primary 0. Each Single or Letter call uses up one value,
  // so inserting a character shifts the weights of everything listed after it.
  Word FNext = 1;

  void Single(int c) {
    CharEntry& e = Chars[c];
    e.Count = 1;
    e.E[0] = {FNext++, None, CaseOf(static_cast<unsigned char>(c))};
  }

  void Group(std::initializer_list<int> codes) {
    for (int c : codes) Single(c);
  }

  // A letter and its marked forms: lower case listed, upper case derived.
  Word Letter(int base, std::initializer_list<std::pair<int, Mark>> variants) {
    // One primary serves the whole family, which is what makes the forms equal on the first level:
    // á becomes {p, Acute, 0} and Á {p, Acute, 1}, beside a as {p, None, 0}.
    const Word p = FNext++;
    auto put = [&](int c, Mark m) {
      Chars[c].Count = 1;
      Chars[c].E[0] = {p, m, 0};
      const auto up = static_cast<unsigned char>(UpCaseChar(static_cast<char>(c)));
      // Characters without an upper-case form, such as the superscript digits, map to themselves;
      // without this test their tertiary weight would be overwritten with 1.
      if (up != c) {
        Chars[up].Count = 1;
        Chars[up].E[0] = {p, m, 1};
      }
    };
    put(base, None);
    for (auto [c, m] : variants) put(c, m);
    return p;
  }

  // Both elements carry the mark, so æ ties with "ae" on primaries and sorts after it on the
  // secondary level. No new primary is used up.
  void Expand(int c, Word p1, Word p2, Mark m, Byte tertiary) {
    CharEntry& x = Chars[c];
    x.Count = 2;
    x.E[0] = {p1, m, tertiary};
    x.E[1] = {p2, m, tertiary};
  }

  void AddControlsAndSymbols() {
    for (int c = 1; c <= 8; ++c) Single(c);
    // Codes 9 to 13 are left out here because they sort with the white space below.
    for (int c = 14; c <= 31; ++c) Single(c);
    Group({127, 0x81, 0x8D, 0x8F, 0x90, 0x9D});
    Group({9, 10, 11, 12, 13, ' ', 0xA0});
    Group({'_', '-', 0x96, 0x97, 0xAD, ',', ';', ':', '!', 0xA1, '?', 0xBF, '.', 0x85, 0xB7,
           '\'', 0x91, 0x92, 0x82, '"', 0x93, 0x94, 0x84, 0xAB, 0xBB, 0x8B, 0x9B,
           '(', ')', '[', ']', '{', '}', 0xA7, 0xB6, '@', '*', '/', '\\', '&', '#', '%', 0x89,
           0x86, 0x87, 0x95, '`', 0xB4, 0x98, '^', 0x88, 0xA8, 0xAF, 0xB8, 0xB0, 0xA9, 0xAE, 0x99,
           '+', 0xB1, 0xF7, 0xD7, '<', '=', '>', 0xAC, '|', 0xA6, '~',
           0xA4, 0xA2, '$', 0xA3, 0xA5, 0x80});
  }

  void AddDigits() {
    Single('0');
    // The superscript shares the digit's primary, so ² equals 2 when CollateIgnoreNonSpace is set.
    Letter('1', {{0xB9, Superscript}});
    Letter('2', {{0xB2, Superscript}});
    Letter('3', {{0xB3, Superscript}});
    for (int c = '4'; c <= '9'; ++c) Single(c);
    Group({0xBC, 0xBD, 0xBE});
  }

  BaseLetters AddLetters() {
    BaseLetters bases;
    for (int c = 'a'; c <= 'z'; ++c) {
      switch (c) {
        case 'a':
          bases.A = Letter(c, {{0xE1, Acute}, {0xE0, Grave}, {0xE2, Circumflex}, {0xE4, Diaeresis},
                               {0xE3, Tilde}, {0xE5, Ring}, {0xAA, Ordinal}});
          break;
        case 'c': Letter(c, {{0xE7, Cedilla}}); break;
        case 'd': Letter(c, {{0xF0, Eth}}); break;
        case 'e': bases.E = Letter(c, {{0xE9, Acute}, {0xE8, Grave}, {0xEA, Circumflex}, {0xEB, Diaeresis}}); break;
        case 'f': Letter(c, {{0x83, Hook}}); break;
        case 'i': Letter(c, {{0xED, Acute}, {0xEC, Grave}, {0xEE, Circumflex}, {0xEF, Diaeresis}}); break;
        case 'n': Letter(c, {{0xF1, Tilde}}); break;
        case 'o':
          bases.O = Letter(c, {{0xF3, Acute}, {0xF2, Grave}, {0xF4, Circumflex}, {0xF6, Diaeresis},
                               {0xF5, Tilde}, {0xF8, Stroke}, {0xBA, Ordinal}});
          break;
        case 's': bases.S = Letter(c, {{0x9A, Caron}}); break;
        case 'u': Letter(c, {{0xFA, Acute}, {0xF9, Grave}, {0xFB, Circumflex}, {0xFC, Diaeresis}}); break;
        case 'y': Letter(c, {{0xFD, Acute}, {0xFF, Diaeresis}}); break;
        case 'z': Letter(c, {{0x9E, Caron}}); break;
        default: Letter(c, {}); break;
      }
    }
    Letter(0xFE, {});  // thorn, with its upper case
    Single(0xB5);
    return bases;
  }

  void AddLigatures(const BaseLetters& bases) {
    Expand(0xE6, bases.A, bases.E, Ligature, 0);
    Expand(0xC6, bases.A, bases.E, Ligature, 1);
    Expand(0x9C, bases.O, bases.E, Ligature, 0);
    Expand(0x8C, bases.O, bases.E, Ligature, 1);
    Expand(0xDF, bases.S, bases.S, SharpS, 0);
  }
};

const Table& Weights() {
  // The language guarantees that a local static is initialised once even when several threads
  // arrive together, so the comparisons need no lock.
  static const Table table;
  return table;
}

// Walks the collation elements of one text for the first three levels.
class ElementCursor {
 public:
  ElementCursor(std::string_view text, bool wordSort) : FText(text), FWordSort(wordSort) {}

  // False at the end of the text.
  bool Next(Element& out) {
    const Table& t = Weights();
    while (true) {
      // Must come before the end test, because a text ending in a ligature still owes its second
      // element after FPos has reached the size. FPos has already moved past that character, hence
      // the - 1.
      if (FSecond) {
        out = t.Chars[static_cast<unsigned char>(FText[FPos - 1])].E[1];
        FSecond = false;
        return true;
      }
      if (FPos >= FText.size()) return false;
      const CharEntry& ce = t.Chars[static_cast<unsigned char>(FText[FPos++])];
      if (FWordSort && ce.WordSortIgnored) continue;
      out = ce.E[0];
      FSecond = ce.Count == 2;
      return true;
    }
  }

 private:
  std::string_view FText;
  bool FWordSort;
  size_t FPos = 0;
  bool FSecond = false;
};

// Only the primary level can end on unequal lengths: once it ties, both texts have the same number
// of elements, and the later levels skip the same characters.
template <class Weight>
int CompareLevel(std::string_view s1, std::string_view s2, bool wordSort, Weight weight) {
  ElementCursor c1(s1, wordSort), c2(s2, wordSort);
  Element e1, e2;
  while (true) {
    const bool has1 = c1.Next(e1);
    const bool has2 = c2.Next(e2);
    if (!has1 || !has2) return has1 == has2 ? 0 : (has1 ? 1 : -1);
    const int w1 = weight(e1), w2 = weight(e2);
    if (w1 != w2) return w1 < w2 ? -1 : 1;
  }
}

// Word sort's last level: the skipped characters, in order of appearance,
// by their weight and then by their position.
int CompareSkipped(std::string_view s1, std::string_view s2) {
  const Table& t = Weights();
  size_t i = 0, j = 0;
  while (true) {
    while (i < s1.size() && !t.Chars[static_cast<unsigned char>(s1[i])].WordSortIgnored) ++i;
    while (j < s2.size() && !t.Chars[static_cast<unsigned char>(s2[j])].WordSortIgnored) ++j;
    const bool has1 = i < s1.size(), has2 = j < s2.size();
    // "co-op" against "coop" ends here with 1, as only the first text still has a skipped
    // character; "coop" therefore sorts first.
    if (!has1 || !has2) return has1 == has2 ? 0 : (has1 ? 1 : -1);
    const Word w1 = t.Chars[static_cast<unsigned char>(s1[i])].E[0].Primary;
    const Word w2 = t.Chars[static_cast<unsigned char>(s2[j])].E[0].Primary;
    if (w1 != w2) return w1 < w2 ? -1 : 1;
    // The same character earlier in the text sorts first: "co-op" (index 2) comes before "coo-p"
    // (index 3).
    if (i != j) return i < j ? -1 : 1;
    ++i;
    ++j;
  }
}

int CompareBytesOrdered(std::string_view s1, std::string_view s2, bool ignoreCase) {
  const size_t n = s1.size() < s2.size() ? s1.size() : s2.size();
  for (size_t k = 0; k < n; ++k) {
    // Plain char may be signed, which would put codes from 0x80 up before the ASCII ones.
    auto c1 = static_cast<unsigned char>(s1[k]);
    auto c2 = static_cast<unsigned char>(s2[k]);
    if (ignoreCase) {
      c1 = static_cast<unsigned char>(UpCaseChar(static_cast<char>(c1)));
      c2 = static_cast<unsigned char>(UpCaseChar(static_cast<char>(c2)));
    }
    if (c1 != c2) return c1 < c2 ? -1 : 1;
  }
  if (s1.size() == s2.size()) return 0;
  return s1.size() < s2.size() ? -1 : 1;
}

}  // namespace

CollationWeights CharWeights(unsigned char c) {
  const CharEntry& e = Weights().Chars[c];
  return {e.E[0].Primary, e.E[0].Secondary, e.E[0].Tertiary, e.Count};
}

}  // namespace detail

// A lower level is consulted only when the whole text ties on the one above, so an accent
// outweighs case: "á" sorts after "A" although it is lower case. For locale 0 only
// CollateIgnoreCase has an effect.
int CollateCompare(Cardinal locale, Cardinal flags, std::string_view s1, std::string_view s2) {
  const bool ignoreCase = (flags & CollateIgnoreCase) != 0;
  if (locale == 0) return detail::CompareBytesOrdered(s1, s2, ignoreCase);
  const bool wordSort = (flags & CollateStringSort) == 0;
  int r = detail::CompareLevel(s1, s2, wordSort, [](const detail::Element& e) { return int(e.Primary); });
  if (r != 0) return r;
  if ((flags & CollateIgnoreNonSpace) == 0) {
    r = detail::CompareLevel(s1, s2, wordSort, [](const detail::Element& e) { return int(e.Secondary); });
    if (r != 0) return r;
  }
  if (!ignoreCase) {
    r = detail::CompareLevel(s1, s2, wordSort, [](const detail::Element& e) { return int(e.Tertiary); });
    if (r != 0) return r;
  }
  return wordSort ? detail::CompareSkipped(s1, s2) : 0;
}

// Maps one byte to one byte, so the length never changes; the char* case functions in
// LocaleCompare.cpp depend on that when they copy back.
void CollateMapCase(Cardinal /*locale*/, bool upper, String& text) {
  for (char& c : text) c = upper ? UpCaseChar(c) : LowCaseChar(c);
}
