/*
 * Builds and runs the main window of a console that administers a remote database server: it logs
 * in, shows the server's status and sessions, edits its configuration and users, and starts,
 * stops, backs up or restores it. SesionAdmin carries the administration requests while the user
 * is connected; SesionBd is opened for the data tables when a page or task needs them and closed
 * afterwards. User commands run through actions, and their enabled state also serves as a record
 * of what is possible now, recomputed by UpdateConnectionState and RefreshServerStatus.
 * FConfigEditFlag guards unsaved configuration changes, and FClosing marks the shutdown.
 */
#include "console/Principal.h"

#include "console/ControlMaker.h"
#include "console/About.h"
#include "console/ProgramNames.h"
#include "console/Avisos.h"
#include "console/ConfigOpciones.h"
#include "console/ConfigServidor.h"
#include "console/Comun.h"
#include "console/EditarUsuario.h"
#include "console/EstructuraBd.h"
#include "console/Excepciones.h"
#include "console/HacerBackup.h"
#include "console/ImagenesAcciones.h"
#include "console/RestaurarBackup.h"
#include "console/UtilInternet.h"
#include "console/Utilidades.h"
#include "Application.h"
#include "Bitmap.h"
#include "Button.h"
#include "Canvas.h"
#include "Label.h"
#include "ToolBar.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// LoadServerIni and SaveServerIni both go through this section name; changing it would make the
// console read defaults instead of the values stored earlier.
constexpr const char* ServerSection = "Server Parameters";
// First half of two warnings, the one in AccDesconectar and the one in CloseQuery. It ends in a
// blank line so that the caller can append its own question.
constexpr const char* StoppedServerText =
    "The server is inactive; the users will not be able to access the information until the server is "
    "activated.\r\r";

String Cut(const String& Text, size_t Length) { return Text.size() > Length ? Text.substr(0, Length) : Text; }

// A tool bar with a tool button per action, showing it and running it.
TToolBar* MakeToolBar(TComponent* Owner, TWinControl* Parent, const String& Name,
                      std::initializer_list<TAction*> Actions) {
  auto* bar = MakeControl<TToolBar>(Owner, Parent, Name, 0, 0, 640, 32);
  bar->SetAlign(alTop);
  bar->SetShowCaptions(true);
  bar->SetList(true);
  bar->SetFlat(true);
  bar->SetWrapable(false);
  bar->SetShowHint(true);
  for (TAction* a : Actions) {
    // The image list comes from the first action whose list has one, so SetActionImages has to run
    // before a bar is built; the constructor's order sees to that.
    if (!bar->GetImages() && a->GetActionList()) bar->SetImages(a->GetActionList()->GetImages());
    auto* b = new TToolButton(Owner);
    // Drops the three-letter "Acc" prefix: AccConectar on ToolBar1 gives "ToolBar1_Conectar". The
    // bar's name in front keeps component names distinct when one action sits on two bars, as
    // AccActivar does on the status and configuration pages.
    b->SetName(Name + "_" + a->GetName().substr(3));
    b->SetToolBar(bar);
    b->SetAction(a);
  }
  return bar;
}

// A page's tool bar: buttons that don't fit the page's width wrap onto another
// row, and what lies below the bar moves down with it (the lowest control
// gives up the height it would push out of the page).
TToolBar* MakePageToolBar(TComponent* Owner, TTabSheet* Page, const String& Name,
                          std::initializer_list<TAction*> Actions) {
  TToolBar* bar = MakeToolBar(Owner, Page, Name, Actions);
  AttachToolBarGradient(bar, false);
  // "given" is the bar's height at creation and "shifted" the movement applied so far, so a
  // repeated resize event moves nothing twice. With a bar of 32 that wraps to 64, the shift is 64
  // - 32 - 0 = 32; a second event at 64 gives 64 - 32 - 32 = 0; back at 32 it gives -32 and the
  // controls move up again.
  bar->OnResize = [bar, Page, shifted = Integer(0), given = bar->GetHeight()](TObject*) mutable {
    const Integer shift = bar->GetHeight() - given - shifted;
    if (shift == 0) return;
    shifted += shift;
    const Integer room = Page->GetClientHeight();
    for (Integer i = 0; i < Page->GetControlCount(); ++i) {
      TControl* c = Page->GetControl(i);
      // Aligned controls are placed by the page's own layout, so moving them here as well would
      // count the bar's growth twice.
      if (c == bar || c->GetAlign() != alNone) continue;
      const Integer bottom = c->GetTop() + c->GetHeight();
      // A control gives up height just when the move would push its bottom out of a page that
      // already has a height. With 376 pixels of room, a list at 150 that is 222 high ends at 372;
      // a shift of 32 would take it to 404, so its height becomes 190. The floor of 40 keeps
      // something visible.
      const Integer height = shift > 0 && room > 0 && bottom + shift > room ? std::max<Integer>(40, c->GetHeight() - shift)
                                                                            : c->GetHeight();
      c->SetBounds(c->GetLeft(), c->GetTop() + shift, c->GetWidth(), height);
    }
  };
  return bar;
}

// The LED pictures: 0 off (grey), 1 on (green), 2 stopped (red).
TColor LedColor(Integer Index) {
  // A TColor holds blue, green and red from the high byte to the low one, which is why 0x0000D0 is
  // red. The order of the cases fixes the picture indexes that SetLed and the session list use.
  switch (Index) {
    case 1: return static_cast<TColor>(0x00C000);
    case 2: return static_cast<TColor>(0x0000D0);
    default: return static_cast<TColor>(0x909090);
  }
}

// A quiet pattern in the tool bar's blue for the empty window.
std::unique_ptr<TBitmap> WallpaperPicture() {
  auto bmp = std::make_unique<TBitmap>(50, 50, pf24bit);
  TCanvas* c = bmp->GetCanvas();
  c->GetBrush()->SetColor(static_cast<TColor>(0xFAF4EE));
  c->FillRect(TRect{0, 0, 50, 50});
  c->GetBrush()->SetColor(static_cast<TColor>(0xFCEBDD));
  // Two opposite 25-pixel squares over the lighter fill form a checkerboard, and the pattern runs
  // on unbroken when copies of the bitmap are laid side by side.
  c->FillRect(TRect{0, 0, 25, 25});
  c->FillRect(TRect{25, 25, 50, 50});
  return bmp;
}

// The value a configuration number edit sends: the 16-bit fields must not
// wrap, so a pasted negative number is sent as 0 and a large one as 65535.
Word ConfigNumber(TEdit* Edit) {
  // The text is read into 64 bits first so that a large number is recognised as such: 70000 cast
  // straight to Word would become 4464, while here it is sent as 65535. The edit is corrected too,
  // so the user sees the number that is sent.
  const int64_t value = StrToInt64(Edit->GetText());
  if (value > 65535) Edit->SetText("65535");
  if (value < 0) Edit->SetText("0");
  return Word(value < 0 ? 0 : value > 65535 ? 65535 : value);
}

}  // namespace

// Puts the record back to its default values. LoadServerIni uses it before reading and again after
// a failure, so that a half-read ini leaves no mixture behind.
void InitServerAddressRecord(TServerAddresses& Record) { Record = TServerAddresses{}; }

// The order of these calls matters. The images come before the actions, which append their glyphs
// to the same list; the actions come before the menus and bars that link to them; the pages exist
// before their contents are built. RunCreationSteps goes last because it touches menu items,
// edits, buttons and sessions from the earlier steps.
TFormPrincipal::TFormPrincipal(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormPrincipal");
  SetBorderStyle(bsSingle);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
  SetPosition(poScreenCenter);
  // The menu bar comes on top of the client area the pages need.
  SetClientWidth(646);
  SetClientHeight(510);

  CreateDataComponents();
  CreateImages();
  CreateActions();
  CreateMenus();
  CreateMainToolBar();
  CreateStatusBar();
  CreatePages();
  BuildStatusPage();
  BuildConfigPage();
  BuildUsersPage();
  CreateWallpaper();
  RunCreationSteps();
}

// The sessions, the remote database and its tables, the status timer and the help.
void TFormPrincipal::CreateDataComponents() {
  SesionAdmin = new TZDBSession(this);
  SesionAdmin->SetName("SesionAdmin");
  // Tables and the database refer to their session and database by name, so these strings have to
  // match the SetSessionName and SetDatabaseName calls further down. A renamed session has to be
  // renamed there as well.
  SesionAdmin->SetSessionName("SesionAdmin");
  SesionAdmin->SetSessionType(stRemote);
  SesionAdmin->SetRemotePort(12006);
  SesionAdmin->OnRemoteLogin = [](TObject*, String&, String&, bool&) {};
  SesionBd = new TZDBSession(this);
  SesionBd->SetName("SesionBd");
  SesionBd->SetSessionName("SesionBd");
  SesionBd->SetSessionType(stRemote);
  // Just a starting value: OpenDataSession sets the port from ServerAddresses.DataPort before it
  // opens the session.
  SesionBd->SetRemotePort(12005);
  // An encrypted table asks once for the product's table password: a second
  // asking means it is not the one, and the open fails instead of asking forever.
  SesionBd->OnPassword = [this](TObject*, bool& Continue) {
    // The first request finds the flag false, adds the password and continues; the second finds it
    // true and stops. OpenDataSession clears the flag once the session is open, so a new data
    // session gets one attempt of its own.
    Continue = !FTablePasswordGiven;
    if (!Continue) return;
    SesionBd->AddPassword(GetTablePassword());
    FTablePasswordGiven = true;
  };
  DBaseRemota = new TZDBDatabase(this);
  DBaseRemota->SetName("DBaseRemota");
  DBaseRemota->SetDatabaseName("DBaseRemota");
  DBaseRemota->SetSessionName("SesionBd");
  TblConfig = new TZDBTable(this);
  TblConfig->SetName("TblConfig");
  TblConfig->SetSessionName("SesionBd");
  TblConfig->SetDatabaseName("DBaseRemota");
  TblConfig->SetTableName("BdRedConfig");
  TblUsuarios = new TZDBTable(this);
  TblUsuarios->SetName("TblUsuarios");
  TblUsuarios->SetSessionName("SesionBd");
  TblUsuarios->SetDatabaseName("DBaseRemota");
  TblUsuarios->SetTableName("BdRedUsuarios");
  TblUsuarios->SetIndexName("IdUsuario");
  TblPrivilegios = new TZDBTable(this);
  TblPrivilegios->SetName("TblPrivilegios");
  TblPrivilegios->SetSessionName("SesionBd");
  TblPrivilegios->SetDatabaseName("DBaseRemota");
  TblPrivilegios->SetTableName("BdRedPrivilegios");
  DsUsuarios = new TDataSource(this);
  DsUsuarios->SetName("DsUsuarios");
  DsUsuarios->SetDataSet(TblUsuarios);
  DsPrivilegios = new TDataSource(this);
  DsPrivilegios->SetName("DsPrivilegios");
  DsPrivilegios->SetDataSet(TblPrivilegios);

  TimerEstado = new TTimer(this);
  TimerEstado->SetName("TimerEstado");
  // Stays off until there is something to ask: AfterConnect and PageChanged turn it on while the
  // administration session is active and the status page is shown. The interval is ten seconds.
  TimerEstado->SetEnabled(false);
  TimerEstado->SetInterval(10000);
  TimerEstado->SetOnTimer([this](TObject*) { TimerEstadoTimer(); });

  HelpRouter = new THelpRouter(this);
  HelpRouter->SetName("HelpRouter");
  HelpRouter->SetHelpType(htHTMLhelp);
  HelpRouter->SetShowType(stMain);
  HelpRouter->SetCHMPopupTopics("CSHelp.txt");
  HelpRouter->SetValidateID(false);
}

