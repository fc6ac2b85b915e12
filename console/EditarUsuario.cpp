/*
 * Edits one user row through a modal dialog: EditUser builds the form, Prepare puts the row in the
 * state the mode needs, and DoShow fills in what the bound controls don't load by themselves. The
 * data controls write into the row's fields, while the click handlers derive dependent rights from
 * the check boxes. OkClick validates, posts the row and only then changes the server's user, so
 * the table is ahead of the server if that second step fails. FApplying and FApplyingProfile stop
 * the handlers from reacting to changes made by the form itself. CloseQuery compares the row with
 * the values taken at opening to decide whether to ask before discarding.
 */
#include "console/EditarUsuario.h"

#include "console/Avisos.h"
#include "console/ControlMaker.h"
#include "console/Excepciones.h"
#include "console/ProgramNames.h"
#include "console/UsuariosServidor.h"
#include "console/UtilInternet.h"
#include "Application.h"
#include "Label.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

// Compared with the password's size when OK is pressed: "abc" (3) is refused, "abcd" (4) passes.
constexpr Integer MinPasswordLength = 4;
constexpr const char* LastAdministratorText =
    "This is the last administrator user.\r\rCurrent operation cannot be accomplished because at least there must be "
    "one user with administrator rights.";

}  // namespace

// Needs Users on the row to edit or delete, and one of the three modes. The result is true only
// when the dialog closes with mrOk; an exception while building or showing it is reported and
// counts as a cancel.
bool EditUser(const TUserEditContext& Context, Integer Mode) {
  ZDB_ASSERT(Mode == UserEditEdit || Mode == UserEditAdd || Mode == UserEditDelete);
  bool ok = false;
  // Whatever happens, no edit of the row outlives the dialog.
  TScopeExit cancel([&] {
    // The guard is declared before the dialog, so it runs after the form has been freed. A posted
    // row is no longer in an edit or insert state and is left alone.
    const TDataSetState state = Context.Users->GetState();
    if (state == dsEdit || state == dsInsert) Context.Users->Cancel();
  });
  try {
    // The deleter frees the form through FreeObject on each way out, including an exception from
    // Prepare or ShowModal.
    std::unique_ptr<TFormEditarUsuario, void (*)(TFormEditarUsuario*)> dialog(
        NewForm<TFormEditarUsuario>(Application, Context), [](TFormEditarUsuario* f) { FreeObject(f); });
    // Must come before ShowModal: DoShow picks the focus from the mode, and writes derived rights
    // only if the row is already being edited.
    dialog->Prepare(Mode);
    dialog->SetIconFromAction(Context.Action);
    ok = dialog->ShowModal() == mrOk;
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
    ok = false;
  }
  return ok;
}

// The order matters. The data sources come first because the field controls are bound to them as
// they are made, PanelDatos is the parent of what the Build methods create, and the label targets
// can be set only once the controls exist.
TFormEditarUsuario::TFormEditarUsuario(TComponent* AOwner, const TUserEditContext& Context)
    : tFormBase(AOwner), FContext(Context) {
  SetName("FormEditarUsuario");
  SetCaption("Usuario");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(432);
  SetClientHeight(470);
  SetHelpContext(4310);
  BuildDataSources(Context);
  PanelDatos = MakeControl<TPanel>(this, this, "PanelDatos", 0, 0, 432, 402);
  PanelDatos->SetBevelOuter(bvNone);
  BuildUserFields();
  BuildRights();
  BuildConnection();
  BuildNotesAndButtons();
  SetLabelTargets(this, {{"LblUsuario", edUsuario},
                         {"LblPassword", edPassword},
                         {"LblNombre", edNombre},
                         {"LblPerfil", luPrivilegios},
                         {"LblNotas", mNotas}});
  ColorDataControls(this);
}

