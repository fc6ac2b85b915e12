#pragma once
// One engine session: what its databases and tables see of it (TStorageSession), its open
// databases and handlers, and the link to the server that a remote session talks through.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/ParamBlock.h"
#include "engine/core/SessionOptions.h"
#include "engine/core/net/RemoteLink.h"
#include "engine/core/storage/StorageSession.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TDataSession;
class TDataDirectory;

enum TSessionType : Byte { stLocal = 0, stRemote = 1 };

using TResolveDatabaseEvent = std::function<void(const String& databaseName, String& directory)>;
using TDatabaseRightsEvent = std::function<Cardinal(const String& databaseName)>;
using TCheckRightEvent = std::function<void(const String& databaseName, Integer right)>;
using TSessionProcedureProgressHandler = std::function<void(const String& status, Word percent, bool& abort)>;
using TSessionStopCheck = std::function<bool()>;

class TDataSession final : public TStorageSession {
 public:
  explicit TDataSession(TDataEngine* engine);
  ~TDataSession() override;
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  String SessionName;
  Integer LastAutoIncValue = 0;
  // The session component the database components make on demand to run trigger code over this
  // session; freed with the session, after its databases.
  std::unique_ptr<TObject> TriggerSessionComponent;

  // The connection of a remote session; unused while local.
  TRemoteLink& GetLink() { return FLink; }
  TRemoteExchange& GetExchange() override { return FLink; }
  const TRemoteLink& GetLink() const { return FLink; }

  // --- settings --------------------------------------------------------------------
  String GetPrivateDir() const;
  void SetPrivateDir(const String& value);
  // A remote session sends a changed value to its server.
  void SetOptions(const TSessionOptions& value);
  void SetProgressSteps(Word value);
  void SetForceBufferFlush(bool value);
  void SetStrictChangeDetection(bool value);
  void SetLockRetryCount(Byte value);
  void SetLockWaitTime(Word value);
  void SetLockProtocol(TLockProtocol value);

  // The mode is fixed while connected.
  void SetRemote(bool value);
  // The server named in error messages; empty when local.
  String GetServerText() const { return FLink.GetServerText(); }

  // --- handlers ------------------------------------------------------------------------------
  void SetResolveDatabaseHandler(TResolveDatabaseEvent h) { FOnResolveDatabase = std::move(h); }
  void SetDatabaseRightsHandler(TDatabaseRightsEvent h) { FOnDatabaseRights = std::move(h); }
  void SetCheckRightHandler(TCheckRightEvent h) { FOnCheckRight = std::move(h); }
  void SetProcedureProgressHandler(TSessionProcedureProgressHandler h) { FOnProcedureProgress = std::move(h); }
  // Whether long work of the session (a statement's rows) should give up: a server answers for
  // its stop and for the session's removal. Without a check nothing stops.
  void SetStopCheck(TSessionStopCheck h) { FStopCheck = std::move(h); }
  bool StopRequested() const { return FStopCheck && FStopCheck(); }

  String DoResolveDatabase(const String& databaseName);
  Cardinal DoGetDatabaseRights(const String& databaseName);
  void DoCheckRight(const String& databaseName, Integer right);
  void DoProcedureProgress(const String& status, Word percent, bool& abort);

  // Server side. Handlers here and on the open databases are closures: those the server installs
  // call back on the connection thread named here, which a reconnection re-points.
  // Also re-points the cursors and statements of every open database.
  void SetHandlerOwner(TObject* connectionThread);
  TObject* GetHandlerOwner() const { return FHandlerOwner; }

  // --- open databases (SessionDatabases.cpp) ---------------------------------------------------
  // Shared by name (remote) or by directory (local, and by name too when matchName).
  TDataDirectory* OpenDataDirectory(const String& databaseName, const String& directory, bool option,
                                    bool noRequest, bool matchName);
  // Frees the directory at its last release; an unknown one is ignored. Never raises.
  void CloseDataDirectory(TDataDirectory* directory, bool noRequest);
  const std::vector<TDataDirectory*>& GetDatabases() const { return FDatabases; }
  // Where statements put their result tables: the private folder's open database when there is
  // one, else a directory the session keeps for them, so that a statement does not open the
  // folder (its lock file, its leftovers' removal) anew. Released like an opened one; the kept
  // directory is not among GetDatabases and goes with the session.
  TDataDirectory* OpenResultDirectory();
  // Frees every open database without requests.
  void FreeDatabases();

 private:
  String FPrivateDir;
  TResolveDatabaseEvent FOnResolveDatabase;
  TDatabaseRightsEvent FOnDatabaseRights;
  TCheckRightEvent FOnCheckRight;
  TSessionProcedureProgressHandler FOnProcedureProgress;
  TSessionStopCheck FStopCheck;
  TObject* FHandlerOwner = nullptr;
  std::vector<TDataDirectory*> FDatabases;  // owned
  std::unique_ptr<TDataDirectory> FResultDirectory;
  // Kept for a private folder changed since: their results may still be open.
  std::vector<std::unique_ptr<TDataDirectory>> FFormerResultDirectories;
  // Last: it goes first, before the handlers and databases it may still call on.
  TRemoteLink FLink;
};

// Runs a server procedure through the engine's hook with the session trusted.
void RunServerProcedure(TDataSession* session, const String& procedureName, const TParamBlock& params,
                        TParamBlock& results);
