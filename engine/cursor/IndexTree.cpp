// The index B+-tree: searches, inserts with splits, deletes with merges and the
// subtree counts that turn keys into ordinal positions.
#include "engine/cursor/IndexTree.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/Keys.h"

namespace {

// A cursor that keeps finding the table changed is not allowed to spin forever.
constexpr Integer MaxRestarts = 64;

Integer StrideOf(const TPage& page) { return Integer(page.GetKeyLength()) + PageEntryExtra; }

// Moves count entries starting at position first of from into to, the first of
// them landing at position at; counts and all travel with the keys.
void MoveEntries(TPage& from, Integer first, Integer count, TPage& to, Integer at) {
  if (count <= 0) return;
  const size_t stride = size_t(StrideOf(from));
  const Integer fromCount = from.GetKeyCount();
  const Integer toCount = to.GetKeyCount();
  // Both pages belong to one index: enforced by TIndexTree::ReadTreePage's key length check.
  ZDB_ASSERT(StrideOf(to) == StrideOf(from));
  ZDB_ASSERT(first >= 1 && first - 1 + count <= fromCount && at >= 1 && at <= toCount + 1);
  to.SetKeyCount(Word(toCount + count));
  Byte* target = to.GetDataPtr();
  const Integer after = toCount - (at - 1);
  if (after > 0) std::memmove(target + size_t(at - 1 + count) * stride, target + size_t(at - 1) * stride,
                              size_t(after) * stride);
  std::memcpy(target + size_t(at - 1) * stride, from.GetDataPtr() + size_t(first - 1) * stride,
              size_t(count) * stride);
  const Integer rest = fromCount - (first - 1) - count;
  if (rest > 0) {
    Byte* source = from.GetDataPtr();
    std::memmove(source + size_t(first - 1) * stride, source + size_t(first - 1 + count) * stride,
                 size_t(rest) * stride);
  }
  from.SetKeyCount(Word(fromCount - count));
  from.SetModified(true);
  to.SetModified(true);
}

std::vector<Byte> CopyKey(const Byte* key, Integer size) { return std::vector<Byte>(key, key + size); }

// Eight key bytes as a number that orders as the bytes do.
uint64_t LoadKeyHead(const Byte* key) {
  uint64_t value;
  std::memcpy(&value, key, 8);
  return __builtin_bswap64(value);
}

}  // namespace

TIndexTree::TIndexTree(const TDataCursorKeys& keys, TIndexFile& indexFile, TBufferCursor* bufferCursor)
    : FKeys(keys), FFile(&indexFile), FBufferCursor(bufferCursor) {}

// --- basics --------------------------------------------------------------------------------------

void TIndexTree::RaiseCorrupt() const { FFile->RaiseError(ZDB_INDEXCORRUPT); }

void TIndexTree::RaiseTableFull() const { FFile->RaiseError(ZDB_TABLEFULL); }

void TIndexTree::CheckRoomForPages(Integer pages) {
  const Int64 pageSize = Int64(FFile->GetBufferDataSize()) + PAGEH_ENTRIES;
  const Int64 end = FFile->GetEndOffset();
  const Int64 limit = FFile->GetMaxFileSize();
  // A page is appended while the file ends at or below the limit.
  const Int64 growth = end > limit ? 0 : (limit - end) / pageSize + 1;
  if (growth >= pages) return;
  Integer needed = pages - Integer(growth);
  for (Integer number = FFile->GetFreePageHead(); number != 0 && needed > 0; --needed) {
    if (!FFile->IsValidPageNumber(number)) RaiseCorrupt();
    TBuffer* buffer = nullptr;
    if (!FFile->GetBuffer(FBufferCursor, GetIndexNumber(), number, false, BufferDirectionNone, buffer)) RaiseCorrupt();
    const Integer next = static_cast<TPage*>(buffer)->GetNextPage();
    FFile->ReleaseBuffer(buffer);
    if (next == number) RaiseCorrupt();
    number = next;
  }
  if (needed > 0) RaiseTableFull();
}

Byte TIndexTree::GetIndexNumber() const { return Byte(FKeys.GetKeyIndexNo()); }

Integer TIndexTree::GetKeySize() const { return FKeys.GetKeySize(); }

Integer TIndexTree::GetRootPage() const {
  if (FKeys.IsPhysicalOrder()) return 0;
  return FFile->GetRoot(GetIndexNumber());
}

void TIndexTree::SetRootPage(Integer page) {
  if (FKeys.IsPhysicalOrder()) RaiseCorrupt();
  FFile->SetRoot(GetIndexNumber(), page);
}

