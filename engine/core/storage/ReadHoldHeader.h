#pragma once
// The data header as a session of the process last read it from disk under a hold of the table's
// read region (TSharedReadSlots). No writer, of this process or another, gets in while the hold
// lasts, so a session that joins it compares the header it knows with this one instead of
// reading the disk's again: with many sessions taking turns at short reads, each new hold cost
// every one of them a read of the header.
#include <array>
#include <atomic>
#include <mutex>

#include "engine/core/file/BaseFile.h"
#include "engine/core/file/BufferedFile.h"
#include "platform/rtl/Types.h"

class TReadHoldHeader : public TFileAttachment {
 public:
  // The one of the process for this data file.
  static TReadHoldHeader& Of(TBaseFile& dataFile);

  // Whether `header` is the one read from disk under this hold. False while a Note is under way:
  // the caller then reads the disk's, as it would without this.
  bool Matches(UInt64 hold, const Byte* header) const;
  // `header` was read from disk under this hold, which the caller is in. Left to another
  // session that notes at the same moment.
  void Note(UInt64 hold, const Byte* header);

 private:
  static_assert(TableHeaderSize % sizeof(UInt64) == 0);
  static constexpr size_t Words = TableHeaderSize / sizeof(UInt64);
  // Every session of the process asks at each read: they compare without a lock (a mutex here
  // put them to sleep in turn) and notes take turns. Odd while a note writes.
  std::mutex FNoteLock;
  std::atomic<UInt64> FSequence{0};
  std::atomic<UInt64> FHold{0};
  std::array<std::atomic<UInt64>, Words> FHeader{};
};