// Both sources are owned by the form. DsUsuarios feeds the edited row to the controls;
// DsPrivilegios only supplies the list of profiles to choose from.
void TFormEditarUsuario::BuildDataSources(const TUserEditContext& Context) {
  DsUsuarios = new TDataSource(this);
  DsUsuarios->SetName("DsUsuarios");
  DsUsuarios->SetDataSet(Context.Users);
  DsPrivilegios = new TDataSource(this);
  DsPrivilegios->SetName("DsPrivilegios");
  DsPrivilegios->SetDataSet(Context.Profiles);
}

void TFormEditarUsuario::MakeLabel(const String& Name, const String& Caption, Integer Left, Integer Top,
                                   TWinControl* Parent) {
  MakeControl<TLabel>(this, Parent, Name, Left, Top, 100, 16)->SetCaption(Caption);
}

// Binds the edit to the user row through DsUsuarios, so BuildDataSources must have run before this
// is called.
TDBEdit* TFormEditarUsuario::MakeFieldEdit(const String& Name, const char* Field, Integer Left, Integer Top,
                                           Integer Width, TWinControl* Parent) {
  auto* e = MakeControl<TDBEdit>(this, Parent, Name, Left, Top, Width, 21);
  e->SetDataSource(DsUsuarios);
  e->SetDataField(Field);
  return e;
}

void TFormEditarUsuario::BuildUserFields() {
  MakeLabel("LblUsuario", "&Usuario", 10, 12, PanelDatos);
  edUsuario = MakeFieldEdit("edUsuario", "sUsuario", 120, 8, 150, PanelDatos);
  MakeLabel("LblPassword", "&Password", 10, 38, PanelDatos);
  edPassword = MakeFieldEdit("edPassword", "sPassword", 120, 34, 150, PanelDatos);
  edPassword->SetPasswordChar('*');
  chbMostrarPassword = MakeControl<TCheckBox>(this, PanelDatos, "chbMostrarPassword", 282, 36, 140, 18);
  chbMostrarPassword->SetCaption("Mostrar la pass&word");
  // A password character of zero makes the edit show its plain text.
  chbMostrarPassword->OnClick = [this](TObject*) {
    edPassword->SetPasswordChar(chbMostrarPassword->GetChecked() ? '\0' : '*');
  };
  MakeLabel("LblNombre", "&Nombre completo", 10, 64, PanelDatos);
  edNombre = MakeFieldEdit("edNombre", "sNombreCompleto", 120, 60, 302, PanelDatos);
  // These three texts are the ones UpdateOkButton tests, so each keystroke in them can enable or
  // disable OK.
  for (TDBEdit* e : {edUsuario, edPassword, edNombre}) e->OnChange = [this](TObject*) { UpdateOkButton(); };
}

