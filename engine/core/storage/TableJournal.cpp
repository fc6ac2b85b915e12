#include "engine/core/storage/TableJournal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/file/BufferedFile.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/storage/MasterJournal.h"
#include "engine/core/sys/FreedMemory.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Byte Magic[4] = {'Z', 'R', 'J', '2'};
// Magic, salt, the data header's change counter and digest at the start, the three sizes, checksum.
constexpr size_t CounterAt = 8;
constexpr size_t DigestAt = 12;
constexpr size_t SizesAt = 28;
constexpr size_t HeaderSize = SizesAt + 8 * TTableJournal::FileCount + 4;
// A table's journal within a transaction over several tables: the same header with the id of
// the transaction's master before the checksum.
constexpr Byte MasterMagic[4] = {'Z', 'R', 'J', '3'};
// A journal cleared without a sync after its forced flush's record of the writes reached the disk:
// the disk may still hold that record beneath the clear, so the next journal written over it
// reaches the disk before its table's first write, forced or not.
constexpr Byte ClearedAhead[4] = {'Z', 'R', 'J', '0'};
constexpr Byte Cleared[4] = {};
constexpr size_t MasterAt = HeaderSize - 4;
constexpr size_t MasterHeaderSize = HeaderSize + 8;
// File, offset, length, checksum.
constexpr size_t EntryHeadSize = 1 + 8 + 4 + 4;
// An entry in place of a file number: the data header is written with the digest it holds
// (its offset is that header's change counter).
constexpr Byte HeaderMark = 0x80;
// Recovery reads entries through a buffer of this size, however large they are.
constexpr size_t ChunkSize = 64 * 1024;
// An entry in place of a file number: what a forced flush's writes left, written and synced with
// the table's files once they are all written (its offset is 0). The files' sizes, then per
// part written (at most ChunkSize bytes) its file, offset, length and digest.
constexpr Byte WritesMark = 0x81;
constexpr size_t WritesSizesSize = 8 * TTableJournal::FileCount;
constexpr size_t WrittenPartSize = 1 + 8 + 4 + 16;
// Reading back and digesting the written parts costs about as much as one sync of the journal at
// this size; a flush that wrote more syncs its clear instead of recording them.
constexpr Int64 RecordedWritesLimit = 256 * 1024;

// Eight bytes a step: a flush journals whole pages, and this runs over all of them. Every
// part added but the last is a multiple of eight bytes long.
class TChecksum {
 public:
  explicit TChecksum(Cardinal seed = 2166136261u) : FHash(seed) {}
  void Add(const Byte* data, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) FHash = (FHash ^ LoadU64(data + i)) * 0x100000001B3ULL;
    for (; i < size; ++i) FHash = (FHash ^ data[i]) * 0x100000001B3ULL;
  }
  Cardinal Value() const { return Cardinal(FHash ^ (FHash >> 32)); }

 private:
  UInt64 FHash;
};

Cardinal Checksum(const Byte* data, size_t size, Cardinal seed = 2166136261u) {
  TChecksum sum(seed);
  sum.Add(data, size);
  return sum.Value();
}

// Entries carry their journal's salt, so that those a longer earlier journal left
// behind in the file end the list instead of being applied.
Cardinal EntrySeed(const Byte* head, Cardinal salt) { return Checksum(head, 13, 2166136261u ^ salt); }

// 0: not a journal's header.
size_t HeaderSizeOf(const Byte* bytes, size_t size) {
  if (size < 4) return 0;
  if (std::memcmp(bytes, Magic, 4) == 0) return HeaderSize;
  return std::memcmp(bytes, MasterMagic, 4) == 0 ? MasterHeaderSize : 0;
}

bool ValidHeader(const Byte* bytes, size_t size) {
  const size_t n = HeaderSizeOf(bytes, size);
  return n != 0 && size >= n && LoadU32(bytes + n - 4) == Checksum(bytes, n - 4);
}

UInt64 MasterOf(const Byte* header) {
  return std::memcmp(header, MasterMagic, 4) == 0 ? LoadU64(header + MasterAt) : 0;
}

