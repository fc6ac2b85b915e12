#pragma once
// What a statement does to the cursor that holds its result beyond the face's routines: marking
// it as the result, its computed columns, its rows appended in batches, a remote result's position
// after the server executed it again and the read sent right behind that execution. The face
// implements it privately and hands it out by TDataCursor::ResultTable(); every call is per
// statement or per batch of rows.
#include <cstddef>

#include "engine/expr/ExpTree.h"
#include "platform/rtl/Types.h"

struct TTableCreateParams;

class ICursorResultTable {
 public:
  // A statement's result: set on an open source cursor when it is its own result.
  virtual void SetResultCursor(bool on) = 0;
  // Creates the table the closed, exclusive cursor names and leaves the cursor open on it, as
  // CreateTable and OpenCursor would; a temporary table's files are not closed and opened again
  // in between, and it keeps the engine's default text index parameters without pages of its own.
  virtual void CreateOpen(const TTableCreateParams& params) = 0;
  // The compiled expression of a computed field (1-based position); the cursor owns it.
  virtual void SetFieldExpression(Integer position, TExpTreePtr tree) = 0;
  // Appends with computed digests, in this order, to a query's private result table (open
  // exclusively, without triggers): no edit bracket, lock or flush per record. Any other table
  // takes AppendRecord one by one. keys, when given, holds each row's key of the primary index
  // as BuildKey made it of the row (the index selected then as now).
  virtual void AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) = 0;
  // While on, each appended key is tried right after the previous append's key of its index
  // first: for a run of appends in key order into a table no one else changes meanwhile.
  virtual void SetOrderedAppends(bool on) = 0;
  // A remote result the server executed again: the read-ahead rows and the in-step mark are stale.
  virtual void ClearCachedState() = 0;
  // The position an execution's reply gives its result; rows: the result's row count when only
  // the execution changes the result, else 0.
  virtual void ReadExecutedPosition(Integer rows) = 0;
  // The first read of the result, sent right behind an execution's request (under the session
  // lock, before its reply): false when the cursor cannot foretell where the execution leaves it.
  virtual bool PostReadAfterExecution() = 0;
  // Takes that read's reply off the line once the execution's reply was read (or failed): kept
  // as the read-ahead when the execution left the result where the read assumed. Never raises:
  // a lost connection is found by the next request.
  virtual void TakeReadAfterExecution() noexcept = 0;
  // The server took that read in the middle of the execution: its reply was already taken.
  virtual void DropReadAfterExecution() = 0;

 protected:
  ~ICursorResultTable() = default;
};
