/*
 * Checks the conversions between text and dates, times, numbers, currency amounts and booleans,
 * along with the rounding and power helpers and the in-place rewriting of field buffers. Expected
 * values come from small helpers: times as milliseconds of the day, currency as a count of
 * 1/10,000 units, and day numbers from a calendar count that does not use the tested code. Refused
 * input is judged by the exact text of the conversion error, which quotes the input. Some tests
 * install other format settings for a scope, and one changes the century window and puts it back,
 * so that later tests find the settings unchanged.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "engine/core/EngineFormatSettings.h"
#include "engine/core/text/ValueText.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Milliseconds since midnight, for comparing with DateTimeToTimeMSecs and the stored time fields:
// 1:02:03.005 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 5 = 3723005.
Integer Ms(int h, int m, int s, int z) { return ((h * 60 + m) * 60 + s) * 1000 + z; }

// The result has no day part, so it can be added to an EncodeDate value to get a moment of that
// day; 6:00 is a quarter of a day, 0.25.
TDateTime At(int h, int m, int s, int z) { return EncodeTime(h, m, s, z); }

// The argument counts 1/10,000 units: Curr(15000) is 1.5 and Curr(1) the smallest step, 0.0001.
Currency Curr(int64_t scaled) { return Currency::FromScaled(scaled); }

// Days since 0001-01-01 (day 1) by a proleptic Gregorian count of its own.
int64_t IndependentDayNumber(int64_t y, int64_t m, int64_t d) {
  // Years run from March here, so January and February belong to the year before and a leap day
  // comes last in its year, where it shifts no later month.
  y -= m <= 2;
  // Integer division truncates toward zero; the shift by 399 makes it round down for negative
  // years, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for March, 31
  // for April, 306 for January.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // The leap day of each 400th year needs no term of its own, as it is the last day of the era:
  // 1600-02-29 has yoe 399 and doy 365, so doe is 145635 + 99 - 3 + 365 = 146096.
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe;  // from 0000-03-01
  // For 0001-01-01 the count above is 306, which gives day 1; for 1899-12-30 it is 693899, which
  // gives 693594.
  return days - 306 + 1;                    // 0001-01-01 is 306 days after 0000-03-01
}

// Runs f and returns the message of the EConvertError it throws. A call that succeeds yields "no
// error", so a comparison with an expected message fails visibly; an exception of another type
// passes through to the test.
template <class F>
std::string ConvertErrorOf(F f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "no error";
}

// Installs formats with a given decimal separator for one test.
struct SeparatorScope {
  // Starts from the formats now in force, so the decimal separator is the one setting that
  // differs.
  static TFormatSettings With(char separator) {
    TFormatSettings f = SaveFormats();
    f.DecimalSeparator = separator;
    return f;
  }
  // The mutex must stay declared before the scope: members are built in this order and destroyed
  // in reverse, so the scope that was given the lock goes while the mutex still exists.
  std::recursive_mutex lock;
  TFormatsScope scope;
  explicit SeparatorScope(char separator) : scope(lock, With(separator)) {}
};

}  // namespace

TEST(ValueText, TimeToText) {
  struct Case { int h, m, s, z; bool h24; const char* text; };
  // The part after the dot is a plain count of milliseconds without padding: 20 ms is written
  // ".20" and 5 ms ".5". With zero seconds the text stops at the minutes, even when 250 ms are
  // left over.
  const Case cases[] = {
      {0, 0, 0, 250, true, "00:00"},       {13, 5, 7, 20, true, "13:05:07.20"},
      {13, 5, 7, 0, true, "13:05:07"},     {1, 2, 3, 5, true, "01:02:03.5"},
      {0, 30, 0, 0, false, "12:30 AM"},    {12, 0, 0, 0, false, "12:00 PM"},
      {23, 59, 59, 999, false, "11:59:59.999 PM"}, {11, 0, 0, 0, false, "11:00 AM"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToText(c.h24, At(c.h, c.m, c.s, c.z)), c.text) << c.text;
}

TEST(ValueText, TextToTimeAcceptsTheFixedForms) {
  struct Case { const char* text; Integer ms; };
  // Here too the digits after the dot count milliseconds, so ".5" is 5 ms and not half a second.
  // Spaces around the text are accepted, the AM or PM mark may be in either case, and it may also
  // stand in front.
  const Case cases[] = {
      {"1:2", Ms(1, 2, 0, 0)},           {"12:00 AM", 0},
      {"12:00 pm", Ms(12, 0, 0, 0)},     {"1:02:03.5", Ms(1, 2, 3, 5)},
      {"11:30 PM", Ms(23, 30, 0, 0)},    {"  07:05:09  ", Ms(7, 5, 9, 0)},
      {"23:59:59.999", Ms(23, 59, 59, 999)}, {"AM 9:15", Ms(9, 15, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeToTimeMSecs(TextToTime(c.text)), c.ms) << c.text;
}

TEST(ValueText, TextToTimeRefusesWithItsMessage) {
  // The inputs cover a missing minute part, each kind of value just past its range (hour 24,
  // minute 60, 1000 ms), an hour over 12 with PM, a sign, letters and empty text.
  for (const char* text : {"12", "24:00", "1:60", "13:00 PM", "a:b", "", "1:2:3.1000", "-1:00"})
    EXPECT_EQ(ConvertErrorOf([&] { TextToTime(text); }), std::string("'") + text + "' is not a valid time");
  EXPECT_FALSE(IsValidTimeText("9"));
}

TEST(ValueText, TextToDate) {
  EXPECT_EQ(TextToDate("2024-02-29"), EncodeDate(2024, 2, 29));
  EXPECT_EQ(TextToDate("2024-1-5"), EncodeDate(2024, 1, 5));
  EXPECT_EQ(TextToDate("99-1-1"), EncodeDate(99, 1, 1));  // no two-digit window here
  // The dash is the one separator taken, all three parts are needed, and the day must exist: 2023
  // has no 29 February, and there is no year 0.
  for (const char* text : {"2024/01/05", "2023-02-29", "2024-01", "x-1-1", "2024-13-01", "0-1-1", ""})
    EXPECT_EQ(ConvertErrorOf([&] { TextToDate(text); }), std::string("'") + text + "' is not a valid date");
}

TEST(ValueText, TextToDateTime) {
  EXPECT_EQ(TextToDateTime("2024-01-05 13:00"), EncodeDate(2024, 1, 5) + At(13, 0, 0, 0));
  EXPECT_EQ(TextToDateTime("2024-01-05"), EncodeDate(2024, 1, 5));
  // A time alone lands on day 0, 1899-12-30, so it equals the bare time of day.
  EXPECT_EQ(TextToDateTime("10:30"), At(10, 30, 0, 0));
  EXPECT_EQ(TextToDateTime("2024-01-05 1:00 PM"), EncodeDate(2024, 1, 5) + At(13, 0, 0, 0));
  // Before 1899-12-30 the time of day still counts forward within its day.
  const TDateTime old = TextToDateTime("1850-06-01 06:00");
  EXPECT_EQ(DateToText(old), "1850-06-01");
  EXPECT_EQ(TimeToText(true, old), "06:00");
  // The message quotes the whole text and speaks of a date and time, whichever half was wrong. A
  // space after the date calls for a time, so a trailing space alone is refused.
  for (const char* text : {"2024-01-05 25:00", "2024/01/05", "x", "2024-01-05 "})
    EXPECT_EQ(ConvertErrorOf([&] { TextToDateTime(text); }),
              std::string("'") + text + "' is not a valid date and time");
}

TEST(ValueText, DateAndDateTimeText) {
  EXPECT_EQ(DateToText(0), "1899-12-30");
  EXPECT_EQ(DateToText(EncodeDate(99, 1, 2)), "0099-01-02");
  EXPECT_EQ(DateTimeToText(false, EncodeDate(2024, 3, 9) + At(0, 5, 0, 0)), "2024-03-09 12:05 AM");
  EXPECT_EQ(DateTimeToText(true, EncodeDate(2024, 3, 9) + At(18, 0, 1, 0)), "2024-03-09 18:00:01");
  // A time that rounds up to the next millisecond-free midnight moves the date.
  EXPECT_EQ(DateToText(EncodeDate(2024, 3, 9) + 0.9999999999), "2024-03-10");
}

TEST(ValueText, DayNumbersAgreeWithAnIndependentCalendar) {
  EXPECT_EQ(DateTimeToDayNumber(0), 693594);
  struct Case { int y, m, d; };
  // The dates sit around the leap rules: 1600 and 2000 have a 29 February, 1900 does not. The ends
  // are the first day, number 1, and the last day of year 9999.
  const Case cases[] = {{1, 1, 1}, {1600, 2, 29}, {1899, 12, 30}, {1900, 3, 1},
                        {2000, 2, 29}, {2000, 3, 1}, {2024, 12, 31}, {9999, 12, 31}};
  for (const Case& c : cases) {
    const TDateTime date = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(DateTimeToDayNumber(date), IndependentDayNumber(c.y, c.m, c.d)) << c.y << "-" << c.m;
    EXPECT_EQ(DayNumberToDateTime(DateTimeToDayNumber(date)), date);
  }
  const TDateTime stamp = EncodeDate(2024, 1, 5) + At(1, 2, 3, 4);
  const double ms = DateTimeToTimeStampMSecs(stamp);
  // The stamp is the day number times the milliseconds of a day, plus the time of day. It is about
  // 6.4e13, far below 2^53, so a double holds it exactly and plain equality is fair.
  EXPECT_EQ(ms, IndependentDayNumber(2024, 1, 5) * 86400000.0 + Ms(1, 2, 3, 4));
  TDateTime back;
  ASSERT_TRUE(TryTimeStampMSecsToDateTime(ms, back));
  EXPECT_EQ(DateTimeToText(true, back), "2024-01-05 01:02:03.4");
  // Day numbers begin at 1, so a stamp of 0 would fall on day 0, before 0001-01-01.
  EXPECT_FALSE(TryTimeStampMSecsToDateTime(0, back));
  EXPECT_FALSE(TryTimeStampMSecsToDateTime(std::numeric_limits<double>::quiet_NaN(), back));
}

TEST(ValueText, Booleans) {
  EXPECT_EQ(BooleanToText(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
  for (const char* t : {"TRUE", "true", "True"}) EXPECT_TRUE(TextToBoolean(t));
  for (const char* t : {"FALSE", "fAlSe"}) EXPECT_FALSE(TextToBoolean(t));
  // Case is ignored but spaces are not, so "TRUE " is refused.
  for (const char* t : {"yes", "1", "", "TRUE "}) {
    EXPECT_EQ(ConvertErrorOf([&] { TextToBoolean(t); }), std::string("'") + t + "' is not a valid boolean");
    EXPECT_FALSE(IsValidBooleanText(t));
  }
}

TEST(ValueText, NumbersUseADotWhateverTheSystemSeparator) {
  // With a comma installed, a conversion that read the format settings would write "1,5" or reject
  // "1.5". The WithSeparator calls further down use the character they are given, not the comma or
  // the dot.
  SeparatorScope comma(',');
  EXPECT_EQ(FloatToText(1.5), "1.5");
  EXPECT_EQ(FloatToText(1e20), "1E20");
  EXPECT_EQ(FloatToText(-2.25e17), "-2.25E17");
  EXPECT_EQ(TextToFloat("1.5"), 1.5);
  EXPECT_EQ(CurrencyToText(Curr(123400)), "12.34");
  EXPECT_EQ(TextToCurrency("-0.0001"), Curr(-1));
  EXPECT_TRUE(IsValidFloatText("2.5E3"));
  EXPECT_TRUE(IsValidCurrencyText("2.5"));
  EXPECT_THROW(TextToFloat("abc"), EConvertError);
  EXPECT_EQ(FloatToTextWithSeparator(';', 2.5), "2;5");
  EXPECT_EQ(TextToFloatWithSeparator("2;5", ';'), 2.5);
  EXPECT_EQ(CurrencyToTextWithSeparator('#', Curr(15000)), "1#5");
  EXPECT_EQ(TextToCurrencyWithSeparator("1#5", '#'), Curr(15000));
}

TEST(ValueText, IntegerTextChecks) {
  struct Case { bool (*check)(const String&); const char* text; bool valid; };
  // Each pair straddles a limit of its type: the last value that fits and the first that does not.
  const Case cases[] = {
      {IsValidWordText, "65535", true},           {IsValidWordText, "65536", false},
      {IsValidWordText, "-1", false},             {IsValidSmallIntText, "-32768", true},
      {IsValidSmallIntText, "32768", false},      {IsValidIntegerText, "-2147483648", true},
      {IsValidIntegerText, "2147483648", false},  {IsValidLargeIntText, "9223372036854775807", true},
      {IsValidLargeIntText, "9223372036854775808", false}, {IsValidIntegerText, "1.5", false},
      {IsValidIntegerText, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(c.text), c.valid) << c.text;
}

TEST(ValueText, Rounding) {
  // Halves go away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3, whereas truncation
  // goes toward zero.
  EXPECT_EQ(RoundFloat(0, 2.5), 3);
  EXPECT_EQ(RoundFloat(0, -2.5), -3);
  EXPECT_EQ(RoundFloat(0, 2.4999), 2);
  EXPECT_DOUBLE_EQ(RoundFloat(1, 0.25), 0.3);
  EXPECT_DOUBLE_EQ(RoundFloat(2, -1.236), -1.24);
  EXPECT_EQ(TruncFloat(1, 2.58), 2.5);
  EXPECT_EQ(TruncFloat(1, -2.58), -2.5);
  EXPECT_EQ(TruncFloat(0, -2.58), -2);
  const double x = 1.1234567890123456;
  // Asking for 25 decimals must give the same result as asking for 20.
  EXPECT_EQ(TruncFloat(25, x), TruncFloat(20, x));
  EXPECT_EQ(RoundFloat(25, x), RoundFloat(20, x));
  EXPECT_EQ(RoundFloat(3, 0.0), 0);

  struct Case { Currency (*f)(Integer, Currency); Integer decimals; int64_t in, out; };
  // In units of 1/10,000, 12350 is 1.235 and rounds at two decimals to 1.24, or 12400, while 12349
  // falls to 1.23. Currency has four decimals, so asking for 7 or 9 changes nothing.
  const Case cases[] = {
      {RoundCurrency, 0, 25000, 30000},   {RoundCurrency, 0, -25000, -30000},
      {RoundCurrency, 2, 12350, 12400},   {RoundCurrency, 2, -12350, -12400},
      {RoundCurrency, 2, 12349, 12300},   {RoundCurrency, 9, 12345, 12345},
      {TruncCurrency, 1, 25800, 25000},   {TruncCurrency, 1, -25800, -25000},
      {TruncCurrency, 0, -29999, -20000}, {TruncCurrency, 7, 12345, 12345},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f(c.decimals, Curr(c.in)), Curr(c.out)) << c.in << "/" << c.decimals;
  // The largest amount, 922337203685477.5807, would round up to a whole number beyond the range,
  // so an error is due instead of a wrapped value.
  EXPECT_THROW(RoundCurrency(0, Curr(std::numeric_limits<int64_t>::max())), EConvertError);
}

TEST(ValueText, Powers) {
  EXPECT_EQ(PowerFloat(0, 0), 1);
  // The exponent comes first: this is 0 to the power of 3, and the next line is -2 to the power of
  // 3.
  EXPECT_EQ(PowerFloat(3, 0), 0);
  EXPECT_EQ(PowerFloat(3, -2), -8);
  EXPECT_EQ(PowerCurrency(0, Curr(0)), Curr(10000));
  EXPECT_EQ(PowerCurrency(2, Curr(15000)), Curr(22500));
  EXPECT_EQ(PowerCurrency(4, Curr(1000)), Curr(1));
  EXPECT_EQ(PowerCurrency(5, Curr(1000)), Curr(0));  // each step rounds to 1/10,000
  // The base is 10,000,000,000, whose square already exceeds the largest amount, about 9.2e14.
  EXPECT_THROW(PowerCurrency(3, Curr(int64_t{100000000000000})), EConvertError);
  EXPECT_EQ(IntPart(-2.7), -2);
  EXPECT_EQ(CurrencyIntPart(Curr(-27000)), Curr(-20000));
}

TEST(ValueText, PackedFloat) {
  struct Case { double packed; int64_t scaled; };
  // The last digit tells how many decimals the digits before it have: 452 is 45 with two decimals,
  // 0.45; 50 is 5 with none; 53 is 5 with three, 0.005. The sign applies to the whole.
  const Case cases[] = {{452, 4500}, {-452, -4500}, {12345672, 123456700}, {50, 50000},
                        {0, 0}, {53, 50}, {1234, 123}};
  for (const Case& c : cases) EXPECT_EQ(PackedFloatToCurrency(c.packed), Curr(c.scaled)) << c.packed;
  SeparatorScope comma(',');
  EXPECT_EQ(PackedFloatToCurrency(452), Curr(4500));
  // A packed number has to be whole, since its last digit carries meaning.
  EXPECT_THROW(PackedFloatToCurrency(45.5), EConvertError);
}

TEST(ValueText, DateByFormatAndTheCenturyWindow) {
  EXPECT_EQ(TwoDigitYearCenturyWindow(), 50);
  // A window of 50 with the current year 2004 begins at 1954, so 99 becomes 1999 and 03 becomes
  // 2003.
  EXPECT_EQ(TextToDateByFormat("31/12/99", "dd/mm/yy", 2004), EncodeDate(1999, 12, 31));
  EXPECT_EQ(TextToDateByFormat("01/02/03", "dd/mm/yy", 2004), EncodeDate(2003, 2, 1));
  EXPECT_EQ(TextToDateByFormat("12-31-2004", "mm-dd-yyyy", 2004), EncodeDate(2004, 12, 31));
  EXPECT_EQ(TextToDateByFormat("2004.1.9", "YYYY.M.D", 2004), EncodeDate(2004, 1, 9));
  // Text left over once the format is used up is ignored.
  EXPECT_EQ(TextToDateByFormat("9/1/2004/junk", "d/m/yyyy", 2004), EncodeDate(2004, 1, 9));
  EXPECT_EQ(TextToDateByFormat("1/1/99", "d/m/yy"), EncodeDate(1999, 1, 1));  // any current year up to 2049
  const Word saved = TwoDigitYearCenturyWindow();
  // The setting is changed through the returned reference and outlasts this test, hence the saved
  // value. With 0 the two digits stay in the current century, so 99 becomes 2099.
  TwoDigitYearCenturyWindow() = 0;
  EXPECT_EQ(TextToDateByFormat("1/1/99", "d/m/yy", 2004), EncodeDate(2099, 1, 1));
  TwoDigitYearCenturyWindow() = saved;
  for (const char* text : {"32/12/2004", "31-12-2004", "31/12", ""})
    EXPECT_EQ(ConvertErrorOf([&] { TextToDateByFormat(text, "dd/mm/yyyy", 2004); }),
              std::string("'") + text + "' is not a valid date");
}

TEST(ValueText, TimeByFormat) {
  struct Case { const char* text; const char* format; Integer ms; };
  // The format decides the order of the parts, so "20:10" read as "mm:hh" is 10:20. Seconds the
  // text lacks count as zero, and text beyond the format is ignored.
  const Case cases[] = {
      {"10:20:30.500", "hh:mm:ss.zzz", Ms(10, 20, 30, 500)}, {"10:20 PM", "hh:mm AMPM", Ms(22, 20, 0, 0)},
      {"12:05 am", "hh:mm ampm", Ms(0, 5, 0, 0)},           {"12:05 pm", "h:m am/pm", Ms(12, 5, 0, 0)},
      {"10:20", "hh:mm:ss", Ms(10, 20, 0, 0)},              {"20:10", "mm:hh", Ms(10, 20, 0, 0)},
      {"1.2.3", "h.m.s", Ms(1, 2, 3, 0)},                   {"10:20:30", "hh:mm", Ms(10, 20, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeToTimeMSecs(TextToTimeByFormat(c.text, c.format)), c.ms) << c.text;
  for (const char* text : {"25:00", "10", "ab:cd", "13:00 PM"})
    EXPECT_EQ(ConvertErrorOf([&] { TextToTimeByFormat(text, "hh:mm AMPM"); }),
              std::string("'") + text + "' is not a valid time");
}

TEST(ValueText, DateTimeByFormat) {
  EXPECT_EQ(TextToDateTimeByFormat("31/12/2004 10:20", "dd/mm/yyyy", "hh:mm"),
            EncodeDate(2004, 12, 31) + At(10, 20, 0, 0));
  struct Case { const char* text; const char* dateFormat; const char* timeFormat; };
  // Both halves and both formats are required: a missing date, a missing time or an empty format
  // is refused, with the whole text in the message.
  const Case cases[] = {{"31/12/2004", "dd/mm/yyyy", "hh:mm"}, {" 10:20", "dd/mm/yyyy", "hh:mm"},
                        {"31/12/2004 10:20", "", "hh:mm"},      {"31/12/2004 10:20", "dd/mm/yyyy", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(ConvertErrorOf([&] { TextToDateTimeByFormat(c.text, c.dateFormat, c.timeFormat); }),
              std::string("'") + c.text + "' is not a valid date and time");
}

TEST(ValueText, DateTimeFields) {
  Byte buf[64];
  // The 0xAA fill makes sure that no leftover zero byte can pass for a terminator or for part of a
  // stored value.
  auto put = [&](const char* text) { std::memset(buf, 0xAA, sizeof buf); std::strcpy(reinterpret_cast<char*>(buf), text); };

  put("2024-01-05");
  // The text is replaced in the same buffer by its stored form, chosen by the last argument: 2
  // stores the day number and 10 the milliseconds of the day, both as 32-bit integers, and 11
  // stores the stamp in milliseconds as a double.
  EXPECT_TRUE(TextToDateTimeField(buf, sizeof buf, 2));
  EXPECT_EQ(LoadI32(buf), IndependentDayNumber(2024, 1, 5));
  put("1:02:03.5");
  EXPECT_TRUE(TextToDateTimeField(buf, sizeof buf, 10));
  EXPECT_EQ(LoadI32(buf), Ms(1, 2, 3, 5));
  put("2024-01-05 00:00:01");
  EXPECT_TRUE(TextToDateTimeField(buf, sizeof buf, 11));
  EXPECT_EQ(LoadDouble(buf), IndependentDayNumber(2024, 1, 5) * 86400000.0 + 1000);

  // A failure stores the form of the date-time 0.
  put("bad");
  EXPECT_FALSE(TextToDateTimeField(buf, sizeof buf, 2));
  EXPECT_EQ(LoadI32(buf), 693594);
  put("bad");
  EXPECT_FALSE(TextToDateTimeField(buf, sizeof buf, 10));
  EXPECT_EQ(LoadI32(buf), 0);
  put("bad");
  EXPECT_FALSE(TextToDateTimeField(buf, sizeof buf, 11));
  EXPECT_EQ(LoadDouble(buf), 693594 * 86400000.0);
  put("bad");
  // Type 6 is not converted: the call succeeds and the text stays as it was.
  EXPECT_TRUE(TextToDateTimeField(buf, sizeof buf, 6));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "bad");
  Byte unterminated[4] = {'1', '2', '3', '4'};
  // No zero byte lies within the given size, so the text has no known end and the call must fail
  // without reading on.
  EXPECT_FALSE(TextToDateTimeField(unterminated, sizeof unterminated, 2));

  // Formatted text and back.
  put("31/12/2004 22:20:30");
  EXPECT_TRUE(FormattedTextToDateTimeField(buf, sizeof buf, 11, "dd/mm/yyyy", "hh:mm:ss"));
  EXPECT_TRUE(DateTimeFieldToFormattedText(buf, sizeof buf, 11, "dd/mm/yyyy", "hh:mm:ss"));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "31/12/2004 22:20:30");
  put("10:20 PM");
  EXPECT_TRUE(FormattedTextToDateTimeField(buf, sizeof buf, 10, "", "hh:mm AMPM"));
  EXPECT_EQ(LoadI32(buf), Ms(22, 20, 0, 0));
  EXPECT_TRUE(DateTimeFieldToFormattedText(buf, sizeof buf, 10, "", "hh:mm"));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "22:20");
  put("31/12/2004");
  EXPECT_TRUE(FormattedTextToDateTimeField(buf, sizeof buf, 2, "dd/mm/yyyy", ""));
  // Eleven bytes are just enough for the ten characters and the terminator.
  EXPECT_TRUE(DateTimeFieldToFormattedText(buf, 11, 2, "yyyy-mm-dd", ""));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "2004-12-31");
  put("31/12/2004");
  EXPECT_TRUE(FormattedTextToDateTimeField(buf, sizeof buf, 2, "dd/mm/yyyy", ""));
  EXPECT_FALSE(DateTimeFieldToFormattedText(buf, 10, 2, "yyyy-mm-dd", ""));  // no room for the terminator
  EXPECT_EQ(buf[0], 0);
  StoreI32(buf, 0);
  // Day number 0 is no date, so the call fails and leaves an empty text.
  EXPECT_FALSE(DateTimeFieldToFormattedText(buf, sizeof buf, 2, "yyyy-mm-dd", ""));
  EXPECT_EQ(buf[0], 0);
}

TEST(ValueText, NumberFields) {
  Byte buf[64];
  auto put = [&](const char* text) { std::memset(buf, 0xAA, sizeof buf); std::strcpy(reinterpret_cast<char*>(buf), text); };
  put("1,5");
  // Type 7 stores a double and keeps the .5 although 0 decimals are asked for; the count takes
  // effect for type 8, below.
  EXPECT_TRUE(FormattedTextToNumberField(buf, sizeof buf, 7, 0, ','));
  EXPECT_EQ(LoadDouble(buf), 1.5);
  EXPECT_TRUE(NumberFieldToFormattedText(buf, sizeof buf, 7, ','));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "1,5");

  put("-12,345");
  // Type 8 stores a BCD value rounded to the given two decimals, halves away from zero: -12.345
  // becomes -12.35, which is -123500 in currency units.
  EXPECT_TRUE(FormattedTextToNumberField(buf, sizeof buf, 8, 2, ','));
  EXPECT_EQ(buf[0], 32);
  EXPECT_EQ(buf[1], 0x82);
  EXPECT_EQ(BcdToCurrency(BcdFromBytes(buf)), Curr(-123500));
  EXPECT_TRUE(NumberFieldToFormattedText(buf, sizeof buf, 8, ','));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "-12,35");

  put("abc");
  EXPECT_FALSE(FormattedTextToNumberField(buf, sizeof buf, 8, 2, ','));
  // A failed conversion must leave a whole zero value, not remains of the text.
  for (int i = 0; i < BcdSize; ++i) ASSERT_EQ(buf[i], 0);
  put("abc");
  EXPECT_FALSE(FormattedTextToNumberField(buf, sizeof buf, 7, 2, ','));
  EXPECT_EQ(LoadDouble(buf), 0.0);
  put("abc");
  EXPECT_TRUE(FormattedTextToNumberField(buf, sizeof buf, 1, 2, ','));
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "abc");

  std::memset(buf, 0, sizeof buf);
  buf[0] = 4;
  // The digits are packed two to a byte, and the upper half of this one is 15.
  buf[2] = 0xFA;  // not a decimal digit
  EXPECT_FALSE(NumberFieldToFormattedText(buf, sizeof buf, 8, '.'));
  EXPECT_EQ(buf[0], 0);
}

TEST(ValueText, FormatsScopeRestoresOnExit) {
  std::recursive_mutex lock;
  const char before = FormatSettings().DecimalSeparator;
  TFormatSettings german = SaveFormats();
  german.DecimalSeparator = ',';
  german.ShortDateFormat = "dd.MM.yyyy";
  try {
    TFormatsScope scope(lock, german);
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.MM.yyyy");
    // The scope holds the lock, and a recursive mutex admits its owner again; the unlock below
    // balances this one acquisition.
    EXPECT_TRUE(lock.try_lock());  // re-entrant for the holder
    lock.unlock();
    // Leaves the scope by an exception, so the checks after the handler show that unwinding
    // restores the formats too.
    throw EConvertError("x");
  } catch (const EConvertError&) {
  }
  EXPECT_EQ(FormatSettings().DecimalSeparator, before);
  EXPECT_NE(FormatSettings().ShortDateFormat, "dd.MM.yyyy");

  // Another thread reading meanwhile sees its own formats, never the scope's.
  std::atomic<bool> installed{false}, seen{false};
  char otherSeparator = 0;
  // Declared outside the block so that it can be joined after the scope has ended.
  std::thread reader;
  {
    TFormatsScope scope(lock, german);
    reader = std::thread([&] {
      while (!installed) std::this_thread::yield();
      otherSeparator = FormatSettings().DecimalSeparator;
      // Set after the separator is stored. The main thread stays in the scope until it sees this
      // flag, so the read surely happens while the other formats are installed.
      seen = true;
    });
    installed = true;
    while (!seen) std::this_thread::yield();
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
  }
  reader.join();
  // Read after the join, so the plain char needs no atomic.
  EXPECT_EQ(otherSeparator, before);
}
