#pragma once
// Visual styles are expected wherever these tests run. A desktop without them says so with
// ZDB_NO_VISUAL_STYLES; anywhere else a missing style is a fault to report, not a quiet skip.
#include <gtest/gtest.h>

#include <cstdlib>

inline bool VisualStylesDeclaredAbsent() {
  const char* value = std::getenv("ZDB_NO_VISUAL_STYLES");
  return value != nullptr && *value != '\0';
}

// Returns from the calling test or SetUp: skipped when styles are declared absent, failed otherwise.
#define SKIP_ONLY_IF_VISUAL_STYLES_DECLARED_ABSENT(what)                                         \
  do {                                                                                           \
    if (VisualStylesDeclaredAbsent()) GTEST_SKIP() << what << " (ZDB_NO_VISUAL_STYLES is set)"; \
    FAIL() << what << ", yet visual styles are expected here; set ZDB_NO_VISUAL_STYLES on a "    \
           << "desktop that has none";                                                           \
  } while (0)
