#pragma once
// Windows-1252 text to UTF-16 and back, the same in both builds.
#include "platform/rtl/Types.h"

WideString AnsiToWide(const String& Text);
// A character Windows-1252 cannot hold becomes '?'.
String WideToAnsi(const WideString& Text);
