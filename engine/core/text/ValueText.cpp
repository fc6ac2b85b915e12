/*
 * Converts dates, times, floats and currency values to and from text, and to and from the stored
 * form of table fields. Parsing is done by local helpers that report failure as false; the TextTo
 * functions turn that into EConvertError, while the IsValid functions pass it on. The field
 * functions work in place: they read the buffer, convert, and write the result over the same
 * bytes, returning false on bad input. Day numbers and milliseconds come from one splitting
 * helper, so the date and time parts of a value agree on rounding. Float and currency texts pass
 * through the decimal separator of the shared format settings. The last part truncates, rounds and
 * raises numbers to powers.
 */
#include "engine/core/text/ValueText.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/EngineFormatSettings.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int64_t kMSecsPerDay = 86400000;
constexpr int64_t kLastDayNumber = 3652059;  // 9999-12-31

// Splits a date-time into its day number and milliseconds of day; the
// milliseconds are rounded and a full day carries into the next one. Before
// 1899-12-30 the class library keeps the time of day as a positive fraction
// below a negative day, so the carry moves forward there as well.
void SplitDateTime(TDateTime value, int64_t& dayNumber, int64_t& msecs) {
  // NaN, infinities and huge values become day 0 with no time, because casting them to an integer
  // would be undefined.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) {
    dayNumber = 0;
    msecs = 0;
    return;
  }
  const double whole = std::trunc(value);
  dayNumber = static_cast<int64_t>(whole) + DateDelta;
  // The fraction is taken without its sign: -1.25 gives the day one before DateDelta and 21600000
  // ms, which is 06:00 on that day.
  msecs = std::llround(std::fabs(value - whole) * static_cast<double>(kMSecsPerDay));
  // Rounding can reach a full day: a fraction within half a millisecond of midnight gives
  // 86400000, which becomes 0 ms of the next day.
  if (msecs >= kMSecsPerDay) {
    msecs -= kMSecsPerDay;
    ++dayNumber;
  }
}

// The class library's way of adding a time of day to a date before 1899-12-30.
TDateTime Compose(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

String Pad2(int value) {
  String s = std::to_string(value);
  return s.size() < 2 ? "0" + s : s;
}

[[noreturn]] void NotValid(const char* what, const String& text) {
  throw EConvertError(Format(String("'%s' is not a valid ") + what, text));
}

bool ParseRange(const String& text, int32_t low, int32_t high, int32_t& value) {
  return TryStrToInt(text, value) && value >= low && value <= high;
}

String ReplaceChar(String text, char from, char to) {
  if (from != to)
    for (char& c : text)
      if (c == from) c = to;
  return text;
}

// Removes the first occurrence of marker (compared upper-cased) from text.
bool RemoveMarker(String& text, const char* marker) {
  // The position found in the upper-cased copy is used in the original, so the marker matches in
  // either case and anywhere in the text.
  const size_t at = UpperCase(text).find(marker);
  if (at == String::npos) return false;
  // The callers pass only "AM" or "PM", so the length is fixed at two characters.
  text.erase(at, 2);
  return true;
}

// 12-hour rule shared by the fixed and the format-driven time parsers.
bool ApplyTwelveHour(int32_t& hour, int offset) {
  // 12 AM is hour 0 and 12 PM stays 12; other hours just add the offset, so 1 PM gives 13. An hour
  // such as 13 PM gives 25, which the range check in EncodeTimeParts then rejects.
  if (hour == 12) hour = offset == 0 ? 0 : 12;
  else hour += offset;
  return true;
}

bool EncodeTimeParts(int32_t hour, int32_t minute, int32_t second, int32_t msec, TDateTime& value) {
  // The ranges are checked before the casts, since narrowing to Word would turn 65536 into a valid
  // 0.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  return TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second),
                       static_cast<Word>(msec), value);
}

bool EncodeDateParts(int32_t year, int32_t month, int32_t day, TDateTime& value) {
  // As with times, the check must precede the narrowing casts. A day that passes it may still not
  // exist in its month, which is left to TryEncodeDate.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  return TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), value);
}

