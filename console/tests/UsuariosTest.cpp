// The users page, the user editor and the server's users kept in step, on the
// main window logged in to a kit served on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/EditarUsuario.h"
#include "console/Excepciones.h"
#include "console/Principal.h"
#include "console/ProgramNames.h"
#include "console/UsuariosServidor.h"
#include "console/Utilidades.h"
#include "console/tests/ConsoleDriver.h"
#include "console/tests/KitLogin.h"
#include "console/tests/KitServer.h"
#include "console/tests/MainWindowKitTest.h"
#include "engine/core/codec/RequestCodes.h"
#include "Application.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

using console_test::TConsoleDriver;
using console_test::TKitServer;
using console_test::TModalStep;

namespace {

constexpr Integer AllAdminRights = 127;  // read, insert, update, delete, create, alter, drop

const String LastAdministrator =
    "This is the last administrator user.\r\rCurrent operation cannot be accomplished because at least there must be "
    "one user with administrator rights.";

// Each test on a kit of its own: the tests change its users.
class UsuariosTest : public console_test::TMainWindowKitTest {
 protected:
  static TModalStep Answer(String& Text, TModalResult Result = mrOk) { return console_test::AnswerNotice(Text, Result); }
  void ShowUsersPage() {
    ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsUsuarios));
    ASSERT_TRUE(Form->TblUsuarios->GetActive());
  }
  TZDBTable* Users() const { return Form->TblUsuarios; }
  // A row written straight into the table, behind the server's back.
  void AddRow(const String& Name, std::initializer_list<const char*> Flags, const String& Password = "clave1") {
    TZDBTable* t = Users();
    t->Append();
    t->FieldByName("sUsuario")->SetAsString(Name);
    t->FieldByName("sPassword")->SetAsString(Password);
    t->FieldByName("sNombreCompleto")->SetAsString(Name + " Ruiz");
    for (const char* f : {"fAdmin", "fCrear", "fModificar", "fEliminar", "fBdsAux", "fImportar", "fExportar",
                          "fImprimir", "fSoloRegistrosPropios", "fCambiarClave", "fIpConexion"})
      t->FieldByName(f)->SetAsBoolean(false);
    for (const char* f : Flags) t->FieldByName(f)->SetAsBoolean(true);
    t->Post();
  }
  bool GoTo(const String& Name) { return Users()->Locate("sUsuario", TVariant(Name), TLocateOptions{}); }
  std::vector<String> ServerUsers() {
    std::vector<String> names = Kit->UserNames();
    std::sort(names.begin(), names.end());
    return names;
  }
  TZDBSession* Client() {
    auto* s = new TZDBSession(nullptr);
    s->SetSessionName("UsersClient" + IntToStr(Integer(Clients.size()) + 1));
    s->SetSessionType(stRemote);
    s->SetRemoteAddress("127.0.0.1");
    s->SetRemotePort(Kit->DataPort());
    s->SetRemoteUser(DefaultAdminUser);
    s->SetRemotePassword(FirstRunPassword);
    s->Open();
    Clients.push_back(s);
    return s;
  }
  // A step on the user editor; a dialog its actions left open is cancelled
  // with its edit dropped, so that nothing asks.
  TModalStep Editor(std::function<void(TFormEditarUsuario*)> Act, const String& Shot = String()) {
    return [this, Act, Shot](TCustomForm* F) {
      auto* d = dynamic_cast<TFormEditarUsuario*>(F);
      if (!d) return mrCancel;
      Application->ProcessMessages();
      if (!Shot.empty()) TConsoleDriver::SaveFittingScreenshot(d, Shot);
      Act(d);
      if (d->GetModalResult() != mrNone) return d->GetModalResult();
      if (Users()->GetState() == dsEdit || Users()->GetState() == dsInsert) Users()->Cancel();
      return mrCancel;
    };
  }
  static void Type(TDBEdit* Edit, const String& Text) {
    Edit->SetFocus();
    Edit->SelectAll();
    TConsoleDriver::TypeKeys(Edit, Text);
  }
  // The place of a profile in the editor's list (the kit's standard profiles come first).
  static Integer ProfileIndex(TFormEditarUsuario* d, const String& Name) {
    const LRESULT index = SendMessageA(d->luPrivilegios->GetHandle(), CB_FINDSTRINGEXACT, WPARAM(-1),
                                       reinterpret_cast<LPARAM>(Name.c_str()));
    EXPECT_GE(index, 0) << Name;
    return static_cast<Integer>(index);
  }
  static void FillUser(TFormEditarUsuario* d, const String& Name, const String& Password) {
    Type(d->edUsuario, Name);
    Type(d->edPassword, Password);
    Type(d->edNombre, Name + " Ruiz");
  }
};

}  // namespace

