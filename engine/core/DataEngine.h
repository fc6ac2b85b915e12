#pragma once
// The engine object: engine-wide settings (its options and limits), the last-error context and
// the session list. One per process, reached through Engine().
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/codec/BufferCompression.h"
#include "engine/core/CustomFunctions.h"
#include "engine/core/codec/EngineCipher.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineHooks.h"
#include "engine/core/EngineLimits.h"
#include "engine/core/EngineOptions.h"
#include "engine/core/text/Locales.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/text/TextWords.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

class TDataSession;
class TMemoryTrimmer;
class TStringList;
class TLocaleStringList;

// The server settings the engine component passes at activation.
struct TDataServerSettings {
  String ServerName;
  String ConfigPassword;
  String ConfigFileName;
  String EncryptionPassword;
  bool EncryptedOnly = false;
  Integer AdminThreadCacheSize = 0;
  Integer AdminPort = 0;
  String AdminAddress;
  Integer MainThreadCacheSize = 0;
  Integer MainPort = 0;
  String MainAddress;
  String Description;
};

// What the engine needs of its database server object; the server derives from it.
class TEngineServer {
 public:
  virtual ~TEngineServer() = default;
  virtual void StartAdminServer() = 0;
  virtual void StartMainServer() = 0;
};

// Setting refusals of the engine's published face (changes while active).
class EEngineSettingError : public Exception {
 public:
  using Exception::Exception;
};

class TDataEngine {
 public:
  using TSessionDisposer = void (*)(TDataSession*);

  TDataEngine();
  ~TDataEngine();
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  // --- state -------------------------------------------------------------
  bool Active = false;
  bool ServerEngine = false;
  bool LegacyCaseMapping = false;  // never set on our targets
  // Present only for a server engine between Activate and Deactivate.
  std::unique_ptr<TEngineServer> Server;
  // Set by the server library; a server engine without it runs no server.
  using TServerFactory = std::unique_ptr<TEngineServer> (*)(const TDataServerSettings&);
  static TServerFactory ServerFactory;
  TDataServerSettings ServerSettings;

  // Engine codes of the last failed file call and the last socket error; engine-wide
  // and informative only.
  std::atomic<Integer> LastOSError{0};
  std::atomic<Integer> LastSocketError{0};

  // --- settings: two values handed to the tables, locks and cursors of this engine ---------
  const TEngineOptions& GetOptions() const { return FOptions; }
  const TEngineLimits& GetLimits() const { return FLimits; }
  // Replace a whole value without the published setters' checks: tests and tools that
  // run with other settings (see the tests' scoped settings guard).
  void SetOptions(const TEngineOptions& options) { FOptions = options; }
  void SetLimits(const TEngineLimits& limits) { FLimits = limits; }

  // The published settings by name.
  const String& GetTableDataExtension() const { return FOptions.TableDataExtension; }
  const String& GetTableIndexExtension() const { return FOptions.TableIndexExtension; }
  const String& GetTableBlobExtension() const { return FOptions.TableBlobExtension; }
  const String& GetTableDataBackupExtension() const { return FOptions.TableDataBackupExtension; }
  const String& GetTableIndexBackupExtension() const { return FOptions.TableIndexBackupExtension; }
  const String& GetTableBlobBackupExtension() const { return FOptions.TableBlobBackupExtension; }
  const String& GetTableDataUpgradeExtension() const { return FOptions.TableDataUpgradeExtension; }
  const String& GetTableIndexUpgradeExtension() const { return FOptions.TableIndexUpgradeExtension; }
  const String& GetTableBlobUpgradeExtension() const { return FOptions.TableBlobUpgradeExtension; }
  const String& GetTableDataTempExtension() const { return FOptions.TableDataTempExtension; }
  const String& GetTableIndexTempExtension() const { return FOptions.TableIndexTempExtension; }
  const String& GetTableBlobTempExtension() const { return FOptions.TableBlobTempExtension; }
  bool GetCreateTempTablesInDatabase() const { return FOptions.CreateTempTablesInDatabase; }
  const String& GetLockFileName() const { return FOptions.LockFileName; }
  const String& GetSignature() const { return FOptions.Signature; }
  const TMD5Digest& GetSignatureDigest() const { return FOptions.SignatureDigest; }
  Cardinal GetMaxTableDataBufferSize() const { return FLimits.MaxTableDataBufferSize; }
  Cardinal GetMaxTableDataBufferCount() const { return FLimits.MaxTableDataBufferCount; }
  Cardinal GetMaxTableIndexBufferSize() const { return FLimits.MaxTableIndexBufferSize; }
  Cardinal GetMaxTableIndexBufferCount() const { return FLimits.MaxTableIndexBufferCount; }
  Cardinal GetMaxTableBlobBufferSize() const { return FLimits.MaxTableBlobBufferSize; }
  Cardinal GetMaxTableBlobBufferCount() const { return FLimits.MaxTableBlobBufferCount; }
  Byte GetTableFilterIndexThreshhold() const { return FLimits.TableFilterIndexThreshhold; }
  Word GetTableReadLockWaitTime() const { return FLimits.TableReadLockWaitTime; }
  Word GetTableReadLockRetryCount() const { return FLimits.TableReadLockRetryCount; }
  Word GetTableWriteLockWaitTime() const { return FLimits.TableWriteLockWaitTime; }
  Word GetTableWriteLockRetryCount() const { return FLimits.TableWriteLockRetryCount; }
  Word GetTableTransLockWaitTime() const { return FLimits.TableTransLockWaitTime; }
  Word GetTableTransLockRetryCount() const { return FLimits.TableTransLockRetryCount; }
  Word GetTableMaxReadLockCount() const { return FLimits.TableMaxReadLockCount; }
  bool GetLargeFileSupport() const { return FLimits.LargeFileSupport; }
  bool GetMappedReads() const { return FLimits.MappedReads; }
  Int64 GetMaxTableFileSize() const { return FLimits.MaxTableFileSize; }
  Integer GetMaxRecordNumber() const { return FLimits.MaxRecordNumber; }

