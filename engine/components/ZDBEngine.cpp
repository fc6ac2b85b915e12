/*
 * Keeps the process's single engine component, its default session and the registry of sessions.
 * GetEngine builds the instance and the default session on first use; a component made through
 * Create then shares that instance by taking a second reference, and the last Release stops the
 * engine, frees the sessions and deletes it. The setters for settings return early on an unchanged
 * value and otherwise raise while the engine is active. Server settings wait in FServer until
 * Start hands a copy to the core engine. UnitLock guards the instance and its references,
 * FSessionsLock the session list and the session numbers.
 */
#include "engine/components/ZDBEngine.h"

#include <algorithm>
#include <mutex>

#include "engine/components/ComponentConsts.h"
#include "engine/components/ZDBSession.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

TZDBEngine* gEngine = nullptr;
TZDBSession* gDefaultSession = nullptr;
// Set by FinalizeComponents and not reset. From then on GetEngine creates nothing, so late callers
// must be ready for null.
bool gFinalized = false;

// Recursive because locked functions call each other on one thread: GetEngine calls Create, and
// FinalizeComponents calls Release. As a local static the mutex is built on first use, so it also
// works for calls made during static initialisation.
std::recursive_mutex& UnitLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Cuts text to 255 characters; a text of exactly 255 passes unchanged.
String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

TDataServerSettings DefaultServerSettings() {
  TDataServerSettings s;
  s.ServerName = "RIRADA";
  s.Description = "ZDB Database Server";
  s.MainPort = 12005;
  s.MainThreadCacheSize = 10;
  s.AdminPort = 12006;
  s.AdminThreadCacheSize = 1;
  s.EncryptedOnly = false;
  s.EncryptionPassword = "quarnivelto";
  s.ConfigFileName = "rirada.scf";
  s.ConfigPassword = "quarnivelto";
  return s;
}

// Releases the unit's reference when the process ends.
struct TUnitShutdown {
  ~TUnitShutdown() { FinalizeComponents(); }
};

}  // namespace
}  // namespace detail

// --- the singleton -------------------------------------------------------------------------------

TZDBEngine::TZDBEngine(TComponent* AOwner) : TComponent(nullptr), FEngine(Engine()) {
  FEngine->LoadLocales();
  // Has to exist before SetEngineDefaults, which calls Clear on it.
  FFunctions = std::make_unique<TZDBFunctions>(this);
  SetEngineDefaults();
  InstallEngineHooks();
}

TZDBEngine::~TZDBEngine() = default;

TZDBEngine* TZDBEngine::Create(TComponent* AOwner) {
  std::lock_guard<std::recursive_mutex> lock(detail::UnitLock());
  if (detail::gEngine == nullptr) {
    // The constructor passes no owner to TComponent, so the instance's life depends on its
    // references and not on AOwner.
    detail::gEngine = new TZDBEngine(AOwner);
    detail::gEngine->FReferences = 1;
    return detail::gEngine;
  }
  TZDBEngine* engine = detail::gEngine;
  // At most two references exist. After GetEngine has made the instance with a count of 1, one
  // Create raises it to 2 and the next one fails.
  if (engine->FReferences >= 2) DatabaseError(LoadResString(&SZDBEngineExists));
  if (AOwner != nullptr && AOwner->IsDesigning()) {
    // Stopping comes first because the setters behind SetEngineDefaults raise while the engine is
    // active.
    engine->SetActive(false);
    engine->SetEngineDefaults();
  }
  ++engine->FReferences;
  return engine;
}

void TZDBEngine::Release() {
  std::lock_guard<std::recursive_mutex> lock(detail::UnitLock());
  if (--FReferences > 0) return;
  // Whatever fails while stopping, the sessions and the instance still go.
  {
    // Sessions are freed while gEngine still points here; with the pointer cleared first, a
    // GetEngine call during their teardown could build a second engine. Deleting comes last, and
    // the mutex outlives it because it is not a member.
    TScopeExit cleanup([this] {
      FreeSessions();
      if (detail::gEngine == this) detail::gEngine = nullptr;
      delete this;
    });
    SetActive(false);
  }
}

