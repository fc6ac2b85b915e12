#pragma once
// Calendar arithmetic for the SQL date functions and the server's scheduled events.
#include "platform/rtl/Types.h"

// Whole units between two date-times (a − b), truncated towards zero.
Int64 SecondsBetweenDateTimes(TDateTime a, TDateTime b);
Int64 HoursBetweenDateTimes(TDateTime a, TDateTime b);
Int64 DaysBetweenDateTimes(TDateTime a, TDateTime b);
Int64 WeeksBetweenDateTimes(TDateTime a, TDateTime b);

// Monday 1 .. Sunday 7.
Word IsoDayOfWeek(TDateTime date);
Word DayOfYear(TDateTime date);
// The Monday of the week holding January 4.
TDateTime FirstWeekStart(Word year);
// ISO 8601 week number.
Word WeekOfYear(TDateTime date);

// Kinds of IsNthWeekdayOfMonth; weekday is Sunday 1 .. Saturday 7.
constexpr Integer NTH_WEEKDAY_FIRST = 32;
constexpr Integer NTH_WEEKDAY_SECOND = 33;
constexpr Integer NTH_WEEKDAY_THIRD = 34;
constexpr Integer NTH_WEEKDAY_FOURTH = 35;
constexpr Integer NTH_WEEKDAY_LAST = 36;
bool IsNthWeekdayOfMonth(Integer kind, Word weekday, TDateTime date);

// A millisecond count split into 365-day years, days, hours, minutes, seconds and milliseconds;
// each returns its own unit after the larger ones are removed.
Int64 YearsFromMSecs(Int64 msecs);
Int64 DaysFromMSecs(Int64 msecs);
Int64 HoursFromMSecs(Int64 msecs);
Int64 MinsFromMSecs(Int64 msecs);
Int64 SecsFromMSecs(Int64 msecs);
Int64 MSecsFromMSecs(Int64 msecs);
