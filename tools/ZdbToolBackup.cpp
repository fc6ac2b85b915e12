/*
 * Runs the archive commands on one database folder. The entry function checks the arguments,
 * starts the engine and hands over to a tool object, whose methods open the folder as a database
 * in a session of their own and call the engine's backup, info or restore routine. The arguments
 * are FOLDER COMMAND ARCHIVE, so options and table names begin at index 3. Exceptions from the
 * engine end in the entry function's catch; the methods print only the refusals they find
 * themselves.
 */
#include "tools/ZdbToolBackup.h"

#include <algorithm>
#include <exception>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbToolFolder.h"

namespace {

// The folder opened as a database whose log lines go to the output.
struct TToolDatabase {
  TDataSession Session{Engine()};
  TDataDirectory* Directory;
  TToolDatabase(const String& folder, const std::vector<String>& passwords, std::FILE* out) {
    SetUpZdbToolSession(Session);
    // The passwords go in before the folder is opened, so the session already has them when the
    // engine first reaches a table.
    for (const String& password : passwords) Session.AddPassword(password);
    Directory = Session.OpenDataDirectory("zdbtool", folder, false, false, false);
    // The handler keeps a copy of the stream pointer, so the stream must stay open as long as the
    // directory can log.
    Directory->SetMessageHandler([out](const String& text) { std::fprintf(out, "%s\n", text.c_str()); });
  }
};

// Holds references to the caller's vectors, so it must not outlive the call that made it.
struct TBackupTool {
  const std::vector<String>& Args;
  const std::vector<String>& Passwords;
  std::FILE* Out;
  std::FILE* Err;

  int NotAnArchive(const String& archive) {
    std::fprintf(Err, "zdbtool %s: not a backup file: %s\n", Args[1].c_str(), archive.c_str());
    return 1;
  }

  int Backup(const String& folder, const String& archive) {
    Byte level = 6;
    String description;
    TStringList tables;
    for (size_t i = 3; i < Args.size(); ++i) {
      // The level is held to 0..9: 12 becomes 9, -3 becomes 0, and text that is no number gives
      // the default 6.
      if (Args[i] == "-level" && i + 1 < Args.size())
        level = Byte(std::clamp(StrToIntDef(Args[++i], 6), 0, 9));
      else if (Args[i] == "-desc" && i + 1 < Args.size())
        description = Args[++i];
      else
        tables.Add(Args[i]);
    }
    TToolDatabase db(folder, Passwords, Out);
    if (tables.Count() == 0) db.Directory->GetTableNames(tables);
    return BackupDatabase(*db.Directory, archive, description, level, tables, false, false) ? 0 : 1;
  }

  int BackupInfo(const String& folder, const String& archive) {
    TToolDatabase db(folder, Passwords, Out);
    String description;
    TStringList tables;
    TDateTime stamp = 0;
    if (!GetBackupInfo(*db.Directory, archive, description, tables, stamp)) return NotAnArchive(archive);
    std::fprintf(Out, "description \"%s\"\ndate %s\ntables %d\n", description.c_str(), DateTimeToStr(stamp).c_str(),
                 tables.Count());
    for (Integer i = 0; i < tables.Count(); ++i) std::fprintf(Out, "%s\n", tables[i].c_str());
    return 0;
  }

  // Every table by default; a named table the archive doesn't hold is an error before anything is
  // restored (the restore itself passes over it in silence).
  int Restore(const String& folder, const String& archive) {
    TToolDatabase db(folder, Passwords, Out);
    String description;
    TDateTime stamp = 0;
    TStringList stored;
    if (!GetBackupInfo(*db.Directory, archive, description, stored, stamp)) return NotAnArchive(archive);
    TStringList tables;
    for (size_t i = 3; i < Args.size(); ++i) {
      // The name may be given with the table extension; it is cut off before the comparison, which
      // also ignores case.
      const String name = RemoveFileExt(Trim(Args[i]), Engine()->GetOptions().TableDataExtension);
      bool held = false;
      for (Integer k = 0; k < stored.Count() && !held; ++k) held = AnsiSameText(stored[k], name);
      if (!held) {
        std::fprintf(Err, "zdbtool restore: no table %s in %s\n", Args[i].c_str(), archive.c_str());
        return 1;
      }
      tables.Add(Args[i]);
    }
    // With no table named, the list read from the archive itself is what gets restored.
    return RestoreDatabase(*db.Directory, archive, tables.Count() > 0 ? tables : stored, false, false) ? 0 : 1;
  }
};

}  // namespace

int RunZdbBackupCommand(const std::vector<String>& args, const std::vector<String>& passwords, std::FILE* out,
                        std::FILE* err) {
  // The order of the checks sets the result: a foreign command gives -1 before the archive is
  // asked for, and only then can a missing archive give 2. backupinfo takes exactly three
  // arguments, so a fourth is refused too.
  if (args.size() < 2) return -1;
  const String& command = args[1];
  if (command != "backup" && command != "restore" && command != "backupinfo") return -1;
  if (args.size() < 3 || (command == "backupinfo" && args.size() != 3)) {
    std::fprintf(err, "zdbtool %s: needs an archive\n", command.c_str());
    return 2;
  }
  // The engine must run before a tool method is called, because each of them builds a session on
  // it.
  if (!StartEngineForFolder(args[0], err)) return 1;
  const String folder = IncludeTrailingPathDelimiter(args[0]);
  TBackupTool tool{args, passwords, out, err};
  try {
    if (command == "backup") return tool.Backup(folder, args[2]);
    if (command == "restore") return tool.Restore(folder, args[2]);
    return tool.BackupInfo(folder, args[2]);
  } catch (const std::exception& e) {
    std::fprintf(err, "zdbtool %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
