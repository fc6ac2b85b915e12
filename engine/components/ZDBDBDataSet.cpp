/*
 * Ties a dataset to a database that it finds by session and database name. Sixteen usage flags
 * share one counted use: SetDatabaseFlag obtains the database when the first flag is set and
 * ReleaseDatabase returns it when the last is cleared. Flag 0 covers the open cursor, and flag 6
 * covers transactions and statements run for a provider. FDatabase is therefore valid only between
 * those two points, and code that needs it must set a flag first.
 */
#include "engine/components/ZDBDBDataSet.h"

#include "engine/components/ComponentConsts.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBEngine.h"
#include "engine/components/ZDBParams.h"
#include "engine/components/ZDBQuery.h"
#include "engine/components/ZDBSession.h"
#include "engine/core/text/PathRoutines.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Params.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

void TZDBDBDataSet::SetDatabaseName(const String& Value) {
  if (IsLoading()) {
    // While properties load, the value is kept exactly as given, with no shortening, delimiter
    // change or state check.
    FDatabaseName = Value;
    return;
  }
  // Normalized before the comparison, so a name that differs only in its delimiters counts as
  // unchanged and passes even on an open dataset.
  const String name = NormalizePathDelimiters(Value.substr(0, 255));
  if (name == FDatabaseName) return;
  CheckInactive();
  // CheckInactive is not enough: a closed dataset may still hold the database through another
  // flag, such as flag 6 during a transaction.
  if (FDatabase != nullptr) DatabaseError(LoadResString(&SZDBDatabaseOpen), this);
  FDatabaseName = name;
  DataEvent(dePropertyChange, 0);
}

void TZDBDBDataSet::SetSessionName(const String& Value) {
  if (Value == FSessionName) return;
  if (!IsLoading()) CheckInactive();
  FSessionName = Value;
  if (!IsLoading()) DataEvent(dePropertyChange, 0);
}

void TZDBDBDataSet::CloseDataSet() { Close(); }

bool TZDBDBDataSet::GetDatabaseFlag(Integer Flag) const {
  return Flag >= 0 && Flag <= 15 && (FDatabaseFlags & (1u << Flag)) != 0;
}

bool TZDBDBDataSet::SetDatabaseFlag(Integer Flag, bool Value) {
  ZDB_ASSERT(Flag >= 0 && Flag <= 15 && "sixteen usage flags");
  if (Flag < 0 || Flag > 15) return false;
  const bool was = GetDatabaseFlag(Flag);
  if (was == Value) return was;
  const Word bit = Word(1u << Flag);
  if (Value) {
    // The database is obtained before the bit is set, so a failing open leaves the flag clear.
    // With flags 0 and 6 set the word is 0x41; clearing 6 leaves 0x01 and keeps the database, and
    // clearing 0 then releases it.
    if (FDatabaseFlags == 0) {
      AttachDefaultSessionDatabase();
      AcquireDatabase();
      // Reset before registering, since a previous database may have left it set. The callback
      // sets it when the database disconnects, and ReleaseDatabase reads it.
      FDatabaseClosing = false;
      FDatabase->RegisterClient(this, [this](TObject*, bool Connecting) {
        if (!Connecting) FDatabaseClosing = true;
      });
    }
    FDatabaseFlags |= bit;
  } else {
    FDatabaseFlags &= Word(~bit);
    if (FDatabaseFlags == 0) ReleaseDatabase();
  }
  return was;
}

void TZDBDBDataSet::ReleaseDatabase() {
  TZDBDatabase* database = FDatabase;
  if (database == nullptr) return;
  // Forgotten first, so a nested call finds nothing left to release.
  FDatabase = nullptr;
  database->UnRegisterClient(this);
  // A closing database drops its uses itself; counting down now would close it twice.
  if (FDatabaseClosing) return;
  if (TZDBSession* session = database->GetSession()) session->CloseDatabase(database);
}

void TZDBDBDataSet::AcquireDatabase() {
  TZDBSession* session = GetEngine()->GetSession(FSessionName);
  FDatabase = session->OpenDatabase(FDatabaseName);
}

