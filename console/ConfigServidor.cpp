/*
 * Shows two pairs of address and port in a modal dialog and hands them back to the caller only on
 * OK. ShowAddresses fills the edits and ReadAddresses turns them into a record again, with
 * addresses normalised in both directions. A change in an edit runs UpdateOkButton, and OkClick
 * may show a warning but still closes the dialog.
 */
#include "console/ConfigServidor.h"

#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/UtilInternet.h"
#include "Application.h"
#include "platform/rtl/Strings.h"

namespace {

// Setting Key to 0 swallows the keystroke. Backspace and Enter must pass, or the user could not
// correct a port or confirm from its edit.
void DigitKeyPress(char& Key) {
  if (!((Key >= '0' && Key <= '9') || Key == '\b' || Key == '\r')) Key = 0;
}

}  // namespace

// Addresses is assigned only after OK, so cancelling leaves the caller's values as they were.
// Errors from the dialog are not caught here and reach the caller.
bool EditServerConfig(TServerAddresses& Addresses, const TAction* Source) {
  bool ok = false;
  {
    // The inner block frees the dialog before the pending messages are processed.
    std::unique_ptr<TFormConfigServidor, void (*)(TFormConfigServidor*)> dialog(
        NewForm<TFormConfigServidor>(Application), [](TFormConfigServidor* f) { FreeObject(f); });
    dialog->SetIconFromAction(Source);
    dialog->ShowAddresses(Addresses);
    ok = dialog->ShowModal() == mrOk;
    if (ok) Addresses = dialog->ReadAddresses();
  }
  if (Application) Application->ProcessMessages();
  return ok;
}

TFormConfigServidor::TFormConfigServidor(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormConfigServidor");
  SetCaption("Configuraci\xF3n del servidor");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(360);
  SetClientHeight(292);
  SetHelpContext(510);

  PanelInfo = MakeControl<TPanel>(this, this, "PanelInfo", 0, 0, 360, 52);
  PanelInfo->SetAlign(alTop);
  PanelInfo->SetBevelOuter(bvNone);
  LblInfo = MakeControl<TLabel>(this, PanelInfo, "LblInfo", 10, 6, 340, 42);
  LblInfo->SetWordWrap(true);
  LblInfo->SetCaption(
      "Introduzca la informaci\xF3n necesaria para configurar el servidor de datos. Esta informaci\xF3n ser\xE1 "
      "efectiva la pr\xF3xima vez que arranque el servidor.");
  StylePanelHeader(PanelInfo, 0);

  // Builds one group and stores its edits in the members passed by reference. Label names come
  // from the edit names: "edIP" gives "LbledIP".
  auto group = [this](const String& Name, const String& Caption, Integer Top, TMaskEdit*& Address,
                      const String& AddressName, TEdit*& Port, const String& PortName) {
    auto* g = MakeControl<TGroupBox>(this, this, Name, 8, Top, 344, 74);
    g->SetCaption(Caption);
    auto* la = MakeControl<TLabel>(this, g, "Lbl" + AddressName, 10, 22, 150, 16);
    la->SetCaption("Direcci\xF3n IP");
    Address = MakeControl<TMaskEdit>(this, g, AddressName, 10, 40, 150, 22);
    Address->SetEditMask(AddressEditMask);
    TMaskEdit* address = Address;
    // The handler runs long after this lambda has returned, so it keeps its own copy of the
    // pointer. The filter needs the caret position as well as the key.
    Address->OnKeyPress = [address](TObject*, char& Key) { Key = FilterAddressKey(address->GetSelStart(), Key); };
    auto* lp = MakeControl<TLabel>(this, g, "Lbl" + PortName, 180, 22, 100, 16);
    lp->SetCaption("Puerto");
    Port = MakeControl<TEdit>(this, g, PortName, 180, 40, 80, 22);
    // Five characters are enough for the highest port, 65535.
    Port->SetMaxLength(5);
    Port->OnKeyPress = [](TObject*, char& Key) { DigitKeyPress(Key); };
    // UpdateOkButton reads both port edits and the OK button, so no text may be set before the
    // constructor has made all three.
    for (TCustomEdit* e : {static_cast<TCustomEdit*>(Address), static_cast<TCustomEdit*>(Port)}) e->OnChange = [this](TObject*) { UpdateOkButton(); };
    return g;
  };
  // A group is 74 high, so this one ends at 134 and the next starts at 140.
  gbNormal = group("gbNormal", " Conexi\xF3n normal al servidor ", 60, edIP, "edIP", edPuerto, "edPuerto");
  gbAdmin = group("gbAdmin", " Conexi\xF3n administrativa al servidor ", 140, edIPAdmin, "edIPAdmin", edPuertoAdmin,
                  "edPuertoAdmin");

  BtnAceptar = MakeControl<TButton>(this, this, "BtnAceptar", 180, 228, 84, 25);
  BtnAceptar->SetCaption("&Aceptar");
  BtnAceptar->SetDefault(true);
  BtnAceptar->SetEnabled(false);
  BtnAceptar->OnClick = [this](TObject*) { OkClick(); };
  BtnCancelar = MakeControl<TButton>(this, this, "BtnCancelar", 268, 228, 84, 25);
  BtnCancelar->SetCaption("&Cancelar");
  BtnCancelar->SetCancel(true);
  BtnCancelar->SetModalResult(mrCancel);
  SetContainerEditColor(this, 1);
  SetActiveControl(edIPAdmin);
}

void TFormConfigServidor::ShowAddresses(const TServerAddresses& Addresses) {
  edIPAdmin->SetText(NormalizeIPAddress(Addresses.AdminAddress));
  edPuertoAdmin->SetText(IntToStr(Addresses.AdminPort));
  edIP->SetText(NormalizeIPAddress(Addresses.DataAddress));
  edPuerto->SetText(IntToStr(Addresses.DataPort));
  // Settles the button even if setting the texts raised no change event.
  UpdateOkButton();
}

// An address never blocks OK (a blank one means every address), so in
// effect both ports must be filled.
void TFormConfigServidor::UpdateOkButton() {
  // A port of blanks counts as empty. Whether the text is a number is left to ReadAddresses.
  BtnAceptar->SetEnabled(!Trim(edPuerto->GetText()).empty() && !Trim(edPuertoAdmin->GetText()).empty());
}

TServerAddresses TFormConfigServidor::ReadAddresses() const {
  TServerAddresses r;
  r.AdminAddress = NormalizeIPAddress(edIPAdmin->GetText()).substr(0, 15);
  // The two defaults differ, so two unreadable ports do not end up on the same number.
  r.AdminPort = StrToIntDef(Trim(edPuertoAdmin->GetText()), 12016);
  r.DataAddress = NormalizeIPAddress(edIP->GetText()).substr(0, 15);
  r.DataPort = StrToIntDef(Trim(edPuerto->GetText()), 12015);
  return r;
}

void TFormConfigServidor::OkClick() {
  // One filled address is enough for the warning, which informs without blocking: the modal result
  // is set either way.
  if (!NormalizeIPAddress(edIPAdmin->GetText()).empty() || !NormalizeIPAddress(edIP->GetText()).empty())
    ShowNotice("Warning",
               "If you experience problems connecting to the Server, come back to this dialog and empty the IP "
               "Address fields.\r\rThis way, the program will use any available IP address in the computer to "
               "perform the connection to the Server.",
               mkWarning);
  SetModalResult(mrOk);
}
