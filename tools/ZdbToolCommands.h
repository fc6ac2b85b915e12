#pragma once
// The commands of zdbtool, callable from its tests: FOLDER tables | lockfile | info TABLE.
// Reads the files without opening them for writing; 0 on success, 1 for a missing or
// corrupt file or folder, 2 for a usage error.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

int RunZdbTool(const std::vector<String>& args, std::FILE* out, std::FILE* err);
