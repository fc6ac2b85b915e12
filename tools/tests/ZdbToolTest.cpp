// zdbtool on a table the test makes through the engine, and on broken folders and files.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/core/testsupport/SmallTable.h"
#include "platform/os/OsFile.h"
#include "tools/ZdbToolDispatch.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

// Calls the tool's entry point in this process, on two streams that CaptureToolRun supplies. The
// arguments begin with the folder or an option, without a program name. The result keeps the exit
// code and the text of each stream apart, so a test can tell normal output from errors.
TToolRun RunTool(const std::vector<String>& args) {
  return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbTool(args, out, err); });
}

// Leaves a table "people" with two rows in the folder, encrypted when the password is not empty.
// Table and directory are closed before the return, so the tool meets files that the sample code
// no longer works on.
void MakeSample(const TestFolder& folder, const String& password = "") {
  TDataEngine* e = Engine();
  // The engine may still be active from an earlier test; it is then used as it is.
  if (!e->Active) e->Activate("zdb.lck");
  TDataSession session(e);
  TDataDirectory* dir = session.OpenDataDirectory("db", folder.Path(), false, false, false);
  TTableCreateParams params = SmallTableParams();
  params.Encrypted = !password.empty();
  params.Password = password;
  // The table that CreateTable hands back is closed at once and opened anew, with Verify on, for
  // the inserts.
  dir->CloseTable(dir->CreateTable("people", "", false, false, params));
  TDataTable* t = dir->OpenTable("people", "", {.Verify = true});
  InsertSmallRow(*t, 1, "Ana", "a note");
  // This row has no note. The blob check "blocks 1" in ShowsARealTable goes with the single note
  // of the first row.
  InsertSmallRow(*t, 2, "Luis");
  dir->CloseTable(t);
  session.CloseDataDirectory(dir, false);
}

