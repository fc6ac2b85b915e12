/*
 * Checks the options dialog on a real "BdRedConfig" table: what it reads, what OK stores, what it
 * refuses, and which icon its window shows. The tests write the table's first row directly through
 * StoreRow, let the dialog work on the same open table, and read the result back with StoredKey
 * and Stored. One test builds the form itself and calls ReadConfigRow; the others go through
 * EditProgramOptions with queued steps that play the user. The kit folder is shared by the suite,
 * so rows written by one test are still there for the next.
 */
#include "console/ConfigOpciones.h"

#include <gtest/gtest.h>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/ImagenesAcciones.h"
#include "console/ProgramNames.h"
#include "console/tests/ConsoleDriver.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "ActnList.h"
#include "Application.h"
#include "platform/os/testsupport/TestFolder.h"
#include "tools/ConsoleKit.h"

using console_test::TConsoleDriver;
using console_test::TModalStep;

namespace {

// "BdRedConfig" of a first-run kit, opened locally: the dialog sees the
// table the same way over the data port.
class ConfigOpcionesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = new TestFolder();
    MakeConsoleKit(Folder->Path(), TConsoleKitOptions{});
  }
  static void TearDownTestSuite() {
    delete Folder;
    Folder = nullptr;
  }
  // Session, database and table find each other by name, so "OptionsData" and "OptionsDb" must be
  // spelled the same in all of them, and the session is opened before the table needs it.
  void SetUp() override {
    InstallExceptionHandler(false, nullptr);
    InitializeComun({"local"});
    SetRootFolder(Folder->Path());
    Session = std::make_unique<TZDBSession>(nullptr);
    Session->SetSessionName("OptionsData");
    Session->Open();
    Database = std::make_unique<TZDBDatabase>(nullptr);
    Database->SetDatabaseName("OptionsDb");
    Database->SetSessionName("OptionsData");
    Database->SetDirectory(*Folder / "Datos");
    Table = std::make_unique<TZDBTable>(nullptr);
    Table->SetSessionName("OptionsData");
    Table->SetDatabaseName("OptionsDb");
    Table->SetTableName("BdRedConfig");
    Table->Open();
  }
  void TearDown() override {
    // Taken down from the inside out: the table is closed and freed before the database and
    // session it works through.
    Table->Close();
    Table.reset();
    Database.reset();
    Session.reset();
    SetRootFolder(String());
    InitializeComun({});
    FinalizeExcepciones();
  }
  // Writes the row without the dialog and so without its rules, which lets a test store a key the
  // dialog would refuse. The key is encrypted in the form that StoredKey decrypts.
  void StoreRow(Integer Mode, const String& Key, Integer Seconds) {
    Table->First();
    Table->Edit();
    Table->FieldByName("TipoPassword")->SetAsInteger(Mode);
    Table->FieldByName("sPassword")->SetAsString(EncryptToText(Key, BuildSessionKey(), "\x01\x02\x03"));
    Table->FieldByName("NumSegRefresco")->SetAsInteger(Seconds);
    Table->Post();
  }
  String StoredKey() {
    // Refresh makes the table read the row again, so the check sees what was stored.
    Table->Refresh();
    Table->First();
    return DecryptFromText(Table->FieldByName("sPassword")->GetAsString(), BuildSessionKey(), "\x01\x02\x03");
  }
  Integer Stored(const char* Field) {
    Table->Refresh();
    Table->First();
    return Table->FieldByName(Field)->GetAsInteger();
  }

  static TestFolder* Folder;
  TConsoleDriver Driver;
  std::unique_ptr<TZDBSession> Session;
  std::unique_ptr<TZDBDatabase> Database;
  std::unique_ptr<TZDBTable> Table;
};
TestFolder* ConfigOpcionesTest::Folder = nullptr;

TFormConfigOpciones* Dialog(TCustomForm* Form) { return dynamic_cast<TFormConfigOpciones*>(Form); }

}  // namespace

TEST_F(ConfigOpcionesTest, ReadsTheRowIntoTheButtonsAndTheKeyTakesTheModesState) {
  for (Integer mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    StoreRow(mode, "secret key", 45);
    auto* d = NewForm<TFormConfigOpciones>(nullptr, Table.get());
    // Reading the row is a separate call when the form is built by hand.
    d->ReadConfigRow();
    d->Show();
    EXPECT_EQ(d->SelectedMode(), mode);
    // The three states add up to 1 when exactly one button is checked.
    EXPECT_EQ(d->rbClaveUsuario->GetChecked() + d->rbNinguna->GetChecked() + d->rbPassword->GetChecked(), 1);
    EXPECT_EQ(d->edPassword->GetText(), "secret key");
    EXPECT_EQ(d->edNumSegRefresco->GetText(), "45");
    // Just in mode 2 can the key be edited and read; in the other modes it is locked and shown as
    // asterisks.
    EXPECT_EQ(d->edPassword->GetReadOnly(), mode != 2);
    EXPECT_EQ(d->edPassword->GetPasswordChar(), mode == 2 ? '\0' : '*');
    EXPECT_FALSE(d->BtnAceptar->GetEnabled()) << "nothing changed yet";
    if (mode == 2) TConsoleDriver::SaveFittingScreenshot(d, "ConfigOpciones");
    // Another mode switches the key's state at once.
    SendMessageA((mode == 2 ? d->rbNinguna : d->rbPassword)->GetHandle(), BM_CLICK, 0, 0);
    Application->ProcessMessages();
    // The click goes from mode 2 to rbNinguna and from the other two modes to rbPassword, so the
    // lock must be the opposite of what it was.
    EXPECT_EQ(d->edPassword->GetReadOnly(), mode == 2);
    EXPECT_EQ(d->rbPassword->GetChecked(), mode != 2);
    EXPECT_TRUE(d->BtnAceptar->GetEnabled());
    FreeObject(d);
  }
  auto* d = NewForm<TFormConfigOpciones>(nullptr, Table.get());
  EXPECT_EQ(d->edPassword->GetMaxLength(), 36);
  EXPECT_EQ(d->edNumSegRefresco->GetMaxLength(), 2);
  FreeObject(d);
}

