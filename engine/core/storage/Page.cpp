#include "engine/core/storage/Page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/PageDecodeCount.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

namespace {

thread_local UInt64 pageImagesDecoded = 0;

TIndexGeometry GeometryOfPage(const TPage& page) {
  return TIndexGeometry{page.GetKeyLength(), page.GetUnique(), page.GetNoKeyStats(), page.GetCompression()};
}

// Every insert and delete passes here once per level above its leaf: the count is changed
// where it lies, found once.
void AddToEntryCount(TPage& page, Integer n, Integer delta) {
  if (!IsInnerPageKind(page.GetPageType()) || page.GetNoKeyStats()) return;
  Byte* count = page.EditEntryKey(n) + page.GetKeyLength() + 4;
  StoreI32(count, LoadI32(count) + delta);
  page.SetModified(true);
}

}  // namespace

// Pages keep their capacity across reuse: a page read in overwrites every entry byte it shows.
TPage::TPage(TBufferedFile* owner)
    : TBuffer(owner, TUncleared{}), FIndexOwner(dynamic_cast<const TIndexFile*>(owner)) {
  FSize = 0;
}

void TPage::Assign(const TBuffer& source) {
  TBuffer::Assign(source);
  if (const auto* page = dynamic_cast<const TPage*>(&source)) {
    FPageType = page->FPageType;
    FKeyCount = page->FKeyCount;
    FPriorPage = page->FPriorPage;
    FNextPage = page->FNextPage;
    FUsedBytes = page->FUsedBytes;
    FIndexNumber = page->FIndexNumber;
    FKeyLength = page->FKeyLength;
    FUnique = page->FUnique;
    FNoKeyStats = page->FNoKeyStats;
    FCompression = page->FCompression;
    FStored = page->FStored;
  }
}

void TPage::Decode() {
  if (!FStored) return;
  FStored = false;
  if (FKeyCount == 0) return;
  const TIndexGeometry g = GeometryOfPage(*this);
  const Integer storedSize = Integer(FKeyCount) * EncodedEntrySize(FPageType, g, 0, 0);
  ++pageImagesDecoded;
  thread_local std::vector<Byte> stored;
  stored.assign(FData.begin(), FData.begin() + storedSize);
  SetSize(Integer(FKeyCount) * PageEntryStride(g));
  Integer used = 0;
  // Bounded when the page was read.
  if (!DecodePageEntries(FPageType, g, FKeyCount, stored.data(), storedSize, FData.data(), used))
    FOwner->RaiseCorruptError();
  FUsedBytes = static_cast<Word>(used);
}

Byte* TPage::GetDataPtr() {
  Decode();
  return TBuffer::GetDataPtr();
}

void TPage::Clear(Byte kind) {
  FStored = false;
  FModified = false;
  FSize = 0;
  FPageType = 0;
  FKeyCount = 0;
  FPriorPage = 0;
  FNextPage = 0;
  FUsedBytes = 0;
  FIndexNumber = kind;
  TIndexGeometry g;
  if (kind < IndexSlotCount) {
    if (FIndexOwner != nullptr) g = FIndexOwner->GetIndexGeometry(kind);
  }
  FKeyLength = g.KeyLength;
  FUnique = g.Unique;
  FNoKeyStats = g.NoKeyStatistics;
  FCompression = g.Compression;
}

UInt64 PageImagesDecoded() { return pageImagesDecoded; }

void TPage::LoadFromDisk(Byte* image, Integer size) {
  ++pageImagesDecoded;
  DecipherImage(image, size);
  if (size < PAGEH_ENTRIES) FOwner->RaiseCorruptError();
  const Integer dataSize = size - PAGEH_ENTRIES;
  const Byte kind = image[PAGEH_KIND];
  const Word count = LoadU16(image + PAGEH_COUNT);
  const TIndexGeometry g = GeometryOfPage(*this);
  FPageType = kind;
  FPriorPage = LoadI32(image + PAGEH_PRIOR);
  FNextPage = LoadI32(image + PAGEH_NEXT);
  FUsedBytes = 0;
  FModified = false;
  FStored = false;
  if (kind == PAGE_TEXTPARAMS) {
    FKeyCount = count;
    SetSize(dataSize);
    std::memcpy(FData.data(), image + PAGEH_ENTRIES, size_t(dataSize));
    return;
  }
  FKeyCount = 0;
  FSize = 0;
  if (count == 0) return;
  // Bound the count by what the page can hold before making room for it.
  if (kind > PAGE_ROOTLEAF || g.KeyLength == 0 || g.KeyLength > MaxIndexKeyBufferLength ||
      Integer(count) > dataSize / MinEncodedEntrySize(kind, g))
    FOwner->RaiseCorruptError();
  if (!IsCompressedLeaf(kind, g)) {
    const Integer storedSize = Integer(count) * EncodedEntrySize(kind, g, 0, 0);
    if (storedSize > dataSize) FOwner->RaiseCorruptError();
    SetSize(storedSize);
    std::memcpy(FData.data(), image + PAGEH_ENTRIES, size_t(storedSize));
    FKeyCount = count;
    FStored = true;
    return;
  }
  SetSize(Integer(count) * PageEntryStride(g));
  Integer used = 0;
  if (!DecodePageEntries(kind, g, count, image + PAGEH_ENTRIES, dataSize, FData.data(), used)) {
    FSize = 0;
    FOwner->RaiseCorruptError();
  }
  FKeyCount = count;
  FUsedBytes = static_cast<Word>(used);
}

