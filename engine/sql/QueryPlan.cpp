// The query plan: every line the engine writes about how it executes a statement, in one place.
#include "engine/cursor/CursorIndexGuard.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpText.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "engine/sql/QueryStatementServices.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Builds the readable query plan by appending lines to the statement's PlanLines. Each writer
// passes its text to AddPlanLine, which drops it unless a plan was requested and otherwise wraps
// it to the plan width. The writers describe decisions already stored in the query, its tables,
// joins and filters, so a writer has to be called after the step it reports on. Many first print
// an expression through WriteExpression and then a line that completes the sentence, so the two
// must stay together.
constexpr size_t kPlanWidth = 80;
// Longer index names are cut to this length in the plan.
constexpr size_t kMaxIndexName = 110;

// A level other than 1 or 2, zero included, reads as un-optimized.
const char* LevelText(Byte level) {
  switch (level) {
    case 2:
      return "OPTIMIZED";
    case 1:
      return "PARTIALLY-OPTIMIZED";
    default:
      return "UN-OPTIMIZED";
  }
}

// The default also serves jkCartesian, which GetJoinPlanText passes for a join without any
// condition.
const char* JoinKindText(Byte kind) {
  switch (kind) {
    case jkInner:
      return "INNER JOIN";
    case jkLeftOuter:
      return "LEFT OUTER JOIN";
    case jkRightOuter:
      return "RIGHT OUTER JOIN";
    default:
      return "CARTESIAN JOIN";
  }
}

const char* SetOperationText(Byte kind) {
  switch (kind) {
    case soUnion:
      return "UNION";
    case soUnionAll:
      return "UNION ALL";
    case soIntersect:
      return "INTERSECT";
    case soIntersectAll:
      return "INTERSECT ALL";
    case soExcept:
      return "EXCEPT";
    case soExceptAll:
      return "EXCEPT ALL";
    default:
      return "";
  }
}

String TableText(const TSourceTable* t) { return t->TableName + " table (" + t->CorrelationName + ")"; }

// Gives the verb and level that follow an expression, such as has been rewritten and is OPTIMIZED.
String FilterLevelText(const TFilter* filter) {
  return String(filter->Reordered ? "has been rewritten and is " : "is ") + LevelText(filter->OptimizationLevel);
}

// Breaks after the last space, comma, hyphen, CR or LF that keeps a line within the width;
// quoted text is never broken.
String WrapPlanText(const String& text) {
  String out;
  // Room for the two characters of a line break per 80 characters of text: 800 characters reserve
  // 20 more, enough for ten breaks.
  out.reserve(text.size() + text.size() / 40);
  // Both offsets count in out, not in text, as the inserted breaks shift everything after them.
  size_t lineStart = 0;
  size_t lastBreak = 0;
  bool haveBreak = false;
  char quote = 0;
  for (char c : text) {
    out += c;
    // A line end already in the text starts a new line, and the break remembered from the old one
    // is dropped.
    if (quote == 0 && (c == '\r' || c == '\n')) {
      lineStart = out.size();
      haveBreak = false;
      continue;
    }
    // Reached with the first character past the width, the 81st. If the last break was at offset
    // 75, the line end goes in there and the characters after it move to the next line.
    if (out.size() - lineStart > kPlanWidth && haveBreak) {
      out.insert(lastBreak, "\r\n");
      // Skips the inserted CR and LF, which do not count towards the new line.
      lineStart = lastBreak + 2;
      haveBreak = false;
    }
    if (quote != 0) {
      // Only the mark that opened the quotation closes it, so the apostrophe in "it's" does not
      // end it.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if ((c == ' ' || c == ',' || c == '-') && out.size() - lineStart <= kPlanWidth) {
      // The character is in out already, so the break falls behind it and the space or comma stays
      // on the upper line.
      lastBreak = out.size();
      haveBreak = true;
    }
  }
  return out;
}

}  // namespace

void TDataQuery::AddPlanLine(const String& text) {
  // This test lets writers be called without asking first; those that ask as well save themselves
  // building the text.
  if (!GetPlanRequested()) return;
  Statement->PlanLines.Add(WrapPlanText(text));
}

// --- statement frame ----------------------------------------------------------------------------------