// The status LEDs, first in the window's image list.
void TFormPrincipal::CreateImages() {
  ImageList16 = new TImageList(16, 16, this);
  ImageList16->SetName("ImageList16");
  // These three must stay first and in this order. SetLed and the rows in RefreshServerStatus use
  // the indexes 0 to 2 directly, and the action glyphs are appended after them.
  for (Integer i = 0; i < 3; ++i) {
    TBitmap led(16, 16, pf24bit);
    // Fuchsia marks the area that AddMasked makes transparent, so the round LED can be drawn over
    // whatever background colour lies beneath it.
    led.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    led.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
    led.GetCanvas()->GetBrush()->SetColor(LedColor(i));
    led.GetCanvas()->Ellipse(2, 2, 14, 14);
    ImageList16->AddMasked(&led, clFuchsia);
  }
}

void TFormPrincipal::CreateActions() {
  ActionList = new TActionList(this);
  ActionList->SetName("ActionList");
  // The actions' OnChange handler tests this pointer, and actions already change while they are
  // set up, before CreateMenus has made a menu. It has to be null until then.
  MainMenu = nullptr;
  CreateConnectionActions();
  CreatePageActions();
  SetActionImages();
}

// Creates an action owned by the form, puts it in ActionList and wraps Run as its execute handler.
// The name should keep the "Acc" prefix, because MakeToolBar cuts three characters off it to name
// the button.
TAction* TFormPrincipal::NewAction(const String& Name, const String& Caption, const String& Hint,
                                   std::function<void()> Run) {
  auto* a = new TAction(this);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Hint);
  a->OnExecute = [Run](TObject*) { Run(); };
  // A change to an action, such as enabling it, has to reach the window's menu bar. Before the
  // window handle exists there is nothing to rebuild; WM_CREATE attaches the menu later.
  a->OnChange = [this](TObject*) {
    if (MainMenu && HandleAllocated()) MainMenu->Rebuild();
  };
  ActionList->Add(a);
  return a;
}

