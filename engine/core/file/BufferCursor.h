#pragma once
#include "platform/rtl/Types.h"

// What a buffered file asks of the cursor it reads for; the cursor implements it.
// A null cursor means: no change check, no read-ahead hints.
class TBufferCursor {
 public:
  virtual ~TBufferCursor() = default;
  // On a cache miss without strict change detection: takes the table read lock and
  // reloads headers that other processes changed. True when the table changed and its
  // caches were dropped; the caller then restarts from the root.
  virtual bool CheckTableChanged() { return false; }
  // Ends what CheckTableChanged began for the read that followed it.
  virtual void TableReadDone() {}
  // How many of the next count records, from the current one in the direction, lie in
  // consecutive physical records.
  virtual Integer CountPhysicalRun(Integer count, Byte direction) {
    (void)count;
    (void)direction;
    return 1;
  }
  // The number of BLOB blocks the running BLOB read still needs.
  virtual Integer GetBlobReadAhead() { return 1; }
  // One line of a verification or repair log.
  virtual void LogMessage(const String& text) { (void)text; }
};
