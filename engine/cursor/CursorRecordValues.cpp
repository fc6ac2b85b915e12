// The values a record gets from its table as it is written (auto-increment values, RecordIDs,
// the record hash) and the checks of its fields' constraints.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsAutoIncField(const TFieldDesc& f) {
  return f.DataType == FIELD_TYPE_INTEGER && f.SubType == FIELD_SUBTYPE_AUTOINC;
}

// The order of a value and a constraint's limit text: <0, 0, >0; nullopt when
// the limit does not convert (no constraint then).
struct TLimitCompare {
  // False means the pair could not be compared, and CheckConstraints then lets the value pass.
  bool Valid = true;
  int Order = 0;
};

template <typename T>
int Order3(T a, T b) {
  // Needs nothing but operator<, and two values of which neither is less than the other give 0,
  // which passes both limits.
  return a < b ? -1 : (b < a ? 1 : 0);
}

TDateTime LimitMoment(const String& text, Byte type) {
  // The keywords match in either case and are worked out anew at each check, so such a limit moves
  // with the clock.
  const String upper = UpperCase(text);
  if (upper == "CURRENT_DATE") return Date();
  if (upper == "CURRENT_TIME") return Time();
  if (upper == "CURRENT_TIMESTAMP") return Now();
  if (type == FIELD_TYPE_DATE) return TextToDate(text);
  if (type == FIELD_TYPE_TIME) return TextToTime(text);
  return TextToDateTime(text);
}

TLimitCompare CompareWithLimit(const TFieldDesc& f, const Byte* record, const String& limit, Cardinal locale) {
  TLimitCompare r;
  // Limits are kept as text and converted here, by the rules of the field's type. A conversion
  // that throws ends in the catch below as an invalid comparison, not as an error for the record
  // being written.
  try {
    switch (f.DataType) {
      case FIELD_TYPE_STRING: {
        // CheckConstraints sends null strings here while it skips other null fields, so a null
        // string is held against the limits as empty text.
        const String value = IsFieldNull(f, record) ? String() : GetStringField(f, record);
        r.Order = LocaleCompareText(locale, value, limit, 0, false);
        break;
      }
      case FIELD_TYPE_DATE:
        r.Order = Order3(DayNumberToDateTime(GetDateField(f, record)), LimitMoment(limit, f.DataType));
        break;
      case FIELD_TYPE_TIME:
        r.Order = Order3(TimeMSecsToDateTime(GetTimeField(f, record)), LimitMoment(limit, f.DataType));
        break;
      case FIELD_TYPE_TIMESTAMP: {
        TDateTime moment = 0;
        // A stored timestamp that has no date and time equivalent is left unconstrained, just like
        // a limit that does not convert.
        if (!TryTimeStampMSecsToDateTime(GetTimeStampField(f, record), moment)) return {false, 0};
        r.Order = Order3(moment, LimitMoment(limit, f.DataType));
        break;
      }
      case FIELD_TYPE_BOOLEAN:
        r.Order = Order3(int(GetBooleanField(f, record)), int(TextToBoolean(limit)));
        break;
      case FIELD_TYPE_SMALLINT:
        // Both sides are widened to Int64, so a limit outside the field's own range still compares
        // correctly: a SmallInt of 32767 against the limit 40000 gives -1.
        r.Order = Order3(Int64(GetSmallIntField(f, record)), StrToInt64(limit));
        break;
      case FIELD_TYPE_WORD:
        r.Order = Order3(Int64(GetWordField(f, record)), StrToInt64(limit));
        break;
      case FIELD_TYPE_INTEGER:
        r.Order = Order3(Int64(GetIntegerField(f, record)), StrToInt64(limit));
        break;
      case FIELD_TYPE_LARGEINT:
        r.Order = Order3(GetLargeIntField(f, record), StrToInt64(limit));
        break;
      case FIELD_TYPE_FLOAT:
        r.Order = Order3(GetFloatField(f, record), TextToFloat(limit));
        break;
      case FIELD_TYPE_BCD: {
        Currency value;
        if (!TryBcdToCurrency(GetBcdField(f, record), value)) return {false, 0};
        // Compares the scaled integers of the two currency values, which avoids floating-point
        // rounding.
        r.Order = Order3(value.Scaled, TextToCurrency(limit).Scaled);
        break;
      }
      default:
        return {false, 0};
    }
  } catch (const Exception&) {
    return {false, 0};
  }
  return r;
}

}  // namespace

// --- values given by the table ---------------------------------------------------------------------------------

