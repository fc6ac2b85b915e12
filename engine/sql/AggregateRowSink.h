#pragma once
// The one row of aggregates without GROUP BY, folded while the candidates are read: no row is
// built for each of them, only the first, whose other columns the result keeps.
#include "engine/sql/ResultBuilder.h"
#include "engine/sql/RowSink.h"

class TDataQuery;

namespace detail {

class TAggregateRowSink final : public TRowSink {
 public:
  TAggregateRowSink(TDataQuery& q, TResultBuilder& builder) : Q(q), Builder(builder) {}
  bool Take() override;
  void Finish() override;

 private:
  TDataQuery& Q;
  TResultBuilder& Builder;
  TGroup FRow;
  bool FStarted = false;
};

}  // namespace detail
