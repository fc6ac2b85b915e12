#pragma once
// The B+-tree of one index in the table's index file: search inside a page,
// insertion with splits and root growth, deletion with merging, redistribution
// and root shrinking, the subtree counts of inner entries, and the checks of
// table verification. Every operation works on the keys' current index.
#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/cursor/PagePins.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Types.h"

class TDataCursorKeys;
class TIndexAppendRun;
class TRecordsBitmap;

inline constexpr Integer MaxTreeDepth = 64;

// Where a search leaves its position when no entry equals the key.
enum class TPageSearch {
  Exact,         // inner and leaf: last entry at or below (1 at least); found only on a leaf
  NearestAfter,  // inner: last at or below (1 at least); leaf: first at or above (the last when all are below)
  AtOrBelow,     // inner and leaf: last entry at or below (1 at least)
  Insert         // inner and leaf: last entry strictly below (0 when none)
};

// The way down from the root: for each depth (1 = root) the entry chosen on that
// level and the page number of the parent page (0 at the root).
//
// Trees are made for every step of a cursor, most of them only to read a page: a path clears
// its levels as a descent first reaches them, not all of them when it is made or reset. Levels up
// to FReached hold what was written there since, or 0; those above it are never read.
class TDescentPath {
 public:
  TDescentPath() { ClearLevels(0, 1); }
  TDescentPath(const TDescentPath& other) { *this = other; }
  TDescentPath& operator=(const TDescentPath& other) {
    FDepth = other.FDepth;
    FReached = other.FReached;
    const auto levels = std::ptrdiff_t(FReached) + 1;
    std::copy_n(other.FEntries.begin(), levels, FEntries.begin());
    std::copy_n(other.FParents.begin(), levels, FParents.begin());
    return *this;
  }

  Integer GetDepth() const { return FDepth; }
  Integer GetPathEntry() const { return FEntries[size_t(FDepth)]; }
  void SetPathEntry(Integer value) { FEntries[size_t(FDepth)] = value; }
  Integer GetPathParent() const { return FParents[size_t(FDepth)]; }
  void SetPathParent(Integer value) { FParents[size_t(FDepth)] = value; }
  // A level below the current depth was left by an earlier descent and means nothing now.
  Integer GetEntryAt(Integer depth) const {
    ZDB_ASSERT(depth >= 1 && depth <= FDepth);  // enforced by the tree walks that stay on the path
    return FEntries[size_t(depth)];
  }
  void SetEntryAt(Integer depth, Integer value) {
    ZDB_ASSERT(depth >= 1 && depth <= FDepth);
    FEntries[size_t(depth)] = value;
  }
  Integer GetParentAt(Integer depth) const {
    ZDB_ASSERT(depth >= 1 && depth <= FDepth);
    return FParents[size_t(depth)];
  }
  void ClearPathEntries() { std::fill_n(FEntries.begin(), std::ptrdiff_t(FReached) + 1, 0); }
  void ClearPathParents() { std::fill_n(FParents.begin(), std::ptrdiff_t(FReached) + 1, 0); }
  // Starts again at the root with everything cleared.
  void Reset() {
    FDepth = 1;
    ClearLevels(0, 1);
  }
  // Depth + 1; false beyond MaxTreeDepth (the depth then stays).
  bool PushDepth() {
    if (FDepth >= MaxTreeDepth) return false;
    ++FDepth;
    Reach(FDepth);
    return true;
  }
  // Depth − 1, never below 1.
  void PopDepth() {
    if (FDepth > 1) --FDepth;
  }
  void SetDepth(Integer depth) {
    ZDB_ASSERT(depth >= 1 && depth <= MaxTreeDepth);  // enforced by TIndexTree::RemoveEntry, which only climbs
    FDepth = depth < 1 ? 1 : (depth > MaxTreeDepth ? MaxTreeDepth : depth);
    Reach(FDepth);
  }

 private:
  void ClearLevels(Integer from, Integer to) {
    for (Integer d = from; d <= to; ++d) FEntries[size_t(d)] = FParents[size_t(d)] = 0;
    FReached = to;
  }
  void Reach(Integer depth) {
    if (depth > FReached) ClearLevels(FReached + 1, depth);
  }

