// Admin.exe: the administration console.
#include <vector>

#include "console/Admin.h"

int main(int argc, char** argv) { return RunAdmin(std::vector<String>(argv + 1, argv + argc)); }
