#pragma once
#include "engine/core/EngineLimits.h"
#include "engine/core/codec/EngineCipher.h"
#include "platform/rtl/Types.h"

class TBufferedFile;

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
