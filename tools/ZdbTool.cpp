// zdbtool: looks into a database folder and works on its tables.
// Every command takes --password PASSWORD (repeatable) for encrypted tables, and --flush to
// force every write of the run to the disk.
//   zdbtool FOLDER tables | lockfile | info TABLE
//   zdbtool FOLDER backup ARCHIVE [-level N] [-desc TEXT] [TABLE...]   (no TABLE: every table)
//   zdbtool FOLDER restore ARCHIVE [TABLE...]                          (no TABLE: all in the archive)
//   zdbtool FOLDER backupinfo ARCHIVE
//   zdbtool FOLDER create TABLE NAME:TYPE[:SIZE]... | append TABLE VALUE... | list TABLE [INDEX]
//   zdbtool FOLDER export|import TABLE FILE [--delimiter C] [--names] | optimize TABLE INDEX [--no-backup]
//   zdbtool FOLDER verify TABLE | repair TABLE | upgrade TABLE
//   zdbtool FOLDER sql "STATEMENT" [--plan]
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbToolCommands.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolTransfer.h"
#include "tools/ZdbToolRepair.h"
#include "tools/ZdbToolSql.h"
#include "tools/ZdbToolFolder.h"

namespace {

// The folder opened as a database whose log lines go to standard output.
std::vector<String> passwords;

struct TToolDatabase {
  TDataSession Session{Engine()};
  TDataDirectory* Directory;
  explicit TToolDatabase(const String& folder) {
    SetUpZdbToolSession(Session);
    for (const String& password : passwords) Session.AddPassword(password);
    Directory = Session.OpenDataDirectory("zdbtool", folder, false, false, false);
    Directory->SetMessageHandler([](const String& text) { std::printf("%s\n", text.c_str()); });
  }
};

int Backup(const String& folder, const String& archive, const std::vector<String>& args) {
  Byte level = 6;
  String description;
  TStringList tables;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "-level" && i + 1 < args.size())
      level = Byte(std::clamp(StrToIntDef(args[++i], 6), 0, 9));
    else if (args[i] == "-desc" && i + 1 < args.size())
      description = args[++i];
    else
      tables.Add(args[i]);
  }
  TToolDatabase db(folder);
  if (tables.Count() == 0) db.Directory->GetTableNames(tables);
  return BackupDatabase(*db.Directory, archive, description, level, tables, false, false) ? 0 : 1;
}

int BackupInfo(const String& folder, const String& archive) {
  TToolDatabase db(folder);
  String description;
  TStringList tables;
  TDateTime stamp = 0;
  if (!GetBackupInfo(*db.Directory, archive, description, tables, stamp)) {
    std::fprintf(stderr, "zdbtool: not a backup file: %s\n", archive.c_str());
    return 1;
  }
  std::printf("description \"%s\"\ndate %s\ntables %d\n", description.c_str(), DateTimeToStr(stamp).c_str(),
              tables.Count());
  for (Integer i = 0; i < tables.Count(); ++i) std::printf("%s\n", tables[i].c_str());
  return 0;
}

int Restore(const String& folder, const String& archive, const std::vector<String>& args) {
  TToolDatabase db(folder);
  TStringList tables;
  for (size_t i = 3; i < args.size(); ++i) tables.Add(args[i]);
  if (tables.Count() == 0) {
    String description;
    TDateTime stamp = 0;
    if (!GetBackupInfo(*db.Directory, archive, description, tables, stamp)) {
      std::fprintf(stderr, "zdbtool: not a backup file: %s\n", archive.c_str());
      return 1;
    }
  }
  return RestoreDatabase(*db.Directory, archive, tables, false, false) ? 0 : 1;
}

// -1 when the arguments are not a backup command.
int RunBackupCommand(const std::vector<String>& args) {
  if (args.size() < 3) return -1;
  const String& command = args[1];
  if (command != "backup" && command != "restore" && command != "backupinfo") return -1;
  if (!StartEngineForFolder(args[0], stderr)) return 1;
  const String folder = IncludeTrailingPathDelimiter(args[0]);
  if (command == "backup") return Backup(folder, args[2], args);
  if (command == "restore") return Restore(folder, args[2], args);
  return BackupInfo(folder, args[2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<String> all(argv + 1, argv + argc);
  ZdbToolFlush = TakeZdbToolFlush(all);
  std::vector<String> args = all;
  if (TakeZdbToolPasswords(args, passwords)) {
    const int backup = RunBackupCommand(args);
    if (backup >= 0) return backup;
    const int records = RunZdbRecordCommand(args, stdout, stderr);
    if (records >= 0) return records;
    const int transfer = RunZdbTransferCommand(args, stdout, stderr);
    if (transfer >= 0) return transfer;
    const int repair = RunZdbRepairCommand(args, stdout, stderr);
    if (repair >= 0) return repair;
    const int sql = RunZdbSqlCommand(args, stdout, stderr);
    if (sql >= 0) return sql;
  }
  return RunZdbTool(all, stdout, stderr);
}
