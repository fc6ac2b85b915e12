// The data port's cursor requests, served by the engine's cursor request server on the session's
// own objects.
#include "engine/core/net/Session.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/server/ServerCursorHost.h"
#include "engine/server/ServerThread.h"

void TServerThread::HandleCursorRequest(TDataRequest& r) {
  TServerCursorHost host(*this);
  TCursorRequestServer(host, r.In, r.Out).Serve(r.Code);
}
