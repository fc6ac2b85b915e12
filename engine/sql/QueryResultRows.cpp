// Filling a canned result: rows built from the candidate rows, groups and their aggregates,
// DISTINCT, HAVING, TOP, the set-operation merge, progress; and copying a result away.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/core/net/Session.h"
#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpOperators.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatementServices.h"
#include "engine/sql/TopRows.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

namespace {

bool IsCountStarColumn(const TResultField& c) {
  if (c.AggregateKind != akCount || c.Expression == nullptr) return false;
  const TExpToken* a = c.Expression->GetArgument(0);
  return a == nullptr || (a->Kind == tkColumnName && a->ColumnName == "*");
}

bool IsPlainColumn(const TResultField& c) {
  return c.AggregateKind == akNone && !c.IsExpression && c.SourceTable != nullptr && c.FieldNumber > 0;
}

bool IsIntegerType(Byte type) {
  return type == FIELD_TYPE_INTEGER || type == FIELD_TYPE_DATE || type == FIELD_TYPE_TIME ||
         type == FIELD_TYPE_LARGEINT || type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD;
}

// A field's value as a typed node.
void ReadFieldValue(TDataQuery& q, TDataCursor& cursor, const Byte* record, Integer field, TExpToken& out) {
  const TFieldDesc* d = cursor.GetFieldDescByNumber(field);
  if (d->DataType == FIELD_TYPE_BLOB) q.RaiseExecutionError("BLOB column values can't be read here");
  out.DataType = d->DataType;
  out.SubType = d->SubType;
  out.Size = d->PhysicalSize;
  out.Scale = d->PhysicalDecimals;
  out.SetDataSize(d->PhysicalSize);
  bool isNull = false;
  cursor.GetFieldValue(field, record, isNull, out.GetValue());
  out.IsNull = isNull;
}

// Writes the value converted to the field's type; NULL when it does not convert.
void StoreFieldValue(TDataCursor& cursor, Byte* record, Integer field, const TExpToken& value) {
  const TFieldDesc* d = cursor.GetFieldDescByNumber(field);
  if (value.IsNull) {
    cursor.SetFieldValue(field, record, false, nullptr);
    return;
  }
  // Same type and size: the conversion would hand the bytes back as they are.
  constexpr Integer plainLimit = 256;
  if (value.DataType == d->DataType && value.Size == d->PhysicalSize && d->DataType != FIELD_TYPE_BLOB &&
      d->PhysicalSize <= plainLimit && value.GetValueCapacity() >= d->PhysicalSize) {
    std::array<Byte, plainLimit + 4> bytes{};
    std::memcpy(bytes.data(), value.GetValue(), size_t(d->PhysicalSize));
    if (d->DataType == FIELD_TYPE_STRING) {
      std::fill(std::find(bytes.begin(), bytes.begin() + d->PhysicalSize, Byte(0)), bytes.end(), Byte(0));
    }
    cursor.SetFieldValue(field, record, false, bytes.data());
    return;
  }
  TExpToken target;
  target.DataType = d->DataType;
  target.SubType = d->SubType;
  target.Size = d->PhysicalSize;
  target.Scale = d->PhysicalDecimals;
  target.SetDataSize(d->PhysicalSize);
  AssignConvertedValue(target, value);
  if (target.IsNull) {
    cursor.SetFieldValue(field, record, false, nullptr);
    return;
  }
  std::vector<Byte> bytes(size_t(d->PhysicalSize) + 4, 0);
  std::memcpy(bytes.data(), target.GetValue(), std::min<size_t>(bytes.size(), size_t(target.GetValueCapacity())));
  if (d->DataType == FIELD_TYPE_STRING) {
    const size_t used = std::min<size_t>(std::strlen(reinterpret_cast<const char*>(bytes.data())), d->PhysicalSize);
    std::fill(bytes.begin() + std::ptrdiff_t(used), bytes.end(), Byte(0));
  }
  cursor.SetFieldValue(field, record, false, bytes.data());
}

// A BLOB value copied whole from one record into another cursor's record; the target's buffer
// goes with the record's post.
void CopyBlobValue(TDataCursor& source, const Byte* record, Integer field, TDataCursor& target, Byte* row,
                   Integer column) {
  const TFieldDesc* d = source.GetFieldDescByNumber(field);
  if (IsFieldNull(*d, record)) {
    target.SetFieldValue(column, row, false, nullptr);
    return;
  }
  // The source record gets a buffer handle of its own while it is read.
  std::vector<Byte> copy(record, record + source.GetRecordSize());
  Integer size = 0;
  source.OpenBlob(field, copy.data(), false, size, false, false, 0);
  std::vector<Byte> bytes(size_t(std::max<Integer>(size, 1)), 0);
  Integer count = 0;
  if (size > 0) source.GetBlob(field, copy.data(), false, count, size, bytes.data(), 0);
  source.FreeBlob(field, copy.data(), false, false);
  Integer opened = 0;
  target.OpenBlob(column, row, false, opened, true, false, BLOB_OPEN_READWRITE);
  if (count > 0) target.PutBlob(column, row, false, count, bytes.data(), 0);
}

// BCD sums count 1/10,000ths as currency does, but in 128 bits: a sum beyond currency's range
// stays exact.
using TBcdUnits = __int128;
constexpr int kCurrencyPlaces = 4;
constexpr int kStoredBcdPrecision = 32;

TBcdUnits PowerOfTen(int n) {
  TBcdUnits p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The value in 1/10,000ths, rounded half away from zero beyond four places; false for malformed
// digits or a value of more than 36 digits there.
bool BcdToUnits(const TBcd& bcd, TBcdUnits& units) {
  units = 0;
  if (bcd.Precision == 0) return true;
  if (bcd.Precision > BcdMaxDigits || bcd.Places() > bcd.Precision) return false;
  const int places = bcd.Places();
  const int kept = bcd.Precision - places + std::min(places, kCurrencyPlaces);
  const TBcdUnits limit = PowerOfTen(36);
  TBcdUnits acc = 0;
  for (int i = 0; i < kept; ++i) {
    const Byte d = bcd.Digit(i);
    if (d > 9) return false;
    acc = acc * 10 + d;
    if (acc >= limit) return false;
  }
  if (places < kCurrencyPlaces) {
    acc *= PowerOfTen(kCurrencyPlaces - places);
    if (acc >= limit) return false;
  } else if (kept < bcd.Precision && bcd.Digit(kept) >= 5) {
    ++acc;
  }
  units = bcd.Negative() ? -acc : acc;
  return true;
}

// total ÷ count in 1/10,000ths as the stored BCD of a field of the scale (as currency's BCD is
// laid out), rounded once, half away from zero; false when it needs more than 32 digits.
bool UnitsToBcd(TBcdUnits total, Integer count, int scale, TBcd& bcd) {
  bcd = TBcd();
  if (count <= 0 || scale < 0 || scale > kStoredBcdPrecision) return false;
  const bool negative = total < 0;
  unsigned __int128 magnitude = negative ? 0 - static_cast<unsigned __int128>(total) : total;
  unsigned __int128 divisor = static_cast<unsigned __int128>(count);
  if (scale <= kCurrencyPlaces) {
    divisor *= static_cast<unsigned __int128>(PowerOfTen(kCurrencyPlaces - scale));
  } else {
    const auto factor = static_cast<unsigned __int128>(PowerOfTen(scale - kCurrencyPlaces));
    if (magnitude > ~static_cast<unsigned __int128>(0) / factor) return false;
    magnitude *= factor;
  }
  magnitude = magnitude / divisor + (magnitude % divisor >= divisor - divisor / 2 ? 1 : 0);
  String digits;
  for (; magnitude != 0; magnitude /= 10) digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
  if (digits.size() > size_t(kStoredBcdPrecision)) return false;
  const int lead = kStoredBcdPrecision - int(digits.size());
  for (size_t i = 0; i < digits.size(); ++i) bcd.SetDigit(lead + int(i), Byte(digits[i] - '0'));
  bcd.Precision = kStoredBcdPrecision;
  bcd.SignSpecialPlaces = Byte(scale | (negative && !digits.empty() ? 0x80 : 0));
  return true;
}

// One aggregate column's running state for one group.
struct TAccumulator {
  Integer Count = 0;  // non-NULL values (rows for COUNT(*))
  Int64 IntSum = 0;
  TBcdUnits BcdSum = 0;
  double FloatSum = 0;
  double SquareSum = 0;
  std::unique_ptr<TExpToken> Best;  // MIN, MAX
};

struct TGroup {
  std::vector<Byte> Row;
  std::vector<TAccumulator> Accumulators;
  Integer SourceRecordId = 0;
};

// Puts the cursor on a physical record, in physical order.
bool PositionOnPhysical(TDataCursor& cursor, Integer number) {
  cursor.SetIndexNumber(255);
  std::vector<Byte> bookmark(size_t(std::max<Integer>(cursor.GetKeySize(), 4)), 0);
  std::memcpy(bookmark.data(), &number, 4);
  return cursor.SetToBookmark(bookmark.data(), false, false) && cursor.GetPhysicalRecordNumber() == number;
}

}  // namespace

// --- the producer ----------------------------------------------------------------------------------

namespace {

// Rows held back and stored in the order of the result's primary index: a run of appends
// in key order keeps the index's pages at hand, where rows in the order they come touch pages
// all over it. Equal keys keep their arrival order, so the RecordIDs that order ties do too.
class TSortedRows {
 public:
  explicit TSortedRows(TDataCursor& result) : FResult(result) {}

