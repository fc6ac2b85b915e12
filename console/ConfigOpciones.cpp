/*
 * Edits the first row of a settings table in a modal dialog: the row is read into the controls
 * before the window shows and is written back only after the user confirms. The stored key is
 * deciphered on the way in and enciphered on the way out with the session key and one separator,
 * so both calls must stay matched. While the row loads, FReading keeps the change handlers from
 * enabling the OK button.
 */
#include "console/ConfigOpciones.h"

#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/ProgramNames.h"
#include "Application.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

// Applies to the shared key only. That key is the text being enciphered, not the cipher's own key,
// so KeyOk's limits do not touch it.
constexpr Integer MinKeyLength = 4;

}  // namespace

// The deleter frees the dialog on every way out of the try block. An error in any step, even in
// WriteConfigRow after OK, is reported and turns the result into false.
bool EditProgramOptions(TZDBTable* Config, const TAction* Source) {
  bool ok = false;
  try {
    std::unique_ptr<TFormConfigOpciones, void (*)(TFormConfigOpciones*)> dialog(
        NewForm<TFormConfigOpciones>(Application, Config), [](TFormConfigOpciones* f) { FreeObject(f); });
    dialog->SetIconFromAction(Source);
    dialog->ReadConfigRow();
    ok = dialog->ShowModal() == mrOk;
    if (ok) dialog->WriteConfigRow();
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
    ok = false;
  }
  if (Application) Application->ProcessMessages();
  return ok;
}

TFormConfigOpciones::TFormConfigOpciones(TComponent* AOwner, TZDBTable* Config) : tFormBase(AOwner), FConfig(Config) {
  SetName("FormConfigOpciones");
  SetCaption("Configuraci\xF3n de opciones");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(420);
  SetClientHeight(330);
  SetHelpContext(520);

  gbClave = MakeControl<TGroupBox>(this, this, "gbClave", 8, 8, 404, 160);
  gbClave->SetCaption(" Selecci\xF3n de clave encriptadora ");
  auto* lblClave = MakeControl<TLabel>(this, gbClave, "LblClave", 10, 20, 384, 30);
  lblClave->SetWordWrap(true);
  lblClave->SetCaption(
      "Seleccione qu\xE9 clave encriptadora utilizar\xE1 el programa para guardar los ficheros en la base de datos");
  rbClaveUsuario = MakeControl<TRadioButton>(this, gbClave, "rbClaveUsuario", 16, 56, 370, 18);
  rbClaveUsuario->SetCaption("&La clave de acceso del usuario");
  rbNinguna = MakeControl<TRadioButton>(this, gbClave, "rbNinguna", 16, 78, 370, 18);
  rbNinguna->SetCaption("Ca&da usuario deber\xE1 introducirla manualmente");
  rbPassword = MakeControl<TRadioButton>(this, gbClave, "rbPassword", 16, 100, 370, 18);
  rbPassword->SetCaption("La &misma clave encriptadora para todos");
  for (TRadioButton* rb : {rbClaveUsuario, rbNinguna, rbPassword}) rb->OnClick = [this](TObject*) { RadioClick(); };
  edPassword = MakeControl<TEdit>(this, gbClave, "edPassword", 34, 124, 250, 22);
  edPassword->SetMaxLength(MaxConfigKeyLength);
  // BtnAceptar is made further down and FReading is still false here, so the constructor must not
  // change this text before the button exists.
  edPassword->OnChange = [this](TObject*) {
    if (!FReading) BtnAceptar->SetEnabled(true);
  };

  gbRefresco = MakeControl<TGroupBox>(this, this, "gbRefresco", 8, 176, 404, 80);
  gbRefresco->SetCaption(" Refresco de los documentos  ");
  auto* lblRefresco = MakeControl<TLabel>(this, gbRefresco, "LblRefresco", 10, 20, 384, 30);
  lblRefresco->SetWordWrap(true);
  lblRefresco->SetCaption(
      "I&ntervalo de tiempo que debe transcurrir para actualizar los documentos del programa con los del servidor");
  edNumSegRefresco = MakeControl<TEdit>(this, gbRefresco, "edNumSegRefresco", 10, 50, 40, 22);
  edNumSegRefresco->SetMaxLength(2);
  AttachNumericValidator(edNumSegRefresco, false, false);
  edNumSegRefresco->OnChange = edPassword->OnChange;
  auto* lblSegundos = MakeControl<TLabel>(this, gbRefresco, "LblSegundos", 56, 54, 80, 16);
  lblSegundos->SetCaption("segundos");

  BtnAceptar = MakeControl<TButton>(this, this, "BtnAceptar", 240, 266, 84, 25);
  BtnAceptar->SetCaption("&Aceptar");
  BtnAceptar->SetDefault(true);
  BtnAceptar->SetEnabled(false);
  BtnAceptar->OnClick = [this](TObject*) { OkClick(); };
  BtnCancelar = MakeControl<TButton>(this, this, "BtnCancelar", 328, 266, 84, 25);
  BtnCancelar->SetCaption("&Cancelar");
  BtnCancelar->SetCancel(true);
  BtnCancelar->SetModalResult(mrCancel);
  SetContainerEditColor(this, 1);
}

