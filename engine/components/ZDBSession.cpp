/*
 * Couples a session component to an engine session and keeps the list of databases that work
 * through it. Start creates the engine session, copies the stored settings into it and, for a
 * remote session, connects and logs in; Stop closes the databases first and then releases the
 * engine session. Settings live in the component's own fields, so they can be set while closed,
 * and some setters also pass a change on to a running session. Engine callbacks arrive through
 * bridges that call the component's events. OpenDatabase and CloseDatabase share databases by name
 * and count their users.
 */
#include "engine/components/ZDBSession.h"

#include <algorithm>

#include "engine/components/ComponentConsts.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBEngine.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Cuts text to the 255 characters used for names and passwords handed to the engine: 300
// characters become the first 255, and 255 or fewer pass unchanged.
String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

// Lower bounds that the remote timeout and ping setters raise smaller values to.
constexpr Word MinRemoteTimeout = 60;
constexpr Word MinRemotePingInterval = 30;

}  // namespace
}  // namespace detail

// --- life cycle ------------------------------------------------------------------------------------

TZDBSession::TZDBSession(TComponent* AOwner) : TComponent(AOwner) {
  if (AOwner != nullptr)
    for (Integer i = 0; i < AOwner->GetComponentCount(); ++i) {
      auto* other = dynamic_cast<TZDBSession*>(AOwner->GetComponent(i));
      // Not registered yet: leaving the owner's list is all there is to undo.
      if (other != nullptr && other != this && other->FAutoSessionName)
        DatabaseError(LoadResString(&SZDBAutoSessionExists));
    }
  // Registration comes after the check above, so a rejected session never gets into the engine's
  // list.
  GetEngine()->AddSession(this);
  FProcedureParams = std::make_unique<TZDBParams>(this);
}

TZDBSession::~TZDBSession() {
  Destroying();
  try {
    // An error while closing goes to HandleDestroyError instead of leaving the destructor, so the
    // number and the registration below are still given back.
    SetActive(false);
  } catch (...) {
    HandleDestroyError(this);
  }
  if (FAutoSessionName) GetEngine()->FreeSessionNumber(FAutoSessionNumber);
  GetEngine()->RemoveSession(this);
  // Databases that outlive their session follow the default one.
  while (!FDatabases.empty()) FDatabases.back()->SessionDestroyed(this);
}

HRESULT TZDBSession::QueryInterface(const TGUID& IID, void** Obj) {
  return InterfaceQuery<IDBSession>(this, IID, Obj);
}

String TZDBSession::GetEngineVersion() const { return ZDBEngineVersion; }

void TZDBSession::CheckActive() const {
  if (!GetActive()) DatabaseError(LoadResString(&SZDBSessionInactive));
}

void TZDBSession::CheckInactive() const {
  if (GetActive()) DatabaseError(LoadResString(&SZDBSessionActive));
}

void TZDBSession::Loaded() {
  TComponent::Loaded();
  // The owner's databases get the generated name before the session opens, so that they already
  // refer to it by then.
  if (FAutoSessionName) PassSessionNameToOwner();
  try {
    // SetActive only noted the wanted state during loading; the session is opened here, once all
    // properties have been read.
    if (FStreamedActive) SetActive(true);
  } catch (...) {
    // In the designer a session that cannot open must not keep its form from loading, so the error
    // is dropped there.
    if (!IsDesigning()) throw;
  }
}

void TZDBSession::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    auto* database = dynamic_cast<TZDBDatabase*>(AComponent);
    // Takes a database that is going away off the list, so that Stop and the searches don't meet a
    // dangling pointer.
    if (database != nullptr) RemoveDatabase(database);
  }
}

// --- opening and closing ----------------------------------------------------------------------------

void TZDBSession::SetActive(bool Value) {
  // While properties are still being read, others that Start needs may not be set yet; Loaded acts
  // on the stored value later.
  if (IsLoading()) {
    FStreamedActive = Value;
    return;
  }
  if (Value == GetActive()) return;
  if (Value)
    Start();
  else
    Stop();
}