// The menu's and the main tool bar's actions.
void TFormPrincipal::CreateConnectionActions() {
  AccConectar = NewAction("AccConectar", "&Conectar", "Conectar con el servidor", [this] {
    // ConnectAdmin handles its own errors, so the session's active state afterwards is what tells
    // whether the login worked. AfterConnect comes after the repaint, so the status page is
    // visible while the longer checks run.
    ConnectAdmin();
    UpdateConnectionState();
    if (SesionAdmin->GetActive()) {
      AccRefrescarEstado->Execute();
      Repaint();
      AfterConnect();
    }
    UpdateHelpContext();
    RepaintNavigator();
  });
  AccDesconectar = NewAction("AccDesconectar", "&Desconectar", "Desconectar del servidor", [this] {
    bool go = true;
    // When the window is closing, CloseQuery has already asked about an inactive server, and
    // FClosing keeps the same question from appearing twice.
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
  AccConfigServidor = NewAction("AccConfigServidor", "&Servidor", "Configurar los par\xE1metros del servidor de datos", [this] {
    if (EditServerConfig(ServerAddresses, AccConfigServidor)) SaveServerIni();
  });
  AccOpciones = NewAction("AccOpciones", "&Opciones", "Configurar las opciones del programa", [this] {
    // The users page may already hold the data session open. OpenDataSession would close and
    // reopen it, and closing it here would take the page's tables away, so this action opens the
    // session just when it is not active and closes just what it opened.
    const bool opened = !SesionBd->GetActive();
    if (opened) OpenDataSession();
    // Runs on an exception as well. The table is closed before its session.
    TScopeExit done([&] {
      TblConfig->Close();
      if (opened) CloseDataSession();
    });
    TblConfig->Open();
    EditProgramOptions(TblConfig, AccOpciones);
  });
  AccCerrar = NewAction("AccCerrar", "&Salir", "Cerrar el programa", [this] { Close(); });
  AccBackup = NewAction("AccBackup", "Hacer copia de seguridad", "Hacer una copia de seguridad de los datos",
                     [this] { MakeBackup(); });
  AccRestore = NewAction("AccRestore", "Restaurar copia de seguridad", "Restaurar una copia de seguridad",
                      [this] { RestoreBackup(); });
  AccAyuda = NewAction("AccAyuda", "Contenidos", "", [] {
    if (Application) Application->HelpCommand(11, 0);
  });
  AccAcercaDe = NewAction("AccAcercaDe", "Acerca de", "", [] { ShowAboutBox(); });
}

// The pages' actions.
void TFormPrincipal::CreatePageActions() {
  AccRefrescarEstado = NewAction("AccRefrescarEstado", "&Refrescar", "Refrescar la lista de usuarios del servidor",
                              [this] { RefreshServerStatus(); });
  AccEliminarConexion = NewAction("AccEliminarConexion", "&Eliminar conexi\xF3n", "Eliminar la conexi\xF3n seleccionada",
                               [this] { RemoveSession(); });
  AccActivar = NewAction("AccActivar", "&Activar el servidor", "Activar el servidor de datos", [this] { ActivateServer(); });
  AccDesactivar = NewAction("AccDesactivar", "&Desactivar el servidor", "Desactivar el servidor de datos",
                         [this] { DeactivateServer(); });
  AccEditarConfig = NewAction("AccEditarConfig", "Edi&tar configuraci\xF3n", "Editar la configuraci\xF3n del servidor",
                           [this] { EditConfig(); });
  AccSalvarConfig = NewAction("AccSalvarConfig", "&Salvar configuraci\xF3n", "Salvar la configuraci\xF3n del servidor",
                           [this] { SaveConfig(); });
  AccCancelarConfig = NewAction("AccCancelarConfig", "&Cancelar modificaciones", "Cancelar las modificaciones al servidor",
                             [this] { CancelConfig(); });
  // The literals are split after \xF1 because a hex escape takes in the hex digits that follow it,
  // and the "a" of "adir" is one. In the hint, the part before the bar is the short text for the
  // tooltip and the part after it the long text.
  AccAnadirUsr = NewAction("AccAnadirUsr", "&A\xF1" "adir usuario", "A\xF1" "adir usuario|A\xF1" "adir un nuevo usuario",
                        [this] { RunUserEditor(UserEditAdd); });
  // Insert, Return and Delete without modifiers are ordinary editing keys elsewhere in the window.
  // RunUserEditor therefore does nothing unless the users page is showing with its table open.
  AccAnadirUsr->SetShortCut(VK_INSERT);
  AccEditarUsr = NewAction("AccEditarUsr", "&Editar usuario", "Editar usuario|Modificar los datos del usuario actual",
                        [this] { RunUserEditor(UserEditEdit); });
  AccEditarUsr->SetShortCut(VK_RETURN);
  AccEliminarUsr = NewAction("AccEliminarUsr", "E&liminar usuario", "Eliminar usuario|Eliminar el usuario actual",
                          [this] { RunUserEditor(UserEditDelete); });
  AccEliminarUsr->SetShortCut(VK_DELETE);
  AccLimpiarUsr = NewAction("AccLimpiarUsr", "", "Limpiar el campo de b\xFAsqueda de usuario", [this] { ClearUserSearch(); });
  // Nothing is connected and nothing searched for yet. DoClose reads this action's enabled state
  // as "connected", so it must not start out enabled.
  AccDesconectar->SetEnabled(false);
  AccLimpiarUsr->SetEnabled(false);
}

void TFormPrincipal::SetActionImages() {
  // The pictures follow the status LEDs in the window's image list.
  ActionList->SetImages(ImageList16);
  // Pairs an action with its glyph. AddActionImage returns the index the picture got in the list,
  // so the order of this table is free, but a new action has no picture until it is listed here.
  const std::pair<TAction*, TActionGlyph> images[] = {
      {AccConectar, agConnect},           {AccDesconectar, agDisconnect},
      {AccConfigServidor, agServer},      {AccOpciones, agOptions},
      {AccCerrar, agExit},                {AccBackup, agBackup},
      {AccRestore, agRestore},            {AccAyuda, agHelp},
      {AccAcercaDe, agAbout},             {AccRefrescarEstado, agRefresh},
      {AccEliminarConexion, agRemoveSession}, {AccActivar, agActivate},
      {AccDesactivar, agDeactivate},      {AccEditarConfig, agEditConfig},
      {AccSalvarConfig, agSaveConfig},    {AccCancelarConfig, agCancelConfig},
      {AccAnadirUsr, agAddUser},          {AccEditarUsr, agEditUser},
      {AccEliminarUsr, agDeleteUser},     {AccLimpiarUsr, agClearSearch}};
  for (const auto& [a, glyph] : images) a->SetImageIndex(AddActionImage(ImageList16, glyph));
  SetIcon(GetProgramIcon());
}

void TFormPrincipal::CreateMenus() {
  MainMenu = new TMainMenu(this);
  MainMenu->SetName("MainMenu");
  auto menu = [this](TMenuItem* Parent, const String& Name, const String& Caption) {
    auto* item = new TMenuItem(this);
    item->SetName(Name);
    item->Caption = Caption;
    Parent->Add(item);
    return item;
  };
  // Copies the action's present caption into a new item and then links the two, so the item runs
  // the action.
  auto linked = [&](TMenuItem* Parent, const String& Name, TAction* Action) {
    TMenuItem* item = menu(Parent, Name, Action->GetCaption());
    Action->Link(item);
    return item;
  };
  MnuServidor = menu(MainMenu->GetItems(), "MnuServidor", "&Servidor");
  linked(MnuServidor, "MnuConectar", AccConectar);
  linked(MnuServidor, "MnuDesconectar", AccDesconectar);
  // A caption of "-" makes the item a separator line.
  menu(MnuServidor, "MnuLinea1", "-");
  linked(MnuServidor, "MnuSalir", AccCerrar);
  MnuHerramientas = menu(MainMenu->GetItems(), "MnuHerramientas", "Herramientas");
  // Kept in a member because RunCreationSteps later gives this item a caption of its own,
  // different from the action's. That assignment has to come after the link made here.
  MnuConfigServidor = linked(MnuHerramientas, "MnuConfigServidor", AccConfigServidor);
  linked(MnuHerramientas, "MnuOpciones", AccOpciones);
  linked(MnuHerramientas, "MnuBackup", AccBackup);
  linked(MnuHerramientas, "MnuRestore", AccRestore);
  MnuAyuda = menu(MainMenu->GetItems(), "MnuAyuda", "&Ayuda");
  linked(MnuAyuda, "MnuContenidos", AccAyuda);
  linked(MnuAyuda, "MnuAcercaDe", AccAcercaDe);
}

void TFormPrincipal::CreateMainToolBar() {
  ToolBar1 = MakeToolBar(this, this, "ToolBar1", {AccConectar, AccDesconectar, AccConfigServidor, AccOpciones, AccCerrar});
  ToolBar1->SetColor(static_cast<TColor>(0xFCE1CB));
  ToolBar1->OnCustomDraw = [](TToolBar* Sender, const TRect& ARect, bool&) {
    PaintToolBarGradient(Sender, ARect, Sender->GetColor(), DarkenColor(Sender->GetColor(), 0));
  };
}

void TFormPrincipal::CreateStatusBar() {
  StatusBar = MakeControl<TPanel>(this, this, "StatusBar", 0, 436, 640, 24);
  StatusBar->SetAlign(alBottom);
  StatusBar->SetBevelOuter(bvNone);
  ImgLedConexion = MakeControl<TImage>(this, StatusBar, "ImgLedConexion", 4, 4, 16, 16);
  ImgLedEstadoServidor = MakeControl<TImage>(this, StatusBar, "ImgLedEstadoServidor", 24, 4, 16, 16);
  for (TImage* img : {ImgLedConexion, ImgLedEstadoServidor}) img->SetShowHint(true);
  StatusPanel = MakeControl<TPanel>(this, StatusBar, "StatusPanel", 44, 2, 592, 20);
  StatusPanel->SetBevelOuter(bvLowered);
  StatusPanel->SetAlignment(taLeftJustify);
}

void TFormPrincipal::CreatePages() {
  MainPageControl = MakeControl<TPageControl>(this, this, "MainPageControl", 0, 32, 640, 404);
  MainPageControl->SetAlign(alClient);
  // Hidden until ConnectAdmin has logged in and read the configuration; DisconnectAdmin hides it
  // again. Much of the code treats hidden pages as "not connected".
  MainPageControl->SetVisible(false);
  // This handler runs before the page changes and can refuse it; OnChange runs once the new page
  // is active. The check for unsaved configuration belongs in the first, the opening and closing
  // of data in the second.
  MainPageControl->OnChanging = [this](TObject*, bool& Allow) { PageChanging(Allow); };
  MainPageControl->OnChange = [this](TObject*) { PageChanged(); };
  auto sheet = [this](const String& Name, const String& Caption) {
    auto* s = new TTabSheet(this);
    s->SetName(Name);
    s->SetCaption(Caption);
    s->SetPageControl(MainPageControl);
    return s;
  };
  tsStatus = sheet("tsStatus", "Estado del servidor");
  tsServer = sheet("tsServer", "Configuraci\xF3n del servidor");
  tsUsuarios = sheet("tsUsuarios", "Gesti\xF3n de usuarios");
}

void TFormPrincipal::BuildStatusPage() {
  ToolBarEstado =
      MakePageToolBar(this, tsStatus, "ToolBarEstado", {AccRefrescarEstado, AccEliminarConexion, AccActivar, AccDesactivar});
  PanelInfoServidor = MakeControl<TPanel>(this, tsStatus, "PanelInfoServidor", 6, 36, 620, 108);
  // The first member points at the form's own edit pointer, so a single loop can create the
  // controls and fill in the members. Column and row place them on a grid with steps of 310 and 24
  // pixels: AdminPortEdit, at column 1 and row 2, goes to 120 + 310 = 430 and 5 + 48 = 53.
  struct {
    TEdit** edit;
    const char *name, *label;
    Integer col, row;
  } fields[] = {
      {&EngineVersionEdit, "EngineVersionEdit", "Versi\xF3n servidor", 0, 0},
      {&ServerMemoryEdit, "ServerMemoryEdit", "Memoria usada", 1, 0},
      {&MainAddressEdit, "MainAddressEdit", "Direcci\xF3n normal", 0, 1},
      {&MainPortEdit, "MainPortEdit", "Puerto normal", 1, 1},
      {&AdminAddressEdit, "AdminAddressEdit", "Direcci\xF3n Admin", 0, 2},
      {&AdminPortEdit, "AdminPortEdit", "Puerto Admin", 1, 2},
      {&UpTimeEdit, "UpTimeEdit", "Tiempo activo", 0, 3},
  };
  for (const auto& f : fields) {
    auto* label = MakeControl<TLabel>(this, PanelInfoServidor, String("Lbl") + f.name, 8 + f.col * 310, 9 + f.row * 24,
                               110, 16);
    label->SetCaption(f.label);
    *f.edit = MakeControl<TEdit>(this, PanelInfoServidor, f.name, 120 + f.col * 310, 5 + f.row * 24, 180, 21);
  }
  // Makes the edits display-only. It has to follow the loop, since it works on the controls the
  // panel holds at that time.
  SetContainerEditable(PanelInfoServidor, 0, false);
  // Takes the free cell of the grid above: column 1 and row 3 give 120 + 310 = 430 and 5 + 72 =
  // 77.
  PanelNumConexiones = MakeControl<TPanel>(this, PanelInfoServidor, "PanelNumConexiones", 430, 77, 180, 21);
  PanelNumConexiones->SetBevelOuter(bvLowered);
  PanelNumConexiones->SetHint("N\xFAmero de conexiones / Conexiones activas");
  PanelNumConexiones->SetShowHint(true);
  PanelNumConexiones->SetCaption("0 / 0");
  SessionsListView = MakeControl<TListView>(this, tsStatus, "SessionsListView", 6, 150, 620, 222);
  SessionsListView->SetViewStyle(vsReport);
  SessionsListView->SetRowSelect(true);
  SessionsListView->SetHideSelection(false);
  SessionsListView->SetSmallImages(ImageList16);
  const std::pair<const char*, Integer> columns[] = {
      {"User", 140}, {"Address", 170}, {"Current connection", 150}, {"Last connection", 150}};
  for (const auto& [caption, width] : columns) {
    TListColumn* c = SessionsListView->GetColumns()->Add();
    c->SetCaption(caption);
    c->SetWidth(width);
  }
  SessionsListView->OnClick = [this](TObject*) { UpdateSessionActions(); };
  SessionsListView->OnSelectItem = [this](TObject*, TListItem*, bool) { UpdateSessionActions(); };
  PopupEstado = new TPopupMenu(this);
  PopupEstado->SetName("PopupEstado");
  auto* removeItem = new TMenuItem(this);
  removeItem->SetName("MnuEliminarConexion");
  removeItem->Caption = AccEliminarConexion->GetCaption();
  PopupEstado->GetItems()->Add(removeItem);
  AccEliminarConexion->Link(removeItem);
  // Recomputes the action just before the menu opens, so the item matches the selection at that
  // time.
  PopupEstado->OnPopup = [this](TObject*) { UpdateSessionActions(); };
  SessionsListView->SetPopupMenu(PopupEstado);
}

void TFormPrincipal::BuildConfigPage() {
  ToolBarServidor = MakePageToolBar(this, tsServer, "ToolBarServidor",
                                    {AccEditarConfig, AccSalvarConfig, AccCancelarConfig, AccActivar, AccDesactivar});
  PanelConfig = MakeControl<TPanel>(this, tsServer, "PanelConfig", 6, 36, 620, 310);
  struct {
    TEdit** edit;
    const char *name, *label;
  } numbers[] = {
      {&TimeoutEdit, "TimeoutEdit", "&L\xEDmite de inactividad de una sesi\xF3n"},
      {&DeadSessionIntervalEdit, "DeadSessionIntervalEdit", "&Intervalo de limpieza de sesiones inactivas"},
      {&DeadSessionExpiresEdit, "DeadSessionExpiresEdit", "Tie&mpo de permanencia de sesiones inactivas"},
      {&MaxDeadSessionsEdit, "MaxDeadSessionsEdit", "&N\xFAmero m\xE1ximo de sesiones inactivas"},
  };
  // Running top edge of the next row. Four number rows of 26 bring it from 8 to 112 for the folder
  // row, and a further 32 bring it to 144 for the list captions. The lists start at 162 and end at
  // 292, inside the panel's 310; an added row has to fit in what is left.
  Integer y = 8;
  for (const auto& n : numbers) {
    auto* label = MakeControl<TLabel>(this, PanelConfig, String("Lbl") + n.name, 8, y + 4, 260, 16);
    label->SetCaption(n.label);
    *n.edit = MakeControl<TEdit>(this, PanelConfig, n.name, 272, y, 80, 21);
    (*n.edit)->SetMaxLength(5);
    (*n.edit)->OnKeyPress = [](TObject*, char& Key) {
      // Setting Key to 0 swallows the character. The filter and the five-character limit still let
      // 99999 through, so ConfigNumber limits the value again when it is saved.
      if (!((Key >= '0' && Key <= '9') || Key == '\b' || Key == '\r')) Key = 0;
    };
    y += 26;
  }
  auto* tempLabel = MakeControl<TLabel>(this, PanelConfig, "LblTempDirectory", 8, y + 4, 260, 16);
  tempLabel->SetCaption("Direc&torio temporal");
  TempDirectoryEdit = MakeControl<TEdit>(this, PanelConfig, "TempDirectoryEdit", 272, y, 250, 21);
  TempDirectoryEdit->SetMaxLength(255);
  SelectTempFilesDirButton = MakeControl<TButton>(this, PanelConfig, "SelectTempFilesDirButton", 528, y - 1, 80, 23);
  SelectTempFilesDirButton->SetCaption("&Buscar");
  SelectTempFilesDirButton->OnClick = [this](TObject*) { BrowseTempFolder(); };
  y += 32;
  auto* allowedLabel = MakeControl<TLabel>(this, PanelConfig, "LblAuthorizedAddresses", 8, y, 290, 16);
  allowedLabel->SetCaption("Di&recciones IP autorizadas");
  auto* blockedLabel = MakeControl<TLabel>(this, PanelConfig, "LblBlockedAddresses", 316, y, 290, 16);
  blockedLabel->SetCaption("Direcciones I&P no autorizadas");
  AuthorizedAddressesMemo = MakeControl<TMemo>(this, PanelConfig, "AuthorizedAddressesMemo", 8, y + 18, 292, 130);
  AuthorizedAddressesMemo->SetHint(
      "Introduzca un asterisco para seleccionar todas las direcciones IP como autorizadas");
  AuthorizedAddressesMemo->SetShowHint(true);
  BlockedAddressesMemo = MakeControl<TMemo>(this, PanelConfig, "BlockedAddressesMemo", 316, y + 18, 292, 130);
  for (TMemo* memo : {AuthorizedAddressesMemo, BlockedAddressesMemo}) {
    // The lists hold one address per line, and the checks and SaveConfig split the text by lines.
    // Without wrapping, a line on the screen is a line of the list.
    memo->SetWordWrap(false);
    memo->SetVerticalScrollBar(true);
  }
}

// The wallpaper shows while the pages are hidden.
void TFormPrincipal::CreateWallpaper() {
  MDIWallpaper = new TMDIWallpaper(this);
  MDIWallpaper->SetName("MDIWallpaper");
  {
    std::unique_ptr<TBitmap> picture = WallpaperPicture();
    MDIWallpaper->GetPicture()->SetGraphic(picture.get());
  }
  MDIWallpaper->SetAutoSizeTile(true);
  MDIWallpaper->SetTileWidth(100);
  MDIWallpaper->SetTileHeight(100);
  MDIWallpaper->SetClientIsOwnerForm(true);
}

// What the window does once its parts are there: options, sessions closed, the server's ini, the
// caption, the application's title, hint and help file, the connection settings and the login.
void TFormPrincipal::RunCreationSteps() {
  SetHelpContext(210);
  LoginHelpContext = 410;
  LoadOptions();
  // Starts from closed sessions, so that the names and connection settings below are applied while
  // nothing is open. With SesionAdmin inactive, CloseDataSession has nothing to wait for and
  // returns at once.
  CloseDataSession();
  SesionAdmin->Close();
  DBaseRemota->Close();
  DBaseRemota->SetRemoteDatabase(RemoteDatabaseName);
  SetConfigReadOnly();
  MnuConfigServidor->Caption = "&Server configuration";
  // Must come before Login is filled, which takes its address and port from ServerAddresses.
  LoadServerIni();
  FConfigEditFlag = 0;
  FConnectedSessions = 0;
  RootFolder = IncludeTrailingPathDelimiter(GetRootFolder());
  UpdateCaption();
  if (Application) {
    Application->SetTitle(GetShortTitle());
    Application->OnHint = [this](TObject*) { StatusPanel->SetCaption(" " + Application->GetHint()); };
    Application->HelpFile = JoinPath(GetExeFolder(), GetExeFileName(false) + ".chm");
  }
  ReadConnectionSettings(GetRootFolder(), GetExeFileName(false), Settings);
  ApplyConnectionSettings(SesionAdmin, true, Settings);
  // Resets the whole record first. If the ini was missing, LoadServerIni has saved one, and
  // SaveServerIni has already written an address and port into Login.
  InitConnectionRecord(Login);
  Login.Host = Settings.RemoteHost;
  Login.Address = Cut(ServerAddresses.AdminAddress, 15);
  // A server ini that names no address of its own leaves the one of the last login.
  if (NormalizeIPAddress(Login.Address).empty() && Settings.AddressStored &&
      IsValidIPAddress(Settings.RemoteAddress))
    Login.Address = Cut(NormalizeIPAddress(Settings.RemoteAddress), 15);
  // Third choice for the address, after the ini and the last login: when neither a host name nor
  // an address is known, the local machine's own address is proposed. If that lookup fails, the
  // address stays as it was.
  if (Trim(Login.Host).empty() && NormalizeIPAddress(Login.Address).empty()) {
    String host, address, error;
    if (GetLocalHostInfo(host, address, error)) Login.Address = address;
  }
  Login.Port = ServerAddresses.AdminPort;
  Login.Compression = Settings.RemoteCompression;
  MainPageControl->SetActivePage(tsStatus);
  // The form receives keys before the focused control does, which KeyDown needs in order to take
  // Insert, Return and Delete away from it.
  SetKeyPreview(true);
}

// An exception must not leave a destructor, so both steps catch and report instead. The settings
// are saved first, so that trouble in closing the sessions cannot cost the user the last login
// data.
TFormPrincipal::~TFormPrincipal() {
  SaveConnectionSettings();
  try {
    CloseDataSession();
    SesionAdmin->Close();
  } catch (...) {
    ReportUnthrowable("Error closing the sessions");
  }
  if (Application) {
    // The application object can outlive this window, and the OnHint handler holds a pointer to
    // it. Left in place, the next hint would use a destroyed form.
    Application->OnHint = nullptr;
    Application->OnException = nullptr;
  }
}

// Copies the last login back into Settings and writes them. It runs from the destructor and from
// the end of the Windows session, where nobody could handle an exception, so failures are reported
// and go no further.
void TFormPrincipal::SaveConnectionSettings() {
  try {
    Settings.RemoteHost = Login.Host;
    Settings.RemoteAddress = StripIPLeadingZeros(Login.Address);
    Settings.RemotePort = Word(Login.Port);
    Settings.RemoteCompression = Login.Compression;
    WriteConnectionSettings(GetRootFolder(), GetExeFileName(false), Settings);
  } catch (...) {
    ReportUnthrowable("Error saving the connection settings");
  }
}

void TFormPrincipal::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CREATE:
      // The base class goes first so that it handles the creation of the window; the menu is
      // attached to the handle after that.
      tFormBase::WndProc(Message);
      MainMenu->AttachTo(GetHandle());
      return;
    case WM_COMMAND:
      // A zero high word together with a zero LParam identifies a menu command. Accelerators carry
      // 1 in the high word and controls carry their window handle in LParam, and both are left to
      // the base class.
      if (HIWORD(Message.WParam) == 0 && Message.LParam == 0 && MainMenu->DispatchCommand(LOWORD(Message.WParam))) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_ENDSESSION:
      // The system ends the process after this message: what shut-down keeps is kept now.
      if (Message.WParam) {
        // DoClose returns early on caNone, so the action has to start as something else for the
        // disconnection to take place.
        TCloseAction action = caHide;
        DoClose(action);
        SaveConnectionSettings();
      }
      Message.Result = 0;
      return;
    case WM_SIZING: {
      // The window keeps its size.
      RECT r;
      // LParam points at the rectangle the user is dragging. Writing the present window rectangle
      // back into it and returning TRUE cancels the size change.
      GetWindowRect(GetHandle(), &r);
      *reinterpret_cast<RECT*>(Message.LParam) = r;
      Message.Result = TRUE;
      return;
    }
  }
  tFormBase::WndProc(Message);
}