// The result is the number kept in "TipoPassword": 2 for one shared key, 1 for manual entry, 0 for
// the user's own key and also when no button is checked.
Integer TFormConfigOpciones::SelectedMode() const {
  return rbPassword->GetChecked() ? 2 : rbNinguna->GetChecked() ? 1 : 0;
}

void TFormConfigOpciones::ReadConfigRow() {
  FReading = true;
  // Resets the flag even when a field or the deciphering throws.
  TScopeExit done([this] { FReading = false; });
  FConfig->First();
  const Integer mode = FConfig->FieldByName("TipoPassword")->GetAsInteger();
  // An unknown mode falls back to the user's key: a stored 7 checks rbClaveUsuario and goes back
  // as 0 on OK.
  TRadioButton* checked = mode == 1 ? rbNinguna : mode == 2 ? rbPassword : rbClaveUsuario;
  edPassword->SetText(
      DecryptFromText(FConfig->FieldByName("sPassword")->GetAsString(), BuildSessionKey(), ConfigKeySeparator));
  edNumSegRefresco->SetText(IntToStr(FConfig->FieldByName("NumSegRefresco")->GetAsInteger()));
  checked->SetChecked(true);
  // Called directly so that the key edit matches the mode whether or not SetChecked raised a
  // click.
  RadioClick();
}

// The key is readable and editable only in shared mode. In the other modes it stays in the edit,
// masked, so WriteConfigRow stores it again and switching modes does not lose it.
void TFormConfigOpciones::RadioClick() {
  const bool shared = rbPassword->GetChecked();
  edPassword->SetReadOnly(!shared);
  edPassword->SetPasswordChar(shared ? '\0' : '*');
  SetControlEditable(edPassword, shared ? 1 : 0, false);
  if (shared && edPassword->CanFocus()) edPassword->SetFocus();
  if (!FReading) BtnAceptar->SetEnabled(true);
}

void TFormConfigOpciones::OkClick() {
  // Three characters are refused and four pass. Returning without a modal result keeps the dialog
  // open.
  if (SelectedMode() == 2 && Integer(edPassword->GetText().size()) < MinKeyLength) {
    ShowNotice("Warning", Format("The password must have at least %d characters", MinKeyLength), mkWarning);
    if (edPassword->CanFocus()) edPassword->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}

void TFormConfigOpciones::WriteConfigRow() {
  // A failure leaves no edit pending.
  TScopeExit cancel([this] {
    // After a successful Post the table has left edit mode and this does nothing; it acts when a
    // step between Edit and Post threw.
    if (FConfig->GetState() == dsEdit || FConfig->GetState() == dsInsert) FConfig->Cancel();
  });
  FConfig->First();
  FConfig->Edit();
  FConfig->FieldByName("TipoPassword")->SetAsInteger(SelectedMode());
  // The ciphertext is as long as the key, so 36 characters give one line of 1 + 48 = 49 characters
  // and no separator is written.
  FConfig->FieldByName("sPassword")
      ->SetAsString(EncryptToText(edPassword->GetText(), BuildSessionKey(), ConfigKeySeparator));
  // Text that is no number becomes 30, and "0" is raised to 1 below.
  Integer seconds = StrToIntDef(Trim(edNumSegRefresco->GetText()), 30);
  if (seconds < 1) seconds = 1;
  FConfig->FieldByName("NumSegRefresco")->SetAsInteger(seconds);
  FConfig->Post();
  SaveOptions();
}
