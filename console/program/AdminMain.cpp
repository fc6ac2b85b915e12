// Admin.exe: the administration console.
#include <vector>

#include "console/Admin.h"
#include "engine/core/sys/MemoryPolicies.h"

// argv[0], the program's own path, is dropped, so RunAdmin gets only the arguments.
int main(int argc, char** argv) {
  OsApplyMemoryPolicy(EngineMemoryPolicy());
  return RunAdmin(std::vector<String>(argv + 1, argv + argc));
}
