// The administration requests: server users, databases and procedures with their users' rights,
// scheduled events, the server values, the log, the main listener and the data sessions.
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/server/AdminThread.h"
#include "engine/server/BaseSession.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerPaths.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// From this client version a user carries its maximum connections.
constexpr Int64 UserMaxConnectionsClientVersion = 40900;

using TLockGuard = std::lock_guard<std::recursive_mutex>;

// Reads one byte per flag, N in all; any value but zero counts as set. Seven bytes 0,1,1,0,0,0,2
// give true at positions 1, 2 and 6. The buffer starts zeroed, so a byte that is not filled reads
// as false.
template <size_t N>
std::array<bool, N> ReadFlags(TRemotePacket& request) {
  Byte bytes[N] = {};
  request.ReadValue(bytes, N);
  std::array<bool, N> flags{};
  for (size_t i = 0; i < N; ++i) flags[i] = bytes[i] != 0;
  return flags;
}

// The counterpart of ReadFlags with the same N bytes, but always 1 or 0: a flag received as 2 goes
// out as 1.
template <size_t N>
void WriteFlags(TRemotePacket& reply, const std::array<bool, N>& flags) {
  Byte bytes[N];
  for (size_t i = 0; i < N; ++i) bytes[i] = flags[i] ? 1 : 0;
  reply.WriteValue(bytes, N);
}

// Names no server database may take: the in-memory database and the query results.
bool IsReservedDatabaseName(const String& name) {
  // An empty name is refused along with the reserved ones, so adding a database needs just this
  // one test. Case is ignored: "MEMORY" is taken as well.
  return name.empty() || SameText(name, "Memory") || SameText(name, "Remote_Query");
}

// Databases and procedures keep their users' rights alike; only the calls and the error codes differ.
struct TMemberUserRequests {
  // There is no code for deleting: ServeMemberUserRequest treats every code but these three as a
  // delete, so a further kind of request needs its own branch there.
  Word AddCode, ModifyCode, GetCode;
  Word InvalidUser, DuplicateUser, NoUser, NoOwner;
  bool (TConfiguration::*Add)(const String& owner, const String& userName, Cardinal rights);
  bool (TConfiguration::*Modify)(const String& owner, const String& userName, Cardinal rights);
  bool (TConfiguration::*Delete)(const String& owner, const String& userName);
  bool (TConfiguration::*Get)(const String& owner, const String& userName, Cardinal& rights) const;
};

// One look under the configuration's lock tells a missing owner from a missing user.
template <class OwnerExists, class Raise>
void ServeMemberUserRequest(TRemotePacket& request, TRemotePacket& reply, TConfiguration& configuration,
                            Word requestCode, const String& owner, const TMemberUserRequests& kind,
                            OwnerExists ownerExists, Raise raise) {
  // The owner's name has already been read by the caller; the user name follows, then the rights,
  // which only add and modify carry. Reading them for get or delete would ask for an item those
  // requests do not have.
  const String userName = request.ReadText();
  // raise must not return, here and below: the code after each call assumes that the condition did
  // not hold. Only add tests for an empty name; the other requests look it up as it is.
  if (requestCode == kind.AddCode && userName.empty()) raise(kind.InvalidUser, String());
  const bool withRights = requestCode == kind.AddCode || requestCode == kind.ModifyCode;
  const Cardinal rights = withRights ? request.ReadCardinal() : 0;
  // Taken after the request has been read, and held until the answer is known, so the owner cannot
  // vanish between the test and the change. The mutex is recursive, so configuration calls that
  // lock it again on this thread do not block.
  TLockGuard lock(configuration.GetLock());
  if (!ownerExists()) raise(kind.NoOwner, String());
  Cardinal current = 0;
  bool done;
  if (requestCode == kind.AddCode) {
    // The owner is known to exist at this point, so a failed add is reported as a duplicate user.
    if (!(configuration.*kind.Add)(owner, userName, rights)) raise(kind.DuplicateUser, userName);
    done = true;
  } else if (requestCode == kind.ModifyCode) {
    done = (configuration.*kind.Modify)(owner, userName, rights);
  } else if (requestCode == kind.GetCode) {
    done = (configuration.*kind.Get)(owner, userName, current);
  } else {
    done = (configuration.*kind.Delete)(owner, userName);
  }
  // Shared by modify, get and delete: with the owner present, false can be put down to the missing
  // user. The error leaves through the lock guard, which frees the lock.
  if (!done) raise(kind.NoUser, userName);
  // Only get has something to send; the other requests succeed with nothing added to the reply.
  if (requestCode == kind.GetCode) reply.WriteCardinal(current);
}

