// SQL statements for remote clients: each request runs the statement object on this session's
// database and sends back what the client's proxy reads.
#include <cstring>
#include <memory>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/Configuration.h"
#include "engine/server/CursorRequestSupport.h"
#include "engine/server/DatabaseRights.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/ScopeExit.h"

namespace {

constexpr Int64 PositionClientVersion = 40900;
constexpr Int64 PlanClientVersion = 41100;
constexpr Int64 TransactionTablesClientVersion = 40600;
constexpr Int64 ResultDatabaseHandleClientVersion = 42400;
constexpr Int64 TargetTableClientVersion = 40100;
constexpr Int64 ParamCountClientVersion = 40300;  // sent to clients above it
// A statement text beyond this is refused before it is copied.
constexpr Integer MaxStatementTextLength = 16 * 1024 * 1024;

bool IsMemoryDatabaseName(const String& name) {
  String n = name;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  return n == "memory";
}

}  // namespace

void TServerThread::HandleStatementRequest(Word requestCode) {
  String text;
  try {
    BeginReply();
    SetResultCode(0);
    ServeStatementRequest(requestCode, text);
    SendReply();
  } catch (const std::exception& e) {
    SendErrorReply(e, text);
  }
}

void TServerThread::GrantResultRights(TQueryStatement& statement) {
  TDataCursor* cursor = statement.GetResultCursor();
  if (cursor == nullptr) return;
  TDataDirectory* database = cursor->GetDatabase();
  Cardinal rights = AllDatabaseRights;
  if (statement.ResultIsLive && !IsMemoryDatabaseName(database->GetDatabaseName()))
    rights = DataServer->GetConfiguration().GetDatabaseRights(Session->UserName, database->GetDatabaseName());
  GetServerSession()->SetDatabaseRights(database, rights);
}

void TServerThread::WriteStatementResult(TQueryStatement& statement) {
  TRemotePacket& reply = GetReply();
  TDataCursor& cursor = *statement.GetResultCursor();
  TDataDirectory* database = cursor.GetDatabase();
  if (statement.ResultIsLive) {
    reply.WriteText(database->GetDatabaseName());
    if (ClientVersion >= ResultDatabaseHandleClientVersion) reply.WriteCardinal(database->GetHandle());
  }
  cursor.SetOwner(GetServerSession()->EngineSession);
  reply.WriteCardinal(cursor.GetHandle());
  reply.WriteText(cursor.GetTableName());
  reply.WriteBool(cursor.FExclusive);
  reply.WriteBool(cursor.Temporary);
  reply.WriteBool(cursor.ResultCursor);
  reply.WriteBool(cursor.SourceCursor);
  // A live result counts among its table's layout users on both sides: the client loads the
  // layout exactly when its copy is the only one, as for an opened cursor.
  if (!statement.ResultIsLive || cursor.GetTable()->GetLayoutUseCount() == 1)
    cursorrequests::WriteTableInformation(*this, cursor);
  cursor.PutReplyPosition(reply);
  reply.WriteByte(Byte(cursor.GetIndexNumber()));
  if (!statement.ResultIsLive || statement.SelectAll) return;
  const std::vector<TFieldDesc>& fields = cursor.GetFieldDescs();
  reply.WriteWord(Word(fields.size()));
  for (const TFieldDesc& field : fields) {
    const std::vector<Byte> image = EncodeFieldDescriptors({field});
    reply.WriteValue(image.data(), Cardinal(image.size()));
    if (!field.Computed) continue;
    TExpToken* tree = cursor.GetFieldExpression(field);
    TExpTreePtr copy(tree ? CopyExpTree(tree) : nullptr);
    if (copy && ClientVersion <= LegacyTokenKindsVersion) EncodeLegacyTokenKinds(copy.get());
    std::vector<Byte> bytes;
    const Integer length = WriteExpTree(copy.get(), bytes);
    reply.WriteInteger(length);
    reply.WriteValue(bytes.data(), Cardinal(length));
  }
}

