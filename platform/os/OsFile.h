#pragma once
// An operating-system file handle with 64-bit positions, share modes and
// byte-range locks that behave the same on both builds: a range locked
// through one handle can't be locked through any other handle, in this
// process or another; an exclusive open refuses every other open.
#include <cstddef>
#include <cstdint>
#include <string>

enum class OsOpenMode {
  OpenExisting,  // fails when the file is missing
  CreateAlways,  // creates, or empties an existing file
  CreateNew,     // fails with OS_ERROR_FILE_EXISTS when the file exists
  OpenAlways     // opens, creating the file when missing
};

enum class OsAccess { Read, ReadWrite };

enum class OsShare {
  Exclusive,  // no other open of the file at all
  DenyWrite,  // others may open for reading only
  DenyNone    // others may open for reading and writing
};

// Creation attributes and hints (bit set).
constexpr uint32_t OS_FILE_TEMPORARY = 0x1;
constexpr uint32_t OS_FILE_HIDDEN = 0x2;
constexpr uint32_t OS_FILE_SEQUENTIAL = 0x4;
// The name is one the process made itself, in the letter case it made it: taken as given, with no
// search of its folder for another spelling (see OsFileExistsExact).
constexpr uint32_t OS_FILE_EXACT_NAME = 0x8;

// Seek origins.
constexpr int OS_SEEK_BEGIN = 0;
constexpr int OS_SEEK_CURRENT = 1;
constexpr int OS_SEEK_END = 2;

// The largest position or size a file may have: the systems' offsets are signed 64-bit.
constexpr uint64_t OS_FILE_MAX_OFFSET = static_cast<uint64_t>(INT64_MAX);

namespace detail {
struct OsFileState;
}

// Test seam: when set, called before each system write of WriteAt with the bytes asked for; a
// result of 0 or more stands in for what the system wrote (the write is then skipped).
using OsWriteSeam = int64_t (*)(size_t count);
void OsSetWriteSeam(OsWriteSeam seam);
OsWriteSeam OsGetWriteSeam();

// Test seam for fault injection: when set, asked before each system read, write, size change,
// flush, range lock and range unlock of a file (and before each write of the write seam above);
// an error number other than OS_ERROR_SUCCESS fails that call with it, nothing reaching the
// system. A full disk is OS_ERROR_DISK_FULL, a failing device OS_ERROR_IO_DEVICE. Reads served
// from a mapped view are not asked. Locks give the range's offset and length as position and
// count. The seam may be called from any thread.
enum class OsFileOp { Read, Write, SetSize, Flush, Lock, Unlock };
using OsFaultSeam = uint32_t (*)(OsFileOp op, const std::string& name, uint64_t position,
                                 size_t count);
void OsSetFaultSeam(OsFaultSeam seam);

// Test seam: false makes every Map fail with OS_ERROR_NOT_SUPPORTED, as on a file the system
// can't map, so that the callers' ordinary reads run.
void OsSetMappingAllowed(bool allowed);

class OsFile {
 public:
  OsFile();
  ~OsFile();  // closes
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // False with OsGetLastError() set on failure (e.g. OS_ERROR_FILE_NOT_FOUND,
  // OS_ERROR_PATH_NOT_FOUND, OS_ERROR_SHARING_VIOLATION, OS_ERROR_ACCESS_DENIED
  // for a read-only file opened for writing, OS_ERROR_FILE_EXISTS).
  bool Open(const std::string& name, OsOpenMode mode, OsAccess access, OsShare share,
            uint32_t flags = 0);
  bool Close();
  bool IsOpen() const;
  // Whether the name it was opened by still leads to this file. On Linux another process may
  // remove or replace an open file's name; on Windows no open here lets it.
  bool StillAtName() const;
  bool IsReadOnly() const { return FAccess == OsAccess::Read; }
  const std::string& GetName() const { return FName; }

  // Transfers at an explicit position; short only at the end of the file.
  // −1 on failure, also when the system writes nothing (OS_ERROR_WRITE_FAULT). They leave the file pointer alone.
  int64_t ReadAt(uint64_t position, void* buffer, size_t count);
  int64_t WriteAt(uint64_t position, const void* buffer, size_t count);

