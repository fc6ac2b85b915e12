// Binding columns to the query's tables: look-ups, resolvers, SET and INSERT columns and values,
// and the tables an expression refers to.
#include <algorithm>
#include <vector>

#include "engine/core/storage/FieldTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "platform/rtl/Strings.h"

namespace {

// Binds a column node to a field of a table and takes the field's type.
void BindColumn(TExpToken* column, TSourceTable* table, SmallInt fieldNumber) {
  // Neither the cursor nor the descriptor is tested for null, so callers must pass a table with a
  // cursor and the number of an existing field.
  const TFieldDesc* field = table->Cursor->GetFieldDescByNumber(fieldNumber);
  column->ColumnSource = table;
  column->FieldNumber = fieldNumber;
  column->DataType = field->DataType;
  column->SubType = field->SubType;
  column->SetDataSize(field->PhysicalSize);
  column->Scale = field->PhysicalDecimals;
}

bool IsDateTimeColumn(const TExpToken& column) {
  return column.DataType == FIELD_TYPE_DATE || column.DataType == FIELD_TYPE_TIME ||
         column.DataType == FIELD_TYPE_TIMESTAMP;
}

// '' is read as a NULL text.
bool IsEmptyTextConstant(const TExpToken& value) {
  return value.Kind == tkConstant && value.DataType == FIELD_TYPE_STRING &&
         (value.IsNull || value.GetValueText().empty());
}

// Relies on the comparison operators lying side by side in the enum, from opEqual to opLessEqual.
bool IsComparison(const TExpToken* node) {
  return node->Kind == tkBinaryOperator && node->Code >= opEqual && node->Code <= opLessEqual;
}

// Cuts at each semicolon and sorts without regard to case, so "b;A" gives A, b. An empty text
// would give one empty name; MergeTableNames handles empty sets before it splits.
std::vector<String> SplitNames(const String& names) {
  std::vector<String> list;
  size_t start = 0;
  for (;;) {
    const size_t p = names.find(';', start);
    list.push_back(names.substr(start, p == String::npos ? String::npos : p - start));
    if (p == String::npos) break;
    start = p + 1;
  }
  std::sort(list.begin(), list.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
  return list;
}

bool ContainsName(const std::vector<String>& list, const String& name) {
  return std::any_of(list.begin(), list.end(), [&](const String& s) { return SameText(s, name); });
}

}  // namespace

// Two table-name sets: true when they differ and neither holds the other.
bool MergeTableNames(const String& names, const String& other, Integer maxLength, String& merged) {
  if (names.empty() || other.empty()) {
    merged = names.empty() ? other : names;
    return false;
  }
  // Two single names need no splitting. "A" and "a" stay one name and return false; "A" and "B"
  // give "A;B", cut to maxLength characters, and return true.
  if (names.find(';') == String::npos && other.find(';') == String::npos) {
    if (SameText(names, other)) {
      merged = names;
      return false;
    }
    merged = (names + ";" + other).substr(0, size_t(maxLength));
    return true;
  }
  const std::vector<String> a = SplitNames(names), b = SplitNames(other);
  auto within = [](const std::vector<String>& small, const std::vector<String>& large) {
    return std::all_of(small.begin(), small.end(), [&](const String& n) { return ContainsName(large, n); });
  };
  // Containment is tested both ways because equal counts do not prove equal sets when a name
  // repeats: each name of "A;A" is in "A;B", but B is not in "A;A".
  if (a.size() == b.size() && within(a, b) && within(b, a)) {
    merged = names;
    return false;
  }
  if (a.size() < b.size() && within(a, b)) {
    merged = other;
    return false;
  }
  if (b.size() < a.size() && within(b, a)) {
    merged = names;
    return false;
  }
  // What is left differs, with a list on at least one side, and gives no names: "A;B" with "C"
  // returns true and an empty text.
  merged.clear();
  return true;
}

TSourceTable* TDataQuery::FindSourceTable(const String& correlationName) const {
  if (correlationName.empty()) return GetDriverTable();
  for (const auto& t : FromTables)
    if (SameText(t->CorrelationName, correlationName)) return t.get();
  return nullptr;
}

// Returns the table that holds the column, with the field's number in fieldNumber. Null means that
// the qualifier or the column is unknown.
TSourceTable* TDataQuery::FindSourceColumn(const String& correlationName, const String& columnName,
                                           SmallInt& fieldNumber, bool allowEmpty) const {
  fieldNumber = 0;
  if (!correlationName.empty()) {
    TSourceTable* t = nullptr;
    for (const auto& candidate : FromTables)
      if (SameText(candidate->CorrelationName, correlationName)) t = candidate.get();
    if (t == nullptr) return nullptr;
    // A qualified star, or a bare qualifier when allowEmpty is set, names the table as a whole, so
    // it comes back with field number 0.
    if (columnName == "*" || (columnName.empty() && allowEmpty)) return t;
    fieldNumber = t->GetFieldNumber(columnName);
    return fieldNumber != 0 ? t : nullptr;
  }
  // Without a qualifier the tables are tried in FROM order and the first one with the column wins;
  // a name found in two tables raises no error here.
  for (const auto& t : FromTables) {
    fieldNumber = t->GetFieldNumber(columnName);
    if (fieldNumber != 0) return t.get();
  }
  return nullptr;
}

// Callback for the verifier; its untyped first argument must be the TDataQuery that was registered
// with it. False means that the name is unknown, true that the column is bound or belongs to
// another query.
bool TDataQuery::ResolveSourceColumn(void* query, TExpToken* column) {
  auto* self = static_cast<TDataQuery*>(query);
  // A column of another query (copied from a sub-select) is bound and typed already.
  if (column->ColumnSource != nullptr || column->Query != self) return true;
  SmallInt number = 0;
  TSourceTable* table = self->FindSourceColumn(column->TableQualifier, column->ColumnName, number, false);
  if (table == nullptr || table->Cursor == nullptr) return false;
  BindColumn(column, table, number);
  return true;
}

bool TDataQuery::ResolveQueryColumn(void* query, TExpToken* column) { return ResolveSourceColumn(query, column); }

// Binds the target columns and replaces the list by a resolved one, in which a star has become one
// entry for each shown field. The order is kept, since values are matched to columns by position.
void TDataQuery::ResolveUpdateColumns(bool allowStar) {
  TSourceTable* target = GetDriverTable();
  TExpressionVerifier& v = Verifier();
  std::vector<std::unique_ptr<TUpdateField>> resolved;
  for (auto& item : UpdateColumns) {
    if (item->ColumnName == "*" && item->TableQualifier.empty()) {
      if (!allowStar) v.RaiseExpectedKind(item->Column, ExpKindBit(tkColumnName));
      // Every field the table shows, in field order.
      for (const TFieldDesc& field : target->Cursor->GetFieldDescs()) {
        if (field.Excluded || field.FieldNo <= 0) continue;
        auto column = std::make_unique<TUpdateField>(this);
        column->ColumnName = field.FieldName;
        column->Text = field.FieldName;
        TExpToken* token = new TExpToken();
        column->Column = token;
        token->Kind = tkColumnName;
        token->ColumnName = field.FieldName;
        token->Text = field.FieldName;
        token->Line = item->Column->Line;
        token->Column = item->Column->Column;
        token->Query = this;
        BindColumn(token, target, field.FieldNo);
        column->FieldNumber = field.FieldNo;
        column->DataType = field.DataType;
        column->SubType = field.SubType;
        column->Size = field.PhysicalSize;
        column->Scale = field.PhysicalDecimals;
        resolved.push_back(std::move(column));
      }
      continue;
    }
    SmallInt number = 0;
    TSourceTable* table = FindSourceColumn(item->TableQualifier, item->ColumnName, number, false);
    if (table == nullptr) v.RaiseExpectedKind(item->Column, ExpKindBit(tkColumnName));
    // The look-up covers all FROM tables, so a column found in a table other than the target has
    // to be refused here.
    if (table != target)
      v.RaiseErrorAtToken(item->Column, "Only columns from the table being updated can be assigned a value");
    BindColumn(item->Column, table, number);
    const TFieldDesc* field = table->Cursor->GetFieldDescByNumber(number);
    item->ColumnName = field->FieldName;
    item->FieldNumber = number;
    item->DataType = field->DataType;
    item->SubType = field->SubType;
    item->Size = field->PhysicalSize;
    item->Scale = field->PhysicalDecimals;
    resolved.push_back(std::move(item));
  }
  UpdateColumns = std::move(resolved);
  // Counted only after the star is expanded, because one star can stand for many columns. With
  // three columns and two values the error points at column index 2, the first without a value;
  // with the counts swapped, at value index 2.
  if (Values.size() != UpdateColumns.size()) {
    const String message = "The number of columns must match match the number of values";
    if (UpdateColumns.size() > Values.size())
      v.RaiseErrorAtToken(UpdateColumns[Values.size()]->Column, message);
    v.RaiseErrorAtToken(Values[UpdateColumns.size()]->Value, message);
  }
  HasBlobTargetColumn = std::any_of(UpdateColumns.begin(), UpdateColumns.end(),
                                    [](const auto& c) { return c->DataType == FIELD_TYPE_BLOB; });
}

// Checks each value against the column at the same position. The columns must be bound before this
// runs, because their types drive the coercion and the comparison.
void TDataQuery::VerifyUpdateValues(bool withResolver) {
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  if (withResolver)
    v.SetColumnResolver(this, ResolveSourceColumn);
  else
    v.SetColumnResolver(nullptr, nullptr);
  for (size_t i = 0; i < Values.size() && i < UpdateColumns.size(); ++i) {
    TExpToken* column = UpdateColumns[i]->Column;
    TExpToken* value = Values[i]->Value;
    v.Verify(value, true, false);
    if (IsDateTimeColumn(*column) && IsEmptyTextConstant(*value)) {
      // An empty text stores no date, as a client's empty edit does.
      value->DataType = 0;
      value->IsNull = true;
    }
    // Runs after the empty-text case, so that '' for a date column arrives here as an untyped null
    // and not as a text.
    v.CoerceStringConstant(column, value);
    v.CheckComparable(column, value, true);
  }
}

// Appends one value for each visible column of the INSERT's sub-select, in select-list order, so
// that they pair with the target columns by position. Without such a sub-select Values stays as it
// is.
void TDataQuery::ValuesFromSubQuery() {
  TDataQuery* sub = nullptr;
  for (const auto& q : SubQueries)
    if (q->SubQueryKind == sqInsertSelect) sub = q.get();
  if (sub == nullptr) return;
  for (const auto& column : sub->SelectList) {
    if (!column->Visible) continue;
    auto value = std::make_unique<TUpdateValue>(this);
    value->Text = column->Text.substr(0, 255);
    // For a live result the value is a copy of the select expression. Otherwise it is a column
    // node that refers to the sub-select's result by column number.
    if (sub->ResultIsLive) {
      value->Value = CopyExpTree(column->Expression);
    } else {
      TExpToken* token = new TExpToken();
      value->Value = token;
      token->Kind = tkColumnName;
      token->ColumnName = column->Text;
      token->Text = column->Text;
      token->FieldNumber = SmallInt(column->ColumnNumber);
      token->DataType = column->ResultType;
      token->SubType = column->ResultSubType;
      token->SetDataSize(column->ResultSize);
      token->Scale = column->ResultScale;
      token->Line = column->Expression != nullptr ? column->Expression->Line : 0;
      token->Column = column->Expression != nullptr ? column->Expression->Column : 0;
      // Typed from the sub-select's result column; it belongs to the sub-select.
      token->Query = sub;
    }
    Values.push_back(std::move(value));
  }
}

// Collects the tables an expression draws on in names and returns true when it mixes them. Columns
// of this query that are still unbound get bound on the way, although the method is const.
bool TDataQuery::GetReferencedTables(String& names, Integer maxLength, TExpToken* expression) const {
  names.clear();
  if (expression == nullptr) return false;
  switch (expression->Kind) {
    case tkUnaryOperator:
      return GetReferencedTables(names, maxLength, expression->Left);
    case tkBinaryOperator:
    case tkCompareOperator: {
      String left, right;
      const bool leftMixed = GetReferencedTables(left, maxLength, expression->Left);
      const bool rightMixed = GetReferencedTables(right, maxLength, expression->Right);
      const bool different = MergeTableNames(left, right, maxLength, names);
      if (leftMixed || rightMixed) return true;
      // A comparison with columns on both sides is no mix, even for two tables: a.id = b.id leaves
      // "a;b" in names and returns false, while a.x + b.y leaves the same names and returns true.
      if (IsComparison(expression) && ReferencesColumn(expression->Left) && ReferencesColumn(expression->Right))
        return false;
      return different;
    }
    case tkExtendedOperator:
    case tkFunction: {
      // A sub-query test held as an extended operator counts as mixed without a look at its
      // arguments, and names stays empty.
      if (expression->Code == opInSubQuery || expression->Code == opNotInSubQuery) {
        if (expression->Kind == tkExtendedOperator) return true;
      }
      for (TExpToken* arg : expression->Arguments) {
        String argNames, merged;
        if (GetReferencedTables(argNames, maxLength, arg)) return true;
        if (MergeTableNames(names, argNames, maxLength, merged)) {
          names = merged;
          return true;
        }
        names = merged;
      }
      return false;
    }
    case tkColumnName: {
      // A column of another query names none of this query's tables, so names stays empty and the
      // column causes no mix.
      if (expression->Query != this) return false;
      SmallInt number = 0;
      // allowEmpty lets a bare qualifier name its table; the number is then 0 and the binding
      // below is skipped.
      TSourceTable* table = FindSourceColumn(expression->TableQualifier, expression->ColumnName, number, true);
      if (table != nullptr) {
        if (expression->ColumnSource == nullptr && number != 0 && table->Cursor != nullptr)
          BindColumn(expression, table, number);
        names = table->CorrelationName;
      }
      return false;
    }
    default:
      return false;
  }
}
