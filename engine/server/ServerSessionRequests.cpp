// The session-level data requests: in-memory clean-up, databases, table passwords, transactions,
// backup and restore, configuration lookups, server facts and server procedures.
#include <chrono>
#include <vector>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DatabaseBackup.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/RequestCodes.h"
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
constexpr Int64 ListedTransactionClientVersion = 40600;


// Whether `path` is `folder` itself or lies below it; names compare without letter case.
bool IsInsideFolder(const String& path, const String& folder) {
  if (folder.empty()) return false;
  const String root = AppendPathDelimiter(RemoveTrailingPathDelimiters(folder));
  return StartsText(root, path);
}

// Points a database's progress and message events at the connection for one request.
class TDirectoryCallbacks {
 public:
  TDirectoryCallbacks(TDataDirectory* directory, TServerThread* thread, bool progress, bool messages)
      : FDirectory(directory) {
    if (progress)
      directory->SetProgressHandler(
          [thread](const String& text, Word percent) { thread->CallbackSteppedProgress(text, percent); });
    if (messages) directory->SetMessageHandler([thread](const String& text) { thread->CallbackLog(text); });
  }
  ~TDirectoryCallbacks() {
    if (!TSafeObject::IsValid(FDirectory)) return;
    FDirectory->SetProgressHandler(nullptr);
    FDirectory->SetMessageHandler(nullptr);
  }
  TDirectoryCallbacks(const TDirectoryCallbacks&) = delete;
  TDirectoryCallbacks& operator=(const TDirectoryCallbacks&) = delete;

 private:
  TDataDirectory* FDirectory;
};

}  // namespace
}  // namespace detail

template <typename F>
void TServerThread::Serve(F&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

TDataDirectory* TServerThread::ReadDatabase(Word requestCode) {
  TDataDirectory* database = ReadObject<TDataDirectory>();
  const Integer right = RequiredRight(requestCode);
  if (right >= 0) CheckRight(*this, Session->UserName, database, right);
  return database;
}

String TServerThread::ResolveArchiveName(const String& fileName) {
  TDataEngine& engine = DataServer->GetEngine();
  const String name = Trim(fileName);
  const auto refuse = [&]() { engine.RaiseError(ZDB_OSEACCES, TEngineErrorContext{.Table = fileName}); };
  if (name.empty()) refuse();
#ifndef _WIN32
  // A drive names nothing on this server.
  if (name.size() >= 2 && name[1] == ':') refuse();
#endif
  const String full = ExpandServerPath(name);
  TConfiguration& configuration = DataServer->GetConfiguration();
  if (configuration.IsAdministrator(Session->UserName)) return full;
  if (detail::IsInsideFolder(full, ExpandServerPath(configuration.GetTempDirectory()))) return full;
  TStringList names;
  configuration.GetDatabaseNames(Session->UserName, false, &names);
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

void TServerThread::HandleDeleteMemoryTables() {
  Serve([&] {
    const String prefix = GetRequest().ReadText();
    TDataEngine& engine = DataServer->GetEngine();
    const String extensions[] = {engine.TableDataExtension,        engine.TableDataTempExtension,
                                 engine.TableDataUpgradeExtension, engine.TableDataBackupExtension,
                                 engine.TableIndexExtension,       engine.TableIndexTempExtension,
                                 engine.TableIndexUpgradeExtension, engine.TableIndexBackupExtension,
                                 engine.TableBlobExtension,        engine.TableBlobTempExtension,
                                 engine.TableBlobUpgradeExtension, engine.TableBlobBackupExtension};
    // Whatever prefix arrives, a client clears only its own in-memory database.
    const String ownRoot = AppendPathDelimiter(Session->ClientName);
    const String folderMask = AppendPathDelimiter(NormalizePathDelimiters(Trim(prefix + "*")));
    for (const String& extension : extensions) {
      TStringList files;
      FileRegistry().ListMemoryFileNames(folderMask + "*" + extension, files);
      for (Integer i = 0; i < files.GetCount(); ++i) {
        const String name = files.Get(i);
        if (!StartsText(ownRoot, NormalizePathDelimiters(name))) continue;
        FileRegistry().DeleteFile(name, true);  // one that is in use stays
      }
    }
    ReplyEmpty();
  });
}

// --- databases ------------------------------------------------------------------------------------------------

void TServerThread::HandleGetTableNames() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_GETTABLENAMES);
    TStringList names;
    database->GetTableNames(names);
    BeginReply();
    SetResultCode(0);
    WriteTextList(GetReply(), names);
    SendReply();
  });
}

