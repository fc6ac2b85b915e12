/*
 * Checks the system wrappers mostly against the running system, and by fixed numbers where the
 * result is pure arithmetic or a table. The file tests make real failures in a folder of their own
 * and read the last system error straight after the failing call, before another call can replace
 * it. Each such error is then followed through to its engine code.
 */
#include "engine/core/sys/SysWrappers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/EngineErrorCodes.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/StringList.h"

namespace {

class SysWrappersFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    FDir = GetTempDirectory() + "core2wrap" + std::to_string(GetProcessIdValue());
    OsCreateDirectory(FDir);
  }
  void TearDown() override {
    std::vector<OsFileInfo> entries;
    OsListFolder(Path("*"), entries);
    for (const auto& e : entries) {
      // A test that stops early can leave a file read-only, which could block its deletion and
      // then the removal of the folder.
      OsSetReadOnly(Path(e.Name), false);
      OsDeleteFile(Path(e.Name));
    }
    OsRemoveDirectory(FDir);
  }
  String Path(const String& name) const { return FDir + OS_PATH_DELIMITER + name; }

  String FDir;
};

}  // namespace

TEST(SysWrappers, OsErrorTable) {
  const struct {
    Cardinal os;
    // Several system errors share one engine code: 2 and 3 both give 11010. Numbers such as 0 and
    // 999999 give 11047, the value of ZDB_OSUNKNOWN.
    Word engine;
  } cases[] = {{2, 11010},  {3, 11010},  {4, 11012},  {5, 11013},  {32, 11013}, {65, 11013},
               {183, 11013}, {6, 11014}, {8, 11016},  {14, 11016}, {15, 11023}, {17, 11025},
               {0, 11047},  {33, 11047}, {112, 11047}, {999999, 11047}};
  for (const auto& c : cases) EXPECT_EQ(OsErrorToEngineError(c.os), c.engine) << c.os;
  EXPECT_EQ(ZDB_OSENOENT, 11010);
  EXPECT_EQ(ZDB_OSUNKNOWN, 11047);
}

