#pragma once
// The program options: the product-wide settings row of "BdRedConfig" (which
// key enciphers the stored files, the shared key, the refresh seconds).
#include "console/FormBase.h"
#include "engine/components/ZDBTable.h"
#include "Button.h"
#include "Edit.h"
#include "GroupBox.h"
#include "Label.h"
#include "RadioGroup.h"

// Config is "BdRedConfig", open. True when confirmed and written. The window's
// icon is the image of Source, the command that opened it.
bool EditProgramOptions(TZDBTable* Config, const TAction* Source = nullptr);

// The separator of the stored key's lines.
inline constexpr const char* ConfigKeySeparator = "\x01\x02\x03";
// A longer key's stored text would not fit "sPassword".
inline constexpr Integer MaxConfigKeyLength = 36;

class TFormConfigOpciones : public tFormBase {
 public:
  TFormConfigOpciones(TComponent* AOwner, TZDBTable* Config);
  void ReadConfigRow();
  void WriteConfigRow();
  Integer SelectedMode() const;

  TGroupBox *gbClave, *gbRefresco;
  TRadioButton *rbClaveUsuario, *rbNinguna, *rbPassword;
  TEdit *edPassword, *edNumSegRefresco;
  TButton *BtnAceptar, *BtnCancelar;

 private:
  void RadioClick();
  void OkClick();
  TZDBTable* FConfig;
  bool FReading = false;
};