Word CurrentYear() {
  Word y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

bool IsDateFormatLetter(char c) {
  const char u = UpCase(c);
  // A space counts as a format letter so that it is not picked as the separator.
  return u == 'D' || u == 'M' || u == 'Y' || c == ' ';
}

bool IsTimeFormatLetter(char c) {
  const char u = UpCase(c);
  return u == 'H' || u == 'M' || u == 'S' || u == 'Z' || u == 'A' || u == 'P' || c == ' ';
}

// The next part of text from pos: up to the separator (consumed), or, when
// stopAtDot and no separator follows, up to a "."; otherwise the rest.
String NextPart(const String& text, size_t& pos, char separator, bool hasSeparator, bool stopAtDot) {
  // Past the end each further part is empty, so the callers can ask for a fixed number of parts.
  if (pos >= text.size()) return String();
  size_t end = hasSeparator ? text.find(separator, pos) : String::npos;
  if (end == String::npos && stopAtDot) end = text.find('.', pos);
  String part;
  if (end == String::npos) {
    part = text.substr(pos);
    pos = text.size();
  } else {
    part = text.substr(pos, end - pos);
    pos = end + 1;
  }
  return part;
}

bool TextToDateParts(const String& text, TDateTime& value) {
  const size_t first = text.find('-');
  // Both dashes are required, and the text is cut at the first two: "2024-02-15" gives 2024, 02
  // and 15. An empty piece fails the integer conversion.
  if (first == String::npos) return false;
  const String rest = text.substr(first + 1);
  const size_t second = rest.find('-');
  if (second == String::npos) return false;
  int32_t year, month, day;
  return TryStrToInt(text.substr(0, first), year) && TryStrToInt(rest.substr(0, second), month) &&
         TryStrToInt(rest.substr(second + 1), day) && EncodeDateParts(year, month, day, value);
}

bool TextToTimeParts(const String& text, TDateTime& value) {
  String s = text;
  bool twelveHour = false;
  int offset = 0;
  // The marker goes first and the trim follows, because removing "PM" from "02:30 PM" leaves a
  // space behind the minutes.
  if (RemoveMarker(s, "AM")) {
    twelveHour = true;
  } else if (RemoveMarker(s, "PM")) {
    twelveHour = true;
    offset = 12;
  }
  s = Trim(s);
  const size_t colon = s.find(':');
  if (colon == String::npos) return false;
  // Seconds and milliseconds keep 0 when the text has none, so "10:20" is a complete time.
  int32_t hour, minute, second = 0, msec = 0;
  if (!TryStrToInt(s.substr(0, colon), hour)) return false;
  const String rest = s.substr(colon + 1);
  const size_t colon2 = rest.find(':');
  if (colon2 != String::npos) {
    if (!TryStrToInt(rest.substr(0, colon2), minute)) return false;
    const String secs = rest.substr(colon2 + 1);
    const size_t dot = secs.find('.');
    if (dot != String::npos) {
      // The digits after the dot are a count of milliseconds, not a decimal fraction: ".5" means 5
      // ms. TimeToText writes them the same way.
      if (!TryStrToInt(secs.substr(0, dot), second) || !TryStrToInt(secs.substr(dot + 1), msec)) return false;
    } else if (!TryStrToInt(secs, second)) {
      return false;
    }
  } else if (!TryStrToInt(rest, minute)) {
    return false;
  }
  if (twelveHour) ApplyTwelveHour(hour, offset);
  return EncodeTimeParts(hour, minute, second, msec, value);
}

bool TextToDateTimeParts(const String& text, TDateTime& value) {
  // Only the first space separates date from time, so the one before an AM or PM marker stays in
  // the time part.
  const size_t space = text.find(' ');
  if (space != String::npos) {
    TDateTime date, time;
    if (!TextToDateParts(text.substr(0, space), date) || !TextToTimeParts(text.substr(space + 1), time)) return false;
    value = Compose(date, time);
    return true;
  }
  // Without a space the text is a single part, and a colon marks it as a time.
  if (text.find(':') != String::npos) return TextToTimeParts(text, value);
  return TextToDateParts(text, value);
}

// Derives the separator and the field order from the format, then cuts the text by them.
// "DD/MM/YYYY" gives "/" and the order D, M, Y, so "05/03/2024" is 5 March 2024. The number of
// repeated letters has no effect.
bool DateByFormat(const String& text, const String& format, Word currentYear, TDateTime& value) {
  char separator = 0;
  bool hasSeparator = false;
  char order[3];
  int fields = 0;
  for (char c : format) {
    if (!IsDateFormatLetter(c)) {
      // The first character that is not a format letter becomes the separator; later ones are
      // ignored, so a format with two different separators is cut by the first alone.
      if (!hasSeparator) {
        separator = c;
        hasSeparator = true;
      }
      continue;
    }
    const char u = UpCase(c);
    // The limit of three fields also keeps writes within the order array.
    if (u == ' ' || fields == 3) continue;
    bool known = false;
    for (int i = 0; i < fields; ++i) known = known || order[i] == u;
    if (!known) order[fields++] = u;
  }
  String parts[3];
  size_t pos = 0;
  for (String& part : parts) part = NextPart(text, pos, separator, hasSeparator, false);
  String dayText, monthText, yearText;
  for (int i = 0; i < fields; ++i) {
    if (order[i] == 'D') dayText = parts[i];
    else if (order[i] == 'M') monthText = parts[i];
    else yearText = parts[i];
  }
  int32_t year, month, day;
  // A field that is absent from the format or the text has an empty string here and fails the
  // conversion.
  if (!TryStrToInt(yearText, year) || !TryStrToInt(monthText, month) || !TryStrToInt(dayText, day)) return false;
  // The number of characters decides, not the value: "0024" is taken as the year 24.
  if (yearText.size() <= 2) {
    const int window = TwoDigitYearCenturyWindow();
    const int start = currentYear - window;
    // Places a short year in the 100 years that begin at start. With current year 2024 and a
    // window of 50, start is 1974: "80" becomes 1980, while "30" becomes 1930, lies before 1974
    // and moves to 2030. A window of 0 uses the century of the current year.
    year += start / 100 * 100;
    if (window != 0 && year < start) year += 100;
  }
  return EncodeDateParts(year, month, day, value);
}

// Works like DateByFormat, with up to four fields and an optional AM/PM marker. The marker is
// looked for in the text only when the format asks for it.
bool TimeByFormat(const String& text, const String& format, TDateTime& value) {
  char separator = 0;
  bool hasSeparator = false;
  bool twelveHour = false;
  char order[4];
  int fields = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (!IsTimeFormatLetter(c)) {
      if (!hasSeparator) {
        separator = c;
        hasSeparator = true;
      }
      continue;
    }
    const char u = UpCase(c);
    // The pair is consumed as a whole; otherwise its M would be recorded as the minute field.
    if ((u == 'A' || u == 'P') && i + 1 < format.size() && UpCase(format[i + 1]) == 'M') {
      twelveHour = true;
      ++i;
      continue;
    }
    if (u != 'H' && u != 'M' && u != 'S' && u != 'Z') continue;
    bool known = false;
    for (int k = 0; k < fields; ++k) known = known || order[k] == u;
    if (!known && fields < 4) order[fields++] = u;
  }
  String parts[4];
  size_t pos = 0;
  bool marker = false;
  int offset = 0;
  for (String& part : parts) {
    // A dot ends a part once no separator is left: with ":" as separator, "10:20:30.250" gives 10,
    // 20, 30 and 250, although the dot differs from the separator.
    part = NextPart(text, pos, separator, hasSeparator, true);
    if (twelveHour) {
      if (RemoveMarker(part, "AM")) {
        marker = true;
        offset = 0;
      } else if (RemoveMarker(part, "PM")) {
        marker = true;
        offset = 12;
      }
    }
    // Trimming comes after the marker removal, so "30 PM" is left as "30".
    part = Trim(part);
  }
  // Hour and minute start at -1, so a format that lacks either one fails the range check. Seconds
  // and milliseconds may be absent.
  int32_t hour = -1, minute = -1, second = 0, msec = 0;
  for (int i = 0; i < fields; ++i) {
    const String& part = parts[i];
    const bool optional = order[i] == 'S' || order[i] == 'Z';
    int32_t v = 0;
    // An empty part is accepted as 0 only for seconds and milliseconds.
    if (!(optional && part.empty()) && !TryStrToInt(part, v)) return false;
    switch (order[i]) {
      case 'H': hour = v; break;
      case 'M': minute = v; break;
      case 'S': second = v; break;
      default: msec = v; break;
    }
  }
  // This waits until the fields are assigned because the marker usually sits in the last part
  // while the hour is in an earlier one. Without a marker the hour is taken as a 24-hour value.
  if (marker) ApplyTwelveHour(hour, offset);
  return EncodeTimeParts(hour, minute, second, msec, value);
}

