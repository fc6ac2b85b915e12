#pragma once
// Faults of the file layer for tests, on the files under one folder: one chosen write or flush
// fails, or the disk fills up once a budget of bytes of growth is spent. The calls and the
// growth it sees are counted, so that a first run can tell an operation's points.
#include <cstdint>
#include <string>

class FileFaults {
 public:
  // Device: from the chosen write on, every write fails, also those that would put things back.
  enum class Kind { None, Write, Flush, DiskFull, Device };
  // at: the 1-based write or flush that fails, or the bytes the disk still takes. One at a time.
  explicit FileFaults(const std::string& folder, Kind kind = Kind::None, uint64_t at = 0);
  ~FileFaults();
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  // The files work again; the counts stay.
  void Stop();
  uint64_t Writes() const;
  uint64_t Flushes() const;
  uint64_t Growth() const;
  // A call was failed.
  bool Fired() const;
};