TEST_F(UsuariosTest, RightsSummaryAndDatabaseRightsOfARow) {
  Connect();
  ShowUsersPage();
  struct {
    const char* name;
    std::initializer_list<const char*> flags;
    const char* summary;
    Integer rights;
  } cases[] = {
      {"boss", {"fAdmin"}, "Administrator (all rights granted)", 127},
      {"all", {"fCrear", "fModificar", "fEliminar", "fBdsAux", "fImprimir", "fExportar", "fSoloRegistrosPropios",
               "fCambiarClave"},
       "All rights granted-Own records-Change password", 15},
      {"editor", {"fCrear", "fModificar"}, "Read-Create-Modify", 7},
      {"reader", {}, "Read", 1},
      {"mixed", {"fEliminar", "fBdsAux", "fImprimir", "fExportar", "fSoloRegistrosPropios"},
       "Read-Delete-Aux. DBs.-Print-Export-Own records", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddRow(c.name, c.flags);
    ASSERT_TRUE(GoTo(c.name));
    EXPECT_EQ(Users()->FieldByName("sDerechos")->GetAsString(), c.summary);
    EXPECT_EQ(Integer(UserDatabaseRights(Users()).Bits()), c.rights);
  }
  ASSERT_TRUE(GoTo(DefaultAdminUser));
  EXPECT_EQ(Users()->FieldByName("sDerechos")->GetAsString(), "Administrator (all rights granted)");
  EXPECT_EQ(CountAdministrators(Users()), 2);
  TConsoleDriver::SaveFittingScreenshot(Form, "users-page");
}

TEST_F(UsuariosTest, AddEditAndDeleteKeepTheServerUsersInStep) {
  Connect();
  ShowUsersPage();
  // A profile to choose.
  Form->TblPrivilegios->AppendRecord({TVariant(), TVariant("Operador"), TVariant(true), TVariant(false), TVariant(false),
                                      TVariant(true), TVariant(true), TVariant(false), TVariant(false), TVariant(false),
                                      TVariant(false)});
  const Integer profileId = Form->TblPrivilegios->FieldByName("IdRegistro")->GetAsInteger();

  // Add, with the profile chosen.
  Driver.AnswerModals({Editor(
      [&](TFormEditarUsuario* d) {
        EXPECT_EQ(d->GetCaption(), "Create user");
        EXPECT_TRUE(console_test::IconShowsImage(d->GetIcon(), Form->ImageList16, Form->AccAnadirUsr->GetImageIndex()));
        FillUser(d, "Pepe", "secreto");
        d->luPrivilegios->SetFocus();
        SendMessageA(d->luPrivilegios->GetHandle(), CB_SETCURSEL, ProfileIndex(d, "Operador"), 0);
        SendMessageA(d->gbDerechos->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(d->luPrivilegios->GetHandle()));
        EXPECT_TRUE(d->chbCrear->GetChecked());
        EXPECT_TRUE(d->chbRegPropios->GetChecked()) << "a profile without administration: own records";
        TConsoleDriver::Click(d->BtnAceptar);
      },
      "user-editor-add")});
  Form->AccAnadirUsr->Execute();
  ASSERT_TRUE(GoTo("Pepe"));
  EXPECT_EQ(Users()->FieldByName("pPrivilegios")->GetAsInteger(), profileId);
  EXPECT_EQ(Users()->FieldByName("sPrivilegios")->GetAsString(), "Operador");
  String password, description;
  bool admin = true;
  Word connections = 0;
  ASSERT_TRUE(Kit->GetUser("Pepe", password, description, admin, connections));
  EXPECT_EQ(password, "secreto");
  EXPECT_EQ(description, "");
  EXPECT_FALSE(admin);
  EXPECT_EQ(connections, 100);
  EXPECT_EQ(Kit->DatabaseRights("Pepe"), 7) << "create and modify";
  TStringList remote;
  Form->SesionAdmin->GetRemoteUserNames(&remote);
  EXPECT_GE(remote.IndexOf("Pepe"), 0) << "read back through the administration session";

  // Add without a profile, as an administrator.
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
    FillUser(d, "Jefa", "secreta");
    TConsoleDriver::Click(d->chbAdmin);
    TConsoleDriver::Click(d->BtnAceptar);
  })});
  Form->AccAnadirUsr->Execute();
  ASSERT_TRUE(GoTo("Jefa"));
  EXPECT_TRUE(Users()->FieldByName("pPrivilegios")->IsNull());
  ASSERT_TRUE(Kit->GetUser("Jefa", password, description, admin, connections));
  EXPECT_TRUE(admin);
  EXPECT_EQ(Kit->DatabaseRights("Jefa"), AllAdminRights);

  // Edit: the address is stored zero-padded, the server user and its rights follow.
  ASSERT_TRUE(GoTo("Pepe"));
  Driver.AnswerModals({Editor(
      [&](TFormEditarUsuario* d) {
        EXPECT_EQ(d->GetCaption(), "Edit user");
        EXPECT_TRUE(console_test::IconShowsImage(d->GetIcon(), Form->ImageList16, Form->AccEditarUsr->GetImageIndex()));
        EXPECT_TRUE(d->edUsuario->GetReadOnly());
        EXPECT_EQ(d->GetActiveControl(), d->edPassword);
        Type(d->edPassword, "nueva1");
        TConsoleDriver::Click(d->chbEliminar);
        TConsoleDriver::Click(d->chbConexionFija);
        EXPECT_EQ(d->GetActiveControl(), d->edIp);
        d->edIp->SetSelStart(0);
        TConsoleDriver::TypeKeys(d->edIp, "10.1.2.3");
        TConsoleDriver::Click(d->BtnAceptar);
      },
      "user-editor-edit")});
  Form->AccEditarUsr->Execute();
  ASSERT_TRUE(GoTo("Pepe"));
  EXPECT_EQ(Users()->FieldByName("sIpConexion")->GetAsString(), "010.001.002.003");
  EXPECT_TRUE(Users()->FieldByName("fIpConexion")->GetAsBoolean());
  ASSERT_TRUE(Kit->GetUser("Pepe", password, description, admin, connections));
  EXPECT_EQ(password, "nueva1");
  EXPECT_EQ(Kit->DatabaseRights("Pepe"), 15);
  EXPECT_TRUE(Users()->FieldByName("pPrivilegios")->IsNull()) << "a right clicked by hand clears the profile";

  // Delete: asks with the name; one of two rows with the name keeps the server user.
  AddRow("Pepe", {});
  ASSERT_TRUE(GoTo("Pepe"));
  String question;
  Driver.AnswerModals({Editor(
                           [&](TFormEditarUsuario* d) {
                             EXPECT_EQ(d->GetCaption(), "Delete user");
                             EXPECT_TRUE(d->BtnAceptar->GetEnabled());
                             EXPECT_FALSE(d->PanelDatos->GetEnabled());
                             TConsoleDriver::Click(d->BtnAceptar);
                           },
                           "user-editor-delete"),
                       Answer(question)});
  Form->AccEliminarUsr->Execute();
  EXPECT_EQ(question, "Do you want to DELETE this record?\r\r\"Pepe\"");
  EXPECT_TRUE(GoTo("Pepe")) << "the other row";
  EXPECT_TRUE(Kit->GetUser("Pepe", password, description, admin, connections));
  EXPECT_GE(Kit->DatabaseRights("Pepe"), 0);
  // No keeps the row.
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) { TConsoleDriver::Click(d->BtnAceptar); }),
                       Answer(question, mrCancel)});
  Form->AccEliminarUsr->Execute();
  EXPECT_TRUE(GoTo("Pepe"));
  // The last row with the name takes the server user with it.
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) { TConsoleDriver::Click(d->BtnAceptar); }),
                       Answer(question)});
  Form->AccEliminarUsr->Execute();
  EXPECT_FALSE(GoTo("Pepe"));
  EXPECT_FALSE(Kit->GetUser("Pepe", password, description, admin, connections));
  EXPECT_EQ(Kit->DatabaseRights("Pepe"), -1);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(UsuariosTest, RefusalsKeepAnAdministratorAndTheConnectedUser) {
  Connect("aDMIN");  // the login's letter case does not matter
  ShowUsersPage();
  AddRow("Pepe", {"fAdmin"});
  Kit->AddUser("Pepe", "clave1", true);
  Kit->AddDatabaseUser("Pepe", AllAdminRights);
  String error;
  // The logged-in user keeps the box and cannot be deleted, with another administrator there.
  ASSERT_TRUE(GoTo(DefaultAdminUser));
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
                         TConsoleDriver::Click(d->chbAdmin);
                         EXPECT_FALSE(d->chbAdmin->GetChecked());
                         TConsoleDriver::Click(d->BtnAceptar);
                         EXPECT_EQ(d->GetModalResult(), mrNone) << "the dialog stays";
                       }),
                       Answer(error)});
  Form->AccEditarUsr->Execute();
  EXPECT_EQ(error, "The administrator rights cannot be removed from the user currently connected to the server.");
  ASSERT_TRUE(GoTo(DefaultAdminUser));
  EXPECT_TRUE(Users()->FieldByName("fAdmin")->GetAsBoolean()) << "the edit was cancelled";
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) { TConsoleDriver::Click(d->BtnAceptar); }), Answer(error)});
  EXPECT_TRUE(EditUser({Users(), Form->TblPrivilegios, Form->SesionAdmin, "aDMIN"}, UserEditDelete));
  EXPECT_EQ(error, "The user currently connected to the server cannot be deleted.");
  EXPECT_TRUE(GoTo(DefaultAdminUser));

  // With two administrators one may lose the box.
  ASSERT_TRUE(GoTo("Pepe"));
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
    TConsoleDriver::Click(d->chbAdmin);
    TConsoleDriver::Click(d->BtnAceptar);
  })});
  Form->AccEditarUsr->Execute();
  ASSERT_TRUE(GoTo("Pepe"));
  EXPECT_FALSE(Users()->FieldByName("fAdmin")->GetAsBoolean());
  EXPECT_EQ(CountAdministrators(Users()), 1);
  EXPECT_EQ(Kit->DatabaseRights("Pepe"), 15) << "the rights it had stay";

  // The only administrator (someone else logged in): neither the box nor the row goes.
  ASSERT_TRUE(GoTo(DefaultAdminUser));
  const TUserEditContext other{Users(), Form->TblPrivilegios, Form->SesionAdmin, "Otro"};
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
                         TConsoleDriver::Click(d->chbAdmin);
                         TConsoleDriver::Click(d->BtnAceptar);
                       }),
                       Answer(error)});
  EXPECT_FALSE(EditUser(other, UserEditEdit));
  EXPECT_EQ(error, LastAdministrator);
  error.clear();
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) { TConsoleDriver::Click(d->BtnAceptar); }), Answer(error)});
  EXPECT_TRUE(EditUser(other, UserEditDelete)) << "the dialog closes with OK";
  EXPECT_EQ(error, LastAdministrator);
  EXPECT_TRUE(GoTo(DefaultAdminUser));

  // A fixed computer without an address: the warning, and the focus on the address.
  ASSERT_TRUE(GoTo("Pepe"));
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
                         TConsoleDriver::Click(d->chbConexionFija);
                         TConsoleDriver::Click(d->BtnAceptar);
                         EXPECT_EQ(d->GetActiveControl(), d->edIp);
                       }),
                       Answer(error)});
  Form->AccEditarUsr->Execute();
  EXPECT_EQ(error,
            "If you want this user to always connect from the same computer, you must enter the IP address of this "
            "computer.");
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(UsuariosTest, PasswordShorterThanFourIsRefusedWithTheNumber) {
  Connect();
  ShowUsersPage();
  String warning;
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
                         FillUser(d, "Luis", "abc");
                         TConsoleDriver::Click(d->BtnAceptar);
                         EXPECT_EQ(d->GetModalResult(), mrNone);
                         EXPECT_EQ(d->GetActiveControl(), d->edPassword);
                       }),
                       Answer(warning)});
  Form->AccAnadirUsr->Execute();
  EXPECT_EQ(warning, "The password must have at least 4 characters");
  EXPECT_FALSE(GoTo("Luis"));
  String password, description;
  bool admin = false;
  Word connections = 0;
  EXPECT_FALSE(Kit->GetUser("Luis", password, description, admin, connections));
}

