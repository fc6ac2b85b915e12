/*
 * Turns the raw results of a benchmark run into printed text. A percentile is picked out of a
 * latency list, a rate is transactions over seconds, and a run becomes one row of fixed-width
 * columns under a header. Where a client count was run in several rounds, the runs are ranked by
 * that same rate, so the median run is the middle one of the rates printed.
 */
#include "tools/ServerBenchFigures.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

double PercentileUs(std::vector<uint32_t>& latencyNs, double fraction) {
  if (latencyNs.empty()) return 0;
  // 200 values at 0.99 give index 198; the cap keeps a fraction of 1 on the last element instead
  // of past the end.
  const size_t at = std::min(latencyNs.size() - 1, size_t(fraction * double(latencyNs.size())));
  // Puts just this one element in its sorted place, which costs less than a full sort. A second
  // call on the reordered list still gets the right answer.
  std::nth_element(latencyNs.begin(), latencyNs.begin() + std::ptrdiff_t(at), latencyNs.end());
  return double(latencyNs[at]) / 1000;
}

void PrintFiguresHeader(std::FILE* out) {
  std::fprintf(out, "# %-6s %12s %10s %9s %9s %14s %14s %9s\n", "clients", "transactions", "tps", "p50 us", "p99 us",
               "server cpu %", "server mem MB", "requests");
}

void PrintFiguresLine(std::FILE* out, int clients, const TRunFigures& f) {
  std::fprintf(out, "%-8d %12lld %10.0f %9.1f %9.1f %14.0f %14.1f", clients, f.Transactions,
               f.Seconds > 0 ? double(f.Transactions) / f.Seconds : 0.0, f.P50Us, f.P99Us, f.ServerCpuPercent,
               f.ServerPeakMb);
  // An uncounted figure prints as a dash of the same width, so it is not read as zero requests.
  if (f.RequestsPerLookup > 0)
    std::fprintf(out, " %9.1f\n", f.RequestsPerLookup);
  else
    std::fprintf(out, " %9s\n", "-");
  std::fflush(out);
}

namespace {

double Rate(const TRunFigures& f) { return f.Seconds > 0 ? double(f.Transactions) / f.Seconds : 0.0; }

}  // namespace

size_t MedianRun(const std::vector<TRunFigures>& rounds) {
  std::vector<size_t> order(rounds.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Sorts indexes and leaves the runs in place, so the result points into the caller's own vector.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Rate(rounds[a]) < Rate(rounds[b]); });
  // Four rounds give position 1, five give position 2. No rounds give 0, which is then no valid
  // index, so a caller must rule out an empty list first.
  return order.empty() ? 0 : order[(order.size() - 1) / 2];
}

void PrintRoundsSpread(std::FILE* out, int clients, const std::vector<TRunFigures>& rounds) {
  if (rounds.empty()) return;
  std::fprintf(out, "# %d clients, lookups a second in %zu rounds:", clients, rounds.size());
  double low = Rate(rounds.front()), high = low;
  for (const TRunFigures& f : rounds) {
    std::fprintf(out, " %.0f", Rate(f));
    low = std::min(low, Rate(f));
    high = std::max(high, Rate(f));
  }
  const double median = Rate(rounds[MedianRun(rounds)]);
  // Rounds of 90, 100 and 120 lookups a second print 30 %: a width of 30 over the median of 100.
  std::fprintf(out, "; lowest to highest %.1f %% of the median\n", median > 0 ? (high - low) / median * 100 : 0.0);
  std::fflush(out);
}
