#pragma once
// The server program's server: the engine component activated as a server on the configured
// ports, its configuration in "rirada.scf", its log kept in memory and in "rirada.log".
#include <atomic>
#include <memory>

#include "rirada/RiradaLog.h"
#include "rirada/RiradaOptions.h"

class TZDBEngine;
class TDataServer;

inline constexpr const char* RiradaConfigFileName = "rirada.scf";
inline constexpr const char* RiradaLogFileName = "rirada.log";

class TRiradaServer {
 public:
  TRiradaServer();
  // Stops the server when it still runs.
  ~TRiradaServer();
  TRiradaServer(const TRiradaServer&) = delete;
  TRiradaServer& operator=(const TRiradaServer&) = delete;

  // Starts in the current folder; false with `error` naming the listener that failed.
  bool Start(const TRiradaOptions& options, String& error);
  // Stops the listeners and saves the configuration.
  void Stop();
  bool GetActive() const;
  TDataServer* GetDataServer() const;
  TRiradaLog* GetLog() const { return FLog.get(); }

 private:
  // The engine component outlives this object: its events must not point here.
  void ClearEvents(TZDBEngine* engine = nullptr);

  TZDBEngine* FEngine = nullptr;
  std::unique_ptr<TRiradaLog> FLog;
  // The listener being started, for the message when it can't be.
  String FStarting;
  std::atomic<bool> FStarted{false};
};
