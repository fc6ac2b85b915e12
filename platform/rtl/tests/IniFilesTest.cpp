/*
 * Checks the TIniFile declared in IniFiles.h, once on a file prepared byte by byte and once on a
 * file it writes itself and then reopens. Names are matched without case, and a missing or
 * unreadable value gives the caller's default. The fixture deletes the file after each test, as
 * the round trip has to start without one.
 */
#include <gtest/gtest.h>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/IniFiles.h"

namespace {

class IniFilesTest : public ::testing::Test {
 protected:
  void TearDown() override { OsDeleteFile(Name); }
  // Writes the bytes exactly as given, so the mixture of \r\n and \n reaches the parser. The
  // stream closes on return, before the test opens the file.
  void WriteRaw(const String& Text) {
    TFileStream f(Name, fmCreate);
    f.WriteBuffer(Text.data(), Int64(Text.size()));
  }
  String Name = OsGetTempDirectory() + "zdb-ini-" + std::to_string(OsGetProcessId()) + ".ini";
};

}  // namespace

TEST_F(IniFilesTest, ReadsWhatAnotherWriterLeftWithoutCase) {
  WriteRaw("; note\r\n[Server Parameters]\r\nServer Port = 12005\r\nflag=1\r\nbad=x\r\n\n[other]\nServer Port=1\n");
  TIniFile ini(Name);
  EXPECT_EQ(ini.ReadInteger("server parameters", "SERVER PORT", 0), 12005);
  EXPECT_EQ(ini.ReadInteger("Other", "Server Port", 0), 1);
  EXPECT_TRUE(ini.ReadBool("Server Parameters", "Flag", false));
  // The key exists but x is neither a number nor a flag, so both reads return the default passed
  // in.
  EXPECT_EQ(ini.ReadInteger("Server Parameters", "bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Server Parameters", "bad", true));
  EXPECT_EQ(ini.ReadString("Server Parameters", "missing", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("none"));
}

TEST_F(IniFilesTest, WritesRoundTripThroughTheFile) {
  {
    TIniFile ini(Name);  // no file yet
    ini.WriteString("Admin Info", "Remote Host", "server one");
    ini.WriteInteger("Admin Info", "Remote Port", 12006);
    ini.WriteBool("Admin Info", "Remote Tracing", false);
    ini.WriteBool("Admin Info", "Remote Pinging", true);
    ini.WriteString("admin info", "REMOTE HOST", "server two");  // same key, other case
    ini.UpdateFile();
  }
  // A new object made after the first has gone, so these values can come from the file alone.
  TIniFile ini(Name);
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Host", ""), "server two");
  EXPECT_EQ(ini.ReadInteger("Admin Info", "Remote Port", 0), 12006);
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Tracing", ""), "0");
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Pinging", ""), "1");
  ini.DeleteKey("Admin Info", "Remote Port");
  EXPECT_FALSE(ini.ValueExists("Admin Info", "Remote Port"));
}
