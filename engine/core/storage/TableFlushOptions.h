#pragma once
// What a table's flush writes besides its dirty buffers.

struct TTableFlushOptions {
  // Shrink each file's cache after the flush.
  bool Trim = false;
  // Headers written even when no buffer of their file was.
  bool DataHeader = false;
  bool IndexHeader = false;
  bool BlobHeader = false;
  // Sync to the disk after the writes.
  bool FlushOS = false;
};
