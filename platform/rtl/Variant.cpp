// TVariant conversions and comparison.
#include "platform/rtl/Variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WideStrings.h"

namespace {

// Builds tagged values, converts them between kinds and tests them for equality. The type code
// decides which alternative of the stored value is live: the integer kinds share an int64_t,
// single, double and date share a double, and currency is an int64_t counted in ten-thousandths,
// so the code must be checked before the value is read. The conversions lean on each other:
// AsInteger narrows AsInt64, dates that are not text come from AsDouble, and wide text is mostly
// narrowed first and handled as native text. AsType picks among them by target kind, and a
// conversion that fails ends in CannotConvert.
bool IsIntType(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

// Rounds half to even, as the class library's Round does.
bool RoundToInt64(double v, int64_t& out) {
  // NaN and the infinities have no integer value, and casting them to int64_t would be undefined
  // behaviour.
  if (!std::isfinite(v)) return false;
  // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  // The upper bound is excluded because 2^63 is a double but not an int64_t, while -2^63 is both.
  // The test follows the rounding, so it judges the value that is cast.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(r);
  return true;
}

// Rounds ten-thousandths to whole units in integer arithmetic, ties to even. 25000 (2.5) gives q =
// 2 and r = 5000, and as q is even it stays 2; 35000 gives q = 3, which is odd, so 4. Division
// truncates toward zero, so a negative amount has a negative remainder and needs its own branch:
// -35000 gives -4.
int64_t CurrRound(int64_t scaled) {
  int64_t q = scaled / 10000, r = scaled % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  else if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

}  // namespace

String VarTypeAsText(TVarType type) {
  switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varByteArray: return "Array Byte";
    case varError: return "Error";
    default:
      // The registered kinds get their codes from function calls, which cannot be case labels, so
      // they are tested with if here and in the conversions below.
      if (type == VarFMTBcd()) return "FMTBcdVariantType";
      if (type == VarSQLTimeStamp()) return "SQLTimeStampVariantType";
      // The mask clears the array bit, so the recursion goes one level deep: 0x2003 becomes 0x0003
      // and reads "Array Integer".
      if (type & varArray) return "Array " + VarTypeAsText(type & varTypeMask);
      return "Unknown";
  }
}

namespace {
// Being [[noreturn]], it lets the conversions end in a call to it without a return value.
[[noreturn]] void CannotConvert(TVarType from, TVarType to) {
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" +
                      VarTypeAsText(to) + ")");
}
}  // namespace

TVariant TVariant::Null() {
  TVariant v;
  v.FType = varNull;
  return v;
}

TVariant TVariant::FromDate(TDateTime value) {
  // The value is built as a double and then retagged. Both kinds use the same stored alternative,
  // so changing the code alone is enough.
  TVariant v(value);
  v.FType = varDate;
  return v;
}

// Integers are widened to int64_t whatever their kind; only FType remembers the original width and
// sign.
TVariant::TVariant(int16_t v) : FType(varSmallint), FValue(int64_t{v}) {}
TVariant::TVariant(int32_t v) : FType(varInteger), FValue(int64_t{v}) {}
TVariant::TVariant(int64_t v) : FType(varInt64), FValue(v) {}
TVariant::TVariant(int8_t v) : FType(varShortInt), FValue(int64_t{v}) {}
TVariant::TVariant(uint8_t v) : FType(varByte), FValue(int64_t{v}) {}
TVariant::TVariant(uint16_t v) : FType(varWord), FValue(int64_t{v}) {}
TVariant::TVariant(uint32_t v) : FType(varLongWord), FValue(int64_t{v}) {}
TVariant::TVariant(float v) : FType(varSingle), FValue(double{v}) {}
TVariant::TVariant(double v) : FType(varDouble), FValue(v) {}
// Keeps the scaled integer, so 1.5 is held as 15000. Reading it back without Currency::FromScaled
// or CurrRound would be off by a factor of 10000.
TVariant::TVariant(Currency v) : FType(varCurrency), FValue(v.Scaled) {}
TVariant::TVariant(const String& v) : FType(varString), FValue(v) {}
TVariant::TVariant(String&& v) : FType(varString), FValue(std::move(v)) {}
// A null pointer becomes an empty text of kind varString, not a Null Variant.
TVariant::TVariant(const char* v) : FType(varString), FValue(String(v ? v : "")) {}
TVariant::TVariant(bool v) : FType(varBoolean), FValue(v) {}
TVariant::TVariant(std::vector<Byte> v) : FType(varByteArray), FValue(std::move(v)) {}
TVariant::TVariant(const WideString& v) : FType(varOleStr), FValue(v) {}
TVariant::TVariant(const TBcd& v) : FType(VarFMTBcd()), FValue(v) {}
TVariant::TVariant(const TSQLTimeStamp& v) : FType(VarSQLTimeStamp()), FValue(v) {}

