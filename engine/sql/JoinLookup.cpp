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
#include "platform/rtl/ScopeExit.h"

TJoinPath TJoinLookup::ForcedPath = TJoinPath::Automatic;

namespace {

// The most record bytes a hash keeps in memory.
constexpr Int64 MaxImageBytes = Int64(64) << 20;

// Types whose equal values have equal bytes, so that a hash or a key search finds every match.
bool IsExactType(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_INTEGER || type == FIELD_TYPE_WORD ||
         type == FIELD_TYPE_LARGEINT;
}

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
  // The lookup reads the target's records itself: nothing else may narrow what the cursor shows.
  if (cursor.GetIndexNumber() != PhysicalOrderIndex || cursor.GetRanged() || cursor.GetFilterCount() != 1 ||
      HasOuterValues(filter.Tree))
    return nullptr;
  std::unique_ptr<TJoinLookup> lookup(new TJoinLookup(cursor, filter));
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
  const Int64 targetRows = cursor.GetPhysicalRecordCount();
  const Int64 bytes = targetRows * cursor.GetRecordSize();
  lookup->FKeepImages = bytes <= MaxImageBytes;
  // A few probes of a big table: key searches; many: one pass that needs no reads afterwards.
  if (slot >= 0 && (path == TJoinPath::Index || Int64(sourceRows) * 8 < targetRows || !lookup->FKeepImages))
    lookup->UseIndex(slot);
  lookup->FRecord.assign(size_t(cursor.GetRecordSize()), 0);
  Integer widest = 0;
  for (const TTerm& t : lookup->FTerms) {
    widest = std::max<Integer>(widest, t.Desc->PhysicalSize);
    lookup->FKeyWidth += 1 + size_t(t.Desc->PhysicalSize);
  }
  lookup->FValue.assign(size_t(widest) + 8, 0);
  return lookup;
}

TJoinLookup::~TJoinLookup() {
  // The hash of a big target is megabytes the process would otherwise keep.
  ReleaseWorkBuffer(FImages);
  ReleaseWorkBuffer(FKeys);
  ReleaseWorkBuffer(FSlotKeys);
  ReleaseWorkBuffer(FKeySlots);
  ReleaseWorkBuffer(FByKey);
  ReleaseWorkBuffer(FNumbers);
  ReleaseWorkBuffer(FAll);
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

void TJoinLookup::RecordKey(const Byte* record, Byte* key) {
  for (const TTerm& term : FTerms) {
    bool isNull = false;
    FCursor.GetFieldValue(term.Field, record, isNull, FValue.data());
    const size_t size = size_t(term.Desc->PhysicalSize);
    *key++ = isNull ? 1 : 0;
    if (isNull)
      std::memset(key, 0, size);
    else
      std::memcpy(key, FValue.data(), size);
    key += size;
  }
}

bool TJoinLookup::ValueKey(std::string& key, std::vector<Byte>* probe, bool& exact) {
  const size_t terms = probe != nullptr ? FIndexTerms : FTerms.size();
  key.clear();
  exact = true;
  for (size_t i = 0; i < terms; ++i) {
    const TTerm& term = FTerms[i];
    if (term.Value->IsNull) {
      // NULL matches NULL.
      exact = false;
      key.push_back('\1');
      key.append(size_t(term.Desc->PhysicalSize), '\0');
      if (probe != nullptr) FCursor.SetFieldValue(term.Field, probe->data(), false, nullptr);
      continue;
    }
    if (!IsExactType(term.Value->DataType)) return false;
    if (term.Value->DataType == term.Desc->DataType && term.Value->GetValueCapacity() >= term.Desc->PhysicalSize) {
      // Of the field's own type: its bytes are the key's as they are.
      key.push_back('\0');
      key.append(reinterpret_cast<const char*>(term.Value->GetValue()), size_t(term.Desc->PhysicalSize));
      if (probe != nullptr) FCursor.SetFieldValue(term.Field, probe->data(), false, term.Value->GetValue());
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
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(value.GetValue()), size_t(term.Desc->PhysicalSize));
    if (probe != nullptr) FCursor.SetFieldValue(term.Field, probe->data(), false, value.GetValue());
  }
  return true;
}

void TJoinLookup::BuildHash() {
  FHashBuilt = true;
  FAllBuilt = true;
  FAll.clear();
  FKeys.clear();
  const size_t expected = size_t(std::max<Integer>(FCursor.GetPhysicalRecordCount(), 0));
  FAll.reserve(expected);
  FNumbers.reserve(expected);
  FKeys.reserve(expected * FKeyWidth);
  if (FKeepImages) FImages.reserve(expected * FRecord.size());
  // The pass only reads the target: its records may come from the file in blocks.
  const bool sequential = FCursor.GetSequentialRead();
  FCursor.SetSequentialRead(true);
  TScopeExit scanEnd([this, sequential] { FCursor.SetSequentialRead(sequential); });
  FCursor.SetToBegin();
  while (FCursor.GetNextRecord(FRecord.data()) == 0) {
    if (IsRecordDeleted(FRecord.data())) continue;
    const Integer entry = Integer(FNumbers.size());
    FNumbers.push_back(FCursor.GetPhysicalRecordNumber());
    if (FKeepImages) FImages.insert(FImages.end(), FRecord.begin(), FRecord.end());
    FKeys.resize(FKeys.size() + FKeyWidth);
    RecordKey(FRecord.data(), FKeys.data() + FKeys.size() - FKeyWidth);
    FAll.push_back(entry);
  }
  BuildKeyTable();
}

namespace {

size_t HashKey(const Byte* key, size_t width) {
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < width; ++i) h = (h ^ key[i]) * 0x100000001b3u;
  return size_t(h ^ (h >> 29));
}

}  // namespace

