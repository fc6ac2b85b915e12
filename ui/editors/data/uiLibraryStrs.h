#pragma once
// The library's general texts and the relative date words.
#include <span>

#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(suiCantCreateRegistryKey, "Can't create the registry key: \\%s");
RESOURCESTRING(suiCantOpenRegistryKey, "Can't open the registry key: \\%s");
RESOURCESTRING(suiErrorStoreObject, "Error store %s object");
RESOURCESTRING(suiConverterCantCreateStyleRepository, "Can't create the Style Repository");
RESOURCESTRING(uiSDateToday, "today");
RESOURCESTRING(uiSDateYesterday, "yesterday");
RESOURCESTRING(uiSDateTomorrow, "tomorrow");
RESOURCESTRING(uiSDateSunday, "Sunday");
RESOURCESTRING(uiSDateMonday, "Monday");
RESOURCESTRING(uiSDateTuesday, "Tuesday");
RESOURCESTRING(uiSDateWednesday, "Wednesday");
RESOURCESTRING(uiSDateThursday, "Thursday");
RESOURCESTRING(uiSDateFriday, "Friday");
RESOURCESTRING(uiSDateSaturday, "Saturday");
RESOURCESTRING(uiSDateFirst, "first");
RESOURCESTRING(uiSDateSecond, "second");
RESOURCESTRING(uiSDateThird, "third");
RESOURCESTRING(uiSDateFourth, "fourth");
RESOURCESTRING(uiSDateFifth, "fifth");
RESOURCESTRING(uiSDateSixth, "sixth");
RESOURCESTRING(uiSDateSeventh, "seventh");
RESOURCESTRING(uiSDateBOM, "bom");
RESOURCESTRING(uiSDateEOM, "eom");
RESOURCESTRING(uiSDateNow, "now");

// The group the texts are registered under.
inline constexpr const char* uiLibraryStrsGroupName = "Library";

// Every text of the unit, in registration order.
std::span<const TResString* const> GetLibraryStrsStrings();

// Registers the texts with the repository once; the finalization takes them out.
void InitializeLibraryStrsUnit();
void FinalizeLibraryStrsUnit();
