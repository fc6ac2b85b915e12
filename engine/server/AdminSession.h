#pragma once
// A session of the administration port: no engine session and no engine events.
#include "engine/server/BaseSession.h"

class TAdminSession : public TBaseSession {
 public:
  using TBaseSession::TBaseSession;
};
