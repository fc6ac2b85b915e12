// The session-level data requests: in-memory clean-up, databases, table passwords, transactions,
// backup and restore, configuration lookups, server facts and server procedures.
#include <chrono>
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/DataServer.h"
#include "engine/server/DatabaseRights.h"
#include "engine/server/ServerPaths.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// From these client versions the requests carry the open flag and the transaction's table list.
constexpr Int64 OpenFlagClientVersion = 41700;
// Both limits decide whether a field is read at all, since reading one the client did not send
// would shift everything after it. A 40500 client sends neither, 40600 sends the table list only,
// 41700 sends both.
constexpr Int64 ListedTransactionClientVersion = 40600;


// Whether `path` is `folder` itself or lies below it; names compare without letter case.
bool IsInsideFolder(const String& path, const String& folder) {
  if (folder.empty()) return false;
  // The closing delimiter keeps sibling folders apart: "/data/db2/x" does not start with
  // "/data/db/", though it does start with "/data/db".
  const String root = AppendPathDelimiter(RemoveTrailingPathDelimiters(folder));
  return StartsText(root, path);
}

// Points a database's progress and message events at the connection for one request.
class TDirectoryCallbacks {
 public:
  // The handlers hold a plain pointer to the connection's thread, so the object must live no
  // longer than the request that made it.
  TDirectoryCallbacks(TDataDirectory* directory, TServerThread* thread, bool progress, bool messages)
      : FDirectory(directory) {
    if (progress)
      directory->SetProgressHandler(
          [thread](const String& text, Word percent) { thread->CallbackSteppedProgress(text, percent); });
    if (messages) directory->SetMessageHandler([thread](const String& text) { thread->CallbackLog(text); });
  }
  // The database may have been freed while the request ran, so it is checked before it is touched.
  // Both handlers are cleared, even if just one was set.
  ~TDirectoryCallbacks() {
    if (!TSafeObject::IsValid(FDirectory)) return;
    FDirectory->SetProgressHandler(nullptr);
    FDirectory->SetMessageHandler(nullptr);
  }
  // A copy's destructor would clear the handlers while the first object still needs them.
  TDirectoryCallbacks(const TDirectoryCallbacks&) = delete;
  TDirectoryCallbacks& operator=(const TDirectoryCallbacks&) = delete;

 private:
  TDataDirectory* FDirectory;
};

}  // namespace
}  // namespace detail

// Reads the database from the request and checks the right that this request code calls for; a
// negative right means no check. The database comes first in these requests, so handlers call this
// before they read any other field.
TDataDirectory* TServerThread::ReadDatabase(Word requestCode) {
  TDataDirectory* database = ReadObject<TDataDirectory>();
  const Integer right = RequiredRight(requestCode);
  if (right >= 0) CheckRight(*this, Session->UserName, database, right);
  return database;
}

// Decides where a user may read or write archives. Administrators may name any path; other users
// are limited to the server's temporary folder and the folders of databases that the configuration
// lists for them. Refusals raise the same access error, with the name as the client sent it.
String TServerThread::ResolveArchiveName(const String& fileName) {
  TDataEngine& engine = DataServer->GetEngine();
  const String name = Trim(fileName);
  const auto refuse = [&]() { engine.RaiseError(ZDB_OSEACCES, TEngineErrorContext{.Table = fileName}); };
  if (name.empty()) refuse();
#ifndef _WIN32
  // A drive names nothing on this server.
  if (name.size() >= 2 && name[1] == ':') refuse();
#endif
  // Expansion has to come before the folder comparison: "/data/db/../x" becomes "/data/x" and then
  // no longer counts as lying in "/data/db".
  const String full = ExpandServerPath(name);
  TConfiguration& configuration = DataServer->GetConfiguration();
  if (configuration.IsAdministrator(Session->UserName)) return full;
  if (detail::IsInsideFolder(full, ExpandServerPath(configuration.GetTempDirectory()))) return full;
  TStringList names;
  configuration.GetDatabaseNames(Session->UserName, false, &names);
  // A name whose database is no longer found in the configuration is skipped, so it grants no
  // folder.
  for (Integer i = 0; i < names.GetCount(); ++i) {
    String description, directory;
    if (configuration.GetDatabase(names.Get(i), description, directory) &&
        detail::IsInsideFolder(full, ExpandServerPath(directory)))
      return full;
  }
  refuse();
  return String();
}

