// The index B+-tree: searches, page reads, checks and upkeep, and the subtree counts that turn
// keys into ordinal positions.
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

std::vector<Byte> CopyKey(const Byte* key, Integer size) { return std::vector<Byte>(key, key + size); }

// Eight key bytes as a number that orders as the bytes do.
uint64_t LoadKeyHead(const Byte* key) {
  uint64_t value;
  // Copied rather than read through a cast, since a key may start at any address. On a
  // little-endian machine the swap makes the first key byte the most significant: the bytes 01 00
  // 00 00 00 00 00 00 load as 1 and turn into 0x0100000000000000, so an earlier byte outweighs all
  // later ones.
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
  // With a page size of 4096, an end of 8192 and a limit of 10000, growth is 1808 / 4096 + 1 = 1:
  // the last page may begin below the limit and end beyond it.
  if (growth >= pages) return;
  Integer needed = pages - Integer(growth);
  // Only the pages growth cannot supply are looked for on the free chain, so the walk reads at
  // most that many pages and stops early where the chain ends.
  for (Integer number = FFile->GetFreePageHead(); number != 0 && needed > 0; --needed) {
    if (!FFile->IsValidPageNumber(number)) RaiseCorrupt();
    TBuffer* buffer = nullptr;
    if (!FFile->GetBuffer(FBufferCursor, GetIndexNumber(), number, false, BufferDirectionNone, buffer)) RaiseCorrupt();
    // The link is read before the release, because the buffer is no longer pinned afterwards.
    const Integer next = static_cast<TPage*>(buffer)->GetNextPage();
    FFile->ReleaseBuffer(buffer);
    // A page linked to itself would be counted as free room once for every turn of the loop.
    if (next == number) RaiseCorrupt();
    number = next;
  }
  if (needed > 0) RaiseTableFull();
}

Byte TIndexTree::GetIndexNumber() const { return Byte(FKeys.GetKeyIndexNo()); }

Integer TIndexTree::GetKeySize() const { return FKeys.GetKeySize(); }

Integer TIndexTree::GetRootPage() const {
  // Physical order has no index root. The 0 makes LoadRootPage answer as for an empty index, while
  // SetRootPage and the page reads raise instead.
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
  // A number outside the descriptor slots answers false rather than reading past them.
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
  // Dropped first, so that a failed read leaves ref empty, and so that reading the page ref
  // already holds does not trip the assertion in Reset.
  ref.Release();
  if (FKeys.IsPhysicalOrder() || number <= 0 || number > FFile->GetPhysicalCount()) RaiseCorrupt();
  TBuffer* buffer = FPins != nullptr ? FPins->Find(number) : nullptr;
  if (buffer != nullptr) {
    // The pin taken here belongs to ref, which gives it back on release; the page stays pinned in
    // FPins independently of it.
    buffer->Pin();
  } else {
    if (!FFile->GetBuffer(FBufferCursor, GetIndexNumber(), number, false, BufferDirectionNone, buffer)) return false;
    if (FPins != nullptr) FPins->Add(static_cast<TPage*>(buffer));
  }
  ref.Reset(static_cast<TPage*>(buffer));
  // A page of another kind or key geometry would be read at the wrong stride.
  if (ref->GetPageType() > PAGE_ROOTLEAF || Integer(ref->GetKeyLength()) != GetKeySize()) {
    ref.Release();
    RaiseCorrupt();
  }
  return true;
}

void TIndexTree::ReadPageAgain(Integer number, TPageRef& ref) {
  // Either ref holds the page on return or an error has been raised, so callers use the page
  // without a test.
  for (Integer attempt = 0; attempt < MaxRestarts; ++attempt)
    if (ReadTreePage(number, ref)) return;
  RaiseCorrupt();
}

bool TIndexTree::LoadRootPage(TPageRef& ref, bool& retry) {
  retry = false;
  ref.Release();
  const Integer root = GetRootPage();
  // The one false answer that leaves retry unset: callers take it as an empty index and stop,
  // where a retry sends them round again.
  if (root == 0) return false;
  if (!ReadTreePage(root, ref)) {
    retry = true;
    return false;
  }
  const Byte kind = ref->GetPageType();
  // An empty index is one with root 0, so a root page without entries is damage. SearchPage relies
  // on this, as it has no position to give on an empty page.
  if ((kind != PAGE_ROOT && kind != PAGE_ROOTLEAF) || ref->GetKeyCount() == 0) {
    ref.Release();
    RaiseCorrupt();
  }
  return true;
}