void TDataQuery::WriteStatementOpening() {
  const String equalRule(kPlanWidth, '=');
  const String dashRule(kPlanWidth, '-');
  String text = StatementText;
  // The loop stops on an empty text before back() is called, which is undefined on an empty
  // string.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  // A partner also has an outer query, so the set operation has to be tested first or it would be
  // headed as a sub-query.
  if (SetOperationKind != soNone) {
    AddPlanLine(dashRule);
    AddPlanLine(String(SetOperationText(SetOperationKind)) + " query");
    AddPlanLine(dashRule);
  } else if (SubQueryKind != sqNone || OuterQuery != nullptr) {
    AddPlanLine(dashRule);
    AddPlanLine("Sub-query");
    AddPlanLine(dashRule);
  } else {
    AddPlanLine(equalRule);
    AddPlanLine("SQL statement (Executed with 4.26 Build 3)");
    AddPlanLine(equalRule);
  }
  AddPlanLine("");
  AddPlanLine(text);
  AddPlanLine("");
}

void TDataQuery::WriteStatementClosing() {
  // Nested queries, chosen by the same tests as in WriteStatementOpening, get a rule only; row
  // count and time are reported for the outermost statement.
  if (SetOperationKind != soNone || SubQueryKind != sqNone || OuterQuery != nullptr) {
    AddPlanLine(String(kPlanWidth, '-'));
    AddPlanLine("");
    return;
  }
  const String equalRule(kPlanWidth, '=');
  AddPlanLine(equalRule);
  AddPlanLine(">>>>> " + IntToStr(RowsAffected) + " rows affected in " + FloatToStr(ExecutionTime) + " seconds");
  AddPlanLine(equalRule);
}

void TDataQuery::WriteTablesInvolved() {
  AddPlanLine("Tables Involved");
  AddPlanLine("---------------");
  AddPlanLine("");
  // Each table must have an open cursor here, as its row count is read without a null test.
  for (const auto& t : FromTables)
    AddPlanLine(t->TableName + " (" + t->CorrelationName + ") table opened " +
                (t->Exclusive ? "exclusive" : "shared") + ", has " + IntToStr(t->Cursor->GetTableRecordCount()) +
                " rows");
  AddPlanLine("");
}

// --- result set generation -------------------------------------------------------------------------------

namespace {

// Order 1 names the primary index and 2 a secondary one; for 2 alone indexName is used. Any other
// value reads as physical order.
void WriteIndexOrder(TDataQuery& q, Byte order, const String& indexName, const String& tableName) {
  switch (order) {
    case 1:
      q.AddPlanLine("Result set will be ordered by the primary index for the table " + tableName);
      break;
    case 2:
      q.AddPlanLine("Result set will be ordered by the secondary index " + indexName.substr(0, kMaxIndexName) +
                    " for the table " + tableName);
      break;
    default:
      q.AddPlanLine("Result set will be in physical record order for the table " + tableName);
      break;
  }
  q.AddPlanLine("");
}

}  // namespace

void TDataQuery::WriteLiveResultPlan(Byte order, const String& indexName, const String& tableName) {
  AddPlanLine("Result Set Generation");
  AddPlanLine("---------------------");
  AddPlanLine("");
  AddPlanLine("Result set will be live");
  AddPlanLine("");
  AddPlanLine("Result set will consist of one or more rows");
  AddPlanLine("");
  WriteIndexOrder(*this, order, indexName, tableName);
}

void TDataQuery::WriteCannedResultPlan(const std::vector<String>& groupColumns,
                                       const std::vector<std::pair<String, bool>>& orderColumns, Byte indexOrder,
                                       const String& indexName, const String& tableName) {
  AddPlanLine("Result Set Generation");
  AddPlanLine("---------------------");
  AddPlanLine("");
  AddPlanLine("Result set will be canned");
  AddPlanLine("");
  // The cases exclude one another in this order: a single grouped row needs no grouping index, and
  // DISTINCT is mentioned only where nothing is grouped.
  if (SingleGroupRow) {
    AddPlanLine("Result set will consist of one grouped row");
    AddPlanLine("");
  } else if (HasGroupBy) {
    AddPlanLine("Result set will consist of one or more grouped rows");
    AddPlanLine("");
    AddPlanLine("Result set will be grouped by the following column(s) using a temporary index:");
    AddPlanLine("");
    for (const String& c : groupColumns) AddPlanLine(c);
    AddPlanLine("");
    if (Having != nullptr) {
      AddPlanLine("The expression:");
      AddPlanLine("");
      AddPlanLine(ExpTreeToText(Having));
      AddPlanLine("");
      AddPlanLine("will be applied to each grouped row in the result set after the result set is generated");
      AddPlanLine("");
    }
  } else if (Distinct) {
    AddPlanLine("Result set will consist of one or more distinct rows");
    AddPlanLine("");
    AddPlanLine("Duplicate result set rows will be removed using a temporary index on all of the result set columns");
    AddPlanLine("");
  } else {
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
  }
  // OrderByIndex means an existing index supplies the order, described by indexOrder; otherwise
  // orderColumns lists the columns of a temporary index.
  if (HasOrderBy && OrderByIndex) {
    WriteIndexOrder(*this, indexOrder, indexName, tableName);
  } else if (HasOrderBy) {
    AddPlanLine(OrderByNoCase
                    ? "Result set will be ordered by the following column(s) using a case-insensitive temporary index:"
                    : "Result set will be ordered by the following column(s) using a case-sensitive temporary index:");
    AddPlanLine("");
    for (const auto& [name, descending] : orderColumns) AddPlanLine(name + (descending ? " DESC" : " ASC"));
    AddPlanLine("");
  } else if (HasGroupBy && !SingleGroupRow) {
    // Without ORDER BY the rows come in the order of the grouping index.
    AddPlanLine("Result set will be ordered by the temporary index created for the grouping");
    AddPlanLine("");
  }
  if (!Partners.empty()) {
    AddPlanLine(
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT operations, and any "
        "distinct merging will use a temporary index");
    AddPlanLine("");
  }
}