// Asks its questions in turn, and the first refusal keeps the window open. Unsaved configuration
// comes first, because leaving it may mean going back to that page. The question about an inactive
// server is put just while connected. IsServerRunning also returns false when the request fails,
// so a lost server leads to that question too.
bool TFormPrincipal::CloseQuery() {
  if (!tFormBase::CloseQuery()) return false;
  if (!ConfirmLeaveConfigEdit()) return false;
  if (SesionAdmin->GetActive() && !IsServerRunning() &&
      !AskConfirmation("Warning", String(StoppedServerText) + "Do you want to exit the program with the server inactive?",
                       true, mkWarning, bmYesNo))
    return false;
  return AskConfirmation("", "Do you want to exit the program?", false, mkConfirmation, bmYesNo);
}

void TFormPrincipal::DoClose(TCloseAction& Action) {
  tFormBase::DoClose(Action);
  if (Action == caNone) return;
  // Has to be set before the disconnection, since AccDesconectar reads it to skip its own
  // question. A failure to disconnect is reported and does not stop the closing.
  FClosing = true;
  try {
    if (AccDesconectar->GetEnabled()) AccDesconectar->Execute();
  } catch (...) {
    ReportUnthrowable("Error disconnecting at close");
  }
}

void TFormPrincipal::DoShow() {
  UpdateConnectionState();
  StatusPanel->SetCaption("");
  if (IsLocalSwitch(GetProgramArguments()))
    RunOrActivateProgram(JoinPath(GetServerFolder(), GetServerExeName()), "", GetServerFolder(), SW_HIDE, "", false);
  tFormBase::DoShow();
  ClearUserSearch();
  // After the console's fonts: the counters stand out.
  PanelNumConexiones->GetFont()->SetStyle(TFontStyles{fsBold});
  PanelNumUsuarios->GetFont()->SetStyle(TFontStyles{fsBold});
  TFont* first = DBGrid->GetColumn(0)->GetFont();
  // The column takes the grid's font first, so that it differs from the other columns in boldness
  // alone.
  first->Assign(DBGrid->GetFont());
  first->SetStyle(TFontStyles{fsBold});
  PlaceUserSearch();
}

void TFormPrincipal::PlaceUserSearch() {
  // Beside the buttons, however wide their captions made them.
  const Integer count = ToolBarUsuarios->GetButtonCount();
  // The right edge of the last button. It is 0 when the bar has no buttons or has not been laid
  // out yet; nothing is moved then, and PageChanged calls this method again when the users page is
  // shown.
  const Integer right = count > 0 ? ToolBarUsuarios->GetButton(count - 1)->GetBoundsRect().Right : 0;
  if (right <= 0) return;
  const std::pair<TControl*, Integer> row[] = {{DBNav, 8}, {luUsuario, 2}, {BtnLimpiarUsr, 6}, {PanelNumUsuarios, 4}};
  // Adds up the width the row would take: a start 8 pixels after the buttons, then each control
  // with the gap that follows it. With the controls at 96, 130, 22 and 50 and the gaps at 20
  // together, buttons ending at 300 need 626 pixels. A bar 600 wide is 26 short, so the search box
  // goes from 130 to 104; it is not made narrower than 60.
  Integer needed = right + 8;
  for (const auto& [control, gap] : row) needed += control->GetWidth() + gap;
  // The search box gives way when the captions leave too little room.
  const Integer over = needed - ToolBarUsuarios->GetClientWidth();
  if (over > 0) luUsuario->SetWidth(std::max<Integer>(60, luUsuario->GetWidth() - over));
  Integer x = right + 8;
  for (const auto& [control, gap] : row) {
    control->SetLeft(x);
    x += control->GetWidth() + gap;
  }
}

