#pragma once
// The server login dialog, the login record it edits and the program's
// connection settings ("Admin Info" of the program's ini file).
#include "console/ConnectionDialogOptions.h"
#include "console/FormBase.h"
#include "engine/components/ZDBSession.h"
#include "Button.h"
#include "Edit.h"
#include "ExtCtrls.h"
#include "GroupBox.h"
#include "Label.h"
#include "MaskEdit.h"
#include "RadioGroup.h"
#include "SpeedButton.h"

struct TLoginRecord {
  String Host;     // at most 255
  String Address;  // zero-padded, at most 15
  Integer Port = 12005;
  String User;      // at most 15
  String Password;  // at most 15
  Byte Compression = 0;
};
void InitConnectionRecord(TLoginRecord& Record);

struct TConnectionSettings {
  String RemoteHost;
  String RemoteAddress = "127.0.0.1";
  Word RemotePort = 12006;
  String RemoteService;
  Byte RemoteCompression = 0;
  bool RemoteTracing = false;
  bool RemotePinging = false;
  Word RemotePingInterval = 60;
  Word RemoteTimeout = 300;
  // The file held an address of its own (the last login's), not the default.
  bool AddressStored = false;
};
void ReadConnectionSettings(const String& Folder, const String& FileName, TConnectionSettings& Settings);
void WriteConnectionSettings(const String& Folder, const String& FileName, const TConnectionSettings& Settings);
void ApplyConnectionSettings(TZDBSession* Session, bool WithAddress, const TConnectionSettings& Settings);

// The dialog's help context; the main window sets it.
extern Integer LoginHelpContext;

// True when the session is open and passed the mode check.
bool RunConnectionDialog(TZDBSession* Session, const TConnectionDialogOptions& Options, TLoginRecord& Record);

// The dialog's private message: it closes itself with OK.
inline constexpr UINT WM_LOGIN_CONNECTED = 0x8000;

class TFormConexionServidor : public tFormBase {
 public:
  explicit TFormConexionServidor(TComponent* AOwner);

  // Before showing: the caller's switches and record.
  void Setup(TZDBSession* Session, const TConnectionDialogOptions& Options, const TLoginRecord& Record);
  const TLoginRecord& GetRecord() const { return FRecord; }

  // The OK button's state from the edits.
  void UpdateOkButton();
  // Shows or hides the server group (the toggle's action).
  void ShowServerGroup(bool Show);
  bool ServerGroupShown() const { return gbServidor->GetVisible(); }
  // The connect step of the OK button; true when the session passed.
  bool Connect();
  bool FirstPaintDone() const { return FFirstPaintDone; }

  TPanel* PanelCabecera;
  TLabel* LblCabecera;
  TPanel* PanelDatos;
  TLabel* LblUsuario;
  TEdit* edUsuario;
  TLabel* LblPassword;
  TEdit* edPassword;
  TGroupBox* gbServidor;
  TLabel* LblHost;
  TEdit* edHost;
  TLabel* LblIP;
  TMaskEdit* edIP;
  TLabel* LblPuerto;
  TEdit* edPuerto;
  TRadioGroup* rgTipoConexion;
  TButton* BtnAceptar;
  TButton* BtnCancelar;
  TSpeedButton* BtnConfig;

  void WndProc(TMessage& Message) override;

 protected:
  void DoShow() override;
  void Paint() override;

 private:
  void BuildHeader();
  void BuildLoginFields();
  void BuildServerGroup();
  void BuildButtons();
  // Label letters, edit colours and the handlers.
  void WireControls();
  void FoldServerGroup();
  void FirstPaint();
  TZDBSession* FSession = nullptr;
  TConnectionDialogOptions FOptions;
  TLoginRecord FRecord;
  Integer FFullHeight = 0;
  bool FFirstPaintDone = false;
};
