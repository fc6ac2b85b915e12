/*
 * Creates and ends a session, keeps its settings and passes engine callbacks to the application's
 * handlers. The single-option setters go through SetOptions, the one place here that compares,
 * stores and sends a change. FRemote decides whether the link or the local password list is
 * cleaned up at the end. CreateSession builds a session for an engine and registers it there
 * together with the routine that deletes it.
 */
#include "engine/core/net/Session.h"

#include "engine/core/storage/DataDirectory.h"

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Longer text is cut without an error: 300 characters come back as the first 255.
String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

}  // namespace
}  // namespace detail

// --- the session ----------------------------------------------------------------------------

TDataSession::TDataSession(TDataEngine* engine)
    : TStorageSession(engine ? engine : Engine(), this), FLink(*this, FEngine) {
  FPrivateDir = GetTempDirectory();
}

TDataSession::~TDataSession() {
  // The ping thread works on this session: it goes first.
  FLink.StopPing();
  // FLink is a member and still exists here, so a directory being deleted can reach it. The
  // trigger component must outlive the databases.
  FreeDatabases();
  TriggerSessionComponent.reset();
  if (FRemote) {
    // An exception leaving a destructor would end the program, so a failed disconnect is
    // swallowed.
    try {
      FLink.Disconnect();
    } catch (...) {
      // The connection goes with the session either way.
    }
  } else {
    RemoveAllPasswords();
  }
}

String TDataSession::GetPrivateDir() const {
  // With no folder set, the current directory is read anew at each call, so the result follows a
  // later change of it.
  if (!FPrivateDir.empty()) return FPrivateDir;
  return IncludeTrailingPathDelimiter(Trim(GetCurrentDir()));
}

void TDataSession::SetPrivateDir(const String& value) {
  if (value.empty()) {
    // Storing an empty value switches GetPrivateDir back to the current directory.
    FPrivateDir.clear();
    return;
  }
  const String dir = detail::ShortText(IncludeTrailingPathDelimiter(Trim(value)));
  if (dir != FPrivateDir) FPrivateDir = dir;
}

void TDataSession::SetOptions(const TSessionOptions& value) {
  // An equal value costs no exchange with the server. A different one is stored before it is sent,
  // so it stays in FOptions even if sending raises.
  if (value == FOptions) return;
  FOptions = value;
  if (FRemote && FLink.LoggedIn) FLink.SendSessionParams();
}

void TDataSession::SetProgressSteps(Word value) {
  // The change is made on a copy: altered in place, FOptions would equal the value passed and
  // SetOptions would return without sending it.
  TSessionOptions options = FOptions;
  options.ProgressSteps = value;
  SetOptions(options);
}

void TDataSession::SetForceBufferFlush(bool value) {
  TSessionOptions options = FOptions;
  options.ForceBufferFlush = value;
  SetOptions(options);
}

void TDataSession::SetStrictChangeDetection(bool value) {
  TSessionOptions options = FOptions;
  options.StrictChangeDetection = value;
  SetOptions(options);
}

void TDataSession::SetLockRetryCount(Byte value) {
  TSessionOptions options = FOptions;
  options.LockRetryCount = value;
  SetOptions(options);
}

void TDataSession::SetLockWaitTime(Word value) {
  TSessionOptions options = FOptions;
  options.LockWaitTime = value;
  SetOptions(options);
}

void TDataSession::SetLockProtocol(TLockProtocol value) {
  TSessionOptions options = FOptions;
  options.LockProtocol = value;
  SetOptions(options);
}

void TDataSession::SetRemote(bool value) {
  // While connected the call is ignored without an error, so a caller that must know has to check
  // the mode itself.
  if (!FLink.Connected) FRemote = value;
}

// --- handlers -------------------------------------------------------------------------------------------

String TDataSession::DoResolveDatabase(const String& databaseName) {
  // Without a handler, or when the handler sets nothing, the result is empty.
  String directory;
  if (FOnResolveDatabase) FOnResolveDatabase(databaseName, directory);
  return detail::ShortText(directory);
}

Cardinal TDataSession::DoGetDatabaseRights(const String& databaseName) {
  return FOnDatabaseRights ? FOnDatabaseRights(databaseName) : 0;
}

void TDataSession::DoCheckRight(const String& databaseName, Integer right) {
  // There is no result to return, so a handler can refuse only by raising.
  if (FOnCheckRight) FOnCheckRight(databaseName, right);
}

void TDataSession::DoProcedureProgress(const String& status, Word percent, bool& abort) {
  if (FOnProcedureProgress) FOnProcedureProgress(status, percent, abort);
}

// --- free routines and the engine's session factory ------------------------------------------------------

void RunServerProcedure(TDataSession* session, const String& procedureName, const TParamBlock& params,
                        TParamBlock& results) {
  session->GetEngine()->DoServerProcedure(session, procedureName, params, results);
}

TDataSession* TDataEngine::CreateSession() {
  auto session = std::make_unique<TDataSession>(this);
  // Until AddSession returns, the unique_ptr still frees the session if registering raises.
  // Afterwards the registered routine is what deletes it.
  AddSession(session.get(), [](TDataSession* s) { delete s; });
  return session.release();
}
