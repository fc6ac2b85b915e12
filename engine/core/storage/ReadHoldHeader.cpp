#include "engine/core/storage/ReadHoldHeader.h"

#include <cstring>
#include <memory>

#include "platform/rtl/Assert.h"

TReadHoldHeader& TReadHoldHeader::Of(TBaseFile& dataFile) {
  static const char kind = 0;
  TFileAttachment& attachment = dataFile.GetAttachment(
      &kind, [](TBaseFile&) -> std::unique_ptr<TFileAttachment> { return std::make_unique<TReadHoldHeader>(); });
  return static_cast<TReadHoldHeader&>(attachment);
}

bool TReadHoldHeader::Matches(UInt64 hold, const Byte* header) {
  ZDB_ASSERT(hold != 0 && header != nullptr);  // 0 names no hold
  std::lock_guard<std::mutex> guard(FLock);
  return FHold == hold && std::memcmp(FHeader.data(), header, FHeader.size()) == 0;
}

void TReadHoldHeader::Note(UInt64 hold, const Byte* header) {
  ZDB_ASSERT(hold != 0 && header != nullptr);
  std::lock_guard<std::mutex> guard(FLock);
  FHold = hold;
  std::memcpy(FHeader.data(), header, FHeader.size());
}
