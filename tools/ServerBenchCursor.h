#pragma once
// Lookups by key through remote cursors: C clients, each with a session of its own, look up
// random keys of one table for a fixed time; one line per client count.
#include <cstdio>

#include "tools/ServerBenchOptions.h"

class TServerProcess;

// Fills the table in the server's folder before the server starts, then starts it and adds the
// table's folder as a database. False when a client failed or found a wrong row.
bool RunCursorMode(TServerProcess& server, const TServerBenchOptions& options, std::FILE* out, std::FILE* err);
