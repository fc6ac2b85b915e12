/*
 * Coordinates table, transaction and database locks between sessions and processes by locking byte
 * ranges of one shared file, whose content is a change counter and a list of table names. Open
 * makes or opens that file and loads the list; a name's position becomes its slot and the slot
 * picks the table's byte ranges, so processes must agree on the order and new names go to the end.
 * GetTableLocks hands out a table's entry, which then locks through its owner's region and
 * random-slot attempts. A bit in Held is set once the file lock is taken. With LocksDisabled the
 * same calls keep their state in memory alone.
 */
#include "engine/core/storage/LockFile.h"

#include "engine/core/storage/DatabaseRegionTurn.h"
#include "engine/core/storage/SharedReadSlots.h"

#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/EngineRandom.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/text/TextRoutines.h"
#include "platform/os/OsFile.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Sync.h"

namespace detail {
namespace {

// Caps the list both when parsing and when making the file, which also bounds the buffer
// ReadTableList allocates from a length found on disk.
constexpr size_t MaxListNames = 4096;
// Open sleeps between attempts but not before the first, so 11 attempts wait 10 times 100 ms,
// about one second in all.
constexpr Integer OpenAttempts = 11;
constexpr Cardinal OpenAttemptWait = 100;

}  // namespace
}  // namespace detail

// --- the stored list ------------------------------------------------------------------------

bool ParseLockFileList(const Byte* data, size_t size, Cardinal& counter, std::vector<String>& names) {
  // Both outputs are reset first, so a short file yields an empty list with counter 0. After a
  // false return they may hold the stored counter and the names read so far, and must not be used.
  names.clear();
  counter = 0;
  if (size < 8) return true;
  counter = LoadU32(data);
  // The length counts its own four bytes and the names, but not the counter before it. One 9-byte
  // name gives 4 + 1 + 9 = 14, so the list ends at byte 18.
  const Cardinal length = LoadU32(data + 4);
  if (length < 4 || size_t(length) + 4 > size) return false;
  size_t pos = 8;
  const size_t end = size_t(length) + 4;
  while (pos < end) {
    const size_t n = data[pos];
    // An empty name, a name running past the stated end or one name too many marks the bytes as
    // corrupt. Checking the end before the copy keeps the read inside data.
    if (n == 0 || pos + 1 + n > end || names.size() >= detail::MaxListNames) return false;
    names.emplace_back(reinterpret_cast<const char*>(data + pos + 1), n);
    pos += 1 + n;
  }
  return true;
}

// Writes the layout ParseLockFileList reads: counter, length, then each name behind a one-byte
// length. That byte is why a name is cut to 255 bytes.
std::vector<Byte> BuildLockFileList(Cardinal counter, const std::vector<String>& names) {
  std::vector<Byte> out(8);
  Cardinal length = 4;
  for (const String& name : names) {
    const size_t n = std::min<size_t>(name.size(), 255);
    out.push_back(Byte(n));
    out.insert(out.end(), name.begin(), name.begin() + n);
    length += Cardinal(1 + n);
  }
  StoreU32(out.data(), counter);
  StoreU32(out.data() + 4, length);
  return out;
}

// --- table entries --------------------------------------------------------------------------------

Int64 TDataTableLocks::ReadRegionBase() const {
  // Slots count from 1 and regions are laid downwards, so slot 1 ends just below the base and slot
  // 2 just below slot 1. A slot that changed would move the table's locks to another table's
  // bytes.
  const TEngineLimits& e = Owner->GetLimits();
  return e.TableReadRegionBase - Int64(Slot) * e.TableReadRegionSize;
}

Int64 TDataTableLocks::WriteRegionOffset() const {
  const TEngineLimits& e = Owner->GetLimits();
  return e.TableWriteRegionBase - Int64(Slot) * e.TableWriteRegionSize;
}

// One byte per table, directly below the database region: slot 1 is the last byte before it.
// TransLockAll covers these same bytes with a single range.
Int64 TDataTableLocks::TransByteOffset() const { return Owner->GetLimits().DatabaseRegionBase - Slot; }

