// The administration requests of a session connected to a server's administration port. Each
// runs the standard exchange; outputs change only once the whole reply has been read.
#include <vector>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/RemoteLink.h"
#include "platform/rtl/StringList.h"

namespace detail {
namespace {

// From this server version user records carry their connection limit.
constexpr Int64 UserConnectionsVersion = 40900;
// What an older server's users are allowed.
constexpr Word DefaultUserConnections = 100;

// Holds the session lock from the request code to the last reply item.
class TAdminExchange {
 public:
  // The lock is a member, so it is taken before the connection is checked and released when the
  // exchange goes out of scope, also when a step here or a later read throws. No other holder of
  // the session lock, such as the ping thread, can set another request code or overwrite the reply
  // in between.
  TAdminExchange(TRemoteLink& link, Word code) : FLink(link), FLock(link) {
    FLink.EnsureConnected();
    FLink.SetRequestCode(code);
    FLink.ClearRequest();
  }
  // Both packets belong to the link and not to the exchange, so a reference taken from here may be
  // used only while the exchange lives and holds the lock.
  TRemotePacket& Request() { return FLink.GetRequest(); }
  TRemotePacket& Reply() { return FLink.GetReply(); }
  // Finishes, sends, receives and raises a failure reply.
  TRemotePacket& Run() {
    // A reply code other than 0 raises inside this call, so whoever gets the packet back can read
    // the items of a successful reply at once.
    FLink.FinishAndExchange();
    return FLink.GetReply();
  }

 private:
  // Declared before FLock to match the initialiser list: members are built in the order of
  // declaration.
  TRemoteLink& FLink;
  TSessionLock FLock;
};

// Copies the entries in list order; an empty list gives an empty vector, which is still written as
// an item of the request.
std::vector<String> ToTexts(const TStrings& list) {
  std::vector<String> texts;
  texts.reserve(static_cast<size_t>(list.Count()));
  for (Integer i = 0; i < list.Count(); ++i) texts.push_back(list[i]);
  return texts;
}

// Adds behind whatever the list already holds, so callers clear the list first.
void AppendTexts(TStrings& list, const std::vector<String>& texts) {
  for (const String& text : texts) list.Add(text);
}

}  // namespace
}  // namespace detail

// --- users ---------------------------------------------------------------------------------------

void TRemoteLink::GetRemoteUserNames(TStrings& names) {
  // Cleared before the session is checked and the request sent: a local session or a failed
  // request leaves an empty list, not the names of an earlier call.
  names.Clear();
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_GETUSERNAMES);
  // ReadTexts has read the whole list before the first name is added, so a reply that fails to
  // read adds none.
  detail::AppendTexts(names, exchange.Run().ReadTexts());
}

void TRemoteLink::GetRemoteUser(const String& userName, String& password, String& description,
                                 bool& administrator, Word& maxConnections) {
  // A local session leaves the four outputs as the caller set them, and nothing reports that no
  // user was read.
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_GETUSER);
  exchange.Request().WriteText(userName);
  TRemotePacket& reply = exchange.Run();
  // Items carry the order WriteUser sends them in, less the user name. They go into locals first
  // because a later read may still throw.
  String newPassword = reply.ReadText();
  String newDescription = reply.ReadText();
  const bool newAdministrator = reply.ReadBool();
  // The limit is the last item and is read only if the server sends it. With ServerVersion 40899
  // the reply ends at the administrator flag and the result is 100; from 40900 on the Word is
  // read.
  const Word newMax = ServerVersion >= detail::UserConnectionsVersion ? reply.ReadWord() : detail::DefaultUserConnections;
  // From here on nothing more is read from the reply, so the caller gets either all four new
  // values or keeps all four old ones.
  password = std::move(newPassword);
  description = std::move(newDescription);
  administrator = newAdministrator;
  maxConnections = newMax;
}

namespace detail {
namespace {

// Adding and modifying send the same items and differ only in the request code, so a change to the
// order here affects both and has to stay in step with GetRemoteUser.
void WriteUser(TRemoteLink& session, Word code, const String& userName, const String& password,
               const String& description, bool administrator, Word maxConnections) {
  TAdminExchange exchange(session, code);
  TRemotePacket& request = exchange.Request();
  request.WriteText(userName);
  request.WriteText(password);
  request.WriteText(description);
  request.WriteBool(administrator);
  // Must follow the same version test as the read in GetRemoteUser. For a server before 40900 the
  // limit is left out of the request without notice, whatever the caller passed.
  if (session.ServerVersion >= UserConnectionsVersion) request.WriteWord(maxConnections);
  // The reply's items aren't used; the call matters for sending the request and for raising the
  // server's error.
  exchange.Run();
}

}  // namespace
}  // namespace detail

void TRemoteLink::AddRemoteUser(const String& userName, const String& password, const String& description,
                                 bool administrator, Word maxConnections) {
  if (IsRemote())
    detail::WriteUser(*this, REQUEST_ADDUSER, userName, password, description, administrator, maxConnections);
}

