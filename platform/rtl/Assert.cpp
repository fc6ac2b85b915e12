/*
 * Reports a failed check on stderr, flushed first because abort need not flush streams.
 */
#include "platform/rtl/Assert.h"

#include <cstdio>
#include <cstdlib>

void detail::AssertFailed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}