void TDataCursor::AssignAutoIncValues(Byte* record, bool final) {
  // Runs in two stages. The first fills null fields with a provisional number and leaves the
  // counter alone; the final one reads what the record really holds and moves the counter to
  // match.
  if (!FLayout.HasAutoInc) return;
  TDataTable& t = Table();
  const Integer last = t.GetLastAutoIncValue();
  if (!final) {
    // Each null field gets the same next number, so with a counter of 41 two empty fields both
    // become 42. A value already supplied is kept.
    for (const TFieldDesc& f : FLayout.Descs)
      if (IsAutoIncField(f) && !f.Computed && IsFieldNull(f, record)) PutIntegerField(f, record, IncrementWrap(last));
    return;
  }
  // Tells "no value seen" apart from a largest value of 0 or below, so the first value is taken
  // whatever its sign.
  bool any = false;
  Integer largest = 0;
  for (const TFieldDesc& f : FLayout.Descs) {
    if (!IsAutoIncField(f) || f.Computed || IsFieldNull(f, record)) continue;
    const Integer value = GetIntegerField(f, record);
    if (!any || value > largest) largest = value;
    any = true;
  }
  if (!any) return;
  // The session learns the value even when the counter stays put: with a counter of 50 and a
  // supplied 7, the session reports 7 and the table keeps 50.
  GetSession()->LastAutoIncValue = largest;
  // A wrapped value is what the allocation gave: it moves the counter on too.
  if (largest > last || (last == INT32_MAX && largest == 1)) t.SetLastAutoIncValue(largest);
}

bool TDataCursor::RecordIDInUse(Integer id) {
  // With the default primary index the answer comes from a key search in index 0, using a blank
  // record that carries just the identifier. Otherwise it comes from the list AllocateFreeRecordID
  // collects.
  if (FTable->IsDefaultPrimaryIndex()) {
    std::vector<Byte> probe(size_t(FLayout.RecordSize), 0);
    ::SetRecordID(probe.data(), id);
    // The search needs index 0 selected, so the cursor's own index is noted here and selected
    // again before returning.
    const Integer saved = FView.IndexNo;
    SelectIndex(0);
    std::vector<Byte> key(size_t(KeyBufferSize), 0);
    BuildKey(probe.data(), key.data());
    const bool found = TIndexTree(*this, *FTable->GetIndexFile(), this).KeyExists(key.data());
    if (saved != NoIndexSelected) SelectIndex(saved);
    return found;
  }
  // The list is built when the counter stands at INT32_MAX; without it an identifier counts as
  // free.
  if (!FRecordIDs.Live) return false;
  return std::binary_search(FRecordIDs.Live->begin(), FRecordIDs.Live->end(), id);
}

Integer TDataCursor::LargestLiveRecordID() {
  const Integer saved = FView.IndexNo;
  SelectIndex(0);
  // Puts the caller's index back on each way out, including the early returns and an exception.
  TScopeExit restore([this, saved] {
    if (saved != NoIndexSelected) SelectIndex(saved);
  });
  std::vector<Byte> high(size_t(KeyBufferSize), 0);
  GetHighestKey(high.data());
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  TPageRef leaf(*FTable->GetIndexFile());
  Integer position = 0;
  bool found = false;
  // Searching at or below the highest possible key lands on the last entry of the index, which
  // holds the largest identifier. An empty index gives 0, which is below any identifier handed
  // out.
  if (!tree.SearchTree(high.data(), GetKeySize(), TPageSearch::AtOrBelow, leaf, position, found)) return 0;
  if (position < 1 || position > leaf->GetKeyCount()) return 0;
  const Integer number = leaf->GetEntryPointer(position);
  leaf.Release();
  TPinnedRecord r(*this);
  // A read that reports false is simply repeated until it succeeds.
  while (!ReadRecord(number, BufferDirectionNone, false, r.Buffer, false)) {
  }
  return ::GetRecordID(r.Data());
}

