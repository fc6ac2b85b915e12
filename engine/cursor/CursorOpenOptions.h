#pragma once
// How a cursor opens its table: given while it is closed, used by every later open.
#include "platform/rtl/Types.h"

struct TCursorOpenOptions {
  String TableName;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool Temporary = false;
  // Not counted as a user of the open table.
  bool Uncounted = false;
  bool SourceCursor = false;
  bool NoTriggers = false;
  // Appended records are marked as raw copies.
  bool RawCopyMode = false;
};
