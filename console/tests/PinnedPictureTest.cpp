/*
 * Checks the text side of the pinning with plain strings, no window needed: samples that vary
 * between runs must be recognised and replaced, look-alikes must pass through untouched.
 */
#include <gtest/gtest.h>

#include "console/tests/PinnedPicture.h"

using console_test::IsRunDependent;
using console_test::PinnedText;

TEST(PinnedPicture, RunDependentPiecesArePinnedAndTheRestStays) {
  const struct {
    const char* shown;
    const char* pinned;
  } cases[] = {
      {"Administrator of Zuv Brevanor 1.50 (Admin connected to 127.0.0.1 at port 43959)",
       "Administrator of Zuv Brevanor 1.50 (Admin connected to 127.0.0.1 at port 10000)"},
      {"C:\\users\\root\\Temp\\zdb-test-264-32\\", "C:\\users\\root\\Temp\\zdb-test-0-0\\"},
      {"41023", "10000"},
      {"111.39 MB", "0.00 MB"},
      {"3 seconds", "0 seconds"},
      {"Sunday, December 13, 2026 at 10:25 PM  (1 day ago)", "January 1, 2000 at 00:00  (1 day ago)"},
      {"Backup Admin Zuv Brevanor 1.50 2026-12-14.bck", "Backup Admin Zuv Brevanor 1.50 2000-01-01.bck"},
      {"12/14/2026 22:31:07", "1/1/2000 00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(IsRunDependent(c.shown)) << c.shown;
    EXPECT_EQ(PinnedText(c.shown), c.pinned);
  }
  // Near misses of the patterns: "45" is too short for the bare number rule, which wants four or
  // five digits and nothing else, and "4.26" lacks the " MB" that would make it a memory figure.
  for (const char* fixed : {"Administrator of Zuv Brevanor 1.50 (disconnected)", "127.0.0.1", "4.26", "0 / 0", "45",
                            "10 .0 .0 .1", "Puerto normal", "1.5"}) {
    EXPECT_FALSE(IsRunDependent(fixed)) << fixed;
    EXPECT_EQ(PinnedText(fixed), fixed);
  }
}
