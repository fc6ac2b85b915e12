#pragma once
// A disk that keeps only what was flushed, for tests of what a power loss leaves: through the
// file layer's fault seam it notes the old bytes and size under every write and size change
// since a file's last flush, and can put them back as the loss would. The entries of the folders
// it watches go back to what the last sync of the folder saw: a file created since vanishes, a
// renamed one takes its old name back (a deleted one stays deleted). At a chosen call of the
// seam the power goes: OnCut runs (a test ends its process there, as the loss would), or else
// from then on every write, size change and flush fails while reads and locks still answer.
// A file replaced under its name is left alone. One model at a time; POSIX only.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"

class TPowerLossModel {
 public:
  TPowerLossModel();   // installs the seam
  ~TPowerLossModel();  // removes it
  TPowerLossModel(const TPowerLossModel&) = delete;
  TPowerLossModel& operator=(const TPowerLossModel&) = delete;

  // Models the folder's entries from now on, as synced now.
  void Watch(const std::string& folder);
  // The power goes at this call of the seam (1 the first), before it reaches the system; 0 never.
  void CutAt(uint64_t call) { FCutAt = call; }
  std::function<void()> OnCut;
  uint64_t Calls() const { return FCalls; }
  bool Cut() const { return FCutAt != 0 && FCalls >= FCutAt; }
  // Undoes what no flush covered, newest first, and forgets it: the files' bytes and sizes, then
  // the watched folders' entries.
  void DropUnflushed();

  // The seam itself.
  static uint32_t Seam(OsFileOp op, const std::string& name, uint64_t position, size_t count);

 private:
  struct TUndo {
    uint64_t Position;
    std::string Old;  // the bytes from Position that the change overwrote or cut
    uint64_t OldSize;
  };
  struct TFileUndo {
    uint64_t Inode = 0;
    std::vector<TUndo> Steps;
  };
  struct TFolder {
    std::string Path;
    uint64_t Device = 0, Inode = 0;
    std::map<std::string, uint64_t> Synced;  // the regular files' names and inodes
  };
  void Note(const std::string& name, uint64_t position, uint64_t end, bool cut);
  // A sync of this name reached the system: a watched folder's entries are kept from now on.
  void Synced(const std::string& name);
  void DropEntries(TFolder& folder);

  std::mutex FLock;
  uint64_t FCutAt = 0;
  uint64_t FCalls = 0;
  std::map<std::string, TFileUndo> FFiles;  // by path as the system reaches it
  std::vector<TFolder> FFolders;
};
