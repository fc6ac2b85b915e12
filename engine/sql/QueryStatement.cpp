/*
 * Runs one SQL statement against a database, either in this process or through the remote calls
 * when the session is remote. Locally, preparing parses the text into a fresh query, validates it
 * and copies its outcome into the statement; executing fills in the parameters, runs the query and
 * collects row count, time and plan. A statement must be prepared successfully before it can
 * execute, and Kind stays skNone until then. Progress, log and data-loss events pass through
 * callbacks that are each stored with a user object.
 */
#include "engine/sql/QueryStatement.h"


#include <cstring>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SourceTable.h"
#include "engine/sql/StatementSnapshot.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

// Database has to be set first because IsRemote asks its session. A remote statement gets no
// parser, verifier or query, so those pointers stay null. The statement registers with the
// database only once it is built.
TQueryStatement::TQueryStatement(TDataDirectory* database) : Database(database) {
  ZDB_ASSERT(database != nullptr);
  if (IsRemote()) {
    RemoteCreate();
  } else {
    FParser = std::make_unique<TExpressionParser>(this);
    FVerifier = std::make_unique<TExpressionVerifier>(nullptr);
    FQuery = std::make_unique<TDataQuery>(this);
  }
  Database->AddStatement(this);
}

TQueryStatement::~TQueryStatement() {
  Retire();
  Database->RemoveStatement(this);
  if (IsRemote()) {
    RemoteFree();
  } else {
    // The query goes while the statement's other members still exist.
    FQuery.reset();
  }
}

bool TQueryStatement::IsRemote() const { return Database->GetSession()->GetRemote(); }

TExpressionParser& TQueryStatement::GetParser() {
  // Fails for a remote statement, which has no parser.
  ZDB_ASSERT(FParser != nullptr);
  return *FParser;
}

TExpressionVerifier& TQueryStatement::GetVerifier() {
  ZDB_ASSERT(FVerifier != nullptr);
  return *FVerifier;
}

// Kept in the statement too, because ParseText replaces the query and LocalPrepare must hand the
// limit to the new one.
void TQueryStatement::SetMaxRowCount(Integer count) {
  MaxRowCount = count;
  if (FQuery) FQuery->MaxRowCount = count;
}

void TQueryStatement::Prepare(const String& text, Integer line, Integer column) {
  Text = text;
  if (IsRemote())
    RemotePrepare(text, line, column);
  else
    LocalPrepare(text, line, column);
}

// The callbacks argument serves only the remote path; a local run reports through the callbacks
// set on the statement.
TDataCursor* TQueryStatement::Execute(const TParamBlock& params, bool wantPlan, String& planText,
                                      const TExecuteCallbacks& callbacks) {
  if (IsRemote()) return RemoteExecute(params, wantPlan, planText, callbacks);
  return LocalExecute(params, wantPlan, planText);
}

TDataCursor* TQueryStatement::GetResultCursor() const {
  if (RemoteResultCursor != nullptr) return RemoteResultCursor;
  return FQuery ? FQuery->ResultCursor : nullptr;
}

void TQueryStatement::SaveResult(const String& databaseName, const String& tableName, bool hasProgress) {
  if (IsRemote()) return RemoteSaveResult(databaseName, tableName, hasProgress);
  ZDB_ASSERT(FQuery != nullptr);
  // The copy reports through the result cursor: relayed to this statement's progress callback.
  TDataCursor* result = FQuery->ResultCursor;
  if (result != nullptr && FOnProgress)
    result->SetProgressEvent(FProgressUser, [this](TObject*, Word percent) { DoProgress(percent); });
  // The relay captures this statement, so it is removed even if the copy throws. The validity test
  // keeps the cleanup from touching a cursor freed in the meantime.
  TScopeExit clear([&] {
    if (result != nullptr && TSafeObject::IsValid(result)) result->SetProgressEvent(nullptr, nullptr);
  });
  FQuery->SaveResultAs(databaseName, tableName, false);
}

// --- local -------------------------------------------------------------------------------------------

