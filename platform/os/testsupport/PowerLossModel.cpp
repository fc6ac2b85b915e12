/*
 * Models a disk whose cache is lost, by recording what each unflushed change replaced. Seam sees
 * the file layer's calls: writes and size changes add undo steps through Note, a file flush
 * forgets them, and a folder flush takes a new list of the folder's entries through Synced.
 * DropUnflushed plays the steps back and then returns the names in each watched folder to its last
 * list. Watch a folder before the changes under test, because what it holds at that moment counts
 * as synced.
 */
#include "platform/os/testsupport/PowerLossModel.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"

namespace {
// The static Seam has no object of its own and finds the model here, so one model can exist at a
// time.
TPowerLossModel* installed = nullptr;
}  // namespace

TPowerLossModel::TPowerLossModel() {
  assert(installed == nullptr);
  installed = this;
  OsSetFaultSeam(Seam);
}

TPowerLossModel::~TPowerLossModel() {
  // The hook goes first, since Seam uses the pointer without testing it.
  OsSetFaultSeam(nullptr);
  installed = nullptr;
}

uint32_t TPowerLossModel::Seam(OsFileOp op, const std::string& name, uint64_t position, size_t count) {
  // Locks change nothing on the disk.
  if (op == OsFileOp::Lock || op == OsFileOp::Unlock) return OS_ERROR_SUCCESS;
  TPowerLossModel& self = *installed;
  std::lock_guard<std::mutex> guard(self.FLock);
  ++self.FCalls;
  // OnCut runs with FLock held: it must not call Watch, nor read, write, resize or flush through
  // the file layer, which would come back here and wait for the same lock.
  if (self.FCalls == self.FCutAt && self.OnCut) self.OnCut();
  if (self.Cut())
    return op == OsFileOp::Read || op == OsFileOp::Lock || op == OsFileOp::Unlock ? OS_ERROR_SUCCESS
                                                                                  : OS_ERROR_IO_DEVICE;
  switch (op) {
    case OsFileOp::Write:
      self.Note(name, position, position + count, false);
      break;
    case OsFileOp::SetSize:
      self.Note(name, position, 0, true);
      break;
    case OsFileOp::Flush:
      // Files and folders share this operation. For a folder there are no steps to erase; for a
      // file, Synced returns without doing anything.
      self.FFiles.erase(OsResolvePath(name));
      self.Synced(name);
      break;
    case OsFileOp::Read:
    case OsFileOp::Lock:
    case OsFileOp::Unlock:
      break;
  }
  return OS_ERROR_SUCCESS;
}

#ifndef _WIN32
namespace {

// Maps the names directly in the folder to inodes. Symbolic links and subfolders are left out, and
// a folder that cannot be opened gives an empty map.
std::map<std::string, uint64_t> RegularFiles(const std::string& folder) {
  std::map<std::string, uint64_t> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st;
    const std::string name = entry->d_name;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      files[name] = uint64_t(st.st_ino);
  }
  ::closedir(dir);
  return files;
}

}  // namespace

