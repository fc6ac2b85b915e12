// SQL statements for remote clients: each request runs the statement object on this session's
// database and sends back what the client's proxy reads.
#include <cstring>
#include <memory>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/Configuration.h"
#include "engine/server/DatabaseRights.h"
#include "engine/server/ServerCursorHost.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

// The client versions at which an item of a request or reply came into use. Items are read by
// position, so one sent to a client that doesn't expect it, or read from one that didn't send it,
// would shift all that follows.
constexpr Int64 PositionClientVersion = 40900;
constexpr Int64 PlanClientVersion = 41100;
constexpr Int64 TransactionTablesClientVersion = 40600;
constexpr Int64 ResultDatabaseHandleClientVersion = 42400;
constexpr Int64 TargetTableClientVersion = 40100;
constexpr Int64 ParamCountClientVersion = 40300;  // sent to clients above it
// A statement text beyond this is refused before it is copied.
constexpr Integer MaxStatementTextLength = 16 * 1024 * 1024;

bool IsMemoryDatabaseName(const String& name) {
  // Works on a copy, so that "Memory" and "MEMORY" match too. The cast matters: tolower is
  // undefined for a negative char.
  String n = name;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  return n == "memory";
}

}  // namespace

// Called after a prepare and again after an execute, each time for the database of the cursor the
// statement holds at that moment. A statement without a result cursor changes no rights.
void TServerThread::GrantResultRights(TQueryStatement& statement) {
  TDataCursor* cursor = statement.GetResultCursor();
  if (cursor == nullptr) return;
  TDataDirectory* database = cursor->GetDatabase();
  Cardinal rights = AllDatabaseRights;
  // A live result gives access to the real table, so the configured rights of the logged-in user
  // apply. A result that isn't live, or one in the memory database, keeps the full set.
  if (statement.ResultIsLive && !IsMemoryDatabaseName(database->GetDatabaseName()))
    rights = DataServer->GetConfiguration().GetDatabaseRights(Session->UserName, database->GetDatabaseName());
  GetServerSession()->SetDatabaseRights(database, rights);
}

// Writes the description of the result cursor in the fixed order the client reads it. The
// statement must hold a result cursor, which is dereferenced unchecked. Rights are granted by the
// caller beforehand.
void TServerThread::WriteStatementResult(TQueryStatement& statement) {
  TRemotePacket& reply = GetReply();
  TDataCursor& cursor = *statement.GetResultCursor();
  TDataDirectory* database = cursor.GetDatabase();
  // Without a live result the reply goes straight on with the cursor handle; the client knows
  // which form follows from the ResultIsLive flag written before.
  if (statement.ResultIsLive) {
    reply.WriteText(database->GetDatabaseName());
    if (ClientVersion >= ResultDatabaseHandleClientVersion) reply.WriteCardinal(database->GetHandle());
  }
  // The cursor belongs to the engine session before its handle goes out, since the client's next
  // requests name it by that handle.
  cursor.SetOwner(GetServerSession()->EngineSession);
  reply.WriteCardinal(cursor.GetHandle());
  reply.WriteText(cursor.GetTableName());
  reply.WriteBool(cursor.GetExclusive());
  reply.WriteBool(cursor.GetTemporary());
  reply.WriteBool(cursor.IsResultCursor());
  reply.WriteBool(cursor.IsSourceCursor());
  // A live result counts among its table's layout users on both sides: the client loads the
  // layout exactly when its copy is the only one, as for an opened cursor.
  if (!statement.ResultIsLive || cursor.GetTable()->GetLayoutUseCount() == 1) {
    TServerCursorHost host(*this);
    TCursorRequestServer::WriteTableInformation(host, reply, cursor);
  }
  TServedCursor(cursor).PutReplyPosition(reply);
  reply.WriteByte(Byte(cursor.GetIndexNumber()));
  // The field list goes only to a live result that doesn't select all columns. In the other cases
  // the reply ends with the index number.
  if (!statement.ResultIsLive || statement.SelectAll) return;
  const std::vector<TFieldDesc>& fields = cursor.GetFieldDescs();
  reply.WriteWord(Word(fields.size()));
  for (const TFieldDesc& field : fields) {
    // Fields are encoded one at a time, not as one block, because a computed field is followed
    // directly by its expression.
    const std::vector<Byte> image = EncodeFieldDescriptors({field});
    reply.WriteValue(image.data(), Cardinal(image.size()));
    if (!field.Computed) continue;
    TExpToken* tree = cursor.Served().GetFieldExpression(field);
    // EncodeLegacyTokenKinds rewrites the tree it gets, so it works on a copy; the cursor goes on
    // using its own tree with the current token kinds.
    TExpTreePtr copy(tree ? CopyExpTree(tree) : nullptr);
    if (copy && ClientVersion <= LegacyTokenKindsVersion) EncodeLegacyTokenKinds(copy.get());
    std::vector<Byte> bytes;
    const Integer length = WriteExpTree(copy.get(), bytes);
    // The length precedes the bytes and is written even when the field has no expression tree.
    reply.WriteInteger(length);
    reply.WriteValue(bytes.data(), Cardinal(length));
  }
}

