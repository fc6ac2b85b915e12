// zdbtool: looks into a database folder and works on its tables; `zdbtool --help` lists the commands.
#include <cstdio>
#include <vector>

#include "engine/core/sys/MemoryPolicies.h"
#include "tools/ZdbToolDispatch.h"

int main(int argc, char** argv) {
  OsApplyMemoryPolicy(EngineMemoryPolicy());
  return RunZdbTool(std::vector<String>(argv + 1, argv + argc), stdout, stderr);
}
