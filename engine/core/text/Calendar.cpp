/*
 * Works out differences between date-times, ISO weekdays and week numbers, nth-weekday tests and
 * the parts of a millisecond count. Differences first split each value into whole days and
 * milliseconds; week numbers count from the Monday that starts week 1. No state is kept between
 * calls.
 */
#include "engine/core/text/Calendar.h"

#include <cmath>
#include <cstdlib>

#include "platform/rtl/DateTime.h"

namespace detail {
namespace {

constexpr Int64 kDateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30
constexpr Int64 kMSecsPerDay = 86400000;
constexpr Int64 kMSecsPerYear = 365 * kMSecsPerDay;

struct TDayAndTime {
  Int64 Days;
  Int64 MSecs;
};

// A negative TDateTime counts days backwards while its fraction still runs forward from midnight,
// hence the absolute value: -1.25 gives day kDateDelta - 1 and 21600000 ms, which is 06:00.
TDayAndTime Split(TDateTime value) {
  const Int64 total = std::llround(value * double(kMSecsPerDay));
  return {kDateDelta + total / kMSecsPerDay, std::llabs(total) % kMSecsPerDay};
}

// Truncates once, after adding both parts: from 23:00 to 01:00 the next day is 1 * 24 + (3600000 -
// 82800000) / 3600000 = 2 hours.
Int64 Between(TDateTime a, TDateTime b, double unitsPerDay, double msecsPerUnit) {
  const TDayAndTime x = Split(a), y = Split(b);
  return Int64(std::trunc(double(x.Days - y.Days) * unitsPerDay + double(x.MSecs - y.MSecs) / msecsPerUnit));
}

Word YearOf(TDateTime date) {
  Word year, month, day;
  DecodeDate(date, year, month, day);
  return year;
}

}  // namespace
}  // namespace detail

Int64 SecondsBetweenDateTimes(TDateTime a, TDateTime b) { return detail::Between(a, b, 86400, 1000); }
Int64 HoursBetweenDateTimes(TDateTime a, TDateTime b) { return detail::Between(a, b, 24, 3600000); }
Int64 DaysBetweenDateTimes(TDateTime a, TDateTime b) { return detail::Between(a, b, 1, 86400000); }
Int64 WeeksBetweenDateTimes(TDateTime a, TDateTime b) { return detail::Between(a, b, 1.0 / 7, 604800000); }

// DayOfWeek has Sunday as 1, so Sunday gives 6 % 7 + 1 = 7 and Monday 7 % 7 + 1 = 1.
Word IsoDayOfWeek(TDateTime date) { return Word((DayOfWeek(date) + 5) % 7 + 1); }

Word DayOfYear(TDateTime date) {
  return Word(std::trunc(date) - std::trunc(EncodeDate(detail::YearOf(date), 1, 1)) + 1);
}

TDateTime FirstWeekStart(Word year) {
  const TDateTime january4 = EncodeDate(year, 1, 4);
  return january4 - (IsoDayOfWeek(january4) - 1);
}

Word WeekOfYear(TDateTime date) {
  const Word year = detail::YearOf(date);
  const TDateTime day = std::trunc(date);
  TDateTime start = FirstWeekStart(year);
  const TDateTime nextStart = FirstWeekStart(Word(year + 1));
  // Days near New Year can belong to a neighbouring year's weeks: 2021-01-01 precedes 2021-01-04,
  // so it counts from 2019-12-30, n is 369 and the week is 53.
  if (day >= nextStart)
    start = nextStart;
  else if (day < start)
    start = FirstWeekStart(Word(year - 1));
  const Word n = Word(day - start + 1);
  return Word(n % 7 == 0 ? n / 7 : n / 7 + 1);
}

bool IsNthWeekdayOfMonth(Integer kind, Word weekday, TDateTime date) {
  if (kind < NTH_WEEKDAY_FIRST || kind > NTH_WEEKDAY_LAST) return false;
  Word year, month, dayOfDate;
  DecodeDate(date, year, month, dayOfDate);
  const Word last = DaysInMonth(year, month);
  if (kind == NTH_WEEKDAY_LAST) {
    // Scanning back from the month's end, the first hit is the last such weekday, whether it is
    // the fourth or the fifth.
    for (Word d = last; d >= 1; --d)
      if (DayOfWeek(EncodeDate(year, month, d)) == weekday) return d == dayOfDate;
    return false;
  }
  const Integer wanted = kind - NTH_WEEKDAY_FIRST + 1;
  Integer seen = 0;
  for (Word d = 1; d <= last; ++d) {
    if (DayOfWeek(EncodeDate(year, month, d)) == weekday && ++seen == wanted) return d == dayOfDate;
  }
  return false;
}

Int64 YearsFromMSecs(Int64 msecs) { return msecs / detail::kMSecsPerYear; }
// Years are a whole number of days, so the smaller units below need not remove them first.
Int64 DaysFromMSecs(Int64 msecs) { return msecs % detail::kMSecsPerYear / detail::kMSecsPerDay; }
Int64 HoursFromMSecs(Int64 msecs) { return msecs % detail::kMSecsPerDay / 3600000; }
Int64 MinsFromMSecs(Int64 msecs) { return msecs % 3600000 / 60000; }
Int64 SecsFromMSecs(Int64 msecs) { return msecs % 60000 / 1000; }
Int64 MSecsFromMSecs(Int64 msecs) { return msecs % 1000; }
