#include "rirada/RiradaStopSignal.h"

#ifdef _WIN32
#include <windows.h>

namespace {

HANDLE StopEvent = nullptr;
volatile LONG StopKind = -1;

BOOL WINAPI OnConsoleControl(DWORD kind) {
  InterlockedExchange(&StopKind, LONG(kind));
  SetEvent(StopEvent);
  // For a close, logoff or shutdown the system ends the process once this returns: wait here
  // until the main thread has stopped the server (it never returns from its wait otherwise).
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void PrepareStopSignals() {
  StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

const char* WaitForStopSignal() {
  WaitForSingleObject(StopEvent, INFINITE);
  switch (StopKind) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "console closed";
    default:
      return "system shutdown";
  }
}

#else
#include <signal.h>

namespace {

sigset_t StopSignals;

}  // namespace

void PrepareStopSignals() {
  sigemptyset(&StopSignals);
  sigaddset(&StopSignals, SIGINT);
  sigaddset(&StopSignals, SIGTERM);
  // Threads started later inherit the mask, so only the wait below receives them.
  pthread_sigmask(SIG_BLOCK, &StopSignals, nullptr);
  // A client that drops its connection must not end the server.
  signal(SIGPIPE, SIG_IGN);
}

const char* WaitForStopSignal() {
  int received = 0;
  while (sigwait(&StopSignals, &received) != 0) {
  }
  return received == SIGINT ? "SIGINT" : "SIGTERM";
}

#endif
