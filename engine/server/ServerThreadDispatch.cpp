// The data port's requests, one row each; the cursor requests are the rows of the cursor request
// table. Every handler runs inside the one success reply and its failure reply.
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/server/ServerThread.h"
#include "platform/rtl/Assert.h"

// Built on the first call and kept for the life of the process. The order of the rows has no
// effect, since FindDataHandler places each one by its code. Several codes may share a handler, as
// the three password codes do; it can tell them apart by the Code in its TDataRequest.
const std::vector<TServerThread::TDataRequestRow>& TServerThread::DataRequestRows() {
  static const std::vector<TDataRequestRow> rows = {
      {REQUEST_DELALLMEMTABLES, &TServerThread::HandleDeleteMemoryTables},
      {REQUEST_GETTABLENAMES, &TServerThread::HandleGetTableNames},
      {REQUEST_OPENDATADIR, &TServerThread::HandleOpenDatabase},
      {REQUEST_CLOSEDATADIR, &TServerThread::HandleCloseDatabase},
      {REQUEST_ADDPASSWORD, &TServerThread::HandlePassword},
      {REQUEST_DELPASSWORD, &TServerThread::HandlePassword},
      {REQUEST_DELALLPASSWORDS, &TServerThread::HandlePassword},
      {REQUEST_STARTTRANS, &TServerThread::HandleStartTransaction},
      {REQUEST_COMMITTRANS, &TServerThread::HandleCommitTransaction},
      {REQUEST_ROLLBACKTRANS, &TServerThread::HandleRollbackTransaction},
      {REQUEST_BACKUP, &TServerThread::HandleBackup},
      {REQUEST_BACKUPINFO, &TServerThread::HandleBackupInfo},
      {REQUEST_RESTORE, &TServerThread::HandleRestore},
      {REQUEST_CREATESTMT, &TServerThread::HandleCreateStatement},
      {REQUEST_PREPARESTMT, &TServerThread::HandlePrepareStatement},
      {REQUEST_EXECUTESTMT, &TServerThread::HandleExecuteStatement},
      {REQUEST_FREESTMT, &TServerThread::HandleFreeStatement},
      {REQUEST_SAVERESULT, &TServerThread::HandleSaveResult},
      {REQUEST_GETDBNAMES, &TServerThread::HandleGetDatabaseNames},
      {REQUEST_GETPROCNAMES, &TServerThread::HandleGetProcedureNames},
      {REQUEST_GETDBUSER, &TServerThread::HandleGetDatabaseUser},
      {REQUEST_GETSERVERNAME, &TServerThread::HandleServerText},
      {REQUEST_GETSERVERDESC, &TServerThread::HandleServerText},
      {REQUEST_GETDATETIME, &TServerThread::HandleDateTime},
      {REQUEST_GETUTCDATETIME, &TServerThread::HandleDateTime},
      {REQUEST_PROCEDURE, &TServerThread::HandleProcedure},
  };
  return rows;
}

TServerThread::TDataHandler TServerThread::FindDataHandler(Word code) {
  // Indexed by code: one look per request.
  static const std::vector<TDataHandler> table = [] {
    // Slot number equals request code, so the vector is as long as the largest code plus one, and
    // codes without a row stay null.
    std::vector<TDataHandler> byCode;
    const auto add = [&byCode](Word c, TDataHandler handler) {
      // Grows to hold slot c: code 5 in an empty table gives 6 slots, 0 to 4 null.
      if (byCode.size() <= c) byCode.resize(size_t(c) + 1, nullptr);
      // A code may have one row across both tables; a second row would silently replace the first
      // handler.
      ZDB_ASSERT(byCode[c] == nullptr);
      byCode[c] = handler;
    };
    for (const TDataRequestRow& row : DataRequestRows()) add(row.Code, row.Handler);
    // Cursor codes share one handler and are added last, so a clash with a row above trips the
    // assertion.
    for (Word c : TCursorRequestServer::Codes()) add(c, &TServerThread::HandleCursorRequest);
    return byCode;
  }();
  // The code comes from the client and may lie past the table's end.
  return code < table.size() ? table[code] : nullptr;
}

void TServerThread::DispatchDataRequest(Word requestCode) {
  const TDataHandler handler = FindDataHandler(requestCode);
  // 770, 780 and the administration codes are never answered here.
  if (!handler) return SendInvalidRequestReply();
  TDataRequest r{GetRequest(), GetReply(), requestCode, String()};
  // The handler runs inside ServeReply, and r outlives that call, so the text a handler stored
  // before raising can go into the failure reply.
  ServeReply([&](TRemotePacket&) { (this->*handler)(r); }, r.StatementText);
}