  Integer FDepth = 1;
  Integer FReached = 1;
  std::array<Integer, MaxTreeDepth + 1> FEntries;
  std::array<Integer, MaxTreeDepth + 1> FParents;
};

// Where a descent found that a key would go: the path, the leaf and the entry after which
// the key belongs. Valid only while the index is not changed in between.
struct TInsertPlace {
  bool Valid = false;
  TDescentPath Path;
  Integer Leaf = 0;
  Integer Position = 0;
};

// A pinned index page, released when it goes out of scope.
class TPageRef {
 public:
  explicit TPageRef(TIndexFile& file) : FFile(&file) {}
  ~TPageRef() { Release(); }
  TPageRef(const TPageRef&) = delete;
  TPageRef& operator=(const TPageRef&) = delete;

  void Reset(TPage* page) {
    // Releasing first would leave the page held without its pin.
    ZDB_ASSERT(page == nullptr || page != FPage);
    Release();
    FPage = page;
  }
  void Release() {
    if (FPage != nullptr) FFile->ReleaseBuffer(FPage);
    FPage = nullptr;
  }
  // Hands the page over without releasing it.
  TPage* Detach() {
    TPage* page = FPage;
    FPage = nullptr;
    return page;
  }
  TPage* Get() const { return FPage; }
  // Entry n's key, read without turning a page held as stored into the decoded layout (a walk
  // or a search reads a few keys of a page it does not change).
  const Byte* Key(Integer n) const {
    ZDB_ASSERT(FPage != nullptr);
    return std::as_const(*FPage).GetEntryKey(n);
  }
  TPage* operator->() const {
    ZDB_ASSERT(FPage != nullptr);
    return FPage;
  }
  TPage& operator*() const {
    ZDB_ASSERT(FPage != nullptr);
    return *FPage;
  }
  explicit operator bool() const { return FPage != nullptr; }

 private:
  TIndexFile* FFile;
  TPage* FPage = nullptr;
};

// The tree operations of a cursor on its current index. keys gives the current
// index and its key order; bufferCursor (may be null) is asked about changes by
// other processes when a page is read from disk.
class TIndexTree {
 public:
  TIndexTree(const TDataCursorKeys& keys, TIndexFile& indexFile, TBufferCursor* bufferCursor = nullptr);

  // --- keys and records --------------------------------------------------------------------
  // Adds the entry of one record.
  void InsertKey(const Byte* key, Integer recordNumber);
  // The descent of an insert without inserting: true when an entry equals the key (an
  // insert into a unique index would break it). Otherwise place tells where the key goes
  // (not valid for an empty index).
  bool FindInsertPlace(const Byte* key, TInsertPlace& place);
  // InsertKey at a place FindInsertPlace gave for the same key, the index unchanged since;
  // a place that does not fit the leaf any more is looked for again.
  void InsertKeyAt(const Byte* key, Integer recordNumber, const TInsertPlace& place);
  // Inserts a key right after the entry an earlier insert left in `after` (GetInserted), when it
  // belongs there: keys that come in order need no descent. False, and nothing done, otherwise.
  // The index must not have changed in between.
  bool InsertKeyAfter(const Byte* key, Integer recordNumber, const TInsertPlace& after);
  // FindInsertPlace for a key that belongs right after the entry an earlier insert left in
  // `after`, without a descent: true, with `place` set, when it does (the key is then not in the
  // index); false when it does not or `after` is not valid, `place` left as it was.
  bool PlaceAfter(const Byte* key, const TInsertPlace& after, TInsertPlace& place);
  // Where the inserts that follow leave the entry they made (valid when they split no page);
  // nullptr keeps none. A caller that appends keys in order hands it back to InsertKeyAfter.
  void SetInsertedPlace(TInsertPlace* place) { FInserted = place; }
  // InsertKey, with the same pages and splits; while the keys of the run come in ascending order
  // above all the index holds, the last leaf takes them with no descent.
  void AppendKey(const Byte* key, Integer recordNumber, TIndexAppendRun& run);
  // True when the run holds the right edge and key sorts after every key of the index: a unique
  // index has no entry equal to it.
  bool AboveEdge(const Byte* key, TIndexAppendRun& run);
  // After an insert that left its place (SetInsertedPlace): the run holds the edge when that
  // place is the index's last entry.
  void TakeEdge(const TInsertPlace& place, TIndexAppendRun& run) {
    if (place.Valid) HoldEdge(place, run);
  }
  // Pages read are kept pinned there, and found there first (nullptr: none kept).
  void SetPins(TPagePins* pins) { FPins = pins; }
  // Removes the entry with exactly this key; 8965 when it is missing.
  void DeleteKey(const Byte* key);
  // The old key must exist (else 8965); deletes it and inserts the new one.
  void ReplaceKey(const Byte* oldKey, const Byte* newKey, Integer recordNumber);
  // Exact search from the root over the whole key size; the path is left at the
  // leaf position. True when a leaf entry is equal.
  bool FindKeyEntry(const Byte* key);
  bool KeyExists(const Byte* key) { return FindKeyEntry(key); }
  // As FindKeyEntry, and the leaf entry must point at recordNumber and every
  // inner entry's key must equal the first key of its child.
  bool FindKeyRecord(const Byte* key, Integer recordNumber);

