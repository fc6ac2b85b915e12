// Stepping through joined rows: each table walks its own visible rows, and for each of them its
// joins walk their targets' rows, the last join fastest.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "engine/sql/ResultValues.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

namespace {

enum : Byte { smFirst, smNext, smLast, smPrior };

bool IsComparisonCode(Byte code) { return code >= opEqual && code <= opLessEqual; }

bool ReferencesTable(const TExpToken* node, const TSourceTable* table) {
  if (node == nullptr) return false;
  if (node->Kind == tkColumnName && node->ColumnSource == table) return true;
  if (ReferencesTable(node->Left, table) || ReferencesTable(node->Right, table)) return true;
  for (const TExpToken* a : node->Arguments)
    if (ReferencesTable(a, table)) return true;
  return false;
}

// The field of a table's column when the cursor reads it by position as it is found by number,
// so that its bytes can be taken from the record without the cursor.
const TFieldDesc* InPlaceField(TSourceTable* table, SmallInt number) {
  if (table == nullptr || table->Cursor == nullptr || number < 1) return nullptr;
  const TFieldDesc* field = table->Cursor->GetFieldDescByNumber(number);
  if (field == nullptr || field->FieldNo < 0 || field != table->Cursor->GetFieldDesc(number)) return nullptr;
  return field;
}

class TJoinFilterBuilder {
 public:
  TJoinFilterBuilder(TJoin& join) : FJoin(join) {}

  // A copy of the node in which what the target does not decide is a constant.
  TExpToken* Build(TExpToken* node) {
    if (node == nullptr) return nullptr;
    if (!ReferencesTable(node, FJoin.Target) && ReferencesColumn(node)) {
      TExpToken* c = new TExpToken();
      c->Kind = tkConstant;
      c->Text = node->Text;
      c->Line = node->Line;
      c->Column = node->Column;
      c->DataType = node->DataType;
      c->SubType = node->SubType;
      c->Size = node->Size;
      c->Scale = node->Scale;
      c->IsNull = true;
      TSourceTable* table = node->Kind == tkColumnName ? dynamic_cast<TSourceTable*>(node->ColumnSource) : nullptr;
      FJoin.FilterValues.push_back({c, node, table, InPlaceField(table, node->FieldNumber)});
      return c;
    }
    TExpToken* copy = new TExpToken();
    copy->Assign(*node);
    copy->Left = copy->Right = copy->Parent = nullptr;
    copy->Arguments.clear();
    if (copy->Kind == tkColumnName) {
      // The target's cursor binds it by field number.
      copy->ColumnSource = nullptr;
      copy->TableQualifier.clear();
    }
    copy->Left = Build(node->Left);
    if (copy->Left != nullptr) copy->Left->Parent = copy;
    copy->Right = Build(node->Right);
    if (copy->Right != nullptr) copy->Right->Parent = copy;
    for (TExpToken* a : node->Arguments) {
      TExpToken* b = Build(a);
      if (b != nullptr) b->Parent = copy;
      copy->Arguments.push_back(b);
    }
    if (copy->Kind == tkBinaryOperator && IsComparisonCode(copy->Code) && copy->Left != nullptr &&
        copy->Right != nullptr && !ReferencesColumn(copy->Left) && ReferencesColumn(copy->Right))
      MirrorComparison(copy);
    return copy;
  }

