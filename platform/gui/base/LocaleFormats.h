#pragma once
// Re-reading the user's regional settings into FormatSettings().
#include "platform/rtl/FormatSettings.h"

// A Windows date or time picture in the format-settings syntax: "tt" and
// "t" become "AMPM", quoted text and everything else stay as they are.
String LocalePictureToFormat(const String& Picture);

// Reads the user-default locale through GetLocaleInfoA into FormatSettings():
// separators, date and time formats, day and month names, AM/PM words and
// the currency settings. A value the system does not give keeps its old one.
void GetFormatSettings();

// The same for the given locale identifier, into Target.
void GetLocaleFormatSettings(unsigned long Locale, TFormatSettings& Target);