  // Frees the process's open files at deactivation; the file registry sets it when made.
  std::function<void()> FreeProcessFiles;

  // --- locks ----------------------------------------------------------------
  std::recursive_mutex FormatsLock;
  std::recursive_mutex ErrorsLock;
  std::recursive_mutex MemoryFilesLock;
  std::recursive_mutex SessionsLock;

  // --- life cycle -------------------------------------------------------------
  void SetSignature(const String& text);
  void Activate(const String& lockFileName, const TDataServerSettings& serverSettings = {});
  void Deactivate();
  void StartAdminServer();
  void StartMainServer();
  static bool IsKnownTableVersion(Byte version);
  static String GetTableVersionText(Byte version);

  // --- settings as the engine component sets them: refused while active
  // ("Cannot perform this operation when the engine is active"), clamped ---
  void CheckInactive() const;
  void SetMaxTableDataBufferSize(Cardinal value);
  void SetMaxTableDataBufferCount(Cardinal value);
  void SetMaxTableIndexBufferSize(Cardinal value);
  void SetMaxTableIndexBufferCount(Cardinal value);
  void SetMaxTableBlobBufferSize(Cardinal value);
  void SetMaxTableBlobBufferCount(Cardinal value);
  void SetTableFilterIndexThreshhold(Byte value);
  void SetTableMaxReadLockCount(Word value);
  void SetTableReadLockWaitTime(Word value);
  void SetTableReadLockRetryCount(Word value);
  void SetTableWriteLockWaitTime(Word value);
  void SetTableWriteLockRetryCount(Word value);
  void SetTableTransLockWaitTime(Word value);
  void SetTableTransLockRetryCount(Word value);
  void SetLargeFileSupport(bool value);
  // Any time: tables opened from then on follow it.
  void SetMappedReads(bool value) { FLimits.MappedReads = value; }
  // Before tables are read from more than one thread.
  void SetSharedPageCacheSize(Cardinal bytes) { FLimits.SharedPageCacheSize = bytes; }
  void SetSharedPageCacheRecords(bool value) { FLimits.SharedPageCacheRecords = value; }
  void SetCreateTempTablesInDatabase(bool value);
  void SetServerEngine(bool value);
  void SetEngineSignature(const String& text);
  // Which is one of the twelve extensions of the options.
  void SetExtension(String TEngineOptions::*which, const String& value);

  // --- errors -------------------------------------------------------------
  // Records the context under ErrorsLock and raises EZDBEngineError; texts are cut
  // to short strings.
  [[noreturn]] void RaiseError(Word code, const String& server, const String& user, const String& database,
                               const String& table, const String& field, const String& index,
                               const String& message, const String& procedure, const String& event,
                               Integer line, Integer column);
  [[noreturn]] void RaiseError(Word code, const TEngineErrorContext& context);
  // The code's message filled from the recorded context, at most 254 characters.
  String GetErrorMessage(Word code) const;
  static String GetErrorName(Word code);
  String GetRequestName(Word code) const;
  static Word GetErrorCode(const std::exception& e);
  void LockErrors() { ErrorsLock.lock(); }
  void UnlockErrors() { ErrorsLock.unlock(); }
  void SetErrorContext(Word code, Integer osCode, Integer socketCode, const TEngineErrorContext& context);
  void ClearErrorContext();

  // The recorded context of the error being raised.
  Word ErrorCode = 0;
  Integer ErrorOSCode = 0;
  Integer ErrorSocketCode = 0;
  TEngineErrorContext ErrorContext;

