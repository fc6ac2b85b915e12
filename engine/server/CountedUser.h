#pragma once
// The user whose connection a client connection holds against the user's maximum connections,
// from login or reconnect until the connection ends.
#include "platform/rtl/Types.h"

class TConfiguration;

class TCountedUser {
 public:
  explicit TCountedUser(TConfiguration& configuration) : FConfiguration(configuration) {}
  TCountedUser(const TCountedUser&) = delete;
  TCountedUser& operator=(const TCountedUser&) = delete;

  // False when the user already has all its connections; nothing is counted then.
  bool Count(const String& userName);
  // A second login: the user counted so far gives its connection back first, and takes it again
  // when `userName` is refused.
  bool Recount(const String& userName);
  void Release();

 private:
  TConfiguration& FConfiguration;
  String FUser;
  bool FCounted = false;
};
