#pragma once
// The data header as a session of the process last read it from disk under a hold of the table's
// read region (TSharedReadSlots). No writer, of this process or another, gets in while the hold
// lasts, so a session that joins it compares the header it knows with this one instead of
// reading the disk's again: with many sessions taking turns at short reads, each new hold cost
// every one of them a read of the header.
#include <array>
#include <mutex>

#include "engine/core/file/BaseFile.h"
#include "engine/core/file/BufferedFile.h"
#include "platform/rtl/Types.h"

class TReadHoldHeader : public TFileAttachment {
 public:
  // The one of the process for this data file.
  static TReadHoldHeader& Of(TBaseFile& dataFile);

  // Whether `header` is the one read from disk under this hold.
  bool Matches(UInt64 hold, const Byte* header);
  // `header` was read from disk under this hold, which the caller is in.
  void Note(UInt64 hold, const Byte* header);

 private:
  std::mutex FLock;
  UInt64 FHold = 0;
  std::array<Byte, TableHeaderSize> FHeader{};
};