void TFormEditarUsuario::BuildRights() {
  gbDerechos = MakeControl<TGroupBox>(this, PanelDatos, "gbDerechos", 10, 88, 412, 162);
  gbDerechos->SetCaption("Derechos de acceso del usuario");
  MakeLabel("LblPerfil", "Per&fil predefinido", 10, 22, gbDerechos);
  luPrivilegios = MakeControl<TDBLookupComboBox>(this, gbDerechos, "luPrivilegios", 130, 18, 200, 21);
  luPrivilegios->SetListSource(DsPrivilegios);
  luPrivilegios->SetKeyField("IdRegistro");
  luPrivilegios->SetListField("sPerfil");
  // Choosing a profile copies its rights into the row; the row's link to the profile is stored
  // later, by StoreProfile.
  luPrivilegios->OnClick = [this](TObject*) { ProfileChosen(); };
  // One entry per right: the member to fill, the control's name, caption and field, and its cell
  // in a grid of two columns. Cell (1, 0) stays empty, so the administrator box has the first row
  // to itself.
  struct {
    TDBCheckBox** box;
    const char *name, *caption, *field;
    Integer column, row;
  } boxes[] = {
      {&chbAdmin, "chbAdmin", "A&dministrador", "fAdmin", 0, 0},
      {&chbCrear, "chbCrear", "Cr&ear nuevos registros", "fCrear", 0, 1},
      {&chbModificar, "chbModificar", "&Modificar registros", "fModificar", 0, 2},
      {&chbEliminar, "chbEliminar", "E&liminar registros", "fEliminar", 0, 3},
      {&chbBdsAux, "chbBdsAux", "&Bases de datos auxiliares", "fBdsAux", 0, 4},
      {&chbImprimir, "chbImprimir", "&Imprimir", "fImprimir", 1, 1},
      {&chbRegPropios, "chbRegPropios", "Ver &s\xF3lo los registros propios", "fSoloRegistrosPropios", 1, 2},
      {&chbExportar, "chbExportar", "Expor&tar datos", "fExportar", 1, 3},
      {&chbCambiarClave, "chbCambiarClave", "Cambiar la cla&ve encriptadora", "fCambiarClave", 1, 4},
  };
  for (const auto& b : boxes) {
    // Columns are 200 apart and rows 22 apart: chbRegPropios in column 1, row 2 lands at 12 + 200
    // = 212 and 48 + 44 = 92 inside the group box.
    auto* box = MakeControl<TDBCheckBox>(this, gbDerechos, b.name, 12 + b.column * 200, 48 + b.row * 22, 190, 18);
    box->SetCaption(b.caption);
    box->SetDataSource(DsUsuarios);
    box->SetDataField(b.field);
    // The box is captured by value because the loop variable is gone by the time the handler runs.
    box->OnClick = [this, box](TObject*) { RightClick(box); };
    *b.box = box;
  }
}

void TFormEditarUsuario::BuildConnection() {
  gbConexion = MakeControl<TGroupBox>(this, PanelDatos, "gbConexion", 10, 256, 412, 50);
  gbConexion->SetCaption("Conexi\xF3n");
  chbConexionFija = MakeControl<TDBCheckBox>(this, gbConexion, "chbConexionFija", 12, 21, 270, 18);
  chbConexionFija->SetCaption("Cone&xi\xF3n desde un ordenador determinado");
  chbConexionFija->SetDataSource(DsUsuarios);
  chbConexionFija->SetDataField("fIpConexion");
  // The click stores the state in the field at once, without waiting for the box to lose the
  // focus, then opens or closes the address edit to match.
  chbConexionFija->OnClick = [this](TObject*) {
    if (Editing() && chbConexionFija->GetField())
      chbConexionFija->GetField()->SetAsBoolean(chbConexionFija->GetChecked());
    ApplyFixedComputer(true);
  };
  edIp = MakeFieldEdit("edIp", "sIpConexion", 284, 19, 122, gbConexion);
  edIp->SetEditMask(AddressEditMask);
  // The filter gets the caret position as well as the key, since what is acceptable depends on the
  // place in the mask; its result replaces the key typed.
  edIp->OnKeyPress = [this](TObject*, char& Key) { Key = FilterAddressKey(edIp->GetSelStart(), Key); };
}

void TFormEditarUsuario::BuildNotesAndButtons() {
  MakeLabel("LblNotas", "N&otas", 10, 312, PanelDatos);
  mNotas = MakeControl<TDBMemo>(this, PanelDatos, "mNotas", 10, 330, 412, 66);
  mNotas->SetDataSource(DsUsuarios);
  mNotas->SetDataField("mNotas");
  mNotas->SetVerticalScrollBar(true);

  BtnAceptar = MakeControl<TButton>(this, this, "BtnAceptar", 250, 410, 84, 25);
  BtnAceptar->SetCaption("&Aceptar");
  BtnAceptar->SetDefault(true);
  // Starts disabled; Prepare and UpdateOkButton decide when it can be pressed.
  BtnAceptar->SetEnabled(false);
  BtnAceptar->OnClick = [this](TObject*) { OkClick(); };
  BtnCancelar = MakeControl<TButton>(this, this, "BtnCancelar", 338, 410, 84, 25);
  BtnCancelar->SetCaption("&Cancelar");
  BtnCancelar->SetCancel(true);
  // Cancel needs no handler: the modal result starts the closing, and CloseQuery asks about
  // changes on the way.
  BtnCancelar->SetModalResult(mrCancel);
}

