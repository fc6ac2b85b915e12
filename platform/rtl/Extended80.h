#pragma once
// The 10-byte x87 extended float of stored forms, encoded and decoded bit by
// bit so that nothing depends on the compiler's long double.
#include "platform/rtl/Types.h"

inline constexpr int Extended80Size = 10;

// Exact: every double has an extended form.
void DoubleToExtended80(double Value, Byte* Dest);
// Rounded to the nearest double (ties to even); beyond the double's range
// it becomes an infinity or, below it, a subnormal or zero.
double Extended80ToDouble(const Byte* Source);
