#include <gtest/gtest.h>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/StringList.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void TearDown() override { OsDeleteFile(Name); }
  void WriteText(const String& text) {
    TStringList lines;
    lines.SetText(text);
    lines.SaveToFile(Name);
  }
  String Name = OsGetTempDirectory() + "zdb-ini-" + std::to_string(OsGetProcessId()) + ".ini";
};

TEST_F(IniFileTest, ReadsSectionsAndKeysWithoutCaseAndSkipsNoise) {
  WriteText(
      "; comment\n"
      "stray=1\n"
      "[Server Parameters]\n"
      "Server Address = 10.0.0.5 \n"
      "Server Port=12015\n"
      "no equals sign\n"
      "Flag=0\n"
      "[other]\n"
      "Hex=$1F\n"
      "Bad=12x\n");
  TIniFile ini(Name);
  EXPECT_EQ(ini.ReadString("server parameters", "SERVER ADDRESS", "x"), "10.0.0.5");
  EXPECT_EQ(ini.ReadInteger("Server Parameters", "Server Port", 0), 12015);
  EXPECT_FALSE(ini.ReadBool("Server Parameters", "Flag", true));
  EXPECT_EQ(ini.ReadInteger("Other", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Other", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Other", "Bad", true));
  EXPECT_EQ(ini.ReadString("Other", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("", "stray", "none"), "none");  // a key before any section belongs to none
  TStringList keys;
  ini.ReadSection("SERVER PARAMETERS", &keys);
  EXPECT_EQ(keys.GetText(), "Server Address\r\nServer Port\r\nFlag\r\n");
}

TEST_F(IniFileTest, EveryWriteReachesTheFileAtOnce) {
  {
    TIniFile ini(Name);
    EXPECT_FALSE(ini.SectionExists("Server Parameters"));
    ini.WriteInteger("Server Parameters", "Server Port", 12015);
    ini.WriteBool("Server Parameters", "Encrypted", true);
    ini.WriteString("server parameters", "SERVER PORT", "12020");  // replaces, keeps the first spelling
    ini.WriteString("Other", "Gone", "x");
    ini.DeleteKey("Other", "gone");
    EXPECT_FALSE(ini.ValueExists("Other", "Gone"));
    // Read back by a second object while the first is still alive.
    TIniFile reader(Name);
    EXPECT_EQ(reader.ReadInteger("Server Parameters", "Server Port", 0), 12020);
    EXPECT_TRUE(reader.ReadBool("Server Parameters", "Encrypted", false));
    ini.EraseSection("OTHER");
  }
  TStringList lines;
  lines.LoadFromFile(Name);
  EXPECT_EQ(lines.GetText(), "[Server Parameters]\r\nServer Port=12020\r\nEncrypted=1\r\n");
}

}  // namespace

TEST_F(IniFileTest, ReadsWhatAnotherWriterLeft) {
  WriteText("; note\r\n[Server Parameters]\r\nServer Port = 12005\r\nflag=1\r\nbad=x\r\n\n[other]\nServer Port=1\n");
  TIniFile ini(Name);
  EXPECT_EQ(ini.ReadInteger("server parameters", "SERVER PORT", 0), 12005);
  EXPECT_EQ(ini.ReadInteger("Other", "Server Port", 0), 1);
  EXPECT_TRUE(ini.ReadBool("Server Parameters", "Flag", false));
  EXPECT_EQ(ini.ReadInteger("Server Parameters", "bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Server Parameters", "bad", true));
  EXPECT_EQ(ini.ReadString("Server Parameters", "missing", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("none"));
}

TEST_F(IniFileTest, WritesRoundTripThroughAReopenedFile) {
  {
    TIniFile ini(Name);  // no file yet
    ini.WriteString("Admin Info", "Remote Host", "server one");
    ini.WriteInteger("Admin Info", "Remote Port", 12006);
    ini.WriteBool("Admin Info", "Remote Tracing", false);
    ini.WriteBool("Admin Info", "Remote Pinging", true);
    ini.WriteString("admin info", "REMOTE HOST", "server two");  // same key, other case
    ini.UpdateFile();
  }
  TIniFile ini(Name);
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Host", ""), "server two");
  EXPECT_EQ(ini.ReadInteger("Admin Info", "Remote Port", 0), 12006);
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Tracing", ""), "0");
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Pinging", ""), "1");
  ini.DeleteKey("Admin Info", "Remote Port");
  EXPECT_FALSE(ini.ValueExists("Admin Info", "Remote Port"));
}