// The controls let go of the tables while the dialog's handlers can still run.
TFormEditarUsuario::~TFormEditarUsuario() {
  DsUsuarios->SetDataSet(nullptr);
  DsPrivilegios->SetDataSet(nullptr);
}

// Guards the field writes of the handlers, which also run in delete mode, where the row is only
// being browsed and an assignment to a field would raise an exception.
bool TFormEditarUsuario::Editing() const {
  const TDataSetState state = FContext.Users->GetState();
  return state == dsEdit || state == dsInsert;
}

// Writes only on a real difference, so that repeated passes don't touch the row needlessly. A null
// field is written even for false, which turns "not set" into a definite false. The row must be in
// an edit or insert state.
void TFormEditarUsuario::SetFlag(const char* Name, bool Value) {
  TField* f = FContext.Users->FieldByName(Name);
  if (f->IsNull() || f->GetAsBoolean() != Value) f->SetAsBoolean(Value);
}

// Call once, before showing. The number of administrators and the user's own administrator right
// are taken before Edit or Append, so OkClick can compare the stored state with what was ticked
// since.
void TFormEditarUsuario::Prepare(Integer Mode) {
  FMode = Mode;
  FAdministrators = CountAdministrators(FContext.Users);
  BtnAceptar->SetEnabled(false);
  TZDBTable* users = FContext.Users;
  switch (Mode) {
    case UserEditEdit:
      SetCaption("Edit " + LowerCaseLatin("User"));
      // The name can't be changed on an existing row; OkClick uses it to address the server's
      // user, which has to be found under the same name.
      edUsuario->SetReadOnly(true);
      SetControlEditable(edUsuario, 0, false);
      PanelDatos->SetEnabled(true);
      FWasAdministrator = users->FieldByName("fAdmin")->GetAsBoolean();
      users->Edit();
      break;
    case UserEditAdd:
      SetCaption("Create " + LowerCaseLatin("User"));
      FWasAdministrator = false;
      edUsuario->SetReadOnly(false);
      PanelDatos->SetEnabled(true);
      users->Append();
      break;
    // Deleting leaves the row in browse state. With Editing() false, the handlers and DoShow only
    // adjust the controls and never write to the row.
    default:
      SetCaption("Delete " + LowerCaseLatin("User"));
      FWasAdministrator = users->FieldByName("fAdmin")->GetAsBoolean();
      SetContainerEditable(PanelDatos, 0, false);
      SetContainerEditColor(PanelDatos, 0);
      PanelDatos->SetEnabled(false);
      BtnAceptar->SetEnabled(true);
      break;
  }
}

// Completes the dialog from the prepared row: focus by mode, the stored profile, the enabled state
// of the rights and of the address. The order is important, as the snapshot at the end has to
// include everything derived before it.
void TFormEditarUsuario::DoShow() {
  tFormBase::DoShow();
  TWinControl* first = BtnCancelar;
  if (FMode == UserEditAdd) first = edUsuario;
  if (FMode == UserEditEdit) first = edPassword;
  SetActiveControl(first);
  const TVariant profile = FContext.Users->FieldByName("pPrivilegios")->GetAsVariant();
  // The flag keeps ProfileChosen from running on this assignment; otherwise opening the dialog
  // could overwrite rights set by hand with those of the profile.
  FApplyingProfile = true;
  luPrivilegios->SetKeyValue(profile);
  FApplyingProfile = false;
  ApplyRightsDependencies();
  chbMostrarPassword->SetChecked(false);
  // False, so that a row with a fixed computer doesn't pull the focus away from the control chosen
  // above.
  ApplyFixedComputer(false);
  // Taken last: values that ApplyRightsDependencies has just corrected in the row belong to the
  // starting point and don't make CloseQuery ask.
  FShownValues = RowValues();
}

