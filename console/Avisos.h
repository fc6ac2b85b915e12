#pragma once
// The console's message dialog: every error, notice, warning and question
// goes through RunMessageDialog, sized to its text, with the caption, icon
// and buttons of its kind and mode.
#include "console/FormBase.h"
#include "console/Shader.h"
#include "Buttons.h"
#include "ExtCtrls.h"
#include "ImageList.h"
#include "Label.h"

// Message kinds: default caption, icon and beep.
inline constexpr Byte mkError = 0;
inline constexpr Byte mkInformation = 1;
inline constexpr Byte mkWarning = 2;
inline constexpr Byte mkConfirmation = 3;
// Button modes.
inline constexpr Byte bmYesNo = 0;
inline constexpr Byte bmAcceptCancel = 1;
inline constexpr Byte bmAccept = 2;

// Beep flags of kinds 0 to 3.
extern bool MessageBeeps[4];

// The title when not empty, else the kind's default caption.
String GetMessageCaption(const String& Title, Byte Kind);
// True when the dialog closed with the first button.
bool RunMessageDialog(const String& Title, const String& Text, bool SecondButtonDefault, Byte Kind, Byte Mode);
// RunMessageDialog with the application's stay-on-top windows made normal meanwhile.
bool AskConfirmation(const String& Title, const String& Text, bool SecondButtonDefault, Byte Kind, Byte Mode);
void ShowNotice(const String& Title, const String& Text, Byte Kind);

// Unit start-up: sets the beep table and routes the cipher and file-wipe
// notices to ShowNotice. Shut-down takes the routes back.
void InitializeAvisos();
void FinalizeAvisos();

class TFormAvisos : public tFormBase {
 public:
  explicit TFormAvisos(TComponent* AOwner);

  // Caption, text, icon, buttons and size for one message; no beep, not shown.
  void Prepare(const String& Title, const String& Text, bool SecondButtonDefault, Byte Kind, Byte Mode);

  TPanel* PanelDatos;
  TShader* Shader;
  TLabel* LblMensaje;
  TImage* ImgIcono;
  TPanel* PnlBotones;
  TBitBtn* BtnAceptar;
  TBitBtn* BtnCancelar;
  TImageList* ilIconos;
  // Label height before the text was set (one line).
  Integer InitialLabelHeight = 0;
  Integer IconIndex = -1;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void DoShow() override;
  void Paint() override;

 private:
  bool FFirstPaint = false;
};
