#include "console/Principal.h"

#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/Excepciones.h"
#include "console/UtilInternet.h"
#include "console/Utilidades.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Canvas.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* ServerSection = "Server Parameters";
constexpr const char* StoppedServerText =
    "The server is inactive; the users will not be able to access the information until the server is "
    "activated.\r\r";

String Cut(const String& Text, size_t Length) { return Text.size() > Length ? Text.substr(0, Length) : Text; }

template <typename T>
T* Make(TComponent* Owner, TWinControl* Parent, const String& Name, Integer Left, Integer Top, Integer Width,
        Integer Height) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// The LED pictures: 0 off (grey), 1 on (green), 2 stopped (red).
TColor LedColor(Integer Index) {
  switch (Index) {
    case 1: return static_cast<TColor>(0x00C000);
    case 2: return static_cast<TColor>(0x0000D0);
    default: return static_cast<TColor>(0x909090);
  }
}

}  // namespace

void InitServerAddressRecord(TServerAddresses& Record) { Record = TServerAddresses{}; }

void SyncServerUsers(TZDBSession*, TZDBTable*) {}
bool RunMakeBackup() { return false; }
bool RunRestoreBackup() { return false; }
void CheckDataStructure() {}
bool EditServerConfig(TServerAddresses&) { return false; }
bool EditProgramOptions() { return false; }

