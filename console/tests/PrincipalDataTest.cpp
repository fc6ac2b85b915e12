// The main window's data steps that stop the server: a structure check that
// upgrades and records the version, a backup and its restore; on a kit of its own.
#include <gtest/gtest.h>

#include "console/Comun.h"
#include "console/ConfigOpciones.h"
#include "console/EstructuraBd.h"
#include "console/FileWipe.h"
#include "console/HacerBackup.h"
#include "console/RestaurarBackup.h"
#include "console/Utilidades.h"
#include "console/Excepciones.h"
#include "console/Principal.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "console/tests/KitServer.h"
#include "console/tests/MainWindowKitTest.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "Application.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/StringList.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;

namespace {

class PrincipalDataTest : public console_test::TMainWindowKitTest {
 protected:
  // The product's six databases in the kit's data folder, the first one a version behind.
  void MakeDatabases() {
    TZDBSession session(nullptr);
    session.SetSessionName("KitData");
    TZDBDatabase database(nullptr);
    // Session, database and tables are tied together by these names, not by pointers, so the names
    // set here must agree.
    database.SetSessionName("KitData");
    database.SetDatabaseName("KitDataFolder");
    database.SetDirectory(GetDataFolder());
    for (Byte i = 0; i < 6; ++i) {
      TZDBTable t(nullptr);
      t.SetSessionName("KitData");
      t.SetDatabaseName("KitDataFolder");
      t.SetTableName(GetDatabaseNameByIndex(i));
      t.GetFieldDefs()->Add(0, "Id", ftAutoInc);
      // The version check that ends the upgrade test rests on this gap: with table 0 created at
      // its expected version, that check would pass without any upgrade.
      t.CreateTable(0, Word(ExpectedDatabaseVersions[i] - (i == 0 ? 1 : 0)), 0, false, "", "", 4096, 512, 0, "",
                    nullptr, "", "");
    }
    database.Close();
    session.Close();
  }
  // Needs a connected window. The text is copied out before the table closes, and table and
  // session are closed again so that the next step finds them as it left them.
  String StoredVersion() {
    Form->OpenDataSession();
    Form->TblConfig->Open();
    const String v = Form->TblConfig->FieldByName("sVersionAdmin")->GetAsString();
    Form->TblConfig->Close();
    Form->CloseDataSession();
    return v;
  }
  // Post is what saves the edited row; closing the table without it would lose the new version.
  void SetStoredVersion(const String& Version) {
    Form->OpenDataSession();
    Form->TblConfig->Open();
    Form->TblConfig->Edit();
    Form->TblConfig->FieldByName("sVersionAdmin")->SetAsString(Version);
    Form->TblConfig->Post();
    Form->TblConfig->Close();
    Form->CloseDataSession();
  }
};

}  // namespace

