// zdbtool's export, import and optimize on a table made with its create and append.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/OsFileSystem.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolTransfer.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

class ZdbToolTransferTest : public ::testing::Test {
 protected:
  // Puts the folder in front of the arguments and offers them to the record commands first; a
  // negative code from those passes the same arguments on to the transfer commands. Normal output
  // is copied out only if asked for, while Err is replaced on every call, so a check must read it
  // before the next Run.
  int Run(std::vector<String> args, std::string* output = nullptr) {
    args.insert(args.begin(), Folder.Path());
    TToolRun r = CaptureToolRun([&](std::FILE* out, std::FILE* err) {
      int code = RunZdbRecordCommand(args, out, err);
      return code < 0 ? RunZdbTransferCommand(args, out, err) : code;
    });
    if (output) *output = r.Out;
    Err = r.Err;
    return r.Code;
  }
  String File(const String& name) { return Folder.Path() + OS_PATH_DELIMITER + name; }
  // The framework builds a new fixture for each test, so each one starts with a folder object of
  // its own.
  TestFolder Folder;
  std::string Err;
};

TEST_F(ZdbToolTransferTest, ExportImportAndOptimize) {
  ASSERT_EQ(Run({"create", "t", "Id:integer", "Name:string:10", "--index", "ByName:Name"}), 0);
  ASSERT_EQ(Run({"append", "t", "2", "b"}), 0);
  ASSERT_EQ(Run({"append", "t", "1", "a"}), 0);
  std::string out;
  ASSERT_EQ(Run({"export", "t", File("t.txt"), "--delimiter", ";", "--names"}, &out), 0);
  EXPECT_EQ(out, "exported 2 records\n");
  std::ifstream in(File("t.txt"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // The records come in the order they were appended, 2 before 1. Strings are quoted, numbers and
  // the line of names are not, and lines end in CR LF.
  EXPECT_EQ(text.str(), "Id;Name\r\n2;\"b\"\r\n1;\"a\"\r\n");

  // Table u has its fields in the reverse order, so the columns must be matched through the line
  // of names: by position, "b" would go to the integer Id.
  ASSERT_EQ(Run({"create", "u", "Name:string:10", "Id:integer"}), 0);
  ASSERT_EQ(Run({"import", "u", File("t.txt"), "--delimiter", ";", "--names"}, &out), 0);
  EXPECT_EQ(out, "imported 2 records\n");

  ASSERT_EQ(Run({"optimize", "t", "ByName", "--no-backup"}, &out), 0);
  EXPECT_EQ(out, "optimized t by ByName\n");
  ASSERT_EQ(Run({"list", "t"}, &out), 0);
  // Before the optimize "b" was the first record; now the list follows ByName and "a" leads.
  EXPECT_LT(out.find("a"), out.find("b"));
  EXPECT_FALSE(OsFileExists(File("t.dbk")));

  // A missing argument or option value gives 2; a well-formed call that names an unknown index
  // gives 1.
  EXPECT_EQ(Run({"optimize", "t"}), 2);
  EXPECT_EQ(Run({"export", "t", File("x.txt"), "--delimiter"}), 2);
  EXPECT_EQ(Run({"optimize", "t", "NoSuchIndex"}), 1);
}

TEST_F(ZdbToolTransferTest, AnImportThatCannotReadALineFails) {
  ASSERT_EQ(Run({"create", "t", "Id:integer", "Name:string:10"}), 0);
  std::ofstream(File("in.txt"), std::ios::binary) << std::string("1,a\r\n2,b\0c\r\n3,d\r\n", 17);
  std::string out;
  EXPECT_EQ(Run({"import", "t", File("in.txt")}, &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(Err.find("11309"), std::string::npos) << Err;
  EXPECT_NE(Err.find("line 2, column 4"), std::string::npos) << Err;
}

TEST_F(ZdbToolTransferTest, AnImportReportsTheValuesItCut) {
  ASSERT_EQ(Run({"create", "t", "Id:integer", "Name:string:3", "Small:smallint"}), 0);
  // Blanks beyond the field's three characters do not count as a cut, and -32768 is the lowest
  // smallint, so nothing is reported.
  std::ofstream(File("fits.txt"), std::ios::binary) << "1,abc   ,5\r\n2,ab,-32768\r\n";
  std::string out;
  ASSERT_EQ(Run({"import", "t", File("fits.txt")}, &out), 0) << Err;
  EXPECT_EQ(out, "imported 2 records\n");
  std::ofstream(File("long.txt"), std::ios::binary) << "3,abc,1\r\n4,abcdef,5\r\n5,ab,7\r\n6,'abcd',1\r\n";
  ASSERT_EQ(Run({"import", "t", File("long.txt")}, &out), 0) << Err;
  EXPECT_EQ(out, "imported 4 records\ncut 2 values to fit their fields, the first at line 2, column 3\n");
  // A number beyond its field is refused, not cut.
  std::ofstream(File("wide.txt"), std::ios::binary) << "8,ab,70000\r\n";
  EXPECT_EQ(Run({"import", "t", File("wide.txt")}, &out), 1);
  EXPECT_NE(Err.find("11309"), std::string::npos) << Err;
  // The last line has no line end and must still be read. A single cut also switches the message
  // to "value" and "its field".
  std::ofstream(File("one.txt"), std::ios::binary) << "7,abcd,1";
  ASSERT_EQ(Run({"import", "t", File("one.txt")}, &out), 0) << Err;
  EXPECT_EQ(out, "imported 1 records\ncut 1 value to fit its field, the first at line 1, column 3\n");
}

}  // namespace
