// The expression engine against PCRE2 on random expressions of the mask dialect.
#ifdef ZDB_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <random>

#include "platform/rtl/FormatSettings.h"
#include "uiRegExpr.h"

namespace {

// The mask dialect in PCRE2 terms: blanks outside quotes dropped, quoted text
// escaped, the separators as the current locale has them.
String Translate(const String& Mask) {
  auto Escaped = [](char C) {
    const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
    // A backslash makes punctuation literal in PCRE2 but can give letters and digits a special
    // meaning, so those stay bare.
    return Plain ? String(1, C) : String("\\") + C;
  };
  String Result;
  for (size_t i = 0; i < Mask.size(); ++i) {
    const char C = Mask[i];
    if (C == ' ') continue;
    if (C == '\'') {
      for (++i; i < Mask.size() && Mask[i] != '\''; ++i) Result += Escaped(Mask[i]);
    } else if (C == '/') {
      Result += Escaped(FormatSettings().DateSeparator);
    } else if (C == ':') {
      Result += Escaped(FormatSettings().TimeSeparator);
    } else if (C == '[') {
      // Copies a class unchanged, blanks included. A ']' directly after the '[' is a member and
      // does not end the class.
      for (; i < Mask.size() && (Mask[i] != ']' || Mask[i - 1] == '['); ++i) Result += Mask[i];
      Result += ']';
    } else if (C == '.') {
      Result += "[\\s\\S]";  // PCRE2 misses partial matches of a repeated dot-all dot
    } else if (C == '\\' && i + 1 < Mask.size() && Mask[i + 1] == 'p') {
      Result += Escaped(FormatSettings().DecimalSeparator);
      ++i;
    } else {
      Result += C;
    }
  }
  return Result;
}

// Groups always start with a plain atom and no count starts at 0, so no
// unquantified group can match the empty text (where the engine deliberately
// differs: such a group never makes the items before it final).
class TGenerator {
 public:
  // The fixed seed makes a failing expression come up again in the next run.
  explicit TGenerator(unsigned Seed) : FRandom(Seed) {}

  String Expression(int Depth) {
    String Result = Sequence(Depth, false);
    while (Pick(4) == 0) Result += "|" + Sequence(Depth, false);
    return Result;
  }

 private:
  int Pick(int N) { return std::uniform_int_distribution<int>(0, N - 1)(FRandom); }

  String Sequence(int Depth, bool InGroup) {
    // Atom(0) yields neither a group nor a quantifier, so a group needs at least one character.
    String Result = InGroup ? Atom(0) : String();
    const int Count = 1 + Pick(3);
    for (int i = 0; i < Count; ++i) Result += Quantified(Depth);
    return Result;
  }

  String Atom(int Depth) {
    static const char* const Atoms[] = {"a", "b", "1", "\\d", "[ab]", "[^a]", ".", "'a b'", "/", ":", "\\p", "[a-b1]"};
    if (Depth > 0 && Pick(3) == 0) {
      // Each nesting lowers Depth, and at 0 only table entries are drawn, so the recursion ends.
      String Group = "(" + Sequence(Depth - 1, true);
      while (Pick(3) == 0) Group += "|" + Sequence(Depth - 1, true);
      return Group + ")";
    }
    // The number must match the length of the table, as must the 9 in Quantified.
    return Atoms[Pick(12)];
  }

  String Quantified(int Depth) {
    // Three empty entries out of nine leave a third of the atoms without a quantifier.
    static const char* const Quantifiers[] = {"", "", "", "?", "*", "+", "{2}", "{1,3}", "{2,}"};
    return Atom(Depth) + Quantifiers[Pick(9)];
  }

  std::mt19937 FRandom;
};

}  // namespace

TEST(RegExprOracleTest, FeedingAgreesWithPcre2) {
  const TFormatSettings Saved = FormatSettings();
  // Three different separators, all present in the sample alphabet, so that mixing them up shows.
  FormatSettings().DateSeparator = '-';
  FormatSettings().TimeSeparator = '.';
  FormatSettings().DecimalSeparator = ',';
  TGenerator Generator(20261212);
  std::mt19937 Random(7);
  const String Alphabet = "ab12 -.,x";
  int Checked = 0;
  for (int Case = 0; Case < 600; ++Case) {
    const String Mask = Generator.Expression(2);
    TuiRegExpr Expr;
    TStringStream Stream(Mask);
    try {
      Expr.CompileFromStream(&Stream);
    } catch (const EuiRegExprError&) {
      continue;  // refused repetitions of optional items
    }
    // The group makes \z hold for every alternative: a|b becomes (?:a|b)\z, where a|b\z would
    // leave the first one open at the end.
    const String Pattern = "(?:" + Translate(Mask) + ")\\z";
    int Error;
    PCRE2_SIZE Offset;
    pcre2_code* Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.c_str()), Pattern.size(),
                                     PCRE2_ANCHORED | PCRE2_NO_START_OPTIMIZE, &Error, &Offset, nullptr);
    ASSERT_NE(Code, nullptr) << Pattern;
    pcre2_match_data* Data = pcre2_match_data_create_from_pattern(Code, nullptr);
    auto Pcre = [&](const String& Subject, uint32_t Options) {
      return pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(Subject.c_str()), Subject.size(), 0, Options, Data,
                         nullptr);
    };
    for (int Sample = 0; Sample < 20; ++Sample) {
      String Text;
      const int Length = std::uniform_int_distribution<int>(0, 7)(Random);
      for (int i = 0; i < Length; ++i)
        Text += Alphabet[static_cast<size_t>(std::uniform_int_distribution<int>(0, 8)(Random))];
      // The engine keeps its position between characters, so each sample has to start over.
      Expr.Restart();
      String Prefix;
      bool Viable = true;
      for (char C : Text) {
        char Fed = C;
        Prefix += C;
        const bool Accepted = Expr.FeedChar(Fed);
        // A hard partial match tells whether the prefix can still grow into a match. For \d{2} the
        // prefix "1" is partial and accepted, while "1a" fails and must be refused.
        const int Rc = Pcre(Prefix, PCRE2_PARTIAL_HARD);
        ASSERT_EQ(Accepted, Rc >= 0 || Rc == PCRE2_ERROR_PARTIAL) << Mask << " / " << Prefix;
        if (!Accepted) {
          Viable = false;
          // After a refusal the remaining characters have no meaning, and completeness is not
          // compared.
          break;
        }
      }
      if (Viable) {
        // Without the partial option only a match of the whole text counts. An empty sample comes
        // straight here.
        const bool Whole = Pcre(Text, 0) >= 0;
        ASSERT_EQ(Expr.IsComplete(), Whole) << Mask << " / " << Text;
      }
      ++Checked;
    }
    pcre2_match_data_free(Data);
    pcre2_code_free(Code);
  }
  // Refused expressions are skipped, so this makes sure that enough of the 12000 possible samples
  // were compared.
  EXPECT_GT(Checked, 2000);
  FormatSettings() = Saved;
}
#endif