// Two logins are needed: the first gives the data session through which 1.40 can be stored, and
// the second is the one that meets the older number.
TEST_F(PrincipalDataTest, AnOlderStoredVersionUpgradesTheDataAtLoginAndRecordsTheProgramsVersion) {
  MakeDatabases();
  Connect();
  SetStoredVersion("1.40");
  Form->AccDesconectar->Execute();
  Connect();
  // Cut to four characters to match the form of the stored value: a text that begins with 1.50
  // gives "1.50".
  const String version = GetVersionText().substr(0, 4);
  EXPECT_EQ(StoredVersion(), version);
  LoadOptions();
  EXPECT_EQ(ProgramOptions.GetDataVersion(), version);
  // A session of the test's own looks at the table in the data folder, so the version checked does
  // not come from the window's components.
  TZDBSession session(nullptr);
  session.SetSessionName("KitCheck");
  TZDBDatabase database(nullptr);
  database.SetSessionName("KitCheck");
  database.SetDatabaseName("KitCheckFolder");
  database.SetDirectory(GetDataFolder());
  TZDBTable main(nullptr);
  main.SetSessionName("KitCheck");
  main.SetDatabaseName("KitCheckFolder");
  main.SetTableName(GetDatabaseNameByIndex(0));
  EXPECT_EQ(main.GetUserMajorVersion(), ExpectedDatabaseVersions[0]) << "upgraded";
  EXPECT_TRUE(Form->IsServerRunning()) << "started again";
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalDataTest, TheOptionsCommandShowsItsPictureAndClosesTheDataItOpened) {
  Connect();
  // Both start false, so the test also fails if the command shows no dialog at all.
  bool dialog = false, matches = false;
  Driver.AnswerModals({[&](TCustomForm* F) {
    dialog = dynamic_cast<TFormConfigOpciones*>(F) != nullptr;
    matches = console_test::IconShowsImage(F->GetIcon(), Form->ImageList16, Form->AccOpciones->GetImageIndex());
    return mrCancel;
  }});
  Form->AccOpciones->Execute();
  EXPECT_TRUE(dialog);
  EXPECT_TRUE(matches);
  // The dialog was cancelled, so this covers the way out on which nothing is accepted.
  EXPECT_FALSE(Form->TblConfig->GetActive());
  EXPECT_FALSE(Form->SesionBd->GetActive());
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(PrincipalDataTest, ARestoreThroughTheMainWindowPutsTheDataBackAndRestartsTheServer) {
  Connect();
  TestFolder target;
  // Every form of the two commands: the backup and restore dialogs are filled in, every notice and question is
  // answered OK and kept.
  std::vector<String> texts;
  // The lambda below holds this by reference: it is empty during the backup and gets the archive's
  // path before the restore dialog types it in.
  String archive;
  auto answer = [&](TCustomForm* F) -> TModalResult {
    if (auto* b = dynamic_cast<TFormHacerBackup*>(F)) {
      b->edDirBackup->SetText(target.Path());
      // Clicking the real button runs the dialog's own handling, and its own result is passed on.
      TConsoleDriver::Click(b->BtnAceptar);
      return b->GetModalResult();
    }
    if (auto* r = dynamic_cast<TFormRestaurarBackup*>(F)) {
      r->edFichBackup->SetText(archive);
      TConsoleDriver::Click(r->BtnAceptar);
      // Whatever is not mrOk becomes mrCancel, so a dialog that did not accept the archive is
      // cancelled.
      return r->GetModalResult() == mrOk ? mrOk : mrCancel;
    }
    texts.push_back(console_test::NoticeText(F));
    return mrOk;
  };
  // One step for each form: the backup dialog, which adds nothing to texts, and the notice at the
  // end.
  Driver.AnswerModals(std::vector<console_test::TModalStep>(2, answer));
  Form->AccBackup->Execute();
  ASSERT_EQ(texts.back(), "The backup operation has finished successfully");
  TStringList found;
  ListFiles(JoinPath(target.Path(), "*.bck"), &found, true, true, false);
  // Exactly one archive, so that item 0 is surely the one just made.
  ASSERT_EQ(found.GetCount(), 1);
  archive = found.Get(0);

  // A user added after the backup is gone after the restore.
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsUsuarios));
  Form->TblUsuarios->Append();
  Form->TblUsuarios->FieldByName("sUsuario")->SetAsString("Pepe");
  Form->TblUsuarios->Post();
  // The kit starts with one user and Pepe makes two; the restore must bring the panel back to 1.
  ASSERT_EQ(Form->PanelNumUsuarios->GetCaption(), "2");
  // The users page is left before the restore and entered anew afterwards, so the count is not one
  // still showing from before.
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsStatus));
  texts.clear();
  Driver.AnswerModals(std::vector<console_test::TModalStep>(6, answer));
  Form->AccRestore->Execute();
  // Must be fatal: back() on an empty vector is undefined. As texts was cleared above, this also
  // proves that the restore itself said something.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "The restore operation has finished successfully");
  EXPECT_TRUE(Form->IsServerRunning()) << "activated again";
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsUsuarios));
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "1");
  // The count alone would not tell which user went, so the name is looked up too.
  EXPECT_FALSE(Form->TblUsuarios->Locate("sUsuario", TVariant("Pepe"), TLocateOptions{}));
}
