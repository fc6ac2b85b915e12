// Rows changed in the order of a lone index built by appends meet its leaves in file order: the
// leaves are read several at a time. In a file of several indexes each page is read alone, as
// nothing in a page tells which index it belongs to.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/storage/IndexFileFormat.h"
#include "engine/sql/tests/JoinFixture.h"
#include "platform/os/OsFile.h"
#include "platform/os/testsupport/ScopedFaultSeam.h"

using namespace sqltest;

namespace {

class IndexReadAheadTest : public JoinFixture {
 protected:
  // The index file's reads while the statement runs, and the rows left after it.
  std::pair<size_t, std::string> DeleteEveryThird(const std::string& table) {
    size_t reads = 0;
    {
      TScopedFaultSeam seam([&](OsFileOp op, const std::string& name, uint64_t position, size_t) {
        if (op == OsFileOp::Read && position != 0 && TScopedFaultSeam::NameEndsWith(name, table + ".idx")) ++reads;
        return uint32_t(OS_ERROR_SUCCESS);
      });
      NewStatement().Prepare("DELETE FROM " + table + " WHERE y = 0");
      ExecuteStatement();
    }
    NewStatement().Prepare("SELECT COUNT(*), SUM(id), MIN(x), MAX(x) FROM " + table);
    ExecuteStatement();
    const std::vector<std::string> rows = ResultRows();
    return {reads, rows.empty() ? std::string() : rows[0]};
  }
};

TEST_F(IndexReadAheadTest, LeavesOfALoneIndexAreReadSeveralAtATime) {
  constexpr Integer rows = 12000;
  TTableRows t;
  Integer kept = 0;
  Int64 keptIds = 0;
  for (Integer i = 0; i < rows; ++i) {
    t.Rows.push_back({i, i % 3, 0});
    if (i % 3 != 0) {
      ++kept;
      keptIds += i + 1;
    }
  }
  MakeKeyedTable("lone", t);
  MakeTable("several", t, {"x"});
  const std::string expected =
      std::to_string(kept) + "|" + std::to_string(keptIds) + "|1|" + std::to_string(rows - 1);

  Statement.reset();
  OsFile index;
  ASSERT_TRUE(index.Open(Folder / "lone.idx", OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  const size_t lonePages = size_t((index.GetSize() - IndexFirstPageOffset) / 4096);
  index.Close();
  ASSERT_GE(lonePages, 40u);
  const auto [loneReads, loneLeft] = DeleteEveryThird("lone");
  const auto [severalReads, severalLeft] = DeleteEveryThird("several");
  EXPECT_EQ(loneLeft, expected);
  EXPECT_EQ(severalLeft, expected);
  // A deleted row's key sits on a leaf: nearly every leaf of the lone index is met, in runs; the
  // file of two indexes reads at least a page a leaf met.
  EXPECT_LE(loneReads, lonePages / 2);
  EXPECT_GE(severalReads, lonePages);
}

}  // namespace