// Wide text comes back as varString and anything else as a plain copy. The result is never
// varOleStr, which is what ends the recursion in the callers that convert and then call themselves
// again.
TVariant TVariant::Narrowed() const {
  if (FType == varOleStr) return TVariant(WideToAnsi(std::get<WideString>(FValue)));
  return *this;
}

bool TVariant::IsOrdinal() const { return IsIntType(FType); }
// Dates, Booleans and BCD do not count as numeric here, although AsDouble converts them.
bool TVariant::IsNumeric() const { return IsIntType(FType) || FType == varSingle || FType == varDouble || FType == varCurrency; }

int64_t TVariant::AsInt64() const {
  if (IsIntType(FType)) return std::get<int64_t>(FValue);
  if (FType == varOleStr) return Narrowed().AsInt64();
  int64_t r = 0;
  // Neither kind holds an integer, so both go through their double value and are rounded like a
  // float.
  if (FType == VarFMTBcd() || FType == VarSQLTimeStamp()) {
    if (RoundToInt64(AsDouble(), r)) return r;
    CannotConvert(FType, varInt64);
  }
  switch (FType) {
    case varEmpty:
      return 0;
    case varBoolean:
      // True is -1 in the numeric conversions, not 1; AsDouble, AsCurrency and AsBcd follow the
      // same rule.
      return std::get<bool>(FValue) ? -1 : 0;
    case varCurrency:
      return CurrRound(std::get<int64_t>(FValue));
    case varSingle:
    case varDouble:
    case varDate:
      if (RoundToInt64(std::get<double>(FValue), r)) return r;
      break;
    case varString: {
      const String& s = std::get<String>(FValue);
      // The integer parse comes first because it is exact over the whole int64_t range, whereas a
      // double holds only about 15 to 17 digits. Text such as "2.5" fails it and is then parsed as
      // a float and rounded to 2.
      if (TryStrToInt64(s, r)) return r;
      double d;
      if (TryStrToFloat(s, d) && RoundToInt64(d, r)) return r;
      break;
    }
    default:
      break;
  }
  CannotConvert(FType, varInt64);
}

int32_t TVariant::AsInteger() const {
  int64_t v;
  try {
    v = AsInt64();
  } catch (const EVariantError&) {
    // Thrown afresh so that the message names Integer, the kind asked for, and not the Int64 used
    // on the way.
    CannotConvert(FType, varInteger);
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) CannotConvert(FType, varInteger);
  return static_cast<int32_t>(v);
}

double TVariant::AsDouble() const {
  if (IsIntType(FType)) return static_cast<double>(std::get<int64_t>(FValue));
  if (FType == varOleStr) return Narrowed().AsDouble();
  if (FType == VarFMTBcd()) return BcdToDouble(std::get<TBcd>(FValue));
  if (FType == VarSQLTimeStamp()) {
    try {
      return SQLTimeStampToDateTime(std::get<TSQLTimeStamp>(FValue));
    } catch (const EConvertError&) {
      // A time stamp that is no valid date raises EConvertError; callers of the conversions,
      // operator== among them, catch EVariantError, so it is translated here.
      CannotConvert(FType, varDouble);
    }
  }
  switch (FType) {
    case varEmpty:
      return 0;
    case varBoolean:
      return std::get<bool>(FValue) ? -1 : 0;
    case varCurrency:
      return CurrToDouble(Currency::FromScaled(std::get<int64_t>(FValue)));
    case varSingle:
    case varDouble:
    case varDate:
      return std::get<double>(FValue);
    case varString: {
      double d;
      if (TryStrToFloat(std::get<String>(FValue), d)) return d;
      break;
    }
    default:
      break;
  }
  CannotConvert(FType, varDouble);
}

