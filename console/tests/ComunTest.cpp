/*
 * Checks the state the console sets up at its start: the options file, the root folder and the
 * folders and server names derived from it, the temporary folder, and the common form. That state
 * is global, so the fixture resets it around each test and points the root at a folder of the
 * test's own. The order matters: InitializeComun takes the command-line arguments, the root folder
 * is set or resolved, and LoadOptions then fills ProgramOptions, before which SaveOptions writes
 * nothing. Where a test needs file contents, it writes or reads the raw bytes, so the layout on
 * disk is checked too.
 */
#include "console/Comun.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "console/Avisos.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/ConsoleSeamsScope.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

using console_test::TConsoleDriver;

namespace {

// A root folder of the test's own, with the options state of a new start.
class ComunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeComun({"local"});
    SetRootFolder(Folder.Path());
  }
  console_test::TConsoleSeamsScope Seams;
  void TearDown() override {
    SetRootFolder(String());
    InitializeComun({});
  }
  String OptionsPath() const { return Folder / "Console_tests.opc"; }
  String ReadFile(const String& Path) const {
    TFileStream f(Path, fmOpenRead);
    String bytes(size_t(f.GetSize()), '\0');
    f.Read(bytes.data(), f.GetSize());
    return bytes;
  }
  void WriteFile(const String& Path, const String& Bytes) const {
    TFileStream f(Path, fmCreate);
    f.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  }
  TestFolder Folder;
};

// The cast is unchecked, so pass it a notice form and no other.
String NoticeText(TCustomForm* Form) { return static_cast<TFormAvisos*>(Form)->LblMensaje->GetCaption(); }

}  // namespace

TEST_F(ComunTest, MissingOptionsFileIsWrittenAtOnceAndKeepsTheFirstRun) {
  SaveOptions();  // not loaded yet: nothing
  EXPECT_FALSE(FileExistsQuiet(OptionsPath()));
  LoadOptions();
  EXPECT_TRUE(GetFirstRun());
  EXPECT_EQ(GetOptionsFileName(), OptionsPath());
  const String bytes = ReadFile(OptionsPath());
  ASSERT_EQ(bytes.size(), 285u);
  // Texts are stored with a length byte in front: 5, then the five letters of "Admin", six bytes
  // from offset 264.
  EXPECT_EQ(bytes.substr(264, 6), String("\x05" "Admin"));

  ProgramOptions.SetDataVersion("1.50");
  ProgramOptions.SetLastBackup(41309.0);
  SaveOptions();
  // Stands for a new start of the program, so the values checked below must come from the file and
  // not from memory.
  InitializeComun({"local"});
  LoadOptions();
  EXPECT_FALSE(GetFirstRun());
  EXPECT_EQ(ProgramOptions.GetDataVersion(), "1.50");
  EXPECT_EQ(ProgramOptions.GetLastBackup(), 41309.0);
}

TEST_F(ComunTest, ShortFileKeepsTheDefaultsBeyondItsEnd) {
  TProgramOptions written;
  written.SetLastBackup(41000.25);
  written.SetBackupFolder("C:\\Copias");
  // Cuts the 285-byte record to its first 100 bytes. The backup date and folder lie within them;
  // the last user, at offset 264, does not, so "Admin" below is the default.
  WriteFile(OptionsPath(), String(reinterpret_cast<const char*>(written.Bytes()), 100));
  LoadOptions();
  EXPECT_EQ(ProgramOptions.GetLastBackup(), 41000.25);
  EXPECT_EQ(ProgramOptions.GetBackupFolder(), "C:\\Copias");
  EXPECT_EQ(ProgramOptions.GetLastUser(), "Admin");
  EXPECT_EQ(ProgramOptions.GetDataVersion(), "");
}

