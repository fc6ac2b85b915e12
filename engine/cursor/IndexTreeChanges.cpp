// Changing the index B+-tree: inserts with splits, deletes with merges, the subtree counts
// kept up to date on the way.
#include "engine/cursor/IndexTree.h"

#include <cstring>
#include <vector>

#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/Keys.h"
#include "platform/rtl/Assert.h"

namespace {

// Key bytes plus the fixed extra of an entry. Pages of one index share a key length and so a
// stride, which lets MoveEntries copy whole entries as raw bytes.
Integer StrideOf(const TPage& page) { return Integer(page.GetKeyLength()) + PageEntryExtra; }

// Moves count entries starting at position first of from into to, the first of
// them landing at position at; counts and all travel with the keys.
void MoveEntries(TPage& from, Integer first, Integer count, TPage& to, Integer at) {
  // FixUnderfull can pass 0 when it merges a page that has already run empty; nothing moves then
  // and neither page is marked modified.
  if (count <= 0) return;
  const size_t stride = size_t(StrideOf(from));
  const Integer fromCount = from.GetKeyCount();
  const Integer toCount = to.GetKeyCount();
  // Both pages belong to one index: enforced by TIndexTree::ReadTreePage's key length check.
  ZDB_ASSERT(StrideOf(to) == StrideOf(from));
  ZDB_ASSERT(first >= 1 && first - 1 + count <= fromCount && at >= 1 && at <= toCount + 1);
  to.SetKeyCount(Word(toCount + count));
  Byte* target = to.GetDataPtr();
  // Entries of to that must make way. With 5 entries, at 3 and count 2, after is 3: entries 3 to 5
  // become 5 to 7, and the copied ones fill places 3 and 4.
  const Integer after = toCount - (at - 1);
  if (after > 0) std::memmove(target + size_t(at - 1 + count) * stride, target + size_t(at - 1) * stride,
                              size_t(after) * stride);
  // memcpy allows no overlap, so from and to must be two different pages.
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

// The key usually lies inside a page; the copy stays good when that page is released or changed.
std::vector<Byte> CopyKey(const Byte* key, Integer size) { return std::vector<Byte>(key, key + size); }

}  // namespace

// --- insert --------------------------------------------------------------------------------------

void TIndexTree::PutEntry(TPage& page, Integer& position, const Byte* key, Integer pointer, Integer count) {
  // position comes in as the entry to insert behind, 0 meaning the front, and goes out as the new
  // entry's own number. The lines below and the callers use it as such.
  page.InsertEntry(key, position);
  page.SetEntryPointer(position, pointer);
  if (IsInnerPageKind(page.GetPageType())) {
    page.SetEntryCount(position, count);
  } else {
    // Called after the entry is in place; RemoveEntry makes the opposite call, with false, before
    // it deletes the entry.
    page.UpdateCompression(position, true);
  }
}

// Writes key as the separator of the page at depth into its parent, and climbs on only while the
// entry written is the parent's first, since only then has the parent's own first key changed. At
// depth 3 with path entries 4 and 1 above it, entry 1 of the level 2 page is written, then entry 4
// of the root, and the walk ends there.
void TIndexTree::PropagateFirstKey(Integer depth, const Byte* key) {
  ZDB_ASSERT(depth >= 1 && depth <= FPath.GetDepth());
  const std::vector<Byte> first = CopyKey(key, GetKeySize());
  for (Integer d = depth; d > 1;) {
    const Integer parent = FPath.GetParentAt(d);
    if (parent == 0) RaiseCorrupt();
    --d;
    Integer entry = FPath.GetEntryAt(d);
    // An entry of 0 stands for a key in front of the first entry, which belongs to the first
    // child. The 1 is written back so that later steps along the path find a real entry.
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
  // The first key makes a root that is also the only leaf. No insert place is reported for it, so
  // AppendKey holds no edge until a later key.
  if (GetRootPage() == 0) {
    TPageRef root(*FFile);
    AllocateIndexPage(root);
    root->SetPageType(PAGE_ROOTLEAF);
    Integer position = 0;
    PutEntry(*root, position, key, recordNumber, 1);
    SetRootPage(root->GetNumber());
    FPath.Reset();
    FPath.SetPathEntry(position);
    if (FInserted != nullptr) FInserted->Valid = false;
    return;
  }
  const THeldPath held(*this);
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  // The search only supplies the leaf, the position and FPath. Whether the key was already there
  // is not looked at here; FindInsertPlace is the method that reports that.
  if (!SearchTree(key, GetKeySize(), TPageSearch::Insert, leaf, position, found)) RaiseCorrupt();
  InsertIntoLeaf(key, recordNumber, leaf, position);
}

// Returns true only when the key is already in the tree. A false result leaves a valid place,
// except when there is no tree yet or the search fails; InsertKeyAt then does the full descent.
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

// The place is only a hint, since the tree may have changed after it was found. It is checked
// against the leaf as it is now, and any mismatch leads to an ordinary InsertKey.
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
  // InsertIntoLeaf, PropagateFirstKey and SplitPage find the ancestors through FPath, so it must
  // be the path of this leaf before they run.
  FPath = place.Path;
  InsertIntoLeaf(key, recordNumber, leaf, position);
}

// Here the place names the entry that is to precede the key. False means that nothing was changed
// and the caller still has to insert the key another way.
bool TIndexTree::InsertKeyAfter(const Byte* key, Integer recordNumber, const TInsertPlace& after) {
  if (!after.Valid || FKeys.IsPhysicalOrder() || GetRootPage() == 0) return false;
  TPageRef leaf(*FFile);
  ReadPageAgain(after.Leaf, leaf);
  if (!FitsAfter(*leaf, after.Position, key)) return false;
  FPath = after.Path;
  InsertIntoLeaf(key, recordNumber, leaf, after.Position);
  return true;
}

// Makes the same check as InsertKeyAfter without inserting; place keeps the position of the
// preceding entry, as InsertKeyAt expects it.
bool TIndexTree::PlaceAfter(const Byte* key, const TInsertPlace& after, TInsertPlace& place) {
  if (!after.Valid || FKeys.IsPhysicalOrder() || GetRootPage() == 0) return false;
  TPageRef leaf(*FFile);
  ReadPageAgain(after.Leaf, leaf);
  if (!FitsAfter(*leaf, after.Position, key)) return false;
  place = after;
  return true;
}

// On a leaf holding 10, 20 and 30, position 2 takes 25 but not 30. Position 0 is refused, because
// no entry on the leaf would then bound the key from below.
bool TIndexTree::FitsAfter(const TPage& leaf, Integer position, const Byte* key) {
  const Integer count = leaf.GetKeyCount();
  const Integer size = GetKeySize();
  // Past the leaf's last entry the key is only sure to belong there on the last leaf.
  return IsLeafPageKind(leaf.GetPageType()) && position >= 1 && position <= count &&
         Compare(leaf.GetEntryKey(position), key, size) < 0 &&
         (position < count ? Compare(leaf.GetEntryKey(position + 1), key, size) > 0 : leaf.GetNextPage() == 0);
}

// Appends rising keys without a descent: the run keeps the pages from the root to the last leaf,
// and a key above that leaf's last one goes straight in. Any other key gives up the edge and takes
// the normal insert, which may yield a new edge to hold.
void TIndexTree::AppendKey(const Byte* key, Integer recordNumber, TIndexAppendRun& run) {
  SetPins(&run.Pins());
  if (run.FDepth > 0) {
    const Integer depth = run.FDepth;
    TPage& leaf = *run.FPages[size_t(depth)];
    const Byte* last = leaf.GetEntryKey(leaf.GetKeyCount());
    const Integer size = run.FKeySize;
    if ((run.FBytes ? detail::CompareKeyBytes(last, key, size) : Compare(last, key, size)) < 0) {
      // What InsertIntoLeaf does at the end of the last leaf.
      if (!run.FRoomChecked) CheckRoomForPages(depth + 1);
      run.FRoomChecked = true;
      // With FDeferCounts the key is only tallied in FPendingCount, and the counts in the held
      // inner pages lag behind by that number.
      if (run.FDeferCounts)
        ++run.FPendingCount;
      else
        for (Integer d = 1; d < depth; ++d) run.FPages[size_t(d)]->IncEntryCount(run.FEntries[size_t(d)]);
      // A true result sends the leaf on to be split; otherwise the append is complete.
      if (!leaf.AppendLeafEntry(key, recordNumber, run.FDataSize)) return;
      FPath = run.FPath;
      FPath.SetPathEntry(leaf.GetKeyCount());
      TPageRef split(*FFile);
      // split needs a pin of its own, because ReleaseEdge gives up the run's pages before
      // SplitPage works on this one.
      leaf.Pin();
      split.Reset(&leaf);
      // A split takes pages: the next key looks for the edge again.
      run.ReleaseEdge();
      SplitPage(split);
      return;
    }
    run.ReleaseEdge();
  }
  TInsertPlace place;
  // InsertIntoLeaf fills place through this pointer. place is a local variable, so the pointer is
  // cleared again straight after the insert.
  SetInsertedPlace(&place);
  InsertKey(key, recordNumber);
  SetInsertedPlace(nullptr);
  if (place.Valid) HoldEdge(place, run);
}

// Also false when no edge is held, so false does not mean that the key lies below the last one.
bool TIndexTree::AboveEdge(const Byte* key, TIndexAppendRun& run) {
  if (run.FDepth == 0) return false;
  TPage& leaf = *run.FPages[size_t(run.FDepth)];
  const Byte* last = leaf.GetEntryKey(leaf.GetKeyCount());
  const Integer size = run.FKeySize;
  return (run.FBytes ? detail::CompareKeyBytes(last, key, size) : Compare(last, key, size)) < 0;
}

// Holds the path only if the key became the last entry of the last leaf; anywhere else the next
// higher key could belong on another page.
void TIndexTree::HoldEdge(const TInsertPlace& place, TIndexAppendRun& run) {
  TPageRef leaf(*FFile);
  ReadPageAgain(place.Leaf, leaf);
  if (leaf->GetNextPage() != 0 || place.Position != leaf->GetKeyCount()) return;
  const Integer depth = place.Path.GetDepth();
  for (Integer d = 1; d < depth; ++d) {
    TPageRef page(*FFile);
    ReadPageAgain(place.Path.GetParentAt(d + 1), page);
    const Integer entry = std::max<Integer>(place.Path.GetEntryAt(d), 1);
    if (entry > page->GetKeyCount()) RaiseCorrupt();
    run.FEntries[size_t(d)] = entry;
    run.FPages[size_t(d)] = page.Detach();
    // Raised page by page, so that FDepth covers just the pages already handed to the run if a
    // later read fails.
    run.FDepth = d;
  }
  run.FPages[size_t(depth)] = leaf.Detach();
  run.FDepth = depth;
  run.FPath = place.Path;
  run.FRoomChecked = false;
  run.FKeySize = GetKeySize();
  run.FDataSize = FFile->GetBufferDataSize();
  run.FPendingCount = 0;
  run.FBytes = FKeys.ComparesAsBytes();
}

// The order matters: room for the worst split is checked first, then the ancestors' counts go up,
// the entry goes in and a new first key is passed upwards. The split comes last, as it relies on
// correct counts and separators.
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
  const bool full = leaf->IsFull();
  if (FInserted != nullptr) {
    // A full leaf is about to be split, which may move the new entry to another page, so no place
    // is reported for it.
    FInserted->Valid = !full;
    if (!full) {
      FInserted->Path = FPath;
      FInserted->Leaf = leaf->GetNumber();
      FInserted->Position = position;
    }
  }
  if (full) SplitPage(leaf);
}

