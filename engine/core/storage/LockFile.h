#pragma once
// The database lock file: the list of the database's tables, whose positions are the
// tables' slots, and the byte ranges far beyond its end through which sessions and
// processes coordinate database, table and transaction locks.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/EngineLimits.h"
#include "engine/core/file/EngineFile.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TDataDirectoryLocks;

// Bits of TDataTableLocks::Held.
inline constexpr Byte LockHeldRead = 1;
inline constexpr Byte LockHeldWrite = 2;
inline constexpr Byte LockHeldTrans = 4;

// One table's lock state in its database's lock file.
class TDataTableLocks {
 public:
  TDataTableLocks(TDataDirectoryLocks* owner, Integer slot, const String& tableName)
      : Owner(owner), Slot(slot), TableName(tableName) {}

  TDataDirectoryLocks* Owner;
  Integer Slot;  // 1-based
  String TableName;
  Byte Held = 0;
  // The process's hold of the read region that the read lock joined (TSharedReadSlots); 0 when
  // locks are off, so that nothing can be told from it.
  UInt64 ReadHold = 0;

  bool Holds(Byte bits) const { return (Held & bits) != 0; }
  // False without touching the file while this entry holds any of its locks.
  bool ReadLockTable();
  void ReadUnlockTable();
  // Returns whether the transaction byte was taken here.
  bool WriteLockTable(bool withTransByte);
  void WriteUnlockTable(bool withTransByte);
  // False when the byte is already held.
  bool TransLockTable();
  void TransUnlockTable();

  Int64 ReadRegionBase() const;
  Int64 WriteRegionOffset() const;
  Int64 TransByteOffset() const;

 private:
  [[noreturn]] void Fail(Word code, bool withTable = true) const;
};

class TDataDirectoryLocks {
 public:
  // directory ends with a path delimiter (empty for the in-memory database without one).
  TDataDirectoryLocks(TDataEngine* engine, const String& directory, bool inMemory);
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // The name errors carry; the directory without its delimiter when unset.
  std::function<String()> DisplayName;
  // The directory's data extension, for the tables listed when the file is made.
  String DataExtension;

  void Open();
  // The table's entry, registered in the file when new (9480 past 4,096 tables).
  TDataTableLocks* GetTableLocks(const String& tableName);
  TDataTableLocks* FindTableLocks(const String& tableName) const;

  bool LockRandomSlot(Word& r, Cardinal retryCount, Cardinal waitMs, Int64 regionBase);
  bool UnlockSlot(Word r, Int64 regionBase);
  bool LockRegion(Cardinal retryCount, Cardinal waitMs, Int64 length, Int64 offset);
  bool UnlockRegion(Int64 length, Int64 offset);

  void ReadLockDatabase();
  void ReadUnlockDatabase();
  void WriteLockDatabase();
  void WriteUnlockDatabase();
  void TransLockAll();
  void TransUnlockAll();
  void WriteLockAllTables();
  void WriteUnlockAllTables();

  void ReadTableList();
  void WriteTableList();

  bool GetLocksDisabled() const { return LocksDisabled; }
  Cardinal GetCounter() const { return Counter; }
  Integer GetTableCount() const { return Integer(Tables.size()); }
  TDataTableLocks* GetTable(Integer index) const { return Tables[index].get(); }
  String GetFileName() const { return FLockFile.FileName; }
  // The process's one object for the lock file: what every session's hold on it is keyed by.
  const void* GetLockFileObject() const { return FLockFile.GetFile(); }
  TDataEngine* GetEngine() const { return FEngine; }
  // Lock waits, retries and the regions: the engine's, fixed when it was activated.
  const TEngineLimits& GetLimits() const { return FLimits; }
  String GetDatabaseName() const;
  bool HoldsAllTrans() const { return FAllTransHeld; }

  bool LocksDisabled = false;

 private:
  void CreateLockFile();
  [[noreturn]] void Fail(Word code) const;

  TDataEngine* FEngine;
  const TEngineLimits& FLimits;
  String FDirectory;
  TEngineFile FLockFile;
  Cardinal Counter = 0;
  Word DatabaseReadByte = 0;
  std::vector<std::unique_ptr<TDataTableLocks>> Tables;
  bool FAllTransHeld = false;
  bool FAllWriteHeld = false;
};

// The list as stored in a lock file's bytes; false when the bytes cannot be a list
// (a file shorter than 8 bytes is an empty list with counter 0).
bool ParseLockFileList(const Byte* data, size_t size, Cardinal& counter, std::vector<String>& names);
std::vector<Byte> BuildLockFileList(Cardinal counter, const std::vector<String>& names);
