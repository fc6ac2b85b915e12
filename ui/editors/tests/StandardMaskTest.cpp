#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"
#include "uiStandardMask.h"

namespace {

String Fit(const String& Mask, String Text, bool ConvertCase = true, bool TextHasLiterals = false) {
  TuiStandardMask M;
  M.SetMaskText(Mask);
  M.FitText(Text, ConvertCase, TextHasLiterals);
  return Text;
}

}  // namespace

TEST(StandardMaskTest, ParsingGivesItemsTemplateAndEmptyValue) {
  const TFormatSettings Saved = FormatSettings();
  FormatSettings().DateSeparator = '.';
  FormatSettings().TimeSeparator = '-';
  const struct {
    const char* Mask;
    const char* EmptyText;
    const char* EmptyValue;
    bool SaveLiterals;
  } Cases[] = {
      {"00-00", "__-__", "  -  ", true},
      {"00-00;0", "__-__", "    ", false},
      {"00-00;0;*", "**-**", "    ", false},
      {"00;1; ", "  ", "  ", true},
      {"0;1;", "_;1;", " ;1;", true},  // a trailing ";1;" stays literal
      {"99/99 99:99", "__.__ __-__", "  .     -  ", true},
      {"\\0\\L0\\", "0L_", "0L ", true},
      {"!999", "___", "   ", true},
      {"a;b", "_;b", " ;b", true},
      {"LlAaCc09#", "_________", "         ", true},
  };
  for (const auto& Case : Cases) {
    TuiStandardMask M;
    M.SetMaskText(Case.Mask);
    EXPECT_EQ(M.GetMaskText(), Case.Mask);
    EXPECT_EQ(M.GetEmptyText(), Case.EmptyText) << Case.Mask;
    EXPECT_EQ(M.GetEmptyValue(), Case.EmptyValue) << Case.Mask;
    EXPECT_EQ(M.SaveLiterals, Case.SaveLiterals) << Case.Mask;
  }
  FormatSettings().DateSeparator = '/';
  TuiStandardMask M;
  M.SetMaskText("!0;0;*");
  EXPECT_TRUE(M.GetLeading());
  EXPECT_EQ(M.BlankChar, '*');
  M.ClearMask();
  EXPECT_EQ(M.ItemCount(), 0);
  EXPECT_FALSE(M.GetLeading());
  EXPECT_TRUE(M.SaveLiterals);
  EXPECT_EQ(M.BlankChar, '_');
  FormatSettings() = Saved;
}

TEST(StandardMaskTest, FittingText) {
  EXPECT_EQ(Fit("!999", "12"), "_12");  // a short text lands at the right
  EXPECT_EQ(Fit("999", "12"), "12_");
  EXPECT_EQ(Fit(">LL<LL", "abCD"), "ABcd");
  EXPECT_EQ(Fit(">LL<LL", "abCD", false), "abCD");
  EXPECT_EQ(Fit(">L<>L", "ab"), "Ab");  // "<>" stops converting
  EXPECT_EQ(Fit("00-00;0", "1234"), "12-34");
  EXPECT_EQ(Fit("00-00;0", "12-34", true, true), "12-34");
  EXPECT_EQ(Fit("00-00", "12-34"), "12-34");
  EXPECT_EQ(Fit("00-00", "1234"), "12-34");  // the hyphen is passed over
  EXPECT_EQ(Fit("00-00", "1a2"), "12-__");   // a character nothing takes is dropped
  EXPECT_EQ(Fit("00-00", "1_3"), "1_-3_");   // blanks keep their position
  EXPECT_EQ(Fit("00-00", "1 3"), "1_-3_");
  EXPECT_EQ(Fit("00", "123"), "12");
  EXPECT_EQ(Fit("#0", "-5"), "-5");
}

TEST(StandardMaskTest, ExtractingValues) {
  TuiStandardMask M;
  M.SetMaskText("00-00");
  String Text = "1_-34";
  M.ExtractValue(Text);
  EXPECT_EQ(Text, "1 -34");
  M.SetMaskText("00-00;0");
  Text = "1_-34";
  M.ExtractValue(Text);
  EXPECT_EQ(Text, "1 34");
  Text = "12";  // a shorter text stops early
  M.ExtractValue(Text);
  EXPECT_EQ(Text, "12");
}

TEST(StandardMaskTest, ValidatingText) {
  const struct {
    const char* Mask;
    const char* Text;
    bool Valid;
  } Cases[] = {
      {"00-00", "12-34", true},
      {"00-00", "12-3", false},
      {"00-00", "12-345", false},
      {"00-00", "12+34", false},
      {"00-00", "12-3_", false},  // a blank at a required position
      {"99-99", "1_-3 ", true},
      {"l", "_", true},
      {"a", " ", true},
      {"c", "_", true},
      {"#", "_", true},
      {"L", "_", false},
      {"C", "_", true},  // any character, the blank included
      {"#", "+", true},
      {"A", "!", false},
  };
  for (const auto& Case : Cases) {
    TuiStandardMask M;
    M.SetMaskText(Case.Mask);
    String Text = Case.Text;
    EXPECT_EQ(M.IsTextValid(Text), Case.Valid) << Case.Mask << " / " << Case.Text;
  }
  TuiStandardMask M;
  M.SetMaskText(">LL");
  String Text = "ab";
  EXPECT_TRUE(M.IsTextValid(Text));
  EXPECT_EQ(Text, "AB");  // converted in place
}
