// Files on Linux. Share modes and byte-range locks follow the Windows rules:
// an in-process table per file (device + inode) decides between handles of
// this process; flock(2) carries share modes and open-file-description locks
// carry byte ranges to other processes. The two kinds of lock are
// independent in the kernel, so share modes never collide with the ranges.
#include <fcntl.h>
#include <sys/file.h>
#ifdef __linux__
#include <linux/aio_abi.h>
#include <sys/syscall.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <cerrno>
#include <climits>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/posix/PosixInternal.h"

namespace detail {

struct OsFileState {
  int Fd = -1;
  int LockFd = -1;  // this handle's description of the file's companion (see LockDescriptor)
  bool LockFdTried = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  OsShare Share = OsShare::DenyNone;
  bool Writes = false;
  uint64_t ViewLength = 0;  // of the range held for the handle's view, from FView
  bool ViewParks = false;   // the view may outlive the handle (see ViewDescriptor)
};

}  // namespace detail

namespace {

using detail::OsFileState;

struct LockedRange {
  const OsFileState* Owner;
  uint64_t Start, End, Length;
};

struct InodeEntry {
  std::vector<const OsFileState*> Opens;
  // By start: the ranges never overlap, so a lock looks at one neighbour, however many are held.
  std::map<uint64_t, LockedRange> Ranges;
};

struct Registry {
  std::mutex Mutex;
  std::map<std::pair<dev_t, ino_t>, InodeEntry> Inodes;
};

// Split by file: sessions working on files of their own (a result table each) no longer wait for
// one another's opens, closes and lock calls; a file's entry stays under one lock.
constexpr size_t kRegistryShards = 64;

Registry& GetRegistry(dev_t dev, ino_t ino) {
  static Registry shards[kRegistryShards];
  return shards[(std::hash<ino_t>{}(ino) * 31 + std::hash<dev_t>{}(dev)) % kRegistryShards];
}

bool SharesConflict(const OsFileState& a, const OsFileState& b) {
  if (a.Share == OsShare::Exclusive || b.Share == OsShare::Exclusive) return true;
  return (a.Writes && b.Share == OsShare::DenyWrite) || (b.Writes && a.Share == OsShare::DenyWrite);
}

// The kernel's view of a range: offsets end at 2^63 − 1, so a range reaching
// beyond is locked to the end and one starting beyond stays in-process only.
bool KernelRange(uint64_t start, uint64_t end, uint64_t length, struct flock& fl) {
  if (start > OS_FILE_MAX_OFFSET) return false;
  fl = {};
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = end > OS_FILE_MAX_OFFSET ? 0 : static_cast<off_t>(length);
  return true;
}

// Range locks between processes live on a companion file that every user may open for
// writing: a write lock needs a description open for writing, and a read-only handle (or a
// user without write permission) could otherwise take only a shared lock, which two
// processes can hold at once.
constexpr const char* kLockFolder = "/tmp/.zdb-locks";

int OpenLockCompanion(dev_t dev, ino_t ino) {
  if (::mkdir(kLockFolder, 01777) == 0) ::chmod(kLockFolder, 01777);
  const std::string name = std::string(kLockFolder) + "/" + std::to_string(static_cast<unsigned long long>(dev)) +
                           "-" + std::to_string(static_cast<unsigned long long>(ino));
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    ::fchmod(fd, 0666);  // whatever the umask: other users lock through it too
    return fd;
  }
  return ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
}

// The description range locks go through; −1 when the companion cannot be opened.
int LockDescriptor(OsFileState& state) {
  if (!state.LockFdTried) {
    state.LockFdTried = true;
    state.LockFd = OpenLockCompanion(state.Dev, state.Ino);
  }
  return state.LockFd;
}

}  // namespace

