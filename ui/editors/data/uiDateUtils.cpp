/*
 * Caches the date words from their resource strings, so a lookup by index reads an array that only
 * a load or the finalization changes.
 */
#include "uiDateUtils.h"

#include "platform/rtl/Assert.h"
#include "gxCore.h"
#include "uiLibraryStrs.h"

namespace {

String gDateWords[uiDateWordCount];

// Position is the word's index: Sunday is 3, so Wednesday is 6.
constexpr const TResString* kWordStrings[uiDateWordCount] = {
    &uiSDateToday,    &uiSDateYesterday, &uiSDateTomorrow, &uiSDateSunday, &uiSDateMonday,
    &uiSDateTuesday,  &uiSDateWednesday, &uiSDateThursday, &uiSDateFriday, &uiSDateSaturday,
    &uiSDateFirst,    &uiSDateSecond,    &uiSDateThird,    &uiSDateFourth, &uiSDateFifth,
    &uiSDateSixth,    &uiSDateSeventh,   &uiSDateBOM,      &uiSDateEOM,    &uiSDateNow};

}  // namespace

void LoadDateWords() {
  for (int i = 0; i < uiDateWordCount; ++i) gDateWords[i] = GetResourceStringText(kWordStrings[i]);
}

const String& GetDateWord(int Index) {
  ZDB_ASSERT(Index >= 0 && Index < uiDateWordCount);
  return gDateWords[Index];
}

void FinalizeDateUtilsUnit() {
  // Swapping with a temporary gives up the buffer, which clear() could keep.
  for (String& word : gDateWords) String().swap(word);
}
