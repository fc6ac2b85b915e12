#pragma once
// The engine's side of zdbbench: cursors where users take cursors, SQL where they write SQL.
#include <string>
#include <vector>

#include "platform/os/OsCallCounts.h"

#include "tools/ZdbBenchWork.h"

// folder: empty, for this run alone; the engine is active.
TSideTimes RunEngineBench(const std::string& folder, const TBenchWork& work);

// The system calls of the engine's files on one line's work, run once.
struct TAuditLine {
  std::string Name;
  Int64 Rows = -1;
  OsCallCounts Calls;
};

// The same work once per line with the calls counted, and reads through a shared open besides.
std::vector<TAuditLine> RunEngineAudit(const std::string& folder, const TBenchWork& work);