// Null-terminated text of a buffer; false when no terminator lies within it.
bool BufferText(const Byte* buffer, Integer bufferSize, String& text) {
  if (buffer == nullptr || bufferSize <= 0) return false;
  // The search is bounded by the buffer size, so an unterminated field is refused instead of being
  // read past its end.
  const void* end = std::memchr(buffer, 0, static_cast<size_t>(bufferSize));
  if (end == nullptr) return false;
  text.assign(reinterpret_cast<const char*>(buffer), static_cast<const Byte*>(end) - buffer);
  return true;
}

bool PutText(Byte* buffer, Integer bufferSize, const String& text) {
  if (buffer == nullptr || bufferSize <= 0) return false;
  // The terminator needs one more byte than the text. A text that does not fit is not cut: the
  // field becomes an empty string and the result is false.
  if (text.size() + 1 > static_cast<size_t>(bufferSize)) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return true;
}

// A timestamp is stored as an 8-byte double, a date or time as a 4-byte integer.
int StoredDateTimeSize(Integer dataType) { return dataType == 11 ? 8 : 4; }

// The stored form of a date-time value in a date (2), time (10) or timestamp (11) field.
void PutDateTimeField(Byte* buffer, Integer dataType, TDateTime value) {
  if (dataType == 2) StoreI32(buffer, DateTimeToDayNumber(value));
  else if (dataType == 10) StoreI32(buffer, DateTimeToTimeMSecs(value));
  else StoreDouble(buffer, DateTimeToTimeStampMSecs(value));
}

