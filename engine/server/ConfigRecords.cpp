/*
 * Prepares the name lists of the configuration, giving each database and procedure its own user
 * list before any entry can be added.
 */
#include "engine/server/ConfigRecords.h"

void MakeConfigNameList(TStringList& list) {
  list.SetOwnsObjects(true);
  list.SetCaseSensitive(false);
  list.SetDuplicates(dupIgnore);
  list.SetSorted(true);
}

TConfigDatabase::TConfigDatabase(TConfiguration* configuration) : Configuration(configuration) {
  MakeConfigNameList(DatabaseUsers);
}

TConfigProcedure::TConfigProcedure(TConfiguration* configuration) : Configuration(configuration) {
  MakeConfigNameList(ProcedureUsers);
}
