/*
 * Logs a session in to the data server through a modal dialog, and separately moves connection
 * settings between an ini file, a settings record and a session. RunConnectionDialog creates the
 * form, passes session, options and login record through Setup and shows it. DoShow fills the
 * edits from the record, the first paint shows a notice or connects by itself, and Connect copies
 * the edits into the session and opens it. The form works on its own copy of the record, so a
 * cancelled dialog leaves the caller's record alone, although a failed attempt has already closed
 * and changed the session.
 */
#include "console/ConexionServidor.h"

#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/Excepciones.h"
#include "console/UtilInternet.h"
#include "console/Utilidades.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "Application.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

// RunConnectionDialog copies this into the form before showing it, so a change takes effect with
// the next dialog.
Integer LoginHelpContext = 0;

namespace {

constexpr const char* SettingsSection = "Admin Info";

String Cut(const String& Text, size_t Length) { return Text.size() > Length ? Text.substr(0, Length) : Text; }

// The extension is added in any case, so FileName must come without one: "server.ini" would become
// "server.ini.ini".
String IniPath(const String& Folder, const String& FileName) {
  return IncludeTrailingPathDelimiter(Folder) + Trim(FileName) + ".ini";
}

constexpr const char* NotAdministratorText =
    "The selected user is not an administrator user \ror the connection information does not allow an "
    "administration connection.";

// Text that is empty or no number gives 0 instead of an exception.
Integer PortValue(const String& Text) { return StrToIntDef(Trim(Text), 0); }

}  // namespace

void InitConnectionRecord(TLoginRecord& Record) { Record = TLoginRecord{}; }

// Fills Settings from the file. A missing key takes the value of a freshly made
// TConnectionSettings, and texts are cut to 255 characters.
void ReadConnectionSettings(const String& Folder, const String& FileName, TConnectionSettings& Settings) {
  const TIniFile ini(IniPath(Folder, FileName));
  const TConnectionSettings d;
  Settings.RemoteHost = Cut(ini.ReadString(SettingsSection, "Remote Host", d.RemoteHost), 255);
  Settings.RemoteAddress = Cut(ini.ReadString(SettingsSection, "Remote Address", d.RemoteAddress), 255);
  // Lets the caller tell an address that is really in the file from one that came from the
  // defaults.
  Settings.AddressStored = ini.ValueExists(SettingsSection, "Remote Address");
  // A number the file spoils (edited by hand, cut off) takes the default rather than wrapping.
  auto number = [&](const char* Ident, Integer Default, Integer Low, Integer High) {
    const Integer value = ini.ReadInteger(SettingsSection, Ident, Default);
    return value < Low || value > High ? Default : value;
  };
  // A stored 70000 lies above 65535 and so gives the default port; the cast to Word alone would
  // have turned it into 4464.
  Settings.RemotePort = Word(number("Remote Port", d.RemotePort, 1, 65535));
  Settings.RemoteService = Cut(ini.ReadString(SettingsSection, "Remote Service", d.RemoteService), 255);
  // Zero is a valid value here, unlike for the port, the ping interval and the timeout, where it
  // falls back to the default.
  Settings.RemoteCompression = Byte(number("Remote Compression", d.RemoteCompression, 0, 9));
  Settings.RemoteTracing = ini.ReadBool(SettingsSection, "Remote Tracing", d.RemoteTracing);
  Settings.RemotePinging = ini.ReadBool(SettingsSection, "Remote Pinging", d.RemotePinging);
  Settings.RemotePingInterval = Word(number("Remote Ping Interval", d.RemotePingInterval, 1, 65535));
  Settings.RemoteTimeout = Word(number("Remote Timeout", d.RemoteTimeout, 1, 65535));
}

