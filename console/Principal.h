#pragma once
// The console's main window: the two remote sessions, the status timer, the
// actions of the menu and the tool bar, the connection life cycle, the status
// page and the server control, and the server's ini file as the console sees it.
#include "console/ConexionServidor.h"
#include "console/FormBase.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/MainMenu.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timer.h"

struct TServerAddresses {
  String DataAddress;  // at most 15
  Integer DataPort = 12005;
  String AdminAddress;  // at most 15
  Integer AdminPort = 12006;
};
void InitServerAddressRecord(TServerAddresses& Record);

// Entry routines of dialogs and steps that come later: each does nothing yet
// (a dialog's entry answers false).
void SyncServerUsers(TZDBSession* AdminSession, TZDBTable* Users);
bool RunMakeBackup();
bool RunRestoreBackup();
void CheckDataStructure();
bool EditServerConfig(TServerAddresses& Addresses);
bool EditProgramOptions();

class TFormPrincipal : public tFormBase {
 public:
  explicit TFormPrincipal(TComponent* AOwner);
  ~TFormPrincipal() override;

  // Connection life cycle.
  void ConnectAdmin();
  void AfterConnect();
  void DisconnectAdmin();
  void UpdateConnectionState();
  void UpdateCaption();
  bool IsServerRunning();
  void OpenDataSession();
  void CloseDataSession();
  void UpdateHelpContext();
  // Status page.
  void RefreshServerStatus();
  void UpdateSessionActions();
  // Server ini.
  void LoadServerIni();
  void SaveServerIni();
  String ServerIniFileName() const;

  Integer ConnectionLed() const { return FConnectionLed; }
  Integer ServerLed() const { return FServerLed; }
  bool PagesVisible() const { return MainPageControl->GetVisible(); }
  Integer ConnectedSessions() const { return FConnectedSessions; }

  TZDBSession* SesionAdmin;
  TZDBSession* SesionBd;
  TZDBDatabase* DBaseRemota;
  TZDBTable* TblConfig;
  TTimer* TimerEstado;
  TMainMenu* MainMenu;
  TActionList* ActionList;
  TAction *AccConectar, *AccDesconectar, *AccConfigServidor, *AccOpciones, *AccCerrar, *AccBackup, *AccRestore,
      *AccAyuda, *AccAcercaDe, *AccRefrescarEstado, *AccEliminarConexion, *AccActivar, *AccDesactivar;
  TMenuItem *MnuServidor, *MnuHerramientas, *MnuAyuda, *MnuConfigServidor;
  TPanel* ToolBar1;
  TPanel* MainPageControl;
  TPanel* tsStatus;
  TPanel* PanelInfoServidor;
  TEdit *EngineVersionEdit, *ServerMemoryEdit, *MainAddressEdit, *MainPortEdit, *AdminAddressEdit, *AdminPortEdit,
      *UpTimeEdit;
  TListBox* SessionsListView;
  TPanel* PanelNumConexiones;
  TPanel* StatusBar;
  TPanel* StatusPanel;
  TImage* ImgLedConexion;
  TImage* ImgLedEstadoServidor;

  TLoginRecord Login;
  TConnectionSettings Settings;
  TServerAddresses ServerAddresses;
  String RootFolder;
  // The session identifier of each row of the sessions list.
  std::vector<Integer> SessionIds;

  void WndProc(TMessage& Message) override;

 protected:
  void DoShow() override;
  void Paint() override;

 private:
  void FirstPaint();
  void Activate();
  void Deactivate();
  void RemoveSession();
  void SetLed(TImage* Image, Integer Index, const String& Hint);
  bool CloseQuery();
  bool FClosing = false, FFirstPaintDone = false, FBackupBeforeConnect = false;
  Integer FConnectedSessions = 0;
  Integer FConnectionLed = 0, FServerLed = 0;
};