 private:
  TJoin& FJoin;
};

// Once typed by the first fold, a column's value of an integer type that its comparison shares
// changes only its bytes and NULL flag: they are read as the fold would read them.
bool RefreshColumnValue(TExpToken& constant, const TJoinFilterValue& value, const TExpToken* typeSource) {
  const Byte type = constant.DataType;
  const TFieldDesc* field = value.Field;
  TSourceTable* table = value.Table;
  if (field == nullptr || typeSource == nullptr || typeSource->DataType != type ||
      (type != FIELD_TYPE_INTEGER && type != FIELD_TYPE_SMALLINT && type != FIELD_TYPE_WORD &&
       type != FIELD_TYPE_LARGEINT))
    return false;
  if (table->RecordBuffer.empty()) return false;
  if (table->NullRow) {
    constant.IsNull = true;
    return true;
  }
  if (field->DataType != type || constant.GetValueCapacity() < field->PhysicalSize) return false;
  constant.SetDataSize(field->PhysicalSize);
  const Byte* stored = table->RecordBuffer.data() + field->Offset;
  constant.IsNull = stored[0] == 0;
  std::memcpy(constant.GetValue(), stored + 1, size_t(field->PhysicalSize));
  return true;
}

// A hash probe reads a term's value where its source row holds it when that is a plain column
// of the term's own type: no constant is refreshed for it.
void BindDirectValues(TJoin& join, TJoinLookup& lookup) {
  if (lookup.UsesIndex()) return;
  for (size_t i = 0; i < lookup.TermCount(); ++i)
    for (const TJoinFilterValue& v : join.FilterValues) {
      if (v.Constant != lookup.TermValue(i)) continue;
      const TFieldDesc* field = v.Field;
      const TFieldDesc* target = lookup.TermField(i);
      if (field != nullptr && field->FieldNo >= 0 && v.Table != nullptr && !v.Table->RecordBuffer.empty() &&
          field->DataType == target->DataType && field->PhysicalSize == target->PhysicalSize)
        lookup.SetDirectValue(i, &v.Table->RecordBuffer, &v.Table->NullRow, field->Offset);
      break;
    }
}

// The source's next rows are read already: the slots and candidates of their probes are fetched
// while this row's are used, a few rows apart so that a slot is in before its candidate is sought.
// The current row's place in the batch, when its probe may take what was fetched for it; else -1.
Integer PrefetchAhead(const TSourceTable& source, TJoinLookup& lookup) {
  if (!source.ReadAhead || !lookup.ProbesFrom(&source.RecordBuffer)) return -1;
  constexpr Integer SlotsAhead = 8;
  constexpr Integer CandidatesAhead = 4;
  const Integer at = source.AheadAt - 1;  // the current row's
  const size_t size = source.RecordBuffer.size();
  auto row = [&](Integer i) { return i < source.AheadCount ? source.Ahead.data() + size_t(i) * size : nullptr; };
  if (at == 0)
    for (Integer i = 1; i < SlotsAhead; ++i) lookup.Prefetch(row(i), i, i < CandidatesAhead ? row(i) : nullptr, i);
  lookup.Prefetch(row(at + SlotsAhead), at + SlotsAhead, row(at + CandidatesAhead), at + CandidatesAhead);
  return at;
}

Int64 SortValue(const Byte* field, Byte type) {
  switch (type) {
    case FIELD_TYPE_SMALLINT:
      return LoadI16(field);
    case FIELD_TYPE_WORD:
      return LoadU16(field);
    case FIELD_TYPE_INTEGER:
      return LoadI32(field);
    default:
      return LoadI64(field);
  }
}

// The rows read ahead in the order of their sort field, NULLs first; equal ones keep theirs.
void SortAhead(TSourceTable& table) {
  const size_t size = table.RecordBuffer.size();
  const size_t count = size_t(table.AheadCount);
  std::vector<std::pair<Int64, Integer>> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const Byte* field = table.Ahead.data() + i * size + size_t(table.AheadSortOffset);
    keys[i] = {field[0] == 0 ? std::numeric_limits<Int64>::min() : SortValue(field + 1, table.AheadSortType),
               Integer(i)};
  }
  // Rows in key order already (a driver read along that key) stay as they are.
  if (std::is_sorted(keys.begin(), keys.end())) return;
  // The row number breaks ties, so an unstable sort keeps equal keys in their order.
  std::sort(keys.begin(), keys.end());
  std::vector<Byte> rows(count * size);
  std::vector<Integer> numbers(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t from = size_t(keys[i].second);
    std::memcpy(rows.data() + i * size, table.Ahead.data() + from * size, size);
    numbers[i] = table.AheadNumbers[from];
  }
  std::memcpy(table.Ahead.data(), rows.data(), rows.size());
  std::copy(numbers.begin(), numbers.end(), table.AheadNumbers.begin());
}

}  // namespace