Cardinal Xorshift(Cardinal x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A new salt for every journal of the process, whichever server thread opens it.
Cardinal NextSalt() {
  static std::atomic<Cardinal> state{Cardinal(std::random_device{}()) | 1u};
  Cardinal current = state.load(std::memory_order_relaxed);
  while (!state.compare_exchange_weak(current, Xorshift(current), std::memory_order_relaxed)) {
  }
  return Xorshift(current);
}

[[noreturn]] void Fail(const String& name, Word code) {
  TEngineErrorContext context;
  context.Table = name;
  RaiseEngineError(code, context);
}

// A new entry at the end of pending, its data copied from `data`, or left to fill in when there
// is none; SealEntry then sums it.
Byte* AppendEntry(std::vector<Byte>& pending, Byte which, Int64 offset, size_t length, const Byte* data) {
  const size_t at = pending.size();
  Byte head[EntryHeadSize] = {};
  head[0] = which;
  StoreI64(head + 1, offset);
  StoreU32(head + 9, Cardinal(length));
  pending.insert(pending.end(), head, head + EntryHeadSize);
  // Copied in one pass: a flush notes thousands of parts, and zeroing each first doubled the work.
  if (data != nullptr)
    pending.insert(pending.end(), data, data + length);
  else
    pending.resize(at + EntryHeadSize + length);
  return pending.data() + at;
}

void SealEntry(Byte* head, Cardinal salt) {
  const Cardinal length = LoadU32(head + 9);
  StoreU32(head + 13, Checksum(head + EntryHeadSize, length, EntrySeed(head, salt)));
}

// A journal on disk, read entry by entry through one buffer.
class TJournalReader {
 public:
  struct TEntry {
    Byte Which;
    Int64 Offset;
    Cardinal Length;
    Int64 DataAt;
  };

  TJournalReader(OsFile& file, const String& name, Int64 size) : FFile(file), FName(name), FSize(size) {}

  bool ReadHeader() {
    if (FSize < Int64(HeaderSize)) return false;
    const size_t count = size_t(std::min<Int64>(FSize, Int64(MasterHeaderSize)));
    Read(0, FHeader, count);
    FHeaderSize = HeaderSizeOf(FHeader, count);
    return ValidHeader(FHeader, count);
  }
  const Byte* Header() const { return FHeader; }
  UInt64 Master() const { return MasterOf(FHeader); }
  Cardinal Salt() const { return LoadU32(FHeader + 4); }

  // The entries whose checksums hold, in order: a torn one ends the list (the write it
  // stood for never started).
  template <class F>
  void Walk(F visit) {
    Int64 at = Int64(FHeaderSize);
    Byte head[EntryHeadSize];
    while (at + Int64(EntryHeadSize) <= FSize) {
      Read(at, head, EntryHeadSize);
      TEntry entry{head[0], LoadI64(head + 1), LoadU32(head + 9), at + Int64(EntryHeadSize)};
      const bool known = entry.Which < TTableJournal::FileCount || (entry.Which == HeaderMark && entry.Length == 16) ||
                         entry.Which == WritesMark;
      if (!known || entry.Offset < 0 || Int64(entry.Length) > FSize - entry.DataAt) return;
      TChecksum sum(EntrySeed(head, Salt()));
      ForData(entry, [&](Int64, const Byte* data, size_t count) { sum.Add(data, count); });
      if (LoadU32(head + 13) != sum.Value()) return;
      visit(entry);
      at = entry.DataAt + entry.Length;
    }
  }

  // The entry's bytes in pieces, with their offset within the entry.
  template <class F>
  void ForData(const TEntry& entry, F use) {
    if (FChunk.empty()) FChunk.resize(ChunkSize);
    for (Int64 done = 0; done < Int64(entry.Length);) {
      const size_t count = size_t(std::min<Int64>(Int64(ChunkSize), Int64(entry.Length) - done));
      Read(entry.DataAt + done, FChunk.data(), count);
      use(done, FChunk.data(), count);
      done += Int64(count);
    }
  }

 private:
  void Read(Int64 at, Byte* into, size_t count) {
    if (FFile.ReadAt(uint64_t(at), into, count) != Int64(count)) Fail(FName, ZDB_READERR);
  }

  OsFile& FFile;
  const String& FName;
  Int64 FSize;
  Byte FHeader[MasterHeaderSize]{};
  size_t FHeaderSize = HeaderSize;
  std::vector<Byte> FChunk;
};

// Puts the noted bytes back and cuts the files to their old sizes; the header was read.
void Apply(TJournalReader& reader, const TTableJournal::TFiles& files) {
  std::array<bool, TTableJournal::FileCount> touched{};
  reader.Walk([&](const TJournalReader::TEntry& entry) {
    if (entry.Which >= TTableJournal::FileCount) return;
    TEngineFile* file = files[entry.Which];
    if (file == nullptr || !file->IsOpen()) return;
    reader.ForData(entry, [&](Int64 done, const Byte* data, size_t count) {
      file->WriteAt(entry.Offset + done, data, Integer(count));
    });
    touched[entry.Which] = true;
  });
  for (Integer i = 0; i < TTableJournal::FileCount; ++i) {
    const Int64 size = LoadI64(reader.Header() + SizesAt + 8 * i);
    TEngineFile* file = files[size_t(i)];
    if (file == nullptr || !file->IsOpen()) continue;
    if (size >= 0 && file->GetFile()->GetSize().ValueOr(0) != size) {
      file->WriteAt(size, nullptr, 0);
      touched[size_t(i)] = true;
    }
    if (touched[size_t(i)]) file->Flush();
  }
}

// The size of an open file, -1 for one that is not.
Int64 SizeOf(TEngineFile* file) {
  if (file == nullptr || !file->IsOpen()) return -1;
  return file->GetFile()->GetSize().ValueOr(-1);
}

// Whether the files hold what the last record of a forced flush's writes says: every size and
// every part's digest.
bool WritesStand(TJournalReader& reader, const TTableJournal::TFiles& files) {
  std::vector<Byte> record;
  bool found = false;
  reader.Walk([&](const TJournalReader::TEntry& entry) {
    if (entry.Which != WritesMark) return;
    record.resize(entry.Length);
    reader.ForData(entry, [&](Int64 done, const Byte* data, size_t count) {
      std::memcpy(record.data() + done, data, count);
    });
    found = true;
  });
  if (!found || record.size() < WritesSizesSize || (record.size() - WritesSizesSize) % WrittenPartSize != 0)
    return false;
  std::array<Int64, TTableJournal::FileCount> sizes{};
  for (Integer i = 0; i < TTableJournal::FileCount; ++i) {
    sizes[size_t(i)] = LoadI64(record.data() + 8 * i);
    if (SizeOf(files[size_t(i)]) != sizes[size_t(i)]) return false;
  }
  std::vector<Byte> bytes(ChunkSize);
  for (size_t at = WritesSizesSize; at < record.size(); at += WrittenPartSize) {
    const Byte* part = record.data() + at;
    const Byte which = part[0];
    const Int64 offset = LoadI64(part + 1);
    const Cardinal length = LoadU32(part + 9);
    if (which >= TTableJournal::FileCount || sizes[which] < 0 || offset < 0 || length > ChunkSize ||
        offset > sizes[which] - Int64(length))
      return false;
    if (files[which]->ReadAt(offset, bytes.data(), Integer(length), true) != Integer(length)) return false;
    const TMD5Digest digest = MD5DigestOfBuffer(bytes.data(), length);
    if (std::memcmp(digest.data(), part + 13, digest.size()) != 0) return false;
  }
  return true;
}

// The journals of this process whose forced flush failed once its record of the writes was in the
// file: that record never means the flush stands, even when the rollback could not remove it.
struct TFailedFlushes {
  std::mutex Lock;
  std::set<String> Names;
};

// Never destroyed: a table may be closed after static destruction began.
TFailedFlushes& FailedFlushes() {
  static TFailedFlushes* failed = new TFailedFlushes();
  return *failed;
}

void NoteFailedFlush(const String& name, bool failed) {
  TFailedFlushes& f = FailedFlushes();
  std::lock_guard lock(f.Lock);
  if (failed)
    f.Names.insert(name);
  else
    f.Names.erase(name);
}

bool FlushFailed(const String& name) {
  TFailedFlushes& f = FailedFlushes();
  std::lock_guard lock(f.Lock);
  return f.Names.count(name) != 0;
}

String FolderOf(const String& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == String::npos ? String() : name.substr(0, slash + 1);
}

}  // namespace