String TVariant::AsString() const {
  if (IsIntType(FType)) {
    if (FType == varLongWord) return IntToStr(static_cast<uint32_t>(std::get<int64_t>(FValue)));
    return IntToStr(std::get<int64_t>(FValue));
  }
  switch (FType) {
    case varEmpty:
    case varNull:
      // Null gives an empty text here, while the numeric conversions refuse it. AsType turns Null
      // away before it gets this far.
      return String();
    case varBoolean:
      return BoolToStr(std::get<bool>(FValue), true);
    case varCurrency:
      return CurrToStr(Currency::FromScaled(std::get<int64_t>(FValue)));
    case varSingle:
      // A single is stored widened to double, so it is limited to seven digits; otherwise 0.1f
      // would show the digits that widening brings out, 0.100000001 and on.
      return FloatToStrF(std::get<double>(FValue), ffGeneral, 7, 0);
    case varDouble:
      return FloatToStr(std::get<double>(FValue));
    case varDate: {
      const double d = std::get<double>(FValue);
      // A value with no whole days is shown as a time alone: 0.25 has trunc 0 and is not zero.
      // Exactly 0 goes to DateTimeToStr instead.
      if (std::trunc(d) == 0 && d != 0) return TimeToStr(d);
      return DateTimeToStr(d);
    }
    case varString:
      return std::get<String>(FValue);
    case varByteArray: {
      const auto& b = std::get<std::vector<Byte>>(FValue);
      return String(b.begin(), b.end());
    }
    case varOleStr:
      return WideToAnsi(std::get<WideString>(FValue));
    default:
      if (FType == VarFMTBcd()) return BcdToStr(std::get<TBcd>(FValue), FormatSettings().DecimalSeparator);
      if (FType == VarSQLTimeStamp()) return DateTimeToStr(AsDouble());
      break;
  }
  CannotConvert(FType, varString);
}

bool TVariant::AsBoolean() const {
  if (IsIntType(FType)) return std::get<int64_t>(FValue) != 0;
  if (FType == varOleStr) return Narrowed().AsBoolean();
  // A default TBcd serves as zero here, as it does for Empty in AsBcd.
  if (FType == VarFMTBcd()) return BcdCompare(std::get<TBcd>(FValue), TBcd()) != 0;
  switch (FType) {
    case varEmpty:
      return false;
    case varBoolean:
      return std::get<bool>(FValue);
    case varCurrency:
      return std::get<int64_t>(FValue) != 0;
    case varSingle:
    case varDouble:
    case varDate:
      return std::get<double>(FValue) != 0;
    case varString: {
      bool b;
      // Boolean words are tried before numbers; text that is neither raises the conversion error.
      if (TryStrToBool(std::get<String>(FValue), b)) return b;
      double d;
      if (TryStrToFloat(std::get<String>(FValue), d)) return d != 0;
      break;
    }
    default:
      break;
  }
  CannotConvert(FType, varBoolean);
}

Currency TVariant::AsCurrency() const {
  // The largest whole amount that can be multiplied by 10000 without overflowing int64_t:
  // 922337203685477. One unit more is refused before the multiplication.
  constexpr int64_t maxUnits = std::numeric_limits<int64_t>::max() / 10000;
  if (IsIntType(FType)) {
    const int64_t v = std::get<int64_t>(FValue);
    if (v > maxUnits || v < -maxUnits) CannotConvert(FType, varCurrency);
    return Currency::FromScaled(v * 10000);
  }
  if (FType == varOleStr) return Narrowed().AsCurrency();
  if (FType == VarFMTBcd()) {
    Currency c;
    if (TryBcdToCurrency(std::get<TBcd>(FValue), c)) return c;
    CannotConvert(FType, varCurrency);
  }
  try {
    switch (FType) {
      case varEmpty:
        return Currency();
      case varBoolean:
        // -10000 ten-thousandths is -1, the numeric value of True.
        return Currency::FromScaled(std::get<bool>(FValue) ? -10000 : 0);
      case varCurrency:
        return Currency::FromScaled(std::get<int64_t>(FValue));
      case varSingle:
      case varDouble:
      case varDate:
        return DoubleToCurr(std::get<double>(FValue));
      case varString: {
        Currency c;
        if (TryStrToCurr(std::get<String>(FValue), c)) return c;
        break;
      }
      default:
        break;
    }
  } catch (const EConvertError&) {
    // Not a number: the conversion error below says so.
  }
  CannotConvert(FType, varCurrency);
}

TDateTime TVariant::AsDateTime() const {
  if (FType == varOleStr) return Narrowed().AsDateTime();
  // Text is parsed as a date and never falls back to its numeric value. Kinds other than text go
  // through AsDouble below, so a number is taken as the date value itself.
  if (FType == varString) {
    TDateTime d;
    if (TryStrToDateTime(std::get<String>(FValue), d)) return d;
    CannotConvert(FType, varDate);
  }
  try {
    return AsDouble();
  } catch (const EVariantError&) {
    CannotConvert(FType, varDate);
  }
}