void TPage::SaveToDisk(Byte* image, Integer size) {
  if (size < PAGEH_ENTRIES) FOwner->RaiseCorruptError();
  const Integer dataSize = size - PAGEH_ENTRIES;
  const TIndexGeometry g = GeometryOfPage(*this);
  image[PAGEH_KIND] = FPageType;
  StoreU16(image + PAGEH_COUNT, FKeyCount);
  StoreI32(image + PAGEH_PRIOR, FPriorPage);
  StoreI32(image + PAGEH_NEXT, FNextPage);
  StoreU16(image + PAGEH_USED, 0);
  Integer written = 0;
  if (FStored) {
    // Changed in place: the entries are already the bytes the disk takes.
    written = Integer(FKeyCount) * EntryStride();
    if (written > dataSize || written > FSize) FOwner->RaiseCorruptError();
    std::memcpy(image + PAGEH_ENTRIES, FData.data(), size_t(written));
  } else if (FPageType == PAGE_TEXTPARAMS) {
    written = std::max<Integer>(std::min(FSize, dataSize), 0);
    std::memcpy(image + PAGEH_ENTRIES, FData.data(), size_t(written));
  } else if (FKeyCount > 0) {
    // a page that overflows its disk size should have been split by the tree code
    written = EncodePageEntries(FPageType, g, FKeyCount, FData.data(), image + PAGEH_ENTRIES, dataSize);
    if (written < 0) FOwner->RaiseCorruptError();
    if (IsCompressedLeaf(FPageType, g)) StoreU16(image + PAGEH_USED, Word(written));
  }
  // Only the bytes past the entries need clearing: the image is written whole.
  std::memset(image + PAGEH_ENTRIES + written, 0, size_t(dataSize - written));
  EncipherImage(image, size);
  FModified = false;
}

namespace {

// Header fields, then the entries as the page holds them.
constexpr Integer StateHeaderSize = 20;

}  // namespace

bool TPage::ExportState(std::vector<Byte>& out) const {
  // Shared as held: a page still as stored takes key + pointer an entry where the decoded form
  // takes six bytes more, and a search reads it in place without decoding it.
  out.resize(size_t(StateHeaderSize + FSize));
  Byte* p = out.data();
  if (FSize > 0) std::memcpy(p + StateHeaderSize, FData.data(), size_t(FSize));
  p[0] = FPageType;
  p[1] = FStored ? 1 : 0;
  StoreU16(p + 2, FKeyCount);
  StoreI32(p + 4, FPriorPage);
  StoreI32(p + 8, FNextPage);
  StoreU16(p + 12, FUsedBytes);
  p[14] = FIndexNumber;
  StoreU16(p + 15, FKeyLength);
  p[17] = FUnique ? 1 : 0;
  p[18] = FNoKeyStats ? 1 : 0;
  p[19] = FCompression;
  return true;
}

bool TPage::ImportState(const Byte* state, Integer size) {
  ZDB_ASSERT(size >= StateHeaderSize);  // made by ExportState
  // A page number that reaches another index's page (a damaged tree) is decoded from its image
  // with this index's geometry, which checks it.
  if (state[14] != FIndexNumber || LoadU16(state + 15) != FKeyLength || (state[17] != 0) != FUnique ||
      (state[18] != 0) != FNoKeyStats || state[19] != FCompression)
    return false;
  FPageType = state[0];
  FStored = state[1] != 0;
  FKeyCount = LoadU16(state + 2);
  FPriorPage = LoadI32(state + 4);
  FNextPage = LoadI32(state + 8);
  FUsedBytes = LoadU16(state + 12);
  // Kept capacity: pages are reused for others of about the same size.
  FSize = 0;
  if (size > StateHeaderSize) {
    SetSize(size - StateHeaderSize);
    std::memcpy(FData.data(), state + StateHeaderSize, size_t(FSize));
  }
  FModified = false;
  return true;
}

