#pragma once
// A process killed at each write of an operation in turn: every write of a table's journal or
// files, a transaction's master and each rename of a table swap is a kill point. POSIX only.
#include <functional>

#include "platform/rtl/Types.h"

// From now on in this process, the point-th write (1 the first) kills it.
void KillAtWrite(Integer point);

struct TKillRuns {
  Integer Points = 0;     // kill points tried, the finished run included
  bool Finished = false;  // a run reached its end: every write of the operation was a kill point
};

// For kill points 1, 2, ...: prepare() makes the starting state, op(point) runs in a child
// process and arms the kill with KillAtWrite(point) where its counted writes start, then
// check(killed) looks at what the child left. Stops once op ran to its end, a check failed, or
// after `limit` points.
TKillRuns KillAtEachWrite(Integer limit, const std::function<void()>& prepare,
                          const std::function<void(Integer point)>& op, const std::function<void(bool killed)>& check);