// Collects the stored fields as text, in field order, so that two snapshots can be compared
// element by element. Calculated and lookup fields are left out. A null gets a marker of its own,
// which keeps it distinct from an empty string: changing null to "" counts as a change.
std::vector<String> TFormEditarUsuario::RowValues() const {
  std::vector<String> values;
  TZDBTable* users = FContext.Users;
  for (Integer i = 0; i < users->GetFieldCount(); ++i) {
    TField* f = users->GetFields()->GetField(i);
    if (f->GetFieldKind() == fkData) values.push_back(f->IsNull() ? String("\x01null") : f->GetAsString());
  }
  return values;
}

// Changing a right by hand breaks the link to the profile. With a profile chosen, unticking
// chbImprimir empties the combo box, and StoreProfile will then clear pPrivilegios. While a
// profile is being applied the link is kept.
void TFormEditarUsuario::RightClick(TDBCheckBox* Box) {
  // The clicked box's state is the field's before the others are derived from it.
  if (Editing() && Box->GetField()) {
    TField* f = Box->GetField();
    if (f->IsNull() || f->GetAsBoolean() != Box->GetChecked()) f->SetAsBoolean(Box->GetChecked());
  }
  if (!FApplyingProfile) luPrivilegios->SetKeyValue(TVariant::Null());
  ApplyRightsDependencies();
}

// Copies the chosen profile's rights to the row. It does nothing when the row isn't being edited,
// no key is chosen or the profile no longer exists.
void TFormEditarUsuario::ProfileChosen() {
  if (FApplyingProfile || !Editing()) return;
  const TVariant key = luPrivilegios->GetKeyValue();
  if (key.IsNull() || key.IsEmpty()) return;
  TZDBTable* profiles = FContext.Profiles;
  // Locate moves Profiles to the chosen row, and the reads below rely on that position.
  if (!profiles->Locate("IdRegistro", key, TLocateOptions{})) return;
  // Setting the fields can make the bound boxes fire their click handlers; under this flag
  // RightClick leaves the combo box's key alone.
  FApplyingProfile = true;
  TScopeExit done([this] { FApplyingProfile = false; });
  for (const char* f : {"fAdmin", "fCrear", "fModificar", "fEliminar", "fBdsAux", "fImprimir", "fExportar"})
    SetFlag(f, profiles->FieldByName(f)->GetAsBoolean());
  // Two rights don't come from the profile: a user who is no administrator is limited to the
  // user's own records and may not change the key. For an administrator, ApplyRightsDependencies
  // sets both.
  if (!profiles->FieldByName("fAdmin")->GetAsBoolean()) {
    SetFlag("fSoloRegistrosPropios", true);
    SetFlag("fCambiarClave", false);
  }
  ApplyRightsDependencies();
}

// Derives the dependent rights from the boxes, not from the fields. An administrator gets every
// right in the list below and no limit to own records, with the single boxes disabled. The writes
// can fire the boxes' handlers and come back here, which FApplying cuts short.
void TFormEditarUsuario::ApplyRightsDependencies() {
  if (FApplying) return;
  FApplying = true;
  TScopeExit done([this] { FApplying = false; });
  const bool admin = chbAdmin->GetChecked();
  for (TDBCheckBox* box : {chbCrear, chbModificar, chbEliminar, chbBdsAux, chbImprimir, chbRegPropios, chbExportar,
                           chbCambiarClave})
    box->SetEnabled(!admin);
  if (Editing()) {
    if (admin) {
      for (const char* f : {"fCrear", "fModificar", "fEliminar", "fImportar", "fExportar", "fBdsAux", "fImprimir",
                            "fCambiarClave"})
        SetFlag(f, true);
      SetFlag("fSoloRegistrosPropios", false);
    } else {
      // Auxiliary databases need both creating and modifying. With chbCrear ticked and
      // chbModificar not, fBdsAux is stored as false and its box is disabled, even if it was
      // ticked before.
      const bool createAndModify = chbCrear->GetChecked() && chbModificar->GetChecked();
      // fImportar has no box in this form: it simply follows the administrator right, true with it
      // and false without.
      SetFlag("fImportar", false);
      SetFlag("fBdsAux", chbBdsAux->GetChecked() && createAndModify);
      chbBdsAux->SetEnabled(createAndModify);
    }
  }
  UpdateOkButton();
}

