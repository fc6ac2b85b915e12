#pragma once
// Wildcard matching of name masks ("*" any run, mask mode) and of LIKE-style
// patterns ("%" any run, "_" one character). Linear in text × pattern length.
#include "platform/rtl/Types.h"

// mode 0 = mask mode, any other value = LIKE mode; an empty escape means none.
bool MatchPattern(const String& text, const String& pattern, Byte mode, const String& escape,
                  bool caseSensitive);