String TTableJournal::NameFor(const String& directory, const String& tableName) {
  return directory + tableName + ".rbj";
}

TTableJournal::TTableJournal(String name, bool removeAtClose)
    : FName(std::move(name)), FRemoveAtClose(removeAtClose) {}

TTableJournal::~TTableJournal() {
  if (!FFile) return;
  FFile->Close();
  FFile.reset();
  if (FRemoveAtClose && !FActive && !FLeft) OsDeleteFile(FName);
}

bool TTableJournal::OpenFile(OsOpenMode mode) {
  if (FFile) return true;
  auto file = std::make_unique<OsFile>();
  if (!file->Open(FName, mode, OsAccess::ReadWrite, OsShare::DenyNone)) return false;
  FFile = std::move(file);
  return true;
}

void TTableJournal::Clear(bool flush, const Byte* mark) {
  if (FFile->WriteAt(0, mark, 4) != 4 || (flush && !FFile->Flush())) Fail(FName, ZDB_WRITEERR);
}

void TTableJournal::Reset() {
  FActive = false;
  FForced = false;
  FTouched.fill(false);
  ReleaseWorkBuffer(FPending);
  FWritten = 0;
  FHeadCleared = false;
  for (auto& saved : FSaved) saved.clear();
  for (auto& writes : FWrites) writes.clear();
  FWritesMerged.fill(0);
  FWritesSynced = false;
  FWritesAt = -1;
}

