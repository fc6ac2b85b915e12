#pragma once
// The server configuration: server values, users, databases with their users' rights,
// procedures with theirs, and scheduled events; loaded from its file once and written
// back after every change. One re-entrant lock guards it all.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/core/codec/EngineCipher.h"
#include "engine/core/codec/MD5.h"
#include "engine/server/ConfigFileFormat.h"
#include "engine/server/ConfigRecords.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TEngineFile;

// What the server's log needs of an entry: category (0 information, 1 warning,
// 2 error), event type and message.
using TConfigLogSink = std::function<void(Byte category, Byte eventType, const String& message)>;
using TConfigClock = std::function<TDateTime()>;
// Every file the configuration touches is made here; tests put in files that fail.
using TConfigFileFactory = std::function<std::unique_ptr<TEngineFile>()>;

inline constexpr Byte ConfigLogError = 2;
inline constexpr Byte ConfigLogEventType = 14;
inline constexpr const char* ConfigCorruptMessage =
    "Configuration file corrupted or invalid, server starting using default settings";
inline constexpr const char* ConfigBackupUsedMessage =
    "Configuration file corrupted or invalid, server starting using its backup copy";
inline constexpr const char* ConfigSaveFailedMessage = "Server could not save configuration file to disk - ";
inline constexpr const char* DefaultConfigFileName = "rirada";

// A save that did not reach the disk; the change it was to keep stays in memory.
class EConfigSaveError : public Exception {
 public:
  using Exception::Exception;
};

struct TServerConfigValues {
  bool DenyLogins = false;
  Word MaxConnections = 100;
  Word SessionTimeout = 300;
  Word DeadSessionInterval = 30;
  Word DeadSessionExpiry = 43200;
  Word MaxDeadSessions = 64;
  String TempDirectory;
};

class TConfiguration {
 public:
  explicit TConfiguration(TConfigLogSink log = nullptr);
  TConfiguration(TDataEngine& engine, TConfigLogSink log);
  ~TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  // --- object and file ---------------------------------------------------------
  // The configured name: ".scf" appended unless it is the extension already; an
  // empty name gives "rirada.scf" in the current folder.
  void SetFileName(const String& configuredName);
  String GetFileName() const;
  String GetBackupFileName() const;  // ".scb" in place of ".scf"
  String GetTempFileName() const;    // a save is written here, then renamed into place
  String GetBadFileName() const;     // an unusable file is kept aside here
  // Equal ignoring case: nothing happens; empty: the default password.
  void SetConfigPassword(const String& password);
  String GetConfigPassword() const;
  TMD5Digest GetConfigKey() const;
  void LoadFromFile();
  // Nothing unless changed. A failure is logged and raised as EConfigSaveError.
  void SaveToFile();
  // Writes the file also when nothing changed, so that a fresh server leaves its file behind.
  void SaveToFileNow();
  void SetDefaults();
  void CheckTempDirectory();
  bool GetChanged() const;
  void SetFileFactory(TConfigFileFactory factory);
  void SetClock(TConfigClock clock);
  std::recursive_mutex& GetLock() const { return Lock; }

  // --- server values -------------------------------------------------------------
  // The caller's lists receive copies of the address lists.
  void GetServerConfig(TServerConfigValues& values, TStrings* allowedAddresses, TStrings* blockedAddresses) const;
  void SetServerConfig(const TServerConfigValues& values, TStrings* allowedAddresses, TStrings* blockedAddresses);
  bool GetDenyLogins() const;
  Word GetMaxConnections() const;
  Word GetSessionTimeout() const;
  Word GetDeadSessionInterval() const;
  Word GetDeadSessionExpiry() const;
  Word GetMaxDeadSessions() const;
  String GetTempDirectory() const;

  // --- checks of the connection threads --------------------------------------------
  bool IsAddressAllowed(const String& address) const;
  bool CheckLogin(const String& userName, const String& password) const;
  bool IsAdministrator(const String& userName) const;
  bool AddUserConnection(const String& userName);
  void RemoveUserConnection(const String& userName);
  // Connections the user holds now; 0 for an unknown user.
  Word GetUserConnectionCount(const String& userName) const;
  Cardinal GetDatabaseRights(const String& userName, const String& databaseName) const;
  // The directory expanded against the current folder.
  bool GetDatabaseDirectory(const String& userName, const String& databaseName, String& directory) const;
  bool CanExecuteProcedure(const String& userName, const String& procedureName) const;

  // --- users ---------------------------------------------------------------------------
  void GetUserNames(TStrings* list) const;
  bool AddUser(const String& userName, const String& password, const String& description, bool isAdministrator,
               Word maxConnections);
  bool ModifyUser(const String& userName, const String& password, const String& description, bool isAdministrator,
                  Word maxConnections);
  bool SetUserPassword(const String& userName, const String& password);
  bool DeleteUser(const String& userName);
  bool GetUser(const String& userName, String& password, String& description, bool& isAdministrator,
               Word& maxConnections) const;