// --- in-memory tables ---------------------------------------------------------------------------------------

void TServerThread::HandleDeleteMemoryTables(TDataRequest& r) {
  const String prefix = r.In.ReadText();
  const TEngineOptions& o = DataServer->GetEngine().GetOptions();
  const String extensions[] = {o.TableDataExtension,        o.TableDataTempExtension,  o.TableDataUpgradeExtension,
                               o.TableDataBackupExtension,  o.TableIndexExtension,     o.TableIndexTempExtension,
                               o.TableIndexUpgradeExtension, o.TableIndexBackupExtension, o.TableBlobExtension,
                               o.TableBlobTempExtension,    o.TableBlobUpgradeExtension, o.TableBlobBackupExtension};
  // Whatever prefix arrives, a client clears only its own in-memory database.
  const String ownRoot = AppendPathDelimiter(Session->ClientName);
  const String folderMask = AppendPathDelimiter(NormalizePathDelimiters(Trim(prefix + "*")));
  for (const String& extension : extensions) {
    TStringList files;
    FileRegistry().ListMemoryFileNames(folderMask + "*" + extension, files);
    for (Integer i = 0; i < files.GetCount(); ++i) {
      // The prefix alone does not limit the deletion; each listed name must also start with the
      // client's own root. The name is normalised for that comparison only and is deleted in the
      // form the registry listed it.
      const String name = files.Get(i);
      if (!StartsText(ownRoot, NormalizePathDelimiters(name))) continue;
      (void)FileRegistry().DeleteFile(name, true);  // one that is in use stays
    }
  }
}

// --- databases ------------------------------------------------------------------------------------------------

void TServerThread::HandleGetTableNames(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  TStringList names;
  database->GetTableNames(names);
  WriteTextList(r.Out, names);
}

// Opens a database in the client's engine session and replies with its handle and read-only state.
// An in-memory database uses the client's name as its directory and carries all rights; for any
// other, both directory and rights are looked up in the configuration for the logged-in user.
void TServerThread::HandleOpenDatabase(TDataRequest& r) {
  TRemotePacket& request = r.In;
  const String databaseName = request.ReadText();
  // Clients below the version limit do not send this field, so it counts as false for them.
  const bool option = ClientVersion >= detail::OpenFlagClientVersion ? request.ReadBool() : false;
  TServerSession* session = GetServerSession();
  TDataSession* engineSession = session->EngineSession;
  String directory;
  Cardinal rights = AllDatabaseRights;
  const bool memory = IsMemoryDatabase(Trim(databaseName));
  TConfiguration& configuration = DataServer->GetConfiguration();
  if (memory) {
    directory = session->ClientName;
  } else {
    if (!configuration.GetDatabaseDirectory(Session->UserName, databaseName, directory))
      DataServer->GetEngine().RaiseError(ZDB_REMOTENODB, TEngineErrorContext{.Database = databaseName});
    rights = configuration.GetDatabaseRights(Session->UserName, databaseName);
  }
  TDataDirectory* database = engineSession->OpenDataDirectory(databaseName, directory, option, false, !memory);
  // Until both reply fields are written the client has no handle with which to close the database.
  // An exception in between therefore makes the guard close it again, or it would stay open until
  // the session ends.
  bool replied = false;
  TScopeExit closeGuard([&] {
    if (!replied) engineSession->CloseDataDirectory(database, true);
  });
  // CheckDatabaseRight prefers this recorded set to the configuration, so a change of the
  // configured rights does not reach a database that is already open. Opening it again records the
  // set afresh.
  session->SetDatabaseRights(database, rights);
  r.Out.WriteCardinal(database->GetHandle());
  r.Out.WriteBool(database->ReadOnly);
  replied = true;
}

