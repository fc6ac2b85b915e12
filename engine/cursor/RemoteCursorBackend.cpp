// The remote implementation's life cycle: the server's cursor is made with this object and
// opened, closed and freed with the client's.
#include "engine/cursor/RemoteCursorBackend.h"

#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/cursor/DataCursor.h"

TRemoteCursorBackend::TRemoteCursorBackend(TDataCursor& cursor, bool noServerCursor) : FCursor(cursor) {
  if (noServerCursor) return;
  TDataCursor& c = FCursor;
  TSessionLock lock(*c.GetSession());
  c.CheckConnected();
  c.SetRequestCode(REQUEST_CREATECURSOR);
  c.ClearRequest();
  const Cardinal database = c.FDatabase->RemoteHandle;
  c.PutItem(&database, 4);
  c.FinishRequest();
  c.SendRequest();
  c.CheckReplyError();
  c.FRemoteHandle = c.GetSession()->GetReply().ReadCardinal();
}

void TRemoteCursorBackend::Open(bool inExchange) { FCursor.RemoteOpen(inExchange); }

void TRemoteCursorBackend::BeginClose(std::exception_ptr& failure) {
  (void)failure;
  TDataCursor& c = FCursor;
  c.FReadAhead.reset();
  // A result cursor goes with its statement on the server.
  if (c.ResultCursor) return;
  try {
    c.RemoteSimple(REQUEST_CLOSECURSOR);
  } catch (...) {
    // The server closes the cursor with the session when it cannot be told now.
  }
}

void TRemoteCursorBackend::Discard() {
  TDataCursor& c = FCursor;
  if (c.ResultCursor || c.FRemoteHandle == 0) return;
  try {
    c.RemoteSimple(REQUEST_FREECURSOR);
  } catch (...) {
    // The server frees the cursor with the session when it cannot be told now.
  }
}

void TRemoteCursorBackend::Refresh() { FCursor.RemotePositionRequest(REQUEST_REFRESH); }
