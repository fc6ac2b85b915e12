#pragma once
// Switches set on a cursor by its owner or by a table operation, open or closed.
#include "platform/rtl/Types.h"

struct TCursorSwitches {
  // A statement's result.
  bool ResultCursor = false;
  // Opened by repair: the table is not verified on open.
  bool RepairOpen = false;
  // The new table of an alteration or upgrade, built on this side.
  bool AlterTarget = false;
  bool KeepRecordIDs = false;
  bool ChangeDetectionSuspended = false;
  Integer ReadAheadCount = 1;
  Integer BlobReadAhead = 1;
};
