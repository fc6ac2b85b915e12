#pragma once
// Swapping the process-wide formats of the class library's conversions for a
// locale's while text is converted under that locale, and the two-digit-year
// window of the engine's date parsers.
#include <mutex>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

// A year written with at most two digits lands in the hundred years that
// start this many years before the current one; 0 keeps it in the current
// century. 50 by default.
Word& TwoDigitYearCenturyWindow();

// A copy of the process-wide formats, and setting them back.
TFormatSettings SaveFormats();
void RestoreFormats(const TFormatSettings& formats);

// Installs the given formats for the calling thread while it lives (nested scopes stack); other
// threads keep theirs. The lock (the engine's FormatsLock) is held as before, for callers that
// still count on it.
class TFormatsScope {
 public:
  TFormatsScope(std::recursive_mutex& lock, const TFormatSettings& formats);
  ~TFormatsScope();
  TFormatsScope(const TFormatsScope&) = delete;
  TFormatsScope& operator=(const TFormatsScope&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> FGuard;
  TFormatSettings FFormats;
  TFormatSettings* FPrevious;
};
