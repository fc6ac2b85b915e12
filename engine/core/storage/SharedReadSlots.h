#pragma once
// The process's hold on the read regions of its lock files: however many sessions of the
// process read a table at once, the process holds one byte of the table's read region, taken
// by the first of them and given back by the last. Other processes see the same region
// locked as they would with one byte per reader; sessions of this process no longer meet
// each other in the system's lock calls.
#include <functional>

#include "platform/rtl/Types.h"

class TSharedReadSlots {
 public:
  // The region of a file object (the process's one object for a lock file) at a base.
  // take locks a byte and reports which; it runs only when the process holds none of the
  // region, and its false is passed on with nothing held. While a writer of this process waits
  // for the region, a new reader waits behind it, for at most gateWaitMs: otherwise readers that
  // keep overlapping would hold the byte for ever.
  // `hold` receives the number of the process's unbroken hold it joined: the same number means
  // the byte stayed held in between, so no writer, of this process or another, got the region.
  static bool Acquire(const void* file, Int64 regionBase, const std::function<bool(Word&)>& take,
                      Cardinal gateWaitMs = 0, UInt64* hold = nullptr);
  // drop unlocks the byte take reported; it runs for the last holder only, and its false is
  // passed on with the hold kept.
  static bool Release(const void* file, Int64 regionBase, const std::function<bool(Word)>& drop);
  // How many holders the region has in this process.
  static Integer Holders(const void* file, Int64 regionBase);
  // How many writers of this process wait for the region, and how many readers wait behind them.
  static Integer WaitingWriters(const void* file, Int64 regionBase);
  static Integer WaitingReaders(const void* file, Int64 regionBase);

  // Held by a writer of this process while it waits for a lock that the region's readers keep
  // from it: readers that arrive meanwhile wait until it has the lock or gives up.
  class TWriterTurn {
   public:
    TWriterTurn(const void* file, Int64 regionBase);
    ~TWriterTurn();
    TWriterTurn(const TWriterTurn&) = delete;
    TWriterTurn& operator=(const TWriterTurn&) = delete;

   private:
    const void* FFile;
    Int64 FRegionBase;
  };
};