TExpToken* TDataQuery::BuildJoinFilterTree(TJoin& join) {
  join.FilterValues.clear();
  TExpTreePtr tree(TJoinFilterBuilder(join).Build(join.Condition));
  RefreshJoinFilterValues(join);
  return tree.release();
}

void TDataQuery::RefreshJoinFilterValues(TJoin& join) {
  for (const TJoinFilterValue& v : join.FilterValues) {
    TExpToken* constant = v.Constant;
    // Typed like what it is compared with, when that converts exactly.
    const TExpToken* typeSource = nullptr;
    if (TExpToken* p = constant->Parent; p != nullptr && p->Kind == tkBinaryOperator && IsComparisonCode(p->Code))
      typeSource = p->Left == constant ? p->Right : p->Left;
    if (RefreshColumnValue(*constant, v, typeSource)) continue;
    TExpTreePtr value(FoldConstantOperand(typeSource, v.Source, nullptr, this, LocaleId, GetSourceColumnValue));
    const String text = constant->Text;
    constant->AssignValue(*value);
    constant->Text = text;
  }
}

void TDataQuery::SetNullRow(TSourceTable* table) {
  table->NullRow = true;
  for (auto& j : table->Joins) SetNullRow(j->Target);
}

bool TDataQuery::ColumnsUnused(const TSourceTable* table) const {
  if (!SingleGroupRow || !GroupBy.empty() || Having != nullptr || HasScanExpression || HasPostJoinExpression ||
      table->RowExpression != nullptr || !table->Joins.empty())
    return false;
  for (const auto& c : SelectList)
    if ((!detail::IsCountStarColumn(*c) && ReferencesTable(c->Expression, table)) ||
        ReferencesTable(c->SecondExpression, table))
      return false;
  // A join of another source may take its values from this table's row.
  for (const auto& t : FromTables)
    for (const auto& j : t->Joins)
      if (j->Target != table && ReferencesTable(j->Condition, table)) return false;
  return true;
}

void TDataQuery::OrderSourceByLookup(TJoin& join) {
  TSourceTable* source = join.Source;
  const TJoinLookup* lookup = join.Target->Lookup.get();
  if (!RowsInAnyOrder || !source->ReadAhead || source->AheadSortOffset >= 0 || lookup == nullptr ||
      !lookup->UsesIndex() || source != GetDriverTable())
    return;
  for (const TJoinFilterValue& v : join.FilterValues) {
    if (v.Constant != lookup->TermValue(0)) continue;
    if (v.Table == source && v.Field != nullptr && v.Field->FieldNo >= 0 && IsExactType(v.Field->DataType)) {
      source->AheadSortOffset = v.Field->Offset;
      source->AheadSortType = v.Field->DataType;
      join.Target->Lookup->SetProbesAscending(true);
    }
    return;
  }
}

Word TDataQuery::ReadNextRow(TSourceTable* table, Byte* buffer) {
  if (!table->ReadAhead) return table->Cursor->GetNextRecord(buffer);
  const size_t size = table->RecordBuffer.size();
  if (table->AheadAt >= table->AheadCount) {
    const bool sorted = table->AheadSortOffset >= 0;
    // Sorted batches are large, so that the probes of consecutive rows meet the same pages.
    constexpr size_t SortedBytes = size_t(2) << 20;
    const Integer rows = sorted ? Integer(std::max<size_t>(64, SortedBytes / std::max<size_t>(size, 1))) : 64;
    table->Ahead.ResizeUninitialised(size_t(rows) * size);
    table->AheadNumbers.ResizeUninitialised(size_t(rows));
    table->AheadAt = 0;
    table->AheadCount = table->Cursor->Scan().GetNextRecords(table->Ahead.data(), table->AheadNumbers.data(), rows);
    if (table->AheadCount == 0) return ZDB_EOF;
    if (sorted) SortAhead(*table);
  }
  std::memcpy(buffer, table->Ahead.data() + size_t(table->AheadAt++) * size, size);
  return 0;
}

