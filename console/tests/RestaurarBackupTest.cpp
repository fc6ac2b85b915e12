#include "console/RestaurarBackup.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "Application.h"
#include "TestSeams.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"

using console_test::TConsoleDriver;
using console_test::TModalStep;

namespace {

String ReadAll(const String& Path) {
  TFileStream f(Path, fmOpenRead);
  String s(size_t(f.GetSize()), '\0');
  if (!s.empty()) f.ReadBuffer(s.data(), Integer(s.size()));
  return s;
}

void WriteAll(const String& Path, const String& Text) {
  TFileStream f(Path, fmCreate);
  if (!Text.empty()) f.WriteBuffer(Text.data(), Integer(Text.size()));
}

// A kit's data folder with two small files and archives of them in a folder of the test's own.
class RestaurarBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});
    OsCreateDirectory(Root.Path() + "\\Datos");
    SetRootFolder(Root.Path());
    LoadOptions();
    ProgramOptions.SetLastBackup(0);
    Data = GetDataFolder();
    WriteAll(JoinPath(Data, "BdPpal.dat"), "ppal at backup");
    WriteAll(JoinPath(Data, "BdDocs.dat"), "docs at backup");
  }
  void TearDown() override {
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  // An archive of the data folder titled Title (enciphered with the session key unless told not to).
  String MakeArchive(const String& Name, const String& Title, bool Encipher = true) {
    TBackupFile b(nullptr);
    b.SetBackupTitle(Encipher ? Encripta(Title, BuildSessionKey()) : Title);
    TStringList files;
    files.Add(JoinPath(Data, "BdPpal.dat"));
    files.Add(JoinPath(Data, "BdDocs.dat"));
    const String path = JoinPath(Target.Path(), Name);
    EXPECT_TRUE(b.Backup(&files, path));
    return path;
  }
  static TModalStep Answer(std::vector<String>& Texts, TModalResult Result) {
    return console_test::AnswerNotice(Texts, Result);
  }
  static TModalStep PressRestore(const String& Archive) {
    return [Archive](TCustomForm* Form) {
      auto* d = dynamic_cast<TFormRestaurarBackup*>(Form);
      if (!d) return mrCancel;
      d->edFichBackup->SetText(Archive);
      TConsoleDriver::Click(d->BtnAceptar);
      return d->GetModalResult() == mrOk ? mrOk : mrCancel;
    };
  }

  TestFolder Root, Target;
  String Data;
  TConsoleDriver Driver;
};

}  // namespace

TEST_F(RestaurarBackupTest, RefusesMissingForeignAndWronglyTitledArchives) {
  const String name = BuildBackupFileName(false, Date());
  struct {
    String archive, message;
  } cases[] = {
      {JoinPath(Target.Path(), "none.bck"), "The backup file does no exist"},
      {MakeArchive("plain.bck", name, false), "The selected file is not a backup of this program"},
      {MakeArchive("other.bck", "Backup of something else"), "Access to the selected backup is not granted"},
  };
  WriteAll(JoinPath(Target.Path(), "text.bck"), "not an archive");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<String> texts;
    Driver.AnswerModals({PressRestore(c.archive), Answer(texts, mrOk)});
    const TRestoreOutcome outcome = RunRestoreBackup();
    EXPECT_FALSE(outcome.Ok);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], c.message);
  }
  std::vector<String> texts;
  // The archive component names the fault first.
  Driver.AnswerModals(
      {PressRestore(JoinPath(Target.Path(), "text.bck")), Answer(texts, mrOk), Answer(texts, mrOk)});
  EXPECT_FALSE(RunRestoreBackup().Ok);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "The selected file is not a backup of this program");
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(RestaurarBackupTest, ARenamedArchiveRestoresItsFilesAndLeavesTheOthers) {
  const String archive = MakeArchive("renamed.bck", BuildBackupFileName(false, Date()));
  WriteAll(JoinPath(Data, "BdPpal.dat"), "ppal changed later");
  WriteAll(JoinPath(Data, "BdAgenda.dat"), "not in the archive");
  std::vector<String> texts;
  bool emptyAtFirst = false, okAtFirst = true;
  Driver.AnswerModals({[&](TCustomForm* Form) {
                         auto* d = dynamic_cast<TFormRestaurarBackup*>(Form);
                         emptyAtFirst = d->edFichBackup->GetText().empty();
                         okAtFirst = d->BtnAceptar->GetEnabled();
                         TConsoleDriver::SaveFittingScreenshot(d, "RestaurarBackup");
                         return PressRestore(archive)(Form);
                       },
                       Answer(texts, mrOk), Answer(texts, mrOk)});
  const TRestoreOutcome outcome = RunRestoreBackup();
  EXPECT_TRUE(emptyAtFirst) << "no backup recorded";
  EXPECT_FALSE(okAtFirst);
  EXPECT_TRUE(outcome.Ok);
  EXPECT_TRUE(outcome.Restored);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "This backup is going to be restored\r" + archive + "\r\rDo you want to start restoring now?");
  EXPECT_EQ(texts[1], "The restore operation has finished successfully");
  EXPECT_EQ(ReadAll(JoinPath(Data, "BdPpal.dat")), "ppal at backup");
  EXPECT_EQ(ReadAll(JoinPath(Data, "BdAgenda.dat")), "not in the archive");
}

