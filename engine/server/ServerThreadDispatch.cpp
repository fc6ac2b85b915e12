#include "engine/core/net/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/server/ServerThread.h"

void TServerThread::DispatchDataRequest(Word requestCode) {
  switch (requestCode) {
    case REQUEST_DELALLMEMTABLES:
      return HandleDeleteMemoryTables();
    case REQUEST_GETTABLENAMES:
      return HandleGetTableNames();
    case REQUEST_OPENDATADIR:
      return HandleOpenDatabase();
    case REQUEST_CLOSEDATADIR:
      return HandleCloseDatabase();
    case REQUEST_ADDPASSWORD:
    case REQUEST_DELPASSWORD:
    case REQUEST_DELALLPASSWORDS:
      return HandlePassword(requestCode);
    case REQUEST_STARTTRANS:
      return HandleStartTransaction();
    case REQUEST_COMMITTRANS:
      return HandleCommitTransaction();
    case REQUEST_ROLLBACKTRANS:
      return HandleRollbackTransaction();
    case REQUEST_BACKUP:
      return HandleBackup();
    case REQUEST_BACKUPINFO:
      return HandleBackupInfo();
    case REQUEST_RESTORE:
      return HandleRestore();
    case REQUEST_CREATESTMT:
    case REQUEST_PREPARESTMT:
    case REQUEST_EXECUTESTMT:
    case REQUEST_FREESTMT:
    case REQUEST_SAVERESULT:
      return HandleStatementRequest(requestCode);
    case REQUEST_GETDBNAMES:
      return HandleGetDatabaseNames();
    case REQUEST_GETPROCNAMES:
      return HandleGetProcedureNames();
    case REQUEST_GETDBUSER:
      return HandleGetDatabaseUser();
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
      return HandleServerText(requestCode);
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
      return HandleDateTime(requestCode);
    case REQUEST_PROCEDURE:
      return HandleProcedure();
    case REQUEST_TABLEEXISTS:
    case REQUEST_ALTERTABLE:
    case REQUEST_REPAIRTABLE:
    case REQUEST_UPGRADETABLE:
    case REQUEST_OPTIMIZETABLE:
    case REQUEST_COPYTABLE:
    case REQUEST_IMPORTTABLE:
    case REQUEST_EXPORTTABLE:
    case REQUEST_LOADFROMSTREAM:
    case REQUEST_SAVETOSTREAM:
    case REQUEST_GETBLOB:
    case REQUEST_PUTBLOB:
    case REQUEST_TRUNCATEBLOB:
    case REQUEST_GETBLOBSIZE:
    case REQUEST_ADDEXPRFILTER:
    case REQUEST_ADDCALLBACKFILTER:
    case REQUEST_DROPFILTER:
    case REQUEST_ACTIVATEFILTER:
    case REQUEST_DEACTIVATEFILTER:
      return HandleCursorRequest(requestCode);
    default:
      if (FindCursorWireRequest(requestCode)) return HandleCursorRequest(requestCode);
      // 770, 780 and the administration codes are never answered here.
      SendInvalidRequestReply();
  }
}
