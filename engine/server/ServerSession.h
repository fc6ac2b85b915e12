#pragma once
// A session of the data port: it owns one engine session, in which everything the client opens
// lives, and fires the engine's server events.
#include <map>
#include <mutex>

#include "engine/server/BaseSession.h"

class TDataServer;
class TDataDirectory;
class TDataSession;

class TServerSession : public TBaseSession {
 public:
  // The engine session works in `privateDir` (the server's temporary folder).
  TServerSession(TDataServer* server, const String& privateDir);
  ~TServerSession() override;

  TDataServer* const DataServer;
  TDataSession* EngineSession = nullptr;
  TObject* UserData = nullptr;  // the application's, kept for the server events

  // Handles the client gets back belong to the engine session that owns their objects.
  const void* GetHandleOwner() const override { return EngineSession; }

  // The rights set each open database was given when the server opened it.
  void SetDatabaseRights(TDataDirectory* database, Cardinal rights);
  bool FindDatabaseRights(TDataDirectory* database, Cardinal& rights) const;
  void ForgetDatabaseRights(TDataDirectory* database);

  // Frees the engine session with everything open in it; raises what the engine raises.
  void FreeEngineSession();

  void DoConnect() override;
  void DoReconnect() override;
  void DoLogin() override;
  void DoLogout() override;
  void DoDisconnect() override;

 private:
  // By registry handle: a freed database's entry can never be mistaken for a new one's.
  mutable std::mutex FRightsLock;
  std::map<Cardinal, Cardinal> FDatabaseRights;
};