void TRemoteLink::ModifyRemoteUser(const String& userName, const String& password, const String& description,
                                    bool administrator, Word maxConnections) {
  // Every field is sent and none can be marked as unchanged, so a caller that wants to alter one
  // must pass the current values of the others, for example from GetRemoteUser.
  if (IsRemote())
    detail::WriteUser(*this, REQUEST_MODIFYUSER, userName, password, description, administrator, maxConnections);
}

void TRemoteLink::DeleteRemoteUser(const String& userName) {
  // On a local session this returns quietly, as if the user had been deleted.
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_DELETEUSER);
  exchange.Request().WriteText(userName);
  exchange.Run();
}

// --- databases ---------------------------------------------------------------------------------------

void TRemoteLink::AddRemoteDatabase(const String& databaseName, const String& description, const String& directory) {
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_ADDDB);
  // Three texts in a row: the server can tell them apart only by their order, so swapping two of
  // them would still make a well-formed request.
  exchange.Request().WriteText(databaseName);
  exchange.Request().WriteText(description);
  exchange.Request().WriteText(directory);
  exchange.Run();
}

void TRemoteLink::DeleteRemoteDatabase(const String& databaseName) {
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_DELETEDB);
  exchange.Request().WriteText(databaseName);
  exchange.Run();
}

// --- database rights --------------------------------------------------------------------------------

void TRemoteLink::GetRemoteDatabaseUserNames(const String& databaseName, TStrings& names) {
  // As with the user names, the list ends up empty when the session is local or the request fails.
  names.Clear();
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_GETDBUSERNAMES);
  exchange.Request().WriteText(databaseName);
  detail::AppendTexts(names, exchange.Run().ReadTexts());
}

void TRemoteLink::AddRemoteDatabaseUser(const String& databaseName, const String& userName, Cardinal rights) {
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_ADDDBUSER);
  exchange.Request().WriteText(databaseName);
  exchange.Request().WriteText(userName);
  // One bit per TDatabaseRight value: drRead (0) and drUpdate (2) make 1 + 4 = 5, and adding
  // drBackup (9) makes 5 + 512 = 517.
  exchange.Request().WriteCardinal(rights);
  exchange.Run();
}

void TRemoteLink::ModifyRemoteDatabaseUser(const String& databaseName, const String& userName, Cardinal rights) {
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_MODIFYDBUSER);
  exchange.Request().WriteText(databaseName);
  exchange.Request().WriteText(userName);
  // The request holds one whole mask and no way to say "add" or "take away", so pass the full set
  // of rights meant and not just the difference.
  exchange.Request().WriteCardinal(rights);
  exchange.Run();
}

void TRemoteLink::DeleteRemoteDatabaseUser(const String& databaseName, const String& userName) {
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_DELETEDBUSER);
  exchange.Request().WriteText(databaseName);
  exchange.Request().WriteText(userName);
  exchange.Run();
}

// --- configuration ------------------------------------------------------------------------------------

void TRemoteLink::GetRemoteConfig(bool& denyLogins, Word& maxConnections, Word& sessionTimeout,
                                   Word& deadSessionInterval, Word& deadSessionExpiry, Word& maxDeadSessions,
                                   String& tempDirectory, TStrings& allowedAddresses, TStrings& blockedAddresses) {
  // Only the two lists are emptied ahead of the exchange. After a failure or on a local session
  // they are empty, while the other outputs still hold what the caller put there.
  allowedAddresses.Clear();
  blockedAddresses.Clear();
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_GETCONFIG);
  TRemotePacket& reply = exchange.Run();
  // Read in exactly the order ModifyRemoteConfig writes. Five Words follow one another, so
  // swapping two of them would raise no error and only mix up the settings.
  const bool deny = reply.ReadBool();
  const Word maxConn = reply.ReadWord();
  const Word timeout = reply.ReadWord();
  const Word interval = reply.ReadWord();
  const Word expiry = reply.ReadWord();
  const Word maxDead = reply.ReadWord();
  String directory = reply.ReadText();
  const std::vector<String> allowed = reply.ReadTexts();
  const std::vector<String> blocked = reply.ReadTexts();
  // Both address lists have been read by now, so no failing read can leave the settings half
  // changed.
  denyLogins = deny;
  maxConnections = maxConn;
  sessionTimeout = timeout;
  deadSessionInterval = interval;
  deadSessionExpiry = expiry;
  maxDeadSessions = maxDead;
  tempDirectory = std::move(directory);
  detail::AppendTexts(allowedAddresses, allowed);
  detail::AppendTexts(blockedAddresses, blocked);
}

