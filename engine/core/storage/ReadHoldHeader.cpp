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

bool TReadHoldHeader::Matches(UInt64 hold, const Byte* header) const {
  ZDB_ASSERT(hold != 0 && header != nullptr);  // 0 names no hold
  const UInt64 before = FSequence.load(std::memory_order_acquire);
  if ((before & 1) != 0 || FHold.load(std::memory_order_relaxed) != hold) return false;
  for (size_t i = 0; i < Words; ++i) {
    UInt64 word;
    std::memcpy(&word, header + i * sizeof(UInt64), sizeof(UInt64));
    if (FHeader[i].load(std::memory_order_relaxed) != word) return false;
  }
  // Nothing compared may come from a note that began meanwhile.
  std::atomic_thread_fence(std::memory_order_acquire);
  return FSequence.load(std::memory_order_relaxed) == before;
}

void TReadHoldHeader::Note(UInt64 hold, const Byte* header) {
  ZDB_ASSERT(hold != 0 && header != nullptr);
  // Sessions that join a new hold together all come to note it: one is enough, the others
  // don't wait for it.
  std::unique_lock<std::mutex> guard(FNoteLock, std::try_to_lock);
  if (!guard.owns_lock()) return;
  const UInt64 sequence = FSequence.load(std::memory_order_relaxed);
  FSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  FHold.store(hold, std::memory_order_relaxed);
  for (size_t i = 0; i < Words; ++i) {
    UInt64 word;
    std::memcpy(&word, header + i * sizeof(UInt64), sizeof(UInt64));
    FHeader[i].store(word, std::memory_order_relaxed);
  }
  FSequence.store(sequence + 2, std::memory_order_release);
}