void TServerThread::ServeStatementRequest(Word code, String& text) {
  TRemotePacket& request = GetRequest();
  TRemotePacket& reply = GetReply();
  TServerSession* session = GetServerSession();
  const auto bad = [&] { DataServer->GetEngine().RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{}); };
  if (code == REQUEST_CREATESTMT) {
    TDataDirectory* database = ReadObject<TDataDirectory>();
    auto statement = std::make_unique<TQueryStatement>(database);
    statement->SetOwner(session->EngineSession);
    reply.WriteCardinal(statement->GetHandle());
    // The database frees what is still registered with it when the session ends.
    statement.release();
    return;
  }
  TQueryStatement& statement = *ReadObject<TQueryStatement>();
  text = statement.Text;
  // Only a statement whose Prepare succeeded runs or hands out its result.
  if ((code == REQUEST_EXECUTESTMT || code == REQUEST_SAVERESULT) && statement.Kind == skNone) RaiseInvalidRequest();
  switch (code) {
    case REQUEST_PREPARESTMT: {
      const Integer length = request.ReadInteger();
      if (length < 0 || length > MaxStatementTextLength) bad();
      std::vector<char> buffer(size_t(length) + 1, 0);
      if (request.ReadValue(buffer.data(), size_t(length)) != length) bad();
      text = String(buffer.data());
      statement.RequestLive = request.ReadBool();
      const Integer maxRows = request.ReadInteger();
      Integer line = 1;
      Integer column = 1;
      if (ClientVersion >= PositionClientVersion) {
        line = request.ReadInteger();
        column = request.ReadInteger();
      }
      statement.SetMaxRowCount(maxRows);
      statement.Prepare(text, line, column);
      reply.WriteByte(statement.Kind);
      reply.WriteBool(statement.ResultIsLive);
      reply.WriteBool(statement.ResultCursorShared);
      reply.WriteBool(statement.SelectAll);
      if (ClientVersion > ParamCountClientVersion) reply.WriteInteger(statement.ParamCount);
      if (statement.Kind == skSelect) {
        GrantResultRights(statement);
        WriteStatementResult(statement);
      } else if (ClientVersion >= TargetTableClientVersion) {
        reply.WriteText(statement.TargetTable);
      }
      return;
    }
    case REQUEST_EXECUTESTMT: {
      const TParamBlock params = ReadParamBlock(request);
      const bool wantPlan = ClientVersion >= PlanClientVersion ? request.ReadBool() : false;
      const bool hasProgress = request.ReadBool();
      const bool hasDataLost = request.ReadBool();
      const bool hasLog = request.ReadBool();
      InstallStatementCallbacks(statement, hasProgress, hasDataLost, hasLog);
      TScopeExit clear([&statement] {
        statement.SetQueryProgressCallback(nullptr, nullptr);
        statement.SetProgressCallback(nullptr, nullptr);
        statement.SetStepProgressCallback(nullptr, nullptr);
        statement.SetDataLostCallback(nullptr, nullptr);
        statement.SetLogCallback(nullptr, nullptr);
      });
      String plan;
      statement.Execute(params, wantPlan, plan, hasProgress, hasDataLost, hasLog);
      reply.WriteDouble(statement.ExecutionTime);
      reply.WriteInteger(statement.RowsAffected);
      if (ClientVersion >= PlanClientVersion && wantPlan) {
        reply.WriteInteger(Integer(plan.size()));
        reply.WriteValue(plan.data(), Cardinal(plan.size()));
      }
      if (statement.Kind == skSelect && statement.GetResultCursor() != nullptr) {
        GrantResultRights(statement);
        statement.GetResultCursor()->PutReplyPosition(reply);
      }
      if (statement.Kind == skStartTransaction && ClientVersion >= TransactionTablesClientVersion) {
        const TStringList* tables = statement.GetQuery()->TransactionTables.get();
        const Integer count = tables ? tables->Count() : 0;
        reply.WriteInteger(count);
        for (Integer i = 0; i < count; ++i) reply.WriteText((*tables)[i]);
      }
      return;
    }
    case REQUEST_FREESTMT:
      delete &statement;
      return;
    case REQUEST_SAVERESULT: {
      const String databaseName = request.ReadText();
      const String tableName = request.ReadText();
      const bool hasProgress = request.ReadBool();
      // The copy creates a table in the database it names: that is where the right is needed.
      TDataSession* engineSession = session->EngineSession;
      engineSession->DoCheckRight(databaseName, RightCreate);
      if (hasProgress)
        statement.SetProgressCallback(nullptr, [this](TObject*, Word percent) { CallbackProgress(percent); });
      TScopeExit clear([&statement] { statement.SetProgressCallback(nullptr, nullptr); });
      statement.SaveResult(databaseName, tableName, hasProgress);
      return;
    }
    default:
      SendInvalidRequestReply();
  }
}

void TServerThread::InstallStatementCallbacks(TQueryStatement& statement, bool progress, bool dataLost, bool log) {
  switch (statement.Kind) {
    case skSelect:
    case skInsert:
    case skUpdate:
    case skDelete:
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
    default:
      break;
  }
}
