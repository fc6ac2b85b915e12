#pragma once
// A session of the data port: it owns one engine session, in which everything the client opens
// lives, and fires the engine's server events.
#include "engine/server/BaseSession.h"

class TDataServer;
class TDataSession;

class TServerSession : public TBaseSession {
 public:
  // The engine session works in `privateDir` (the server's temporary folder).
  TServerSession(TDataServer* server, const String& privateDir);
  ~TServerSession() override;

  TDataServer* const DataServer;
  TDataSession* EngineSession = nullptr;
  TObject* UserData = nullptr;  // the application's, kept for the server events

  // Frees the engine session with everything open in it; raises what the engine raises.
  void FreeEngineSession();

  void DoConnect() override;
  void DoReconnect() override;
  void DoLogin() override;
  void DoLogout() override;
  void DoDisconnect() override;
};
