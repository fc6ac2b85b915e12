// Result rows built from candidate rows: plain and expression columns, aggregates and their groups.
#include "engine/sql/ResultBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/storage/RecordFormat.h"
#include "engine/expr/ExpConvert.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpOperators.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/FastCondition.h"
#include "engine/sql/ResultValues.h"

namespace detail {

namespace {

// BCD sums are held as whole 1/10,000ths: 1.25 is 12500.
constexpr int kCurrencyPlaces = 4;
// Stored BCD values are written with this many digits, leading zeros included.
constexpr int kStoredBcdPrecision = 32;

TBcdUnits PowerOfTen(int n) {
  // Gives 1 for zero or less. The largest power asked for is 36, so TBcdUnits must hold 10 to the
  // 36th.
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
  // All digits before the point and at most four after it. For 12.34567, with precision 7 and 5
  // places, that is 7 - 5 + 4 = 6 digits, 123456; the next digit, 7, rounds it up to 123457.
  const int kept = bcd.Precision - places + std::min(places, kCurrencyPlaces);
  const TBcdUnits limit = PowerOfTen(36);
  TBcdUnits acc = 0;
  for (int i = 0; i < kept; ++i) {
    const Byte d = bcd.Digit(i);
    if (d > 9) return false;
    acc = acc * 10 + d;
    // Tested after each digit, so that the next multiplication by ten still fits.
    if (acc >= limit) return false;
  }
  // Fewer than four places are filled up: 1.5 is read as 15 and becomes 15000.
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
  // The magnitude is taken in unsigned arithmetic, which also holds for the lowest negative total.
  UInt128 magnitude = negative ? 0 - static_cast<UInt128>(total) : total;
  UInt128 divisor = static_cast<UInt128>(count);
  // Dropping places is put into the divisor, so average and scale are rounded together once. A
  // total of 100000 (10.0000) over 3 at scale 2 is divided by 300: 333 and a remainder of 100,
  // which is 3.33.
  if (scale <= kCurrencyPlaces) {
    divisor *= static_cast<UInt128>(PowerOfTen(kCurrencyPlaces - scale));
  } else {
    const auto factor = static_cast<UInt128>(PowerOfTen(scale - kCurrencyPlaces));
    // Tests by division, since the product itself could already have overflowed.
    if (magnitude > ~static_cast<UInt128>(0) / factor) return false;
    magnitude *= factor;
  }
  // divisor - divisor / 2 is half the divisor rounded up: for 3 it is 2, so a remainder of 1
  // rounds down and 2 rounds up. The remainder is not doubled, which could overflow.
  magnitude = magnitude / divisor + (magnitude % divisor >= divisor - divisor / 2 ? 1 : 0);
  String digits;
  for (; magnitude != 0; magnitude /= 10) digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
  if (digits.size() > size_t(kStoredBcdPrecision)) return false;
  // Digits are set to the right: 123 fills positions 29 to 31, and the zeros before them come from
  // the fresh TBcd.
  const int lead = kStoredBcdPrecision - int(digits.size());
  for (size_t i = 0; i < digits.size(); ++i) bcd.SetDigit(lead + int(i), Byte(digits[i] - '0'));
  bcd.Precision = kStoredBcdPrecision;
  // The places and the sign bit share a byte. A result rounded to zero gets no sign, so there is
  // no negative zero.
  bcd.SignSpecialPlaces = Byte(scale | (negative && !digits.empty() ? 0x80 : 0));
  return true;
}

// A field's flag and value bytes; the integer widths as single moves, not a call per field.
inline void CopyStoredField(const Byte* from, Byte* to, size_t bytes) {
  // A NULL gets zeroed value bytes too, whatever the source held behind its flag.
  if (from[0] == 0) {
    std::memset(to, 0, bytes + 1);
    return;
  }
  to[0] = 1;
  switch (bytes) {
    case 2:
      std::memcpy(to + 1, from + 1, 2);
      break;
    case 4:
      std::memcpy(to + 1, from + 1, 4);
      break;
    case 8:
      std::memcpy(to + 1, from + 1, 8);
      break;
    default:
      std::memcpy(to + 1, from + 1, bytes);
  }
}

}  // namespace

// Aggregates and FDirect run parallel, as do Copies and the SELECT list, so the same index must be
// used for both. Everything that can be decided once per column is decided here and not per row.
TResultBuilder::TResultBuilder(TDataQuery& q) : Q(q), Result(*q.ResultCursor) {
  for (auto& c : Q.SelectList) {
    if (c->AggregateKind != akNone) Aggregates.push_back(c.get());
    Copies.push_back(PlainCopy(*c));
  }
  for (TResultField* c : Aggregates) {
    TDirectArgument d;
    TIntegerFieldPlace place;
    // Only these kinds need no more than a count and an integer sum. MIN, MAX and STDDEV go
    // through Fold, and so does any argument that is not a plain integer column.
    const bool counted = c->AggregateKind == akCount || c->AggregateKind == akSum || c->AggregateKind == akAvg;
    if (IsCountStarColumn(*c))
      d.CountStar = true;
    else if (counted && c->Expression != nullptr && LocateIntegerColumn(c->Expression->GetArgument(0), place))
      d = {static_cast<const TSourceTable*>(place.Source), place.Offset, place.Type, c->AggregateKind != akCount};
    FDirect.push_back(d);
  }
  // Steps keep pointers into Copies, so this runs after Copies is complete; adding to it later
  // could move the elements. Aggregates and expressions over them get no step, as Complete fills
  // them.
  for (size_t i = 0; i < Q.SelectList.size(); ++i) {
    TResultField* c = Q.SelectList[i].get();
    if (c->AggregateKind == akNone && !c->OverAggregates)
      FSteps.push_back({c, IsPlainColumn(*c) ? &Copies[i] : nullptr});
  }
}

TResultBuilder::TFieldCopy TResultBuilder::PlainCopy(const TResultField& c) {
  // An empty layout is not an error: the column is then moved as a value by CopyColumn.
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
void TResultBuilder::BuildRow(TGroup& g) {
  // A reused row keeps its buffer: only cleared.
  g.Row.resize(size_t(Result.GetRecordSize()));
  BuildRow(g, g.Row.data());
}

// The row may lie outside the group. The candidate row is folded here already, so FoldAggregates
// is to be called only for further rows of the same group.
void TResultBuilder::BuildRow(TGroup& g, Byte* row) {
  Result.ClearRecord(row);
  if (!g.Accumulators.empty() || !Aggregates.empty()) {
    // Cleared before it is resized, so that each accumulator starts anew and no count or MIN value
    // of the previous group remains.
    g.Accumulators.clear();
    g.Accumulators.resize(Aggregates.size());
  }
  // 0 stands for no source record. Only a query over a single table can name one, and Insert tests
  // for it.
  g.SourceRecordId = 0;
  for (const TColumnStep& step : FSteps) {
    TResultField& c = *step.Column;
    if (step.Copy == nullptr) {
      Q.EvaluateOverSources(c.Expression);
      StoreFieldValue(Result, row, c.ColumnNumber, *c.Expression);
    } else if (step.Copy->From >= 0 && !c.SourceTable->NullRow) {
      CopyStoredField(c.SourceTable->RecordBuffer.data() + step.Copy->From, row + step.Copy->To,
                      size_t(step.Copy->Bytes));
    } else {
      CopyColumn(c, row, FValue, step.Copy);
    }
  }
  if (Q.FromTables.size() == 1 && !Q.FromTables.front()->RecordBuffer.empty())
    g.SourceRecordId = GetRecordID(Q.FromTables.front()->RecordBuffer.data());
  if (!Aggregates.empty()) FoldAggregates(g);
}

void TResultBuilder::FoldAggregates(TGroup& g) {
  // FoldDirect says whether it has dealt with the row; if not, the argument is evaluated in the
  // general way.
  for (size_t i = 0; i < Aggregates.size(); ++i)
    if (!FoldDirect(FDirect[i], *Aggregates[i], g.Accumulators[i])) Fold(*Aggregates[i], g.Accumulators[i]);
}

bool TResultBuilder::FoldsFromRow(const TSourceTable* source) const {
  // Also true without any aggregates. One argument from another table, or one that needs
  // evaluation, is enough to rule the raw row out.
  return std::all_of(FDirect.begin(), FDirect.end(),
                     [source](const TDirectArgument& d) { return d.CountStar || d.Table == source; });
}

// True means dealt with, also when a NULL leaves the accumulator as it was. False is returned only
// for an argument without a direct place.
bool TResultBuilder::FoldDirect(const TDirectArgument& d, TResultField& c, TAccumulator& a) {
  if (d.CountStar) {
    ++a.Count;
    return true;
  }
  if (d.Table == nullptr) return false;
  // A missing row's columns are NULL, and NULLs take no part.
  if (d.Table->NullRow || d.Table->RecordBuffer.empty()) return true;
  const Byte* stored = d.Table->RecordBuffer.data() + d.Offset;
  if (stored[0] == 0) return true;
  ++a.Count;
  // COUNT of a column stops at the count; SUM and AVG also need the value behind the flag byte.
  if (d.Summed) a.IntSum += TIntegerRanges::ValueOf(d.Type, stored + 1);
  return true;
}

// A plain column's value from its source row.
// A plain column's value into a result row; `copy`, when it holds a layout, moves the stored bytes.
void TResultBuilder::CopyColumn(const TResultField& c, Byte* row, TExpToken& value, const TFieldCopy* copy) {
  TSourceTable& t = *c.SourceTable;
  // The row of an outer join without a partner: its buffer holds nothing that belongs to this row,
  // so the column is set to NULL.
  if (t.NullRow) {
    Result.SetFieldValue(c.ColumnNumber, row, false, nullptr);
    return;
  }
  if (copy != nullptr && copy->From >= 0) {
    CopyStoredField(t.RecordBuffer.data() + copy->From, row + copy->To, size_t(copy->Bytes));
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
void TResultBuilder::Fold(TResultField& c, TAccumulator& a) {
  // COUNT(*) counts the row itself and so comes before the tests for NULL.
  if (IsCountStarColumn(c)) {
    ++a.Count;
    return;
  }
  TExpToken* argument = c.Expression->GetArgument(0);
  Q.EvaluateOverSources(argument);
  if (argument->IsNull) return;
  // The aggregate sees the value as its column stores it, and an empty text is stored as NULL
  // (NULL + NULL, for one, is an empty text that is not flagged NULL).
  if (argument->DataType == FIELD_TYPE_STRING && (argument->Size <= 0 || argument->GetValue()[0] == 0)) return;
  ++a.Count;
  switch (c.AggregateKind) {
    case akCount:
      return;
    case akMin:
    case akMax: {
      // The first value is copied, not pointed to, because the argument's token is evaluated again
      // for the next row.
      if (!a.Best) {
        a.Best = std::make_unique<TExpToken>();
        a.Best->AssignValue(*argument);
        return;
      }
      TExpToken better;
      better.DataType = FIELD_TYPE_BOOLEAN;
      better.SetDataSize(2);
      EvaluateBinaryOperator(c.AggregateKind == akMin ? opLess : opGreater, *argument, *a.Best, better, Q.LocaleId);
      // Only a strictly better value replaces the present one; equal values leave the first.
      if (!better.IsNull && better.GetValueWord() != 0) a.Best->AssignValue(*argument);
      return;
    }
    case akStdDev: {
      // Sum and sum of squares are enough for Complete to work out the deviation without a second
      // reading of the rows.
      const double x = ValueAsFloat(*argument);
      a.FloatSum += x;
      a.SquareSum += x * x;
      return;
    }
    default:
      // SUM, RUNSUM and AVG add in the domain of the argument: whole numbers and BCD are summed
      // exactly, the rest as floating point. Complete reads the sum that goes with the result
      // type.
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

void TResultBuilder::AddBcd(const TResultField& c, TAccumulator& a, const TExpToken& value) {
  TBcdUnits units = 0;
  // Malformed digits, a value too large and an overflowing sum end the statement with the same
  // error.
  if (!BcdToUnits(BcdFromBytes(value.GetValue()), units) || __builtin_add_overflow(a.BcdSum, units, &a.BcdSum))
    Q.RaiseExecutionError("Numeric overflow in the aggregate " + c.Text);
}

// Takes the value out of b where it wins, so b is not to be completed afterwards.
void TResultBuilder::MergeBest(TResultField& c, TAccumulator& a, TAccumulator& b) {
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

// Both groups must have had their accumulators sized by BuildRow. The plain columns remain those
// of the group absorbed into.
void TResultBuilder::Absorb(TGroup& into, TGroup& from) {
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
void TResultBuilder::Complete(TGroup& g) {
  // The aggregates are written into the row first and the expressions over them evaluated last,
  // since those read the finished columns. Without values COUNT gives 0 and the other aggregates
  // NULL.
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
          // The sample variance, divided by n - 1; hence the separate case for one value. For 2, 4
          // and 6 the sum is 12 and the squares 56: (56 - 144 / 3) / 2 = 4, a deviation of 2.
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
          // Integer division drops the fraction: the average of 1 and 2 is 1.
          if (c.AggregateKind == akAvg) total /= a.Count;
          SetLargeInt(v, total);
        } else if (c.ResultType == FIELD_TYPE_BCD) {
          TBcd bcd;
          // A SUM is passed with a count of 1, so only its scale is adjusted.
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
  // SUM(x) / COUNT(*), for example, is evaluated over the result row, where the loop above has
  // just stored both parts.
  for (auto& c : Q.SelectList)
    if (c->OverAggregates) {
      EvaluateExpression(c->Expression, row, &Q, Q.LocaleId, TDataQuery::GetResultColumnValue);
      StoreFieldValue(Result, row, c->ColumnNumber, *c->Expression);
    }
}

void TResultBuilder::Insert(TGroup& g) {
  // Set just before the row is appended, because BuildRow clears the row before filling it.
  if (Q.KeepSourceRecordIds && g.SourceRecordId != 0) SetRecordID(g.Row.data(), g.SourceRecordId);
  Insert(g.Row.data());
}

void TResultBuilder::Insert(Byte* row) {
  Result.AppendRecord(row);
  ++Stored;
}

// As in the setters below, type and data size are set before the value is written, and the NULL
// flag is cleared last.
void TResultBuilder::SetInteger(TExpToken& v, Integer n) {
  v.DataType = FIELD_TYPE_INTEGER;
  v.Size = 4;
  v.SetDataSize(4);
  v.SetValueInteger(n);
  v.IsNull = false;
}

void TResultBuilder::SetLargeInt(TExpToken& v, Int64 n) {
  v.DataType = FIELD_TYPE_LARGEINT;
  v.Size = 8;
  v.SetDataSize(8);
  v.SetValueInt64(n);
  v.IsNull = false;
}

void TResultBuilder::SetBcd(TExpToken& v, const TBcd& bcd, Byte scale) {
  v.DataType = FIELD_TYPE_BCD;
  v.Size = BcdSize;
  // The scale is kept on the token besides the places inside the BCD bytes, and both have to
  // agree.
  v.Scale = scale;
  v.SetDataSize(BcdSize);
  BcdToBytes(bcd, v.GetValue());
  v.IsNull = false;
}

void TResultBuilder::SetFloat(TExpToken& v, double d) {
  v.DataType = FIELD_TYPE_FLOAT;
  v.Size = 8;
  v.SetDataSize(8);
  v.SetValueDouble(d);
  v.IsNull = false;
}

}  // namespace detail
