// Admin.exe: the administration console.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "console/Admin.h"

int main(int argc, char** argv) {
  const Integer code = RunAdmin(std::vector<String>(argv + 1, argv + argc));
  // Everything that keeps data is written and closed by now; the engine's objects of
  // static life are not taken down one by one (their order between units is not fixed).
  TerminateProcess(GetCurrentProcess(), UINT(code));
  return code;
}