void TTableJournal::Begin(const TFiles& files, const Byte* dataHeader) {
  if (FActive) return;
  ZDB_ASSERT(dataHeader != nullptr);
  const bool known = FSizesKnown && files == FFiles;
  FFiles = files;
  for (Integer i = 0; i < FileCount; ++i) {
    TEngineFile* file = files[size_t(i)];
    Int64& size = FSizes[size_t(i)];
    if (file == nullptr || !file->IsOpen()) size = -1;
    else if (!known || FEnds[size_t(i)] < 0) size = file->GetFile()->GetSize().ValueOr(0);
    else size = FEnds[size_t(i)];
  }
  FEnds = FSizes;
  FSizesKnown = false;
  FHeadPlain = FHeadPlain && known;
  FHeadMaster = FMaster;
  const size_t headerSize = FHeadMaster != 0 ? MasterHeaderSize : HeaderSize;
  FPending.assign(headerSize, 0);
  std::memcpy(FPending.data(), FHeadMaster != 0 ? MasterMagic : Magic, 4);
  FSalt = NextSalt();
  StoreU32(FPending.data() + 4, FSalt);
  std::memcpy(FPending.data() + CounterAt, dataHeader + TableHeaderChangeCountOffset, 4);
  const TMD5Digest digest = MD5DigestOfBuffer(dataHeader, TableHeaderSize);
  std::memcpy(FPending.data() + DigestAt, digest.data(), digest.size());
  for (Integer i = 0; i < FileCount; ++i) StoreI64(FPending.data() + SizesAt + 8 * i, FSizes[size_t(i)]);
  if (FHeadMaster != 0) StoreU64(FPending.data() + MasterAt, FHeadMaster);
  StoreU32(FPending.data() + headerSize - 4, Checksum(FPending.data(), headerSize - 4));
  FHead.assign(FPending.begin(), FPending.begin() + Integer(headerSize));
  FWritten = 0;
  FActive = true;
}

void TTableJournal::HeaderWritten(const Byte* dataHeader) {
  ZDB_ASSERT(FActive);
  const TMD5Digest digest = MD5DigestOfBuffer(dataHeader, TableHeaderSize);
  SealEntry(AppendEntry(FPending, HeaderMark, LoadU32(dataHeader + TableHeaderChangeCountOffset), digest.size(),
                        digest.data()),
            FSalt);
}

void TTableJournal::UnsavedParts(Integer which, Int64 offset, Integer count, std::vector<TRange>& out) const {
  const Int64 size = FSizes[size_t(which)];
  Int64 start = offset;
  const Int64 end = std::min(count == 0 ? size : offset + count, size);
  if (start >= end) return;
  const TSavedRanges& saved = FSaved[size_t(which)];
  auto it = saved.upper_bound(start);
  if (it != saved.begin() && std::prev(it)->second > start) start = std::prev(it)->second;
  for (; start < end; ++it) {
    const Int64 next = it == saved.end() ? end : std::min(it->first, end);
    if (next > start) out.push_back({start, next});
    if (it == saved.end()) break;
    start = std::max(start, it->second);
  }
}

void TTableJournal::AddEntry(Integer which, const TRange& part, const Byte* data) {
  const size_t length = size_t(part.End - part.Start);
  Byte* head = AppendEntry(FPending, Byte(which), part.Start, length, data);
  if (data == nullptr) FFiles[size_t(which)]->ReadAt(part.Start, head + EntryHeadSize, Integer(length), true);
  SealEntry(head, FSalt);
  // Neighbours merge, so that the map stays short for runs of pages.
  TSavedRanges& saved = FSaved[size_t(which)];
  // A flush saves its parts in file order: most go after every range saved before.
  auto placed = saved.emplace_hint(saved.end(), part.Start, part.End);
  const auto after = std::next(placed);
  if (after != saved.end() && after->first <= placed->second) {
    placed->second = std::max(placed->second, after->second);
    saved.erase(after);
  }
  if (placed != saved.begin()) {
    const auto before = std::prev(placed);
    if (before->second >= placed->first) {
      before->second = std::max(before->second, placed->second);
      saved.erase(placed);
    }
  }
}

void TTableJournal::Save(Integer which, Int64 offset, Integer count, const Byte* known) {
  ZDB_ASSERT(FActive && which >= 0 && which < FileCount && (known == nullptr || count > 0));
  std::vector<TRange> parts;
  UnsavedParts(which, offset, count, parts);
  for (const TRange& part : parts) AddEntry(which, part, known != nullptr ? known + (part.Start - offset) : nullptr);
}

