/*
 * Runs the backup dialog from opening to finished archive against a fresh kit data folder, with
 * queued modal steps in place of a user. A test first queues its steps on the driver and then
 * calls RunMakeBackup, because that call shows the dialogs and does not return until they are
 * answered. The steps report back through captured variables: the notice texts in order of
 * appearance and the dialog's modal result after OK. The tests compare these with the return value
 * and with what lies on disk. The volume size rule is checked apart, without a dialog.
 */
#include "console/HacerBackup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "console/tests/WineDrive.h"
#include "Application.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"

using console_test::TConsoleDriver;
using console_test::TModalStep;

namespace {

// A first-run kit's data folder and a destination folder of the test's own.
class HacerBackupTest : public ::testing::Test {
 protected:
  // The kit is made before the root folder is set, and the options are loaded last, so that they
  // are read with the root already on this test's own folder.
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    MakeConsoleKit(Root.Path(), TConsoleKitOptions{});
    InitializeComun({"local"});
    SetRootFolder(Root.Path());
    LoadOptions();
    // Kept with its trailing delimiter, so Destination + ArchiveName() is a complete path without
    // a join.
    Destination = IncludeTrailingPathDelimiter(Target.Path());
  }
  // The root folder and the Comun settings are program-wide and outlive the fixture, so they are
  // reset for the next test.
  void TearDown() override {
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  static TFormHacerBackup* Dialog(TCustomForm* Form) { return dynamic_cast<TFormHacerBackup*>(Form); }
  // Several answers may share one Texts vector; an index into it is then the order in which the
  // notices appeared.
  static TModalStep Answer(std::vector<String>& Texts, TModalResult Result) {
    return console_test::AnswerNotice(Texts, Result);
  }
  // Types Folder into the dialog and presses OK; Seen gets the dialog's state after OK.
  TModalStep PressOk(const String& Folder, TModalResult* Seen = nullptr, bool* Busy = nullptr) {
    // Seen and Busy are kept as plain pointers, so the variables behind them must live until
    // RunMakeBackup has returned.
    return [this, Folder, Seen, Busy](TCustomForm* Form) {
      TFormHacerBackup* d = Dialog(Form);
      if (!d) return mrCancel;
      // The progress event is the one moment when the test has control while the backup runs, so
      // the refusal to close is checked there. Shot is a shared pointer because the handler's
      // captures are const and its copies must agree; it turns true with the first screenshot that
      // is saved, and no more are tried.
      if (Busy)
        d->MiBackup->OnProgress = [d, Busy, Shot = std::make_shared<bool>(false)](TObject*, const String&, Integer, bool&) {
          if (d->GetBusy() && !d->CloseQuery()) *Busy = true;
          if (!*Shot) *Shot = !TConsoleDriver::SaveFittingScreenshot(d, "HacerBackup-running").empty();
        };
      d->edDirBackup->SetText(Folder);
      // Questions raised by OK are answered by the next steps in the queue while this click is
      // still running, so PressOk comes first in the list and its answers follow.
      TConsoleDriver::Click(d->BtnAceptar);
      if (Seen) *Seen = d->GetModalResult();
      // If OK left the dialog open (mrNone), the step cancels it; otherwise the modal loop would
      // not end.
      return d->GetModalResult() == mrOk ? mrOk : mrCancel;
    };
  }
  String ArchiveName() const { return BuildBackupFileName(false, Date()); }

  TestFolder Root, Target;
  String Destination;
  TConsoleDriver Driver;
};

}  // namespace

// A last backup of 0 means there has been none. Now() - 1 is the same time yesterday, since one
// day counts as 1 in a TDateTime.
TEST_F(HacerBackupTest, ShowsTheProposedFolderNameAndLastBackup) {
  struct {
    TDateTime last;
    bool none;
  } cases[] = {{0, true}, {Now() - 1, false}};
  for (const auto& c : cases) {
    ProgramOptions.SetLastBackup(c.last);
    ProgramOptions.SetBackupFolder(Destination);
    String folder, name, last;
    bool okWithFolder = false, okEmpty = true;
    Driver.AnswerModals({[&](TCustomForm* Form) {
      TFormHacerBackup* d = Dialog(Form);
      folder = d->edDirBackup->GetText();
      name = d->LblNombreFich->GetCaption();
      last = d->LblFechaUltBackup->GetCaption();
      okWithFolder = d->BtnAceptar->GetEnabled();
      if (!c.none) TConsoleDriver::SaveFittingScreenshot(d, "HacerBackup");
      // Clearing the folder comes after the other readings, because it changes the state of the OK
      // button that okWithFolder has to record first.
      d->edDirBackup->SetText("");
      okEmpty = d->BtnAceptar->GetEnabled();
      return mrCancel;
    }});
    EXPECT_FALSE(RunMakeBackup());
    EXPECT_EQ(folder, Destination);
    EXPECT_EQ(name, ArchiveName());
    // rfind with start position 0 can match nowhere but at the beginning, so this checks a prefix
    // and leaves the date part to the line above.
    EXPECT_EQ(name.rfind("Backup Admin Zuv Brevanor 1.50 ", 0), 0u);
    if (c.none)
      EXPECT_EQ(last, "No backup available");
    else
      EXPECT_EQ(last, FormatDateAtTime(c.last) + "  (" + LowerCaseLatin(RelativeDayText(false, Date(), c.last)) + ")");
    EXPECT_TRUE(okWithFolder);
    EXPECT_FALSE(okEmpty);
  }
}

