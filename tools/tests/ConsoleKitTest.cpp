/*
 * Checks the built-in language text and the folder tree that MakeConsoleKit writes for a first
 * run. The language test parses text alone; the other builds a kit in a test folder and reads it
 * back three ways: table rows through zdbtool's list command, Rirada.ini through TIniFile, and the
 * server's settings through TConfiguration. Rows turns a listing into one string per line, so the
 * table expectations are written as tab-separated text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "console/ProgramNames.h"
#include "engine/server/Configuration.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"
#include "tools/ScratchFile.h"
#include "tools/ZdbToolRecords.h"

namespace {

// The rows zdbtool lists for a table (header and count lines left out).
std::vector<String> Rows(const String& Folder, const String& Table) {
  TScratchFile out, err;
  EXPECT_EQ(RunZdbRecordCommand({Folder, "list", Table}, out.Get(), err.Get()), 0) << Table;
  // The command leaves the stream at the end of what it wrote, so reading has to start over from
  // the top.
  std::rewind(out.Get());
  std::vector<String> rows;
  // fgets hands over at most 2047 characters at a time, so a listed line must be shorter than that
  // to stay one entry.
  char line[2048];
  while (std::fgets(line, sizeof line, out.Get())) rows.push_back(TrimRight(line));
  EXPECT_GE(rows.size(), 2u);
  return std::vector<String>(rows.begin() + 1, rows.end() - 1);
}

}  // namespace

TEST(ConsoleKit, LanguageTextParsesWithEveryRowTranslated) {
  const auto rows = ParseLanguageText(BuiltInLanguageText());
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) EXPECT_FALSE(r.Translation.empty()) << r.Form << "." << r.Control << "." << r.Field;
  // A row needs its fourth column, the translation; three columns throw.
  EXPECT_THROW(ParseLanguageText("a\tb\tc\n"), Exception);
  // The note line is skipped, a CRLF line end is accepted, and a backslash followed by n inside a
  // translation becomes a CR LF pair.
  EXPECT_EQ(ParseLanguageText("# note\r\nF\tC\tItems\tone\\ntwo\r\n")[0].Translation, "one\r\ntwo");
}

TEST(ConsoleKit, FirstRunRootHoldsTablesServerFilesAndReadme) {
  TestFolder folder;
  MakeConsoleKit(folder.Path(), TConsoleKitOptions{"Admin", 13005, 13006});
  // One listed line per row, and one more for each line break inside a text.
  size_t lines = 0;
  for (const auto& r : ParseLanguageText(BuiltInLanguageText()))
    lines += 1 + size_t(std::count(r.Translation.begin(), r.Translation.end(), '\n'));
  EXPECT_EQ(Rows(folder.Path(), "Admin_eng").size(), lines);
  const auto users = Rows(folder / "Datos", "BdRedUsuarios");
  ASSERT_EQ(users.size(), 1u);
  // Compares only the columns before the first "\tAdministrator": id, name and the first-run
  // password.
  EXPECT_EQ(users[0].substr(0, users[0].find("\tAdministrator")),
            String("1\tAdmin\t") + FirstRunPassword);
  // The standard profiles: name, fPerfilEstandar, then fAdmin, fBdsAux, fCrear, fModificar, fEliminar,
  // fImportar, fExportar, fImprimir.
  std::vector<String> profiles;
  for (const String& row : Rows(folder / "Datos", "BdRedPrivilegios")) {
    std::vector<String> cols;
    size_t from = 0;
    // Cuts at each tab and keeps empty columns, so positions stay fixed; the piece after the last
    // tab is added below the loop.
    for (size_t tab; (tab = row.find('\t', from)) != String::npos; from = tab + 1) cols.push_back(row.substr(from, tab - from));
    cols.push_back(row.substr(from));
    ASSERT_GE(cols.size(), 11u) << row;
    String flags;
    // Columns 2 to 10 become nine digits in the order given above. "Data entry:100110001" thus has
    // fPerfilEstandar, fCrear, fModificar and fImprimir set.
    for (size_t i = 2; i < 11; ++i) flags += SameText(cols[i], "true") ? '1' : '0';
    profiles.push_back(cols[1] + ":" + flags);
  }
  EXPECT_EQ(profiles, (std::vector<String>{"Read only:100000001", "Data entry:100110001",
                                           "All rights but administration:101111111",
                                           "Administrator:111111111"}));
  const auto config = Rows(folder / "Datos", "BdRedConfig");
  ASSERT_EQ(config.size(), 1u);
  // The expected prefix is exactly 19 characters long, tabs included; the columns after it are not
  // compared.
  EXPECT_EQ(config[0].substr(0, 19), "1\t1.50\t1.50\t\t0\t30\t\t");

  TIniFile ini(folder / "DbServer" + "/Rirada.ini");
  EXPECT_EQ(ini.ReadInteger("Server Parameters", "Server Port", 0), 13005);
  EXPECT_EQ(ini.ReadInteger("Server Parameters", "Administration Port", 0), 13006);
  EXPECT_EQ(ini.ReadString("Server Parameters", "Administration Address", ""), "127.0.0.1");

  TConfiguration config2;
  config2.SetFileName(folder / "DbServer" + "/rirada");
  config2.LoadFromFile();
  EXPECT_TRUE(config2.CheckLogin(DefaultAdminUser, FirstRunPassword));
  EXPECT_TRUE(config2.IsAdministrator(DefaultAdminUser));
  String description, directory;
  ASSERT_TRUE(config2.GetDatabase(RemoteDatabaseName, description, directory));
  // Stored with this build's path delimiter; both builds read either.
  EXPECT_TRUE(directory == "..\\Datos" || directory == "../Datos") << directory;
  Cardinal rights = 0;
  ASSERT_TRUE(config2.GetDatabaseUser(RemoteDatabaseName, DefaultAdminUser, rights));
  // 127 is the seven lowest bits all set.
  EXPECT_EQ(rights, 127u);
  std::FILE* readme = std::fopen((folder / "Readme.rtf").c_str(), "rb");
  ASSERT_NE(readme, nullptr);
  std::fclose(readme);
}
