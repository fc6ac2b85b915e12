#pragma once
// A test changes the open options it cares about and keeps the rest.
#include <functional>

#include "engine/cursor/DataCursor.h"

inline void ChangeOpenOptions(TDataCursor& cursor, const std::function<void(TCursorOpenOptions&)>& change) {
  TCursorOpenOptions options = cursor.GetOpenOptions();
  change(options);
  cursor.SetOpenOptions(options);
}