TFormPrincipal::TFormPrincipal(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormPrincipal");
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
  SetPosition(poScreenCenter);
  SetClientWidth(640);
  SetClientHeight(440);

  SesionAdmin = new TZDBSession(this);
  SesionAdmin->SetName("SesionAdmin");
  SesionAdmin->SetSessionName("SesionAdmin");
  SesionAdmin->SetSessionType(stRemote);
  SesionAdmin->SetRemotePort(12006);
  SesionAdmin->OnRemoteLogin = [](TObject*, String&, String&, bool&) {};
  SesionBd = new TZDBSession(this);
  SesionBd->SetName("SesionBd");
  SesionBd->SetSessionName("SesionBd");
  SesionBd->SetSessionType(stRemote);
  SesionBd->SetRemotePort(12005);
  DBaseRemota = new TZDBDatabase(this);
  DBaseRemota->SetName("DBaseRemota");
  DBaseRemota->SetDatabaseName("DBaseRemota");
  DBaseRemota->SetSessionName("SesionBd");
  TblConfig = new TZDBTable(this);
  TblConfig->SetName("TblConfig");
  TblConfig->SetSessionName("SesionBd");
  TblConfig->SetDatabaseName("DBaseRemota");
  TblConfig->SetTableName("BdRedConfig");

  TimerEstado = new TTimer(this);
  TimerEstado->SetName("TimerEstado");
  TimerEstado->SetEnabled(false);
  TimerEstado->SetInterval(10000);
  TimerEstado->SetOnTimer([this](TObject*) {
    // Ticks while a modal dialog is up, or while this window is not the active one, ask nothing.
    if (Screen && Screen->GetActiveForm() != this) return;
    if (SesionAdmin->GetActive()) AccRefrescarEstado->Execute();
  });

  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  auto action = [this](const String& Name, const String& Caption, const String& Hint, std::function<void()> Run) {
    auto* a = new TAction(this);
    a->SetName(Name);
    a->SetCaption(Caption);
    a->SetHint(Hint);
    a->OnExecute = [Run](TObject*) { Run(); };
    a->OnChange = [this](TObject*) {
      if (MainMenu && HandleAllocated()) MainMenu->Rebuild();
    };
    ActionList->Add(a);
    return a;
  };
  MainMenu = nullptr;
  AccConectar = action("AccConectar", "&Conectar", "Conectar con el servidor", [this] {
    ConnectAdmin();
    UpdateConnectionState();
    if (SesionAdmin->GetActive()) {
      AccRefrescarEstado->Execute();
      Repaint();
      AfterConnect();
    }
    UpdateHelpContext();
  });
  AccDesconectar = action("AccDesconectar", "&Desconectar", "Desconectar del servidor", [this] {
    bool go = true;
    if (!FClosing && SesionAdmin->GetActive() && !IsServerRunning())
      go = AskConfirmation("Warning",
                           String(StoppedServerText) + "Although the server is inactive, do you want to disconnect now?",
                           true, mkWarning, bmYesNo);
    if (go) {
      DisconnectAdmin();
      UpdateConnectionState();
    }
    UpdateHelpContext();
  });
  AccConfigServidor = action("AccConfigServidor", "&Servidor", "Configurar los parámetros del servidor de datos", [this] {
    if (EditServerConfig(ServerAddresses)) SaveServerIni();
  });
  AccOpciones = action("AccOpciones", "&Opciones", "Configurar las opciones del programa", [this] {
    const bool opened = !SesionBd->GetActive();
    if (opened) OpenDataSession();
    TScopeExit done([&] {
      TblConfig->Close();
      if (opened) CloseDataSession();
    });
    TblConfig->Open();
    EditProgramOptions();
  });
  AccCerrar = action("AccCerrar", "&Salir", "Cerrar el programa", [this] { Close(); });
  AccBackup = action("AccBackup", "Hacer copia de seguridad", "Hacer una copia de seguridad de los datos", [] {});
  AccRestore = action("AccRestore", "Restaurar copia de seguridad", "Restaurar una copia de seguridad", [] {});
  AccAyuda = action("AccAyuda", "Contenidos", "", [] {});
  AccAcercaDe = action("AccAcercaDe", "Acerca de", "", [] {});
  AccRefrescarEstado = action("AccRefrescarEstado", "&Refrescar", "Refrescar la lista de usuarios del servidor",
                              [this] { RefreshServerStatus(); });
  AccEliminarConexion = action("AccEliminarConexion", "&Eliminar conexión", "Eliminar la conexión seleccionada",
                               [this] { RemoveSession(); });
  AccActivar = action("AccActivar", "&Activar el servidor", "Activar el servidor de datos", [this] { Activate(); });
  AccDesactivar = action("AccDesactivar", "&Desactivar el servidor", "Desactivar el servidor de datos",
                         [this] { Deactivate(); });
  AccDesconectar->SetEnabled(false);

  MainMenu = new TMainMenu(this);
  MainMenu->SetName("MainMenu");
  auto menu = [this](TMenuItem* Parent, const String& Name, const String& Caption) {
    auto* item = new TMenuItem(this);
    item->SetName(Name);
    item->Caption = Caption;
    Parent->Add(item);
    return item;
  };
  auto linked = [&](TMenuItem* Parent, const String& Name, TAction* Action) {
    TMenuItem* item = menu(Parent, Name, Action->GetCaption());
    Action->Link(item);
    return item;
  };
  MnuServidor = menu(MainMenu->GetItems(), "MnuServidor", "&Servidor");
  linked(MnuServidor, "MnuConectar", AccConectar);
  linked(MnuServidor, "MnuDesconectar", AccDesconectar);
  menu(MnuServidor, "MnuLinea1", "-");
  linked(MnuServidor, "MnuSalir", AccCerrar);
  MnuHerramientas = menu(MainMenu->GetItems(), "MnuHerramientas", "Herramientas");
  MnuConfigServidor = linked(MnuHerramientas, "MnuConfigServidor", AccConfigServidor);
  linked(MnuHerramientas, "MnuOpciones", AccOpciones);
  linked(MnuHerramientas, "MnuBackup", AccBackup);
  linked(MnuHerramientas, "MnuRestore", AccRestore);
  MnuAyuda = menu(MainMenu->GetItems(), "MnuAyuda", "&Ayuda");
  linked(MnuAyuda, "MnuContenidos", AccAyuda);
  linked(MnuAyuda, "MnuAcercaDe", AccAcercaDe);

  ToolBar1 = Make<TPanel>(this, this, "ToolBar1", 0, 0, 640, 32);
  ToolBar1->SetAlign(alTop);
  ToolBar1->SetBevelOuter(bvNone);
  ToolBar1->SetColor(static_cast<TColor>(0xFCE1CB));
  Integer x = 4;
  for (TAction* a : {AccConectar, AccDesconectar, AccConfigServidor, AccOpciones, AccCerrar}) {
    auto* b = Make<TButton>(this, ToolBar1, "Tb" + a->GetName().substr(3), x, 4, 90, 24);
    a->Link(b);
    x += 94;
  }

  StatusBar = Make<TPanel>(this, this, "StatusBar", 0, 416, 640, 24);
  StatusBar->SetAlign(alBottom);
  StatusBar->SetBevelOuter(bvNone);
  ImgLedConexion = Make<TImage>(this, StatusBar, "ImgLedConexion", 4, 4, 16, 16);
  ImgLedEstadoServidor = Make<TImage>(this, StatusBar, "ImgLedEstadoServidor", 24, 4, 16, 16);
  for (TImage* img : {ImgLedConexion, ImgLedEstadoServidor}) img->SetShowHint(true);
  StatusPanel = Make<TPanel>(this, StatusBar, "StatusPanel", 44, 2, 592, 20);
  StatusPanel->SetBevelOuter(bvLowered);
  StatusPanel->SetAlignment(taLeftJustify);

  MainPageControl = Make<TPanel>(this, this, "MainPageControl", 0, 32, 640, 384);
  MainPageControl->SetAlign(alClient);
  MainPageControl->SetBevelOuter(bvNone);
  MainPageControl->SetVisible(false);
  tsStatus = Make<TPanel>(this, MainPageControl, "tsStatus", 0, 0, 640, 384);
  tsStatus->SetAlign(alClient);
  tsStatus->SetBevelOuter(bvNone);
  tsStatus->SetCaption("");
  PanelInfoServidor = Make<TPanel>(this, tsStatus, "PanelInfoServidor", 8, 8, 624, 112);
  struct {
    TEdit** edit;
    const char *name, *label;
    Integer col, row;
  } fields[] = {
      {&EngineVersionEdit, "EngineVersionEdit", "Versión servidor", 0, 0},
      {&ServerMemoryEdit, "ServerMemoryEdit", "Memoria usada", 1, 0},
      {&MainAddressEdit, "MainAddressEdit", "Dirección normal", 0, 1},
      {&MainPortEdit, "MainPortEdit", "Puerto normal", 1, 1},
      {&AdminAddressEdit, "AdminAddressEdit", "Dirección Admin", 0, 2},
      {&AdminPortEdit, "AdminPortEdit", "Puerto Admin", 1, 2},
      {&UpTimeEdit, "UpTimeEdit", "Tiempo activo", 0, 3},
  };
  for (const auto& f : fields) {
    auto* label = Make<TLabel>(this, PanelInfoServidor, String("Lbl") + f.name, 8 + f.col * 310, 10 + f.row * 25,
                               110, 16);
    label->SetCaption(f.label);
    *f.edit = Make<TEdit>(this, PanelInfoServidor, f.name, 120 + f.col * 310, 6 + f.row * 25, 180, 22);
    (*f.edit)->SetReadOnly(true);
    (*f.edit)->SetColor(SchemeColor(0));
  }
  PanelNumConexiones = Make<TPanel>(this, tsStatus, "PanelNumConexiones", 8, 126, 120, 22);
  PanelNumConexiones->SetHint("Número de conexiones / Conexiones activas");
  PanelNumConexiones->SetShowHint(true);
  PanelNumConexiones->SetCaption("0 / 0");
  Integer bx = 136;
  for (TAction* a : {AccRefrescarEstado, AccEliminarConexion, AccActivar, AccDesactivar}) {
    auto* b = Make<TButton>(this, tsStatus, "Bt" + a->GetName().substr(3), bx, 124, 120, 25);
    a->Link(b);
    bx += 124;
  }
  SessionsListView = Make<TListBox>(this, tsStatus, "SessionsListView", 8, 154, 624, 222);
  SessionsListView->OnClick = [this](TObject*) { UpdateSessionActions(); };

  // Creation steps.
  SetHelpContext(210);
  LoginHelpContext = 410;
  LoadOptions();
  CloseDataSession();
  SesionAdmin->Close();
  DBaseRemota->SetRemoteDatabase(RemoteDatabaseName);
  LoadServerIni();
  RootFolder = IncludeTrailingPathDelimiter(GetRootFolder());
  UpdateCaption();
  if (Application) {
    Application->SetTitle(GetShortTitle());
    Application->OnHint = [this](TObject*) { StatusPanel->SetCaption(" " + Application->GetHint()); };
  }
  ReadConnectionSettings(GetRootFolder(), GetExeFileName(false), Settings);
  ApplyConnectionSettings(SesionAdmin, true, Settings);
  InitConnectionRecord(Login);
  Login.Host = Settings.RemoteHost;
  Login.Address = Cut(ServerAddresses.AdminAddress, 15);
  if (Trim(Login.Host).empty() && NormalizeIPAddress(Login.Address).empty()) {
    String host, address, error;
    if (GetLocalHostInfo(host, address, error)) Login.Address = address;
  }
  Login.Port = ServerAddresses.AdminPort;
  Login.Compression = Settings.RemoteCompression;
}

