/*
 * Answers the platform layer's questions about time, memory, identity, environment and child
 * processes with Linux and POSIX calls. Most functions stand alone. The environment functions
 * share one mutex, which OsProcess::Start also holds while it spawns, so a child gets a consistent
 * environment. OsProcess keeps the child's pid in FHandle, with 0 for no child: Start sets it,
 * Kill signals it, and Wait collects the exit code and clears it.
 */
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/os/MemoryPolicy.h"
#include "platform/os/OsError.h"
#include "platform/os/OsSystem.h"
#include "platform/os/posix/PosixInternal.h"

extern char** environ;

namespace {
// Made on first use, so it is ready even for code that runs during static initialisation. It
// covers only callers that take it: a direct setenv elsewhere isn't held back.
std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

namespace {

OsSystemTime FromTimespec(const timespec& ts, bool local) {
  OsSystemTime time;
  // Moves Unix time to 100 ns ticks since 1601. 946684800 s and 123000000 ns give
  // 125911584000000000 + 1230000, which is 2000-01-01 00:00:00.123 UTC.
  int64_t ticks = 116444736000000000LL + static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
  OsFileTimeToSystemTime(ticks, local, time);
  return time;
}

}  // namespace

// Monotonic, so setting the system's clock doesn't disturb deadlines built on it, such as the one
// in OsProcess::Wait. 5 s and 250000000 ns give 5250.
uint64_t OsGetTickCount64() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Wraps to 0 after 2^32 ms, about 49.7 days; the unsigned difference of two counts stays right
// across one wrap.
uint32_t OsGetTickCount() { return static_cast<uint32_t>(OsGetTickCount64()); }

OsSystemTime OsGetLocalTime() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return FromTimespec(ts, true);
}

OsSystemTime OsGetUtcTime() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return FromTimespec(ts, false);
}

void OsSleep(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a signal resumes the sleep instead of starting
  // it over.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

uint32_t OsGetProcessId() { return static_cast<uint32_t>(::getpid()); }

uint32_t OsGetThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

bool OsLowerCurrentThreadPriority() {
  // On Linux the nice value is per thread when addressed by thread id.
  const id_t tid = static_cast<id_t>(::syscall(SYS_gettid));
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return false;
  // A higher nice value means lower priority, and 19 is the limit: a thread already there stays
  // and the call still succeeds.
  return ::setpriority(PRIO_PROCESS, tid, current < 19 ? current + 1 : 19) == 0;
}

uint64_t OsGetResidentMemory() {
  // statm's second field: resident pages.
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm) {
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    const long page = sysconf(_SC_PAGESIZE);
    if (read == 2 && page > 0) return resident * static_cast<uint64_t>(page);
  }
  // Without /proc: the peak is the best the system offers.
  struct rusage usage{};
  // Linux gives ru_maxrss in KiB, hence the factor.
  if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > 0) return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  return 0;
}

void OsReleaseFreeMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

// A field of 0 leaves that setting of the allocator alone. Sizes are capped before the cast
// because mallopt takes an int.
void OsApplyMemoryPolicy(const TMemoryPolicy& policy) {
#if defined(__GLIBC__)
  // The library's largest threshold for blocks of their own mapping is 32 MiB on 64-bit.
  if (policy.OwnMappingBytes != 0)
    ::mallopt(M_MMAP_THRESHOLD, int(std::min<size_t>(policy.OwnMappingBytes, size_t(32) << 20)));
  if (policy.TrimBytes != 0) ::mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(policy.TrimBytes, size_t(1) << 30)));
  if (policy.HeapCount != 0) ::mallopt(M_ARENA_MAX, int(policy.HeapCount));
#else
  (void)policy;
#endif
}

