/*
 * Checks date and time values held as doubles, in which the whole part counts days from 1899-12-30
 * and the fraction is the time of day. The tests go from encoding and decoding, through Unix
 * milliseconds and the clock, to formatting and parsing text. The text functions read one shared
 * settings object, so tests that change it hold a guard that puts it back. For negative values the
 * fraction still counts forward from midnight, which several cases check.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// Copies the shared settings when built and restores them when destroyed, even if a failed
// assertion leaves the test early. Create it before the first change.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(FormatSettings()) {}
  ~SettingsGuard() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

}  // namespace

TEST(DateTime, EncodeKnownDays) {
  // The last number is the weekday from 1 for Sunday to 7 for Saturday: day 0 was a Saturday, so
  // day -1 gives 6.
  const struct { Word y, m, d; double serial; int dow; } cases[] = {
      {1899, 12, 30, 0, 7}, {1899, 12, 29, -1, 6}, {1900, 1, 1, 2, 2},     {1970, 1, 1, 25569, 5},
      {2000, 2, 29, 36585, 3}, {2024, 3, 1, 45352, 6}, {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(DayOfWeek(c.serial), c.dow) << c.serial;
    Word y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

TEST(DateTime, RoundTripEveryDayAcrossLeapRules) {
  // 1896..1904 crosses the non-leap 1900; 1996..2004 the leap 2000.
  for (Word base : {1896, 1996}) {
    // Starts one day early so that the first comparison in the loop holds as well.
    double previous = EncodeDate(base, 1, 1) - 1;
    for (Word y = base; y <= base + 8; ++y) {
      for (Word m = 1; m <= 12; ++m) {
        for (Word d = 1; d <= DaysInMonth(y, m); ++d) {
          const double serial = EncodeDate(y, m, d);
          // Consecutive dates must differ by exactly one, so a leap day too many or too few shows
          // up at the date where it occurs.
          ASSERT_EQ(serial, previous + 1) << y << "-" << m << "-" << d;
          previous = serial;
          Word yy, mm, dd;
          // Below zero the time is subtracted: day -1 at 18:00 is -1.75, and adding 0.75 would
          // give -0.25, which belongs to day 0.
          DecodeDate(serial < 0 ? serial - 0.75 : serial + 0.75, yy, mm, dd);  // time of day keeps the day
          ASSERT_TRUE(yy == y && mm == m && dd == d) << serial;
        }
      }
    }
  }
}

TEST(DateTime, LeapYearsAndInvalidDates) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  TDateTime d;
  // The Try forms report bad parts by returning false, while the plain forms throw EConvertError.
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, d));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, d));
  EXPECT_FALSE(TryEncodeDate(2023, 4, 31, d));
  EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, d));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, d));
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DateTime, TimeOfDayIgnoresSign) {
  Word h, n, s, ms;
  DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, ms);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(ms, 250);
  // -1.25 is 1899-12-29 06:00.
  Word y, m, d;
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ(y, 1899);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 29);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(n, 0);
  // A time that rounds to midnight moves to the next day.
  DecodeDateTime(1.9999999999, y, m, d, h, n, s, ms);
  // The input is about 9 microseconds short of midnight. Rounded to milliseconds the time is a
  // full day, so day 1 becomes day 2, 1900-01-01.
  EXPECT_EQ(d, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(h, 0);
}

TEST(DateTime, UnixMilliseconds) {
  EXPECT_EQ(DateTimeFromUnixMs(0), 25569);
  EXPECT_DOUBLE_EQ(DateTimeFromUnixMs(86400000LL + 43200000LL), 25570.5);
  // 25569 days back is 1899-12-30, one day more and six hours forward gives 06:00 on the 29th. On
  // a straight count that is -0.75, but the date form is -1.25.
  const double before = DateTimeFromUnixMs(-2209161600000LL - 86400000LL + 21600000LL);  // 1899-12-29 06:00
  EXPECT_DOUBLE_EQ(before, -1.25);
  EXPECT_EQ(DateTimeToUnixMs(before), -2209161600000LL - 86400000LL + 21600000LL);
  EXPECT_EQ(DateTimeToUnixMs(EncodeDate(2024, 3, 1) + EncodeTime(1, 2, 3, 4)), 1709254923004LL);
}

TEST(DateTime, ClockIsSane) {
  const TDateTime now = Now();
  // A lower bound only, since the real clock cannot be compared with a fixed value.
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_EQ(Date(), std::trunc(Date()));
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
}

TEST(FormatDateTime, Tokens) {
  // Taken before anything else, because the separator and the short date format are changed at the
  // end.
  SettingsGuard guard;
  const TDateTime v = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);  // a Tuesday
  const struct { const char* fmt; const char* text; } cases[] = {
      {"d dd ddd dddd", "5 05 Tue Tuesday"},
      {"m mm mmm mmmm", "3 03 Mar March"},
      {"yy yyyy", "24 2024"},
      {"h hh n nn s ss z zzz", "14 14 7 07 9 09 45 045"},
      {"hh:mm", "14:07"},          // m after h is minutes
      {"hh:nn mm", "14:07 03"},    // but not after another token
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h a/p", "2 p"},
      {"h:nn ampm", "2:07 PM"},
      {"yyyy/mm/dd", "2024/03/05"},
      {"'d' \"m\" d", "d m 5"},
      {"ddddd", "3/5/2024"},
      {"dddddd", "Tuesday, March 5, 2024"},
      {"t", "2:07 PM"},
      {"tt", "2:07:09 PM"},
      {"c", "3/5/2024 2:07:09 PM"},
      {"", "3/5/2024 2:07:09 PM"},
      {"[x]", "[x]"},
  };
  // An empty format gives the same text as "c".
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, v), c.text) << c.fmt;
  // At midnight "c" leaves the time out.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "3/5/2024");
  // On the 12-hour clock hour 0 is shown as 12 am and hour 12 as 12 pm.
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0)), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(12, 0, 0, 0)), "12 pm");
  // The slash in a format stands for this separator, so "dd/mm/yyyy" prints dots.
  FormatSettings().DateSeparator = '.';
  FormatSettings().ShortDateFormat = "dd/mm/yyyy";
  EXPECT_EQ(DateToStr(v), "05.03.2024");
}

TEST(StrToDateTime, Parsing) {
  SettingsGuard guard;
  EXPECT_EQ(StrToDate("3/5/2024"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDate(" 12/31/1999 "), EncodeDate(1999, 12, 31));
  EXPECT_DOUBLE_EQ(StrToTime("14:07:09"), EncodeTime(14, 7, 9, 0));
  EXPECT_DOUBLE_EQ(StrToTime("2:07 PM"), EncodeTime(14, 7, 0, 0));
  EXPECT_DOUBLE_EQ(StrToTime("12:00 AM"), 0);
  EXPECT_DOUBLE_EQ(StrToDateTime("3/5/2024 2:07:09 PM"), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
  // Time text alone is accepted and leaves the day part at 0.
  EXPECT_DOUBLE_EQ(StrToDateTime("10:30"), EncodeTime(10, 30, 0, 0));
  TDateTime d;
  // Beyond impossible dates, a fourth part and trailing text are refused too.
  for (const char* bad : {"", "2/30/2024", "13/1/2024", "1/2/3/4", "abc", "3/5/2024x"}) EXPECT_FALSE(TryStrToDate(bad, d)) << bad;
  // An hour needs its minutes, and 13 does not go with PM.
  for (const char* bad : {"25:00", "10", "13:00 PM", "10:", "10:61"}) EXPECT_FALSE(TryStrToTime(bad, d)) << bad;
  EXPECT_THROW(StrToDate("x"), EConvertError);
  // Two-digit years fall within 50 years before the current year.
  Word y, m, dd;
  // Next year's last two digits must give next year, not the one a century earlier. In 2024 the
  // text is "1/1/25" and the result 2025.
  DecodeDate(Date(), y, m, dd);
  DecodeDate(StrToDate("1/1/" + std::to_string((y + 1) % 100)), y, m, dd);
  Word cy, cm, cd;
  DecodeDate(Date(), cy, cm, cd);
  EXPECT_EQ(y, cy + 1);
  // The order of day, month and year in the text follows the short date format, so the same digits
  // now read as 5 March.
  FormatSettings().ShortDateFormat = "dd/MM/yyyy";
  EXPECT_EQ(StrToDate("05/03/2024"), EncodeDate(2024, 3, 5));
  FormatSettings().ShortDateFormat = "yyyy-mm-dd";
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(StrToDate("2024-03-05"), EncodeDate(2024, 3, 5));
  // Round trip through the text forms.
  FormatSettings() = TFormatSettings();
  // Whole seconds, because the text form carries no milliseconds.
  const TDateTime v = EncodeDate(1987, 11, 23) + EncodeTime(23, 59, 58, 0);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v)), v);
}
