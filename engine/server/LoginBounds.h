#pragma once
// The bounds on connections that have not logged in yet, as the server program sets them for the
// servers it starts. They belong to the program's own settings, never to the stored configuration.
#include "engine/server/ConnectionServer.h"

struct TLoginBounds {
  Integer TimeoutMs = DefaultLoginTimeoutMs;
  Integer MaxPending = DefaultMaxPendingLogins;
};

// What a data server takes when it is made; a running one keeps its own.
TLoginBounds GetLoginBounds();
// Values below 1 keep the default.
void SetLoginBounds(const TLoginBounds& bounds);
