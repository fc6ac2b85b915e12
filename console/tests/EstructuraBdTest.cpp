/*
 * Runs the database upgrade against real tables made at chosen user versions and checks what the
 * user sees, what is copied and what the tables hold afterwards. The fixture builds the tables
 * through its own session, the call under test works on the same folder, and new handles then read
 * versions and records back. The upgrade window and the temporary copy are gone once the call
 * returns, so a hook on the upgrade's pause looks at them midway and leaves its findings in fields
 * for the tests to compare.
 */
#include "console/EstructuraBd.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/Excepciones.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/ConsoleSeamsScope.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "engine/cursor/testsupport/LegacyTable.h"
#include "Application.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/rtl/ScopeExit.h"

using console_test::TConsoleDriver;

namespace {

// A data folder of the six databases at chosen user versions.
class EstructuraBdTest : public ::testing::Test {
 protected:
  // The root is redirected before GetDataFolder is asked, since Data and the directory of the
  // fixture's database come from its answer.
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});
    SetRootFolder(Root.Path());
    OsCreateDirectory(Root / "Datos");
    Data = GetDataFolder();
    Session.SetSessionName("Fixture");
    Database.SetSessionName("Fixture");
    Database.SetDatabaseName("FixtureData");
    Database.SetDirectory(Data);
    // Runs inside the upgrade at its pause, the moment when window and copy can both be seen.
    // Paused keeps the requested milliseconds.
    Seams->UpgradePause = [this](Integer Ms) {
      Paused = Ms;
      WindowCaption = FormEstructuraBd ? FormEstructuraBd->GetCaption() : String();
      if (FormEstructuraBd) CaptionRoom = FormEstructuraBd->GetWidth() - CaptionTextWidth(WindowCaption);
      if (FormEstructuraBd) TConsoleDriver::SaveFittingScreenshot(FormEstructuraBd, "EstructuraBd");
      WindowCloses = FormEstructuraBd && FormEstructuraBd->CloseQuery();
      CopyMade = OsFileExists(JoinPath(GetTempFolder(), "BdDocs.dat"));
    };
  }
  // The root folder and the start parameters are not members of the fixture and would outlive it,
  // so they are emptied for the next test.
  void TearDown() override {
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  // Gives an unopened handle owned by the caller. It finds its files through the session and
  // database names, so Session and Database must already be set up.
  std::unique_ptr<TZDBTable> Table(const String& Name) {
    auto t = std::make_unique<TZDBTable>(nullptr);
    t->SetSessionName("Fixture");
    t->SetDatabaseName("FixtureData");
    t->SetTableName(Name);
    return t;
  }
  // Versions[i] goes to the database with index i: {1, 2, 1, 1, 1, 1} makes BdDocs, index 1, at
  // version 2. Each table gets two records, the count a test later expects to survive.
  void Make(const std::vector<Word>& Versions) {
    for (Byte i = 0; i < Versions.size(); ++i) {
      auto t = Table(GetDatabaseNameByIndex(i));
      t->GetFieldDefs()->Add(0, "Id", ftAutoInc);
      t->GetFieldDefs()->Add(0, "Name", ftString, 20);
      t->CreateTable(0, Versions[i], 0, false, "", "", 4096, 512, 0, "", nullptr, "", "");
      t->Open();
      for (const char* name : {"one", "two"}) {
        t->Append();
        t->FieldByName("Name")->SetAsString(name);
        t->Post();
      }
      t->Close();
    }
  }
  // A new handle for each call, so the number cannot be one that an earlier handle remembered.
  Word Version(const String& Name) { return Table(Name)->GetUserMajorVersion(); }

  TestFolder Root;
  String Data;
  TZDBSession Session{nullptr};
  TZDBDatabase Database{nullptr};
  TConsoleDriver Driver;
  console_test::TConsoleSeamsScope Seams;
  Integer Paused = 0;
  // The caption's width in the title bar's font.
  static Integer CaptionTextWidth(const String& Text) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, Text.c_str(), static_cast<int>(Text.size()), &size);
    // A font still selected into a device context must not be deleted, so the old one goes back
    // first.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size.cx;
  }
  String WindowCaption;
  Integer CaptionRoom = 0;
  // Both start at the value that the window test does not expect, so a hook that never ran shows
  // up as a failure.
  bool WindowCloses = true, CopyMade = false;
};

}  // namespace

TEST_F(EstructuraBdTest, DatabasesAtTheirVersionsNeedNoWindowNorCopy) {
  Make({1, 1, 1, 1, 1, 1});
  EXPECT_TRUE(UpgradeDatabaseStructure(Data, true));
  EXPECT_EQ(Driver.ModalsShown(), 0);
  EXPECT_EQ(Paused, 0) << "no window";
  EXPECT_FALSE(OsDirectoryExists(GetTempFolder()));
}