Integer TIndexTree::Compare(const Byte* a, const Byte* b, Integer length) const {
  return FKeys.CompareKeys(a, b, length);
}

bool TIndexTree::IsUniqueIndex(Integer indexNumber) const {
  if (indexNumber < 0 || indexNumber >= IndexSlotCount) return false;
  return FFile->GetIndexDesc(indexNumber).Unique;
}

void TIndexTree::RaiseKeyViolation() const {
  const String& name = FKeys.GetKeyIndex().IndexName;
  RaiseEngineError(ZDB_KEYVIOL, TEngineErrorContext{.Database = FFile->GetTable().GetDatabaseName(),
                                                    .Table = FFile->GetFileName(),
                                                    .Index = name.empty() ? String("Primary") : name});
}

// --- pages ---------------------------------------------------------------------------------------

bool TIndexTree::ReadTreePage(Integer number, TPageRef& ref) {
  ref.Release();
  if (FKeys.IsPhysicalOrder() || number <= 0 || number > FFile->GetPhysicalCount()) RaiseCorrupt();
  TBuffer* buffer = nullptr;
  if (!FFile->GetBuffer(FBufferCursor, GetIndexNumber(), number, false, BufferDirectionNone, buffer)) return false;
  ref.Reset(static_cast<TPage*>(buffer));
  // A page of another kind or key geometry would be read at the wrong stride.
  if (ref->GetPageType() > PAGE_ROOTLEAF || Integer(ref->GetKeyLength()) != GetKeySize()) {
    ref.Release();
    RaiseCorrupt();
  }
  return true;
}

void TIndexTree::ReadPageAgain(Integer number, TPageRef& ref) {
  for (Integer attempt = 0; attempt < MaxRestarts; ++attempt)
    if (ReadTreePage(number, ref)) return;
  RaiseCorrupt();
}

bool TIndexTree::LoadRootPage(TPageRef& ref, bool& retry) {
  retry = false;
  ref.Release();
  const Integer root = GetRootPage();
  if (root == 0) return false;
  if (!ReadTreePage(root, ref)) {
    retry = true;
    return false;
  }
  const Byte kind = ref->GetPageType();
  if ((kind != PAGE_ROOT && kind != PAGE_ROOTLEAF) || ref->GetKeyCount() == 0) {
    ref.Release();
    RaiseCorrupt();
  }
  return true;
}

void TIndexTree::THeldPath::Release() {
  for (Integer d = 1; d <= FDepth; ++d) {
    TPage*& page = FPages[size_t(d)];
    if (page != nullptr) FTree.FFile->ReleaseBuffer(page);
    page = nullptr;
  }
  FDepth = 0;
}

TPage& TIndexTree::PathPage(Integer depth, Integer number, TPageRef& ref) {
  if (FHeld != nullptr)
    if (TPage* held = FHeld->At(depth, number)) return *held;
  ReadPageAgain(number, ref);
  return *ref;
}

void TIndexTree::AllocateIndexPage(TPageRef& ref) {
  ref.Release();
  if (FKeys.IsPhysicalOrder()) RaiseCorrupt();
  for (Integer attempt = 0; attempt < MaxRestarts; ++attempt) {
    TPage* page = nullptr;
    if (FFile->AllocatePage(FBufferCursor, GetIndexNumber(), page)) {
      ref.Reset(page);
      return;
    }
  }
  RaiseCorrupt();
}

void TIndexTree::FreeIndexPage(TPage& page) { FFile->FreePage(&page); }

// --- searching -----------------------------------------------------------------------------------

