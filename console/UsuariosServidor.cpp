/*
 * Turns rows of the users table into server accounts and rights. UserDatabaseRights maps the
 * current row's flags to rights, SetDatabaseRights sends them, and AddServerUser creates the
 * server user and then its database user. These read whichever row is current, so the caller must
 * place the cursor first. SyncServerUsers does so itself: it collects the distinct names, stops
 * unless its checks pass, and only then deletes the server's users and adds them again row by row.
 */
#include "console/UsuariosServidor.h"

#include <vector>

#include "console/ProgramNames.h"
#include "platform/rtl/Assert.h"
#include "console/Utilidades.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

bool Flag(TDataSet* Users, const char* Name) { return Users->FieldByName(Name)->GetAsBoolean(); }

bool Editing(TDataSet* Table) { return Table->GetState() == dsEdit || Table->GetState() == dsInsert; }

}  // namespace

TDatabaseRights UserDatabaseRights(TDataSet* Users) {
  const bool admin = Flag(Users, "fAdmin");
  // Reading is granted whatever the flags say; create, alter and drop come with fAdmin alone. A
  // row with only fCrear set gives read and insert.
  TDatabaseRights rights{drRead};
  if (admin || Flag(Users, "fCrear")) rights.Include(drInsert);
  if (admin || Flag(Users, "fModificar")) rights.Include(drUpdate);
  if (admin || Flag(Users, "fEliminar")) rights.Include(drDelete);
  if (admin) {
    rights.Include(drCreate);
    rights.Include(drAlter);
    rights.Include(drDrop);
  }
  return rights;
}

String UserRightsSummary(TDataSet* Users) {
  if (Flag(Users, "fAdmin")) return "Administrator (all rights granted)";
  String text;
  auto add = [&text](const char* Item) {
    if (!text.empty()) text += '-';
    text += Item;
  };
  // The six flags together shorten to one phrase; otherwise those set are listed after Read, as in
  // "Read-Create-Print". The two flags tested further down are added in both cases.
  bool all = true;
  for (const char* f : {"fCrear", "fModificar", "fEliminar", "fBdsAux", "fImprimir", "fExportar"})
    all = all && Flag(Users, f);
  if (all) {
    add("All rights granted");
  } else {
    add("Read");
    const std::pair<const char*, const char*> items[] = {{"fCrear", "Create"},   {"fModificar", "Modify"},
                                                         {"fEliminar", "Delete"}, {"fBdsAux", "Aux. DBs."},
                                                         {"fImprimir", "Print"},  {"fExportar", "Export"}};
    for (const auto& [field, item] : items)
      if (Flag(Users, field)) add(item);
  }
  if (Flag(Users, "fSoloRegistrosPropios")) add("Own records");
  if (Flag(Users, "fCambiarClave")) add("Change password");
  return text;
}

Integer CountAdministrators(TZDBTable* Users) {
  // A second table on the same session, database and name, so that counting neither moves the
  // caller's cursor nor changes its filter.
  TZDBTable admins(nullptr);
  admins.SetSessionName(Users->GetSessionName());
  admins.SetDatabaseName(Users->GetDatabaseName());
  admins.SetTableName(Users->GetTableName());
  admins.SetFilter("fAdmin = True");
  admins.SetFiltered(true);
  admins.Open();
  TScopeExit close([&] { admins.Close(); });
  Integer count = 0;
  for (admins.First(); !admins.GetEof(); admins.Next()) ++count;
  return count;
}

void SetDatabaseRights(TZDBSession* Admin, TZDBTable* Users, bool Add) {
  if (!Admin->GetActive() || !Users->GetActive()) return;
  const TDatabaseRights rights = UserDatabaseRights(Users);
  const String name = Users->FieldByName("sUsuario")->GetAsString();
  if (Add)
    Admin->AddRemoteDatabaseUser(RemoteDatabaseName, name, rights);
  else
    Admin->ModifyRemoteDatabaseUser(RemoteDatabaseName, name, rights);
}

void AddServerUser(TZDBSession* Admin, TZDBTable* Users) {
  Admin->AddRemoteUser(Users->FieldByName("sUsuario")->GetAsString(), Users->FieldByName("sPassword")->GetAsString(),
                       "", Flag(Users, "fAdmin"), UserMaxConnections);
  SetDatabaseRights(Admin, Users, true);
}

void SyncServerUsers(TZDBSession* Admin, TZDBTable* Users, const String& LoginUser) {
  if (!Admin->GetActive()) return;
  TWaitCursorScope wait;
  // Remembered so that a table the caller had open stays open.
  const bool opened = !Users->GetActive();
  if (opened) Users->Open();
  TScopeExit close([&] {
    if (opened) Users->Close();
  });
  // The walk below moves the cursor, which must not happen in the middle of an edit.
  ZDB_ASSERT(!Editing(Users));
  // The distinct names in index order, each with its first row.
  std::vector<String> names;
  std::vector<TBookmark> rows;
  bool loginIsAdministrator = false;
  {
    Users->DisableControls();
    TScopeExit enable([&] { Users->EnableControls(); });
    const TBookmark here = Users->GetBookmark();
    // Declared after the guard for the controls, so it runs first: the cursor is back before the
    // controls follow the table again.
    TScopeExit back([&] {
      if (!here.empty() && Users->BookmarkValid(here)) Users->GotoBookmark(here);
    });
    for (Users->First(); !Users->GetEof(); Users->Next()) {
      const String name = Users->FieldByName("sUsuario")->GetAsString();
      if (Flag(Users, "fAdmin") && SameText(name, LoginUser)) loginIsAdministrator = true;
      bool seen = false;
      for (const String& n : names) seen = seen || SameText(n, name);
      // Names are compared without regard to case: "Admin" and "ADMIN" make one user, from the row
      // met first.
      if (seen) continue;
      names.push_back(name);
      rows.push_back(Users->GetBookmark());
    }
  }
  if (!loginIsAdministrator) return;
  TStringList serverUsers, databaseUsers;
  Admin->GetRemoteUserNames(&serverUsers);
  Admin->GetRemoteDatabaseUserNames(RemoteDatabaseName, &databaseUsers);
  const Integer count = Integer(names.size());
  if (serverUsers.GetCount() == count && databaseUsers.GetCount() == count) return;
  // The rebuild deletes the existing accounts, so it goes ahead only while a single session is
  // connected.
  if (Admin->GetRemoteConnectedSessionCount() != 1) return;
  // Database users go before server users, the reverse of the order in which AddServerUser creates
  // them.
  for (Integer i = 0; i < databaseUsers.GetCount(); ++i) {
    try {
      Admin->DeleteRemoteDatabaseUser(RemoteDatabaseName, databaseUsers.Get(i));
    } catch (const std::exception&) {
      ReportUnthrowable("Error deleting a database user");
    }
  }
  for (Integer i = 0; i < serverUsers.GetCount(); ++i) {
    try {
      Admin->DeleteRemoteUser(serverUsers.Get(i));
    } catch (const std::exception&) {
      ReportUnthrowable("Error deleting a server user");
    }
  }
  // The bookmarks from the first walk can still be used because the table has stayed open since.
  Users->DisableControls();
  TScopeExit enable([&] { Users->EnableControls(); });
  for (const TBookmark& row : rows) {
    try {
      Users->GotoBookmark(row);
      AddServerUser(Admin, Users);
    } catch (const std::exception&) {
      ReportUnthrowable("Error adding a server user");
    }
  }
}