  // Rows are copied into one block: no allocation per row.
  template <class TStore>
  void Add(const std::vector<Byte>& row, TStore&& store) {
    if (FCount == 0) {
      FResult.SetIndexNumber(0);
      FKeySize = size_t(FResult.GetKeySize());
      FRowSize = row.size();
      FScratch.assign(size_t(KeyBufferSize), 0);
    }
    ZDB_ASSERT(row.size() == FRowSize);
    FResult.BuildKey(row.data(), FScratch.data());
    FKeys.insert(FKeys.end(), FScratch.begin(), FScratch.begin() + std::ptrdiff_t(FKeySize));
    FRows.insert(FRows.end(), row.begin(), row.end());
    ++FCount;
    if (FRows.size() + FKeys.size() >= BatchBytes) Flush(store);
  }

  template <class TStore>
  void Flush(TStore&& store) {
    std::vector<size_t> order(FCount);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return FResult.CompareKeys(&FKeys[a * FKeySize], &FKeys[b * FKeySize], Integer(FKeySize)) < 0;
    });
    for (size_t i : order) store(&FRows[i * FRowSize]);
    FRows.clear();
    FKeys.clear();
    FCount = 0;
  }

 private:
  static constexpr size_t BatchBytes = size_t(32) << 20;
  TDataCursor& FResult;
  size_t FKeySize = 0;
  size_t FRowSize = 0;
  size_t FCount = 0;
  std::vector<Byte> FScratch;
  std::vector<Byte> FKeys;
  std::vector<Byte> FRows;
};

