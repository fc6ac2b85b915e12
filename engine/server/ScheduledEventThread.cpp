/*
 * Carries out one event run on its own thread. Start launches Execute, which marks the event
 * running, calls the engine's hook and logs the outcome; the destructor waits for the thread, so
 * deleting the object can block.
 */
#include "engine/server/ScheduledEventThread.h"

#include "engine/core/DataEngine.h"
#include "engine/server/DataServer.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ScopeExit.h"

TScheduledEventThread::TScheduledEventThread(TDataServer* server, const String& eventName)
    : Server(server), EventName(eventName) {}

TScheduledEventThread::~TScheduledEventThread() {
  if (FThread.joinable()) FThread.join();
}

void TScheduledEventThread::Start() {
  FThread = std::thread([this] {
    OsLowerCurrentThreadPriority();
    Execute();
    // Set last, after Execute has cleared the running flag, so whoever sees it has only the
    // thread's exit left to wait for.
    FFinished = true;
  });
}

void TScheduledEventThread::Execute() {
  TConfiguration& configuration = Server->GetConfiguration();
  const String prefix = "Scheduled event " + EventName;
  // Set here as well because Execute can be called directly, without StartScheduledEvent.
  configuration.SetEventRunning(EventName, true);
  // Whatever happens, the event is idle again afterwards; an event changed or deleted meanwhile
  // is whatever now carries the name.
  TScopeExit idle([&] { configuration.SetEventRunning(EventName, false); });
  Server->LogScheduledEvent(ServerLogInformation, prefix + " started");
  // An exception that leaves a std::thread's function ends the whole program, so the hook's
  // failures become log entries.
  try {
    bool completed = false;
    Server->GetEngine().DoServerScheduledEvent(EventName, completed);
    if (completed) {
      configuration.EventCompleted(EventName);
      Server->LogScheduledEvent(ServerLogInformation, prefix + " completed");
    } else {
      Server->LogScheduledEvent(ServerLogWarning, prefix + " did not complete");
    }
  } catch (const std::exception& e) {
    Server->LogScheduledEvent(ServerLogError, prefix + " error [" + String(e.what()) + "]");
  } catch (...) {
    Server->LogScheduledEvent(ServerLogError, prefix + " error [Unknown exception]");
  }
}
