/*
 * Keeps the engine-wide state that tables, cursors and sessions draw on: limits and options, the
 * custom functions, an optional server object and the list of sessions. Settings are made first,
 * then Activate loads the functions, creates the server if one is configured and raises Active;
 * from then on the checked setters throw until Deactivate. The session list is changed under
 * SessionsLock, but each session is disposed of after that lock is released. Text splitting,
 * cipher and compression calls pass on to free functions together with this engine's hooks.
 */
#include "engine/core/DataEngine.h"

#include <algorithm>

#include "engine/core/EngineFormatSettings.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/codec/EngineRandom.h"
#include "engine/core/sys/MemoryTrimmer.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/rtl/ScopeExit.h"

TDataEngine::TServerFactory TDataEngine::ServerFactory = nullptr;

TDataEngine::TDataEngine() = default;

TDataEngine::~TDataEngine() {
  if (Active) Deactivate();
  FreeAllSessions();
  FreeLocales();
}

// The text is cut first and hashed afterwards, so the digest matches the stored signature: of 300
// characters, the first 255 are kept and only those go into the digest.
void TDataEngine::SetSignature(const String& text) {
  FOptions.Signature = text.substr(0, 255);
  FOptions.SignatureDigest = MD5DigestOfString(FOptions.Signature);
}

void TDataEngine::Activate(const String& lockFileName, const TDataServerSettings& serverSettings) {
  Randomize();
  LegacyCaseMapping = false;
  FOptions.LockFileName = lockFileName.substr(0, 255);
  ServerSettings = serverSettings;
  FLimits.SetGeometry();

  LoadFunctions();
  // A factory that throws leaves no loaded functions behind. Active is raised as the last step, so
  // after such a failure an inactive engine still accepts changes to its settings.
  TScopeExit freeOnFailure([this] { FreeFunctions(); });
  if (ServerEngine && !Server && ServerFactory) Server = ServerFactory(ServerSettings);
  freeOnFailure.Dismiss();
  FTrimmer = std::make_unique<TMemoryTrimmer>();
  Active = true;
}

namespace detail {
namespace {
// Set by Engine() and null until then. Another TDataEngine object never equals it, so deactivating
// one leaves the process's open files alone.
TDataEngine* gProcessEngine = nullptr;
}  // namespace
}  // namespace detail

void TDataEngine::Deactivate() {
  FreeFunctions();
  Server.reset();
  // The open-file registry belongs to the process's engine: its file objects, and with them
  // every in-memory table, end here. The engine component closes its sessions first.
  if (this == detail::gProcessEngine && FreeProcessFiles) FreeProcessFiles();
  FTrimmer.reset();
  Active = false;
}

void TDataEngine::StartAdminServer() {
  if (ServerEngine && Server) Server->StartAdminServer();
}

void TDataEngine::StartMainServer() {
  if (ServerEngine && Server) Server->StartMainServer();
}

bool TDataEngine::IsKnownTableVersion(Byte version) { return version <= 6; }

// The version byte is the index into the table: 4 gives 2.00 and 6 gives 4.00. Anything above 6
// gives an empty text rather than an error. A new version needs its text here and the bound raised
// in both functions.
String TDataEngine::GetTableVersionText(Byte version) {
  static const char* const texts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  return version <= 6 ? String(texts[version]) : String();
}

// --- formats, words, cipher and compression ----------------------------------------

TFormatSettings TDataEngine::SaveFormats() { return ::SaveFormats(); }

// The leading colons pick the free function; without them the call would find this member and
// recurse without end.
void TDataEngine::RestoreFormats(const TFormatSettings& formats) { ::RestoreFormats(formats); }

void TDataEngine::GetTextIndexDefaults(TStringList* stopWords, TTextCharSet& spaceChars,
                                       TTextCharSet& includeChars) {
  ::GetTextIndexDefaults(stopWords, spaceChars, includeChars);
}

void TDataEngine::SplitTextIndexWords(const String& tableName, const String& fieldName, bool wildcards,
                                      bool countWords, const TTextCharSet& includeChars,
                                      const TTextCharSet& spaceChars, TLocaleStringList* words, Integer length,
                                      const char* text) {
  ::SplitTextIndexWords(tableName, fieldName, wildcards, countWords, includeChars, spaceChars, words, length, text,
                        [this](auto& t, auto& f, auto& w) { return DoTextIndexTokenFilter(t, f, w); });
}

