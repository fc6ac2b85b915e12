#pragma once
// The 34-byte binary-coded decimal of BCD fields: precision, sign and places,
// then up to 64 decimal digits two per byte, most significant first. The
// digits fill the first Precision nibbles; the last Places of them are decimals.
#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

inline constexpr int BcdSize = 34;
inline constexpr int BcdMaxDigits = 64;

struct TBcd {
  Byte Precision = 0;          // digits in use, 1 to 64; 0 is the value zero
  Byte SignSpecialPlaces = 0;  // bit 7 negative, bit 6 special, bits 0..5 places
  Byte Fraction[32] = {};

  Byte Places() const { return SignSpecialPlaces & 0x3F; }
  bool Negative() const { return (SignSpecialPlaces & 0x80) != 0; }
  Byte Digit(int index) const { return (index & 1) ? Fraction[index / 2] & 0x0F : Fraction[index / 2] >> 4; }
  void SetDigit(int index, Byte digit);
};

// The stored form, byte for byte.
void BcdToBytes(const TBcd& value, Byte* dest);
TBcd BcdFromBytes(const Byte* source);

// Currency to BCD with the given precision and decimals; a currency with more
// decimals is rounded half away from zero. False (value zeroed) when the
// digits do not fit or the arguments are out of range.
bool TryCurrencyToBcd(Currency value, TBcd& bcd, int precision = 32, int decimals = 4);
// Rounds half away from zero at 4 decimals; a zero precision gives 0. False on
// malformed digits, places beyond the precision or a value outside Currency.
bool TryBcdToCurrency(const TBcd& bcd, Currency& value);
// As TryBcdToCurrency, but a value beyond Currency's range gives the nearer limit, so that
// order holds; a malformed BCD gives 0.
Currency BcdToCurrencyClamped(const TBcd& bcd);
// Precision 32. False (BCD zeroed) when the value does not fit.
bool CurrencyToBcd(Integer decimals, TBcd& bcd, Currency value);
// 0 for a zero precision; EConvertError for a malformed or out-of-range BCD.
Currency BcdToCurrency(const TBcd& bcd);

// Plain text: optional "-", integer digits, then the decimals without trailing
// zeros; no exponent.
String BcdToStr(const TBcd& bcd, char decimalSeparator = '.');
// Reads an optional sign, digits and decimals (at most 64 digits in all).
bool TryStrToBcd(const String& text, TBcd& bcd, char decimalSeparator = '.');
double BcdToDouble(const TBcd& bcd);

// -1, 0 or 1 by value; malformed digits count as zero, and equal values
// with different precisions or places are equal.
int BcdCompare(const TBcd& a, const TBcd& b);
// ffGeneral: the plain text with the locale's decimal separator (Precision
// and Digits are not applied); the other formats go through the float text.
String BcdToStrF(const TBcd& bcd, TFloatFormat format, int precision, int digits);