// --- WHERE ------------------------------------------------------------------------------------------------

void TDataQuery::WriteWherePlanHeader() {
  // Keeps the header to one per query however many conditions are reported under it.
  if (WherePlanWritten) return;
  WherePlanWritten = true;
  AddPlanLine("WHERE Clause Execution");
  AddPlanLine("----------------------");
  AddPlanLine("");
  if (ContainsTextSearch(Where)) {
    AddPlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O costs");
    AddPlanLine("");
  }
  if (ContainsNot(Where)) {
    AddPlanLine(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the need for "
        "an additional record scan to remove deleted records");
    AddPlanLine("");
  }
}

namespace {

// Prints the first half of a sentence; the caller's next line goes on with is, will be applied or
// the like.
void WriteExpression(TDataQuery& q, const TExpToken* condition) {
  q.AddPlanLine("The expression:");
  q.AddPlanLine("");
  q.AddPlanLine(ExpTreeToText(condition));
  q.AddPlanLine("");
}

}  // namespace

namespace {

// An index without a name is shown as Primary.
String IndexNameText(TDataCursor& cursor, Integer slot) {
  const String name = cursor.GetIndexDesc(slot).IndexName;
  return name.empty() ? String("Primary") : name.substr(0, kMaxIndexName);
}

// Which index answers each condition of the tree that one answers, and how it reads it.
void WriteIndexPaths(TDataQuery& q, TDataCursor& cursor, TExpToken* node) {
  // A node at level 0 has nothing to report, and its whole branch is passed over.
  if (node == nullptr || node->OptimizationLevel == 0) return;
  if ((node->Kind == tkBinaryOperator && (node->Code == opAnd || node->Code == opOr)) ||
      (node->Kind == tkUnaryOperator && node->Code == opNot)) {
    // A NOT has one operand; the null test above takes care of the missing side.
    WriteIndexPaths(q, cursor, node->Left);
    WriteIndexPaths(q, cursor, node->Right);
    return;
  }
  // SelectConditionIndex leaves its choice as the cursor's current index, which GetIndexNumber
  // reads below; the guard keeps that change from outlasting this call.
  TCursorIndexGuard restore(cursor);
  TExpToken* column = nullptr;
  if (!cursor.Scan().SelectConditionIndex(node, column)) return;
  String how = "a key range";
  // One argument is the tested column and not a key: x IN (1, 2, 3) has four arguments and reads
  // three keys.
  if (node->Kind == tkExtendedOperator && node->Code == opInList)
    how = "a key list of " + IntToStr(node->ArgumentCount() - 1) + " keys";
  else if (node->Kind == tkExtendedOperator && node->Code == opNotInList)
    how = "the key ranges between " + IntToStr(node->ArgumentCount() - 1) + " keys";
  else if (node->Code == opNotEqual)
    how = "the key ranges on either side of a key";
  q.AddPlanLine(ExpTreeToText(node) + " is read through the index " +
                IndexNameText(cursor, cursor.GetIndexNumber()) + " as " + how);
}

}  // namespace