bool TIndexTree::SearchPage(const TPage& page, const Byte* key, Integer length, TPageSearch variant,
                            Integer& position) const {
  const Integer n = page.GetKeyCount();
  if (n == 0) RaiseCorrupt();
  const Byte* keys = page.GetEntryKeys();
  const size_t stride = size_t(page.GetEntryStride());
  ZDB_ASSERT(size_t(n) * stride <= size_t(page.GetCapacity()));
  Integer low = 1;
  Integer high = n;
  Integer equal = 0;
  auto search = [&](auto compare) {
    while (low <= high) {
      const Integer middle = (low + high) / 2;
      const int c = compare(keys + size_t(middle - 1) * stride);
      if (c < 0) {
        low = middle + 1;
      } else if (c > 0) {
        high = middle - 1;
      } else {
        equal = middle;
        return;
      }
    }
  };
  // Most indexes order their keys as plain bytes: compared inline, a descent costs far less.
  if (FKeys.ComparesAsBytes()) {
    const Integer size = std::min(length, GetKeySize());
    if (size >= 8) {
      // The key's first eight bytes as one number, turned once; most entries differ in them.
      const uint64_t head = LoadKeyHead(key);
      search([&](const Byte* entry) {
        const uint64_t other = LoadKeyHead(entry);
        if (other != head) return other < head ? -1 : 1;
        return detail::CompareKeyBytes(entry + 8, key + 8, size - 8);
      });
    } else {
      search([&](const Byte* entry) { return detail::CompareKeyBytes(entry, key, size); });
    }
  } else {
    search([&](const Byte* entry) { return Compare(entry, key, length); });
  }
  if (equal != 0) {
    position = equal;
    return variant != TPageSearch::Exact || IsLeafPageKind(page.GetPageType());
  }
  // Entries 1..high lie below the key, low..n above it.
  switch (variant) {
    case TPageSearch::Insert:
      position = high;
      break;
    case TPageSearch::NearestAfter:
      position = IsLeafPageKind(page.GetPageType()) ? std::min(low, n) : std::max<Integer>(high, 1);
      break;
    default:
      position = std::max<Integer>(high, 1);
      break;
  }
  ZDB_ASSERT(position >= (variant == TPageSearch::Insert ? 0 : 1) && position <= n);
  return false;
}

bool TIndexTree::Descend(const Byte* key, Integer length, TPageSearch variant, TPageRef& leaf, Integer& position,
                         bool& found, bool checkFirstKeys, bool& keysMatch) {
  leaf.Release();
  position = 0;
  found = false;
  keysMatch = true;
  for (Integer attempt = 0; attempt < MaxRestarts; ++attempt) {
    FPath.Reset();
    if (FHeld != nullptr) FHeld->Release();
    TPageRef page(*FFile);
    bool retry = false;
    if (!LoadRootPage(page, retry)) {
      if (retry) continue;
      return false;
    }
    bool restart = false;
    for (;;) {
      Integer pos = 0;
      const bool equal = SearchPage(*page, key, length, variant, pos);
      FPath.SetPathEntry(pos);
      if (IsLeafPageKind(page->GetPageType())) {
        found = equal;
        position = pos;
        leaf.Reset(page.Detach());
        return true;
      }
      const Integer through = std::max<Integer>(pos, 1);
      const Integer child = page->GetEntryPointer(through);
      const std::vector<Byte> entryKey =
          checkFirstKeys ? CopyKey(page->GetEntryKey(through), GetKeySize()) : std::vector<Byte>();
      const Integer parent = page->GetNumber();
      if (!FPath.PushDepth()) RaiseCorrupt();
      FPath.SetPathParent(parent);
      if (FHeld != nullptr) FHeld->Hold(FPath.GetDepth() - 1, page.Detach());
      if (!ReadTreePage(child, page)) {
        restart = true;
        break;
      }
      const Byte kind = page->GetPageType();
      if (kind != PAGE_INNER && kind != PAGE_LEAF) RaiseCorrupt();
      if (checkFirstKeys && page->GetKeyCount() > 0 &&
          std::memcmp(page->GetEntryKey(1), entryKey.data(), size_t(GetKeySize())) != 0)
        keysMatch = false;
    }
    if (!restart) break;
  }
  RaiseCorrupt();
}

bool TIndexTree::SearchTree(const Byte* key, Integer length, TPageSearch variant, TPageRef& leaf,
                            Integer& position, bool& found) {
  bool keysMatch = true;
  return Descend(key, length, variant, leaf, position, found, false, keysMatch);
}

bool TIndexTree::FindKeyEntry(const Byte* key) {
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  return SearchTree(key, GetKeySize(), TPageSearch::Exact, leaf, position, found) && found;
}

bool TIndexTree::FindKeyRecord(const Byte* key, Integer recordNumber) {
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  bool keysMatch = true;
  if (!Descend(key, GetKeySize(), TPageSearch::Exact, leaf, position, found, true, keysMatch)) return false;
  return found && keysMatch && leaf->GetEntryPointer(position) == recordNumber;
}

// --- insert --------------------------------------------------------------------------------------

void TIndexTree::PutEntry(TPage& page, Integer& position, const Byte* key, Integer pointer, Integer count) {
  page.InsertEntry(key, position);
  page.SetEntryPointer(position, pointer);
  if (IsInnerPageKind(page.GetPageType())) {
    page.SetEntryCount(position, count);
  } else {
    page.UpdateCompression(position, true);
  }
}

