#pragma once
// GROUP BY: each candidate's row folded into its group, found by the group's key bytes; at the end
// the groups are completed, HAVING applied, and the running sums made.
#include <map>
#include <string>
#include <vector>

#include "engine/sql/ResultBuilder.h"
#include "engine/sql/RowSink.h"

class TDataQuery;

namespace detail {

class TGroupedRowSink final : public TRowSink {
 public:
  TGroupedRowSink(TDataQuery& q, TResultBuilder& builder) : Q(q), Builder(builder) {}
  bool Take() override;
  void Finish() override;

 private:
  TDataQuery& Q;
  TResultBuilder& Builder;
  std::map<std::string, size_t> FGroupOf;
  std::vector<TGroup> FGroups;
};

}  // namespace detail