// A plain substring search: case and the number of blanks in the expected text count.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ZdbTool, ShowsARealTable) {
  TestFolder folder;
  MakeSample(folder);

  TToolRun r = RunTool({folder.Path(), "info", "people"});
  // ASSERT ends the test when the tool fails, since the checks below need its output; r.Err then
  // gives the reason.
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "records 2  physical 2")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "last RecordID 2")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "description \"small\"")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "field    2 Name")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "field    3 Notes")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "secondary indexes 1")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index  1 ById")) << r.Out;
  // Sys Text is listed under number 31 but is not part of "secondary indexes 1" above, which
  // counts ById alone.
  EXPECT_TRUE(Has(r.Out, "index 31 Sys Text")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blob: ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blocks 1")) << r.Out;

  r = RunTool({folder.Path(), "tables"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_TRUE(Has(r.Out, "people")) << r.Out;
  r = RunTool({folder.Path(), "lockfile"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  // MakeSample has closed the directory by now, yet the lock file still lists the table.
  EXPECT_TRUE(Has(r.Out, "   1 people")) << r.Out;
}

// Exit code 1 stands for a folder, table or file that cannot be read, 2 for a wrong command line.
// The listed cases run on the intact sample. The blocks after them damage one file after another
// and nothing is repaired, so their order matters.
TEST(ZdbTool, ClearErrors) {
  TestFolder folder;
  MakeSample(folder);
  struct {
    std::vector<String> args;
    int code;
    const char* text;
  } cases[] = {
      {{folder / "nothere", "tables"}, 1, "no such folder"},
      {{folder.Path(), "info", "absent"}, 1, "cannot read"},
      {{folder.Path(), "info"}, 2, "usage"},
      {{folder.Path(), "explode"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    const TToolRun r = RunTool(c.args);
    EXPECT_EQ(r.Code, c.code) << c.text;
    EXPECT_TRUE(Has(r.Err, c.text)) << r.Err;
  }

  // A header without the engine's stamp, a cut header, a corrupt lock file.
  {
    // The braces end the life of f before the tool opens the same file; the two blocks further
    // down do likewise.
    OsFile f;
    ASSERT_TRUE(f.Open(folder / "people.idx", OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
    const Byte junk[16] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // Overwrites bytes 9 to 24 of the existing index file and leaves the others as they were.
    f.WriteAt(9, junk, sizeof junk);
  }
  TToolRun r = RunTool({folder.Path(), "info", "people"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Has(r.Err, "people.idx")) << r.Err;
  {
    OsFile f;
    // CreateAlways drops the old content, so just the five bytes written next remain, too few for
    // a header.
    ASSERT_TRUE(f.Open(folder / "people.dat", OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
    f.WriteAt(0, "short", 5);
  }
  r = RunTool({folder.Path(), "info", "people"});
  EXPECT_EQ(r.Code, 1);
  // people.idx is still damaged from the block above, so this text also shows that the data
  // header's error is the one reported.
  EXPECT_TRUE(Has(r.Err, "corrupt table header")) << r.Err;
  {
    OsFile f;
    ASSERT_TRUE(f.Open(folder / "zdb.lck", OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
    // The length is passed because the literal holds zero bytes, at which a C string would end.
    f.WriteAt(0, "\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 8);
  }
  r = RunTool({folder.Path(), "lockfile"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Has(r.Err, "corrupt lock file")) << r.Err;
}

TEST(ZdbTool, EncryptedTables) {
  TestFolder folder;
  MakeSample(folder, "Open Sesame");
  // Without a password: the clear data header, and a word on the rest.
  TToolRun r = RunTool({folder.Path(), "info", "people"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "records 2  physical 2")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "encrypted 1")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "--password")) << r.Out;
  // Index details need the password. The two blanks follow the layout of the "index  1 ById" line
  // expected below.
  EXPECT_FALSE(Has(r.Out, "index  1")) << r.Out;

  // --password may be repeated and may stand before the folder. A wrong one in front must not keep
  // the right one from being tried.
  r = RunTool({"--password", "wrong", "--password", "Open Sesame", folder.Path(), "info", "people"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "field    2 Name")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index  1 ById")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index 31 Sys Text")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blob: ")) << r.Out;

  // Here the option follows the command. A password that does not fit is an error, while giving
  // none at all succeeded above.
  r = RunTool({folder.Path(), "info", "people", "--password", "wrong"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Has(r.Err, "no password given fits")) << r.Err;
  // An option without its value is a wrong command line, hence 2 and not 1.
  r = RunTool({folder.Path(), "info", "people", "--password"});
  EXPECT_EQ(r.Code, 2);
}

TEST(ZdbTool, PageAndBlockCountsAtTheirLowestStoredValue) {
  TestFolder folder;
  MakeSample(folder);
  for (const char* file : {"people.idx", "people.blb"}) {
    OsFile f;
    ASSERT_TRUE(f.Open(folder / file, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
    // In little-endian order this is 0x80000000, or -2147483648 as a signed 32-bit number.
    const Byte lowest[4] = {0, 0, 0, 0x80};
    // Both files keep their number at offset 29. A short write would leave a mixed value, so the
    // test stops on one.
    ASSERT_EQ(f.WriteAt(29, lowest, 4), 4);  // the next page, the next block
  }
  const TToolRun r = RunTool({folder.Path(), "info", "people"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  // The count is the stored next number less one: -2147483648 - 1 = -2147483649. That lies below
  // the 32-bit range, so the subtraction has to be done in a wider type.
  EXPECT_TRUE(Has(r.Out, "pages -2147483649")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blocks -2147483649")) << r.Out;
}

TEST(ZdbTool, HelpListsEveryCommandOfTheDispatchList) {
  const TToolRun help = RunTool({"--help"});
  ASSERT_EQ(help.Code, 0) << help.Err;
  EXPECT_EQ(help.Out, ZdbToolUsage());
  // With an empty command list the loop below would check nothing and still pass.
  ASSERT_FALSE(ZdbToolCommands().empty());
  for (const TZdbToolCommand& c : ZdbToolCommands()) {
    // *c.Arguments looks at the first character, so a command without arguments needs an empty
    // string there, not null, and gets no blank after its name. The newline on both sides makes
    // the match cover a whole line, not a part of one.
    const std::string line = std::string("\n  ") + c.Name + (*c.Arguments ? " " : "") + c.Arguments + "\n";
    EXPECT_TRUE(Has(help.Out, line)) << c.Name << "\n" << help.Out;
  }
  // With no arguments the same usage text goes to the error stream with code 2, whereas --help
  // prints it as normal output with code 0.
  const TToolRun none = RunTool({});
  EXPECT_EQ(none.Code, 2);
  EXPECT_EQ(none.Err, ZdbToolUsage());

  TestFolder folder;
  const TToolRun unknown = RunTool({folder.Path(), "explode"});
  EXPECT_EQ(unknown.Code, 2);
  EXPECT_EQ(unknown.Err, "zdbtool: unknown command 'explode'\n" + ZdbToolUsage());
}

// A command that fails while running puts its own name after "zdbtool". A wrong number of
// arguments gives code 2 and the usage line of that one command instead of the whole list. In the
// first case the table and the text file are missing too, but the folder is what gets reported.
TEST(ZdbTool, ErrorsNameTheirCommand) {
  TestFolder folder;
  MakeSample(folder);
  const struct {
    std::vector<String> Args;
    int Code;
    std::string Text;
  } cases[] = {
      {{folder / "nothere", "import", "t", "f"}, 1, "zdbtool import: no such folder"},
      {{folder / "nothere", "tables"}, 1, "zdbtool tables: no such folder"},
      {{folder.Path(), "info", "absent"}, 1, "zdbtool info: cannot read"},
      {{folder.Path(), "list", "absent"}, 1, "zdbtool list: "},
      {{folder.Path(), "backupinfo", folder / "people.dat"}, 1, "zdbtool backupinfo: not a backup file"},
      {{folder.Path(), "sql", "SELECT nothing FROM people"}, 1, "zdbtool sql: "},
      {{folder.Path(), "optimize", "people"},
       2,
       "zdbtool optimize: optimize needs TABLE INDEX\n"
       "usage: zdbtool [--password PASSWORD]... [--flush] FOLDER optimize TABLE INDEX [--no-backup]\n"},
      {{folder.Path(), "verify"}, 2, "usage: zdbtool [--password PASSWORD]... [--flush] FOLDER verify TABLE\n"},
  };
  for (const auto& c : cases) {
    const TToolRun r = RunTool(c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Text << "\n" << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Text)) << r.Err;
  }
}

TEST(ZdbTool, RestoreRefusesATableTheArchiveLacks) {
  TestFolder folder;
  MakeSample(folder);
  const String archive = folder / "all.bck";
  const TToolRun made = RunTool({folder.Path(), "backup", archive});
  ASSERT_EQ(made.Code, 0) << made.Err << made.Out;

  // The archive has people but not peeple; one missing name is enough to fail the whole call.
  TToolRun r = RunTool({folder.Path(), "restore", archive, "people", "peeple"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Err, "zdbtool restore: no table peeple in " + archive + "\n");
  EXPECT_FALSE(Has(r.Out, "restore of table")) << r.Out;

  // The name matches in spite of its capitals and its extension; the message shows it as plain
  // "people".
  r = RunTool({folder.Path(), "restore", archive, "PEOPLE.dat"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "Restore of table people completed")) << r.Out;
}

TEST(ZdbTool, NamesOverTheEnginesLimitAreRefused) {
  TestFolder folder;
  // The longest name that is accepted, and one character more.
  const String at60(60, 't'), over(61, 't');
  const struct {
    std::vector<String> Args;
    std::string Text;
  } refused[] = {
      {{folder.Path(), "create", over, "Id:integer"}, "zdbtool create: ZDB Engine Error # 11013"},
      {{folder.Path(), "create", "t", over + ":integer"}, "Invalid or duplicate field name '" + over + "'"},
      {{folder.Path(), "create", "t", "Id:integer", "--index", over + ":Id"},
       "Invalid secondary index name '" + over + "'"},
      {{folder.Path(), "list", over}, "zdbtool list: ZDB Engine Error # 11010"},
      {{folder.Path(), "import", over, "file.txt"}, "zdbtool import: ZDB Engine Error # 11010"},
  };
  for (const auto& c : refused) {
    const TToolRun r = RunTool(c.Args);
    EXPECT_EQ(r.Code, 1) << c.Text << "\n" << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Text)) << r.Err;
  }
  // The refused create calls must not leave a table behind, so the list is empty.
  TToolRun r = RunTool({folder.Path(), "tables"});
  EXPECT_EQ(r.Out, "");
  // A name of 60 characters serves as table, field and index name in one call.
  r = RunTool({folder.Path(), "create", at60, at60 + ":integer", "--index", at60 + ":" + at60});
  ASSERT_EQ(r.Code, 0) << r.Err;
  r = RunTool({folder.Path(), "info", at60});
  EXPECT_TRUE(Has(r.Out, "field    1 " + at60)) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index  1 " + at60)) << r.Out;
}