// BdDocs stands at 2 where 1 would need nothing. That difference alone brings up the window and
// the copy, and the 2 is still there afterwards.
TEST_F(EstructuraBdTest, AnOutdatedOtherDatabaseShowsTheWindowAndCopiesTheDataAlteringNothing) {
  if (Application) Application->SetTitle("Admin Zuv Brevanor");
  Make({1, 2, 1, 1, 1, 1});
  EXPECT_TRUE(UpgradeDatabaseStructure(Data, true));
  EXPECT_EQ(Paused, 2000);
  EXPECT_EQ(WindowCaption, "Admin Zuv Brevanor, upgrading data structure");
  // The whole caption shows: room is left beside it for the icon and a caption button.
  EXPECT_GE(CaptionRoom, GetSystemMetrics(SM_CXSMICON) + GetSystemMetrics(SM_CXSIZE));
  EXPECT_FALSE(WindowCloses) << "the window refuses to close";
  EXPECT_TRUE(CopyMade);
  EXPECT_FALSE(OsDirectoryExists(GetTempFolder())) << "the copy is removed";
  EXPECT_EQ(Version("BdDocs"), 2);
  EXPECT_EQ(Version("BdPpal"), 1);
  EXPECT_EQ(FormEstructuraBd, nullptr);
}

TEST_F(EstructuraBdTest, AnOlderMainDatabaseIsAlteredKeepingItsRecords) {
  Make({0, 1, 1, 1, 1, 1});
  EXPECT_TRUE(UpgradeDatabaseStructure(Data, true));
  EXPECT_EQ(Version("BdPpal"), 1);
  auto t = Table("BdPpal");
  t->Open();
  EXPECT_EQ(t->GetRecordCount(), 2);
  t->Close();
}

TEST_F(EstructuraBdTest, AFailedAlterationPutsTheDataBackAndNamesTheDatabase) {
  Make({0, 1, 1, 1, 1, 1});
  // Held open for reading by another program: readable, not alterable.
  HANDLE held = CreateFileA(JoinPath(Data, "BdPpal.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::vector<String> texts;
  // Four equal answers are queued. Dialogs that are notices leave their text, and the last one
  // left is compared.
  Driver.AnswerModals(std::vector<console_test::TModalStep>(4, [&](TCustomForm* Form) {
    if (auto* n = dynamic_cast<TFormAvisos*>(Form)) texts.push_back(n->LblMensaje->GetCaption());
    return mrOk;
  }));
  EXPECT_FALSE(UpgradeDatabaseStructure(Data, true));
  // Released before the version is read and before Root removes the folder, as this handle does
  // not share deletion.
  CloseHandle(held);
  ASSERT_FALSE(texts.empty());
  // rfind with position 0 can match at the start alone, so whatever follows the database name is
  // left open.
  EXPECT_EQ(texts.back().rfind("Errors have been found while upgrading the following databases:\r\rBdPpal\r\r", 0),
            0u)
      << texts.back();
  EXPECT_EQ(Version("BdPpal"), 0);
  EXPECT_EQ(Paused, 0);
  EXPECT_FALSE(OsDirectoryExists(GetTempFolder()));
}

TEST_F(EstructuraBdTest, AnOlderEngineFormatIsUpgradedBeforeTheStructure) {
  Make({1, 1, 1, 1, 1, 1});
  for (const char* ext : {".dat", ".idx", ".blb"}) OsDeleteFile(JoinPath(Data, String("BdAgenda") + ext));
  WriteLegacyTable(Data, "BdAgenda", 4);
  ASSERT_LT(Table("BdAgenda")->GetVersion(), "4.00");
  EXPECT_TRUE(UpgradeEngineTables(Data));
  EXPECT_EQ(Table("BdAgenda")->GetVersion(), "4.00");
  // The first table's locale differed from the system's: every table takes it.
  for (const char* name : {"BdPpal", "BdDocs", "BdGruposPpal"})
    EXPECT_EQ(Table(name)->GetLocaleID(), GetSystemDefaultLCID()) << name;
  auto t = Table("BdAgenda");
  t->Open();
  // Three records tell the legacy table from the ones of Make, which hold two.
  EXPECT_EQ(t->GetRecordCount(), 3);
  t->Close();
  EXPECT_EQ(FormEstructuraBd, nullptr);
  EXPECT_FALSE(UpgradeEngineTables(Data)) << "nothing left to convert";
}

TEST_F(EstructuraBdTest, AnEncryptedDatabaseOpensWithTheProductsTablePassword) {
  Make({1, 1, 1, 1, 1, 1});
  for (const char* ext : {".dat", ".idx", ".blb"}) OsDeleteFile(JoinPath(Data, String("BdDocs") + ext));
  auto docs = Table("BdDocs");
  docs->GetFieldDefs()->Add(0, "Id", ftAutoInc);
  docs->CreateTable(0, 1, 0, true, GetTablePassword2(), "", 4096, 512, 0, "", nullptr, "", "");
  // The first table's locale differs from the system's: every table is opened to take it.
  ASSERT_NE(Table("BdPpal")->GetLocaleID(), GetSystemDefaultLCID());
  UpgradeEngineTables(Data);
  // The fixture's session gets the password only after the upgrade, so it has no part in how
  // UpgradeEngineTables opened the encrypted table.
  Session.Open();
  Session.AddPassword(GetTablePassword2());
  EXPECT_EQ(Table("BdDocs")->GetLocaleID(), GetSystemDefaultLCID());
  EXPECT_TRUE(Table("BdDocs")->GetEncrypted());
}