bool OsFile::Open(const std::string& name, OsOpenMode mode, OsAccess access, OsShare share,
                  uint32_t flags) {
  Close();
  std::string path = name;
  struct stat st;
  bool exists = false;
  if (flags & OS_FILE_EXACT_NAME) {
    std::replace(path.begin(), path.end(), '\\', '/');
    exists = detail::StatPath(path.c_str(), &st) == 0;
  } else {
    exists = detail::StatResolved(name, path, st);
  }
  if (!exists && errno != ENOENT) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  if (exists) {
    if (mode == OsOpenMode::CreateNew) {
      OsSetLastError(OS_ERROR_FILE_EXISTS);
      return false;
    }
    bool readOnlyFile = (st.st_mode & 0222) == 0;
    if (S_ISDIR(st.st_mode) ||
        (readOnlyFile && (access == OsAccess::ReadWrite || mode == OsOpenMode::CreateAlways))) {
      OsSetLastError(OS_ERROR_ACCESS_DENIED);
      return false;
    }
  } else if (mode == OsOpenMode::OpenExisting) {
    detail::SetErrnoError(ENOENT, path);
    return false;
  }

  bool truncate = exists && mode == OsOpenMode::CreateAlways;
  int oflags = O_CLOEXEC | (access == OsAccess::ReadWrite || truncate ? O_RDWR : O_RDONLY);
  if (mode == OsOpenMode::CreateAlways || mode == OsOpenMode::OpenAlways) oflags |= O_CREAT;
  if (mode == OsOpenMode::CreateNew) oflags |= O_CREAT | O_EXCL;
  int fd = ::open(path.c_str(), oflags, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      OsSetLastError(OS_ERROR_FILE_EXISTS);
    else
      detail::SetErrnoError(errno, path);
    return false;
  }
  if (detail::StatHandle(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return false;
  }

  auto state = new OsFileState;
  state->Fd = fd;
  state->Dev = st.st_dev;
  state->Ino = st.st_ino;
  state->Share = share;
  state->Writes = access == OsAccess::ReadWrite;

  Registry& registry = GetRegistry(st.st_dev, st.st_ino);
  {
    std::lock_guard<std::mutex> guard(registry.Mutex);
    InodeEntry& entry = registry.Inodes[{st.st_dev, st.st_ino}];
    bool refused = false;
    for (const OsFileState* other : entry.Opens)
      if (SharesConflict(*state, *other)) refused = true;
    if (!refused &&
        ::flock(fd, (share == OsShare::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
      refused = true;
    if (refused) {
      if (entry.Opens.empty() && entry.Ranges.empty()) registry.Inodes.erase({st.st_dev, st.st_ino});
      ::close(fd);
      delete state;
      OsSetLastError(OS_ERROR_SHARING_VIOLATION);
      return false;
    }
    // Emptied only now that no other open can be harmed by it.
    if (truncate && ::ftruncate(fd, 0) != 0) {
      int error = errno;
      if (entry.Opens.empty() && entry.Ranges.empty()) registry.Inodes.erase({st.st_dev, st.st_ino});
      ::close(fd);
      delete state;
      detail::SetErrnoError(error, path);
      return false;
    }
    entry.Opens.push_back(state);
  }
  if (flags & OS_FILE_SEQUENTIAL) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const uint8_t* view = nullptr;
  if (detail::TakeParkedView(st.st_dev, st.st_ino, view, state->ViewLength)) {
    FView = view;
    state->ViewParks = true;
  }
  FState = state;
  FName = name;
  FAccess = access;
  FPosition = 0;
  return true;
}

bool OsFile::StillAtName() const {
  if (!FState) return false;
  std::string path;
  struct stat st;
  return detail::StatResolved(FName, path, st) && st.st_dev == FState->Dev && st.st_ino == FState->Ino;
}

bool OsFile::Close() {
  if (!FState) return true;
  FMappedSize = 0;
  if (FView != nullptr) {
    // A view that faulted may lie over a failing device: the next open maps afresh.
    if (FViewFaulted || !FState->ViewParks)
      ::munmap(const_cast<uint8_t*>(FView), FState->ViewLength);
    else
      detail::ParkView(FState->Dev, FState->Ino, FView, FState->ViewLength);
    FView = nullptr;
  }
  FViewFaulted = false;
  Registry& registry = GetRegistry(FState->Dev, FState->Ino);
  bool ok = true;
  {
    std::lock_guard<std::mutex> guard(registry.Mutex);
    auto it = registry.Inodes.find({FState->Dev, FState->Ino});
    if (it != registry.Inodes.end()) {
      InodeEntry& entry = it->second;
      std::erase_if(entry.Ranges, [this](const auto& r) { return r.second.Owner == FState; });
      std::erase(entry.Opens, FState);
      if (entry.Opens.empty() && entry.Ranges.empty()) registry.Inodes.erase(it);
    }
    // Closed under the table's lock so that no other handle sees our ranges
    // gone from the table while the kernel still holds them.
    if (FState->LockFd >= 0) ::close(FState->LockFd);
    if (::close(FState->Fd) != 0) {
      detail::SetErrnoError(errno);
      ok = false;
    }
  }
  delete FState;
  FState = nullptr;
  FPosition = 0;
  return ok;
}

int64_t OsFile::SysReadAt(uint64_t position, void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = ::pread(FState->Fd, buffer, count, static_cast<off_t>(position));
    if (n >= 0) return n;
    if (errno != EINTR) break;
  }
  detail::SetErrnoError(errno);
  return -1;
}

int64_t OsFile::SysWriteAt(uint64_t position, const void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = ::pwrite(FState->Fd, buffer, count, static_cast<off_t>(position));
    if (n >= 0) return n;
    if (errno != EINTR) break;
  }
  detail::SetErrnoError(errno);
  return -1;
}

int64_t OsFile::SysGetSize() {
  struct stat st;
  if (::fstat(FState->Fd, &st) != 0) {
    detail::SetErrnoError(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool OsFile::SysSetSize(uint64_t size) {
  if (::ftruncate(FState->Fd, static_cast<off_t>(size)) != 0) {
    detail::SetErrnoError(errno);
    return false;
  }
  return true;
}

namespace {

// Another machine can cut such a file short, or fail to supply a page, at any moment.
bool OnNetworkFileSystem(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return true;  // unknown: the safe side
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x73757245:  // Coda
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x0BD00BD0:  // Lustre
    case 0x01161970:  // GFS2
    case 0x7461636F:  // OCFS2
    case 0x65735546:  // FUSE: often a remote file system in user space
      return true;
    default:
      return false;
  }
}

// The range held past the file's end, so that the view grows with the file without moving: a
// moved or ended view loses its page tables, and on some hosts ending one costs hundreds of
// system reads. Touching a held page past the end would fault, but reads stay inside the size
// the view was asked for.
uint64_t HeldViewLength(uint64_t size) {
  if (sizeof(void*) < 8) return size;  // a small address space has no room to spare
  constexpr uint64_t step = uint64_t(2) << 20;
  const uint64_t spare = std::min<uint64_t>(std::max<uint64_t>(size, step), uint64_t(16) << 30);
  if (size > UINT64_MAX / 4) return size;
  return (size + spare + step - 1) / step * step;
}

// A description of the file of its own for a new view: a view holds its description, and with it
// the handle's share lock, until it ends, which may be long after the handle closed. −1 where the
// system offers no way to one; the view then ends with its handle.
int ViewDescriptor(int fd) {
#ifdef __linux__
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#else
  (void)fd;
  return -1;
#endif
}

}  // namespace

bool OsFile::SysMap(uint64_t size) {
  if (FView != nullptr && size <= FState->ViewLength) return true;
  const auto end = [this] {
    if (FView != nullptr) ::munmap(const_cast<uint8_t*>(FView), FState->ViewLength);
    FView = nullptr;
    FState->ViewLength = 0;
  };
  if (OnNetworkFileSystem(FState->Fd)) {
    end();
    OsSetLastError(OS_ERROR_NOT_SUPPORTED);
    return false;
  }
  uint64_t length = HeldViewLength(size);
  void* view = MAP_FAILED;
#ifdef MREMAP_MAYMOVE
  // Grown in place where the system can: the pages already faulted in stay mapped.
  if (FView != nullptr) view = ::mremap(const_cast<uint8_t*>(FView), FState->ViewLength, length, MREMAP_MAYMOVE);
#endif
  if (view == MAP_FAILED) {
    end();
    const int own = ViewDescriptor(FState->Fd);
    const int fd = own >= 0 ? own : FState->Fd;
    FState->ViewParks = own >= 0;
    view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED && length > size) {
      length = size;
      view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    }
    const int error = errno;
    if (own >= 0) ::close(own);
    errno = error;
  }
  if (view == MAP_FAILED) {
    detail::SetErrnoError(errno);
    return false;
  }
  FView = static_cast<const uint8_t*>(view);
  FState->ViewLength = length;
  return true;
}

// One page cache under views and system transfers alike; a page cut away faults, which the copy
// survives.
bool OsFile::ViewsLetOthersCut() { return true; }

// The range stays held: a later Map of the handle, or the next open of the file once this one
// closes, takes it up again.
void OsFile::SysUnmap() {}

bool OsFile::SysFlush() {
  // Not fsync: a write in place then costs no journal commit of the file system for the times alone.
  if (::fdatasync(FState->Fd) != 0) {
    detail::SetErrnoError(errno);
    return false;
  }
  return true;
}

#ifdef __linux__
namespace {

// Kernel contexts for syncs that run while the caller syncs a file of its own. Kept for the
// process's life and shared by its threads one at a time: giving one back to the system waits
// milliseconds. Slots, not a locked list: a child forked while another thread held a lock would
// wait for ever.
class TSyncContexts {
 public:
  // A context of this process, or 0 when the system gives none.
  aio_context_t Take() {
    // A forked child does not have its parent's contexts.
    const pid_t self = getpid();
    if (FOwner.exchange(self) != self)
      for (auto& slot : FSlots) slot.store(0);
    for (auto& slot : FSlots)
      if (const aio_context_t id = slot.exchange(0)) return id;
    aio_context_t id = 0;
    return syscall(SYS_io_setup, 8, &id) == 0 ? id : 0;
  }
  // Past the slots a context stays unused until the process ends.
  void Give(aio_context_t id) {
    if (FOwner.load() != getpid()) return;
    for (auto& slot : FSlots) {
      aio_context_t empty = 0;
      if (slot.compare_exchange_strong(empty, id)) return;
    }
  }

 private:
  std::atomic<pid_t> FOwner{0};
  std::array<std::atomic<aio_context_t>, 64> FSlots{};
};

TSyncContexts& SyncContexts() {
  // Never destroyed: a thread may sync while the process ends.
  static TSyncContexts* contexts = new TSyncContexts;
  return *contexts;
}

}  // namespace
#endif

void OsFile::SysFlushAll(OsFile* const* files, size_t count, bool* flushed) {
#ifdef __linux__
  const aio_context_t context = count > 1 ? SyncContexts().Take() : 0;
  if (context != 0) {
    // The kernel holds the blocks until it reports them: a wait that fails leaves them to it.
    auto* blocks = new iocb[count - 1]();
    std::vector<iocb*> list(count - 1);
    for (size_t i = 1; i < count; ++i) {
      iocb& block = blocks[i - 1];
      block.aio_lio_opcode = IOCB_CMD_FDSYNC;
      block.aio_fildes = uint32_t(files[i]->FState->Fd);
      block.aio_data = i;
      list[i - 1] = &block;
    }
    const long submitted = std::max(0L, syscall(SYS_io_submit, context, long(count - 1), list.data()));
    flushed[0] = files[0]->SysFlush();
    std::vector<char> reported(count, 0);
    long reaped = 0;
    while (reaped < submitted) {
      io_event events[8];
      const long got = syscall(SYS_io_getevents, context, 1L, std::min(submitted - reaped, 8L), events, nullptr);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (long e = 0; e < got; ++e) {
        const size_t i = size_t(events[e].data);
        reported[i] = 1;
        flushed[i] = events[e].res == 0;
        if (!flushed[i]) detail::SetErrnoError(int(-events[e].res));
      }
      reaped += got;
    }
    if (reaped == submitted) {
      delete[] blocks;
      SyncContexts().Give(context);
    }
    for (size_t i = 1; i < count; ++i)
      if (!reported[i]) flushed[i] = files[i]->SysFlush();
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) flushed[i] = files[i]->SysFlush();
}

// The system's lock call runs outside the table's lock: the range is held in the table first, so
// no handle of this process can take it meanwhile, and given back if the system refuses it.
bool OsFile::SysLock(uint64_t offset, uint64_t length) {
  const uint64_t end = offset + (length - 1);
  const std::pair<dev_t, ino_t> key{FState->Dev, FState->Ino};
  Registry& registry = GetRegistry(FState->Dev, FState->Ino);
  struct flock fl;
  const bool kernel = KernelRange(offset, end, length, fl);
  int fd = -1;
  {
    std::lock_guard<std::mutex> guard(registry.Mutex);
    InodeEntry& entry = registry.Inodes[key];
    auto after = entry.Ranges.upper_bound(end);
    if (after != entry.Ranges.begin() && std::prev(after)->second.End >= offset) {
      OsSetLastError(OS_ERROR_LOCK_VIOLATION);
      return false;
    }
    if (kernel) {
      // Opened once, under the table's lock: threads of the process lock through one handle.
      fd = LockDescriptor(*FState);
      if (fd < 0) {
        detail::SetErrnoError(errno);
        return false;
      }
    }
    entry.Ranges.emplace_hint(after, offset, LockedRange{FState, offset, end, length});
  }
  if (!kernel) return true;
  fl.l_type = F_WRLCK;
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  const int error = errno;
  {
    std::lock_guard<std::mutex> guard(registry.Mutex);
    // The handle is open, so its file's entry is still there.
    registry.Inodes[key].Ranges.erase(offset);
  }
  OsSetLastError(error == EAGAIN || error == EACCES ? OS_ERROR_LOCK_VIOLATION : detail::MapErrno(error));
  return false;
}

// The system's range goes first and the table's after it: until then no handle of this process
// can take the range while the system still holds it.
bool OsFile::SysUnlock(uint64_t offset, uint64_t length) {
  const std::pair<dev_t, ino_t> key{FState->Dev, FState->Ino};
  Registry& registry = GetRegistry(FState->Dev, FState->Ino);
  struct flock fl;
  bool held = false, kernel = false;
  {
    std::lock_guard<std::mutex> guard(registry.Mutex);
    auto it = registry.Inodes.find(key);
    if (it != registry.Inodes.end()) {
      auto r = it->second.Ranges.find(offset);
      if (r != it->second.Ranges.end() && r->second.Owner == FState && r->second.Length == length) {
        held = true;
        kernel = KernelRange(r->second.Start, r->second.End, r->second.Length, fl);
      }
    }
  }
  if (!held) {
    OsSetLastError(OS_ERROR_NOT_LOCKED);
    return false;
  }
  if (kernel) {
    fl.l_type = F_UNLCK;
    if (::fcntl(FState->LockFd, F_OFD_SETLK, &fl) != 0) {
      detail::SetErrnoError(errno);
      return false;
    }
  }
  std::lock_guard<std::mutex> guard(registry.Mutex);
  auto it = registry.Inodes.find(key);
  if (it != registry.Inodes.end()) {
    auto r = it->second.Ranges.find(offset);
    if (r != it->second.Ranges.end() && r->second.Owner == FState) it->second.Ranges.erase(r);
  }
  return true;
}