void TJoinLookup::BuildKeyTable() {
  // Each distinct key gets a slot and a run in FByKey; entries are placed in their order, so a
  // key's run stays in physical order. No sort: the runs need no order among themselves.
  const Byte* keys = FKeys.data();
  const size_t width = FKeyWidth;
  const size_t entries = FAll.size();
  size_t slots = 16;
  while (slots < entries * 2) slots *= 2;
  const size_t mask = slots - 1;
  FKeySlots.assign(slots, TKeySlot());
  FSlotKeys.assign(slots * width, 0);
  std::vector<Integer> slotOf(entries);
  for (size_t e = 0; e < entries; ++e) {
    const Byte* key = keys + size_t(FAll[e]) * width;
    size_t at = HashKey(key, width) & mask;
    while (FKeySlots[at].Count != 0 && std::memcmp(FSlotKeys.data() + at * width, key, width) != 0)
      at = (at + 1) & mask;
    if (FKeySlots[at].Count++ == 0) std::memcpy(FSlotKeys.data() + at * width, key, width);
    slotOf[e] = Integer(at);
  }
  Integer first = 0;
  for (TKeySlot& slot : FKeySlots) {
    slot.First = first;
    first += slot.Count;
  }
  // Filled counts each run's entries placed so far.
  std::vector<Integer> filled(slots, 0);
  FByKey.assign(entries, 0);
  for (size_t e = 0; e < entries; ++e) {
    const size_t at = size_t(slotOf[e]);
    FByKey[size_t(FKeySlots[at].First + filled[at]++)] = FAll[e];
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
  const Integer count = FCursor.GetPhysicalRecordCount();
  for (Integer n = 1; n <= count; ++n) FAll.push_back(n);
}

void TJoinLookup::ProbeIndex() {
  std::string key;
  FCursor.ClearRecord(FRecord.data());
  bool exact = false;
  if (!ValueKey(key, &FRecord, exact)) {
    if (!FAllBuilt) BuildAll();
    SetRows(FAll.data(), FAll.size(), false);
    return;
  }
  FKeyDecides = exact && FTermsAreCondition && FIndexTerms == FTerms.size();
  FCursor.FindKeyEntries(FRecord.data(), Integer(FIndexTerms), FFound);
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
  std::string key;
  bool exact = false;
  if (!ValueKey(key, nullptr, exact)) {
    SetRows(FAll.data(), FAll.size(), true);
    return;
  }
  FKeyDecides = exact && FTermsAreCondition;
  const size_t width = FKeyWidth;
  const auto* wanted = reinterpret_cast<const Byte*>(key.data());
  ZDB_ASSERT(key.size() == width);
  const size_t mask = FKeySlots.size() - 1;
  for (size_t at = HashKey(wanted, width) & mask; FKeySlots[at].Count != 0; at = (at + 1) & mask) {
    if (std::memcmp(FSlotKeys.data() + at * width, wanted, width) != 0) continue;
    SetRows(FByKey.data() + FKeySlots[at].First, size_t(FKeySlots[at].Count), true);
    return;
  }
  SetRows(nullptr, 0, true);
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
      std::memcpy(buffer, FImages.data() + size_t(n) * FRecord.size(), FRecord.size());
      n = FNumbers[size_t(n)];
    } else {
      if (FRowsAreEntries) n = FNumbers[size_t(n)];
      if (!FCursor.ReadPhysicalRecord(n, buffer)) continue;
    }
    if (FKeyDecides || FCursor.EvaluateFilterRecord(buffer, n, {}, nullptr, FFilter.Tree, nullptr)) return true;
  }
}