Integer TDataCursor::AllocateFreeRecordID() {
  TDataTable& t = Table();
  const Integer last = t.GetNextRecordID();
  // Stopping short of INT32_MAX records leaves at least one positive identifier free for the
  // search below.
  if (t.GetRecordCount() >= INT32_MAX - 1) Fail(ZDB_TABLEFULL);
  if (last == INT32_MAX && !t.IsDefaultPrimaryIndex()) {
    // Crossing the wrap: every identifier still held is noted once.
    FRecordIDs.Live = std::make_unique<std::vector<Integer>>();
    // Goes through physical slots, numbered from 1, and skips the deleted ones, whose identifiers
    // may be given again.
    for (Integer n = 1; n <= t.GetPhysicalRecordCount(); ++n) {
      TPinnedRecord r(*this);
      while (!ReadRecord(n, BufferDirectionForward, false, r.Buffer, false)) {
      }
      if (!::IsRecordDeleted(r.Data())) FRecordIDs.Live->push_back(::GetRecordID(r.Data()));
    }
    // RecordIDInUse uses a binary search, which needs this order.
    std::sort(FRecordIDs.Live->begin(), FRecordIDs.Live->end());
  }
  Integer id = IncrementWrap(last);
  if (t.IsDefaultPrimaryIndex()) {
    // Until the identifiers wrap, none above the last one given is live: one look at the
    // largest live identifier then spares a search per append.
    if (last == INT32_MAX || last < FRecordIDs.Watermark) FRecordIDs.Watermark = 0;
    // With a counter of 100 and a largest live identifier of 90, the watermark becomes 100 and 101
    // is returned without a search. If that record is never written, the counter is still 100 at
    // the next call, below the watermark of 101, and the check is made again.
    if (FRecordIDs.Watermark == 0 && last != INT32_MAX && LargestLiveRecordID() <= last) FRecordIDs.Watermark = last;
    if (FRecordIDs.Watermark != 0) {
      FRecordIDs.Watermark = id;
      return id;
    }
  }
  // At most one identifier per live record is taken.
  for (Integer tries = 0; tries <= t.GetRecordCount(); ++tries) {
    // With 3 live records up to 4 candidates are tried, and at most 3 of them can be taken.
    if (!RecordIDInUse(id)) return id;
    id = IncrementWrap(id);
  }
  Fail(ZDB_TABLEFULL);
}

void TDataCursor::AssignRecordID(Byte* record, bool final) {
  TDataTable& t = Table();
  if (!final) {
    // Remembered so that the final call can recognise an identifier given here, even one lower
    // than the counter.
    FRecordIDs.Pending = AllocateFreeRecordID();
    ::SetRecordID(record, FRecordIDs.Pending);
    return;
  }
  // Pending rests at 0 between writes, hence the test for a nonzero id: a record without an
  // identifier must not match it and reset the counter.
  const Integer id = ::GetRecordID(record);
  // After the wrap the counter follows the identifiers given, below the old largest one.
  if (id > t.GetNextRecordID() || (id != 0 && id == FRecordIDs.Pending)) t.SetNextRecordID(id);
  FRecordIDs.Pending = 0;
}

void TDataCursor::ComputeRecordHash(const Byte* record, TMD5Digest& digest) const {
  const Integer size = FTable ? FTable->GetRecordSize() : Integer(FLayout.RecordSize);
  // BLOB fields and result cursors need the field descriptors to decide what enters the hash;
  // other records are hashed as one run of bytes.
  if ((FTable && FTable->GetBlobFieldCount() > 0) || FSwitches.ResultCursor) {
    digest = ::ComputeRecordHash(record, size, FLayout.Descs.data(), Integer(FLayout.Descs.size()));
    return;
  }
  // The leading RecordSystemSize bytes stay out of the hash. The lower bound of 0 keeps a short
  // size from turning into a huge unsigned length.
  digest = MD5DigestOfBuffer(record + RecordSystemSize, size_t(std::max<Integer>(size - RecordSystemSize, 0)));
}

void TDataCursor::ComputeRecordHashes(const Byte* const* records, size_t count, TMD5Digest* digests) const {
  // Size and masking follow the same choice as ComputeRecordHash. Change both together, or a
  // record's hash would depend on which method made it.
  const Integer size = FTable ? FTable->GetRecordSize() : Integer(FLayout.RecordSize);
  // Without BLOB fields or a result's exclusions nothing is masked.
  const bool masks = (FTable && FTable->GetBlobFieldCount() > 0) || FSwitches.ResultCursor;
  ::ComputeRecordHashes(records, count, size, masks ? FLayout.Descs.data() : nullptr,
                        masks ? Integer(FLayout.Descs.size()) : 0, digests);
}

// --- constraints ------------------------------------------------------------------------------------------------

void TDataCursor::CheckConstraints(const Byte* record) {
  for (const TFieldDesc& f : FLayout.Descs) {
    if (f.Computed) continue;
    const bool isNull = IsFieldNull(f, record);
    if (f.Required && isNull) FailText(ZDB_REQDERR, f.FieldName, "");
    // A null passes the limits unless the field is a string; Required is what forbids nulls.
    if (isNull && f.DataType != FIELD_TYPE_STRING) continue;
    if (!f.MinValue.empty()) {
      const TLimitCompare c = CompareWithLimit(f, record, f.MinValue, FLayout.Locale);
      // Limits are inclusive: with a minimum of 10, the value 10 gives order 0 and passes, while 9
      // gives -1 and fails.
      if (c.Valid && c.Order < 0) FailText(ZDB_MINVALERR, f.FieldName, "");
    }
    if (!f.MaxValue.empty()) {
      const TLimitCompare c = CompareWithLimit(f, record, f.MaxValue, FLayout.Locale);
      if (c.Valid && c.Order > 0) FailText(ZDB_MAXVALERR, f.FieldName, "");
    }
  }
}