// Writes the values as they are; the number ranges are checked on reading. AddressStored is not
// written, since reading derives it from the presence of the address key.
void WriteConnectionSettings(const String& Folder, const String& FileName, const TConnectionSettings& Settings) {
  TIniFile ini(IniPath(Folder, FileName));
  ini.WriteString(SettingsSection, "Remote Host", Settings.RemoteHost);
  ini.WriteString(SettingsSection, "Remote Address", Settings.RemoteAddress);
  ini.WriteInteger(SettingsSection, "Remote Port", Settings.RemotePort);
  ini.WriteString(SettingsSection, "Remote Service", Settings.RemoteService);
  ini.WriteInteger(SettingsSection, "Remote Compression", Settings.RemoteCompression);
  ini.WriteBool(SettingsSection, "Remote Tracing", Settings.RemoteTracing);
  ini.WriteBool(SettingsSection, "Remote Pinging", Settings.RemotePinging);
  ini.WriteInteger(SettingsSection, "Remote Ping Interval", Settings.RemotePingInterval);
  ini.WriteInteger(SettingsSection, "Remote Timeout", Settings.RemoteTimeout);
  ini.UpdateFile();
}

// Without WithAddress the session keeps its own host, address, port and service, and just the
// compression, tracing, ping and timeout settings change.
void ApplyConnectionSettings(TZDBSession* Session, bool WithAddress, const TConnectionSettings& Settings) {
  if (WithAddress) {
    Session->SetRemoteHost(Settings.RemoteHost);
    Session->SetRemoteAddress(Settings.RemoteAddress);
    Session->SetRemotePort(Settings.RemotePort);
    Session->SetRemoteService(Settings.RemoteService);
  }
  Session->SetRemoteCompression(Settings.RemoteCompression);
  Session->SetRemoteTrace(Settings.RemoteTracing);
  Session->SetRemotePing(Settings.RemotePinging);
  Session->SetRemotePingInterval(Settings.RemotePingInterval);
  Session->SetRemoteTimeout(Settings.RemoteTimeout);
}

// Returns true only after a successful Connect, because mrOk is set in no other case; the session
// is then open and Record holds what the user entered.
bool RunConnectionDialog(TZDBSession* Session, const TConnectionDialogOptions& Options, TLoginRecord& Record) {
  bool ok = false;
  {
    // The deleter frees the form at the end of this inner block, also when an exception passes
    // through. The record is copied out before that, and ProcessMessages runs when the form is
    // already gone.
    std::unique_ptr<TFormConexionServidor, void (*)(TFormConexionServidor*)> dialog(
        NewForm<TFormConexionServidor>(Application), [](TFormConexionServidor* f) { FreeObject(f); });
    dialog->SetHelpContext(LoginHelpContext);
    dialog->Setup(Session, Options, Record);
    ok = dialog->ShowModal() == mrOk;
    if (ok) Record = dialog->GetRecord();
  }
  if (Application) Application->ProcessMessages();
  return ok;
}

// The order of the steps matters: the server group sits on the panel made by BuildLoginFields,
// WireControls needs the finished edits and buttons, and FoldServerGroup measures the complete
// layout before it shrinks it.
TFormConexionServidor::TFormConexionServidor(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormConexionServidor");
  SetCaption("Conexi\xF3n con el servidor de datos");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetClientWidth(330);
  SetClientHeight(300);
  BuildHeader();
  BuildLoginFields();
  BuildServerGroup();
  BuildButtons();
  WireControls();
  FoldServerGroup();
}

void TFormConexionServidor::BuildHeader() {
  PanelCabecera = MakeControl<TPanel>(this, this, "PanelCabecera", 0, 0, 330, 34);
  PanelCabecera->SetAlign(alTop);
  PanelCabecera->SetBevelOuter(bvNone);
  PanelCabecera->SetColor(static_cast<TColor>(ConsoleColors[5]));
  LblCabecera = MakeControl<TLabel>(this, PanelCabecera, "LblCabecera", 12, 10, 300, 16);
  LblCabecera->SetCaption("Introduzca sus datos de acceso al servidor");
  LblCabecera->GetFont()->SetColor(static_cast<TColor>(ConsoleColors[7]));
}