bool IsDateTimeType(Integer dataType) { return dataType == 2 || dataType == 10 || dataType == 11; }

[[noreturn]] void Overflow() { throw EConvertError("Floating point overflow"); }

int64_t CheckedCurrency(Int128 value) {
  // The callers compute in 128 bits, so an excess is still visible here before the value is
  // narrowed.
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) Overflow();
  return static_cast<int64_t>(value);
}

int64_t Pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

// --- stored forms ----------------------------------------------------------------------

Integer DateTimeToDayNumber(TDateTime value) {
  int64_t day, msecs;
  // The split may carry into the next day, so a value just before midnight can give the following
  // day number.
  SplitDateTime(value, day, msecs);
  return static_cast<Integer>(day);
}

TDateTime DayNumberToDateTime(Integer dayNumber) { return static_cast<double>(dayNumber) - DateDelta; }

Integer DateTimeToTimeMSecs(TDateTime value) {
  int64_t day, msecs;
  SplitDateTime(value, day, msecs);
  return static_cast<Integer>(msecs);
}

TDateTime TimeMSecsToDateTime(Integer msecs) { return static_cast<double>(msecs) / MSecsPerDay; }

double DateTimeToTimeStampMSecs(TDateTime value) {
  int64_t day, msecs;
  SplitDateTime(value, day, msecs);
  // Up to the year 9999 the result stays below 2^53, so the double holds each millisecond exactly.
  return static_cast<double>(day) * static_cast<double>(kMSecsPerDay) + static_cast<double>(msecs);
}

bool TryTimeStampMSecsToDateTime(double msecs, TDateTime& value) {
  if (!std::isfinite(msecs)) return false;
  const double day = std::floor(msecs / static_cast<double>(kMSecsPerDay));
  // Limits the result to 0001-01-01 through 9999-12-31, where day 1 is the first of these dates.
  if (day < 1 || day > kLastDayNumber) return false;
  const double time = msecs - day * static_cast<double>(kMSecsPerDay);
  // The time is a positive remainder, so Compose is needed to subtract it for dates before
  // 1899-12-30.
  value = Compose(day - DateDelta, time / MSecsPerDay);
  return true;
}

// --- fixed form ----------------------------------------------------------------------------

String DateToText(TDateTime value) {
  Word y, m, d;
  // Going through the day number applies the same rounding carry as TimeToText; without it, a
  // value that rounds up to midnight would show 00:00 with the previous date.
  DecodeDate(DayNumberToDateTime(DateTimeToDayNumber(value)), y, m, d);
  String year = std::to_string(y);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + Pad2(m) + "-" + Pad2(d);
}

