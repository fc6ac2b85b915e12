/*
 * Decides whether a user may act on a database. A rights set is a bit mask and each right is a bit
 * number in it: GetDirectoryRights finds the set, CheckRight tests one bit and raises an error
 * when it is missing, and the named checks fix the bit. RequiredRight translates a request code
 * into the bit to test.
 */
#include "engine/server/DatabaseRights.h"

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/rtl/Assert.h"

Cardinal GetDirectoryRights(TServerThread& thread, TDataDirectory* database) {
  ZDB_ASSERT(database);
  if (TServerSession* session = thread.GetServerSession()) {
    Cardinal rights = 0;
    // A set found in the session is final, even when it is 0; the configuration is not asked then,
    // so rights changed there do not alter this answer.
    if (session->FindDatabaseRights(database, rights)) return rights;
  }
  if (IsMemoryDatabase(database->GetDatabaseName())) return AllDatabaseRights;
  // A thread without a session is looked up under an empty user name.
  const String userName = thread.Session ? thread.Session->UserName : String();
  return thread.DataServer->GetConfiguration().GetDatabaseRights(userName, database->GetDatabaseName());
}

void CheckRight(TServerThread& thread, const String& userName, TDataDirectory* database, Integer right) {
  // The assertion also catches the -1 of RequiredRight, so callers must sort that out before they
  // come here.
  ZDB_ASSERT(right >= 0 && right <= RightRestore);
  // Example: the set 5 holds bits 0 and 2, read and update. For update, 5 >> 2 is 1 and the check
  // passes; for insert, 5 >> 1 is 2, whose lowest bit is 0, and the error is raised.
  if ((GetDirectoryRights(thread, database) >> right) & 1u) return;
  // The userName parameter serves only this error text. The rights themselves were looked up
  // through the thread's session.
  thread.DataServer->GetEngine().RaiseError(
      ZDB_REMOTENOTAUTH, TEngineErrorContext{.User = userName, .Database = database->GetDatabaseName()});
}

void CheckReadRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightRead); }
void CheckInsertRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightInsert); }
void CheckUpdateRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightUpdate); }
void CheckDeleteRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightDelete); }
void CheckCreateRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightCreate); }
void CheckAlterRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightAlter); }
void CheckDropRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightDrop); }
void CheckRenameRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightRename); }
void CheckMaintainRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightMaintain); }
void CheckBackupRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightBackup); }
void CheckRestoreRight(TServerThread& t, const String& u, TDataDirectory* d) { CheckRight(t, u, d, RightRestore); }

Integer RequiredRight(Word requestCode) {
  switch (requestCode) {
    case REQUEST_OPENCURSOR:
      return RightRead;
    case REQUEST_APPENDRECORD:
    case REQUEST_IMPORTTABLE:
    case REQUEST_LOADFROMSTREAM:
    case REQUEST_ADDRECORDBLOCK:
      return RightInsert;
    case REQUEST_MODIFYRECORD:
    case REQUEST_UPDATERECORDBLOCK:
      return RightUpdate;
    case REQUEST_DELETERECORD:
    // Emptying a table counts as deleting records, not as dropping the table.
    case REQUEST_EMPTYTABLE:
    case REQUEST_DELETERECORDBLOCK:
      return RightDelete;
    case REQUEST_CREATETABLE:
    case REQUEST_COPYTABLE:
    // Adding an index needs the create right, while removing one needs the drop right below.
    case REQUEST_ADDPRIMARYINDEX:
    case REQUEST_ADDSECONDARYINDEX:
    case REQUEST_SAVERESULT:
      return RightCreate;
    case REQUEST_ALTERTABLE:
      return RightAlter;
    case REQUEST_DELETETABLE:
    case REQUEST_DELETEINDEX:
    case REQUEST_DELETEALLINDEXES:
      return RightDrop;
    case REQUEST_RENAMETABLE:
      return RightRename;
    case REQUEST_REPAIRTABLE:
    case REQUEST_UPGRADETABLE:
    case REQUEST_OPTIMIZETABLE:
      return RightMaintain;
    case REQUEST_BACKUP:
      return RightBackup;
    // Reading a backup's information belongs to restoring, so the backup right alone is not enough
    // for it.
    case REQUEST_BACKUPINFO:
    case REQUEST_RESTORE:
      return RightRestore;
    default:
      // Not a bit number: the caller must test for a negative result and skip the check, as
      // TServerCursorHost::CheckRight does.
      return -1;
  }
}

bool IsReadOnlyRights(Cardinal rights) {
  // The mask is 2 + 4 + 8 = 14. A set of 17, read and create, has none of these bits and counts as
  // read-only, although its user may create tables.
  constexpr Cardinal writeRights = (1u << RightInsert) | (1u << RightUpdate) | (1u << RightDelete);
  return (rights & writeRights) == 0;
}
