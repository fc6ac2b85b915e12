#pragma once
// The server program under test, started in a scratch folder of its own on free loopback ports,
// and what the system says of its process. Linux only: the facts come from /proc.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsSystem.h"

// Ends the benchmark: caught in main, so that the server is stopped and its folder removed.
class EBenchFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
[[noreturn]] void BenchFail(const std::string& text);

inline constexpr const char* BenchAdminPassword = "KRVetno";
inline constexpr const char* BenchUser = "bench";
inline constexpr const char* BenchPassword = "pw";

class TServerProcess {
 public:
  // Makes the folder; the server starts with Start, on ports picked then.
  explicit TServerProcess(std::string program);
  ~TServerProcess();
  TServerProcess(const TServerProcess&) = delete;
  TServerProcess& operator=(const TServerProcess&) = delete;

  // Returns once the data port serves; a page cache of 0 MiB is the server's default.
  void Start(int pageCacheMb = 0, bool pageCacheRecords = false);
  // A session of this engine set to the data port, or to the administration port (enciphered).
  std::unique_ptr<TDataSession> NewSession(bool admin, const String& user, const String& password);
  // Logged in as the administrator.
  std::unique_ptr<TDataSession> NewAdminSession();
  intptr_t Pid() const { return FProcess.GetHandle(); }

  TDataEngine Engine;
  std::string Folder;
  uint16_t DataPort = 0;
  uint16_t AdminPort = 0;

 private:
  void WriteIni(int pageCacheMb, bool pageCacheRecords) const;
  // False when the program ended before serving, as it does when a port is taken.
  bool AwaitServing();

  std::string FProgram;
  OsProcess FProcess;
};

// Resident size in KiB; -1 when the process is gone.
long ResidentKb(intptr_t pid);
// User and system time the process has used, in seconds.
double CpuSeconds(intptr_t pid);
