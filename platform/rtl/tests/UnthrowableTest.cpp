/*
 * Checks where an exception that cannot be passed on gets reported: to the sink given in the call,
 * else to the installed hook, else to standard error. The report takes no exception argument, so
 * it has to be called inside a catch block, where the current exception supplies the bracketed
 * text.
 */
#include "platform/rtl/Unthrowable.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/rtl/RtlHooks.h"

TEST(UnthrowableTest, TheMessageGoesToTheSinkElseTheHookElseStandardError) {
  std::vector<String> hooked;
  // Held in an optional so that emplace can later end this hook's scope before the next one
  // begins.
  std::optional<TRtlHookScope<TUnthrowableSink>> hook(std::in_place, &TRtlHooks::Unthrowable,
                                                      [&](const String& text) { hooked.push_back(text); });
  String sunk;
  try {
    throw std::runtime_error("disk full");
  } catch (...) {
    ReportUnthrowable("Internal error saving", [&](const String& text) { sunk = text; });
    ReportUnthrowable("Internal error freeing");
  }
  try {
    // A thrown int has no message to read, hence "unknown exception".
    throw 42;
  } catch (...) {
    ReportUnthrowable("Internal error closing");
  }
  EXPECT_EQ(sunk, "Internal error saving [disk full]");
  EXPECT_EQ(hooked, (std::vector<String>{"Internal error freeing [disk full]", "Internal error closing [unknown exception]"}));

  // A failing sink falls back to standard error; nothing escapes.
  hook.emplace(&TRtlHooks::Unthrowable, [](const String&) { throw std::runtime_error("log gone"); });
  testing::internal::CaptureStderr();
  try {
    throw std::runtime_error("disk full");
  } catch (...) {
    ReportUnthrowable("Internal error saving");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Internal error saving [disk full]\n");
}