void TZDBSession::Start() {
  TZDBEngine* engine = GetEngine();
  // A remote session is refused inside a server engine, before anything has been started.
  if (engine->GetEngineType() == etServer && FSessionType == stRemote)
    DatabaseError(LoadResString(&SZDBRemoteServerSession));
  engine->SetActive(true);
  // The handler runs before the name is checked, so a session name it assigns still counts.
  if (OnStartup) OnStartup(this);
  if (FSessionName.empty()) DatabaseError(LoadResString(&SZDBSessionNameMissing));
  TZDBSession* defaultSession = GetDefaultSession();
  // Every other session needs the default session open first; the test against this keeps the
  // default one from opening itself again.
  if (defaultSession != nullptr && defaultSession != this) defaultSession->Open();

  TDataEngine* dataEngine = engine->GetDataEngine();
  FEngineSession = dataEngine->CreateSession();
  // From here on any failure, a refused remote login included, runs Stop, which frees the engine
  // session and fires OnShutdown. Dismiss at the end cancels that once everything has succeeded.
  TScopeExit undo([this] { Stop(); });
  // The component's address is appended as a decimal number, so a session called Main gets an
  // engine name that begins with "Main_".
  FEngineSession->SessionName =
      detail::ShortText(FSessionName + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  FEngineSession->SetPrivateDir(FPrivateDir);
  FEngineSession->SetStrictChangeDetection(FStrictChangeDetection);
  FEngineSession->SetForceBufferFlush(FForceBufferFlush);
  FEngineSession->SetLockRetryCount(FLockRetryCount);
  FEngineSession->SetLockWaitTime(FLockWaitTime);
  FEngineSession->SetLockProtocol(FLockProtocol);
  FEngineSession->SetProgressSteps(FProgressSteps);
  // The password bridge is needed by local and remote sessions alike, while the other bridges are
  // set up in StartRemote only.
  InstallPasswordBridge();
  FEngineSession->SetInTrigger(true);
  if (FSessionType == stLocal)
    FEngineSession->SetRemote(false);
  else
    StartRemote();
  undo.Dismiss();
}

void TZDBSession::StartRemote() {
  TDataSession* s = FEngineSession;
  // Encryption, address and account have to be in the link before Connect uses them, which is also
  // why their setters refuse changes on an open session.
  s->GetLink().SetRemoteEncryption(FRemoteEncryption);
  s->GetLink().SetRemoteEncryptionPassword(FRemoteEncryptionPassword);
  s->GetLink().SetRemoteCompression(FRemoteCompression);
  s->GetLink().RemoteHost = detail::ShortText(FRemoteHost);
  s->GetLink().RemoteAddress = detail::ShortText(FRemoteAddress);
  s->GetLink().RemotePort = FRemotePort;
  s->GetLink().RemoteService = detail::ShortText(FRemoteService);
  s->GetLink().RemoteTrace = FRemoteTrace;
  s->GetLink().RemoteUser = detail::ShortText(FRemoteUser);
  s->GetLink().RemotePassword = detail::ShortText(FRemotePassword);
  s->GetLink().RemoteTimeout = FRemoteTimeout;
  s->GetLink().SetRemotePing(FRemotePing);
  s->GetLink().SetRemotePingInterval(FRemotePingInterval);
  s->SetRemote(true);
  s->GetLink().Connect();
  InstallRemoteBridges();
  // The login handler is needed only for the Login call; the scope exit takes it away again
  // whether the login succeeds or raises.
  s->GetLink().SetLoginHandler([this](String& user, String& password) { return LoginBridge(user, password); });
  TScopeExit removeLogin([s] { s->GetLink().SetLoginHandler(nullptr); });
  s->GetLink().Login();
  // Session parameters are sent last, on a connection that is already logged in.
  s->GetLink().SendSessionParams();
}

void TZDBSession::Stop() {
  // Runs backwards because closing or freeing a database can take entries off the list.
  for (size_t i = FDatabases.size(); i-- > 0;) {
    // More than one entry may have gone in a single step. If three databases shrink to one while
    // index 2 is handled, index 1 is skipped here and index 0 is still closed.
    if (i >= FDatabases.size()) continue;
    TZDBDatabase* database = FDatabases[i];
    // Temporary databases were created by OpenDatabase and are freed here; one already in its
    // destructor is only closed, since freeing it again would destroy it twice.
    if (database->GetTemporary() && !database->IsDestroying())
      FreeObject(database);
    else
      database->Close();
  }
  TDataSession* session = FEngineSession;
  if (session != nullptr) {
    if (FAttached) {
      // The engine session lives on: it must not call back into a component that may go.
      session->SetPasswordHandler(nullptr);
      FAttached = false;
    } else {
      // The engine session goes whatever the logout meets.
      TScopeExit release([this, session] {
        if (session->GetRemote()) RemoveRemoteBridges();
        GetEngine()->GetDataEngine()->FreeSession(session);
      });
      // The scope exit above runs after this call, so the bridges stay in place during the logout
      // and are removed just before the engine session is freed.
      if (session->GetRemote()) session->GetLink().Logout();
    }
  }
  // Cleared only now because RemoveRemoteBridges still reads the field in the scope exit above.
  FEngineSession = nullptr;
  if (OnShutdown) OnShutdown(this);
}

void TZDBSession::AttachEngineSession(TDataSession* Session) {
  // Settings flow the other way than in Start: the component takes over those of a session that
  // exists already. FAttached tells Stop to let go of that session without freeing it.
  FEngineSession = Session;
  FAttached = true;
  FSessionName = Session->SessionName;
  FPrivateDir = Session->GetPrivateDir();
  FStrictChangeDetection = Session->GetOptions().StrictChangeDetection;
  FForceBufferFlush = Session->GetOptions().ForceBufferFlush;
  FLockRetryCount = Session->GetOptions().LockRetryCount;
  FLockWaitTime = Session->GetOptions().LockWaitTime;
  FLockProtocol = Session->GetOptions().LockProtocol;
  FProgressSteps = Session->GetOptions().ProgressSteps;
  InstallPasswordBridge();
}

TDataSession* TZDBSession::RemoteSession() const {
  // Null for a closed or a local session, so setters can pass a remote setting on with a single
  // test.
  return FEngineSession != nullptr && FEngineSession->GetRemote() ? FEngineSession : nullptr;
}

// --- bridges --------------------------------------------------------------------------------------

void TZDBSession::InstallPasswordBridge() {
  FEngineSession->SetPasswordHandler([this] { return PasswordBridge(); });
}

bool TZDBSession::PasswordBridge() {
  if (OnPassword) {
    // Starts as false, so a handler that leaves the flag alone declines; login below starts from
    // true instead.
    bool doContinue = false;
    OnPassword(this, doContinue);
    return doContinue;
  }
  // A server has no user at the screen, so without a handler the request is refused rather than
  // shown as a dialog.
  if (GetEngine()->GetEngineType() == etServer) return false;
  return PasswordDialog(this);
}

bool TZDBSession::LoginBridge(String& UserName, String& Password) {
  // With a handler the login goes on unless the handler clears this flag. Without one the dialog
  // decides, and with neither the login is refused.
  bool doContinue = true;
  if (OnRemoteLogin)
    OnRemoteLogin(this, UserName, Password, doContinue);
  else if (IsRemoteLoginDialogSet())
    doContinue = RemoteLoginDialog(FSessionName, UserName, Password);
  else
    doContinue = false;
  return doContinue;
}

void TZDBSession::TimeoutBridge(bool& StayConnected) {
  if (OnRemoteTimeout) {
    OnRemoteTimeout(this, StayConnected);
    return;
  }
  // Nobody to ask: the connection is taken as lost, as the engine session does without a bridge.
  FEngineSession->GetLink().Disconnect();
  FEngineSession->GetEngine()->RaiseError(ZDB_REMOTECOMMLOST,
                                          TEngineErrorContext{.Server = FEngineSession->GetServerText()});
}

void TZDBSession::InstallRemoteBridges() {
  TDataSession* s = FEngineSession;
  // Each bridge looks at its event when it is called, not when it is installed, so a handler
  // assigned after connecting still takes effect.
  s->GetLink().SetSendProgressHandler([this](Integer bytes, Integer percent) {
    if (OnRemoteSendProgress) OnRemoteSendProgress(this, bytes, Word(percent));
  });
  s->GetLink().SetReceiveProgressHandler([this](Integer bytes, Integer percent) {
    if (OnRemoteReceiveProgress) OnRemoteReceiveProgress(this, bytes, Word(percent));
  });
  s->GetLink().SetTraceHandler([this](const TRemoteTraceRecord& record) {
    if (OnRemoteTrace) OnRemoteTrace(this, record);
  });
  s->GetLink().SetTimeoutHandler([this](bool& stayConnected) { TimeoutBridge(stayConnected); });
  s->GetLink().SetReconnectHandler([this](bool& doContinue, bool& stopAsking) {
    if (OnRemoteReconnect) OnRemoteReconnect(this, doContinue, stopAsking);
  });
  s->SetProcedureProgressHandler([this](const String& status, Word percent, bool& abort) {
    if (OnRemoteProcedureProgress) OnRemoteProcedureProgress(this, status, percent, abort);
  });
}

void TZDBSession::RemoveRemoteBridges() {
  TDataSession* s = FEngineSession;
  // Every handler set on the link captures this component, so a bridge added to
  // InstallRemoteBridges has to be cleared here too.
  s->GetLink().SetSendProgressHandler(nullptr);
  s->GetLink().SetReceiveProgressHandler(nullptr);
  s->GetLink().SetTraceHandler(nullptr);
  s->GetLink().SetTimeoutHandler(nullptr);
  s->GetLink().SetReconnectHandler(nullptr);
  s->GetLink().SetLoginHandler(nullptr);
  s->SetProcedureProgressHandler(nullptr);
}

// --- setters -----------------------------------------------------------------------------------------

void TZDBSession::SetForceBufferFlush(bool Value) {
  // This setter and the next ones follow one pattern: keep the value for the next Start and pass
  // it on at once if an engine session exists.
  if (Value == FForceBufferFlush) return;
  FForceBufferFlush = Value;
  if (FEngineSession) FEngineSession->SetForceBufferFlush(Value);
}

void TZDBSession::SetLockRetryCount(Byte Value) {
  if (Value == FLockRetryCount) return;
  FLockRetryCount = Value;
  if (FEngineSession) FEngineSession->SetLockRetryCount(Value);
}

void TZDBSession::SetLockWaitTime(Word Value) {
  if (Value == FLockWaitTime) return;
  FLockWaitTime = Value;
  if (FEngineSession) FEngineSession->SetLockWaitTime(Value);
}

void TZDBSession::SetLockProtocol(TLockProtocol Value) {
  if (Value == FLockProtocol) return;
  FLockProtocol = Value;
  if (FEngineSession) FEngineSession->SetLockProtocol(Value);
}

void TZDBSession::SetPrivateDir(const String& Value) {
  if (Value == FPrivateDir) return;
  FPrivateDir = Value;
  if (FEngineSession) FEngineSession->SetPrivateDir(Value);
}

void TZDBSession::SetProgressSteps(Word Value) {
  // The value is a percentage-like step count limited to 100; 150 is ignored without an error and
  // the old setting stays.
  if (Value > 100 || Value == FProgressSteps) return;
  FProgressSteps = Value;
  if (FEngineSession) FEngineSession->SetProgressSteps(Value);
}

void TZDBSession::SetStrictChangeDetection(bool Value) {
  if (Value == FStrictChangeDetection) return;
  FStrictChangeDetection = Value;
  if (FEngineSession) FEngineSession->SetStrictChangeDetection(Value);
}

void TZDBSession::SetSessionName(const String& Value) {
  if (Value == FSessionName) return;
  // A generated name can be replaced only by RenameAutoSession, which sets FRenaming around its
  // call.
  if (FAutoSessionName && !FRenaming) DatabaseError(LoadResString(&SZDBAutoSessionActive));
  CheckInactive();
  // An empty name is accepted here and skips the duplicate test, but Start refuses to open without
  // a name.
  if (!Value.empty()) {
    TZDBSession* other = GetEngine()->FindSession(Value);
    if (other != nullptr && other != this) DatabaseErrorFmt(SZDBDuplicateSessionName, nullptr, Value);
  }
  FSessionName = Value;
}

void TZDBSession::SetSessionType(TSessionType Value) {
  if (Value == FSessionType) return;
  CheckInactive();
  FSessionType = Value;
}

void TZDBSession::SetRemoteEncryption(bool Value) {
  // Comparing first lets an unchanged value be assigned even while the session is open. The remote
  // setters below that call CheckInactive hold values which are handed to the link only during
  // StartRemote.
  if (Value == FRemoteEncryption) return;
  CheckInactive();
  FRemoteEncryption = Value;
}

void TZDBSession::SetRemoteEncryptionPassword(const String& Value) {
  if (Value == FRemoteEncryptionPassword) return;
  CheckInactive();
  FRemoteEncryptionPassword = Value;
}

void TZDBSession::SetRemoteHost(const String& Value) {
  if (Value == FRemoteHost) return;
  CheckInactive();
  FRemoteHost = Value;
}

void TZDBSession::SetRemoteAddress(const String& Value) {
  if (Value == FRemoteAddress) return;
  CheckInactive();
  FRemoteAddress = Value;
}

void TZDBSession::SetRemotePort(Integer Value) {
  if (Value == FRemotePort) return;
  CheckInactive();
  FRemotePort = Value;
}

void TZDBSession::SetRemoteService(const String& Value) {
  if (Value == FRemoteService) return;
  CheckInactive();
  FRemoteService = Value;
}

void TZDBSession::SetRemoteUser(const String& Value) {
  if (Value == FRemoteUser) return;
  CheckInactive();
  FRemoteUser = Value;
}

void TZDBSession::SetRemotePassword(const String& Value) {
  if (Value == FRemotePassword) return;
  CheckInactive();
  FRemotePassword = Value;
}

void TZDBSession::SetRemoteCompression(Byte Value) {
  if (Value == FRemoteCompression) return;
  FRemoteCompression = Value;
  // Compression, trace, timeout and ping may change during a connection; a local session only
  // stores them.
  if (TDataSession* s = RemoteSession()) s->GetLink().SetRemoteCompression(Value);
}

void TZDBSession::SetRemoteTrace(bool Value) {
  if (Value == FRemoteTrace) return;
  FRemoteTrace = Value;
  if (TDataSession* s = RemoteSession()) s->GetLink().RemoteTrace = Value;
}

void TZDBSession::SetRemoteTimeout(Word Value) {
  // Raised to the minimum before the comparison: 10 becomes 60, and if 60 is already set nothing
  // happens.
  Value = std::max(Value, detail::MinRemoteTimeout);
  if (Value == FRemoteTimeout) return;
  FRemoteTimeout = Value;
  if (TDataSession* s = RemoteSession()) s->GetLink().RemoteTimeout = Value;
}

void TZDBSession::SetRemotePing(bool Value) {
  if (Value == FRemotePing) return;
  FRemotePing = Value;
  if (TDataSession* s = RemoteSession()) s->GetLink().SetRemotePing(Value);
}

void TZDBSession::SetRemotePingInterval(Word Value) {
  // Same order as for the timeout, with a minimum of 30: an interval of 5 is stored as 30.
  Value = std::max(Value, detail::MinRemotePingInterval);
  if (Value == FRemotePingInterval) return;
  FRemotePingInterval = Value;
  if (TDataSession* s = RemoteSession()) s->GetLink().SetRemotePingInterval(Value);
}

// --- auto-session names -------------------------------------------------------------------------------

void TZDBSession::SetAutoSessionName(bool Value) {
  if (Value == FAutoSessionName) return;
  if (Value) {
    CheckInactive();
    if (TComponent* owner = GetOwner())
      for (Integer i = 0; i < owner->GetComponentCount(); ++i) {
        auto* other = dynamic_cast<TZDBSession*>(owner->GetComponent(i));
        // An automatic name requires this to be the only session of its owner; the constructor
        // keeps a second one from being added later.
        if (other != nullptr && other != this) DatabaseError(LoadResString(&SZDBAutoSessionExclusive));
      }
    // The number is reserved before renaming because the generated name contains it.
    FAutoSessionNumber = GetEngine()->AllocSessionNumber();
    FAutoSessionName = true;
    RenameAutoSession();
  } else {
    // Gives the number back for reuse. The session keeps its last generated name, which can then
    // be changed by hand.
    GetEngine()->FreeSessionNumber(FAutoSessionNumber);
    FAutoSessionNumber = -1;
    FAutoSessionName = false;
  }
}

void TZDBSession::SetName(const String& NewName) {
  TComponent::SetName(NewName);
  if (FAutoSessionName) RenameAutoSession();
}

void TZDBSession::RenameAutoSession() {
  // Lets SetSessionName past its guard for generated names. The scope exit resets the flag even
  // when that call raises, for instance over a duplicate name.
  FRenaming = true;
  TScopeExit done([this] { FRenaming = false; });
  // Numbers are shown counting from 1, so number 0 on a component named Session1 gives
  // "Session1_1".
  SetSessionName(Format("%s_%d", GetName(), FAutoSessionNumber + 1));
  PassSessionNameToOwner();
}

void TZDBSession::PassSessionNameToOwner() {
  TComponent* owner = GetOwner();
  if (owner == nullptr) return;
  // The owner's datasets follow too once the dataset components exist.
  for (Integer i = 0; i < owner->GetComponentCount(); ++i) {
    auto* database = dynamic_cast<TZDBDatabase*>(owner->GetComponent(i));
    // Databases that carry the name already are left alone, so their setter is not run for
    // nothing.
    if (database != nullptr && database->GetSessionName() != FSessionName) database->SetSessionName(FSessionName);
  }
}

// --- passwords --------------------------------------------------------------------------------------------

void TZDBSession::AddPassword(const String& Password) {
  // Passwords are kept by the engine session and not by the component, so these three methods need
  // an open session.
  CheckActive();
  FEngineSession->AddPassword(detail::ShortText(Password));
}

void TZDBSession::RemovePassword(const String& Password) {
  CheckActive();
  FEngineSession->RemovePassword(detail::ShortText(Password));
}

void TZDBSession::RemoveAllPasswords() {
  CheckActive();
  FEngineSession->RemoveAllPasswords();
}

// --- databases ----------------------------------------------------------------------------------------------

void TZDBSession::AddDatabase(TZDBDatabase* Database) {
  // A database is listed once however often it registers, so a single RemoveDatabase is enough to
  // drop it.
  if (std::find(FDatabases.begin(), FDatabases.end(), Database) == FDatabases.end()) FDatabases.push_back(Database);
}

void TZDBSession::RemoveDatabase(TZDBDatabase* Database) {
  // Removing a database that is not listed changes nothing, so repeated removal does no harm.
  FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), Database), FDatabases.end());
}

