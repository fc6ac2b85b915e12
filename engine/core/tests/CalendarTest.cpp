/*
 * Checks the calendar functions against fixed dates and worked results, using tables where many
 * cases share one call. A date is a day count whose fraction is the time of day, so several tests
 * add a fraction to show that the time leaves a day-based result unchanged. The later tests cover
 * truncated differences between two moments and the splitting of a millisecond count into units.
 * The tests share no state.
 */
#include "engine/core/text/Calendar.h"

#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"

// Weeks start on Monday, and week 1 is the one holding the year's first Thursday. 2005-01-01 is a
// Saturday, so it still counts in week 53 of 2004, while Monday 2008-12-29 already opens week 1 of
// 2009.
TEST(Calendar, IsoWeeks) {
  const struct {
    Word y, m, d, week;
  } cases[] = {{2004, 12, 31, 53}, {2005, 1, 1, 53}, {2005, 1, 2, 53}, {2005, 1, 3, 1},  {2008, 12, 28, 52},
               {2008, 12, 29, 1},  {2009, 1, 1, 1},  {2010, 1, 3, 53}, {2010, 1, 4, 1},  {2015, 12, 31, 53},
               {2016, 1, 4, 1},    {2018, 1, 1, 1},  {2020, 12, 31, 53}, {2021, 1, 3, 53}};
  for (const auto& c : cases)
    EXPECT_EQ(WeekOfYear(EncodeDate(c.y, c.m, c.d) + 0.75), c.week) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(FirstWeekStart(2005), EncodeDate(2005, 1, 3));
  EXPECT_EQ(FirstWeekStart(2009), EncodeDate(2008, 12, 29));
  EXPECT_EQ(FirstWeekStart(2004), EncodeDate(2003, 12, 29));
}

TEST(Calendar, WeekdayAndDayOfYear) {
  EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 6, 3)), 1);  // Monday
  EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 6, 9)), 7);  // Sunday
  EXPECT_EQ(DayOfYear(EncodeDate(2024, 1, 1) + 0.5), 1);
  EXPECT_EQ(DayOfYear(EncodeDate(2024, 12, 31)), 366);
  EXPECT_EQ(DayOfYear(EncodeDate(2023, 3, 1)), 60);
}

TEST(Calendar, NthWeekdayOfMonth) {
  // May 2024: Fridays (6) on 3, 10, 17, 24, 31; Wednesdays (4) on 1, 8, 15, 22, 29.
  const Word friday = 6, wednesday = 4;
  // Kinds 32 to 35 pick the first to fourth occurrence: day 17 gives (17 - 1) / 7 = 2, hence 34.
  // Kinds 31, 37 and 0 match nothing.
  const struct {
    Integer kind;
    Word weekday, day;
    bool expected;
  } cases[] = {
      {32, friday, 3, true},     {32, friday, 10, false},   {33, friday, 10, true},   {34, friday, 17, true},
      {35, friday, 24, true},    {35, friday, 31, false},   {36, friday, 31, true},   {36, friday, 24, false},
      {32, wednesday, 1, true},  {36, wednesday, 29, true}, {32, friday, 1, false},   {36, friday, 30, false},
      {31, friday, 3, false},    {37, friday, 31, false},   {0, friday, 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsNthWeekdayOfMonth(c.kind, c.weekday, EncodeDate(2024, 5, c.day)), c.expected)
        << c.kind << " " << c.weekday << " " << c.day;
}

TEST(Calendar, Differences) {
  const TDateTime a = EncodeDate(2024, 3, 10) + EncodeTime(12, 0, 0, 0);
  // One and a half seconds truncates to 1 or -1, and the spare half keeps floating-point error
  // away from a whole second.
  const TDateTime b = a + 1.5 / 86400;
  EXPECT_EQ(SecondsBetweenDateTimes(b, a), 1);
  EXPECT_EQ(SecondsBetweenDateTimes(a, b), -1);
  EXPECT_EQ(HoursBetweenDateTimes(a + 0.99, a), 23);
  EXPECT_EQ(DaysBetweenDateTimes(a + 2.9, a), 2);
  EXPECT_EQ(DaysBetweenDateTimes(a, a + 2.9), -2);
  EXPECT_EQ(WeeksBetweenDateTimes(a + 13.9, a), 1);
  EXPECT_EQ(WeeksBetweenDateTimes(a + 14, a), 2);
  // Across midnight: the millisecond part borrows from the day part.
  EXPECT_EQ(HoursBetweenDateTimes(EncodeDate(2024, 1, 2) + 0.25, EncodeDate(2024, 1, 1) + 0.75), 12);
}

TEST(Calendar, MillisecondSplit) {
  EXPECT_EQ(YearsFromMSecs(31536000001LL), 1);
  EXPECT_EQ(MSecsFromMSecs(31536000001LL), 1);
  // A year here is a flat 365 days, 31536000000 ms, with no leap days.
  const Int64 value = 2 * 31536000000LL + 3 * 86400000LL + 4 * 3600000LL + 5 * 60000LL + 6 * 1000LL + 7;
  EXPECT_EQ(YearsFromMSecs(value), 2);
  EXPECT_EQ(DaysFromMSecs(value), 3);
  EXPECT_EQ(HoursFromMSecs(value), 4);
  EXPECT_EQ(MinsFromMSecs(value), 5);
  EXPECT_EQ(SecsFromMSecs(value), 6);
  EXPECT_EQ(MSecsFromMSecs(value), 7);
}