TEST_F(UsuariosTest, EditorRules) {
  Connect();
  ShowUsersPage();
  Form->TblPrivilegios->AppendRecord({TVariant(), TVariant("Jefe"), TVariant(true), TVariant(true), TVariant(true),
                                      TVariant(true), TVariant(true), TVariant(true), TVariant(true), TVariant(true),
                                      TVariant(true)});
  Form->TblPrivilegios->AppendRecord({TVariant(), TVariant("Consulta"), TVariant(true), TVariant(false),
                                      TVariant(false), TVariant(false), TVariant(false), TVariant(false),
                                      TVariant(false), TVariant(true), TVariant(true)});
  String question;
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
                         // OK needs the name, the full name and the password.
                         EXPECT_FALSE(d->BtnAceptar->GetEnabled());
                         Type(d->edUsuario, "Eva");
                         Type(d->edPassword, "clave1");
                         EXPECT_FALSE(d->BtnAceptar->GetEnabled());
                         Type(d->edNombre, "  ");
                         EXPECT_FALSE(d->BtnAceptar->GetEnabled()) << "trimmed";
                         Type(d->edNombre, "Eva Gil");
                         EXPECT_TRUE(d->BtnAceptar->GetEnabled());
                         // The administrator box sets the rights and locks the other boxes.
                         TConsoleDriver::Click(d->chbRegPropios);
                         TConsoleDriver::Click(d->chbAdmin);
                         for (TDBCheckBox* b : {d->chbCrear, d->chbModificar, d->chbEliminar, d->chbBdsAux,
                                                d->chbImprimir, d->chbExportar, d->chbCambiarClave}) {
                           EXPECT_TRUE(b->GetChecked()) << b->GetName();
                           EXPECT_FALSE(b->GetEnabled()) << b->GetName();
                         }
                         EXPECT_FALSE(d->chbRegPropios->GetChecked());
                         EXPECT_TRUE(Users()->FieldByName("fImportar")->GetAsBoolean());
                         TConsoleDriver::SaveFittingScreenshot(d, "user-editor-administrator");
                         // Without it: import cleared, the auxiliary databases follow create and modify.
                         TConsoleDriver::Click(d->chbAdmin);
                         EXPECT_FALSE(Users()->FieldByName("fImportar")->GetAsBoolean());
                         EXPECT_TRUE(d->chbCrear->GetEnabled());
                         TConsoleDriver::Click(d->chbModificar);
                         EXPECT_FALSE(d->chbBdsAux->GetChecked());
                         EXPECT_FALSE(d->chbBdsAux->GetEnabled());
                         TConsoleDriver::Click(d->chbModificar);
                         EXPECT_TRUE(d->chbBdsAux->GetEnabled());
                         // Profiles: a non-administrator one sets own records and clears change password.
                         d->luPrivilegios->SetFocus();
                         auto choose = [&](const char* Name) {
                           SendMessageA(d->luPrivilegios->GetHandle(), CB_SETCURSEL, ProfileIndex(d, Name), 0);
                           SendMessageA(d->gbDerechos->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                                        reinterpret_cast<LPARAM>(d->luPrivilegios->GetHandle()));
                         };
                         choose("Consulta");
                         EXPECT_EQ(d->luPrivilegios->GetDisplayText(), "Consulta");
                         EXPECT_TRUE(d->chbRegPropios->GetChecked());
                         EXPECT_FALSE(d->chbCambiarClave->GetChecked());
                         EXPECT_FALSE(d->chbCrear->GetChecked());
                         EXPECT_TRUE(d->chbImprimir->GetChecked());
                         choose("Jefe");
                         EXPECT_TRUE(d->chbAdmin->GetChecked());
                         EXPECT_EQ(d->luPrivilegios->GetDisplayText(), "Jefe");
                         // A right clicked by hand clears the profile.
                         TConsoleDriver::Click(d->chbAdmin);
                         EXPECT_EQ(d->luPrivilegios->GetDisplayText(), "");
                         // Show-password shows it in clear.
                         EXPECT_EQ(d->edPassword->GetPasswordChar(), '*');
                         TConsoleDriver::Click(d->chbMostrarPassword);
                         EXPECT_EQ(d->edPassword->GetPasswordChar(), '\0');
                         TConsoleDriver::Click(d->chbMostrarPassword);
                         EXPECT_EQ(d->edPassword->GetPasswordChar(), '*');
                         // Closing with changes asks: No stays, Yes drops them.
                         d->SetModalResult(mrCancel);
                         EXPECT_FALSE(d->CloseQuery());
                         d->SetModalResult(mrNone);
                       }),
                       Answer(question, mrCancel)});
  Form->AccAnadirUsr->Execute();
  EXPECT_EQ(question, "Do you want to CANCEL the modifications made to this record?");
  EXPECT_EQ(Users()->GetState(), dsBrowse);
  EXPECT_FALSE(GoTo("Eva"));

  // Cancelled with Yes: nothing kept; a dialog closed without changes does not ask.
  question.clear();
  Driver.AnswerModals({[&](TCustomForm* F) {
                         auto* d = dynamic_cast<TFormEditarUsuario*>(F);
                         Type(d->edNombre, "Otro nombre");
                         return mrCancel;
                       },
                       Answer(question, mrOk)});
  Form->AccEditarUsr->Execute();
  EXPECT_EQ(question, "Do you want to CANCEL the modifications made to this record?");
  EXPECT_EQ(Users()->GetState(), dsBrowse);
  EXPECT_EQ(Users()->FieldByName("sNombreCompleto")->GetAsString(), "Administrator");
  const Integer before = Driver.ModalsShown();
  Driver.AnswerModals({[](TCustomForm*) { return mrCancel; }});
  Form->AccEditarUsr->Execute();
  EXPECT_EQ(Driver.ModalsShown() - before, 1);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(UsuariosTest, SynchronisationAfterLogin) {
  Connect();
  ShowUsersPage();
  // Counts in step: nothing changes, even with other names.
  AddRow("Pepe", {"fCrear"});
  Kit->AddUser("Zed", "zzzz", false);
  Kit->AddDatabaseUser("Zed", 1);
  Reconnect();
  EXPECT_EQ(ServerUsers(), (std::vector<String>{"Admin", "Zed"}));

  // A row added behind the server's back is created at the next login.
  Form->MainPageControl->ChangeActivePage(Form->tsUsuarios);
  AddRow("Ana", {"fCrear", "fModificar"});
  Form->MainPageControl->ChangeActivePage(Form->tsStatus);
  // With a second client connected nothing changes.
  Client();
  Reconnect();
  EXPECT_EQ(ServerUsers(), (std::vector<String>{"Admin", "Zed"}));
  FreeObject(Clients.back());
  Clients.pop_back();
  Reconnect();
  EXPECT_EQ(ServerUsers(), (std::vector<String>{"Admin", "Ana", "Pepe"}));
  EXPECT_EQ(Kit->DatabaseRights("Ana"), 7);
  EXPECT_EQ(Kit->DatabaseRights("Pepe"), 3);
  EXPECT_EQ(Kit->DatabaseRights("Admin"), AllAdminRights);
  EXPECT_EQ(Kit->DatabaseRights("Zed"), -1);
  EXPECT_TRUE(Form->SesionAdmin->GetActive()) << "the administrator was re-created while logged in";

  // Two rows with one name: created once, from the first row; the next login finds the counts in step.
  Form->MainPageControl->ChangeActivePage(Form->tsUsuarios);
  AddRow("Ana", {});
  Kit->DeleteUser("Pepe");
  Form->MainPageControl->ChangeActivePage(Form->tsStatus);
  Reconnect();
  EXPECT_EQ(ServerUsers(), (std::vector<String>{"Admin", "Ana", "Pepe"}));
  EXPECT_EQ(Kit->DatabaseRights("Ana"), 7);
  // The next login finds the counts in step: a password changed behind the console's back stays.
  Kit->DeleteUser("Pepe");
  Kit->AddUser("Pepe", "otra", false);
  Reconnect();
  String password, description;
  bool admin = false;
  Word connections = 0;
  ASSERT_TRUE(Kit->GetUser("Pepe", password, description, admin, connections));
  EXPECT_EQ(password, "otra");
}