void TIndexTree::PropagateFirstKey(Integer depth, const Byte* key) {
  ZDB_ASSERT(depth >= 1 && depth <= FPath.GetDepth());
  const std::vector<Byte> first = CopyKey(key, GetKeySize());
  for (Integer d = depth; d > 1;) {
    const Integer parent = FPath.GetParentAt(d);
    if (parent == 0) RaiseCorrupt();
    --d;
    Integer entry = FPath.GetEntryAt(d);
    if (entry == 0) {
      entry = 1;
      FPath.SetEntryAt(d, 1);
    }
    TPageRef page(*FFile);
    ReadPageAgain(parent, page);
    if (entry > page->GetKeyCount()) RaiseCorrupt();
    page->SetEntryKey(entry, first.data());
    if (entry != 1) break;
  }
}

void TIndexTree::InsertKey(const Byte* key, Integer recordNumber) {
  if (FKeys.IsPhysicalOrder()) RaiseCorrupt();
  if (GetRootPage() == 0) {
    TPageRef root(*FFile);
    AllocateIndexPage(root);
    root->SetPageType(PAGE_ROOTLEAF);
    Integer position = 0;
    PutEntry(*root, position, key, recordNumber, 1);
    SetRootPage(root->GetNumber());
    FPath.Reset();
    FPath.SetPathEntry(position);
    return;
  }
  const THeldPath held(*this);
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  if (!SearchTree(key, GetKeySize(), TPageSearch::Insert, leaf, position, found)) RaiseCorrupt();
  InsertIntoLeaf(key, recordNumber, leaf, position);
}

bool TIndexTree::FindInsertPlace(const Byte* key, TInsertPlace& place) {
  place.Valid = false;
  if (FKeys.IsPhysicalOrder()) RaiseCorrupt();
  if (GetRootPage() == 0) return false;
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  if (!SearchTree(key, GetKeySize(), TPageSearch::Insert, leaf, position, found)) return false;
  if (found) return true;
  place.Path = FPath;
  place.Leaf = leaf->GetNumber();
  place.Position = position;
  place.Valid = true;
  return false;
}

void TIndexTree::InsertKeyAt(const Byte* key, Integer recordNumber, const TInsertPlace& place) {
  if (!place.Valid || FKeys.IsPhysicalOrder() || GetRootPage() == 0) return InsertKey(key, recordNumber);
  TPageRef leaf(*FFile);
  ReadPageAgain(place.Leaf, leaf);
  const Integer count = leaf->GetKeyCount();
  const Integer position = place.Position;
  const Integer size = GetKeySize();
  // The key must still fall between the neighbours it was found between.
  const bool fits = IsLeafPageKind(leaf->GetPageType()) && count > 0 && position >= 0 && position <= count &&
                    (position == 0 || Compare(leaf->GetEntryKey(position), key, size) < 0) &&
                    (position == count || Compare(leaf->GetEntryKey(position + 1), key, size) > 0);
  if (!fits) {
    leaf.Release();
    return InsertKey(key, recordNumber);
  }
  FPath = place.Path;
  InsertIntoLeaf(key, recordNumber, leaf, position);
}

bool TIndexTree::InsertKeyAfter(const Byte* key, Integer recordNumber, const TInsertPlace& after) {
  if (!after.Valid || FKeys.IsPhysicalOrder() || GetRootPage() == 0) return false;
  TPageRef leaf(*FFile);
  ReadPageAgain(after.Leaf, leaf);
  const Integer count = leaf->GetKeyCount();
  const Integer position = after.Position;
  const Integer size = GetKeySize();
  // Past the leaf's last entry the key is only sure to belong there on the last leaf.
  const bool fits = IsLeafPageKind(leaf->GetPageType()) && position >= 1 && position <= count &&
                    Compare(leaf->GetEntryKey(position), key, size) < 0 &&
                    (position < count ? Compare(leaf->GetEntryKey(position + 1), key, size) > 0
                                      : leaf->GetNextPage() == 0);
  if (!fits) return false;
  FPath = after.Path;
  InsertIntoLeaf(key, recordNumber, leaf, position);
  return true;
}

void TIndexTree::InsertIntoLeaf(const Byte* key, Integer recordNumber, TPageRef& leaf, Integer position) {
  const Integer depth = FPath.GetDepth();
  // The worst case splits every level and adds a root; nothing may change before that is sure.
  CheckRoomForPages(depth + 1);
  // The new key counts in every subtree it passes on the way down.
  for (Integer d = 1; d < depth; ++d) {
    TPageRef ref(*FFile);
    ZDB_ASSERT(FPath.GetParentAt(d + 1) != 0);  // enforced by Descend, which records every parent
    TPage& page = PathPage(d, FPath.GetParentAt(d + 1), ref);
    const Integer entry = std::max<Integer>(FPath.GetEntryAt(d), 1);
    if (entry > page.GetKeyCount()) RaiseCorrupt();
    page.IncEntryCount(entry);
  }
  PutEntry(*leaf, position, key, recordNumber, 1);
  FPath.SetPathEntry(position);
  if (position == 1 && depth > 1) PropagateFirstKey(depth, key);
  FInserted.Valid = !leaf->IsFull();
  if (!FInserted.Valid) return SplitPage(leaf);
  FInserted.Path = FPath;
  FInserted.Leaf = leaf->GetNumber();
  FInserted.Position = position;
}