void TFormConexionServidor::BuildLoginFields() {
  // The panel runs from 34, right under the header, to 260, just above the buttons at 266. Folding
  // and unfolding change its height together with the form's.
  PanelDatos = MakeControl<TPanel>(this, this, "PanelDatos", 0, 34, 330, 226);
  PanelDatos->SetBevelOuter(bvNone);
  LblUsuario = MakeControl<TLabel>(this, PanelDatos, "LblUsuario", 16, 12, 100, 16);
  LblUsuario->SetCaption("&Usuario");
  edUsuario = MakeControl<TEdit>(this, PanelDatos, "edUsuario", 130, 8, 180, 22);
  edUsuario->SetMaxLength(20);
  LblPassword = MakeControl<TLabel>(this, PanelDatos, "LblPassword", 16, 42, 100, 16);
  // The literal is split because the letter after \xF1 is itself a hex digit and would be read as
  // part of the escape.
  LblPassword->SetCaption("Contra&se\xF1" "a");
  edPassword = MakeControl<TEdit>(this, PanelDatos, "edPassword", 130, 38, 180, 22);
  edPassword->SetPasswordChar('*');
  edPassword->SetMaxLength(20);
}

void TFormConexionServidor::BuildServerGroup() {
  gbServidor = MakeControl<TGroupBox>(this, PanelDatos, "gbServidor", 8, 70, 314, 150);
  gbServidor->SetCaption("Servidor");
  LblHost = MakeControl<TLabel>(this, gbServidor, "LblHost", 10, 24, 110, 16);
  LblHost->SetCaption("&Nombre del ordenador");
  edHost = MakeControl<TEdit>(this, gbServidor, "edHost", 122, 20, 180, 22);
  edHost->SetMaxLength(255);
  LblIP = MakeControl<TLabel>(this, gbServidor, "LblIP", 10, 52, 110, 16);
  LblIP->SetCaption("&Direcci\xF3n IP");
  // Text from this edit goes through NormalizeIPAddress before it is tested or used, so the mask's
  // own characters don't count as an address.
  edIP = MakeControl<TMaskEdit>(this, gbServidor, "edIP", 122, 48, 120, 22);
  edIP->SetEditMask(AddressEditMask);
  LblPuerto = MakeControl<TLabel>(this, gbServidor, "LblPuerto", 10, 80, 110, 16);
  LblPuerto->SetCaption("&Puerto");
  edPuerto = MakeControl<TEdit>(this, gbServidor, "edPuerto", 122, 76, 60, 22);
  // Five digits are enough for the highest port, 65535.
  edPuerto->SetMaxLength(5);
  rgTipoConexion = MakeControl<TRadioGroup>(this, gbServidor, "rgTipoConexion", 10, 104, 292, 40);
  rgTipoConexion->SetCaption("Tipo de conexi\xF3n");
  rgTipoConexion->SetColumns(2);
  // The order of the items is relied on elsewhere: DoShow and Connect take index 1 as Internet,
  // with compression 6, and index 0 as the local network, without compression.
  rgTipoConexion->GetItems()->SetText("&Red local\n&Internet");
  rgTipoConexion->UpdateButtons();
  rgTipoConexion->SetItemIndex(0);
}

void TFormConexionServidor::BuildButtons() {
  BtnConfig = MakeControl<TSpeedButton>(this, this, "BtnConfig", 8, 266, 90, 25);
  BtnConfig->SetCaption("Con&figurar");
  // A group of its own together with AllowAllUp makes this a toggle: it stays down while the
  // server group is shown and can be released again.
  BtnConfig->SetGroupIndex(1);
  BtnConfig->SetAllowAllUp(true);
  // Has no modal result, unlike the cancel button, because a click may end in a failed login and
  // the dialog must then stay open.
  BtnAceptar = MakeControl<TButton>(this, this, "BtnAceptar", 150, 266, 84, 25);
  BtnAceptar->SetCaption("C&onectar");
  BtnAceptar->SetDefault(true);
  BtnAceptar->SetEnabled(false);
  BtnCancelar = MakeControl<TButton>(this, this, "BtnCancelar", 240, 266, 84, 25);
  BtnCancelar->SetCaption("&Cancelar");
  BtnCancelar->SetCancel(true);
  BtnCancelar->SetModalResult(mrCancel);
}