namespace {

// Parts at most this far apart are read in one request, up to the window's length: reading the
// bytes between costs less than a request of its own for each part.
constexpr Int64 SaveReadGap = 8 * 1024;
constexpr Int64 SaveReadWindow = 256 * 1024;
// A flush of thousands of pages goes to the journal file in pieces of about this size: one buffer
// of the flush's whole size would be allocated, grown and copied again with every commit.
constexpr size_t SpillBytes = 512 * 1024;
static_assert(2 * SpillBytes <= KeptWorkBufferBytes);

}  // namespace

void TTableJournal::SaveRuns(Integer which, const std::vector<std::pair<Int64, Integer>>& runs) {
  ZDB_ASSERT(FActive && which >= 0 && which < FileCount);
  std::vector<TRange> parts;
  for (const auto& [offset, count] : runs) {
    ZDB_ASSERT(count > 0 && (parts.empty() || parts.back().End <= offset));  // ascending and apart
    UnsavedParts(which, offset, count, parts);
  }
  if (parts.empty()) return;
  // Room for what this flush notes before its first spill, never past what the journal keeps
  // between flushes: a buffer grown past it would be freed and faulted in again at every commit.
  size_t bytes = FPending.size();
  for (const TRange& part : parts) bytes += EntryHeadSize + size_t(part.End - part.Start);
  const size_t room = std::min(bytes, 2 * SpillBytes);
  if (room > FPending.capacity()) FPending.reserve(room);
  std::vector<Byte> window;
  for (size_t first = 0; first < parts.size();) {
    size_t last = first;
    while (last + 1 < parts.size() && parts[last + 1].Start - parts[last].End <= SaveReadGap &&
           parts[last + 1].End - parts[first].Start <= SaveReadWindow)
      ++last;
    if (last == first) {
      AddEntry(which, parts[first], nullptr);
    } else {
      const Int64 start = parts[first].Start;
      const Integer length = Integer(parts[last].End - start);
      if (window.size() < size_t(length)) window.resize(size_t(length));
      // What a short read leaves out is saved as zeros, as a part read alone would be.
      const Integer got = std::clamp<Integer>(FFiles[size_t(which)]->ReadAt(start, window.data(), length, true), 0, length);
      std::memset(window.data() + got, 0, size_t(length - got));
      for (size_t i = first; i <= last; ++i) AddEntry(which, parts[i], window.data() + (parts[i].Start - start));
    }
    first = last + 1;
    if (FPending.size() >= SpillBytes) Spill();
  }
}

void TTableJournal::Spill() {
  // Unsynced: nothing of the table is written before Persist syncs the rest, and entries that
  // only repeat what the disk holds are harmless to put back.
  if (!OpenFile(OsOpenMode::OpenAlways)) Fail(FName, ZDB_WRITEERR);
  FHeadPlain = false;
  Step();
  if (FFile->WriteAt(uint64_t(FWritten), FPending.data(), FPending.size()) != Int64(FPending.size()))
    Fail(FName, ZDB_WRITEERR);
  FWritten += Int64(FPending.size());
  FPending.clear();
}

void TTableJournal::Wrote(Integer which, Int64 offset, Integer count) {
  ZDB_ASSERT(FActive && which >= 0 && which < FileCount);
  FTouched[size_t(which)] = true;
  FWritesSynced = false;
  // A cut changes everything after it: the record of the writes covers the file's rest.
  if (FHeadMaster == 0) NoteWrite(which, offset, count == 0 ? INT64_MAX : offset + count);
  Int64& end = FEnds[size_t(which)];
  if (end < 0) return;
  end = count == 0 ? offset : std::max(end, offset + count);
}

void TTableJournal::NoteWrite(Integer which, Int64 start, Int64 end) {
  if (start >= end) return;
  std::vector<TRange>& writes = FWrites[size_t(which)];
  // Most writes go on from the one before.
  if (!writes.empty() && start >= writes.back().Start && start <= writes.back().End) {
    writes.back().End = std::max(writes.back().End, end);
    return;
  }
  writes.push_back({start, end});
  if (writes.size() > 2 * FWritesMerged[size_t(which)] + 64) MergeWrites(which);
}

void TTableJournal::MergeWrites(Integer which) {
  std::vector<TRange>& writes = FWrites[size_t(which)];
  std::sort(writes.begin(), writes.end(), [](const TRange& a, const TRange& b) { return a.Start < b.Start; });
  size_t kept = 0;
  for (const TRange& range : writes) {
    // Ranges that overlap or touch become one.
    if (kept > 0 && range.Start <= writes[kept - 1].End)
      writes[kept - 1].End = std::max(writes[kept - 1].End, range.End);
    else
      writes[kept++] = range;
  }
  writes.resize(kept);
  FWritesMerged[size_t(which)] = kept;
}

