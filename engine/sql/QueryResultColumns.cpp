// The select list of a SELECT: stars expanded, items typed and named, ORDER BY, GROUP BY and
// DISTINCT bound to result columns, and the decisions about the result's shape.
#include <algorithm>
#include <functional>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpText.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "platform/rtl/Strings.h"

namespace {

// Alias names, suffixed names and the field names of a live result are all held to this length.
constexpr size_t kMaxNameLength = 60;
constexpr Integer kMaxColumns = 1024;
constexpr Integer kMaxStringSize = 513;  // 512 characters and the terminator
constexpr Integer kMaxBytesSize = 512;

String LastChars(const String& s, size_t count) { return s.size() > count ? s.substr(s.size() - count) : s; }

// COUNT with no argument at all is treated like COUNT(*), so callers needn't tell the two apart.
bool IsCountStar(const TResultField& c) {
  if (c.AggregateKind != akCount || c.Expression == nullptr) return false;
  const TExpToken* a = c.Expression->GetArgument(0);
  return a == nullptr || (a->Kind == tkColumnName && a->ColumnName == "*");
}

// The qualifier isn't looked at, so both * and T.* pass. An aggregate is ruled out first because
// COUNT(*) is a value and must not be expanded.
bool IsStar(const TResultField& c) {
  const TExpToken* e = c.Expression;
  return c.AggregateKind == akNone && e != nullptr && e->Kind == tkColumnName && e->ColumnName == "*";
}

bool IsAggregateCall(const TExpToken* node) {
  return node != nullptr && node->Kind == tkFunction && AggregateKindOf(node->Code) != akNone;
}

// The aggregate kind is the index into the prefix table, so the table must keep the order of the
// ak constants. Kind 3 with base "Price" gives "Min Of Price", and with no base "Min Of Expr". A
// kind of 9 or more gets no prefix instead of reading past the table.
String ComposeName(const String& base, Byte kind) {
  static const char* const prefixes[] = {"", "Sum Of ", "Running Sum Of ", "Min Of ", "Max Of ", "Average Of ",
                                         "StdDev Of ", "", "Count Of "};
  const char* prefix = kind < 9 ? prefixes[kind] : "";
  if (!base.empty()) return prefix + base;
  return kind == akNone ? String("Expression") : String(prefix) + "Expr";
}

}  // namespace

// The alias (its last 60 characters) or a name made from the base and the aggregate, then "_N"
// until it clashes with no system field and no earlier column.
void MakeResultColumnName(const TDataQuery& query, const String& base, const String& alias, String& name,
                          size_t column, Byte aggregateKind) {
  const String first = alias.empty() ? ComposeName(base, aggregateKind) : LastChars(alias, kMaxNameLength);
  // Only columns before this one are compared, so names must be given out from the first column
  // onwards. A later column then gives way to an earlier one.
  auto clashes = [&](const String& candidate) {
    if (SameText(candidate, "RecordID") || SameText(candidate, "RecordHash")) return true;
    for (size_t i = 0; i < column && i < query.SelectList.size(); ++i)
      if (SameText(query.SelectList[i]->DisplayName, candidate)) return true;
    return false;
  };
  name = first;
  // Each try starts again from the first name, so a third "Total" becomes "Total_2" and not
  // "Total_1_2".
  for (Integer n = 1; clashes(name); ++n) {
    const String suffix = "_" + IntToStr(n);
    name = first + suffix;
    // The front of the name is dropped so that the suffix always fits: with a 60-character name
    // and "_10", the last 57 characters are kept and the result is 60 long again.
    if (name.size() > kMaxNameLength) name = LastChars(first, kMaxNameLength - suffix.size()) + suffix;
  }
}

Integer TDataQuery::VisibleColumnCount() const {
  return Integer(std::count_if(SelectList.begin(), SelectList.end(), [](const auto& c) { return c->Visible; }));
}