void TPage::SetPageType(Byte value) {
  if (FPageType == value) return;
  // The stored layout depends on the kind.
  Decode();
  FPageType = value;
  FModified = true;
}

void TPage::SetKeyCount(Word value) {
  Decode();
  ResizeEntries(value);
}

void TPage::ResizeEntries(Word count) {
  SetSize(Integer(count) * EntryStride());
  if (FKeyCount == count) return;
  FKeyCount = count;
  FModified = true;
  // An empty page has no stored layout to keep.
  if (count == 0) FStored = false;
}

void TPage::SetPriorPage(Integer value) {
  if (FPriorPage == value) return;
  FPriorPage = value;
  FModified = true;
}

void TPage::SetNextPage(Integer value) {
  if (FNextPage == value) return;
  FNextPage = value;
  FModified = true;
}

void TPage::SetFullPageSize() {
  Decode();
  const Integer before = FSize;
  SetSize(FOwner->GetBufferDataSize());
  if (FSize > before) std::memset(FData.data() + before, 0, size_t(FSize - before));
}

Byte* TPage::EditEntryKey(Integer n) {
  // A page as stored holds every part a writer changes (key, pointer, an inner page's count) at
  // the same offsets as decoded: it is changed in place.
  const size_t stride = size_t(EntryStride());
  // Positions come from searches and the tree's walks over the decoded count, never from disk.
  ZDB_ASSERT(n >= 1 && n <= FKeyCount && size_t(n) * stride <= FData.size());
  return FData.data() + size_t(n - 1) * stride;
}

void TPage::SetEntryKey(Integer n, const Byte* key) {
  std::memcpy(EditEntryKey(n), key, FKeyLength);
  FModified = true;
}

void TPage::SetEntryPointer(Integer n, Integer value) {
  StoreI32(EditEntryKey(n) + FKeyLength, value);
  FModified = true;
}

void TPage::InsertEntry(const Byte* key, Integer& position) {
  // Random inserts land on pages just read: shifting the stored entries saves a decode now and
  // an encode when the page is written.
  const Integer stride = EntryStride();
  ZDB_ASSERT(position >= 0 && position <= FKeyCount);  // enforced by TIndexTree::SearchPage (Insert)
  const Integer at = std::clamp<Integer>(position, 0, FKeyCount);
  const Integer later = FKeyCount - at;
  ResizeEntries(Word(FKeyCount + 1));
  Byte* entry = FData.data() + size_t(at) * stride;
  if (later > 0) std::memmove(entry + stride, entry, size_t(later) * stride);
  std::memset(entry, 0, size_t(stride));
  std::memcpy(entry, key, FKeyLength);
  FModified = true;
  position = at + 1;
}

bool TPage::AppendLeafEntry(const Byte* key, Integer pointer, Integer dataSize) {
  ZDB_ASSERT(IsLeafPageKind(FPageType));
  Decode();
  const size_t k = FKeyLength;
  const size_t stride = k + PageEntryExtra;
  const size_t at = size_t(FKeyCount) * stride;
  // Grown as SetSize grows it; most appends fit the capacity a page keeps.
  if (at + stride > FData.size())
    SetSize(Integer(at + stride));
  else
    FSize = Integer(at + stride);
  ++FKeyCount;
  FModified = true;
  Byte* entry = FData.data() + at;
  std::memcpy(entry, key, k);
  StoreI32(entry + k, pointer);
  // The count stays zero, as InsertEntry leaves it.
  std::memset(entry + k + 4, 0, PageEntryExtra - 4);
  if (FCompression < INDEX_COMPRESS_DUPLICATE || FCompression > INDEX_COMPRESS_FULL)
    return FKeyCount > dataSize / Integer(stride - PageEntryExtra + 4);
  const TIndexGeometry g = GeometryOfPage(*this);
  Byte leading = 0, trailing = 0;
  ComputeEntryCompression(g, FKeyCount > 1 ? entry - stride : nullptr, entry, leading, trailing);
  entry[k + 8] = leading;
  entry[k + 9] = trailing;
  FUsedBytes = static_cast<Word>(FUsedBytes + EncodedEntrySize(FPageType, g, leading, trailing));
  return FUsedBytes > dataSize;
}

