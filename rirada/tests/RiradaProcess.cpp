/*
 * Runs the server program as a child process and hands out clients for it. The constructor writes
 * an ini file with two free ports, Start launches the program and polls it until it serves, and
 * Stop or Kill ends it. Start can move to other ports, so clients have to be made, and the port
 * fields read, after it has returned.
 */
#include "RiradaProcess.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/os/OsSocket.h"
#ifndef _WIN32
#include <signal.h>
#endif

// Port 0 lets the system choose. Both sockets listen at the same time, which is what makes the two
// ports differ.
void PickFreePorts(uint16_t& first, uint16_t& second) {
  OsSocket a, b;
  a.Listen("127.0.0.1", 0);
  b.Listen("127.0.0.1", 0);
  first = a.GetLocalPort();
  second = b.GetLocalPort();
}

TRiradaProcess::TRiradaProcess(const std::string& moreIni) : FMoreIni(moreIni) { WriteIni(); }

void TRiradaProcess::WriteIni() {
  PickFreePorts(DataPort, AdminPort);
  // Under Wine the program's own name is "Rirada".
  for (const char* name : {"rirada.ini", "Rirada.ini"}) {
    // The extra lines follow straight after the ports and so land in the same section, unless they
    // open one of their own.
    std::ofstream(Folder / name) << "[Server Parameters]\nServer Address=127.0.0.1\nServer Port=" << DataPort
                                 << "\nAdministration Address=127.0.0.1\nAdministration Port=" << AdminPort << "\n"
                                 << FMoreIni;
  }
}

TRiradaProcess::~TRiradaProcess() {
  if (FProcess.IsRunning()) {
    FProcess.Kill();
    int code = 0;
    FProcess.Wait(5000, code);
  }
}

std::unique_ptr<TDataSession> TRiradaProcess::NewClient(bool admin, const String& user, const String& password) {
  // The session is built on this object's ClientEngine, so it must be gone before the
  // TRiradaProcess is.
  auto session = std::make_unique<TDataSession>(&ClientEngine);
  session->SetRemote(true);
  session->GetLink().RemoteAddress = "127.0.0.1";
  session->GetLink().RemotePort = admin ? AdminPort : DataPort;
  // Encryption goes with the port: the administration port refuses plain connections, and data
  // clients connect without it.
  session->GetLink().SetRemoteEncryption(admin);
  session->GetLink().RemoteTimeout = 30;
  session->GetLink().RemoteUser = user;
  session->GetLink().RemotePassword = password;
  return session;
}

bool TRiradaProcess::Start(int timeoutMs) {
  // Ports free a moment ago can be taken by a parallel test before the program binds them: it then
  // ends with code 1, and another pair is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) WriteIni();
    if (!FProcess.Start(RIRADA_PROGRAM, {"--folder", Folder.Path()})) return false;
    // Each attempt has the full time-out to itself.
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
      if (FProcess.Wait(0, code)) {
        ended = true;
        break;
      }
      OsSocket probe;
      if (probe.Connect("127.0.0.1", AdminPort, 500)) {
        probe.Close();
        // A refused or broken login only means that the server isn't ready yet; the loop tries
        // again after the pause.
        try {
          auto admin = NewClient(true);
          admin->GetLink().Connect();
          admin->GetLink().Login();
          // The administration port opens first; the data port serves once the up-time runs.
          const bool serving = admin->GetLink().GetRemoteUpTime() >= 0;
          admin->GetLink().Logout();
          if (serving) return true;
        } catch (const std::exception&) {
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Only an end with code 1 is worth another pair of ports. A time-out or any other exit code
    // gives up at once.
    if (!ended || code != 1) return false;
  }
  return false;
}

// It reads the same ini file as the first instance and so wants the same ports. A result of -1
// means that it didn't start or had to be killed.
int TRiradaProcess::RunSecondInstance(int timeoutMs) {
  OsProcess second;
  if (!second.Start(RIRADA_PROGRAM, {"--folder", Folder.Path()})) return -1;
  int code = -1;
  if (!second.Wait(timeoutMs, code)) {
    second.Kill();
    second.Wait(5000, code);
    return -1;
  }
  return code;
}

int TRiradaProcess::Stop(int timeoutMs) {
  if (!FProcess.IsRunning()) return -1;
#ifdef _WIN32
  FProcess.Kill();
#else
  ::kill(pid_t(FProcess.GetHandle()), SIGTERM);
#endif
  int code = -1;
  if (!FProcess.Wait(timeoutMs, code)) return -1;
  return code;
}

// False also when nothing was running.
bool TRiradaProcess::Kill(int timeoutMs) {
  if (!FProcess.IsRunning()) return false;
  FProcess.Kill();
  int code = -1;
  return FProcess.Wait(timeoutMs, code);
}