// Checks only that name, full name and password aren't blank; "   " counts as blank. The length of
// the password and the address wait for ValidateUser, so "abc" enables OK but is then refused.
void TFormEditarUsuario::UpdateOkButton() {
  if (FMode == UserEditDelete) {
    BtnAceptar->SetEnabled(true);
    return;
  }
  BtnAceptar->SetEnabled(!Trim(edUsuario->GetText()).empty() && !Trim(edNombre->GetText()).empty() &&
                         !Trim(edPassword->GetText()).empty());
}

// Makes the address editable only while the fixed computer box is ticked. Focus is true for a
// click by the user and false when the dialog opens.
void TFormEditarUsuario::ApplyFixedComputer(bool Focus) {
  const bool fixed = chbConexionFija->GetChecked();
  SetControlEditable(edIp, fixed ? 1 : 0, false);
  edIp->SetReadOnly(!fixed);
  if (fixed && Focus && edIp->CanFocus()) edIp->SetFocus();
}

// Stops at the first problem, shows it and puts the focus on the control concerned. The address is
// checked only when the connection is tied to one computer.
bool TFormEditarUsuario::ValidateUser() {
  // The mask pads the last part with blanks.
  if (chbConexionFija->GetChecked() && !IsValidIPAddress(Trim(edIp->GetText()))) {
    ShowNotice("",
               "If you want this user to always connect from the same computer, you must enter the IP address of "
               "this computer.",
               mkWarning);
    if (edIp->CanFocus()) edIp->SetFocus();
    return false;
  }
  if (Integer(edPassword->GetText().size()) < MinPasswordLength) {
    ShowNotice("Warning", Format("The password must have at least %d characters", MinPasswordLength), mkWarning);
    if (edPassword->CanFocus()) edPassword->SetFocus();
    return false;
  }
  return true;
}

// Puts the combo box's key into the row, or null when the rights were set by hand. The row must
// still be in edit state, so it is called just before Post.
void TFormEditarUsuario::StoreProfile() {
  const TVariant key = luPrivilegios->GetKeyValue();
  TField* profile = FContext.Users->FieldByName("pPrivilegios");
  if (key.IsNull() || key.IsEmpty())
    profile->Clear();
  else
    profile->SetAsInteger(key.AsInteger());
}

void TFormEditarUsuario::ShowError(const String& Text) { ShowNotice("", Text, mkError); }