String TimeToText(bool twentyFourHour, TDateTime value) {
  int64_t ms = DateTimeToTimeMSecs(value);
  int hour = static_cast<int>(ms / 3600000);
  const int minute = static_cast<int>(ms / 60000 % 60);
  const int second = static_cast<int>(ms / 1000 % 60);
  const int msec = static_cast<int>(ms % 1000);
  // Must be taken before the hour is reduced to the 12-hour form, where 14 becomes 2 and 0 becomes
  // 12.
  const bool pm = hour >= 12;
  if (!twentyFourHour) {
    if (hour == 0) hour = 12;
    else if (hour > 12) hour -= 12;
  }
  String text = Pad2(hour) + ":" + Pad2(minute);
  // Zero seconds are left out: 14:05:00 gives "14:05", or "02:05 PM" in the 12-hour form.
  if (second != 0) {
    text += ":" + Pad2(second);
    // Written without padding, so 5 ms gives ".5", which TextToTimeParts reads back as 5 ms.
    if (msec != 0) text += "." + std::to_string(msec);
  }
  if (!twentyFourHour) text += pm ? " PM" : " AM";
  return text;
}

String DateTimeToText(bool twentyFourHour, TDateTime value) {
  return DateToText(value) + " " + TimeToText(twentyFourHour, value);
}

TDateTime TextToDate(const String& text) {
  TDateTime value;
  if (!TextToDateParts(text, value)) NotValid("date", text);
  return value;
}

TDateTime TextToTime(const String& text) {
  TDateTime value;
  if (!TextToTimeParts(text, value)) NotValid("time", text);
  return value;
}

TDateTime TextToDateTime(const String& text) {
  TDateTime value;
  if (!TextToDateTimeParts(text, value)) NotValid("date and time", text);
  return value;
}

String BooleanToText(bool value) { return value ? "True" : "False"; }

bool TextToBoolean(const String& text) {
  if (SameText(text, "TRUE")) return true;
  if (SameText(text, "FALSE")) return false;
  NotValid("boolean", text);
}

// FloatToStr writes the separator of the format settings, which is replaced so that the text has a
// "." under any settings. TextToFloat does the reverse.
String FloatToText(double value) { return ReplaceChar(FloatToStr(value), FormatSettings().DecimalSeparator, '.'); }

double TextToFloat(const String& text) {
  return StrToFloat(ReplaceChar(text, '.', FormatSettings().DecimalSeparator));
}

String CurrencyToText(Currency value) {
  return ReplaceChar(CurrToStr(value), FormatSettings().DecimalSeparator, '.');
}

Currency TextToCurrency(const String& text) {
  return StrToCurr(ReplaceChar(text, '.', FormatSettings().DecimalSeparator));
}

bool IsValidWordText(const String& text) {
  int32_t v;
  return ParseRange(text, 0, 65535, v);
}

bool IsValidSmallIntText(const String& text) {
  int32_t v;
  return ParseRange(text, -32768, 32767, v);
}

bool IsValidIntegerText(const String& text) {
  int32_t v;
  return TryStrToInt(text, v);
}

bool IsValidLargeIntText(const String& text) {
  int64_t v;
  return TryStrToInt64(text, v);
}

bool IsValidBooleanText(const String& text) { return SameText(text, "TRUE") || SameText(text, "FALSE"); }

bool IsValidFloatText(const String& text) {
  double v;
  return TryStrToFloat(ReplaceChar(text, '.', FormatSettings().DecimalSeparator), v);
}

bool IsValidCurrencyText(const String& text) {
  Currency v;
  return TryStrToCurr(ReplaceChar(text, '.', FormatSettings().DecimalSeparator), v);
}

bool IsValidDateText(const String& text) {
  TDateTime v;
  return TextToDateParts(text, v);
}

bool IsValidTimeText(const String& text) {
  TDateTime v;
  return TextToTimeParts(text, v);
}

bool IsValidDateTimeText(const String& text) {
  TDateTime v;
  return TextToDateTimeParts(text, v);
}

// The three local checks use the class library's own conversions and so follow its format settings
// instead of the fixed form.
bool IsValidLocalDateText(const String& text) {
  TDateTime v;
  return TryStrToDate(text, v);
}

