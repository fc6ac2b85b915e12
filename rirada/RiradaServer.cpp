/*
 * Runs the engine component as a server between Start and Stop and routes its log to TRiradaLog.
 * Start creates the log, then the engine, sets its properties and events, and activates it last,
 * so that the first entries are already caught. The events and the unthrowable hook hold a plain
 * pointer to the log, so they must be cleared before the log is destroyed. Stop undoes this in
 * reverse and can be called again.
 */
#include "rirada/RiradaServer.h"

#include "engine/components/ZDBEngine.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerBounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

String Where(const String& address, Integer port) {
  return (address.empty() ? String("all addresses") : "address " + address) + " and port " + IntToStr(port);
}

}  // namespace

TRiradaServer::TRiradaServer() = default;

TRiradaServer::~TRiradaServer() {
  try {
    Stop();
  } catch (...) {
    // Reported before the hook is cleared below, so that a failure to deactivate the engine still
    // reaches the log.
    ReportUnthrowable("Internal error stopping the server");
  }
  SetUnthrowableHook(nullptr);  // the log goes with this object
}

bool TRiradaServer::Start(const TRiradaOptions& options, String& error) {
  FLog = std::make_unique<TRiradaLog>(RiradaLogFileName);
  FEngine = TZDBEngine::Create(nullptr);
  FEngine->SetEngineType(etServer);
  FEngine->SetServerName("rirada");
  FEngine->SetServerDescription("Database server");
  FEngine->SetServerMainAddress(options.ServerAddress);
  FEngine->SetServerMainPort(options.ServerPort);
  FEngine->SetServerAdminAddress(options.AdministrationAddress);
  FEngine->SetServerAdminPort(options.AdministrationPort);
  FEngine->SetServerConfigFileName(RiradaConfigFileName);
  // MiB to bytes. The unsigned type is needed from 2048 MiB up; the ini's limit of 4095 gives
  // 4293918720, while 4096 would wrap to 0.
  FEngine->GetDataEngine()->SetSharedPageCacheSize(Cardinal(options.PageCacheSize) << 20);
  FEngine->GetDataEngine()->SetSharedPageCacheRecords(options.PageCacheRecords);
  // Set before activation, so that the first connection already meets these bounds. A day in
  // milliseconds is 86400000, which fits an Integer.
  SetServerBounds({.LoginTimeoutMs = options.LoginTimeout * 1000,
                   .MaxPendingLogins = options.MaxPendingLogins,
                   .SendTimeoutMs = options.SendTimeout * 1000,
                   .MaxStatementTables = options.MaxStatementTables});
  TRiradaLog* log = FLog.get();
  // The listeners start in this order; the main one's start entry marks the switch, so that a
  // failure names the listener that could not open.
  FStarting = "the administration port on " + Where(options.AdministrationAddress, options.AdministrationPort);
  const String dataPort = "the data port on " + Where(options.ServerAddress, options.ServerPort);
  FEngine->OnServerLogEvent = [this, log, dataPort](TObject*, const TLogRecord& record) {
    log->Add(record);
    // Once started, FStarting has done its work and entries are only stored.
    if (FStarted) return;
    if (StartsText("Starting server on", ReadServerLogRecord(record).Message)) FStarting = dataPort;
  };
  FEngine->OnServerLogCount = [log](TObject*, Integer& count) { count = log->GetCount(); };
  FEngine->OnServerLogRecord = [log](TObject*, Integer number, TLogRecord& record) { log->GetRecord(number, record); };
  // What the engine cannot throw on goes to the same log.
  SetUnthrowableHook([log](const String& text) {
    TServerLogEntry entry;
    entry.DateTime = Now();
    entry.Category = ServerLogError;
    entry.Message = text;
    log->Add(MakeServerLogRecord(entry, ""));
  });
  try {
    FEngine->SetActive(true);
  } catch (const std::exception& e) {
    // The message is built from FStarting as the log events left it. FLog is kept, so the entries
    // of a failed start can still be read through GetLog.
    error = "cannot listen on " + FStarting + ": " + e.what();
    ClearEvents();
    FEngine->Release();
    FEngine = nullptr;
    return false;
  }
  FStarted = true;
  return true;
}

void TRiradaServer::ClearEvents(TZDBEngine* engine) {
  // Stop has already emptied FEngine and passes its own pointer; Start relies on the default.
  if (!engine) engine = FEngine;
  engine->OnServerLogEvent = nullptr;
  engine->OnServerLogCount = nullptr;
  engine->OnServerLogRecord = nullptr;
  SetUnthrowableHook(nullptr);
}

void TRiradaServer::Stop() {
  if (!FEngine) return;
  TZDBEngine* engine = FEngine;
  // Emptied first, so that a second Stop, such as the destructor's after the program's own, finds
  // nothing to do.
  FEngine = nullptr;
  // Saved whatever changed, so that the file is there for the next start.
  if (TDataServer* server = dynamic_cast<TDataServer*>(engine->GetDataEngine()->Server.get())) {
    try {
      server->GetConfiguration().SaveToFileNow();
    } catch (const std::exception&) {
      // Logged by the configuration; stopping goes on.
    }
  }
  // The events are cleared only after this, so that what the engine logs while stopping is still
  // recorded.
  engine->SetActive(false);
  ClearEvents(engine);
  engine->Release();
}

bool TRiradaServer::GetActive() const { return FEngine && FEngine->GetActive(); }

TDataServer* TRiradaServer::GetDataServer() const {
  if (!FEngine || !FEngine->GetDataEngine()) return nullptr;
  // Gives null too when the engine's server is of another class or not there.
  return dynamic_cast<TDataServer*>(FEngine->GetDataEngine()->Server.get());
}
