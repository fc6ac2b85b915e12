#pragma once
// The rollback journal of one table: before a flush first overwrites bytes of the data,
// index or BLOB file, their old contents (and the files' sizes when the flush began) go
// to a file beside the table. Clearing that file's header commits the flush; a process that
// dies before leaves it valid, and the next holder of the table's write lock puts the old
// bytes back. The file stays open between flushes: creating and removing it each time cost
// more than the flush itself.
// A journal names the state of the table it belongs to: the data header as it was on disk when
// the flush began, and each data header the flush writes. One that matches none of them (another
// table's, or its own from before later commits) or whose header is damaged is never applied: it
// is set aside under SetAsideName and reported to the process's log.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/storage/StorageSeams.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Types.h"

class OsFile;
enum class OsOpenMode;
class TEngineFile;

class TTableJournal {
 public:
  static constexpr Integer FileCount = 3;
  using TFiles = std::array<TEngineFile*, FileCount>;

  // removeAtClose: no other process can have the file open (an exclusive table).
  TTableJournal(String name, bool removeAtClose);
  ~TTableJournal();
  TTableJournal(const TTableJournal&) = delete;
  TTableJournal& operator=(const TTableJournal&) = delete;

  const String& GetName() const { return FName; }
  bool IsActive() const { return FActive; }

  // Starts a journal unless one runs: the sizes of the files (nullptr or closed: none),
  // as the last journal left them unless forgotten since; dataHeader: the data file's
  // header bytes as they are on disk.
  void Begin(const TFiles& files, const Byte* dataHeader);
  // The data header is about to be written with these bytes.
  void HeaderWritten(const Byte* dataHeader);
  // Notes the old bytes of [offset, offset + count) of file `which` that lie within its
  // size at Begin and were not noted yet; count 0 stands for everything from offset on.
  // known: those bytes as they are on disk, when the caller has them (count above 0).
  void Save(Integer which, Int64 offset, Integer count, const Byte* known = nullptr);
  // Save for each of these runs, ascending and apart: parts lying close are read from the file
  // together, so a flush of scattered records costs a read per stretch of the file, not per record.
  void SaveRuns(Integer which, const std::vector<std::pair<Int64, Integer>>& runs);
  // A write of count bytes (0: a cut) at offset of file `which` is about to happen.
  void Wrote(Integer which, Int64 offset, Integer count);
  // The files may have changed other than through the table's own writes: the next
  // journal asks for their sizes.
  void Forget() {
    FEnds.fill(-1);
    FSizesKnown = false;
  }
  // The journals begun from now on belong to the transaction of that master (0: none): they
  // count as committed once it is emptied or gone. Clearing one then needs no sync.
  void SetMaster(UInt64 id) {
    ZDB_ASSERT(!FActive || id == 0);
    FMaster = id;
  }
  // What was noted reaches the journal file before the table's file is written;
  // forced: to the disk (then the files written and the commit reach it too).
  void Persist(bool forced);
  // A forced flush has written everything: a record of what its writes left (the files' sizes
  // and a digest of every part written) goes into the journal and reaches the disk together
  // with these files. The commit then clears the journal without a sync of its own: a power
  // loss that takes the clear leaves a journal whose record matches the files, and Recover
  // keeps the flush instead of putting the old bytes back.
  void SyncWithFiles(const std::vector<TEngineFile*>& files);
  // The commit point: the journal's header is cleared.
  void Commit();
  // Puts the old bytes back through the table's own files and clears the journal.
  void RollBack();
  // A rollback failed: the journal stays valid on disk, as a dead process leaves it, for
  // Recover; this object starts afresh.
  void Abandon();

  // A journal with a valid or a damaged header is on disk (left by a dead process, or a
  // live one's).
  bool Left();
  // Puts back what a dead process left through files and clears the journal; false when
  // there was none, it was torn before the table was written, or it was set aside.
  bool Recover(const TFiles& files);

