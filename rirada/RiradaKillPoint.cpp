/*
 * Installs a storage hook that counts writes and ends the process at a chosen one.
 */
#include "rirada/RiradaKillPoint.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

#include "engine/core/storage/StorageSeams.h"
#include "platform/os/OsSystem.h"

void ArmRiradaKillPoint() {
  std::string value;
  if (!OsGetEnvironmentVariable(RiradaKillAtWriteVariable, value)) return;
  const long point = std::atol(value.c_str());
  if (point <= 0) return;
  static std::atomic<long> writes{0};
  StorageSeams().BeforeWrite = [point] {
    // The atomic increment gives each write its own number, even when threads write at once.
    if (++writes != point) return;
#ifdef _WIN32
    std::_Exit(137);
#else
    std::raise(SIGKILL);
#endif
  };
}
