#include "engine/core/storage/TableJournal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>

#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/EngineFile.h"
#include "engine/core/sys/FreedMemory.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

std::function<void()> TTableJournal::OnWrite;

namespace {

constexpr Byte Magic[4] = {'Z', 'R', 'J', '1'};
// Magic, salt, the three sizes, checksum.
constexpr size_t HeaderSize = 4 + 4 + 8 * TTableJournal::FileCount + 4;
// File, offset, length, checksum.
constexpr size_t EntryHeadSize = 1 + 8 + 4 + 4;

// Eight bytes a step: a flush journals whole pages, and this runs over all of them.
Cardinal Checksum(const Byte* data, size_t size, Cardinal seed = 2166136261u) {
  UInt64 h = seed;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) h = (h ^ LoadU64(data + i)) * 0x100000001B3ULL;
  for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ULL;
  return Cardinal(h ^ (h >> 32));
}

// Entries carry their journal's salt, so that those a longer earlier journal left
// behind in the file end the list instead of being applied.
Cardinal EntrySeed(const Byte* head, Cardinal salt) { return Checksum(head, 13, 2166136261u ^ salt); }

bool ValidHeader(const Byte* bytes, size_t size) {
  return size >= HeaderSize && std::memcmp(bytes, Magic, 4) == 0 &&
         LoadU32(bytes + HeaderSize - 4) == Checksum(bytes, HeaderSize - 4);
}