TCryptoContext TDataEngine::InitCrypto(const Byte* key, Integer keyLength) {
  return ::InitCrypto(FCipherHooks, key, keyLength);
}

void TDataEngine::EncryptBlock(TCryptoContext& context, Byte* block) { ::EncryptBlock(FCipherHooks, context, block); }

void TDataEngine::DecryptBlock(TCryptoContext& context, Byte* block) { ::DecryptBlock(FCipherHooks, context, block); }

void TDataEngine::ResetCrypto(TCryptoContext& context) { ::ResetCrypto(FCipherHooks, context); }

void TDataEngine::EncryptBuffer(TCryptoContext& context, Byte* buffer, Integer length) {
  ::EncryptBuffer(FCipherHooks, context, buffer, length);
}

void TDataEngine::DecryptBuffer(TCryptoContext& context, Byte* buffer, Integer length) {
  ::DecryptBuffer(FCipherHooks, context, buffer, length);
}

std::vector<Byte> TDataEngine::CompressBuffer(const void* data, Integer size, Integer level) {
  return EngineCompressBuffer(FCompressionHooks, data, size, level);
}

std::vector<Byte> TDataEngine::DecompressBuffer(const void* data, Integer size, size_t maxSize) {
  return EngineDecompressBuffer(FCompressionHooks, data, size, maxSize);
}

// --- settings -----------------------------------------------------------------

void TDataEngine::CheckInactive() const {
  if (Active) throw EEngineSettingError("Cannot perform this operation when the engine is active");
}

// Values below the floor are raised to it without an error: 4096 becomes 8192. There is no upper
// limit here, and the other buffer setters work alike with floors of their own.
void TDataEngine::SetMaxTableDataBufferSize(Cardinal value) {
  CheckInactive();
  FLimits.MaxTableDataBufferSize = std::max<Cardinal>(value, 8192);
}

void TDataEngine::SetMaxTableDataBufferCount(Cardinal value) {
  CheckInactive();
  FLimits.MaxTableDataBufferCount = std::max<Cardinal>(value, 16);
}

void TDataEngine::SetMaxTableIndexBufferSize(Cardinal value) {
  CheckInactive();
  FLimits.MaxTableIndexBufferSize = std::max<Cardinal>(value, 32768);
}

void TDataEngine::SetMaxTableIndexBufferCount(Cardinal value) {
  CheckInactive();
  FLimits.MaxTableIndexBufferCount = std::max<Cardinal>(value, 8);
}

void TDataEngine::SetMaxTableBlobBufferSize(Cardinal value) {
  CheckInactive();
  FLimits.MaxTableBlobBufferSize = std::max<Cardinal>(value, 8192);
}

void TDataEngine::SetMaxTableBlobBufferCount(Cardinal value) {
  CheckInactive();
  FLimits.MaxTableBlobBufferCount = std::max<Cardinal>(value, 32);
}

// Out-of-range input is dropped, not clamped: 101 leaves the previous value, while 0 and 100 are
// accepted.
void TDataEngine::SetTableFilterIndexThreshhold(Byte value) {
  CheckInactive();
  if (value <= 100) FLimits.TableFilterIndexThreshhold = value;
}

// Zero is ignored and the old count stays, whereas the wait times and retry counts below accept
// zero.
void TDataEngine::SetTableMaxReadLockCount(Word value) {
  CheckInactive();
  if (value != 0) FLimits.TableMaxReadLockCount = value;
}

void TDataEngine::SetTableReadLockWaitTime(Word value) {
  CheckInactive();
  FLimits.TableReadLockWaitTime = value;
}

void TDataEngine::SetTableReadLockRetryCount(Word value) {
  CheckInactive();
  FLimits.TableReadLockRetryCount = value;
}

void TDataEngine::SetTableWriteLockWaitTime(Word value) {
  CheckInactive();
  FLimits.TableWriteLockWaitTime = value;
}

void TDataEngine::SetTableWriteLockRetryCount(Word value) {
  CheckInactive();
  FLimits.TableWriteLockRetryCount = value;
}

void TDataEngine::SetTableTransLockWaitTime(Word value) {
  CheckInactive();
  FLimits.TableTransLockWaitTime = value;
}