bool TDataQuery::StepTable(TSourceTable* table, Byte mode) {
  if ((++RowSteps & 1023) == 0) CheckStopped();
  TDataCursor& cursor = *table->Cursor;
  Byte* buffer = table->RecordBuffer.data();
  table->NullRow = false;
  for (;;) {
    Word result = 0;
    if (table->Lookup != nullptr) {
      const bool restart = mode == smFirst || mode == smLast;
      const bool backward = mode == smLast || mode == smPrior;
      result = table->Lookup->Read(restart, backward, buffer) ? 0 : 1;
      if (mode == smFirst) mode = smNext;
      if (mode == smLast) mode = smPrior;
    } else switch (mode) {
      case smFirst:
        cursor.SetToBegin();
        table->AheadAt = table->AheadCount = 0;
        result = ReadNextRow(table, buffer);
        mode = smNext;
        break;
      case smLast:
        ZDB_ASSERT(!table->ReadAhead);  // the cursor is not where the rows handed out are
        cursor.SetToEnd();
        result = cursor.GetPriorRecord(buffer);
        mode = smPrior;
        break;
      case smNext:
        result = ReadNextRow(table, buffer);
        break;
      default:
        ZDB_ASSERT(!table->ReadAhead);
        result = cursor.GetPriorRecord(buffer);
        break;
    }
    table->AtEnd = mode == smNext && result != 0;
    table->AtBeginning = mode == smPrior && result != 0;
    if (result != 0) return false;
    if (IsRecordDeleted(buffer)) continue;
    if (table->RowExpression != nullptr) {
      EvaluateOverSources(table->RowExpression);
      if (table->RowExpression->IsNull || table->RowExpression->GetValueWord() == 0) continue;
    }
    return true;
  }
}

bool TDataQuery::StartJoin(TJoin& join, bool last) {
  TSourceTable* target = join.Target;
  TDataCursor& cursor = *target->Cursor;
  if (join.Condition != nullptr) {
    auto* filter = static_cast<TFilter*>(join.TargetFilter);
    if (filter == nullptr) {
      TExpToken* tree = BuildJoinFilterTree(join);
      filter = cursor.AddFilter(nullptr, String(), {.Estimate = JoinOptimizeCosts, .OwnsTree = true}, {}, tree);
      join.TargetFilter = filter;
      WriteJoinFilterPlan(join, filter);
      // A changing statement may write the target while it is joined: only the filter sees that.
      if (Kind == skSelect)
        target->Lookup = TJoinLookup::Create(cursor, *filter, TJoinLookup::ForcedPath,
                                             join.Source->Cursor->GetRecordCount());
      OrderSourceByLookup(join);
      if (target->Lookup) target->Lookup->SetRecordUnused(ColumnsUnused(target));
      WriteJoinPathPlan(join);
      if (target->Lookup) {
        BindDirectValues(join, *target->Lookup);
        target->Lookup->Probe();
      } else {
        cursor.ActivateFilter(filter);
      }
    } else {
      TJoinLookup* lookup = target->Lookup.get();
      const Integer aheadRow = lookup != nullptr ? PrefetchAhead(*join.Source, *lookup) : -1;
      if (lookup == nullptr || !lookup->ProbeDirect(aheadRow)) {
        RefreshJoinFilterValues(join);
        if (lookup != nullptr)
          lookup->Probe();
        else
          cursor.ReevaluateFilter(filter);
      }
    }
  }
  if (target->RowExpression != nullptr && !join.PlanWritten) {
    join.PlanWritten = true;
    WriteRowExpressionPlan(target);
  }
  const bool found = last ? LastJoinedRow(target) : FirstJoinedRow(target);
  if (found) return true;
  if (join.Kind != jkLeftOuter) return false;
  SetNullRow(target);
  return true;
}

bool TDataQuery::StepJoin(TJoin& join, bool backward) {
  if (join.Target->NullRow) return false;
  return backward ? PriorJoinedRow(join.Target) : NextJoinedRow(join.Target);
}

bool TDataQuery::StartJoins(TSourceTable* table, size_t from, bool last) {
  if (from >= table->Joins.size()) return true;
  TJoin& join = *table->Joins[from];
  if (!StartJoin(join, last)) return false;
  do {
    if (StartJoins(table, from + 1, last)) return true;
  } while (StepJoin(join, last));
  return false;
}

