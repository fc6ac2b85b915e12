#pragma once
// The table checks of zdbtool, which print the engine's log lines:
//   FOLDER verify TABLE | repair TABLE
// 0 when the table was in order, 1 when it was not (or the engine refused), 2 for a
// usage error; -1 when the arguments are none of these commands.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

int RunZdbRepairCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err);