TZDBEngine* GetEngine() {
  std::lock_guard<std::recursive_mutex> lock(detail::UnitLock());
  if (detail::gEngine == nullptr && !detail::gFinalized) {
    // Built after the mutex that the line above locks, and statics are destroyed in reverse order,
    // so the mutex still exists when this object's destructor calls FinalizeComponents.
    static detail::TUnitShutdown shutdown;
    TZDBEngine::Create(nullptr);
    // gEngine is already set at this point, so a nested GetEngine call returns the new instance
    // instead of starting over.
    auto* session = new TZDBSession(nullptr);
    session->SetSessionName("Default");
    detail::gDefaultSession = session;
  }
  return detail::gEngine;
}

TZDBSession* GetDefaultSession() {
  // Called for its side effect, as the first use creates the default session. The result is null
  // once that session has been removed.
  GetEngine();
  return detail::gDefaultSession;
}

void FinalizeComponents() {
  std::lock_guard<std::recursive_mutex> lock(detail::UnitLock());
  if (detail::gFinalized) return;
  // Set before the release, so nothing in the teardown can create a new engine. Only one reference
  // is dropped; an engine that still has a second one lives until that is released.
  detail::gFinalized = true;
  if (detail::gEngine) detail::gEngine->Release();
}

// --- settings ------------------------------------------------------------------------------------

String TZDBEngine::GetEngineVersion() const { return ZDBEngineVersion; }

void TZDBEngine::CheckInactive() const {
  // Loading is exempt, so streamed properties can be stored in any order.
  if (FEngine->Active && !IsLoading()) DatabaseError(LoadResString(&SZDBEngineActive));
}

void TZDBEngine::SetActive(bool Value) {
  if (IsLoading()) {
    // Kept until Loaded, when the other streamed settings are in place and the engine can start
    // with them.
    FStreamedActive = Value;
    return;
  }
  if (Value == GetActive()) return;
  if (Value)
    Start();
  else
    Stop();
}

void TZDBEngine::Start() {
  // Runs before FServer is copied and while the engine is still inactive, so a handler can change
  // settings that this start will use.
  if (OnStartup) OnStartup(this);
  // Only this copy is shortened; the properties keep their full text.
  TDataServerSettings settings = FServer;
  for (String* text : {&settings.ServerName, &settings.ConfigPassword, &settings.ConfigFileName,
                       &settings.EncryptionPassword, &settings.AdminAddress, &settings.MainAddress,
                       &settings.Description})
    *text = detail::ShortText(*text);
  FEngine->Activate(detail::ShortText(FLockFileName), settings);
  // A listener that cannot start leaves no half-started engine behind.
  TScopeExit undo([this] { FEngine->Deactivate(); });
  FEngine->StartAdminServer();
  FEngine->StartMainServer();
  undo.Dismiss();
}

void TZDBEngine::Stop() {
  // Sessions close while the engine is still active. If closing one raises, neither Deactivate nor
  // OnShutdown is reached and the engine stays active.
  CloseSessions();
  FEngine->Deactivate();
  if (OnShutdown) OnShutdown(this);
}

void TZDBEngine::Loaded() {
  TComponent::Loaded();
  try {
    SetActive(FStreamedActive);
  } catch (...) {
    // At design time a failed start is swallowed, so loading goes on; at run time the error
    // reaches the caller.
    if (!IsDesigning()) throw;
  }
}

void TZDBEngine::SetEngineType(TEngineType Value) {
  if (Value == FEngineType) return;
  CheckInactive();
  // The engine is switched before the field changes, so a refusal leaves FEngineType at its old
  // value.
  FEngine->SetServerEngine(Value == etServer);
  FEngineType = Value;
}

void TZDBEngine::SetEngineSignature(const String& Value) {
  if (Value == FEngine->GetSignature()) return;
  CheckInactive();
  FEngine->SetEngineSignature(Value);
}