// The position is passed by reference and moves past each inserted column. With a star at index 1
// and three usable fields, they land at 1, 2 and 3 and the caller continues at 4, so a second
// table's columns follow the first's.
void TDataQuery::ExpandStarColumns(TSourceTable* table, size_t& position, Integer line, Integer column) {
  for (const TFieldDesc& field : table->Cursor->GetFieldDescs()) {
    if (field.Excluded || field.FieldNo <= 0) continue;
    auto c = std::make_unique<TResultField>(this);
    c->Qualifier = table->CorrelationName;
    c->ColumnName = field.FieldName;
    c->Text = table->CorrelationName + "." + field.FieldName;
    auto* token = new TExpToken();
    token->Kind = tkColumnName;
    token->ColumnName = field.FieldName;
    token->TableQualifier = table->CorrelationName;
    token->Text = c->Text;
    token->Query = this;
    // Generated tokens carry the place of the star, so an error in one of them points at text the
    // user wrote.
    token->Line = line;
    token->Column = column;
    c->Expression = token;
    SelectList.insert(SelectList.begin() + std::ptrdiff_t(position++), std::move(c));
  }
}

// The order of steps matters. Stars are expanded before columns are numbered, types are set before
// hidden columns are referenced, and names are set before references copy them. Partners must have
// resolved their own columns already, since their types and BLOB flags are read at the end.
void TDataQuery::ResolveResultColumns() {
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(this, ResolveSourceColumn);
  // The count is taken before the hidden columns join the list. They stay at its end while stars
  // grow the part in front, so the list size less this count later gives the index of the first
  // hidden one.
  const size_t hiddenCount = HiddenColumns.size();
  for (auto& h : HiddenColumns) SelectList.push_back(std::move(h));
  HiddenColumns.clear();

  ExpandStars();
  // Checked after expansion because a star can add many columns. Hidden columns count towards the
  // limit too, and the error points at the first column beyond it.
  if (Integer(SelectList.size()) > kMaxColumns)
    v.RaiseErrorAtToken(SelectList[size_t(kMaxColumns)]->Expression,
                        "Maximum number of columns (" + IntToStr(kMaxColumns) + ") exceeded");
  HasBlobColumn = false;
  for (size_t i = 0; i < SelectList.size(); ++i) TypeResultColumn(*SelectList[i], i);
  NameResultColumns();
  ReadHiddenAggregateColumns(Integer(SelectList.size() - hiddenCount));
  CheckAggregateMix();
  const Integer visible = VisibleColumnCount();
  // Hidden columns aren't counted, so a sub-query may carry them and still deliver a single value
  // per row.
  if (SubQueryKind == sqInSubQuery && visible > 1)
    v.RaiseErrorAtToken(SelectList[1]->Expression, "The number of columns in an IN sub-query cannot be more than 1");
  for (const auto& partner : Partners) CheckPartnerColumns(*partner, visible);
}

// Each star becomes its table's columns, in place.
void TDataQuery::ExpandStars() {
  TExpressionVerifier& v = Verifier();
  // The index moves on by itself only for ordinary items. For a star, the expansion moves it past
  // the new columns; if nothing was inserted, it already stands on the item that followed the
  // star.
  for (size_t i = 0; i < SelectList.size();) {
    if (!IsStar(*SelectList[i])) {
      ++i;
      continue;
    }
    // The star is taken out of the list but kept alive to the end of the pass, because its
    // expression still supplies the qualifier and the error position.
    std::unique_ptr<TResultField> star = std::move(SelectList[i]);
    SelectList.erase(SelectList.begin() + std::ptrdiff_t(i));
    const TExpToken* e = star->Expression;
    if (!star->DisplayName.empty()) v.RaiseErrorAtToken(e, "Invalid use of column correlation name " + star->DisplayName);
    if (e->TableQualifier.empty()) {
      std::vector<TSourceTable*> tables;
      for (auto& t : FromTables) tables.push_back(t.get());
      // The columns follow the order of the table numbers, which need not be the order in which
      // FromTables holds the tables. Sorting a copy leaves FromTables untouched.
      std::sort(tables.begin(), tables.end(), SourceTableNumberLess);
      for (TSourceTable* t : tables) ExpandStarColumns(t, i, e->Line, e->Column);
    } else {
      TSourceTable* t = FindSourceTable(e->TableQualifier);
      if (t == nullptr) v.RaiseExpected(e, "column name");
      ExpandStarColumns(t, i, e->Line, e->Column);
    }
  }
}

