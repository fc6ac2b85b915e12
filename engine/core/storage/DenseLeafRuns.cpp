/*
 * Sets up the run table and files each leaf's run by page.
 */
#include "engine/core/storage/DenseLeafRuns.h"

#include "platform/rtl/Assert.h"

void TDenseLeafRuns::Allocate(Integer count) {
  ZDB_ASSERT(count > 0);
  FRuns.assign(size_t(count), TRun{});
  FGeneration = 1;
}

void TDenseLeafRuns::Note(TRun run, UInt64 epoch) {
  ZDB_ASSERT(!FRuns.empty() && run.Page > 0 && run.Count > 0);
  if (epoch != FEpoch) {
    FEpoch = epoch;
    // On a wrap to 0 old marks could match again, so each is cleared.
    if (++FGeneration == 0) {
      for (TRun& stale : FRuns) stale.Generation = 0;
      FGeneration = 1;
    }
  }
  run.Generation = FGeneration;
  FRuns[size_t(run.Page) % FRuns.size()] = run;
}