// The values go by position: three request codes, four error codes, then the four calls. The first
// seven have the same type, so two of them swapped would still compile and answer with the wrong
// error.
constexpr TMemberUserRequests DatabaseUsers{REQUEST_ADDDBUSER,
                                            REQUEST_MODIFYDBUSER,
                                            REQUEST_GETDBUSER,
                                            ZDB_REMOTEINVDBUSER,
                                            ZDB_REMOTEDUPDBUSER,
                                            ZDB_REMOTENODBUSER,
                                            ZDB_REMOTENODB,
                                            &TConfiguration::AddDatabaseUser,
                                            &TConfiguration::ModifyDatabaseUser,
                                            &TConfiguration::DeleteDatabaseUser,
                                            &TConfiguration::GetDatabaseUser};

// Same layout for procedures. REQUEST_DELETEPROCUSER is not listed, as the delete is what remains
// once the other three codes are ruled out.
constexpr TMemberUserRequests ProcedureUsers{REQUEST_ADDPROCUSER,
                                             REQUEST_MODIFYPROCUSER,
                                             REQUEST_GETPROCUSER,
                                             ZDB_REMOTEINVPROCUSER,
                                             ZDB_REMOTEDUPPROCUSER,
                                             ZDB_REMOTENOPROCUSER,
                                             ZDB_REMOTENOPROC,
                                             &TConfiguration::AddProcedureUser,
                                             &TConfiguration::ModifyProcedureUser,
                                             &TConfiguration::DeleteProcedureUser,
                                             &TConfiguration::GetProcedureUser};

}  // namespace
}  // namespace detail

// Takes nothing from the request and adds nothing to the reply. Having the handler keeps the code
// from being answered as an invalid request.
void TAdminThread::HandleSessionParams(TAdminRequest&) {}

// --- users ------------------------------------------------------------------------------------------------------

void TAdminThread::HandleUserNames(TAdminRequest& r) {
  TStringList names;
  DataServer->GetConfiguration().GetUserNames(&names);
  WriteTextList(r.Out, names);
}

void TAdminThread::HandleAddOrModifyUser(TAdminRequest& r) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  TDataEngine& engine = DataServer->GetEngine();
  // Each item is read in a statement of its own, because the packet hands them out in the order
  // they were sent.
  const String userName = r.In.ReadText();
  const String password = r.In.ReadText();
  const String description = r.In.ReadText();
  const bool administrator = r.In.ReadBool();
  // Clients before 40900 do not send this item, so it must not be read from them: 40800 gets the
  // default, 40900 reads the word. A modify from an older client therefore passes the default as
  // well.
  const Word maxConnections =
      ClientVersion >= detail::UserMaxConnectionsClientVersion ? r.In.ReadWord() : DefaultUserMaxConnections;
  if (r.Code == REQUEST_ADDUSER) {
    // Only adding refuses an empty name; modifying one ends in the "no such user" error if the
    // configuration does not know it.
    if (userName.empty()) engine.RaiseError(ZDB_REMOTEINVUSER, TEngineErrorContext{});
    // False from AddUser is reported as a duplicate, false from ModifyUser as a missing user; the
    // configuration gives no other reason.
    if (!configuration.AddUser(userName, password, description, administrator, maxConnections))
      engine.RaiseError(ZDB_REMOTEDUPUSER, TEngineErrorContext{.User = userName});
  } else if (!configuration.ModifyUser(userName, password, description, administrator, maxConnections)) {
    engine.RaiseError(ZDB_REMOTENOUSER, TEngineErrorContext{.User = userName});
  }
}

