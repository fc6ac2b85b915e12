#pragma once
// The product's users as the server knows them: a server user and a database
// user of the product's remote database for each row of "BdRedUsuarios", with
// the rights the row grants; the rights summary the users page shows.
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "platform/rtl/DataSet.h"

// Every product user may open this many connections.
inline constexpr Word UserMaxConnections = 100;

// The database rights of the users table's current row.
TDatabaseRights UserDatabaseRights(TDataSet* Users);
// "sDerechos" of the current row.
String UserRightsSummary(TDataSet* Users);
// The rows with "fAdmin" set, counted on a filtered table of their own.
Integer CountAdministrators(TZDBTable* Users);
// The current row's database user, added or modified; nothing unless both the
// session and the table are open.
void SetDatabaseRights(TZDBSession* Admin, TZDBTable* Users, bool Add);
// The current row's server user (empty description, 100 connections) and its database user.
void AddServerUser(TZDBSession* Admin, TZDBTable* Users);

// After a login: when the server's user counts differ from the table's distinct
// names and the console is the server's only client, the server's users are
// rebuilt from the table. A table without LoginUser as an administrator is no
// basis for that (it would lock the administrator out): nothing is changed.
// Each name is created once, from its first row in index order; a user that
// fails does not stop the others.
void SyncServerUsers(TZDBSession* Admin, TZDBTable* Users, const String& LoginUser);
