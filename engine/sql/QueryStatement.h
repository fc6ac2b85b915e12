#pragma once
// The handle of one SQL statement in one open database. A statement of a local session owns its
// query and runs it here; one of a remote session stands for a statement on the server, each
// operation one request.
#include <functional>
#include <memory>

#include "engine/core/ParamBlock.h"
#include "engine/core/storage/DirectoryMember.h"
#include "engine/core/sys/SafeObject.h"
#include "engine/sql/ExecuteCallbacks.h"
#include "engine/sql/QueryStatementServices.h"
#include "engine/sql/StatementKind.h"

class TDataCursor;
class TDataDirectory;
class TDataQuery;

using TStatementQueryProgressEvent = std::function<void(TObject* user, Word percent, bool& abort)>;
using TStatementProgressEvent = std::function<void(TObject* user, Word percent)>;
using TStatementStepProgressEvent = std::function<void(TObject* user, const String& step, Word percent)>;
using TStatementDataLostEvent =
    std::function<void(TObject* user, Byte cause, const String& context, bool& doContinue, bool& stopAsking)>;
using TStatementLogEvent = std::function<void(TObject* user, const String& line)>;

class TQueryStatement : public TSafeObject, public TQueryStatementServices, public IDirectoryMember {
 public:
  explicit TQueryStatement(TDataDirectory* database);
  // Never raises, also when the server has gone.
  ~TQueryStatement() override;
  TQueryStatement(const TQueryStatement&) = delete;
  TQueryStatement& operator=(const TQueryStatement&) = delete;

  bool IsRemote() const;
  void SetMaxRowCount(Integer count);
  // Line and column place the text's first character in the caller's script.
  void Prepare(const String& text, Integer line = 1, Integer column = 1);
  // The result cursor of a SELECT, nullptr for every other kind. PlanText is emptied locally when
  // no plan is wanted; a remote one is left alone when the server sends none.
  TDataCursor* Execute(const TParamBlock& params, bool wantPlan, String& planText,
                       const TExecuteCallbacks& callbacks = {});
  TDataCursor* GetResultCursor() const;
  void SaveResult(const String& databaseName, const String& tableName, bool hasProgress = false);
  void SetCallbackThread(TObject* thread) override;

  void SetQueryProgressCallback(TObject* user, TStatementQueryProgressEvent proc);
  void SetProgressCallback(TObject* user, TStatementProgressEvent proc);
  void SetStepProgressCallback(TObject* user, TStatementStepProgressEvent proc);
  void SetDataLostCallback(TObject* user, TStatementDataLostEvent proc);
  void SetLogCallback(TObject* user, TStatementLogEvent proc);

  void DoQueryProgress(Word percent, bool& abort);
  // TQueryStatementServices
  TDataDirectory* GetDatabase() const override { return Database; }
  TExpressionParser& GetParser() override;
  TExpressionVerifier& GetVerifier() override;
  bool GetPlanRequested() const override { return PlanRequested; }
  bool ReportProgress(Word percent) override;
  bool HasProgress() const override { return bool(FOnProgress); }
  bool HasStepProgress() const override { return bool(FOnStepProgress); }
  bool HasLog() const override { return bool(FOnLog); }
  bool HasDataLost() const override { return bool(FOnDataLost); }
  void DoProgress(Word percent) override;
  void DoStepProgress(const String& step, Word percent) override;
  void DoLog(const String& line) override;
  void DoDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) override;

  TDataQuery* GetQuery() const { return FQuery.get(); }

  TDataDirectory* Database;
  Cardinal RemoteId = 0;
  Integer ParamCount = 0;
  TStatementKind Kind = skNone;
  double ExecutionTime = 0;
  bool RequestLive = false;
  Integer MaxRowCount = -1;
  bool ResultIsLive = false;
  bool ResultCursorShared = false;
  bool SelectAll = false;
  String TargetTable;
  Integer RowsAffected = 0;
  String RemoteResultDatabase;
  TDataDirectory* RemoteResultDirectory = nullptr;
  TDataCursor* RemoteResultCursor = nullptr;
  bool PlanRequested = false;
  // The text of the last Prepare, for failure reports.
  String Text;

 protected:
  // The parse of a local Prepare, before the query is validated.
  void ParseText(const String& text, Integer line, Integer column);

 private:
  // Local
  void LocalPrepare(const String& text, Integer line, Integer column);
  TDataCursor* LocalExecute(const TParamBlock& params, bool wantPlan, String& planText);
  void AssignParams(const TParamBlock& params);
  // Remote (QueryStatementRemote.cpp)
  void RemoteCreate();
  void RemotePrepare(const String& text, Integer line, Integer column);
  TDataCursor* RemoteExecute(const TParamBlock& params, bool wantPlan, String& planText,
                             const TExecuteCallbacks& callbacks);
  void RemoteSaveResult(const String& databaseName, const String& tableName, bool hasProgress);
  void RemoteFree();
  // Runs one request: `items` writes the body after the code, `reply` reads the final reply. A
  // transport failure is retried once, unless the server had begun executing (`guarded`).
  // `readAfter`: a result cursor whose first read goes out right behind the request, its reply
  // taken after this one's (a resend goes alone).
  void RemoteRequest(Word code, const std::function<void()>& items, const std::function<void()>& reply,
                     bool guarded = false, TDataCursor* readAfter = nullptr);
  // Serves interim callback replies until the final one; `interim` is set at the first.
  void ReceiveReply(bool& interim);
  void OpenRemoteResult();
  void CloseRemoteResult();
  void RefreshRemoteResult();

  bool FHandlerFailed = false;
  std::unique_ptr<TExpressionParser> FParser;
  std::unique_ptr<TExpressionVerifier> FVerifier;
  std::unique_ptr<TDataQuery> FQuery;

  TObject* FQueryProgressUser = nullptr;
  TStatementQueryProgressEvent FOnQueryProgress;
  TObject* FProgressUser = nullptr;
  TStatementProgressEvent FOnProgress;
  TObject* FStepProgressUser = nullptr;
  TStatementStepProgressEvent FOnStepProgress;
  TObject* FDataLostUser = nullptr;
  TStatementDataLostEvent FOnDataLost;
  TObject* FLogUser = nullptr;
  TStatementLogEvent FOnLog;
};
