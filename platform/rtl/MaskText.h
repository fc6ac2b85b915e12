#pragma once
// Edit-mask formatting: "mask;save literals;blank character".
//
// Mask characters: L l A a C c 0 9 # take one character of the value each
// (upper case required, lower case optional); ':' and '/' stand for the
// time and date separators; '\' makes the next character a literal; '!'
// fills from the right (optional characters as leading blanks); '>', '<'
// and "<>" choose a case. Any other character is a literal. The blank
// character (default '_') stands for a position the value does not fill.
#include "platform/rtl/Types.h"

// Value holds the characters of the mask positions only; literals of the
// mask are put in between.
String FormatMaskText(const String& EditMask, const String& Value);

// The blank character of a mask ('_' when none is given).
char MaskGetMaskBlank(const String& EditMask);