class TResultBuilder {
 public:
  explicit TResultBuilder(TDataQuery& q) : Q(q), Result(*q.ResultCursor) {
    for (auto& c : Q.SelectList) {
      if (c->AggregateKind != akNone) Aggregates.push_back(c.get());
      Copies.push_back(PlainCopy(*c));
    }
  }

  // A plain column whose value keeps its bytes on the way into the result (no conversion, no
  // string or boolean rewrite) is copied as it is stored, not through a value.
  struct TFieldCopy {
    Integer From = -1;  // offset of the source's field, -1: no plain copy
    Integer To = 0;
    Integer Bytes = 0;
  };
  TFieldCopy PlainCopy(const TResultField& c) {
    if (!IsPlainColumn(c) || c.OverAggregates || c.SourceTable->Cursor == nullptr) return {};
    TDataCursor& source = *c.SourceTable->Cursor;
    const TFieldDesc* from = source.GetFieldDesc(c.FieldNumber);
    const TFieldDesc* to = Result.GetFieldDesc(c.ColumnNumber);
    const Byte type = from->DataType;
    // The value reads and writes find the field by position, the types by number.
    if (from != source.GetFieldDescByNumber(c.FieldNumber) || to != Result.GetFieldDescByNumber(c.ColumnNumber) ||
        type != to->DataType || from->PhysicalSize != to->PhysicalSize || to->Computed || from->FieldNo < 0 ||
        to->FieldNo < 0 || type == FIELD_TYPE_STRING || type == FIELD_TYPE_BLOB || type == FIELD_TYPE_BOOLEAN)
      return {};
    return {from->Offset, to->Offset, from->PhysicalSize};
  }

  // The row of the current candidate: plain and expression columns filled, aggregates folded
  // into the group's accumulators.
  void BuildRow(TGroup& g) {
    g.Row.assign(size_t(Result.GetRecordSize()), 0);
    Result.ClearRecord(g.Row.data());
    g.Accumulators.clear();
    g.Accumulators.resize(Aggregates.size());
    g.SourceRecordId = 0;
    TExpToken value;
    for (size_t i = 0; i < Q.SelectList.size(); ++i) {
      TResultField* c = Q.SelectList[i].get();
      if (c->AggregateKind != akNone || c->OverAggregates) continue;
      if (IsPlainColumn(*c)) {
        CopyColumn(*c, g.Row.data(), value, &Copies[i]);
      } else {
        Q.EvaluateOverSources(c->Expression);
        StoreFieldValue(Result, g.Row.data(), c->ColumnNumber, *c->Expression);
      }
    }
    if (Q.FromTables.size() == 1 && !Q.FromTables.front()->RecordBuffer.empty())
      g.SourceRecordId = GetRecordID(Q.FromTables.front()->RecordBuffer.data());
    for (size_t i = 0; i < Aggregates.size(); ++i) Fold(*Aggregates[i], g.Accumulators[i]);
  }

  // A plain column's value from its source row.
  // A plain column's value into a result row; `copy`, when it holds a layout, moves the stored bytes.
  void CopyColumn(const TResultField& c, Byte* row, TExpToken& value, const TFieldCopy* copy = nullptr) {
    TSourceTable& t = *c.SourceTable;
    if (t.NullRow) {
      Result.SetFieldValue(c.ColumnNumber, row, false, nullptr);
      return;
    }
    if (copy != nullptr && copy->From >= 0) {
      const Byte* from = t.RecordBuffer.data() + copy->From;
      Byte* to = row + copy->To;
      if (from[0] == 0) {
        std::memset(to, 0, size_t(copy->Bytes) + 1);
      } else {
        to[0] = 1;
        std::memcpy(to + 1, from + 1, size_t(copy->Bytes));
      }
      return;
    }
    if (c.ResultType == FIELD_TYPE_BLOB) {
      CopyBlobValue(*t.Cursor, t.RecordBuffer.data(), c.FieldNumber, Result, row, c.ColumnNumber);
      return;
    }
    ReadFieldValue(Q, *t.Cursor, t.RecordBuffer.data(), c.FieldNumber, value);
    StoreFieldValue(Result, row, c.ColumnNumber, value);
  }

