/*
 * Checks an ini-style store whose sections are registry keys and whose entries are values in them.
 * The one test works below its own key in HKEY_CURRENT_USER, and its stages build on each other:
 * entries written early are listed, counted and erased later. Value types are read through the
 * registry API, so the stored form is checked as well as what the class reads back.
 */
#include <gtest/gtest.h>

#include "RegistryIniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"

namespace {

// Returns REG_NONE when the key or the value is missing. No data buffer is passed, as the type
// alone is wanted.
DWORD ValueType(const String& Key, const String& Name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return REG_NONE;
  DWORD type = REG_NONE;
  if (RegQueryValueExA(key, Name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) type = REG_NONE;
  RegCloseKey(key);
  return type;
}

TEST(RegistryIniFile, SectionsAreKeysAndValuesKeepTheirKinds) {
  TRegistryIniFile ini("\\Software\\ZdbRegistryIniTest\\");
  // Runs when the test leaves its scope, by an exception as well, so the key does not stay behind.
  TScopeExit remove([&] { ini.EraseSection("\\Software\\ZdbRegistryIniTest"); });
  // An empty section means the root key and a plain name is added below it, while a leading
  // backslash starts a path that ignores the root.
  EXPECT_EQ(ini.KeyPath(""), "Software\\ZdbRegistryIniTest");
  EXPECT_EQ(ini.KeyPath("Bar0\\ItemLink1"), "Software\\ZdbRegistryIniTest\\Bar0\\ItemLink1");
  EXPECT_EQ(ini.KeyPath("\\Other\\Key\\"), "Other\\Key");

  ini.WriteInteger("", "Version", 50);
  ini.WriteBool("", "ShowHint", true);
  ini.WriteString("Bar0", "Caption", "Standard");
  TMemoryStream bytes;
  // The length is given because the data has a zero byte in the middle.
  bytes.WriteBuffer("\x0D\x00\x7F", 3);
  bytes.SetPosition(0);
  ini.WriteBinaryStream("\\Software\\ZdbRegistryIniTest\\Bar0\\ItemLink0", "UserDefine", &bytes);
  EXPECT_EQ(ValueType("Software\\ZdbRegistryIniTest", "Version"), static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(ValueType("Software\\ZdbRegistryIniTest", "ShowHint"), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(ValueType("Software\\ZdbRegistryIniTest\\Bar0\\ItemLink0", "UserDefine"), static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(ini.ReadInteger("", "Version", 0), 50);
  EXPECT_TRUE(ini.ReadBool("", "ShowHint", false));
  EXPECT_EQ(ini.ReadString("Bar0", "Caption", ""), "Standard");
  EXPECT_EQ(ini.ReadString("Bar0", "Missing", "d"), "d");
  TMemoryStream read;
  EXPECT_EQ(ini.ReadBinaryStream("Bar0\\ItemLink0", "UserDefine", &read), 3);
  EXPECT_EQ(std::vector<Byte>(read.Memory(), read.Memory() + 3), (std::vector<Byte>{0x0D, 0x00, 0x7F}));

  // A string value stays a string and reads as a number.
  ini.WriteString("Bar0", "Row", "7");
  ini.WriteInteger("Bar0", "Row", 3);
  EXPECT_EQ(ValueType("Software\\ZdbRegistryIniTest\\Bar0", "Row"), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(ini.ReadInteger("Bar0", "Row", 0), 3);
  ini.WriteString("Bar0", "Bad", "1y");
  // Text that is not wholly a number gives the default.
  EXPECT_EQ(ini.ReadInteger("Bar0", "Bad", 9), 9);

  TStringList sections;
  ini.WriteString("Items", "a", "1");
  ini.ReadSections(&sections);
  // Just the direct subkeys are listed, so ItemLink0 below Bar0 is absent.
  EXPECT_EQ(sections.GetText(), "Bar0\r\nItems\r\n");
  ini.ReadSubKeys("Bar0", &sections);
  EXPECT_EQ(sections.GetText(), "ItemLink0\r\n");
  ini.ReadSection("Bar0", &sections);
  // Caption, Row and Bad; the subkey is not counted, and the earlier contents of the list are
  // gone.
  EXPECT_EQ(sections.GetCount(), 3);
  EXPECT_TRUE(ini.ValueExists("Bar0", "Caption"));
  ini.DeleteKey("Bar0", "Caption");
  EXPECT_FALSE(ini.ValueExists("Bar0", "Caption"));

  // Erasing a section takes its keys below with it.
  ini.EraseSection("Bar0");
  EXPECT_FALSE(ini.SectionExists("Bar0"));
  EXPECT_FALSE(ini.SectionExists("Bar0\\ItemLink0"));
  EXPECT_TRUE(ini.SectionExists("Items"));
  ini.EraseSection("");
  EXPECT_FALSE(ini.SectionExists(""));
}

}  // namespace