std::vector<Byte> TVariant::AsBytes() const {
  if (FType == varByteArray) return std::get<std::vector<Byte>>(FValue);
  if (FType == varOleStr) return Narrowed().AsBytes();
  if (FType == varString) {
    const String& s = std::get<String>(FValue);
    // Copies the text's bytes one for one, with no terminator added; AsString does the reverse for
    // a byte array.
    return std::vector<Byte>(s.begin(), s.end());
  }
  CannotConvert(FType, varByteArray);
}

TVariant TVariant::AsType(TVarType type) const {
  // Must come before the refusals below: it lets Null, Empty and general arrays be "converted" to
  // their own kind.
  if (type == FType) return *this;
  const bool generalArray = ((FType & varArray) && FType != varByteArray) || ((type & varArray) && type != varByteArray);
  // Without this test Null would become an empty text through AsString. Empty as a source is let
  // through and gives zero, false or "".
  if (type == varNull || type == varEmpty || FType == varNull || generalArray) CannotConvert(FType, type);
  // Checks the range before the caller casts, since the cast alone would wrap: 300 asked for as
  // varByte raises an error instead of becoming 44.
  auto integer = [this, type](int64_t lo, int64_t hi) {
    int64_t v;
    try {
      v = AsInt64();
    } catch (const EVariantError&) {
      CannotConvert(FType, type);
    }
    if (v < lo || v > hi) CannotConvert(FType, type);
    return v;
  };
  switch (type) {
    case varSmallint: return TVariant(static_cast<int16_t>(integer(INT16_MIN, INT16_MAX)));
    case varInteger: return TVariant(static_cast<int32_t>(integer(INT32_MIN, INT32_MAX)));
    case varShortInt: return TVariant(static_cast<int8_t>(integer(INT8_MIN, INT8_MAX)));
    case varByte: return TVariant(static_cast<uint8_t>(integer(0, UINT8_MAX)));
    case varWord: return TVariant(static_cast<uint16_t>(integer(0, UINT16_MAX)));
    case varLongWord: return TVariant(static_cast<uint32_t>(integer(0, UINT32_MAX)));
    case varInt64: return TVariant(integer(INT64_MIN, INT64_MAX));
    case varSingle: return TVariant(static_cast<float>(AsDouble()));
    case varDouble: return TVariant(AsDouble());
    case varCurrency: return TVariant(AsCurrency());
    case varDate: return FromDate(AsDateTime());
    case varString: return TVariant(AsString());
    case varBoolean: return TVariant(AsBoolean());
    case varByteArray: return TVariant(AsBytes());
    case varOleStr: return TVariant(AsWideString());
    default:
      if (type == VarFMTBcd()) return TVariant(AsBcd());
      if (type == VarSQLTimeStamp()) return TVariant(AsSQLTimeStamp());
      CannotConvert(FType, type);
  }
}

bool operator==(const TVariant& a, const TVariant& b) {
  const TVarType ta = a.FType, tb = b.FType;
  // Settled first, so that Empty is not taken for 0 or "" by the conversions further down.
  if (ta == varNull || tb == varNull || ta == varEmpty || tb == varEmpty) return ta == tb;
  if (ta == varOleStr || tb == varOleStr) {
    // Two texts are compared in wide form; if only one side is wide text and the other is no text,
    // narrowing lets the rules below treat it as native text.
    if (VarIsStr(a) && VarIsStr(b)) return a.AsWideString() == b.AsWideString();
    return a.Narrowed() == b.Narrowed();
  }
  // Byte arrays are left out because they are stored as plain bytes, not as a TVarArrayData; they
  // are compared further down. An array against a scalar is unequal.
  if (((ta | tb) & varArray) && ta != varByteArray && tb != varByteArray) {
    if (!(ta & varArray) || !(tb & varArray)) return false;
    const detail::TVarArrayData* da = VarArrayData(a);
    const detail::TVarArrayData* db = VarArrayData(b);
    return da->Bounds == db->Bounds && da->Items == db->Items;
  }
  if (ta == VarFMTBcd() && tb == VarFMTBcd()) return BcdCompare(std::get<TBcd>(a.FValue), std::get<TBcd>(b.FValue)) == 0;
  if (ta == VarSQLTimeStamp() && tb == VarSQLTimeStamp())
    return std::get<TSQLTimeStamp>(a.FValue) == std::get<TSQLTimeStamp>(b.FValue);
  if (ta == varString && tb == varString) return std::get<String>(a.FValue) == std::get<String>(b.FValue);
  if (ta == varByteArray || tb == varByteArray) {
    if (ta != tb) return false;
    return std::get<std::vector<Byte>>(a.FValue) == std::get<std::vector<Byte>>(b.FValue);
  }
  if (ta == varBoolean && tb == varBoolean) return std::get<bool>(a.FValue) == std::get<bool>(b.FValue);
  // Must precede the text-against-number rule, which would compare "-1" with True by value.
  if ((ta == varString && tb == varBoolean) || (ta == varBoolean && tb == varString)) return a.AsString() == b.AsString();
  // Compared as integers because doubles would merge large neighbours such as 2^53 and 2^53 + 1.
  if (IsIntType(ta) && IsIntType(tb)) return std::get<int64_t>(a.FValue) == std::get<int64_t>(b.FValue);
  if (ta == varCurrency && tb == varCurrency) return std::get<int64_t>(a.FValue) == std::get<int64_t>(b.FValue);
  if (ta == varString || tb == varString) {
    const TVariant& text = ta == varString ? a : b;
    const TVariant& number = ta == varString ? b : a;
    double d;
    if (TryStrToFloat(std::get<String>(text.FValue), d)) {
      try {
        return d == number.AsDouble();
      } catch (const EVariantError&) {
        // A number side that has no double value makes the two unequal; the comparison does not
        // raise here.
        return false;
      }
    }
    return text.AsString() == number.AsString();
  }
  try {
    return a.AsDouble() == b.AsDouble();
  } catch (const EVariantError&) {
    return false;  // a time stamp that is no valid date
  }
}

