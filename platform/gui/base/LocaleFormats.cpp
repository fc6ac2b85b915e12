/*
 * Fills a TFormatSettings from a Windows locale, one item at a time. The small readers all go
 * through ReadLocale and assign their target only when the item was read, so settings keep their
 * former values on failure. Date and time pictures are first rewritten by LocalePictureToFormat,
 * and the short time format is then derived from the converted long one.
 */
#include "LocaleFormats.h"

#include <windows.h>

#include "platform/rtl/Strings.h"

namespace {

bool ReadLocale(LCID Locale, LCTYPE Type, String& Value) {
  char buffer[256];
  const int n = GetLocaleInfoA(Locale, Type, buffer, sizeof buffer);
  // The count includes the terminating null, so an item that exists but is empty gives 1 and
  // succeeds with an empty string; 0 means failure.
  if (n <= 0) return false;
  Value.assign(buffer, static_cast<size_t>(n - 1));
  return true;
}

void ReadString(LCID Locale, LCTYPE Type, String& Target) {
  String value;
  if (ReadLocale(Locale, Type, value)) Target = value;
}

void ReadChar(LCID Locale, LCTYPE Type, char& Target) {
  String value;
  // An empty item sets the null character, meaning no separator, while a failed read leaves the
  // old one.
  if (ReadLocale(Locale, Type, value)) Target = value.empty() ? '\0' : value[0];
}

void ReadByte(LCID Locale, LCTYPE Type, Byte& Target) {
  String value;
  int32_t number = 0;
  // Text that is no number, or a number outside 0 to 255, leaves the target alone instead of being
  // truncated.
  if (ReadLocale(Locale, Type, value) && TryStrToInt(value, number) && number >= 0 && number <= 255)
    Target = static_cast<Byte>(number);
}

// The long time format without its seconds, for the short one.
String WithoutSeconds(const String& Format) {
  String result;
  for (size_t i = 0; i < Format.size();) {
    const char c = Format[i];
    // Quoted text is copied whole, so an "s" inside it is not taken for seconds; an unclosed quote
    // runs to the end.
    if (c == '\'' || c == '"') {
      const size_t close = Format.find(c, i + 1);
      const size_t end = close == String::npos ? Format.size() : close + 1;
      result += Format.substr(i, end - i);
      i = end;
      continue;
    }
    // "h:mm:ss AMPM" has "h:mm:" collected here; the colon is popped, "ss" skipped, and the rest
    // gives "h:mm AMPM".
    if (c == 's' || c == 'S') {
      // Drop the separator in front of the seconds as well.
      while (!result.empty() && result.back() != 'm' && result.back() != 'M' && result.back() != 'n' &&
             result.back() != 'N' && result.back() != 'h' && result.back() != 'H' && result.back() != '\'')
        result.pop_back();
      while (i < Format.size() && (Format[i] == 's' || Format[i] == 'S')) ++i;
      continue;
    }
    result += c;
    ++i;
  }
  return result;
}

}  // namespace

// A run of "t" of any length yields one "AMPM": "h:mm tt" becomes "h:mm AMPM".
String LocalePictureToFormat(const String& Picture) {
  String result;
  for (size_t i = 0; i < Picture.size();) {
    const char c = Picture[i];
    if (c == '\'') {
      const size_t close = Picture.find('\'', i + 1);
      const size_t end = close == String::npos ? Picture.size() : close + 1;
      result += Picture.substr(i, end - i);
      i = end;
    } else if (c == 't') {
      while (i < Picture.size() && Picture[i] == 't') ++i;
      result += "AMPM";
    } else {
      result += c;
      ++i;
    }
  }
  return result;
}

void GetLocaleFormatSettings(unsigned long Locale, TFormatSettings& fs) {
  ReadChar(Locale, LOCALE_SDECIMAL, fs.DecimalSeparator);
  ReadChar(Locale, LOCALE_STHOUSAND, fs.ThousandSeparator);
  ReadChar(Locale, LOCALE_SDATE, fs.DateSeparator);
  ReadChar(Locale, LOCALE_STIME, fs.TimeSeparator);
  String picture;
  if (ReadLocale(Locale, LOCALE_SSHORTDATE, picture)) fs.ShortDateFormat = LocalePictureToFormat(picture);
  if (ReadLocale(Locale, LOCALE_SLONGDATE, picture)) fs.LongDateFormat = LocalePictureToFormat(picture);
  if (ReadLocale(Locale, LOCALE_STIMEFORMAT, picture)) {
    fs.LongTimeFormat = LocalePictureToFormat(picture);
    fs.ShortTimeFormat = WithoutSeconds(fs.LongTimeFormat);
  }
  ReadString(Locale, LOCALE_S1159, fs.TimeAMString);
  ReadString(Locale, LOCALE_S2359, fs.TimePMString);
  ReadString(Locale, LOCALE_SCURRENCY, fs.CurrencyString);
  ReadByte(Locale, LOCALE_ICURRENCY, fs.CurrencyFormat);
  ReadByte(Locale, LOCALE_INEGCURR, fs.NegCurrFormat);
  ReadByte(Locale, LOCALE_ICURRDIGITS, fs.CurrencyDecimals);
  // The month constants are consecutive, so adding m to the first reaches the others.
  for (int m = 0; m < 12; ++m) {
    ReadString(Locale, LOCALE_SABBREVMONTHNAME1 + m, fs.ShortMonthNames[m]);
    ReadString(Locale, LOCALE_SMONTHNAME1 + m, fs.LongMonthNames[m]);
  }
  // The system counts days from Monday; the settings from Sunday.
  for (int d = 0; d < 7; ++d) {
    // Sunday, d = 0, gives 6, the system's seventh day; Monday, d = 1, gives 0.
    const int systemDay = (d + 6) % 7;
    ReadString(Locale, LOCALE_SABBREVDAYNAME1 + systemDay, fs.ShortDayNames[d]);
    ReadString(Locale, LOCALE_SDAYNAME1 + systemDay, fs.LongDayNames[d]);
  }
}

void GetFormatSettings() { GetLocaleFormatSettings(LOCALE_USER_DEFAULT, FormatSettings()); }