  // Maps the last operating-system error (or the given one) to an engine code,
  // stores it in LastOSError and returns it. File operations return it negated.
  Word RecordOSError();
  Word RecordOSError(Cardinal osError);
  static Word OSErrorToEngineCode(Cardinal osError);

  // --- locales and formats ---------------------------------------------------
  void LoadLocales() { FLocales.LoadLocales(); }
  void FreeLocales() { FLocales.FreeLocales(); }
  TDataLocales& GetLocales() { return FLocales; }
  bool IsValidLocale(Cardinal localeId) const { return FLocales.IsValidLocale(localeId); }
  bool LocaleExists(const String& name) const { return FLocales.LocaleExists(name); }
  Cardinal GetLocaleId(const String& name) const { return FLocales.GetLocaleId(name); }
  const Byte* GetLocaleCharOrder(Cardinal localeId) const { return FLocales.GetLocaleCharOrder(localeId); }
  TFormatSettings GetLocaleFormats(Cardinal localeId) const { return FLocales.GetLocaleFormats(localeId); }
  TFormatSettings SaveFormats();
  void RestoreFormats(const TFormatSettings& formats);
  void LockFormats() { FormatsLock.lock(); }
  void UnlockFormats() { FormatsLock.unlock(); }

  // --- full-text words (the token filter hook decides which words go in) -------
  void GetTextIndexDefaults(TStringList* stopWords, TTextCharSet& spaceChars, TTextCharSet& includeChars);
  void SplitTextIndexWords(const String& tableName, const String& fieldName, bool wildcards, bool countWords,
                           const TTextCharSet& includeChars, const TTextCharSet& spaceChars,
                           TLocaleStringList* words, Integer length, const char* text);

  // --- cipher and compression: the installed hook, else the built-in codec --------
  TCryptoContext InitCrypto(const Byte* key, Integer keyLength);
  void EncryptBlock(TCryptoContext& context, Byte* block);
  void DecryptBlock(TCryptoContext& context, Byte* block);
  void ResetCrypto(TCryptoContext& context);
  void EncryptBuffer(TCryptoContext& context, Byte* buffer, Integer length);
  void DecryptBuffer(TCryptoContext& context, Byte* buffer, Integer length);
  // Failures are engine errors 15001 and 15002.
  std::vector<Byte> CompressBuffer(const void* data, Integer size, Integer level);
  std::vector<Byte> DecompressBuffer(const void* data, Integer size, size_t maxSize = UnlimitedDecompressedSize);
  const TCipherHooks& GetCipherHooks() const { return FCipherHooks; }
  const TCompressionHooks& GetCompressionHooks() const { return FCompressionHooks; }

