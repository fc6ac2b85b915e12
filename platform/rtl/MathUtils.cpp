#include "platform/rtl/MathUtils.h"

#include <cmath>
#include <limits>

Integer MulDiv(Integer Number, Integer Numerator, Integer Denominator) {
  if (Denominator == 0) return -1;
  Int64 a = Number, b = Numerator, c = Denominator;
  if (c < 0) {
    a = -a;
    c = -c;
  }
  Int64 product = a * b;
  bool positive = (a < 0) == (b < 0);
  Int64 result = positive ? (product + c / 2) / c : (product - c / 2) / c;
  if (result > 2147483647 || result < -2147483647) return -1;
  return static_cast<Integer>(result);
}

namespace detail {
// Doubles in [-2^63, 2^63) convert exactly; anything else is out of range.
Int64 ToInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) throw EInvalidOp("Invalid floating point operation");
  return static_cast<Int64>(v);
}
}  // namespace detail

Int64 Round(double Value) {
  // Not std::nearbyint: the result must not depend on the FPU rounding mode.
  double fl = std::floor(Value);
  double diff = Value - fl;
  double r;
  if (diff > 0.5)
    r = fl + 1;
  else if (diff < 0.5)
    r = fl;
  else
    r = std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
  return detail::ToInt64(r);
}

Int64 Trunc(double Value) { return detail::ToInt64(std::trunc(Value)); }
Int64 Ceil(double Value) { return detail::ToInt64(std::ceil(Value)); }
Int64 Floor(double Value) { return detail::ToInt64(std::floor(Value)); }
double Frac(double Value) { return Value - std::trunc(Value); }

Int64 Div(Int64 Dividend, Int64 Divisor) {
  if (Divisor == 0) throw EDivByZero("Division by zero");
  // The one quotient that does not fit wraps, as the system's integer division does.
  if (Divisor == -1) return static_cast<Int64>(0 - static_cast<UInt64>(Dividend));
  return Dividend / Divisor;
}

Int64 Mod(Int64 Dividend, Int64 Divisor) {
  if (Divisor == 0) throw EDivByZero("Division by zero");
  if (Divisor == -1) return 0;
  return Dividend % Divisor;
}