  // Folds the candidate row's value of an aggregate column into its accumulator.
  void Fold(TResultField& c, TAccumulator& a) {
    if (IsCountStarColumn(c)) {
      ++a.Count;
      return;
    }
    TExpToken* argument = c.Expression->GetArgument(0);
    Q.EvaluateOverSources(argument);
    if (argument->IsNull) return;
    ++a.Count;
    switch (c.AggregateKind) {
      case akCount:
        return;
      case akMin:
      case akMax: {
        if (!a.Best) {
          a.Best = std::make_unique<TExpToken>();
          a.Best->AssignValue(*argument);
          return;
        }
        TExpToken better;
        better.DataType = FIELD_TYPE_BOOLEAN;
        better.SetDataSize(2);
        EvaluateBinaryOperator(c.AggregateKind == akMin ? opLess : opGreater, *argument, *a.Best, better, Q.LocaleId);
        if (!better.IsNull && better.GetValueWord() != 0) a.Best->AssignValue(*argument);
        return;
      }
      case akStdDev: {
        const double x = ValueAsFloat(*argument);
        a.FloatSum += x;
        a.SquareSum += x * x;
        return;
      }
      default:
        if (IsIntegerType(argument->DataType) && argument->DataType != FIELD_TYPE_LARGEINT)
          a.IntSum += ValueAsInteger(*argument);
        else if (argument->DataType == FIELD_TYPE_LARGEINT)
          a.IntSum += argument->GetValueInt64();
        else if (argument->DataType == FIELD_TYPE_BCD)
          AddBcd(c, a, *argument);
        else
          a.FloatSum += ValueAsFloat(*argument);
        return;
    }
  }

  void AddBcd(const TResultField& c, TAccumulator& a, const TExpToken& value) {
    TBcdUnits units = 0;
    if (!BcdToUnits(BcdFromBytes(value.GetValue()), units) || __builtin_add_overflow(a.BcdSum, units, &a.BcdSum))
      Q.RaiseExecutionError("Numeric overflow in the aggregate " + c.Text);
  }

  void MergeBest(TResultField& c, TAccumulator& a, TAccumulator& b) {
    if (!b.Best) return;
    if (!a.Best) {
      a.Best = std::move(b.Best);
      return;
    }
    TExpToken better;
    better.DataType = FIELD_TYPE_BOOLEAN;
    better.SetDataSize(2);
    EvaluateBinaryOperator(c.AggregateKind == akMin ? opLess : opGreater, *b.Best, *a.Best, better, Q.LocaleId);
    if (!better.IsNull && better.GetValueWord() != 0) a.Best = std::move(b.Best);
  }

  void Absorb(TGroup& into, TGroup& from) {
    for (size_t i = 0; i < Aggregates.size(); ++i) {
      TAccumulator& a = into.Accumulators[i];
      TAccumulator& b = from.Accumulators[i];
      if (Aggregates[i]->AggregateKind == akMin || Aggregates[i]->AggregateKind == akMax) {
        a.Count += b.Count;
        MergeBest(*Aggregates[i], a, b);
        continue;
      }
      a.Count += b.Count;
      a.IntSum += b.IntSum;
      if (__builtin_add_overflow(a.BcdSum, b.BcdSum, &a.BcdSum))
        Q.RaiseExecutionError("Numeric overflow in the aggregate " + Aggregates[i]->Text);
      a.FloatSum += b.FloatSum;
      a.SquareSum += b.SquareSum;
    }
  }