void TAdminThread::HandleDeleteUser(TAdminRequest& r) {
  const String userName = r.In.ReadText();
  // The result of the delete itself tells whether the user existed, so no separate look beforehand
  // could be out of date.
  if (!DataServer->GetConfiguration().DeleteUser(userName))
    DataServer->GetEngine().RaiseError(ZDB_REMOTENOUSER, TEngineErrorContext{.User = userName});
}

void TAdminThread::HandleGetUser(TAdminRequest& r) {
  const String userName = r.In.ReadText();
  String password, description;
  bool administrator = false;
  Word maxConnections = 0;
  if (!DataServer->GetConfiguration().GetUser(userName, password, description, administrator, maxConnections))
    DataServer->GetEngine().RaiseError(ZDB_REMOTENOUSER, TEngineErrorContext{.User = userName});
  // Same order as HandleAddOrModifyUser reads after the name. The name is not sent back, as the
  // client has just supplied it.
  r.Out.WriteText(password);
  r.Out.WriteText(description);
  r.Out.WriteBool(administrator);
  // Must use the same version limit as the reading side, or an older client would find an item it
  // does not expect at the end of the reply.
  if (ClientVersion >= detail::UserMaxConnectionsClientVersion) r.Out.WriteWord(maxConnections);
}

// --- databases and their users --------------------------------------------------------------------------------------

namespace detail {
namespace {

// Declared as not returning, so callers can go straight on after the call without an else. The
// user stays empty unless the error concerns one.
[[noreturn]] void RaiseDatabaseError(TDataEngine& engine, Word code, const String& databaseName,
                                     const String& user = String()) {
  engine.RaiseError(code, TEngineErrorContext{.User = user, .Database = databaseName});
}

}  // namespace
}  // namespace detail

void TAdminThread::HandleDatabaseNames(TAdminRequest& r) {
  TStringList names;
  // Asks in the name of the session's own user, so a session must be attached when this runs.
  DataServer->GetConfiguration().GetDatabaseNames(Session->UserName, false, &names);
  WriteTextList(r.Out, names);
}

void TAdminThread::HandleAddOrModifyDatabase(TAdminRequest& r) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  TDataEngine& engine = DataServer->GetEngine();
  const bool adding = r.Code == REQUEST_ADDDB;
  const String databaseName = r.In.ReadText();
  // Tested on adding only, and before the other items are read; a modify with such a name is left
  // to the configuration's own lookup.
  if (adding && detail::IsReservedDatabaseName(databaseName))
    detail::RaiseDatabaseError(engine, ZDB_REMOTEINVDB, databaseName);
  const String description = r.In.ReadText();
  const String directory = r.In.ReadText();
  // A second result beside the returned one, as a failure with the directory is a different error
  // from a duplicate or missing database.
  bool directoryFailed = false;
  const bool done = adding ? configuration.AddDatabase(databaseName, description, directory, directoryFailed)
                           : configuration.ModifyDatabase(databaseName, description, directory, directoryFailed);
  // Tested before done: otherwise a failed directory while adding could be reported as a duplicate
  // name.
  if (directoryFailed) detail::RaiseDatabaseError(engine, ZDB_REMOTEINVDB, databaseName);
  if (!done) detail::RaiseDatabaseError(engine, adding ? ZDB_REMOTEDUPDB : ZDB_REMOTENODB, databaseName);
}

void TAdminThread::HandleDeleteDatabase(TAdminRequest& r) {
  const String databaseName = r.In.ReadText();
  if (!DataServer->GetConfiguration().DeleteDatabase(databaseName))
    detail::RaiseDatabaseError(DataServer->GetEngine(), ZDB_REMOTENODB, databaseName);
}

