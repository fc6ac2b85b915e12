// The session component's server administration calls: one request and one reply each over the
// engine session, which holds its request lock for the whole exchange.
#include "engine/components/ZDBSession.h"
#include "platform/rtl/StringList.h"

namespace detail {
namespace {

// Keeps the front of the text: 300 characters become the first 255, while 255 or fewer pass
// unchanged. The caller is not told of a cut. Adding, changing and deleting all cut the same way,
// so a user added under an overlong name is still addressed by the same shortened name later, but
// two names that differ only after character 255 become one.
String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

// Bits 11 and up are never sent.
Cardinal RightsBits(TDatabaseRights rights) { return Cardinal(rights.Bits() & 0x7FF); }

// The lists are emptied before the session type is looked at, so a local session returns an empty
// list and not the caller's old entries. Null is accepted because callers may not want the list.
void ClearList(TStrings* list) {
  if (list != nullptr) list->Clear();
}

// The engine session reads into a list it is given; a caller may pass none.
class TListArgument {
 public:
  // With a null argument FList points into this very object, so a copy would refer to the scratch
  // list of the original. Use it as a named local that outlives the call it serves.
  explicit TListArgument(TStrings* list) : FList(list != nullptr ? list : &FScratch) {}
  TStrings& operator*() { return *FList; }

 private:
  TStringList FScratch;
  TStrings* FList;
};

}  // namespace
}  // namespace detail

void TZDBSession::GetRemoteUserNames(TStrings* Names) {
  // The check comes before the list is cleared, so on an inactive session the caller's list keeps
  // its contents.
  CheckActive();
  detail::ClearList(Names);
  if (TDataSession* s = RemoteSession()) {
    detail::TListArgument names(Names);
    s->GetLink().GetRemoteUserNames(*names);
  }
}

void TZDBSession::GetRemoteUser(const String& UserName, String& Password, String& Description,
                                bool& IsAdministrator, Word& MaxConnections) {
  CheckActive();
  TDataSession* s = RemoteSession();
  // A local session has no users to ask for. The strings are emptied, while IsAdministrator and
  // MaxConnections keep what the caller put in.
  if (s == nullptr) {
    Password.clear();
    Description.clear();
    return;
  }
  s->GetLink().GetRemoteUser(detail::ShortText(UserName), Password, Description, IsAdministrator, MaxConnections);
}

void TZDBSession::AddRemoteUser(const String& UserName, const String& Password, const String& Description,
                                bool IsAdministrator, Word MaxConnections) {
  CheckActive();
  // RemoteSession is null for a local session, and the call then returns without doing anything.
  // As there is no result, a caller who needs to know whether a request was sent has to look at
  // the session type. The other void calls here work the same way.
  if (TDataSession* s = RemoteSession())
    s->GetLink().AddRemoteUser(detail::ShortText(UserName), detail::ShortText(Password), detail::ShortText(Description),
                     IsAdministrator, MaxConnections);
}

// The request carries the password, the description, the flag and the limit together, with no way
// to mark one as unchanged. To alter a single value, pass the current values of the others along
// with it.
void TZDBSession::ModifyRemoteUser(const String& UserName, const String& Password, const String& Description,
                                   bool IsAdministrator, Word MaxConnections) {
  CheckActive();
  if (TDataSession* s = RemoteSession())
    s->GetLink().ModifyRemoteUser(detail::ShortText(UserName), detail::ShortText(Password), detail::ShortText(Description),
                        IsAdministrator, MaxConnections);
}

void TZDBSession::DeleteRemoteUser(const String& UserName) {
  CheckActive();
  if (TDataSession* s = RemoteSession()) s->GetLink().DeleteRemoteUser(detail::ShortText(UserName));
}

void TZDBSession::GetRemoteDatabaseUserNames(const String& DatabaseName, TStrings* Names) {
  CheckActive();
  detail::ClearList(Names);
  if (TDataSession* s = RemoteSession()) {
    detail::TListArgument names(Names);
    s->GetLink().GetRemoteDatabaseUserNames(detail::ShortText(DatabaseName), *names);
  }
}

// Rights travel as a bit mask of which RightsBits keeps bits 0 to 10: a set whose bits are 0x803
// is sent as 0x003.
void TZDBSession::AddRemoteDatabaseUser(const String& DatabaseName, const String& UserName, TDatabaseRights Rights) {
  CheckActive();
  if (TDataSession* s = RemoteSession())
    s->GetLink().AddRemoteDatabaseUser(detail::ShortText(DatabaseName), detail::ShortText(UserName), detail::RightsBits(Rights));
}

void TZDBSession::ModifyRemoteDatabaseUser(const String& DatabaseName, const String& UserName,
                                           TDatabaseRights Rights) {
  CheckActive();
  if (TDataSession* s = RemoteSession())
    s->GetLink().ModifyRemoteDatabaseUser(detail::ShortText(DatabaseName), detail::ShortText(UserName),
                                detail::RightsBits(Rights));
}

