#pragma once
// Records appended one after another past a data file's last one, gathered as their disk
// images and written a block at a time around the cache.
#include <vector>

#include "engine/core/storage/DataFile.h"
#include "platform/rtl/Types.h"

// For a writer that owns the table and reads none of these records before the block is
// written: a run of appends then takes no cache slot, no search and no flush per record.
class TRecordAppendBlock : private TBufferedFile::TPendingImages {
 public:
  explicit TRecordAppendBlock(TDataFile& file);
  // Writes what is pending; a failure there is reported, not thrown.
  ~TRecordAppendBlock();
  TRecordAppendBlock(const TRecordAppendBlock&) = delete;
  TRecordAppendBlock& operator=(const TRecordAppendBlock&) = delete;

  // The next record's number, counted in the file's header, and its zeroed image of
  // record-length bytes; the file's limits fail it as a cached append would.
  Byte* Take(Integer& number);
  void Write();

 private:
  // A record read while the block is open may be one of its own.
  void WritePending() override { Write(); }

  TDataFile& FFile;
  Integer FLength;
  Integer FCapacity;
  std::vector<Byte> FImages;
  Integer FFirst = 0;
  Integer FPending = 0;
  // Numbers up to this one pass the file's limits without asking it.
  Integer FLastAllowed = 0;
};
