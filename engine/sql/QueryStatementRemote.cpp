// The statement as a proxy for one on the server: each operation one request under the session
// lock, with the server's progress and questions served while it works.
#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/QueryStatement.h"
#include "platform/rtl/ScopeExit.h"

namespace {

constexpr Int64 TargetTableVersion = 40100;
constexpr Int64 ParamCountVersion = 40300;  // read from servers above it
constexpr Int64 TransactionTablesVersion = 40600;
constexpr Int64 PositionVersion = 40900;
constexpr Int64 PlanVersion = 41100;
constexpr Int64 ResultDatabaseHandleVersion = 42400;
const char* const RemoteQueryDatabase = "Remote_Query";

}  // namespace

void TQueryStatement::RemoteRequest(Word code, const std::function<void()>& items, const std::function<void()>& reply,
                                    bool guarded, TDataCursor* readAfter) {
  TDataSession& s = *Database->GetSession();
  TSessionLock lock(s);
  s.GetLink().EnsureConnected();
  s.GetLink().SetRequestCode(code);
  s.GetLink().ClearRequest();
  if (items) items();
  s.GetLink().FinishRequest();
  // Callback answers reuse the request packet: a resend needs the request itself.
  const TRemotePacket original = s.GetLink().GetRequest();
  bool executing = false;
  bool readPosted = false;
  FHandlerFailed = false;
  try {
    s.GetLink().PostRequest();
    const Cardinal answered = s.GetLink().AnsweredCallbacks;
    readPosted = readAfter != nullptr && readAfter->ResultTable().PostReadAfterExecution();
    ReceiveReply(executing);
    if (readPosted && s.GetLink().AnsweredCallbacks != answered) {
      // Waiting for our answer the server served the read, in the middle of the work: that was
      // its reply, and of no use.
      readPosted = false;
      readAfter->ResultTable().DropReadAfterExecution();
      ReceiveReply(executing);
    }
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    // Only a lost connection is worth a resend, never a failure of our own callback.
    if (FHandlerFailed) throw;
    // Once the server has reported progress it is running the statement: sending it again
    // could apply a change twice.
    if (guarded && executing) {
      s.GetLink().Disconnect();
      s.GetEngine()->RaiseError(ZDB_REMOTECOMMLOST, TEngineErrorContext{.Server = s.GetServerText()});
    }
    s.GetLink().GetRequest() = original;
    s.GetLink().Disconnect();
    if (readPosted) readAfter->ResultTable().DropReadAfterExecution();
    readPosted = false;
    s.GetLink().Reconnect();
    s.GetLink().PostRequest();
    bool unused = false;
    ReceiveReply(unused);
  }
  // Also when the request failed: its error is reported, the read's reply never taken for a later one.
  TScopeExit takeRead([&] {
    if (readPosted) readAfter->ResultTable().TakeReadAfterExecution();
  });
  s.GetLink().CheckReply();
  if (reply) reply();
}

void TQueryStatement::ReceiveReply(bool& interim) {
  TDataSession& s = *Database->GetSession();
  TRemotePacket& r = s.GetLink().GetReply();
  const auto serve = [&](const std::function<void()>& handler) { s.GetLink().RunCallbackHandler(FHandlerFailed, handler); };
  for (;;) {
    Word kind = 0;
    s.GetLink().WaitReply(kind);
    if (s.GetLink().GetReplyCode() != ZDB_REMOTECALLBACK) return;
    interim = true;
    std::vector<Byte> answer;
    switch (kind) {
      case 2: {
        const Word percent = r.ReadWord();
        serve([&] { DoProgress(percent); });
        continue;
      }
      case 3: {
        const Word percent = r.ReadWord();
        bool abort = r.ReadBool();
        serve([&] { DoQueryProgress(percent, abort); });
        answer = {Byte(abort ? 1 : 0)};
        break;
      }
      case 4: {
        const String step = r.ReadText();
        const Word percent = r.ReadWord();
        serve([&] { DoStepProgress(step, percent); });
        continue;
      }
      case 5: {
        const String line = r.ReadText();
        serve([&] { DoLog(line); });
        continue;
      }
      case 6: {
        const Byte cause = r.ReadByte();
        const String context = r.ReadText();
        bool doContinue = r.ReadBool();
        bool stopAsking = r.ReadBool();
        serve([&] { DoDataLost(cause, context, doContinue, stopAsking); });
        answer = {Byte(doContinue ? 1 : 0), Byte(stopAsking ? 1 : 0)};
        break;
      }
      default:
        return;
    }
    ++s.GetLink().AnsweredCallbacks;
    s.GetLink().SetRequestCode(REQUEST_CALLBACKRESPONSE);
    s.GetLink().ClearRequest();
    for (Byte b : answer) s.GetLink().WriteValue(&b, 1);
    s.GetLink().FinishRequest();
    s.GetLink().PostRequest();
  }
}