TEST_F(ComunTest, UnreadableOptionsFileIsReportedAndReplacedByDefaults) {
  TProgramOptions written;
  written.SetDataVersion("1.40");
  WriteFile(OptionsPath(), String(reinterpret_cast<const char*>(written.Bytes()), 285));
  // Another program holds the file without sharing it until the notice shows.
  HANDLE lock = CreateFileA(OptionsPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  TConsoleDriver driver;
  String text;
  // The lock is released while the notice is still up. LoadOptions has failed to read by then, but
  // can write the defaults to the same file once the notice closes.
  driver.AnswerModals({[&](TCustomForm* Form) {
    text = NoticeText(Form);
    CloseHandle(lock);
    return mrOk;
  }});
  LoadOptions();
  EXPECT_EQ(text, "Error reading the configuration file");
  EXPECT_EQ(ProgramOptions.GetDataVersion(), "");
  // The file itself must have been replaced, not just the options in memory: "1.40" was stored
  // before, and the data version is now empty.
  EXPECT_EQ(ReadFile(OptionsPath()).substr(280, 1), String(1, '\0'));
}

TEST_F(ComunTest, RootServerNamesAndTemporaryFolder) {
  // The argument is matched without regard to case, and a second one changes nothing. With it the
  // root is the program's own folder.
  InitializeComun({"LOCAL", "ignored"});
  ResolveRootFolder();
  EXPECT_EQ(GetRootFolder(), GetExeFolder());
  EXPECT_EQ(GetServerExeName(), "Rirada.exe");
  EXPECT_EQ(GetServerIniName(), "Rirada.ini");
  EXPECT_EQ(GetDataFolder(), JoinPath(GetExeFolder(), "Datos"));
  EXPECT_EQ(GetServerFolder(), JoinPath(GetExeFolder(), "DbServer"));
  EXPECT_EQ(GetTempFolder(), JoinPath(GetExeFolder(), "Temp"));

  // Without the argument the server has another name and the root moves to the user's local
  // application data.
  InitializeComun({});
  EXPECT_EQ(GetServerExeName(), "Rirada_ZuvBrevanorMU_Eng.exe");
  ResolveRootFolder();
  EXPECT_EQ(GetRootFolder(), JoinPath(GetSpecialFolder(CSIDL_LOCAL_APPDATA), GetProductDataSubPath()));

  // Drive kind 2 brings the root back to the program's folder even without the argument. The
  // temporary folder does not follow it there: it goes to the user's application data.
  Seams->DriveKind = [](const String&) { return 2; };
  ResolveRootFolder();
  EXPECT_EQ(GetRootFolder(), GetExeFolder());
  EXPECT_EQ(GetTempFolder(), JoinPath(JoinPath(GetSpecialFolder(CSIDL_APPDATA), GetProductDataSubPath()), "Temp"));
}

TEST_F(ComunTest, ResolveFolderAndTemporaryFolderLife) {
  EXPECT_EQ(ResolveFolder("", ""), ".\\");
  WriteFile(Folder / "a.bck", "x");
  const String root = IncludeTrailingPathDelimiter(Folder.Path());
  // A file's path gives the folder that holds it; a path that does not exist gives the second
  // argument. Both results end in a backslash.
  EXPECT_EQ(ResolveFolder(Folder / "a.bck", ""), root);
  EXPECT_EQ(ResolveFolder(Folder / "missing", Folder.Path()), root);

  PrepareTempFolder(false);
  ASSERT_TRUE(OsDirectoryExists(GetTempFolder()));
  WriteFile(JoinPath(GetTempFolder(), "t.tmp"), "x");
  // Preparing a folder that already exists empties it, so the file from the first round must be
  // gone.
  PrepareTempFolder(false);
  EXPECT_FALSE(FileExistsQuiet(JoinPath(GetTempFolder(), "t.tmp")));
  RemoveTempFolder(false);
  EXPECT_FALSE(OsDirectoryExists(GetTempFolder()));
}

TEST_F(ComunTest, CommonFormHoldsTheFolderDialog) {
  TFormComun* form = NewForm<TFormComun>(nullptr);
  // The form has no owner, so the test frees it, also when the ASSERT below leaves early.
  TScopeExit free([&] { FreeObject(form); });
  ASSERT_NE(form->DlgSelDir, nullptr);
  EXPECT_TRUE(form->DlgSelDir->GetOptions().Contains(bfDirectoriesOnly));
  EXPECT_TRUE(form->DlgSelDir->GetShowSelectionInStatus());
}