void TIndexTree::SplitPage(TPageRef& pageRef) {
  TPage& p = *pageRef;
  const Byte oldKind = p.GetPageType();
  const bool inner = IsInnerPageKind(oldKind);
  TPageRef newRef(*FFile);
  AllocateIndexPage(newRef);
  TPage& q = *newRef;
  const Byte kind = inner ? PAGE_INNER : PAGE_LEAF;
  p.SetPageType(kind);
  q.SetPageType(kind);
  const Integer n = p.GetKeyCount();
  ZDB_ASSERT(q.GetKeyCount() == 0);  // enforced by AllocateIndexPage, which hands out a cleared page
  MoveEntries(p, n - n / 2 + 1, n / 2, q, 1);

  const Integer oldNext = p.GetNextPage();
  q.SetNextPage(oldNext);
  if (oldNext != 0) {
    TPageRef next(*FFile);
    ReadPageAgain(oldNext, next);
    next->SetPriorPage(q.GetNumber());
  }
  p.SetNextPage(q.GetNumber());
  q.SetPriorPage(p.GetNumber());
  p.RecalcUsedBytes();
  q.RecalcUsedBytes();

  const TIndexGeometry geometry{p.GetKeyLength(), p.GetUnique(), p.GetNoKeyStats(), p.GetCompression()};
  if (IsCompressedLeaf(kind, geometry)) {
    const Integer dataSize = FFile->GetBufferDataSize();
    while (p.GetUsedBytes() > dataSize && p.GetKeyCount() > 1) {
      MoveEntries(p, p.GetKeyCount(), 1, q, 1);
      p.RecalcUsedBytes();
      q.RecalcUsedBytes();
    }
    while (q.GetUsedBytes() > dataSize && q.GetKeyCount() > 1) {
      MoveEntries(q, 1, 1, p, p.GetKeyCount() + 1);
      p.RecalcUsedBytes();
      q.RecalcUsedBytes();
    }
  }
  if (p.IsFull() || q.IsFull() || p.GetKeyCount() == 0 || q.GetKeyCount() == 0) RaiseCorrupt();

  const Integer keySize = GetKeySize();
  if (oldKind == PAGE_ROOT || oldKind == PAGE_ROOTLEAF) {
    if (FPath.GetDepth() != 1) RaiseTableFull();
    TPageRef root(*FFile);
    AllocateIndexPage(root);
    root->SetPageType(PAGE_ROOT);
    Integer position = 0;
    PutEntry(*root, position, p.GetEntryKey(1), p.GetNumber(), p.GetTotalCount());
    PutEntry(*root, position, q.GetEntryKey(1), q.GetNumber(), q.GetTotalCount());
    SetRootPage(root->GetNumber());
    return;
  }

  const Integer parentNumber = FPath.GetPathParent();
  if (parentNumber == 0) RaiseCorrupt();
  ZDB_ASSERT(FPath.GetDepth() > 1);  // a page with a parent is below the root
  const Integer pNumber = p.GetNumber();
  const Integer pTotal = p.GetTotalCount();
  const Integer qNumber = q.GetNumber();
  const Integer qTotal = q.GetTotalCount();
  const std::vector<Byte> qKey = CopyKey(q.GetEntryKey(1), keySize);
  pageRef.Release();
  newRef.Release();

  FPath.PopDepth();
  TPageRef parent(*FFile);
  ReadPageAgain(parentNumber, parent);
  const Integer entry = std::max<Integer>(FPath.GetPathEntry(), 1);
  if (entry > parent->GetKeyCount() || parent->GetEntryPointer(entry) != pNumber) RaiseCorrupt();
  parent->SetEntryCount(entry, pTotal);
  Integer position = entry;
  PutEntry(*parent, position, qKey.data(), qNumber, qTotal);
  if (parent->IsFull()) SplitPage(parent);
  FPath.PushDepth();
}

// --- delete --------------------------------------------------------------------------------------

