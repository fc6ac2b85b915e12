/*
 * Checks two INI classes from IniFile.h: TIniFile, whose writes reach the file at once, and
 * TMemIniFile, which keeps its sections in memory until UpdateFile. Tests on disk share one path
 * with the process id in it, and the file is deleted after each, which the tests that start
 * without a file rely on. Section and key names are matched without case throughout, while the
 * spelling first written is the one kept.
 */
#include <gtest/gtest.h>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void TearDown() override { OsDeleteFile(Name); }
  // The text passes through TStringList, which splits it into lines and writes them out again, so
  // line ends need not reach the file as given.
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
  // The blanks around the equals sign and at the line's end are not part of the key or the value.
  EXPECT_EQ(ini.ReadString("server parameters", "SERVER ADDRESS", "x"), "10.0.0.5");
  EXPECT_EQ(ini.ReadInteger("Server Parameters", "Server Port", 0), 12015);
  EXPECT_FALSE(ini.ReadBool("Server Parameters", "Flag", true));
  // A leading $ marks hexadecimal: $1F is 31. A value that is no number, such as 12x, yields the
  // caller's default, for ReadBool as well.
  EXPECT_EQ(ini.ReadInteger("Other", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Other", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Other", "Bad", true));
  EXPECT_EQ(ini.ReadString("Other", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("", "stray", "none"), "none");  // a key before any section belongs to none
  TStringList keys;
  // Gives the key names alone, in file order and in the file's spelling; the line without an
  // equals sign is no key.
  ini.ReadSection("SERVER PARAMETERS", &keys);
  EXPECT_EQ(keys.GetText(), "Server Address\r\nServer Port\r\nFlag\r\n");
}

TEST_F(IniFileTest, EveryWriteReachesTheFileAtOnce) {
  {
    // There is no UpdateFile call in this test, so whatever the second object and the final load
    // see was written by the single calls.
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
    // Other has already lost its one key; erasing it removes the header too, so the final text
    // holds nothing of it.
    ini.EraseSection("OTHER");
  }
  TStringList lines;
  lines.LoadFromFile(Name);
  EXPECT_EQ(lines.GetText(), "[Server Parameters]\r\nServer Port=12020\r\nEncrypted=1\r\n");
}

}  // namespace

TEST_F(IniFileTest, ReadsWhatAnotherWriterLeft) {
  // Mixes \r\n with bare \n and uses the same key in two sections, which must stay apart: 12005 in
  // one, 1 in the other.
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
  // Booleans are stored as the digits 0 and 1, here read back as plain strings.
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Tracing", ""), "0");
  EXPECT_EQ(ini.ReadString("Admin Info", "Remote Pinging", ""), "1");
  ini.DeleteKey("Admin Info", "Remote Port");
  EXPECT_FALSE(ini.ValueExists("Admin Info", "Remote Port"));
}

namespace {

TEST(MemIniFile, TextHasEverySectionFollowedByAnEmptyLineAndSectionsKeepTheirOrder) {
  // With no UpdateFile call, this test stays in memory and needs no fixture.
  TMemIniFile ini("");
  ini.WriteString("B.Main", "Version", "50");
  ini.WriteInteger("A.Items", "ItemCount", -2);
  ini.WriteBool("B.Main", "ShowHint", true);
  ini.WriteString("b.main", "VERSION", "51");  // the first spelling stays
  TStringList list;
  ini.GetStrings(&list);
  // Sections stand in the order of their first write, not by name, and version 51 takes the place
  // of 50 in the same line.
  EXPECT_EQ(list.GetText(), "[B.Main]\r\nVersion=51\r\nShowHint=1\r\n\r\n[A.Items]\r\nItemCount=-2\r\n\r\n");
  TStringList sections;
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.GetText(), "B.Main\r\nA.Items\r\n");
  ini.EraseSection("b.MAIN");
  EXPECT_FALSE(ini.SectionExists("B.Main"));
  EXPECT_TRUE(ini.SectionExists("a.items"));

  TStringList text;
  // [x] repeats [X] in another case: its keys join the first section, so C is found under X and
  // the section list names X once.
  text.SetText("[X]\r\nA=1\r\n[Y]\r\nB = two \r\n[x]\r\nC=3\r\n");
  ini.SetStrings(&text);  // replaces everything
  EXPECT_FALSE(ini.SectionExists("A.Items"));
  EXPECT_EQ(ini.ReadString("Y", "b", ""), "two");
  EXPECT_EQ(ini.ReadInteger("X", "C", 0), 3);
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.GetText(), "X\r\nY\r\n");
}

TEST(MemIniFile, BinaryValuesAreUpperCaseHexTwoDigitsPerByte) {
  TMemIniFile ini("");
  TMemoryStream out;
  const Byte bytes[] = {0x0D, 0xAB, 0x00, 0xFF};
  out.WriteBuffer(bytes, 4);
  out.SetPosition(1);  // from the position to the end
  ini.WriteBinaryStream("S", "Bin", &out);
  EXPECT_EQ(ini.ReadString("S", "Bin", ""), "AB00FF");

  struct Case {
    const char* Text;
    std::vector<Byte> Expected;
  };
  // Reading stops at the first pair that is not two hex digits: ABZZ01 gives AB and does not reach
  // 01, and ABC drops its odd last digit. Lower-case digits are accepted.
  const Case cases[] = {
      {"0D", {0x0D}}, {"0f", {0x0F}}, {"ABZZ01", {0xAB}}, {"ABC", {0xAB}}, {"", {}}, {"Q1", {}},
  };
  for (const Case& c : cases) {
    ini.WriteString("S", "V", c.Text);
    TMemoryStream in;
    // This byte puts the position at 1, so the decoded bytes must start at Memory() + 1 and the
    // byte in front stays out of the returned count.
    in.WriteBuffer("x", 1);  // appended at the position, which stays
    EXPECT_EQ(ini.ReadBinaryStream("S", "V", &in), static_cast<Integer>(c.Expected.size())) << c.Text;
    EXPECT_EQ(in.GetPosition(), 1);
    EXPECT_EQ(std::vector<Byte>(in.Memory() + 1, in.Memory() + in.GetSize()), c.Expected) << c.Text;
  }
}

TEST_F(IniFileTest, MemIniFileWritesOnlyOnUpdateFile) {
  {
    TMemIniFile ini(Name);
    ini.WriteString("A", "K", "V");
    EXPECT_FALSE(OsFileExists(Name));
    ini.UpdateFile();
  }
  TStringList lines;
  lines.LoadFromFile(Name);
  // An empty line follows the section here, unlike in the text that TIniFile writes.
  EXPECT_EQ(lines.GetText(), "[A]\r\nK=V\r\n\r\n");
  TMemIniFile again(Name);
  EXPECT_EQ(again.ReadString("a", "k", ""), "V");
}

}  // namespace
