/*
 * Holds the two-digit-year window and switches conversion formats, process-wide or per thread.
 */
#include "engine/core/EngineFormatSettings.h"

Word& TwoDigitYearCenturyWindow() {
  static Word window = 50;
  return window;
}

TFormatSettings SaveFormats() { return FormatSettings(); }

void RestoreFormats(const TFormatSettings& formats) { FormatSettings() = formats; }

// Members initialise in declaration order, so FFormats is filled before its address is installed.
TFormatsScope::TFormatsScope(std::recursive_mutex& lock, const TFormatSettings& formats)
    : FGuard(lock), FFormats(formats), FPrevious(SetThreadFormatSettings(&FFormats)) {}

TFormatsScope::~TFormatsScope() { SetThreadFormatSettings(FPrevious); }
