#pragma once
// The rows of a join's target that may match the current source row, found without filtering
// the whole target again: by a key search on an index that leads with the joined field(s), or in
// the target's join values gathered in one pass and sorted. Each candidate still answers the whole
// condition, so the rows are the filter's rows, in physical order as the filter gives them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/sys/WorkVector.h"
#include "engine/cursor/CursorScan.h"
#include "engine/cursor/KeyProbeMemo.h"
#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataCursor;
class TFilter;
struct TFieldDesc;

// Types whose equal values have equal bytes, so that a hash or a key search finds every match,
// and whose order and sums do not depend on the order they are met in.
bool IsExactType(Byte type);

enum class TJoinPath : Byte {
  Automatic,  // the index when one fits, else the hash
  Plain,      // the target's filter evaluated again for every source row
  Hash,
  Index,
};

class TJoinLookup {
 public:
  // Nil when the condition has no equality between a target field of an integer type and a
  // value of the earlier tables, or when the path asked for does not fit.
  // sourceRows: about how many times it will be probed.
  static std::unique_ptr<TJoinLookup> Create(TDataCursor& cursor, TFilter& filter, TJoinPath path,
                                             Integer sourceRows);
  ~TJoinLookup();
  TJoinLookup(const TJoinLookup&) = delete;
  TJoinLookup& operator=(const TJoinLookup&) = delete;

  // Finds the candidates of the constants' current values.
  void Probe();
  // The term's value is the bytes of a field of another table's current row, of the term's own
  // field type: a hash probe reads them there, without the constant. nullRow: that table's row
  // is the empty one of an outer join.
  void SetDirectValue(size_t term, const std::vector<Byte>* record, const bool* nullRow, Integer offset);
  // Probe on the direct values; false, with nothing done, unless the terms are the whole
  // condition, every term has one and none is NULL: the constants must then be refreshed and
  // Probe called. aheadRow: the row's place in its table's batch that Prefetch was given, or -1;
  // the slot found for it then is taken when its key is this one.
  bool ProbeDirect(Integer aheadRow = -1);
  // ProbeDirect reads every value from this record.
  bool ProbesFrom(const std::vector<Byte>* record) const;
  // Brings into the cache what ProbeDirect will read for later rows of that record's table, given
  // in its layout with their places in its batch: the slot of `far`'s key, and for `near`, whose
  // slot should be there by now, its key's first candidate. Either may be nil.
  void Prefetch(const Byte* far, Integer farRow, const Byte* near, Integer nearRow);
  // The first (last) candidate, or the next (prior) one, that passes the condition.
  bool Read(bool restart, bool backward, Byte* buffer);
  // Read forward. Once a probe's candidates are all read, which is where a key of one entry stands
  // after its first, the end is told without the call.
  bool ReadForward(bool restart, Byte* buffer) {
    if (!restart && FProbed && FAt >= FRowCount) {
      FAt = FRowCount + 1;
      return false;
    }
    // The one entry of a hashed key that decides the condition: its image, as Read would give it.
    if (restart && FProbed && FRowCount == 1 && FRowsAreEntries && FKeepImages && FKeyDecides && !FFiltered) {
      FAt = 1;
      std::memcpy(buffer, FImages.data() + size_t(FRows[0]) * FRecord.size(), FRecord.size());
      return true;
    }
    return Read(restart, false, buffer);
  }
  bool UsesIndex() const { return FIndexSlot >= 0; }
  Integer IndexSlot() const { return FIndexSlot; }
  size_t TermCount() const { return FTerms.size(); }
  const TExpToken* TermValue(size_t term) const { return FTerms[term].Value; }
  const TFieldDesc* TermField(size_t term) const { return FTerms[term].Desc; }
  // Its hash took more than a work buffer that is kept.
  bool HoldsLargeBuffers() const;
  // Gives the hash's memory back once no more candidates are read; a later probe builds it again.
  void DropHash();
  // Leaves the cursor in the order the statement found it in.
  void Release();
  // Nothing reads the target's columns: a candidate the index key decides is not read, its row
  // stands as the probe's record.
  void SetRecordUnused(bool unused) { FRecordUnused = unused; }
  bool RecordUnused() const { return FRecordUnused; }
  // The probes come in ascending order of the index's key: each starts on the leaf where the last
  // one did, not at the root.
  void SetProbesAscending(bool ascending) { FProbesAscending = ascending; }
  bool ProbesAscending() const { return FProbesAscending && FIndexSlot >= 0; }

  // Which path joins take; tests compare them.
  static TJoinPath ForcedPath;
  // The most record bytes a hash keeps in memory; beyond, it reads its candidates from the table.
  static Int64 MaxImageBytes;

