#pragma once
// One SQL statement on a database folder:
//   FOLDER sql "STATEMENT" [--plan]
// Prints a SELECT's rows (a header line, then tab-separated values, NULL as an empty field) or
// the rows a change affected, then the plan text when asked. 0 on success, 1 when the engine
// refuses the statement, 2 for a usage error; -1 when the arguments are not this command.
#include <cstdio>
#include <vector>

#include "platform/rtl/Types.h"

int RunZdbSqlCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err);