void TRemoteLink::ModifyRemoteConfig(bool denyLogins, Word maxConnections, Word sessionTimeout,
                                      Word deadSessionInterval, Word deadSessionExpiry, Word maxDeadSessions,
                                      const String& tempDirectory, const TStrings& allowedAddresses,
                                      const TStrings& blockedAddresses) {
  if (!IsRemote()) return;
  detail::TAdminExchange exchange(*this, REQUEST_MODIFYCONFIG);
  TRemotePacket& request = exchange.Request();
  // The whole configuration goes out each time; to change one setting, fetch the rest with
  // GetRemoteConfig and pass them back.
  request.WriteBool(denyLogins);
  request.WriteWord(maxConnections);
  request.WriteWord(sessionTimeout);
  request.WriteWord(deadSessionInterval);
  request.WriteWord(deadSessionExpiry);
  request.WriteWord(maxDeadSessions);
  request.WriteText(tempDirectory);
  request.WriteTexts(detail::ToTexts(allowedAddresses));  // entries are cut to 255 characters
  request.WriteTexts(detail::ToTexts(blockedAddresses));
  exchange.Run();
}

// --- the server's listener and state ---------------------------------------------------------------------

void TRemoteLink::StartRemoteServer() {
  // The unnamed exchange lives to the end of the statement, so the lock is held until Run has
  // returned.
  if (IsRemote()) detail::TAdminExchange(*this, REQUEST_STARTSERVER).Run();
}

void TRemoteLink::StopRemoteServer() {
  if (IsRemote()) detail::TAdminExchange(*this, REQUEST_STOPSERVER).Run();
}

Int64 TRemoteLink::GetRemoteUpTime() {
  // A local session gives 0 here and in the other numeric getters below, so check IsRemote first
  // where 0 could also be a real answer.
  if (!IsRemote()) return 0;
  // The temporary exchange is destroyed only after the result has been read, so the reply is still
  // under the session lock during ReadInt64.
  return detail::TAdminExchange(*this, REQUEST_GETUPTIME).Run().ReadInt64();
}

double TRemoteLink::GetRemoteMemoryUsage() {
  if (!IsRemote()) return 0.0;
  return detail::TAdminExchange(*this, REQUEST_GETMEMORYUSAGE).Run().ReadDouble();
}

String TRemoteLink::GetRemoteMainAddress() {
  if (!IsRemote()) return String();
  // The returned String is built before the exchange releases the lock.
  return detail::TAdminExchange(*this, REQUEST_GETMAINADDRESS).Run().ReadText();
}

Integer TRemoteLink::GetRemoteMainPort() {
  if (!IsRemote()) return 0;
  return detail::TAdminExchange(*this, REQUEST_GETMAINPORT).Run().ReadInteger();
}

String TRemoteLink::GetRemoteAdminAddress() {
  if (!IsRemote()) return String();
  return detail::TAdminExchange(*this, REQUEST_GETADMINADDRESS).Run().ReadText();
}

Integer TRemoteLink::GetRemoteAdminPort() {
  if (!IsRemote()) return 0;
  return detail::TAdminExchange(*this, REQUEST_GETADMINPORT).Run().ReadInteger();
}

Integer TRemoteLink::GetRemoteSessionCount() {
  if (!IsRemote()) return 0;
  // Each count is an exchange of its own and the lock is released afterwards. Sessions may come
  // and go before GetRemoteSessionInfo is called, so a loop over the indexes must be ready for
  // false.
  return detail::TAdminExchange(*this, REQUEST_GETSESSIONS).Run().ReadInteger();
}

Integer TRemoteLink::GetRemoteConnectedSessionCount() {
  if (!IsRemote()) return 0;
  return detail::TAdminExchange(*this, REQUEST_GETCONNECTEDSESSIONS).Run().ReadInteger();
}

bool TRemoteLink::GetRemoteSessionInfo(Integer index, Cardinal& sessionId, TDateTime& created,
                                        TDateTime& lastActivity, String& userName, String& currentAddress,
                                        bool& encrypted, String& lastAddress) {
  if (!IsRemote()) return false;
  detail::TAdminExchange exchange(*this, REQUEST_GETSESSIONINFO);
  exchange.Request().WriteInteger(index);
  TRemotePacket& reply = exchange.Run();
  // The reply opens with a flag; when it is false no further items are read and the outputs stay
  // untouched, just as on a local session.
  if (!reply.ReadBool()) return false;
  const Cardinal id = reply.ReadCardinal();
  // Times travel as doubles and are taken over as TDateTime without conversion.
  const TDateTime createdAt = reply.ReadDouble();
  const TDateTime activeAt = reply.ReadDouble();
  String user = reply.ReadText();
  String address = reply.ReadText();
  const bool isEncrypted = reply.ReadBool();
  String previous = reply.ReadText();
  sessionId = id;
  created = createdAt;
  lastActivity = activeAt;
  userName = std::move(user);
  currentAddress = std::move(address);
  encrypted = isEncrypted;
  lastAddress = std::move(previous);
  return true;
}

// Takes the id that GetRemoteSessionInfo returns, not the index passed to it. False means either a
// local session or that the server answered no.
bool TRemoteLink::RemoveRemoteSession(Cardinal sessionId) {
  if (!IsRemote()) return false;
  detail::TAdminExchange exchange(*this, REQUEST_REMOVESESSION);
  exchange.Request().WriteCardinal(sessionId);
  return exchange.Run().ReadBool();
}
