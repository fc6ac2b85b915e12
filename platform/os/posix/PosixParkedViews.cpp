// Views of files that no handle reads any more, kept for the next open of the same file. On
// some hosts ending a view (its page tables and every processor's address cache) costs
// hundreds of system reads and each first touch of a page several: statements that open a
// table, read a little of it and close it again would pay both each time.
#include <pthread.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os/posix/PosixInternal.h"

namespace {

struct TParkedView {
  dev_t Dev = 0;
  ino_t Ino = 0;
  const uint8_t* Base = nullptr;
  uint64_t Length = 0;
  uint64_t Stamp = 0;  // when parked: the oldest goes first
};

// Each keeps its file's storage until it ends, even when the file is deleted elsewhere.
constexpr size_t kMaxParkedViews = 16;

struct TParkedViews {
  std::mutex Mutex;
  std::array<TParkedView, kMaxParkedViews> Slots{};
  uint64_t Clock = 0;
  std::atomic<size_t> Count{0};
};

void Release(const TParkedView& view) {
  if (view.Base != nullptr) ::munmap(const_cast<uint8_t*>(view.Base), view.Length);
}

TParkedViews& Parked() {
  static TParkedViews* parked = [] {
    auto* p = new TParkedViews;  // never destroyed: handles close while the process ends
    // A child forked while another thread held the lock would otherwise wait for ever.
    ::pthread_atfork([] { Parked().Mutex.lock(); }, [] { Parked().Mutex.unlock(); },
                     [] { Parked().Mutex.unlock(); });
    return p;
  }();
  return *parked;
}

TParkedView* Find(TParkedViews& parked, dev_t dev, ino_t ino) {
  for (TParkedView& slot : parked.Slots)
    if (slot.Base != nullptr && slot.Dev == dev && slot.Ino == ino) return &slot;
  return nullptr;
}

}  // namespace

void detail::ParkView(dev_t dev, ino_t ino, const uint8_t* base, uint64_t length) {
  TParkedViews& parked = Parked();
  TParkedView gone;
  {
    std::lock_guard<std::mutex> guard(parked.Mutex);
    TParkedView* slot = Find(parked, dev, ino);
    if (slot != nullptr && slot->Length >= length) {
      // Another handle's view of the file is parked already and reaches as far.
      gone = {dev, ino, base, length, 0};
    } else {
      if (slot == nullptr) {
        slot = &parked.Slots[0];
        for (TParkedView& s : parked.Slots)
          if (s.Base == nullptr || (slot->Base != nullptr && s.Stamp < slot->Stamp)) slot = &s;
        if (slot->Base == nullptr) parked.Count.fetch_add(1, std::memory_order_relaxed);
      }
      gone = *slot;
      *slot = {dev, ino, base, length, ++parked.Clock};
    }
  }
  Release(gone);
}

bool detail::TakeParkedView(dev_t dev, ino_t ino, const uint8_t*& base, uint64_t& length) {
  TParkedViews& parked = Parked();
  if (parked.Count.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> guard(parked.Mutex);
  TParkedView* slot = Find(parked, dev, ino);
  if (slot == nullptr) return false;
  base = slot->Base;
  length = slot->Length;
  *slot = {};
  parked.Count.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void detail::DropParkedView(dev_t dev, ino_t ino) {
  const uint8_t* base = nullptr;
  uint64_t length = 0;
  // A deleted file's storage comes back once no view holds it.
  if (TakeParkedView(dev, ino, base, length)) Release({dev, ino, base, length, 0});
}
