/*
 * Connects cursor requests to one connection thread. Handles, cursor ownership and rights come
 * from the thread's session, errors go to the engine, and progress, log, filter and error
 * callbacks go through the thread to its client. The host keeps only a reference, so the thread
 * must outlive it.
 */
#include "engine/server/ServerCursorHost.h"

#include "engine/core/sys/SafeObject.h"
#include "engine/cursor/DataCursor.h"
#include "engine/server/DataServer.h"
#include "engine/server/DatabaseRights.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/rtl/Assert.h"

Int64 TServerCursorHost::GetClientVersion() const { return FThread.ClientVersion; }

void TServerCursorHost::RaiseError(Word code, const TEngineErrorContext& context) {
  FThread.DataServer->GetEngine().RaiseError(code, context);
}

TSafeObject* TServerCursorHost::FindObject(Cardinal handle) {
  // The search is limited to this session's handle owner; without a session there is nothing to
  // find and the result is null.
  return FThread.Session ? TSafeObject::Find(handle, FThread.Session->GetHandleOwner()) : nullptr;
}

void TServerCursorHost::AdoptCursor(TDataCursor& cursor) {
  // The database frees what is still registered with it when the session ends.
  // A listed session keeps its engine session until it is freed: enforced by TDataServer::FreeSession.
  ZDB_ASSERT(FThread.GetServerSession() != nullptr && FThread.GetServerSession()->EngineSession != nullptr);
  // The engine session becomes the owner, so a cursor that is never closed by request still has
  // someone to free it.
  cursor.SetOwner(FThread.GetServerSession()->EngineSession);
}

void TServerCursorHost::FreeCursor(TDataCursor* cursor) { delete cursor; }

void TServerCursorHost::CheckRight(Word code, TDataDirectory* database) {
  const Integer right = RequiredRight(code);
  // Requests that need no right give -1 and pass without touching the session; for the others a
  // session must exist. The leading :: is needed because this method's own name hides the free
  // function.
  if (right >= 0) ::CheckRight(FThread, FThread.Session->UserName, database, right);
}

bool TServerCursorHost::HasReadOnlyRights(TDataDirectory* database) {
  return IsReadOnlyRights(GetDirectoryRights(FThread, database));
}

TCursorRequestHost::TClientFilter TServerCursorHost::ClientFilter() {
  // The filter captures the thread's pointer instead of this host, so it may outlive the host but
  // not the thread.
  TServerThread* thread = &FThread;
  return [thread](const Byte* record, Integer recordSize, Integer physicalRecord) {
    return thread->CallbackFilter(record, recordSize, physicalRecord);
  };
}

void TServerCursorHost::CallbackProgress(Word percent) { FThread.CallbackProgress(percent); }

void TServerCursorHost::CallbackSteppedProgress(const String& step, Word percent) {
  FThread.CallbackSteppedProgress(step, percent);
}

void TServerCursorHost::CallbackLog(const String& line) { FThread.CallbackLog(line); }

void TServerCursorHost::CallbackDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking) {
  FThread.CallbackDataLost(cause, context, doContinue, stopAsking);
}

Byte TServerCursorHost::CallbackStreamError(const Byte* record, const Byte* otherRecord, Integer recordSize,
                                            Integer physicalRecord, Byte operation, bool retry,
                                            const std::exception& error) {
  // The thread takes the retry flag as a number, hence 1 or 0; its answer is returned unchanged.
  return FThread.CallbackStreamError(record, otherRecord, recordSize, physicalRecord, operation, retry ? 1 : 0, error);
}
