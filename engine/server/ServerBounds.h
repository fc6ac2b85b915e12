#pragma once
// The bounds a server program sets for the servers it starts: connections that have not logged
// in yet, clients that stop reading, statements too large to plan. They belong to the program's
// own settings, never to the stored configuration.
#include "engine/server/ConnectionServer.h"

inline constexpr Integer DefaultMaxStatementTables = 64;

struct TServerBounds {
  Integer LoginTimeoutMs = DefaultLoginTimeoutMs;
  Integer MaxPendingLogins = DefaultMaxPendingLogins;
  // How long a reply may wait for a client to take its next bytes.
  Integer SendTimeoutMs = DefaultSendTimeoutMs;
  // Tables one statement may name, its sub-queries' included.
  Integer MaxStatementTables = DefaultMaxStatementTables;
};

// What a data server takes when it is made; a running one keeps its own.
TServerBounds GetServerBounds();
// Values below 1 keep the default.
void SetServerBounds(const TServerBounds& bounds);
