#pragma once
// One line of a lookup benchmark: transactions, rate, latency percentiles and what the server's
// processes used, in one column layout for every mode and for PostgreSQL's runs beside them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TRunFigures {
  long long Transactions = 0;
  double Seconds = 0;
  double P50Us = 0, P99Us = 0;
  double ServerCpuPercent = 0;
  double ServerPeakMb = 0;
  // Requests a client sent per lookup (round trips and the requests that expect no reply); 0 when
  // not counted.
  double RequestsPerLookup = 0;
  long long WrongRows = 0;
  int FailedClients = 0;
  std::string FirstError;
};

// The value below which `fraction` of the values lie, in microseconds; reorders them.
double PercentileUs(std::vector<uint32_t>& latencyNs, double fraction);

void PrintFiguresHeader(std::FILE* out);
void PrintFiguresLine(std::FILE* out, int clients, const TRunFigures& figures);

// The run of median throughput among a client count's rounds (the lower of the two middle ones).
size_t MedianRun(const std::vector<TRunFigures>& rounds);
// A comment line: each round's lookups a second and how far apart they lie against the median.
void PrintRoundsSpread(std::FILE* out, int clients, const std::vector<TRunFigures>& rounds);