// Three runs: the question declined, accepted for a folder that cannot be made, and accepted for
// one that can.
TEST_F(HacerBackupTest, AMissingFolderIsCreatedOnlyWhenAskedAndOneThatCannotBeIsReported) {
  const String missing = JoinPath(Target.Path(), "New");
  std::vector<String> texts;
  TModalResult result = mrNone;
  // No keeps the dialog open with nothing made.
  Driver.AnswerModals({PressOk(missing, &result), Answer(texts, mrCancel)});
  EXPECT_FALSE(RunMakeBackup());
  EXPECT_EQ(result, mrNone);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "The following folder does not exist:\r" + missing + "\r\rDo you want to create it?");
  EXPECT_FALSE(OsDirectoryExists(missing));

  // Two levels are missing here, "No" and "Such" inside it. Creation fails because the parent does
  // not exist, so the dialog makes one level at most.
  const String deep = JoinPath(JoinPath(Target.Path(), "No"), "Such");
  texts.clear();
  Driver.AnswerModals({PressOk(deep, &result), Answer(texts, mrOk), Answer(texts, mrOk)});
  EXPECT_FALSE(RunMakeBackup());
  EXPECT_EQ(result, mrNone);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "The following folder cannot be created:\r\r" + deep);

  texts.clear();
  Driver.AnswerModals({PressOk(missing, &result), Answer(texts, mrOk), Answer(texts, mrOk)});
  EXPECT_TRUE(RunMakeBackup());
  EXPECT_TRUE(FileExistsQuiet(JoinPath(missing, ArchiveName())));
  // The folder was typed without a trailing delimiter; the option stores it with one.
  EXPECT_EQ(ProgramOptions.GetBackupFolder(), IncludeTrailingPathDelimiter(missing));
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(HacerBackupTest, WritesAnArchiveTitledWithItsNameAndDropsTheEngineLeftovers) {
  const String data = GetDataFolder();
  for (const char* ext : {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"}) {
    // Creating the stream is enough to leave an empty file, and it is closed again at the end of
    // each pass.
    TFileStream f(JoinPath(data, String("BdRedConfig") + ext), fmCreate);
  }
  std::vector<String> texts;
  bool refusedToClose = false;
  Driver.AnswerModals({PressOk(Destination, nullptr, &refusedToClose), Answer(texts, mrOk)});
  EXPECT_TRUE(RunMakeBackup());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "The backup operation has finished successfully");
  // Stays false if no progress event arrives during the run, so this also proves that progress was
  // reported.
  EXPECT_TRUE(refusedToClose);
  const String archive = Destination + ArchiveName();
  TBackupFile reader(nullptr);
  TStringList list;
  String title;
  reader.GetArchiveInfo(archive, &list, title);
  // The title is stored encrypted under the session key; decrypted, it must equal the archive's
  // own file name.
  EXPECT_EQ(Desencripta(title, BuildSessionKey()), ArchiveName());
  for (const char* ext : {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"})
    EXPECT_FALSE(FileExistsQuiet(JoinPath(data, String("BdRedConfig") + ext))) << ext;

  // Today's archive again: replaced only after the question.
  const Int64 size = GetFileSizeBytes(archive);
  TModalResult result = mrNone;
  texts.clear();
  Driver.AnswerModals({PressOk(Destination, &result), Answer(texts, mrCancel)});
  EXPECT_FALSE(RunMakeBackup());
  EXPECT_EQ(result, mrNone);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "The following backup file already exists:\r" + archive + "\r\rDo you want to overwrite it?");
  texts.clear();
  Driver.AnswerModals({PressOk(Destination, &result), Answer(texts, mrOk), Answer(texts, mrOk)});
  EXPECT_TRUE(RunMakeBackup());
  EXPECT_EQ(texts.back(), "The backup operation has finished successfully");
  // The data has not changed between the two runs, so the replacement must come out at the same
  // size.
  EXPECT_EQ(GetFileSizeBytes(archive), size);
}

TEST_F(HacerBackupTest, AFailedBackupAsksToRetryAndEndsWithOkButNotCompleted) {
  // A folder in the archive's place: the archive cannot be created.
  const String archive = Destination + ArchiveName();
  ASSERT_TRUE(OsCreateDirectory(archive));
  std::vector<String> texts;
  TModalResult result = mrNone;
  // The folder counts as an existing archive; then two tries, each with the
  // archive's error, the second declined.
  Driver.AnswerModals({PressOk(Destination, &result), Answer(texts, mrOk), Answer(texts, mrOk), Answer(texts, mrOk),
                       Answer(texts, mrOk), Answer(texts, mrCancel)});
  EXPECT_FALSE(RunMakeBackup());
  // The dialog ends with mrOk even though the backup failed; the return value of RunMakeBackup is
  // what tells success from failure.
  EXPECT_EQ(result, mrOk);
  const String retry = "The backup has not been completed.\r\rDo you want to make the backup again?";
  // The order is the overwrite question at 0, the archive's error at 1 and 3, and the retry
  // question at 2 and 4.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[2], retry);
  EXPECT_EQ(texts[4], retry);
  EXPECT_EQ(texts[1], texts[3]);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(HacerBackupTest, OnAWineDriveATheArchiveGoesOnDiskettesAndOnCIntoOneFile) {
  // Opt-in: the drive is mapped in the whole Wine prefix, and a full parallel run once ended
  // this program inside the test without results.
  if (std::getenv("ZDB_WINE_DRIVE_A") == nullptr) GTEST_SKIP() << "set ZDB_WINE_DRIVE_A=1 to run";
  // The second half of the test needs a destination on C:, where the archive is not split.
  ASSERT_EQ(UpperCase(Destination.substr(0, 2)), "C:");
  console_test::TWineDrive driveA('A', Target.Path());
  if (!driveA.Mapped()) GTEST_SKIP() << "no drive A: " << driveA.Why();
  {
    // 3,000,000 bytes that do not compress.
    std::mt19937 random(52);
    std::vector<Byte> noise(3000000);
    for (Byte& b : noise) b = Byte(random());
    // The inner block closes this stream before the backup has to read the file.
    TFileStream f(JoinPath(GetDataFolder(), "BdRuido.dat"), fmCreate);
    f.Write(noise.data(), Integer(noise.size()));
  }
  const String first = Destination + ArchiveName();
  // Collects the sizes of the archive's volumes: the archive itself, then the same name with .002,
  // .003 and so on, up to the first gap. Counted files are deleted, so the next run meets no
  // existing archive and asks no overwrite question.
  auto volumes = [&] {
    std::vector<Int64> sizes;
    for (Integer v = 1;; ++v) {
      char ext[8];
      std::snprintf(ext, sizeof(ext), ".%03d", int(v));
      const String path = v == 1 ? first : ChangeFileExt(first, ext);
      if (!FileExistsQuiet(path)) break;
      sizes.push_back(GetFileSizeBytes(path));
      DeleteFileA(path.c_str());
    }
    return sizes;
  };
  Integer disks = 0;
  std::vector<String> texts;
  Driver.AnswerModals({[&](TCustomForm* Form) {
                         TFormHacerBackup* d = Dialog(Form);
                         if (!d) return mrCancel;
                         // The same folder stands for all the diskettes, so the answer is to go on
                         // at once; the requests are just counted.
                         d->MiBackup->OnNeedDisk = [&](TObject*, Word, bool& Continue) {
                           ++disks;
                           Continue = true;
                         };
                         d->edDirBackup->SetText("A:\\");
                         TConsoleDriver::Click(d->BtnAceptar);
                         return d->GetModalResult() == mrOk ? mrOk : mrCancel;
                       },
                       Answer(texts, mrOk)});
  EXPECT_TRUE(RunMakeBackup());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "The backup operation has finished successfully");
  const std::vector<Int64> diskettes = volumes();
  ASSERT_GE(diskettes.size(), 3u);
  for (Int64 size : diskettes) EXPECT_LE(size, DisketteVolumeSize);
  // The first diskette is not asked for: three volumes mean two requests.
  EXPECT_EQ(disks, Integer(diskettes.size()) - 1);

  texts.clear();
  Driver.AnswerModals({PressOk(Destination), Answer(texts, mrOk)});
  EXPECT_TRUE(RunMakeBackup());
  const std::vector<Int64> single = volumes();
  ASSERT_EQ(single.size(), 1u);
  // The noise cannot shrink, so one unsplit file must be larger than the noise alone.
  EXPECT_GT(single[0], 3000000);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

// A size of 0 means one unsplit file. Leading blanks and lower case still count as a diskette
// drive, but a letter without its colon does not.
TEST(HacerBackupVolumes, DisketteDrivesOnlySplitTheArchive) {
  const std::pair<const char*, Integer> cases[] = {
      {"A:\\", DisketteVolumeSize}, {" b:\\copies", DisketteVolumeSize}, {"C:\\copies", 0},
      {"Backups", 0},  // a relative folder, not drive B
      {"\\\\server\\a", 0}, {"", 0},
  };
  for (const auto& [folder, size] : cases) EXPECT_EQ(BackupVolumeSize(folder), size) << folder;
}
