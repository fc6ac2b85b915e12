/*
 * Packs the values given to Format into tagged TFormatArg records and declares the conversions
 * between numbers and text. The variadic Format builds an array of these records on its stack and
 * passes it with its length to the pointer overload, which checks each directive against the
 * record's kind. Strings are held as views, so the caller's text must stay alive until the call
 * returns. Several conversions also have variants that take the separator or the full settings as
 * a last argument.
 */
#pragma once
// Format and the number <-> text conversions of the class library.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

// One argument of Format. Integers keep their width so that %u of a
// negative 32-bit value prints it as unsigned 32-bit.
struct TFormatArg {
  enum class Kind { Int, Int64, UInt64, Float, Curr, Str, Ptr };
  Kind kind = Kind::Int;
  int64_t i = 0;
  uint64_t u = 0;
  long double f = 0;
  int64_t curr = 0;
  std::string_view s;
  const void* p = nullptr;

  TFormatArg(signed char v) : kind(Kind::Int), i(v) {}
  TFormatArg(unsigned char v) : kind(Kind::Int), i(v) {}
  TFormatArg(short v) : kind(Kind::Int), i(v) {}
  TFormatArg(unsigned short v) : kind(Kind::Int), i(v) {}
  TFormatArg(int v) : kind(Kind::Int), i(v) {}
  // Stored as Int64 because Int values are treated as signed 32-bit: 4294967295 stays positive
  // under %d.
  TFormatArg(unsigned int v) : kind(Kind::Int64), i(static_cast<int64_t>(v)) {}
  TFormatArg(long v) : kind(sizeof(long) == 4 ? Kind::Int : Kind::Int64), i(v) {}
  TFormatArg(unsigned long v) : kind(Kind::UInt64), i(static_cast<int64_t>(v)), u(v) {}
  TFormatArg(long long v) : kind(Kind::Int64), i(v) {}
  TFormatArg(unsigned long long v) : kind(Kind::UInt64), i(static_cast<int64_t>(v)), u(v) {}
  // The view points at this object's own ch_, so copying needs the hand-written assignment below.
  TFormatArg(char v) : kind(Kind::Str), s(&ch_, 1), ch_(v) {}
  TFormatArg(float v) : kind(Kind::Float), f(v) {}
  TFormatArg(double v) : kind(Kind::Float), f(v) {}
  TFormatArg(long double v) : kind(Kind::Float), f(v) {}
  TFormatArg(Currency v) : kind(Kind::Curr), curr(v.Scaled) {}
  // A null pointer formats as an empty string.
  TFormatArg(const char* v) : kind(Kind::Str), s(v ? std::string_view(v) : std::string_view()) {}
  TFormatArg(const String& v) : kind(Kind::Str), s(v) {}
  TFormatArg(std::string_view v) : kind(Kind::Str), s(v) {}
  TFormatArg(const void* v) : kind(Kind::Ptr), p(v) {}
  TFormatArg(bool) = delete;  // ambiguous in the class library; convert explicitly

  TFormatArg(const TFormatArg& o) { *this = o; }
  // A member-wise copy would leave s pointing into the source's ch_, which dangles once the source
  // is gone. That case is detected by address and s is pointed at this object's ch_; other views
  // go on sharing the caller's text.
  TFormatArg& operator=(const TFormatArg& o) {
    kind = o.kind; i = o.i; u = o.u; f = o.f; curr = o.curr; p = o.p; ch_ = o.ch_;
    s = (o.s.data() == &o.ch_) ? std::string_view(&ch_, 1) : o.s;
    return *this;
  }

 private:
  char ch_ = 0;
};

String Format(const String& fmt, std::initializer_list<TFormatArg> args);
String Format(const String& fmt, const TFormatArg* args, size_t count);
template <class... A>
String Format(const String& fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return Format(fmt, static_cast<const TFormatArg*>(nullptr), 0);
  } else {
    // The array lives until the inner call returns, and Format copies the text into its result, so
    // no view outlives its argument.
    const TFormatArg list[] = {TFormatArg(args)...};
    return Format(fmt, list, sizeof...(A));
  }
}

// Format maps %g, %e, %f, %n and %m to these, in this order.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Float text. Without a separator argument the one of FormatSettings() is used.
String FloatToStr(double value);
String FloatToStr(double value, char decimalSeparator);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits, char decimalSeparator);
String FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);
// Currency with the same formats, exact over its whole range.
String CurrToStrF(Currency value, TFloatFormat format, int digits);
// Takes no precision, unlike FloatToStrF; digits is the only size given.
String CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);
String FormatFloat(const String& fmt, double value);
String FormatFloat(const String& fmt, double value, char decimalSeparator);
double StrToFloat(const String& s);
double StrToFloat(const String& s, char decimalSeparator);
double StrToFloatDef(const String& s, double def);
bool TryStrToFloat(const String& s, double& value);
bool TryStrToFloat(const String& s, double& value, char decimalSeparator);

// Currency text and conversions.
String CurrToStr(Currency value);
String CurrToStr(Currency value, char decimalSeparator);
Currency StrToCurr(const String& s);
Currency StrToCurr(const String& s, char decimalSeparator);
bool TryStrToCurr(const String& s, Currency& value);
bool TryStrToCurr(const String& s, Currency& value, char decimalSeparator);
double CurrToDouble(Currency value);
Currency DoubleToCurr(double value);  // half away from zero at 4 decimals; EConvertError when out of range
