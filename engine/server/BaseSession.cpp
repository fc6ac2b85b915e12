#include "engine/server/BaseSession.h"

#include "engine/server/BaseThread.h"
#include "engine/server/ConnectionServer.h"
#include "platform/rtl/Assert.h"

TBaseSession::TBaseSession(TConnectionServer* server) : Server(server), SessionId(GetHandle()) {
  Created = Server ? Server->GetNow() : Now();
  LastActivity = Created;
}

void TBaseSession::AttachThread(TBaseThread* thread) {
  // One connection serves one session, and a session has one connection: enforced by
  // TBaseThread::DispatchSessionRequest (no second connect) and TDataServer::ReattachSession (busy).
  ZDB_ASSERT(thread->Session == nullptr);
  ZDB_ASSERT(Thread == nullptr || Thread == thread);
  thread->Session = this;
  Thread = thread;
  ConnectAddress = thread->ClientAddress;
  LastConnectAddress = thread->ClientAddress;
  ClientName = thread->ClientName;
  ClientProcess = thread->ClientProcess;
  Encrypted = thread->Encrypted;
  LastActivity = Server->GetNow();
}

void TBaseSession::DetachThread() {
  if (!IsLoggedIn()) {
    DoLogout();
  } else {
    if (!Thread) return;
    DoDisconnect();
  }
  if (Thread) Unbind();
}

void TBaseSession::Unbind() {
  ZDB_ASSERT(Thread != nullptr && Thread->Session == this);  // the binding is made and undone in pairs
  Thread->CloseConnection();
  LastActivity = Server->GetNow();
  Thread->Session = nullptr;
  ConnectAddress.clear();
  Encrypted = false;
  Thread = nullptr;
}
