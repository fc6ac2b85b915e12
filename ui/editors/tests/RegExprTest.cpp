#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"
#include "uiFormats.h"
#include "uiRegExpr.h"

namespace {

// Compiles Source; answers the full messages of the collected errors, one per line ("" when it compiles).
String CompileErrors(TuiRegExpr& Expr, const String& Source) {
  TStringStream Stream(Source);
  try {
    Expr.CompileFromStream(&Stream);
  } catch (const EuiRegExprError& E) {
    EXPECT_EQ(E.GetErrors(), Expr.GetErrors());
    String Result;
    for (Integer i = 0; i < E.GetErrors()->GetCount(); ++i)
      Result += (i ? "\n" : "") + E.GetErrors()->GetItem(i)->GetFullMessage();
    EXPECT_FALSE(Expr.IsCompiled());
    return Result;
  }
  EXPECT_TRUE(Expr.IsCompiled());
  return "";
}

void Compile(TuiRegExpr& Expr, const String& Source) { ASSERT_EQ(CompileErrors(Expr, Source), "") << Source; }

// Feeds Text; answers how many characters were taken before the first refusal.
size_t Feed(TuiRegExpr& Expr, const String& Text) {
  for (size_t i = 0; i < Text.size(); ++i) {
    char C = Text[i];
    if (!Expr.FeedChar(C)) return i;
  }
  return Text.size();
}

// Whether Text as a whole matches Source.
bool Matches(const String& Source, const String& Text) {
  TuiRegExpr Expr;
  Compile(Expr, Source);
  return Feed(Expr, Text) == Text.size() && Expr.IsComplete();
}

// Keeps the process's format settings apart from each test.
class RegExprTest : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = FormatSettings(); }
  void TearDown() override { FormatSettings() = FSaved; }

 private:
  TFormatSettings FSaved;
};

}  // namespace

TEST_F(RegExprTest, CompileErrorsCarryMessageAndPosition) {
  const struct {
    const char* Source;
    const char* Errors;
  } Cases[] = {
      {"a|", "The alternative should not be empty"},
      {"|a", "Line1, Char1: The alternative should not be empty"},
      {"(a|)", "Line1, Char4: The block should not be empty"},
      {"()", "Line1, Char2: The block should not be empty"},
      {"a**", "Line1, Char3: The '*' quantifier cannot be applied here"},
      {"a?+", "Line1, Char3: The '+' quantifier cannot be applied here"},
      {"(a?)*", "Line1, Char5: The '*' quantifier cannot be applied here"},
      {"a?{2}", "Line1, Char3: The parameter quantifier cannot be applied here"},
      {"(a?){2,}", "Line1, Char5: The parameter quantifier cannot be applied here"},
      {"a{3,2}", "Line1, Char5: Incorrect parameter quantifier"},
      {"a{,2}", "Line1, Char3: Incorrect parameter quantifier\nLine1, Char4: Illegal integer value\n"
                "Line1, Char5: Illegal '}'"},
      {"{2}", "Line1, Char1: Incorrect parameter quantifier\nLine1, Char2: Illegal integer value\n"
              "Line1, Char3: Illegal '}'"},
      {"a{2 x}", "Line1, Char5: Illegal 'x'"},
      {"a{'}", "Line1, Char3: Illegal ' ' '"},
      {"a{2", "Line1, Char4: Missing '}'"},
      {"[z-a]", "Line1, Char4: The starting character of the subrange must be less than the finishing one"},
      {"[a-a]", "Line1, Char4: The starting character of the subrange must be less than the finishing one"},
      {"[a-c-e]", "Line1, Char5: Illegal '-'"},
      {"[]a]", "Line1, Char2: Can't create empty enumeration"},
      {"[^]", "Line1, Char3: Can't create empty enumeration"},
      {"[ab", "Line1, Char4: Missing ']'"},
      {"[a-", "Line1, Char4: Missing ']'"},
      {"\\x4G", "Line1, Char4: Hexadecimal number expected but 'G' found"},
      {"\\x4", "Line1, Char4: Hexadecimal number expected"},
      {"\\ a", "Line1, Char2: The space character is not allowed after '\\'"},
      {"'abc", "Line1, Char5: Missing ' ' '"},
      {"(a", "Missing ')'"},
      {"a)", "Unnecessary ')'"},
      {"(a))(", "Line1, Char4: Illegal ')'\nThe alternative should not be empty"},
      {"*a", "Line1, Char1: Illegal quantifier '*'"},
      {"(a)\\2", "Line1, Char4: Too big reference number"},
      {" \r\n\t ", "The source stream is empty"},
      {"a\r\nb\r\nc**", "Line3, Char3: The '*' quantifier cannot be applied here"},
      {"a\\", ""},
      {"a+*", ""},
      {"[a-]", ""},
      {"a{0}b{2,}c{1,3}", ""},
  };
  for (const auto& Case : Cases) {
    TuiRegExpr Expr;
    EXPECT_EQ(CompileErrors(Expr, Case.Source), Case.Errors) << Case.Source;
  }
}