void TDataEngine::SetTableTransLockRetryCount(Word value) {
  CheckInactive();
  FLimits.TableTransLockRetryCount = value;
}

void TDataEngine::SetLargeFileSupport(bool value) {
  CheckInactive();
  FLimits.LargeFileSupport = value;
}

void TDataEngine::SetCreateTempTablesInDatabase(bool value) {
  CheckInactive();
  FOptions.CreateTempTablesInDatabase = value;
}

void TDataEngine::SetServerEngine(bool value) {
  CheckInactive();
  ServerEngine = value;
}

void TDataEngine::SetEngineSignature(const String& text) {
  CheckInactive();
  SetSignature(text);
}

// The pointer to member selects which option string to change, so one function serves all the
// extensions.
void TDataEngine::SetExtension(String TEngineOptions::*which, const String& value) {
  CheckInactive();
  FOptions.*which = value.substr(0, 255);
}

// --- operating-system errors ------------------------------------------------------

Word TDataEngine::OSErrorToEngineCode(Cardinal osError) { return OsErrorToEngineError(osError); }

Word TDataEngine::RecordOSError() { return RecordOSError(GetLastOsError()); }

Word TDataEngine::RecordOSError(Cardinal osError) {
  const Word code = OSErrorToEngineCode(osError);
  LastOSError = code;
  return code;
}

// --- sessions ------------------------------------------------------------------------

void TDataEngine::AddSession(TDataSession* session, TSessionDisposer dispose) {
  std::lock_guard<std::recursive_mutex> lock(SessionsLock);
  FSessions.push_back({session, dispose});
}

// A session is freed after it left the list, outside the list's lock: freeing it frees its
// trigger component, which takes the component unit's lock, and a thread shutting the components
// down holds that one while it frees sessions.
void TDataEngine::FreeSession(TDataSession* session) {
  // The entry is copied out because erase invalidates the iterator and the disposer is needed
  // after the lock is gone. An unknown session returns early, so a second call after the removal
  // finds nothing to free.
  TSessionEntry entry{};
  {
    std::lock_guard<std::recursive_mutex> lock(SessionsLock);
    auto it = std::find_if(FSessions.begin(), FSessions.end(),
                           [session](const TSessionEntry& e) { return e.Session == session; });
    if (it == FSessions.end()) return;
    entry = *it;
    FSessions.erase(it);
  }
  if (entry.Dispose) entry.Dispose(entry.Session);
}

// Takes one entry per round from the back, so the newest session goes first. The lock is taken
// anew each time and no iterator is held across a disposer, so the list may change meanwhile.
void TDataEngine::FreeAllSessions() {
  for (;;) {
    TSessionEntry entry{};
    {
      std::lock_guard<std::recursive_mutex> lock(SessionsLock);
      if (FSessions.empty()) return;
      entry = FSessions.back();
      FSessions.pop_back();
    }
    if (entry.Dispose) entry.Dispose(entry.Session);
  }
}

int TDataEngine::SessionCount() {
  std::lock_guard<std::recursive_mutex> lock(SessionsLock);
  return static_cast<int>(FSessions.size());
}

// The lock ends with the call, so an index based on SessionCount may be out of date by now and
// then gives null. Callers walking the list can hold LockSessions throughout, as the mutex is
// recursive.
TDataSession* TDataEngine::GetSession(int index) {
  std::lock_guard<std::recursive_mutex> lock(SessionsLock);
  if (index < 0 || index >= static_cast<int>(FSessions.size())) return nullptr;
  return FSessions[static_cast<size_t>(index)].Session;
}

// Compares addresses only and never looks into the session, so it can be asked about a pointer
// whose session is already gone.
bool TDataEngine::HasSession(TDataSession* session) {
  std::lock_guard<std::recursive_mutex> lock(SessionsLock);
  return std::any_of(FSessions.begin(), FSessions.end(),
                     [session](const TSessionEntry& e) { return e.Session == session; });
}

// The static's initialiser runs once even if several threads arrive together, and it sets
// gProcessEngine in the same step, so Deactivate can recognise this engine.
TDataEngine* Engine() {
  // Deliberately never destroyed: engine code may still run from other statics at exit.
  static TDataEngine* const instance = detail::gProcessEngine = new TDataEngine();
  return instance;
}

String TDataEngine::GetRequestName(Word code) const { return RequestCodeName(code); }
