/*
 * Picks the calling thread's installed formats over one shared static; the installed pointer is
 * stored, not copied, so its object must outlive the installation.
 */
#include "platform/rtl/FormatSettings.h"

namespace {
thread_local TFormatSettings* threadFormats = nullptr;
}  // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return threadFormats != nullptr ? *threadFormats : settings;
}

TFormatSettings* SetThreadFormatSettings(TFormatSettings* formats) {
  TFormatSettings* previous = threadFormats;
  threadFormats = formats;
  return previous;
}
