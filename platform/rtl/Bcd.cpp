/*
 * Converts packed decimals to and from Currency, text, bytes and double. Currency conversions work
 * on integers scaled by 10,000, so they never pass through floating point. BcdToStr gives one
 * canonical text per value, and both BcdCompare and BcdToDouble rest on it. Raw bytes are copied
 * in unchecked; IsWellFormed guards the conversions that read digits.
 */
#include "platform/rtl/Bcd.h"

#include <cstdint>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

// Even indexes are the high half of a byte and odd ones the low half, and the other half is kept:
// digits 1, 2, 3 give the bytes 0x12 0x30.
void TBcd::SetDigit(int index, Byte digit) {
  Byte& b = Fraction[index / 2];
  if (index & 1) b = static_cast<Byte>((b & 0xF0) | (digit & 0x0F));
  else b = static_cast<Byte>((b & 0x0F) | ((digit & 0x0F) << 4));
}

void BcdToBytes(const TBcd& value, Byte* dest) {
  dest[0] = value.Precision;
  dest[1] = value.SignSpecialPlaces;
  std::memcpy(dest + 2, value.Fraction, sizeof value.Fraction);
}

int BcdCompare(const TBcd& a, const TBcd& b) {
  // Compare the canonical texts: sign, length of the whole part, then digits.
  const String ta = BcdToStr(a, '.'), tb = BcdToStr(b, '.');
  const bool na = !ta.empty() && ta[0] == '-', nb = !tb.empty() && tb[0] == '-';
  // BcdToStr never writes a minus before zero, so differing signs settle the order at once.
  if (na != nb) return na ? -1 : 1;
  const String ma = na ? ta.substr(1) : ta, mb = nb ? tb.substr(1) : tb;
  const size_t da = ma.find('.'), db = mb.find('.');
  const String wa = ma.substr(0, da), wb = mb.substr(0, db);
  const String fa = da == String::npos ? String() : ma.substr(da + 1);
  const String fb = db == String::npos ? String() : mb.substr(db + 1);
  int magnitude = 0;
  // Whole parts carry no leading zeros, so the longer one is larger; at equal length text order is
  // numeric order.
  if (wa.size() != wb.size()) magnitude = wa.size() < wb.size() ? -1 : 1;
  else if (wa != wb) magnitude = wa < wb ? -1 : 1;
  else if (fa != fb) magnitude = fa < fb ? -1 : 1;  // no trailing zeros, so plain order holds
  // Magnitudes order backwards below zero: for -1.5 and -1.25 the fraction 5 beats 25, magnitude
  // is 1 and the result -1.
  return na ? -magnitude : magnitude;
}

String BcdToStrF(const TBcd& bcd, TFloatFormat format, int precision, int digits) {
  if (format == ffGeneral) return BcdToStr(bcd, FormatSettings().DecimalSeparator);
  // These formats pass through a double, so digits beyond its roughly 15 to 17 significant ones
  // are lost.
  return FloatToStrF(BcdToDouble(bcd), format, precision, digits);
}

// Nothing is validated here; a malformed value shows up only when it is converted.
TBcd BcdFromBytes(const Byte* source) {
  TBcd b;
  b.Precision = source[0];
  b.SignSpecialPlaces = source[1];
  std::memcpy(b.Fraction, source + 2, sizeof b.Fraction);
  return b;
}

namespace {

constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000};

// Digits are well formed and the places fit the precision.
bool IsWellFormed(const TBcd& bcd) {
  // The precision is checked first, since it bounds the loop below and keeps Digit inside the 32
  // bytes of Fraction.
  if (bcd.Precision > BcdMaxDigits || bcd.Places() > bcd.Precision) return false;
  for (int i = 0; i < bcd.Precision; ++i)
    if (bcd.Digit(i) > 9) return false;
  return true;
}

}  // namespace

bool TryCurrencyToBcd(Currency value, TBcd& bcd, int precision, int decimals) {
  bcd = TBcd();
  if (precision < 1 || precision > BcdMaxDigits || decimals < 0 || decimals > precision) return false;
  const bool negative = value.Scaled < 0;
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude has no
  // signed form.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
  if (decimals < 4) {
    // Half a unit is added before dividing: 1.2350 at 2 decimals is 12350, unit is 100, and 12400
    // / 100 gives 124, or 1.24.
    const uint64_t unit = kPow10[4 - decimals];
    magnitude = (magnitude + unit / 2) / unit;
  }
  String digits = magnitude == 0 ? String() : std::to_string(magnitude);
  if (decimals > 4 && !digits.empty()) digits.append(static_cast<size_t>(decimals - 4), '0');
  if (static_cast<int>(digits.size()) > precision) return false;
  // Digits are right-aligned in the precision: 124 at precision 5 is stored as 00124.
  const int lead = precision - static_cast<int>(digits.size());
  for (size_t i = 0; i < digits.size(); ++i) bcd.SetDigit(lead + static_cast<int>(i), static_cast<Byte>(digits[i] - '0'));
  bcd.Precision = static_cast<Byte>(precision);
  // The sign is tested against the rounded magnitude, so a small negative that rounds to 0 carries
  // no minus.
  bcd.SignSpecialPlaces = static_cast<Byte>(decimals | (negative && magnitude != 0 ? 0x80 : 0));
  return true;
}