void TZDBEngine::SetFunctions(TZDBFunctions* Value) {
  if (Value == FFunctions.get()) return;
  CheckInactive();
  // Copies the contents; the object passed in stays with the caller, and FFunctions remains the
  // same object.
  FFunctions->Assign(Value);
}

void TZDBEngine::SetLargeFileSupport(bool Value) {
  if (Value == FEngine->GetLargeFileSupport()) return;
  CheckInactive();
  FEngine->SetLargeFileSupport(Value);
}

void TZDBEngine::SetLockFileName(const String& Value) {
  if (Value == FLockFileName) return;
  CheckInactive();
  FLockFileName = Value;
}

void TZDBEngine::SetMaxTableDataBufferSize(Integer Value) {
  if (Value == GetMaxTableDataBufferSize()) return;
  CheckInactive();
  // Negative sizes become 0. Without the clamp, -1 would turn into the largest Cardinal value. The
  // five setters below do the same.
  FEngine->SetMaxTableDataBufferSize(Cardinal(std::max(Value, 0)));
}

void TZDBEngine::SetMaxTableDataBufferCount(Integer Value) {
  if (Value == GetMaxTableDataBufferCount()) return;
  CheckInactive();
  FEngine->SetMaxTableDataBufferCount(Cardinal(std::max(Value, 0)));
}

void TZDBEngine::SetMaxTableIndexBufferSize(Integer Value) {
  if (Value == GetMaxTableIndexBufferSize()) return;
  CheckInactive();
  FEngine->SetMaxTableIndexBufferSize(Cardinal(std::max(Value, 0)));
}

void TZDBEngine::SetMaxTableIndexBufferCount(Integer Value) {
  if (Value == GetMaxTableIndexBufferCount()) return;
  CheckInactive();
  FEngine->SetMaxTableIndexBufferCount(Cardinal(std::max(Value, 0)));
}

void TZDBEngine::SetMaxTableBlobBufferSize(Integer Value) {
  if (Value == GetMaxTableBlobBufferSize()) return;
  CheckInactive();
  FEngine->SetMaxTableBlobBufferSize(Cardinal(std::max(Value, 0)));
}

void TZDBEngine::SetMaxTableBlobBufferCount(Integer Value) {
  if (Value == GetMaxTableBlobBufferCount()) return;
  CheckInactive();
  FEngine->SetMaxTableBlobBufferCount(Cardinal(std::max(Value, 0)));
}

void TZDBEngine::SetExtension(String TEngineOptions::*Which, const String& Value) {
  // An empty extension would give a table's files one name.
  if (Value.empty()) DatabaseError(LoadResString(&SZDBEmptyExtension));
  // Gets its leading dot before the comparison, so "dat" and ".dat" count as the same value. The
  // limit of 255 characters includes the dot.
  const String extension = detail::ShortText(Value[0] == '.' ? Value : "." + Value);
  if (extension == FEngine->GetOptions().*Which) return;
  CheckInactive();
  FEngine->SetExtension(Which, extension);
}

void TZDBEngine::SetCreateTempTablesInDatabase(bool Value) {
  if (Value == FEngine->GetCreateTempTablesInDatabase()) return;
  CheckInactive();
  FEngine->SetCreateTempTablesInDatabase(Value);
}

void TZDBEngine::SetTableFilterIndexThreshhold(Byte Value) {
  if (Value == FEngine->GetTableFilterIndexThreshhold()) return;
  CheckInactive();
  FEngine->SetTableFilterIndexThreshhold(Value);
}

void TZDBEngine::SetTableReadLockWaitTime(Word Value) {
  if (Value == FEngine->GetTableReadLockWaitTime()) return;
  CheckInactive();
  FEngine->SetTableReadLockWaitTime(Value);
}

void TZDBEngine::SetTableReadLockRetryCount(Word Value) {
  if (Value == FEngine->GetTableReadLockRetryCount()) return;
  CheckInactive();
  FEngine->SetTableReadLockRetryCount(Value);
}

