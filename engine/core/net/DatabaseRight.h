#pragma once
// The rights of a user on a server database, by bit number: a rights mask, stored or sent, holds
// bit i for right i.
#include "platform/rtl/Types.h"

enum TDatabaseRight : Byte {
  drRead = 0,
  drInsert = 1,
  drUpdate = 2,
  drDelete = 3,
  drCreate = 4,
  drAlter = 5,
  drDrop = 6,
  drRename = 7,
  drMaintain = 8,
  drBackup = 9,
  drRestore = 10
};