void TIndexTree::THeldPath::Release() {
  // Levels start at 1, so slot 0 stays unused. Each slot is set back to null because Hold asserts
  // that a slot is free, and a restarted descent fills the same levels again.
  for (Integer d = 1; d <= FDepth; ++d) {
    TPage*& page = FPages[size_t(d)];
    if (page != nullptr) FTree.FFile->ReleaseBuffer(page);
    page = nullptr;
  }
  FDepth = 0;
}

TPage& TIndexTree::PathPage(Integer depth, Integer number, TPageRef& ref) {
  // The page number is compared as well as the depth, so a held page that is not the one asked for
  // is passed over and read anew. The reference returned lives as long as the pin behind it: that
  // of the held path, or that of ref.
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
  // The entries before low compare below the key and those after high above it. Keys 10, 20, 30,
  // 40 searched for 25: entry 2 is below, low becomes 3; entry 3 is above, high becomes 2. With
  // low 3 and high 2, Insert and AtOrBelow give 2, and NearestAfter gives 3 on a leaf.
  Integer low = 1;
  Integer high = n;
  Integer equal = 0;
  // Keys appended in order land beyond the last entry of the right edge's pages: one
  // comparison there instead of a search (the root is on that edge too, and always at hand).
  const bool rightEdge = page.GetNextPage() == 0 && n > 2;
  // compare takes an entry's key and answers negative when the entry lies below the searched key,
  // positive when above.
  auto search = [&](auto compare) {
    if (rightEdge && compare(keys + size_t(n - 1) * stride) < 0) {
      // high is still n, so this is the state a full search reaches when every entry is below the
      // key.
      low = n + 1;
      return;
    }
    while (low <= high) {
      const Integer middle = (low + high) / 2;
      const int c = compare(keys + size_t(middle - 1) * stride);
      if (c < 0) {
        low = middle + 1;
      } else if (c > 0) {
        high = middle - 1;
      } else {
        // When length covers only the start of the keys, several entries may compare equal. The
        // search stops at whichever it meets first, which need not be the lowest of them.
        equal = middle;
        return;
      }
    }
  };
  // Most indexes order their keys as plain bytes: compared inline, a descent costs far less.
  if (FKeys.ComparesAsBytes()) {
    // A length beyond the key size would compare bytes that follow the entry's key.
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
    // An equal entry gives its own position whatever the variant, Insert included. Exact on an
    // inner page still answers false, since the key there only leads down to a leaf.
    position = equal;
    return variant != TPageSearch::Exact || IsLeafPageKind(page.GetPageType());
  }
  // Entries 1..high lie below the key, low..n above it.
  switch (variant) {
    case TPageSearch::Insert:
      // 0 means that the key sorts before the first entry.
      position = high;
      break;
    case TPageSearch::NearestAfter:
      // An inner page must lead to the child whose range takes in the key, hence the entry below
      // it. On a leaf holding 10 and 20, the key 25 ends with low 3, which is cut to 2: the entry
      // given is then below the key, and a caller that needs one at or above must compare it.
      position = IsLeafPageKind(page.GetPageType()) ? std::min(low, n) : std::max<Integer>(high, 1);
      break;
    default:
      // For a key below the first entry high is 0, so position 1 names an entry above the key, not
      // below.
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
    // Pages held by an abandoned attempt are let go before the root is read again.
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
      // An insert below every key goes down through the first child, while the path keeps the 0
      // set above as its entry for this level.
      const Integer through = std::max<Integer>(pos, 1);
      const Integer child = page->GetEntryPointer(through);
      // Copied because the parent page is gone from page by the time the child's first key is
      // compared with it.
      const std::vector<Byte> entryKey =
          checkFirstKeys ? CopyKey(page->GetEntryKey(through), GetKeySize()) : std::vector<Byte>();
      const Integer parent = page->GetNumber();
      // A path deeper than MaxTreeDepth counts as damage, which also ends a descent caught in a
      // loop of pages.
      if (!FPath.PushDepth()) RaiseCorrupt();
      FPath.SetPathParent(parent);
      // PushDepth has already moved to the child's level, so the parent belongs one level up.
      // Detach hands its pin to the held path; without one, the read below releases the parent.
      if (FHeld != nullptr) FHeld->Hold(FPath.GetDepth() - 1, page.Detach());
      if (!ReadTreePage(child, page)) {
        restart = true;
        break;
      }
      const Byte kind = page->GetPageType();
      // Root kinds are valid only at the top, so an entry leading to one is a wrong link.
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

// --- verification and upkeep ---------------------------------------------------------------------

bool TIndexTree::CheckSubtree(Integer pageNumber, const Byte* expectedFirstKey, Integer expectedCount) {
  try {
    std::vector<bool> seen(size_t(std::max<Integer>(FFile->GetPhysicalCount(), 0)) + 1, false);
    // Errors raised by page reads at any level end up in the handler below, so damage is reported
    // as false and not as an exception.
    return CheckSubtreeAt(pageNumber, expectedFirstKey, expectedCount, 1, seen);
  } catch (const Exception&) {
    return false;
  }
}

bool TIndexTree::CheckSubtreeAt(Integer pageNumber, const Byte* expectedFirstKey, Integer expectedCount,
                                Integer depth, std::vector<bool>& seen) {
  if (depth > MaxTreeDepth || pageNumber <= 0 || pageNumber > FFile->GetPhysicalCount()) return false;
  if (size_t(pageNumber) >= seen.size() || seen[size_t(pageNumber)]) return false;
  // Marked before going down, so a page that leads back to itself through its children is caught
  // as well as one with two parents.
  seen[size_t(pageNumber)] = true;
  TPageRef page(*FFile);
  ReadPageAgain(pageNumber, page);
  const Integer count = page->GetKeyCount();
  if (count == 0) return false;
  const Byte kind = page->GetPageType();
  // Only the page the check starts from may be of a root kind.
  if (depth > 1 && kind != PAGE_INNER && kind != PAGE_LEAF) return false;
  const Integer keySize = GetKeySize();
  // Compared byte for byte, not in key order: an inner entry must carry an exact copy of its
  // child's first key.
  if (expectedFirstKey != nullptr && std::memcmp(page->GetEntryKey(1), expectedFirstKey, size_t(keySize)) != 0)
    return false;
  // An index without key statistics has no counts to add up.
  const bool counted = !page->GetNoKeyStats();
  if (IsLeafPageKind(kind)) {
    TDataFile* data = FFile->GetDataFile();
    // Without a data file there are no records, and every leaf pointer fails the check.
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
  // Wider than the counts, so that damaged ones add up without overflow. Entries with counts 3 and
  // 4 pass only when the parent's entry says 7.
  Int64 sum = 0;
  for (Integer i = 1; i <= count; ++i) {
    children.push_back(TChild{CopyKey(page->GetEntryKey(i), keySize), page->GetEntryPointer(i), page->GetEntryCount(i)});
    sum += page->GetEntryCount(i);
  }
  // The children were copied so that the page can go before the recursion; otherwise one page per
  // level would stay pinned.
  page.Release();
  for (const TChild& child : children)
    if (!CheckSubtreeAt(child.Page, child.Key.data(), child.Count, depth + 1, seen)) return false;
  return !counted || sum == expectedCount;
}

void TIndexTree::FreeIndexPages(Integer pageNumber) { FreePagesAt(pageNumber, 1); }

void TIndexTree::FreePagesAt(Integer pageNumber, Integer depth) {
  // Stops the recursion when damaged links lead round in a circle.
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
    // The page was released while its children were freed, so it is pinned again before it is
    // freed itself.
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
  // Counts the pages of the descent and of the leaf chain together. A sound walk meets no page
  // twice, so more visits than the file has pages means a loop in the links.
  Integer visited = 0;
  // Down the left edge, then along the leaf level.
  while (!IsLeafPageKind(page->GetPageType())) {
    if (++visited > pages) RaiseCorrupt();
    TPageRef child(*FFile);
    ReadPageAgain(page->GetEntryPointer(1), child);
    // The parent stays pinned until its child has been read, and only then gives up its place.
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
  // A position of 0, as an Insert search can leave it, starts at the first entry. The loop sets
  // first to 1 after each page, so the starting entry applies to the first leaf only.
  Integer first = std::max<Integer>(entry, 1);
  for (Integer number = pageNumber; number != 0; first = 1) {
    if (++visited > pages) RaiseCorrupt();
    TPageRef page(*FFile);
    // Record numbers already set in the bitmap stay set when the walk is broken off here.
    if (!ReadTreePage(number, page)) return false;
    if (!IsLeafPageKind(page->GetPageType())) RaiseCorrupt();
    for (Integer i = first; i <= page->GetKeyCount(); ++i) {
      if (Compare(page->GetEntryKey(i), endKey, keySize) > 0) return true;
      const Integer record = page->GetEntryPointer(i);
      // Numbers outside the bitmap are passed over without an error. The test for 1 comes first
      // because a negative number would turn into a large one as a Cardinal.
      if (record >= 1 && Cardinal(record) <= bitmap.GetCount()) bitmap.Include(Cardinal(record));
    }
    number = page->GetNextPage();
  }
  return true;
}