void TIndexTree::DeleteKey(const Byte* key) {
  if (FKeys.IsPhysicalOrder()) RaiseCorrupt();
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  if (!SearchTree(key, GetKeySize(), TPageSearch::AtOrBelow, leaf, position, found) || !found) RaiseCorrupt();
  const Integer depth = FPath.GetDepth();
  for (Integer d = 1; d < depth; ++d) {
    TPageRef page(*FFile);
    ZDB_ASSERT(FPath.GetParentAt(d + 1) != 0);  // enforced by Descend
    ReadPageAgain(FPath.GetParentAt(d + 1), page);
    const Integer entry = FPath.GetEntryAt(d);
    if (entry < 1 || entry > page->GetKeyCount()) RaiseCorrupt();
    page->DecEntryCount(entry);
  }
  RemoveEntry(depth, leaf, position);
}

void TIndexTree::ReplaceKey(const Byte* oldKey, const Byte* newKey, Integer recordNumber) {
  DeleteKey(oldKey);
  InsertKey(newKey, recordNumber);
}

void TIndexTree::RemoveEntry(Integer depth, TPageRef& pageRef, Integer position) {
  for (;;) {
    TPage& page = *pageRef;
    const bool leaf = IsLeafPageKind(page.GetPageType());
    if (position < 1 || position > page.GetKeyCount()) RaiseCorrupt();
    if (leaf) page.UpdateCompression(position, false);
    const bool wasFirst = position == 1;
    Integer at = position;
    page.DeleteEntry(at);
    if (depth == 1) {
      ShrinkRoot(pageRef);
      return;
    }
    if (page.GetKeyCount() > 0 && wasFirst) PropagateFirstKey(depth, page.GetEntryKey(1));

    if (leaf) {
      // An empty leaf leaves the chain and the tree.
      if (page.GetKeyCount() > 0) return;
      DropEmptyPage(page);
    } else {
      const Integer half = page.GetMaxEntries() / 2;
      // An inner page may run empty when its index holds only a few keys per page.
      if (page.GetKeyCount() >= half && page.GetKeyCount() > 0) return;
      const TUnderfullFix fix = FixUnderfull(depth, pageRef);
      if (fix == TUnderfullFix::Redistributed) return;
      if (fix == TUnderfullFix::NoSibling) {
        // The only child of its parent: an underfull page stays, an empty one goes.
        if (page.GetKeyCount() > 0) return;
        DropEmptyPage(page);
      }
    }
    const Integer parent = FPath.GetParentAt(depth);
    if (parent == 0) RaiseCorrupt();
    --depth;
    FPath.SetDepth(depth);
    ReadPageAgain(parent, pageRef);
    position = FPath.GetEntryAt(depth);
  }
}

void TIndexTree::DropEmptyPage(TPage& page) {
  const Integer prior = page.GetPriorPage();
  const Integer next = page.GetNextPage();
  if (prior != 0) {
    TPageRef neighbour(*FFile);
    ReadPageAgain(prior, neighbour);
    neighbour->SetNextPage(next);
  }
  if (next != 0) {
    TPageRef neighbour(*FFile);
    ReadPageAgain(next, neighbour);
    neighbour->SetPriorPage(prior);
  }
  page.SetPriorPage(0);
  page.SetNextPage(0);
  FreeIndexPage(page);
}