  // --- searching ------------------------------------------------------------------------------
  // Binary search of one page over length key bytes; position is 1-based. True when
  // an entry compares equal (for Exact: only on a leaf). An empty page raises 8965.
  bool SearchPage(const TPage& page, const Byte* key, Integer length, TPageSearch variant,
                  Integer& position) const;
  // Descends from the root to a leaf with the variant, filling the path; a page
  // changed underneath restarts the descent. False (leaf unset) for an empty
  // index; otherwise true with the leaf pinned in leaf, the position in position
  // and whether an entry compared equal in found.
  bool SearchTree(const Byte* key, Integer length, TPageSearch variant, TPageRef& leaf, Integer& position,
                  bool& found);

  // --- verification and upkeep --------------------------------------------------------------
  // The subtree at pageNumber: readable, with entries, its first key equal to
  // expectedFirstKey (when given), leaf pointers within the data file's records,
  // every child passing with its entry's key and count, and its keys adding up to
  // expectedCount. Any failure answers false.
  bool CheckSubtree(Integer pageNumber, const Byte* expectedFirstKey, Integer expectedCount);
  // The unique flag of that index's descriptor.
  bool IsUniqueIndex(Integer indexNumber) const;
  // 9729 naming the current index ("Primary" when it has no name).
  [[noreturn]] void RaiseKeyViolation() const;
  // Frees the page and, for an inner page, every page below it.
  void FreeIndexPages(Integer pageNumber);
  // Every key of the current index whose leaf entry points at that record, in key order
  // (a walk of the whole leaf level).
  std::vector<std::vector<Byte>> CollectRecordKeys(Integer recordNumber);
  // From a leaf position on, sets in bitmap the record number of every entry up to
  // the last key at or below endKey, walking the leaf chain. False when a page
  // changed underneath (the caller starts again from the root).
  bool CollectKeyRange(Integer pageNumber, Integer entry, const Byte* endKey, TRecordsBitmap& bitmap);

  // --- state --------------------------------------------------------------------------------
  TDescentPath& GetPath() { return FPath; }
  const TDescentPath& GetPath() const { return FPath; }
  Byte GetIndexNumber() const;
  Integer GetKeySize() const;
  Integer GetRootPage() const;
  void SetRootPage(Integer page);
  TIndexFile& GetIndexFile() const { return *FFile; }

  // Reads a tree page of the current index (pinned into ref); a number that is no
  // page of the file, or a page that is no tree page, raises 8965. False when the
  // table changed underneath.
  bool ReadTreePage(Integer number, TPageRef& ref);
  // The root page: kind 0 or 3 with entries, else 8965. False for an empty index
  // (retry false) or a table changed underneath (retry true).
  bool LoadRootPage(TPageRef& ref, bool& retry);
  // A fresh page for the current index, pinned into ref.
  void AllocateIndexPage(TPageRef& ref);
  // Puts the page on the free chain; the caller releases it.
  void FreeIndexPage(TPage& page);

 private:
  [[noreturn]] void RaiseCorrupt() const;
  [[noreturn]] void RaiseTableFull() const;
  // 9479 unless `pages` new pages can be had (the free chain, then growth within the file
  // limit): a split that fails halfway would leave an over-full page behind.
  void CheckRoomForPages(Integer pages);
  // ReadTreePage repeated until it reads; for the write paths, which already hold
  // the table and found it unchanged.
  void ReadPageAgain(Integer number, TPageRef& ref);
  Integer Compare(const Byte* a, const Byte* b, Integer length) const;

