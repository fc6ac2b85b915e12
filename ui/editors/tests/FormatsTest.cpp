/*
 * Checks how format strings become item lists, edit masks, display formats and regular
 * expressions, and how currency settings become a pattern. Tests of a controller's masks write the
 * process-wide FormatSettings() first and then build the controller, which derives its strings
 * from them. Parsing and building can also be called without a controller, and the Parse and
 * Describe helpers use that to compare item lists as text. The last tests cover listeners, which
 * hear of translated date words, and the single process-wide controller.
 */
#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"
#include "uiFormats.h"
#include "uiLibraryStrs.h"

namespace {

// Restores the process's format settings when a test is done with them.
class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = FormatSettings(); }
  void TearDown() override { FormatSettings() = FSaved; }

  // Each call starts from a fresh info, so no items are left over from an earlier format.
  static TuiDateTimeFormatInfo Parse(const String& Format) {
    TuiDateTimeFormatInfo info;
    TuiFormatController::ParseDateTimeFormat(Format, info);
    return info;
  }
  // "Kind:Text" of every item, joined by spaces.
  static String Describe(const TuiDateTimeFormatInfo& Info) {
    String s;
    // For example "HH:mm" gives "4:24HH 10: 5:NN": an hour item whose text starts with the clock
    // it uses, a separator without text, and minutes. A literal blank shows as two spaces, its own
    // text and the joining one.
    for (const auto& item : Info.Items) s += (s.empty() ? "" : " ") + std::to_string(item.Kind) + ":" + item.Text;
    return s;
  }

 private:
  TFormatSettings FSaved;
};

bool EndsWith(const String& s, const String& tail) {
  // The length is tested first because the subtraction is unsigned and would wrap round when the
  // tail is longer than the string.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct TListener : public TuiIUnknownObject, public IFormatChangeListener {
  int Changes = 0;
  void FormatChanged() override { ++Changes; }
};

}  // namespace

TEST_F(FormatsTest, ShortDateFormatGivesInputFormatAndMask) {
  FormatSettings().ShortDateFormat = "d/M/yyyy";
  FormatSettings().DateSeparator = '/';
  TuiFormatController controller;
  // Single-letter day and month are widened to two digits, which the fixed places of the mask
  // below need.
  EXPECT_EQ(controller.GetDateInputFormat(), "dd/MM/yyyy");
  EXPECT_EQ(controller.GetDateMask(), "!99/99/9999;1; ");
  EXPECT_EQ(controller.GetDateStandardMask(), controller.GetDateMask());
  EXPECT_EQ(controller.GetDateDisplayFormat(), "dd/mm/yyyy");
  const String mask = controller.GetDateRegExprMask();
  // Keeps the part before the date words: find stops at the bracket that closes the numeric date,
  // and the 1 added keeps that bracket.
  EXPECT_EQ(mask.substr(0, mask.find(")|('today'") + 1),
            "(([012]?[1-9]|[123]0|31)\\/((0?[1-9]|1[012])|('Jan'|'Feb'|'Mar'|'Apr'|'May'|'Jun'|'Jul'|'Aug'|'Sep'|"
            "'Oct'|'Nov'|'Dec'))\\/\\d\\d\\d\\d)");
}

