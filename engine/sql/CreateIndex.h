/*
 * Carries an index definition and its ordered columns as public data; destroying the index also
 * destroys its columns and their tokens.
 */
#pragma once
// One index definition with its columns.
#include <memory>
#include <vector>

#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

class TDataQuery;

class TCreateIndexField {
 public:
  explicit TCreateIndexField(TDataQuery* query) : Query(query) {}
  ~TCreateIndexField() { FreeExpTree(Token); }
  // A copy would free the same token twice.
  TCreateIndexField(const TCreateIndexField&) = delete;
  TCreateIndexField& operator=(const TCreateIndexField&) = delete;

  TDataQuery* Query;
  String ColumnName;
  bool Descending = false;
  TExpToken* Token = nullptr;  // owned; for error positions
  String Text;
};

class TCreateIndex {
 public:
  explicit TCreateIndex(TDataQuery* query) : Query(query) {}
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  TDataQuery* Query;
  String Name;  // short string
  // Held by pointer, so a column object keeps its address while the list grows.
  std::vector<std::unique_ptr<TCreateIndexField>> Columns;
  bool Unique = false;
  bool CaseInsensitive = false;
  Byte Compression = 0;  // 0..3
  bool Primary = false;
  bool Add = false;
  bool Redefine = false;
  bool Drop = false;
  Integer Line = 0;
  Integer Column = 0;
};