void TQueryStatement::RemoteCreate() {
  TDataSession& s = *Database->GetSession();
  RemoteRequest(
      REQUEST_CREATESTMT, [&] { s.GetLink().GetRequest().WriteCardinal(Database->RemoteHandle); },
      [&] { RemoteId = s.GetLink().GetReply().ReadCardinal(); });
}

void TQueryStatement::RemotePrepare(const String& text, Integer line, Integer column) {
  TDataSession& s = *Database->GetSession();
  RemoteRequest(
      REQUEST_PREPARESTMT,
      [&] {
        TRemotePacket& p = s.GetLink().GetRequest();
        p.WriteCardinal(RemoteId);
        p.WriteInteger(Integer(text.size()));
        p.WriteValue(text.data(), Cardinal(text.size()));
        p.WriteBool(RequestLive);
        p.WriteInteger(MaxRowCount);
        if (s.GetLink().ServerVersion >= PositionVersion) {
          p.WriteInteger(line);
          p.WriteInteger(column);
        }
      },
      [&] {
        TRemotePacket& r = s.GetLink().GetReply();
        const Byte kind = r.ReadByte();
        if (kind < skSelect || kind > skCommit)
          s.GetEngine()->RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{.Server = s.GetServerText()});
        Kind = TStatementKind(kind);
        ResultIsLive = r.ReadBool();
        ResultCursorShared = r.ReadBool();
        SelectAll = r.ReadBool();
        if (s.GetLink().ServerVersion > ParamCountVersion) ParamCount = r.ReadInteger();
        if (Kind == skSelect) {
          CloseRemoteResult();
          OpenRemoteResult();
        } else {
          TargetTable = s.GetLink().ServerVersion >= TargetTableVersion ? r.ReadText() : String();
        }
      });
}

TDataCursor* TQueryStatement::RemoteExecute(const TParamBlock& params, bool wantPlan, String& planText,
                                            const TExecuteCallbacks& callbacks) {
  TDataSession& s = *Database->GetSession();
  PlanRequested = wantPlan;
  std::vector<String> tables;
  // A canned result's first rows come back with the execution: the server, taking a connection's
  // requests in order, runs the read once the execution is done. Not with callbacks: an answer
  // would have to go out behind the read.
  const bool readAhead = Kind == skSelect && RemoteResultCursor != nullptr && !ResultIsLive && !callbacks.Progress &&
                         !callbacks.DataLost && !callbacks.Log;
  RemoteRequest(
      REQUEST_EXECUTESTMT,
      [&] {
        TRemotePacket& p = s.GetLink().GetRequest();
        p.WriteCardinal(RemoteId);
        s.GetLink().WriteParams(params);
        if (s.GetLink().ServerVersion >= PlanVersion) p.WriteBool(wantPlan);
        p.WriteBool(callbacks.Progress);
        p.WriteBool(callbacks.DataLost);
        p.WriteBool(callbacks.Log);
      },
      [&] {
        TRemotePacket& r = s.GetLink().GetReply();
        ExecutionTime = r.ReadDouble();
        RowsAffected = r.ReadInteger();
        if (s.GetLink().ServerVersion >= PlanVersion && wantPlan) {
          const Integer length = r.ReadInteger();
          std::vector<Byte> bytes = r.ReadBytes();
          if (length < 0 || size_t(length) != bytes.size())
            s.GetEngine()->RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{.Server = s.GetServerText()});
          planText.assign(bytes.begin(), bytes.end());
        }
        if (Kind == skSelect && RemoteResultCursor != nullptr) RefreshRemoteResult();
        if (Kind == skStartTransaction && s.GetLink().ServerVersion >= TransactionTablesVersion) {
          const Integer count = r.ReadInteger();
          if (count < 0 || count > Integer(MaxRemotePacketSize))
            s.GetEngine()->RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{.Server = s.GetServerText()});
          for (Integer i = 0; i < count; ++i) tables.push_back(r.ReadText());
        }
      },
      true, readAhead ? RemoteResultCursor : nullptr);
  // The client's database mirrors the transaction state the server's statement left.
  switch (Kind) {
    case skStartTransaction:
      if (!Database->InTransaction()) Database->StartTransaction(true, &tables);
      break;
    case skRollback:
      if (Database->InTransaction()) Database->RollbackTransaction(true);
      break;
    case skCommit:
      if (Database->InTransaction()) Database->CommitTransaction(false, true, true);
      break;
    default:
      break;
  }
  return Kind == skSelect ? RemoteResultCursor : nullptr;
}