void TZDBSession::DeleteRemoteDatabaseUser(const String& DatabaseName, const String& UserName) {
  CheckActive();
  if (TDataSession* s = RemoteSession())
    s->GetLink().DeleteRemoteDatabaseUser(detail::ShortText(DatabaseName), detail::ShortText(UserName));
}

void TZDBSession::GetRemoteConfig(bool& DenyLogins, Word& MaxConnections, Word& SessionTimeout,
                                  Word& DeadSessionInterval, Word& DeadSessionExpiry, Word& MaxDeadSessions,
                                  String& TempDirectory, TStrings* AllowedAddresses, TStrings* BlockedAddresses) {
  CheckActive();
  detail::ClearList(AllowedAddresses);
  detail::ClearList(BlockedAddresses);
  TDataSession* s = RemoteSession();
  // On a local session the lists are already empty and the directory is cleared here, but
  // DenyLogins and the numbers are left as the caller passed them.
  if (s == nullptr) {
    TempDirectory.clear();
    return;
  }
  // Each list gets its own wrapper, so if both arguments are null the allowed and blocked
  // addresses still go to separate scratch lists.
  detail::TListArgument allowed(AllowedAddresses);
  detail::TListArgument blocked(BlockedAddresses);
  s->GetLink().GetRemoteConfig(DenyLogins, MaxConnections, SessionTimeout, DeadSessionInterval, DeadSessionExpiry,
                     MaxDeadSessions, TempDirectory, *allowed, *blocked);
}

void TZDBSession::ModifyRemoteConfig(bool DenyLogins, Word MaxConnections, Word SessionTimeout,
                                     Word DeadSessionInterval, Word DeadSessionExpiry, Word MaxDeadSessions,
                                     const String& TempDirectory, TStrings* AllowedAddresses,
                                     TStrings* BlockedAddresses) {
  CheckActive();
  if (TDataSession* s = RemoteSession()) {
    // A null list is replaced by an empty scratch list, so null means "no addresses" in the
    // request and not "leave the present addresses alone".
    detail::TListArgument allowed(AllowedAddresses);
    detail::TListArgument blocked(BlockedAddresses);
    s->GetLink().ModifyRemoteConfig(DenyLogins, MaxConnections, SessionTimeout, DeadSessionInterval, DeadSessionExpiry,
                          MaxDeadSessions, detail::ShortText(TempDirectory), *allowed, *blocked);
  }
}

void TZDBSession::StartRemoteServer() {
  CheckActive();
  if (TDataSession* s = RemoteSession()) s->GetLink().StartRemoteServer();
}

void TZDBSession::StopRemoteServer() {
  CheckActive();
  if (TDataSession* s = RemoteSession()) s->GetLink().StopRemoteServer();
}

// A local session answers 0 as well, so a zero does not prove that a server reported it. The
// single-value getters below follow the same pattern, with 0, 0.0 or an empty string.
Int64 TZDBSession::GetRemoteUpTime() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteUpTime() : 0;
}

double TZDBSession::GetRemoteMemoryUsage() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteMemoryUsage() : 0.0;
}

String TZDBSession::GetRemoteMainAddress() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteMainAddress() : String();
}

Integer TZDBSession::GetRemoteMainPort() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteMainPort() : 0;
}

String TZDBSession::GetRemoteAdminAddress() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteAdminAddress() : String();
}

Integer TZDBSession::GetRemoteAdminPort() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteAdminPort() : 0;
}

Integer TZDBSession::GetRemoteSessionCount() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteSessionCount() : 0;
}

Integer TZDBSession::GetRemoteConnectedSessionCount() {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr ? s->GetLink().GetRemoteConnectedSessionCount() : 0;
}

bool TZDBSession::GetRemoteSessionInfo(Integer SessionNumber, Integer& SessionID, TDateTime& CreatedOn,
                                       TDateTime& LastConnectedOn, String& UserName, String& UserAddress,
                                       bool& Encrypted, String& LastUserAddress) {
  CheckActive();
  TDataSession* s = RemoteSession();
  // False tells the caller that there is no such session; the dates, the ID and the Encrypted flag
  // have then not been written.
  if (s == nullptr) {
    UserName.clear();
    UserAddress.clear();
    LastUserAddress.clear();
    return false;
  }
  // The link wants an unsigned reference while callers hold a signed Integer, so a local carries
  // the value across. It is copied back only when a session was found; otherwise the caller's
  // SessionID stays as it was.
  Cardinal id = Cardinal(SessionID);
  const bool found =
      s->GetLink().GetRemoteSessionInfo(SessionNumber, id, CreatedOn, LastConnectedOn, UserName, UserAddress, Encrypted,
                              LastUserAddress);
  if (found) SessionID = Integer(id);
  return found;
}

// The cast reverses the one in GetRemoteSessionInfo: an ID of 0xFFFFFFFE reaches the caller as -2
// and is turned back into 0xFFFFFFFE here. False can mean a local session as well as a refusal by
// the link, and the null test must stay first because && then skips the call.
bool TZDBSession::RemoveRemoteSession(Integer SessionID) {
  CheckActive();
  TDataSession* s = RemoteSession();
  return s != nullptr && s->GetLink().RemoveRemoteSession(Cardinal(SessionID));
}
