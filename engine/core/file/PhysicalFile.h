#pragma once
// A disk file: every handle of the object shares one operating-system handle and
// its file pointer; byte-range locks are the operating system's.
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "engine/core/file/BaseFile.h"
#include "platform/os/OsFile.h"
#include "platform/rtl/SharedMutex.h"

class TPhysicalFile : public TBaseFile {
 public:
  TPhysicalFile(TDataEngine* engine, const String& name);
  // Closes the operating-system handle when one is still open.
  ~TPhysicalFile() override;

  // 0 while no handle is open.
  TFileResult<Int64> GetSize() override;
  TFileResult<Integer> CreateFile() override;
  TFileResult<Integer> OpenFile() override;
  void Close(Integer handle) override;
  TFileResult<void> Rename(const String& newName) override;
  TFileResult<void> Delete() override;
  // 9217 and 9218 when the transfer fails or the handle is unknown.
  TFileResult<Integer> Read(Integer handle, void* buffer, Integer count) override;
  TFileResult<Integer> Write(Integer handle, const void* buffer, Integer count) override;
  // A positioned system read that waits for no other reader of the file.
  TFileResult<Integer> ReadAt(Integer handle, Int64 offset, void* buffer, Integer count) override;
  TFileResult<void> Flush() override;
  // The system's file under this one, while open.
  OsFile* GetSystemFile() { return FFile.IsOpen() ? &FFile : nullptr; }
  // Fails with 9217 when the operating system refuses the move.
  TFileResult<Int64> Seek(Integer handle, Word origin, Int64 offset) override;
  // The operating system's ranges; a refusal is 10241 (10242 unlocking).
  TFileResult<void> LockRegion(Int64 length, Int64 offset) override;
  TFileResult<void> UnlockRegion(Int64 length, Int64 offset) override;
  bool AccessIsReadOnly() const override;
  // A file is viewed once its open has made ViewAfterReads system reads; one opened shared only
  // where a view leaves others free to cut it short: what they cut then fails the reads of it
  // with 9217, not the process.
  bool MapReads(Int64 end, Int64 vouched) override;

  bool IsOsOpen() const { return FFile.IsOpen(); }
  // 0 while reads go to the system.
  Int64 GetMappedSize();
  // The system reads an open makes before it is viewed; tests lower it.
  static std::atomic<Integer> ViewAfterReads;

 private:
  // The code of the thread's last OS error, recorded in the engine.
  TFileFailure OsFailure();
  // Open while the object has handles; every handle shares its file pointer.
  OsFile FFile;
  // Shared by positioned reads; held alone (inside FileLock) by whatever opens, closes, cuts or
  // maps the system file or changes the handles.
  TSharedMutex FStateLock;
  // Handles come and go under FileLock and this, held alone, while the system file stays open;
  // reads, which take only a shared FStateLock, look at them under this, shared: every session's
  // read of a table passes here.
  TSharedMutex FHandlesLock;
  bool KnowsHandle(Integer handle);
  // Under FStateLock, shared or alone.
  bool InsideView(Int64 offset, Integer count) const;
  bool ViewAllowed() const;
  bool WantsNewView(Int64 end, Int64 vouched) const;
  // The system would not map this handle's file: it is not asked again.
  bool FMapRefused = false;
  // Since the system file was opened.
  std::atomic<Integer> FSystemReads{0};
};
