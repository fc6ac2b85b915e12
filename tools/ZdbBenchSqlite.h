#pragma once
// SQLite's side of zdbbench: the engine's work in SQLite's own terms.
#include <string>

#include "tools/ZdbBenchWork.h"

// folder: empty, for this run alone. tuned: memory-mapped reads and a WAL journal with
// synchronous=NORMAL, as the library's users commonly run it.
TSideTimes RunSqliteBench(const std::string& folder, const TBenchWork& work, bool tuned);