TFormPrincipal::~TFormPrincipal() {
  try {
    Settings.RemoteHost = Login.Host;
    Settings.RemoteAddress = StripIPLeadingZeros(Login.Address);
    Settings.RemotePort = Word(Login.Port);
    Settings.RemoteCompression = Login.Compression;
    WriteConnectionSettings(GetRootFolder(), GetExeFileName(false), Settings);
  } catch (...) {
  }
  try {
    CloseDataSession();
    SesionAdmin->Close();
  } catch (...) {
  }
  if (Application) {
    Application->OnHint = nullptr;
    Application->OnException = nullptr;
  }
}

void TFormPrincipal::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CREATE:
      tFormBase::WndProc(Message);
      MainMenu->AttachTo(GetHandle());
      return;
    case WM_COMMAND:
      if (HIWORD(Message.WParam) == 0 && Message.LParam == 0 && MainMenu->DispatchCommand(LOWORD(Message.WParam))) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_CLOSE:
      if (!CloseQuery()) {
        Message.Result = 0;
        return;
      }
      FClosing = true;
      try {
        if (AccDesconectar->GetEnabled()) AccDesconectar->Execute();
      } catch (...) {
      }
      break;
    case WM_SIZING: {
      // The window keeps its size.
      RECT r;
      GetWindowRect(GetHandle(), &r);
      *reinterpret_cast<RECT*>(Message.LParam) = r;
      Message.Result = TRUE;
      return;
    }
  }
  tFormBase::WndProc(Message);
}

