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
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// From this client version a user carries its maximum connections.
constexpr Int64 UserMaxConnectionsClientVersion = 40900;

using TLockGuard = std::lock_guard<std::recursive_mutex>;

template <size_t N>
std::array<bool, N> ReadFlags(TAdminThread& thread) {
  Byte bytes[N] = {};
  thread.ReadValue(bytes, N);
  std::array<bool, N> flags{};
  for (size_t i = 0; i < N; ++i) flags[i] = bytes[i] != 0;
  return flags;
}

template <size_t N>
void WriteFlags(TRemotePacket& reply, const std::array<bool, N>& flags) {
  Byte bytes[N];
  for (size_t i = 0; i < N; ++i) bytes[i] = flags[i] ? 1 : 0;
  reply.WriteValue(bytes, N);
}

// Names no server database may take: the in-memory database and the query results.
bool IsReservedDatabaseName(const String& name) {
  return name.empty() || SameText(name, "Memory") || SameText(name, "Remote_Query");
}

// Databases and procedures keep their users' rights alike; only the calls and the error codes differ.
struct TMemberUserRequests {
  Word AddCode, ModifyCode, GetCode;
  Word InvalidUser, DuplicateUser, NoUser, NoOwner;
  bool (TConfiguration::*Add)(const String& owner, const String& userName, Cardinal rights);
  bool (TConfiguration::*Modify)(const String& owner, const String& userName, Cardinal rights);
  bool (TConfiguration::*Delete)(const String& owner, const String& userName);
  bool (TConfiguration::*Get)(const String& owner, const String& userName, Cardinal& rights) const;
};

// One look under the configuration's lock tells a missing owner from a missing user.
template <class OwnerExists, class Raise>
void ServeMemberUserRequest(TAdminThread& thread, TConfiguration& configuration, Word requestCode,
                            const String& owner, const TMemberUserRequests& kind, OwnerExists ownerExists,
                            Raise raise) {
  TRemotePacket& request = thread.GetRequest();
  const String userName = request.ReadText();
  if (requestCode == kind.AddCode && userName.empty()) raise(kind.InvalidUser, String());
  const bool withRights = requestCode == kind.AddCode || requestCode == kind.ModifyCode;
  const Cardinal rights = withRights ? request.ReadCardinal() : 0;
  TLockGuard lock(configuration.GetLock());
  if (!ownerExists()) raise(kind.NoOwner, String());
  Cardinal current = 0;
  bool done;
  if (requestCode == kind.AddCode) {
    if (!(configuration.*kind.Add)(owner, userName, rights)) raise(kind.DuplicateUser, userName);
    done = true;
  } else if (requestCode == kind.ModifyCode) {
    done = (configuration.*kind.Modify)(owner, userName, rights);
  } else if (requestCode == kind.GetCode) {
    done = (configuration.*kind.Get)(owner, userName, current);
  } else {
    done = (configuration.*kind.Delete)(owner, userName);
  }
  if (!done) raise(kind.NoUser, userName);
  if (requestCode == kind.GetCode) thread.GetReply().WriteCardinal(current);
}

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