TEST_F(UsuariosTest, SynchronisationNeverLocksTheAdministratorOut) {
  Connect();
  ShowUsersPage();
  Kit->AddUser("Zed", "zzzz", false);
  // A table without the logged-in administrator (only another one).
  ASSERT_TRUE(GoTo(DefaultAdminUser));
  Users()->Edit();
  Users()->FieldByName("fAdmin")->SetAsBoolean(false);
  Users()->Post();
  AddRow("Jefa", {"fAdmin"});
  Form->MainPageControl->ChangeActivePage(Form->tsStatus);
  Reconnect();
  EXPECT_EQ(ServerUsers(), (std::vector<String>{"Admin", "Zed"}));
  EXPECT_EQ(Kit->DatabaseRights("Admin"), AllAdminRights);

  // An empty table.
  Form->MainPageControl->ChangeActivePage(Form->tsUsuarios);
  while (!Users()->IsEmpty()) Users()->Delete();
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "0");
  Form->MainPageControl->ChangeActivePage(Form->tsStatus);
  Reconnect();
  EXPECT_EQ(ServerUsers(), (std::vector<String>{"Admin", "Zed"}));
  EXPECT_TRUE(Form->SesionAdmin->GetActive());
}

TEST_F(UsuariosTest, UsersPageCounterSearchKeysAndSplitter) {
  Connect();
  EXPECT_FALSE(Form->SesionBd->GetActive());
  ShowUsersPage();
  EXPECT_TRUE(Form->SesionBd->GetActive()) << "the page's data opens with the page";
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "1");
  EXPECT_EQ(Form->ConnectedSessions(), 1) << "the status was refreshed with the data session";
  AddRow("Pepe", {});
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "2") << "after post";
  AddRow("Luis", {});
  Users()->First();
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "3") << "after scroll";
  ASSERT_TRUE(GoTo("Luis"));
  Users()->Delete();
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "2") << "after delete";

  // The search box moves to the chosen user and enables the clear action, which resets it.
  Users()->First();
  Form->luUsuario->SetFocus();
  ASSERT_TRUE(Form->luUsuario->Focused());
  Integer pepe = -1;
  for (Integer i = 0; i < Form->luUsuario->GetListCount(); ++i)
    if (Form->luUsuario->GetListText(i) == "Pepe") pepe = i;
  ASSERT_GE(pepe, 0);
  SendMessageA(Form->luUsuario->GetHandle(), CB_SETCURSEL, pepe, 0);
  SendMessageA(Form->ToolBarUsuarios->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Form->luUsuario->GetHandle()));
  EXPECT_EQ(Users()->FieldByName("sUsuario")->GetAsString(), "Pepe");
  EXPECT_TRUE(Form->AccLimpiarUsr->GetEnabled());
  Form->AccLimpiarUsr->Execute();
  EXPECT_FALSE(Form->AccLimpiarUsr->GetEnabled());
  EXPECT_EQ(Form->luUsuario->GetDisplayText(), "");
  // A scroll elsewhere clears it too.
  SendMessageA(Form->luUsuario->GetHandle(), CB_SETCURSEL, pepe, 0);
  SendMessageA(Form->ToolBarUsuarios->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Form->luUsuario->GetHandle()));
  EXPECT_TRUE(Form->AccLimpiarUsr->GetEnabled());
  Form->DBGrid->SetFocus();
  Users()->First();
  EXPECT_FALSE(Form->AccLimpiarUsr->GetEnabled());

  // Keys and the double click reach the editor only on the users page.
  std::vector<String> captions;
  auto record = [&](TCustomForm* F) {
    captions.push_back(F->GetCaption());
    return mrCancel;
  };
  Driver.AnswerModals({record, record, record, record});
  TConsoleDriver::PressKey(Form->DBGrid, VK_RETURN);
  TConsoleDriver::PressKey(Form->DBGrid, VK_INSERT);
  TConsoleDriver::PressKey(Form->DBGrid, VK_DELETE);
  Form->DBGrid->DblClick();
  EXPECT_EQ(captions, (std::vector<String>{"Edit user", "Create user", "Delete user", "Edit user"}));
  Form->MainPageControl->ChangeActivePage(Form->tsServer);
  EXPECT_FALSE(Form->SesionBd->GetActive()) << "the page's data closes with the page";
  EXPECT_EQ(Form->PanelNumUsuarios->GetCaption(), "0");
  const Integer modals = Driver.ModalsShown();
  Form->AccEditarUsr->Execute();
  Form->AccAnadirUsr->Execute();
  TConsoleDriver::PressKey(Form->TimeoutEdit, VK_INSERT);
  EXPECT_EQ(Driver.ModalsShown(), modals);

  // The splitter keeps the notes at least at its minimum and the grid at twice that.
  ShowUsersPage();
  Application->ProcessMessages();
  const Integer minimum = Form->Splitter->GetMinSize();
  Form->Splitter->MoveTo(5);
  EXPECT_EQ(Form->mNotas->GetHeight(), minimum);
  Form->Splitter->MoveTo(10000);
  EXPECT_GE(Form->DBGrid->GetHeight(), 2 * minimum);
  EXPECT_GE(Form->mNotas->GetHeight(), minimum);
  // A drag with the mouse.
  Form->Splitter->MoveTo(80);
  const Integer x = Form->Splitter->GetLeft() + 10, y = Form->Splitter->GetTop() + 1;
  HWND page = Form->tsUsuarios->GetHandle();
  SendMessageA(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(page, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 20));
  SendMessageA(page, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 20));
  EXPECT_EQ(Form->mNotas->GetHeight(), 100);
  TConsoleDriver::SaveFittingScreenshot(Form, "users-page-splitter");
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(UsuariosTest, DenyLoginsKeepsThePageClosedAndDeactivationCountsTheDataSession) {
  Connect();
  bool deny = false;
  Word maxConnections = 0, timeout = 0, interval = 0, expiry = 0, maxDead = 0;
  String folder;
  TStringList allowed, blocked;
  Form->SesionAdmin->GetRemoteConfig(deny, maxConnections, timeout, interval, expiry, maxDead, folder, &allowed,
                                     &blocked);
  Form->SesionAdmin->ModifyRemoteConfig(true, maxConnections, timeout, interval, expiry, maxDead, folder, &allowed,
                                        &blocked);
  Form->ReadServerConfig();
  ASSERT_TRUE(Form->MainPageControl->ChangeActivePage(Form->tsUsuarios));
  EXPECT_FALSE(Form->SesionBd->GetActive());
  EXPECT_FALSE(Form->TblUsuarios->GetActive());
  EXPECT_FALSE(Form->AccAnadirUsr->GetEnabled());
  Form->MainPageControl->ChangeActivePage(Form->tsStatus);
  Form->SesionAdmin->ModifyRemoteConfig(false, maxConnections, timeout, interval, expiry, maxDead, folder, &allowed,
                                        &blocked);
  Form->ReadServerConfig();

  ShowUsersPage();
  EXPECT_TRUE(Form->AccAnadirUsr->GetEnabled());
  String question;
  Driver.AnswerModals({Answer(question, mrCancel)});
  Form->AccDesactivar->Execute();
  EXPECT_EQ(question.rfind("Currently there are users connected to the server.", 0), 0u) << question;
  EXPECT_TRUE(Form->IsServerRunning());
  Driver.AnswerModals({Answer(question)});
  Form->AccDesactivar->Execute();
  EXPECT_FALSE(Form->IsServerRunning());
  EXPECT_FALSE(Form->SesionBd->GetActive());
  EXPECT_NE(Form->MainPageControl->GetActivePage(), Form->tsUsuarios) << "the users tab went away";
  Form->AccActivar->Execute();
}

