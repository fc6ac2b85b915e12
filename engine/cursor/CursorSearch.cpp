// Finding records: key searches in the current index (exact, nearest and
// partial), the plain exact lookup of the SQL engine, and Locate by listed
// field values, through a fitting index or record by record.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorIndexGuard.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer MaxSearchRestarts = 64;

}  // namespace

// --- key search -----------------------------------------------------------------------------------------

bool TDataCursor::KeySearch(const Byte* key, bool nearest) {
  if (GetRecordCount() == 0) {
    SetEmpty();
    return false;
  }
  if (IsPhysicalOrder()) return KeySearchPhysical(key);
  if (UsesFilteredKeyList()) return KeySearchListed(key);
  if (KeyBelowRange(key)) {
    MoveToFirst();
    return false;
  }
  if (KeyAboveRange(key)) {
    MoveToLast();
    if (nearest && !(FView.AtBOF && FView.AtEOF)) FView.AtEOF = true;
    return false;
  }
  return KeySearchTree(key, nearest);
}

bool TDataCursor::KeySearchPhysical(const Byte* key) {
  FView.Landed = 0;
  const Integer number = LoadI32(key);
  if (InView(number)) {
    FView.PhysicalRecNo = number;
    FView.Ordinal = 0;
    FView.AtBOF = FView.AtEOF = false;
    return true;
  }
  Cardinal position = Cardinal(std::max<Integer>(number, 1) - 1);
  Cardinal before = Cardinal(std::max<Integer>(number, 0));
  if (FView.ViewBitmap->FindNext(position)) {
    FView.PhysicalRecNo = Integer(position);
    FView.AtBOF = FView.AtEOF = false;
  } else if (FView.ViewBitmap->FindPrior(before)) {
    FView.PhysicalRecNo = Integer(before);
    FView.AtBOF = false;
    FView.AtEOF = true;
  } else {
    SetEmpty();
  }
  return false;
}

bool TDataCursor::KeySearchListed(const Byte* key) {
  Integer index = 0;
  const bool hit = FindFilteredKey(key, index);
  const bool past = !hit && index >= FFilterSet.FilteredKeys.Count();
  if (!PositionOnListed(past ? FFilterSet.FilteredKeys.Count() - 1 : index)) {
    SetEmpty();
    return false;
  }
  if (past) FView.AtEOF = true;
  return hit;
}

bool TDataCursor::KeySearchTree(const Byte* key, bool nearest) {
  const Integer size = GetKeySize();
  for (Integer attempt = 0; attempt < MaxSearchRestarts; ++attempt) {
    TPageRef leaf(*FTable->GetIndexFile());
    Integer entry = 0;
    Integer ordinal = 0;
    if (!FindNearest(key, leaf, entry, ordinal) || KeyAboveRange(leaf.Key(entry))) {
      // Every visible key is below: the last record, after the set when looking for the nearest.
      MoveToLast();
      if (nearest && !(FView.AtBOF && FView.AtEOF)) FView.AtEOF = true;
      return false;
    }
    const bool equal = CompareKeys(leaf.Key(entry), key, size) == 0;
    bool changed = false;
    if (!equal && !nearest) {
      // Without the nearest flag the search ends on the last smaller entry.
      const TStep step = StepEntry(leaf, entry, false);
      if (step == TStep::Changed) continue;
      if (step == TStep::Moved) {
        if (KeyBelowRange(leaf.Key(entry)) || !EntryVisible(*leaf, entry)) {
          // Nothing smaller in the set: the first entry stays.
          StepEntry(leaf, entry, true);
        } else {
          --ordinal;
        }
      }
    }
    while (!EntryVisible(*leaf, entry)) {
      const TStep step = StepEntry(leaf, entry, true);
      if (step == TStep::Changed) {
        changed = true;
        break;
      }
      ++ordinal;
      if (step == TStep::End || KeyAboveRange(leaf.Key(entry))) {
        MoveToLast();
        if (!(FView.AtBOF && FView.AtEOF)) FView.AtEOF = true;
        return false;
      }
    }
    if (changed) continue;
    const bool hit = CompareKeys(leaf.Key(entry), key, size) == 0;
    StorePosition(*leaf, entry, ordinal);
    FView.AtBOF = FView.AtEOF = false;
    return hit;
  }
  RaiseIndexCorrupt();
}