  // Final values of the aggregates, their hidden fields and the expressions over them.
  void Complete(TGroup& g) {
    Byte* row = g.Row.data();
    for (size_t i = 0; i < Aggregates.size(); ++i) {
      TResultField& c = *Aggregates[i];
      TAccumulator& a = g.Accumulators[i];
      const Integer field = c.ColumnNumber;
      TExpToken v;
      v.IsNull = false;
      switch (c.AggregateKind) {
        case akCount:
          SetInteger(v, a.Count);
          break;
        case akMin:
        case akMax:
          if (a.Best)
            v.AssignValue(*a.Best);
          else
            v.IsNull = true;
          break;
        case akStdDev: {
          if (a.Count == 0) {
            v.IsNull = true;
          } else if (a.Count == 1) {
            SetFloat(v, 0);
          } else {
            const double n = a.Count;
            // Rounding may leave a tiny negative variance.
            const double variance = std::max(0.0, (a.SquareSum - a.FloatSum * a.FloatSum / n) / (n - 1));
            SetFloat(v, std::sqrt(variance));
          }
          if (c.HiddenCountColumn > 0) {
            TExpToken n;
            SetInteger(n, a.Count);
            StoreFieldValue(Result, row, c.HiddenCountColumn, n);
          }
          if (c.HiddenSumColumn > 0) {
            TExpToken s;
            SetFloat(s, a.FloatSum);
            StoreFieldValue(Result, row, c.HiddenSumColumn, s);
          }
          break;
        }
        default: {  // SUM, RUNSUM, AVG
          if (a.Count == 0) {
            v.IsNull = true;
          } else if (IsIntegerType(c.ResultType)) {
            Int64 total = a.IntSum;
            if (c.AggregateKind == akAvg) total /= a.Count;
            SetLargeInt(v, total);
          } else if (c.ResultType == FIELD_TYPE_BCD) {
            TBcd bcd;
            if (!UnitsToBcd(a.BcdSum, c.AggregateKind == akAvg ? a.Count : 1, c.ResultScale, bcd))
              Q.RaiseExecutionError("Numeric overflow in the aggregate " + c.Text);
            SetBcd(v, bcd, c.ResultScale);
          } else {
            double total = a.FloatSum;
            if (c.AggregateKind == akAvg) total /= a.Count;
            if (c.ResultType == FIELD_TYPE_BCD) total = std::round(total * 10000.0) / 10000.0;
            SetFloat(v, total);
          }
          if (c.AggregateKind == akAvg && c.HiddenCountColumn > 0) {
            TExpToken n;
            SetInteger(n, a.Count);
            StoreFieldValue(Result, row, c.HiddenCountColumn, n);
          }
          break;
        }
      }
      StoreFieldValue(Result, row, field, v);
    }
    for (auto& c : Q.SelectList)
      if (c->OverAggregates) {
        EvaluateExpression(c->Expression, row, &Q, Q.LocaleId, TDataQuery::GetResultColumnValue);
        StoreFieldValue(Result, row, c->ColumnNumber, *c->Expression);
      }
  }

  void Insert(TGroup& g) {
    if (Q.KeepSourceRecordIds && g.SourceRecordId != 0) SetRecordID(g.Row.data(), g.SourceRecordId);
    Insert(g.Row.data());
  }
  void Insert(Byte* row) {
    Result.AppendRecord(row, false, false, false, false, true);
    ++Stored;
  }

  static void SetInteger(TExpToken& v, Integer n) {
    v.DataType = FIELD_TYPE_INTEGER;
    v.Size = 4;
    v.SetDataSize(4);
    v.SetValueInteger(n);
    v.IsNull = false;
  }
  static void SetLargeInt(TExpToken& v, Int64 n) {
    v.DataType = FIELD_TYPE_LARGEINT;
    v.Size = 8;
    v.SetDataSize(8);
    v.SetValueInt64(n);
    v.IsNull = false;
  }
  static void SetBcd(TExpToken& v, const TBcd& bcd, Byte scale) {
    v.DataType = FIELD_TYPE_BCD;
    v.Size = BcdSize;
    v.Scale = scale;
    v.SetDataSize(BcdSize);
    BcdToBytes(bcd, v.GetValue());
    v.IsNull = false;
  }
  static void SetFloat(TExpToken& v, double d) {
    v.DataType = FIELD_TYPE_FLOAT;
    v.Size = 8;
    v.SetDataSize(8);
    v.SetValueDouble(d);
    v.IsNull = false;
  }

  TDataQuery& Q;
  TDataCursor& Result;
  std::vector<TResultField*> Aggregates;
  std::vector<TFieldCopy> Copies;  // one per select-list column
  Integer Stored = 0;
};

}  // namespace

// --- execution ----------------------------------------------------------------------------------------

bool TDataQuery::ReportProgress(Word percent) {
  if (percent == LastProgress) return true;
  LastProgress = percent;
  return Statement->ReportProgress(percent);
}

bool TDataQuery::StepProgress() {
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr) return true;
  const Integer total = driver->Cursor->GetRecordCount();
  ++DriverRowsPassed;
  if (total <= 0) return true;
  const Word percent = Word(std::min<Integer>(100, Integer(Int64(DriverRowsPassed) * 100 / total)));
  const Integer step = std::max<Integer>(GetProgressStep(), 1);
  if (percent < LastProgress + step) return true;
  return ReportProgress(percent);
}

bool TDataQuery::ExecuteSelect() {
  for (auto& partner : Partners)
    if (!partner->ExecuteSelect()) return false;
  return FillSelectResult();
}

