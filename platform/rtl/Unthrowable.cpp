#include "platform/rtl/Unthrowable.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace {
std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
TUnthrowableSink& InstalledHook() {
  static TUnthrowableSink hook;
  return hook;
}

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

void SetUnthrowableHook(TUnthrowableSink Hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  InstalledHook() = std::move(Hook);
}

void ReportUnthrowable(const String& What, const TUnthrowableSink& Sink) noexcept {
  String text;
  try {
    text = What + " [" + (std::current_exception() ? CurrentMessage() : String("no exception")) + "]";
    if (Sink) return Sink(text);
    TUnthrowableSink hook;
    {
      std::lock_guard<std::mutex> lock(HookLock());
      hook = InstalledHook();
    }
    if (hook) return hook(text);
  } catch (...) {
    // The sink failed too: standard error is the last place left.
  }
  std::fprintf(stderr, "%s\n", text.empty() ? What.c_str() : text.c_str());
}

void ReportLogLine(const String& Text) noexcept {
  try {
    TUnthrowableSink hook;
    {
      std::lock_guard<std::mutex> lock(HookLock());
      hook = InstalledHook();
    }
    if (hook) return hook(Text);
  } catch (...) {
    // The hook failed: standard error is the last place left.
  }
  std::fprintf(stderr, "%s\n", Text.c_str());
}
