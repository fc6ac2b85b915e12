// The local implementation's search.
#include <algorithm>
#include <array>
#include <cstring>
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// Onto the first visible record from the searched place on; false when none follows and the
// cursor went back to the last one.
bool SettleAfterSearch(TDataCursor& c) {
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  // An empty view has both flags set. There is no last record to go back to, so this returns true,
  // and callers must test the flags themselves.
  if (!c.GetEOF() || c.GetBOF()) return true;
  c.MoveToLast();
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  return false;
}

}  // namespace

// Looks up a key, given ready-made or built from a record. With nearest, the cursor may rest on a
// following record, and the result tells whether the search itself matched; without it, the record
// reached must carry the key.
bool TLocalCursorBackend::FindNearest(const Byte* keyOrRecord, bool asKey, Integer fieldCount, bool nearest,
                                      Integer partialLength, Byte* result) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) return false;
  TCursorReadGuard read(c);
  // On the stack: two heap blocks a lookup were waits on the allocator's locks with many sessions.
  std::array<Byte, KeyBufferSize> key{};
  if (asKey)
    std::memcpy(key.data(), keyOrRecord, size_t(c.GetKeySize()));
  else
    c.BuildKey(keyOrRecord, key.data());
  const Integer count = c.GetKeyIndex().FieldCount;
  // A whole-key search needs a unique index. With three key fields, a fieldCount of 1 or 2 is
  // partial, while 3, or 0 without a partial length, is whole. On an index that isn't unique each
  // search is treated as partial.
  const bool partial = (fieldCount >= 1 && fieldCount <= count - 1) || !c.GetKeyIndex().Unique ||
                       (fieldCount == 0 && partialLength > 0);
  Integer length = c.GetKeySize();
  bool found = false;
  if (partial) {
    length = FState.Keys.GetPartialKeyLength(fieldCount, partialLength);
    // What follows the prefix is padded low so that the search arrives at the first entry with
    // that prefix. Comparing just length bytes then tells whether such an entry exists.
    c.PadKeyLow(key.data(), length);
    FState.Steps.KeySearch(key.data(), true);
    found = c.GetRecordCount() != 0 && !(FState.View.AtBOF && FState.View.AtEOF) &&
            c.CompareKeys(FState.View.CurrentKey.data(), key.data(), length) == 0;
  } else {
    found = FState.Steps.KeySearch(key.data(), nearest);
  }
  if (!SettleAfterSearch(c)) {
    // Nothing visible follows the place searched for. The last record has been loaded, but AtEOF
    // is set again so that the caller can tell; an empty view keeps its two flags.
    if (!(FState.View.AtBOF && FState.View.AtEOF)) FState.View.AtEOF = true;
    found = false;
  }
  // Settling may have passed over a hidden match to a record with another key, so the key is
  // rebuilt from the loaded record and compared again.
  if (found && !nearest) {
    std::array<Byte, KeyBufferSize> reached{};
    c.BuildKey(FState.Records[0]->GetDataPtr(), reached.data());
    found = FState.View.HasCurrentRecord() && c.CompareKeys(reached.data(), key.data(), length) == 0;
  }
  // Copied even when nothing was found: the caller then gets the record the cursor came to rest
  // on.
  if (result) std::memcpy(result, FState.Records[0]->GetDataPtr(), size_t(FState.Layout.RecordSize));
  return found;
}

// Places the cursor at the first entry from the prefix on and reports nothing back. Unlike
// FindNearest it doesn't settle on a visible record afterwards.
void TLocalCursorBackend::FindKeyPrefix(const Byte* record, Integer fieldCount) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) return;
  TCursorReadGuard read(c);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  c.BuildKey(record, key.data());
  const Integer count = c.GetKeyIndex().FieldCount;
  if ((fieldCount >= 1 && fieldCount <= count - 1) || (fieldCount == 0 && !c.GetKeyIndex().Unique))
    c.PadKeyLow(key.data(), FState.Keys.GetPartialKeyLength(fieldCount, 0));
  else if (!c.GetKeyIndex().Unique)
    c.PadKeyLow(key.data(), FState.Keys.GetPartialKeyLength(fieldCount, 0));
  FState.Steps.KeySearch(key.data(), true);
  // A key beyond the last entry leaves the cursor on the last record, with the end mark cleared
  // unless the view is empty.
  if (FState.View.AtEOF && !FState.View.AtBOF) {
    c.MoveToLast();
    if (!(FState.View.AtBOF && FState.View.AtEOF)) FState.View.AtEOF = false;
  }
  c.LoadCurrentRecord(BufferDirectionNone);
}