bool IsValidLocalTimeText(const String& text) {
  TDateTime v;
  return TryStrToTime(text, v);
}

bool IsValidLocalDateTimeText(const String& text) {
  TDateTime v;
  return TryStrToDateTime(text, v);
}

// --- caller-given formats ----------------------------------------------------------------

TDateTime TextToDateByFormat(const String& text, const String& dateFormat) {
  // The clock matters only for years of one or two digits; the overload below takes the year as an
  // argument, which makes the result repeatable.
  return TextToDateByFormat(text, dateFormat, CurrentYear());
}

TDateTime TextToDateByFormat(const String& text, const String& dateFormat, Word currentYear) {
  TDateTime value;
  if (!DateByFormat(text, dateFormat, currentYear, value)) NotValid("date", text);
  return value;
}

TDateTime TextToTimeByFormat(const String& text, const String& timeFormat) {
  TDateTime value;
  if (!TimeByFormat(text, timeFormat, value)) NotValid("time", text);
  return value;
}

TDateTime TextToDateTimeByFormat(const String& text, const String& dateFormat, const String& timeFormat) {
  // The text is cut at its first space, so the date part itself cannot contain one.
  const size_t space = text.find(' ');
  const String datePart = space == String::npos ? text : text.substr(0, space);
  const String timePart = space == String::npos ? String() : text.substr(space + 1);
  // Both parts and both formats are required; a date alone is refused here, unlike in
  // TextToDateTime.
  if (datePart.empty() || dateFormat.empty() || timePart.empty() || timeFormat.empty())
    NotValid("date and time", text);
  return Compose(TextToDateByFormat(datePart, dateFormat), TextToTimeByFormat(timePart, timeFormat));
}

String FloatToTextWithSeparator(char separator, double value) {
  return ReplaceChar(FloatToStr(value), FormatSettings().DecimalSeparator, separator);
}

double TextToFloatWithSeparator(const String& text, char separator) {
  return StrToFloat(ReplaceChar(text, separator, FormatSettings().DecimalSeparator));
}

String CurrencyToTextWithSeparator(char separator, Currency value) {
  return ReplaceChar(CurrToStr(value), FormatSettings().DecimalSeparator, separator);
}

Currency TextToCurrencyWithSeparator(const String& text, char separator) {
  return StrToCurr(ReplaceChar(text, separator, FormatSettings().DecimalSeparator));
}

// --- field conversions ------------------------------------------------------------------------

bool TextToDateTimeField(Byte* buffer, Integer bufferSize, Integer dataType) {
  // Fields of other types need no conversion and count as success, with the buffer left untouched.
  if (!IsDateTimeType(dataType)) return true;
  // Checks the room for the stored result up front, because a failed conversion writes to the
  // buffer too.
  if (buffer == nullptr || bufferSize < StoredDateTimeSize(dataType)) return false;
  String text;
  TDateTime value = 0;
  // BufferText copies the text out first, since the result overwrites the same bytes.
  const bool ok = BufferText(buffer, bufferSize, text) &&
                  (dataType == 2   ? TextToDateParts(text, value)
                   : dataType == 10 ? TextToTimeParts(text, value)
                                    : TextToDateTimeParts(text, value));
  // A failed conversion still leaves a well-formed field: value 0, which is 1899-12-30 for a date
  // and midnight for a time.
  PutDateTimeField(buffer, dataType, ok ? value : 0);
  return ok;
}

bool FormattedTextToDateTimeField(Byte* buffer, Integer bufferSize, Integer dataType, const String& dateFormat,
                                  const String& timeFormat) {
  if (!IsDateTimeType(dataType)) return true;
  if (buffer == nullptr || bufferSize < StoredDateTimeSize(dataType)) return false;
  String text;
  TDateTime value = 0;
  bool ok = BufferText(buffer, bufferSize, text);
  if (ok) {
    // The format-driven parsers report bad text by exception, which is turned into the false
    // result here.
    try {
      if (dataType == 2) value = TextToDateByFormat(text, dateFormat);
      else if (dataType == 10) value = TextToTimeByFormat(text, timeFormat);
      else value = TextToDateTimeByFormat(text, dateFormat, timeFormat);
    } catch (const EConvertError&) {
      ok = false;
    }
  }
  PutDateTimeField(buffer, dataType, ok ? value : 0);
  return ok;
}

