#pragma once
// The procedures a cursor reports its progress, log lines, lost data and failed record writes to.
#include <functional>

#include "platform/rtl/Types.h"

class Exception;
class TObject;

// Events: each procedure is called with the user object it was set with.
using TCursorSteppedProgressEvent = std::function<void(TObject* user, const String& step, Word percent)>;
using TCursorLogEvent = std::function<void(TObject* user, const String& line)>;
using TCursorProgressEvent = std::function<void(TObject* user, Word percent)>;
using TCursorDataLostEvent =
    std::function<void(TObject* user, Byte cause, const String& context, bool& doContinue, bool& stopAsking)>;
// A stream load asks what to do with a record it cannot write (action 0 raise,
// 1 end silently, 2 try again; operation 0 append, 1 modify, 2 delete).
using TCursorErrorHandler =
    std::function<void(TObject* user, Integer physicalRecord, Integer recordSize, Byte& action, bool retry,
                       Byte operation, const Exception* error, const Byte* secondRecord, const Byte* record)>;