  // Transfers at the handle's file pointer, which they advance. One handle
  // is not for concurrent use: callers serialise it.
  int64_t Seek(int64_t offset, int origin);  // new position or −1
  int64_t GetPosition() const { return FPosition; }
  int64_t Read(void* buffer, size_t count);
  int64_t Write(const void* buffer, size_t count);

  int64_t GetSize();            // −1 on failure
  bool SetSize(uint64_t size);  // truncates or extends (zero-filled)
  bool Truncate();              // ends the file at the file pointer
  bool Flush();  // the bytes and the size reach the disk; the times need not
  // Flush of each file, all at once: the device serves their syncs together where one after
  // another each waits its turn. flushed[i]: file i's succeeded; the last failure's error is set.
  static void FlushAll(OsFile* const* files, size_t count, bool* flushed);

  // One non-blocking attempt; OS_ERROR_LOCK_VIOLATION when any other handle
  // (or this one) holds an overlapping range. Unlock needs the exact range
  // that was locked (OS_ERROR_NOT_LOCKED otherwise).
  bool Lock(uint64_t offset, uint64_t length);
  bool Unlock(uint64_t offset, uint64_t length);

  // A read-only view of the file's first `size` bytes (1 up to the file's size): the reads
  // that lie wholly inside it are copied from memory instead of asking the system. Writes
  // through any handle stay visible in it. A new size replaces the view; SetSize, Truncate
  // and Close end it first, because a view past the end of a file faults when touched.
  // A page of the view that can't be read (another program cut the file short, the device
  // failed) ends the view: that read and every later one of the handle go to the system,
  // and Map fails from then on. Files on network file systems are never mapped.
  // False with the error set when the system refuses; the handle then has no view.
  // Where the system lets others cut a viewed file, the address range stays held when the view
  // ends, and past Close for a later open of the same file: a view costs its page tables and
  // first touches once, not at every open.
  bool Map(uint64_t size);
  void Unmap();
  uint64_t GetMappedSize() const { return FMappedSize; }
  // A range is held for a view (kept from an earlier one of this file): a Map within it asks
  // the system for no new mapping, and the pages read through it before are there already.
  bool HoldsView() const { return FView != nullptr; }
  // Copies bytes lying wholly inside the view, leaving the view as it is: false when they don't,
  // or when a page of them can't be read (ReadAt then gives the view up and asks the system).
  // Copies of one handle may run at once, as long as nothing maps, unmaps or closes meanwhile.
  bool CopyFromView(uint64_t position, void* buffer, size_t count);
  // Whether a view leaves the other handles of the file, in other processes too, free to cut it
  // short. A Win32 view refuses them that, so a file others may write is not viewed there.
  static bool ViewsLetOthersCut();

 private:
  // The system half of the checked operations above: the handle is open and the arguments are
  // valid. A transfer may move fewer bytes than asked (0: end of file); −1 with the error set.
  int64_t SysReadAt(uint64_t position, void* buffer, size_t count);
  int64_t SysWriteAt(uint64_t position, const void* buffer, size_t count);
  int64_t SysGetSize();
  bool SysSetSize(uint64_t size);
  bool SysFlush();
  // The checked files' syncs; the first runs on the calling thread.
  static void SysFlushAll(OsFile* const* files, size_t count, bool* flushed);
  bool SysLock(uint64_t offset, uint64_t length);
  bool SysUnlock(uint64_t offset, uint64_t length);
  // A view of at least `size` bytes in FView, the earlier one grown or replaced; false with the
  // error set and FView ended.
  bool SysMap(uint64_t size);
  // Ends the view's reads; FView stays set where its range is kept for a later Map.
  void SysUnmap();
  // Copies bytes of the view; false, with nothing ending the process, when a page of them
  // can't be read.
  bool SysCopyFromView(uint64_t position, void* buffer, size_t count);
  // False with OS_ERROR_INVALID_HANDLE when no file is open.
  bool CheckOpen() const;

  detail::OsFileState* FState = nullptr;
  std::string FName;
  OsAccess FAccess = OsAccess::Read;
  int64_t FPosition = 0;
  const uint8_t* FView = nullptr;
  uint64_t FMappedSize = 0;
  // A page of a view of this handle could not be read: no new view until it is closed.
  bool FViewFaulted = false;
};