bool TAdminThread::ServeAdminRequest(Word requestCode) {
  switch (requestCode) {
    case REQUEST_SESSIONPARAMS:
      Serve([&] { ReplyEmpty(); });
      return true;
    case REQUEST_GETUSERNAMES:
    case REQUEST_ADDUSER:
    case REQUEST_MODIFYUSER:
    case REQUEST_DELETEUSER:
    case REQUEST_GETUSER:
      HandleUserRequest(requestCode);
      return true;
    case REQUEST_GETDBNAMES:
    case REQUEST_ADDDB:
    case REQUEST_MODIFYDB:
    case REQUEST_DELETEDB:
    case REQUEST_GETDB:
    case REQUEST_GETDBUSERNAMES:
    case REQUEST_ADDDBUSER:
    case REQUEST_MODIFYDBUSER:
    case REQUEST_DELETEDBUSER:
    case REQUEST_GETDBUSER:
      HandleDatabaseRequest(requestCode);
      return true;
    case REQUEST_GETPROCNAMES:
    case REQUEST_ADDPROC:
    case REQUEST_MODIFYPROC:
    case REQUEST_DELETEPROC:
    case REQUEST_GETPROC:
    case REQUEST_GETPROCUSERNAMES:
    case REQUEST_ADDPROCUSER:
    case REQUEST_MODIFYPROCUSER:
    case REQUEST_DELETEPROCUSER:
    case REQUEST_GETPROCUSER:
      HandleProcedureRequest(requestCode);
      return true;
    case REQUEST_GETEVENTNAMES:
    case REQUEST_ADDEVENT:
    case REQUEST_MODIFYEVENT:
    case REQUEST_DELETEEVENT:
    case REQUEST_GETEVENT:
      HandleEventRequest(requestCode);
      return true;
    case REQUEST_MODIFYCONFIG:
    case REQUEST_GETCONFIG:
    case REQUEST_GETLOGCOUNT:
    case REQUEST_GETLOGRECORD:
      HandleConfigRequest(requestCode);
      return true;
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
    case REQUEST_STARTSERVER:
    case REQUEST_STOPSERVER:
    case REQUEST_GETUPTIME:
    case REQUEST_GETMEMORYUSAGE:
    case REQUEST_GETMAINPORT:
    case REQUEST_GETADMINPORT:
    case REQUEST_GETMAINADDRESS:
    case REQUEST_GETADMINADDRESS:
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
      HandleServerRequest(requestCode);
      return true;
    case REQUEST_GETSESSIONS:
    case REQUEST_GETCONNECTEDSESSIONS:
    case REQUEST_GETSESSIONINFO:
    case REQUEST_DISCONNECTSESSION:
    case REQUEST_REMOVESESSION:
      HandleSessionRequest(requestCode);
      return true;
    default:
      return false;
  }
}

void TAdminThread::ServeNamedRequest(bool namesRequest, const std::function<void(TStringList&)>& listNames,
                                     const std::function<void(const String&)>& serveOne) {
  Serve([&] {
    Reply([&](TRemotePacket& reply) {
      if (namesRequest) {
        TStringList names;
        listNames(names);
        WriteTextList(reply, names);
      } else {
        serveOne(GetRequest().ReadText());
      }
    });
  });
}

// --- users ------------------------------------------------------------------------------------------------------

void TAdminThread::HandleUserRequest(Word requestCode) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  const auto listNames = [&](TStringList& names) { configuration.GetUserNames(&names); };
  ServeNamedRequest(requestCode == REQUEST_GETUSERNAMES, listNames, [&](const String& userName) {
    TDataEngine& engine = DataServer->GetEngine();
    TRemotePacket& request = GetRequest();
    const bool withMax = ClientVersion >= detail::UserMaxConnectionsClientVersion;
    const auto noUser = [&] { engine.RaiseError(ZDB_REMOTENOUSER, TEngineErrorContext{.User = userName}); };
    switch (requestCode) {
      case REQUEST_ADDUSER:
      case REQUEST_MODIFYUSER: {
        const String password = request.ReadText();
        const String description = request.ReadText();
        const bool administrator = request.ReadBool();
        const Word maxConnections = withMax ? request.ReadWord() : DefaultUserMaxConnections;
        if (requestCode == REQUEST_ADDUSER) {
          if (userName.empty()) engine.RaiseError(ZDB_REMOTEINVUSER, TEngineErrorContext{});
          if (!configuration.AddUser(userName, password, description, administrator, maxConnections))
            engine.RaiseError(ZDB_REMOTEDUPUSER, TEngineErrorContext{.User = userName});
        } else if (!configuration.ModifyUser(userName, password, description, administrator, maxConnections)) {
          noUser();
        }
        break;
      }
      case REQUEST_DELETEUSER:
        if (!configuration.DeleteUser(userName)) noUser();
        break;
      case REQUEST_GETUSER: {
        String password, description;
        bool administrator = false;
        Word maxConnections = 0;
        if (!configuration.GetUser(userName, password, description, administrator, maxConnections)) noUser();
        GetReply().WriteText(password);
        GetReply().WriteText(description);
        GetReply().WriteBool(administrator);
        if (withMax) GetReply().WriteWord(maxConnections);
        break;
      }
      default:
        break;
    }
  });
}

// --- databases and their users --------------------------------------------------------------------------------------

