#pragma once
// The relative date words ("today", weekdays, ordinals, "now") that the
// regular-expression date masks accept.
#include "platform/rtl/Types.h"

inline constexpr int uiDateWordCount = 20;
// Indexes of the words.
inline constexpr int uiDateWordToday = 0;
inline constexpr int uiDateWordSunday = 3;
inline constexpr int uiDateWordFirst = 10;
inline constexpr int uiDateWordNow = 19;

// Reloads the words from their resource strings, so a changed translation
// takes effect.
void LoadDateWords();
// The word at Index (0..19) as last loaded; empty before the first load.
const String& GetDateWord(int Index);

// Releases the words.
void FinalizeDateUtilsUnit();
