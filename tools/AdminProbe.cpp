// zdb-admin-probe [--compress N] HOST PORT USER PASSWORD: logs in to a server's administration
// port and prints its state and sessions.
#include <cstdio>
#include <vector>

#include "tools/AdminProbeCommand.h"

int main(int argc, char** argv) { return RunAdminProbe(std::vector<String>(argv + 1, argv + argc), stdout, stderr); }