TEST_F(SysWrappersFiles, RealOsFailuresMapToEngineCodes) {
  OsFile file;
  EXPECT_FALSE(file.Open(Path("missing.dat"), OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(GetLastOsError(), 2u);
  EXPECT_EQ(LastOsErrorToEngineError(), 11010);

  // Only the engine code is compared here: a missing folder may be reported as 2 or as 3, and the
  // table turns both into 11010.
  EXPECT_FALSE(file.Open(Path("nofolder") + OS_PATH_DELIMITER + "x.dat", OsOpenMode::OpenExisting, OsAccess::Read,
                         OsShare::DenyNone));
  EXPECT_EQ(LastOsErrorToEngineError(), 11010);

  OsFile first;
  // The exclusive share of this open is what refuses the next one, although that one denies
  // nothing itself; first has to stay open until the error is read.
  ASSERT_TRUE(first.Open(Path("busy.dat"), OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive));
  EXPECT_FALSE(file.Open(Path("busy.dat"), OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(GetLastOsError(), 32u);  // sharing violation
  EXPECT_EQ(LastOsErrorToEngineError(), 11013);
  EXPECT_TRUE(first.Close());

  // A missing file gives -1, distinct from 0 for writable and 1 for read-only.
  EXPECT_EQ(GetReadOnlyAttribute(Path("missing.dat")), -1);
  EXPECT_EQ(LastOsErrorToEngineError(), 11010);
}

TEST_F(SysWrappersFiles, AttributesAndListings) {
  const auto make = [this](const String& name, bool hidden) {
    OsFile file;
    ASSERT_TRUE(file.Open(Path(name), OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive,
                          hidden ? OS_FILE_HIDDEN : 0));
    EXPECT_EQ(file.Write("abcdef", 6), 6);
  };
  make("moved.dat", false);
  const String name = Path("moved.dat");
  EXPECT_EQ(GetReadOnlyAttribute(name), 0);
  EXPECT_TRUE(DiskFileExists(name));
  EXPECT_FALSE(DiskFileExists(FDir));  // a folder is not a disk file
  EXPECT_FALSE(DiskFileExists(Path("missing.dat")));
  const Integer dos = GetFileDosTime(name);
  ASSERT_NE(dos, -1);
  const OsSystemTime now = OsGetLocalTime();
  // A DOS time keeps the year in its top seven bits, counted from 1980: 2025 is stored as 45. The
  // cast to Cardinal matters from 2044 on, when the count reaches 64 and sets the sign bit.
  EXPECT_EQ(Cardinal(dos) >> 25, Cardinal(now.Year - 1980));

  ASSERT_TRUE(OsSetReadOnly(name, true));
  EXPECT_EQ(GetReadOnlyAttribute(name), 1);
  OsFile file;
  EXPECT_FALSE(file.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(LastOsErrorToEngineError(), 11013);
  ASSERT_TRUE(OsSetReadOnly(name, false));

  make("other.idx", false);
  make("hidden.dat", true);
  // A folder whose name fits the "*.dat" mask: it must not turn up in the lists below, which hold
  // files alone.
  OsCreateDirectory(Path("sub.dat"));
  // Hidden where the system can mark a file so; listed otherwise.
  OsFileInfo hiddenInfo;
  ASSERT_TRUE(OsGetFileInfo(Path("hidden.dat"), hiddenInfo));
  const bool hidden = hiddenInfo.Hidden;

  TStringList list;
  ListDiskFiles(list, Path("*.dat"), true);
  std::vector<String> names;
  for (Integer i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  // Sorted because the order of a listing is not part of what is checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (hidden ? std::vector<String>{"moved.dat"} : std::vector<String>{"hidden.dat", "moved.dat"}));
  // With false the names come without their extensions. The list still holds the first result, so
  // this call must replace it: "moved.dat" is not among the names expected next.
  ListDiskFiles(list, Path("*.*"), false);
  names.clear();
  for (Integer i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (hidden ? std::vector<String>{"moved", "other"} : std::vector<String>{"hidden", "moved", "other"}));
  // TearDown deletes entries as files, so this folder has to go here or FDir would not be empty
  // when it is removed.
  OsRemoveDirectory(Path("sub.dat"));
}

TEST(SysWrappers, SystemFacts) {
  const String guid = NewGuidText();
  // 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_NE(guid, NewGuidText());
  EXPECT_LE(GetComputerNameText().size(), 15u);
  EXPECT_NE(GetProcessIdValue(), 0u);
  EXPECT_EQ(GetWindowsPlatform(), 2u);
  EXPECT_GE(GetWindowsVersion().Scaled, 60000);
  // The counter wraps between the two readings: 0x10 ticks up to zero and 0x10 after it make 0x20.
  EXPECT_EQ(TicksBetween(0xFFFFFFF0u, 0x10u), 0x20u);
  const Cardinal t0 = GetTicks();
  EXPECT_LT(TicksBetween(t0, GetTicks()), 1000u);
  const TDateTime utc = UtcNow();
  EXPECT_GT(utc, 45000.0);  // after 2023
}

TEST(SysWrappers, LocaleIdentifiers) {
  EXPECT_EQ(MakeLocaleId(0x0407, 1), 0x10407u);
  EXPECT_EQ(MakeLangId(0x07, 0x01), 0x0407);
  // The sublanguage sits above the ten bits of the primary language: 0x02 << 10 is 0x0800, and
  // with 0x09 that gives 0x0809.
  EXPECT_EQ(MakeLangId(0x09, 0x02), 0x0809);
  EXPECT_EQ(PrimaryLangId(0x0809), 0x09);
  EXPECT_EQ(SubLangId(0x0809), 0x02);
  EXPECT_TRUE(IsValidLocaleId(0x0409));
  EXPECT_FALSE(IsValidLocaleId(0x7777));
}

TEST(SysWrappers, BufferHelpers) {
  const struct {
    Integer value, step, expected;
  } rounding[] = {{17, 8, 24}, {16, 8, 16}, {0, 8, 0}, {1, 256, 256}, {513, 256, 768}};
  for (const auto& c : rounding) EXPECT_EQ(RoundUpToMultiple(c.value, c.step), c.expected);

  Byte* buffer = nullptr;
  Integer size = 0;
  ResizeBuffer(4, buffer, size, false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 4);
  std::memcpy(buffer, "abcd", 4);
  ResizeBuffer(8, buffer, size, false);
  EXPECT_EQ(size, 8);
  // Growing keeps the old four bytes and fills the new ones with zeros.
  EXPECT_EQ(std::memcmp(buffer, "abcd\0\0\0\0", 8), 0);
  ResizeBuffer(2, buffer, size, false);  // no shrink without the flag
  EXPECT_EQ(size, 8);
  ResizeBuffer(2, buffer, size, true);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(std::memcmp(buffer, "ab", 2), 0);
  // Size 0 frees the buffer even without the shrink flag, unlike the request for 2 bytes above.
  ResizeBuffer(0, buffer, size, false);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  ResizeBuffer(3, buffer, size, false);
  FreeMemAndNil(buffer);
  EXPECT_EQ(buffer, nullptr);
  // Freeing a null pointer must do nothing.
  FreeMemAndNil(buffer);
}
