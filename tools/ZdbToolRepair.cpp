/*
 * Checks, repairs or upgrades one table and prints the engine's log lines as they come. The
 * arguments are checked first, then the cursor is opened for exclusive use and given a log handler
 * before any work starts. Verify and repair are the same call with a different VerifyOnly, and its
 * result decides the exit code. Upgrade takes its exit code from the log.
 */
#include "tools/ZdbToolRepair.h"

#include <exception>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbToolFolder.h"

int RunZdbRepairCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2) return -1;
  const String& command = args[1];
  if (command != "verify" && command != "repair" && command != "upgrade") return -1;
  if (args.size() != 3) {
    std::fprintf(err, "zdbtool %s: needs one table\n", command.c_str());
    return 2;
  }
  if (!StartEngineForFolder(args[0], err, command)) return 1;
  try {
    TDataSession session(Engine());
    SetUpZdbToolSession(session);
    TDataDirectory* directory =
        session.OpenDataDirectory("zdbtool", IncludeTrailingPathDelimiter(args[0]), false, false, false);
    // The directory owns its cursors.
    auto* cursor = new TDataCursor(directory, {.TableName = args[2], .Exclusive = true});
    cursor->SetLogEvent(nullptr, [out](TObject*, const String& line) { std::fprintf(out, "%s\n", line.c_str()); });
    if (command != "upgrade") return cursor->RepairTable({.VerifyOnly = command == "verify"}) ? 0 : 1;
    // A table of a newer version than this engine's cannot be brought in order here.
    bool newer = false;
    cursor->SetLogEvent(nullptr, [&](TObject*, const String& line) {
      std::fprintf(out, "%s\n", line.c_str());
      // The exit code depends on this exact wording: if the engine's message changes, a newer
      // table would be reported as 0.
      if (line.find("is already at a higher table version") != String::npos) newer = true;
    });
    cursor->UpgradeTable();
    return newer ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(err, "zdbtool %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