// Runs the mode's action. A refused check in add or edit mode returns without a modal result,
// which leaves the dialog open with the row still being edited.
void TFormEditarUsuario::OkClick() {
  // Taking the focus stores what the focused control holds.
  if (!BtnAceptar->CanFocus()) return;
  BtnAceptar->SetFocus();
  // If the focus didn't move, the previous control has kept it and its value may not be in the row
  // yet, so nothing is posted.
  if (GetActiveControl() != BtnAceptar) return;
  TZDBTable* users = FContext.Users;
  TZDBSession* admin = FContext.Admin;
  const String name = users->FieldByName("sUsuario")->GetAsString();
  // After the post the server's side follows; its failures leave the row posted
  // for the next login's synchronisation.
  auto serverSide = [this](const std::function<void()>& Run) {
    // An exception from the server is reported and goes no further; the dialog still closes with
    // mrOk.
    try {
      Run();
    } catch (const std::exception& E) {
      if (Excepcion) Excepcion->Report(E, String());
    }
    SetModalResult(mrOk);
  };
  switch (FMode) {
    case UserEditAdd:
      if (!ValidateUser()) return;
      StoreProfile();
      // Post is outside serverSide: if it raises, the server isn't touched and no modal result is
      // set.
      users->Post();
      serverSide([&] { AddServerUser(admin, users); });
      return;
    case UserEditEdit: {
      if (!ValidateUser()) return;
      // Taking the administrator right away is refused for the user logged in and for the last
      // administrator. With FAdministrators at 1 and FWasAdministrator true the edit stops here;
      // with 2 it goes on.
      if (!chbAdmin->GetChecked()) {
        if (SameText(name, FContext.LoginUser)) {
          ShowError("The administrator rights cannot be removed from the user currently connected to the server.");
          return;
        }
        if (FWasAdministrator && FAdministrators <= 1) {
          ShowError(LastAdministratorText);
          return;
        }
      }
      StoreProfile();
      TField* address = users->FieldByName("sIpConexion");
      // Only a valid address is rewritten in its normal form. An empty or partial one can get here
      // when the fixed computer box isn't ticked, and the field is then left as it is.
      if (const String typed = Trim(edIp->GetText()); IsValidIPAddress(typed))
        address->SetAsString(NormalizeIPAddress(typed));
      users->Post();
      serverSide([&] {
        admin->ModifyRemoteUser(name, users->FieldByName("sPassword")->GetAsString(), "",
                                users->FieldByName("fAdmin")->GetAsBoolean(), UserMaxConnections);
        SetDatabaseRights(admin, users, false);
      });
      return;
    }
    default:
      if (FWasAdministrator && FAdministrators <= 1)
        ShowError(LastAdministratorText);
      else if (SameText(name, FContext.LoginUser))
        ShowError("The user currently connected to the server cannot be deleted.");
      else
        serverSide([this] { DeleteUser(); });
      SetModalResult(mrOk);
      return;
  }
}

// Deletes the row after confirmation, then removes the server's user unless another row still has
// the same name, compared without regard to case. The name is read first because after Delete the
// table stands on a different row.
void TFormEditarUsuario::DeleteUser() {
  TZDBTable* users = FContext.Users;
  const String name = users->FieldByName("sUsuario")->GetAsString();
  if (!ConfirmDeleteRecord(name)) return;
  users->Delete();
  bool kept = false;
  {
    // The search walks the whole table, so the bound controls are held still meanwhile and the
    // position is restored from the bookmark. An empty or no longer valid bookmark is skipped.
    users->DisableControls();
    TScopeExit enable([&] { users->EnableControls(); });
    const TBookmark here = users->GetBookmark();
    for (users->First(); !users->GetEof() && !kept; users->Next())
      kept = SameText(users->FieldByName("sUsuario")->GetAsString(), name);
    if (!here.empty() && users->BookmarkValid(here)) users->GotoBookmark(here);
  }
  if (kept) return;
  // The user's entry in the database is removed while the server's user still exists, then the
  // user itself.
  FContext.Admin->DeleteRemoteDatabaseUser(RemoteDatabaseName, name);
  FContext.Admin->DeleteRemoteUser(name);
}

bool TFormEditarUsuario::CloseQuery() {
  if (!tFormBase::CloseQuery()) return false;
  // After OK, or with nothing being edited, there is nothing to lose and the form closes without a
  // question.
  if (GetModalResult() == mrOk || !Editing()) return true;
  // What the dialog itself derived when it opened is no change of the user's.
  FContext.Users->UpdateRecord();
  // Equal snapshots close silently. The update above brings in text still held by the focused
  // control, so a change typed just before closing is noticed too.
  return RowValues() == FShownValues || ConfirmCancelChanges();
}

void TFormEditarUsuario::DoClose(TCloseAction& Action) {
  tFormBase::DoClose(Action);
  // Drops what was not posted. After a successful OK the row is already out of edit state and this
  // does nothing.
  if (Editing()) FContext.Users->Cancel();
}
