// zdbtool on a table the test makes through the engine, and on broken folders and files.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/core/testsupport/SmallTable.h"
#include "platform/os/OsFile.h"
#include "tools/ZdbToolCommands.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

TToolRun RunTool(const std::vector<String>& args) {
  return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbTool(args, out, err); });
}

void MakeSample(const TestFolder& folder, const String& password = "") {
  TDataEngine* e = Engine();
  if (!e->Active) e->Activate("zdb.lck");
  TDataSession session(e);
  TDataDirectory* dir = session.OpenDataDirectory("db", folder.Path(), false, false, false);
  TTableCreateParams params = SmallTableParams();
  params.Encrypted = !password.empty();
  params.Password = password;
  dir->CloseTable(dir->CreateTable("people", "", false, false, params));
  TDataTable* t = dir->OpenTable("people", "", {.Verify = true});
  InsertSmallRow(*t, 1, "Ana", "a note");
  InsertSmallRow(*t, 2, "Luis");
  dir->CloseTable(t);
  session.CloseDataDirectory(dir, false);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ZdbTool, ShowsARealTable) {
  TestFolder folder;
  MakeSample(folder);

  TToolRun r = RunTool({folder.Path(), "info", "people"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "records 2  physical 2")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "last RecordID 2")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "description \"small\"")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "field    2 Name")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "field    3 Notes")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "secondary indexes 1")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index  1 ById")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index 31 Sys Text")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blob: ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blocks 1")) << r.Out;

  r = RunTool({folder.Path(), "tables"});
  EXPECT_EQ(r.Code, 0);
  EXPECT_TRUE(Has(r.Out, "people")) << r.Out;
  r = RunTool({folder.Path(), "lockfile"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "   1 people")) << r.Out;
}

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
    OsFile f;
    ASSERT_TRUE(f.Open(folder / "people.idx", OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
    const Byte junk[16] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    f.WriteAt(9, junk, sizeof junk);
  }
  TToolRun r = RunTool({folder.Path(), "info", "people"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Has(r.Err, "people.idx")) << r.Err;
  {
    OsFile f;
    ASSERT_TRUE(f.Open(folder / "people.dat", OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
    f.WriteAt(0, "short", 5);
  }
  r = RunTool({folder.Path(), "info", "people"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Has(r.Err, "corrupt table header")) << r.Err;
  {
    OsFile f;
    ASSERT_TRUE(f.Open(folder / "zdb.lck", OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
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
  EXPECT_FALSE(Has(r.Out, "index  1")) << r.Out;

  r = RunTool({"--password", "wrong", "--password", "Open Sesame", folder.Path(), "info", "people"});
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "field    2 Name")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index  1 ById")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "index 31 Sys Text")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blob: ")) << r.Out;

  r = RunTool({folder.Path(), "info", "people", "--password", "wrong"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Has(r.Err, "no password given fits")) << r.Err;
  r = RunTool({folder.Path(), "info", "people", "--password"});
  EXPECT_EQ(r.Code, 2);
}

TEST(ZdbTool, PageAndBlockCountsAtTheirLowestStoredValue) {
  TestFolder folder;
  MakeSample(folder);
  for (const char* file : {"people.idx", "people.blb"}) {
    OsFile f;
    ASSERT_TRUE(f.Open(folder / file, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
    const Byte lowest[4] = {0, 0, 0, 0x80};
    ASSERT_EQ(f.WriteAt(29, lowest, 4), 4);  // the next page, the next block
  }
  const TToolRun r = RunTool({folder.Path(), "info", "people"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "pages -2147483649")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "blocks -2147483649")) << r.Out;
}