bool TDataQuery::FillSelectResult() {
  if (ResultIsLive) {
    TSourceTable* source = GetDriverTable();
    WriteLiveResultPlan(OrderByIndex ? (OrderByIndexNumber == 0 ? 1 : 2) : 0,
                        OrderByIndex ? source->Cursor->GetIndexDesc(OrderByIndexNumber).IndexName : String(),
                        source->TableName);
    ResetJoinsAndFilters();
    if (Where != nullptr) {
      WriteWherePlanHeader();
      ApplyWhereConditions(true);
    }
    RowsAffected = ResultCursor->GetRecordCount();
    return true;
  }
  std::vector<String> groupNames;
  for (const auto& g : GroupBy)
    if (g->ResultColumn > 0) groupNames.push_back(SelectList[size_t(g->ResultColumn - 1)]->DisplayName);
  std::vector<std::pair<String, bool>> orderNames;
  for (const auto& o : OrderBy)
    if (o->ResultColumn > 0) orderNames.emplace_back(SelectList[size_t(o->ResultColumn - 1)]->DisplayName, o->Descending);
  TSourceTable* driver = GetDriverTable();
  WriteCannedResultPlan(groupNames, orderNames, OrderByIndex ? (OrderByIndexNumber == 0 ? 1 : 2) : 0,
                        OrderByIndex && driver ? driver->Cursor->GetIndexDesc(OrderByIndexNumber).IndexName : String(),
                        driver ? driver->TableName : String());
  TDataCursor& result = *ResultCursor;
  if (result.GetFilterCount() > 0) result.DropFilter(nullptr);
  result.EmptyTable();
  // Partner rows need new identifiers, which could meet kept ones.
  KeepSourceRecordIds = FromTables.size() == 1 && !HasOrderBy && !HasGroupBy && !Distinct && Partners.empty() &&
                        driver->Cursor->IsDefaultPrimaryIndex();
  result.SetKeepRecordIDs(KeepSourceRecordIds);
  LastProgress = 0;
  DriverRowsPassed = 0;
  bool completed = true;
  if (SelectIdentity) {
    std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
    result.ClearRecord(row.data());
    TExpToken v;
    TResultBuilder::SetInteger(v, GetSession()->LastAutoIncValue);
    StoreFieldValue(result, row.data(), 1, v);
    result.AppendRecord(row.data(), false, false, false, false, true);
  } else {
    if (driver != nullptr && OrderByIndex) driver->Cursor->SetIndexNumber(OrderByIndexNumber);
    PrepareCandidateRows();
    completed = ProduceRows();
  }
  if (completed) MergePartners();
  if (TopCount >= 0) TrimToTop();
  result.SetIndexNumber(0);
  result.SetToBegin();
  RowsAffected = result.GetRecordCount();
  if (completed && LastProgress != 100) completed = ReportProgress(100) && completed;
  return completed;
}

namespace {

// The single row of an index-answered COUNT(*), MIN or MAX: the filtered count, or the first
// non-NULL value met along the index.
bool ProduceIndexAggregate(TDataQuery& q, TResultBuilder& builder) {
  TDataCursor& result = *q.ResultCursor;
  TSourceTable* driver = q.GetDriverTable();
  TGroup row;
  row.Row.assign(size_t(result.GetRecordSize()), 0);
  result.ClearRecord(row.Row.data());
  row.Accumulators.resize(1);
  TResultField& c = *q.SelectList.front();
  TAccumulator& a = row.Accumulators.front();
  TDataCursor& cursor = *driver->Cursor;
  if (IsCountStarColumn(c)) {
    a.Count = cursor.GetRecordCount();
  } else {
    cursor.SetIndexNumber(q.IndexAggregateNumber);
    const TIndexDesc& index = cursor.GetIndexDesc(q.IndexAggregateNumber);
    const bool descending = index.FieldDescending[0] || index.Descending;
    const bool forward = (c.AggregateKind == akMin) != descending;
    Byte* buffer = driver->RecordBuffer.data();
    TExpToken value;
    if (forward)
      cursor.SetToBegin();
    else
      cursor.SetToEnd();
    while ((forward ? cursor.GetNextRecord(buffer) : cursor.GetPriorRecord(buffer)) == 0) {
      if (IsRecordDeleted(buffer)) continue;
      ReadFieldValue(q, cursor, buffer, c.FieldNumber, value);
      if (value.IsNull) continue;
      a.Count = 1;
      a.Best = std::make_unique<TExpToken>();
      a.Best->AssignValue(value);
      break;
    }
    cursor.SetIndexNumber(255);
  }
  builder.Complete(row);
  builder.Insert(row);
  return true;
}

}  // namespace

