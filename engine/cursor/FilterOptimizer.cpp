// Which conditions of a filter an index answers, what each costs, the order
// of AND chains, and the key-range scans that answer optimised conditions.
#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>

#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/KeyStepping.h"
#include "engine/cursor/CursorIndexGuard.h"
#include "engine/expr/ExpPrepare.h"

namespace {

// A walk that finds the index changed under it starts again; after this many attempts it raises an
// error and does not loop on.
constexpr Integer MaxScanRestarts = 64;
// Small results are the ones navigation positions on one by one.
constexpr Integer MaxWalkMemo = 64;
// A filter's key list up to this many bytes of keys comes from its walk, not from its records.
constexpr Int64 MaxWalkMemoKeyBytes = 8 * 1024 * 1024;

bool IsComparisonCode(Byte code) { return code >= opEqual && code <= opLessEqual; }
// Relies on the four ordering codes lying together, from opGreater to opLessEqual.
bool IsOrdering(Byte code) { return code >= opGreater && code <= opLessEqual; }

bool IsComparison(const TExpToken* node) {
  return (node->Kind == tkBinaryOperator && IsComparisonCode(node->Code)) ||
         (node->Kind == tkCompareOperator && IsComparisonCode(node->Code));
}

// Types whose key order is the evaluator's order of the values.
bool IsKeyComparableType(Byte type) {
  // A type not listed here is refused by ValueServable, so its conditions are evaluated record by
  // record.
  switch (type) {
    case FIELD_TYPE_STRING:
    case FIELD_TYPE_DATE:
    case FIELD_TYPE_BOOLEAN:
    case FIELD_TYPE_SMALLINT:
    case FIELD_TYPE_INTEGER:
    case FIELD_TYPE_FLOAT:
    case FIELD_TYPE_TIME:
    case FIELD_TYPE_TIMESTAMP:
    case FIELD_TYPE_WORD:
    case FIELD_TYPE_LARGEINT:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Level 2 means the index alone decides, 1 that it only narrows the candidates, 0 that records
// must be read. Under AND one indexed half is enough to narrow: 2 and 0 give 1.
Byte TDataCursor::CombineOptimisationAnd(Byte a, Byte b) {
  if (a == 2 && b == 2) return 2;
  if (a == 0 && b == 0) return 0;
  return 1;
}

Byte TDataCursor::CombineOptimisationOr(Byte a, Byte b) {
  // A side without an index can let in records the other side does not find, so the whole table
  // has to be read and the other side's index saves nothing.
  if (a == 0 || b == 0) return 0;
  return a == 2 && b == 2 ? 2 : 1;
}

// Makes current the index with the shortest key among those that start with the field, since
// shorter keys mean fewer bytes to walk. For texts the index must also match the wanted case rule,
// unless anyCase is set.
bool TDataCursor::SelectIndexForField(SmallInt field, const TFieldDesc* desc, bool caseInsensitive, bool anyCase) {
  if (!FTable) return false;
  const bool isString = desc && desc->DataType == FIELD_TYPE_STRING;
  Integer best = -1;
  Integer bestSize = 0;
  // The loop includes slot GetIndexCount() itself but stops before the text index slot.
  const Integer last = std::min<Integer>(GetIndexCount(), TextIndexSlot - 1);
  for (Integer n = 0; n <= last; ++n) {
    const TIndexDesc& index = FTable->GetIndexDesc(n);
    if (index.FieldCount == 0 || index.FieldNumbers[0] != field) continue;
    if (isString && !anyCase && index.CaseInsensitive != caseInsensitive) continue;
    // Strictly smaller, so the lowest slot wins a tie: key lengths 20, 12, 12 choose the second.
    if (best < 0 || index.KeyLength < bestSize) {
      best = n;
      bestSize = index.KeyLength;
    }
  }
  if (best < 0) return false;
  // Selecting the index already current would only copy its description again.
  if (GetIndexNumber() != best) SelectIndex(best);
  // Asked again after the selection, so success is reported only if the index really became
  // current.
  return GetIndexNumber() == best;
}

// --- which conditions an index answers ------------------------------------------------------------

namespace {

// A constant the keys of the field can stand for under the operator.
bool ValueServable(const TFieldDesc& field, const TExpToken* value, Byte op) {
  if (!value || value->Kind != tkConstant || !IsKeyComparableType(field.DataType)) return false;
  const bool isString = field.DataType == FIELD_TYPE_STRING;
  if (field.DataType == FIELD_TYPE_STRING && field.SubType == FIELD_SUBTYPE_WIDE_STRING) return false;
  // A NULL text orders as the empty text, which no key range expresses.
  if (value->IsNull) return !(isString && IsOrdering(op));
  // The value's bytes are written into a record as the field's own type, so a constant of another
  // type would produce a wrong key.
  if (value->DataType != field.DataType) return false;
  if (isString) {
    // A field with PhysicalSize 21 has room for 20 characters after its not-null byte; a constant
    // of 21 characters is refused.
    const String text = value->GetValueText();
    if (text.empty() && IsOrdering(op)) return false;
    // A text longer than the field would be cut in its key and match what it does not equal.
    if (Integer(text.size()) > std::max<Integer>(field.PhysicalSize - 1, 0)) return false;
  }
  return true;
}

}  // namespace

// Checks the condition and, on success, leaves the index that answers it current, which the scans
// and estimates then use. Callers hold a TCursorIndexGuard because of this change. The column may
// be set even when the result is false.
bool TDataCursor::SelectConditionIndex(TExpToken* node, TExpToken*& column) {
  column = nullptr;
  if (!node || NoFilterIndexes || !FTable) return false;
  bool caseInsensitive = false;
  // Looked up once for the checks and the index choice alike.
  const TFieldDesc* field = nullptr;
  if (IsComparison(node)) {
    TExpToken* left = node->Left;
    if (left && left->Kind == tkColumnName) {
      column = left;
      caseInsensitive = node->Kind == tkCompareOperator && node->CaseInsensitive;
    } else if (node->CaseInsensitive && IsCaseFunctionOfColumn(left)) {
      column = left->GetArgument(0);
      caseInsensitive = true;
    } else {
      return false;
    }
    if (column->FieldNumber <= 0) return false;
    field = TableFieldByNumber(column->FieldNumber);
    if (!field || !ValueServable(*field, node->Right, node->Code)) return false;
    // Prefixes only make sense on texts; under a locale the texts that share a prefix need
    // not lie together in the index (the order weighs accents and case after the letters).
    if (node->Kind == tkCompareOperator && node->PrefixLength > 0 &&
        (field->DataType != FIELD_TYPE_STRING || FLayout.Locale != 0))
      return false;
  } else if (node->Kind == tkExtendedOperator &&
             (node->Code == opInList || node->Code == opNotInList || node->Code == opBetween ||
              node->Code == opNotBetween)) {
    TExpToken* tested = node->GetArgument(0);
    if (!tested || tested->Kind != tkColumnName || tested->FieldNumber <= 0) return false;
    column = tested;
    field = TableFieldByNumber(column->FieldNumber);
    if (!field) return false;
    const bool between = node->Code == opBetween || node->Code == opNotBetween;
    // The tested column, the lower bound and the upper bound.
    if (between && node->ArgumentCount() != 3) return false;
    if (!between && node->ArgumentCount() < 2) return false;
    // One value the keys cannot stand for rules out the index for the whole condition, since its
    // records would be missing from the result. BETWEEN bounds are checked as orderings, which
    // refuses NULL and empty texts.
    for (Integer i = 1; i < node->ArgumentCount(); ++i)
      if (!ValueServable(*field, node->GetArgument(i), between ? (i == 1 ? opGreaterEqual : opLessEqual) : opEqual))
        return false;
  } else {
    return false;
  }
  // The case rule of an index matters only for texts; for other types any index on the field will
  // do.
  return SelectIndexForField(column->FieldNumber, field, caseInsensitive, field->DataType != FIELD_TYPE_STRING);
}

// OptimizeExpression and EvaluateComparison both ask this, so a node given its level as a text
// search is also scanned as one.
bool TDataCursor::IsTextSearchCondition(const TExpToken* node) const {
  if (!node || NoFilterIndexes || !IsComparison(node) || node->Code != opEqual) return false;
  const TExpToken* search = node->Left;
  const TExpToken* truth = node->Right;
  if (!search || search->Kind != tkFunction || search->Code != fnTextSearch || search->ArgumentCount() < 2) return false;
  // Only "= TRUE": the index gives the records that hold the words, nothing else.
  if (!truth || truth->Kind != tkConstant || truth->IsNull || truth->GetValueWord() == 0) return false;
  const TExpToken* words = search->GetArgument(0);
  const TExpToken* searched = search->GetArgument(1);
  return words && words->Kind == tkConstant && !words->IsNull && searched && searched->Kind == tkColumnName &&
         IsTextIndexedField(searched->FieldNumber);
}

// Writes the value into an otherwise empty record and lets BuildKey make the key from it, so the
// value gets the same form as stored keys. Fields after the first come out as NULL; callers
// overwrite them by padding.
bool TDataCursor::BuildValueKey(const TFieldDesc& field, TExpToken* value, Byte* key) {
  // A filter builds one or two of these: records and values of usual sizes stay on the stack.
  std::array<Byte, 512> smallRecord;
  std::vector<Byte> largeRecord;
  const size_t recordSize = size_t(FLayout.RecordSize) + 8;
  Byte* record = smallRecord.data();
  if (recordSize > smallRecord.size()) {
    largeRecord.resize(recordSize);
    record = largeRecord.data();
  }
  // The stack buffer is not initialised, and a zero not-null byte is what makes a field NULL. A
  // null value therefore needs no further work.
  std::memset(record, 0, recordSize);
  if (value && !value->IsNull) {
    if (field.DataType == FIELD_TYPE_STRING) {
      // As the text stands: the field's character case rule is no part of a comparison.
      const String text = value->GetValueText();
      const size_t room = field.PhysicalSize > 0 ? size_t(field.PhysicalSize) - 1 : 0;
      // The not-null byte comes first and the characters follow it; the zeroed record supplies the
      // rest of the field.
      record[field.Offset] = 1;
      std::memcpy(record + field.Offset + 1, text.data(), std::min(text.size(), room));
    } else {
      std::array<Byte, 64> smallBytes{};
      std::vector<Byte> largeBytes;
      // The spare bytes are zero in either buffer, so a value shorter than the field is followed
      // by zeros.
      const size_t byteCount = size_t(field.PhysicalSize) + 8;
      Byte* bytes = smallBytes.data();
      if (byteCount > smallBytes.size()) {
        largeBytes.resize(byteCount);
        bytes = largeBytes.data();
      }
      value->CopyValuePrefix(bytes, Integer(byteCount));
      WriteField(field, record, bytes);
    }
  }
  // Only the key's own bytes: every walk and comparison reads no further.
  BuildKey(record, key);
  return true;
}

// Walks the keys from start to end in index order, sets the bits of their records and returns how
// many keys were wanted. A null start or end leaves that side open. With nulls 0 every key counts,
// 1 keeps only keys whose first field is NULL, 2 leaves those out. A walk with a bitmap also fills
// the view's memo.
Integer TDataCursor::WalkKeyRange(const Byte* start, bool startExclusive, const Byte* end, bool endExclusive,
                                  TRecordsBitmap* bitmap, Integer nulls) {
  const Integer size = GetKeySize();
  // Returns without clearing the bitmap, so callers must pass in an empty one for an inverted
  // range to mean no records.
  if (start && end && CompareKeys(start, end, size) > 0) return 0;
  // Whether the first field is NULL is read from its not-null byte, not from the order.
  const Integer nullOffset = FKeys.GetKeyFieldOffset(0);
  // What a NULL leaves there: nothing, except in the system fields, which are never NULL.
  const Byte nullByte = nulls != 0 && GetKeyIndex().Fields[0]->FieldNo < 0 ? 1 : 0;
  // Most indexes order their keys as plain bytes: compared inline, each key of a walk costs far less.
  const bool asBytes = FKeys.ComparesAsBytes();
  const auto compare = [&](const Byte* a, const Byte* b) {
    return asBytes ? detail::CompareKeyBytes(a, b, size) : CompareKeys(a, b, size);
  };
  TIndexFile& file = *FTable->GetIndexFile();
  TWalkMemo& memo = FView.WalkMemo;
  // With keys of 100 bytes this is 8388608 / 100 = 83886 keys. Very long keys still get
  // MaxWalkMemo of them, and a size of 0 cannot divide.
  const Integer memoKeys = Integer(std::max<Int64>(MaxWalkMemoKeyBytes / std::max(size, 1), MaxWalkMemo));
  for (Integer attempt = 0; attempt < MaxScanRestarts; ++attempt) {
    // Everything is reset on each attempt; otherwise bits and keys gathered before the index
    // changed would stay in the result.
    if (bitmap) bitmap->ClearAll();
    memo.Places.clear();
    memo.Keys.clear();
    memo.Records.clear();
    memo.Whole = false;
    memo.Index = FView.IndexNo;
    memo.KeySize = size;
    // Taken before the first key is read, so a change during or after the walk makes the count
    // differ from the memo's.
    memo.Changes = FTable->GetIndexChangeCount();
    TPageRef leaf(file);
    Integer entry = 0;
    Integer ordinal = 0;
    if (start) {
      if (!FindNearest(start, leaf, entry, ordinal)) return 0;
    } else if (!DescendCounting([](const TPage&, bool, Integer) { return 1; }, leaf, entry, ordinal)) {
      return 0;
    }
    Integer count = 0;
    bool restart = false;
    // The ordinal advances both within a leaf and on the step to the next one, so it stays the
    // rank of the current key.
    for (;; ++ordinal) {
      const Byte* key = leaf.Key(entry);
      if (end) {
        // Keys come in index order, so the first one past the end finishes the walk.
        const int upper = compare(key, end);
        if (upper > 0 || (endExclusive && upper == 0)) break;
      }
      const bool isNull = key[nullOffset] == nullByte;
      const bool wanted = nulls == 0 || (nulls == 1) == isNull;
      // An exclusive start may still be the key the search lands on, perhaps several times over;
      // equal keys are skipped one by one.
      if (wanted && (!start || !startExclusive || compare(key, start) != 0)) {
        ++count;
        const Integer record = leaf->GetEntryPointer(entry);
        if (bitmap && record >= 1 && Cardinal(record) <= bitmap->GetCount()) bitmap->Include(Cardinal(record));
        // Keys and records are kept up to memoKeys, but places only for the first MaxWalkMemo
        // keys.
        if (bitmap && count <= memoKeys) {
          memo.Keys.insert(memo.Keys.end(), key, key + size);
          if (count <= MaxWalkMemo) memo.Places.push_back({leaf->GetNumber(), entry, ordinal});
          memo.Records.push_back(record);
        }
      }
      // Entries count from 1, so the last one on the leaf equals its key count and the walk must
      // then step to the next leaf.
      if (entry < leaf->GetKeyCount()) {
        ++entry;
        continue;
      }
      const TStep step = StepEntry(leaf, entry, true);
      if (step == TStep::End) break;
      // The position can no longer be relied on once the index has changed, so the attempt is
      // dropped and not continued.
      if (step == TStep::Changed) {
        restart = true;
        break;
      }
    }
    if (!restart) {
      // Only a memo that holds every key of the range may stand for the whole result; a longer
      // walk leaves just its beginning there.
      memo.Whole = bitmap && count <= memoKeys;
      return count;
    }
  }
  RaiseIndexCorrupt();
}

// Both ends are included and NULL keys are not treated apart.
void TDataCursor::ScanKeyRange(const Byte* start, const Byte* end, TRecordsBitmap& bitmap) {
  bitmap.ClearAll();
  WalkKeyRange(start, false, end, false, &bitmap, 0);
}

// The rank of a key: how many keys lie before it, with equal ones counted when including is set. A
// null key counts the whole index.
Integer TDataCursor::KeysBefore(const Byte* key, bool including) {
  const Integer size = GetKeySize();
  // An inner entry's key is its child's first key: the children before the last one that starts
  // before the key lie wholly before it, so their counts add up and only that child is entered.
  auto before = [&](const TPage& page) {
    // Binary search for the number of entries before the key. On a page with 10, 20, 20, 30 and
    // the key 20, the result is 1, or 3 when equal keys are included.
    Integer low = 0, high = page.GetKeyCount();
    while (low < high) {
      const Integer middle = (low + high) / 2;
      const int c = key == nullptr ? -1 : CompareKeys(page.GetEntryKey(middle + 1), key, size);
      if (c < 0 || (including && c == 0))
        low = middle + 1;
      else
        high = middle;
    }
    return low;
  };
  Integer onLeaf = 0;
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  const bool any = DescendCounting(
      [&](const TPage& page, bool isLeaf, Integer) {
        const Integer n = before(page);
        // A key below everything on the page gives 0, yet some child must be entered, so the first
        // one is taken.
        if (!isLeaf) return std::max<Integer>(n, 1);
        // Remembered apart, because returning 1 makes the descent stop at the leaf's first entry.
        onLeaf = n;
        return Integer(1);
      },
      leaf, entry, ordinal);
  // The ordinal is that of the leaf's first entry. If it is 41 and 3 keys on the leaf come before
  // the key, the rank is 40 + 3 = 43. An empty index gives 0.
  return any ? ordinal - 1 + onLeaf : 0;
}

// Takes the difference of two ranks and so reads only the paths to the ends, not the keys between
// them. For keys 10, 20, 20, 30 the range > 10 to <= 20 is 3 - 1 = 2.
Integer TDataCursor::CountKeyRange(const Byte* start, bool startExclusive, const Byte* end, bool endExclusive) {
  const Integer size = GetKeySize();
  if (start && end && CompareKeys(start, end, size) > 0) return 0;
  // Without counts in its inner entries the index has no ranks to give.
  if (GetKeyIndex().NoKeyStatistics) return WalkKeyRange(start, startExclusive, end, endExclusive, nullptr, 0);
  const Integer first = start ? KeysBefore(start, startExclusive) : 0;
  const Integer last = KeysBefore(end, !endExclusive);
  // A range from 20 to 20 with both ends excluded would give 1 - 3 for those same keys, hence the
  // lower limit of 0.
  return std::max<Integer>(last - first, 0);
}

Integer TDataCursor::CountKeysInRange(const Byte* start, const Byte* end) {
  return CountKeyRange(start, false, end, false);
}

// Turns one ordering into the single bound it sets; the other side stays empty, which means open.
// Low and high are the value's key padded down and up, so they enclose all keys that hold the
// value.
void TDataCursor::OrderingBounds(Byte op, const Byte* low, const Byte* high, TKeyBounds& bounds) const {
  // In index terms a descending field turns > into "before" and < into "after".
  const bool above = (op == opGreater || op == opGreaterEqual) != GetKeyIndex().FieldDescending[0];
  const bool strict = op == opGreater || op == opLess;
  bounds = TKeyBounds{};
  // For an ascending field, > starts after high, >= starts at low, < ends before low and <= ends
  // at high. For a descending field > ends before low and >= ends at high.
  const Byte* key = above == strict ? high : low;
  const Integer size = GetKeySize();
  if (above) {
    bounds.StartKey.assign(key, key + size);
    bounds.StartExclusive = strict;
  } else {
    bounds.EndKey.assign(key, key + size);
    bounds.EndExclusive = strict;
  }
}

TKeyBounds TDataCursor::FirstFieldBounds(const TFieldDesc& field, Byte op, TExpToken* value) {
  // Covers the first field with its not-null byte. For offset 0 and size 4 that is 5 bytes; the
  // padding starts behind them, so keys with this value are covered whatever their later fields
  // hold.
  const Integer length = FKeys.GetKeyFieldOffset(0) + 1 + FKeys.GetKeyFieldSize(0);
  std::array<Byte, KeyBufferSize> low;
  BuildValueKey(field, value, low.data());
  std::array<Byte, KeyBufferSize> high;
  std::memcpy(high.data(), low.data(), size_t(GetKeySize()));
  PadKeyLow(low.data(), length);
  PadKeyHigh(high.data(), length);
  TKeyBounds bounds;
  OrderingBounds(op, low.data(), high.data(), bounds);
  return bounds;
}

// Scans two opposite orderings of the current index's first field in one walk. It returns false
// before touching the bitmap when they do not form a range, and callers then fall back to separate
// scans.
bool TDataCursor::ScanComparisonPair(TRecordsBitmap& bitmap, Byte op1, TExpToken* value1, Byte op2,
                                     TExpToken* value2) {
  const TCursorIndexInfo& index = GetKeyIndex();
  if (IsPhysicalOrder() || index.FieldCount == 0 || !index.Fields[0]) return false;
  const TFieldDesc& field = *index.Fields[0];
  if (!IsOrdering(op1) || !IsOrdering(op2) || !value1 || !value2 || value1->IsNull || value2->IsNull) return false;
  const bool upward1 = op1 == opGreater || op1 == opGreaterEqual;
  const bool upward2 = op2 == opGreater || op2 == opGreaterEqual;
  // Two bounds on the same side leave the other end open and cannot be read as one range.
  if (upward1 == upward2) return false;
  const TKeyBounds first = FirstFieldBounds(field, op1, value1);
  const TKeyBounds second = FirstFieldBounds(field, op2, value2);
  // Opposite directions: one gives the start, the other the end.
  const TKeyBounds& from = first.StartKey.empty() ? second : first;
  const TKeyBounds& to = first.StartKey.empty() ? first : second;
  bitmap.ClearAll();
  // The last argument leaves NULL keys out, wherever the index order has put them.
  WalkKeyRange(from.Start(), from.StartExclusive, to.End(), to.EndExclusive, &bitmap, 2);
  return true;
}

// Replaces the bitmap with the records whose first index field satisfies the comparison. The right
// index must already be current; in physical order the bitmap stays empty.
void TDataCursor::ScanComparison(TRecordsBitmap& bitmap, Byte op, Integer prefixLength, TExpToken* value) {
  bitmap.ClearAll();
  const TCursorIndexInfo& index = GetKeyIndex();
  if (IsPhysicalOrder() || index.FieldCount == 0 || !index.Fields[0]) return;
  const TFieldDesc& field = *index.Fields[0];
  const bool isString = field.DataType == FIELD_TYPE_STRING;
  const Integer length = FKeys.GetKeyFieldOffset(0) + 1 + FKeys.GetKeyFieldSize(0);
  // With a prefix only that many characters stay fixed. For offset 0 and prefix 3, 4 bytes are
  // kept and the rest is padded, so low and high enclose every text that starts with those three
  // characters.
  const Integer fill =
      prefixLength > 0 ? std::min<Integer>(FKeys.GetKeyFieldOffset(0) + 1 + prefixLength, length) : length;
  // NULL keys are told by their not-null byte: 1 keeps only them, 2 leaves them out. No
  // padded lowest or highest key is trusted to bound a collation.
  constexpr Integer onlyNulls = 1, noNulls = 2;
  // Compared with NULL, the operators =, >= and <= keep the NULL keys, <> keeps the others, and
  // strict orderings keep nothing.
  if (!value || value->IsNull) {
    switch (op) {
      case opEqual:
      case opGreaterEqual:
      case opLessEqual:
        WalkKeyRange(nullptr, false, nullptr, false, &bitmap, onlyNulls);
        return;
      case opNotEqual:
        WalkKeyRange(nullptr, false, nullptr, false, &bitmap, noNulls);
        return;
      default:
        return;
    }
  }
  std::array<Byte, KeyBufferSize> low;
  BuildValueKey(field, value, low.data());
  std::array<Byte, KeyBufferSize> high;
  std::memcpy(high.data(), low.data(), size_t(GetKeySize()));
  PadKeyLow(low.data(), fill);
  PadKeyHigh(high.data(), fill);
  switch (op) {
    case opEqual:
      WalkKeyRange(low.data(), false, high.data(), false, &bitmap, noNulls);
      return;
    case opNotEqual: {
      // NULLs differ from every value.
      WalkKeyRange(nullptr, false, nullptr, false, &bitmap, 0);
      TRecordsBitmap work(bitmap.GetCount());
      WalkKeyRange(low.data(), false, high.data(), false, &work, noNulls);
      // Inverting the equal records also sets the bits of records without a key; intersecting with
      // the walk over all keys drops them.
      work.Invert();
      bitmap.AndWith(work);
      return;
    }
    default:
      break;
  }
  TKeyBounds bounds;
  OrderingBounds(op, low.data(), high.data(), bounds);
  WalkKeyRange(bounds.Start(), bounds.StartExclusive, bounds.End(), bounds.EndExclusive, &bitmap, noNulls);
  // A NULL text reads as the empty text, below every other; other NULLs satisfy no order.
  if (isString && (op == opLess || op == opLessEqual)) {
    TRecordsBitmap work(bitmap.GetCount());
    WalkKeyRange(nullptr, false, nullptr, false, &work, onlyNulls);
    bitmap.OrWith(work);
  }
}

// Builds both ends of a condition's range from the value's key, which comes in through startKey
// and is overwritten there. For BETWEEN the caller supplies both keys. startKey must hold
// KeyBufferSize bytes, since that many are copied.
void TDataCursor::GetConditionKeyRange(Byte op, bool isString, bool includeNulls, bool valueIsNull, Byte* endKey,
                                       Byte* startKey, Integer prefixLength, Integer keyLength) {
  const Integer size = GetKeySize();
  const Integer notNull = FKeys.GetKeyFieldOffset(0);
  // Bytes of the value that count: the not-null byte and the prefix, or the whole field.
  const Integer kept = prefixLength > 0 ? notNull + 1 + prefixLength : notNull + 1 + keyLength;
  const bool descending = GetKeyIndex().FieldDescending[0];
  // A copy, because the stepping below reads the value while writing startKey.
  std::vector<Byte> value(startKey, startKey + KeyBufferSize);
  // No order holds between NULL and other values here, so >= and <= NULL can only mean equality
  // with NULL.
  if (!isString && valueIsNull && (op == opGreaterEqual || op == opLessEqual)) op = opEqual;
  if (op == opBetween || op == opNotBetween) {
    if (descending) std::swap_ranges(startKey, startKey + size, endKey);
  } else if (IsOrdering(op)) {
    // In a descending index larger values come first, so the direction is turned round once and
    // the rest can think in key order.
    if (descending) {
      if (op == opGreater || op == opLess) op = op == opGreater ? opLess : opGreater;
      else op = op == opGreaterEqual ? opLessEqual : opGreaterEqual;
    }
    if (op == opGreater) {
      // The key just above NULL is any key whose not-null byte is set, so there is no value to
      // step from.
      if (valueIsNull && !descending)
        startKey[notNull] = 1;
      else if (!valueIsNull)
        NextKeyAbove(*this, startKey, value.data(), kept, 1);
    } else if (op == opLess) {
      if (valueIsNull && descending)
        startKey[notNull] = 1;
      else if (!valueIsNull)
        NextKeyBelow(*this, startKey, value.data(), kept, 1);
    }
    if (op == opLess || op == opLessEqual) {
      // The value's key becomes the end, and must be copied there before startKey is overwritten
      // with the lowest key.
      std::memcpy(endKey, startKey, size_t(size));
      GetLowestKey(startKey);
    } else {
      GetHighestKey(endKey);
    }
    const bool strict = op == opGreater || op == opLess;
    // Setting the not-null byte at both ends keeps the open side from running into the NULL keys.
    if (!includeNulls && !isString && (strict || !valueIsNull)) {
      startKey[notNull] = 1;
      endKey[notNull] = 1;
    }
  } else {
    std::memcpy(endKey, startKey, size_t(size));
    // Everything but NULL: with the not-null byte set at both ends and the rest padded, the range
    // spans all keys that have a value.
    if (op == opNotEqual && valueIsNull) {
      startKey[notNull] = 1;
      endKey[notNull] = 1;
    }
  }
  const Integer from = valueIsNull ? notNull + 1 : kept;
  // Only the ends taken from the value are padded; the lowest or highest key on the open side is
  // already complete.
  if (!IsOrdering(op) || op == opGreaterEqual || op == opGreater) PadKeyLow(startKey, from);
  if (!IsOrdering(op) || op == opLessEqual || op == opLess) PadKeyHigh(endKey, from);
}

Integer TDataCursor::EstimateConditionCount(Byte op, TExpToken* column, Integer prefixLength, TExpToken* value) {
  (void)column;
  const TCursorIndexInfo& index = GetKeyIndex();
  if (IsPhysicalOrder() || index.FieldCount == 0 || !index.Fields[0]) return 0;
  const TFieldDesc& field = *index.Fields[0];
  const bool isString = field.DataType == FIELD_TYPE_STRING;
  if (!value || value->IsNull) {
    if ((!isString && (op == opGreater || op == opLess)) || (isString && op == opLess)) return 0;
  }
  // Counted from the tree by the ranks of the range's ends: the same keys the scan would walk,
  // without walking them.
  const Integer size = GetKeySize();
  const Integer nullOffset = FKeys.GetKeyFieldOffset(0);
  // The keys whose first field is NULL: one run, told by the not-null byte; system fields have none.
  std::array<Byte, KeyBufferSize> nullLow{}, nullHigh{};
  // A zero not-null byte with everything after it padded down or up encloses all keys whose first
  // field is NULL.
  PadKeyLow(nullLow.data(), nullOffset + 1);
  PadKeyHigh(nullHigh.data(), nullOffset + 1);
  const bool nullable = field.FieldNo >= 0;
  auto nulls = [&] { return nullable ? CountKeyRange(nullLow.data(), false, nullHigh.data(), false) : 0; };
  auto total = [&] { return CountKeyRange(nullptr, false, nullptr, false); };
  if (!value || value->IsNull) {
    switch (op) {
      case opEqual:
      case opGreaterEqual:
      case opLessEqual:
        return nulls();
      case opNotEqual:
        return total() - nulls();
      default:
        return 0;
    }
  }
  const Integer length = nullOffset + 1 + FKeys.GetKeyFieldSize(0);
  const Integer fill = prefixLength > 0 ? std::min<Integer>(nullOffset + 1 + prefixLength, length) : length;
  std::array<Byte, KeyBufferSize> low;
  BuildValueKey(field, value, low.data());
  std::array<Byte, KeyBufferSize> high;
  std::memcpy(high.data(), low.data(), size_t(size));
  PadKeyLow(low.data(), fill);
  PadKeyHigh(high.data(), fill);
  if (op == opEqual) return CountKeyRange(low.data(), false, high.data(), false);
  // NULLs differ from every value.
  if (op == opNotEqual) return std::max<Integer>(total() - CountKeyRange(low.data(), false, high.data(), false), 0);
  // The rank difference also counts NULL keys that fall between the bounds; WalkKeyRange would
  // leave those out by their not-null byte, so they are subtracted below.
  TKeyBounds bounds;
  OrderingBounds(op, low.data(), high.data(), bounds);
  Integer count = CountKeyRange(bounds.Start(), bounds.StartExclusive, bounds.End(), bounds.EndExclusive);
  // The NULL run inside the range satisfies no order, except a NULL text, which reads as the
  // empty text below every other, wherever the index puts it.
  if (nullable) {
    // The overlap of the range with the NULL run: the later start and the earlier end. Where the
    // two do not meet, the start lies after the end and the count is 0. For < 10 in ascending
    // order with 3 NULL keys at the front, the overlap is those 3.
    const Byte* from = bounds.Start() && CompareKeys(bounds.Start(), nullLow.data(), size) > 0 ? bounds.Start()
                                                                                             : nullLow.data();
    const Byte* to =
        bounds.End() && CompareKeys(bounds.End(), nullHigh.data(), size) < 0 ? bounds.End() : nullHigh.data();
    // An end is exclusive only if it came from the range; the ends of the NULL run belong to it.
    count -= CountKeyRange(from, from == bounds.Start() && bounds.StartExclusive, to,
                           to == bounds.End() && bounds.EndExclusive);
    if (isString && (op == opLess || op == opLessEqual)) count += nulls();
  }
  return std::max<Integer>(count, 0);
}

// Returns -1 when the bounds do not form one range, which differs from 0, an empty range.
Integer TDataCursor::EstimateBetweenCount(TExpToken* lower, TExpToken* upper) {
  const TCursorIndexInfo& index = GetKeyIndex();
  if (IsPhysicalOrder() || index.FieldCount == 0 || !index.Fields[0] || !lower || !upper || lower->IsNull ||
      upper->IsNull)
    return -1;
  const TFieldDesc& field = *index.Fields[0];
  const TKeyBounds from = FirstFieldBounds(field, opGreaterEqual, lower);
  const TKeyBounds to = FirstFieldBounds(field, opLessEqual, upper);
  // On a descending field >= the lower bound ends the range instead of starting it.
  const TKeyBounds& first = from.StartKey.empty() ? to : from;
  const TKeyBounds& last = from.StartKey.empty() ? from : to;
  if (!first.Start() || !last.End()) return -1;
  return CountKeyRange(first.Start(), first.StartExclusive, last.End(), last.EndExclusive);
}

// --- levels and estimates ------------------------------------------------------------------------------

namespace {

// The bytes of the keys plus a surcharge, 30 percent when compressed and 40 percent when not. 1000
// keys of 20 bytes cost 26000 or 28000. The result is compared with record bytes, so both are in
// the same unit.
Int64 IndexCost(Integer records, Integer keySize, Byte compression) {
  const Int64 bytes = Int64(records) * keySize;
  const double extra = double(bytes) * (compression != INDEX_COMPRESS_NONE ? 0.3 : 0.4);
  return bytes + Int64(extra);
}

}  // namespace

// Must accept only pairs that EvaluateBoundedRange can scan, or an AND would be costed as one walk
// and run as two. Both halves need their levels first. Count and cost are written only on success.
bool TDataCursor::EstimateBoundedRange(TExpToken* a, TExpToken* b, Integer& count, Int64& cost) {
  // The pair the filter scans as one range: two orders of one column, one up, one down.
  auto plain = [](const TExpToken* c) {
    return c && c->Kind == tkBinaryOperator && IsOrdering(c->Code) && c->OptimizationLevel == 2 && c->Left &&
           c->Left->Kind == tkColumnName && c->Right && c->Right->Kind == tkConstant && !c->Right->IsNull;
  };
  if (!plain(a) || !plain(b) || a->Left->FieldNumber != b->Left->FieldNumber) return false;
  const bool upA = a->Code == opGreater || a->Code == opGreaterEqual;
  const bool upB = b->Code == opGreater || b->Code == opGreaterEqual;
  if (upA == upB) return false;
  TCursorIndexGuard restore(*this);
  TExpToken* column = nullptr;
  if (!SelectConditionIndex(a, column)) return false;
  const Integer index = GetIndexNumber();
  if (!SelectConditionIndex(b, column) || GetIndexNumber() != index) return false;
  const TCursorIndexInfo& info = GetKeyIndex();
  if (IsPhysicalOrder() || info.FieldCount == 0 || !info.Fields[0]) return false;
  const TFieldDesc& field = *info.Fields[0];
  const TKeyBounds first = FirstFieldBounds(field, a->Code, a->Right);
  const TKeyBounds second = FirstFieldBounds(field, b->Code, b->Right);
  const TKeyBounds& from = first.StartKey.empty() ? second : first;
  const TKeyBounds& to = first.StartKey.empty() ? first : second;
  if (!from.Start() || !to.End()) return false;
  count = CountKeyRange(from.Start(), from.StartExclusive, to.End(), to.EndExclusive);
  cost = IndexCost(count, GetKeySize(), info.Compression);
  return true;
}

namespace {

// A node's level, and with estimates its rows and cost.
Byte StoreLevel(TExpToken* node, bool estimate, Byte level, Integer count, Int64 cost) {
  // Without estimates the node's earlier row count and cost stay as they were.
  node->OptimizationLevel = level;
  if (estimate) {
    node->EstimatedRecords = count;
    node->EstimatedCost = cost;
  }
  return level;
}

}  // namespace

// Sets levels from the leaves upward, and with estimate also rows and cost. The guard covers the
// helpers as well, which change the current index freely.
Byte TDataCursor::OptimizeExpression(TExpToken* node, bool estimate) {
  if (!node) return 0;
  TCursorIndexGuard restore(*this);
  const Integer records = std::max<Integer>(GetPhysicalRecordCount(), 0);
  const Int64 recordSize = GetPhysicalRecordSize();
  // Such a node is evaluated once for the whole table, so no record needs reading and it counts as
  // fully answered.
  if (!ReferencesColumn(node)) return StoreLevel(node, estimate, 2, records, records * recordSize);
  if (node->Kind == tkUnaryOperator && node->Code == opNot) {
    // Never above 1, so an OR over a NOT does not reach level 2 and EvaluateInto tests it record
    // by record.
    const Byte level = OptimizeExpression(node->Left, estimate) > 0 ? 1 : 0;
    const Integer count = node->Left->EstimatedRecords;
    return StoreLevel(node, estimate, level, count, node->Left->EstimatedCost + count * recordSize);
  }
  if (node->Kind == tkUnaryOperator && (node->Code == opNegate || node->Code == opPlusSign)) {
    const Byte level = OptimizeExpression(node->Left, estimate);
    return StoreLevel(node, estimate, level, node->Left->EstimatedRecords, node->Left->EstimatedCost);
  }
  if (node->Kind == tkBinaryOperator && node->Code == opOr) return OptimizeOr(node, estimate);
  if (node->Kind == tkBinaryOperator && node->Code == opAnd) return OptimizeAnd(node, estimate);
  if (IsTextSearchCondition(node)) return OptimizeTextSearch(node, estimate);
  return OptimizeCondition(node, estimate);
}

Byte TDataCursor::OptimizeOr(TExpToken* node, bool estimate) {
  TExpToken* a = node->Left;
  TExpToken* b = node->Right;
  const Byte la = OptimizeExpression(a, estimate);
  const Byte lb = OptimizeExpression(b, estimate);
  const Byte level = CombineOptimisationOr(la, lb);
  // The sum is an upper estimate: records that satisfy both sides are counted twice.
  if (level > 0)
    return StoreLevel(node, estimate, level, a->EstimatedRecords + b->EstimatedRecords,
                      a->EstimatedCost + b->EstimatedCost);
  const Integer records = std::max<Integer>(GetPhysicalRecordCount(), 0);
  return StoreLevel(node, estimate, 0, records, records * GetPhysicalRecordSize());
}

Byte TDataCursor::OptimizeAnd(TExpToken* node, bool estimate) {
  TExpToken* a = node->Left;
  TExpToken* b = node->Right;
  const Byte la = OptimizeExpression(a, estimate);
  const Byte lb = OptimizeExpression(b, estimate);
  const Byte level = CombineOptimisationAnd(la, lb);
  if (!estimate) return StoreLevel(node, estimate, level, 0, 0);
  // Both bounds of one range: read together, its keys are all either costs; neither half is
  // worth reading alone.
  Integer within = 0;
  Int64 cost = 0;
  // Both halves get the same cost and stay at level 2, so neither is demoted below and
  // EvaluateBoundedRange still accepts the pair.
  if (EstimateBoundedRange(a, b, within, cost)) {
    for (TExpToken* side : {a, b}) {
      side->EstimatedRecords = within;
      side->EstimatedCost = cost;
    }
    return StoreLevel(node, estimate, 2, within, cost);
  }
  if (a->EstimatedCost == b->EstimatedCost)
    return StoreLevel(node, estimate, level, std::min(a->EstimatedRecords, b->EstimatedRecords), a->EstimatedCost);
  TExpToken* cheaper = a->EstimatedCost < b->EstimatedCost ? a : b;
  TExpToken* other = cheaper == a ? b : a;
  // The other side then runs only over the cheaper side's records.
  const Int64 recordSize = GetPhysicalRecordSize();
  // If the cheaper side leaves 50 records of 200 bytes, testing them costs 10000; another side
  // priced at 28000 is then better not read from its index. Level 0 makes EvaluateInto test it on
  // the remaining candidates, and the AND falls to level 1.
  if (cheaper->EstimatedRecords * recordSize < other->EstimatedCost) {
    other->OptimizationLevel = 0;
    other->EstimatedRecords = cheaper->EstimatedRecords;
    other->EstimatedCost = cheaper->EstimatedRecords * recordSize;
  }
  return StoreLevel(node, estimate, CombineOptimisationAnd(a->OptimizationLevel, b->OptimizationLevel),
                    std::min(a->EstimatedRecords, b->EstimatedRecords), a->EstimatedCost + b->EstimatedCost);
}

Byte TDataCursor::OptimizeTextSearch(TExpToken* node, bool estimate) {
  if (!estimate) return StoreLevel(node, estimate, 2, 0, 0);
  // Not restored here: the guard in OptimizeExpression does that.
  SelectIndex(TextIndexSlot);
  const TExpToken* words = node->Left->GetArgument(0);
  const TExpToken* searched = node->Left->GetArgument(1);
  const String text = words->GetValueText();
  // Without key statistics the count is taken as 0, so the search also costs 0 and tends to run
  // first in an AND chain.
  const Integer count =
      GetKeyIndex().NoKeyStatistics
          ? 0
          : EstimateTextSearch(searched->FieldNumber, searched->ColumnName, Integer(text.size()), text.c_str());
  return StoreLevel(node, estimate, 2, count, IndexCost(count, TextIndexKeyLength, GetKeyIndex().Compression));
}

Byte TDataCursor::OptimizeCondition(TExpToken* node, bool estimate) {
  const Int64 recordSize = GetPhysicalRecordSize();
  TExpToken* column = nullptr;
  // The node kind is checked first, so an index is selected only for conditions that can use one.
  // Everything below relies on that index being current.
  if (!(IsComparison(node) || node->Kind == tkExtendedOperator) || !SelectConditionIndex(node, column)) {
    const Integer records = std::max<Integer>(GetPhysicalRecordCount(), 0);
    return StoreLevel(node, estimate, 0, records, records * recordSize);
  }
  const Integer prefix = node->Kind == tkCompareOperator ? node->PrefixLength : 0;
  // A prefix with <> is only narrowed by the index, and EvaluateComparison tests each candidate
  // again. The cost below therefore adds the reading of those records.
  const Byte level = prefix > 0 && node->Code == opNotEqual ? 1 : 2;
  if (!estimate) return StoreLevel(node, estimate, level, 0, 0);
  const Integer keySize = GetKeySize();
  const Byte compression = GetKeyIndex().Compression;
  const Integer count = EstimateIndexedCount(node, column, prefix);
  Int64 cost = IndexCost(count, keySize, compression);
  if (level == 1) cost += count * recordSize;
  return StoreLevel(node, estimate, level, count, cost);
}

Integer TDataCursor::EstimateIndexedCount(TExpToken* node, TExpToken* column, Integer prefix) {
  if (IsComparison(node)) return EstimateConditionCount(node->Code, column, prefix, node->Right);
  Integer count = 0;
  if (node->Code == opInList || node->Code == opNotInList) {
    // Adds up one count per listed value, so a value listed twice is counted twice.
    for (Integer i = 1; i < node->ArgumentCount(); ++i)
      count += EstimateConditionCount(node->Code == opInList ? opEqual : opNotEqual, column, 0, node->GetArgument(i));
    return count;
  }
  // Both ends of the range at once: either half alone may hold most of the table.
  count = EstimateBetweenCount(node->GetArgument(1), node->GetArgument(2));
  // The range lies inside both halves, so the smaller half is the closer upper limit.
  if (count < 0)
    return std::min(EstimateConditionCount(opGreaterEqual, column, 0, node->GetArgument(1)),
                    EstimateConditionCount(opLessEqual, column, 0, node->GetArgument(2)));
  // Counted against all keys, NULL ones included, as ScanBetween does for its complement.
  if (node->Code == opNotBetween) return std::max<Integer>(CountKeyRange(nullptr, false, nullptr, false) - count, 0);
  return count;
}

namespace {

// The better of two conditions to run first.
const TExpToken* BetterCondition(const TExpToken* x, const TExpToken* y, bool estimate) {
  if (estimate && x->EstimatedCost != y->EstimatedCost) {
    // A side demoted by OptimizeAnd can show the lower cost, but that cost holds only after the
    // other side has narrowed the candidates. It must not go ahead of a side that has an index.
    if (y->EstimatedCost < x->EstimatedCost && (y->OptimizationLevel != 0 || x->OptimizationLevel == 0)) return y;
    return x;
  }
  // With equal or no costs the higher level goes first; a tie keeps the present order.
  if ((x->OptimizationLevel == 0 && y->OptimizationLevel > 0) ||
      (x->OptimizationLevel == 1 && y->OptimizationLevel == 2))
    return y;
  return x;
}

}  // namespace

// Sorts each AND by itself and then its two halves, without moving conditions between levels of
// the chain. It reads levels and costs, so OptimizeExpression must run first. Returns whether
// anything was swapped.
bool TDataCursor::ReorderAndChain(TExpToken* node, bool estimate) {
  if (!node) return false;
  node->ChainDepth = 1;
  if (node->Kind != tkBinaryOperator || node->Code != opAnd || !node->Left || !node->Right) return false;
  bool moved = false;
  if (BetterCondition(node->Left, node->Right, estimate) == node->Right) {
    std::swap(node->Left, node->Right);
    moved = true;
  }
  // The call stands before the || so that an earlier swap does not cut the recursion short.
  moved = ReorderAndChain(node->Left, estimate) || moved;
  moved = ReorderAndChain(node->Right, estimate) || moved;
  return moved;
}