void TAdminThread::HandleGetDatabase(TAdminRequest& r) {
  const String databaseName = r.In.ReadText();
  String description, directory;
  if (!DataServer->GetConfiguration().GetDatabase(databaseName, description, directory))
    detail::RaiseDatabaseError(DataServer->GetEngine(), ZDB_REMOTENODB, databaseName);
  // Description, then directory, the order in which HandleAddOrModifyDatabase reads them.
  r.Out.WriteText(description);
  r.Out.WriteText(directory);
}

void TAdminThread::HandleDatabaseUserNames(TAdminRequest& r) {
  const String databaseName = r.In.ReadText();
  TStringList names;
  // False stands for a missing database; a database without users is no error and gives an empty
  // list.
  if (!DataServer->GetConfiguration().GetDatabaseUserNames(databaseName, &names))
    detail::RaiseDatabaseError(DataServer->GetEngine(), ZDB_REMOTENODB, databaseName);
  WriteTextList(r.Out, names);
}

void TAdminThread::HandleDatabaseUser(TAdminRequest& r) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  const String databaseName = r.In.ReadText();
  // Used only to learn whether the database exists, so the two texts are thrown away. It is called
  // while ServeMemberUserRequest holds the configuration's lock, which keeps the answer true until
  // the change is made.
  const auto databaseExists = [&] {
    String description, directory;
    return configuration.GetDatabase(databaseName, description, directory);
  };
  // Adds the database's name to the error, which the shared function does not do itself. It never
  // returns, as that function requires.
  const auto raise = [&](Word code, const String& user) {
    detail::RaiseDatabaseError(DataServer->GetEngine(), code, databaseName, user);
  };
  detail::ServeMemberUserRequest(r.In, r.Out, configuration, r.Code, databaseName, detail::DatabaseUsers,
                                 databaseExists, raise);
}

// --- procedures and their users ---------------------------------------------------------------------------------------

namespace detail {
namespace {

// The counterpart of RaiseDatabaseError that puts the name in the context's procedure field
// instead of its database field.
[[noreturn]] void RaiseProcedureError(TDataEngine& engine, Word code, const String& procedureName,
                                      const String& user = String()) {
  engine.RaiseError(code, TEngineErrorContext{.User = user, .Procedure = procedureName});
}

}  // namespace
}  // namespace detail

void TAdminThread::HandleProcedureNames(TAdminRequest& r) {
  TStringList names;
  DataServer->GetConfiguration().GetProcedureNames(Session->UserName, true, &names);
  WriteTextList(r.Out, names);
}

void TAdminThread::HandleAddProcedure(TAdminRequest& r) {
  const String procedureName = r.In.ReadText();
  TDataEngine& engine = DataServer->GetEngine();
  // Tested before the description is read; what remains of the request is of no interest once it
  // has failed.
  if (procedureName.empty()) detail::RaiseProcedureError(engine, ZDB_REMOTEINVPROC, procedureName);
  // The description is read while the arguments are built. That works because it is the only read
  // in the call: C++ does not fix the order in which arguments are evaluated, so a second read
  // here could swap the items.
  if (!DataServer->GetConfiguration().AddProcedure(procedureName, r.In.ReadText()))
    detail::RaiseProcedureError(engine, ZDB_REMOTEDUPPROC, procedureName);
}

void TAdminThread::HandleModifyProcedure(TAdminRequest& r) {
  const String procedureName = r.In.ReadText();
  // The name has to be read in its own statement before this one, since it comes first in the
  // request.
  if (!DataServer->GetConfiguration().ModifyProcedure(procedureName, r.In.ReadText()))
    detail::RaiseProcedureError(DataServer->GetEngine(), ZDB_REMOTENOPROC, procedureName);
}

void TAdminThread::HandleDeleteProcedure(TAdminRequest& r) {
  const String procedureName = r.In.ReadText();
  if (!DataServer->GetConfiguration().DeleteProcedure(procedureName))
    detail::RaiseProcedureError(DataServer->GetEngine(), ZDB_REMOTENOPROC, procedureName);
}

