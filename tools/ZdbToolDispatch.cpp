/*
 * Turns a command line into one call of a command function. The options before the folder are
 * taken out first, which leaves FOLDER COMMAND and its arguments; the command is then looked up in
 * one static list, an overlong table name is refused, and the entry's function runs. The same list
 * feeds the usage text, so a new entry is both accepted and documented. Exit codes of the commands
 * are passed on, and a 2 also prints that command's usage line.
 */
#include "tools/ZdbToolDispatch.h"

#include <exception>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "tools/ZdbToolBackup.h"
#include "tools/ZdbToolCommands.h"
#include "tools/ZdbToolFolder.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolRepair.h"
#include "tools/ZdbToolSql.h"
#include "tools/ZdbToolTransfer.h"

namespace {

// The commands that take no passwords.
template <int (*Run)(const std::vector<String>&, std::FILE*, std::FILE*)>
int WithoutPasswords(const std::vector<String>& args, const std::vector<String>&, std::FILE* out, std::FILE* err) {
  return Run(args, out, err);
}

// The wrapped function is a template argument, so each instance is a plain function that fits the
// list's function pointer type.
constexpr TZdbToolRun Records = WithoutPasswords<RunZdbRecordCommand>;
constexpr TZdbToolRun Transfer = WithoutPasswords<RunZdbTransferCommand>;
constexpr TZdbToolRun Repair = WithoutPasswords<RunZdbRepairCommand>;
constexpr TZdbToolRun Sql = WithoutPasswords<RunZdbSqlCommand>;

// Gives nullptr for an unknown name. The pointer stays valid because the list is static and
// constant.
const TZdbToolCommand* FindCommand(const String& name) {
  for (const TZdbToolCommand& c : ZdbToolCommands())
    if (name == c.Name) return &c;
  return nullptr;
}

}  // namespace

// Built on the first call and kept until the program ends. Several entries share one function,
// which is given the whole argument list and can tell its commands apart by args[1].
const std::vector<TZdbToolCommand>& ZdbToolCommands() {
  static const std::vector<TZdbToolCommand> list = {
      {"tables", "", false, RunZdbInfoCommand},
      {"lockfile", "", false, RunZdbInfoCommand},
      {"info", "TABLE", true, RunZdbInfoCommand},
      {"backup", "ARCHIVE [-level N] [-desc TEXT] [TABLE...]", false, RunZdbBackupCommand},
      {"restore", "ARCHIVE [TABLE...]", false, RunZdbBackupCommand},
      {"backupinfo", "ARCHIVE", false, RunZdbBackupCommand},
      {"create", "TABLE NAME:TYPE[:SIZE]... [--index NAME:FIELD[,FIELD]...] [--unique NAME:FIELD[,FIELD]...]", true,
       Records},
      {"append", "TABLE VALUE...", true, Records},
      {"list", "TABLE [INDEX]", true, Records},
      {"export", "TABLE FILE [--delimiter C] [--names]", true, Transfer},
      {"import", "TABLE FILE [--delimiter C] [--names]", true, Transfer},
      {"optimize", "TABLE INDEX [--no-backup]", true, Transfer},
      {"verify", "TABLE", true, Repair},
      {"repair", "TABLE", true, Repair},
      {"upgrade", "TABLE", true, Repair},
      {"sql", "\"STATEMENT\" [--plan]", false, Sql},
  };
  return list;
}

String ZdbToolUsage() {
  String text = "usage: zdbtool [--password PASSWORD]... [--flush] FOLDER COMMAND\n       zdbtool --help\ncommands:\n";
  for (const TZdbToolCommand& c : ZdbToolCommands())
    text += String("  ") + c.Name + (*c.Arguments ? " " : "") + c.Arguments + "\n";
  text +=
      "types of create: string:SIZE, integer, autoinc, smallint, word, largeint, float, boolean, date (YYYY-MM-DD),\n"
      "  time (HH:MM[:SS]), timestamp (YYYY-MM-DD HH:MM[:SS]), memo, blob\n"
      "values of append: NULL or '' is no value; missing trailing values are NULL\n";
  return text;
}

int RunZdbTool(const std::vector<String>& arguments, std::FILE* out, std::FILE* err) {
  // Help counts only as the sole argument. Being asked for, it goes to the normal output with 0;
  // the usage text after an error goes to err with 2.
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(ZdbToolUsage().c_str(), out);
    return 0;
  }
  std::vector<String> args = arguments;
  // The options must be gone before args is used by position: below, args[0] is the folder,
  // args[1] the command and args[2] its first argument.
  ZdbToolFlush = TakeZdbToolFlush(args);
  std::vector<String> passwords;
  if (!TakeZdbToolPasswords(args, passwords)) {
    std::fprintf(err, "zdbtool: --password needs a password\n%s", ZdbToolUsage().c_str());
    return 2;
  }
  if (args.size() < 2) {
    std::fputs(ZdbToolUsage().c_str(), err);
    return 2;
  }
  const TZdbToolCommand* command = FindCommand(args[1]);
  if (command == nullptr) {
    std::fprintf(err, "zdbtool: unknown command '%s'\n%s", args[1].c_str(), ZdbToolUsage().c_str());
    return 2;
  }
  // Only entries marked as naming a table are checked; for sql the same position holds a
  // statement, which may well be longer.
  if (command->NamesTable && args.size() >= 3 && Integer(args[2].size()) > MaxCursorTableNameLength) {
    // The engine would work on the name cut to its limit: another table than the one named.
    try {
      TDataEngine* engine = Engine();
      // The commands start the engine themselves, so it may not be active yet at this point.
      if (!engine->Active) engine->Activate("zdb.lck");
      // Raised for the engine's own message, which the catch below prints. create reports that the
      // table cannot be made, the other commands that it doesn't exist.
      engine->RaiseError(String(command->Name) == "create" ? ZDB_OSEACCES : ZDB_OSENOENT,
                         TEngineErrorContext{.Table = args[2]});
    } catch (const std::exception& e) {
      std::fprintf(err, "zdbtool %s: %s\n", command->Name, e.what());
      return 1;
    }
  }
  const int code = command->Run(args, passwords, out, err);
  // Follows the command's own message: backup without an archive first says that it needs one,
  // then this line shows its arguments.
  if (code == 2)
    std::fprintf(err, "usage: zdbtool [--password PASSWORD]... [--flush] FOLDER %s%s%s\n", command->Name,
                 *command->Arguments ? " " : "", command->Arguments);
  return code;
}