void TDataQuery::TypeResultColumn(TResultField& c, size_t index) {
  TExpressionVerifier& v = Verifier();
  TExpToken* e = c.Expression;
  // Column numbers start at 1 and equal the list index plus 1. Code that turns a ResultColumn into
  // an index by subtracting 1 depends on this.
  c.ColumnNumber = Integer(index + 1);
  // Verification comes first because the type, size and scale copied below are read from the
  // verified expression.
  v.Verify(e, true, false);
  if (e->Kind == tkConstant && e->DataType == 0) v.RaiseErrorAtToken(e, "Invalid column expression");
  c.ResultType = e->DataType;
  c.ResultSubType = e->SubType;
  c.ResultSize = e->Size;
  c.ResultScale = e->Scale;
  if (c.ResultType == FIELD_TYPE_STRING) {
    // String sizes include the terminator, so 1 or less leaves no room for a character and is
    // treated as unknown. Such a size, or one over 513, becomes 513; a size of 21 for 20
    // characters is kept.
    if (c.ResultSize <= 1 || c.ResultSize > kMaxStringSize) c.ResultSize = kMaxStringSize;
  } else if (c.ResultType == FIELD_TYPE_BYTES || c.ResultType == FIELD_TYPE_VARBYTES) {
    // Unlike strings, byte values that are too long are refused and not cut down to the limit. A
    // size of 0 means unknown and takes the full 512.
    if (c.ResultSize > kMaxBytesSize)
      v.RaiseErrorAtToken(e, "Maximum field size (" + IntToStr(kMaxBytesSize) + ") exceeded for column expression " +
                                 c.Text);
    if (c.ResultSize == 0) c.ResultSize = kMaxBytesSize;
  } else if (c.ResultSize > kMaxStringSize) {
    c.ResultSize = kMaxStringSize;
  }
  if (c.ResultType == FIELD_TYPE_BLOB) {
    HasBlobColumn = true;
    if (c.IsExpression) HasBlobExpressionColumn = true;
  }
  FindResultColumnSource(c);
}

// Where the column's values come from.
void TDataQuery::FindResultColumnSource(TResultField& c) {
  const TExpToken* e = c.Expression;
  const TExpToken* column = e->Kind == tkColumnName ? e : nullptr;
  // For an aggregate, the source is the column inside the call. MIN(Price) thus carries the field
  // number of Price, which the index search for MIN and MAX needs. COUNT(*) has no such column and
  // is tied to the driver table.
  if (c.AggregateKind != akNone) {
    const TExpToken* a = e->GetArgument(0);
    column = a != nullptr && a->Kind == tkColumnName && a->ColumnName != "*" ? a : nullptr;
    if (IsCountStar(c)) c.SourceTable = GetDriverTable();
  }
  if (column != nullptr && !c.IsExpression) {
    // The cast gives null when the column comes from something other than a source table, so
    // SourceTable may stay null and is tested before use below.
    c.SourceTable = dynamic_cast<TSourceTable*>(column->ColumnSource);
    c.FieldNumber = column->FieldNumber;
    // Filling in the missing qualifier lets ORDER BY T.Name find a column that was selected simply
    // as Name.
    if (c.Qualifier.empty() && c.SourceTable != nullptr) c.Qualifier = c.SourceTable->CorrelationName;
  }
}

void TDataQuery::NameResultColumns() {
  // Hidden columns are named as well, since references to them copy their display names. Two
  // expressions without an alias become "Expression" and "Expression_1".
  for (size_t i = 0; i < SelectList.size(); ++i) {
    TResultField& c = *SelectList[i];
    String base;
    if (IsCountStar(c))
      base = "*";
    else if (!c.IsExpression)
      base = c.ColumnName;
    // A plain column's display name is its own name unless aliased; either gives the same name.
    const String alias = c.AggregateKind == akNone && !c.IsExpression && c.DisplayName == c.ColumnName
                             ? String()
                             : c.DisplayName;
    String name;
    MakeResultColumnName(*this, base, alias, name, i, c.AggregateKind);
    c.DisplayName = name;
  }
}

