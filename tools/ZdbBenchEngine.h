#pragma once
// The engine's side of zdbbench: cursors where users take cursors, SQL where they write SQL.
#include <string>

#include "tools/ZdbBenchWork.h"

// folder: empty, for this run alone; the engine is active.
TSideTimes RunEngineBench(const std::string& folder, const TBenchWork& work);
