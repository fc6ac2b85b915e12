#pragma once
// Memory the engine gave up in bulk (caches trimmed, tables closed, large work buffers) goes back
// to the system. Handing it back walks the whole heap, so it waits until a good deal was freed and
// the freeing is over: until nothing was freed in bulk for a moment. A statement that follows
// soon reuses the pages the last one freed instead of faulting fresh ones in. What is freed is
// noted here by whoever frees it; the engine's trimmer does the handing back.
#include <chrono>
#include <cstddef>

#include "platform/rtl/Types.h"

inline constexpr Int64 FreedMemoryReleaseBytes = Int64(8) << 20;
inline constexpr int FreedMemoryReleaseDelayMs = 1000;
// Freed blocks up to this size stay in the heap until the release (the engine's memory policy).
inline constexpr size_t RetainedFreeBytes = size_t(32) << 20;
// Work buffers up to this size are kept for the next use; larger ones are freed after it.
inline constexpr size_t KeptWorkBufferBytes = size_t(1) << 20;

// bytes were freed.
void NoteFreedMemory(Int64 bytes);
// At the end of a release: when what was freed since the last one adds up to
// FreedMemoryReleaseBytes, asks for a release FreedMemoryReleaseDelayMs from now.
void ReleaseFreedMemory();
// The same whatever was noted: a statement freed large work buffers, a connection ended.
void ReleaseFreedMemorySoon();
// True once when the release asked for is due at now (no later request moved it on): the caller
// then hands the memory back.
bool TakeFreedMemoryRelease(std::chrono::steady_clock::time_point now);

// While one lives, no release falls due; one asked for meanwhile comes after the last ends. For a
// look at what the caches keep that a slow run must not lose to the trimmer.
class TFreedMemoryReleaseHold {
 public:
  TFreedMemoryReleaseHold();
  ~TFreedMemoryReleaseHold();
  TFreedMemoryReleaseHold(const TFreedMemoryReleaseHold&) = delete;
  TFreedMemoryReleaseHold& operator=(const TFreedMemoryReleaseHold&) = delete;
};

// Frees a work buffer larger than KeptWorkBufferBytes (empties a smaller one) and notes it.
template <typename TVector>
void ReleaseWorkBuffer(TVector& buffer) {
  const size_t capacity = buffer.capacity() * sizeof(typename TVector::value_type);
  if (capacity <= KeptWorkBufferBytes) {
    buffer.clear();
    return;
  }
  TVector().swap(buffer);
  NoteFreedMemory(Int64(capacity));
  ReleaseFreedMemory();
}