bool TryBcdToCurrency(const TBcd& bcd, Currency& value) {
  value = Currency();
  if (bcd.Precision == 0) return true;
  if (!IsWellFormed(bcd)) return false;
  const int places = bcd.Places();
  const int kept = bcd.Precision - places + (places < 4 ? places : 4);  // digits down to 1/10,000
  const bool negative = bcd.Negative();
  // The negative range reaches one further than the positive one.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t acc = 0;
  for (int i = 0; i < kept; ++i) {
    const Byte d = bcd.Digit(i);
    // Tested before multiplying, so acc * 10 + d can't pass the limit or wrap.
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  if (places < 4) {
    const uint64_t scale = kPow10[4 - places];
    if (acc > limit / scale) return false;
    acc *= scale;
  } else if (kept < bcd.Precision && bcd.Digit(kept) >= 5) {
    if (acc >= limit) return false;
    ++acc;
  }
  value.Scaled = negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  return true;
}

Currency BcdToCurrencyClamped(const TBcd& bcd) {
  Currency value;
  // The failed call has zeroed value, which is the answer for a malformed BCD; a well-formed one
  // can fail only by its range.
  if (TryBcdToCurrency(bcd, value) || !IsWellFormed(bcd)) return value;
  return Currency::FromScaled(bcd.Negative() ? INT64_MIN : INT64_MAX);
}

String BcdToStr(const TBcd& bcd, char decimalSeparator) {
  if (bcd.Precision == 0 || !IsWellFormed(bcd)) return "0";
  const int intDigits = bcd.Precision - bcd.Places();
  String whole;
  for (int i = 0; i < intDigits; ++i) {
    const char c = static_cast<char>('0' + bcd.Digit(i));
    if (whole.empty() && c == '0') continue;
    whole += c;
  }
  if (whole.empty()) whole = "0";
  String fraction;
  for (int i = intDigits; i < bcd.Precision; ++i) fraction += static_cast<char>('0' + bcd.Digit(i));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  String text = whole;
  if (!fraction.empty()) text += decimalSeparator + fraction;
  // Negative zero prints as plain 0.
  if (bcd.Negative() && text != "0") text.insert(text.begin(), '-');
  return text;
}

bool TryStrToBcd(const String& text, TBcd& bcd, char decimalSeparator) {
  bcd = TBcd();
  size_t i = 0;
  bool negative = false;
  // The index moves past either sign, but only a minus sets negative.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  String whole, fraction;
  bool separator = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') (separator ? fraction : whole) += c;
    else if (c == decimalSeparator && !separator) separator = true;
    else return false;
  }
  // Digits are needed on at least one side: 5. and .5 pass, a lone sign or separator does not.
  if (whole.empty() && fraction.empty()) return false;
  const size_t firstSignificant = whole.find_first_not_of('0');
  whole = firstSignificant == String::npos ? String() : whole.substr(firstSignificant);
  // Leading zeros are gone but trailing decimals stay: -007.50 gives the digits 750, precision 3,
  // 2 places and the sign bit.
  const String digits = whole + fraction;
  if (digits.size() > BcdMaxDigits) return false;
  if (digits.find_first_not_of('0') == String::npos) return true;  // zero
  for (size_t k = 0; k < digits.size(); ++k) bcd.SetDigit(static_cast<int>(k), static_cast<Byte>(digits[k] - '0'));
  bcd.Precision = static_cast<Byte>(digits.size());
  bcd.SignSpecialPlaces = static_cast<Byte>(fraction.size() | (negative ? 0x80 : 0));
  return true;
}

double BcdToDouble(const TBcd& bcd) { return StrToFloat(BcdToStr(bcd, '.'), '.'); }

bool CurrencyToBcd(Integer decimals, TBcd& bcd, Currency value) { return TryCurrencyToBcd(value, bcd, 32, decimals); }

Currency BcdToCurrency(const TBcd& bcd) {
  Currency value;
  if (!TryBcdToCurrency(bcd, value)) throw EConvertError("Invalid BCD value");
  return value;
}