void TFormPrincipal::Paint() {
  tFormBase::Paint();
  if (!FFirstPaintDone) {
    // Set before the call, because the question FirstPaint shows makes this window paint again,
    // and the question would otherwise be asked repeatedly.
    FFirstPaintDone = true;
    FirstPaint();
  }
}

// Compares the first four characters of the program's version, "3.10" for "3.10.2", with the one
// in the local options. An empty stored value means no version was recorded, so there is no change
// to warn about. On a difference, the answer goes into FBackupBeforeConnect and a connection is
// started.
void TFormPrincipal::FirstPaint() {
  const String version = GetVersionText().substr(0, 4);
  const String stored = ProgramOptions.GetDataVersion();
  if (stored.empty() || stored == version) return;
  FBackupBeforeConnect = AskConfirmation(
      "",
      "Warning: you are running a new version of the Administration program, what means that the data structure "
      "may have changed.\r\rDo you want to make a backup of your data before continuing? (RECOMMENDED)",
      true, mkConfirmation, bmYesNo);
  // AfterConnect reads the flag during the Execute below. Clearing it on exit keeps a failed or
  // cancelled login from causing a backup at some later one.
  TScopeExit clear([this] { FBackupBeforeConnect = false; });
  AccConectar->Execute();
}

// Runs the login dialog and, if it succeeds, fills the pages and shows them. The paths that fail
// end in DisconnectAdmin, and exceptions are reported here instead of being passed on. Callers
// therefore look at SesionAdmin->GetActive() for the result.
void TFormPrincipal::ConnectAdmin() {
  try {
    MainPageControl->SetActivePage(tsStatus);
    // An earlier connection is dropped first, so that the encryption setting applies to a session
    // that is not open.
    SesionAdmin->Close();
    SesionAdmin->SetRemoteEncryption(true);
    Login.User = ProgramOptions.GetLastUser();
    Login.Password = GetFirstRun() ? String(FirstRunPassword) : String();
    if (!RunConnectionDialog(SesionAdmin, {.FirstConnection = GetFirstRun()}, Login)) {
      DisconnectAdmin();
    } else if (Login.Port != ServerAddresses.AdminPort) {
      ShowNotice("", "Please, enter the administration port of the server", mkError);
      DisconnectAdmin();
    } else {
      // Cleared after a successful login and not before: until then the first-run password is
      // still proposed on the next attempt.
      SetFirstRun(false);
      SetConfigReadOnly();
      // The configuration is read before the pages appear, so the configuration page does not show
      // empty edits. It also fills FDenyLogins, which OpenUsersData tests.
      ReadServerConfig();
      MainPageControl->SetVisible(true);
      FConfigEditFlag = 0;
      RefreshServerStatus();
    }
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
    DisconnectAdmin();
  }
  UpdateCaption();
}

void TFormPrincipal::AfterConnect() {
  // The work below pumps messages, for example while CloseDataSession waits, and a tick in the
  // middle would start a status refresh. The scope exit turns the timer back on however this
  // method ends, provided the session is active and the status page is shown.
  TimerEstado->SetEnabled(false);
  TScopeExit restart([this] {
    TimerEstado->SetEnabled(SesionAdmin->GetActive() && MainPageControl->GetActivePage() == tsStatus);
  });
  try {
    OpenDataSession();
    // OpenDataSession reports a failure without throwing, so the session's state has to be tested
    // before its tables are used.
    if (SesionBd->GetActive()) SyncServerUsers(SesionAdmin, TblUsuarios, Login.User);
    String stored;
    try {
      TblConfig->Open();
      stored = TblConfig->FieldByName("sVersionAdmin")->GetAsString();
    } catch (const std::exception&) {
      // A table or field that cannot be read counts as having no version. The comparison below
      // then sends the program to CheckDataStructure.
      stored.clear();
    }
    // The backup and the structure check both refuse to run while the server counts connected
    // sessions, so the console's own data session has to be gone first.
    TblConfig->Close();
    CloseDataSession();
    if (FBackupBeforeConnect) {
      // Done before the structure check, so that the copy holds the data as it was before an
      // upgrade.
      AccBackup->Execute();
      FBackupBeforeConnect = false;
    }
    const String version = GetVersionText().substr(0, 4);
    if (version > stored) {
      CheckDataStructure();
    } else {
      // The database is not behind this program, so the version is recorded in the local options
      // alone. FirstPaint then finds them equal at the next start and does not ask.
      ProgramOptions.SetDataVersion(version);
      SaveOptions();
    }
  } catch (const std::exception&) {
    // The checks after a login never stop the console.
  }
}

// Leaves everything connected if the user decides to go on editing the configuration. Otherwise it
// hides the pages, stops the timer and closes the data session before the administration session,
// because CloseDataSession asks the latter how many sessions remain.
void TFormPrincipal::DisconnectAdmin() {
  if (!ConfirmLeaveConfigEdit()) return;
  MainPageControl->SetVisible(false);
  TimerEstado->SetEnabled(false);
  try {
    TblConfig->Close();
  } catch (const std::exception&) {
    // Closing the session below takes the table with it.
  }
  CloseDataSession();
  SesionAdmin->Close();
  UpdateCaption();
  // Clears the read-only state on the form's tables once the sessions are closed. Tables that are
  // still active are skipped, since this property is meant to be changed on a closed table.
  for (Integer i = 0; i < GetComponentCount(); ++i)
    if (auto* table = dynamic_cast<TZDBTable*>(GetComponent(i)); table && !table->GetActive()) table->SetReadOnly(false);
}

// A remote up time of -1 means the server answers administration requests but is stopped. A failed
// request counts as not running, so callers need no handler of their own. The answer is asked of
// the server on each call and is not cached.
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
  // The LED is drawn with a transparent surround, so the old picture has to be painted over with
  // the bar's colour first, or traces of it would remain.
  c->GetBrush()->SetColor(StatusBar->GetColor());
  c->FillRect(TRect{0, 0, 16, 16});
  ImageList16->Draw(c, 0, 0, Index);
  // The drawing went straight into the picture's bitmap, so the control is told to repaint.
  Image->Invalidate();
  Image->SetHint(Hint);
}

// Recomputes what depends on the connection: both LEDs, the connection and user actions, the users
// tab and the user count. Methods that open, close, start or stop something call it on their way
// out, many through a scope exit, so that early returns and exceptions leave no stale buttons.
void TFormPrincipal::UpdateConnectionState() {
  const bool open = SesionAdmin->GetActive();
  AccConectar->SetEnabled(!open);
  AccConfigServidor->SetEnabled(!open);
  AccDesconectar->SetEnabled(open);
  AccOpciones->SetEnabled(open);
  FConnectionLed = open ? 1 : 0;
  SetLed(ImgLedConexion, FConnectionLed, open ? "Connected to the server" : "Not connected to the server");
  const bool running = IsServerRunning();
  // Three states: 1 for a running server, 2 for one that is connected but stopped, and 0 when
  // there is no connection to tell by.
  FServerLed = running ? 1 : open ? 2 : 0;
  SetLed(ImgLedEstadoServidor, FServerLed, running ? "The server is active" : "The server is inactive");
  // A stopped server takes the users page away; the page that takes its place runs as a change would.
  TTabSheet* shown = MainPageControl->GetActivePage();
  tsUsuarios->SetTabVisible(running);
  // PageChanged leads back into this method through the scope exits of OpenUsersData and
  // CloseUsersData. The active page no longer changes in the nested call, so it ends there.
  if (MainPageControl->GetActivePage() != shown && PagesVisible()) PageChanged();
  const bool data = SesionBd->GetActive();
  // Adding, editing and deleting users works on the tables of the data session, so it needs that
  // session and not just a login.
  for (TAction* a : {AccAnadirUsr, AccEditarUsr, AccEliminarUsr}) a->SetEnabled(data);
  ShowUserCount();
}

// Names the server by its host name and falls back to the address when there is none; in the same
// way a service name is preferred to the port number.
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

// Opens SesionBd with the login the administration session already holds, so the user is not asked
// twice; just the port differs and comes from ServerAddresses. Errors are reported and not thrown,
// so a caller has to test SesionBd->GetActive() or expect its tables to fail to open.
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
    FTablePasswordGiven = false;
  } catch (const std::exception&) {
    ReportUnthrowable("Error opening the data session");
  }
}

// After closing, it waits until the server no longer counts a connected session, because backup,
// restore and structure upgrade depend on that count. Ten rounds of 100 ms limit the wait to about
// a second when other clients stay connected. Without an administration session, or when the
// request fails, it does not wait.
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
    // Keeps the window painting during the wait. Event handlers can run here, so callers must not
    // count on the user interface standing still.
    if (Application) Application->ProcessMessages();
  }
}

void TFormPrincipal::UpdateHelpContext() {
  // The same context that RunCreationSteps sets; it applies while the pages are hidden.
  Integer context = 210;
  if (PagesVisible()) {
    TTabSheet* page = MainPageControl->GetActivePage();
    context = page == tsServer ? 4200 : page == tsUsuarios ? 4300 : 4100;
  }
  SetHelpContext(context);
}

void TFormPrincipal::RepaintNavigator() {
  if (!PagesVisible()) return;
  TTabSheet* page = MainPageControl->GetActivePage();
  TToolBar* bar = page == tsStatus ? ToolBarEstado : page == tsUsuarios ? ToolBarUsuarios : nullptr;
  if (!bar) return;
  auto pump = [] {
    if (Application) Application->ProcessMessages();
  };
  // Pumping between the steps lets the hiding and the showing be painted one after the other;
  // without it they could merge into no visible change. The configuration page has no bar in the
  // selection above, so nothing happens there.
  pump();
  bar->Hide();
  pump();
  bar->Show();
  pump();
}

void TFormPrincipal::PageChanging(bool& AllowChange) {
  // A configuration edit the user does not want to give up keeps the page where it is. The refresh
  // waits for that answer, so a refused change costs no requests.
  AllowChange = ConfirmLeaveConfigEdit();
  if (AllowChange && SesionAdmin->GetActive()) RefreshServerStatus();
}

// The users' tables are open just while their page is shown, since an open data session counts as
// a connected client on the server. The timer follows the opposite rule and runs on the status
// page.
void TFormPrincipal::PageChanged() {
  Repaint();
  if (MainPageControl->GetActivePage() == tsUsuarios) {
    PlaceUserSearch();
    OpenUsersData();
  }
  else
    CloseUsersData();
  TimerEstado->SetEnabled(SesionAdmin->GetActive() && MainPageControl->GetActivePage() == tsStatus);
  UpdateHelpContext();
  RepaintNavigator();
}

void TFormPrincipal::TimerEstadoTimer() {
  // Ticks while a modal dialog is up, or while this window is not the active one, ask nothing.
  if (!Screen || Screen->GetActiveForm() != this) return;
  AccRefrescarEstado->Execute();
}

