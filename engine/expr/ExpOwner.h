#pragma once
// What the expression engine asks of the layers above it (cursors, the SQL engine).
// They implement these interfaces; this folder never includes their headers.
#include "platform/rtl/Types.h"

class TExpToken;
class TExpressionParser;

// The table or cursor a column node reads from.
class IExpColumnSource {
 public:
  virtual ~IExpColumnSource() = default;
  // True for a source table of the SQL engine, false for a cursor.
  virtual bool IsQuerySourceTable() const = 0;
  // Table name used to name custom-function parameters.
  virtual String GetSourceTableName() const = 0;
  // Full-text search of one column's value; a source without a text index answers false / 0.
  virtual bool TextSearch(SmallInt fieldNumber, const String& columnName, Integer columnSize, const Byte* columnValue,
                          const String& searchText) = 0;
  virtual Integer TextOccurs(SmallInt fieldNumber, const String& columnName, Integer columnLength,
                             const Byte* columnValue, const String& searchText) = 0;
  virtual Integer GetLastAutoIncValue() = 0;
};

// The query (or, for a filter, the cursor) whose text a node came from; a sub-query node owns its own.
class IExpQuery {
 public:
  virtual ~IExpQuery() = default;
  // Filters the sub-query's result by the IN node's outer operand; true when a record remains.
  virtual bool ApplySubQueryFilter(TExpToken* inNode) { return false; }
};

// The import a line parser splits text for; the parser keeps it only to know whose text it reads.
class IImportParserOwner {
 public:
  virtual ~IImportParserOwner() = default;
};

// Names the database and table an expression error reports, asked only when one is raised:
// building them costs more than parsing a short filter.
class IExpErrorNames {
 public:
  virtual ~IExpErrorNames() = default;
  virtual void GetErrorNames(String& database, String& table) const = 0;
};

// The owner of a parser: the services the grammar needs beyond the text.
class IExpParserOwner {
 public:
  virtual ~IExpParserOwner() = default;
  // A new query object for a sub-query, flagged as one and registered with `current`, which frees
  // it; nil when the owner has no SQL engine (a sub-query is then refused).
  virtual IExpQuery* CreateSubQuery(IExpQuery* current) { return nullptr; }
  // Parses the statement that starts at the parser's current SELECT keyword into the sub-query; the
  // parser has made it the current query and puts the previous one back afterwards, also on failure.
  virtual void ParseSubQuery(TExpressionParser& parser, IExpQuery* subQuery) {}
  // Source text of a parsed sub-query, for the node that holds it.
  virtual String GetSubQueryText(IExpQuery* subQuery) { return String(); }
  // A ? placeholder was parsed; an SQL statement keeps it in its parameter list (not owned).
  virtual void AddParameter(TExpToken* parameter) {}
};

// The owner of a verifier (an SQL statement, or a cursor for filters).
class IExpVerifierOwner {
 public:
  virtual ~IExpVerifierOwner() = default;
  // LASTAUTOINC and IDENT_CURRENT name a table: an SQL statement creates a source table for it,
  // keeps it, and returns it as the node's column source; other owners return nil.
  virtual IExpColumnSource* CreateSourceTable(const String& tableName) { return nullptr; }
};

// Fills a column node's value, size and NULL flag for the given record.
using TExpColumnValueCallback = void (*)(void* owner, const Byte* recordBuffer, TExpToken* column);
