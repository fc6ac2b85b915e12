#pragma once
// Lookups by key from C clients at once, each with a session of its own, for a fixed time: one
// block per lookup mode, one line per client count; PostgreSQL's pgbench -S beside them when asked.
#include <cstdio>

#include "tools/ServerBenchOptions.h"

class TServerProcess;

// Fills the table in the server's folder before the server starts, then starts it and adds the
// table's folder as a database. False when a client failed or found a wrong row.
bool RunLookupModes(TServerProcess& server, const TServerBenchOptions& options, std::FILE* out, std::FILE* err);
