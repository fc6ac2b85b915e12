/*
 * Checks the shared shell helpers: the bound entry points, the allocator, file time conversion,
 * special folders and error handling. The tests run against the system's own shell.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"

TEST(ShellCommon, StartUpBindsTheShellEntries) {
  const auto& e = GetShellEntryPoints();
  EXPECT_NE(e.Shell32, nullptr);
  EXPECT_NE(e.SHChangeNotifyRegister, nullptr);
  EXPECT_NE(e.SHChangeNotifyDeregister, nullptr);
  EXPECT_NE(e.SHChangeNotificationLock, nullptr);
  EXPECT_NE(e.SHChangeNotificationUnlock, nullptr);
  EXPECT_NE(e.SHGetFolderLocation, nullptr);
  EXPECT_NE(e.SHGetPathFromIDListW, nullptr);
  EXPECT_NE(GetShellMalloc(), nullptr);
  EXPECT_EQ(GetShellMalloc(), GetShellMalloc());
}

TEST(ShellCommon, FileTimesInLocalTime) {
  SYSTEMTIME local{};
  local.wYear = 2020;
  local.wMonth = 5;
  local.wDay = 17;
  local.wHour = 13;
  local.wMinute = 45;
  local.wSecond = 30;
  FILETIME localFile, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &localFile));
  ASSERT_TRUE(LocalFileTimeToFileTime(&localFile, &utc));
  // The time is turned from local to UTC first, so the expected 13:45:30 does not depend on the
  // machine's time zone.
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(utc), EncodeDate(2020, 5, 17) + EncodeTime(13, 45, 30, 0));
  // Before 1980 there is no such date.
  FILETIME early{};
  // An all-zero FILETIME means the start of 1601, and the expected answer is the marker -1.
  EXPECT_EQ(FileTimeToDateTime(early), -1.0);
}

TEST(ShellCommon, SpecialFoldersAndErrors) {
  PItemIDList drives = nullptr;
  ASSERT_HRESULT_SUCCEEDED(GetSpecialFolderLocation(nullptr, CSIDL_DRIVES, nullptr, drives, 0));
  TItemIdListHolder holder(drives);
  // The drives folder lies directly below the desktop, so its list has a single id.
  EXPECT_EQ(CountItemIds(drives), 1);
  EXPECT_THROW(ShellOleCheck(E_NOINTERFACE), Exception);
  // S_FALSE is a success code, although it is not S_OK.
  EXPECT_NO_THROW(ShellOleCheck(S_FALSE));
  EXPECT_FALSE(ShellErrorText(E_NOINTERFACE).empty());
}