void TFormConexionServidor::WireControls() {
  // Each letter once in the dialog (the English table too): a letter a label shares with a button
  // would take the keyboard to the label's edit instead of pressing the button.
  SetLabelTargets(this, {{"LblUsuario", edUsuario},
                         {"LblPassword", edPassword},
                         {"LblHost", edHost},
                         {"LblIP", edIP},
                         {"LblPuerto", edPuerto}});
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{edUsuario, edPassword, edHost, edIP, edPuerto}) {
    e->SetColor(SchemeColor(1));
    e->OnChange = [this](TObject*) { UpdateOkButton(); };
  }
  edPuerto->OnKeyPress = [](TObject*, char& Key) {
    // Setting the key to 0 discards it; only digits and backspace reach the edit.
    if (Key != '\b' && (Key < '0' || Key > '9')) Key = 0;
  };
  // The filter also gets the caret position, as whether a key fits can depend on its place in the
  // address.
  edIP->OnKeyPress = [this](TObject*, char& Key) { Key = FilterAddressKey(edIP->GetSelStart(), Key); };
  BtnAceptar->OnClick = [this](TObject*) {
    if (Connect()) SetModalResult(mrOk);
  };
  BtnConfig->OnClick = [this](TObject*) { ShowServerGroup(BtnConfig->GetDown()); };
}

// The dialog starts without its server group; its full height comes back with the group.
void TFormConexionServidor::FoldServerGroup() {
  // Must be taken before anything shrinks, since ShowServerGroup returns to exactly this height.
  FFullHeight = GetHeight();
  gbServidor->SetVisible(false);
  // With the sizes as built this is 150 + 10 = 160: the panel goes from 226 to 66 and the buttons
  // from 266 to 106.
  const Integer shift = gbServidor->GetHeight() + 10;
  SetHeight(FFullHeight - shift);
  PanelDatos->SetHeight(PanelDatos->GetHeight() - shift);
  BtnConfig->SetTop(BtnConfig->GetTop() - shift);
  BtnAceptar->SetTop(BtnConfig->GetTop());
  BtnCancelar->SetTop(BtnConfig->GetTop());
}

// Must be called before the form is shown, because DoShow reads the record and Connect uses the
// session. The session is borrowed and is not freed here; options and record are copied.
void TFormConexionServidor::Setup(TZDBSession* Session, const TConnectionDialogOptions& Options,
                                  const TLoginRecord& Record) {
  FSession = Session;
  FOptions = Options;
  FRecord = Record;
}

void TFormConexionServidor::DoShow() {
  edHost->SetText(FRecord.Host);
  edIP->SetText(NormalizeIPAddress(FRecord.Address));
  edPuerto->SetText(IntToStr(FRecord.Port));
  edUsuario->SetText(FRecord.User);
  // A stored password stays hidden unless the caller asks for it or this is a first connection,
  // where the user needs to see the supplied credentials in use.
  const bool showPassword = FOptions.ShowPassword || (FOptions.FirstConnection && !FRecord.Password.empty());
  edPassword->SetText(showPassword ? FRecord.Password : String());
  // Any compression other than 0 counts as Internet. A record with 3 therefore selects index 1 and
  // comes back with 6 after a successful login.
  rgTipoConexion->SetItemIndex(FRecord.Compression != 0 ? 1 : 0);
  if (FOptions.FirstConnection)
    ShowServerGroup(true);
  else
    ShowServerGroup(Trim(FRecord.Host).empty() && NormalizeIPAddress(FRecord.Address).empty());
  // Puts the focus where typing is likely to be needed: in the password when just the user name is
  // known, otherwise in the user name.
  if (!edPassword->GetText().empty())
    SetActiveControl(edUsuario);
  else if (!edUsuario->GetText().empty())
    SetActiveControl(edPassword);
  else
    SetActiveControl(edUsuario);
  // Has to be settled before the first paint, which connects automatically only if this button is
  // enabled.
  UpdateOkButton();
  tFormBase::DoShow();
}

