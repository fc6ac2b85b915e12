#include "engine/server/BaseSession.h"

#include "platform/rtl/DateTime.h"

TBaseSession::TBaseSession(TConnectionServer* server) : Server(server), SessionId(GetHandle()) {
  Created = Now();
  LastActivity = Created;
}