void TServerThread::HandleOpenDatabase() {
  Serve([&] {
    TRemotePacket& request = GetRequest();
    const String databaseName = request.ReadText();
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
    bool replied = false;
    TScopeExit closeGuard([&] {
      if (!replied) engineSession->CloseDataDirectory(database, true);
    });
    session->SetDatabaseRights(database, rights);
    BeginReply();
    SetResultCode(0);
    GetReply().WriteCardinal(database->GetHandle());
    GetReply().WriteBool(database->ReadOnly);
    replied = true;
    SendReply();
  });
}

void TServerThread::HandleCloseDatabase() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_CLOSEDATADIR);
    TDataSession* engineSession = GetServerSession()->EngineSession;
    const Word useCount = database->UseCount;
    if (useCount <= 1) GetServerSession()->ForgetDatabaseRights(database);
    engineSession->CloseDataDirectory(database, true);
    ReplyEmpty();
  });
}

// --- table passwords ---------------------------------------------------------------------------------------------

void TServerThread::HandlePassword(Word requestCode) {
  Serve([&] {
    TDataSession* engineSession = GetServerSession()->EngineSession;
    if (requestCode == REQUEST_DELALLPASSWORDS) {
      engineSession->RemoveAllPasswords();
    } else {
      const String password = GetRequest().ReadText();
      if (requestCode == REQUEST_ADDPASSWORD)
        engineSession->AddPassword(password);
      else
        engineSession->RemovePassword(password);
    }
    ReplyEmpty();
  });
}

// --- transactions ----------------------------------------------------------------------------------------------------

void TServerThread::HandleStartTransaction() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_STARTTRANS);
    std::vector<String> tables;
    if (ClientVersion >= detail::ListedTransactionClientVersion) tables = ReadTextList();
    database->StartTransaction(true, tables.empty() ? nullptr : &tables);
    ReplyEmpty();
  });
}

void TServerThread::HandleCommitTransaction() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_COMMITTRANS);
    TRemotePacket& request = GetRequest();
    request.ReadByte();  // the client's end-of-transaction flag; the server always ends it
    const bool forceFlush = request.ReadBool();
    database->CommitTransaction(forceFlush, true, true);
    ReplyEmpty();
  });
}

void TServerThread::HandleRollbackTransaction() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_ROLLBACKTRANS);
    database->RollbackTransaction(true);
    ReplyEmpty();
  });
}

// --- backup and restore ------------------------------------------------------------------------------------------

void TServerThread::HandleBackup() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_BACKUP);
    TRemotePacket& request = GetRequest();
    const String fileName = request.ReadText();
    const String description = request.ReadText();
    const Byte compression = request.ReadByte();
    const std::vector<String> tables = ReadTextList();
    const bool progress = request.ReadBool();
    const bool messages = request.ReadBool();
    const String archive = ResolveArchiveName(fileName);
    TStringList tableList;
    for (const String& t : tables) tableList.Add(t);
    bool ok = false;
    {
      detail::TDirectoryCallbacks callbacks(database, this, progress, messages);
      ok = BackupDatabase(*database, archive, description, compression, tableList, progress, messages);
    }
    BeginReply();
    SetResultCode(0);
    GetReply().WriteBool(ok);
    SendReply();
  });
}

void TServerThread::HandleBackupInfo() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_BACKUPINFO);
    const String archive = ResolveArchiveName(GetRequest().ReadText());
    String description;
    TStringList tables;
    TDateTime backupDateTime = 0;
    const bool ok = GetBackupInfo(*database, archive, description, tables, backupDateTime);
    BeginReply();
    SetResultCode(0);
    GetReply().WriteBool(ok);
    GetReply().WriteText(description);
    GetReply().WriteDouble(backupDateTime);
    WriteTextList(GetReply(), tables);
    SendReply();
  });
}

