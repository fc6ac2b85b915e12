/*
 * Defines the message texts that the session, database and dataset components raise, together with
 * the version string. Code elsewhere names a message by its identifier: SetDatabaseName, for
 * instance, passes the address of SZDBDatabaseOpen to LoadResString and raises the text it gets
 * back. The definitions hold no state and need no order of use.
 */
#pragma once
// Refusals of the component layer (plain database errors, not engine errors).
#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(SZDBEngineActive, "Cannot perform this operation when the engine is active");
RESOURCESTRING(SZDBEngineExists, "An engine component already exists");
RESOURCESTRING(SZDBEmptyExtension, "A table file extension cannot be empty");
// The %s needs exactly one string argument, so this text has to go through a formatting call,
// unlike the plain ones around it.
RESOURCESTRING(SZDBInvalidSessionName, "Session name '%s' is not valid");
RESOURCESTRING(SZDBRemoteServerSession, "Cannot activate a remote session with the server engine");
RESOURCESTRING(SZDBSessionNameMissing, "Session name is missing");
RESOURCESTRING(SZDBSessionActive, "Cannot perform this operation on an active session");
RESOURCESTRING(SZDBSessionInactive, "Cannot perform this operation on an inactive session");
RESOURCESTRING(SZDBAutoSessionActive, "Cannot perform this operation on the active auto-session");
RESOURCESTRING(SZDBDuplicateSessionName, "Session name '%s' already exists");
RESOURCESTRING(SZDBAutoSessionExclusive, "The active auto-session can be the only active session");
RESOURCESTRING(SZDBAutoSessionExists, "This auto-session already exists");
// TZDBDBDataSet::SetDatabaseName raises this even for a closed dataset, as long as a usage flag
// still holds the database.
RESOURCESTRING(SZDBDatabaseOpen, "Cannot perform this operation on an open database");
RESOURCESTRING(SZDBDatabaseClosed, "Cannot perform this operation on a closed database");
RESOURCESTRING(SZDBDatabaseNameMissing, "Database name is missing");
RESOURCESTRING(SZDBInvalidDatabaseName, "Database name '%s' is not valid");
RESOURCESTRING(SZDBDuplicateDatabaseName, "Database name '%s' already exists");
RESOURCESTRING(SZDBTransactionActive, "Database '%s' already has an active transaction");
RESOURCESTRING(SZDBNoTransaction, "Database '%s' has no active transaction");

// The version text every component reports.
inline constexpr const char* ZDBEngineVersion = "4.26 Build 3";
