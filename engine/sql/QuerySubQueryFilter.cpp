// The filter that answers an IN sub-query for the outer row: built once per execution on the
// sub-query's result, its value brought up to each outer row.
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpOperators.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"

namespace {

// The outer operand's current value, typed like the column when it converts exactly.
void RefreshValue(TExpToken& constant, const TExpToken& column, const TExpToken& outer, Cardinal locale) {
  TExpToken held;
  held.Kind = tkConstant;
  held.AssignValue(outer);
  TExpTreePtr folded(FoldConstantOperand(&column, &held, nullptr, nullptr, locale, nullptr));
  const String text = constant.Text;
  constant.AssignValue(*folded);
  constant.Text = text;
}

}  // namespace

TExpToken* TDataQuery::BuildSubQueryFilter(TExpToken* inNode) {
  const TResultField& first = *SelectList.front();
  TExpTreePtr equal(new TExpToken());
  equal->Assign(*inNode);
  equal->Left = equal->Right = equal->Parent = nullptr;
  equal->Arguments.clear();
  equal->Kind = tkBinaryOperator;
  equal->Code = opEqual;
  equal->Query = nullptr;
  const TExpToken* outer = inNode->GetArgument(0);
  TExpToken* column = nullptr;
  if (ResultIsLive && first.IsExpression) {
    // UPPER or LOWER over a column of the live table: the call itself is filtered.
    column = CopyExpTree(first.Expression);
    column->Parent = nullptr;
    // The same call on both sides compares without case, so an index without case serves it.
    if (IsCaseFunction(outer) && outer->Code == column->Code) {
      equal->Kind = tkCompareOperator;
      equal->CaseInsensitive = true;
    }
  } else {
    const SmallInt field = ResultIsLive ? first.FieldNumber : SmallInt(1);
    const TFieldDesc& desc = *ResultCursor->GetFieldDescByNumber(field);
    column = new TExpToken();
    column->Kind = tkColumnName;
    column->ColumnName = desc.FieldName;
    column->Text = desc.FieldName;
    column->FieldNumber = field;
    column->DataType = desc.DataType;
    column->SubType = desc.SubType;
    column->Size = desc.PhysicalSize;
    column->Scale = desc.PhysicalDecimals;
    column->SetDataSize(desc.PhysicalSize);
  }
  equal->Left = column;
  column->Parent = equal.get();
  auto* constant = new TExpToken();
  constant->Kind = tkConstant;
  constant->Text = outer->Text;
  constant->Line = outer->Line;
  constant->Column = outer->Column;
  equal->Right = constant;
  constant->Parent = equal.get();
  RefreshValue(*constant, *column, *outer, LocaleId);
  SubQueryFilterValue = constant;
  ++SubQueryFilterBuilds;
  return equal.release();
}

bool TDataQuery::ApplySubQueryFilter(TExpToken* inNode) {
  TDataCursor& cursor = *ResultCursor;
  if (SubQueryFilter != nullptr) {
    RefreshValue(*SubQueryFilterValue, *SubQueryFilterValue->Parent->Left, *inNode->GetArgument(0), LocaleId);
    cursor.ReevaluateFilter(static_cast<TFilter*>(SubQueryFilter));
    return cursor.GetRecordCount() > 0;
  }
  TExpToken* tree = BuildSubQueryFilter(inNode);
  TFilter* filter = cursor.AddFilter(nullptr, String(), {.NoPartialCompare = true, .OwnsTree = true}, {}, tree);
  SubQueryFilter = filter;
  WriteSubQueryFilterPlan(tree, filter);
  cursor.ActivateFilter(filter);
  return cursor.GetRecordCount() > 0;
}
