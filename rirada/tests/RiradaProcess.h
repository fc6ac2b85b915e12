#pragma once
// The server program started as a real process in a scratch folder, with ports of its own,
// and engine clients for it.
#include <memory>
#include <string>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/OsSystem.h"

inline constexpr const char* DefaultAdminPassword = "KRVetno";

// Two ports that were free a moment ago.
void PickFreePorts(uint16_t& first, uint16_t& second);

class TRiradaProcess {
 public:
  // Each wait below ends as soon as its condition holds; the bound is only for a program that hangs,
  // and is wide because a sanitized program's start and exit on a loaded machine take many seconds.
  static constexpr int WaitMs = 120000;

  // Writes the ini file, with `moreIni` (lines of its "Server Parameters") added; the program is
  // not started yet.
  explicit TRiradaProcess(const std::string& moreIni = std::string());
  // Kills the program when it still runs.
  ~TRiradaProcess();

  // Starts the program and waits until the administrator can log in and the data port serves; false
  // if that never came.
  bool Start(int timeoutMs = WaitMs);
  // Starts another instance in the same folder and waits for its end: its exit code.
  int RunSecondInstance(int timeoutMs = WaitMs);
  // Asks the program to stop (SIGTERM; on Windows it is killed) and waits: its exit code, -1 on time-out.
  int Stop(int timeoutMs = WaitMs);
  // Ends the program at once (SIGKILL; on Windows it is killed) and waits for its end.
  bool Kill(int timeoutMs = WaitMs);
  // The process id (POSIX).
  intptr_t Id() const { return FProcess.GetHandle(); }

  // An engine client to the data or the administration port, not connected.
  std::unique_ptr<TDataSession> NewClient(bool admin, const String& user = "Admin",
                                          const String& password = DefaultAdminPassword);

  TestFolder Folder;
  TDataEngine ClientEngine;
  uint16_t DataPort = 0;
  uint16_t AdminPort = 0;

 private:
  // Picks two free ports and writes them into the program's ini file.
  void WriteIni();

  std::string FMoreIni;
  OsProcess FProcess;
};
