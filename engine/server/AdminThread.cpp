#include "engine/server/AdminThread.h"

#include "engine/server/DataServer.h"

TAdminThread::TAdminThread(TDataServer* server) : TBaseThread(server), DataServer(server) {}

void TAdminThread::EndConnection() {
  TBaseThread::EndConnection();
  if (Session) DataServer->EndAdminSessionConnection(Session);
}