TEST_F(UsuariosTest, UsersGridScrollsWithBarAndWheelWidensColumnsAndShowsTheNameBold) {
  Connect();
  ShowUsersPage();
  for (Integer i = 1; i < 60; ++i) AddRow("user" + IntToStr(100 + i), {});
  Users()->First();
  Application->ProcessMessages();
  TDBGrid* grid = Form->DBGrid;
  HWND h = grid->GetHandle();
  ASSERT_EQ(Users()->GetRecordCount(), 60);

  // The scroll bar covers the records, its thumb the rows in view.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &info));
  EXPECT_NE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL, 0) << "shown";
  EXPECT_EQ(info.nMax, 59);
  EXPECT_EQ(info.nPage, UINT(grid->GetVisibleRows()));
  EXPECT_EQ(info.nPos, 0);
  SendMessageA(h, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(Users()->GetRecNo(), 60);
  GetScrollInfo(h, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 60 - grid->GetVisibleRows());
  SendMessageA(h, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(Users()->GetRecNo(), 1);

  // Three notches down, one up.
  const TPoint centre = grid->ClientToScreen({grid->GetWidth() / 2, grid->GetHeight() / 2});
  SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-3 * WHEEL_DELTA)), MAKELPARAM(centre.X, centre.Y));
  EXPECT_EQ(Users()->GetRecNo(), 4);
  SendMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(centre.X, centre.Y));
  EXPECT_EQ(Users()->GetRecNo(), 3);

  // A drag from the first title's right border widens the column; a drag inside a title moves none.
  const Integer width = grid->GetColumn(0)->GetWidth();
  const TRect title = grid->CellRect(0, -1);
  const Integer y = title.Height() / 2;
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(title.Right, y));
  SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(title.Right + 40, y));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(title.Right + 40, y));
  EXPECT_EQ(grid->GetColumn(0)->GetWidth(), width + 40);
  EXPECT_EQ(grid->GetColumn(0)->GetFieldName(), "sUsuario");

  EXPECT_TRUE(grid->GetColumn(0)->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_EQ(grid->GetColumn(0)->GetFont()->GetName(), grid->GetFont()->GetName());
  EXPECT_FALSE(grid->GetColumn(1)->HasOwnFont());
  TConsoleDriver::SaveFittingScreenshot(Form, "users-page-60-users");
}