TEST_F(FormatsTest, ParsingTimeFormats) {
  // After an hour "mm" means minutes (5:NN), elsewhere the month (2:MM). The hour counts to 12 if
  // the format has a designator and to 24 if not.
  EXPECT_EQ(Describe(Parse("hh:mm:ss AMPM")), "4:12HH 10: 5:NN 10: 6:SS 0:  8:AMPM");
  EXPECT_EQ(Describe(Parse("HH:mm")), "4:24HH 10: 5:NN");
  EXPECT_EQ(Describe(Parse("h:nn a/p")), "4:12H 10: 5:NN 0:  8:a/p");
  EXPECT_EQ(Describe(Parse("h:mm:ss.zzz")), "4:24H 10: 5:NN 10: 6:SS 0:. 7:ZZZ");
  // A kind that has already appeared is dropped, but the literal blank before it stays as the last
  // item.
  EXPECT_EQ(Describe(Parse("dd/MM/yyyy dd")), "3:DD 9: 2:MM 9: 1:YYYY 0: ");
  EXPECT_EQ(Describe(Parse("yy 'at' \"x")), "1:YY 0: at x");  // an open quote takes the rest
  EXPECT_EQ(Describe(Parse("AM/PM mm")), "0:  2:MM");          // no hour: the designator goes
  EXPECT_EQ(Describe(Parse("dddd aaa")), "3:DDDD 0: ");         // one day item only
  // One "gg" empties the whole result, the year beside it included.
  EXPECT_EQ(Describe(Parse("gg yyyy")), "");
  EXPECT_FALSE(Parse("gg").DefinedKinds[fikYear]);

  // These settings feed the formats that stand for others: an empty one is the short date, a blank
  // and the long time, and "ddddd", "dddddd" and "tt" are the short date, the long date and the
  // long time.
  FormatSettings().ShortDateFormat = "M/d/yy";
  FormatSettings().LongTimeFormat = "H:mm";
  FormatSettings().LongDateFormat = "dd mmmm";
  EXPECT_EQ(Describe(Parse("")), "2:M 9: 3:D 9: 1:YY 0:  4:24H 10: 5:NN");  // "C"
  EXPECT_EQ(Describe(Parse("ddddd")), "2:M 9: 3:D 9: 1:YY");
  EXPECT_EQ(Describe(Parse("dddddd")), "3:DD 0:  2:MMMM");
  EXPECT_EQ(Describe(Parse("tt")), "4:24H 10: 5:NN");
  FormatSettings().LongDateFormat = "dddddd";  // a format that names itself expands one level only
  EXPECT_EQ(Describe(Parse("dddddd")), "");
}

TEST_F(FormatsTest, TimeExpressionsAndDateWords) {
  FormatSettings().ShortDateFormat = "dd/MM/yyyy";
  FormatSettings().LongTimeFormat = "hh:mm:ss AMPM";
  FormatSettings().TimeSeparator = ':';
  FormatSettings().TimeAMString = "AM";
  FormatSettings().TimePMString = "PM";
  TuiFormatController controller;
  EXPECT_EQ(TuiFormatController::BuildRegExprMask(controller.GetTimeItems(), true),
            "(0?[1-9]|1[012])\\:[0-5]?\\d\\:[0-5]?\\d' '('AM'|'PM')?");
  // An optional offset after a word: a sign and one to four digits, so +7 and -1234 fit and +12345
  // does not.
  const String offset = ")((\\+|-)\\d(\\d(\\d\\d?)?)?)?";
  EXPECT_TRUE(EndsWith(controller.GetDateTimeRegExprMask(), "'eom'|'now'" + offset));
  EXPECT_TRUE(EndsWith(controller.GetDateRegExprMask(), "'bom'|'eom'" + offset));
  // The word 'now' carries a time, so the expression for dates alone must not offer it.
  EXPECT_EQ(controller.GetDateRegExprMask().find("'now'"), String::npos);
  EXPECT_NE(controller.GetDateTimeRegExprMask().find(" ' '((0?[1-9]|1[012])"), String::npos);
  EXPECT_EQ(controller.GetDateTimeStandardMask(), "!99/99/9999\\ 99:99:99\\ cc;1; ");
  EXPECT_EQ(controller.GetDateTimeDisplayFormat(), "dd/mm/yyyy' 'hh:nn:ss' 'ampm");

  FormatSettings().LongTimeFormat = "HH:mm";
  // Without a designator the hour runs from 0 to 23, against 1 to 12 in the expression above.
  EXPECT_EQ(TuiFormatController::BuildRegExprMask(Parse("HH:mm"), true), "([01]?\\d|2[0-3])\\:[0-5]?\\d");
}

TEST_F(FormatsTest, UnparsableFormatsGiveTheWordsAlone) {
  FormatSettings().ShortDateFormat = "gg";
  FormatSettings().LongTimeFormat = "gg";
  TuiFormatController controller;
  EXPECT_EQ(controller.GetDateMask(), "");
  EXPECT_EQ(controller.GetDateTimeStandardMask(), "");
  EXPECT_EQ(controller.GetDateDisplayFormat(), "");
  EXPECT_EQ(controller.GetDateRegExprMask().substr(0, 10), "('today'|'");
  // With no items parsed, the builder must leave out the date group altogether; an empty pair of
  // brackets would match an empty entry. The quoted blank that joins date and time has to go too.
  EXPECT_EQ(controller.GetDateRegExprMask().find("()"), String::npos);
  EXPECT_EQ(controller.GetDateTimeRegExprMask().find("()"), String::npos);
  EXPECT_EQ(controller.GetDateTimeRegExprMask().find("' '"), String::npos);
}

