#pragma once
// Dates and times as TDateTime: days since 1899-12-30, fraction = time of day.
#include <cstdint>

#include "platform/rtl/Types.h"

inline constexpr double HoursPerDay = 24;
inline constexpr double MinsPerDay = 24 * 60;
inline constexpr double SecsPerDay = 24 * 60 * 60;
inline constexpr double MSecsPerDay = 24.0 * 60 * 60 * 1000;
// Days from 0001-01-01 to 1899-12-30.
inline constexpr int DateDelta = 693594;
// TDateTime of 1970-01-01.
inline constexpr double UnixDateDelta = 25569;

bool IsLeapYear(Word year);
Word DaysInMonth(Word year, Word month);
TDateTime EncodeDate(Word year, Word month, Word day);  // EConvertError when invalid
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);  // EConvertError when invalid
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time);
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);
int DayOfWeek(TDateTime date);  // 1 = Sunday

// Local time.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Milliseconds since 1970-01-01 (UTC) as a TDateTime, without a zone shift.
TDateTime DateTimeFromUnixMs(int64_t ms);
int64_t DateTimeToUnixMs(TDateTime value);

String FormatDateTime(const String& fmt, TDateTime value);
String DateToStr(TDateTime value);
String TimeToStr(TDateTime value);
String DateTimeToStr(TDateTime value);
TDateTime StrToDate(const String& s);
bool TryStrToDate(const String& s, TDateTime& value);
TDateTime StrToTime(const String& s);
bool TryStrToTime(const String& s, TDateTime& value);
TDateTime StrToDateTime(const String& s);
bool TryStrToDateTime(const String& s, TDateTime& value);