void TDataTableLocks::Fail(Word code, bool withTable) const {
  TEngineErrorContext context;
  if (withTable) context.Table = TableName;
  context.Database = Owner->GetDatabaseName();
  Owner->GetEngine()->RaiseError(code, context);
}

bool TDataTableLocks::ReadLockTable() {
  // A write or transaction lock counts as well as a read lock here, so false means that this call
  // added nothing and the caller has no read lock of its own to release.
  if (Held & (LockHeldRead | LockHeldWrite | LockHeldTrans)) return false;
  ReadHold = 0;
  if (!Owner->LocksDisabled) {
    const TEngineLimits& e = Owner->GetLimits();
    const Int64 base = ReadRegionBase();
    // A reader may wait for a writer as long as it would wait for the region.
    const Cardinal gateWaitMs = Cardinal(e.TableReadLockRetryCount + 1) * e.TableReadLockWaitTime;
    // The callback is how a byte of this table's read region gets locked; the holds are keyed by
    // the lock file object and the region base, so ReadUnlockTable must pass the same pair.
    const bool taken = TSharedReadSlots::Acquire(
        Owner->GetLockFileObject(), base,
        [&](Word& r) { return Owner->LockRandomSlot(r, e.TableReadLockRetryCount, e.TableReadLockWaitTime, base); },
        gateWaitMs, &ReadHold);
    if (!taken) Fail(ZDB_READLOCK);
  }
  Held |= LockHeldRead;
  return true;
}

void TDataTableLocks::ReadUnlockTable() {
  if (!(Held & LockHeldRead)) return;
  if (!Owner->LocksDisabled) {
    const Int64 base = ReadRegionBase();
    const bool released = TSharedReadSlots::Release(Owner->GetLockFileObject(), base,
                                                     [&](Word r) { return Owner->UnlockSlot(r, base); });
    if (!released) Fail(ZDB_READUNLOCK);
  }
  // Reached only after a successful release, since Fail raises; on an error the entry still shows
  // the lock as held.
  Held &= ~LockHeldRead;
}

bool TDataTableLocks::WriteLockTable(bool withTransByte) {
  if (Held & LockHeldWrite) return false;
  // The writer's own read lock (a read snapshot of its session) would keep the region from it.
  ReadUnlockTable();
  const TEngineLimits& e = Owner->GetLimits();
  const bool disabled = Owner->LocksDisabled;
  bool took = false;
  // The transaction byte comes before the write region, and took remembers whether this call
  // locked it. A byte that was already held stays held if the write lock then fails.
  if (withTransByte && !(Held & LockHeldTrans)) {
    if (!disabled &&
        !Owner->LockRegion(e.TableWriteLockRetryCount, e.TableWriteLockWaitTime, 1, TransByteOffset()))
      Fail(ZDB_WRITELOCK);
    Held |= LockHeldTrans;
    took = true;
  }
  // The first attempt does not wait, so an uncontended writer skips the turn below.
  bool locked = disabled || Owner->LockRegion(0, 0, e.TableWriteRegionSize, WriteRegionOffset());
  if (!locked && e.TableWriteLockRetryCount > 0) {
    // Readers of this process that arrive from now on wait until this writer has its turn.
    TSharedReadSlots::TWriterTurn turn(Owner->GetLockFileObject(), ReadRegionBase());
    Sleep(e.TableWriteLockWaitTime);
    // One attempt is already spent, hence the count less one. With a retry count of 3 this makes
    // up to 3 more attempts, 4 in total, as a plain LockRegion with 3 retries would.
    locked = Owner->LockRegion(e.TableWriteLockRetryCount - 1, e.TableWriteLockWaitTime, e.TableWriteRegionSize,
                               WriteRegionOffset());
  }
  if (!locked) {
    // Gives back only what this call took, before raising. The read lock dropped at the start is
    // not taken again.
    if (took) {
      Owner->UnlockRegion(1, TransByteOffset());
      Held &= ~LockHeldTrans;
    }
    Fail(ZDB_WRITELOCK);
  }
  Held |= LockHeldWrite;
  return took;
}