// Moves the upper half of a full page to a new right neighbour and enters that in the parent,
// splitting the parent in turn if it fills up. FPath must end at the level of the page on entry,
// and pageRef may be released on return.
void TIndexTree::SplitPage(TPageRef& pageRef) {
  TPage& p = *pageRef;
  const Byte oldKind = p.GetPageType();
  const bool inner = IsInnerPageKind(oldKind);
  TPageRef newRef(*FFile);
  AllocateIndexPage(newRef);
  TPage& q = *newRef;
  const Byte kind = inner ? PAGE_INNER : PAGE_LEAF;
  // A former root loses its root kind here, because a new root goes above it; oldKind remembers
  // the case for later.
  p.SetPageType(kind);
  q.SetPageType(kind);
  const Integer n = p.GetKeyCount();
  ZDB_ASSERT(q.GetKeyCount() == 0);  // enforced by AllocateIndexPage, which hands out a cleared page
  // With 5 entries, entries 4 and 5 move and p keeps 3; an odd one stays on the left.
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
  p.RecountUsedBytes();
  q.RecountUsedBytes();

  const TIndexGeometry geometry{p.GetKeyLength(), p.GetUnique(), p.GetNoKeyStats(), p.GetCompression()};
  if (IsCompressedLeaf(kind, geometry)) {
    const Integer dataSize = FFile->GetBufferDataSize();
    // Halving by number does not halve the bytes of a compressed leaf. Entries go over one at a
    // time at the seam, which keeps the key order, and the last entry of a page is never moved
    // away.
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
  // The second loop may have filled p again, so both pages are checked once more before the parent
  // learns of the split.
  if (p.IsFull() || q.IsFull() || p.GetKeyCount() == 0 || q.GetKeyCount() == 0) RaiseCorrupt();

  const Integer keySize = GetKeySize();
  if (oldKind == PAGE_ROOT || oldKind == PAGE_ROOTLEAF) {
    if (FPath.GetDepth() != 1) RaiseTableFull();
    TPageRef root(*FFile);
    AllocateIndexPage(root);
    root->SetPageType(PAGE_ROOT);
    // PutEntry moves position on from 0 to 1 and then to 2, which puts p in front of q.
    Integer position = 0;
    PutEntry(*root, position, p.GetEntryKey(1), p.GetNumber(), p.GetTotalCount());
    PutEntry(*root, position, q.GetEntryKey(1), q.GetNumber(), q.GetTotalCount());
    SetRootPage(root->GetNumber());
    return;
  }

  const Integer parentNumber = FPath.GetPathParent();
  if (parentNumber == 0) RaiseCorrupt();
  ZDB_ASSERT(FPath.GetDepth() > 1);  // a page with a parent is below the root
  // What the parent needs is copied out first, since both pages are released before it is read. A
  // chain of splits therefore does not hold the child pages of each level.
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
  // The old count covered both halves: a count of 5 becomes 3 here and 2 in the new entry. The sum
  // is unchanged, so the counts further up stay right.
  parent->SetEntryCount(entry, pTotal);
  Integer position = entry;
  PutEntry(*parent, position, qKey.data(), qNumber, qTotal);
  if (parent->IsFull()) SplitPage(parent);
  // Restores the level popped above, so each recursive call hands the path back at the depth it
  // was given.
  FPath.PushDepth();
}

// --- delete --------------------------------------------------------------------------------------

void TIndexTree::DeleteKey(const Byte* key) {
  if (FKeys.IsPhysicalOrder()) RaiseCorrupt();
  TPageRef leaf(*FFile);
  Integer position = 0;
  bool found = false;
  // A key that is not there stops the delete before any subtree count has been lowered.
  if (!SearchTree(key, GetKeySize(), TPageSearch::AtOrBelow, leaf, position, found) || !found) RaiseCorrupt();
  const Integer depth = FPath.GetDepth();
  for (Integer d = 1; d < depth; ++d) {
    TPageRef page(*FFile);
    ZDB_ASSERT(FPath.GetParentAt(d + 1) != 0);  // enforced by Descend
    ReadPageAgain(FPath.GetParentAt(d + 1), page);
    // Unlike on insert, 0 is not accepted: a key that exists lies under a real entry on each
    // level.
    const Integer entry = FPath.GetEntryAt(d);
    if (entry < 1 || entry > page->GetKeyCount()) RaiseCorrupt();
    page->DecEntryCount(entry);
  }
  RemoveEntry(depth, leaf, position);
}

void TIndexTree::ReplaceKey(const Byte* oldKey, const Byte* newKey, Integer recordNumber) {
  // The delete may merge pages or change the root, so the insert does its own search afterwards.
  DeleteKey(oldKey);
  InsertKey(newKey, recordNumber);
}

// Loops upwards: when a page leaves the tree, its entry in the parent is the next one to remove.
// It ends at a page that keeps enough entries, at a redistribution, or at the root.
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
    // FixUnderfull merges by emptying the path's own page into its sibling, so the path entry is
    // the right one to remove here.
    position = FPath.GetEntryAt(depth);
  }
}

// Joins the two neighbours to each other before the page is freed; 0 on either side marks an end
// of the chain.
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

// Merged means that p is freed but its parent entry still stands, for RemoveEntry to delete.
// Redistributed leaves both pages and their parent entries finished, and NoSibling changes
// nothing.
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
  // Strictly less, so the merged page keeps a free place. With room for 100 entries, 49 and 50
  // merge, while 49 and 51 are shared out anew.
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
      // p is the first child here and holds the lower keys, so they go in front of those of s,
      // whose first key then changes in the parent as well.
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
  // The sibling keeps the odd entry on either side: of 101 entries p ends with 50 and s with 51.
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

// While an inner root has a single child, that child becomes the root and the tree loses a level.
// An empty root is freed and root page 0 marks the empty tree, from which InsertKey starts afresh.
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
    // Passes the hold on the child to root, so the next round examines the new root and the
    // caller's reference does not stay on the freed page.
    root.Reset(child.Detach());
  }
  // Reached only after more rounds than a tree may have levels, as when child pointers form a
  // circle.
  RaiseCorrupt();
}