bool TDataQuery::ProduceRows() {
  TResultBuilder builder(*this);
  TDataCursor& result = *ResultCursor;
  const bool grouped = HasGroupBy;
  // The loop may stop at TOP only when nothing later can drop or reorder rows.
  const bool topEndsLoop =
      TopCount >= 0 && !HasGroupBy && Having == nullptr && Partners.empty() && (!HasOrderBy || OrderByIndex);
  auto limitReached = [&]() {
    if (MaxRowCount >= 0 && builder.Stored >= MaxRowCount) return true;
    return topEndsLoop && builder.Stored >= TopCount;
  };

  if (SingleGroupRow && IndexAggregate) return ProduceIndexAggregate(*this, builder);
  // Nothing writes the driver while its rows are produced.
  TDataCursor* scanned = GetDriverTable() != nullptr ? GetDriverTable()->Cursor : nullptr;
  if (scanned != nullptr) scanned->SetSequentialRead(true);
  TScopeExit scanEnd([scanned] {
    if (scanned != nullptr) scanned->SetSequentialRead(false);
  });
  // TOP over an order no index gives keeps only the best rows met so far.
  const bool bounded = TopCount >= 0 && HasOrderBy && !OrderByIndex && !grouped && Having == nullptr &&
                       Partners.empty() && !HasBlobColumn;
  // Rows of plain columns alone, which can't fail to build, are built only for a candidate whose
  // ORDER BY values could make the TOP.
  const bool ranked = bounded && !Distinct &&
                      std::all_of(SelectList.begin(), SelectList.end(), [](const auto& c) { return IsPlainColumn(*c); });
  std::vector<const TResultField*> keyColumns;
  if (ranked)
    for (const auto& o : OrderBy) keyColumns.push_back(SelectList[size_t(o->ResultColumn - 1)].get());
  TExpToken keyValue;
  TTopRows best(result, bounded ? TopCount : 0, std::move(keyColumns),
                [&](const TResultField& c, Byte* row) { builder.CopyColumn(c, row, keyValue); });
  // Nothing counts the stored rows before the end, and no row carries a BLOB handle or a kept ID.
  const bool sorted = !bounded && !grouped && !topEndsLoop && MaxRowCount < 0 && !HasBlobColumn &&
                      !KeepSourceRecordIds;
  TSortedRows held(result);
  const auto store = [&](Byte* kept) { builder.Insert(kept); };

  std::map<std::string, size_t> groupOf;
  std::vector<TGroup> groups;
  std::set<std::string> seen;
  bool completed = true;
  TGroup reused;  // ungrouped rows leave it before the next one is built
  for (bool more = FirstCandidateRow(); more; more = NextCandidateRow()) {
    if (ranked && !best.Admits(builder.Stored + 1)) {
      ++builder.Stored;
      if (limitReached()) break;
      if (!StepProgress()) {
        completed = false;
        break;
      }
      continue;
    }
    TGroup fresh;
    TGroup& row = grouped ? fresh : reused;
    builder.BuildRow(row);
    if (grouped) {
      std::string key;
      for (const auto& g : GroupBy) {
        const TFieldDesc* d = result.GetFieldDescByNumber(g->ResultColumn);
        key.append(reinterpret_cast<const char*>(row.Row.data() + d->Offset), size_t(d->PhysicalSize) + 1);
      }
      auto found = groupOf.find(key);
      if (found == groupOf.end()) {
        groupOf.emplace(key, groups.size());
        groups.push_back(std::move(row));
      } else {
        builder.Absorb(groups[found->second], row);
      }
    } else {
      if (Distinct) {
        // Equal field areas are equal rows.
        const std::string area(reinterpret_cast<const char*>(row.Row.data()) + RecordSystemSize,
                               row.Row.size() - size_t(RecordSystemSize));
        if (!seen.insert(area).second) continue;
      }
      if (bounded) {
        SetRecordID(row.Row.data(), ++builder.Stored);
        best.Offer(std::move(row.Row));
      } else if (sorted) {
        held.Add(row.Row, store);
      } else {
        builder.Insert(row);
      }
      if (limitReached()) break;
    }
    if (!StepProgress()) {
      completed = false;
      break;
    }
  }
  if (bounded)
    for (std::vector<Byte>& kept : best.Take()) store(kept.data());
  if (sorted) held.Flush(store);
  if (grouped) {
    if (SingleGroupRow && groups.empty()) {
      TGroup empty;
      empty.Row.assign(size_t(result.GetRecordSize()), 0);
      result.ClearRecord(empty.Row.data());
      empty.Accumulators.resize(builder.Aggregates.size());
      groups.push_back(std::move(empty));
    }
    for (TGroup& g : groups) {
      builder.Complete(g);
      if (Having != nullptr && !EvaluateHaving(g.Row.data())) continue;
      builder.Insert(g);
      if (MaxRowCount >= 0 && builder.Stored >= MaxRowCount) break;
    }
    if (UsesRunSum && !SingleGroupRow) ComputeRunningSums();
  }
  return completed;
}

void TDataQuery::ComputeRunningSums() {
  TDataCursor& result = *ResultCursor;
  std::vector<const TResultField*> running;
  for (const auto& c : SelectList)
    if (c->AggregateKind == akRunSum) running.push_back(c.get());
  if (running.empty()) return;
  // Totals in primary-index order; records are rewritten by physical number afterwards.
  result.SetIndexNumber(0);
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  std::vector<std::pair<Integer, std::vector<Byte>>> rewritten;
  std::vector<TExpToken> totals(running.size());
  std::vector<bool> started(running.size(), false);
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0) {
    for (size_t i = 0; i < running.size(); ++i) {
      TExpToken value;
      ReadFieldValue(*this, result, row.data(), running[i]->ColumnNumber, value);
      if (value.IsNull) {
        if (started[i]) StoreFieldValue(result, row.data(), running[i]->ColumnNumber, totals[i]);
        continue;
      }
      if (!started[i]) {
        totals[i].AssignValue(value);
        started[i] = true;
      } else {
        TExpToken sum;
        sum.DataType = value.DataType;
        sum.Size = value.Size;
        sum.SetDataSize(value.Size);
        EvaluateBinaryOperator(opAdd, totals[i], value, sum, LocaleId);
        totals[i].AssignValue(sum);
      }
      StoreFieldValue(result, row.data(), running[i]->ColumnNumber, totals[i]);
    }
    rewritten.emplace_back(result.GetPhysicalRecordNumber(), row);
  }
  for (auto& [number, image] : rewritten) {
    if (!PositionOnPhysical(result, number)) continue;
    std::vector<Byte> current(size_t(result.GetRecordSize()), 0);
    if (result.GetCurrentRecord(current.data(), true) != 0) continue;
    std::memcpy(current.data() + RecordSystemSize, image.data() + RecordSystemSize,
                image.size() - size_t(RecordSystemSize));
    result.ModifyRecord(current.data(), true, false, false);
  }
}

