#pragma once
// The LIKE operator of filters and SQL: "%" matches any run of characters
// (none included), "_" exactly one; escape (0 = none) makes the following
// pattern character literal. Characters compare under the locale
// (LocaleCompare.h): accents ignored and case counting for a locale other
// than 0, byte for byte for locale 0.
#include "platform/rtl/Types.h"

bool LikeMatchLocale(Cardinal locale, const char* text, const char* pattern, char escape);
bool LikeMatchLocale(Cardinal locale, const String& text, const String& pattern, char escape);