void TServerThread::HandleCloseDatabase(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  TDataSession* engineSession = GetServerSession()->EngineSession;
  // The count is read and the rights are dropped before the close, because closing may free the
  // database and its handle is needed to find the entry. With a count of 2 the entry stays for the
  // remaining use; with 1 it goes.
  const Word useCount = database->UseCount;
  if (useCount <= 1) GetServerSession()->ForgetDatabaseRights(database);
  engineSession->CloseDataDirectory(database, true);
}

// --- table passwords ---------------------------------------------------------------------------------------------

void TServerThread::HandlePassword(TDataRequest& r) {
  TDataSession* engineSession = GetServerSession()->EngineSession;
  // This request carries no password, so nothing is read from the packet; the other two codes read
  // one.
  if (r.Code == REQUEST_DELALLPASSWORDS) {
    engineSession->RemoveAllPasswords();
  } else {
    const String password = r.In.ReadText();
    if (r.Code == REQUEST_ADDPASSWORD)
      engineSession->AddPassword(password);
    else
      engineSession->RemovePassword(password);
  }
}

// --- transactions ----------------------------------------------------------------------------------------------------

void TServerThread::HandleStartTransaction(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  std::vector<String> tables;
  // A client too old to send the list leaves it empty. The engine then gets a null pointer,
  // exactly as when a newer client sends an empty list.
  if (ClientVersion >= detail::ListedTransactionClientVersion) tables = ReadTextList();
  database->StartTransaction(true, tables.empty() ? nullptr : &tables);
}

void TServerThread::HandleCommitTransaction(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  TRemotePacket& request = r.In;
  // The byte must be read although its value is dropped, since the flush flag follows it in the
  // packet.
  request.ReadByte();  // the client's end-of-transaction flag; the server always ends it
  const bool forceFlush = request.ReadBool();
  database->CommitTransaction(forceFlush, true, true);
}

void TServerThread::HandleRollbackTransaction(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  database->RollbackTransaction(true);
}

// --- backup and restore ------------------------------------------------------------------------------------------

bool TServerThread::RunArchiveOperation(TDataDirectory* database, const String& fileName,
                                        const TArchiveOperation& run) {
  // These fields end both the backup and the restore request, so a caller must have read its own
  // fields, the file name among them, before it calls this method.
  const std::vector<String> tables = ReadTextList();
  const bool progress = GetRequest().ReadBool();
  const bool messages = GetRequest().ReadBool();
  // The name is checked before any handler is installed, so a refused archive leaves the
  // database's handlers as they were.
  const String archive = ResolveArchiveName(fileName);
  TStringList tableList;
  for (const String& t : tables) tableList.Add(t);
  // Lives until `run` has returned or raised, so the handlers are removed on either path.
  detail::TDirectoryCallbacks callbacks(database, this, progress, messages);
  return run(archive, tableList, progress, messages);
}

// The name, description and compression are read here in packet order; RunArchiveOperation reads
// the rest. The result is written once the operation is over, so an exception leaves no result in
// the reply.
void TServerThread::HandleBackup(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  const String fileName = r.In.ReadText();
  const String description = r.In.ReadText();
  const Byte compression = r.In.ReadByte();
  r.Out.WriteBool(RunArchiveOperation(
      database, fileName, [&](const String& archive, const TStringList& tables, bool progress, bool messages) {
        return BackupDatabase(*database, archive, description, compression, tables, progress, messages);
      }));
}

