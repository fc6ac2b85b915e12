#pragma once
// What the dataset framework reads from a query's SQL text for its provider: the one table a
// statement works on and the index its ORDER BY describes. Comments, quoted texts and nested
// parentheses are skipped; names may be quoted or bracketed.
#include <memory>

#include "platform/rtl/Types.h"

class TDataSet;
class TIndexDef;

// The table of a single-table SELECT, INSERT, UPDATE or DELETE; empty for a join, a list of
// tables, a derived table or any other statement.
String GetTableNameFromSQL(const String& SQL);

// An index whose fields are the ORDER BY columns (a column number names the dataset's field of
// that position), DESC ones also among the descending fields; nullptr without ORDER BY or when
// a column is an expression or a number the dataset doesn't have.
std::unique_ptr<TIndexDef> GetIndexForOrderBy(const String& SQL, TDataSet* DataSet);
