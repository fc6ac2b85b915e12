#include "tools/ServerBenchProcess.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/OsSocket.h"

void BenchFail(const std::string& text) { throw EBenchFailure(text); }

namespace {

using Clock = std::chrono::steady_clock;

// Both probes stay open until both ports are known, so that the two differ.
void PickFreePorts(uint16_t& data, uint16_t& admin) {
  OsSocket first, second;
  if (!first.Listen("127.0.0.1", 0) || !second.Listen("127.0.0.1", 0)) BenchFail("no free port");
  data = first.GetLocalPort();
  admin = second.GetLocalPort();
}

}  // namespace

TServerProcess::TServerProcess(std::string program) : FProgram(std::move(program)) {
  char pattern[] = "/tmp/zdb-server-bench-XXXXXX";
  if (!mkdtemp(pattern)) BenchFail("cannot make a scratch folder");
  Folder = pattern;
}

TServerProcess::~TServerProcess() {
  if (FProcess.IsRunning()) {
    ::kill(pid_t(FProcess.GetHandle()), SIGTERM);
    int code = 0;
    if (!FProcess.Wait(20000, code)) FProcess.Kill();
  }
  std::error_code ignored;
  std::filesystem::remove_all(Folder, ignored);
}

void TServerProcess::Start(int pageCacheMb, bool pageCacheRecords) {
  // Ports free a moment ago can be taken by another program before the server binds them; it then
  // ends at once, and another pair is tried.
  for (int attempt = 0; attempt < 3; ++attempt) {
    PickFreePorts(DataPort, AdminPort);
    WriteIni(pageCacheMb, pageCacheRecords);
    if (!FProcess.Start(FProgram, {"--folder", Folder})) BenchFail("cannot start " + FProgram);
    if (AwaitServing()) return;
  }
  BenchFail("the server did not come up");
}

void TServerProcess::WriteIni(int pageCacheMb, bool pageCacheRecords) const {
  std::ofstream ini(Folder + "/rirada.ini");
  ini << "[Server Parameters]\nServer Address=127.0.0.1\nServer Port=" << DataPort
      << "\nAdministration Address=127.0.0.1\nAdministration Port=" << AdminPort << "\n";
  if (pageCacheMb > 0) ini << "Page Cache Size=" << pageCacheMb << "\n";
  if (pageCacheRecords) ini << "Page Cache Records=1\n";
}

bool TServerProcess::AwaitServing() {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    int code = 0;
    if (FProcess.Wait(0, code)) return false;
    try {
      // The administration port opens first; the data port serves once the up-time runs.
      auto admin = NewAdminSession();
      const bool serving = admin->GetLink().GetRemoteUpTime() >= 0;
      admin->GetLink().Logout();
      if (serving) return true;
    } catch (const std::exception&) {
      // Not listening yet: asked again until the deadline.
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  BenchFail("the server did not come up");
}

std::unique_ptr<TDataSession> TServerProcess::NewSession(bool admin, const String& user, const String& password) {
  auto session = std::make_unique<TDataSession>(&Engine);
  session->SetRemote(true);
  session->GetLink().RemoteAddress = "127.0.0.1";
  session->GetLink().RemotePort = admin ? AdminPort : DataPort;
  session->GetLink().SetRemoteEncryption(admin);
  session->GetLink().RemoteTimeout = 60;
  session->GetLink().RemoteUser = user;
  session->GetLink().RemotePassword = password;
  return session;
}

std::unique_ptr<TDataSession> TServerProcess::NewAdminSession() {
  auto admin = NewSession(true, "Admin", BenchAdminPassword);
  admin->GetLink().Connect();
  admin->GetLink().Login();
  return admin;
}

long ResidentKb(intptr_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

double CpuSeconds(intptr_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: the fields follow its last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long user = 0, system = 0;
  // State is field 3 of the line; user and system time are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) user = std::stoull(field);
    if (n == 15) system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}