void TDataQuery::WriteFilterPlan(TExpToken* condition, TFilter* filter, TSourceTable* table) {
  // Returns before any text is built or index selected, which WriteIndexPaths would do on the
  // table's own cursor.
  if (!GetPlanRequested()) return;
  WriteExpression(*this, condition);
  AddPlanLine(FilterLevelText(filter) + ", covers " + IntToStr(filter->Tree->EstimatedRecords) +
              " rows or index keys, costs " + IntToStr(filter->Tree->EstimatedCost) +
              " bytes, and will be applied to the " + TableText(table) + " before any joins");
  if (GetPlanRequested() && table->Cursor != nullptr) WriteIndexPaths(*this, *table->Cursor, filter->Tree);
  // A derived condition is recognised by its address, not by its text, so condition must be the
  // very node that DerivedRanges holds.
  for (const TDerivedRange& d : DerivedRanges)
    if (d.Condition == condition)
      AddPlanLine("The range is carried over from " + d.From + " through the join expression " + d.Through);
  AddPlanLine("");
}

void TDataQuery::WriteUnappliedRangePlan(TExpToken* condition, TSourceTable* table) {
  if (!GetPlanRequested()) return;
  // Writes nothing for a condition that was not derived from another table's range.
  for (const TDerivedRange& d : DerivedRanges) {
    if (d.Condition != condition) continue;
    WriteExpression(*this, condition);
    AddPlanLine("is carried over from " + d.From + " through the join expression " + d.Through +
                " and is not applied: the " + TableText(table) + " is not the driver, its joins bring it only " +
                "rows in that range");
    AddPlanLine("");
  }
}

void TDataQuery::WriteKeyMergePlan(const TJoin& join, Integer slot) {
  if (!GetPlanRequested()) return;
  AddPlanLine("The " + TableText(join.Target) + " is looked up through its index " +
              IndexNameText(*join.Target->Cursor, slot) + " for each row of the " + TableText(join.Source) +
              ", those rows' join values sorted and merged with the index's entries; a match the index key " +
              "decides is counted without reading its record or making a joined row");
  AddPlanLine("");
}

void TDataQuery::WriteJoinPathPlan(TJoin& join) {
  if (!GetPlanRequested()) return;
  // No lookup means the target is filtered anew per source row; with one, it is either an index
  // lookup or a hash filled in one read.
  const TJoinLookup* lookup = join.Target->Lookup.get();
  String line = "The " + TableText(join.Target) + " is ";
  if (lookup == nullptr)
    line += "filtered again for each row of the " + TableText(join.Source);
  else if (lookup->UsesIndex())
    line += "looked up through its index " + IndexNameText(*join.Target->Cursor, lookup->IndexSlot()) +
            " for each row of the " + TableText(join.Source) +
            (join.Source->AheadSortOffset >= 0 ? ", those rows taken in the order of their join value" : "") +
            (lookup->ProbesAscending() ? ", each probe stepping on from the leaf of the one before" : "") +
            (lookup->RecordUnused() ? "; a match the index key decides is counted without reading its record" : "");
  else
    line += "read once into a hash of its join values, probed for each row of the " + TableText(join.Source);
  AddPlanLine(line);
  AddPlanLine("");
}

// Filtering the target of an outer join beforehand would turn rejected rows into unmatched ones,
// filled with nulls, instead of removing them, so the condition waits for the joined row.
void TDataQuery::WriteOuterJoinConditionPlan(TExpToken* condition, TSourceTable* table) {
  WriteExpression(*this, condition);
  AddPlanLine(
      "will be applied to each candidate row in the result set as the result set is generated due to the " +
      TableText(table) + " being the target of an OUTER join");
  AddPlanLine("");
}

void TDataQuery::WritePerRowConditionPlan(TExpToken* condition, Byte level, TSourceTable* table) {
  WriteExpression(*this, condition);
  AddPlanLine(String("is ") + LevelText(level) + " and will be applied to each candidate row in the " +
              TableText(table) + " as the result set is generated");
  AddPlanLine("");
}

// --- joins ------------------------------------------------------------------------------------------------

void TDataQuery::GetJoinPlanText(String& text) {
  const TSourceTable* driver = GetDriverTable();
  text = driver == nullptr ? String() : "The driver table is the " + TableText(driver);
  // Walks FromTables and the joins each table holds at the moment, so the text reflects the join
  // order at the time of the call.
  for (const auto& t : FromTables)
    for (const auto& j : t->Joins) {
      text += "\r\nThe " + TableText(j->Source) + " is joined to the " + TableText(j->Target);
      const TExpToken* rowExpression = j->Target->RowExpression;
      // RowExpression belongs to the target table and can stand in for a missing condition; a join
      // counts as cartesian only when both are missing.
      if (j->Condition == nullptr && rowExpression == nullptr) {
        text += " with a " + String(JoinKindText(jkCartesian));
        continue;
      }
      text += " with the " + String(JoinKindText(j->Kind)) + " expression:\r\n\r\n";
      if (j->Condition != nullptr) {
        text += ExpTreeToText(j->Condition);
        if (rowExpression != nullptr) text += " AND " + ExpTreeToText(rowExpression);
      } else {
        text += ExpTreeToText(rowExpression);
      }
    }
}