TIndexTree::TUnderfullFix TIndexTree::FixUnderfull(Integer depth, TPageRef& pageRef) {
  ZDB_ASSERT(depth > 1 && depth == FPath.GetDepth());  // enforced by RemoveEntry: the root has no siblings
  TPage& p = *pageRef;
  const Integer parentNumber = FPath.GetParentAt(depth);
  if (parentNumber == 0) RaiseCorrupt();
  const Integer entry = FPath.GetEntryAt(depth - 1);
  TPageRef parent(*FFile);
  ReadPageAgain(parentNumber, parent);
  const Integer n = parent->GetKeyCount();
  if (entry < 1 || entry > n || parent->GetEntryPointer(entry) != p.GetNumber()) RaiseCorrupt();
  // With few keys per page an inner page below the root can hold a single entry.
  if (n == 1) return TUnderfullFix::NoSibling;
  // The previous sibling, except for the first entry, which takes the next one.
  const bool previous = entry != 1;
  const Integer siblingEntry = previous ? entry - 1 : entry + 1;
  if (siblingEntry < 1 || siblingEntry > n) RaiseCorrupt();
  const Integer siblingNumber = parent->GetEntryPointer(siblingEntry);
  if (siblingNumber == 0 || siblingNumber == p.GetNumber()) RaiseCorrupt();
  TPageRef siblingRef(*FFile);
  ReadPageAgain(siblingNumber, siblingRef);
  TPage& s = *siblingRef;
  if (s.GetPageType() != p.GetPageType()) RaiseCorrupt();

  const Integer pCount = p.GetKeyCount();
  const Integer sCount = s.GetKeyCount();
  if (pCount + sCount < p.GetMaxEntries()) {
    if (previous) {
      MoveEntries(p, 1, pCount, s, sCount + 1);
      const Integer next = p.GetNextPage();
      s.SetNextPage(next);
      if (next != 0) {
        TPageRef neighbour(*FFile);
        ReadPageAgain(next, neighbour);
        neighbour->SetPriorPage(s.GetNumber());
      }
    } else {
      MoveEntries(p, 1, pCount, s, 1);
      const Integer prior = p.GetPriorPage();
      s.SetPriorPage(prior);
      if (prior != 0) {
        TPageRef neighbour(*FFile);
        ReadPageAgain(prior, neighbour);
        neighbour->SetNextPage(s.GetNumber());
      }
    }
    p.SetPriorPage(0);
    p.SetNextPage(0);
    FreeIndexPage(p);
    parent->SetEntryKey(siblingEntry, s.GetEntryKey(1));
    parent->SetEntryCount(siblingEntry, s.GetTotalCount());
    return TUnderfullFix::Merged;
  }

  const Integer total = pCount + sCount;
  TPage& left = previous ? s : p;
  TPage& right = previous ? p : s;
  const Integer leftTarget = previous ? total - total / 2 : total / 2;
  const Integer leftCount = left.GetKeyCount();
  if (leftCount > leftTarget) {
    MoveEntries(left, leftTarget + 1, leftCount - leftTarget, right, 1);
  } else if (leftCount < leftTarget) {
    MoveEntries(right, 1, leftTarget - leftCount, left, leftCount + 1);
  }
  parent->SetEntryKey(entry, p.GetEntryKey(1));
  parent->SetEntryCount(entry, p.GetTotalCount());
  parent->SetEntryKey(siblingEntry, s.GetEntryKey(1));
  parent->SetEntryCount(siblingEntry, s.GetTotalCount());
  // A page that had run empty took a new first key, which its ancestors must see.
  if (entry == 1 && depth - 1 > 1) PropagateFirstKey(depth - 1, parent->GetEntryKey(1));
  return TUnderfullFix::Redistributed;
}

void TIndexTree::ShrinkRoot(TPageRef& root) {
  for (Integer guard = 0; guard <= MaxTreeDepth; ++guard) {
    TPage& page = *root;
    if (page.GetKeyCount() == 0) {
      FreeIndexPage(page);
      SetRootPage(0);
      return;
    }
    if (!IsInnerPageKind(page.GetPageType()) || page.GetKeyCount() != 1) return;
    TPageRef child(*FFile);
    ReadPageAgain(page.GetEntryPointer(1), child);
    if (child->GetPageType() != PAGE_INNER && child->GetPageType() != PAGE_LEAF) RaiseCorrupt();
    child->SetPageType(IsLeafPageKind(child->GetPageType()) ? PAGE_ROOTLEAF : PAGE_ROOT);
    child->SetPriorPage(0);
    child->SetNextPage(0);
    SetRootPage(child->GetNumber());
    FreeIndexPage(page);
    root.Reset(child.Detach());
  }
  RaiseCorrupt();
}

// --- verification and upkeep ---------------------------------------------------------------------

bool TIndexTree::CheckSubtree(Integer pageNumber, const Byte* expectedFirstKey, Integer expectedCount) {
  try {
    std::vector<bool> seen(size_t(std::max<Integer>(FFile->GetPhysicalCount(), 0)) + 1, false);
    return CheckSubtreeAt(pageNumber, expectedFirstKey, expectedCount, 1, seen);
  } catch (const Exception&) {
    return false;
  }
}

