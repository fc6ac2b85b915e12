#include "RiradaProcess.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/os/OsSocket.h"
#ifndef _WIN32
#include <signal.h>
#endif

void PickFreePorts(uint16_t& first, uint16_t& second) {
  OsSocket a, b;
  a.Listen("127.0.0.1", 0);
  b.Listen("127.0.0.1", 0);
  first = a.GetLocalPort();
  second = b.GetLocalPort();
}

TRiradaProcess::TRiradaProcess() {
  PickFreePorts(DataPort, AdminPort);
  std::ofstream ini(Folder / "rirada.ini");
  ini << "[Server Parameters]\n"
      << "Server Address=127.0.0.1\n"
      << "Server Port=" << DataPort << "\n"
      << "Administration Address=127.0.0.1\n"
      << "Administration Port=" << AdminPort << "\n";
  // Under Wine the program's own name is "Rirada".
  std::ofstream(Folder / "Rirada.ini") << "[Server Parameters]\nServer Address=127.0.0.1\nServer Port=" << DataPort
                                        << "\nAdministration Address=127.0.0.1\nAdministration Port=" << AdminPort
                                        << "\n";
}

TRiradaProcess::~TRiradaProcess() {
  if (FProcess.IsRunning()) {
    FProcess.Kill();
    int code = 0;
    FProcess.Wait(5000, code);
  }
}

std::unique_ptr<TDataSession> TRiradaProcess::NewClient(bool admin, const String& user, const String& password) {
  auto session = std::make_unique<TDataSession>(&ClientEngine);
  session->SetRemote(true);
  session->RemoteAddress = "127.0.0.1";
  session->RemotePort = admin ? AdminPort : DataPort;
  session->SetRemoteEncryption(admin);
  session->RemoteTimeout = 30;
  session->RemoteUser = user;
  session->RemotePassword = password;
  return session;
}

bool TRiradaProcess::Start(int timeoutMs) {
  if (!FProcess.Start(RIRADA_PROGRAM, {"--folder", Folder.Path()})) return false;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
    int code = 0;
    if (FProcess.Wait(0, code)) return false;  // it ended
    OsSocket probe;
    if (probe.Connect("127.0.0.1", AdminPort, 500)) {
      probe.Close();
      try {
        auto admin = NewClient(true);
        admin->Connect();
        admin->Login();
        admin->Logout();
        return true;
      } catch (const std::exception&) {
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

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
