#pragma once
// The table checks of zdbtool, which print the engine's log lines:
//   FOLDER verify TABLE | repair TABLE | upgrade TABLE
// verify and repair: 0 when the table was in order, 1 when it was not (or the engine
// refused); upgrade: 0 when the table is at the current version afterwards. 2 for a usage
// error; -1 when the arguments are none of these commands.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

int RunZdbRepairCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err);
