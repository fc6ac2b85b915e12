#pragma once
// The one row of aggregates without GROUP BY, folded while the candidates are read: no row is
// built for each of them, only the first, whose other columns the result keeps.
#include <optional>

#include "engine/sql/ResultBuilder.h"
#include "engine/sql/RowSink.h"

class TDataQuery;

namespace detail {

class TAggregateRowSink final : public TRowSink {
 public:
  TAggregateRowSink(TDataQuery& q, TResultBuilder& builder) : Q(q), Builder(builder) {}
  bool Take() override;
  void Finish() override;
  // After the first Take: the remaining candidates folded by the query's batches, when it can.
  // Nothing done, and nullopt, when it cannot; else false when progress stopped the fold.
  std::optional<bool> TakeRest();

 private:
  TDataQuery& Q;
  TResultBuilder& Builder;
  TGroup FRow;
  bool FStarted = false;
  bool FRestTried = false;
};

}  // namespace detail