void TZDBEngine::SetTableWriteLockWaitTime(Word Value) {
  if (Value == FEngine->GetTableWriteLockWaitTime()) return;
  CheckInactive();
  FEngine->SetTableWriteLockWaitTime(Value);
}

void TZDBEngine::SetTableWriteLockRetryCount(Word Value) {
  if (Value == FEngine->GetTableWriteLockRetryCount()) return;
  CheckInactive();
  FEngine->SetTableWriteLockRetryCount(Value);
}

void TZDBEngine::SetTableTransLockWaitTime(Word Value) {
  if (Value == FEngine->GetTableTransLockWaitTime()) return;
  CheckInactive();
  FEngine->SetTableTransLockWaitTime(Value);
}

void TZDBEngine::SetTableTransLockRetryCount(Word Value) {
  if (Value == FEngine->GetTableTransLockRetryCount()) return;
  CheckInactive();
  FEngine->SetTableTransLockRetryCount(Value);
}

void TZDBEngine::SetTableMaxReadLockCount(Word Value) {
  if (Value == FEngine->GetTableMaxReadLockCount()) return;
  CheckInactive();
  FEngine->SetTableMaxReadLockCount(Value);
}

// Which selects the member of FServer, so one function serves all its text settings. The engine
// sees the change at the next Start, when the whole structure is handed over.
void TZDBEngine::SetServerText(String TDataServerSettings::*Which, const String& Value) {
  if (Value == FServer.*Which) return;
  CheckInactive();
  FServer.*Which = Value;
}

void TZDBEngine::SetServerNumber(Integer TDataServerSettings::*Which, Integer Value) {
  if (Value == FServer.*Which) return;
  CheckInactive();
  FServer.*Which = Value;
}

void TZDBEngine::SetServerEncryptedOnly(bool Value) {
  if (Value == FServer.EncryptedOnly) return;
  CheckInactive();
  FServer.EncryptedOnly = Value;
}

// Goes through the ordinary setters, so the engine must be inactive: otherwise the first value
// that differs raises and the remaining ones keep their old values. FFunctions->Clear and
// FFilterRecordCounts have no such check.
void TZDBEngine::SetEngineDefaults() {
  SetEngineType(etClient);
  SetEngineSignature("HDPEDL_TOX");
  FFunctions->Clear();
  SetLargeFileSupport(false);
  FFilterRecordCounts = true;
  SetLockFileName("zdb.lck");
  SetMaxTableDataBufferSize(32768);
  SetMaxTableDataBufferCount(8192);
  SetMaxTableIndexBufferSize(65536);
  SetMaxTableIndexBufferCount(8192);
  SetMaxTableBlobBufferSize(32768);
  SetMaxTableBlobBufferCount(8192);
  SetTableDataExtension(".dat");
  SetTableIndexExtension(".idx");
  SetTableBlobExtension(".blb");
  SetTableDataBackupExtension(".dbk");
  SetTableIndexBackupExtension(".ibk");
  SetTableBlobBackupExtension(".bbk");
  SetTableDataUpgradeExtension(".dup");
  SetTableIndexUpgradeExtension(".iup");
  SetTableBlobUpgradeExtension(".bup");
  SetTableDataTempExtension(".dat");
  SetTableIndexTempExtension(".idx");
  SetTableBlobTempExtension(".blb");
  SetCreateTempTablesInDatabase(false);
  SetTableFilterIndexThreshhold(1);
  SetTableReadLockWaitTime(3);
  SetTableReadLockRetryCount(32768);
  SetTableWriteLockWaitTime(3);
  SetTableWriteLockRetryCount(32768);
  SetTableTransLockWaitTime(3);
  SetTableTransLockRetryCount(32768);
  SetTableMaxReadLockCount(100);
  const TDataServerSettings defaults = detail::DefaultServerSettings();
  // Walks the text members by pointer. A text member added to TDataServerSettings is reset only if
  // it is listed here too.
  for (String TDataServerSettings::*text :
       {&TDataServerSettings::ServerName, &TDataServerSettings::Description, &TDataServerSettings::MainAddress,
        &TDataServerSettings::AdminAddress, &TDataServerSettings::EncryptionPassword,
        &TDataServerSettings::ConfigFileName, &TDataServerSettings::ConfigPassword})
    SetServerText(text, defaults.*text);
  for (Integer TDataServerSettings::*number :
       {&TDataServerSettings::MainPort, &TDataServerSettings::MainThreadCacheSize, &TDataServerSettings::AdminPort,
        &TDataServerSettings::AdminThreadCacheSize})
    SetServerNumber(number, defaults.*number);
  SetServerEncryptedOnly(false);
  ClearHookEvents();
}