void TAdminThread::HandleGetProcedure(TAdminRequest& r) {
  const String procedureName = r.In.ReadText();
  String description;
  if (!DataServer->GetConfiguration().GetProcedure(procedureName, description))
    detail::RaiseProcedureError(DataServer->GetEngine(), ZDB_REMOTENOPROC, procedureName);
  r.Out.WriteText(description);
}

void TAdminThread::HandleProcedureUserNames(TAdminRequest& r) {
  const String procedureName = r.In.ReadText();
  TStringList names;
  if (!DataServer->GetConfiguration().GetProcedureUserNames(procedureName, &names))
    detail::RaiseProcedureError(DataServer->GetEngine(), ZDB_REMOTENOPROC, procedureName);
  WriteTextList(r.Out, names);
}

void TAdminThread::HandleProcedureUser(TAdminRequest& r) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  const String procedureName = r.In.ReadText();
  // As with databases, only the result counts, and the test runs under the lock taken by the
  // shared function.
  const auto procedureExists = [&] {
    String description;
    return configuration.GetProcedure(procedureName, description);
  };
  const auto raise = [&](Word code, const String& user) {
    detail::RaiseProcedureError(DataServer->GetEngine(), code, procedureName, user);
  };
  detail::ServeMemberUserRequest(r.In, r.Out, configuration, r.Code, procedureName, detail::ProcedureUsers,
                                 procedureExists, raise);
}

// --- scheduled events ---------------------------------------------------------------------------------------------------

void TAdminThread::HandleEventNames(TAdminRequest& r) {
  TStringList names;
  DataServer->GetConfiguration().GetEventNames(&names);
  WriteTextList(r.Out, names);
}

void TAdminThread::HandleAddOrModifyEvent(TAdminRequest& r) {
  const String eventName = r.In.ReadText();
  TDataEngine& engine = DataServer->GetEngine();
  const bool adding = r.Code == REQUEST_ADDEVENT;
  // An empty name is refused before the event's data is read; modifying goes on to the lookup
  // instead.
  if (adding && eventName.empty()) engine.RaiseError(ZDB_REMOTEINVEVENT, TEngineErrorContext{.Event = eventName});
  TConfigEventData data;
  // The order and type of these reads are the layout of the request. HandleGetEvent writes the
  // same items in the same order, so a change to one has to be made in the other and in the
  // client.
  data.Description = r.In.ReadText();
  data.RunKind = r.In.ReadByte();
  data.StartDate = r.In.ReadDouble();
  data.EndDate = r.In.ReadDouble();
  data.StartTime = r.In.ReadDouble();
  data.EndTime = r.In.ReadDouble();
  data.Interval = r.In.ReadWord();
  // Seven bytes, one per flag; Months below takes twelve. The counts are part of the layout: one
  // too few and every later item would be read from the wrong place.
  data.Days = detail::ReadFlags<7>(r.In);
  data.DayOfMonth = r.In.ReadByte();
  data.Weekday = r.In.ReadByte();
  data.Months = detail::ReadFlags<12>(r.In);
  TConfiguration& configuration = DataServer->GetConfiguration();
  // The data is complete before the configuration is touched, so a request that fails while being
  // read changes nothing. False then means a duplicate when adding and a missing event when
  // modifying.
  const bool done = adding ? configuration.AddEvent(eventName, data) : configuration.ModifyEvent(eventName, data);
  if (!done)
    engine.RaiseError(adding ? ZDB_REMOTEDUPEVENT : ZDB_REMOTENOEVENT, TEngineErrorContext{.Event = eventName});
}

void TAdminThread::HandleDeleteEvent(TAdminRequest& r) {
  const String eventName = r.In.ReadText();
  if (!DataServer->GetConfiguration().DeleteEvent(eventName))
    DataServer->GetEngine().RaiseError(ZDB_REMOTENOEVENT, TEngineErrorContext{.Event = eventName});
}

