/*
 * Holds the server's settings, users, databases, procedures and events in memory, answers login
 * and rights questions from them, and converts them to and from the record that the file format
 * stores. Edits of settings, users, databases and their rights run under Lock and call Save before
 * releasing it. Some locked methods call others that lock again, so Lock must be reentrant, while
 * Snapshot, Apply and ClearAll take no lock themselves. Records belong to the name lists, so a
 * pointer from Find lasts only until its entry is deleted or its list cleared.
 */
#include "engine/server/Configuration.h"

#include <cmath>
#include <type_traits>

#include "engine/core/DataEngine.h"
#include "engine/core/text/MatchPattern.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/server/ConfigurationSupport.h"
#include "engine/server/ServerPaths.h"
#include "platform/rtl/DateTime.h"

TConfiguration::TConfiguration(TConfigLogSink log) : TConfiguration(*Engine(), std::move(log)) {}

TConfiguration::TConfiguration(TDataEngine& engine, TConfigLogSink log) : FEngine(engine), FLog(std::move(log)) {
  FClock = [] { return Now(); };
  ConfigPassword = DefaultEncryptionPassword;
  BuildCipher();
  // The four lists get their ordering and ownership rules while still empty, before any record can
  // be inserted.
  MakeConfigNameList(Users);
  MakeConfigNameList(Databases);
  MakeConfigNameList(Procedures);
  MakeConfigNameList(Events);
  // The leading :: picks the global function. The member of the same name would only return the
  // TempDirectory field that is being set here.
  TempDirectory = ::GetTempDirectory();
  SetFileName(String());
}

TConfiguration::~TConfiguration() = default;

// Looks up a record by its list key, null when absent. The cast is unchecked, so T must be the
// record type that this list holds. The name passes through ShortText first, as it does in the
// delete methods.
template <typename T>
T* TConfiguration::Find(const TStringList& list, const String& name) const {
  Integer index = 0;
  if (!list.Find(detail::ShortText(name), index)) return nullptr;
  return static_cast<T*>(list.GetObjects(index));
}

void TConfiguration::SetClock(TConfigClock clock) {
  TLock guard(Lock);
  FClock = std::move(clock);
}

// Clearing the four name lists also frees their records, since those lists own them. The address
// lists hold plain texts.
void TConfiguration::ClearAll() {
  AllowedAddresses.Clear();
  BlockedAddresses.Clear();
  Users.Clear();
  Databases.Clear();
  Procedures.Clear();
  Events.Clear();
}

// Resets the server values but keeps what the lists already hold, adding only the entries that are
// absent. Nothing is saved here.
void TConfiguration::SetDefaults() {
  TLock guard(Lock);
  // The test keeps a repeated call from adding the pattern a second time.
  if (AllowedAddresses.IndexOf("*") < 0) AllowedAddresses.Add("*");
  DenyLogins = false;
  MaxConnections = 100;
  SessionTimeout = 300;
  DeadSessionInterval = 30;
  DeadSessionExpiry = 43200;
  MaxDeadSessions = 64;
  TempDirectory = ::GetTempDirectory();
  // An existing account of this name keeps its password, rights and limits. The lookup ignores
  // letter case, so "admin" counts as present too.
  if (FindUser("Admin") == nullptr) {
    auto user = std::make_unique<TConfigUser>(this);
    user->FullName = "Server Administrator";
    user->Password = "KRVetno";
    user->Description =
        "Default Administrator - For security reasons please remove after establishing existing users and "
        "administrators";
    user->IsAdministrator = true;
    user->MaxConnections = DefaultUserMaxConnections;
    detail::Insert(Users, "Admin", std::move(user));
  }
}

// Makes sure the configured directory exists, creating it when needed. If that fails, the global
// temporary directory replaces the setting in memory, without a Save.
void TConfiguration::CheckTempDirectory() {
  TLock guard(Lock);
  if (ServerDirectoryExists(TempDirectory)) return;
  if (!ForceServerDirectories(TempDirectory)) TempDirectory = ::GetTempDirectory();
}