TEST_F(ConfigOpcionesTest, OkStoresModeKeyAndSecondsInEveryMode) {
  // The seconds are corrected on the way to the table: "0" is stored as 1 and an empty text as 30,
  // while 7 and 99 stay. The last key has 36 characters, the most the edit takes.
  struct {
    Integer mode;
    const char *key, *seconds;
    Integer stored;
  } cases[] = {
      {0, "abc", "0", 1},     // a short key passes outside mode 2
      {1, "", "", 30},
      {2, "abcd", "7", 7},
      {2, "123456789012345678901234567890123456", "99", 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Gives each row a known start that differs from what it will store, so a dialog that wrote
    // nothing would be noticed.
    StoreRow(0, "old", 10);
    Driver.AnswerModals({[&](TCustomForm* Form) {
      auto* d = Dialog(Form);
      // Another form coming up here is cancelled instead of being used through a null pointer.
      if (!d) return mrCancel;
      // The order of the buttons is the mode number: index 0, 1 and 2.
      TRadioButton* buttons[] = {d->rbClaveUsuario, d->rbNinguna, d->rbPassword};
      buttons[c.mode]->SetChecked(true);
      d->edPassword->SetText(c.key);
      d->edNumSegRefresco->SetText(c.seconds);
      TConsoleDriver::Click(d->BtnAceptar);
      return mrNone;
    }});
    EXPECT_TRUE(EditProgramOptions(Table.get()));
    EXPECT_EQ(Stored("TipoPassword"), c.mode);
    EXPECT_EQ(StoredKey(), c.key);
    EXPECT_EQ(Stored("NumSegRefresco"), c.stored);
    // Encryption makes the text longer than the key, so the longest key shows whether the stored
    // text stays within 50 characters.
    EXPECT_LE(Table->FieldByName("sPassword")->GetAsString().size(), 50u);
    EXPECT_EQ(Driver.UnexpectedModals(), 0);
  }
}

TEST_F(ConfigOpcionesTest, ASharedKeyUnderFourCharactersKeepsTheDialogOpen) {
  StoreRow(2, "abc", 10);
  String notice;
  bool stillOpen = false;
  // The notice comes while OK is handled; the dialog then stays up until cancelled.
  Driver.AnswerModals({[&](TCustomForm* Form) {
                         // The notice comes up inside this click and is answered by the second
                         // step, so the dialog's result can be looked at right after it.
                         TConsoleDriver::Click(Dialog(Form)->BtnAceptar);
                         stillOpen = Form->GetModalResult() == mrNone;
                         return mrCancel;
                       },
                       [&](TCustomForm* Form) {
                         notice = static_cast<TFormAvisos*>(Form)->LblMensaje->GetCaption();
                         return mrOk;
                       }});
  EXPECT_FALSE(EditProgramOptions(Table.get()));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(notice, "The password must have at least 4 characters");
  // The refusal must not leave the table in edit state, and the stored row must be unchanged.
  EXPECT_EQ(Table->GetState(), dsBrowse);
  EXPECT_EQ(StoredKey(), "abc");
}

TEST_F(ConfigOpcionesTest, TheWindowIconIsTheImageOfTheCommandThatOpenedIt) {
  // Declared before the action list that points to it, so it is destroyed after that list.
  TImageList images(16, 16);
  TActionList actions(nullptr);
  actions.SetImages(&images);
  auto* options = new TAction(&actions);
  actions.Add(options);
  options->SetImageIndex(AddActionImage(&images, agOptions));
  auto* bare = new TAction(&actions);
  actions.Add(bare);
  HICON shown = nullptr, bareShown = nullptr;
  bool matches = false;
  // The two steps serve the two EditProgramOptions calls below, one each and in this order.
  Driver.AnswerModals({[&](TCustomForm* Form) {
                         shown = Form->GetIcon();
                         // Compared while the dialog is still up, since its icon may not outlive
                         // it.
                         matches = console_test::IconShowsImage(shown, &images, options->GetImageIndex());
                         return mrCancel;
                       },
                       [&](TCustomForm* Form) {
                         bareShown = Form->GetIcon();
                         return mrCancel;
                       }});
  EXPECT_FALSE(EditProgramOptions(Table.get(), options));
  EXPECT_TRUE(matches);
  EXPECT_FALSE(EditProgramOptions(Table.get(), bare));
  EXPECT_EQ(bareShown, GetProgramIcon()) << "an action without a picture leaves the program's icon";
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}