  // --- databases and their users ---------------------------------------------------------
  void GetDatabaseNames(const String& userName, bool onlyAccessible, TStrings* list) const;
  bool AddDatabase(const String& databaseName, const String& description, const String& directory,
                   bool& directoryFailed);
  bool ModifyDatabase(const String& databaseName, const String& description, const String& directory,
                      bool& directoryFailed);
  bool DeleteDatabase(const String& databaseName);
  bool GetDatabase(const String& databaseName, String& description, String& directory) const;
  bool GetDatabaseUserNames(const String& databaseName, TStrings* list) const;
  bool AddDatabaseUser(const String& databaseName, const String& userName, Cardinal rights);
  bool ModifyDatabaseUser(const String& databaseName, const String& userName, Cardinal rights);
  bool DeleteDatabaseUser(const String& databaseName, const String& userName);
  bool GetDatabaseUser(const String& databaseName, const String& userName, Cardinal& rights) const;

  // --- procedures and their users ----------------------------------------------------------
  void GetProcedureNames(const String& userName, bool onlyAccessible, TStrings* list) const;
  bool AddProcedure(const String& procedureName, const String& description);
  bool ModifyProcedure(const String& procedureName, const String& description);
  bool DeleteProcedure(const String& procedureName);
  bool GetProcedure(const String& procedureName, String& description) const;
  bool GetProcedureUserNames(const String& procedureName, TStrings* list) const;
  bool AddProcedureUser(const String& procedureName, const String& userName, Cardinal rights);
  bool ModifyProcedureUser(const String& procedureName, const String& userName, Cardinal rights);
  bool DeleteProcedureUser(const String& procedureName, const String& userName);
  bool GetProcedureUser(const String& procedureName, const String& userName, Cardinal& rights) const;

  // --- scheduled events ------------------------------------------------------------------------
  void GetEventNames(TStrings* list) const;
  bool AddEvent(const String& eventName, const TConfigEventData& data);
  // LastRun and Running stay.
  bool ModifyEvent(const String& eventName, const TConfigEventData& data);
  bool DeleteEvent(const String& eventName);
  bool GetEvent(const String& eventName, TConfigEventData& data, TDateTime& lastRun, bool& running) const;
  // Not saved. Starting a run stamps its due time: now for an hourly event, else the
  // start of the current window.
  bool SetEventRunning(const String& eventName, bool running);
  // LastRun becomes the run's due time; saved.
  bool EventCompleted(const String& eventName);

 private:
  template <typename T>
  T* Find(const TStringList& list, const String& name) const;
  TConfigDatabase* FindDatabase(const String& name) const { return Find<TConfigDatabase>(Databases, name); }
  TConfigProcedure* FindProcedure(const String& name) const { return Find<TConfigProcedure>(Procedures, name); }
  TConfigUser* FindUser(const String& name) const { return Find<TConfigUser>(Users, name); }
  TConfigEvent* FindEvent(const String& name) const { return Find<TConfigEvent>(Events, name); }
  // The rights of the first entry whose name, as a pattern, matches the user.
  static Cardinal MatchRights(const TStringList& entries, const String& userName);
  void Save();  // sets Changed and saves
  void ClearAll();
  TConfigFileContent Snapshot() const;
  void Apply(const TConfigFileContent& content);
  std::unique_ptr<TEngineFile> NewFile(const String& name) const;
  // The bytes of the named file; raises when it can't be read whole.
  std::vector<Byte> ReadWholeFile(const String& name) const;
  // The temporary file written whole, or removed.
  void WriteTempFile(const std::vector<Byte>& bytes);
  // Writes the temporary file and moves it into place, the current file becoming the copy.
  void ReplaceFile(const std::vector<Byte>& bytes);
  bool TryLoadFile(const String& name, std::vector<Byte>* bytes);
  void Log(const String& message) const;
  void BuildCipher();

  mutable std::recursive_mutex Lock;
  TDataEngine& FEngine;
  TConfigLogSink FLog;
  TConfigClock FClock;
  TConfigFileFactory FFileFactory;
  String FFileName;
  String ConfigPassword;
  TMD5Digest ConfigKey{};
  TCryptoContext CipherContext;

  TStringList AllowedAddresses;
  TStringList BlockedAddresses;
  bool DenyLogins = false;
  Word MaxConnections = 100;
  // Read by every session's receive: without the lock, which an administrator's change may hold long.
  std::atomic<Word> SessionTimeout{300};
  Word DeadSessionInterval = 30;
  Word DeadSessionExpiry = 43200;
  Word MaxDeadSessions = 64;
  String TempDirectory;
  TStringList Users;
  TStringList Databases;
  TStringList Procedures;
  TStringList Events;
  bool Changed = false;
};