// ---------------------------------------------------------------- users page

void TFormPrincipal::BuildUsersPage() {
  // The fields have to be defined before the grid, whose columns refer to them by name, and the
  // bar before the grid because the bar is the first thing laid out on the page.
  DefineUserFields();
  BuildUsersToolBar();
  BuildUsersGrid();
}

void TFormPrincipal::DefineUserFields() {
  // The users table's fields as the product defines them, with the profile's
  // name looked up and the rights summary calculated.
  auto field = [this](TField* F, const String& Name, Integer Size = 0) {
    F->SetFieldName(Name);
    // A size of 0 stands for field types that take none, such as the number, Boolean and memo
    // fields below.
    if (Size) F->SetSize(Size);
    F->SetDataSet(TblUsuarios);
    return F;
  };
  field(new TAutoIncField(TblUsuarios), "IdRegistro");
  field(new TStringField(TblUsuarios), "sUsuario", 15)->SetDisplayLabel("Usuario");
  field(new TStringField(TblUsuarios), "sPassword", 15);
  field(new TStringField(TblUsuarios), "sNombreCompleto", 50)->SetDisplayLabel("Nombre completo");
  field(new TMemoField(TblUsuarios), "mNotas");
  for (const char* flag : {"fAdmin", "fCrear", "fModificar", "fEliminar", "fBdsAux", "fImportar", "fExportar",
                           "fImprimir", "fSoloRegistrosPropios", "fCambiarClave", "fIpConexion"})
    field(new TBooleanField(TblUsuarios), flag);
  field(new TStringField(TblUsuarios), "sIpConexion", 15)->SetEditMask(AddressEditMask);
  field(new TIntegerField(TblUsuarios), "pPrivilegios");
  // Looks up text through a key: pPrivilegios of a user is matched with IdRegistro in
  // TblPrivilegios and yields sPerfil. A user with 3 there shows the name of the profile whose
  // IdRegistro is 3. This needs TblPrivilegios open, which is why OpenUsersData opens it first.
  TField* profile = new TStringField(TblUsuarios);
  profile->SetFieldKind(fkLookup);
  profile->SetLookupDataSet(TblPrivilegios);
  profile->SetKeyFields("pPrivilegios");
  profile->SetLookupKeyFields("IdRegistro");
  profile->SetLookupResultField("sPerfil");
  field(profile, "sPrivilegios", 30)->SetDisplayLabel("Perfil");
  TField* rights = new TStringField(TblUsuarios);
  rights->SetFieldKind(fkCalculated);
  field(rights, "sDerechos", 100)->SetDisplayLabel("Derechos");
  // sDerechos is not stored in the table: it is worked out from the other fields of the record
  // whenever the dataset asks for its calculated fields.
  TblUsuarios->OnCalcFields = [this](TDataSet*) {
    TblUsuarios->FieldByName("sDerechos")->SetAsString(UserRightsSummary(TblUsuarios));
  };
  TblUsuarios->AfterOpen = [this](TDataSet*) { ShowUserCount(); };
  // Posting and deleting change the count as opening does. The handler is copied, so AfterOpen has
  // to be assigned before these two lines.
  TblUsuarios->AfterPost = TblUsuarios->AfterOpen;
  TblUsuarios->AfterDelete = TblUsuarios->AfterOpen;
  TblUsuarios->AfterScroll = [this](TDataSet*) {
    ShowUserCount();
    // Moving to another record makes the searched name out of date, so the box is cleared. While
    // the box has the focus, the move may come from the search itself, and clearing it would wipe
    // what the user has just chosen.
    if (!luUsuario->Focused()) ClearUserSearch();
  };
}

// Navigator, search box, clear button and counter, on the page's tool bar.
void TFormPrincipal::BuildUsersToolBar() {
  ToolBarUsuarios = MakePageToolBar(this, tsUsuarios, "ToolBarUsuarios", {AccAnadirUsr, AccEditarUsr, AccEliminarUsr});
  DBNav = MakeControl<TDBNavigator>(this, ToolBarUsuarios, "DBNav", 316, 4, 96, 24);
  DBNav->SetVisibleButtons(TButtonSet{nbFirst, nbPrior, nbNext, nbLast});
  DBNav->SetDataSource(DsUsuarios);
  // Runs before the navigator moves. With the focus on the grid, AfterScroll no longer finds it in
  // the search box and clears the old search.
  DBNav->BeforeAction = [this](TObject*, TNavigateBtn) {
    if (DBGrid->CanFocus()) DBGrid->SetFocus();
  };
  luUsuario = MakeControl<TDBLookupComboBox>(this, ToolBarUsuarios, "luUsuario", 420, 5, 130, 21);
  luUsuario->SetListSource(DsUsuarios);
  luUsuario->SetKeyField("IdRegistro");
  luUsuario->SetListField("sUsuario");
  luUsuario->SetDropDownRows(15);
  luUsuario->SetHint("Buscar un usuario");
  luUsuario->SetShowHint(true);
  luUsuario->OnClick = [this](TObject*) {
    const TVariant key = luUsuario->GetKeyValue();
    // ClearUserSearch sets the key to -1 for "nothing chosen", so a negative key disables the
    // clear button just as a null or empty one does.
    AccLimpiarUsr->SetEnabled(!key.IsNull() && !key.IsEmpty() && key.AsInteger() >= 0);
  };
  BtnLimpiarUsr = MakeControl<TButton>(this, ToolBarUsuarios, "BtnLimpiarUsr", 552, 4, 22, 23);
  AccLimpiarUsr->Link(BtnLimpiarUsr);
  // Set after the link, because the action's own caption is empty.
  BtnLimpiarUsr->SetCaption("X");
  BtnLimpiarUsr->SetShowHint(true);
  PanelNumUsuarios = MakeControl<TPanel>(this, ToolBarUsuarios, "PanelNumUsuarios", 580, 5, 50, 21);
  PanelNumUsuarios->SetBevelOuter(bvLowered);
  PanelNumUsuarios->SetHint("N\xFAmero de usuarios");
  PanelNumUsuarios->SetShowHint(true);
  PanelNumUsuarios->SetCaption("0");
}

void TFormPrincipal::BuildUsersGrid() {
  // Bottom-aligned controls stack upwards in the order they join the page.
  mNotas = MakeControl<TDBMemo>(this, tsUsuarios, "mNotas", 0, 296, 632, 80);
  mNotas->SetAlign(alBottom);
  mNotas->SetDataSource(DsUsuarios);
  mNotas->SetDataField("mNotas");
  mNotas->SetReadOnly(true);
  mNotas->SetVerticalScrollBar(true);
  Splitter = MakeControl<TSplitter>(this, tsUsuarios, "Splitter", 0, 292, 632, 4);
  Splitter->SetAlign(alBottom);
  Splitter->SetHeight(4);  // a left-aligned splitter took the page's height
  Splitter->SetMinSize(30);
  Splitter->OnMoved = [this](TObject*) { SplitterMoved(); };
  DBGrid = MakeControl<TDBGrid>(this, tsUsuarios, "DBGrid", 0, 32, 632, 260);
  DBGrid->SetAlign(alClient);
  DBGrid->SetDataSource(DsUsuarios);
  // The grid and the notes show data and do not edit it. Changes go through RunUserEditor, which
  // the double click and the popup menu reach by way of the actions.
  DBGrid->SetReadOnly(true);
  DBGrid->SetOptions(TDBGridOptions{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                                    dgAlwaysShowSelection});
  const std::pair<const char*, Integer> columns[] = {
      {"sUsuario", 90}, {"sNombreCompleto", 160}, {"sPrivilegios", 110}, {"sDerechos", 240}};
  for (const auto& [name, width] : columns) DBGrid->AddColumn(name)->SetWidth(width);
  DBGrid->OnDblClick = [this](TObject*) { AccEditarUsr->Execute(); };
  HookDBGrid(DBGrid);

  PopupUsuarios = new TPopupMenu(this);
  PopupUsuarios->SetName("PopupUsuarios");
  const std::pair<const char*, TAction*> items[] = {
      {"MnuEditarUsr", AccEditarUsr}, {"MnuAnadirUsr", AccAnadirUsr}, {"MnuEliminarUsr", AccEliminarUsr}};
  for (const auto& [name, action] : items) {
    auto* item = new TMenuItem(this);
    item->SetName(name);
    item->Caption = action->GetCaption();
    // Marks the command that a double click on the grid runs as the menu's default.
    item->Default = action == AccEditarUsr;
    PopupUsuarios->GetItems()->Add(item);
    action->Link(item);
  }
  DBGrid->SetPopupMenu(PopupUsuarios);
}

// A closed table cannot be counted, and UpdateConnectionState calls this with the table closed
// too, so that case shows "0".
void TFormPrincipal::ShowUserCount() {
  PanelNumUsuarios->SetCaption(TblUsuarios->GetActive() ? IntToStr(TblUsuarios->GetRecordCount()) : String("0"));
}

// The key -1 stands for no user and empties the choice. Setting the key from code need not raise
// the box's click event, so the clear button is disabled here as well.
void TFormPrincipal::ClearUserSearch() {
  luUsuario->SetKeyValue(TVariant(Integer(-1)));
  AccLimpiarUsr->SetEnabled(false);
}

void TFormPrincipal::SplitterMoved() {
  // The grid keeps twice the splitter's minimum; the notes never less than it.
  const Integer minimum = Splitter->GetMinSize();
  // Takes what the grid is short of from the notes. With a minimum of 30, a grid of 40 lacks 20,
  // so notes of 250 shrink to 230 and leave the grid 60. The second test then raises the notes to
  // the minimum if the drag itself made them too small.
  if (DBGrid->GetHeight() < 2 * minimum)
    mNotas->SetHeight(std::max(minimum, mNotas->GetHeight() - (2 * minimum - DBGrid->GetHeight())));
  if (mNotas->GetHeight() < minimum) mNotas->SetHeight(minimum);
}

bool TFormPrincipal::UsersPageActive() const {
  return MainPageControl->GetVisible() && MainPageControl->GetActivePage() == tsUsuarios;
}

void TFormPrincipal::KeyDown(Word& Key, TShiftState Shift) {
  // Applies just on the users page and with no modifier held. A key the action list accepts as a
  // shortcut is set to 0, so that the focused control does not act on it as well.
  if (UsersPageActive() && Shift == TShiftState{} && (Key == VK_RETURN || Key == VK_INSERT || Key == VK_DELETE) &&
      ActionList->IsShortCut(Key))
    Key = 0;
  tFormBase::KeyDown(Key, Shift);
}