// Finds an exact key directly in the index, with no nearest match.
bool TLocalCursorBackend::FindKey(const Byte* record, Byte* result) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) return false;
  TCursorReadGuard read(c);
  // BuildKey writes the key's own bytes; nothing reads beyond them.
  std::array<Byte, KeyBufferSize> key;
  c.BuildKey(record, key.data());
  // On an index that isn't unique the last 4 bytes of the key are left out of the match: a key of
  // 24 bytes is compared over 20.
  const Integer length = c.GetKeySize() - (c.GetKeyIndex().Unique ? 0 : 4);
  TPageRef leaf(*c.GetTable()->GetIndexFile());
  Integer entry = 0;
  // On a miss result is left untouched, and the flags below aren't cleared.
  if (!FState.Steps.SearchExact(key.data(), length, leaf, entry)) return false;
  // The index page is let go before the record is loaded; the search has already done its work
  // with it.
  leaf.Release();
  FState.View.AtBOF = FState.View.AtEOF = false;
  c.LoadCurrentRecord(BufferDirectionNone);
  if (result) std::memcpy(result, FState.Records[0]->GetDataPtr(), size_t(FState.Layout.RecordSize));
  return true;
}

// Finds a record by field values, through an index if one fits and otherwise by a filtered scan.
// The values come laid out as a record, and partialLength applies to the last field.
bool TLocalCursorBackend::Locate(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
                                 Integer partialLength, Byte* result) {
  TDataCursor& c = FCursor;
  if (!c.GetTable() || fieldCount < 1 || fieldCount > MaxIndexKeyFields) return false;
  // Checked before the numbers are used, since they index Descs below as number minus 1.
  for (Integer i = 0; i < fieldCount; ++i)
    if (fields[i] < 1 || fields[i] > FState.Layout.FieldCount) FState.Steps.FailField(IntToStr(fields[i]));
  TCursorReadGuard read(c);
  bool anyString = false;
  for (Integer i = 0; i < fieldCount; ++i)
    if (FState.Layout.Descs[size_t(fields[i] - 1)].DataType == FIELD_TYPE_STRING) anyString = true;
  Integer fitting = -1;
  // The first index that fits is taken. It must begin with the same fields in the same order: one
  // on A, B, C serves a search on A, B but not on B, A. Case sensitivity matters just when a
  // string is among them.
  for (Integer slot = 0; slot <= c.GetIndexCount() && fitting < 0; ++slot) {
    const TIndexDesc& desc = c.GetTable()->GetIndexDesc(slot);
    if (desc.FieldCount < fieldCount) continue;
    bool fits = !anyString || desc.CaseInsensitive == caseInsensitive;
    for (Integer i = 0; i < fieldCount && fits; ++i)
      fits = desc.FieldNumbers[size_t(i)] == SmallInt(fields[i]);
    if (fits) fitting = slot;
  }
  // In a ranged view no index but the current one will do; any other fit falls back to the scan.
  if (fitting >= 0 && (!FState.View.Ranged || fitting == FState.View.IndexNo))
    return LocateByIndex(fitting, fieldCount, values, partialLength, result);
  return LocateByScan(fieldCount, fields, values, caseInsensitive, partialLength, result);
}

// Searches through the given index, then returns the cursor to the index it had. The cursor isn't
// put back to its earlier record on a miss, unlike in LocateByScan.
bool TLocalCursorBackend::LocateByIndex(Integer indexNo, Integer fieldCount, const Byte* values,
                                        Integer partialLength, Byte* result) {
  TDataCursor& c = FCursor;
  const Integer remembered = FState.View.IndexNo;
  c.SelectIndex(indexNo);
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  c.BuildKey(values, key.data());
  const bool wholeUnique =
      partialLength <= 0 && c.GetKeyIndex().Unique && fieldCount == Integer(c.GetKeyIndex().FieldCount);
  // With a partial length the last field counts by that length and the ones before it in full:
  // three fields and length 5 ask for the length of 2 whole fields plus 5.
  const Integer length = wholeUnique ? c.GetKeySize()
                                     : (partialLength > 0 ? FState.Keys.GetPartialKeyLength(fieldCount - 1, partialLength)
                                                          : FState.Keys.GetPartialKeyLength(fieldCount, 0));
  bool found = false;
  if (wholeUnique) {
    found = FState.Steps.KeySearch(key.data(), true);
  } else {
    c.PadKeyLow(key.data(), length);
    FState.Steps.KeySearch(key.data(), true);
    found = c.GetRecordCount() != 0 && !(FState.View.AtBOF && FState.View.AtEOF) &&
            c.CompareKeys(FState.View.CurrentKey.data(), key.data(), length) == 0;
  }
  if (!SettleAfterSearch(c)) found = false;
  std::vector<Byte> reached(size_t(KeyBufferSize), 0);
  if (remembered == indexNo) {
    c.BuildKey(FState.Records[0]->GetDataPtr(), reached.data());
    found = found && FState.View.HasCurrentRecord() && c.CompareKeys(reached.data(), key.data(), length) == 0;
  } else {
    // Confirm on the found record's own key before leaving the fitting index.
    c.BuildKey(FState.Records[0]->GetDataPtr(), reached.data());
    found = found && FState.View.HasCurrentRecord() && c.CompareKeys(reached.data(), key.data(), length) == 0;
    // The physical number is taken before the index changes, because it is what finds the same
    // record again under the remembered one.
    const Integer physical = FState.View.HasCurrentRecord() ? FState.View.PhysicalRecNo : 0;
    c.SelectIndex(remembered);
    if (physical > 0) {
      c.SetCurrentRecord(physical);
      // The record may not be current any more once the index is switched, and then it doesn't
      // count as found.
      found = found && FState.View.HasCurrentRecord();
    } else {
      c.Reposition();
    }
  }
  if (found && result) std::memcpy(result, FState.Records[0]->GetDataPtr(), size_t(FState.Layout.RecordSize));
  return found;
}

