// zdb-console-kit FOLDER [--exe NAME] [--ports DATA ADMIN] [--language-only]: makes the
// console's program root for a first run (or, with --language-only, rewrites its language table).
#include <cstdio>
#include <exception>

#include "engine/core/sys/MemoryPolicies.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"

namespace {

// Returns the exit code, so main can return the call itself; 2 marks a usage error, 1 a failed
// run.
int Usage() {
  std::fprintf(stderr, "usage: zdb-console-kit FOLDER [--exe NAME] [--ports DATA ADMIN] [--language-only]\n");
  return 2;
}

// Value changes only on success. The range check comes before the cast, which would turn 65536
// into 0.
bool Port(const char* Text, uint16_t& Value) {
  Integer v = 0;
  if (!TryStrToInt(Text, v) || v < 1 || v > 65535) return false;
  Value = uint16_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  OsApplyMemoryPolicy(EngineMemoryPolicy());
  // The folder must come first; a dash there means an option stands in its place.
  if (argc < 2 || argv[1][0] == '-') return Usage();
  TConsoleKitOptions options;
  bool languageOnly = false;
  for (int i = 2; i < argc; ++i) {
    const String a = argv[i];
    if (a == "--exe" && i + 1 < argc) {
      // Drops an extension, so Admin.exe gives the table Admin_eng.
      options.ExeName = ChangeFileExt(argv[++i], "");
    } else if (a == "--ports" && i + 2 < argc) {
      // With fewer than two values after it, --ports fails the condition above and ends in the
      // usage text.
      if (!Port(argv[i + 1], options.DataPort) || !Port(argv[i + 2], options.AdminPort)) return Usage();
      i += 2;
    } else if (a == "--language-only") {
      languageOnly = true;
    } else {
      return Usage();
    }
  }
  try {
    // The folder is not created in this mode, and the ports have no effect.
    if (languageOnly)
      WriteLanguageTable(argv[1], options.ExeName);
    else
      MakeConsoleKit(argv[1], options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zdb-console-kit: %s\n", e.what());
    return 1;
  }
  return 0;
}
