#pragma once
// How a cursor commits its table's buffers after an edit.

struct TFlushOptions {
  // Flush even an exclusive table's buffers.
  bool Force = false;
  // Drop the buffers once written.
  bool Drop = false;
  // Which headers changed and go out with the flush.
  bool BlobsChanged = false;
  bool IndexChanged = false;
  bool DataChanged = false;
};
