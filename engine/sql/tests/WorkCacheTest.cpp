// Joins and sorts whose work buffers are large enough to come from the work memory's cache, run
// twice: the second run gets the blocks the first left (poisoned in debug builds), so a read
// before a write gives other rows; so do rows held back in blocks a join's hash gave back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/sys/FreedMemory.h"
#include "engine/core/sys/WorkMemory.h"
#include "engine/sql/JoinLookup.h"
#include "engine/sql/tests/JoinFixture.h"
#include "platform/rtl/ScopeExit.h"

using namespace sqltest;

namespace {

class WorkCacheTest : public JoinFixture {};

TEST_F(WorkCacheTest, JoinsAndSortsGiveTheSameRowsFromReusedBlocks) {
  if (!WorkBlocksCached) GTEST_SKIP() << "blocks come from the heap under the address sanitizer";
  // Enough rows that the join's images and keys and the sort's rows and ranks pass the size of
  // a cached block.
  constexpr Integer SmallRows = 2000, BigRows = 150000, Values = 40000;
  std::mt19937 random(20261214);
  std::uniform_int_distribution<Integer> value(0, Values), small(0, 9);
  TTableRows a, b;
  for (Integer i = 0; i < SmallRows; ++i) a.Rows.push_back({value(random), small(random), 0});
  for (Integer i = 0; i < BigRows; ++i) b.Rows.push_back({value(random), small(random), small(random)});
  MakeTable("a", a);
  MakeTable("b", b);
  MakeTable("c", b);

  // The join's rows in any order, "a.id|b.y"; the sort's in order, "id|x|y|z".
  std::multimap<Integer, Integer> byX;
  for (Integer i = 0; i < BigRows; ++i) byX.emplace(b.Rows[size_t(i)][0], i);
  std::vector<std::string> joined;
  for (Integer i = 0; i < SmallRows; ++i) {
    const auto [first, last] = byX.equal_range(a.Rows[size_t(i)][0]);
    for (auto m = first; m != last; ++m)
      joined.push_back(std::to_string(i + 1) + "|" + std::to_string(b.Rows[size_t(m->second)][1]));
  }
  std::sort(joined.begin(), joined.end());
  std::vector<std::tuple<Integer, Integer, Integer>> order;
  for (Integer i = 0; i < BigRows; ++i) order.emplace_back(b.Rows[size_t(i)][0], b.Rows[size_t(i)][1], i);
  std::sort(order.begin(), order.end());
  // A join on the unique key: as many rows as the joined table, held back for their sort in the
  // blocks its hash gave back.
  std::vector<std::string> paired;
  for (Integer i = 0; i < BigRows; ++i) paired.push_back(std::to_string(i + 1) + "|" + std::to_string(b.Rows[size_t(i)][2]));
  std::sort(paired.begin(), paired.end());
  std::vector<std::string> sorted;
  for (const auto& [x, y, i] : order)
    sorted.push_back(std::to_string(i + 1) + "|" + std::to_string(x) + "|" + std::to_string(y) + "|" +
                     std::to_string(b.Rows[size_t(i)][2]));

  struct TCase {
    const char* Sql;
    Int64 MaxImageBytes;  // 0: the join keeps keys, not images
    bool Ordered;
    const std::vector<std::string>* Expected;
  };
  const TCase cases[] = {
      {"SELECT a.id, b.y FROM a, b WHERE a.x = b.x", Int64(64) << 20, false, &joined},
      {"SELECT a.id, b.y FROM a, b WHERE a.x = b.x", 0, false, &joined},
      {"SELECT id, x, y, z FROM b ORDER BY x, y", Int64(64) << 20, true, &sorted},
      {"SELECT b.id, c.z FROM b, c WHERE b.id = c.id", Int64(64) << 20, false, &paired},
  };
  TJoinLookup::ForcedPath = TJoinPath::Hash;
  // A slow run would see the engine's trimmer hand the cached blocks back between the two runs.
  TFreedMemoryReleaseHold keepCachedBlocks;
  TScopeExit automatic([] {
    TJoinLookup::ForcedPath = TJoinPath::Automatic;
    TJoinLookup::MaxImageBytes = Int64(64) << 20;
  });
  for (const TCase& c : cases) {
    TJoinLookup::MaxImageBytes = c.MaxImageBytes;
    ReleaseWorkMemoryCache();
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
      NewStatement().Prepare(c.Sql);
      ExecuteStatement();
      std::vector<std::string> rows = ResultRows();
      // Its work buffers go back to the cache.
      Statement.reset();
      if (run == 0) {
        EXPECT_GT(CachedWorkMemoryBytes(), 0u) << c.Sql;
        first = std::move(rows);
      } else {
        EXPECT_EQ(rows, first) << c.Sql << " keeping " << c.MaxImageBytes;
      }
    }
    if (!c.Ordered) std::sort(first.begin(), first.end());
    EXPECT_EQ(first, *c.Expected) << c.Sql << " keeping " << c.MaxImageBytes;
  }
}

}  // namespace