TEST_F(RestaurarBackupTest, ACutArchiveChangesNothing) {
  const String archive = MakeArchive("cut.bck", BuildBackupFileName(false, Date()));
  const String whole = ReadAll(archive);
  WriteAll(archive, whole.substr(0, whole.size() - 8));
  WriteAll(JoinPath(Data, "BdPpal.dat"), "ppal changed later");
  WriteAll(JoinPath(Data, "BdDocs.dat"), "docs changed later");
  std::vector<String> texts;
  Driver.AnswerModals({PressRestore(archive), Answer(texts, mrOk), Answer(texts, mrOk), Answer(texts, mrOk),
                       Answer(texts, mrOk)});
  const TRestoreOutcome outcome = RunRestoreBackup();
  EXPECT_TRUE(outcome.Ok);
  EXPECT_FALSE(outcome.Restored);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "An error has been found while restoring the backup");
  EXPECT_EQ(ReadAll(JoinPath(Data, "BdPpal.dat")), "ppal changed later");
  EXPECT_EQ(ReadAll(JoinPath(Data, "BdDocs.dat")), "docs changed later");
}

TEST_F(RestaurarBackupTest, AnArchiveOlderThanTheLastBackupNeedsBothConfirmations) {
  const String archive = MakeArchive("old.bck", BuildBackupFileName(false, Date()));
  WriteAll(JoinPath(Data, "BdPpal.dat"), "ppal changed later");
  ProgramOptions.SetLastBackup(Now() + 2);
  std::vector<String> texts;
  // The second question declined: nothing happens.
  Driver.AnswerModals({PressRestore(archive), Answer(texts, mrOk), Answer(texts, mrCancel)});
  EXPECT_FALSE(RunRestoreBackup().Ok);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("The last backup was done on " + DateToStr(Now() + 2)), String::npos) << texts[0];
  EXPECT_EQ(texts[1].rfind("Do you still want to restore the backup dated " + DateToStr(Date()), 0), 0u) << texts[1];
  EXPECT_EQ(ReadAll(JoinPath(Data, "BdPpal.dat")), "ppal changed later");
}

TEST_F(RestaurarBackupTest, ProposesTheLastBackupsArchiveAndBrowsesForBackups) {
  const TDateTime last = Date() - 3 + 0.5;
  const String archive = MakeArchive(BuildBackupFileName(false, last), BuildBackupFileName(false, last));
  ProgramOptions.SetLastBackup(last);
  ProgramOptions.SetBackupFolder(IncludeTrailingPathDelimiter(Target.Path()));
  TOpenDialog seen(nullptr);
  SetOpenDialogHook([&](TOpenDialog* D) {
    seen.Filter = D->Filter;
    seen.DefaultExt = D->DefaultExt;
    seen.InitialDir = D->InitialDir;
    seen.Title = D->Title;
    seen.Options = D->Options;
    D->FileName = "chosen.bck";
    return true;
  });
  TScopeExit unhook([] { SetOpenDialogHook(nullptr); });
  String proposed, chosen;
  Driver.AnswerModals({[&](TCustomForm* Form) {
    auto* d = dynamic_cast<TFormRestaurarBackup*>(Form);
    proposed = d->edFichBackup->GetText();
    TConsoleDriver::Click(d->BtnDirBackup);
    chosen = d->edFichBackup->GetText();
    return mrCancel;
  }});
  EXPECT_FALSE(RunRestoreBackup().Ok);
  EXPECT_EQ(proposed, archive);
  EXPECT_EQ(chosen, "chosen.bck");
  EXPECT_EQ(seen.Filter, "Backup  (*.bck)|*.bck");
  EXPECT_EQ(seen.DefaultExt, ".bck");
  EXPECT_EQ(seen.InitialDir, ExtractFilePath(archive));
  EXPECT_EQ(seen.Title, "Select the backup file to restore");
  EXPECT_TRUE(seen.Options.Contains(TOpenOption::ofFileMustExist));
  EXPECT_TRUE(seen.Options.Contains(TOpenOption::ofHideReadOnly));
}
