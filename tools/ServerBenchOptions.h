#pragma once
// The command line of zdb-server-bench.
#include <string>
#include <vector>

enum class TServerBenchMode {
  Sessions,  // many sessions at once, round trips against an echo, idle connections
  Cursor,    // lookups by key through remote cursors
  Sql,       // the same lookup as a new SQL statement each time
  Prepared   // a prepared SELECT executed with the key and its row read
};

struct TServerBenchOptions {
  std::string Rirada;  // empty: beside this program's folder
  // Sessions alone, or lookup modes run one after the other on one server.
  std::vector<TServerBenchMode> Modes{TServerBenchMode::Sessions};
  // Sessions mode.
  int Sessions = 1000;
  int Requests = 5;
  int RoundTrips = 20000;
  int AfterSeconds = 10;
  // Lookup modes: one run per client count, each after an unmeasured warm-up.
  std::vector<int> Clients{1, 8, 64};
  double Seconds = 10;
  double WarmUpSeconds = 1;
  int Rows = 1000000;
  // Each client count measured this many times, the counts taking turns; its median run is shown.
  int Rounds = 1;
  // The server's shared page cache in MiB; 0 leaves its own default.
  int PageCacheMb = 0;
  // Records kept in it too (the server's ini key), not only index pages.
  bool PageCacheRecords = false;
  // PostgreSQL's pgbench -S beside them, when it is installed.
  bool Pgbench = false;

  bool LookupModes() const { return Modes.front() != TServerBenchMode::Sessions; }
};

extern const char* const ServerBenchUsage;

// Throws std::invalid_argument saying what is wrong.
TServerBenchOptions ParseServerBenchOptions(const std::vector<std::string>& arguments);

// The mode's name on the command line.
const char* ModeName(TServerBenchMode mode);