TZDBDatabase* TZDBSession::GetDatabase(Integer Index) const {
  ZDB_ASSERT(Index >= 0 && size_t(Index) < FDatabases.size());
  return FDatabases[size_t(Index)];
}

namespace detail {
namespace {

bool SameDatabaseName(const String& a, const String& name) {
  // Directory paths are cut to 255 characters on both sides and compared by the engine's own text
  // routine; other names, memory databases included, are compared without regard to case.
  if (IsDirectoryPath(name) && !IsMemoryDatabase(name)) return CompareTextShort(ShortText(a), ShortText(name)) == 0;
  return AnsiSameText(a, name);
}

}  // namespace
}  // namespace detail

TZDBDatabase* TZDBSession::FindDatabase(const String& DatabaseName) const {
  for (TZDBDatabase* database : FDatabases)
    if (detail::SameDatabaseName(database->GetDatabaseName(), DatabaseName)) return database;
  return nullptr;
}

TZDBDatabase* TZDBSession::FindNamedDatabase(const String& DatabaseName) const {
  for (TZDBDatabase* database : FDatabases) {
    // Passes over databases that have no name yet, unless they are temporary, so an empty search
    // name cannot match one that is still being set up.
    if (database->GetDatabaseName().empty() && !database->GetTemporary()) continue;
    if (detail::SameDatabaseName(database->GetDatabaseName(), DatabaseName)) return database;
  }
  return nullptr;
}

