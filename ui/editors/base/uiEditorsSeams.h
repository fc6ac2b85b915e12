#pragma once
// What the editors ask of the system that a test replaces: the clock of a
// list's type-ahead search. A test stands in for it with
// TEditorsSeamsStandIn, never by swapping a global.
#include "platform/rtl/Types.h"

class TuiEditorsSeams {
 public:
  virtual ~TuiEditorsSeams() = default;
  // Milliseconds since the system started.
  virtual Cardinal TickCount();
};

// A test's stand-in, else the system's.
TuiEditorsSeams& EditorsSeams();
// Answers the stand-in it replaces; nullptr gives the system's back.
TuiEditorsSeams* SetEditorsSeamsStandIn(TuiEditorsSeams* StandIn);