TEST_F(RegExprTest, NullStreamAndRecompilation) {
  TuiRegExpr Expr;
  EXPECT_EQ(CompileErrors(Expr, "a|"), "The alternative should not be empty");
  try {
    Expr.CompileFromStream(nullptr);
    FAIL();
  } catch (const EuiRegExprError& E) {
    ASSERT_EQ(E.GetErrors()->GetCount(), 1);
    EXPECT_EQ(E.GetErrors()->GetItem(0)->GetFullMessage(), "The source stream is not assigned");
  }
  // A later compilation starts from a clean state and copies the stream from its start.
  TStringStream Stream("\\d+");
  Stream.SetPosition(2);
  Expr.CompileFromStream(&Stream);
  EXPECT_EQ(Expr.GetErrors()->GetCount(), 0);
  EXPECT_EQ(Feed(Expr, "12"), 2u);
  TStream* Source = Expr.GetSourceStream();
  ASSERT_NE(Source, nullptr);
  EXPECT_EQ(static_cast<TStringStream*>(Source)->DataString(), "\\d+");
}

TEST_F(RegExprTest, MatchingBeforeCompilationRaises) {
  TuiRegExpr Expr;
  char C = '1';
  EXPECT_EQ(Expr.GetSourceStream(), nullptr);
  try {
    Expr.FeedChar(C);
    FAIL();
  } catch (const EuiRegExprError&) {
    FAIL() << "not the plain editor error";
  } catch (const EuiEditError& E) {
    EXPECT_STREQ(E.what(), "Regular expression is not compiled");
  }
  EXPECT_THROW(Expr.IsComplete(), EuiEditError);
  EXPECT_THROW(Expr.Restart(), EuiEditError);
  EXPECT_THROW(Expr.StepBack(), EuiEditError);
  EXPECT_THROW(Expr.IsAtStart(), EuiEditError);
  CompileErrors(Expr, "(");
  EXPECT_THROW(Expr.IsComplete(), EuiEditError);
}