bool TDataCursor::FindKeyPosition(const Byte* key, bool nearest, bool keepEnds) {
  if (!FTable) return false;
  const bool wasBOF = FView.AtBOF;
  const bool wasEOF = FView.AtEOF;
  const bool found = KeySearch(key, nearest);
  if (!keepEnds || wasBOF == wasEOF || (FView.AtBOF && FView.AtEOF) || FView.AtBOF || FView.AtEOF) return found;
  // Only the first (last) visible record keeps the cursor before (after) the set.
  const Integer reached = FView.PhysicalRecNo;
  wasBOF ? MoveToFirst() : MoveToLast();
  if (FView.PhysicalRecNo == reached && !(FView.AtBOF && FView.AtEOF)) {
    (wasBOF ? FView.AtBOF : FView.AtEOF) = true;
    return found;
  }
  return KeySearch(key, nearest);
}

// --- find nearest and find key ------------------------------------------------------------------------------

bool TDataCursor::FindFromProbeMemo(TKeyProbeMemo& memo, const Byte* key, TPageRef& leaf, Integer& entry) {
  const Integer size = GetKeySize();
  if (memo.Page == 0 || memo.Index != FView.IndexNo || memo.Changes != FTable->GetIndexChangeCount()) return false;
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  if (!tree.ReadTreePage(memo.Page, leaf) || !IsLeafPageKind(leaf->GetPageType()) ||
      leaf->GetIndexNumber() != FView.IndexNo || leaf->GetKeyCount() == 0)
    return false;
  const Integer count = leaf->GetKeyCount();
  // An entry below the key leaves every entry before it, on this leaf and the ones before, below
  // it too: whatever changed meanwhile, the answer is not behind it. Probes a few keys apart then
  // step on from where the last one's matches ended; sparser ones search the leaf.
  constexpr Integer Steps = 8;
  const Integer from = memo.Entry;
  if (from > 1 && from <= count && CompareKeys(leaf.Key(from - 1), key, size) < 0) {
    for (Integer e = from; memo.Near && e <= count && e < from + Steps; ++e)
      if (CompareKeys(leaf.Key(e), key, size) >= 0) {
        entry = e;
        return true;
      }
    memo.Near = false;
  } else if (CompareKeys(memo.Key.data(), key, size) > 0 ||
             (leaf->GetPriorPage() != 0 && CompareKeys(leaf.Key(1), key, size) >= 0)) {
    return false;
  }
  memo.Next = leaf->GetNextPage();
  // Ascending probes meet the key on this leaf or the next; further on, a descent reads fewer pages.
  for (Integer hop = 0; hop < 2; ++hop) {
    Integer last = leaf->GetKeyCount();
    if (CompareKeys(leaf.Key(last), key, size) >= 0) {
      tree.SearchPage(*leaf, key, size, TPageSearch::NearestAfter, entry);
      memo.Near = hop == 0 && entry >= from && entry < from + Steps;
      return true;
    }
    if (hop == 1) memo.Hops = false;
    if (hop == 1 || !memo.Hops || StepEntry(leaf, last, true) != TStep::Moved) return false;
  }
  return false;
}

void TDataCursor::FindKeyEntries(const Byte* record, Integer fieldCount, std::vector<Integer>& numbers,
                                 TKeyProbeMemo* memo) {
  ZDB_ASSERT(FBackend->ReadsTableFiles() && !IsPhysicalOrder() && fieldCount >= 1);
  numbers.clear();
  if (!FTable) return;
  TCursorReadGuard read(*this);
  std::array<Byte, KeyBufferSize> key;
  BuildKey(record, key.data());
  const Integer length = FKeys.GetPartialKeyLength(fieldCount, 0);
  PadKeyLow(key.data(), length);
  for (Integer attempt = 0; attempt < 64; ++attempt) {
    numbers.clear();
    TPageRef leaf(*FTable->GetIndexFile());
    Integer entry = 0;
    Integer ordinal = 0;
    const bool near = memo != nullptr && attempt == 0 && FindFromProbeMemo(*memo, key.data(), leaf, entry);
    if (!near && !FindNearest(key.data(), leaf, entry, ordinal)) {
      if (memo != nullptr) memo->Page = 0;
      return;
    }
    if (memo != nullptr) {
      if (!near && memo->Next != 0 && leaf->GetNumber() == memo->Next) memo->Hops = true;
      memo->Next = 0;
      memo->Index = FView.IndexNo;
      memo->Changes = FTable->GetIndexChangeCount();
      memo->Page = leaf->GetNumber();
      memo->Entry = entry;
      std::memcpy(memo->Key.data(), key.data(), size_t(GetKeySize()));
    }
    TStep step = TStep::Moved;
    while (step == TStep::Moved && CompareKeys(leaf.Key(entry), key.data(), length) == 0) {
      numbers.push_back(leaf->GetEntryPointer(entry));
      step = StepEntry(leaf, entry, true);
    }
    // The next, higher probe starts after these matches when they end on the same leaf; past its
    // end the next leaf is the steps' to find, which keep the tries of it as they were.
    if (memo != nullptr && step == TStep::Moved && leaf->GetNumber() == memo->Page) memo->Entry = entry;
    if (step != TStep::Changed) return;
  }
  RaiseIndexCorrupt();
}