// Copies the state into plain values, with names taken from the list keys and entries in list
// order. Memory-only fields such as ConnectionCount and Running are left out.
TConfigFileContent TConfiguration::Snapshot() const {
  TConfigFileContent c;
  for (Integer i = 0; i < AllowedAddresses.GetCount(); ++i) c.AllowedAddresses.push_back(AllowedAddresses.Get(i));
  for (Integer i = 0; i < BlockedAddresses.GetCount(); ++i) c.BlockedAddresses.push_back(BlockedAddresses.Get(i));
  c.DenyLogins = DenyLogins;
  c.MaxConnections = MaxConnections;
  c.SessionTimeout = SessionTimeout;
  c.DeadSessionInterval = DeadSessionInterval;
  c.DeadSessionExpiry = DeadSessionExpiry;
  c.MaxDeadSessions = MaxDeadSessions;
  c.TempDirectory = TempDirectory;
  for (Integer i = 0; i < Users.GetCount(); ++i) {
    const auto* u = static_cast<const TConfigUser*>(Users.GetObjects(i));
    c.Users.push_back({Users.Get(i), u->FullName, u->Password, u->Description, u->IsAdministrator, u->MaxConnections});
  }
  // The sample argument only carries the entry type for the cast. Callers pass a typed null
  // pointer, and it is never dereferenced.
  auto rights = [](const TStringList& list, auto* sample) {
    using TEntry = std::remove_pointer_t<decltype(sample)>;
    std::vector<TConfigFileRight> result;
    for (Integer i = 0; i < list.GetCount(); ++i)
      result.push_back({list.Get(i), static_cast<const TEntry*>(list.GetObjects(i))->Rights});
    return result;
  };
  for (Integer i = 0; i < Databases.GetCount(); ++i) {
    const auto* d = static_cast<const TConfigDatabase*>(Databases.GetObjects(i));
    c.Databases.push_back({Databases.Get(i), d->Description, d->Directory,
                           rights(d->DatabaseUsers, static_cast<TConfigDatabaseUser*>(nullptr))});
  }
  for (Integer i = 0; i < Procedures.GetCount(); ++i) {
    const auto* p = static_cast<const TConfigProcedure*>(Procedures.GetObjects(i));
    c.Procedures.push_back(
        {Procedures.Get(i), p->Description, rights(p->ProcedureUsers, static_cast<TConfigProcedureUser*>(nullptr))});
  }
  for (Integer i = 0; i < Events.GetCount(); ++i) {
    const auto* e = static_cast<const TConfigEvent*>(Events.GetObjects(i));
    c.Events.push_back({Events.Get(i), e->Data, e->LastRun});
  }
  return c;
}

// Replaces the whole state with the given content. Users and events are built anew, so
// ConnectionCount starts at 0 and Running at false whatever they were before. Each record is
// filled before it enters its list.
void TConfiguration::Apply(const TConfigFileContent& c) {
  ClearAll();
  for (const String& a : c.AllowedAddresses) AllowedAddresses.Add(a);
  for (const String& a : c.BlockedAddresses) BlockedAddresses.Add(a);
  DenyLogins = c.DenyLogins;
  MaxConnections = c.MaxConnections;
  SessionTimeout = c.SessionTimeout;
  DeadSessionInterval = c.DeadSessionInterval;
  DeadSessionExpiry = c.DeadSessionExpiry;
  MaxDeadSessions = c.MaxDeadSessions;
  TempDirectory = c.TempDirectory;
  // A name stored twice keeps its first record.
  for (const TConfigFileUser& u : c.Users) {
    if (FindUser(u.Name) != nullptr) continue;
    auto user = std::make_unique<TConfigUser>(this);
    user->FullName = u.FullName;
    user->Password = u.Password;
    user->Description = u.Description;
    user->IsAdministrator = u.IsAdministrator;
    user->MaxConnections = u.MaxConnections;
    detail::Insert(Users, u.Name, std::move(user));
  }
  for (const TConfigFileDatabase& d : c.Databases) {
    if (FindDatabase(d.Name) != nullptr) continue;
    auto database = std::make_unique<TConfigDatabase>(this);
    database->Description = d.Description;
    // Brings the delimiters into one form, as AddDatabase and ModifyDatabase do, so a directory
    // read from a file looks like one that was entered.
    database->Directory = NormalizePathDelimiters(d.Directory);
    for (const TConfigFileRight& r : d.Users) {
      if (Find<TConfigDatabaseUser>(database->DatabaseUsers, r.Name) != nullptr) continue;
      // The back pointer stays valid after the database is moved into the list below: only the
      // ownership moves, not the object.
      auto entry = std::make_unique<TConfigDatabaseUser>(database.get());
      entry->Rights = r.Rights;
      detail::Insert(database->DatabaseUsers, r.Name, std::move(entry));
    }
    detail::Insert(Databases, d.Name, std::move(database));
  }
  for (const TConfigFileProcedure& p : c.Procedures) {
    if (FindProcedure(p.Name) != nullptr) continue;
    auto procedure = std::make_unique<TConfigProcedure>(this);
    procedure->Description = p.Description;
    for (const TConfigFileRight& r : p.Users) {
      if (Find<TConfigProcedureUser>(procedure->ProcedureUsers, r.Name) != nullptr) continue;
      auto entry = std::make_unique<TConfigProcedureUser>(procedure.get());
      entry->Rights = r.Rights;
      detail::Insert(procedure->ProcedureUsers, r.Name, std::move(entry));
    }
    detail::Insert(Procedures, p.Name, std::move(procedure));
  }
  for (const TConfigFileEvent& e : c.Events) {
    if (FindEvent(e.Name) != nullptr) continue;
    auto event = std::make_unique<TConfigEvent>(this);
    event->Data = e.Data;
    event->LastRun = e.LastRun;
    detail::Insert(Events, e.Name, std::move(event));
  }
}