// Entry point for adding, editing and deleting. It checks the page and the table itself because
// the shortcuts can arrive when the actions do not apply.
void TFormPrincipal::RunUserEditor(Integer Mode) {
  if (!UsersPageActive() || !TblUsuarios->GetActive()) return;
  // Return is also the key that accepts an entry in the open drop-down list. In that case it
  // closes the list with the choice kept and does not open the editor.
  if (Mode == UserEditEdit && luUsuario->GetListVisible()) {
    luUsuario->CloseUp(true);
    return;
  }
  // Editing and deleting need a current record; adding works on an empty table.
  if (Mode != UserEditAdd && TblUsuarios->IsEmpty()) return;
  TAction* action = Mode == UserEditAdd ? AccAnadirUsr : Mode == UserEditEdit ? AccEditarUsr : AccEliminarUsr;
  TUserEditContext context{TblUsuarios, TblPrivilegios, SesionAdmin, Login.User, action};
  EditUser(context, Mode);
  if (DBGrid->CanFocus()) DBGrid->SetFocus();
}

void TFormPrincipal::OpenUsersData() {
  // Declared first so that the buttons are brought up to date on the early return and after an
  // error too.
  TScopeExit state([this] { UpdateConnectionState(); });
  // FDenyLogins comes from the server's configuration. While it is set, opening a data session is
  // not attempted; a session that is already open is left as it is.
  if (FDenyLogins || SesionBd->GetActive()) return;
  try {
    TWaitCursorScope wait(crSQLWait);
    OpenDataSession();
    // The profiles first: the users' profile names are looked up in them.
    TblPrivilegios->Open();
    TblUsuarios->Open();
    // The session just opened is itself a client of the server, so the list and the counters are
    // read again to include it.
    RefreshServerStatus();
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, String());
    CloseUsersData();
  }
}

// Closes the users before the profiles they look up, and then the session. When the session was
// not open it stops after the tables, which makes it harmless to call on each change to another
// page and saves needless requests to the server.
void TFormPrincipal::CloseUsersData() {
  TScopeExit state([this] { UpdateConnectionState(); });
  TblUsuarios->Close();
  TblPrivilegios->Close();
  if (!SesionBd->GetActive()) return;
  CloseDataSession();
  if (SesionAdmin->GetActive()) RefreshServerStatus();
}

// Reads the up time, addresses, ports, memory and sessions from the server again and rebuilds the
// list. It also sets AccActivar and AccDesactivar from the up time, and ActivateServer and
// DeactivateServer depend on that. The requests can throw, and nothing is caught here.
void TFormPrincipal::RefreshServerStatus() {
  String remembered;
  // The rows are about to be destroyed, so the text of the address column is kept, not the row,
  // and used to find the selection again in the new list.
  if (TListItem* row = SessionsListView->GetSelected(); row && row->GetSubItems()->GetCount() > 0)
    remembered = row->GetSubItems()->Get(0);
  const bool hadSelection = SessionsListView->GetSelected() != nullptr;
  EngineVersionEdit->SetText("4.26");
  ServerMemoryEdit->SetText(FloatToStrF(SesionAdmin->GetRemoteMemoryUsage(), ffFixed, 6, 2) + " MB");
  const String mainAddress = SesionAdmin->GetRemoteMainAddress();
  MainAddressEdit->SetText(mainAddress.empty() ? String("All IP addresses") : mainAddress);
  MainPortEdit->SetText(IntToStr(SesionAdmin->GetRemoteMainPort()));
  const String adminAddress = SesionAdmin->GetRemoteAdminAddress();
  AdminAddressEdit->SetText(adminAddress.empty() ? String("All IP addresses") : adminAddress);
  AdminPortEdit->SetText(IntToStr(SesionAdmin->GetRemoteAdminPort()));
  const Integer count = SesionAdmin->GetRemoteSessionCount();
  TListItems* rows = SessionsListView->GetItems();
  rows->Clear();
  // Sessions are numbered from 1. One that ended after the count was taken may no longer give its
  // details, and its number is skipped.
  for (Integer n = 1; n <= count; ++n) {
    Integer id = 0;
    TDateTime created = 0, last = 0;
    String user, address, lastAddress;
    bool encrypted = false;
    if (!SesionAdmin->GetRemoteSessionInfo(n, id, created, last, user, address, encrypted, lastAddress)) continue;
    TListItem* row = rows->Add();
    // Uses the LED pictures: grey for a session without a current address, green for an encrypted
    // one and red for one that is not encrypted.
    row->SetImageIndex(address.empty() ? 0 : encrypted ? 1 : 2);
    row->SetCaption(user);
    row->GetSubItems()->Add(address.empty() ? "Disconnected (" + lastAddress + ")" : address);
    row->GetSubItems()->Add(DateTimeToStr(created));
    row->GetSubItems()->Add(DateTimeToStr(last));
    // The pointer field carries the session's number itself, not an address, so there is nothing
    // to free. RemoveSession turns it back into a number.
    row->SetData(reinterpret_cast<void*>(intptr_t(id)));
  }
  if (hadSelection && rows->GetCount() > 0) {
    for (Integer i = 0; i < rows->GetCount(); ++i) {
      if (SameText(rows->GetItem(i)->GetSubItems()->Get(0), remembered)) {
        SessionsListView->SetSelected(rows->GetItem(i));
        break;
      }
    }
  }
  UpdateSessionActions();
  const Integer upTime = Integer(SesionAdmin->GetRemoteUpTime());
  // -1 is how a stopped server reports its up time. The start and stop actions are set to opposite
  // states here, so one of the two is available.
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
  // The first figure counts the listed rows, disconnected sessions included; the second counts the
  // connected sessions.
  PanelNumConexiones->SetCaption(IntToStr(rows->GetCount()) + " / " + IntToStr(FConnectedSessions));
}

void TFormPrincipal::UpdateSessionActions() { AccEliminarConexion->SetEnabled(SessionsListView->GetSelCount() > 0); }

void TFormPrincipal::RemoveSession() {
  TScopeExit state([this] { UpdateConnectionState(); });
  TListItem* row = SessionsListView->GetSelected();
  if (!row) return;
  // The number is kept instead of the row, because a refresh of the list destroys its rows.
  const Integer id = Integer(reinterpret_cast<intptr_t>(row->GetData()));
  if (!AskConfirmation("",
                       "If the connection is deleted, the program connected to the server will get errors.\r\rDo you "
                       "want to delete the connection?",
                       true, mkConfirmation, bmYesNo))
    return;
  SesionAdmin->RemoveRemoteSession(id);
  RefreshServerStatus();
}

void TFormPrincipal::ActivateServer() {
  // The server may have been started from elsewhere since the last refresh. Reading the state
  // again first makes the enabled flag below reliable, and the second refresh shows the result of
  // the start.
  RefreshServerStatus();
  if (AccActivar->GetEnabled()) {
    SesionAdmin->StartRemoteServer();
    RefreshServerStatus();
  }
  UpdateConnectionState();
}

// Refreshes first, so that both the running state and the number of connected sessions are current
// before the user is asked. A server that is already stopped is left alone, and the question
// appears just when somebody would be cut off.
void TFormPrincipal::DeactivateServer() {
  TScopeExit state([this] { UpdateConnectionState(); });
  RefreshServerStatus();
  if (!AccDesactivar->GetEnabled()) return;
  if (FConnectedSessions > 0) {
    if (!AskConfirmation("",
                         "Currently there are users connected to the server. If the server is deactivated all the "
                         "connections will be cancelled.\r\rDo you want to deactivate the server?",
                         true, mkConfirmation, bmYesNo))
      return;
    // The console's own data session may be among the connected ones, so its tables are closed in
    // order before the server goes away.
    CloseUsersData();
  }
  SesionAdmin->StopRemoteServer();
  RefreshServerStatus();
}

// ---------------------------------------------------------------- backup and restore

bool TFormPrincipal::CanStopServerForData() {
  // A stopped server passes, and so does a running one with no connected sessions; one connected
  // session is enough to refuse. If the count cannot be read, clients are assumed, because going
  // on wrongly would cut them off.
  bool clients = false;
  if (SesionAdmin->GetActive()) {
    try {
      clients = IsServerRunning() && SesionAdmin->GetRemoteConnectedSessionCount() > 0;
    } catch (const std::exception&) {
      clients = true;
    }
  }
  if (SesionAdmin->GetActive() && !clients) return true;
  ShowNotice("Warning",
             "To perform this operation a connection to the server must be established, and then the server must be "
             "deactivated to avoid other users connections while the operation is running.\r\rRemember that after "
             "deactivating the server all established connections will be logged off.",
             mkWarning);
  return false;
}

void TFormPrincipal::MakeBackup() {
  if (!CanStopServerForData()) return;
  // Remembered before the server is stopped: a server that was already inactive stays so after the
  // backup, and a running one is started again even if the backup throws.
  const bool running = IsServerRunning();
  TScopeExit restart([&] {
    if (running) AccActivar->Execute();
  });
  if (running) AccDesactivar->Execute();
  // Only a completed archive counts as the last backup: a failed one would
  // later be proposed for restore.
  if (RunMakeBackup()) {
    ProgramOptions.SetLastBackup(Now());
    SaveOptions();
  }
}

void TFormPrincipal::RestoreBackup() {
  if (!CanStopServerForData()) return;
  if (!AskConfirmation("Warning",
                       "The backup will replace the information databases and the users of the server with the ones it "
                       "holds. Be sure to restore the latest backup.\r\rDo you want to continue?",
                       true, mkWarning, bmYesNo))
    return;
  const bool running = IsServerRunning();
  if (running) AccDesactivar->Execute();
  // Declared before the scope exit, whose lambda reads it by reference when the method ends. If
  // the restore throws, it keeps its initial value.
  TRestoreOutcome outcome;
  TScopeExit after([&] {
    // A completed restore starts the server even if it was stopped before, because AfterConnect
    // needs it to match the users and to check the structure of the restored data. A server that
    // was stopped and got nothing restored stays stopped.
    if (running || outcome.Restored) {
      AccActivar->Execute();
      AfterConnect();
    }
    RepaintNavigator();
  });
  outcome = RunRestoreBackup();
}

// ---------------------------------------------------------------- data structure

bool TFormPrincipal::RunStructureUpgrade(bool& Upgraded) {
  // Two results: the return value tells whether the upgrade was run, and Upgraded whether it
  // succeeded. False is returned without a connection, while clients are connected, or when their
  // number cannot be read.
  Upgraded = false;
  if (!SesionAdmin->GetActive()) return false;
  try {
    if (SesionAdmin->GetRemoteConnectedSessionCount() > 0) return false;
  } catch (const std::exception&) {
    return false;
  }
  TWaitCursorScope wait;
  // Scope exits run in reverse order of declaration, so the server is started and the status read
  // again first, and the buttons are updated from that result afterwards.
  TScopeExit state([this] { UpdateConnectionState(); });
  SesionAdmin->StopRemoteServer();
  TScopeExit restart([this] {
    SesionAdmin->StartRemoteServer();
    RefreshServerStatus();
  });
  Upgraded = UpgradeDatabaseStructure(GetDataFolder(), true);
  return true;
}