bool TFormPrincipal::CloseQuery() {
  if (SesionAdmin->GetActive() && !IsServerRunning() &&
      !AskConfirmation("Warning", String(StoppedServerText) + "Do you want to exit the program with the server inactive?",
                       true, mkWarning, bmYesNo))
    return false;
  return AskConfirmation("", "Do you want to exit the program?", false, mkConfirmation, bmYesNo);
}

void TFormPrincipal::DoShow() {
  UpdateConnectionState();
  StatusPanel->SetCaption("");
  if (IsLocalSwitch(GetProgramArguments()))
    RunOrActivateProgram(JoinPath(GetServerFolder(), GetServerExeName()), "", GetServerFolder(), SW_SHOWMINNOACTIVE,
                         "", false);
  tFormBase::DoShow();
}

void TFormPrincipal::Paint() {
  tFormBase::Paint();
  if (!FFirstPaintDone) {
    FFirstPaintDone = true;
    FirstPaint();
  }
}

void TFormPrincipal::FirstPaint() {
  const String version = GetVersionText().substr(0, 4);
  const String stored = ProgramOptions.GetDataVersion();
  if (stored.empty() || stored == version) return;
  FBackupBeforeConnect = AskConfirmation(
      "",
      "Warning: you are running a new version of the Administration program, what means that the data structure "
      "may have changed.\r\rDo you want to make a backup of your data before continuing? (RECOMMENDED)",
      true, mkConfirmation, bmYesNo);
  TScopeExit clear([this] { FBackupBeforeConnect = false; });
  AccConectar->Execute();
}

