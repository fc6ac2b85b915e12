// zdb-admin-probe [--compress N] HOST PORT USER PASSWORD: logs in to a server's administration
// port and prints its state and sessions.
#include <cstdio>
#include <vector>

#include "engine/core/sys/MemoryPolicies.h"
#include "tools/AdminProbeCommand.h"

int main(int argc, char** argv) {
  OsApplyMemoryPolicy(EngineMemoryPolicy());
  return RunAdminProbe(std::vector<String>(argv + 1, argv + argc), stdout, stderr);
}
