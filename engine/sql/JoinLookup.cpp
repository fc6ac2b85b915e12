#include "engine/sql/JoinLookup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/sys/FreedMemory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpConvert.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/ScopeExit.h"

bool IsExactType(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_INTEGER || type == FIELD_TYPE_WORD ||
         type == FIELD_TYPE_LARGEINT;
}

TJoinPath TJoinLookup::ForcedPath = TJoinPath::Automatic;
Int64 TJoinLookup::MaxImageBytes = Int64(64) << 20;

namespace {

bool HasOuterValues(const TExpToken* node) {
  if (node == nullptr) return false;
  if (node->OuterSource != nullptr) return true;
  if (HasOuterValues(node->Left) || HasOuterValues(node->Right)) return true;
  for (const TExpToken* a : node->Arguments)
    if (HasOuterValues(a)) return true;
  return false;
}

}  // namespace

std::unique_ptr<TJoinLookup> TJoinLookup::Create(TDataCursor& cursor, TFilter& filter, TJoinPath path,
                                                 Integer sourceRows) {
  if (path == TJoinPath::Plain || cursor.IsRemote() || filter.IsCallback || filter.Tree == nullptr) return nullptr;
  // The lookup reads the target's records itself: what else narrows the cursor must be filters
  // already applied, whose view each candidate is then checked against.
  if (cursor.GetIndexNumber() != PhysicalOrderIndex || cursor.GetRanged() || HasOuterValues(filter.Tree))
    return nullptr;
  bool filtered = false;
  for (Integer i = 0; i < cursor.GetFilterCount(); ++i) {
    const TFilter* other = cursor.GetFilter(i);
    if (other == &filter) continue;
    if (!other->Active || other->Incremental) return nullptr;
    filtered = true;
  }
  std::unique_ptr<TJoinLookup> lookup(new TJoinLookup(cursor, filter));
  lookup->FFiltered = filtered;
  size_t others = 0;  // parts of the condition that are no term
  std::vector<TExpToken*> pending{filter.Tree};
  while (!pending.empty()) {
    TExpToken* node = pending.back();
    pending.pop_back();
    if (node->Kind == tkBinaryOperator && node->Code == opAnd) {
      if (node->Right != nullptr) pending.push_back(node->Right);
      if (node->Left != nullptr) pending.push_back(node->Left);
      if (node->Left == nullptr || node->Right == nullptr) ++others;
      continue;
    }
    ++others;
    if (node->Kind != tkBinaryOperator || node->Code != opEqual || node->Left == nullptr || node->Right == nullptr ||
        node->Left->Kind != tkColumnName || node->Right->Kind != tkConstant || node->Left->FieldNumber < 1)
      continue;
    const TFieldDesc* desc = cursor.GetFieldDescByNumber(node->Left->FieldNumber);
    if (desc == nullptr || !IsExactType(desc->DataType)) continue;
    lookup->FTerms.push_back({node->Left->FieldNumber, desc, node->Right});
    --others;
  }
  if (lookup->FTerms.empty()) return nullptr;
  lookup->FTermsAreCondition = others == 0;
  const Integer slot = path == TJoinPath::Hash ? -1 : lookup->FindIndex();
  if (path == TJoinPath::Index && slot < 0) return nullptr;
  // Live rows on both sides: the slots of deleted ones are neither probed nor kept.
  const Int64 targetRows = cursor.GetTableRecordCount();
  const Int64 bytes = targetRows * cursor.GetRecordSize();
  lookup->FKeepImages = bytes <= MaxImageBytes;
  // A few probes of a big table: key searches; many: one pass that needs no reads afterwards.
  if (slot >= 0 && (path == TJoinPath::Index || Int64(sourceRows) * 8 < targetRows || !lookup->FKeepImages))
    lookup->UseIndex(slot);
  lookup->FRecord.assign(size_t(cursor.GetRecordSize()), 0);
  Integer widest = 0;
  for (TTerm& t : lookup->FTerms) {
    widest = std::max<Integer>(widest, t.Desc->PhysicalSize);
    lookup->FKeyWidth += 1 + size_t(t.Desc->PhysicalSize);
    // The cursor reads a field by position: its bytes are read in place when that is the same one.
    if (cursor.GetFieldDesc(t.Field) == t.Desc && t.Desc->FieldNo >= 0) t.Offset = t.Desc->Offset;
  }
  lookup->FKeyWords = (lookup->FKeyWidth + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  if (lookup->FKeyWords == 1 && lookup->FTerms.size() == 1) lookup->FWordTermOffset = lookup->FTerms.front().Offset;
  lookup->FProbeKey.assign(lookup->FKeyWords, 0);
  lookup->FEntryKey.assign(lookup->FKeyWords, 0);
  lookup->FAheadKeys.assign(AheadRows * lookup->FKeyWords, 0);
  lookup->FValue.assign(size_t(widest) + 8, 0);
  return lookup;
}

TJoinLookup::TJoinLookup(TDataCursor& cursor, TFilter& filter)
    : FCursor(cursor), FScan(cursor.Scan()), FFilter(filter) {}

TJoinLookup::~TJoinLookup() { DropHash(); }

void TJoinLookup::DropHash() {
  // The hash of a big target is megabytes the process would otherwise keep.
  ReleaseWorkBuffer(FImages);
  ReleaseWorkBuffer(FKeys);
  ReleaseWorkBuffer(FSlots);
  ReleaseWorkBuffer(FByKey);
  ReleaseWorkBuffer(FNumbers);
  ReleaseWorkBuffer(FAll);
  FEntryCount = 0;
  FSlotCount = 0;
  FHashBuilt = false;
  FAllBuilt = false;
  // The rows of the last probe lay in those buffers: a read needs a probe first.
  FProbed = false;
  FRows = nullptr;
  FRowCount = 0;
}

bool TJoinLookup::HoldsLargeBuffers() const {
  return (FImages.capacity() + FKeys.capacity() * sizeof(uint64_t) + FSlots.capacity() * sizeof(uint64_t) +
          (FNumbers.capacity() + FByKey.capacity() + FAll.capacity()) * sizeof(Integer)) > KeptWorkBufferBytes;
}

Integer TJoinLookup::FindIndex() {
  Integer best = -1;
  size_t bestCount = 0;
  for (Integer slot = 0; slot <= FCursor.GetIndexCount(); ++slot) {
    const TIndexDesc& desc = FCursor.GetIndexDesc(slot);
    size_t covered = 0;
    while (covered < desc.FieldCount &&
           std::any_of(FTerms.begin(), FTerms.end(),
                       [&](const TTerm& t) { return t.Field == desc.FieldNumbers[covered]; }))
      ++covered;
    if (covered > bestCount) {
      best = slot;
      bestCount = covered;
    }
  }
  FIndexTerms = bestCount;
  return best;
}

void TJoinLookup::UseIndex(Integer slot) {
  // The terms of the index's leading fields first, in its order.
  const TIndexDesc& desc = FCursor.GetIndexDesc(slot);
  std::vector<TTerm> ordered;
  for (size_t i = 0; i < FIndexTerms; ++i) {
    auto t = std::find_if(FTerms.begin(), FTerms.end(), [&](const TTerm& t) { return t.Field == desc.FieldNumbers[i]; });
    ordered.push_back(*t);
    FTerms.erase(t);
  }
  FTerms.insert(FTerms.begin(), ordered.begin(), ordered.end());
  FIndexSlot = slot;
  FCursor.SetIndexNumber(slot);
}

void TJoinLookup::Release() {
  if (FIndexSlot >= 0 && FCursor.GetActive()) FCursor.SetIndexNumber(PhysicalOrderIndex);
  FIndexSlot = -1;
}

namespace {

// Copies a field's value bytes: the widths of the integer types as single moves.
inline void CopyValue(Byte* to, const Byte* from, size_t size) {
  switch (size) {
    case 2:
      std::memcpy(to, from, 2);
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    case 8:
      std::memcpy(to, from, 8);
      break;
    default:
      std::memcpy(to, from, size);
  }
}

// The one-word key of a field stored at `stored` whose value is `size` bytes: its bytes after the
// NULL flag, or the flag alone for NULL, laid out as RecordKey lays them.
inline uint64_t WordKey(const Byte* stored, size_t size) {
  ZDB_ASSERT(size < sizeof(uint64_t));  // enforced by the callers, whose key is one word with its flag
  Byte bytes[sizeof(uint64_t)] = {};
  if (stored[0] == 0) {
    bytes[0] = 1;
  } else if (size == 4) {
    std::memcpy(bytes + 1, stored + 1, 4);
  } else if (size == 2) {
    std::memcpy(bytes + 1, stored + 1, 2);
  } else {
    std::memcpy(bytes + 1, stored + 1, size);
  }
  uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

size_t HashKey(const uint64_t* key, size_t words) {
  uint64_t h = 0;
  for (size_t i = 0; i < words; ++i) h = (h ^ key[i]) * 0x9e3779b97f4a7c15u;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93u;
  return size_t(h ^ (h >> 32));
}

bool SameKey(const uint64_t* a, const uint64_t* b, size_t words) {
  for (size_t i = 0; i < words; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

constexpr uint64_t RunCount(uint64_t slot) { return slot >> 32; }
constexpr Integer RunFirst(uint64_t slot) { return Integer(uint32_t(slot)); }

}  // namespace

void TJoinLookup::RecordKey(const Byte* record, uint64_t* key) {
  if (FWordTermOffset >= 0) {
    *key = WordKey(record + FWordTermOffset, size_t(FTerms.front().Desc->PhysicalSize));
    return;
  }
  for (size_t i = 0; i < FKeyWords; ++i) key[i] = 0;
  auto* at = reinterpret_cast<Byte*>(key);
  for (const TTerm& term : FTerms) {
    const size_t size = size_t(term.Desc->PhysicalSize);
    if (term.Offset >= 0) {
      if (record[term.Offset] != 0)
        CopyValue(at + 1, record + term.Offset + 1, size);
      else
        *at = 1;
    } else {
      bool isNull = false;
      FCursor.GetFieldValue(term.Field, record, isNull, FValue.data());
      *at = isNull ? 1 : 0;
      if (!isNull) std::memcpy(at + 1, FValue.data(), size);
    }
    at += 1 + size;
  }
}

bool TJoinLookup::ValueKey(std::vector<Byte>* probe, bool& exact) {
  const size_t terms = probe != nullptr ? FIndexTerms : FTerms.size();
  std::fill(FProbeKey.begin(), FProbeKey.end(), 0);
  auto* key = reinterpret_cast<Byte*>(FProbeKey.data());
  exact = true;
  for (size_t i = 0; i < terms; ++i) {
    const TTerm& term = FTerms[i];
    const size_t size = size_t(term.Desc->PhysicalSize);
    if (term.Value->IsNull) {
      // NULL matches NULL.
      exact = false;
      *key = 1;
      key += 1 + size;
      if (probe != nullptr) FCursor.SetFieldValue(term.Field, probe->data(), false, nullptr);
      continue;
    }
    if (!IsExactType(term.Value->DataType)) return false;
    if (term.Value->DataType == term.Desc->DataType && term.Value->GetValueCapacity() >= term.Desc->PhysicalSize) {
      // Of the field's own type: its bytes are the key's as they are.
      CopyValue(key + 1, term.Value->GetValue(), size);
      key += 1 + size;
      if (probe != nullptr && term.Offset >= 0) {
        Byte* stored = probe->data() + term.Offset;
        stored[0] = 1;
        CopyValue(stored + 1, term.Value->GetValue(), size);
      } else if (probe != nullptr) {
        FCursor.SetFieldValue(term.Field, probe->data(), false, term.Value->GetValue());
      }
      continue;
    }
    exact = false;
    TExpToken value;
    value.DataType = term.Desc->DataType;
    value.SubType = term.Desc->SubType;
    value.Size = term.Desc->PhysicalSize;
    value.Scale = term.Desc->PhysicalDecimals;
    value.SetDataSize(term.Desc->PhysicalSize);
    AssignConvertedValue(value, *term.Value);
    if (value.IsNull || value.GetValueCapacity() < term.Desc->PhysicalSize) return false;
    std::memcpy(key + 1, value.GetValue(), size);
    key += 1 + size;
    if (probe != nullptr) FCursor.SetFieldValue(term.Field, probe->data(), false, value.GetValue());
  }
  return true;
}

const uint64_t* TJoinLookup::EntryKey(size_t entry) {
  if (!FKeepImages) return FKeys.data() + entry * FKeyWords;
  RecordKey(FImages.data() + entry * FRecord.size(), FEntryKey.data());
  return FEntryKey.data();
}

void TJoinLookup::BuildHash() {
  FHashBuilt = true;
  const size_t expected = size_t(std::max<Integer>(FCursor.GetPhysicalRecordCount(), 0));
  const size_t size = FRecord.size();
  const size_t words = FKeyWords;
  // Room for one record more than the table has, so that the read that finds the end needs no
  // more; the records are read straight into their places, the keys written in place.
  size_t room = expected + 1;
  if (FKeepImages)
    FImages.ResizeUninitialised(room * size);
  else
    FKeys.ResizeUninitialised(room * words);
  // The pass only reads the target: its records may come from the file in blocks, many a call.
  const bool sequential = FScan.GetSequentialRead();
  FScan.SetSequentialRead(true);
  TScopeExit scanEnd([this, sequential] { FScan.SetSequentialRead(sequential); });
  constexpr size_t Batch = 256;
  std::vector<Byte> records(FKeepImages ? 0 : Batch * size);
  Integer numbers[Batch];
  size_t entries = 0;
  FNumbers.clear();
  FCursor.SetToBegin();
  for (;;) {
    if (entries == room) {
      // The table grew since it was counted.
      room *= 2;
      if (FKeepImages)
        FImages.ResizeUninitialised(room * size);
      else
        FKeys.ResizeUninitialised(room * words);
    }
    const size_t asked = FKeepImages ? std::min(Batch, room - entries) : Batch;
    Byte* read = FKeepImages ? FImages.data() + entries * size : records.data();
    const size_t got = size_t(FScan.GetNextRecords(read, numbers, Integer(asked)));
    for (size_t i = 0; i < got; ++i) {
      const Byte* record = read + i * size;
      if (IsRecordDeleted(record)) continue;
      if (FKeepImages) {
        Byte* place = FImages.data() + entries * size;
        if (place != record) std::memmove(place, record, size);
      } else {
        RecordKey(record, FKeys.data() + entries * words);
      }
      if (FNumbers.empty() && numbers[i] != Integer(entries) + 1) {
        FNumbers.ResizeUninitialised(room);
        for (size_t e = 0; e < entries; ++e) FNumbers[e] = Integer(e) + 1;
      }
      if (!FNumbers.empty()) {
        if (FNumbers.size() < room) FNumbers.ResizeUninitialised(room);
        FNumbers[entries] = numbers[i];
      }
      ++entries;
    }
    if (got < asked) break;
  }
  FEntryCount = entries;
  if (FKeepImages)
    FImages.resize(entries * size);
  else
    FKeys.resize(entries * words);
  if (!FNumbers.empty()) FNumbers.resize(entries);
  BuildKeyTable();
}

namespace {

// A hash's place among `count` slots: its high bits scaled, so that any count spreads it.
inline size_t SlotOf(size_t hash, size_t count) {
  return size_t(MultiplyHigh(hash, count));
}

}  // namespace

size_t TJoinLookup::FindSlot(const uint64_t* key) const { return FindSlot(key, HashKey(key, FKeyWords)); }

size_t TJoinLookup::FindSlot(const uint64_t* key, size_t hash) const {
  const size_t words = FKeyWords;
  const size_t stride = 1 + words;
  const uint64_t* table = FSlots.data();
  size_t at = SlotOf(hash, FSlotCount);
  while (table[at * stride] != 0 && !SameKey(table + at * stride + 1, key, words))
    if (++at == FSlotCount) at = 0;
  return at;
}

void TJoinLookup::BuildKeyTable() {
  // Each distinct key gets a slot; a key of one entry names it there, the entries of a shared
  // key get a run in FByKey. No sort: the runs need no order among themselves.
  const size_t words = FKeyWords;
  const size_t stride = 1 + words;
  const size_t entries = FEntryCount;
  // A third of the slots free keeps the runs of probes short.
  FSlotCount = std::max<size_t>(entries + entries / 2, 4);
  FSlots.assign(FSlotCount * stride, 0);
  for (TAheadProbe& ahead : FAhead) ahead = {};
  uint64_t* table = FSlots.data();
  bool shared = false;
  // The slots land anywhere: each entry's is fetched a few entries ahead of its insertion.
  constexpr size_t Ahead = 8;
  size_t hashes[Ahead];
  // Keys made of the images are made once, when fetched, and kept until inserted.
  std::vector<uint64_t> made(FKeepImages ? 2 * Ahead * words : 0);
  auto keyOf = [&](size_t e) {
    return FKeepImages ? made.data() + (e % (2 * Ahead)) * words : FKeys.data() + e * words;
  };
  auto fetch = [&](size_t e) {
    if (FKeepImages) RecordKey(FImages.data() + e * FRecord.size(), keyOf(e));
    const size_t hash = HashKey(keyOf(e), words);
    hashes[e % Ahead] = hash;
    PrefetchWrite(table + SlotOf(hash, FSlotCount) * stride);
  };
  for (size_t e = 0; e < std::min(Ahead, entries); ++e) fetch(e);
  for (size_t e = 0; e < entries; ++e) {
    const size_t hash = hashes[e % Ahead];
    if (e + Ahead < entries) fetch(e + Ahead);
    const uint64_t* key = keyOf(e);
    uint64_t* slot = table + FindSlot(key, hash) * stride;
    if (*slot == 0) {
      *slot = (uint64_t(1) << 32) | uint64_t(e);
      // Keys are a word or two: moved a word at a time rather than by a call.
      for (size_t w = 0; w < words; ++w) slot[1 + w] = key[w];
    } else {
      *slot += uint64_t(1) << 32;
      shared = true;
    }
  }
  FByKey.clear();
  if (!shared) return;
  // Each shared run's first entry past its end, then counted down as the entries are placed
  // from the last.
  uint64_t end = 0;
  for (size_t at = 0; at < FSlotCount; ++at) {
    uint64_t& slot = table[at * stride];
    if (RunCount(slot) < 2) continue;
    end += RunCount(slot);
    slot = (slot & ~uint64_t(0xffffffffu)) | end;
  }
  FByKey.ResizeUninitialised(size_t(end));
  for (size_t e = entries; e-- > 0;) {
    uint64_t& slot = table[FindSlot(EntryKey(e)) * stride];
    if (RunCount(slot) < 2) continue;
    --slot;
    FByKey[size_t(RunFirst(slot))] = Integer(e);
  }
}

void TJoinLookup::SetRows(const Integer* rows, size_t count, bool entries) {
  FProbed = true;
  FRows = rows;
  FRowCount = count;
  FRowsAreEntries = entries;
}

void TJoinLookup::BuildAll() {
  FAllBuilt = true;
  FAll.clear();
  if (FIndexSlot < 0) {
    for (size_t e = 0; e < FEntryCount; ++e) FAll.push_back(Integer(e));
    return;
  }
  const Integer count = FCursor.GetPhysicalRecordCount();
  for (Integer n = 1; n <= count; ++n) FAll.push_back(n);
}

void TJoinLookup::ProbeIndex() {
  FCursor.ClearRecord(FRecord.data());
  bool exact = false;
  if (!ValueKey(&FRecord, exact)) {
    if (!FAllBuilt) BuildAll();
    SetRows(FAll.data(), FAll.size(), false);
    return;
  }
  FKeyDecides = exact && FTermsAreCondition && FIndexTerms == FTerms.size();
  FScan.FindKeyEntries(FRecord.data(), Integer(FIndexTerms), FFound, FProbesAscending ? &FProbeMemo : nullptr);
  // The filter hands out its rows in physical order.
  std::sort(FFound.begin(), FFound.end());
  SetRows(FFound.data(), FFound.size(), false);
}

void TJoinLookup::Probe() {
  FAt = 0;
  FKeyDecides = false;
  if (FIndexSlot >= 0) {
    ProbeIndex();
    return;
  }
  if (!FHashBuilt) BuildHash();
  bool exact = false;
  if (!ValueKey(nullptr, exact)) {
    if (!FAllBuilt) BuildAll();
    SetRows(FAll.data(), FAll.size(), true);
    return;
  }
  FKeyDecides = exact && FTermsAreCondition;
  ProbeHash();
}

void TJoinLookup::SetDirectValue(size_t term, const std::vector<Byte>* record, const bool* nullRow, Integer offset) {
  ZDB_ASSERT(term < FTerms.size() && record != nullptr && nullRow != nullptr && offset >= 0);
  if (FDirect.empty()) FDirect.resize(FTerms.size());
  if (FDirect[term].Record == nullptr) ++FDirectCount;
  FDirect[term] = {record, nullRow, offset, FTerms[term].Desc->PhysicalSize};
  FDirectFrom = nullptr;
  if (FDirectCount != FTerms.size()) return;
  if (std::all_of(FDirect.begin(), FDirect.end(),
                  [&](const TDirectValue& d) { return d.Record == record && d.NullRow == nullRow; }))
    FDirectFrom = record;
}

bool TJoinLookup::DirectKey(const Byte* record, uint64_t* key) const {
  for (size_t i = 0; i < FKeyWords; ++i) key[i] = 0;
  auto* at = reinterpret_cast<Byte*>(key);
  for (const TDirectValue& d : FDirect) {
    const Byte* stored = record + d.Offset;
    if (stored[0] == 0) return false;
    CopyValue(at + 1, stored + 1, size_t(d.Size));
    at += 1 + size_t(d.Size);
  }
  return true;
}

inline bool TJoinLookup::KeyOfDirect(const Byte* record, uint64_t* key) const {
  // One integer term, the usual join: its key is one word, made here.
  if (FKeyWords != 1 || FDirect.size() != 1) return DirectKey(record, key);
  const Byte* stored = record + FDirect.front().Offset;
  if (stored[0] == 0) return false;
  *key = WordKey(stored, size_t(FDirect.front().Size));
  return true;
}

bool TJoinLookup::ProbeDirect(Integer aheadRow) {
  // Any other part of the condition is evaluated over the constants, which must then be fresh.
  if (FIndexSlot >= 0 || !FTermsAreCondition || FDirectCount != FTerms.size()) return false;
  // A NULL is matched through the filter's condition.
  uint64_t* key = FProbeKey.data();
  if (FDirectFrom != nullptr) {
    if (*FDirect.front().NullRow || !KeyOfDirect(FDirectFrom->data(), key)) return false;
  } else {
    for (const TDirectValue& d : FDirect)
      if (*d.NullRow || d.Record->data()[d.Offset] == 0) return false;
    for (size_t i = 0; i < FKeyWords; ++i) key[i] = 0;
    auto* at = reinterpret_cast<Byte*>(key);
    for (size_t i = 0; i < FTerms.size(); ++i) {
      const size_t size = size_t(FTerms[i].Desc->PhysicalSize);
      CopyValue(at + 1, FDirect[i].Record->data() + FDirect[i].Offset + 1, size);
      at += 1 + size;
    }
  }
  FAt = 0;
  if (!FHashBuilt) BuildHash();
  // Values of the fields' own types, not NULL: the key is the condition.
  FKeyDecides = true;
  // The slot sought ahead is this row's only if it was sought for this key: rows skipped or a new
  // batch leave others there.
  if (aheadRow >= 0) {
    const TAheadProbe& ahead = FAhead[size_t(aheadRow) % AheadRows];
    if (ahead.Sought && SameKey(AheadKey(aheadRow), key, FKeyWords)) {
      ProbeHashSlot(ahead.Slot);
      return true;
    }
  }
  ProbeHash();
  return true;
}

bool TJoinLookup::ProbesFrom(const std::vector<Byte>* record) const {
  return FIndexSlot < 0 && FTermsAreCondition && FDirectFrom == record;
}

void TJoinLookup::Prefetch(const Byte* far, Integer farRow, const Byte* near, Integer nearRow) {
  if (!FHashBuilt) return;
  const size_t stride = 1 + FKeyWords;
  if (far != nullptr) {
    TAheadProbe& ahead = FAhead[size_t(farRow) % AheadRows];
    uint64_t* key = AheadKey(farRow);
    ahead.Keyed = KeyOfDirect(far, key);
    ahead.Sought = false;
    if (ahead.Keyed) {
      ahead.Hash = HashKey(key, FKeyWords);
      PrefetchRead(FSlots.data() + SlotOf(ahead.Hash, FSlotCount) * stride);
    }
  }
  if (near == nullptr) return;
  TAheadProbe& ahead = FAhead[size_t(nearRow) % AheadRows];
  uint64_t* key = AheadKey(nearRow);
  // Not met as a far row: the first rows of a batch.
  if (!ahead.Keyed) {
    if (!KeyOfDirect(near, key)) return;
    ahead.Keyed = true;
    ahead.Hash = HashKey(key, FKeyWords);
  }
  if (!ahead.Sought) {
    ahead.Slot = FindSlot(key, ahead.Hash);
    ahead.Sought = true;
  }
  const uint64_t slot = FSlots[ahead.Slot * stride];
  if (!FKeepImages || RunCount(slot) == 0) return;
  const size_t size = FRecord.size();
  const Byte* image = FImages.data() + size_t(RunCount(slot) == 1 ? RunFirst(slot) : FByKey[RunFirst(slot)]) * size;
  PrefetchRead(image);
  PrefetchRead(image + size - 1);
}

void TJoinLookup::ProbeHash() { ProbeHashSlot(FindSlot(FProbeKey.data())); }

void TJoinLookup::ProbeHashSlot(size_t at) {
  const uint64_t slot = FSlots[at * (1 + FKeyWords)];
  const size_t count = size_t(RunCount(slot));
  if (count == 1) {
    FOnlyEntry = RunFirst(slot);
    SetRows(&FOnlyEntry, 1, true);
  } else {
    SetRows(count == 0 ? nullptr : FByKey.data() + RunFirst(slot), count, true);
  }
}

bool TJoinLookup::Read(bool restart, bool backward, Byte* buffer) {
  if (!FProbed) return false;
  const size_t count = FRowCount;
  // FAt counts from 1; 0 is before the first row and count + 1 after the last.
  if (restart) FAt = backward ? count + 1 : 0;
  for (;;) {
    if (backward) {
      if (FAt <= 1) {
        FAt = 0;
        return false;
      }
      --FAt;
    } else {
      if (FAt >= count) {
        FAt = count + 1;
        return false;
      }
      ++FAt;
    }
    Integer n = FRows[FAt - 1];
    if (FRowsAreEntries && FKeepImages) {
      if (FFiltered && !FScan.PassesView(EntryNumber(size_t(n)))) continue;
      std::memcpy(buffer, FImages.data() + size_t(n) * FRecord.size(), FRecord.size());
      if (FKeyDecides) return true;
      n = EntryNumber(size_t(n));
    } else {
      if (FRowsAreEntries) n = EntryNumber(size_t(n));
      if (FFiltered && !FScan.PassesView(n)) continue;
      if (FKeyDecides && FRecordUnused && FIndexSlot >= 0) {
        std::memcpy(buffer, FRecord.data(), FRecord.size());
        return true;
      }
      if (!FScan.ReadPhysicalRecord(n, buffer)) continue;
      if (FKeyDecides) return true;
    }
    if (FCursor.EvaluateFilterRecord(buffer, n, {}, nullptr, FFilter.Tree, nullptr)) return true;
  }
}