// Aggregates inside expressions read their hidden columns.
void TDataQuery::ReadHiddenAggregateColumns(Integer firstHidden) {
  // The node is a reference to the link that holds it, whether in a parent, an argument list or
  // the column itself. Assigning to it puts the replacement in the tree without a search for the
  // parent.
  std::function<void(TExpToken*&)> rewrite = [&](TExpToken*& node) {
    if (node == nullptr) return;
    // The field number of such a call is its place among the hidden columns, counted from 1. With
    // the first hidden column at index 3, number 2 leads to index 4, which is result column 5.
    if (IsAggregateCall(node) && node->FieldNumber > 0) {
      const TResultField& hidden = *SelectList[size_t(firstHidden + node->FieldNumber - 1)];
      auto* reference = new TExpToken();
      reference->Kind = tkColumnName;
      reference->Text = ExpTreeToText(node);
      reference->ColumnName = hidden.DisplayName;
      reference->Line = node->Line;
      reference->Column = node->Column;
      reference->Query = this;
      reference->Parent = node->Parent;
      // From here on the number means a result column and no longer a place among the hidden ones.
      reference->FieldNumber = SmallInt(hidden.ColumnNumber);
      reference->DataType = hidden.ResultType;
      reference->SubType = hidden.ResultSubType;
      reference->SetDataSize(hidden.ResultSize);
      reference->Scale = hidden.ResultScale;
      // The old call may be freed only now, as its text, position and parent were copied from it
      // above. Its arguments aren't visited, because the hidden column computes them.
      FreeExpTree(node);
      node = reference;
      return;
    }
    rewrite(node->Left);
    rewrite(node->Right);
    for (TExpToken*& a : node->Arguments) rewrite(a);
  };
  for (auto& c : SelectList)
    if (c->OverAggregates) rewrite(c->Expression);
}