void TAdminThread::HandleGetEvent(TAdminRequest& r) {
  const String eventName = r.In.ReadText();
  TConfigEventData data;
  TDateTime lastRun = 0;
  // Filled in by GetEvent but not part of the reply.
  bool running = false;
  if (!DataServer->GetConfiguration().GetEvent(eventName, data, lastRun, running))
    DataServer->GetEngine().RaiseError(ZDB_REMOTENOEVENT, TEngineErrorContext{.Event = eventName});
  // Nothing is written until the event has been found, and the items follow the order of the add
  // and modify requests.
  r.Out.WriteText(data.Description);
  r.Out.WriteByte(data.RunKind);
  r.Out.WriteDouble(data.StartDate);
  r.Out.WriteDouble(data.EndDate);
  r.Out.WriteDouble(data.StartTime);
  r.Out.WriteDouble(data.EndTime);
  r.Out.WriteWord(data.Interval);
  detail::WriteFlags(r.Out, data.Days);
  r.Out.WriteByte(data.DayOfMonth);
  r.Out.WriteByte(data.Weekday);
  detail::WriteFlags(r.Out, data.Months);
  // Only the reply has this last item: a client cannot set the last run through the add or modify
  // request.
  r.Out.WriteDouble(lastRun);
}

// --- server values and the log ---------------------------------------------------------------------------------------------

void TAdminThread::HandleModifyConfig(TAdminRequest& r) {
  // Below a minute a client would lose its session between two requests.
  constexpr Word minimumSessionTimeout = 60;
  TServerConfigValues values;
  values.DenyLogins = r.In.ReadBool();
  values.MaxConnections = r.In.ReadWord();
  // Raised without an error: 10 becomes 60, while 300 stays. The constant is a Word because
  // std::max needs both arguments to have the same type.
  values.SessionTimeout = std::max(r.In.ReadWord(), minimumSessionTimeout);
  values.DeadSessionInterval = r.In.ReadWord();
  values.DeadSessionExpiry = r.In.ReadWord();
  values.MaxDeadSessions = r.In.ReadWord();
  values.TempDirectory = r.In.ReadText();
  TStringList allowed, blocked;
  // ReadTextList takes no packet; it goes on in this thread's request, which is the one r.In
  // refers to. The allowed addresses therefore have to be read before the blocked ones, right
  // after the directory.
  for (const String& address : ReadTextList()) allowed.Add(address);
  for (const String& address : ReadTextList()) blocked.Add(address);
  // Everything has been read by now, so the values and both lists are handed over in one call or,
  // if reading fails, not at all.
  DataServer->GetConfiguration().SetServerConfig(values, &allowed, &blocked);
  // The interval goes to the server as well as to the configuration; leaving out this call would
  // change the stored value alone.
  DataServer->SetDeadSessionInterval(values.DeadSessionInterval);
}

void TAdminThread::HandleGetConfig(TAdminRequest& r) {
  TServerConfigValues values;
  TStringList allowed, blocked;
  DataServer->GetConfiguration().GetServerConfig(values, &allowed, &blocked);
  // The same items in the same order as HandleModifyConfig reads, lists last, so a client can
  // change one value and send the whole set back.
  r.Out.WriteBool(values.DenyLogins);
  r.Out.WriteWord(values.MaxConnections);
  r.Out.WriteWord(values.SessionTimeout);
  r.Out.WriteWord(values.DeadSessionInterval);
  r.Out.WriteWord(values.DeadSessionExpiry);
  r.Out.WriteWord(values.MaxDeadSessions);
  r.Out.WriteText(values.TempDirectory);
  WriteTextList(r.Out, allowed);
  WriteTextList(r.Out, blocked);
}

void TAdminThread::HandleLogCount(TAdminRequest& r) { r.Out.WriteInteger(DataServer->GetLogCount()); }

