// Calendar arithmetic, the clock, and date/time text.
#include "platform/rtl/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int64_t MSecsPerDayInt = 86400000;

// Day number (days since 0001-01-01, plus one) and milliseconds of the day.
// The fraction is the time of day whatever the sign of the value.
struct TimeStamp {
  int64_t date = 0;
  int64_t time = 0;
};

TimeStamp ToTimeStamp(TDateTime value) {
  TimeStamp ts;
  // Values that fail this test come back as date 0 and time 0, which DecodeDate turns into year,
  // month and day 0. The bound also keeps the cast to int64_t defined, since NaN and infinity
  // can't be converted.
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return ts;  // far outside the calendar
  const double whole = std::trunc(value);
  ts.date = static_cast<int64_t>(whole) + DateDelta;
  ts.time = std::llround(std::fabs(value - whole) * MSecsPerDayInt);
  // A fraction just short of 1 can round to 86400000 ms, which would decode as hour 24. The carry
  // moves away from zero because a negative value's whole part grows downwards: -1.9999999999
  // becomes day -2 at midnight.
  if (ts.time >= MSecsPerDayInt) {  // rounded up to the next day
    ts.time -= MSecsPerDayInt;
    ts.date += value < 0 ? -1 : 1;
  }
  return ts;
}

// Joins a date and a time of day with the sign convention of negative dates.
TDateTime Compose(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Row 0 is for common years and row 1 for leap years. Columns count from 0, so callers subtract 1
// from the month and must have checked it first.
const Word kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                           {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

[[noreturn]] void InvalidDate(const String& s) { throw EConvertError("'" + s + "' is not a valid date"); }
[[noreturn]] void InvalidTime(const String& s) { throw EConvertError("'" + s + "' is not a valid time"); }

// Pads with leading zeros but doesn't shorten: 7 at width 2 gives "07", while 123 at width 2 stays
// "123".
String Pad(int v, int width) {
  String s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

bool StartsWithNoCase(const String& fmt, size_t at, const char* token) {
  const String t(token);
  // A token that would run past the end of the format is no match, so callers can test at any
  // position without checking the remaining length.
  if (at + t.size() > fmt.size()) return false;
  return SameText(fmt.substr(at, t.size()), t);
}

struct Parts {
  Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
  int dow = 0;  // 1 = Sunday
};

// Copies the case of the format's "am"/"pm" text.
String CaseLike(const String& word, const String& like) {
  // Case is copied letter by letter, so "Am" in the format gives "Pm" when its pattern is "Pm".
  // Letters beyond the end of the pattern keep their own case.
  String r = word;
  for (size_t i = 0; i < r.size() && i < like.size(); ++i)
    r[i] = (like[i] >= 'A' && like[i] <= 'Z') ? UpCase(r[i]) : LoCase(r[i]);
  return r;
}

void AppendFormat(String& out, const String& fmt, const Parts& p, TDateTime value, int depth);

// Looks ahead from the hour token for a marker that calls for the 12-hour clock. Quoted text is
// skipped, so a literal such as "a/p" inside quotes doesn't change how the hour is written.
bool UsesAmPm(const String& fmt, size_t from) {
  char quote = 0;
  for (size_t i = from; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (StartsWithNoCase(fmt, i, "am/pm") || StartsWithNoCase(fmt, i, "a/p") || StartsWithNoCase(fmt, i, "ampm"))
      return true;
  }
  return false;
}

void AppendFormat(String& out, const String& fmt, const Parts& p, TDateTime value, int depth) {
  const TFormatSettings& fs = FormatSettings();
  // The date and time formats in the settings are themselves expanded here and could contain "c",
  // "ddddd" or "t". The limit stops a format that refers to itself from recursing without end.
  if (depth > 2) return;
  // Remembers the last date or time token, not the last character. Separators and quoted text
  // leave it alone, so the "mm" in "hh:mm" still counts as following the hour.
  char previous = 0;
  size_t i = 0;
  const size_t n = fmt.size();
  // The first letter of the run is already consumed when this is called, hence the start at 1. It
  // moves i past the rest of the run, whatever the case of its letters.
  auto count = [&](char upper) {
    int c = 1;
    while (i < n && UpCase(fmt[i]) == upper) {
      ++c;
      ++i;
    }
    return c;
  };
  while (i < n) {
    const char raw = fmt[i];
    const char c = UpCase(raw);
    ++i;
    switch (c) {
      case 'Y': {
        const int k = count('Y');
        // One or two letters give the year within its century, so 2005 becomes "05"; longer runs
        // give at least four digits.
        out += k <= 2 ? Pad(p.y % 100, 2) : Pad(p.y, 4);
        previous = c;
        break;
      }
      case 'M': {
        const int k = count('M');
        // "m" is ambiguous: directly after an hour token it means minutes, elsewhere the month.
        // "n" is the form that means minutes in either place.
        if (k <= 2 && previous == 'H') out += Pad(p.n, k);
        else if (k <= 2) out += Pad(p.m, k);
        else if (p.m >= 1 && p.m <= 12) out += k == 3 ? fs.ShortMonthNames[p.m - 1] : fs.LongMonthNames[p.m - 1];
        previous = c;
        break;
      }
      case 'D': {
        const int k = count('D');
        if (k <= 2) out += Pad(p.d, k);
        else if (k == 3) out += fs.ShortDayNames[(p.dow + 6) % 7];
        else if (k == 4) out += fs.LongDayNames[(p.dow + 6) % 7];
        else if (k == 5) AppendFormat(out, fs.ShortDateFormat, p, value, depth + 1);
        else AppendFormat(out, fs.LongDateFormat, p, value, depth + 1);
        previous = c;
        break;
      }
      case 'H': {
        const int k = count('H');
        int h = p.h;
        if (UsesAmPm(fmt, i)) {
          // On the 12-hour clock, hour 0 and hour 12 are both written 12, and 13 becomes 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        out += Pad(h, k > 2 ? 2 : k);
        previous = c;
        break;
      }
      case 'N': {
        const int k = count('N');
        out += Pad(p.n, k > 2 ? 2 : k);
        previous = c;
        break;
      }
      case 'S': {
        const int k = count('S');
        out += Pad(p.s, k > 2 ? 2 : k);
        previous = c;
        break;
      }
      case 'Z': {
        const int k = count('Z');
        out += Pad(p.z, k >= 3 ? 3 : 1);
        previous = c;
        break;
      }
      case 'T': {
        const int k = count('T');
        AppendFormat(out, k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, value, depth + 1);
        previous = c;
        break;
      }
      case 'C':
        count('C');
        AppendFormat(out, fs.ShortDateFormat, p, value, depth + 1);
        // A value at exactly midnight is written as a date alone. Milliseconds don't count here,
        // so 00:00:00.500 also shows no time.
        if (p.h != 0 || p.n != 0 || p.s != 0) {
          out += ' ';
          AppendFormat(out, fs.LongTimeFormat, p, value, depth + 1);
        }
        previous = c;
        break;
      case 'A': {
        const size_t at = i - 1;
        if (StartsWithNoCase(fmt, at, "am/pm")) {
          // The case comes from the half of the marker that is used. In "am/PM" the afternoon text
          // starts 3 characters in, so 15:00 gives "PM" and 09:00 gives "am".
          out += CaseLike(p.h >= 12 ? "pm" : "am", fmt.substr(p.h >= 12 ? at + 3 : at, 2));
          i = at + 5;
        } else if (StartsWithNoCase(fmt, at, "a/p")) {
          out += CaseLike(p.h >= 12 ? "p" : "a", fmt.substr(p.h >= 12 ? at + 2 : at, 1));
          i = at + 3;
        } else if (StartsWithNoCase(fmt, at, "ampm")) {
          // This form takes the text from the settings unchanged, without copying the case of the
          // format.
          out += p.h >= 12 ? fs.TimePMString : fs.TimeAMString;
          i = at + 4;
        } else {
          out += raw;
        }
        break;
      }
      case '/':
        if (fs.DateSeparator != 0) out += fs.DateSeparator;
        break;
      case ':':
        if (fs.TimeSeparator != 0) out += fs.TimeSeparator;
        break;
      case '\'':
      case '"':
        while (i < n && fmt[i] != raw) out += fmt[i++];
        // Only the same quote character closes the text, so the other kind can appear inside it.
        // Without a closing quote the text runs to the end of the format, and i must not step
        // beyond it.
        if (i < n) ++i;
        break;
      default:
        out += raw;
        break;
    }
  }
}

// ---- parsing --------------------------------------------------------------

struct Scanner {
  const String& s;
  size_t pos = 0;
  explicit Scanner(const String& text) : s(text) {}
  void Blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool Char(char c) {
    Blanks();
    // A separator of 0 in the settings means there is none, and it must not match a zero character
    // in the text.
    if (c != 0 && pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Up to 9 digits; `len` receives how many were read.
  bool Number(Word& value, int& len) {
    Blanks();
    int v = 0;
    len = 0;
    // Nine digits still fit in an int, so v can't overflow before the check against the Word
    // range. "20240105" is read whole and then refused, being over 65535.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && len < 9) {
      v = v * 10 + (s[pos++] - '0');
      ++len;
    }
    if (len == 0 || v > 65535) return false;
    value = static_cast<Word>(v);
    return true;
  }
  bool Text(const String& word) {
    Blanks();
    // An empty word would match at any position, so an AM or PM text that is blank in the settings
    // has to be refused here.
    if (word.empty() || pos + word.size() > s.size()) return false;
    if (!AnsiSameText(s.substr(pos, word.size()), word)) return false;
    pos += word.size();
    return true;
  }
  bool AtEnd() {
    Blanks();
    return pos >= s.size();
  }
};

enum class DateOrder { MDY, DMY, YMD };

// The first y, m or d in the short date format decides the order of typed numbers; a format with
// none of them counts as month first.
DateOrder OrderOf(const String& fmt) {
  for (char c : fmt) {
    const char u = UpCase(c);
    if (u == 'Y') return DateOrder::YMD;
    if (u == 'M') return DateOrder::MDY;
    if (u == 'D') return DateOrder::DMY;
  }
  return DateOrder::MDY;
}

Word CurrentYear() {
  Word y, m, d;
  DecodeDate(Date(), y, m, d);
  return y;
}

// Reads two or three numbers parted by the date separator and assigns them by the order of
// ShortDateFormat. Two numbers are month and day of the current year, or day and month when the
// day comes first. Text after the date is left for the caller.
bool ScanDate(Scanner& sc, TDateTime& value) {
  const TFormatSettings& fs = FormatSettings();
  Word n1, n2, n3 = 0;
  int l1, l2, l3 = 0;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
  bool three = false;
  if (sc.Char(fs.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    three = true;
  }
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  Word y, m, d;
  int ylen;
  if (!three) {
    y = CurrentYear();
    ylen = 4;
    if (order == DateOrder::DMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  } else if (order == DateOrder::YMD) {
    y = n1, ylen = l1, m = n2, d = n3;
  } else if (order == DateOrder::DMY) {
    d = n1, m = n2, y = n3, ylen = l3;
  } else {
    m = n1, d = n2, y = n3, ylen = l3;
  }
  // One- and two-digit years go into the hundred years that start 50 years before the current one.
  // With 2024 as the current year the base is 1974: 80 gives 1980, while 30 gives 1930, which is
  // too early and becomes 2030. Typing "030" means the year 30 itself.
  if (y <= 99 && ylen <= 2) {
    const int window = 50;
    const int base = CurrentYear() - window;
    int full = y + base / 100 * 100;
    if (full < base) full += 100;
    y = static_cast<Word>(full);
  }
  sc.Char(fs.DateSeparator);  // a trailing separator is allowed
  return TryEncodeDate(y, m, d, value);
}

// Reads an hour with optional minutes, seconds and milliseconds. The AM or PM text may stand
// before or after the numbers, and the second attempt runs only if the first found nothing.
bool ScanTime(Scanner& sc, TDateTime& value) {
  const TFormatSettings& fs = FormatSettings();
  int ampm = 0;  // 1 am, 2 pm
  auto scanAmPm = [&]() {
    if (sc.Text(fs.TimeAMString) || sc.Text("AM")) ampm = 1;
    else if (sc.Text(fs.TimePMString) || sc.Text("PM")) ampm = 2;
  };
  scanAmPm();
  Word h, n = 0, s = 0, z = 0;
  int len;
  if (!sc.Number(h, len)) return false;
  bool minutes = false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(n, len)) return false;
    minutes = true;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(s, len)) return false;
      if (sc.Char(fs.DecimalSeparator)) {
        if (!sc.Number(z, len)) return false;
      }
    }
  }
  if (ampm == 0) scanAmPm();
  // A lone number isn't taken as a time, since "10" could be anything; "10 AM" is accepted.
  if (!minutes && ampm == 0) return false;
  if (ampm != 0) {
    // With a marker the hour must be 1 to 12. 12 AM becomes 0, 12 PM stays 12, and 3 PM becomes
    // 15.
    if (h == 0 || h > 12) return false;
    if (ampm == 1 && h == 12) h = 0;
    else if (ampm == 2 && h < 12) h += 12;
  }
  return TryEncodeTime(h, n, s, z, value);
}

}  // namespace

bool IsLeapYear(Word year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInMonth(Word year, Word month) {
  // A month outside 1 to 12 gives 0 days rather than reading outside the table.
  if (month < 1 || month > 12) return 0;
  return kDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  // The month is tested before DaysInMonth is asked about the day, and the limits keep the day
  // number within int.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  int d = day;
  for (int i = 1; i < month; ++i) d += kDays[IsLeapYear(year) ? 1 : 0][i - 1];
  const int i = year - 1;
  // Counts the days of the full years before this one, with a leap day for every 4th year except
  // centuries not divisible by 400. For 1899-12-30, i is 1898: 692770 + 474 - 18 + 4 + 364 =
  // 693594, and less DateDelta that is 0.
  date = static_cast<double>(i * 365 + i / 4 - i / 100 + i / 400 + d - DateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  int64_t t = ToTimeStamp(date).date;
  if (t <= 0) {
    year = month = day = 0;
    return;
  }
  // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. The 100-year block is a day
  // short of 25 four-year blocks because its last year isn't a leap year.
  constexpr int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  --t;
  int64_t y = 1;
  while (t >= D400) {
    t -= D400;
    y += 400;
  }
  int64_t i = t / D100, d = t % D100;
  // The last day of a 400-year cycle divides into a fifth century that doesn't exist. For
  // 2000-12-31 the quotient is 4 with remainder 0, so it is put back to 3 with 36524 days left.
  // The single-year step below has the same case on the last day of a leap year.
  if (i == 4) {
    --i;
    d += D100;
  }
  y += i * 100;
  i = d / D4;
  d %= D4;
  y += i * 4;
  i = d / D1;
  d %= D1;
  if (i == 4) {
    --i;
    d += D1;
  }
  y += i;
  const bool leap = IsLeapYear(static_cast<Word>(y));
  int m = 1;
  while (d >= kDays[leap ? 1 : 0][m - 1]) {
    d -= kDays[leap ? 1 : 0][m - 1];
    ++m;
  }
  year = static_cast<Word>(y);
  month = static_cast<Word>(m);
  day = static_cast<Word>(d + 1);
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
  // Midnight is hour 0; 24:00 and second 60 are refused.
  if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
  time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
  int64_t t = ToTimeStamp(time).time;
  hour = static_cast<Word>(t / 3600000);
  t %= 3600000;
  min = static_cast<Word>(t / 60000);
  t %= 60000;
  sec = static_cast<Word>(t / 1000);
  msec = static_cast<Word>(t % 1000);
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime date) {
  const int64_t t = ToTimeStamp(date).date;
  // Day numbers divisible by 7 are Sundays. Day 693594 leaves 6, giving 7, and 1899-12-30 was a
  // Saturday. The extra +7 keeps the result in 1 to 7 for day numbers below zero.
  return static_cast<int>(((t % 7) + 7) % 7) + 1;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from the same reading of the clock, so they can't straddle a
  // second boundary.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &secs);
#else
  localtime_r(&secs, &tm);
#endif
  TDateTime d, t;
  if (!TryEncodeDate(static_cast<Word>(tm.tm_year + 1900), static_cast<Word>(tm.tm_mon + 1),
                     static_cast<Word>(tm.tm_mday), d))
    return 0;
  TryEncodeTime(static_cast<Word>(tm.tm_hour), static_cast<Word>(tm.tm_min),
                static_cast<Word>(tm.tm_sec > 59 ? 59 : tm.tm_sec), static_cast<Word>(((ms % 1000) + 1000) % 1000), t);
  return Compose(d, t);
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  const TDateTime n = Now();
  return n - std::trunc(n);
}

TDateTime DateTimeFromUnixMs(int64_t ms) {
  int64_t days = ms / MSecsPerDayInt;
  int64_t rest = ms % MSecsPerDayInt;
  // Division truncates towards zero, so times before 1970 need the remainder made positive and the
  // day lowered. -1 ms becomes day -1 with 86399999 ms, which is 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += MSecsPerDayInt;
    --days;
  }
  return Compose(static_cast<double>(days) + UnixDateDelta, static_cast<double>(rest) / MSecsPerDay);
}

int64_t DateTimeToUnixMs(TDateTime value) {
  // Working from the split value handles the negative-date convention, where the fraction can't
  // simply be multiplied along with the days.
  const TimeStamp ts = ToTimeStamp(value);
  return (ts.date - DateDelta - static_cast<int64_t>(UnixDateDelta)) * MSecsPerDayInt + ts.time;
}

String FormatDateTime(const String& fmt, TDateTime value) {
  Parts p;
  DecodeDateTime(value, p.y, p.m, p.d, p.h, p.n, p.s, p.z);
  p.dow = DayOfWeek(value);
  String out;
  // An empty format means the general form "c": the short date, followed by the long time unless
  // it is midnight.
  AppendFormat(out, fmt.empty() ? String("c") : fmt, p, value, 0);
  return out;
}

String DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
String TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }
String DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

bool TryStrToDate(const String& s, TDateTime& value) {
  Scanner sc(s);
  TDateTime d;
  // The whole text must be used up; trailing characters make it fail, and value is then left
  // unchanged.
  if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

TDateTime StrToDate(const String& s) {
  TDateTime d;
  if (!TryStrToDate(s, d)) InvalidDate(s);
  return d;
}

bool TryStrToTime(const String& s, TDateTime& value) {
  Scanner sc(s);
  TDateTime t;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

TDateTime StrToTime(const String& s) {
  TDateTime t;
  if (!TryStrToTime(s, t)) InvalidTime(s);
  return t;
}

// Tries a date, then a date followed by a time, and last a time alone. The final attempt begins
// again from the start of the text because ScanDate has already consumed digits: for "10:30" it
// reads 10 before it finds no date separator.
bool TryStrToDateTime(const String& s, TDateTime& value) {
  Scanner sc(s);
  TDateTime d;
  if (ScanDate(sc, d)) {
    if (sc.AtEnd()) {
      value = d;
      return true;
    }
    TDateTime t;
    if (ScanTime(sc, t) && sc.AtEnd()) {
      value = Compose(d, t);
      return true;
    }
  }
  return TryStrToTime(s, value);
}

TDateTime StrToDateTime(const String& s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v)) throw EConvertError("'" + s + "' is not a valid date and time");
  return v;
}
