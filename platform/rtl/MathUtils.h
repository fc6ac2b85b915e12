#pragma once
// Integer and rounding helpers with the system's exact semantics.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class EDivByZero : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOp : public Exception {
 public:
  using Exception::Exception;
};

// Number * Numerator / Denominator over a 64-bit product, rounded to the
// nearest integer with halves away from zero; -1 when Denominator is 0 or the
// result is outside -2147483647..2147483647.
Integer MulDiv(Integer Number, Integer Numerator, Integer Denominator);

// Nearest integer, halves to the even neighbour. NaN, infinities and values
// outside the 64-bit range raise EInvalidOp.
Int64 Round(double Value);
// Toward zero / toward +infinity / toward -infinity; same range rule.
Int64 Trunc(double Value);
Int64 Ceil(double Value);
Int64 Floor(double Value);
// Value minus its integer part (keeps the sign).
double Frac(double Value);

// Integer division and remainder truncating toward zero; the remainder takes
// the dividend's sign. A zero divisor raises EDivByZero "Division by zero".
Int64 Div(Int64 Dividend, Int64 Divisor);
Int64 Mod(Int64 Dividend, Int64 Divisor);