// --- server values ------------------------------------------------------------------------

void TConfiguration::GetServerConfig(TServerConfigValues& values, TStrings* allowedAddresses,
                                     TStrings* blockedAddresses) const {
  TLock guard(Lock);
  values.DenyLogins = DenyLogins;
  values.MaxConnections = MaxConnections;
  values.SessionTimeout = SessionTimeout;
  values.DeadSessionInterval = DeadSessionInterval;
  values.DeadSessionExpiry = DeadSessionExpiry;
  values.MaxDeadSessions = MaxDeadSessions;
  values.TempDirectory = TempDirectory;
  // A null list means the caller does not want those addresses. A given list is emptied first, so
  // it ends up holding the current entries alone.
  if (allowedAddresses != nullptr) {
    allowedAddresses->Clear();
    detail::AddNames(AllowedAddresses, allowedAddresses);
  }
  if (blockedAddresses != nullptr) {
    blockedAddresses->Clear();
    detail::AddNames(BlockedAddresses, blockedAddresses);
  }
}

void TConfiguration::SetServerConfig(const TServerConfigValues& values, TStrings* allowedAddresses,
                                     TStrings* blockedAddresses) {
  // Here a null list is not "leave unchanged" as in GetServerConfig: the stored list is cleared
  // and stays empty. With no allowed addresses left, IsAddressAllowed returns false for every
  // address.
  TLock guard(Lock);
  DenyLogins = values.DenyLogins;
  MaxConnections = values.MaxConnections;
  SessionTimeout = values.SessionTimeout;
  DeadSessionInterval = values.DeadSessionInterval;
  DeadSessionExpiry = values.DeadSessionExpiry;
  MaxDeadSessions = values.MaxDeadSessions;
  TempDirectory = detail::ShortText(values.TempDirectory);
  AllowedAddresses.Clear();
  if (allowedAddresses != nullptr)
    for (Integer i = 0; i < allowedAddresses->GetCount(); ++i)
      AllowedAddresses.Add(detail::ShortText(allowedAddresses->Get(i)));
  BlockedAddresses.Clear();
  if (blockedAddresses != nullptr)
    for (Integer i = 0; i < blockedAddresses->GetCount(); ++i)
      BlockedAddresses.Add(detail::ShortText(blockedAddresses->Get(i)));
  // One Save after all the fields are set, still under the lock, so no other locked call can
  // change the values in between.
  Save();
}

bool TConfiguration::GetDenyLogins() const {
  TLock guard(Lock);
  return DenyLogins;
}

Word TConfiguration::GetMaxConnections() const {
  TLock guard(Lock);
  return MaxConnections;
}

Word TConfiguration::GetSessionTimeout() const {
  // Read without the lock as a single atomic value. Relaxed order says nothing about the other
  // settings, so a caller must not infer from a new timeout that the rest of a SetServerConfig
  // call has happened.
  return SessionTimeout.load(std::memory_order_relaxed);
}

Word TConfiguration::GetDeadSessionInterval() const {
  TLock guard(Lock);
  return DeadSessionInterval;
}

Word TConfiguration::GetDeadSessionExpiry() const {
  TLock guard(Lock);
  return DeadSessionExpiry;
}

Word TConfiguration::GetMaxDeadSessions() const {
  TLock guard(Lock);
  return MaxDeadSessions;
}