TKeyMerge TDataCursor::MergeIndexKeys(Integer slot, const Byte* values, size_t count, Integer partSize,
                                      TFunctionRef<void(size_t, Integer)> match) {
  ZDB_ASSERT(FBackend->ReadsTableFiles() && partSize > 0);
  if (!FTable) return TKeyMerge::Refused;
  TCursorReadGuard read(*this);
  TCursorIndexGuard select(*this, slot);
  if (IsPhysicalOrder() || !FKeys.ComparesAsBytes() || FKeys.GetKeyFieldOffset(0) != 0 ||
      FKeys.GetKeyFieldSize(0) + 1 != partSize)
    return TKeyMerge::Refused;
  if (count == 0) return TKeyMerge::Done;
  const size_t part = size_t(partSize);
  const Integer size = GetKeySize();
  std::array<Byte, KeyBufferSize> key{};
  auto searchKey = [&](size_t value) {
    std::memcpy(key.data(), values + value * part, part);
    PadKeyLow(key.data(), partSize);
  };
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  size_t at = 0;
  searchKey(0);
  if (!FindNearest(key.data(), leaf, entry, ordinal)) return TKeyMerge::Done;
  for (;;) {
    const Byte* stored = leaf.Key(entry);
    const int c = detail::CompareKeyBytes(stored, values + at * part, partSize);
    if (c > 0) {
      // Past the value: on to the first one not below this entry.
      const Byte* from = values + (at + 1) * part;
      const Byte* end = values + count * part;
      if (from < end && detail::CompareKeyBytes(from, stored, partSize) < 0) {
        size_t low = at + 1, high = count;
        while (low < high) {
          const size_t middle = (low + high) / 2;
          if (detail::CompareKeyBytes(values + middle * part, stored, partSize) < 0)
            low = middle + 1;
          else
            high = middle;
        }
        at = low;
      } else {
        ++at;
      }
      if (at == count) return TKeyMerge::Done;
      continue;
    }
    if (c < 0) {
      // Below the value: a few steps on this leaf, a search of it, or of the tree.
      const Integer keys = leaf->GetKeyCount();
      const Byte* value = values + at * part;
      if (entry + 4 <= keys && detail::CompareKeyBytes(leaf.Key(entry + 4), value, partSize) < 0) {
        searchKey(at);
        bool here = detail::CompareKeyBytes(leaf.Key(keys), value, partSize) >= 0;
        if (!here) {
          // Values a leaf apart are met on the next one; further on a descent reads fewer pages.
          entry = keys;
          const TStep step = StepEntry(leaf, entry, true);
          if (step == TStep::End) return TKeyMerge::Done;
          if (step == TStep::Changed) return TKeyMerge::Changed;
          here = detail::CompareKeyBytes(leaf.Key(leaf->GetKeyCount()), value, partSize) >= 0;
        }
        if (here)
          tree.SearchPage(*leaf, key.data(), size, TPageSearch::NearestAfter, entry);
        else if (!FindNearest(key.data(), leaf, entry, ordinal))
          return TKeyMerge::Done;
        continue;
      }
    } else {
      match(at, leaf->GetEntryPointer(entry));
    }
    if (entry < leaf->GetKeyCount()) {
      ++entry;
      continue;
    }
    const TStep step = StepEntry(leaf, entry, true);
    if (step == TStep::End) return TKeyMerge::Done;
    if (step == TStep::Changed) return TKeyMerge::Changed;
  }
}

// --- the cursor's face -------------------------------------------------------------------------------------

bool TDataCursor::FindNearest(const Byte* keyOrRecord, bool asKey, Integer fieldCount, bool nearest,
                              Integer partialLength, Byte* result) {
  return FBackend->FindNearest(keyOrRecord, asKey, fieldCount, nearest, partialLength, result);
}

void TDataCursor::FindKeyPrefix(const Byte* record, Integer fieldCount) { FBackend->FindKeyPrefix(record, fieldCount); }

bool TDataCursor::FindKey(const Byte* record, Byte* result) {
  if (IsPhysicalOrder()) return false;
  return FBackend->FindKey(record, result);
}

