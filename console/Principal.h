#pragma once
// The console's main window: the two remote sessions, the status timer, the
// actions of the menu and the tool bar, the connection life cycle, the status
// page, the configuration page and the server control, and the server's ini
// file as the console sees it.
#include "console/ConexionServidor.h"
#include "console/FormBase.h"
#include "console/MDIWallp.h"
#include "console/UsuariosServidor.h"
#include "console/ehshelprouter.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "ActnList.h"
#include "ExtCtrls.h"
#include "ImageList.h"
#include "ToolBar.h"
#include "ListView.h"
#include "MainMenu.h"
#include "Memo.h"
#include "PageControl.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "Splitter.h"
#include "platform/rtl/DataSource.h"
#include "Timer.h"

struct TServerAddresses {
  String DataAddress;  // at most 15
  Integer DataPort = 12005;
  String AdminAddress;  // at most 15
  Integer AdminPort = 12006;
};
void InitServerAddressRecord(TServerAddresses& Record);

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
  void RepaintNavigator();
  // Status page.
  void RefreshServerStatus();
  void UpdateSessionActions();
  void TimerEstadoTimer();
  // Configuration page.
  void ReadServerConfig();
  void SetConfigEditable();
  void SetConfigReadOnly();
  bool ConfirmLeaveConfigEdit();
  bool ValidateAuthorizedAddresses();
  bool ValidateBlockedAddresses();
  Integer ConfigEditFlag() const { return FConfigEditFlag; }
  // Users page.
  void OpenUsersData();
  void CloseUsersData();
  void ClearUserSearch();
  // The user editor in mode 1 edit, 2 add, 3 delete, while the users page is shown.
  void RunUserEditor(Integer Mode);
  bool UsersPageActive() const;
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
  TZDBTable* TblUsuarios;
  TZDBTable* TblPrivilegios;
  TDataSource *DsUsuarios, *DsPrivilegios;
  TTimer* TimerEstado;
  THelpRouter* HelpRouter;
  TMDIWallpaper* MDIWallpaper;
  TImageList* ImageList16;
  TMainMenu* MainMenu;
  TActionList* ActionList;
  TAction *AccConectar, *AccDesconectar, *AccConfigServidor, *AccOpciones, *AccCerrar, *AccBackup, *AccRestore,
      *AccAyuda, *AccAcercaDe, *AccRefrescarEstado, *AccEliminarConexion, *AccActivar, *AccDesactivar,
      *AccEditarConfig, *AccSalvarConfig, *AccCancelarConfig, *AccAnadirUsr, *AccEditarUsr, *AccEliminarUsr,
      *AccLimpiarUsr;
  TMenuItem *MnuServidor, *MnuHerramientas, *MnuAyuda, *MnuConfigServidor;
  TToolBar* ToolBar1;
  TPageControl* MainPageControl;
  TTabSheet *tsStatus, *tsServer, *tsUsuarios;
  // Status page.
  TToolBar* ToolBarEstado;
  TPanel* PanelInfoServidor;
  TEdit *EngineVersionEdit, *ServerMemoryEdit, *MainAddressEdit, *MainPortEdit, *AdminAddressEdit, *AdminPortEdit,
      *UpTimeEdit;
  TListView* SessionsListView;
  TPopupMenu* PopupEstado;
  TPanel* PanelNumConexiones;
  // Configuration page.
  TToolBar* ToolBarServidor;
  TPanel* PanelConfig;
  TEdit *TimeoutEdit, *DeadSessionIntervalEdit, *DeadSessionExpiresEdit, *MaxDeadSessionsEdit, *TempDirectoryEdit;
  TButton* SelectTempFilesDirButton;
  TMemo *AuthorizedAddressesMemo, *BlockedAddressesMemo;
  // Users page.
  TToolBar* ToolBarUsuarios;
  TDBNavigator* DBNav;
  TDBLookupComboBox* luUsuario;
  TButton* BtnLimpiarUsr;
  TPanel* PanelNumUsuarios;
  TDBGrid* DBGrid;
  TSplitter* Splitter;
  TDBMemo* mNotas;
  TPopupMenu* PopupUsuarios;
  // Status bar.
  TPanel* StatusBar;
  TPanel* StatusPanel;
  TImage* ImgLedConexion;
  TImage* ImgLedEstadoServidor;

  TLoginRecord Login;
  TConnectionSettings Settings;
  TServerAddresses ServerAddresses;
  String RootFolder;

  void WndProc(TMessage& Message) override;
  // Every way out asks here: a pending configuration edit, a stopped server, then the exit question.
  bool CloseQuery() override;
  // Writes the connection settings into the program's ini file.
  void SaveConnectionSettings();

 protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void Paint() override;
  // The user actions' keys reach them only on the users page.
  void KeyDown(Word& Key, TShiftState Shift) override;

 private:
  void FirstPaint();
  void ActivateServer();
  void DeactivateServer();
  // The warning when no administration session is open or clients are connected.
  bool CanStopServerForData();
  void MakeBackup();
  void RestoreBackup();
 public:
  // After a login with an older data version: upgrades the data folder and
  // records the new version only when every database was upgraded.
  void CheckDataStructure();
  // False when it could not run (no session, or clients connected); Upgraded
  // tells whether the upgrade succeeded.
  bool RunStructureUpgrade(bool& Upgraded);
 private:
  void RemoveSession();
  void EditConfig();
  void SaveConfig();
  void CancelConfig();
  void BrowseTempFolder();
  void PageChanging(bool& AllowChange);
  void PageChanged();
  void SetLed(TImage* Image, Integer Index, const String& Hint);
  // The window's parts, made in this order by the constructor.
  void CreateDataComponents();
  void CreateImages();
  void CreateActions();
  TAction* NewAction(const String& Name, const String& Caption, const String& Hint, std::function<void()> Run);
  void CreateConnectionActions();
  void CreatePageActions();
  void SetActionImages();
  void CreateMenus();
  void CreateMainToolBar();
  void CreateStatusBar();
  void CreatePages();
  void BuildStatusPage();
  void BuildConfigPage();
  void BuildUsersPage();
  void DefineUserFields();
  void BuildUsersToolBar();
  void BuildUsersGrid();
  void CreateWallpaper();
  void RunCreationSteps();
  void PlaceUserSearch();
  void ShowUserCount();
  void SplitterMoved();
  bool FClosing = false, FFirstPaintDone = false, FBackupBeforeConnect = false;
  Integer FConfigEditFlag = 0;
  bool FDenyLogins = false;
  bool FTablePasswordGiven = false;
  Word FMaxConnections = 0;
  Integer FConnectedSessions = 0;
  Integer FConnectionLed = 0, FServerLed = 0;
};