TZDBDatabase* TZDBSession::OpenDatabase(const String& DatabaseName) {
  Open();
  // Delimiters are normalized for the search, so a path written with the other kind of slash can
  // find the open database.
  TZDBDatabase* database = FindDatabase(NormalizePathDelimiters(DatabaseName));
  if (database == nullptr) {
    // The unique_ptr owns the new database until Open has succeeded; if a setter or Open raises,
    // it is destroyed instead of staying in the session half set up.
    auto created = std::make_unique<TZDBDatabase>(this);
    created->SetTemporary(true);
    created->SetDatabaseName(DatabaseName);
    // The given name doubles as the location: the database name on the server for a remote
    // session, or the directory if it is a path. Any other local name is stored as the name alone.
    if (FSessionType == stRemote)
      created->SetRemoteDatabase(DatabaseName);
    else if (IsDirectoryPath(DatabaseName) && !IsMemoryDatabase(DatabaseName))
      created->SetDirectory(DatabaseName);
    // With FKeepConnections set, the database stays open after its last user has closed it, and a
    // later OpenDatabase can reuse it.
    created->SetKeepConnection(FKeepConnections);
    created->Open();
    database = created.release();
  } else {
    database->Open();
  }
  // Counted only after a successful open, so each returned database needs one matching
  // CloseDatabase.
  database->SetUseCount(database->GetUseCount() + 1);
  return database;
}

void TZDBSession::CloseDatabase(TZDBDatabase* Database) {
  // Two opens give a count of 2; the first close leaves 1 and returns below, the second reaches 0
  // and goes on. A count of 0 is not lowered further.
  if (Database->GetUseCount() > 0) Database->SetUseCount(Database->GetUseCount() - 1);
  if (Database->GetUseCount() != 0 || Database->GetKeepConnection()) return;
  if (Database->GetTemporary()) {
    // A temporary database has no owner in the program that would reuse it, so its last close
    // frees it; one that is already being destroyed is left to its destructor.
    if (!Database->IsDestroying()) FreeObject(Database);
  } else {
    Database->Close();
  }
}
