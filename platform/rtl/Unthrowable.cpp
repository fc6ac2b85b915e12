#include "platform/rtl/Unthrowable.h"

#include "platform/rtl/RtlHooks.h"
#include <cstdio>
#include <exception>
#include <utility>

namespace {

String CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";  // not ours to name: only its being reported matters
  }
}
}  // namespace

void SetUnthrowableHook(TUnthrowableSink Hook) { SetRtlHook(&TRtlHooks::Unthrowable, std::move(Hook)); }

void ReportUnthrowable(const String& What, const TUnthrowableSink& Sink) noexcept {
  String text;
  try {
    text = What + " [" + (std::current_exception() ? CurrentMessage() : String("no exception")) + "]";
    if (Sink) return Sink(text);
    const TUnthrowableSink hook = RtlHook(&TRtlHooks::Unthrowable);
    if (hook) return hook(text);
  } catch (...) {
    // The sink failed too: standard error is the last place left.
  }
  std::fprintf(stderr, "%s\n", text.empty() ? What.c_str() : text.c_str());
}

void ReportLogLine(const String& Text) noexcept {
  try {
    const TUnthrowableSink hook = RtlHook(&TRtlHooks::Unthrowable);
    if (hook) return hook(Text);
  } catch (...) {
    // The hook failed: standard error is the last place left.
  }
  std::fprintf(stderr, "%s\n", Text.c_str());
}