// Releases in the reverse order of WriteLockTable. With withTransByte the transaction byte goes
// too, whoever took it, so a caller that held it beforehand must pass false.
void TDataTableLocks::WriteUnlockTable(bool withTransByte) {
  if (!(Held & LockHeldWrite)) return;
  const TEngineLimits& e = Owner->GetLimits();
  const bool disabled = Owner->LocksDisabled;
  if (!disabled && !Owner->UnlockRegion(e.TableWriteRegionSize, WriteRegionOffset())) Fail(ZDB_WRITEUNLOCK);
  Held &= ~LockHeldWrite;
  if (withTransByte && (Held & LockHeldTrans)) {
    if (!disabled && !Owner->UnlockRegion(1, TransByteOffset())) Fail(ZDB_WRITEUNLOCK);
    Held &= ~LockHeldTrans;
  }
}

bool TDataTableLocks::TransLockTable() {
  if (Held & LockHeldTrans) return false;
  const TEngineLimits& e = Owner->GetLimits();
  if (!Owner->LocksDisabled &&
      !Owner->LockRegion(e.TableTransLockRetryCount, e.TableTransLockWaitTime, 1, TransByteOffset()))
    Fail(ZDB_TRANSLOCK, false);
  // Also set when locks are disabled, so that a repeated call returns false in either mode.
  Held |= LockHeldTrans;
  return true;
}

void TDataTableLocks::TransUnlockTable() {
  if (!(Held & LockHeldTrans)) return;
  if (!Owner->LocksDisabled && !Owner->UnlockRegion(1, TransByteOffset())) Fail(ZDB_TRANSUNLOCK, false);
  Held &= ~LockHeldTrans;
}

// --- the database's lock file ---------------------------------------------------------------------

TDataDirectoryLocks::TDataDirectoryLocks(TDataEngine* engine, const String& directory, bool inMemory)
    : FEngine(engine ? engine : Engine()), FLimits(FEngine->GetLimits()), FDirectory(directory) {
  // FLimits is a reference into the engine, so the engine must outlive this object. The file name
  // is plain concatenation, which is why directory must bring its own delimiter.
  DataExtension = FEngine->GetOptions().TableDataExtension;
  FLockFile.FileName = directory + FEngine->GetOptions().LockFileName;
  FLockFile.SetOpenOptions({.InMemory = inMemory});
}

TDataDirectoryLocks::~TDataDirectoryLocks() { FLockFile.Close(); }

String TDataDirectoryLocks::GetDatabaseName() const {
  if (DisplayName) return DisplayName();
  return RemoveTrailingPathDelimiter(FDirectory);
}

void TDataDirectoryLocks::Fail(Word code) const {
  TEngineErrorContext context;
  context.Database = GetDatabaseName();
  FEngine->RaiseError(code, context);
}

// Made only when absent, so that two processes never truncate each other's list; the new
// list is written under the database write lock, so a reader never sees half of it.
void TDataDirectoryLocks::CreateLockFile() {
  // The tables already in the directory seed the list, and the order in which they are found fixes
  // their slots.
  TStringList found;
  FileRegistry().ListFiles(FLockFile.IsInMemory(), FDirectory + "*" + DataExtension, found, false);
  std::vector<String> names;
  for (Integer i = 0; i < found.Count() && names.size() < detail::MaxListNames; ++i) {
    const String name = found[i];
    if (!name.empty() && name.size() <= 255) names.push_back(name);
  }
  const std::vector<Byte> bytes = BuildLockFileList(1, names);

  if (FLockFile.IsInMemory()) {
    FLockFile.CreateFile();
    FLockFile.WriteAt(0, bytes.data(), Integer(bytes.size()));
    FLockFile.Close();
  } else {
    OsFile file;
    if (!file.Open(NormalizePathDelimiters(FLockFile.FileName), OsOpenMode::CreateNew, OsAccess::ReadWrite,
                   OsShare::DenyNone))
      return;  // made meanwhile by someone else, or not makeable: the open decides
    bool locked = false;
    // Up to 1000 tries 3 ms apart, about three seconds, to get the region that ReadLockDatabase
    // and WriteLockDatabase also use.
    for (Integer i = 0; i < 1000 && !locked; ++i) {
      locked = file.Lock(uint64_t(FLimits.DatabaseRegionBase), uint64_t(FLimits.DatabaseRegionSize));
      if (!locked) Sleep(3);
    }
    const bool written = file.WriteAt(0, bytes.data(), bytes.size()) == int64_t(bytes.size()) && file.Flush();
    if (locked) file.Unlock(uint64_t(FLimits.DatabaseRegionBase), uint64_t(FLimits.DatabaseRegionSize));
    file.Close();
    // Counter is left as it was, so on a fresh object Open does not count the file as created here
    // and reads the list from disk instead.
    if (!written) return;
  }
  Counter = 1;
  Tables.clear();
  for (size_t i = 0; i < names.size(); ++i)
    Tables.push_back(std::make_unique<TDataTableLocks>(this, Integer(i + 1), names[i]));
}