void TDataQuery::WriteJoinOrderingPlan() {
  AddPlanLine("Join Ordering");
  AddPlanLine("-------------");
  AddPlanLine("");
  String text;
  // Shows the order before any re-ordering; WriteOptimizedJoinOrderingPlan calls the same method
  // afterwards to show the new one.
  GetJoinPlanText(text);
  AddPlanLine(text);
  AddPlanLine("");
  if (!NoJoinOptimize) {
    AddPlanLine("Optimizer will attempt to re-order the joins to a more optimal order");
    AddPlanLine(
        "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to leave the joins in "
        "their declared order");
    AddPlanLine("");
  }
}

// Three outcomes: a better order was found and kept, the clause forbade trying, or nothing
// changed. The last also covers rounds that ran without an order being kept.
void TDataQuery::WriteOptimizedJoinOrderingPlan(bool roundsRan, bool kept) {
  if (roundsRan && kept) {
    AddPlanLine("Optimized Join Ordering");
    AddPlanLine("-----------------------");
    AddPlanLine("");
    String text;
    GetJoinPlanText(text);
    AddPlanLine(text);
  } else if (!roundsRan && NoJoinOptimize) {
    AddPlanLine(
        "The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause");
  } else {
    AddPlanLine("The joins are already in optimal order and cannot be optimized any further");
  }
  AddPlanLine("");
}

void TDataQuery::WriteScanExpressionPlan() {
  AddPlanLine("Scan Expression Execution");
  AddPlanLine("-------------------------");
  AddPlanLine("");
  WriteExpression(*this, ScanExpression);
  AddPlanLine(
      "is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set is generated");
  AddPlanLine("");
}

void TDataQuery::WriteJoinExecutionPlan() {
  AddPlanLine("Join Execution");
  AddPlanLine("--------------");
  AddPlanLine("");
  // Mirrors the JOINOPTIMIZECOSTS clause; WriteJoinFilterPlan shows a cost estimate just when it
  // is set.
  if (JoinOptimizeCosts) {
    AddPlanLine("Costs ARE being taken into account when executing this join");
    AddPlanLine(
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to stop "
        "considering costs when optimizing this join");
  } else {
    AddPlanLine("Costs ARE NOT being taken into account when executing this join");
    AddPlanLine(
        "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to consider costs "
        "when optimizing this join");
  }
  AddPlanLine("");
}

// The two notes come before the expression because the line after the expression has to continue
// it.
void TDataQuery::WriteJoinFilterPlan(TJoin& join, TFilter* filter) {
  if (ContainsTextSearch(join.Condition)) {
    AddPlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O costs");
    AddPlanLine("");
  }
  if (ContainsNot(join.Condition)) {
    AddPlanLine(
        "NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the need for "
        "an additional record scan to remove deleted records");
    AddPlanLine("");
  }
  WriteExpression(*this, join.Condition);
  String line = FilterLevelText(filter);
  if (JoinOptimizeCosts)
    line += " and is estimated to cost " + IntToStr(filter->Tree->EstimatedCost) + " bytes per candidate row";
  AddPlanLine(line);
  AddPlanLine("");
}

void TDataQuery::WriteRowExpressionPlan(TSourceTable* table) {
  WriteExpression(*this, table->RowExpression);
  AddPlanLine("is UN-OPTIMIZED");
  AddPlanLine("");
}

// The cost estimate is printed whatever JoinOptimizeCosts says, so filter needs a Tree here, while
// WriteJoinFilterPlan reads Tree under that option only.
void TDataQuery::WriteSubQueryFilterPlan(TExpToken* condition, TFilter* filter) {
  AddPlanLine("Sub-Query Execution");
  AddPlanLine("-------------------");
  AddPlanLine("");
  WriteExpression(*this, condition);
  AddPlanLine(FilterLevelText(filter) + " and is estimated to cost " + IntToStr(filter->Tree->EstimatedCost) +
              " bytes per candidate row");
  AddPlanLine("");
}
