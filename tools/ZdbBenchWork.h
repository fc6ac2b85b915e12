#pragma once
// The work both sides of zdbbench do, its lines, and how a line is timed.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

enum TBenchLine : int {
  blAppend,
  blImport,
  blReadByKey,
  blScan,
  blIndexInsert,
  blIndexLookup,
  blFilterRange,
  blFilterEqual,
  blCreateIndex,
  blUpdate,
  blUpdate2,
  blUpdate4,
  blUpdateIndexed,
  blDelete,
  blDelete2,
  blDelete4,
  blOrderTop,
  blGroupBy,
  blJoinPrimary,
  blJoinSecondary,
  blJoinPrimaryCount,
  blJoinSecondaryCount,
  blKeyRangeAggregate,
  blIndexRangeAggregate,
  blJoinPrimaryFiltered,
  blJoinSecondaryFiltered,
  blSharedCommits,
  blDurableCommits,
  blLineCount
};

// Both sides get this much cache: the engine half for data and half for indexes.
constexpr Integer CacheKiB = 2048;
// Short work is repeated until a line has lasted this long.
constexpr double MinLineSeconds = 0.1;
// The filtered ranges: about 1 % of the random keys, and equalities on keys that exist.
constexpr Integer RandomRange = 0x7FFFFFFF;
constexpr Integer RangeLow = 0x40000000;
constexpr Integer RangeWidth = RandomRange / 100;
constexpr Integer SqlGroups = 100;

// The statements both sides run word for word.
inline constexpr const char* GroupBySql = "SELECT grp, COUNT(*), SUM(val) FROM grouped GROUP BY grp";
inline constexpr const char* JoinPrimarySql =
    "SELECT grouped.id, partner.val FROM grouped, partner WHERE grouped.id = partner.id";
// grouped.val has no index: the join goes through partner's index on ref.
inline constexpr const char* JoinSecondarySql =
    "SELECT grouped.id, partner.val FROM grouped, partner WHERE grouped.val = partner.ref";
inline constexpr const char* OrderTopSql = "SELECT id, grp, val FROM grouped ORDER BY val DESC";
inline constexpr const char* JoinPrimaryCountSql = "SELECT COUNT(*) FROM grouped, partner WHERE grouped.id = partner.id";
inline constexpr const char* JoinSecondaryCountSql =
    "SELECT COUNT(*) FROM grouped, partner WHERE grouped.val = partner.ref";

struct TBenchWork {
  Integer Count = 0;
  // 1..Count shuffled: the order of the reads by key.
  std::vector<Integer> Order;
  // small.val: random, without an index; UPDATE and DELETE go by it.
  std::vector<Integer> Values;
  // keys.k (indexed from the start) and keys.val (indexed by CREATE INDEX), random.
  std::vector<Integer> Keys, Others;
  // The SQL tables grouped (id, grp, val) and partner (id, ref, val, indexed on ref); ids, refs
  // and grouped.val are permutations of 1..SqlRows.
  Integer SqlRows = 0;
  std::vector<Integer> GroupedIds, GroupedValues, PartnerIds, PartnerRefs;
  // Records of the one-commit-per-record lines.
  Integer SharedRows = 0, DurableRows = 0;
  // The text file both sides import: id,"name",val lines ending in CR LF.
  std::string TextFile;
  // detail (id, ref, val, indexed on ref), Count rows beside imported: ids and refs are
  // permutations of 1..Count, val the random Others.
  std::vector<Integer> DetailRefs;
  // The lines to time (--only); a line left out that others build on runs once, untimed.
  std::vector<bool> Wanted = std::vector<bool>(blLineCount, true);

  bool Wants(TBenchLine line) const { return Wanted[size_t(line)]; }
  // Whether a line left out must still run: the later lines read the rows it stores.
  static bool Builds(TBenchLine line) { return line == blAppend || line == blImport || line == blIndexInsert; }
  bool WantsAny(std::initializer_list<TBenchLine> lines) const {
    for (TBenchLine l : lines)
      if (Wants(l)) return true;
    return false;
  }

  Integer EqualityCount() const;
  Integer EqualityKey(Integer j) const { return Keys[size_t(j * (Count / EqualityCount()))]; }
  // The condition on the r-th of 100 slices of small.val, each about 1 % of the rows, and on the
  // slices after it up to width of them.
  static std::string SliceCondition(Integer r, Integer width = 1);
  // column between the ends of the r-th of 100 slices of 1..Count.
  std::string KeySlice(const std::string& column, Integer r) const;

  // The statements over the full-size tables, the same text on both sides.
  std::string KeyRangeAggregateSql() const;
  std::string IndexRangeAggregateSql() const;
  std::string JoinPrimaryFilteredSql() const;
  std::string JoinSecondaryFilteredSql() const;
  std::string UpdateIndexedSql(Integer r) const;
};

TBenchWork MakeBenchWork(Integer count, const std::string& folder);
std::string BenchLineName(TBenchLine line, const TBenchWork& work);

// Per line: seconds per repetition, and the rows the first repetition touched or produced (-1:
// nothing to compare), so that the two sides can be seen to do the same work; a line that
// computes a value (a SUM) also gives that value.
struct TSideTimes {
  std::vector<double> Seconds = std::vector<double>(blLineCount, 0);
  std::vector<Int64> Rows = std::vector<Int64>(blLineCount, -1);
  std::vector<Int64> Values = std::vector<Int64>(blLineCount, -1);
};

// Seconds per repetition of work(repetition), repeated until MinLineSeconds have passed or
// maxRepetitions have run; reset (untimed) runs before every repetition after the first.
double PerRepetition(const std::function<void(Integer)>& work, const std::function<void()>& reset = {},
                     Integer maxRepetitions = 1000000);