void TDataDirectoryLocks::Open() {
  LocksDisabled = false;
  bool created = false;
  try {
    if (!FLockFile.Exists()) {
      CreateLockFile();
      created = Counter == 1;
    }
  } catch (const std::exception&) {
    LocksDisabled = true;
  }
  // Without a file there is nothing to lock: the session goes on with locks off rather than
  // failing to open.
  if (!FLockFile.Exists()) {
    LocksDisabled = true;
    return;
  }
  for (Integer attempt = 0; attempt < detail::OpenAttempts; ++attempt) {
    if (attempt > 0) Sleep(detail::OpenAttemptWait);
    try {
      FLockFile.Close();
      FLockFile.SetOpenOptions({.InMemory = FLockFile.IsInMemory()});
      FLockFile.Open();
      // A lock file that opens read-only turns locking off. A list just created here is already in
      // Tables and need not be read back.
      LocksDisabled = FLockFile.IsReadOnly();
      if (created || LocksDisabled) return;
      {
        // Declared before the unlock guard, so the database lock is released first and the turn
        // ends after it, also when ReadTableList throws.
        TDatabaseRegionTurn turn(FLockFile.GetFile());
        ReadLockDatabase();
        TScopeExit unlock([&] { ReadUnlockDatabase(); });
        ReadTableList();
      }
      return;
    } catch (const std::exception&) {
      FLockFile.Close();
    }
  }
  LocksDisabled = true;
}

void TDataDirectoryLocks::ReadTableList() {
  if (LocksDisabled) return;
  std::vector<String> names;
  {
    // The size and both reads see one version of the list.
    FLockFile.Lock();
    TScopeExit unlock([&] { FLockFile.Unlock(); });
    const Int64 size = FLockFile.GetSize();
    if (size < 8) return;  // not written yet
    Byte head[8] = {};
    FLockFile.ReadAt(0, head, 8);
    const Cardinal counter = LoadU32(head);
    // An unchanged counter means the list is the one already loaded, so the common case costs one
    // 8-byte read.
    if (counter == Counter) return;
    const Cardinal length = LoadU32(head + 4);
    // The bound is checked before allocating: a name takes at most 256 bytes with its length byte,
    // so a list cannot exceed 8 + 4096 * 256 = 1,048,584 bytes.
    const Int64 total = 4 + Int64(length);
    if (length < 4 || total > size || total > 8 + Int64(detail::MaxListNames) * 256) {
      TEngineErrorContext context;
      context.Table = FEngine->GetOptions().LockFileName;
      context.Database = GetDatabaseName();
      FEngine->RaiseError(ZDB_HEADERCORRUPT, context);
    }
    std::vector<Byte> bytes(static_cast<size_t>(total));
    FLockFile.ReadAt(0, bytes.data(), Integer(bytes.size()));
    Cardinal stored = 0;
    if (!ParseLockFileList(bytes.data(), bytes.size(), stored, names)) {
      TEngineErrorContext context;
      context.Table = FEngine->GetOptions().LockFileName;
      context.Database = GetDatabaseName();
      FEngine->RaiseError(ZDB_HEADERCORRUPT, context);
    }
    // Stored only after the list parsed, so a failed read leaves the old counter and the next call
    // tries again.
    Counter = stored;
  }
  // Only names past the known ones are added. Existing entries keep their slot, lock state and
  // address, as callers may hold pointers to them.
  for (size_t i = Tables.size(); i < names.size(); ++i) {
    auto entry = std::make_unique<TDataTableLocks>(this, Integer(i + 1), names[i]);
    // A lock on all tables also covers slots registered later, so a new entry starts with the
    // matching bits.
    if (FAllTransHeld) entry->Held |= LockHeldTrans;
    if (FAllWriteHeld) entry->Held |= LockHeldWrite;
    Tables.push_back(std::move(entry));
  }
}

