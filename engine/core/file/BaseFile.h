#pragma once
// The one shared object per open file name and process: numbered handles, a size,
// locked byte ranges and a lock that callers hold around a seek and its transfer.
// The disk and memory files derive from it and do the transfers.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/file/FileResult.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TBaseFile;

// What a layer above keeps for one file across every open of it in the process; it lives as long
// as the file object.
class TFileAttachment {
 public:
  virtual ~TFileAttachment() = default;
};

class TBaseFile {
 public:
  TBaseFile(TDataEngine* engine, const String& name);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  virtual TFileResult<Int64> GetSize();
  // A new handle id (positive).
  virtual TFileResult<Integer> CreateFile();
  virtual TFileResult<Integer> OpenFile();
  virtual void Close(Integer handle);
  virtual TFileResult<void> Rename(const String& newName);
  virtual TFileResult<void> Delete();
  // The bytes read at the handle's position, which advances; fewer only at the end.
  virtual TFileResult<Integer> Read(Integer handle, void* buffer, Integer count) = 0;
  // The bytes read at an offset, the handle's position left alone; fewer only at the end.
  // Readers of one file may call it at the same time.
  virtual TFileResult<Integer> ReadAt(Integer handle, Int64 offset, void* buffer, Integer count);
  // The bytes written; a count of 0 ends the file at the handle's position.
  virtual TFileResult<Integer> Write(Integer handle, const void* buffer, Integer count) = 0;
  virtual TFileResult<void> Flush();
  // Origin 0 start, 1 current, 2 end; an unknown handle gives 0.
  virtual TFileResult<Int64> Seek(Integer handle, Word origin, Int64 offset);
  // Fails with 10241 when a range held here overlaps.
  virtual TFileResult<void> LockRegion(Int64 length, Int64 offset);
  // Finds the range by its start; the length is not compared. Fails with 10242 when none starts there.
  virtual TFileResult<void> UnlockRegion(Int64 length, Int64 offset);
  // True when the storage itself refuses writes, whatever a later opener asks.
  virtual bool AccessIsReadOnly() const { return false; }
  // Lets the reads that end by `end` be served from a read-only view of the file rather than
  // by the system; `vouched` is how far the file's header says it holds data. False: they
  // stay system reads.
  virtual bool MapReads(Int64 end, Int64 vouched) {
    (void)end;
    (void)vouched;
    return false;
  }

  // The file's attachment of a kind (any address that names it), made by `make` on the kind's
  // first call.
  TFileAttachment& GetAttachment(const void* kind,
                                 const std::function<std::unique_ptr<TFileAttachment>(TBaseFile&)>& make);

  void Lock() { FileLock.lock(); }
  void Unlock() { FileLock.unlock(); }
  std::recursive_mutex& GetFileLock() { return FileLock; }

  const String& GetName() const { return FName; }
  // Never the same for two file objects of the process, as an address may be: what a layer above
  // keeps of an attachment is known by it.
  UInt64 GetSerial() const { return FSerial; }
  Word GetHandleCount() const { return Word(FHandles.size()); }
  bool HasHandle(Integer handle);
  TDataEngine* GetEngine() const { return engine; }

  bool Exclusive = false;
  bool ReadOnly = false;
  bool ForcedReadOnly = false;
  bool Temporary = false;
  bool Hidden = false;
  bool ExactName = false;

 protected:
  struct TRegion {
    Int64 Start;
    Int64 End;
    Int64 Length;
  };
  struct THandleEntry {
    Integer Id;
    Int64 Position;
  };

  // A new handle at position 0; fails with 11012 when the 16-bit handle count is used up.
  TFileResult<Integer> AddHandle();
  THandleEntry* FindHandle(Integer handle);
  // The base transfer rules: how many bytes a read at the handle's position gets
  // (advancing it); `position` receives the old position.
  Integer ReadSpan(Integer handle, Integer count, Int64& position);
  // The base rules of a write of count bytes at the handle's position: the size and the
  // position follow it; 0 ends the file there.
  Integer WriteSpan(Integer handle, Integer count);

  TDataEngine* engine;
  std::recursive_mutex RegionsLock;
  std::recursive_mutex FileLock;
  String FName;
  const UInt64 FSerial;
  Int64 FSize = 0;
  std::vector<TRegion> FRegions;
  std::vector<THandleEntry> FHandles;
  Cardinal FLastHandleId = 0;
  std::vector<std::pair<const void*, std::unique_ptr<TFileAttachment>>> FAttachments;
};