void TPowerLossModel::Watch(const std::string& folder) {
  std::lock_guard<std::mutex> guard(FLock);
  TFolder watched;
  watched.Path = OsResolvePath(folder);
  struct stat st;
  if (::stat(watched.Path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  watched.Device = uint64_t(st.st_dev);
  watched.Inode = uint64_t(st.st_ino);
  watched.Synced = RegularFiles(watched.Path);
  FFolders.push_back(std::move(watched));
}

// Compares device and inode, not path, so a folder synced under another spelling is still
// recognised. An empty name stands for the current folder.
void TPowerLossModel::Synced(const std::string& name) {
  struct stat st;
  if (::stat(OsResolvePath(name.empty() ? std::string(".") : name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  for (TFolder& folder : FFolders)
    if (folder.Device == uint64_t(st.st_dev) && folder.Inode == uint64_t(st.st_ino))
      folder.Synced = RegularFiles(folder.Path);
}

// Must run before the change reaches the file, as it reads the bytes about to be lost. It uses
// system calls because OsFile would enter Seam again while FLock is held.
void TPowerLossModel::Note(const std::string& name, uint64_t position, uint64_t end, bool cut) {
  const std::string path = OsResolvePath(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const uint64_t size = uint64_t(st.st_size);
  TFileUndo& file = FFiles[path];
  // A different inode under a known path is another file: its list starts empty, so one file's
  // steps are not played onto another.
  if (file.Inode != uint64_t(st.st_ino)) file = {uint64_t(st.st_ino), {}};
  // A cut keeps what lies past the new end; a write what it overwrites.
  const uint64_t from = std::min(position, size);
  // In a 10-byte file, a write of 8 to 14 saves the 2 bytes from 8, and a cut to 4 saves the 6
  // bytes from 4. A write starting at or past the end saves the size alone.
  const uint64_t to = cut ? size : std::min(end, size);
  TUndo undo{from, std::string(to > from ? to - from : 0, '\0'), size};
  if (!undo.Old.empty()) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::pread(fd, undo.Old.data(), undo.Old.size(), off_t(from)) != ssize_t(undo.Old.size())) undo.Old.clear();
    if (fd >= 0) ::close(fd);
  }
  file.Steps.push_back(std::move(undo));
}

// Takes no lock, so no file operation may run meanwhile. Its own system calls bypass Seam and work
// after the cut too.
void TPowerLossModel::DropUnflushed() {
  for (auto& [noted, file] : FFiles) {
    // A file renamed since is found by its inode in a watched folder.
    std::string path = noted;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || uint64_t(st.st_ino) != file.Inode) {
      path.clear();
      for (const TFolder& folder : FFolders)
        for (const auto& [name, inode] : RegularFiles(folder.Path))
          if (inode == file.Inode) path = folder.Path + "/" + name;
      if (path.empty()) continue;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // Newest first, since each step holds the state just before its change. Say 10 bytes were cut
    // to 4 and then written from 4 to 8: the write's step brings the size back to 4, then the
    // cut's step restores size 10 and the 6 bytes from 4.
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
  // Names come last, because the loop above looks files up by the names they have now.
  for (TFolder& folder : FFolders) DropEntries(folder);
}

// An entry stays if its name and inode are both in the last list. A file known there by another
// name gets that name back, and one whose inode is not listed is deleted, even if it took over a
// listed name.
void TPowerLossModel::DropEntries(TFolder& folder) {
  std::map<uint64_t, std::string> syncedNames;
  for (const auto& [name, inode] : folder.Synced) syncedNames[inode] = name;
  // Renamed files move aside first, so that one may take back a name another holds now.
  std::vector<std::pair<std::string, std::string>> moves;
  for (const auto& [name, inode] : RegularFiles(folder.Path)) {
    const auto synced = folder.Synced.find(name);
    if (synced != folder.Synced.end() && synced->second == inode) continue;
    const std::string path = folder.Path + "/" + name;
    const auto old = syncedNames.find(inode);
    if (old == syncedNames.end()) {
      ::unlink(path.c_str());
      continue;
    }
    // If a and b swapped names, renaming b straight back to a would overwrite the other file. The
    // number grows with each move, which keeps the interim names distinct.
    const std::string aside = folder.Path + "/.power-loss-" + std::to_string(moves.size());
    if (::rename(path.c_str(), aside.c_str()) == 0) moves.push_back({aside, folder.Path + "/" + old->second});
  }
  for (const auto& [aside, target] : moves) ::rename(aside.c_str(), target.c_str());
}
#else
// On Windows no undo steps or folder lists are kept, so nothing is dropped; the model still counts
// calls and fails them after the cut.
void TPowerLossModel::Watch(const std::string&) {}
void TPowerLossModel::Synced(const std::string&) {}
void TPowerLossModel::Note(const std::string&, uint64_t, uint64_t, bool) {}
void TPowerLossModel::DropUnflushed() { FFiles.clear(); }
void TPowerLossModel::DropEntries(TFolder&) {}
#endif