  // The journal of that table; directory ends with a path delimiter.
  static String NameFor(const String& directory, const String& tableName);
  // Where a journal that must not be applied goes.
  static String SetAsideName(const String& name) { return name + ".bad"; }

  // Tests: a journal file of that name holds an uncommitted flush.
  static bool Pending(const String& name);
  // The master named by a journal file that holds an uncommitted flush; 0 when none.
  static UInt64 PendingMaster(const String& name);

  // Before every write of a journal or table file and before the removal.
  static void Step() {
    if (const auto& seam = StorageSeams().BeforeWrite) seam();
  }

 private:
  struct TRange {
    Int64 Start, End;
  };
  // Start to end of the ranges saved already, apart and not touching: a flush of pages all over
  // the file saves thousands, each looked up and noted in O(log n).
  using TSavedRanges = std::map<Int64, Int64>;
  enum class TState { None, Valid, Damaged };
  void Reset();
  // The parts of [offset, offset + count) (count 0: to the end) of file `which` within its size
  // at Begin that no entry holds yet, appended to out in order.
  void UnsavedParts(Integer which, Int64 offset, Integer count, std::vector<TRange>& out) const;
  // An entry for that part, its old bytes from `data` (nullptr: read from the file), noted as saved.
  void AddEntry(Integer which, const TRange& part, const Byte* data);
  // Writes what is noted so far to the journal file, without a sync.
  void Spill();
  bool OpenFile(OsOpenMode mode);
  // mark: the four bytes that take the magic's place.
  void Clear(bool flush, const Byte* mark);
  TState ReadState();
  // Copies the journal beside itself, clears it and reports why.
  void SetAside(const String& reason);
  // The record of SyncWithFiles, for the files as they are now; none when the writes are too
  // large to be worth reading back.
  std::optional<std::vector<Byte>> WritesRecord();
  // Writes the journal's header back where a failed commit may have cleared it.
  void RestoreHead();
  // The commit's clear reached the file but not the disk: its header goes back and the commit
  // fails, or, when it can't, the commit stands and the lost sync is reported.
  void TakeBackClear();

  String FName;
  bool FActive = false;
  TFiles FFiles{};
  std::array<Int64, FileCount> FSizes{};
  // The sizes the writes of the running journal leave, kept for the next one.
  std::array<Int64, FileCount> FEnds{};
  bool FSizesKnown = false;
  std::array<bool, FileCount> FTouched{};
  bool FForced = false;
  std::array<TSavedRanges, FileCount> FSaved;
  // What the running journal's flush wrote, and whether its record of them reached the disk
  // after the last of those writes. Noted unordered, a write at a time (a flush writes thousands
  // of records and pages), and sorted and merged only when the list has doubled or is read:
  // FWritesMerged counts the entries that were in order after the last merge.
  std::array<std::vector<TRange>, FileCount> FWrites;
  std::array<size_t, FileCount> FWritesMerged{};
  void NoteWrite(Integer which, Int64 start, Int64 end);
  void MergeWrites(Integer which);
  bool FWritesSynced = false;
  // Where that record lies in the journal file, -1 while it has none.
  Int64 FWritesAt = -1;
  std::vector<Byte> FPending;
  std::unique_ptr<OsFile> FFile;
  Int64 FWritten = 0;
  // The header Begin made, and whether a commit that did not finish may have cleared it on disk.
  std::vector<Byte> FHead;
  bool FHeadCleared = false;
  // The file begins with the plain clear of this object's last commit and the table's files are
  // as that commit left them: no forced flush's record can lie beneath, and a flush need not look.
  bool FHeadPlain = false;
  Cardinal FSalt = 0;
  UInt64 FMaster = 0;
  // The master named by the running journal's header.
  UInt64 FHeadMaster = 0;
  // The journal's folder entry was synced by this object.
  bool FFolderSynced = false;
  bool FRemoveAtClose;
  // Abandoned and not recovered since: the file is kept at close.
  bool FLeft = false;
};
