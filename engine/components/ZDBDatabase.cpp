/*
 * Ties a database component to a session and, through it, to the data directory that does the real
 * work. FDataDirectory is the open state: DoConnect binds and opens the session before it fills
 * the pointer, and DoDisconnect clears it. The session is found by name, so BindSession runs again
 * whenever the name changes, loading ends or a connection is made. Setters that affect the
 * connection's identity need a closed database, while transactions and Execute need an open one,
 * which Execute arranges itself.
 */
#include "engine/components/ZDBDatabase.h"

#include "engine/components/ComponentConsts.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBQuery.h"
#include "engine/components/ZDBSession.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ScopeExit.h"

// The session is the owner itself, else the first auto-named session among the owner's components,
// else the default one. Without any of them the component starts unlinked.
TZDBDatabase::TZDBDatabase(TComponent* AOwner) : TCustomConnection(AOwner) {
  TZDBSession* session = dynamic_cast<TZDBSession*>(AOwner);
  // An auto-named session takes the database components of its owner.
  if (session == nullptr && AOwner != nullptr)
    for (Integer i = 0; i < AOwner->GetComponentCount() && session == nullptr; ++i) {
      auto* sibling = dynamic_cast<TZDBSession*>(AOwner->GetComponent(i));
      if (sibling != nullptr && sibling->GetAutoSessionName()) session = sibling;
    }
  if (session == nullptr) session = GetDefaultSession();
  if (session != nullptr) {
    FSessionName = session->GetSessionName();
    LinkSession(session);
  }
}

TZDBDatabase::~TZDBDatabase() {
  Destroying();
  try {
    // Close has to run here: once the base destructor begins, virtual calls no longer reach this
    // class's DoDisconnect.
    Close();
  } catch (...) {
    HandleDestroyError(this);
  }
  if (FSession) FSession->RemoveDatabase(this);
}

String TZDBDatabase::GetEngineVersion() const { return ZDBEngineVersion; }

void TZDBDatabase::CheckOpen() const {
  if (!GetConnected()) DatabaseError(LoadResString(&SZDBDatabaseClosed));
}

void TZDBDatabase::CheckClosed() const {
  if (GetConnected()) DatabaseError(LoadResString(&SZDBDatabaseOpen));
}

void TZDBDatabase::SetDatabaseName(const String& Value) {
  const String name = NormalizePathDelimiters(Value);
  // While loading, the session may not be known yet, so the name is stored unchecked; BindSession
  // looks for duplicates later.
  if (IsLoading()) {
    FDatabaseName = name;
    return;
  }
  if (name == FDatabaseName) return;
  CheckClosed();
  if (!name.empty() && !FTemporary && IsDirectoryPath(name))
    DatabaseErrorFmt(SZDBInvalidDatabaseName, nullptr, name);
  CheckDuplicateName(name);
  FDatabaseName = name;
}

void TZDBDatabase::SetDirectory(const String& Value) {
  // Normalised before the comparison, so the same folder written with a trailing delimiter counts
  // as unchanged and is accepted even on an open database.
  const String directory = RemoveTrailingPathDelimiters(NormalizePathDelimiters(Value));
  if (directory == FDirectory) return;
  CheckClosed();
  FDirectory = directory;
}

void TZDBDatabase::SetRemoteDatabase(const String& Value) {
  const String name = NormalizeDatabaseName(NormalizePathDelimiters(Value));
  if (name == FRemoteDatabase) return;
  CheckClosed();
  FRemoteDatabase = name;
}

void TZDBDatabase::SetKeepConnection(bool Value) {
  if (Value == FKeepConnection) return;
  FKeepConnection = Value;
  if (!Value && FUseCount == 0) Close();
}

void TZDBDatabase::SetKeepTablesOpen(bool Value) {
  CheckClosed();
  FKeepTablesOpen = Value;
}

void TZDBDatabase::SetSessionName(const String& Value) {
  if (IsLoading()) {
    FSessionName = Value;
    return;
  }
  if (Value == FSessionName) return;
  CheckClosed();
  FSessionName = Value;
  // If no session has this name yet, the old link stays. Connecting looks the name up again and
  // raises if it is still unknown.
  BindSession(false);
}

void TZDBDatabase::LinkSession(TZDBSession* Session) {
  if (Session == FSession) return;
  if (FSession) FSession->RemoveDatabase(this);
  FSession = Session;
  if (FSession) FSession->AddDatabase(this);
}

void TZDBDatabase::BindSession(bool Open) {
  TZDBSession* session =
      Open ? GetEngine()->GetSession(FSessionName) : GetEngine()->FindSession(FSessionName);
  if (session == nullptr) return;
  LinkSession(session);
  // A refused name is cleared as the exception leaves, so the component stays linked to the
  // session but no longer claims another database's name.
  TScopeExit duplicate([this] { FDatabaseName.clear(); });
  CheckDuplicateName(FDatabaseName);
  duplicate.Dismiss();
  if (Open) FSession->Open();
}

void TZDBDatabase::CheckDuplicateName(const String& Name) {
  if (Name.empty() || FSession == nullptr) return;
  TZDBDatabase* other = FSession->FindNamedDatabase(Name);
  // The component may already be listed in the session under this name, and finding itself is no
  // conflict.
  if (other == nullptr || other == this) return;
  if (other->GetTemporary() && other->GetUseCount() == 0) {
    FreeObject(other);
    return;
  }
  DatabaseErrorFmt(SZDBDuplicateDatabaseName, nullptr, Name);
}

