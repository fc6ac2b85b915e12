#pragma once
// The procedures a cursor reports to, each with the user object it was set with.
#include "engine/cursor/CursorEvents.h"

struct TCursorEventHandlers {
  TObject* SteppedProgressUser = nullptr;
  TCursorSteppedProgressEvent OnSteppedProgress;
  TObject* LogUser = nullptr;
  TCursorLogEvent OnLog;
  TObject* ProgressUser = nullptr;
  TCursorProgressEvent OnProgress;
  TObject* DataLostUser = nullptr;
  TCursorDataLostEvent OnDataLost;
  TObject* ErrorHandlerUser = nullptr;
  TCursorErrorHandler ErrorHandler;
};