Cardinal NextSalt() {
  static Cardinal state = [] {
    std::random_device device;
    return Cardinal(device()) | 1u;
  }();
  // xorshift: a new salt for every journal of the process.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

[[noreturn]] void Fail(const String& name, Word code) {
  TEngineErrorContext context;
  context.Table = name;
  RaiseEngineError(code, context);
}

// Puts the noted bytes back and cuts the files to their old sizes; false for a journal
// whose header did not reach the file (the table was not written after it began).
bool Apply(const std::vector<Byte>& bytes, const TTableJournal::TFiles& files) {
  if (!ValidHeader(bytes.data(), bytes.size())) return false;
  const Cardinal salt = LoadU32(bytes.data() + 4);
  std::array<bool, TTableJournal::FileCount> touched{};
  size_t at = HeaderSize;
  // A torn entry ends the list: the write it stood for never started.
  while (at + EntryHeadSize <= bytes.size()) {
    const Byte* head = bytes.data() + at;
    const Byte which = head[0];
    const Int64 offset = LoadI64(head + 1);
    const Cardinal length = LoadU32(head + 9);
    if (which >= TTableJournal::FileCount || offset < 0 || length > bytes.size() - at - EntryHeadSize) break;
    const Byte* data = head + EntryHeadSize;
    if (LoadU32(head + 13) != Checksum(data, length, EntrySeed(head, salt))) break;
    TEngineFile* file = files[which];
    if (file != nullptr && file->IsOpen()) {
      file->WriteAt(offset, data, Integer(length));
      touched[which] = true;
    }
    at += EntryHeadSize + length;
  }
  for (Integer i = 0; i < TTableJournal::FileCount; ++i) {
    const Int64 size = LoadI64(bytes.data() + 8 + 8 * i);
    TEngineFile* file = files[size_t(i)];
    if (file == nullptr || !file->IsOpen()) continue;
    if (size >= 0 && file->GetFile()->GetSize().ValueOr(0) != size) {
      file->WriteAt(size, nullptr, 0);
      touched[size_t(i)] = true;
    }
    if (touched[size_t(i)]) file->Flush();
  }
  return true;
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

void TTableJournal::Clear(bool flush) {
  static constexpr Byte Zero[4] = {};
  if (FFile->WriteAt(0, Zero, 4) != 4 || (flush && !FFile->Flush())) Fail(FName, ZDB_WRITEERR);
}

void TTableJournal::Reset() {
  FActive = false;
  ReleaseWorkBuffer(FPending);
  FWritten = 0;
  for (auto& saved : FSaved) saved.clear();
}

void TTableJournal::Begin(const TFiles& files) {
  if (FActive) return;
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
  FPending.assign(HeaderSize, 0);
  std::memcpy(FPending.data(), Magic, 4);
  FSalt = NextSalt();
  StoreU32(FPending.data() + 4, FSalt);
  for (Integer i = 0; i < FileCount; ++i) StoreI64(FPending.data() + 8 + 8 * i, FSizes[size_t(i)]);
  StoreU32(FPending.data() + HeaderSize - 4, Checksum(FPending.data(), HeaderSize - 4));
  FWritten = 0;
  FActive = true;
}

void TTableJournal::Save(Integer which, Int64 offset, Integer count, const Byte* known) {
  ZDB_ASSERT(FActive && which >= 0 && which < FileCount && (known == nullptr || count > 0));
  const Int64 size = FSizes[size_t(which)];
  Int64 start = offset;
  const Int64 end = std::min(count == 0 ? size : offset + count, size);
  if (start >= end) return;
  std::vector<TRange>& saved = FSaved[size_t(which)];
  // The parts of [start, end) not noted yet, each noted once.
  auto it = std::upper_bound(saved.begin(), saved.end(), start,
                             [](Int64 value, const TRange& r) { return value < r.Start; });
  if (it != saved.begin() && std::prev(it)->End > start) start = std::prev(it)->End;
  std::vector<TRange> gaps;
  for (; start < end; ++it) {
    const Int64 next = it == saved.end() ? end : std::min(it->Start, end);
    if (next > start) gaps.push_back({start, next});
    if (it == saved.end()) break;
    start = std::max(start, it->End);
  }
  for (const TRange& gap : gaps) {
    const size_t length = size_t(gap.End - gap.Start);
    const size_t at = FPending.size();
    FPending.resize(at + EntryHeadSize + length);
    Byte* head = FPending.data() + at;
    Byte* data = head + EntryHeadSize;
    if (known != nullptr) std::memcpy(data, known + (gap.Start - offset), length);
    else FFiles[size_t(which)]->ReadAt(gap.Start, data, Integer(length), true);
    head[0] = Byte(which);
    StoreI64(head + 1, gap.Start);
    StoreU32(head + 9, Cardinal(length));
    StoreU32(head + 13, Checksum(data, length, EntrySeed(head, FSalt)));
    const auto place = std::upper_bound(saved.begin(), saved.end(), gap.Start,
                                        [](Int64 value, const TRange& r) { return value < r.Start; });
    saved.insert(place, gap);
  }
  // Neighbours merge, so that the list stays short for runs of pages.
  std::vector<TRange> merged;
  for (const TRange& r : saved) {
    if (!merged.empty() && merged.back().End >= r.Start) merged.back().End = std::max(merged.back().End, r.End);
    else merged.push_back(r);
  }
  saved.swap(merged);
}

void TTableJournal::Wrote(Integer which, Int64 offset, Integer count) {
  ZDB_ASSERT(FActive && which >= 0 && which < FileCount);
  Int64& end = FEnds[size_t(which)];
  if (end < 0) return;
  end = count == 0 ? offset : std::max(end, offset + count);
}

void TTableJournal::Persist(bool forced) {
  if (!FActive || FPending.empty()) return;
  if (!OpenFile(OsOpenMode::OpenAlways)) Fail(FName, ZDB_WRITEERR);
  Step();
  if (FFile->WriteAt(uint64_t(FWritten), FPending.data(), FPending.size()) != Int64(FPending.size()) ||
      (forced && !FFile->Flush()))
    Fail(FName, ZDB_WRITEERR);
  FWritten += Int64(FPending.size());
  ReleaseWorkBuffer(FPending);
}

void TTableJournal::Commit() {
  if (!FActive) return;
  if (FWritten > 0) {
    Step();
    Clear(false);
  }
  Reset();
  FSizesKnown = true;
}

void TTableJournal::RollBack() {
  if (!FActive) return;
  if (FWritten > 0) {
    std::vector<Byte> bytes(size_t(FWritten), 0);
    if (FFile->ReadAt(0, bytes.data(), bytes.size()) != FWritten) Fail(FName, ZDB_READERR);
    Apply(bytes, FFiles);
    Clear(true);
  }
  Reset();
  FSizesKnown = false;
}

void TTableJournal::Abandon() {
  if (!FActive) return;
  FLeft = FLeft || FWritten > 0;
  Reset();
  FSizesKnown = false;
}

bool TTableJournal::Left() {
  ZDB_ASSERT(!FActive);
  if (!FFile && (!OsFileExists(FName) || !OpenFile(OsOpenMode::OpenExisting))) return false;
  Byte head[HeaderSize];
  return FFile->ReadAt(0, head, HeaderSize) == Int64(HeaderSize) && ValidHeader(head, HeaderSize);
}

bool TTableJournal::Recover(const TFiles& files) {
  ZDB_ASSERT(!FActive);
  if (!FFile) return false;
  const Int64 size = FFile->GetSize();
  if (size < 0) Fail(FName, ZDB_READERR);
  std::vector<Byte> bytes(size_t(size), 0);
  if (size > 0 && FFile->ReadAt(0, bytes.data(), bytes.size()) != size) Fail(FName, ZDB_READERR);
  FSizesKnown = false;
  if (!Apply(bytes, files)) return false;
  Clear(true);
  FLeft = false;
  return true;
}

bool TTableJournal::Pending(const String& name) {
  OsFile file;
  if (!file.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone)) return false;
  Byte head[HeaderSize];
  return file.ReadAt(0, head, HeaderSize) == Int64(HeaderSize) && ValidHeader(head, HeaderSize);
}
