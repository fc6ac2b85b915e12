#pragma once
// The command line of zdb-server-bench.
#include <string>
#include <vector>

enum class TServerBenchMode {
  Sessions,  // many sessions at once, round trips against an echo, idle connections
  Cursor     // concurrent lookups by key through remote cursors
};

struct TServerBenchOptions {
  std::string Rirada;  // empty: beside this program's folder
  TServerBenchMode Mode = TServerBenchMode::Sessions;
  // Sessions mode.
  int Sessions = 1000;
  int Requests = 5;
  int RoundTrips = 20000;
  int AfterSeconds = 10;
  // Cursor mode: one run per client count.
  std::vector<int> Clients{1, 8, 64};
  int Seconds = 10;
  int Rows = 1000000;
};

extern const char* const ServerBenchUsage;

// Throws std::invalid_argument saying what is wrong.
TServerBenchOptions ParseServerBenchOptions(const std::vector<std::string>& arguments);