void TAdminThread::HandleDatabaseRequest(Word requestCode) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  const auto listNames = [&](TStringList& names) { configuration.GetDatabaseNames(Session->UserName, false, &names); };
  ServeNamedRequest(requestCode == REQUEST_GETDBNAMES, listNames, [&](const String& databaseName) {
    TDataEngine& engine = DataServer->GetEngine();
    TRemotePacket& request = GetRequest();
    const auto raise = [&](Word code, const String& user) {
      engine.RaiseError(code, TEngineErrorContext{.User = user, .Database = databaseName});
    };
    const auto databaseExists = [&] {
      String description, directory;
      return configuration.GetDatabase(databaseName, description, directory);
    };
    switch (requestCode) {
      case REQUEST_ADDDB:
      case REQUEST_MODIFYDB: {
        if (requestCode == REQUEST_ADDDB && detail::IsReservedDatabaseName(databaseName))
          raise(ZDB_REMOTEINVDB, String());
        const String description = request.ReadText();
        const String directory = request.ReadText();
        bool directoryFailed = false;
        const bool done = requestCode == REQUEST_ADDDB
                              ? configuration.AddDatabase(databaseName, description, directory, directoryFailed)
                              : configuration.ModifyDatabase(databaseName, description, directory, directoryFailed);
        if (directoryFailed) raise(ZDB_REMOTEINVDB, String());
        if (!done) raise(requestCode == REQUEST_ADDDB ? ZDB_REMOTEDUPDB : ZDB_REMOTENODB, String());
        break;
      }
      case REQUEST_DELETEDB:
        if (!configuration.DeleteDatabase(databaseName)) raise(ZDB_REMOTENODB, String());
        break;
      case REQUEST_GETDB: {
        String description, directory;
        if (!configuration.GetDatabase(databaseName, description, directory)) raise(ZDB_REMOTENODB, String());
        GetReply().WriteText(description);
        GetReply().WriteText(directory);
        break;
      }
      case REQUEST_GETDBUSERNAMES: {
        TStringList names;
        if (!configuration.GetDatabaseUserNames(databaseName, &names)) raise(ZDB_REMOTENODB, String());
        WriteTextList(GetReply(), names);
        break;
      }
      default:
        detail::ServeMemberUserRequest(*this, configuration, requestCode, databaseName, detail::DatabaseUsers,
                                       databaseExists, raise);
        break;
    }
  });
}

// --- procedures and their users ---------------------------------------------------------------------------------------

void TAdminThread::HandleProcedureRequest(Word requestCode) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  const auto listNames = [&](TStringList& names) { configuration.GetProcedureNames(Session->UserName, true, &names); };
  ServeNamedRequest(requestCode == REQUEST_GETPROCNAMES, listNames, [&](const String& procedureName) {
    TDataEngine& engine = DataServer->GetEngine();
    TRemotePacket& request = GetRequest();
    const auto raise = [&](Word code, const String& user) {
      engine.RaiseError(code, TEngineErrorContext{.User = user, .Procedure = procedureName});
    };
    switch (requestCode) {
      case REQUEST_ADDPROC:
        if (procedureName.empty()) raise(ZDB_REMOTEINVPROC, String());
        if (!configuration.AddProcedure(procedureName, request.ReadText())) raise(ZDB_REMOTEDUPPROC, String());
        break;
      case REQUEST_MODIFYPROC:
        if (!configuration.ModifyProcedure(procedureName, request.ReadText())) raise(ZDB_REMOTENOPROC, String());
        break;
      case REQUEST_DELETEPROC:
        if (!configuration.DeleteProcedure(procedureName)) raise(ZDB_REMOTENOPROC, String());
        break;
      case REQUEST_GETPROC: {
        String description;
        if (!configuration.GetProcedure(procedureName, description)) raise(ZDB_REMOTENOPROC, String());
        GetReply().WriteText(description);
        break;
      }
      case REQUEST_GETPROCUSERNAMES: {
        TStringList names;
        if (!configuration.GetProcedureUserNames(procedureName, &names)) raise(ZDB_REMOTENOPROC, String());
        WriteTextList(GetReply(), names);
        break;
      }
      default: {
        const auto procedureExists = [&] {
          String description;
          return configuration.GetProcedure(procedureName, description);
        };
        detail::ServeMemberUserRequest(*this, configuration, requestCode, procedureName, detail::ProcedureUsers,
                                       procedureExists, raise);
        break;
      }
    }
  });
}

// --- scheduled events ---------------------------------------------------------------------------------------------------

