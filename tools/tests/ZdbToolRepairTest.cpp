// zdbtool verify and repair on a table whose index file is older than its data.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/os/testsupport/TestFolder.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolRepair.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

// Binary mode keeps the index file's bytes exactly as they are, so they can be written back later.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ZdbToolRepairTest : public ::testing::Test {
 protected:
  // Offers the arguments to the repair commands first; a negative code means the command is not
  // theirs, and the record commands get it. That way one helper serves verify and repair as well
  // as create and append.
  TToolRun Run(std::vector<String> args) {
    args.insert(args.begin(), Folder.Path());
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) {
      int code = RunZdbRepairCommand(args, out, err);
      return code < 0 ? RunZdbRecordCommand(args, out, err) : code;
    });
  }
  TestFolder Folder;
};

TEST_F(ZdbToolRepairTest, StaleIndexIsReportedRepairedAndThenInOrder) {
  ASSERT_EQ(Run({"create", "people", "Id:integer", "Name:string:10", "--unique", "ByName:Name"}).Code, 0);
  ASSERT_EQ(Run({"append", "people", "1", "Ann"}).Code, 0);
  TToolRun r = Run({"verify", "people"});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("Verification of table people started at "), std::string::npos);

  // Taken while the table holds only Ann. Put back after Bob is appended, it leaves an index that
  // knows one record beside data that has two.
  const std::string older = ReadAll(Folder / "people.idx");
  ASSERT_EQ(Run({"append", "people", "2", "Bob"}).Code, 0);
  // The temporary stream closes at the end of this statement, so the old bytes are in the file
  // before verify opens it.
  std::ofstream(Folder / "people.idx", std::ios::binary | std::ios::trunc) << older;

  r = Run({"verify", "people"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Out.find("\nIndexes do not match record data and are invalid\n"), std::string::npos) << r.Out;
  r = Run({"repair", "people"});
  // Repair also returns 1 when it found damage and fixed it; only the verify after it returns 0.
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Out.find("\nInvalid indexes fixed\n"), std::string::npos) << r.Out;
  EXPECT_EQ(Run({"verify", "people"}).Code, 0);
}

TEST_F(ZdbToolRepairTest, UsageAndMissingTable) {
  // A missing table name is a usage error, code 2, while a table that doesn't exist is a failure,
  // code 1.
  EXPECT_EQ(Run({"verify"}).Code, 2);
  TToolRun r = Run({"verify", "nothing"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_FALSE(r.Err.empty());
}

}  // namespace

namespace {

TEST_F(ZdbToolRepairTest, UpgradeOfCurrentTableSaysSo) {
  ASSERT_EQ(Run({"create", "people", "Id:integer"}).Code, 0);
  TToolRun r = Run({"upgrade", "people"});
  // Having nothing to upgrade counts as success, though the message speaks of an abort.
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "people is already at the highest table version of 4.00, upgrade aborted\n");
}

}  // namespace
