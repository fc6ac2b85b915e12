#pragma once
// Progress of a long cursor operation, reported only when it has advanced by the
// session's progress step, and 100 once at the end.
#include "engine/cursor/DataCursor.h"

class TStepProgress {
 public:
  explicit TStepProgress(TDataCursor& cursor) : FCursor(cursor), FStep(cursor.GetProgressStep()) {}

  void Report(Integer percent) {
    if (percent > 100) percent = 100;
    if (percent < FLast + (FStep > 0 ? FStep : 1)) return;
    FLast = percent;
    FCursor.DoProgress(Word(percent));
  }
  void Finish() {
    if (FLast != 100) {
      FLast = 100;
      FCursor.DoProgress(100);
    }
  }

 private:
  TDataCursor& FCursor;
  Integer FStep;
  Integer FLast = 0;
};
