// zdbtool's create, append and list as a new user would try them, with the
// mistakes such a user makes.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/os/testsupport/TestFolder.h"
#include "tools/ZdbToolRecords.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

// Runs the record commands on a folder of the test's own; Run puts that folder in front, so the
// tests write just the command and its arguments.
class ZdbToolRecordsTest : public ::testing::Test {
 protected:
  TToolRun Run(std::vector<String> args) {
    args.insert(args.begin(), Folder.Path());
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRecordCommand(args, out, err); });
  }
  TestFolder Folder;
};

// Follows one table from creation to listing, with exact output, because the text itself is what
// users and scripts read.
TEST_F(ZdbToolRecordsTest, CreateAppendAndListInIndexOrder) {
  TToolRun r = Run({"create", "people", "Id:autoinc", "Name:string:20", "Born:date", "Score:float", "Ok:boolean",
                "Notes:memo", "--index", "ByName:Name"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "created people with 6 fields and 1 indexes\n");
  // An empty value for the autoinc field lets the engine number the record, and so does NULL in
  // the next append: the listing shows ids 1 and 2.
  ASSERT_EQ(Run({"append", "people", "", "Zoe", "1990-02-28", "2.5", "true", "line one\nline two"}).Code, 0);
  // Two values for six fields are enough; the remaining four stay empty in the listing.
  r = Run({"append", "people", "NULL", "Adam"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "appended record 2\n");

  r = Run({"list", "people"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  // The line break inside the memo is printed as a backslash and n, which keeps each record on one
  // line.
  EXPECT_EQ(r.Out,
            "Id\tName\tBorn\tScore\tOk\tNotes\n"
            "1\tZoe\t1990-02-28\t2.5\tTrue\tline one\\nline two\n"
            "2\tAdam\t\t\t\t\n"
            "(2 records)\n");
  r = Run({"list", "people", "ByName"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  // Skips the header line and takes the six characters of "2\tAdam": by name the second record
  // comes first.
  EXPECT_EQ(r.Out.substr(r.Out.find('\n') + 1, 6), "2\tAdam");
}

// Exit code 2 stands for arguments the tool itself turns down, such as a bad definition or value;
// 1 is for what fails on the table or folder, such as a duplicate key or a missing table.
TEST_F(ZdbToolRecordsTest, MistakesGetClearMessages) {
  struct TCase {
    std::vector<String> args;
    int code;
    const char* message;
  };
  // The cases below need this table, both as a name already taken and as a target for bad values.
  // None of them may add a row, which the listing near the end confirms.
  ASSERT_EQ(Run({"create", "t", "Id:integer", "Code:string:4", "--unique", "ByCode:Code"}).Code, 0);
  const TCase cases[] = {
      {{"create", "u", "Name"}, 2, "bad field definition 'Name'"},
      {{"create", "u", "Name:text"}, 2, "unknown type 'text'"},
      {{"create", "u", "Name:string"}, 2, "a string field needs a size"},
      {{"create", "u", "N:integer:4"}, 2, "only string fields take a size"},
      {{"create", "u", "N:integer", "--index", "I:Missing"}, 2, "index 'I' names no field 'Missing'"},
      {{"create", "u", "N:integer", "--sorted"}, 2, "unknown option '--sorted'"},
      {{"create", "u", "N:integer", "N:integer"}, 1, "N"},
      {{"create", "t", "N:integer"}, 1, "t"},
      {{"append", "t", "x"}, 2, "bad value 'x' for field 'Id' (integer)"},
      {{"append", "t", "99999999999"}, 2, "bad value '99999999999' for field 'Id' (integer)"},
      {{"append", "t", "1", "abcde"}, 2, "longer than field 'Code' (4 characters)"},
      {{"append", "t", "1", "a", "extra"}, 2, "table 't' has 2 fields, 3 values given"},
      {{"append", "missing", "1"}, 1, "missing"},
      {{"list", "t", "NoSuchIndex"}, 1, "NoSuchIndex"},
  };
  for (const TCase& k : cases) {
    const TToolRun r = Run(k.args);
    EXPECT_EQ(r.Code, k.code) << k.args[1] << " " << k.message << ": " << r.Err;
    EXPECT_NE(r.Err.find(k.message), std::string::npos) << r.Err;
  }
  ASSERT_EQ(Run({"append", "t", "1", "ab"}).Code, 0);
  // A new id with a repeated Code, so the unique index ByCode is what refuses it.
  const TToolRun dup = Run({"append", "t", "2", "ab"});
  EXPECT_EQ(dup.Code, 1);
  EXPECT_NE(dup.Err.find("Duplicate key found in the index 'ByCode' of the table 't'"), std::string::npos) << dup.Err;
  EXPECT_EQ(Run({"list", "t"}).Out, "Id\tCode\n1\tab\n(1 records)\n");
  // Called without Run, which would put the test folder in front of this path.
  std::vector<String> none = {"nowhere/at/all", "list", "t"};
  const TToolRun missing =
      CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRecordCommand(none, out, err); });
  EXPECT_EQ(missing.Code, 1);
  EXPECT_NE(missing.Err.find("no such folder"), std::string::npos);
  // -1 means the command is not one of this function's, so a caller can try the next one; the null
  // streams show that nothing is written in that case.
  EXPECT_EQ(RunZdbRecordCommand({Folder.Path(), "tables"}, nullptr, nullptr), -1);
}

}  // namespace
