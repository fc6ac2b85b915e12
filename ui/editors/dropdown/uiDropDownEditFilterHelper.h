#pragma once
// Filtering by a drop-down editor: like the mask edit's, but the filter
// editor keeps the source's buttons (the drop button opens its list).
#include "uiMaskEditFilterHelper.h"

class TuiFilterDropDownEditHelper : public TuiFilterMaskEditHelper {
  RTL_CLASS(TuiFilterDropDownEditHelper, TuiFilterMaskEditHelper)

 public:
  TuiFilterDropDownEditHelper() = default;
  bool KeepsButtons() const override { return true; }
};
