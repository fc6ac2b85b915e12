#pragma once
// SQLite's side of zdbbench: the engine's work in SQLite's own terms.
#include <string>

#include "tools/ZdbBenchWork.h"

// folder: empty, for this run alone.
TSideTimes RunSqliteBench(const std::string& folder, const TBenchWork& work);