  // Pins the last leaf and the pages above it, when the place an insert left is its last entry.
  void HoldEdge(const TInsertPlace& place, TIndexAppendRun& run);
  // The part of an insert after the descent: counts on the way down, the entry, splits.
  void InsertIntoLeaf(const Byte* key, Integer recordNumber, TPageRef& leaf, Integer position);
  // Whether key falls right after entry `position` of leaf.
  bool FitsAfter(const TPage& leaf, Integer position, const Byte* key);
  // Inserts (key, pointer, count) after position on page; the position becomes the
  // new entry's. Leaf compression is kept.
  void PutEntry(TPage& page, Integer& position, const Byte* key, Integer pointer, Integer count);
  // Gives the ancestors of the page at depth the new first key.
  void PropagateFirstKey(Integer depth, const Byte* key);
  // Splits the full page at the path's depth; recurses into the parent.
  void SplitPage(TPageRef& page);
  // Removes entry position from the page at depth, with the fix-ups upward.
  void RemoveEntry(Integer depth, TPageRef& page, Integer position);
  enum class TUnderfullFix { Redistributed, Merged, NoSibling };
  // Fixes an underfull inner page at depth with a sibling under the same parent.
  // Merged: the page is freed and the parent's path entry for it must go.
  TUnderfullFix FixUnderfull(Integer depth, TPageRef& page);
  // Unlinks an empty page from its level and frees it.
  void DropEmptyPage(TPage& page);
  // An inner root with one entry gives way to its child; an empty root leaf goes.
  void ShrinkRoot(TPageRef& root);
  // The descent of SearchTree; with checkFirstKeys every child's first key must equal
  // its inner entry's key, else keysMatch turns false.
  bool Descend(const Byte* key, Integer length, TPageSearch variant, TPageRef& leaf, Integer& position, bool& found,
               bool checkFirstKeys, bool& keysMatch);
  // `seen` marks every page reached: a page referenced twice is corrupt, and the walk stays linear.
  bool CheckSubtreeAt(Integer pageNumber, const Byte* expectedFirstKey, Integer expectedCount, Integer depth,
                      std::vector<bool>& seen);
  void FreePagesAt(Integer pageNumber, Integer depth);

  // The pages above the leaf stay pinned from an insert's descent to its end: the insert
  // counts its key in each of them, and reading them again costs a cache look-up apiece.
  class THeldPath {
   public:
    explicit THeldPath(TIndexTree& tree) : FTree(tree) { FTree.FHeld = this; }
    ~THeldPath() {
      Release();
      FTree.FHeld = nullptr;
    }
    THeldPath(const THeldPath&) = delete;
    THeldPath& operator=(const THeldPath&) = delete;
    // Takes over the pin of the page at depth.
    void Hold(Integer depth, TPage* page) {
      ZDB_ASSERT(depth >= 1 && depth < MaxTreeDepth && FPages[size_t(depth)] == nullptr);
      FPages[size_t(depth)] = page;
      FDepth = std::max(FDepth, depth);
    }
    // The page held at depth when it is page number, else nullptr.
    TPage* At(Integer depth, Integer number) const {
      TPage* page = depth >= 1 && depth <= FDepth ? FPages[size_t(depth)] : nullptr;
      return page != nullptr && page->GetNumber() == number ? page : nullptr;
    }
    void Release();

   private:
    TIndexTree& FTree;
    std::array<TPage*, MaxTreeDepth + 1> FPages{};
    Integer FDepth = 0;
  };

  // The page of the path at depth: the held one, else read into ref.
  TPage& PathPage(Integer depth, Integer number, TPageRef& ref);

  const TDataCursorKeys& FKeys;
  TIndexFile* FFile;
  TBufferCursor* FBufferCursor;
  TDescentPath FPath;
  THeldPath* FHeld = nullptr;
  // Owned by the caller: a place carries a whole path, too much to clear in every tree made.
  TInsertPlace* FInserted = nullptr;
  TPagePins* FPins = nullptr;
};