void TFormPrincipal::ConnectAdmin() {
  try {
    SesionAdmin->Close();
    SesionAdmin->SetRemoteEncryption(true);
    Login.User = ProgramOptions.GetLastUser();
    Login.Password = GetFirstRun() ? String(FirstRunPassword) : String();
    if (!RunConnectionDialog(SesionAdmin, false, false, true, GetFirstRun(), Login)) {
      DisconnectAdmin();
    } else if (Login.Port != ServerAddresses.AdminPort) {
      ShowNotice("", "Please, enter the administration port of the server", mkError);
      DisconnectAdmin();
    } else {
      SetFirstRun(false);
      MainPageControl->SetVisible(true);
      RefreshServerStatus();
    }
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
    DisconnectAdmin();
  }
  UpdateCaption();
}

void TFormPrincipal::AfterConnect() {
  TimerEstado->SetEnabled(false);
  TScopeExit restart([this] { TimerEstado->SetEnabled(SesionAdmin->GetActive() && PagesVisible()); });
  try {
    OpenDataSession();
    SyncServerUsers(SesionAdmin, nullptr);
    String stored;
    try {
      TblConfig->Open();
      stored = TblConfig->FieldByName("sVersionAdmin")->GetAsString();
    } catch (const std::exception&) {
      stored.clear();
    }
    TblConfig->Close();
    CloseDataSession();
    if (FBackupBeforeConnect) {
      AccBackup->Execute();
      FBackupBeforeConnect = false;
    }
    const String version = GetVersionText().substr(0, 4);
    if (version > stored) {
      CheckDataStructure();
    } else {
      ProgramOptions.SetDataVersion(version);
      SaveOptions();
    }
  } catch (const std::exception&) {
    // The checks after a login never stop the console.
  }
}

void TFormPrincipal::DisconnectAdmin() {
  MainPageControl->SetVisible(false);
  TimerEstado->SetEnabled(false);
  try {
    TblConfig->Close();
  } catch (const std::exception&) {
  }
  CloseDataSession();
  SesionAdmin->Close();
  UpdateCaption();
}

bool TFormPrincipal::IsServerRunning() {
  if (!SesionAdmin->GetActive()) return false;
  try {
    return SesionAdmin->GetRemoteUpTime() != -1;
  } catch (const std::exception&) {
    return false;
  }
}

void TFormPrincipal::SetLed(TImage* Image, Integer Index, const String& Hint) {
  TBitmap* bmp = Image->GetPicture()->GetBitmap();
  bmp->SetSize(16, 16);
  TCanvas* c = bmp->GetCanvas();
  c->GetBrush()->SetColor(StatusBar->GetColor());
  c->FillRect(TRect{0, 0, 16, 16});
  c->GetBrush()->SetColor(LedColor(Index));
  c->Ellipse(2, 2, 14, 14);
  Image->Invalidate();
  Image->SetHint(Hint);
}

void TFormPrincipal::UpdateConnectionState() {
  const bool open = SesionAdmin->GetActive();
  AccConectar->SetEnabled(!open);
  AccConfigServidor->SetEnabled(!open);
  AccDesconectar->SetEnabled(open);
  AccOpciones->SetEnabled(open);
  FConnectionLed = open ? 1 : 0;
  SetLed(ImgLedConexion, FConnectionLed, open ? "Connected to the server" : "Not connected to the server");
  const bool running = IsServerRunning();
  FServerLed = running ? 1 : open ? 2 : 0;
  SetLed(ImgLedEstadoServidor, FServerLed, running ? "The server is active" : "The server is inactive");
}