void TTableJournal::Persist(bool forced) {
  if (!FActive || FPending.empty()) return;
  // A journal the disk may lose with its folder's entry protects nothing; an earlier process or
  // an earlier flush without the forced flush may have made it without a sync.
  const bool syncFolder = forced && !FFolderSynced;
  if (!OpenFile(OsOpenMode::OpenAlways)) Fail(FName, ZDB_WRITEERR);
  // Left on the disk, a forced flush's record beneath an unsynced clear could meet files this
  // flush changed, after a power loss, and have that flush's old bytes put back over them.
  Byte head[4] = {};
  const bool overRecord = !forced && FWritten == 0 && !FHeadPlain && FFile->ReadAt(0, head, 4) == 4 &&
                          std::memcmp(head, ClearedAhead, 4) == 0;
  FHeadPlain = false;
  Step();
  if (FFile->WriteAt(uint64_t(FWritten), FPending.data(), FPending.size()) != Int64(FPending.size()) ||
      ((forced || overRecord) && !FFile->Flush()) || (syncFolder && !OsSyncDirectory(FolderOf(FName))))
    Fail(FName, ZDB_WRITEERR);
  FFolderSynced = FFolderSynced || syncFolder;
  FForced = FForced || forced;
  FWritten += Int64(FPending.size());
  ReleaseWorkBuffer(FPending);
}

std::optional<std::vector<Byte>> TTableJournal::WritesRecord() {
  std::vector<Byte> record(WritesSizesSize);
  std::array<Int64, FileCount> sizes{};
  Int64 written = 0;
  for (Integer i = 0; i < FileCount; ++i) {
    MergeWrites(i);
    TEngineFile* file = FFiles[size_t(i)];
    sizes[size_t(i)] = SizeOf(file);
    if (file != nullptr && file->IsOpen() && sizes[size_t(i)] < 0) Fail(FName, ZDB_READERR);
    StoreI64(record.data() + 8 * i, sizes[size_t(i)]);
    for (const TRange& range : FWrites[size_t(i)])
      written += std::max<Int64>(std::min(range.End, sizes[size_t(i)]) - range.Start, 0);
  }
  if (written > RecordedWritesLimit) return std::nullopt;
  std::vector<Byte> bytes(ChunkSize);
  for (Integer which = 0; which < FileCount; ++which)
    for (const TRange& range : FWrites[size_t(which)]) {
      const Int64 last = std::min(range.End, sizes[size_t(which)]);
      for (Int64 at = range.Start; at < last;) {
        const Integer length = Integer(std::min<Int64>(Int64(ChunkSize), last - at));
        if (FFiles[size_t(which)]->ReadAt(at, bytes.data(), length, true) != length) Fail(FName, ZDB_READERR);
        const TMD5Digest digest = MD5DigestOfBuffer(bytes.data(), size_t(length));
        const size_t place = record.size();
        record.resize(place + WrittenPartSize);
        Byte* part = record.data() + place;
        part[0] = Byte(which);
        StoreI64(part + 1, at);
        StoreU32(part + 9, Cardinal(length));
        std::memcpy(part + 13, digest.data(), digest.size());
        at += length;
      }
    }
  return record;
}

void TTableJournal::SyncWithFiles(const std::vector<TEngineFile*>& files) {
  ZDB_ASSERT(FActive);
  std::vector<TEngineFile*> toSync = files;
  // Buffers written early to make room count as much as the last ones.
  for (Integer i = 0; i < FileCount; ++i) {
    TEngineFile* file = FFiles[size_t(i)];
    if (FTouched[size_t(i)] && file != nullptr && file->IsOpen() &&
        std::find(toSync.begin(), toSync.end(), file) == toSync.end())
      toSync.push_back(file);
  }
  // A transaction's master decides for its tables; a journal that holds nothing protects nothing.
  if (FHeadMaster != 0 || FWritten == 0) {
    if (!toSync.empty()) TEngineFile::FlushAll(toSync);
  } else if (const std::optional<std::vector<Byte>> record = WritesRecord()) {
    Byte* head = AppendEntry(FPending, WritesMark, 0, record->size(), record->data());
    SealEntry(head, FSalt);
    FWritesAt = FWritten + Int64(head - FPending.data());
    Spill();
    bool synced = false;
    TEngineFile::FlushAll(toSync, FFile.get(), &synced);
    if (!synced) Fail(FName, ZDB_WRITEERR);
    FWritesSynced = true;
  } else if (!toSync.empty()) {
    TEngineFile::FlushAll(toSync);
  }
  FTouched.fill(false);
}