  // --- hook slots: an empty callable empties the slot --------------------------------
  void SetOnCryptoInit(TCryptoInitEvent hook) { FCipherHooks.OnCryptoInit = std::move(hook); }
  void SetOnEncryptBlock(TCryptoBlockEvent hook) { FCipherHooks.OnEncryptBlock = std::move(hook); }
  void SetOnDecryptBlock(TCryptoBlockEvent hook) { FCipherHooks.OnDecryptBlock = std::move(hook); }
  void SetOnCryptoReset(TCryptoResetEvent hook) { FCipherHooks.OnCryptoReset = std::move(hook); }
  void SetOnCompress(TCompressEvent hook) { FCompressionHooks.OnCompress = std::move(hook); }
  void SetOnDecompress(TDecompressEvent hook) { FCompressionHooks.OnDecompress = std::move(hook); }
  void SetOnTextIndexFilter(TTextIndexFilterEvent hook) { FHooks.OnTextIndexFilter = std::move(hook); }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent hook) {
    FHooks.OnTextIndexTokenFilter = std::move(hook);
  }
  void SetOnCustomFunction(TCustomFunctionEvent hook) { FHooks.OnCustomFunction = std::move(hook); }
  void SetFunctionLoader(TFunctionLoader loader) { FFunctionLoader = std::move(loader); }
  void SetTriggerHandler(TTriggerEvent hook) { FHooks.OnTrigger = std::move(hook); }
  bool HasTriggerHandler() const { return bool(FHooks.OnTrigger); }
  void SetRecordErrorHandler(TRecordErrorEvent hook) { FHooks.OnRecordError = std::move(hook); }
  void SetOnServerStart(TServerNotifyEvent hook) { FHooks.OnServerStart = std::move(hook); }
  void SetOnServerStop(TServerNotifyEvent hook) { FHooks.OnServerStop = std::move(hook); }
  void SetOnServerLogEvent(TServerLogEventEvent hook) { FHooks.OnServerLogEvent = std::move(hook); }
  void SetOnServerLogCount(TServerLogCountEvent hook) { FHooks.OnServerLogCount = std::move(hook); }
  void SetOnServerLogRecord(TServerLogRecordEvent hook) { FHooks.OnServerLogRecord = std::move(hook); }
  void SetOnServerConnect(TServerConnectEvent hook) { FHooks.OnServerConnect = std::move(hook); }
  void SetOnServerReconnect(TServerReconnectEvent hook) { FHooks.OnServerReconnect = std::move(hook); }
  void SetOnServerLogin(TServerLoginEvent hook) { FHooks.OnServerLogin = std::move(hook); }
  void SetOnServerLogout(TServerLogoutEvent hook) { FHooks.OnServerLogout = std::move(hook); }
  void SetOnServerDisconnect(TServerDisconnectEvent hook) { FHooks.OnServerDisconnect = std::move(hook); }
  void SetOnServerScheduledEvent(TServerScheduledEventEvent hook) {
    FHooks.OnServerScheduledEvent = std::move(hook);
  }
  void SetOnServerProcedure(TServerProcedureEvent hook) { FHooks.OnServerProcedure = std::move(hook); }

  // --- hook calls (EngineHooks.cpp) ---------------------------------------------------
  // Returns text itself when nothing changed it (no hook, or a hook that raised); otherwise
  // the hook's text, held in filtered.
  const char* DoTextIndexFilter(const String& tableName, const String& fieldName, const char* text,
                                Integer length, Integer& newLength, String& filtered);
  bool DoTextIndexTokenFilter(const String& tableName, const String& fieldName, const String& word);
  void DoCustomFunction(const String& name, Integer paramCount, const Byte* const* paramDescs, Integer highIndex,
                        const Byte* data, Byte resultType, Integer& resultSize,
                        std::optional<std::vector<Byte>>& result);
  // These three run the hook with the session trusted; defined with the session (TrustedHooks.cpp).
  void DoTrigger(Integer kind, TDataSession* session, Byte* oldRecord, Byte* newRecord, Integer recordNo,
                 TDataCursor* cursor, TDataDirectory* database);
  void DoRecordError(Integer kind, TDataSession* session, Byte& action, const std::exception& error, Byte* record,
                     Integer recordNo, TDataCursor* cursor, TDataDirectory* database);
  // The server calls do nothing (and answer their default) unless this is a server engine.
  void DoServerStart();
  void DoServerStop();
  void DoServerLogEvent(const TServerLogRecord& record);
  Integer DoServerLogCount();
  void DoServerLogRecord(Integer number, TServerLogRecord& record);
  TObject* DoServerConnect(bool encrypted, const String& address);
  void DoServerReconnect(bool encrypted, const String& address, TObject* userData);
  void DoServerLogin(const String& userName, TObject* userData);
  void DoServerLogout(TObject*& userData);
  void DoServerDisconnect(TObject* userData, const String& lastAddress);
  void DoServerScheduledEvent(const String& eventName, bool& completed);
  void DoServerProcedure(TDataSession* session, const String& procedureName, const TParamBlock& params,
                         TParamBlock& results);

  // --- custom functions ---------------------------------------------------------------
  void LoadFunctions() { FFunctions.Load(FFunctionLoader); }
  void FreeFunctions() { FFunctions.Free(); }
  // The entry named so, ignoring case; nullptr when none.
  const TCustomFunctionDef* FindFunction(const String& name) const { return FFunctions.Find(name); }
  const TCustomFunctions& GetFunctions() const { return FFunctions; }

  // --- sessions -------------------------------------------------------------
  void LockSessions() { SessionsLock.lock(); }
  void UnlockSessions() { SessionsLock.unlock(); }
  // Defined with the session class: creates one and registers it with AddSession.
  TDataSession* CreateSession();
  // Registers a session and how to free it (the session's own file knows its type).
  void AddSession(TDataSession* session, TSessionDisposer dispose);
  // Frees and removes a listed session; an unknown one is ignored.
  void FreeSession(TDataSession* session);
  void FreeAllSessions();
  int SessionCount();
  TDataSession* GetSession(int index);
  bool HasSession(TDataSession* session);

 private:
  TEngineOptions FOptions;
  TEngineLimits FLimits;
  TDataLocales FLocales{this};
  TCipherHooks FCipherHooks;
  TCompressionHooks FCompressionHooks;
  TEngineHookSlots FHooks;
  TFunctionLoader FFunctionLoader;
  TCustomFunctions FFunctions;

  struct TSessionEntry {
    TDataSession* Session;
    TSessionDisposer Dispose;
  };
  std::vector<TSessionEntry> FSessions;
  // Hands freed memory back while the engine is active.
  std::unique_ptr<TMemoryTrimmer> FTrimmer;
};

// The process's engine object; created on first use and alive until the process ends.
TDataEngine* Engine();
