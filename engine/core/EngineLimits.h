#pragma once
// The engine's numeric settings as one value: cache limits, lock waits and retries, the
// filter threshold, the largest remote reply, and the lock geometry fixed at activation.
// Tables, locks and cursors are handed the value of the engine that owns them.
#include <cstdint>

#include "platform/rtl/Types.h"

struct TEngineLimits {
  Cardinal MaxTableDataBufferSize = 32768;
  Cardinal MaxTableDataBufferCount = 8192;
  Cardinal MaxTableIndexBufferSize = 65536;
  Cardinal MaxTableIndexBufferCount = 8192;
  Cardinal MaxTableBlobBufferSize = 32768;
  Cardinal MaxTableBlobBufferCount = 8192;
  Byte TableFilterIndexThreshhold = 1;
  Word TableReadLockWaitTime = 3;
  Word TableReadLockRetryCount = 32768;
  Word TableWriteLockWaitTime = 3;
  Word TableWriteLockRetryCount = 32768;
  Word TableTransLockWaitTime = 3;
  Word TableTransLockRetryCount = 32768;
  Word TableMaxReadLockCount = 100;
  // Decides the geometry below when the engine is activated.
  bool LargeFileSupport = false;
  // Tables opened exclusively on a local file system read through a view of their files
  // (fewer system calls on large scans). Off: every read asks the system.
  bool MappedReads = false;
  // Bytes the sessions of the process may keep of all tables' disk images for one another
  // (TSharedPageCache); 0 keeps none. The server sets it; other programs have one session a table.
  Cardinal SharedPageCacheSize = 0;
  // Whether records and BLOB blocks are kept there too, or only index pages. Random lookups over a
  // table larger than the budget hit few kept records, and each miss then paid for an image's
  // allocation and another's eviction on top of the system read.
  bool SharedPageCacheRecords = true;
  // Largest decoded remote reply this side accepts; a larger one fails with 15002.
  Cardinal MaxReplySize = 64u << 20;

  // --- lock geometry (zero until SetGeometry) ---
  Int64 MaxTableFileSize = 0;
  Integer MaxRecordNumber = 0;
  Int64 LockFileTop = 0;
  Int64 DataFileLockTop = 0;
  Int64 DatabaseRegionSize = 0;
  Int64 TableSlotCount = 0;
  Int64 TableReadRegionSize = 0;
  Int64 TableWriteRegionSize = 0;
  Int64 AllTablesRegionSize = 0;
  Int64 DatabaseRegionBase = 0;
  Int64 TableReadRegionBase = 0;
  Int64 TableWriteRegionBase = 0;
  Int64 SemaphoreBase = 0;
  Int64 MaxSemaphores = 0;

  // The geometry of the large-file mode or the normal one, as activation sets it.
  void SetGeometry() {
    if (LargeFileSupport) {
      MaxTableFileSize = 128000000000LL;
      MaxRecordNumber = 1000000000;
      LockFileTop = INT64_MAX;
    } else {
      MaxTableFileSize = 4000000000LL;
      MaxRecordNumber = 200000000;
      LockFileTop = 4294967295LL;
    }
    DataFileLockTop = LockFileTop;
    DatabaseRegionSize = 65535;
    TableSlotCount = 4096;
    TableReadRegionSize = 65535;
    TableWriteRegionSize = 65535;
    AllTablesRegionSize = 268431360;
    DatabaseRegionBase = LockFileTop - DatabaseRegionSize;
    TableReadRegionBase = DatabaseRegionBase - TableSlotCount;
    TableWriteRegionBase = TableReadRegionBase;
    SemaphoreBase = DataFileLockTop - MaxRecordNumber;
    MaxSemaphores = 1024;
  }

  // Files used before activation (tests, tools) get the mode's values.
  Int64 GetMaxFileSize() const {
    if (MaxTableFileSize > 0) return MaxTableFileSize;
    return LargeFileSupport ? 128000000000LL : 4000000000LL;
  }
  Integer GetMaxRecordCount() const {
    if (MaxRecordNumber > 0) return MaxRecordNumber;
    return LargeFileSupport ? 1000000000 : 200000000;
  }
  Int64 GetDataFileLockTop() const {
    if (DataFileLockTop > 0) return DataFileLockTop;
    return LargeFileSupport ? INT64_MAX : 4294967295LL;
  }
};