// Runs just before AcquireDatabase. When the named session does not know the database but the
// default session does, that component gets the chance to bind to its own session before the named
// one is asked to open it.
void TZDBDBDataSet::AttachDefaultSessionDatabase() {
  if (FDatabaseName.empty() || FSessionName.empty()) return;
  TZDBSession* session = GetEngine()->FindSession(FSessionName);
  if (session == nullptr || session->FindDatabase(FDatabaseName) != nullptr) return;
  TZDBSession* defaultSession = GetDefaultSession();
  if (defaultSession == nullptr || defaultSession == session) return;
  TZDBDatabase* database = defaultSession->FindDatabase(FDatabaseName);
  if (database != nullptr) database->BindSessionOpened();
}

void TZDBDBDataSet::OpenCursor(bool InfoQuery) {
  // The database has to be held before the inherited open, which creates the cursor.
  SetDatabaseFlag(0, true);
  TZDBDataSet::OpenCursor(InfoQuery);
}

void TZDBDBDataSet::CloseCursor() {
  // Runs after the inherited close, even a failing one, so the cursor is gone before the database
  // is given back.
  TScopeExit release([this] { SetDatabaseFlag(0, false); });
  TZDBDataSet::CloseCursor();
}

// --- provider answers ------------------------------------------------------------------------------

bool TZDBDBDataSet::PSInTransaction() {
  // Only looks things up and sets no usage flag, so asking does not take a use of the database. An
  // unknown session or database answers false.
  TZDBSession* session = GetEngine()->FindSession(FSessionName);
  if (session == nullptr) return false;
  TZDBDatabase* database = session->FindNamedDatabase(FDatabaseName);
  return database != nullptr && database->InTransaction();
}

void TZDBDBDataSet::PSStartTransaction() {
  // Flag 6 stays set after a successful start, which holds the database for the whole transaction
  // until PSEndTransaction clears it.
  SetDatabaseFlag(6, true);
  bool started = false;
  TScopeExit failed([this, &started] {
    if (!started) SetDatabaseFlag(6, false);
  });
  FDatabase->StartTransaction(nullptr);
  started = true;
}

void TZDBDBDataSet::PSEndTransaction(bool Commit) {
  // Clears the flag after the commit or rollback, also when that throws.
  TScopeExit clear([this] { SetDatabaseFlag(6, false); });
  if (FDatabase == nullptr) return;
  if (Commit)
    FDatabase->Commit(true);
  else
    FDatabase->Rollback();
}

Integer TZDBDBDataSet::PSExecuteStatement(const String& ASQL, TParams* AParams, TDataSet** ResultSet) {
  // The earlier state is restored rather than cleared: inside a transaction flag 6 was already set
  // and must remain so, otherwise the transaction could lose its database.
  const bool was = SetDatabaseFlag(6, true);
  TScopeExit restore([this, was] { SetDatabaseFlag(6, was); });
  std::unique_ptr<TZDBParams> params;
  if (AParams != nullptr) {
    params = std::make_unique<TZDBParams>();
    params->Assign(AParams);
  }
  TZDBQuery* query = ResultSet != nullptr ? new TZDBQuery(nullptr) : nullptr;
  // A failed statement hands back no query.
  TScopeExit failed([query] {
    if (query != nullptr) FreeObject(query);
  });
  const Integer rows = FDatabase->Execute(ASQL, params.get(), query);
  failed.Dismiss();
  if (ResultSet != nullptr) *ResultSet = query;
  return rows;
}

void TZDBDBDataSet::AssignDeltaParams(TDataSet* Delta, TParams* Params) {
  static const String oldPrefix = "OLD_";
  for (Integer i = 0; i < Params->GetCount(); ++i) {
    TParam* param = Params->Items(i);
    const String& name = param->GetName();
    // The prefix is matched without regard to case, so "old_City" reads the old value of field
    // City. The length test keeps shorter names out.
    const bool old = name.size() >= oldPrefix.size() && AnsiSameText(name.substr(0, oldPrefix.size()), oldPrefix);
    TField* field = Delta->FindField(old ? name.substr(oldPrefix.size()) : name);
    if (field == nullptr) continue;
    TVariant value = old ? field->GetOldValue() : field->GetNewValue();
    // An empty new value marks an unchanged field, so the parameter gets the value the record
    // already had.
    if (!old && value.IsEmpty()) value = field->GetOldValue();
    param->AssignFieldValue(field, value);
  }
}