void TPage::DeleteEntry(Integer& position) {
  ZDB_ASSERT(position >= 1 && position <= FKeyCount);  // enforced by TIndexTree::RemoveEntry
  if (position < 1 || position > FKeyCount) return;
  const Integer stride = EntryStride();
  Byte* entry = FData.data() + size_t(position - 1) * stride;
  const Integer later = FKeyCount - position;
  if (later > 0) std::memmove(entry, entry + stride, size_t(later) * stride);
  ResizeEntries(Word(FKeyCount - 1));
  FModified = true;
  if (position > FKeyCount) position = FKeyCount;
}

Integer TPage::GetEntryCount(Integer n) const {
  if (FKeyCount == 0) return 0;
  if (!IsInnerPageKind(FPageType)) return 1;
  // Stored inner entries without statistics have no count; decoded ones count none.
  if (FStored && FNoKeyStats) return 0;
  return LoadI32(GetEntryKey(n) + FKeyLength + 4);
}

void TPage::SetEntryCount(Integer n, Integer value) {
  if (!IsInnerPageKind(FPageType) || FNoKeyStats) return;
  Byte* count = EditEntryKey(n) + FKeyLength + 4;
  if (LoadI32(count) == value) return;
  StoreI32(count, value);
  FModified = true;
}

void TPage::IncEntryCount(Integer n) { AddToEntryCount(*this, n, 1); }

void TPage::DecEntryCount(Integer n) { AddToEntryCount(*this, n, -1); }

void TPage::AddEntryCount(Integer n, Integer delta) {
  if (delta != 0) AddToEntryCount(*this, n, delta);
}

Integer TPage::GetTotalCount() const {
  if (!IsInnerPageKind(FPageType)) return FKeyCount;
  Integer total = 0;
  for (Integer n = 1; n <= FKeyCount; ++n) total += GetEntryCount(n);
  return total;
}

Integer TPage::GetCountBefore(Integer n) const {
  if (!IsInnerPageKind(FPageType)) return std::max<Integer>(n - 1, 0);
  const Integer last = std::min<Integer>(n - 1, FKeyCount);
  if (last <= 0 || (FStored && FNoKeyStats)) return 0;
  // Every descent that counts sums half a page: read the counts in place, one stride apart.
  const size_t stride = size_t(EntryStride());
  ZDB_ASSERT(size_t(last) * stride <= FData.size());
  const Byte* count = FData.data() + FKeyLength + 4;
  Integer total = 0;
  for (Integer i = 0; i < last; ++i, count += stride) total += LoadI32(count);
  return total;
}

Integer TPage::GetMaxEntries() const {
  const Integer dataSize = FOwner->GetBufferDataSize();
  const Integer per = IsInnerPageKind(FPageType) && !FNoKeyStats ? FKeyLength + 8 : FKeyLength + 4;
  return per > 0 ? dataSize / per : 0;
}

bool TPage::IsFull() const {
  if (IsCompressedLeaf(FPageType, GeometryOfPage(*this))) return FUsedBytes > FOwner->GetBufferDataSize();
  return FKeyCount > GetMaxEntries();
}

void TPage::UpdateCompression(Integer position, bool inserted) {
  // Only compressed leaves change here, and those are never held as stored.
  if (FStored) return;
  const Integer used =
      UpdateEntryCompression(FPageType, GeometryOfPage(*this), FData.data(), FKeyCount, position, inserted, FUsedBytes);
  if (used != FUsedBytes) FModified = true;
  FUsedBytes = static_cast<Word>(std::max<Integer>(used, 0));
}

void TPage::RecalcUsedBytes() {
  Decode();
  FUsedBytes = static_cast<Word>(RecalcEntryCompression(FPageType, GeometryOfPage(*this), FData.data(), FKeyCount));
}

void TPage::RecountUsedBytes() {
  Decode();
  const TIndexGeometry g = GeometryOfPage(*this);
  // Our own inserts and deletes keep every entry's compression fresh. A page another writer
  // compressed less keeps its stored sizes: the sum then overstates what saving writes, never
  // understates it.
  FUsedBytes = static_cast<Word>(RefreshFirstEntryCompression(FPageType, g, FData.data(), FKeyCount));
}