String TConfiguration::GetTempDirectory() const {
  TLock guard(Lock);
  // The copy for the caller is made while the lock is held, so a concurrent change can't disturb
  // it.
  return TempDirectory;
}

// --- checks -----------------------------------------------------------------------------------

bool TConfiguration::IsAddressAllowed(const String& address) const {
  // An address needs a match in the allowed list and none in the blocked list. A blocked match
  // wins over an allowed one whatever their order, and an empty allowed list admits nobody.
  TLock guard(Lock);
  bool allowed = false;
  for (Integer i = 0; i < AllowedAddresses.GetCount() && !allowed; ++i)
    allowed = detail::Matches(address, AllowedAddresses.Get(i));
  if (!allowed) return false;
  for (Integer i = 0; i < BlockedAddresses.GetCount(); ++i)
    if (detail::Matches(address, BlockedAddresses.Get(i))) return false;
  return true;
}

// An unknown user and a wrong password give the same answer. DenyLogins and the user's connection
// limit play no part here; AddUserConnection applies the limit.
bool TConfiguration::CheckLogin(const String& userName, const String& password) const {
  TLock guard(Lock);
  const TConfigUser* user = FindUser(userName);
  return user != nullptr && user->Password == password;
}

bool TConfiguration::IsAdministrator(const String& userName) const {
  TLock guard(Lock);
  const TConfigUser* user = FindUser(userName);
  return user != nullptr && user->IsAdministrator;
}

bool TConfiguration::AddUserConnection(const String& userName) {
  TLock guard(Lock);
  TConfigUser* user = FindUser(userName);
  // The limit is inclusive. With MaxConnections 100 and 99 connections open, 99 + 1 > 100 is false
  // and the connection is counted; the next one gives 101 > 100 and is refused. A limit of 0
  // refuses every connection.
  if (user == nullptr || Integer(user->ConnectionCount) + 1 > Integer(user->MaxConnections)) return false;
  ++user->ConnectionCount;
  return true;
}

void TConfiguration::RemoveUserConnection(const String& userName) {
  TLock guard(Lock);
  TConfigUser* user = FindUser(userName);
  // The count can already be 0 if the user was deleted and added again, or reloaded by Apply,
  // while connected. Without the test the Word would wrap from 0 to 65535 and block the user's
  // next connections.
  if (user != nullptr && user->ConnectionCount > 0) --user->ConnectionCount;
}

Word TConfiguration::GetUserConnectionCount(const String& userName) const {
  TLock guard(Lock);
  const TConfigUser* user = FindUser(userName);
  return user != nullptr ? user->ConnectionCount : Word(0);
}

// The first entry whose pattern matches decides, in the sorted order of the list, and rights of
// several matches are not combined. If the first match carries 1 and a later one 2047, the result
// is 1. No match gives 0, which means no rights.
Cardinal TConfiguration::MatchRights(const TStringList& entries, const String& userName) {
  for (Integer i = 0; i < entries.GetCount(); ++i) {
    if (!detail::Matches(userName, entries.Get(i))) continue;
    // Both entry kinds keep their rights in the same place.
    if (const auto* d = dynamic_cast<const TConfigDatabaseUser*>(entries.GetObjects(i))) return d->Rights;
    if (const auto* p = dynamic_cast<const TConfigProcedureUser*>(entries.GetObjects(i))) return p->Rights;
    return 0;
  }
  return 0;
}

Cardinal TConfiguration::GetDatabaseRights(const String& userName, const String& databaseName) const {
  TLock guard(Lock);
  // IsAdministrator takes the lock a second time, which needs a reentrant lock. The value 2047 has
  // bits 0 to 10 set. It is returned before the database is looked up, so an administrator gets it
  // for an unknown name too.
  if (IsAdministrator(userName)) return AllDatabaseRights;
  const TConfigDatabase* database = FindDatabase(databaseName);
  return database != nullptr ? MatchRights(database->DatabaseUsers, userName) : 0;
}

bool TConfiguration::GetDatabaseDirectory(const String& userName, const String& databaseName,
                                          String& directory) const {
  TLock guard(Lock);
  const TConfigDatabase* database = FindDatabase(databaseName);
  if (database == nullptr) return false;
  // Administrators skip the rights test; others need the drRead bit. A refusal looks the same to
  // the caller as an unknown database, and directory is left as it was.
  if (!IsAdministrator(userName) && !IsBitSet(MatchRights(database->DatabaseUsers, userName), drRead)) return false;
  // The caller gets the expanded path, while GetDatabase returns the text as stored.
  directory = ExpandServerPath(database->Directory);
  return true;
}