TEST_F(UsuariosTest, TheKitsStandardProfilesAreOfferedAndFillTheRights) {
  Connect();
  ShowUsersPage();
  std::vector<String> listed;
  bool dataEntryRights = false;
  Driver.AnswerModals({Editor([&](TFormEditarUsuario* d) {
    const HWND box = d->luPrivilegios->GetHandle();
    for (LRESULT i = 0, n = SendMessageA(box, CB_GETCOUNT, 0, 0); i < n; ++i) {
      char text[64] = {};
      if (SendMessageA(box, CB_GETLBTEXTLEN, i, 0) < LRESULT(sizeof text)) SendMessageA(box, CB_GETLBTEXT, i, LPARAM(text));
      listed.push_back(text);
    }
    FillUser(d, "Marta", "secreto");
    d->luPrivilegios->SetFocus();
    SendMessageA(box, CB_SETCURSEL, ProfileIndex(d, "Data entry"), 0);
    SendMessageA(d->gbDerechos->GetHandle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    dataEntryRights = d->chbCrear->GetChecked() && d->chbModificar->GetChecked() && !d->chbEliminar->GetChecked() &&
                      !d->chbAdmin->GetChecked();
    d->luPrivilegios->DropDown();
    Application->ProcessMessages();
    EXPECT_TRUE(d->luPrivilegios->GetListVisible());
    TConsoleDriver::SaveScreenshot(d, "user-editor-profiles");
    SendMessageA(box, CB_SHOWDROPDOWN, FALSE, 0);
  })});
  Form->AccAnadirUsr->Execute();
  for (const char* profile : {"Read only", "Data entry", "All rights but administration", "Administrator"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), String(profile)), listed.end()) << profile;
  EXPECT_TRUE(dataEntryRights);
  EXPECT_EQ(Driver.UnexpectedModals(), 0);
}

