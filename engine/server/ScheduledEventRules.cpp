/*
 * Decides from an event's settings, its last run and the current time whether it should start.
 * Each run kind needs the time of day inside the window and the date inside the range, then adds
 * its own rule. The functions change nothing and read no clock, so the result rests on the
 * arguments alone.
 */
#include "engine/server/ScheduledEventRules.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/text/Calendar.h"
#include "platform/rtl/DateTime.h"

namespace detail {
namespace {

constexpr Int64 MSecsInDay = 86400000;

bool IsMonthlyDay(const TConfigEventData& event, TDateTime now) {
  Word year, month, day;
  DecodeDate(now, year, month, day);
  if (!event.Months[month - 1]) return false;
  // A plain day of the month. 31 does not match in a shorter month, so the event is not due there.
  if (event.DayOfMonth >= 1 && event.DayOfMonth <= 31) return day == event.DayOfMonth;
  // Outside 1 to 31, only the codes for an nth weekday are accepted; other values never match.
  if (event.DayOfMonth < NTH_WEEKDAY_FIRST || event.DayOfMonth > NTH_WEEKDAY_LAST) return false;
  return IsNthWeekdayOfMonth(event.DayOfMonth, event.Weekday, now);
}

}  // namespace
}  // namespace detail

Int64 DatePartOf(TDateTime value) {
  // Rounds to whole milliseconds before dividing, so a value a tiny fraction below midnight does
  // not fall on the day before. 2.25 becomes 194400000 ms, which is day 2 with 21600000 ms, or
  // 06:00, left over.
  return std::llround(value * double(detail::MSecsInDay)) / detail::MSecsInDay;
}

Int64 TimeOfDayMsOf(TDateTime value) {
  return std::llabs(std::llround(value * double(detail::MSecsInDay))) % detail::MSecsInDay;
}

bool IsInEventWindow(const TConfigEventData& event, TDateTime now) {
  const Int64 time = TimeOfDayMsOf(now);
  return time >= TimeOfDayMsOf(event.StartTime) && time <= TimeOfDayMsOf(event.EndTime);
}

bool IsInEventRange(const TConfigEventData& event, TDateTime now) {
  const Int64 date = DatePartOf(now);
  return date >= DatePartOf(event.StartDate) && date <= DatePartOf(event.EndDate);
}

bool IsScheduledEventDue(const TConfigEventData& event, TDateTime lastRun, TDateTime now) {
  const bool window = IsInEventWindow(event, now);
  const bool range = IsInEventRange(event, now);
  switch (event.RunKind) {
    case ekOnce:
      // A last run of 0 stands for never having run.
      return lastRun == 0 && window && range;
    case ekHourly:
      return HoursBetweenDateTimes(now, lastRun) >= event.Interval && window && range;
    case ekDaily:
      return DaysBetweenDateTimes(now, lastRun) >= event.Interval && window && range;
    case ekWeekly:
      // DayOfWeek counts from 1 and the Days array from 0.
      return WeeksBetweenDateTimes(now, lastRun) >= event.Interval && event.Days[size_t(DayOfWeek(now) - 1)] &&
             window && range;
    case ekMonthly: {
      if (!range || !detail::IsMonthlyDay(event, now) || !window) return false;
      // One run a day: a completed run stamped inside today's window stands.
      return !(DatePartOf(lastRun) == DatePartOf(now) && lastRun != 0 && IsInEventWindow(event, lastRun));
    }
    default:
      return false;
  }
}