bool TConfiguration::CanExecuteProcedure(const String& userName, const String& procedureName) const {
  TLock guard(Lock);
  const TConfigProcedure* procedure = FindProcedure(procedureName);
  // Tested before the administrator shortcut, so even an administrator gets false for a procedure
  // that does not exist.
  if (procedure == nullptr) return false;
  // prExecute is bit 0, so rights of 1 or 3 allow the call and rights of 2 do not.
  return IsAdministrator(userName) || IsBitSet(MatchRights(procedure->ProcedureUsers, userName), prExecute);
}

// --- users ------------------------------------------------------------------------------------

void TConfiguration::GetUserNames(TStrings* list) const {
  TLock guard(Lock);
  detail::AddNames(Users, list);
}

bool TConfiguration::AddUser(const String& userName, const String& password, const String& description,
                             bool isAdministrator, Word maxConnections) {
  TLock guard(Lock);
  // The list would silently ignore a duplicate, so the existing name has to be caught here for the
  // caller to learn of it.
  if (FindUser(userName) != nullptr) return false;
  auto user = std::make_unique<TConfigUser>(this);
  user->Password = detail::ShortText(password);
  user->Description = detail::ShortText(description);
  user->IsAdministrator = isAdministrator;
  user->MaxConnections = maxConnections;
  detail::Insert(Users, userName, std::move(user));
  Save();
  return true;
}

// Changes the record in place, so FullName and ConnectionCount survive. A limit lowered below the
// current count closes nothing here; it only makes AddUserConnection refuse until enough
// connections have ended.
bool TConfiguration::ModifyUser(const String& userName, const String& password, const String& description,
                                bool isAdministrator, Word maxConnections) {
  TLock guard(Lock);
  TConfigUser* user = FindUser(userName);
  if (user == nullptr) return false;
  user->Password = detail::ShortText(password);
  user->Description = detail::ShortText(description);
  user->IsAdministrator = isAdministrator;
  user->MaxConnections = maxConnections;
  Save();
  return true;
}

bool TConfiguration::SetUserPassword(const String& userName, const String& password) {
  TLock guard(Lock);
  TConfigUser* user = FindUser(userName);
  if (user == nullptr) return false;
  user->Password = detail::ShortText(password);
  Save();
  return true;
}

// Deleting the entry also frees the record that the list owns. Rights entries under this name in
// databases and procedures are separate and stay.
bool TConfiguration::DeleteUser(const String& userName) {
  TLock guard(Lock);
  Integer index = 0;
  if (!Users.Find(detail::ShortText(userName), index)) return false;
  Users.Delete(index);
  Save();
  return true;
}

// On false the output arguments keep the values the caller gave them. FullName has no output here.
bool TConfiguration::GetUser(const String& userName, String& password, String& description, bool& isAdministrator,
                             Word& maxConnections) const {
  TLock guard(Lock);
  const TConfigUser* user = FindUser(userName);
  if (user == nullptr) return false;
  password = user->Password;
  description = user->Description;
  isAdministrator = user->IsAdministrator;
  maxConnections = user->MaxConnections;
  return true;
}

// --- databases --------------------------------------------------------------------------------

void TConfiguration::GetDatabaseNames(const String& userName, bool onlyAccessible, TStrings* list) const {
  TLock guard(Lock);
  // The administrator test does not depend on the database, so it is made once before the loop.
  // Names are added to the list without clearing it first.
  const bool all = !onlyAccessible || IsAdministrator(userName);
  for (Integer i = 0; i < Databases.GetCount(); ++i) {
    const auto* database = static_cast<const TConfigDatabase*>(Databases.GetObjects(i));
    if (all || IsBitSet(MatchRights(database->DatabaseUsers, userName), drRead)) list->Add(Databases.Get(i));
  }
}

bool TConfiguration::AddDatabase(const String& databaseName, const String& description, const String& directory,
                                 bool& directoryFailed) {
  TLock guard(Lock);
  // Tells the two failures apart: false with this flag unset means the name is taken, and false
  // with it set means the directory could not be prepared.
  directoryFailed = false;
  // Comes before PrepareDirectory so that a name already in use is refused without touching any
  // directory.
  if (FindDatabase(databaseName) != nullptr) return false;
  if (!detail::PrepareDirectory(directory)) {
    directoryFailed = true;
    return false;
  }
  auto database = std::make_unique<TConfigDatabase>(this);
  database->Description = detail::ShortText(description);
  database->Directory = detail::ShortText(NormalizePathDelimiters(directory));
  detail::Insert(Databases, databaseName, std::move(database));
  Save();
  return true;
}

