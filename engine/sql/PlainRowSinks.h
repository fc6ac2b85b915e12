#pragma once
// Rows of a result without groups: each candidate makes a row (DISTINCT drops repeats), stored
// straight into the result table, held back and stored in key order, or kept among a TOP's best.
#include <set>
#include <string>

#include "engine/core/sys/WorkVector.h"
#include "engine/sql/ResultBuilder.h"
#include "engine/sql/RowSink.h"
#include "engine/sql/SortedRows.h"
#include "engine/sql/TopRows.h"

class TDataQuery;

namespace detail {

class TPlainRowSink : public TRowSink {
 public:
  TPlainRowSink(TDataQuery& q, TResultBuilder& builder);
  bool Take() override;

 protected:
  // Where the candidate's row is made: the row's own buffer unless a sink keeps it elsewhere.
  virtual Byte* Place(TGroup& row);
  virtual void Store(TGroup& row) = 0;
  // The statement's row limit, or TOP where nothing later drops or reorders rows.
  bool LimitReached() const;

  TDataQuery& Q;
  TResultBuilder& Builder;
  TGroup FRow;  // each candidate's row, its buffer kept

 private:
  std::set<std::string> FSeen;  // DISTINCT: the field areas stored
  bool FTopEndsLoop;
};

// Each row appended to the result table as it comes.
class TTableRowSink final : public TPlainRowSink {
 public:
  using TPlainRowSink::TPlainRowSink;
  void Finish() override {}

 protected:
  void Store(TGroup& row) override;
};

// Rows held back and appended in the result's key order (SortedRows.h); the work memory for them
// grows as they come, from the rows the driver's filters leave.
class THeldRowSink final : public TPlainRowSink {
 public:
  THeldRowSink(TDataQuery& q, TResultBuilder& builder, Int64 expectedRows);
  bool Take() override;
  void Finish() override;

 protected:
  // Made straight in the held block, not copied there.
  Byte* Place(TGroup& row) override;
  void Store(TGroup& row) override;

 private:
  void Append(const TWorkVector<Byte*>& rows, const TWorkVector<const Byte*>& keys);

  TSortedRows FHeld;
  const size_t FRowSize;
};

// The best TOP rows of an order no index gives (TopRows.h).
class TTopRowSink final : public TPlainRowSink {
 public:
  TTopRowSink(TDataQuery& q, TResultBuilder& builder);
  bool Take() override;
  void Finish() override;

 protected:
  void Store(TGroup& row) override;

 private:
  // Rows of plain columns alone, which can't fail to build, are built only for a candidate whose
  // ORDER BY values could make the TOP.
  bool FRanked;
  TExpToken FKeyValue;
  TTopRows FBest;
};

}  // namespace detail
