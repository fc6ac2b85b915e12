#include "platform/os/testsupport/PowerLossModel.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cassert>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"

namespace {
TPowerLossModel* installed = nullptr;
}  // namespace

TPowerLossModel::TPowerLossModel() {
  assert(installed == nullptr);
  installed = this;
  OsSetFaultSeam(Seam);
}

TPowerLossModel::~TPowerLossModel() {
  OsSetFaultSeam(nullptr);
  installed = nullptr;
}

uint32_t TPowerLossModel::Seam(OsFileOp op, const std::string& name, uint64_t position, size_t count) {
  // Locks change nothing on the disk.
  if (op == OsFileOp::Lock || op == OsFileOp::Unlock) return OS_ERROR_SUCCESS;
  TPowerLossModel& self = *installed;
  std::lock_guard<std::mutex> guard(self.FLock);
  ++self.FCalls;
  if (self.FCalls == self.FCutAt && self.OnCut) self.OnCut();
  if (self.Cut()) return op == OsFileOp::Read ? OS_ERROR_SUCCESS : OS_ERROR_IO_DEVICE;
  switch (op) {
    case OsFileOp::Write:
      self.Note(name, position, position + count, false);
      break;
    case OsFileOp::SetSize:
      self.Note(name, position, 0, true);
      break;
    case OsFileOp::Flush:
      self.FFiles.erase(OsResolvePath(name));
      break;
    case OsFileOp::Read:
    case OsFileOp::Lock:
    case OsFileOp::Unlock:
      break;
  }
  return OS_ERROR_SUCCESS;
}

#ifndef _WIN32
void TPowerLossModel::Note(const std::string& name, uint64_t position, uint64_t end, bool cut) {
  const std::string path = OsResolvePath(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const uint64_t size = uint64_t(st.st_size);
  TFileUndo& file = FFiles[path];
  if (file.Inode != uint64_t(st.st_ino)) file = {uint64_t(st.st_ino), {}};
  // A cut keeps what lies past the new end; a write what it overwrites.
  const uint64_t from = std::min(position, size);
  const uint64_t to = cut ? size : std::min(end, size);
  TUndo undo{from, std::string(to > from ? to - from : 0, '\0'), size};
  if (!undo.Old.empty()) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, undo.Old.data(), undo.Old.size(), off_t(from)) != ssize_t(undo.Old.size())) undo.Old.clear();
    if (fd >= 0) ::close(fd);
  }
  file.Steps.push_back(std::move(undo));
}

void TPowerLossModel::DropUnflushed() {
  for (auto& [path, file] : FFiles) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || uint64_t(st.st_ino) != file.Inode) continue;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    for (auto step = file.Steps.rbegin(); step != file.Steps.rend(); ++step) {
      if (::ftruncate(fd, off_t(std::max<uint64_t>(step->OldSize, step->Position + step->Old.size()))) != 0) break;
      if (!step->Old.empty() &&
          ::pwrite(fd, step->Old.data(), step->Old.size(), off_t(step->Position)) != ssize_t(step->Old.size()))
        break;
      if (::ftruncate(fd, off_t(step->OldSize)) != 0) break;
    }
    ::close(fd);
  }
  FFiles.clear();
}
#else
void TPowerLossModel::Note(const std::string&, uint64_t, uint64_t, bool) {}
void TPowerLossModel::DropUnflushed() { FFiles.clear(); }
#endif
