#pragma once
#include "engine/core/EngineLimits.h"
#include "engine/core/codec/EngineCipher.h"
#include "platform/rtl/Types.h"

class TBufferedFile;
class TSharedPageCache;

// The session settings a buffered file obeys, handed down by the table that owns it.
struct TFileOptions {
  bool StrictChangeDetection = false;
  bool ForceBufferFlush = false;
};

// What a buffered file needs of the open table that owns it. The open table derives
// from this; the plain fields serve files used without one (tests, tools).
class TBufferedTable {
 public:
  virtual ~TBufferedTable() = default;

  virtual TFileOptions GetFileOptions() const { return Options; }
  // Cache sizes, the file size and lock top the files obey: the owning engine's.
  virtual const TEngineLimits& GetLimits() const { return Limits; }
  virtual bool GetExclusive() const { return Exclusive; }
  virtual bool InTransaction() const { return Transaction; }
  // The data header's encrypted flag.
  virtual bool GetEncrypted() const { return Encrypted; }
  // The table password's cipher; nullptr while none is known.
  virtual TCryptoContext* GetCipher() { return Cipher; }
  virtual String GetTableName() const { return TableName; }
  virtual String GetDatabaseName() const { return DatabaseName; }
  // Whether any of the table's files was written since the table was opened.
  virtual bool GetWritten() const { return Written; }
  virtual void SetWritten() { Written = true; }
  // Before bytes of one of the table's files are overwritten; count 0 cuts the file at offset.
  virtual void BeforeFileWrite(TBufferedFile& file, Int64 offset, Integer count) {
    (void)file;
    (void)offset;
    (void)count;
  }

  // The cache of the table's images that the process's sessions share, and this file's slot in
  // it; nullptr when the table has none (exclusive, temporary, in memory, remote, or switched off).
  virtual TSharedPageCache* GetSharedCache(const TBufferedFile& file, Byte& slot) {
    (void)file;
    (void)slot;
    return nullptr;
  }
  // The data header as it lies on disk while this session may read through the shared cache:
  // it holds the table's read lock, so nobody writes; nullptr otherwise.
  virtual const Byte* GetSharedCacheStamp() { return nullptr; }
  // While this session holds the table's write lock, what it writes is all that changes.
  virtual bool HoldsWriteLock() const { return false; }

  TFileOptions Options;
  TEngineLimits Limits;
  bool Exclusive = false;
  bool Transaction = false;
  bool Encrypted = false;
  TCryptoContext* Cipher = nullptr;
  String TableName;
  String DatabaseName;
  bool Written = false;
};