bool TConfiguration::ModifyDatabase(const String& databaseName, const String& description, const String& directory,
                                    bool& directoryFailed) {
  TLock guard(Lock);
  directoryFailed = false;
  TConfigDatabase* database = FindDatabase(databaseName);
  if (database == nullptr) return false;
  // Tested before either field is assigned, so a failed directory leaves the old description in
  // place as well. The database's user entries are kept in any case.
  if (!detail::PrepareDirectory(directory)) {
    directoryFailed = true;
    return false;
  }
  database->Description = detail::ShortText(description);
  database->Directory = detail::ShortText(NormalizePathDelimiters(directory));
  Save();
  return true;
}

// Frees the record together with its own list of users and rights. The database's directory on
// disk is not touched here.
bool TConfiguration::DeleteDatabase(const String& databaseName) {
  TLock guard(Lock);
  Integer index = 0;
  if (!Databases.Find(detail::ShortText(databaseName), index)) return false;
  Databases.Delete(index);
  Save();
  return true;
}

bool TConfiguration::GetDatabase(const String& databaseName, String& description, String& directory) const {
  TLock guard(Lock);
  const TConfigDatabase* database = FindDatabase(databaseName);
  if (database == nullptr) return false;
  description = database->Description;
  directory = database->Directory;
  return true;
}

// The result separates an unknown database, which gives false, from one without user entries,
// which gives true and adds no names.
bool TConfiguration::GetDatabaseUserNames(const String& databaseName, TStrings* list) const {
  TLock guard(Lock);
  const TConfigDatabase* database = FindDatabase(databaseName);
  if (database == nullptr) return false;
  detail::AddNames(database->DatabaseUsers, list);
  return true;
}

// The name may be a pattern and is not compared with the Users list, so rights can be given before
// such a user exists. A repeated entry is refused, and its rights stay as they were.
bool TConfiguration::AddDatabaseUser(const String& databaseName, const String& userName, Cardinal rights) {
  TLock guard(Lock);
  TConfigDatabase* database = FindDatabase(databaseName);
  if (database == nullptr || Find<TConfigDatabaseUser>(database->DatabaseUsers, userName) != nullptr) return false;
  auto entry = std::make_unique<TConfigDatabaseUser>(database);
  entry->Rights = rights;
  detail::Insert(database->DatabaseUsers, userName, std::move(entry));
  Save();
  return true;
}

bool TConfiguration::ModifyDatabaseUser(const String& databaseName, const String& userName, Cardinal rights) {
  TLock guard(Lock);
  TConfigDatabase* database = FindDatabase(databaseName);
  // An unknown database and an unknown entry both end as null here, so one test below covers the
  // two cases.
  TConfigDatabaseUser* entry =
      database != nullptr ? Find<TConfigDatabaseUser>(database->DatabaseUsers, userName) : nullptr;
  if (entry == nullptr) return false;
  entry->Rights = rights;
  Save();
  return true;
}

bool TConfiguration::DeleteDatabaseUser(const String& databaseName, const String& userName) {
  TLock guard(Lock);
  TConfigDatabase* database = FindDatabase(databaseName);
  Integer index = 0;
  // The database test must stand first, since the search on its right goes through that pointer.
  if (database == nullptr || !database->DatabaseUsers.Find(detail::ShortText(userName), index)) return false;
  database->DatabaseUsers.Delete(index);
  Save();
  return true;
}

// Returns the rights stored under exactly this key, letter case aside. Patterns are not matched
// and administrators get no special value, so the result can differ from GetDatabaseRights for the
// same user.
bool TConfiguration::GetDatabaseUser(const String& databaseName, const String& userName, Cardinal& rights) const {
  TLock guard(Lock);
  const TConfigDatabase* database = FindDatabase(databaseName);
  const TConfigDatabaseUser* entry =
      database != nullptr ? Find<TConfigDatabaseUser>(database->DatabaseUsers, userName) : nullptr;
  if (entry == nullptr) return false;
  rights = entry->Rights;
  return true;
}