bool TLocalCursorBackend::LocateByScan(Integer fieldCount, const Word* fields, const Byte* values,
                                       bool caseInsensitive, Integer partialLength, Byte* result) {
  TDataCursor& c = FCursor;
  // The place is saved as a bookmark and two flags, because standing before the first record, past
  // the last or in an empty view is restored by calls of its own.
  std::vector<Byte> bookmark(size_t(KeyBufferSize), 0);
  c.GetBookmark(bookmark.data());
  const bool wasBOF = FState.View.AtBOF;
  const bool wasEOF = FState.View.AtEOF;
  // field1 = value1 AND field2 = value2 ..., as the expression engine compares them.
  TExpTreePtr tree;
  for (Integer i = 0; i < fieldCount; ++i) {
    const TFieldDesc& field = FState.Layout.Descs[size_t(fields[i] - 1)];
    auto compare = std::make_unique<TExpToken>();
    compare->Kind = tkCompareOperator;
    compare->Code = opEqual;
    compare->DataType = FIELD_TYPE_BOOLEAN;
    compare->CaseInsensitive = caseInsensitive;
    // The partial length goes to the last field alone, and just if it is a string; the fields
    // before it must match in full.
    if (i == fieldCount - 1 && field.DataType == FIELD_TYPE_STRING && partialLength > 0)
      compare->PrefixLength = partialLength;
    auto* column = new TExpToken();
    column->Kind = tkColumnName;
    column->ColumnName = field.FieldName;
    column->FieldNumber = field.FieldNo;
    column->DataType = field.DataType;
    column->SubType = field.SubType;
    column->Size = field.PhysicalSize;
    column->Parent = compare.get();
    compare->Left = column;
    auto* constant = new TExpToken();
    constant->Kind = tkConstant;
    constant->Parent = compare.get();
    compare->Right = constant;
    // A null value becomes a null constant without a type, and no value is read for it.
    if (IsFieldNull(field, values)) {
      constant->IsNull = true;
    } else {
      constant->DataType = field.DataType;
      constant->SubType = field.SubType;
      // Read as the column would be, then made a constant again.
      constant->FieldNumber = field.FieldNo;
      c.GetFilterColumnValue(&c, values, constant);
      constant->FieldNumber = 0;
      // A string keeps the size that reading its value gave; other types take the field's physical
      // size.
      constant->Size = field.DataType == FIELD_TYPE_STRING ? constant->Size : field.PhysicalSize;
    }
    TExpToken* condition = compare.release();
    // Both pointers are released before joining, so that no token has two owners. The tree grows
    // to the left: three fields give (first AND second) AND third, and the first pass starts from
    // a null tree.
    TExpToken* whole = tree.release();
    AndExpTree(whole, condition);
    tree.reset(whole);
  }
  TFilter* filter =
      c.AddFilter(nullptr, String(), {.CaseInsensitive = caseInsensitive, .OwnsTree = true}, {}, tree.release());
  // Set up before the filter is activated, so that the filter is dropped on each way out,
  // including a failing activation. An error while dropping is reported, as it can't leave the
  // guard.
  TScopeExit drop([&c, filter] {
    try {
      c.DropFilter(filter, true);
    } catch (...) {
      ReportUnthrowable("Internal error dropping a search filter");
    }
  });
  c.ActivateFilter(filter);
  std::vector<Byte> record(size_t(FState.Layout.RecordSize), 0);
  // Starting ahead of the first record, a single GetNextRecord stops at the first one that passes
  // the filter. On success the cursor stays there.
  c.SetToBegin();
  if (c.GetRecordCount() != 0 && c.GetNextRecord(record.data()) == 0) {
    if (result) std::memcpy(result, record.data(), size_t(FState.Layout.RecordSize));
    return true;
  }
  // Nothing found: back where the cursor stood.
  if (wasBOF && wasEOF)
    c.SetEmpty();
  else if (wasBOF)
    c.SetToBegin();
  else if (wasEOF)
    c.SetToEnd();
  else
    c.SetToBookmark(bookmark.data(), true, true);
  return false;
}