void TZDBDatabase::SessionDestroyed(TZDBSession* Session) {
  if (Session != FSession) return;
  try {
    Close();
  } catch (...) {
    HandleDestroyError(this);
  }
  // The link is dropped before any rebinding. If the default session is the one going away there
  // is nothing to follow, so the name is kept; otherwise the empty name makes BindSession pick the
  // default session.
  FSession->RemoveDatabase(this);
  FSession = nullptr;
  if (Session == GetDefaultSession()) return;
  FSessionName.clear();
  BindSession(false);
}

void TZDBDatabase::Loaded() {
  TCustomConnection::Loaded();
  if (!GetStreamedConnected()) BindSession(false);
}

void TZDBDatabase::DoConnect() {
  if (FDataDirectory != nullptr) return;
  if (FDatabaseName.empty() && !FTemporary) DatabaseError(LoadResString(&SZDBDatabaseNameMissing));
  // This raises when the session is missing, so FSession can be used without a check below.
  BindSession(true);
  TDataSession* session = FSession->GetEngineSession();
  // A remote session is given only the server's database name. An in-memory name has its location
  // resolved by the session, and any other name opens FDirectory.
  if (session->GetRemote()) {
    FDataDirectory = session->OpenDataDirectory(FRemoteDatabase, String(), FKeepTablesOpen, false, false);
  } else if (IsMemoryDatabase(Trim(FDatabaseName))) {
    const String name = NormalizeDatabaseName(FDatabaseName);
    FDataDirectory = session->OpenDataDirectory(name, session->DoResolveDatabase(name), FKeepTablesOpen, false, false);
  } else {
    FDataDirectory =
        session->OpenDataDirectory(NormalizeDatabaseName(FDatabaseName), FDirectory, FKeepTablesOpen, false, false);
  }
  FAttached = false;
}

void TZDBDatabase::DoDisconnect() {
  if (FDataDirectory == nullptr) return;
  // The base class runs while FDataDirectory is still set, so GetConnected answers true during its
  // part.
  TCustomConnection::DoDisconnect();
  TDataDirectory* directory = FDataDirectory;
  const bool attached = FAttached;
  // The fields are cleared before the directory is closed, so the component reads as closed even
  // if that call raises. An attached directory is only forgotten, since it was opened elsewhere.
  FDataDirectory = nullptr;
  FAttached = false;
  FUseCount = 0;
  if (!attached && FSession != nullptr && FSession->GetEngineSession() != nullptr)
    FSession->GetEngineSession()->CloseDataDirectory(directory, false);
}

void TZDBDatabase::AttachDataDirectory(TDataDirectory* Directory) {
  FDataDirectory = Directory;
  FAttached = true;
  // Written to the fields directly, because the setters would refuse: the database already counts
  // as open.
  FDatabaseName = Directory->GetDatabaseName();
  FDirectory = Directory->GetDirectory();
}

// --- transactions ------------------------------------------------------------------------------

bool TZDBDatabase::InTransaction() const { return FDataDirectory != nullptr && FDataDirectory->InTransaction(); }

void TZDBDatabase::StartTransaction(const TStrings* Tables) {
  CheckOpen();
  // Transactions do not nest on this component; a second start raises.
  if (FDataDirectory->InTransaction()) DatabaseErrorFmt(SZDBTransactionActive, nullptr, FDatabaseName);
  std::vector<String> tables;
  if (Tables != nullptr)
    for (Integer i = 0; i < Tables->GetCount(); ++i) tables.push_back(Tables->Get(i));
  FDataDirectory->StartTransaction(false, tables.empty() ? nullptr : &tables);
}

void TZDBDatabase::Commit(bool ForceFlush) {
  CheckOpen();
  if (!FDataDirectory->InTransaction()) DatabaseErrorFmt(SZDBNoTransaction, nullptr, FDatabaseName);
  FDataDirectory->CommitTransaction(ForceFlush, true, false);
}

void TZDBDatabase::Rollback() {
  CheckOpen();
  if (!FDataDirectory->InTransaction()) DatabaseErrorFmt(SZDBNoTransaction, nullptr, FDatabaseName);
  FDataDirectory->RollbackTransaction(false);
}

Integer TZDBDatabase::Execute(const String& SQL, const TZDBParams* Params, TZDBQuery* Query) {
  Open();
  TZDBQuery* temporary = Query == nullptr ? new TZDBQuery(nullptr) : nullptr;
  // Registered before the query is used, so the temporary one is freed even when the statement
  // fails.
  TScopeExit free([temporary] {
    if (temporary != nullptr) FreeObject(temporary);
  });
  if (temporary != nullptr) Query = temporary;
  // A query passed in is closed, pointed at this database and given the new SQL, so its former
  // text and result set are lost. Its parameters are replaced only when Params is given.
  Query->Close();
  Query->SetSessionName(FSessionName);
  Query->SetDatabaseName(FDatabaseName);
  Query->GetSQL()->SetText(SQL);
  if (Params != nullptr) Query->SetParams(Params);
  Query->RunSQL();
  return Query->AffectedRowCount;
}