// --- session registry ------------------------------------------------------------------------------

void TZDBEngine::AddSession(TZDBSession* Session) {
  TCriticalSectionLock lock(FSessionsLock);
  FSessions.push_back(Session);
}

void TZDBEngine::RemoveSession(TZDBSession* Session) {
  TCriticalSectionLock lock(FSessionsLock);
  // Removing a session that is not listed changes nothing.
  FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), Session), FSessions.end());
  // The default session is not replaced, so an empty name finds nothing from now on.
  if (detail::gDefaultSession == Session) detail::gDefaultSession = nullptr;
}

TZDBSession* TZDBEngine::FindSession(const String& SessionName) {
  // An empty name stands for the default session. Other names are compared without regard to case,
  // and of two equal names the session added first wins.
  if (SessionName.empty()) return detail::gDefaultSession;
  TCriticalSectionLock lock(FSessionsLock);
  for (TZDBSession* session : FSessions)
    if (AnsiSameText(session->GetSessionName(), SessionName)) return session;
  return nullptr;
}

TZDBSession* TZDBEngine::GetSession(const String& SessionName) {
  TZDBSession* session = FindSession(SessionName);
  // Turns a missing session into an error, so callers of GetSession need no null check, unlike
  // those of FindSession.
  if (session == nullptr) DatabaseErrorFmt(SZDBInvalidSessionName, nullptr, SessionName);
  return session;
}

Integer TZDBEngine::GetSessionCount() {
  TCriticalSectionLock lock(FSessionsLock);
  return Integer(FSessions.size());
}

TZDBSession* TZDBEngine::GetSessionAt(Integer Index) {
  TCriticalSectionLock lock(FSessionsLock);
  ZDB_ASSERT(Index >= 0 && size_t(Index) < FSessions.size());
  return FSessions[size_t(Index)];
}

Integer TZDBEngine::AllocSessionNumber() {
  TCriticalSectionLock lock(FSessionsLock);
  // Hands out the lowest free number, counting from 0. With 0 and 2 taken the result is 1; with 0
  // and 1 taken a new slot is appended and the result is 2.
  auto free = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  if (free == FSessionNumbers.end()) free = FSessionNumbers.insert(FSessionNumbers.end(), false);
  *free = true;
  return Integer(free - FSessionNumbers.begin());
}

void TZDBEngine::FreeSessionNumber(Integer Number) {
  TCriticalSectionLock lock(FSessionsLock);
  // The slot stays in the list and is only marked free for reuse. A number outside the list is
  // ignored.
  if (Number >= 0 && size_t(Number) < FSessionNumbers.size()) FSessionNumbers[size_t(Number)] = false;
}

void TZDBEngine::CloseSessions() {
  std::vector<TZDBSession*> sessions;
  {
    TCriticalSectionLock lock(FSessionsLock);
    // Works on a copy so the lock is not held while sessions close, and so a session leaving the
    // registry meanwhile cannot upset the loop. The last one added closes first.
    sessions = FSessions;
  }
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) (*it)->SetActive(false);
}

void TZDBEngine::FreeSessions() {
  for (;;) {
    TZDBSession* session;
    {
      TCriticalSectionLock lock(FSessionsLock);
      if (FSessions.empty()) return;
      // The list is read again on each pass, and the lock is released before the session is freed.
      // The loop ends only when the list is empty, so a session's destruction must take it out
      // through RemoveSession.
      session = FSessions.back();
    }
    FreeObject(session);
  }
}
