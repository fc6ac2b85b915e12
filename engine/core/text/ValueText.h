#pragma once
// The engine's fixed, locale-independent text forms of values ("yyyy-mm-dd",
// "hh:mm[:ss[.z]]", "True"/"False", "." as the decimal separator), the
// format-driven forms of delimited text, the stored forms of date and time
// fields, rounding, and the currency <-> BCD conversions of BCD fields.
// Parsers raise EConvertError; the Is... checks and the field conversions
// never raise and return false instead.
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Types.h"

// --- stored forms of date and time fields ----------------------------------------
// Day number: days since 0001-01-01, that day being 1 (1899-12-30 is 693,594).
Integer DateTimeToDayNumber(TDateTime value);
TDateTime DayNumberToDateTime(Integer dayNumber);
// Milliseconds since midnight of the value's time of day.
Integer DateTimeToTimeMSecs(TDateTime value);
TDateTime TimeMSecsToDateTime(Integer msecs);
// Day number × 86,400,000 + milliseconds since midnight.
double DateTimeToTimeStampMSecs(TDateTime value);
// False when the milliseconds lie outside the calendar (or are not finite).
bool TryTimeStampMSecsToDateTime(double msecs, TDateTime& value);

// --- fixed form ----------------------------------------------------------------------
String DateToText(TDateTime value);
String TimeToText(bool twentyFourHour, TDateTime value);
String DateTimeToText(bool twentyFourHour, TDateTime value);
TDateTime TextToDate(const String& text);
TDateTime TextToTime(const String& text);
TDateTime TextToDateTime(const String& text);
String BooleanToText(bool value);
bool TextToBoolean(const String& text);
String FloatToText(double value);
double TextToFloat(const String& text);
String CurrencyToText(Currency value);
Currency TextToCurrency(const String& text);

bool IsValidWordText(const String& text);
bool IsValidSmallIntText(const String& text);
bool IsValidIntegerText(const String& text);
bool IsValidLargeIntText(const String& text);
bool IsValidBooleanText(const String& text);
bool IsValidFloatText(const String& text);
bool IsValidCurrencyText(const String& text);
bool IsValidDateText(const String& text);
bool IsValidTimeText(const String& text);
bool IsValidDateTimeText(const String& text);
// Through the process-wide short date and time formats.
bool IsValidLocalDateText(const String& text);
bool IsValidLocalTimeText(const String& text);
bool IsValidLocalDateTimeText(const String& text);

// --- caller-given formats (delimited text) ---------------------------------------
// dateFormat: runs of d, m, y in any order with one separator ("dd/mm/yyyy").
TDateTime TextToDateByFormat(const String& text, const String& dateFormat);
// The same, with the current year of the two-digit century window given.
TDateTime TextToDateByFormat(const String& text, const String& dateFormat, Word currentYear);
// timeFormat: runs of h, m, s, z with one separator; "AMPM" (or "am/pm" letters
// "A"/"P" followed by "M") reads a trailing AM or PM. An empty second or
// millisecond part reads as 0.
TDateTime TextToTimeByFormat(const String& text, const String& timeFormat);
TDateTime TextToDateTimeByFormat(const String& text, const String& dateFormat, const String& timeFormat);

String FloatToTextWithSeparator(char separator, double value);
double TextToFloatWithSeparator(const String& text, char separator);
String CurrencyToTextWithSeparator(char separator, Currency value);
Currency TextToCurrencyWithSeparator(const String& text, char separator);

// --- field conversions in a caller's buffer --------------------------------------------
// buffer holds bufferSize bytes: a null-terminated text on one side and the
// stored field form (type 2: 4 bytes, 10: 4, 11: 8, 7: 8, 8: 34) on the other.
// A text that would not fit, or a buffer too small for the stored form, fails.
// Types other than those listed leave the buffer unchanged and succeed.
bool TextToDateTimeField(Byte* buffer, Integer bufferSize, Integer dataType);
bool FormattedTextToDateTimeField(Byte* buffer, Integer bufferSize, Integer dataType, const String& dateFormat,
                                  const String& timeFormat);
bool DateTimeFieldToFormattedText(Byte* buffer, Integer bufferSize, Integer dataType, const String& dateFormat,
                                  const String& timeFormat);
bool FormattedTextToNumberField(Byte* buffer, Integer bufferSize, Integer dataType, Integer bcdDecimals,
                                char decimalSeparator);
bool NumberFieldToFormattedText(Byte* buffer, Integer bufferSize, Integer dataType, char decimalSeparator);

// --- numbers ------------------------------------------------------------------------------
// Older tables stored money as its unscaled digits followed by one digit
// giving the number of decimals: 452 is 0.45.
Currency PackedFloatToCurrency(double value);

// Decimals are capped at 20 for floats and 4 for currency; rounding is half
// away from zero. Currency results beyond its range raise EConvertError.
double TruncFloat(Integer decimals, double value);
double RoundFloat(Integer decimals, double value);
Currency TruncCurrency(Integer decimals, Currency value);
Currency RoundCurrency(Integer decimals, Currency value);
double PowerFloat(Byte n, double x);
Currency PowerCurrency(Byte n, Currency value);
double IntPart(double value);
Currency CurrencyIntPart(Currency value);