 private:
  struct TTerm {
    SmallInt Field = 0;
    const TFieldDesc* Desc = nullptr;
    TExpToken* Value = nullptr;  // the filter's constant for the source side
    Integer Offset = -1;         // of the field's not-null byte in a record; -1: read through the cursor
  };
  struct TDirectValue {
    const std::vector<Byte>* Record = nullptr;
    const bool* NullRow = nullptr;
    Integer Offset = -1;
    Integer Size = 0;  // the term's field's
  };
  // A row Prefetch met, by its place in the batch modulo AheadRows: its key (in FAheadKeys), the
  // key's hash, and once sought its slot. Hashed once, the row's key is sought once.
  struct TAheadProbe {
    size_t Hash = 0;
    size_t Slot = 0;
    bool Keyed = false;
    bool Sought = false;
  };
  static constexpr size_t AheadRows = 16;

  TJoinLookup(TDataCursor& cursor, TFilter& filter);
  // The index whose leading fields the most terms give; -1 when none.
  Integer FindIndex();
  void UseIndex(Integer slot);
  void BuildHash();
  // Every entry of the hash, or every physical number for the index.
  void BuildAll();
  void ProbeIndex();
  // The run of FProbeKey's entries, or of the key in that slot.
  void ProbeHash();
  void ProbeHashSlot(size_t at);
  // The slot of a key's run, or of the free one where it would go.
  size_t FindSlot(const uint64_t* key) const;
  uint64_t* AheadKey(Integer row) { return FAheadKeys.data() + (size_t(row) % AheadRows) * FKeyWords; }
  size_t FindSlot(const uint64_t* key, size_t hash) const;
  // The key of the terms' values in a record, FKeyWords words at `key`.
  void RecordKey(const Byte* record, uint64_t* key);
  // An entry's key, from its image when kept.
  const uint64_t* EntryKey(size_t entry);
  Integer EntryNumber(size_t entry) const { return FNumbers.empty() ? Integer(entry) + 1 : FNumbers[entry]; }
  // The key of the direct values in a record of their table; false when one is NULL. The usual
  // key, one word of one term, is made inline by KeyOfDirect; this makes any other.
  bool DirectKey(const Byte* record, uint64_t* key) const;
  bool KeyOfDirect(const Byte* record, uint64_t* key) const;
  // The key of the constants converted to the fields' types, in FProbeKey; false when one does
  // not convert. exact: every value was of its field's type and not NULL.
  bool ValueKey(std::vector<Byte>* probe, bool& exact);
  void BuildKeyTable();
  // The candidates are these entries or record numbers.
  void SetRows(const Integer* rows, size_t count, bool entries);

  TDataCursor& FCursor;
  TCursorScan FScan;
  TFilter& FFilter;
  std::vector<TTerm> FTerms;
  std::vector<TDirectValue> FDirect;  // one per term once any is set
  size_t FDirectCount = 0;
  const std::vector<Byte>* FDirectFrom = nullptr;  // the record of every direct value, if one
  // The condition is nothing but the terms: a candidate found by the key of values of the
  // fields' own types needs no evaluation.
  bool FTermsAreCondition = false;
  bool FKeyDecides = false;
  bool FRecordUnused = false;
  bool FProbesAscending = false;
  TKeyProbeMemo FProbeMemo;
  // Other filters of the target narrow its rows: a candidate must be in their view.
  bool FFiltered = false;
  Integer FIndexSlot = -1;
  size_t FIndexTerms = 0;  // leading fields of the index the terms give
  // The target's live records, its entries, in physical order, their images too while they fit
  // in memory: probing then reads nothing. Keys are the terms' bytes, each after its NULL flag,
  // padded with zeros to whole words, so that hashing and comparing go a word at a time.
  size_t FEntryCount = 0;
  TWorkVector<Byte> FImages;      // each entry's record, when kept
  bool FKeepImages = false;
  TWorkVector<Integer> FNumbers;  // each entry's physical number; empty while entry e is e + 1
  TWorkVector<uint64_t> FKeys;    // FKeyWords per entry, only without images
  // Open addressing by the key's hash over FSlotCount slots: a slot is a word with its key's
  // entry count in the high half and, in the low half, the entry itself when it is the only one,
  // else where its run starts in FByKey (0: free); then the key, so that a probe reads nothing
  // beyond the slots and, for a key of one entry, that entry's image.
  TWorkVector<uint64_t> FSlots;
  size_t FSlotCount = 0;
  // The entries of keys shared by several, in runs of equal keys, each run in entry order so
  // that a key's entries stay in physical order.
  TWorkVector<Integer> FByKey;
  Integer FOnlyEntry = 0;  // the run of a key of one entry
  size_t FKeyWidth = 0;    // bytes
  size_t FKeyWords = 0;
  Integer FWordTermOffset = -1;  // a key of one word and one term read in place: where the term lies
  std::vector<uint64_t> FProbeKey;
  std::vector<uint64_t> FEntryKey;  // a key made for the build
  TAheadProbe FAhead[AheadRows];
  std::vector<uint64_t> FAheadKeys;
  bool FHashBuilt = false;
  TWorkVector<Integer> FAll;  // built by BuildAll
  bool FAllBuilt = false;
  std::vector<Integer> FFound;
  bool FProbed = false;
  const Integer* FRows = nullptr;
  size_t FRowCount = 0;
  bool FRowsAreEntries = false;
  size_t FAt = 0;
  std::vector<Byte> FValue;
  std::vector<Byte> FRecord;
};