void TQueryStatement::ParseText(const String& text, Integer line, Integer column) {
  // A fresh query: an executed one would keep its old statement and run it again.
  Params.clear();
  TablesParsed = 0;
  Kind = skNone;
  FQuery = std::make_unique<TDataQuery>(this);
  TExpressionParser& parser = *FParser;
  parser.ErrorCode = ZDB_SQLPARSE;
  parser.DatabaseName = Database->GetDisplayName();
  parser.TableName.clear();
  parser.Context = "SQL statement";
  // The parser may still point to the query just replaced, so it must be redirected before it
  // reads a token.
  parser.CurrentQuery = FQuery.get();
  parser.SetText(text, line, column);
  parser.NextToken();
  TExpressionVerifier& verifier = *FVerifier;
  verifier.ErrorCode = ZDB_SQLPARSE;
  verifier.DatabaseName = Database->GetDisplayName();
  verifier.TableName.clear();
  verifier.Context = "SQL statement";
  FQuery->Parse(nullptr);
}

void TQueryStatement::LocalPrepare(const String& text, Integer line, Integer column) {
  ParseText(text, line, column);
  // Kind stays unset until the statement is whole: a half-prepared query never runs.
  const TStatementKind kind = FQuery->Kind;
  // The row limit and the choice of a live result belong to SELECT alone. Other statements ask for
  // a live result, and -1 turns the limit off.
  if (kind == skSelect) {
    FQuery->LiveRequested = RequestLive;
    FQuery->MaxRowCount = MaxRowCount;
  } else {
    FQuery->LiveRequested = true;
    FQuery->MaxRowCount = -1;
  }
  // A definition's target is prepared without writing: its right is asked before anything runs.
  if (kind >= skCreateTable && kind <= skDropIndex && HidePathsForSession(GetSession())) FQuery->CheckRight(Database);
  // The request flags must be set before this call, and the results below are read after it.
  FQuery->Validate();
  ResultIsLive = FQuery->ResultIsLive;
  ResultCursorShared = FQuery->ResultCursorShared;
  SelectAll = FQuery->SelectAll;
  ParamCount = Integer(Params.size());
  TargetTable.clear();
  // These range tests rely on the order of the TStatementKind values: a kind inserted between the
  // bounds falls into the group.
  if (kind >= skInsert && kind <= skDelete) {
    if (!FQuery->FromTables.empty()) TargetTable = FQuery->FromTables.front()->TableName;
  } else if (kind >= skCreateTable && kind <= skDropIndex) {
    if (FQuery->ResultCursor != nullptr) TargetTable = FQuery->ResultCursor->GetTableName();
  }
  Kind = kind;
}

TDataCursor* TQueryStatement::LocalExecute(const TParamBlock& params, bool wantPlan, String& planText) {
  ZDB_ASSERT(FQuery != nullptr && Kind != skNone);
  PlanRequested = wantPlan;
  PlanLines.Clear();
  if (ParamCount > 0) AssignParams(params);
  TDataCursor* result = nullptr;
  if (Kind == skSelect) {
    // The snapshot covers the execution of a SELECT only and ends with this block; other
    // statements run without one.
    TStatementSnapshot snapshot(*FQuery);
    FQuery->Execute(result);
  } else {
    FQuery->Execute(result);
  }
  ExecutionTime = FQuery->ExecutionTime;
  RowsAffected = FQuery->RowsAffected;
  planText.clear();
  if (wantPlan)
    for (Integer i = 0; i < PlanLines.Count(); ++i) planText += PlanLines[i] + "\r\n";
  // Other kinds may have a cursor in the query, but the caller gets none.
  return Kind == skSelect ? result : nullptr;
}

