#pragma once
// Helpers the configuration's source files share.
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/text/MatchPattern.h"
#include "engine/server/ServerPaths.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace detail {

using TLock = std::lock_guard<std::recursive_mutex>;

// Texts of the configuration are short strings.
inline String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

inline bool Matches(const String& text, const String& pattern) {
  return MatchPattern(text, pattern, 0, String(), false);
}

// The time of day in whole milliseconds, so that equal clock readings compare equal.
inline int64_t TimeOfDayMs(TDateTime value) {
  const double fraction = std::fabs(value - std::trunc(value));
  return int64_t(std::llround(fraction * MSecsPerDay)) % int64_t(MSecsPerDay);
}

// An empty folder is taken as it is; another one must exist or be made.
inline bool PrepareDirectory(const String& directory) {
  return directory.empty() || ForceServerDirectories(ExpandServerPath(directory));
}

inline void AddNames(const TStringList& source, TStrings* list) {
  for (Integer i = 0; i < source.GetCount(); ++i) list->Add(source.Get(i));
}

// Adds a record under a name not yet listed; the list owns it from then on.
template <typename T>
T* Insert(TStringList& list, const String& name, std::unique_ptr<T> record) {
  T* raw = record.get();
  list.AddObject(ShortText(name), record.release());
  return raw;
}

}  // namespace detail

using detail::TLock;
