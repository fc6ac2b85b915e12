/*
 * Prepares the data and the SQL conditions of the benchmark, names its lines and times them.
 * MakeBenchWork draws shuffled ids and random values from one seeded generator and writes the
 * import file from the same values, so the sides given this work handle equal rows. The condition
 * builders cut a value or key range into hundredths, chosen by a repetition number. PerRepetition
 * is the timing loop: it repeats a piece of work until enough time has been measured.
 */
#include "tools/ZdbBenchWork.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>

namespace {

// The engine's joins and its ORDER BY grow slow with their row count; the SQL lines of both sides
// keep to at most this many rows.
constexpr Integer SqlRowLimit = 100000;

// Holds each number from 1 to count exactly once, so the result can serve as primary keys or as
// references that each match one row.
std::vector<Integer> Permutation(Integer count, std::mt19937& rng) {
  std::vector<Integer> p(static_cast<size_t>(count));
  std::iota(p.begin(), p.end(), 1);
  std::shuffle(p.begin(), p.end(), rng);
  return p;
}

// The AND keeps only bits that are set in RandomRange, so no value exceeds it. Unlike in
// Permutation, values may repeat.
std::vector<Integer> RandomValues(Integer count, std::mt19937& rng) {
  std::vector<Integer> v(static_cast<size_t>(count));
  for (Integer& k : v) k = Integer(rng() & RandomRange);
  return v;
}

// A comma goes in wherever the digits still to come are a multiple of three: 1234567 has 7 digits,
// so before index 1 (6 left) and index 4 (3 left), giving 1,234,567. Meant for counts that are not
// negative.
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

std::string TBenchWork::SliceCondition(Integer r, Integer width) {
  // With q = RandomRange / 100, r = 52 and width 2 select 52q to 54q - 1, and r = 54 starts right
  // after that. r wraps at 100; width does not, so r % 100 + width should stay within 100.
  const Integer low = (r % 100) * (RandomRange / 100);
  return " WHERE val >= " + std::to_string(low) + " AND val <= " + std::to_string(low + width * (RandomRange / 100) - 1);
}

std::string TBenchWork::KeySlice(const std::string& column, Integer r) const {
  // With Count = 5000 the width is 50, and r = 45 gives 2251 to 2300. The column must hold 1 to
  // Count once each for a slice to match width rows. Below 100 rows the width stays 1, and a high
  // r lies past the last key and matches nothing.
  const Integer width = std::max<Integer>(Count / 100, 1);
  const Integer low = (r % 100) * width + 1;
  return column + " >= " + std::to_string(low) + " AND " + column + " <= " + std::to_string(low + width - 1);
}

std::string TBenchWork::KeyRangeAggregateSql() const {
  return "SELECT COUNT(*), SUM(val) FROM imported WHERE " + KeySlice("id", 45);
}

std::string TBenchWork::IndexRangeAggregateSql() const {
  // Both bounds are inclusive and equal those of the blFilterRange line, so the count should agree
  // with the rows seen there.
  return "SELECT COUNT(*), SUM(val) FROM keys WHERE k >= " + std::to_string(RangeLow) +
         " AND k <= " + std::to_string(RangeLow + RangeWidth);
}

// The filter on one table of each join: on the joined table's index in the first, on the
// driving table's key in the second.
std::string TBenchWork::JoinPrimaryFilteredSql() const {
  return "SELECT COUNT(*) FROM imported, detail WHERE imported.id = detail.id AND " + KeySlice("detail.ref", 30);
}

std::string TBenchWork::JoinSecondaryFilteredSql() const {
  // Each imported.id occurs once in detail.ref, so the join yields one row per id in the slice: 50
  // for Count = 5000, from ids 3001 to 3050.
  return "SELECT COUNT(*) FROM imported, detail WHERE imported.id = detail.ref AND " + KeySlice("imported.id", 60);
}

std::string TBenchWork::UpdateIndexedSql(Integer r) const {
  return "UPDATE detail SET val = val + 1 WHERE " + KeySlice("ref", r);
}

TBenchWork MakeBenchWork(Integer count, const std::string& folder) {
  TBenchWork w;
  // A fixed seed makes runs with the same count comparable. All draws below share this generator,
  // so adding, dropping or moving one changes all the data drawn after it.
  std::mt19937 rng(20261212);
  w.Count = count;
  w.Order = Permutation(count, rng);
  w.Values = RandomValues(count, rng);
  w.Keys = RandomValues(count, rng);
  w.Others = RandomValues(count, rng);
  w.SqlRows = std::min(count, SqlRowLimit);
  w.GroupedIds = Permutation(w.SqlRows, rng);
  w.GroupedValues = Permutation(w.SqlRows, rng);
  w.PartnerIds = Permutation(w.SqlRows, rng);
  w.PartnerRefs = Permutation(w.SqlRows, rng);
  // A flush to disk per record costs milliseconds: these lines keep to fewer records.
  w.SharedRows = std::clamp<Integer>(count / 10, std::min<Integer>(count, 100), 100000);
  // For count = 5000, 5 is raised to 10; for 2000000, 2000 is cut to 1000. The inner min keeps a
  // tiny run from asking for more rows than count.
  w.DurableRows = std::clamp<Integer>(count / 1000, std::min<Integer>(count, 10), 1000);
  w.DetailRefs = Permutation(count, rng);
  w.TextFile = folder + "/import.txt";
  // Binary mode keeps the written CR LF as it is on Windows, where text mode would add another CR.
  std::FILE* f = std::fopen(w.TextFile.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + w.TextFile);
  for (Integer i = 1; i <= count; ++i) std::fprintf(f, "%d,\"name %d\",%d\r\n", i, i, w.Values[size_t(i - 1)]);
  // Buffered lines may reach the disk only here, so a full disk can show up first as a failed
  // close.
  if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + w.TextFile);
  return w;
}

