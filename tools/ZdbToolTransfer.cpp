/*
 * Exports a table to a text file, imports one, or optimizes a table by an index.
 * RunZdbTransferCommand checks the command and the folder and turns exceptions into messages and
 * exit codes, while Run does the work on a session of its own. Export and import share the
 * options, the field list and the formats, so a file written by one can be read by the other with
 * the same options.
 */
#include "tools/ZdbToolTransfer.h"

#include <stdexcept>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbToolFolder.h"

namespace {

// Caught on its own for exit code 2. The unnamed namespace keeps it apart from the type of the
// same name in the record commands.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TOptions {
  char Delimiter = ',';
  bool Names = false;
  bool NoBackup = false;
  std::vector<String> Positional;
};

// With text true only the options of export and import are known, otherwise only that of optimize;
// the other kind is refused as unknown. Options may stand before, between or after the two names.
TOptions ParseOptions(const std::vector<String>& args, bool text) {
  TOptions o;
  for (size_t i = 2; i < args.size(); ++i) {
    const String& a = args[i];
    if (text && a == "--delimiter") {
      if (i + 1 >= args.size() || args[i + 1].size() != 1) throw TUsageError("--delimiter needs one character");
      // Also moves past the character, so it is not taken for a name.
      o.Delimiter = args[++i][0];
    } else if (text && a == "--names") {
      o.Names = true;
    } else if (!text && a == "--no-backup") {
      o.NoBackup = true;
    } else if (a.rfind("--", 0) == 0) {
      throw TUsageError("unknown option '" + a + "'");
    } else {
      o.Positional.push_back(a);
    }
  }
  if (o.Positional.size() != 2) throw TUsageError(args[1] + " needs " + (text ? "TABLE FILE" : "TABLE INDEX"));
  return o;
}

int Run(const String& folder, const std::vector<String>& args, std::FILE* out) {
  const String& command = args[1];
  // Parsed before the session is opened, so a usage error touches no table.
  const TOptions o = ParseOptions(args, command != "optimize");
  TDataSession session(Engine());
  SetUpZdbToolSession(session);
  TDataDirectory* db = session.OpenDataDirectory("zdbtool", folder, false, false, false);
  const bool optimize = command == "optimize";
  // The directory frees the cursor.
  auto* c = new TDataCursor(db, {.TableName = o.Positional[0], .Exclusive = optimize});
  if (optimize) {
    c->OptimizeTable(o.Positional[1], o.NoBackup, false);
    std::fprintf(out, "optimized %s by %s\n", o.Positional[0].c_str(), o.Positional[1].c_str());
    return 0;
  }
  c->OpenCursor();
  std::vector<const TFieldDesc*> fields;
  // Every field goes in, in the cursor's order, which makes that the column order of the file.
  for (Integer j = 1; j <= c->GetFieldCount(); ++j) fields.push_back(c->GetFieldDesc(j));
  if (command == "export") {
    const Integer n =
        c->ExportTable(o.Positional[1], o.Delimiter, fields, "yyyy-mm-dd", "hh:mm:ss", '.', o.Names, false);
    std::fprintf(out, "exported %d records\n", n);
  } else {
    Integer cut = 0, firstLine = 0, firstColumn = 0;
    c->OnImportValueCut = [&](Integer line, Integer column) {
      if (cut++ == 0) {
        firstLine = line;
        firstColumn = column;
      }
    };
    const Integer n =
        c->ImportTable(o.Positional[1], o.Delimiter, fields, "yyyy-mm-dd", "hh:mm:ss", '.', o.Names, false);
    std::fprintf(out, "imported %d records\n", n);
    if (cut > 0)
      std::fprintf(out, "cut %d %s, the first at line %d, column %d\n", cut,
                   cut == 1 ? "value to fit its field" : "values to fit their fields", firstLine, firstColumn);
  }
  return 0;
}

}  // namespace

int RunZdbTransferCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2) return -1;
  const String& command = args[1];
  if (command != "export" && command != "import" && command != "optimize") return -1;
  if (!StartEngineForFolder(args[0], err, command)) return 1;
  try {
    return Run(IncludeTrailingPathDelimiter(args[0]), args, out);
  } catch (const TUsageError& e) {
    std::fprintf(err, "zdbtool %s: %s\n", command.c_str(), e.what());
    return 2;
  } catch (const EZDBEngineError& e) {
    // The import's message names no place; the user needs the line to mend.
    String where;
    // The place is added only for import errors that carry a line number.
    if (e.EngineErrorCode == ZDB_IMPORTERROR && e.ContextLine > 0)
      where = " at line " + IntToStr(e.ContextLine) + ", column " + IntToStr(e.ContextColumn);
    std::fprintf(err, "zdbtool %s: %s%s\n", command.c_str(), e.what(), where.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "zdbtool %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