void TQueryStatement::RemoteSaveResult(const String& databaseName, const String& tableName, bool hasProgress) {
  TDataSession& s = *Database->GetSession();
  RemoteRequest(REQUEST_SAVERESULT, [&] {
    TRemotePacket& p = s.GetLink().GetRequest();
    p.WriteCardinal(RemoteId);
    p.WriteText(databaseName);
    p.WriteText(tableName);
    p.WriteBool(hasProgress);
  }, nullptr);
}

void TQueryStatement::RemoteFree() {
  TDataSession& s = *Database->GetSession();
  try {
    CloseRemoteResult();
  } catch (...) {
    // The server frees the result with the statement below, or with the session.
  }
  if (RemoteId == 0) return;
  try {
    RemoteRequest(REQUEST_FREESTMT, [&] { s.GetLink().GetRequest().WriteCardinal(RemoteId); }, nullptr);
  } catch (...) {
    // The server frees its statements with the session; a failure here changes nothing.
  }
}

void TQueryStatement::OpenRemoteResult() {
  TDataSession& s = *Database->GetSession();
  TRemotePacket& r = s.GetLink().GetReply();
  if (ResultIsLive) {
    RemoteResultDatabase = r.ReadText();
    if (s.GetLink().ServerVersion >= ResultDatabaseHandleVersion) {
      // The reply names the server's database: no request of our own to open it.
      const Cardinal handle = r.ReadCardinal();
      RemoteResultDirectory = s.OpenDataDirectory(RemoteResultDatabase, "", false, true, false);
      if (RemoteResultDirectory->RemoteHandle == 0) RemoteResultDirectory->RemoteHandle = handle;
    } else {
      // Opening is an exchange of its own; the rest of this reply is still to be read.
      const TRemotePacket reply = r;
      RemoteResultDirectory = s.OpenDataDirectory(RemoteResultDatabase, "", false, false, false);
      r = reply;
    }
  } else {
    RemoteResultDatabase = RemoteQueryDatabase;
    RemoteResultDirectory = s.OpenDataDirectory(RemoteResultDatabase, "", false, true, false);
  }
  auto cursor = std::make_unique<TDataCursor>(RemoteResultDirectory, true);
  cursor->ReadOpenInfo();
  cursor->OpenCursor(true);
  if (ResultIsLive && SelectAll)
    cursor->PrepareStarColumns();
  else if (ResultIsLive)
    cursor->ReadResultFields();
  RemoteResultCursor = cursor.release();
}

void TQueryStatement::CloseRemoteResult() {
  TDataSession& s = *Database->GetSession();
  if (RemoteResultCursor != nullptr) {
    std::unique_ptr<TDataCursor> cursor(RemoteResultCursor);
    RemoteResultCursor = nullptr;
    cursor->CloseCursor(true);
  }
  if (RemoteResultDirectory != nullptr) {
    TDataDirectory* d = RemoteResultDirectory;
    RemoteResultDirectory = nullptr;
    s.CloseDataDirectory(d, true);
  }
}

void TQueryStatement::RefreshRemoteResult() {
  RemoteResultCursor->FreeAllBlobs(true, true);
  // The server's cursor has none of the client's filters after a run.
  RemoteResultCursor->DropFilter(nullptr, true);
  RemoteResultCursor->ResultTable().ClearCachedState();
  // A live result is the table's rows, which others change: its count is no promise.
  RemoteResultCursor->ResultTable().ReadExecutedPosition(ResultIsLive ? 0 : RowsAffected);
}