std::string BenchLineName(TBenchLine line, const TBenchWork& w) {
  const std::string sql = Grouped(w.SqlRows) + " rows";
  switch (line) {
    case blAppend:
      return "append";
    case blImport:
      return "import from a text file";
    case blReadByKey:
      return "read by primary key";
    case blScan:
      return "scan";
    case blOrderTop:
      return "SQL ORDER BY without index, 10, " + sql;
    case blIndexInsert:
      return "insert into secondary index";
    case blIndexLookup:
      return "look up in secondary index";
    case blFilterRange:
      return "filter by index: range of ~1 %";
    case blFilterEqual:
      return "filter by index: " + std::to_string(w.EqualityCount()) + " equalities";
    case blCreateIndex:
      return "create index on a filled table";
    case blUpdate:
      return "UPDATE ~1 % of rows by a condition";
    case blUpdate2:
      return "UPDATE ~2 % of rows by a condition";
    case blUpdate4:
      return "UPDATE ~4 % of rows by a condition";
    case blUpdateIndexed:
      return "UPDATE ~1 % of rows by an indexed condition";
    case blDelete:
      return "DELETE ~1 % of rows by a condition";
    case blDelete2:
      return "DELETE ~2 % of rows by a condition";
    case blDelete4:
      return "DELETE ~4 % of rows by a condition";
    case blGroupBy:
      return "SQL GROUP BY, " + sql;
    case blJoinPrimary:
      return "SQL join on primary key, " + sql;
    case blJoinSecondary:
      return "SQL join by secondary index, " + sql;
    case blJoinPrimaryCount:
      return "SQL join on primary key, COUNT, " + sql;
    case blJoinSecondaryCount:
      return "SQL join by secondary index, COUNT, " + sql;
    case blKeyRangeAggregate:
      return "SQL COUNT, SUM over ~1 % of the primary key";
    case blIndexRangeAggregate:
      return "SQL COUNT, SUM over ~1 % of a secondary index";
    case blJoinPrimaryFiltered:
      return "SQL join on primary key, ~1 % filter, COUNT";
    case blJoinSecondaryFiltered:
      return "SQL join by secondary index, ~1 % filter, COUNT";
    case blSharedCommits:
      return "commit per record, " + Grouped(w.SharedRows) + " shared";
    case blDurableCommits:
      return "commit+flush per record, " + Grouped(w.DurableRows);
    case blLineCount:
      break;
  }
  // Reached for blLineCount, which is a count and not a line, and for values outside the
  // enumeration.
  return "?";
}

// Returns the mean seconds of one call. work receives 0, 1, 2 and so on, and runs at least once
// whatever the limit.
double PerRepetition(const std::function<void(Integer)>& work, const std::function<void()>& reset,
                     Integer maxRepetitions) {
  double total = 0;
  Integer n = 0;
  do {
    // Runs before every repetition but the first and outside the clock, so the last repetition's
    // result stays in place. Its time does not count towards MinLineSeconds either, so a slow
    // reset lengthens the run unseen.
    if (n > 0 && reset) reset();
    const auto start = std::chrono::steady_clock::now();
    work(n);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++n;
  } while (total < MinLineSeconds && n < maxRepetitions);
  return total / double(n);
}
