/*
 * Fails chosen calls of the file layer through a process-wide hook. The constructor resets one
 * shared state and installs Seam, which counts each write, flush and byte of growth under the
 * folder and decides whether the call goes on. Stop removes the hook but keeps the counts, which
 * last until the next object resets them.
 */
#include "platform/os/testsupport/FileFaults.h"

#include <cassert>
#include <mutex>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"

namespace {

struct TState {
  std::mutex Lock;
  bool Installed = false;
  std::string Folder;
  FileFaults::Kind Kind = FileFaults::Kind::None;
  uint64_t At = 0;
  uint64_t Writes = 0, Flushes = 0, Growth = 0;
  bool Fired = false;
};

TState& State() {
  static TState state;
  return state;
}

// Bytes by which a file would grow if it ended at end: a 100-byte file written up to 130 grows by
// 30, one written up to 90 by 0. A file without info counts as empty.
uint64_t GrowthOf(const std::string& name, uint64_t end) {
  OsFileInfo info;
  const uint64_t size = OsGetFileInfo(name, info) ? info.Size : 0;
  return end > size ? end - size : 0;
}

uint32_t Seam(OsFileOp op, const std::string& name, uint64_t position, size_t count) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  // A plain prefix comparison: names must be spelled the way the folder was.
  if (name.compare(0, s.Folder.size(), s.Folder) != 0) return OS_ERROR_SUCCESS;
  uint64_t growth = 0;
  switch (op) {
    case OsFileOp::Read:
    case OsFileOp::Lock:
    case OsFileOp::Unlock:
      return OS_ERROR_SUCCESS;
    case OsFileOp::Write:
      ++s.Writes;
      growth = GrowthOf(name, position + count);
      // With At = 3, Write fails the third write alone, while Device fails the third and all later
      // ones.
      if ((s.Kind == FileFaults::Kind::Write && s.Writes == s.At) ||
          (s.Kind == FileFaults::Kind::Device && s.Writes >= s.At)) {
        s.Fired = true;
        return OS_ERROR_IO_DEVICE;
      }
      break;
    case OsFileOp::SetSize:
      // Size changes are not counted as writes; they fail once the chosen write has been reached.
      if (s.Kind == FileFaults::Kind::Device && s.Writes >= s.At) {
        s.Fired = true;
        return OS_ERROR_IO_DEVICE;
      }
      growth = GrowthOf(name, position);
      break;
    case OsFileOp::Flush:
      ++s.Flushes;
      if (s.Kind == FileFaults::Kind::Flush && s.Flushes == s.At) {
        s.Fired = true;
        return OS_ERROR_IO_DEVICE;
      }
      return OS_ERROR_SUCCESS;
  }
  // At is the room left. From 100, growth of 60 leaves 40; growth of 50 then fails and takes
  // nothing, so a later 30 still fits.
  if (s.Kind == FileFaults::Kind::DiskFull && growth > 0) {
    if (growth > s.At) {
      s.Fired = true;
      return OS_ERROR_DISK_FULL;
    }
    s.At -= growth;
  }
  s.Growth += growth;
  return OS_ERROR_SUCCESS;
}

}  // namespace

FileFaults::FileFaults(const std::string& folder, Kind kind, uint64_t at) {
  TState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  assert(!s.Installed && "one set of faults at a time");
  s.Installed = true;
  s.Folder = folder;
  s.Kind = kind;
  s.At = at;
  s.Writes = s.Flushes = s.Growth = 0;
  s.Fired = false;
  OsSetFaultSeam(Seam);
}

FileFaults::~FileFaults() {
  Stop();
  State().Installed = false;
}

// A call already waiting in Seam for the lock finds Kind None and is let through.
void FileFaults::Stop() {
  OsSetFaultSeam(nullptr);
  std::lock_guard<std::mutex> guard(State().Lock);
  State().Kind = Kind::None;
}

uint64_t FileFaults::Writes() const { return State().Writes; }
uint64_t FileFaults::Flushes() const { return State().Flushes; }
uint64_t FileFaults::Growth() const { return State().Growth; }
bool FileFaults::Fired() const { return State().Fired; }