bool TIndexTree::CheckSubtreeAt(Integer pageNumber, const Byte* expectedFirstKey, Integer expectedCount,
                                Integer depth, std::vector<bool>& seen) {
  if (depth > MaxTreeDepth || pageNumber <= 0 || pageNumber > FFile->GetPhysicalCount()) return false;
  if (size_t(pageNumber) >= seen.size() || seen[size_t(pageNumber)]) return false;
  seen[size_t(pageNumber)] = true;
  TPageRef page(*FFile);
  ReadPageAgain(pageNumber, page);
  const Integer count = page->GetKeyCount();
  if (count == 0) return false;
  const Byte kind = page->GetPageType();
  if (depth > 1 && kind != PAGE_INNER && kind != PAGE_LEAF) return false;
  const Integer keySize = GetKeySize();
  if (expectedFirstKey != nullptr && std::memcmp(page->GetEntryKey(1), expectedFirstKey, size_t(keySize)) != 0)
    return false;
  // An index without key statistics has no counts to add up.
  const bool counted = !page->GetNoKeyStats();
  if (IsLeafPageKind(kind)) {
    TDataFile* data = FFile->GetDataFile();
    const Integer records = data != nullptr ? data->GetPhysicalCount() : 0;
    for (Integer i = 1; i <= count; ++i) {
      const Integer pointer = page->GetEntryPointer(i);
      if (pointer < 1 || pointer > records) return false;
    }
    return !counted || count == expectedCount;
  }
  struct TChild {
    std::vector<Byte> Key;
    Integer Page;
    Integer Count;
  };
  std::vector<TChild> children;
  children.reserve(size_t(count));
  Int64 sum = 0;
  for (Integer i = 1; i <= count; ++i) {
    children.push_back(TChild{CopyKey(page->GetEntryKey(i), keySize), page->GetEntryPointer(i), page->GetEntryCount(i)});
    sum += page->GetEntryCount(i);
  }
  page.Release();
  for (const TChild& child : children)
    if (!CheckSubtreeAt(child.Page, child.Key.data(), child.Count, depth + 1, seen)) return false;
  return !counted || sum == expectedCount;
}

void TIndexTree::FreeIndexPages(Integer pageNumber) { FreePagesAt(pageNumber, 1); }

void TIndexTree::FreePagesAt(Integer pageNumber, Integer depth) {
  if (depth > MaxTreeDepth) RaiseCorrupt();
  TPageRef page(*FFile);
  ReadPageAgain(pageNumber, page);
  // A page without entries may be on the free chain already; freeing it twice
  // would loop the chain.
  if (page->GetKeyCount() == 0) return;
  if (IsInnerPageKind(page->GetPageType())) {
    std::vector<Integer> children;
    for (Integer i = 1; i <= page->GetKeyCount(); ++i) children.push_back(page->GetEntryPointer(i));
    page.Release();
    for (const Integer child : children) FreePagesAt(child, depth + 1);
    ReadPageAgain(pageNumber, page);
  }
  FreeIndexPage(*page);
}

std::vector<std::vector<Byte>> TIndexTree::CollectRecordKeys(Integer recordNumber) {
  std::vector<std::vector<Byte>> keys;
  TPageRef page(*FFile);
  bool retry = false;
  while (!LoadRootPage(page, retry))
    if (!retry) return keys;
  const Integer keySize = GetKeySize();
  const Integer pages = FFile->GetPhysicalCount();
  Integer visited = 0;
  // Down the left edge, then along the leaf level.
  while (!IsLeafPageKind(page->GetPageType())) {
    if (++visited > pages) RaiseCorrupt();
    TPageRef child(*FFile);
    ReadPageAgain(page->GetEntryPointer(1), child);
    page.Reset(child.Detach());
  }
  for (;;) {
    if (++visited > pages) RaiseCorrupt();
    for (Integer i = 1; i <= page->GetKeyCount(); ++i)
      if (page->GetEntryPointer(i) == recordNumber) keys.push_back(CopyKey(page->GetEntryKey(i), keySize));
    const Integer next = page->GetNextPage();
    if (next == 0) break;
    TPageRef following(*FFile);
    ReadPageAgain(next, following);
    if (!IsLeafPageKind(following->GetPageType())) RaiseCorrupt();
    page.Reset(following.Detach());
  }
  return keys;
}

bool TIndexTree::CollectKeyRange(Integer pageNumber, Integer entry, const Byte* endKey, TRecordsBitmap& bitmap) {
  const Integer keySize = GetKeySize();
  const Integer pages = FFile->GetPhysicalCount();
  Integer visited = 0;
  Integer first = std::max<Integer>(entry, 1);
  for (Integer number = pageNumber; number != 0; first = 1) {
    if (++visited > pages) RaiseCorrupt();
    TPageRef page(*FFile);
    if (!ReadTreePage(number, page)) return false;
    if (!IsLeafPageKind(page->GetPageType())) RaiseCorrupt();
    for (Integer i = first; i <= page->GetKeyCount(); ++i) {
      if (Compare(page->GetEntryKey(i), endKey, keySize) > 0) return true;
      const Integer record = page->GetEntryPointer(i);
      if (record >= 1 && Cardinal(record) <= bitmap.GetCount()) bitmap.Include(Cardinal(record));
    }
    number = page->GetNextPage();
  }
  return true;
}