// Takes the statement's handle from the request, so it must run before a handler reads other
// items. It also leaves the statement's present text in r for the failure reply. Execute and save
// pass true for `prepared`; prepare and free also accept a statement whose kind is still skNone.
TQueryStatement& TServerThread::ReadStatement(TDataRequest& r, bool prepared) {
  TQueryStatement& statement = *ReadObject<TQueryStatement>();
  r.StatementText = statement.Text;
  // Only a statement whose Prepare succeeded runs or hands out its result.
  if (prepared && statement.Kind == skNone) RaiseInvalidRequest();
  return statement;
}

void TServerThread::HandleCreateStatement(TDataRequest& r) {
  TDataDirectory* database = ReadObject<TDataDirectory>();
  // Held by the unique_ptr until the handle is written: if an earlier step raises, the statement
  // is freed and the client never learns of it.
  auto statement = std::make_unique<TQueryStatement>(database);
  statement->SetOwner(GetServerSession()->EngineSession);
  r.Out.WriteCardinal(statement->GetHandle());
  // The database frees what is still registered with it when the session ends.
  statement.release();
}

// Reads length, text, live flag, row limit and, from newer clients, line and column, in that
// order. The reply starts with the kind and flags, by which the client knows what comes next: a
// cursor description for a SELECT, otherwise the target table's name.
void TServerThread::HandlePrepareStatement(TDataRequest& r) {
  TQueryStatement& statement = ReadStatement(r, false);
  const Integer length = r.In.ReadInteger();
  // Checked before the buffer is sized: a negative length turned into size_t would ask for an
  // enormous block.
  if (length < 0) RaiseBrokenRequest();
  if (length > MaxStatementTextLength)
    DataServer->GetEngine().RaiseError(
        ZDB_SQLPARSE, TEngineErrorContext{.Database = statement.Database->GetDisplayName(),
                                          .Message = "Statement of " + IntToStr(length) + " bytes exceeds the limit of " +
                                                     IntToStr(MaxStatementTextLength) + " bytes",
                                          .Line = 1,
                                          .Column = 1});
  // One zero byte more than the text ends the string: 5 bytes of text take a buffer of 6. The
  // String made from it stops at the first zero byte, even one inside the text.
  std::vector<char> buffer(size_t(length) + 1, 0);
  if (r.In.ReadValue(buffer.data(), size_t(length)) != length) RaiseBrokenRequest();
  // Replaces the old text ReadStatement left here, so a failing Prepare is reported with the text
  // that caused it.
  r.StatementText = String(buffer.data());
  statement.RequestLive = r.In.ReadBool();
  const Integer maxRows = r.In.ReadInteger();
  Integer line = 1;
  Integer column = 1;
  if (ClientVersion >= PositionClientVersion) {
    line = r.In.ReadInteger();
    column = r.In.ReadInteger();
  }
  // The row and table limits are set before Prepare, so they hold for this preparation and not
  // just for the next one.
  statement.SetMaxRowCount(maxRows);
  statement.MaxTables = DataServer->MaxStatementTables;
  statement.Prepare(r.StatementText, line, column);
  r.Out.WriteByte(statement.Kind);
  r.Out.WriteBool(statement.ResultIsLive);
  r.Out.WriteBool(statement.ResultCursorShared);
  r.Out.WriteBool(statement.SelectAll);
  // Strictly above: a client of exactly version 40300 doesn't get the count, unlike the other
  // version checks here, which include their bound.
  if (ClientVersion > ParamCountClientVersion) r.Out.WriteInteger(statement.ParamCount);
  if (statement.Kind == skSelect) {
    // Rights come first, as the client may use the cursor handle as soon as the reply reaches it.
    GrantResultRights(statement);
    WriteStatementResult(statement);
  } else if (ClientVersion >= TargetTableClientVersion) {
    r.Out.WriteText(statement.TargetTable);
  }
}

