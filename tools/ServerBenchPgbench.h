#pragma once
// PostgreSQL's pgbench -S beside the lookup modes: a scratch cluster of its own in a temporary
// folder on a free loopback port, a table of about the same rows, simple and prepared queries,
// one line per client count in the lookups' columns. Linux only; nothing runs without PostgreSQL.
#include <cstdio>

#include "tools/ServerBenchOptions.h"

// False when PostgreSQL is installed but a step failed.
bool RunPgbenchBeside(const TServerBenchOptions& options, std::FILE* out, std::FILE* err);