TEST_F(UsuariosTest, WideColumnsGiveTheUsersGridAHorizontalScrollBar) {
  Connect();
  ShowUsersPage();
  TDBGrid* grid = Form->DBGrid;
  const HWND h = grid->GetHandle();
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  auto columnsWidth = [&] {
    Integer width = 0;
    for (Integer c = 0; c < grid->GetColumnCount(); ++c) width += grid->GetColumn(c)->GetWidth() + 1;
    return width;
  };
  // Narrow columns fit: no scrolling to the side.
  for (Integer c = 0; c < grid->GetColumnCount(); ++c) grid->GetColumn(c)->SetWidth(20);
  Application->ProcessMessages();
  GetScrollInfo(h, SB_HORZ, &info);
  EXPECT_LT(info.nMax, Integer(info.nPage));
  EXPECT_EQ(grid->GetHorzOffset(), 0);

  for (Integer c = 0; c < grid->GetColumnCount(); ++c) grid->GetColumn(c)->SetWidth(180);
  Application->ProcessMessages();
  ASSERT_GT(columnsWidth(), grid->GetClientWidth());
  ASSERT_TRUE(GetScrollInfo(h, SB_HORZ, &info));
  EXPECT_NE(GetWindowLongA(h, GWL_STYLE) & WS_HSCROLL, 0) << "shown";
  EXPECT_EQ(info.nMax, columnsWidth() - 1);
  const Integer indicator = grid->CellRect(0, -1).Left;
  EXPECT_EQ(Integer(info.nPage), grid->GetClientWidth() - indicator);
  TConsoleDriver::SaveFittingScreenshot(Form, "users-grid-wide-columns");

  // A line, then all the way: the last column's right edge meets the grid's.
  SendMessageA(h, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(grid->GetHorzOffset(), 16);
  EXPECT_EQ(grid->CellRect(0, -1).Left, indicator - 16);
  SendMessageA(h, WM_HSCROLL, SB_RIGHT, 0);
  const Integer last = grid->GetColumnCount() - 1;
  EXPECT_EQ(grid->CellRect(last, -1).Right + 1, grid->GetClientWidth());
  GetScrollInfo(h, SB_HORZ, &info);
  EXPECT_EQ(info.nPos, grid->GetHorzOffset());
  TConsoleDriver::SaveFittingScreenshot(Form, "users-grid-scrolled-right");

  // A click lands on the column drawn under it.
  const TRect cell = grid->CellRect(last, 0);
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.Left + 5, cell.Top + 2));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(cell.Left + 5, cell.Top + 2));
  EXPECT_EQ(grid->GetSelectedIndex(), last);
  // Home brings the first column back into view; narrowing the columns scrolls back.
  TConsoleDriver::PressKey(grid, VK_HOME);
  EXPECT_EQ(grid->CellRect(0, -1).Left, indicator);
  SendMessageA(h, WM_HSCROLL, SB_RIGHT, 0);
  for (Integer c = 0; c < grid->GetColumnCount(); ++c) grid->GetColumn(c)->SetWidth(20);
  EXPECT_EQ(grid->GetHorzOffset(), 0);
}
