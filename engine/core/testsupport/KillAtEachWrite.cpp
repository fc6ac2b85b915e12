#include "engine/core/testsupport/KillAtEachWrite.h"

#ifndef _WIN32

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "engine/core/storage/TableJournal.h"
#include "engine/core/storage/StorageSeams.h"
#include "platform/os/testsupport/ChildProcess.h"

void KillAtWrite(Integer point) {
  // Set up in the child only, which dies with it.
  static Integer writes = 0;
  writes = 0;
  StorageSeams() = TStorageSeams{.BeforeWrite = [point] {
                                   if (++writes == point) raise(SIGKILL);
                                 },
                                 .SwapStep = [](Integer) { TTableJournal::Step(); }};
}

TKillRuns KillAtEachWrite(Integer limit, const std::function<void()>& prepare,
                          const std::function<void(Integer point)>& op, const std::function<void(bool killed)>& check) {
  TKillRuns runs;
  for (Integer point = 1; !runs.Finished && point <= limit; ++point) {
    SCOPED_TRACE("killed at write " + std::to_string(point));
    prepare();
    runs.Finished = !KilledInChild([&] { op(point); });
    runs.Points = point;
    if (::testing::Test::HasFailure()) break;
    check(!runs.Finished);
    if (::testing::Test::HasFailure()) break;
  }
  return runs;
}

#endif