void TFormPrincipal::UpdateCaption() {
  if (!SesionAdmin->GetActive()) {
    SetCaption(Format("%s (disconnected)", GetTitleWithVersion().c_str()));
    return;
  }
  const String server = !SesionAdmin->GetRemoteHost().empty() ? SesionAdmin->GetRemoteHost()
                                                               : SesionAdmin->GetRemoteAddress();
  if (!SesionAdmin->GetRemoteService().empty())
    SetCaption(Format("%s (%s connected to %s at service %s)", GetTitleWithVersion().c_str(), Login.User.c_str(),
                      server.c_str(), SesionAdmin->GetRemoteService().c_str()));
  else
    SetCaption(Format("%s (%s connected to %s at port %s)", GetTitleWithVersion().c_str(), Login.User.c_str(),
                      server.c_str(), IntToStr(SesionAdmin->GetRemotePort()).c_str()));
}

void TFormPrincipal::OpenDataSession() {
  try {
    if (SesionBd->GetActive()) SesionBd->Close();
    SesionBd->SetRemoteHost(Login.Host);
    SesionBd->SetRemoteCompression(SesionAdmin->GetRemoteCompression());
    SesionBd->SetRemoteAddress(SesionAdmin->GetRemoteAddress());
    SesionBd->SetRemotePort(ServerAddresses.DataPort);
    SesionBd->SetRemoteUser(SesionAdmin->GetRemoteUser());
    SesionBd->SetRemotePassword(SesionAdmin->GetRemotePassword());
    SesionBd->Open();
  } catch (const std::exception&) {
  }
}

void TFormPrincipal::CloseDataSession() {
  TWaitCursorScope wait;
  SesionBd->Close();
  for (int i = 0; i < 10; ++i) {
    if (!SesionAdmin->GetActive()) break;
    try {
      if (SesionAdmin->GetRemoteConnectedSessionCount() < 1) break;
    } catch (const std::exception&) {
      break;
    }
    Sleep(100);
    if (Application) Application->ProcessMessages();
  }
}

void TFormPrincipal::UpdateHelpContext() { SetHelpContext(PagesVisible() ? 4100 : 210); }

void TFormPrincipal::RefreshServerStatus() {
  const Integer selected = SessionsListView->GetItemIndex();
  String remembered;
  if (selected >= 0) {
    const String row = SessionsListView->GetItems()->Get(selected);
    const size_t tab = row.find('\t');
    remembered = tab == String::npos ? String() : row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1);
  }
  EngineVersionEdit->SetText("4.26");
  ServerMemoryEdit->SetText(Format("%.2f", SesionAdmin->GetRemoteMemoryUsage()) + " MB");
  const String mainAddress = SesionAdmin->GetRemoteMainAddress();
  MainAddressEdit->SetText(mainAddress.empty() ? String("All IP addresses") : mainAddress);
  MainPortEdit->SetText(IntToStr(SesionAdmin->GetRemoteMainPort()));
  const String adminAddress = SesionAdmin->GetRemoteAdminAddress();
  AdminAddressEdit->SetText(adminAddress.empty() ? String("All IP addresses") : adminAddress);
  AdminPortEdit->SetText(IntToStr(SesionAdmin->GetRemoteAdminPort()));
  const Integer count = SesionAdmin->GetRemoteSessionCount();
  SessionsListView->GetItems()->Clear();
  SessionIds.clear();
  for (Integer n = 1; n <= count; ++n) {
    Integer id = 0;
    TDateTime created = 0, last = 0;
    String user, address, lastAddress;
    bool encrypted = false;
    if (!SesionAdmin->GetRemoteSessionInfo(n, id, created, last, user, address, encrypted, lastAddress)) continue;
    const String shown = address.empty() ? "Disconnected (" + lastAddress + ")" : address;
    SessionsListView->GetItems()->Add(user + "\t" + shown + "\t" + DateTimeToStr(created) + "\t" + DateTimeToStr(last));
    SessionIds.push_back(id);
  }
  if (selected >= 0 && !SessionIds.empty()) {
    for (Integer i = 0; i < SessionsListView->GetItems()->GetCount(); ++i) {
      const String row = SessionsListView->GetItems()->Get(i);
      const size_t tab = row.find('\t');
      if (SameText(row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1), remembered)) {
        SessionsListView->SetItemIndex(i);
        break;
      }
    }
  }
  UpdateSessionActions();
  const Integer upTime = Integer(SesionAdmin->GetRemoteUpTime());
  if (upTime == -1) {
    UpTimeEdit->SetText("Inactive");
    FConnectedSessions = 0;
    AccActivar->SetEnabled(true);
    AccDesactivar->SetEnabled(false);
  } else {
    UpTimeEdit->SetText(IntToStr(upTime) + " seconds");
    FConnectedSessions = SesionAdmin->GetRemoteConnectedSessionCount();
    AccActivar->SetEnabled(false);
    AccDesactivar->SetEnabled(true);
  }
  PanelNumConexiones->SetCaption(IntToStr(Integer(SessionIds.size())) + " / " + IntToStr(FConnectedSessions));
}

