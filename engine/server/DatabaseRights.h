#pragma once
// The rights of a data session's user on its open databases: each open database carries the
// rights set it was opened with, and each check refuses with 11288 naming user and database.
#include "platform/rtl/Types.h"

class TDataDirectory;
class TServerThread;

inline constexpr Integer RightRead = 0;
inline constexpr Integer RightInsert = 1;
inline constexpr Integer RightUpdate = 2;
inline constexpr Integer RightDelete = 3;
inline constexpr Integer RightCreate = 4;
inline constexpr Integer RightAlter = 5;
inline constexpr Integer RightDrop = 6;
inline constexpr Integer RightRename = 7;
inline constexpr Integer RightMaintain = 8;
inline constexpr Integer RightBackup = 9;
inline constexpr Integer RightRestore = 10;

// The rights set of an open database of the thread's session: the set given when it was opened,
// else all rights for "Memory" and the user's configured rights for any other.
Cardinal GetDirectoryRights(TServerThread& thread, TDataDirectory* database);
// Raises 11288 (user, database name) unless bit `right` (0..10) is in the database's set.
void CheckRight(TServerThread& thread, const String& userName, TDataDirectory* database, Integer right);

void CheckReadRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckInsertRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckUpdateRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckDeleteRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckCreateRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckAlterRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckDropRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckRenameRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckMaintainRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckBackupRight(TServerThread& thread, const String& userName, TDataDirectory* database);
void CheckRestoreRight(TServerThread& thread, const String& userName, TDataDirectory* database);

// The right a request needs on the database of its handle, checked before its further values are
// read; -1 for requests that need none.
Integer RequiredRight(Word requestCode);

// True when the user holds none of insert, update and delete: tables are read-only for him.
bool IsReadOnlyRights(Cardinal rights);