void TDataDirectoryLocks::WriteTableList() {
  // The changed counter is what makes other processes reload. It wraps from 2147483647 to 1, never
  // to 0, the value of an object that has read nothing. The caller must hold the database write
  // lock.
  Counter = Counter >= 2147483647u ? 1 : Counter + 1;
  std::vector<String> names;
  for (const auto& t : Tables) names.push_back(t->TableName);
  const std::vector<Byte> bytes = BuildLockFileList(Counter, names);
  FLockFile.WriteAt(0, bytes.data(), Integer(bytes.size()));
  FLockFile.Flush();
}

TDataTableLocks* TDataDirectoryLocks::FindTableLocks(const String& tableName) const {
  for (const auto& t : Tables)
    if (AnsiSameText(t->TableName, tableName)) return t.get();
  return nullptr;
}

TDataTableLocks* TDataDirectoryLocks::GetTableLocks(const String& tableName) {
  const String name = tableName.substr(0, 255);
  // With locks off the slot exists in this object alone and nothing is written to the file.
  if (LocksDisabled) {
    if (TDataTableLocks* found = FindTableLocks(name)) return found;
    if (Tables.size() >= size_t(FLimits.TableSlotCount)) Fail(ZDB_DATABASEFULL);
    Tables.push_back(std::make_unique<TDataTableLocks>(this, Integer(Tables.size() + 1), name));
    return Tables.back().get();
  }
  TDatabaseRegionTurn turn(FLockFile.GetFile());
  WriteLockDatabase();
  TScopeExit unlock([&] { WriteUnlockDatabase(); });
  // Another process may have registered tables since the last read. With 3 known here and a fourth
  // added there, reading under the write lock gives the new table slot 5 instead of a second slot
  // 4.
  ReadTableList();
  if (TDataTableLocks* found = FindTableLocks(name)) return found;
  if (Tables.size() >= size_t(FLimits.TableSlotCount)) Fail(ZDB_DATABASEFULL);
  auto entry = std::make_unique<TDataTableLocks>(this, Integer(Tables.size() + 1), name);
  if (FAllTransHeld) entry->Held |= LockHeldTrans;
  if (FAllWriteHeld) entry->Held |= LockHeldWrite;
  Tables.push_back(std::move(entry));
  // A slot that did not reach the file is not ours.
  TScopeExit drop([&] { Tables.pop_back(); });
  WriteTableList();
  drop.Dismiss();
  // Tables holds pointers to the entries, so this address stays valid when the vector grows.
  return Tables.back().get();
}

// --- attempts ---------------------------------------------------------------------------------------

bool TDataDirectoryLocks::LockRandomSlot(Word& r, Cardinal retryCount, Cardinal waitMs, Int64 regionBase) {
  Cardinal attempts = 0;
  for (;;) {
    // Each reader locks a single byte, so many can share a region while a lock over the whole
    // range has to wait for them. A byte that is taken costs one attempt and a new draw. The
    // number is 1-based: r = 500 locks regionBase + 499, and UnlockSlot needs the same r.
    r = Word(std::max<Integer>(1, Random(65535)));
    if (FLockFile.TryLockRegion(true, regionBase + r - 1, 1)) return true;
    if (++attempts > retryCount) return false;
    Sleep(waitMs);
  }
}

bool TDataDirectoryLocks::UnlockSlot(Word r, Int64 regionBase) {
  return FLockFile.TryLockRegion(false, regionBase + r - 1, 1);
}

bool TDataDirectoryLocks::LockRegion(Cardinal retryCount, Cardinal waitMs, Int64 length, Int64 offset) {
  // Empty before the engine's activation lays the regions out: no attempt could succeed.
  ZDB_ASSERT(length > 0);
  // Tries once and then retryCount times more, sleeping only between attempts: a count of 0 means
  // one try and no wait.
  Cardinal attempts = 0;
  for (;;) {
    if (FLockFile.TryLockRegion(true, offset, length)) return true;
    if (++attempts > retryCount) return false;
    Sleep(waitMs);
  }
}