// The size must be a non-zero multiple of OsLargePageBytes, or the result is null. Free the block
// with OsUnmapLargePages and the same size.
void* OsMapLargePages(size_t bytes) {
  if (bytes == 0 || bytes % OsLargePageBytes != 0) return nullptr;
  // Mapped one large page over, then cut to the alignment.
  void* raw = ::mmap(nullptr, bytes + OsLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t at = uintptr_t(raw);
  // Rounds up to the next boundary, which needs OsLargePageBytes to be a power of two. With 2 MiB
  // pages and a mapping at 5 MiB, start is 6 MiB: 1 MiB is cut in front and 1 MiB behind.
  const uintptr_t start = (at + OsLargePageBytes - 1) & ~uintptr_t(OsLargePageBytes - 1);
  const size_t head = size_t(start - at);
  if (head > 0) ::munmap(raw, head);
  if (OsLargePageBytes - head > 0) ::munmap(reinterpret_cast<void*>(start + bytes), OsLargePageBytes - head);
  // Not advised to take large pages: a fresh one is zeroed whole when first touched and, under a
  // hypervisor that reclaimed it, backed again piece by piece; that took 20-30 ms a fault and
  // tripled a join's time at random, where small pages fault in only what is touched.
  return reinterpret_cast<void*>(start);
}

// The spare ends went back when the block was mapped, so block and bytes describe the whole of
// what remains.
void OsUnmapLargePages(void* block, size_t bytes) {
  if (block != nullptr) ::munmap(block, bytes);
}

// Faults the pages in writable ahead of use without changing their contents. False means they
// weren't all prepared, as on a kernel that doesn't know the request; they then fault in when
// touched.
bool OsPrefaultPages(void* block, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (block == nullptr || bytes == 0) return true;
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  // Rounded outwards to whole pages, since madvise wants an aligned start. With 4096-byte pages,
  // 0x1000 bytes at 0x1800 become 0x1000 to 0x3000, two pages.
  const uintptr_t start = uintptr_t(block) & ~(page - 1);
  const uintptr_t end = (uintptr_t(block) + bytes + page - 1) & ~(page - 1);
  return ::madvise(reinterpret_cast<void*>(start), size_t(end - start), MADV_POPULATE_WRITE) == 0;
#else
  (void)block;
  (void)bytes;
  return false;
#endif
}

std::string OsGetComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  std::string text = name;
  // Only the part before the first dot is kept: "db1.lan" gives "db1". OsGetLocalHostName returns
  // the name uncut.
  size_t dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string OsGetUserName() {
  passwd pw;
  passwd* found = nullptr;
  char buffer[4096];
  // A user without an entry gives 0 with found null, so both are checked before falling back to
  // USER. The name lies in buffer and is copied out by the return.
  if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  std::string user;
  detail::ReadEnvironment("USER", user);
  return user;
}

void OsNewGuid(uint8_t guid[16]) {
  size_t got = 0;
  while (got < 16) {
    // May deliver fewer bytes than asked or be interrupted, so the loop goes on from what it has.
    // On another error random_device fills the remaining bytes, which also ends the loop.
    ssize_t n = ::getrandom(guid + got, 16 - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      std::random_device device;
      for (; got < 16; ++got) guid[got] = static_cast<uint8_t>(device());
    }
  }
  // Set after the fill, which would overwrite them. 0xA7 becomes 0x47 here and 0xFF becomes 0xBF
  // below, leaving 122 random bits.
  guid[7] = static_cast<uint8_t>((guid[7] & 0x0F) | 0x40);  // version 4 (high byte of the third field)
  guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80);  // variant 1
}

// The text is copied under the lock because a later setenv may invalidate getenv's pointer. A
// missing variable leaves value and the last error untouched.
bool detail::ReadEnvironment(const std::string& name, std::string& value) {
  std::lock_guard<std::mutex> guard(EnvironmentLock());
  const char* text = std::getenv(name.c_str());
  if (!text) return false;
  value = text;
  return true;
}

bool OsGetEnvironmentVariable(const std::string& name, std::string& value) {
  if (!detail::ReadEnvironment(name, value)) {
    OsSetLastError(203);  // ERROR_ENVVAR_NOT_FOUND
    return false;
  }
  return true;
}

bool OsSetEnvironmentVariable(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(EnvironmentLock());
  // The 1 replaces an existing value. An empty value leaves the variable present but empty;
  // removing it takes OsUnsetEnvironmentVariable.
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool OsUnsetEnvironmentVariable(const std::string& name) {
  std::lock_guard<std::mutex> guard(EnvironmentLock());
  if (::unsetenv(name.c_str()) != 0) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

std::string OsGetExecutablePath() {
  char path[4096];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  // readlink doesn't terminate the text, so the length comes from its result.
  return std::string(path, static_cast<size_t>(n));
}

// Neither stops nor waits for a child that is still running.
OsProcess::~OsProcess() = default;

bool OsProcess::Start(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = path;
  argv.push_back(program.data());
  // argv needs writable strings. The copies are complete before pointers into them are taken, as a
  // growing vector would move them, and they outlive the spawn.
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc;
  {
    // The child copies the environment while no thread of ours changes it.
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  }
  // posix_spawn returns its error instead of setting errno.
  if (rc != 0) {
    detail::SetErrnoError(rc, path);
    return false;
  }
  FHandle = pid;
  return true;
}

// A negative timeoutMs blocks until the child ends; otherwise it is polled about every 5 ms. After
// a time-out FHandle is kept, so Wait or Kill can be called again.
bool OsProcess::Wait(int timeoutMs, int& exitCode) {
  if (FHandle == 0) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  uint64_t deadline = OsGetTickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(static_cast<pid_t>(FHandle), &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (done == static_cast<pid_t>(FHandle)) {
      // A child ended by a signal reports 128 plus its number, as shells do: 137 after Kill, since
      // SIGKILL is 9.
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Once collected, the pid may be given to another process, so a later Kill must not reach
      // it.
      FHandle = 0;
      return true;
    }
    if (done < 0 && errno != EINTR) {
      detail::SetErrnoError(errno);
      return false;
    }
    if (done == 0) {
      // Checked after waitpid, so a time-out of 0 still notices a child that has already ended.
      if (OsGetTickCount64() >= deadline) {
        OsSetLastError(OS_ERROR_TIMEOUT);
        return false;
      }
      OsSleep(5);
    }
  }
}

// Sends the signal without collecting the child: FHandle stays set until Wait has taken the exit
// code.
bool OsProcess::Kill() {
  if (FHandle == 0 || ::kill(static_cast<pid_t>(FHandle), SIGKILL) != 0) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}