TEST_F(FormatsTest, QuotingKeepsApostrophesOutOfTheQuotes) {
  EXPECT_EQ(TuiFormatController::AppendQuotedWord("today"), "'today'");
  // The apostrophe closes the quotes, stands escaped between them, and a new pair opens: 'o', \'
  // and 'clock'.
  EXPECT_EQ(TuiFormatController::AppendQuotedWord("o'clock"), "'o'\\''clock'");
  EXPECT_EQ(TuiFormatController::AppendQuotedWord("'"), "\\'");
  EXPECT_EQ(TuiFormatController::AppendQuotedWord(""), "");
  FormatSettings().ShortMonthNames[0] = "J'an";
  // An empty month name has to be skipped, or the list of alternatives would hold an empty one,
  // seen as "||" below.
  FormatSettings().ShortMonthNames[1] = "";
  TuiDateTimeFormatInfo info;
  TuiFormatController::ParseDateTimeFormat("MMM 'it''s'", info);
  const String mask = TuiFormatController::BuildRegExprMask(info, false);
  EXPECT_EQ(mask.substr(0, 30), "((0?[1-9]|1[012])|('J'\\''an'|'");
  EXPECT_EQ(mask.find("||"), String::npos);
  // The doubled quote closes one piece and opens the next without giving an apostrophe, so it and
  // s become "its", with the blank before them in the same literal.
  EXPECT_TRUE(EndsWith(mask, "' its'"));  // quoted pieces join into one literal
}

TEST_F(FormatsTest, CurrencyPatterns) {
  // The codes place the symbol. Positive: 0 is $n, 1 is n$, 2 is $ n, 3 is n $. Negative: 0 is
  // ($n), 1 is -$n, 8 is -n $, 12 is $ -n, 15 is (n $). The point in "kr." is quoted so that it is
  // not taken for the decimal point, and zero decimals still leave the point after the 0.
  const struct { const char* sym; Byte pos, neg, decimals; const char* pattern; } cases[] = {
      {"$", 0, 1, 2, "$,0.00;-$,0.00"},
      {"$", 0, 0, 2, "$,0.00;($,0.00)"},
      {"kr.", 3, 8, 2, ",0.00 kr'.';-,0.00 kr'.'"},
      {"\x80", 2, 12, 0, "\x80 ,0.;\x80 -,0."},
      {"$", 1, 15, 1, ",0.0$;(,0.0 $)"},
  };
  for (const auto& c : cases) {
    FormatSettings().CurrencyString = c.sym;
    FormatSettings().CurrencyFormat = c.pos;
    FormatSettings().NegCurrFormat = c.neg;
    FormatSettings().CurrencyDecimals = c.decimals;
    EXPECT_EQ(TuiFormatController::BuildCurrencyFormat(), c.pattern);
  }
}

TEST_F(FormatsTest, ListenersHearOfTranslationChanges) {
  TuiFormatController controller;
  TListener a, b;
  controller.AddListener(&a);
  // Adding the same listener again has no effect: the count is 2, and one change reaches it once.
  controller.AddListener(&a);
  controller.AddListener(&b);
  EXPECT_EQ(controller.GetListenerCount(), 2);
  GetResourceStringsRepository()->SetStringValue(&uiSDateToday, "heute");
  EXPECT_EQ(a.Changes, 1);
  EXPECT_EQ(b.Changes, 1);
  EXPECT_NE(controller.GetDateRegExprMask().find("'heute'"), String::npos);
  // The repository is shared by the process, so the translation must be undone. Undoing it is
  // itself a change, which is why the last count is 2.
  GetResourceStringsRepository()->ResetStringValue(&uiSDateToday);
  controller.RemoveListener(&a);
  controller.RemoveListener(&b);
  EXPECT_EQ(controller.GetListenerCount(), 0);
  EXPECT_EQ(a.Changes, 2);
}

TEST_F(FormatsTest, OneProcessWideController) {
  // Drops a controller that an earlier test may have left, so that the next call makes a new one.
  FinalizeFormatsUnit();
  TuiFormatController* first = GetFormatController();
  EXPECT_EQ(GetFormatController(), first);
  {
    // Neither making nor destroying a second controller may disturb the registered one.
    TuiFormatController second;  // not the process-wide one: there is one already
    EXPECT_EQ(GetFormatController(), first);
  }
  FinalizeFormatsUnit();
  TuiFormatController* replacement = GetFormatController();
  // Compared with null and not with the first pointer, since a new object may get the old one's
  // address.
  EXPECT_NE(replacement, nullptr);
  FinalizeFormatsUnit();
}
