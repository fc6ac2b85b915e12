/*
 * Checks the path helpers by input and expected result: delimiters added and removed, database
 * names recognized, and file extensions dropped or replaced. Expectations that contain delimiters
 * mostly go through N, so they hold on Windows and elsewhere alike; only the delimiter constants
 * and the normalization itself are tested per platform.
 */
#include <gtest/gtest.h>

#include "engine/core/text/PathRoutines.h"

namespace {

// Paths are written with "\" and turned native, so one table serves both builds.
String N(const String& path) { return NormalizePathDelimiters(path); }

TEST(PathRoutines, Delimiters) {
#ifdef _WIN32
  EXPECT_EQ(PathDelimiter(), "\\");
  EXPECT_EQ(AltPathDelimiter(), "/");
  EXPECT_EQ(NormalizePathDelimiters("a/b/c"), "a\\b\\c");
#else
  EXPECT_EQ(PathDelimiter(), "/");
  EXPECT_EQ(NormalizePathDelimiters("a\\b\\c"), "a/b/c");
#endif
  EXPECT_EQ(DriveDelimiter(), ":");
  EXPECT_EQ(ExtensionSeparator(), ".");
  EXPECT_EQ(AppendPathDelimiter(""), "");
  // Blank input stays empty; a delimiter added here would turn "no path" into the root.
  EXPECT_EQ(AppendPathDelimiter("   "), "");
  EXPECT_EQ(AppendPathDelimiter(N(" c:\\data ")), N("c:\\data\\"));
  EXPECT_EQ(AppendPathDelimiter(N("c:\\data\\")), N("c:\\data\\"));
  // The singular form removes one delimiter and the plural form the whole run; both trim the
  // surrounding blanks first.
  EXPECT_EQ(RemoveTrailingPathDelimiter(N(" a\\\\ ")), N("a\\"));
  EXPECT_EQ(RemoveTrailingPathDelimiters(N(" a\\\\ ")), "a");
  EXPECT_EQ(RemoveLeadingPathDelimiter(N("\\\\a")), N("\\a"));
  EXPECT_EQ(RemoveLeadingPathDelimiters(N("\\\\a")), "a");
  EXPECT_EQ(NormalizeDatabaseName(N(" \\\\db\\ ")), "db");
}

TEST(PathRoutines, DatabaseNames) {
  // A drive alone counts as a directory path although it has no path delimiter.
  EXPECT_TRUE(IsDirectoryPath("c:"));
  EXPECT_TRUE(IsDirectoryPath(N("data\\db")));
  EXPECT_FALSE(IsDirectoryPath("MyDatabase"));
  for (const char* name : {"Memory", "memory", "MEMORY", " \\Memory\\ ", "\\\\mEmOrY"})
    EXPECT_TRUE(IsMemoryDatabase(N(name))) << name;
  for (const char* name : {"Memory2", "Memor", "", "xMemory"}) EXPECT_FALSE(IsMemoryDatabase(name)) << name;
}

TEST(PathRoutines, FileExtensions) {
  // An empty extension argument means whatever extension the name has; a given one is removed only
  // if it matches, ignoring case.
  EXPECT_EQ(RemoveFileExt("table.dat", ""), "table");
  EXPECT_EQ(RemoveFileExt("table.DAT", ".dat"), "table");
  EXPECT_EQ(RemoveFileExt("table.idx", ".dat"), "table.idx");
  EXPECT_EQ(RemoveFileExt("table", ".dat"), "table");
  EXPECT_EQ(RemoveFileExt(N("c:\\my.dir\\table"), ""), N("c:\\my.dir\\table"));  // dotted directory
  EXPECT_EQ(ChangeTableFileExt("  customer  ", ".dat", ".dat"), "customer.dat");
  EXPECT_EQ(ChangeTableFileExt("customer.DAT", ".dat", ".idx"), "customer.idx");
  // ".old" is not the expected old extension, so it counts as part of the name and ".idx" is
  // appended.
  EXPECT_EQ(ChangeTableFileExt("customer.old", ".dat", ".idx"), "customer.old.idx");
  EXPECT_EQ(ChangeTableFileExt(N("c:\\my.dir\\customer"), ".dat", ".blb"), N("c:\\my.dir\\customer.blb"));
  EXPECT_EQ(TableNameFromFileName(N("c:\\data\\Customer.dat"), ".dat"), "Customer");
  EXPECT_EQ(TableNameFromFileName(N("c:\\data\\Customer.dat"), ".idx"), "Customer.dat");
  EXPECT_EQ(TableNameFromFileName("Orders.dat", ""), "Orders");
}

}  // namespace