WideString TVariant::AsWideString() const {
  if (FType == varOleStr) return std::get<WideString>(FValue);
  try {
    return AnsiToWide(AsString());
  } catch (const EVariantError&) {
    CannotConvert(FType, varOleStr);
  }
}

TBcd TVariant::AsBcd() const {
  if (FType == VarFMTBcd()) return std::get<TBcd>(FValue);
  if (FType == varOleStr) return Narrowed().AsBcd();
  TBcd bcd;
  bool ok = false;
  if (IsIntType(FType)) {
    // Goes through decimal text, not double, so that all digits of a large Int64 survive.
    ok = TryStrToBcd(AsString(), bcd, '.');
  } else {
    switch (FType) {
      case varEmpty:
        return TBcd();
      case varBoolean:
        ok = TryStrToBcd(std::get<bool>(FValue) ? "-1" : "0", bcd, '.');
        break;
      case varCurrency:
        ok = TryStrToBcd(CurrToStr(Currency::FromScaled(std::get<int64_t>(FValue)), '.'), bcd, '.');
        break;
      case varSingle:
      case varDouble:
      case varDate: {
        const double d = std::get<double>(FValue);
        // Leaves ok false, so NaN and the infinities end in the conversion error.
        if (!std::isfinite(d)) break;
        String text = FloatToStr(d, '.');
        if (text.find('E') != String::npos) {
          // Beyond the plain notation: the digits in full, within the 64 a BCD holds.
          char buffer[400];
          // The largest double has 309 digits before the point, so the buffer suffices. Values
          // below 1 get 30 decimals, and the trailing zeros are then cut: 1e-20 keeps its 20
          // places, while 1e-40 shrinks to "0".
          std::snprintf(buffer, sizeof buffer, std::fabs(d) >= 1 ? "%.0f" : "%.30f", d);
          text = buffer;
          if (text.find('.') != String::npos) {
            while (text.back() == '0') text.pop_back();
            // With all decimals cut, a bare point would be left at the end.
            if (text.back() == '.') text.pop_back();
          }
        }
        ok = TryStrToBcd(text, bcd, '.');
        break;
      }
      case varString:
        // The configured decimal separator is tried first, then a point, so "1.5" is still read
        // where the separator is a comma.
        ok = TryStrToBcd(Trim(std::get<String>(FValue)), bcd, FormatSettings().DecimalSeparator) ||
             TryStrToBcd(Trim(std::get<String>(FValue)), bcd, '.');
        break;
      default:
        break;
    }
  }
  if (!ok) CannotConvert(FType, VarFMTBcd());
  return bcd;
}

TSQLTimeStamp TVariant::AsSQLTimeStamp() const {
  if (FType == VarSQLTimeStamp()) return std::get<TSQLTimeStamp>(FValue);
  try {
    // Goes by way of AsDateTime, so text is parsed as a date and a number is taken as a date
    // value.
    return DateTimeToSQLTimeStamp(AsDateTime());
  } catch (const EVariantError&) {
    CannotConvert(FType, VarSQLTimeStamp());
  }
}