void TTableJournal::Commit() {
  if (!FActive) return;
  // Nothing written: the file begins as it did.
  bool plain = FHeadPlain;
  if (FWritten > 0 && FHeadMaster != 0) {
    // The master's commit point is passed: a journal left uncleared names a master that holds
    // its id no longer, and counts as committed wherever it is found.
    Step();
    plain = FFile->WriteAt(0, Cleared, 4) == 4;
    if (!plain)
      ReportLogLine("The rollback journal " + FName + " could not be cleared after its transaction committed; " +
                    "the next writer clears it");
  } else if (FWritten > 0) {
    // Under a forced flush every write of the table is on the disk before the journal lets go
    // of its old bytes, those of buffers written early to make room included.
    if (FForced) {
      std::vector<TEngineFile*> touched;
      for (Integer i = 0; i < FileCount; ++i) {
        TEngineFile* file = FFiles[size_t(i)];
        if (FTouched[size_t(i)] && file != nullptr && file->IsOpen()) touched.push_back(file);
      }
      if (!touched.empty()) TEngineFile::FlushAll(touched);
    }
    Step();
    // Set first: a clear that fails may still have reached the file, and the statement then
    // rolls back through a journal that must hold its header again.
    FHeadCleared = true;
    // A clear the power takes leaves the synced record of the writes, which Recover finds
    // matching the files: no wait for this one.
    const bool recorded = FForced && FWritesSynced;
    Clear(false, recorded ? ClearedAhead : Cleared);
    if (FForced && !recorded && !FFile->Flush()) TakeBackClear();
    plain = !recorded;
  }
  Reset();
  FSizesKnown = true;
  FHeadPlain = plain;
}

void TTableJournal::TakeBackClear() {
  // The clear is in the system's cache: every process, and the next open after a death, sees
  // the flush committed until the header is back, so it goes back before the failure is told.
  Step();
  if (FFile->WriteAt(0, FHead.data(), FHead.size()) == Int64(FHead.size())) {
    FHeadCleared = false;
    // Its sync may fail as well: a power loss then finds the journal cleared or whole, over
    // table files synced before the clear, so the flush done or undone, never half.
    FFile->Flush();
    Fail(FName, ZDB_WRITEERR);
  }
  // Nothing can take the flush back without a journal that a death would leave cleared: it
  // stays committed, and only its durability is in doubt.
  ReportLogLine("The rollback journal " + FName + " could not be synced nor restored after a commit: the " +
                "flush stays, and a power loss before the system writes its cache may take it back");
}

void TTableJournal::RollBack() {
  if (!FActive) return;
  if (FWritten > 0) {
    if (FWritesAt >= 0) NoteFailedFlush(FName, true);
    RestoreHead();
    // The failed flush's record of its writes goes first: a journal left with it over files that
    // still match it would keep a flush whose statement failed. Unsynced: until the rollback's
    // own syncs the statement has not returned, and the flush may still come back done.
    if (FWritesAt >= 0) {
      static constexpr Byte Unknown = 0xFF;
      Step();
      if (FFile->WriteAt(uint64_t(FWritesAt), &Unknown, 1) == 1) FWritesAt = -1;
    }
    TJournalReader reader(*FFile, FName, FWritten);
    if (!reader.ReadHeader()) Fail(FName, ZDB_READERR);
    Apply(reader, FFiles);
    Clear(true, Cleared);
    NoteFailedFlush(FName, false);
  }
  Reset();
  FSizesKnown = false;
}

TTableJournal::TState TTableJournal::ReadState() {
  const Int64 size = FFile->GetSize();
  if (size < 0) Fail(FName, ZDB_READERR);
  Byte head[MasterHeaderSize] = {};
  const size_t count = size_t(std::min<Int64>(size, Int64(MasterHeaderSize)));
  if (count > 0 && FFile->ReadAt(0, head, count) != Int64(count)) Fail(FName, ZDB_READERR);
  if (count == 0 || (count >= 4 && (std::memcmp(head, Cleared, 4) == 0 || std::memcmp(head, ClearedAhead, 4) == 0)))
    return TState::None;
  return ValidHeader(head, count) ? TState::Valid : TState::Damaged;
}

void TTableJournal::RestoreHead() {
  if (!FHeadCleared) return;
  Step();
  if (FFile->WriteAt(0, FHead.data(), FHead.size()) != Int64(FHead.size()) || !FFile->Flush())
    Fail(FName, ZDB_WRITEERR);
  FHeadCleared = false;
}

void TTableJournal::Abandon() {
  if (!FActive) return;
  FLeft = FLeft || FWritten > 0;
  // A header a failed commit cleared is still owed to the journal left on disk.
  const bool headCleared = FHeadCleared;
  Reset();
  FHeadCleared = headCleared;
  FSizesKnown = false;
}

