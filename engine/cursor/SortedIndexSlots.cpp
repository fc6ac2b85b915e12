/*
 * Builds indexes by gathering keys in memory, sorting them and appending them, instead of
 * inserting key by key. The constructor picks the slots, Add stores one key and AppendAll fills
 * the trees. AppendAll frees the key sets but leaves their slots in FKeys, so Add must not be
 * called after it.
 */
#include "engine/cursor/SortedIndexSlots.h"

#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/IndexTree.h"

TSortedIndexSlots::TSortedIndexSlots(TDataCursor& cursor, const std::vector<bool>& rebuilt, bool uniqueToo)
    : FCursor(cursor) {
  TDataTable& table = *cursor.GetTable();
  const Integer records = table.GetRecordCount();
  std::vector<Integer> slots;
  Int64 bytes = 0;
  for (Integer slot = 0; slot < Integer(rebuilt.size()) && slot < TextIndexSlot; ++slot) {
    if (!rebuilt[size_t(slot)]) continue;
    const TIndexDesc& desc = table.GetIndexDesc(slot);
    if (desc.Unique && !uniqueToo) continue;
    slots.push_back(slot);
    bytes += TIndexBuildKeys::BytesFor(records, desc.KeyLength);
  }
  // All or none: past the limit FKeys stays empty, and Takes is false for every slot.
  if (bytes > IndexSortMaxBytes) return;
  for (const Integer slot : slots) {
    cursor.SelectIndex(slot);
    FKeys.emplace(slot, std::make_unique<TIndexBuildKeys>(cursor.GetKeys(), records));
  }
}

void TSortedIndexSlots::Add(Integer slot, const Byte* record, Integer n) {
  auto found = FKeys.find(slot);
  ZDB_ASSERT(found != FKeys.end());
  FCursor.SelectIndex(slot);
  // The key is made directly in the room that the key set returns for record n.
  FCursor.BuildKey(record, found->second->Add(n));
}

void TSortedIndexSlots::AppendAll() {
  TIndexFile& indexFile = *FCursor.GetTable()->GetIndexFile();
  for (auto& [slot, keys] : FKeys) {
    // The order is the slot's: it must be selected while its keys are sorted.
    FCursor.SelectIndex(slot);
    keys->Sort();
    TIndexAppendRun run(indexFile);
    TIndexTree tree(FCursor, indexFile, &FCursor);
    for (Integer i = 0; i < keys->GetCount(); ++i) tree.AppendKey(keys->Key(i), keys->Record(i), run);
    // Each slot's keys go as soon as its tree holds them.
    keys.reset();
  }
}