void TAdminThread::HandleEventRequest(Word requestCode) {
  TConfiguration& configuration = DataServer->GetConfiguration();
  const auto listNames = [&](TStringList& names) { configuration.GetEventNames(&names); };
  ServeNamedRequest(requestCode == REQUEST_GETEVENTNAMES, listNames, [&](const String& eventName) {
    TDataEngine& engine = DataServer->GetEngine();
    TRemotePacket& request = GetRequest();
    const auto raise = [&](Word code) { engine.RaiseError(code, TEngineErrorContext{.Event = eventName}); };
    switch (requestCode) {
      case REQUEST_ADDEVENT:
      case REQUEST_MODIFYEVENT: {
        if (requestCode == REQUEST_ADDEVENT && eventName.empty()) raise(ZDB_REMOTEINVEVENT);
        TConfigEventData data;
        data.Description = request.ReadText();
        data.RunKind = request.ReadByte();
        data.StartDate = request.ReadDouble();
        data.EndDate = request.ReadDouble();
        data.StartTime = request.ReadDouble();
        data.EndTime = request.ReadDouble();
        data.Interval = request.ReadWord();
        data.Days = detail::ReadFlags<7>(*this);
        data.DayOfMonth = request.ReadByte();
        data.Weekday = request.ReadByte();
        data.Months = detail::ReadFlags<12>(*this);
        if (requestCode == REQUEST_ADDEVENT) {
          if (!configuration.AddEvent(eventName, data)) raise(ZDB_REMOTEDUPEVENT);
        } else if (!configuration.ModifyEvent(eventName, data)) {
          raise(ZDB_REMOTENOEVENT);
        }
        break;
      }
      case REQUEST_DELETEEVENT:
        if (!configuration.DeleteEvent(eventName)) raise(ZDB_REMOTENOEVENT);
        break;
      case REQUEST_GETEVENT: {
        TConfigEventData data;
        TDateTime lastRun = 0;
        bool running = false;
        if (!configuration.GetEvent(eventName, data, lastRun, running)) raise(ZDB_REMOTENOEVENT);
        TRemotePacket& reply = GetReply();
        reply.WriteText(data.Description);
        reply.WriteByte(data.RunKind);
        reply.WriteDouble(data.StartDate);
        reply.WriteDouble(data.EndDate);
        reply.WriteDouble(data.StartTime);
        reply.WriteDouble(data.EndTime);
        reply.WriteWord(data.Interval);
        detail::WriteFlags(reply, data.Days);
        reply.WriteByte(data.DayOfMonth);
        reply.WriteByte(data.Weekday);
        detail::WriteFlags(reply, data.Months);
        reply.WriteDouble(lastRun);
        break;
      }
      default:
        break;
    }
  });
}

// --- server values and the log ---------------------------------------------------------------------------------------------

void TAdminThread::HandleConfigRequest(Word requestCode) {
  Serve([&] {
    TConfiguration& configuration = DataServer->GetConfiguration();
    TRemotePacket& request = GetRequest();
    switch (requestCode) {
      case REQUEST_MODIFYCONFIG: {
        // Below a minute a client would lose its session between two requests.
        constexpr Word minimumSessionTimeout = 60;
        TServerConfigValues values;
        values.DenyLogins = request.ReadBool();
        values.MaxConnections = request.ReadWord();
        values.SessionTimeout = std::max(request.ReadWord(), minimumSessionTimeout);
        values.DeadSessionInterval = request.ReadWord();
        values.DeadSessionExpiry = request.ReadWord();
        values.MaxDeadSessions = request.ReadWord();
        values.TempDirectory = request.ReadText();
        TStringList allowed, blocked;
        for (const String& address : ReadTextList()) allowed.Add(address);
        for (const String& address : ReadTextList()) blocked.Add(address);
        configuration.SetServerConfig(values, &allowed, &blocked);
        DataServer->SetDeadSessionInterval(values.DeadSessionInterval);
        ReplyEmpty();
        return;
      }
      case REQUEST_GETCONFIG: {
        TServerConfigValues values;
        TStringList allowed, blocked;
        configuration.GetServerConfig(values, &allowed, &blocked);
        Reply([&](TRemotePacket& reply) {
          reply.WriteBool(values.DenyLogins);
          reply.WriteWord(values.MaxConnections);
          reply.WriteWord(values.SessionTimeout);
          reply.WriteWord(values.DeadSessionInterval);
          reply.WriteWord(values.DeadSessionExpiry);
          reply.WriteWord(values.MaxDeadSessions);
          reply.WriteText(values.TempDirectory);
          WriteTextList(reply, allowed);
          WriteTextList(reply, blocked);
        });
        return;
      }
      case REQUEST_GETLOGCOUNT: {
        const Integer count = DataServer->GetLogCount();
        Reply([&](TRemotePacket& reply) { reply.WriteInteger(count); });
        return;
      }
      case REQUEST_GETLOGRECORD: {
        const TServerLogRecord record = DataServer->GetLogRecord(request.ReadInteger());
        Reply([&](TRemotePacket& reply) { reply.WriteValue(record.data(), Cardinal(record.size())); });
        return;
      }
      default:
        return;
    }
  });
}