void TServerThread::HandleBackupInfo(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  const String archive = ResolveArchiveName(r.In.ReadText());
  String description;
  TStringList tables;
  TDateTime backupDateTime = 0;
  // The reply has the same four fields whether or not this succeeds, so the client can read it in
  // one fixed order. The values are initialised above for the case that the call fails without
  // filling them.
  const bool ok = GetBackupInfo(*database, archive, description, tables, backupDateTime);
  r.Out.WriteBool(ok);
  r.Out.WriteText(description);
  r.Out.WriteDouble(backupDateTime);
  WriteTextList(r.Out, tables);
}

void TServerThread::HandleRestore(TDataRequest& r) {
  TDataDirectory* database = ReadDatabase(r.Code);
  const String fileName = r.In.ReadText();
  r.Out.WriteBool(RunArchiveOperation(
      database, fileName, [&](const String& archive, const TStringList& tables, bool progress, bool messages) {
        return RestoreDatabase(*database, archive, tables, progress, messages);
      }));
}

// --- configuration lookups and server facts ------------------------------------------------------------------

void TServerThread::HandleGetDatabaseNames(TDataRequest& r) {
  TStringList names;
  DataServer->GetConfiguration().GetDatabaseNames(Session->UserName, true, &names);
  WriteTextList(r.Out, names);
}

void TServerThread::HandleGetProcedureNames(TDataRequest& r) {
  TStringList names;
  DataServer->GetConfiguration().GetProcedureNames(Session->UserName, true, &names);
  WriteTextList(r.Out, names);
}

void TServerThread::HandleGetDatabaseUser(TDataRequest& r) {
  TRemotePacket& request = r.In;
  const String databaseName = request.ReadText();
  const String userName = request.ReadText();
  TDataEngine& engine = DataServer->GetEngine();
  TConfiguration& configuration = DataServer->GetConfiguration();
  const TEngineErrorContext context{.User = userName, .Database = databaseName};
  // Users may ask only about themselves. Another user's name gives the same error as a user
  // without an entry for the database, so the answer does not reveal which of the two applies.
  if (!SameText(userName, Session->UserName)) engine.RaiseError(ZDB_REMOTENODBUSER, context);
  String description, directory;
  if (!configuration.GetDatabase(databaseName, description, directory)) engine.RaiseError(ZDB_REMOTENODB, context);
  Cardinal rights = 0;
  if (!configuration.GetDatabaseUser(databaseName, userName, rights)) engine.RaiseError(ZDB_REMOTENODBUSER, context);
  r.Out.WriteCardinal(rights);
}

void TServerThread::HandleServerText(TDataRequest& r) {
  r.Out.WriteText(r.Code == REQUEST_GETSERVERNAME ? DataServer->ServerName : DataServer->ServerDescription);
}

void TServerThread::HandleDateTime(TDataRequest& r) {
  TDateTime value = 0;
  if (r.Code == REQUEST_GETUTCDATETIME) {
    // The system clock counts from the Unix epoch in UTC, so this branch does not depend on the
    // server's time zone.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    value = DateTimeFromUnixMs(ms);
  } else {
    value = Now();
  }
  r.Out.WriteDouble(value);
}

// --- server procedures ---------------------------------------------------------------------------------------------

void TServerThread::HandleProcedure(TDataRequest& r) {
  TRemotePacket& request = r.In;
  const String procedureName = request.ReadText();
  // Permission is checked before the parameters are decoded, so a refused call costs no more than
  // reading its name.
  if (!DataServer->GetConfiguration().CanExecuteProcedure(Session->UserName, procedureName))
    DataServer->GetEngine().RaiseError(ZDB_REMOTENOPROC, TEngineErrorContext{.Procedure = procedureName});
  const TParamBlock params = ReadParamBlock(request);
  TParamBlock results;
  // Runs in the client's own engine session. The results are collected in a separate block and
  // written after the procedure returns, so one that raises leaves no partial results in the
  // reply.
  RunServerProcedure(GetServerSession()->EngineSession, procedureName, params, results);
  WriteParamBlock(r.Out, results);
}