bool TDataDirectoryLocks::UnlockRegion(Int64 length, Int64 offset) {
  return FLockFile.TryLockRegion(false, offset, length);
}

// --- database-wide locks ----------------------------------------------------------------------------

void TDataDirectoryLocks::ReadLockDatabase() {
  if (LocksDisabled) return;
  // Up to 32768 waits of 3 ms, roughly 98 seconds. Only one byte number is remembered for the
  // unlock, so these calls must be paired and not nested.
  if (!LockRandomSlot(DatabaseReadByte, 32768, 3, FLimits.DatabaseRegionBase)) Fail(ZDB_LOCKREADLOCK);
}

void TDataDirectoryLocks::ReadUnlockDatabase() {
  if (LocksDisabled) return;
  if (!UnlockSlot(DatabaseReadByte, FLimits.DatabaseRegionBase)) Fail(ZDB_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::WriteLockDatabase() {
  if (LocksDisabled) return;
  if (!LockRegion(32768, 3, FLimits.DatabaseRegionSize, FLimits.DatabaseRegionBase)) Fail(ZDB_LOCKWRITELOCK);
}

void TDataDirectoryLocks::WriteUnlockDatabase() {
  if (LocksDisabled) return;
  if (!UnlockRegion(FLimits.DatabaseRegionSize, FLimits.DatabaseRegionBase)) Fail(ZDB_LOCKWRITEUNLOCK);
}

void TDataDirectoryLocks::TransLockAll() {
  // The range runs from the byte of the highest slot to that of slot 1. With 4096 slots it starts
  // at DatabaseRegionBase - 4096, which is slot 4096's byte.
  if (!LocksDisabled &&
      !LockRegion(FLimits.TableTransLockRetryCount, FLimits.TableTransLockWaitTime, FLimits.TableSlotCount,
                  FLimits.DatabaseRegionBase - FLimits.TableSlotCount))
    Fail(ZDB_TRANSLOCK);
  FAllTransHeld = true;
  // With the bit set, TransLockTable returns false and WriteLockTable skips the byte, so neither
  // tries to lock again what the range already covers.
  for (const auto& t : Tables) t->Held |= LockHeldTrans;
}

void TDataDirectoryLocks::TransUnlockAll() {
  // Unlocking a range this process does not hold could free another session's hold on it.
  ZDB_ASSERT(FAllTransHeld);  // enforced by TDataDirectory's transaction brackets
  if (!LocksDisabled &&
      !UnlockRegion(FLimits.TableSlotCount, FLimits.DatabaseRegionBase - FLimits.TableSlotCount))
    Fail(ZDB_TRANSUNLOCK);
  FAllTransHeld = false;
  for (const auto& t : Tables) t->Held &= ~LockHeldTrans;
}

void TDataDirectoryLocks::WriteLockAllTables() {
  // The range ends just below TableWriteRegionBase, where slot 1's write region ends too.
  // Afterwards ReadLockTable and WriteLockTable return false without touching the file.
  if (!LocksDisabled &&
      !LockRegion(FLimits.TableWriteLockRetryCount, FLimits.TableWriteLockWaitTime, FLimits.AllTablesRegionSize,
                  FLimits.TableWriteRegionBase - FLimits.AllTablesRegionSize))
    Fail(ZDB_TRANSLOCK);
  FAllWriteHeld = true;
  for (const auto& t : Tables) t->Held |= LockHeldWrite;
}

void TDataDirectoryLocks::WriteUnlockAllTables() {
  ZDB_ASSERT(FAllWriteHeld);
  if (!LocksDisabled && !UnlockRegion(FLimits.AllTablesRegionSize,
                                      FLimits.TableWriteRegionBase - FLimits.AllTablesRegionSize))
    Fail(ZDB_TRANSUNLOCK);
  // The flag and the bits change only after the unlock succeeded. The flag must go too, or tables
  // registered later would start out marked as write-locked.
  FAllWriteHeld = false;
  for (const auto& t : Tables) t->Held &= ~LockHeldWrite;
}
