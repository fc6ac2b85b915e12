#include "uiEditorsSeams.h"

#include <windows.h>

namespace {
TuiEditorsSeams* gStandIn = nullptr;
}  // namespace

Cardinal TuiEditorsSeams::TickCount() { return GetTickCount(); }

TuiEditorsSeams& EditorsSeams() {
  static TuiEditorsSeams system;
  return gStandIn != nullptr ? *gStandIn : system;
}

TuiEditorsSeams* SetEditorsSeamsStandIn(TuiEditorsSeams* StandIn) {
  TuiEditorsSeams* previous = gStandIn;
  gStandIn = StandIn;
  return previous;
}