void TDataQuery::CheckAggregateMix() {
  // An item that uses neither an aggregate nor a column, such as a constant, sets neither flag.
  // SELECT 1, COUNT(*) is therefore accepted without GROUP BY, while SELECT Name, COUNT(*) raises
  // the error at Name.
  HasAggregateColumn = HasNonAggregateColumn = false;
  const TResultField* firstPlain = nullptr;
  for (const auto& c : SelectList) {
    if (c->AggregateKind != akNone || c->OverAggregates) {
      HasAggregateColumn = true;
    } else if (ReferencesColumn(c->Expression)) {
      HasNonAggregateColumn = true;
      if (firstPlain == nullptr) firstPlain = c.get();
    }
  }
  if (HasAggregateColumn && HasNonAggregateColumn && GroupBy.empty())
    Verifier().RaiseErrorAtToken(firstPlain->Expression,
                                 "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
}

// A UNION, INTERSECT or EXCEPT partner's columns against this query's.
void TDataQuery::CheckPartnerColumns(const TDataQuery& partner, Integer visible) {
  TExpressionVerifier& v = Verifier();
  const Integer theirs = partner.VisibleColumnCount();
  if (theirs != visible) {
    // The error points at the first surplus column of the longer list. With 2 columns here and 3
    // in the partner, that is the partner's index 2.
    const TExpToken* at = theirs > visible ? partner.SelectList[size_t(visible)]->Expression
                                           : SelectList[size_t(theirs)]->Expression;
    v.RaiseErrorAtToken(
        at, "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match");
  }
  // The operation is read from the partner, so each partner in a chain may use its own and is
  // checked by its own ALL setting.
  const Byte op = partner.SetOperationKind;
  const bool all = op == soUnionAll || op == soIntersectAll || op == soExceptAll;
  if ((HasBlobColumn || partner.HasBlobColumn) && !all)
    v.RaiseErrorAtToken(partner.SelectList.front()->Expression,
                        "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on "
                        "queries containing BLOB columns");
  for (Integer k = 0; k < visible; ++k) {
    const TResultField& mine = *SelectList[size_t(k)];
    const TResultField& other = *partner.SelectList[size_t(k)];
    // A BLOB may be paired only with a BLOB. This is tested ahead of the general comparison so
    // that the message says which of the two was expected.
    if ((mine.ResultType == FIELD_TYPE_BLOB) != (other.ResultType == FIELD_TYPE_BLOB))
      v.RaiseExpected(other.Expression, mine.ResultType == FIELD_TYPE_BLOB ? "BLOB expression" : "non-BLOB expression");
    v.CheckComparable(mine.Expression, other.Expression, true);
  }
}

// The first match wins, and number is left as it was when none is found. A qualified name is
// compared with column names only. An unqualified one may also match a display name, and then even
// an aggregate is found: SUM(Price) AS Total answers to Total, but not to Price when aggregates
// are excluded.
bool TDataQuery::FindResultColumn(bool includeAggregates, const String& name, Integer& number,
                                  const String& qualifier) const {
  for (const auto& c : SelectList) {
    if (!c->Visible) continue;
    const bool aggregate = c->AggregateKind != akNone;
    if (!qualifier.empty()) {
      if (SameText(c->Qualifier, qualifier) && SameText(c->ColumnName, name) && (includeAggregates || !aggregate)) {
        number = c->ColumnNumber;
        return true;
      }
      continue;
    }
    if (((includeAggregates || !aggregate) && SameText(c->ColumnName, name)) || SameText(c->DisplayName, name)) {
      number = c->ColumnNumber;
      return true;
    }
  }
  return false;
}

namespace {

// ORDER BY and GROUP BY items to result columns.
template <typename TItem>
void BindColumnItems(TDataQuery& q, std::vector<std::unique_ptr<TItem>>& items, const String& clause) {
  // The select list must be resolved first, since column numbers and result types are read here.
  // The bound number starts at 1.
  TExpressionVerifier& v = q.Verifier();
  if (items.size() > size_t(kMaxColumns))
    v.RaiseErrorAtToken(items[size_t(kMaxColumns)]->Item,
                        "Maximum number of " + clause + " columns (" + IntToStr(kMaxColumns) + ") exceeded");
  const Integer count = q.VisibleColumnCount();
  for (auto& item : items) {
    Integer number = item->ColumnNumber;
    if (item->ColumnName.empty()) {
      // The upper bound is the visible count, so a number written by the user can't reach a hidden
      // column.
      if (number < 1 || number > count) v.RaiseExpected(item->Item, "column number");
      if (q.SelectList[size_t(number - 1)]->ResultType == FIELD_TYPE_BLOB)
        v.RaiseErrorAtToken(item->Item, "Invalid " + clause + " BLOB column number");
    } else {
      if (!q.FindResultColumn(false, item->ColumnName, number, item->Qualifier)) v.RaiseExpected(item->Item, "column name");
      if (q.SelectList[size_t(number - 1)]->ResultType == FIELD_TYPE_BLOB)
        v.RaiseErrorAtToken(item->Item, "Invalid " + clause + " BLOB column name");
    }
    item->ResultColumn = number;
  }
}

}  // namespace

void TDataQuery::ResolveOrderByColumns() {
  BindColumnItems(*this, OrderBy, "ORDER BY");
  // An index holds stored fields, so one computed or aggregate item is enough to rule out ordering
  // by index later. The items must be bound before this, as their ResultColumn is used as an
  // index.
  OrderByHasExpression = std::any_of(OrderBy.begin(), OrderBy.end(), [&](const auto& o) {
    const TResultField& c = *SelectList[size_t(o->ResultColumn - 1)];
    return c.IsExpression || c.AggregateKind != akNone;
  });
}

void TDataQuery::ResolveGroupByColumns() { BindColumnItems(*this, GroupBy, "GROUP BY"); }

void TDataQuery::CheckDistinctColumns() {
  TExpressionVerifier& v = Verifier();
  if (SelectList.size() > size_t(kMaxColumns))
    v.RaiseErrorAtToken(SelectList[size_t(kMaxColumns)]->Expression,
                        "Maximum number of DISTINCT columns (" + IntToStr(kMaxColumns) + ") exceeded");
  for (const auto& c : SelectList)
    if (c->ResultType == FIELD_TYPE_BLOB) v.RaiseErrorAtToken(c->Expression, "Invalid DISTINCT BLOB column");
}

// Reads the flags set by CheckAggregateMix and must run after it. The stored answer is also used
// by CanBeLive, so it has to be set before that decision.
bool TDataQuery::IsSingleGroupRow() {
  SingleGroupRow = HasAggregateColumn && !HasNonAggregateColumn;
  return SingleGroupRow;
}

// Applies only to a lone COUNT(*), MIN or MAX over one table without sub-queries. The index number
// is meaningful only when the result is true.
bool TDataQuery::CanUseIndexAggregate() {
  IndexAggregate = false;
  if (!SubQueries.empty() || FromTables.size() != 1 || SelectList.size() != 1) return false;
  const TResultField& c = *SelectList.front();
  if (IsCountStar(c)) {
    IndexAggregate = true;
    IndexAggregateNumber = 0;
    return true;
  }
  if ((c.AggregateKind != akMin && c.AggregateKind != akMax) || c.IsExpression || c.FieldNumber <= 0) return false;
  TDataCursor& cursor = *GetDriverTable()->Cursor;
  const bool isString = c.ResultType == FIELD_TYPE_STRING;
  // Index numbers run from 0 up to and including the index count.
  for (Integer n = 0; n <= cursor.GetIndexCount(); ++n) {
    const TIndexDesc& d = cursor.GetIndexDesc(n);
    // The lowest and highest values lie at the ends of an index only if the field is its leading
    // one. For strings, an index without case is passed over, because the extreme value in its
    // order need not be the extreme when case counts.
    if (d.FieldCount == 0 || d.FieldNumbers[0] != c.FieldNumber || (isString && d.CaseInsensitive)) continue;
    IndexAggregate = true;
    IndexAggregateNumber = n;
    return true;
  }
  return false;
}

void TDataQuery::FindOrderByIndex() {
  OrderByIndex = false;
  if (!HasOrderBy || OrderBy.empty() || OrderByHasExpression || !Partners.empty()) return;
  TSourceTable* driver = GetDriverTable();
  for (const auto& o : OrderBy) {
    // Every item has to be a stored field of the driver table; one from a joined table ends the
    // search at once.
    if (o->ResultColumn <= 0) return;
    const TResultField& c = *SelectList[size_t(o->ResultColumn - 1)];
    if (c.SourceTable != driver || c.FieldNumber <= 0) return;
  }
  TDataCursor& cursor = *driver->Cursor;
  for (Integer n = 0; n <= cursor.GetIndexCount(); ++n) {
    const TIndexDesc& d = cursor.GetIndexDesc(n);
    // Extra trailing index fields do no harm. ORDER BY City, Name can use an index on City, Name,
    // Id, but not one on Name, City, since the fields are compared place by place.
    if (d.FieldCount < OrderBy.size()) continue;
    bool match = true;
    for (size_t k = 0; k < OrderBy.size() && match; ++k) {
      const TResultField& c = *SelectList[size_t(OrderBy[k]->ResultColumn - 1)];
      const bool descending = d.FieldDescending[k] || d.Descending;
      // An order that is implicit accepts either direction, while a written one must match each
      // field's. String fields must also agree on case, or the rows would come out in a different
      // order than asked for.
      match = d.FieldNumbers[k] == c.FieldNumber && (OrderByImplicit || descending == OrderBy[k]->Descending) &&
              (c.ResultType != FIELD_TYPE_STRING || d.CaseInsensitive == OrderByNoCase);
    }
    if (match) {
      OrderByIndex = true;
      OrderByIndexNumber = n;
      return;
    }
  }
}

bool TDataQuery::CanBeLive() {
  // An IN sub-query is live only where its table's index without case can serve the filter over
  // its UPPER or LOWER column; its own order is of no use to that filter.
  const bool caseCall = SubQueryKind == sqInSubQuery && OrderByImplicit && CaseCallHasIndexWithoutCase();
  if ((!LiveRequested && !caseCall) || !IntoTableName.empty()) return false;
  if (Distinct || FromTables.size() != 1 || !JoinClauses.empty() || HasGroupBy || SingleGroupRow || Having != nullptr)
    return false;
  if (HasOrderBy && (!OrderByIndex || OrderByHasExpression) && !caseCall) return false;
  // A TopCount below 0 means that no limit was given, so even a limit of 0 rows prevents a live
  // result.
  if (HasBlobExpressionColumn || TopCount >= 0 || SetOperationKind != soNone || !Partners.empty() ||
      !SubQueries.empty())
    return false;
  if (SubQueryKind == sqNone && OuterQuery == nullptr) return true;
  if (SubQueryKind == sqInSubQuery) return !HasExpressionColumn || caseCall;
  // The source of an INSERT may be live unless it is the very table being filled, matched by
  // database and table name. Reading that table live would mean walking it while rows are added to
  // it.
  if (SubQueryKind == sqInsertSelect && OuterQuery != nullptr) {
    const TSourceTable* target = OuterQuery->GetDriverTable();
    for (const auto& t : FromTables)
      if (target != nullptr && SameText(t->DatabaseName, target->DatabaseName) && SameText(t->TableName, target->TableName))
        return false;
    return true;
  }
  return false;
}

bool TDataQuery::CaseCallHasIndexWithoutCase() const {
  // Hidden columns are looked for in both places: before resolving they are in HiddenColumns, and
  // afterwards they make the select list longer than 1.
  if (SelectList.size() != 1 || !HiddenColumns.empty() || FromTables.size() != 1) return false;
  const TResultField& only = *SelectList.front();
  if (!only.IsExpression || only.OverAggregates || !IsCaseFunctionOfColumn(only.Expression)) return false;
  const TExpToken* column = only.Expression->GetArgument(0);
  TDataCursor* cursor = FromTables.front()->Cursor;
  // The column must belong to this query. One from an outer query has no index in this table that
  // could help.
  if (column->Query != this || column->FieldNumber <= 0 || cursor == nullptr || cursor->GetTable() == nullptr)
    return false;
  // The scan stops short of TextIndexSlot, so that slot is never taken for an ordinary index on
  // the column.
  for (Integer n = 0; n <= cursor->GetIndexCount() && n < TextIndexSlot; ++n) {
    const TIndexDesc& index = cursor->GetIndexDesc(n);
    if (index.FieldCount > 0 && index.FieldNumbers[0] == column->FieldNumber && index.CaseInsensitive) return true;
  }
  return false;
}

void TDataQuery::SetLiveColumns() {
  TSourceTable* source = GetDriverTable();
  TDataCursor& cursor = *source->Cursor;
  TDataDirectory* database = source->Database;
  // The directory is shown as the origin only to sessions that may see paths; others get the
  // database name.
  const String databaseText =
      HidePathsForSession(GetSession()) ? database->GetDatabaseName() : database->GetDirectory();
  std::vector<TFieldDesc> fields;
  for (const auto& c : SelectList) {
    TFieldDesc d;
    if (c->IsExpression || c->FieldNumber <= 0) {
      // Computed from the stored fields of each record.
      d.DataType = c->ResultType;
      d.SubType = c->ResultSubType;
      // The result size of a string counts the terminator and the field size doesn't, so 513
      // becomes 512, with 1 as the least. For BCD the size carries the scale.
      if (c->ResultType == FIELD_TYPE_STRING)
        d.Size = Word(std::max<Integer>(c->ResultSize - 1, 1));
      else if (c->ResultType == FIELD_TYPE_BYTES || c->ResultType == FIELD_TYPE_VARBYTES)
        d.Size = Word(c->ResultSize);
      else if (c->ResultType == FIELD_TYPE_BCD)
        d.Size = c->ResultScale;
      d.Decimals = c->ResultScale;
      d.Computed = true;
    } else {
      // The stored field's description is copied and then adjusted. Its own number is kept as the
      // origin, because FieldNo is overwritten below with the place in the result.
      d = *cursor.GetFieldDescByNumber(c->FieldNumber);
      d.OriginName = (source->TableName + "." + d.FieldName).substr(0, 100);
      d.OriginFieldNo = c->FieldNumber;
      d.OriginDatabase = databaseText.substr(0, 100);
    }
    d.FieldName = c->DisplayName.substr(0, kMaxNameLength);
    d.FieldNo = SmallInt(c->ColumnNumber);
    fields.push_back(d);
  }
  cursor.SetResultFields(fields);
  for (const auto& c : SelectList)
    if (c->IsExpression || c->FieldNumber <= 0) {
      // The result table takes ownership of the tree it is given, so it gets a copy and the column
      // keeps its own expression.
      TExpTreePtr tree(CopyExpTree(c->Expression));
      cursor.ResultTable().SetFieldExpression(c->ColumnNumber, std::move(tree));
    }
  // Only a standalone query counts itself as a user of the table; sub-queries and parts of a set
  // operation don't. The flag records that this count was taken.
  if (SubQueryKind == sqNone && SetOperationKind == soNone && OuterQuery == nullptr && cursor.GetTable() != nullptr) {
    cursor.GetTable()->AddUser();
    LiveUserAdded = true;
  }
}