void TFormConexionServidor::ShowServerGroup(bool Show) {
  const Integer shift = gbServidor->GetHeight() + 10;
  // Without this early return a repeated call would move the panel and the buttons by the shift a
  // second time. The toggle is still brought in line with the group.
  if (Show == gbServidor->GetVisible()) {
    BtnConfig->SetDown(Show);
    return;
  }
  if (Show) {
    SetHeight(FFullHeight);
    PanelDatos->SetHeight(PanelDatos->GetHeight() + shift);
    gbServidor->SetVisible(true);
    for (TControl* c : std::initializer_list<TControl*>{BtnConfig, BtnAceptar, BtnCancelar}) c->SetTop(c->GetTop() + shift);
    BtnConfig->SetDown(true);
  } else {
    gbServidor->SetVisible(false);
    SetHeight(FFullHeight - shift);
    PanelDatos->SetHeight(PanelDatos->GetHeight() - shift);
    for (TControl* c : std::initializer_list<TControl*>{BtnConfig, BtnAceptar, BtnCancelar}) c->SetTop(c->GetTop() - shift);
    BtnConfig->SetDown(false);
    // The focus must not stay on an edit that has just been hidden, so anything but the two login
    // edits hands it to the user name.
    if (GetActiveControl() != edUsuario && GetActiveControl() != edPassword) SetActiveControl(edUsuario);
  }
}

// Connecting needs a user, a password, a port and at least one of host name and address. With the
// first three filled but the host empty and the address mask blank, the button stays disabled.
void TFormConexionServidor::UpdateOkButton() {
  BtnAceptar->SetEnabled(!Trim(edUsuario->GetText()).empty() && !Trim(edPassword->GetText()).empty() &&
                         !Trim(edPuerto->GetText()).empty() &&
                         (!Trim(edHost->GetText()).empty() || !NormalizeIPAddress(edIP->GetText()).empty()));
}

void TFormConexionServidor::Paint() {
  tFormBase::Paint();
  if (!FFirstPaintDone) {
    // Set before the call, because FirstPaint processes messages and may show a notice, and either
    // can cause another paint that would start it again.
    FFirstPaintDone = true;
    FirstPaint();
  }
}

void TFormConexionServidor::FirstPaint() {
  // Lets the dialog finish drawing before a notice or a waiting connection holds up this thread.
  if (Application) Application->ProcessMessages();
  // A first connection takes precedence over AutoConnect: the user reads the notice and then
  // connects by hand.
  if (FOptions.FirstConnection) {
    ShowNotice("Warning",
               Format("In this First Connection to the Server the following credentials will be used:\r\r"
                      "Username:    %s\r\rPassword:    %s\r\rFind more default users in the file Readme.rtf\r\r\r"
                      "In future connections use the credentials provided by the Server Administrator.",
                      FRecord.User.c_str(), FRecord.Password.c_str()) +
                   "\r\r" +
                   "IMPORTANT: enter the Name or IP Address of the computer where the Program Server has been "
                   "installed.",
               mkInformation);
  } else if (FOptions.AutoConnect && BtnAceptar->GetEnabled()) {
    // This still runs inside the paint handler, so closing is left to a posted message that
    // WndProc handles afterwards. If Connect fails, nothing is posted and the dialog stays open
    // for another try.
    if (Connect()) PostMessageA(GetHandle(), WM_LOGIN_CONNECTED, 0, 0);
  }
}

void TFormConexionServidor::WndProc(TMessage& Message) {
  if (Message.Msg == WM_LOGIN_CONNECTED) {
    SetModalResult(mrOk);
    return;
  }
  tFormBase::WndProc(Message);
}