void TFormPrincipal::CheckDataStructure() {
  bool upgraded = false;
  if (!RunStructureUpgrade(upgraded)) {
    ShowNotice("Warning", "The data structure has not been checked, probably because the server is active.",
               mkWarning);
    return;
  }
  TScopeExit done([this] {
    CloseDataSession();
    RefreshServerStatus();
  });
  // A failed upgrade is tried again at the next login rather than recorded.
  if (!upgraded) return;
  const String version = GetVersionText().substr(0, 4);
  OpenDataSession();
  // Declared after the other scope exit and so run before it: the table is closed first, then its
  // session.
  TScopeExit closeTable([this] { TblConfig->Close(); });
  TblConfig->Open();
  TblConfig->Edit();
  TblConfig->FieldByName("sVersionAdmin")->SetAsString(version);
  TblConfig->Post();
  // The version is kept in two places: AfterConnect compares the one in the database and
  // FirstPaint the one in the local options. Both are written after a successful upgrade, so that
  // neither asks again.
  ProgramOptions.SetDataVersion(version);
  SaveOptions();
}

// ---------------------------------------------------------------- configuration page

void TFormPrincipal::ReadServerConfig() {
  Word timeout = 0, interval = 0, expiry = 0, maxDead = 0;
  String folder;
  TStringList allowed, blocked;
  // FDenyLogins and FMaxConnections go into members because the page has no edits for them.
  // SaveConfig has to send the connection limit back along with the edited values.
  SesionAdmin->GetRemoteConfig(FDenyLogins, FMaxConnections, timeout, interval, expiry, maxDead, folder, &allowed,
                               &blocked);
  TimeoutEdit->SetText(IntToStr(timeout));
  DeadSessionIntervalEdit->SetText(IntToStr(interval));
  DeadSessionExpiresEdit->SetText(IntToStr(expiry));
  MaxDeadSessionsEdit->SetText(IntToStr(maxDead));
  TempDirectoryEdit->SetText(Cut(folder, 255));
  AuthorizedAddressesMemo->SetText(allowed.GetText());
  BlockedAddressesMemo->SetText(blocked.GetText());
}

// Counterpart of SetConfigEditable; a control switched in one has to be switched in the other.
// Neither touches FConfigEditFlag, which is left to the callers.
void TFormPrincipal::SetConfigReadOnly() {
  SetContainerEditable(PanelConfig, 0, false);
  SelectTempFilesDirButton->Hide();
  AccSalvarConfig->SetEnabled(false);
  AccCancelarConfig->SetEnabled(false);
  AccEditarConfig->SetEnabled(true);
}

void TFormPrincipal::SetConfigEditable() {
  SetContainerEditable(PanelConfig, 1, false);
  SelectTempFilesDirButton->Show();
  AccSalvarConfig->SetEnabled(true);
  AccCancelarConfig->SetEnabled(true);
  AccEditarConfig->SetEnabled(false);
}

void TFormPrincipal::EditConfig() {
  // A value other than 0 means there is an edit in progress, which is what ConfirmLeaveConfigEdit
  // tests before a page change, a disconnection or the closing of the window.
  FConfigEditFlag = 2;
  SetConfigEditable();
  if (TimeoutEdit->CanFocus()) TimeoutEdit->SetFocus();
}

// Returns true when the caller may go on: there was no edit, or the user agreed to drop it. In the
// second case CancelConfig has run and the flag is 0 again, so a following call does not repeat
// the question.
bool TFormPrincipal::ConfirmLeaveConfigEdit() {
  if (FConfigEditFlag == 0) return true;
  // Brings the edited page to the front, so that the user can see which changes the question is
  // about.
  MainPageControl->SetActivePage(tsServer);
  if (!AskConfirmation("",
                       "The edition of the server configuration has not been completed.\r\rDo you want to cancel the "
                       "modifications made to the server?",
                       true, mkConfirmation, bmYesNo))
    return false;
  AccCancelarConfig->Execute();
  return true;
}

namespace {

// The first line that is neither "*" nor blank and is no address; false with
// the line when there is one. Star tells whether a line was "*".
bool CheckAddressLines(TMemo* Memo, bool& Star) {
  TStringList lines;
  lines.SetText(Memo->GetText());
  Star = false;
  for (Integer i = 0; i < lines.GetCount(); ++i) {
    const String line = lines.Get(i), trimmed = Trim(line);
    if (trimmed == "*") {
      // The loop goes on after a star, so a wrong address on a later line is still found.
      Star = true;
    } else if (!trimmed.empty() && !IsValidIPAddress(line)) {
      ShowNotice("", Format("This IP address is not correct:\r\r%s", line.c_str()), mkWarning);
      if (Memo->CanFocus()) Memo->SetFocus();
      return false;
    }
  }
  return true;
}

}  // namespace

// False if a line is wrong or the user declines the question. A star lets all addresses in, so the
// warning about locking oneself out is not needed then.
bool TFormPrincipal::ValidateAuthorizedAddresses() {
  bool star = false;
  if (!CheckAddressLines(AuthorizedAddressesMemo, star)) return false;
  if (star) return true;
  return AskConfirmation(
      "",
      "You have selected specific IP addresses to connect to the server. Be sure that all the addresses are correct, "
      "otherwise you will not be able to connect to the server.\r\rIf you are not sure, enter an asterisc (*) to "
      "allow all IP addresses to connect to the server.\r\rDo you want to set the entered IP addresses as the valid "
      "ones to connect to the server?",
      true, mkConfirmation, bmYesNo);
}

bool TFormPrincipal::ValidateBlockedAddresses() {
  bool star = false;
  return CheckAddressLines(BlockedAddressesMemo, star);
}

void TFormPrincipal::SaveConfig() {
  // Both lists are checked before anything is sent, so a mistake in the second does not leave the
  // first already changed on the server.
  if (!ValidateAuthorizedAddresses() || !ValidateBlockedAddresses()) return;
  TStringList allowed, blocked;
  allowed.SetText(AuthorizedAddressesMemo->GetText());
  // An empty list is sent as "*", so that leaving it blank allows all addresses instead of none.
  if (Trim(AuthorizedAddressesMemo->GetText()).empty()) {
    allowed.Clear();
    allowed.Add("*");
  } else {
    // Strips the blank lines at the end and then adds a single one, so repeated saves do not pile
    // them up: an address followed by three blank lines becomes the address and one.
    while (allowed.GetCount() > 0 && Trim(allowed.Get(allowed.GetCount() - 1)).empty())
      allowed.Delete(allowed.GetCount() - 1);
    allowed.Add("");
  }
  AuthorizedAddressesMemo->SetText(allowed.GetText());
  blocked.SetText(BlockedAddressesMemo->GetText());
  const Word timeout = ConfigNumber(TimeoutEdit);
  const Word interval = ConfigNumber(DeadSessionIntervalEdit);
  const Word expiry = ConfigNumber(DeadSessionExpiresEdit);
  const Word maxDead = ConfigNumber(MaxDeadSessionsEdit);
  // The first argument is in the position where GetRemoteConfig delivers FDenyLogins, so saving
  // switches the denial of logins off. The connection limit goes back as it was read.
  SesionAdmin->ModifyRemoteConfig(false, FMaxConnections, timeout, interval, expiry, maxDead,
                                  TempDirectoryEdit->GetText(), &allowed, &blocked);
  // Shows what the server now holds and refreshes FDenyLogins with it. The flag is cleared last:
  // if one of the requests throws, the edit still counts as unfinished.
  ReadServerConfig();
  SetConfigReadOnly();
  FConfigEditFlag = 0;
}

// Drops the changes by reading the values back from the server, so no copy of the old ones has to
// be kept.
void TFormPrincipal::CancelConfig() {
  ReadServerConfig();
  SetConfigReadOnly();
  FConfigEditFlag = 0;
}

void TFormPrincipal::BrowseTempFolder() {
  // The edit's folder when it exists, else the root's "Temp".
  SelectFolder("Folder selection", ResolveFolder(TempDirectoryEdit->GetText(), JoinPath(GetRootFolder(), "Temp")),
               TempDirectoryEdit);
}

// ---------------------------------------------------------------- server ini

String TFormPrincipal::ServerIniFileName() const { return JoinPath(GetServerFolder(), GetServerIniName()); }

void TFormPrincipal::LoadServerIni() {
  InitServerAddressRecord(ServerAddresses);
  try {
    // Tested before the reads, so that a missing file can be told from one that lacks keys. In the
    // first case the defaults just read, empty addresses and the ports 12015 and 12016, are
    // written out as a new ini.
    const bool exists = FileExistsQuiet(ServerIniFileName());
    const TIniFile ini(ServerIniFileName());
    ServerAddresses.DataAddress = Cut(ini.ReadString(ServerSection, "Server Address", ""), 15);
    ServerAddresses.AdminAddress = Cut(ini.ReadString(ServerSection, "Administration Address", ""), 15);
    ServerAddresses.DataPort = ini.ReadInteger(ServerSection, "Server Port", 12015);
    ServerAddresses.AdminPort = ini.ReadInteger(ServerSection, "Administration Port", 12016);
    if (!exists) SaveServerIni();
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, "The server configuration could not be read");
    // An error part way through could leave some values read and others not, so the record goes
    // back to its defaults as a whole.
    InitServerAddressRecord(ServerAddresses);
  }
}

void TFormPrincipal::SaveServerIni() {
  TIniFile ini(ServerIniFileName());
  // An empty address (all addresses) stays empty rather than becoming "0".
  auto address = [](const String& Text) { return Text.empty() ? String() : StripIPLeadingZeros(Text); };
  ini.WriteString(ServerSection, "Server Address", address(ServerAddresses.DataAddress));
  ini.WriteString(ServerSection, "Administration Address", address(ServerAddresses.AdminAddress));
  ini.WriteInteger(ServerSection, "Server Port", ServerAddresses.DataPort);
  ini.WriteInteger(ServerSection, "Administration Port", ServerAddresses.AdminPort);
  ini.UpdateFile();
  // The login record follows the new settings, so the next connection dialog starts from them.
  // ConnectAdmin also rejects a login whose port differs from ServerAddresses.AdminPort, so the
  // two have to agree.
  Login.Address = Cut(ServerAddresses.AdminAddress, 15);
  Login.Port = ServerAddresses.AdminPort;
}