TEST_F(RegExprTest, MatchingRules) {
  FormatSettings().DateSeparator = '.';
  FormatSettings().TimeSeparator = ':';
  FormatSettings().DecimalSeparator = ',';
  const struct {
    const char* Source;
    const char* Text;
    bool Match;
  } Cases[] = {
      {"\\(\\d\\d\\d\\) \\d\\d\\d-\\d\\d\\d\\d", "(123)456-7890", true},
      {"\\(\\d\\d\\d\\) \\d\\d\\d-\\d\\d\\d\\d", "(123) 456-7890", false},
      {"\\(\\d\\d\\d\\)' '\\d\\d\\d-\\d\\d\\d\\d", "(123) 456-7890", true},
      {"\\(\\d\\d\\d\\)' '\\d\\d\\d-\\d\\d\\d\\d", "(123)456-7890", false},
      {"a(b?)", "a", false},  // the group is not optional by its own quantifier
      {"a(b?)", "ab", true},
      {"ab?", "a", true},
      {"\\d/\\d", "1.2", true},  // the locale date separator
      {"\\d/\\d", "1/2", false},
      {"\\d:\\d", "1:2", true},
      {"\\d\\p\\d", "1,5", true},
      {"[a-]+", "a-a", true},
      {"[^a-c]", "d", true},
      {"[^a-c]", "b", false},
      {"[.]", "x", false},  // a dot in brackets is itself
      {"[.]", ".", true},
      {".", "x", true},
      {"'it''s'", "it's", true},
      {"\\x41\\t", "A\t", true},
      {"\\w\\W\\s\\S\\D", "_ \tx-", true},
      {"(ab|c)+", "abcab", true},
      {"(ab|c)+", "", false},
      {"(ab|c)*", "", true},
      {"a{2}", "aa", true},
      {"a{2}", "aaa", false},
      {"a{2,}", "aaaaa", true},
      {"a{2,}", "a", false},
      {"a{1,3}", "aaa", true},
      {"a{1,3}", "aaaa", false},
      {"a{0,2}b", "b", true},
      {"(ab){2}", "abab", true},
      {"(a|b)\\1", "ab", true},  // a reference is a fresh copy of the group
      {"(ab)?\\1", "ab", true},
      {"a+*", "aaa", true},
      {"a b\r\nc", "abc", true},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Matches(Case.Source, Case.Text), Case.Match) << Case.Source << " / " << Case.Text;
}

TEST_F(RegExprTest, FeedingStepsBackAndRestarts) {
  TuiRegExpr Expr;
  Compile(Expr, "abc");
  EXPECT_TRUE(Expr.IsAtStart());
  char C = 'A';
  EXPECT_FALSE(Expr.FeedChar(C));
  Expr.CaseInsensitive = true;
  for (char Typed : String("ABC")) {
    C = Typed;
    EXPECT_TRUE(Expr.FeedChar(C));
    EXPECT_EQ(C, Typed - 'A' + 'a');  // rewritten to the pattern's case
  }
  EXPECT_TRUE(Expr.IsComplete());
  C = 'x';
  EXPECT_FALSE(Expr.FeedChar(C));
  EXPECT_TRUE(Expr.IsComplete());  // a refusal changes nothing
  EXPECT_TRUE(Expr.StepBack());
  EXPECT_FALSE(Expr.IsComplete());
  EXPECT_TRUE(Expr.StepBack());
  EXPECT_TRUE(Expr.StepBack());
  EXPECT_TRUE(Expr.IsAtStart());
  EXPECT_FALSE(Expr.StepBack());

  String Output;
  Expr.FeedText("AxBC", Output);
  EXPECT_EQ(Output, "ABC");  // accepted characters as typed; refused ones skipped
  EXPECT_TRUE(Expr.IsComplete());
  Expr.Restart();
  EXPECT_TRUE(Expr.IsAtStart());
  EXPECT_FALSE(Expr.StepBack());
}

TEST_F(RegExprTest, AutoCompleteTakesAndUndoesForcedLiterals) {
  FormatSettings().DateSeparator = '-';
  TuiRegExpr Expr;
  String Added;
  int Removed = 0;
  Expr.OnAutoSymbolAdd = [&](char C) { Added += C; };
  Expr.OnAutoSymbolRemove = [&] { ++Removed; };
  Expr.SetAutoComplete(true);
  Compile(Expr, "\\d\\d/\\d\\d");
  EXPECT_EQ(Feed(Expr, "1"), 1u);
  EXPECT_EQ(Added, "");
  EXPECT_EQ(Feed(Expr, "2"), 1u);
  EXPECT_EQ(Added, "-");
  char C = '-';
  EXPECT_FALSE(Expr.FeedChar(C));  // the separator was already taken
  EXPECT_TRUE(Expr.StepBack());
  EXPECT_EQ(Removed, 1);  // the separator and the second digit
  EXPECT_EQ(Feed(Expr, "3"), 1u);
  EXPECT_EQ(Added, "--");
  EXPECT_EQ(Feed(Expr, "45"), 2u);
  EXPECT_TRUE(Expr.IsComplete());

  Added.clear();
  Removed = 0;
  Compile(Expr, "'ID-'\\d+");
  EXPECT_EQ(Added, "ID-");  // taken right after compilation
  EXPECT_FALSE(Expr.IsAtStart());
  EXPECT_FALSE(Expr.StepBack());
  EXPECT_EQ(Removed, 3);
  EXPECT_TRUE(Expr.IsAtStart());

  // Switching it on takes what is forced at once.
  TuiRegExpr Late;
  Late.OnAutoSymbolAdd = [&](char C) { Added += C; };
  Added.clear();
  Compile(Late, "'x'\\d");
  EXPECT_EQ(Added, "");
  Late.SetAutoComplete(true);
  EXPECT_EQ(Added, "x");
}