bool TTableJournal::Left() {
  ZDB_ASSERT(!FActive);
  if (!FFile && (!OsFileExists(FName) || !OpenFile(OsOpenMode::OpenExisting))) return false;
  RestoreHead();
  return ReadState() != TState::None;
}

bool TTableJournal::Recover(const TFiles& files) {
  ZDB_ASSERT(!FActive);
  if (!FFile) return false;
  FSizesKnown = false;
  const TState state = ReadState();
  if (state == TState::None) return false;
  if (state == TState::Damaged) {
    SetAside("is damaged");
    return false;
  }
  TJournalReader reader(*FFile, FName, FFile->GetSize());
  if (!reader.ReadHeader()) Fail(FName, ZDB_READERR);
  const UInt64 master = reader.Master();
  if (master != 0 && !TMasterJournal::Live(FolderOf(FName), master)) {
    // Its transaction committed before the journal was cleared.
    Clear(false, Cleared);
    FLeft = false;
    OsDeleteFile(TMasterJournal::NameFor(FolderOf(FName), master));
    return true;
  }
  // The table's data header must be the one the flush began with or one it wrote.
  std::array<Byte, TableHeaderSize> now{};
  TEngineFile* data = files[0];
  const bool whole = data != nullptr && data->IsOpen() &&
                     data->ReadAt(0, now.data(), TableHeaderSize, true) == TableHeaderSize;
  const TMD5Digest digest = MD5DigestOfBuffer(now.data(), now.size());
  bool matches = whole && std::memcmp(digest.data(), reader.Header() + DigestAt, digest.size()) == 0;
  if (whole && !matches)
    reader.Walk([&](const TJournalReader::TEntry& entry) {
      if (entry.Which != HeaderMark || matches) return;
      reader.ForData(entry, [&](Int64, const Byte* bytes, size_t count) {
        matches = count == digest.size() && std::memcmp(bytes, digest.data(), count) == 0;
      });
    });
  if (!matches) {
    SetAside("does not belong to the table as it is (the journal's flush began at change " +
             IntToStr(Int64(LoadU32(reader.Header() + CounterAt))) + ", the table is at change " +
             IntToStr(Int64(LoadU32(now.data() + TableHeaderChangeCountOffset))) + ")");
    return false;
  }
  // Never a flush whose statement failed in this process.
  if (master == 0 && !FlushFailed(FName) && WritesStand(reader, files)) {
    // A forced flush that reached the disk whole, whose clear did not.
    Clear(true, Cleared);
    FLeft = false;
    ReportLogLine("Rollback journal " + FName + " held a forced flush that had reached the disk whole: the flush is " +
                  "kept and the journal cleared");
    return true;
  }
  Apply(reader, files);
  Clear(true, Cleared);
  FLeft = false;
  NoteFailedFlush(FName, false);
  if (master != 0) TMasterJournal::ForgetIfUnused(FolderOf(FName), master);
  return true;
}

void TTableJournal::SetAside(const String& reason) {
  const String aside = SetAsideName(FName);
  bool kept = false;
  {
    OsFile copy;
    if (copy.Open(aside, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone)) {
      std::vector<Byte> chunk(ChunkSize);
      const Int64 size = FFile->GetSize();
      kept = size >= 0;
      for (Int64 at = 0; kept && at < size;) {
        const size_t count = size_t(std::min<Int64>(Int64(ChunkSize), size - at));
        kept = FFile->ReadAt(uint64_t(at), chunk.data(), count) == Int64(count) &&
               copy.WriteAt(uint64_t(at), chunk.data(), count) == Int64(count);
        at += Int64(count);
      }
      kept = kept && copy.Flush();
    }
  }
  // Cleared either way: it must never be applied to this table.
  Clear(true, Cleared);
  ReportLogLine("Rollback journal " + FName + " " + reason + ": not applied, " +
                (kept ? "set aside as " + aside : String("cleared (it could not be set aside as ") + aside + ")"));
}

namespace {

// The header of a journal file that holds an uncommitted flush, or false.
bool ReadPendingHeader(const String& name, Byte* head) {
  OsFile file;
  if (!file.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return false;
  const Int64 count = file.ReadAt(0, head, MasterHeaderSize);
  return count >= Int64(HeaderSize) && ValidHeader(head, size_t(count));
}

}  // namespace

bool TTableJournal::Pending(const String& name) {
  Byte head[MasterHeaderSize] = {};
  return ReadPendingHeader(name, head);
}

UInt64 TTableJournal::PendingMaster(const String& name) {
  Byte head[MasterHeaderSize] = {};
  return ReadPendingHeader(name, head) ? MasterOf(head) : 0;
}
