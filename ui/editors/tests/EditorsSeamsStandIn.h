#pragma once
// Stands in for the editors' seams while it lives; a test sets what it needs.
#include "uiEditorsSeams.h"

namespace editors_test {

class TEditorsSeamsStandIn : public TuiEditorsSeams {
 public:
  TEditorsSeamsStandIn() : FOuter(SetEditorsSeamsStandIn(this)) {}
  ~TEditorsSeamsStandIn() override { SetEditorsSeamsStandIn(FOuter); }
  TEditorsSeamsStandIn(const TEditorsSeamsStandIn&) = delete;
  TEditorsSeamsStandIn& operator=(const TEditorsSeamsStandIn&) = delete;

  Cardinal TickCount() override { return Now; }

  Cardinal Now = 0;

 private:
  TuiEditorsSeams* FOuter;
};

}  // namespace editors_test
