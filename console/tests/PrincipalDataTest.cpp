// The main window's data steps that stop the server: a structure check that
// upgrades and records the version, on a kit of its own.
#include <gtest/gtest.h>

#include "console/Comun.h"
#include "console/EstructuraBd.h"
#include "console/Excepciones.h"
#include "console/Principal.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "console/tests/KitServer.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "platform/gui/Application.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;

namespace {

class PrincipalDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Kit = std::make_unique<TKitServer>();
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});
    SetProgramArguments({});
    SetRootFolder(Kit->Root());
  }
  void TearDown() override {
    if (Form) FreeObject(Form);
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
    Kit.reset();
  }
  void Connect() {
    if (!Form) {
      Form = NewForm<TFormPrincipal>(nullptr);
      Form->Show();
      Application->ProcessMessages();
    }
    Driver.AnswerModals(console_test::KitLoginSteps(Kit->AdminPort(), DefaultAdminUser));
    Form->AccConectar->Execute();
    ASSERT_TRUE(Form->SesionAdmin->GetActive());
  }
  // The product's six databases in the kit's data folder, the first one a version behind.
  void MakeDatabases() {
    TZDBSession session(nullptr);
    session.SetSessionName("KitData");
    TZDBDatabase database(nullptr);
    database.SetSessionName("KitData");
    database.SetDatabaseName("KitDataFolder");
    database.SetDirectory(GetDataFolder());
    for (Byte i = 0; i < 6; ++i) {
      TZDBTable t(nullptr);
      t.SetSessionName("KitData");
      t.SetDatabaseName("KitDataFolder");
      t.SetTableName(GetDatabaseNameByIndex(i));
      t.GetFieldDefs()->Add(0, "Id", ftAutoInc);
      t.CreateTable(0, Word(ExpectedDatabaseVersions[i] - (i == 0 ? 1 : 0)), 0, false, "", "", 4096, 512, 0, "",
                    nullptr, "", "");
    }
    database.Close();
    session.Close();
  }
  String StoredVersion() {
    Form->OpenDataSession();
    Form->TblConfig->Open();
    const String v = Form->TblConfig->FieldByName("sVersionAdmin")->GetAsString();
    Form->TblConfig->Close();
    Form->CloseDataSession();
    return v;
  }
  void SetStoredVersion(const String& Version) {
    Form->OpenDataSession();
    Form->TblConfig->Open();
    Form->TblConfig->Edit();
    Form->TblConfig->FieldByName("sVersionAdmin")->SetAsString(Version);
    Form->TblConfig->Post();
    Form->TblConfig->Close();
    Form->CloseDataSession();
  }

  std::unique_ptr<TKitServer> Kit;
  TConsoleDriver Driver;
  TFormPrincipal* Form = nullptr;
};

}  // namespace

TEST_F(PrincipalDataTest, AnOlderStoredVersionUpgradesTheDataAtLoginAndRecordsTheProgramsVersion) {
  MakeDatabases();
  Connect();
  SetStoredVersion("1.40");
  Form->AccDesconectar->Execute();
  Connect();
  const String version = GetVersionText().substr(0, 4);
  EXPECT_EQ(StoredVersion(), version);
  LoadOptions();
  EXPECT_EQ(ProgramOptions.GetDataVersion(), version);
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
