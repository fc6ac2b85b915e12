/*
 * SetUISeams swaps one unowned pointer; UISeams follows it on each call, or a default object built
 * on first use.
 */
#include "uiSeams.h"

namespace {

TuiSeams* gInForce = nullptr;

TuiSeams& ProgramsOwn() {
  static TuiSeams seams;
  return seams;
}

}  // namespace

FARPROC TuiSeams::GdiPlusEntry(HMODULE Library, const char* Name) { return GetProcAddress(Library, Name); }

TuiSeams& UISeams() { return gInForce ? *gInForce : ProgramsOwn(); }

TuiSeams* SetUISeams(TuiSeams* Seams) {
  TuiSeams* previous = gInForce;
  gInForce = Seams;
  return previous;
}
