#include "tools/ZdbBenchWork.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>

namespace {

// The joins of the engine grow slow with their row count; both sides join at most this many rows.
constexpr Integer SqlRowLimit = 100000;

std::vector<Integer> Permutation(Integer count, std::mt19937& rng) {
  std::vector<Integer> p(static_cast<size_t>(count));
  std::iota(p.begin(), p.end(), 1);
  std::shuffle(p.begin(), p.end(), rng);
  return p;
}

std::vector<Integer> RandomValues(Integer count, std::mt19937& rng) {
  std::vector<Integer> v(static_cast<size_t>(count));
  for (Integer& k : v) k = Integer(rng() & RandomRange);
  return v;
}

std::string Grouped(Integer n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

}  // namespace

Integer TBenchWork::EqualityCount() const { return std::min<Integer>(Count, 100); }

TBenchWork MakeBenchWork(Integer count, const std::string& folder) {
  TBenchWork w;
  std::mt19937 rng(20261212);
  w.Count = count;
  w.Order = Permutation(count, rng);
  w.Values = RandomValues(count, rng);
  w.Keys = RandomValues(count, rng);
  w.Others = RandomValues(count, rng);
  w.SqlRows = std::min(count, SqlRowLimit);
  w.GroupedIds = Permutation(w.SqlRows, rng);
  w.PartnerIds = Permutation(w.SqlRows, rng);
  w.PartnerRefs = Permutation(w.SqlRows, rng);
  // A flush to disk per record costs milliseconds: these lines keep to fewer records.
  w.SharedRows = std::clamp<Integer>(count / 10, std::min<Integer>(count, 100), 100000);
  w.DurableRows = std::clamp<Integer>(count / 1000, std::min<Integer>(count, 10), 1000);
  w.TextFile = folder + "/import.txt";
  std::FILE* f = std::fopen(w.TextFile.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + w.TextFile);
  for (Integer i = 1; i <= count; ++i) std::fprintf(f, "%d,\"name %d\",%d\r\n", i, i, w.Values[size_t(i - 1)]);
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + w.TextFile);
  return w;
}

std::string BenchLineName(TBenchLine line, const TBenchWork& w) {
  const std::string sql = Grouped(w.SqlRows) + " rows";
  switch (line) {
    case blAppend: return "append";
    case blImport: return "import from a text file";
    case blReadByKey: return "read by primary key";
    case blScan: return "scan";
    case blOrderTop: return "ORDER BY without index, first 10";
    case blIndexInsert: return "insert into secondary index";
    case blIndexLookup: return "look up in secondary index";
    case blFilterRange: return "filter by index: range of ~1 %";
    case blFilterEqual: return "filter by index: " + std::to_string(w.EqualityCount()) + " equalities";
    case blCreateIndex: return "create index on a filled table";
    case blUpdate: return "UPDATE ~1 % of rows by a condition";
    case blDelete: return "DELETE ~1 % of rows by a condition";
    case blGroupBy: return "SQL GROUP BY, " + sql;
    case blJoinPrimary: return "SQL join on primary key, " + sql;
    case blJoinSecondary: return "SQL join by secondary index, " + sql;
    case blSharedCommits: return "commit per record, " + Grouped(w.SharedRows) + " shared";
    case blDurableCommits: return "commit+flush per record, " + Grouped(w.DurableRows);
    case blLineCount: break;
  }
  return "?";
}

double PerRepetition(const std::function<void(Integer)>& work, const std::function<void()>& reset,
                     Integer maxRepetitions) {
  double total = 0;
  Integer n = 0;
  do {
    if (n > 0 && reset) reset();
    const auto start = std::chrono::steady_clock::now();
    work(n);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++n;
  } while (total < MinLineSeconds && n < maxRepetitions);
  return total / double(n);
}