bool TDataQuery::StepCombination(TSourceTable* table, size_t from, bool backward) {
  if (from >= table->Joins.size()) return false;
  if (StepCombination(table, from + 1, backward)) return true;
  TJoin& join = *table->Joins[from];
  while (StepJoin(join, backward))
    if (StartJoins(table, from + 1, backward)) return true;
  return false;
}

bool TDataQuery::FirstJoinedRow(TSourceTable* table) {
  if (!StepTable(table, smFirst)) return false;
  do {
    if (StartJoins(table, 0, false)) return true;
  } while (StepTable(table, smNext));
  return false;
}

bool TDataQuery::NextJoinedRow(TSourceTable* table) {
  if (table->NullRow) return false;
  // Nothing to join: the walk around each row found nothing and cost a scan as much as the row.
  if (table->Joins.empty()) return StepTable(table, smNext);
  if (TJoin* join = PairedJoin(table)) return NextPairedRow(table, *join);
  if (StepCombination(table, 0, false)) return true;
  while (StepTable(table, smNext))
    if (StartJoins(table, 0, false)) return true;
  return false;
}

TJoin* TDataQuery::PairedJoin(TSourceTable* table) const {
  if (table->Joins.size() != 1 || !table->ReadAhead || table->Lookup != nullptr || table->RowExpression != nullptr)
    return nullptr;
  TJoin* join = table->Joins.front().get();
  const TSourceTable* target = join->Target;
  // Started: the filter and its lookup exist.
  if (join->Kind != jkInner || join->TargetFilter == nullptr || target->Lookup == nullptr || !target->Joins.empty() ||
      target->RowExpression != nullptr)
    return nullptr;
  return join;
}

// What StepCombination, StepTable and StartJoins do for this shape, without their recursion and
// mode switches: a row of the driver's batch, its probe, its candidates.
bool TDataQuery::NextPairedRow(TSourceTable* table, TJoin& join) {
  TSourceTable* target = join.Target;
  TJoinLookup& lookup = *target->Lookup;
  Byte* targetBuffer = target->RecordBuffer.data();
  Byte* buffer = table->RecordBuffer.data();
  bool restart = false;
  for (;;) {
    // The candidates of the current row, then of each next row.
    if (!target->NullRow) {
      for (;;) {
        if ((++RowSteps & 1023) == 0) CheckStopped();
        const bool found = lookup.ReadForward(restart, targetBuffer);
        target->AtEnd = !found;
        target->AtBeginning = false;
        if (!found) break;
        if (!IsRecordDeleted(targetBuffer)) return true;
        restart = false;
      }
    }
    for (;;) {
      if ((++RowSteps & 1023) == 0) CheckStopped();
      table->NullRow = false;
      // A row of the batch read ahead is taken here; only a batch's end calls for the read.
      bool read = true;
      if (table->ReadAhead && table->AheadAt < table->AheadCount) {
        const size_t size = table->RecordBuffer.size();
        std::memcpy(buffer, table->Ahead.data() + size_t(table->AheadAt++) * size, size);
      } else {
        read = ReadNextRow(table, buffer) == 0;
      }
      table->AtEnd = !read;
      table->AtBeginning = false;
      if (!read) return false;
      if (!IsRecordDeleted(buffer)) break;
    }
    const Integer aheadRow = PrefetchAhead(*table, lookup);
    if (!lookup.ProbeDirect(aheadRow)) {
      RefreshJoinFilterValues(join);
      lookup.Probe();
    }
    target->NullRow = false;
    restart = true;
  }
}

bool TDataQuery::LastJoinedRow(TSourceTable* table) {
  if (!StepTable(table, smLast)) return false;
  do {
    if (StartJoins(table, 0, true)) return true;
  } while (StepTable(table, smPrior));
  return false;
}

bool TDataQuery::PriorJoinedRow(TSourceTable* table) {
  if (table->NullRow) return false;
  if (StepCombination(table, 0, true)) return true;
  while (StepTable(table, smPrior))
    if (StartJoins(table, 0, true)) return true;
  return false;
}