bool TDataCursor::Locate(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
                         Integer partialLength, Byte* result) {
  return FBackend->Locate(fieldCount, fields, values, caseInsensitive, partialLength, result);
}

// --- through the server -------------------------------------------------------------------------------------

// --- on the table's files -----------------------------------------------------------------------------------

bool TDataCursor::SearchExact(const Byte* key, Integer length, TPageRef& leaf, Integer& entry) {
  TDenseLeafRuns* runs = DenseRunsFor(length);
  if (runs != nullptr) {
    const int dense = SearchDense(*runs, key);
    if (dense >= 0) return dense == 1;
  }
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  bool found = false;
  if (!tree.SearchTree(key, length, TPageSearch::Exact, leaf, entry, found)) return false;
  // Read through const: the leaf is not decoded for a lookup.
  const TPage& reached = *leaf;
  if (CompareKeys(reached.GetEntryKey(entry), key, length) != 0) return false;
  // Most lookups only read their record: the record number is counted when asked for.
  StorePosition(reached, entry, UncountedOrdinal);
  return true;
}

// Only where nothing but this process's own cache can change the pages, and while none of them is
// changed: a run holds until the file's next change.
TDenseLeafRuns* TDataCursor::DenseRunsFor(Integer length) {
  const Integer size = GetKeySize();
  if (length != size || size > 8 || !FKeys.ComparesAsBytes() || !GetKeyIndex().Unique || !FTable->GetExclusive())
    return nullptr;
  TIndexFile& file = *FTable->GetIndexFile();
  return file.HasChangedBuffers() ? nullptr : file.GetDenseRuns();
}

int TDataCursor::SearchDense(TDenseLeafRuns& runs, const Byte* key) {
  TIndexFile& file = *FTable->GetIndexFile();
  TIndexTree tree(*this, file, this);
  const Integer size = GetKeySize();
  const Byte slot = Byte(FKeys.GetKeyIndexNo());
  TPageRef page(file);
  bool retry = false;
  if (!tree.LoadRootPage(page, retry)) return retry ? -1 : 0;
  const UInt64 number = TDenseLeafRuns::KeyNumber(key, size);
  for (Integer depth = 0; depth < 64 && !IsLeafPageKind(page->GetPageType()); ++depth) {
    Integer position = 0;
    tree.SearchPage(*page, key, size, TPageSearch::Exact, position);
    const Integer child = page->GetEntryPointer(std::max<Integer>(position, 1));
    if (const TDenseLeafRuns::TRun* run = runs.Find(child, slot, file.GetChangeEpoch())) {
      // The leaf holds every key of its run and nothing else: one outside it is in no leaf.
      if (number < run->FirstKey || number - run->FirstKey >= run->Count) return 0;
      const Integer entry = Integer(number - run->FirstKey) + 1;
      StorePositionAt(child, entry, UncountedOrdinal, run->FirstRecord + entry - 1, key);
      return 1;
    }
    if (!tree.ReadTreePage(child, page)) return -1;
  }
  if (!IsLeafPageKind(page->GetPageType())) return -1;
  NoteDenseLeaf(runs, *page);
  Integer entry = 0;
  if (!tree.SearchPage(*page, key, size, TPageSearch::Exact, entry) || CompareKeys(page->GetEntryKey(entry), key, size) != 0)
    return 0;
  StorePosition(*page, entry, UncountedOrdinal);
  return 1;
}

void TDataCursor::NoteDenseLeaf(TDenseLeafRuns& runs, const TPage& leaf) {
  const Integer count = leaf.GetKeyCount();
  if (count < 2 || count > 0xFFFF || !IsLeafPageKind(leaf.GetPageType())) return;
  const Integer size = GetKeySize();
  const UInt64 first = TDenseLeafRuns::KeyNumber(leaf.GetEntryKey(1), size);
  if (TDenseLeafRuns::KeyNumber(leaf.GetEntryKey(count), size) - first != UInt64(count - 1)) return;
  const Integer record = leaf.GetEntryPointer(1);
  if (record < 1 || record > INT_MAX - count) return;
  for (Integer e = 2; e <= count; ++e)
    if (leaf.GetEntryPointer(e) != record + e - 1) return;
  TIndexFile& file = *FTable->GetIndexFile();
  runs.Note({.FirstKey = first,
             .Page = leaf.GetNumber(),
             .FirstRecord = record,
             .Count = Word(count),
             .Slot = Byte(FKeys.GetKeyIndexNo())},
            file.GetChangeEpoch());
}

// --- locate -----------------------------------------------------------------------------------------------