// Opens the session with the values in the edits and then probes whether the connection suits the
// requested mode. Returns true only if the session is still active after the probe. Errors derived
// from std::exception are shown or reported here, so the caller just sees false.
bool TFormConexionServidor::Connect() {
  bool ok = false;
  PushWaitCursor();
  // Keeps a second click from starting another attempt, or closing the dialog, while this one is
  // running.
  for (TWinControl* c : std::initializer_list<TWinControl*>{BtnAceptar, BtnCancelar, BtnConfig}) c->SetEnabled(false);
  SetEnabled(false);
  {
    // Runs on both success and failure, before the return below. The form is enabled ahead of the
    // focus changes, since a disabled window can't take the focus, and UpdateOkButton then
    // corrects the blanket enabling of the connect button.
    TScopeExit restore([&] {
      PopWaitCursor();
      for (TWinControl* c : std::initializer_list<TWinControl*>{BtnAceptar, BtnCancelar, BtnConfig}) c->SetEnabled(true);
      SetEnabled(true);
      UpdateOkButton();
      if (!ok) {
        // Going through the password edit makes the next line a real focus change even if the user
        // name was already the active control.
        SetActiveControl(edPassword);
        SetActiveControl(edUsuario);
      }
    });
    try {
      // An earlier connection is ended first, so the values set below apply to a new one.
      FSession->Close();
      FSession->SetRemoteUser(edUsuario->GetText());
      FSession->SetRemotePassword(edPassword->GetText());
      FSession->SetRemoteHost(edHost->GetText());
      FSession->SetRemoteAddress(StripIPLeadingZeros(NormalizeIPAddress(edIP->GetText())));
      FSession->SetRemotePort(PortValue(edPuerto->GetText()));
      FSession->SetSessionType(stRemote);
      FSession->SetRemoteCompression(rgTipoConexion->GetItemIndex() == 1 ? 6 : 0);
      FSession->Open();
      if (FSession->GetActive()) {
        if (FOptions.AdminMode) {
          try {
            String password, description;
            bool isAdmin = false;
            Word maxConnections = 0;
            // Used purely as a probe: what counts is whether the call throws, and the returned
            // values are not looked at.
            FSession->GetRemoteUser(edUsuario->GetText(), password, description, isAdmin, maxConnections);
          } catch (const std::exception&) {
            ShowNotice("", NotAdministratorText, mkError);
            // Closing makes the GetActive test further down fail, which leaves ok false and the
            // record untouched.
            FSession->Close();
          }
        } else {
          try {
            // The counterpart probe for a normal connection: the password is added and taken off
            // at once, so nothing of it remains. An exception here is taken to mean that the port
            // is the administration one.
            FSession->AddPassword("qy");
            FSession->RemovePassword("qy");
          } catch (const std::exception&) {
            ShowNotice("",
                       "The connection to the server cannot be established through the Administration port. "
                       "Please, use the normal port for the connection.",
                       mkError);
            FSession->Close();
          }
        }
      }
      // Asked again because either probe may have closed the session in the meantime.
      if (FSession->GetActive()) {
        FRecord.Host = Cut(Trim(edHost->GetText()), 255);
        // Fifteen characters hold a full address, four groups of three digits and three dots. The
        // record keeps the normalized form for the masked edit, while the session was given the
        // one that also went through StripIPLeadingZeros.
        FRecord.Address = Cut(NormalizeIPAddress(edIP->GetText()), 15);
        FRecord.Port = PortValue(edPuerto->GetText());
        FRecord.User = Cut(edUsuario->GetText(), 15);
        FRecord.Password = Cut(edPassword->GetText(), 15);
        FRecord.Compression = rgTipoConexion->GetItemIndex() == 1 ? 6 : 0;
        ok = true;
      }
    } catch (const EZDBEngineError& E) {
      // Applies in AdminMode alone; in a normal login the same code goes on to the general report
      // below.
      if (FOptions.AdminMode && E.EngineErrorCode == ZDB_REMOTENOTADMIN) {
        // The server refuses a non-administrator already at login: the same answer as the probe's.
        FSession->Close();
        ShowNotice("", NotAdministratorText, mkError);
      } else if (E.EngineErrorCode == ZDB_REMOTECOMMLOST) {
        // A connection lost during login is reported as a failure to connect. The context texts
        // are emptied so that the message carries no server, user or table details.
        EZDBEngineError replaced(ZDB_REMOTECONNECT);
        for (String* text : {&replaced.ContextServer, &replaced.ContextUser, &replaced.ContextDatabase,
                             &replaced.ContextTable, &replaced.ContextField, &replaced.ContextIndex,
                             &replaced.ContextMessage, &replaced.ContextProcedure, &replaced.ContextEvent})
          text->clear();
        if (Excepcion) Excepcion->Report(replaced, String());
      } else if (Excepcion) {
        // Without an Excepcion object nothing is shown, and the false result is the caller's only
        // sign of the failure.
        Excepcion->Report(E, String());
      }
    } catch (const std::exception& E) {
      if (Excepcion) Excepcion->Report(E, String());
    }
  }
  return ok;
}