void TDataQuery::TrimToTop() {
  TDataCursor& result = *ResultCursor;
  if (result.GetRecordCount() <= TopCount) return;
  result.SetIndexNumber(0);
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  std::vector<Integer> extra;
  Integer kept = 0;
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0)
    if (kept++ >= TopCount) extra.push_back(result.GetPhysicalRecordNumber());
  DeletePhysicalRecords(extra);
}

void TDataQuery::DeletePhysicalRecords(const std::vector<Integer>& numbers) {
  TDataCursor& result = *ResultCursor;
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  for (Integer n : numbers) {
    if (!PositionOnPhysical(result, n)) continue;
    if (result.GetCurrentRecord(row.data(), true) == 0) result.DeleteRecord(row.data(), true);
  }
}

// --- set operations -----------------------------------------------------------------------------------

namespace {

// The visible columns' bytes of a result row: equal keys are equal rows.
std::string RowKey(TDataCursor& cursor, const Byte* row, Integer columns) {
  std::string key;
  for (Integer f = 1; f <= columns; ++f) {
    const TFieldDesc* d = cursor.GetFieldDescByNumber(f);
    key.append(reinterpret_cast<const char*>(row + d->Offset), size_t(d->PhysicalSize) + 1);
  }
  return key;
}

}  // namespace

void TDataQuery::MergePartners() {
  TDataCursor& result = *ResultCursor;
  const Integer columns = VisibleColumnCount();
  std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
  for (auto& partner : Partners) {
    const Byte op = partner->SetOperationKind;
    // Rows of the result by key, in physical order.
    std::multimap<std::string, Integer> rows;
    std::set<Integer> marked;
    std::vector<Integer> duplicates;
    result.SetIndexNumber(255);
    result.SetToBegin();
    const bool distinct = op == soUnion || op == soIntersect || op == soExcept;
    while (result.GetNextRecord(row.data()) == 0) {
      const std::string key = RowKey(result, row.data(), columns);
      if (distinct && rows.count(key) > 0) {
        duplicates.push_back(result.GetPhysicalRecordNumber());
        continue;
      }
      rows.emplace(key, result.GetPhysicalRecordNumber());
    }
    DeletePhysicalRecords(duplicates);
    TDataCursor& theirs = *partner->ResultCursor;
    std::vector<Byte> their(size_t(theirs.GetRecordSize()), 0);
    std::vector<Integer> gone;
    theirs.SetIndexNumber(0);
    theirs.SetToBegin();
    while (theirs.GetNextRecord(their.data()) == 0) {
      result.ClearRecord(row.data());
      TExpToken value;
      for (Integer f = 1; f <= columns; ++f) {
        if (result.GetFieldDescByNumber(f)->DataType == FIELD_TYPE_BLOB) {
          // Only UNION ALL takes BLOB columns, and it keeps every row.
          if (op == soUnionAll)
            CopyBlobValue(theirs, their.data(), f, result, row.data(), f);
          else
            result.SetFieldValue(f, row.data(), false, nullptr);
          continue;
        }
        ReadFieldValue(*this, theirs, their.data(), f, value);
        StoreFieldValue(result, row.data(), f, value);
      }
      const std::string key = RowKey(result, row.data(), columns);
      auto range = rows.equal_range(key);
      switch (op) {
        case soUnion:
          if (range.first != range.second) break;
          result.AppendRecord(row.data(), false, false, false, false, true);
          rows.emplace(key, 0);
          break;
        case soUnionAll:
          result.AppendRecord(row.data(), false, false, false, false, true);
          break;
        case soIntersect:
          if (range.first != range.second) marked.insert(range.first->second);
          break;
        case soIntersectAll:
          for (auto it = range.first; it != range.second; ++it)
            if (marked.insert(it->second).second) break;
          break;
        default:  // EXCEPT, EXCEPT ALL
          for (auto it = range.first; it != range.second; ++it) {
            gone.push_back(it->second);
            rows.erase(it);
            break;
          }
          break;
      }
    }
    // Every INTERSECT starts from no marks: rows no partner matched go.
    if (op == soIntersect || op == soIntersectAll)
      for (const auto& [key, number] : rows)
        if (number != 0 && marked.count(number) == 0) gone.push_back(number);
    DeletePhysicalRecords(gone);
  }
}

void TDataQuery::SaveResultAs(const String& databaseName, const String& tableName, bool progress) {
  TDataCursor* source = ResultCursor;
  if (source == nullptr) RaiseExecutionError("There is no result set to save");
  source->CopyTable(databaseName, tableName, progress, true);
}