TEST_F(RegExprTest, NestedRepetitionStaysSmall) {
  TuiRegExpr Expr;
  Compile(Expr, "(\\d+)+");
  EXPECT_EQ(Feed(Expr, String(40, '7')), 40u);
  EXPECT_TRUE(Expr.IsComplete());
  Compile(Expr, "((\\d+)+)+x");
  EXPECT_EQ(Feed(Expr, String(40, '7') + "x"), 41u);
  EXPECT_TRUE(Expr.IsComplete());
}

TEST_F(RegExprTest, ReferenceToARepeatedGroupCopiesItAsWritten) {
  EXPECT_TRUE(Matches("(ab){2}\\1", "ababab"));
  EXPECT_FALSE(Matches("(ab){2}\\1", "abababab"));
  EXPECT_TRUE(Matches("(a(b){2}\\2)", "abbb"));
}

TEST_F(RegExprTest, OversizedCountsAreCollectedErrors) {
  const struct {
    const char* Source;
    const char* Errors;
  } Cases[] = {
      {"\\d{99999999999}", "Line1, Char4: Illegal integer value"},
      {"a{5000}", "Line1, Char3: Illegal integer value"},
      {"a{2,1001}", "Line1, Char5: Illegal integer value"},
      {"a{1000,}", "Line1, Char3: Illegal integer value"},
      {"a{1000}", ""},
  };
  for (const auto& Case : Cases) {
    TuiRegExpr Expr;
    EXPECT_EQ(CompileErrors(Expr, Case.Source), Case.Errors) << Case.Source;
  }
}

TEST_F(RegExprTest, EveryFormatControllerMaskCompiles) {
  const struct {
    const char* ShortDate;
    const char* LongTime;
    char DateSep;
    char TimeSep;
  } Locales[] = {
      {"M/d/yyyy", "h:mm:ss AMPM", '/', ':'},
      {"dd.MM.yyyy", "HH:mm:ss", '.', ':'},
      {"yyyy-MM-dd", "H.mm.ss", '-', '.'},
      {"gg y/M/d", "tt h:mm:ss", '/', ':'},  // era letters
      {"d MMM yyyy", "", '/', ':'},          // an empty time part
      {"ddd d MMMM yyyy", "hh 'h' mm", ' ', ':'},
  };
  for (const auto& Locale : Locales) {
    FormatSettings().ShortDateFormat = Locale.ShortDate;
    FormatSettings().LongTimeFormat = Locale.LongTime;
    FormatSettings().DateSeparator = Locale.DateSep;
    FormatSettings().TimeSeparator = Locale.TimeSep;
    FormatSettings().LongMonthNames[2] = "Mar'ch";
    FormatSettings().ShortMonthNames[2] = "M'r";
    TuiFormatController Controller;
    for (const String& Mask : {Controller.GetDateRegExprMask(), Controller.GetDateTimeRegExprMask()}) {
      TuiRegExpr Expr;
      EXPECT_EQ(CompileErrors(Expr, Mask), "") << Locale.ShortDate << ": " << Mask;
    }
  }
}
