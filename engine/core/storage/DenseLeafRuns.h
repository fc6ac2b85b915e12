#pragma once
// Index leaves whose entries run key by key with their records (keys k, k+1, ... pointing at
// records r, r+1, ...), as a table filled in key order leaves them: an exact lookup that comes
// down onto one of them needs its record number, which the run gives without reading the leaf.
#include <vector>

#include "platform/rtl/Types.h"

class TDenseLeafRuns {
 public:
  struct TRun {
    UInt64 FirstKey = 0;
    Integer Page = 0;
    Integer FirstRecord = 0;
    Cardinal Generation = 0;
    Word Count = 0;
    Byte Slot = 0;
  };
  static constexpr Integer RunBytes = Integer(sizeof(TRun));

  // Room for `count` runs, each page in one place (a later leaf in the same place replaces it).
  void Allocate(Integer count);
  bool Allocated() const { return !FRuns.empty(); }
  Int64 GetCount() const { return Int64(FRuns.size()); }
  Int64 GetBytes() const { return Int64(FRuns.size()) * RunBytes; }
  void Free() { std::vector<TRun>().swap(FRuns); }

  // The run of `page` in index `slot` while the file's change epoch is still `epoch`; nullptr
  // when none was noted since.
  const TRun* Find(Integer page, Byte slot, UInt64 epoch) const {
    if (FRuns.empty() || epoch != FEpoch) return nullptr;
    const TRun& run = FRuns[size_t(page) % FRuns.size()];
    return run.Page == page && run.Slot == slot && run.Generation == FGeneration ? &run : nullptr;
  }
  // Runs noted in an earlier epoch are gone from then on.
  void Note(TRun run, UInt64 epoch);

  // A key of up to eight bytes as the number its bytes compare as.
  static UInt64 KeyNumber(const Byte* key, Integer size) {
    UInt64 n = 0;
    for (Integer i = 0; i < size; ++i) n = (n << 8) | key[i];
    return n;
  }

 private:
  std::vector<TRun> FRuns;
  UInt64 FEpoch = 0;
  // Runs of other generations are stale: a new epoch drops them all without touching them.
  Cardinal FGeneration = 1;
};
