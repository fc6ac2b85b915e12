#pragma once
// A failure that cannot be thrown on (in a destructor, in cleanup after another failure, at a
// thread's last step) is reported rather than lost: call ReportUnthrowable from inside the catch
// block. "<What> [<message>]" goes to the sink given, else to the process's hook (a program
// installs its log there), else to standard error. Never throws.
#include <functional>

#include "platform/rtl/Types.h"

using TUnthrowableSink = std::function<void(const String& Text)>;
void SetUnthrowableHook(TUnthrowableSink Hook);
void ReportUnthrowable(const String& What, const TUnthrowableSink& Sink = nullptr) noexcept;
// A line for the same log outside any failure (what the engine set right on its own and a
// person should hear of): to the hook, else standard error. Never throws.
void ReportLogLine(const String& Text) noexcept;