bool DateTimeFieldToFormattedText(Byte* buffer, Integer bufferSize, Integer dataType, const String& dateFormat,
                                  const String& timeFormat) {
  if (!IsDateTimeType(dataType)) return true;
  if (buffer == nullptr || bufferSize < StoredDateTimeSize(dataType)) return false;
  String text;
  bool ok = true;
  try {
    if (dataType == 2) {
      const Integer day = LoadI32(buffer);
      // The stored number is checked before use, so a day outside 1 to 3652059 gives an empty text
      // and false.
      ok = day >= 1 && day <= kLastDayNumber;
      if (ok) text = FormatDateTime(dateFormat, DayNumberToDateTime(day));
    } else if (dataType == 10) {
      const Integer msecs = LoadI32(buffer);
      TDateTime value;
      ok = msecs >= 0 && msecs < kMSecsPerDay &&
           TryTimeStampMSecsToDateTime(static_cast<double>(kMSecsPerDay) + msecs, value);
      if (ok) text = FormatDateTime(timeFormat, value);
    } else {
      TDateTime value;
      ok = TryTimeStampMSecsToDateTime(LoadDouble(buffer), value);
      if (ok) text = FormatDateTime(dateFormat, value) + " " + FormatDateTime(timeFormat, value);
    }
  } catch (const Exception&) {
    ok = false;
  }
  if (!ok) text.clear();
  // PutText stands first so that the buffer is written even when ok is already false; swapping the
  // operands would leave the binary value in a text field.
  return PutText(buffer, bufferSize, text) && ok;
}

bool FormattedTextToNumberField(Byte* buffer, Integer bufferSize, Integer dataType, Integer bcdDecimals,
                                char decimalSeparator) {
  if (dataType != 7 && dataType != 8) return true;
  // Type 7 is held as an 8-byte double and type 8 as a BCD value of BcdSize bytes.
  if (buffer == nullptr || bufferSize < (dataType == 7 ? 8 : BcdSize)) return false;
  String text;
  bool ok = BufferText(buffer, bufferSize, text);
  if (dataType == 7) {
    double value = 0;
    if (ok) {
      try {
        value = TextToFloatWithSeparator(text, decimalSeparator);
      } catch (const EConvertError&) {
        ok = false;
      }
    }
    StoreDouble(buffer, ok ? value : 0.0);
    return ok;
  }
  TBcd bcd;
  if (ok) {
    try {
      ok = CurrencyToBcd(bcdDecimals, bcd, TextToCurrencyWithSeparator(text, decimalSeparator));
    } catch (const EConvertError&) {
      ok = false;
    }
  }
  // A conversion that failed may have touched bcd, so it is reset to the default before being
  // stored.
  if (!ok) bcd = TBcd();
  BcdToBytes(bcd, buffer);
  return ok;
}

bool NumberFieldToFormattedText(Byte* buffer, Integer bufferSize, Integer dataType, char decimalSeparator) {
  if (dataType != 7 && dataType != 8) return true;
  if (buffer == nullptr || bufferSize < (dataType == 7 ? 8 : BcdSize)) return false;
  String text;
  bool ok = true;
  try {
    if (dataType == 7) text = FloatToTextWithSeparator(decimalSeparator, LoadDouble(buffer));
    else text = CurrencyToTextWithSeparator(decimalSeparator, BcdToCurrency(BcdFromBytes(buffer)));
  } catch (const Exception&) {
    ok = false;
    text.clear();
  }
  // As with dates, the write must come before the test of ok, so a failure leaves an empty text.
  return PutText(buffer, bufferSize, text) && ok;
}

// --- numbers ----------------------------------------------------------------------------------