void TAdminThread::HandleServerRequest(Word requestCode) {
  Serve([&] {
    // Start and stop do their work before the reply is begun: a failure answers as an error.
    if (requestCode == REQUEST_STARTSERVER) DataServer->StartMainServer();
    if (requestCode == REQUEST_STOPSERVER) DataServer->StopMainServer();
    Reply([&](TRemotePacket& reply) {
      switch (requestCode) {
        case REQUEST_GETSERVERNAME:
          reply.WriteText(DataServer->ServerName);
          break;
        case REQUEST_GETSERVERDESC:
          reply.WriteText(DataServer->ServerDescription);
          break;
        case REQUEST_GETUPTIME:
          reply.WriteInt64(DataServer->GetUpTime());
          break;
        case REQUEST_GETMEMORYUSAGE:
          reply.WriteDouble(DataServer->GetMemoryUsage());
          break;
        case REQUEST_GETMAINPORT:
          reply.WriteInteger(DataServer->GetMainPort());
          break;
        case REQUEST_GETADMINPORT:
          reply.WriteInteger(DataServer->GetAdminPort());
          break;
        case REQUEST_GETMAINADDRESS:
          reply.WriteText(DataServer->MainAddress);
          break;
        case REQUEST_GETADMINADDRESS:
          reply.WriteText(DataServer->AdminAddress);
          break;
        case REQUEST_GETDATETIME:
          reply.WriteDouble(Now());
          break;
        case REQUEST_GETUTCDATETIME:
          reply.WriteDouble(UtcNow());
          break;
        default:
          break;
      }
    });
  });
}

// --- data sessions ----------------------------------------------------------------------------------------------------------

void TAdminThread::HandleSessionRequest(Word requestCode) {
  Serve([&] {
    TRemotePacket& request = GetRequest();
    const Integer number = requestCode == REQUEST_GETSESSIONINFO ? request.ReadInteger() : 0;
    const Cardinal sessionId =
        requestCode == REQUEST_DISCONNECTSESSION || requestCode == REQUEST_REMOVESESSION ? request.ReadCardinal() : 0;
    TSessionInfo info;
    bool done = false;
    switch (requestCode) {
      case REQUEST_GETSESSIONINFO:
        done = DataServer->GetSessionInfo(number, info);
        break;
      case REQUEST_DISCONNECTSESSION:
        done = DataServer->DisconnectSessionById(sessionId);
        break;
      case REQUEST_REMOVESESSION:
        done = DataServer->RemoveSessionById(sessionId);
        break;
      default:
        break;
    }
    Reply([&](TRemotePacket& reply) {
      switch (requestCode) {
        case REQUEST_GETSESSIONS:
          reply.WriteInteger(DataServer->GetSessionCount());
          break;
        case REQUEST_GETCONNECTEDSESSIONS:
          reply.WriteInteger(DataServer->GetConnectedSessionCount());
          break;
        case REQUEST_GETSESSIONINFO:
          reply.WriteBool(done);
          if (!done) break;
          reply.WriteCardinal(info.SessionId);
          reply.WriteDouble(info.Created);
          reply.WriteDouble(info.LastActivity);
          reply.WriteText(info.UserName);
          reply.WriteText(info.ConnectAddress);
          reply.WriteBool(info.Encrypted);
          reply.WriteText(info.LastConnectAddress);
          break;
        default:
          reply.WriteBool(done);
          break;
      }
    });
  });
}
