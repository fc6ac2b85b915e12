#pragma once
// The server address dialog: the addresses and ports the server listens on,
// as the console keeps them for the server's ini file.
#include "console/FormBase.h"
#include "console/Principal.h"
#include "Button.h"
#include "Edit.h"
#include "ExtCtrls.h"
#include "GroupBox.h"
#include "Label.h"
#include "MaskEdit.h"

// True when confirmed; Addresses then holds the dialog's values. The window's
// icon is the image of Source, the command that opened it.
bool EditServerConfig(TServerAddresses& Addresses, const TAction* Source = nullptr);

class TFormConfigServidor : public tFormBase {
 public:
  explicit TFormConfigServidor(TComponent* AOwner);
  void ShowAddresses(const TServerAddresses& Addresses);
  // The edits as a record: addresses zero-padded (empty for all), ports
  // defaulted when they are no number.
  TServerAddresses ReadAddresses() const;
  void UpdateOkButton();

  TPanel* PanelInfo;
  TLabel* LblInfo;
  TGroupBox *gbNormal, *gbAdmin;
  TMaskEdit *edIP, *edIPAdmin;
  TEdit *edPuerto, *edPuertoAdmin;
  TButton *BtnAceptar, *BtnCancelar;

 private:
  void OkClick();
};