Currency PackedFloatToCurrency(double value) {
  // The last digit of the number tells how many of the preceding digits are decimals: 123452 has 2
  // decimals and the digits 12345, giving 123.45. The text "04" used for NaN and infinities
  // therefore yields 0.
  String text = std::isfinite(value) ? FloatToStr(value) : String("04");
  const bool negative = !text.empty() && text[0] == '-';
  // The sign is set aside so that the zero padding below lands in front of the digits; it is put
  // back at the end.
  if (negative) text.erase(0, 1);
  if (text.empty() || text.back() < '0' || text.back() > '9')
    throw EConvertError(Format("'%s' is not a valid floating point value", FloatToStr(value)));
  const size_t decimals = static_cast<size_t>(text.back() - '0');
  text.pop_back();
  // Pads up to the number of decimals: 53 has the digit 5 and 3 decimals, which becomes "005",
  // then ".005" and finally "0.005".
  if (decimals > text.size()) text.insert(0, decimals - text.size(), '0');
  if (decimals > 0) {
    text.insert(text.size() - decimals, 1, FormatSettings().DecimalSeparator);
    if (text.size() == decimals + 1) text.insert(text.begin(), '0');
  }
  // Reached for the single digit 0, which asks for no decimals and leaves no digits.
  if (text.empty()) text = "0";
  if (negative) text.insert(text.begin(), '-');
  return StrToCurr(text);
}

double IntPart(double value) { return std::trunc(value); }

// Scaled counts ten-thousandths and integer division cuts toward zero: -1.75 is -17500 and becomes
// -10000, or -1.
Currency CurrencyIntPart(Currency value) { return Currency::FromScaled(value.Scaled / 10000 * 10000); }

double PowerFloat(Byte n, double x) {
  // This test precedes the one for x, so 0 to the power 0 is 1.
  if (n == 0) return 1;
  if (x == 0) return 0;
  double result = 1;
  for (Byte i = 0; i < n; ++i) result *= x;
  return result;
}

Currency PowerCurrency(Byte n, Currency value) {
  // 10000 is 1.0 in scaled form. Each product carries the scale twice, so it is divided by 10000
  // once: for 1.5 squared, 15000 * 15000 / 10000 gives 22500, or 2.25.
  Int128 result = 10000;
  for (Byte i = 0; i < n; ++i) {
    const Int128 product = result * value.Scaled;
    // Adding half with the sign of the product rounds ties away from zero, as the division itself
    // truncates.
    const Int128 half = product < 0 ? -5000 : 5000;
    // Checking at each step keeps the result within 64 bits, so the next product fits in 128.
    result = CheckedCurrency((product + half) / 10000);
  }
  return Currency::FromScaled(static_cast<int64_t>(result));
}

double TruncFloat(Integer decimals, double value) {
  if (value == 0) return 0;
  // The clamp also keeps the cast to Byte for PowerFloat within range.
  decimals = decimals < 0 ? 0 : decimals > 20 ? 20 : decimals;
  if (decimals == 0) return IntPart(value);
  const double scale = PowerFloat(static_cast<Byte>(decimals), 10);
  // For 2 decimals 3.14159 becomes 314.159, is cut to 314 and divided back to 3.14.
  return IntPart(value * scale) / scale;
}

double RoundFloat(Integer decimals, double value) {
  if (value == 0) return 0;
  decimals = decimals < 0 ? 0 : decimals > 20 ? 20 : decimals;
  // The half carries the sign of the value because IntPart cuts toward zero; -2.5 becomes -3, just
  // as 2.5 becomes 3.
  const double half = value > 0 ? 0.5 : -0.5;
  if (decimals == 0) return IntPart(value + half);
  const double step = PowerFloat(static_cast<Byte>(decimals), 0.1);
  // With 1 decimal, 2.36 is 23.6 steps of 0.1; adding 0.5 and cutting gives 24 steps, about 2.4.
  return IntPart(value / step + half) * step;
}

Currency TruncCurrency(Integer decimals, Currency value) {
  decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
  // Currency has four decimals, so 2 decimals give a unit of 100: 1.2399 is 12399 and is cut to
  // 12300, or 1.23.
  const int64_t unit = Pow10(4 - decimals);
  return Currency::FromScaled(value.Scaled / unit * unit);
}

Currency RoundCurrency(Integer decimals, Currency value) {
  decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
  const Int128 unit = Pow10(4 - decimals);
  const Int128 v = value.Scaled;
  // For 2 decimals the half is 50, so 1.2350 goes from 12350 to 12400, or 1.24. For 4 decimals the
  // unit is 1 and the half is 0, leaving the value unchanged.
  const Int128 half = v < 0 ? -unit / 2 : unit / 2;
  // The sum is formed in 128 bits, so rounding a value near the limit raises the overflow error
  // instead of wrapping.
  return Currency::FromScaled(CheckedCurrency((v + half) / unit * unit));
}