void TServerThread::HandleExecuteStatement(TDataRequest& r) {
  TQueryStatement& statement = ReadStatement(r, true);
  const TParamBlock params = ReadParamBlock(r.In);
  // Older clients send no plan flag; reading one anyway would swallow their progress flag.
  const bool wantPlan = ClientVersion >= PlanClientVersion ? r.In.ReadBool() : false;
  const bool hasProgress = r.In.ReadBool();
  const bool hasDataLost = r.In.ReadBool();
  const bool hasLog = r.In.ReadBool();
  InstallStatementCallbacks(statement, hasProgress, hasDataLost, hasLog);
  // The statement outlives this request, while the callbacks hold a pointer to this connection
  // thread. They are removed on success and on failure alike, and clearing one that wasn't
  // installed does no harm.
  TScopeExit clear([&statement] {
    statement.SetQueryProgressCallback(nullptr, nullptr);
    statement.SetProgressCallback(nullptr, nullptr);
    statement.SetStepProgressCallback(nullptr, nullptr);
    statement.SetDataLostCallback(nullptr, nullptr);
    statement.SetLogCallback(nullptr, nullptr);
  });
  String plan;
  statement.Execute(params, wantPlan, plan, {.Progress = hasProgress, .DataLost = hasDataLost, .Log = hasLog});
  r.Out.WriteDouble(statement.ExecutionTime);
  r.Out.WriteInteger(statement.RowsAffected);
  // The plan goes out only when asked for, as its length and then its bytes.
  if (ClientVersion >= PlanClientVersion && wantPlan) {
    r.Out.WriteInteger(Integer(plan.size()));
    r.Out.WriteValue(plan.data(), Cardinal(plan.size()));
  }
  // The client has the cursor's description from the prepare, so only the new position follows.
  // Rights are granted again for the cursor the statement holds after running.
  if (statement.Kind == skSelect && statement.GetResultCursor() != nullptr) {
    GrantResultRights(statement);
    TServedCursor(*statement.GetResultCursor()).PutReplyPosition(r.Out);
  }
  if (statement.Kind == skStartTransaction && ClientVersion >= TransactionTablesClientVersion) {
    const TStringList* tables = statement.GetQuery()->TransactionTables.get();
    // No table list is sent as a count of 0, so the client can read the count in either case.
    const Integer count = tables ? tables->Count() : 0;
    r.Out.WriteInteger(count);
    for (Integer i = 0; i < count; ++i) r.Out.WriteText((*tables)[i]);
  }
}

// An unprepared statement may be freed too. The text in r is a copy and stays valid after the
// delete.
void TServerThread::HandleFreeStatement(TDataRequest& r) { delete &ReadStatement(r, false); }

void TServerThread::HandleSaveResult(TDataRequest& r) {
  TQueryStatement& statement = ReadStatement(r, true);
  const String databaseName = r.In.ReadText();
  const String tableName = r.In.ReadText();
  const bool hasProgress = r.In.ReadBool();
  // The copy creates a table in the database it names: that is where the right is needed.
  GetServerSession()->EngineSession->DoCheckRight(databaseName, RightCreate);
  if (hasProgress)
    statement.SetProgressCallback(nullptr, [this](TObject*, Word percent) { CallbackProgress(percent); });
  // Set before SaveResult runs, so that the callback, which captures this thread, is gone even
  // when the copy fails.
  TScopeExit clear([&statement] { statement.SetProgressCallback(nullptr, nullptr); });
  statement.SaveResult(databaseName, tableName, hasProgress);
}

// Picks callbacks by statement kind. A flag the kind has no use for is ignored: asking an export
// for data-loss messages installs nothing. HandleExecuteStatement clears whatever was set here.
void TServerThread::InstallStatementCallbacks(TQueryStatement& statement, bool progress, bool dataLost, bool log) {
  switch (statement.Kind) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
      // This form passes `abort` on by reference, so the client's answer can stop the statement;
      // the plain progress callback below has no such way back.
      if (progress)
        statement.SetQueryProgressCallback(
            this, [this](TObject*, Word percent, bool& abort) { CallbackStatementProgress(percent, abort); });
      break;
    case skAlterTable:
    case skCreateIndex:
    case skOptimizeTable:
    case skExportTable:
    case skImportTable:
      if (progress) statement.SetProgressCallback(this, [this](TObject*, Word percent) { CallbackProgress(percent); });
      // Of this group only altering a table and creating an index ask about lost data. The answers
      // return through doContinue and stopAsking.
      if (dataLost && (statement.Kind == skAlterTable || statement.Kind == skCreateIndex))
        statement.SetDataLostCallback(this, [this](TObject*, Byte cause, const String& context, bool& doContinue,
                                                   bool& stopAsking) {
          CallbackDataLost(cause, context, doContinue, stopAsking);
        });
      break;
    case skVerifyTable:
    case skRepairTable:
    case skUpgradeTable:
      if (progress)
        statement.SetStepProgressCallback(
            this, [this](TObject*, const String& step, Word percent) { CallbackSteppedProgress(step, percent); });
      if (log) statement.SetLogCallback(this, [this](TObject*, const String& line) { CallbackLog(line); });
      break;
    // Other kinds, such as skStartTransaction, run without callbacks whatever the client asked
    // for.
    default:
      break;
  }
}