// Copies values by position into the tokens the parser collected. The smallest of the three counts
// limits the loop, so surplus values are ignored and tokens without a value stay as they were.
void TQueryStatement::AssignParams(const TParamBlock& params) {
  const size_t count = std::min({size_t(ParamCount), Params.size(), params.Params.size()});
  for (size_t i = 0; i < count; ++i) {
    const TFieldDesc& d = params.Params[i];
    TExpToken* token = Params[i];
    // A slot is a flag byte, zero for NULL, followed by the value. A 4-byte value at offset 10
    // therefore needs a record of at least 15 bytes.
    ZDB_ASSERT(size_t(d.Offset) + 1 + d.PhysicalSize <= params.Record.size());
    const Byte* slot = params.Record.data() + d.Offset;
    const bool isNull = slot[0] == 0;
    token->DataType = d.DataType;
    token->SubType = d.SubType;
    if (d.DataType != FIELD_TYPE_BLOB) {
      token->Size = d.PhysicalSize;
      token->SetDataSize(d.PhysicalSize);
      token->Scale = d.PhysicalDecimals;
      token->IsNull = isNull;
      token->SetValueBytes(slot + 1, d.PhysicalSize);
      continue;
    }
    Cardinal length = 0;
    // A BLOB's slot holds only its length; the bytes lie in Blobs under the same index. The length
    // is copied out because the slot need not be aligned.
    std::memcpy(&length, slot + 1, 4);
    const std::vector<Byte>* data = i < params.Blobs.size() ? &params.Blobs[i] : nullptr;
    ZDB_ASSERT(length == 0 || (data != nullptr && data->size() >= length));
    // A memo's text is followed by its terminating zero.
    const bool memo = d.SubType == FIELD_SUBTYPE_MEMO;
    // The memo "abc" has length 3 and size 4, with the zero at index 3. An empty memo still has
    // size 1, while an empty BLOB of another kind has size 0.
    const Integer size = Integer(length) + (memo ? 1 : 0);
    token->Size = size;
    token->SetDataSize(size);
    token->Scale = 0;
    token->IsNull = isNull;
    if (length > 0) token->SetValueBytes(data->data(), Integer(length));
    if (memo) token->GetValue()[length] = 0;
  }
}

// --- callbacks -------------------------------------------------------------------------------------------

void TQueryStatement::SetQueryProgressCallback(TObject* user, TStatementQueryProgressEvent proc) {
  // Setting an empty proc switches the event off, since it is tested before the call.
  FQueryProgressUser = user;
  FOnQueryProgress = std::move(proc);
}
void TQueryStatement::SetProgressCallback(TObject* user, TStatementProgressEvent proc) {
  FProgressUser = user;
  FOnProgress = std::move(proc);
}
void TQueryStatement::SetStepProgressCallback(TObject* user, TStatementStepProgressEvent proc) {
  FStepProgressUser = user;
  FOnStepProgress = std::move(proc);
}
void TQueryStatement::SetDataLostCallback(TObject* user, TStatementDataLostEvent proc) {
  FDataLostUser = user;
  FOnDataLost = std::move(proc);
}
void TQueryStatement::SetLogCallback(TObject* user, TStatementLogEvent proc) {
  FLogUser = user;
  FOnLog = std::move(proc);
}

// Redirects only the callbacks that are set. It must follow the setters, which overwrite the user
// object again.
void TQueryStatement::SetCallbackThread(TObject* thread) {
  if (FOnQueryProgress) FQueryProgressUser = thread;
  if (FOnProgress) FProgressUser = thread;
  if (FOnStepProgress) FStepProgressUser = thread;
  if (FOnDataLost) FDataLostUser = thread;
  if (FOnLog) FLogUser = thread;
}

void TQueryStatement::DoQueryProgress(Word percent, bool& abort) {
  if (FOnQueryProgress) FOnQueryProgress(FQueryProgressUser, percent, abort);
}
// Returns false when the callback asks to abort, which makes the query stop producing rows.
// Without a callback abort stays false and the run goes on.
bool TQueryStatement::ReportProgress(Word percent) {
  bool abort = false;
  DoQueryProgress(percent, abort);
  return !abort;
}
void TQueryStatement::DoProgress(Word percent) {
  if (FOnProgress) FOnProgress(FProgressUser, percent);
}
void TQueryStatement::DoStepProgress(const String& step, Word percent) {
  if (FOnStepProgress) FOnStepProgress(FStepProgressUser, step, percent);
}
void TQueryStatement::DoLog(const String& line) {
  if (FOnLog) FOnLog(FLogUser, line);
}
void TQueryStatement::DoDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) {
  // Without a callback both answers keep the values the caller put in, so the caller must
  // initialise them.
  if (FOnDataLost) FOnDataLost(FDataLostUser, cause, context, doContinue, stopAsking);
}
