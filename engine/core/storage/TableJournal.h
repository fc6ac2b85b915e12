#pragma once
// The rollback journal of one table: before a flush first overwrites bytes of the data,
// index or BLOB file, their old contents (and the files' sizes when the flush began) go
// to a file beside the table. Removing that file commits the flush; a process that dies
// before leaves it, and the next holder of the table's write lock puts the old bytes back.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class OsFile;
class TEngineFile;

class TTableJournal {
 public:
  static constexpr Integer FileCount = 3;
  using TFiles = std::array<TEngineFile*, FileCount>;

  explicit TTableJournal(String name);
  ~TTableJournal();
  TTableJournal(const TTableJournal&) = delete;
  TTableJournal& operator=(const TTableJournal&) = delete;

  const String& GetName() const { return FName; }
  bool IsActive() const { return FActive; }

  // Starts a journal unless one runs: the sizes of the files (nullptr or closed: none).
  void Begin(const TFiles& files);
  // Notes the old bytes of [offset, offset + count) of file `which` that lie within its
  // size at Begin and were not noted yet; count 0 stands for everything from offset on.
  void Save(Integer which, Int64 offset, Integer count);
  // What was noted reaches the journal file before the table's file is written;
  // forced: to the disk.
  void Persist(bool forced);
  // The commit point: the journal file goes.
  void Commit();
  // Puts the old bytes back through the table's own files and removes the journal.
  void RollBack();

  // The journal of that table; directory ends with a path delimiter.
  static String NameFor(const String& directory, const String& tableName);

  // A journal left by a dead process, rolled back through files; false when there was none
  // or it was torn before the table was written (then it is only removed).
  static bool Recover(const String& name, const TFiles& files);

  // Tests: called before every write of a journal or table file and before the removal.
  static std::function<void()> OnWrite;
  static void Step() {
    if (OnWrite) OnWrite();
  }

 private:
  struct TRange {
    Int64 Start, End;
  };
  void Close();

  String FName;
  bool FActive = false;
  TFiles FFiles{};
  std::array<Int64, FileCount> FSizes{};
  std::array<std::vector<TRange>, FileCount> FSaved;
  std::vector<Byte> FPending;
  std::unique_ptr<OsFile> FFile;
  Int64 FWritten = 0;
};