void TAdminThread::HandleLogRecord(TAdminRequest& r) {
  // The number is passed on as the client sent it; the range is not tested here. The record goes
  // out as raw bytes of its own size, so its layout is what the client has to understand.
  const TServerLogRecord record = DataServer->GetLogRecord(r.In.ReadInteger());
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
}

void TAdminThread::HandleStartServer(TAdminRequest&) { DataServer->StartMainServer(); }

// Acts on the main server, not on the administration port that carries this request, which is why
// a later request can start it again.
void TAdminThread::HandleStopServer(TAdminRequest&) { DataServer->StopMainServer(); }

// Serves all the single values. The type written depends on the code: text for names and
// addresses, an Int64 for the up time, doubles for memory and times, integers for ports. The
// client must read the same type back. A new value needs a case here and a row in
// AdminRequestRows.
void TAdminThread::HandleServerValue(TAdminRequest& r) {
  switch (r.Code) {
    case REQUEST_GETSERVERNAME:
      return r.Out.WriteText(DataServer->ServerName);
    case REQUEST_GETSERVERDESC:
      return r.Out.WriteText(DataServer->ServerDescription);
    case REQUEST_GETUPTIME:
      return r.Out.WriteInt64(DataServer->GetUpTime());
    case REQUEST_GETMEMORYUSAGE:
      return r.Out.WriteDouble(DataServer->GetMemoryUsage());
    case REQUEST_GETMAINPORT:
      return r.Out.WriteInteger(DataServer->GetMainPort());
    case REQUEST_GETADMINPORT:
      return r.Out.WriteInteger(DataServer->GetAdminPort());
    case REQUEST_GETMAINADDRESS:
      return r.Out.WriteText(DataServer->MainAddress);
    case REQUEST_GETADMINADDRESS:
      return r.Out.WriteText(DataServer->AdminAddress);
    case REQUEST_GETDATETIME:
      return r.Out.WriteDouble(Now());
    case REQUEST_GETUTCDATETIME:
      return r.Out.WriteDouble(UtcNow());
    default:
      // Reached only when a row sends a code here that has no case above.
      ZDB_ASSERT(false && "a server value without its row");
  }
}

// --- data sessions ----------------------------------------------------------------------------------------------------------

void TAdminThread::HandleSessionCount(TAdminRequest& r) {
  // The row table sends only two codes here, so whatever is not REQUEST_GETSESSIONS asks for the
  // connected sessions.
  r.Out.WriteInteger(r.Code == REQUEST_GETSESSIONS ? DataServer->GetSessionCount()
                                                   : DataServer->GetConnectedSessionCount());
}

void TAdminThread::HandleSessionInfo(TAdminRequest& r) {
  TSessionInfo info;
  const bool found = DataServer->GetSessionInfo(r.In.ReadInteger(), info);
  // Always sent first, so the client knows whether more follows. A missing session is a normal
  // answer rather than an error: sessions can end between the client's request for the count and
  // its request for one of them.
  r.Out.WriteBool(found);
  if (!found) return;
  // From here on the order is the layout of the reply; nothing but the flag goes out when no
  // session was found.
  r.Out.WriteCardinal(info.SessionId);
  r.Out.WriteDouble(info.Created);
  r.Out.WriteDouble(info.LastActivity);
  r.Out.WriteText(info.UserName);
  r.Out.WriteText(info.ConnectAddress);
  r.Out.WriteBool(info.Encrypted);
  r.Out.WriteText(info.LastConnectAddress);
}

void TAdminThread::HandleEndSession(TAdminRequest& r) {
  const Cardinal sessionId = r.In.ReadCardinal();
  // The result is sent as a flag, so a session that could not be ended is reported as false and
  // not as an error. The two codes differ only in the call: one disconnects the session with this
  // id, the other removes it.
  r.Out.WriteBool(r.Code == REQUEST_DISCONNECTSESSION ? DataServer->DisconnectSessionById(sessionId)
                                                      : DataServer->RemoveSessionById(sessionId));
}
