#pragma once
// The text and maintenance commands of zdbtool:
//   FOLDER export TABLE FILE [--delimiter C] [--names]
//   FOLDER import TABLE FILE [--delimiter C] [--names]
//   FOLDER optimize TABLE INDEX [--no-backup]
// Dates are written yyyy-mm-dd, times hh:mm:ss, with "." before decimals. 0 on success,
// 1 when the engine refuses, 2 for a usage error; -1 when the arguments are none of these.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

int RunZdbTransferCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err);