void TFormPrincipal::UpdateSessionActions() { AccEliminarConexion->SetEnabled(SessionsListView->GetItemIndex() >= 0); }

void TFormPrincipal::RemoveSession() {
  const Integer row = SessionsListView->GetItemIndex();
  if (row < 0 || row >= Integer(SessionIds.size())) return;
  if (!AskConfirmation("",
                       "If the connection is deleted, the program connected to the server will get errors.\r\rDo you "
                       "want to delete the connection?",
                       true, mkConfirmation, bmYesNo))
    return;
  SesionAdmin->RemoveRemoteSession(SessionIds[size_t(row)]);
  RefreshServerStatus();
}

void TFormPrincipal::Activate() {
  RefreshServerStatus();
  if (AccActivar->GetEnabled()) {
    SesionAdmin->StartRemoteServer();
    RefreshServerStatus();
  }
  UpdateConnectionState();
}

void TFormPrincipal::Deactivate() {
  TScopeExit state([this] { UpdateConnectionState(); });
  RefreshServerStatus();
  if (!AccDesactivar->GetEnabled()) return;
  if (FConnectedSessions > 0 &&
      !AskConfirmation("",
                       "Currently there are users connected to the server. If the server is deactivated all the "
                       "connections will be cancelled.\r\rDo you want to deactivate the server?",
                       true, mkConfirmation, bmYesNo))
    return;
  SesionAdmin->StopRemoteServer();
  RefreshServerStatus();
}

String TFormPrincipal::ServerIniFileName() const { return JoinPath(GetServerFolder(), GetServerIniName()); }

void TFormPrincipal::LoadServerIni() {
  InitServerAddressRecord(ServerAddresses);
  try {
    const bool exists = FileExistsQuiet(ServerIniFileName());
    const TIniFile ini(ServerIniFileName());
    ServerAddresses.DataAddress = Cut(ini.ReadString(ServerSection, "Server Address", ""), 15);
    ServerAddresses.AdminAddress = Cut(ini.ReadString(ServerSection, "Administration Address", ""), 15);
    ServerAddresses.DataPort = ini.ReadInteger(ServerSection, "Server Port", 12015);
    ServerAddresses.AdminPort = ini.ReadInteger(ServerSection, "Administration Port", 12016);
    if (!exists) SaveServerIni();
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, "The server configuration could not be read");
    InitServerAddressRecord(ServerAddresses);
  }
}

void TFormPrincipal::SaveServerIni() {
  TIniFile ini(ServerIniFileName());
  ini.WriteString(ServerSection, "Server Address", ServerAddresses.DataAddress);
  ini.WriteString(ServerSection, "Administration Address", ServerAddresses.AdminAddress);
  ini.WriteInteger(ServerSection, "Server Port", ServerAddresses.DataPort);
  ini.WriteInteger(ServerSection, "Administration Port", ServerAddresses.AdminPort);
  Login.Address = Cut(ServerAddresses.AdminAddress, 15);
  Login.Port = ServerAddresses.AdminPort;
}
