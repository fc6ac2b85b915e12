/*
 * Runs one SQL statement against a folder and prints either its rows or the number of rows it
 * changed. The session, the directory and the statement are built in that order and destroyed in
 * reverse, so the statement goes before the session it works in. PrintRows leaves the text of each
 * value to ZdbToolValueText.
 */
#include "tools/ZdbToolSql.h"

#include <exception>

#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/Strings.h"
#include "tools/ZdbToolFolder.h"
#include "tools/ZdbToolRecords.h"

namespace {

void PrintRows(TDataCursor& c, std::FILE* out) {
  // Holds field numbers counted from 1, as ZdbToolValueText expects. If the second of three fields
  // is excluded, it holds 1 and 3, and the header subtracts 1 to index fields.
  std::vector<Integer> shown;
  const std::vector<TFieldDesc>& fields = c.GetFieldDescs();
  for (size_t i = 0; i < fields.size(); ++i)
    if (!fields[i].Excluded) shown.push_back(Integer(i + 1));
  for (size_t i = 0; i < shown.size(); ++i)
    std::fprintf(out, "%s%s", i > 0 ? "\t" : "", fields[size_t(shown[i] - 1)].FieldName.c_str());
  std::fprintf(out, "\n");
  std::vector<Byte> record(c.GetRecordSize(), 0);
  c.SetToBegin();
  Integer count = 0;
  while (c.GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < shown.size(); ++i)
      std::fprintf(out, "%s%s", i > 0 ? "\t" : "", ZdbToolValueText(c, shown[i], record.data()).c_str());
    std::fprintf(out, "\n");
    ++count;
  }
  std::fprintf(out, "(%d rows)\n", count);
}

}  // namespace

int RunZdbSqlCommand(const std::vector<String>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2 || args[1] != "sql") return -1;
  // The option counts only as the last of four arguments; any other fourth argument is a usage
  // error.
  const bool plan = args.size() == 4 && args[3] == "--plan";
  if (args.size() < 3 || (args.size() == 4 && !plan) || args.size() > 4) {
    std::fputs("zdbtool sql: needs one statement and at most --plan\n", err);
    return 2;
  }
  if (!StartEngineForFolder(args[0], err, "sql")) return 1;
  try {
    TDataSession session(Engine());
    SetUpZdbToolSession(session);
    session.SetPrivateDir(IncludeTrailingPathDelimiter(args[0]));
    TDataDirectory* database =
        session.OpenDataDirectory("zdbtool", IncludeTrailingPathDelimiter(args[0]), false, false, false);
    TQueryStatement statement(database);
    statement.Prepare(args[2]);
    String planText;
    TDataCursor* result = statement.Execute({}, plan, planText);
    // A null cursor means that the statement gave no rows to show, so the count of affected rows
    // is printed instead.
    if (result != nullptr)
      PrintRows(*result, out);
    else
      std::fprintf(out, "%d rows affected\n", statement.RowsAffected);
    if (plan) std::fputs(planText.c_str(), out);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(err, "zdbtool sql: %s\n", e.what());
    return 1;
  }
}
