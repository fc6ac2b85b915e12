/*
 * Takes a connection for one user and remembers the name, so Release gives back exactly that one.
 */
#include "engine/server/CountedUser.h"

#include "engine/server/Configuration.h"

bool TCountedUser::Count(const String& userName) {
  if (!FConfiguration.AddUserConnection(userName)) return false;
  FCounted = true;
  FUser = userName;
  return true;
}

bool TCountedUser::Recount(const String& userName) {
  const String previousUser = FCounted ? FUser : String();
  // Released first, so the same user logging in again does not need a second free connection.
  Release();
  if (Count(userName)) return true;
  if (!previousUser.empty()) Count(previousUser);
  return false;
}

void TCountedUser::Release() {
  if (!FCounted) return;
  FCounted = false;
  FConfiguration.RemoveUserConnection(FUser);
  FUser.clear();
}