void TServerThread::HandleRestore() {
  Serve([&] {
    TDataDirectory* database = ReadDatabase(REQUEST_RESTORE);
    TRemotePacket& request = GetRequest();
    const String fileName = request.ReadText();
    const std::vector<String> tables = ReadTextList();
    const bool progress = request.ReadBool();
    const bool messages = request.ReadBool();
    const String archive = ResolveArchiveName(fileName);
    TStringList tableList;
    for (const String& t : tables) tableList.Add(t);
    bool ok = false;
    {
      detail::TDirectoryCallbacks callbacks(database, this, progress, messages);
      ok = RestoreDatabase(*database, archive, tableList, progress, messages);
    }
    BeginReply();
    SetResultCode(0);
    GetReply().WriteBool(ok);
    SendReply();
  });
}

// --- configuration lookups and server facts ------------------------------------------------------------------

void TServerThread::HandleGetDatabaseNames() {
  Serve([&] {
    TStringList names;
    DataServer->GetConfiguration().GetDatabaseNames(Session->UserName, true, &names);
    BeginReply();
    SetResultCode(0);
    WriteTextList(GetReply(), names);
    SendReply();
  });
}

void TServerThread::HandleGetProcedureNames() {
  Serve([&] {
    TStringList names;
    DataServer->GetConfiguration().GetProcedureNames(Session->UserName, true, &names);
    BeginReply();
    SetResultCode(0);
    WriteTextList(GetReply(), names);
    SendReply();
  });
}

void TServerThread::HandleGetDatabaseUser() {
  Serve([&] {
    TRemotePacket& request = GetRequest();
    const String databaseName = request.ReadText();
    const String userName = request.ReadText();
    TDataEngine& engine = DataServer->GetEngine();
    TConfiguration& configuration = DataServer->GetConfiguration();
    const TEngineErrorContext context{.User = userName, .Database = databaseName};
    if (!SameText(userName, Session->UserName)) engine.RaiseError(ZDB_REMOTENODBUSER, context);
    String description, directory;
    if (!configuration.GetDatabase(databaseName, description, directory)) engine.RaiseError(ZDB_REMOTENODB, context);
    Cardinal rights = 0;
    if (!configuration.GetDatabaseUser(databaseName, userName, rights)) engine.RaiseError(ZDB_REMOTENODBUSER, context);
    BeginReply();
    SetResultCode(0);
    GetReply().WriteCardinal(rights);
    SendReply();
  });
}

void TServerThread::HandleServerText(Word requestCode) {
  Serve([&] {
    BeginReply();
    SetResultCode(0);
    GetReply().WriteText(requestCode == REQUEST_GETSERVERNAME ? DataServer->ServerName : DataServer->ServerDescription);
    SendReply();
  });
}

void TServerThread::HandleDateTime(Word requestCode) {
  Serve([&] {
    TDateTime value = 0;
    if (requestCode == REQUEST_GETUTCDATETIME) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
      value = DateTimeFromUnixMs(ms);
    } else {
      value = Now();
    }
    BeginReply();
    SetResultCode(0);
    GetReply().WriteDouble(value);
    SendReply();
  });
}

// --- server procedures ---------------------------------------------------------------------------------------------

void TServerThread::HandleProcedure() {
  Serve([&] {
    TRemotePacket& request = GetRequest();
    const String procedureName = request.ReadText();
    if (!DataServer->GetConfiguration().CanExecuteProcedure(Session->UserName, procedureName))
      DataServer->GetEngine().RaiseError(ZDB_REMOTENOPROC, TEngineErrorContext{.Procedure = procedureName});
    const TParamBlock params = ReadParamBlock(request);
    TParamBlock results;
    RunServerProcedure(GetServerSession()->EngineSession, procedureName, params, results);
    BeginReply();
    SetResultCode(0);
    WriteParamBlock(GetReply(), results);
    SendReply();
  });
}
