// The administration port's requests, one row each. Every handler runs inside the one success
// reply and its failure reply, as on the data port.
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/AdminThread.h"
#include "platform/rtl/Assert.h"

// The one place that ties a request code to its handler: a new request needs its row here, or it
// is answered as invalid. Several codes may share a handler, which then tells them apart by
// r.Code; HandleDatabaseUser, for instance, serves adding, modifying, deleting and getting a
// database user. The order of the rows has no effect on the lookup.
const std::vector<TAdminThread::TAdminRequestRow>& TAdminThread::AdminRequestRows() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. C++ guards the initialization of a local static, so connection threads may make that
  // first call at the same time.
  static const std::vector<TAdminRequestRow> rows = {
      {REQUEST_SESSIONPARAMS, &TAdminThread::HandleSessionParams},
      {REQUEST_GETUSERNAMES, &TAdminThread::HandleUserNames},
      {REQUEST_ADDUSER, &TAdminThread::HandleAddOrModifyUser},
      {REQUEST_MODIFYUSER, &TAdminThread::HandleAddOrModifyUser},
      {REQUEST_DELETEUSER, &TAdminThread::HandleDeleteUser},
      {REQUEST_GETUSER, &TAdminThread::HandleGetUser},
      {REQUEST_GETDBNAMES, &TAdminThread::HandleDatabaseNames},
      {REQUEST_ADDDB, &TAdminThread::HandleAddOrModifyDatabase},
      {REQUEST_MODIFYDB, &TAdminThread::HandleAddOrModifyDatabase},
      {REQUEST_DELETEDB, &TAdminThread::HandleDeleteDatabase},
      {REQUEST_GETDB, &TAdminThread::HandleGetDatabase},
      {REQUEST_GETDBUSERNAMES, &TAdminThread::HandleDatabaseUserNames},
      {REQUEST_ADDDBUSER, &TAdminThread::HandleDatabaseUser},
      {REQUEST_MODIFYDBUSER, &TAdminThread::HandleDatabaseUser},
      {REQUEST_DELETEDBUSER, &TAdminThread::HandleDatabaseUser},
      {REQUEST_GETDBUSER, &TAdminThread::HandleDatabaseUser},
      {REQUEST_GETPROCNAMES, &TAdminThread::HandleProcedureNames},
      {REQUEST_ADDPROC, &TAdminThread::HandleAddProcedure},
      {REQUEST_MODIFYPROC, &TAdminThread::HandleModifyProcedure},
      {REQUEST_DELETEPROC, &TAdminThread::HandleDeleteProcedure},
      {REQUEST_GETPROC, &TAdminThread::HandleGetProcedure},
      {REQUEST_GETPROCUSERNAMES, &TAdminThread::HandleProcedureUserNames},
      {REQUEST_ADDPROCUSER, &TAdminThread::HandleProcedureUser},
      {REQUEST_MODIFYPROCUSER, &TAdminThread::HandleProcedureUser},
      {REQUEST_DELETEPROCUSER, &TAdminThread::HandleProcedureUser},
      {REQUEST_GETPROCUSER, &TAdminThread::HandleProcedureUser},
      {REQUEST_GETEVENTNAMES, &TAdminThread::HandleEventNames},
      {REQUEST_ADDEVENT, &TAdminThread::HandleAddOrModifyEvent},
      {REQUEST_MODIFYEVENT, &TAdminThread::HandleAddOrModifyEvent},
      {REQUEST_DELETEEVENT, &TAdminThread::HandleDeleteEvent},
      {REQUEST_GETEVENT, &TAdminThread::HandleGetEvent},
      {REQUEST_MODIFYCONFIG, &TAdminThread::HandleModifyConfig},
      {REQUEST_GETCONFIG, &TAdminThread::HandleGetConfig},
      {REQUEST_GETLOGCOUNT, &TAdminThread::HandleLogCount},
      {REQUEST_GETLOGRECORD, &TAdminThread::HandleLogRecord},
      {REQUEST_STARTSERVER, &TAdminThread::HandleStartServer},
      {REQUEST_STOPSERVER, &TAdminThread::HandleStopServer},
      {REQUEST_GETSERVERNAME, &TAdminThread::HandleServerValue},
      {REQUEST_GETSERVERDESC, &TAdminThread::HandleServerValue},
      {REQUEST_GETUPTIME, &TAdminThread::HandleServerValue},
      {REQUEST_GETMEMORYUSAGE, &TAdminThread::HandleServerValue},
      {REQUEST_GETMAINPORT, &TAdminThread::HandleServerValue},
      {REQUEST_GETADMINPORT, &TAdminThread::HandleServerValue},
      {REQUEST_GETMAINADDRESS, &TAdminThread::HandleServerValue},
      {REQUEST_GETADMINADDRESS, &TAdminThread::HandleServerValue},
      {REQUEST_GETDATETIME, &TAdminThread::HandleServerValue},
      {REQUEST_GETUTCDATETIME, &TAdminThread::HandleServerValue},
      {REQUEST_GETSESSIONS, &TAdminThread::HandleSessionCount},
      {REQUEST_GETCONNECTEDSESSIONS, &TAdminThread::HandleSessionCount},
      {REQUEST_GETSESSIONINFO, &TAdminThread::HandleSessionInfo},
      {REQUEST_DISCONNECTSESSION, &TAdminThread::HandleEndSession},
      {REQUEST_REMOVESESSION, &TAdminThread::HandleEndSession},
  };
  return rows;
}

// Turns the rows into an array indexed by request code, once, so that a lookup is a single access
// however many rows there are.
TAdminThread::TAdminHandler TAdminThread::FindAdminHandler(Word code) {
  static const std::vector<TAdminHandler> table = [] {
    std::vector<TAdminHandler> byCode;
    for (const TAdminRequestRow& row : AdminRequestRows()) {
      // Grows only when a code lies beyond the end: a first row with code 7 makes eight slots, and
      // a later row with code 3 then fits without resizing. Slots no row fills stay null, which is
      // how an unanswered code inside the range is recognized.
      if (byCode.size() <= row.Code) byCode.resize(size_t(row.Code) + 1, nullptr);
      // Catches a code listed twice; without it the later row would quietly replace the earlier
      // one.
      ZDB_ASSERT(byCode[row.Code] == nullptr);
      byCode[row.Code] = row.Handler;
    }
    return byCode;
  }();
  // The code comes from the client and may lie beyond the highest row, so the bound is tested
  // before indexing.
  return code < table.size() ? table[code] : nullptr;
}

void TAdminThread::DispatchRequest(Word requestCode) {
  // Session requests are offered first; a code taken there never reaches the table, even if it had
  // a row.
  if (DispatchSessionRequest(requestCode)) return;
  const TAdminHandler handler = FindAdminHandler(requestCode);
  if (!handler) return SendInvalidRequestReply();
  // Holds references to the thread's own packets, not copies: what a handler reads moves the
  // request on, and what it writes is in the reply.
  TAdminRequest r{GetRequest(), GetReply(), requestCode};
  // The handler writes through r.Out, so the packet passed to the function is not used. The call
  // is made inside ServeReply so that an error raised by the handler becomes the failure reply.
  ServeReply([&](TRemotePacket&) { (this->*handler)(r); });
}
