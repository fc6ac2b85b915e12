#pragma once
// Filtering by a mask edit: a mask edit edits the value, and like and not
// like are offered only without a mask.
#include "uiTextEditFilterHelper.h"

class TuiFilterMaskEditHelper : public TuiFilterTextEditHelper {
  RTL_CLASS(TuiFilterMaskEditHelper, TuiFilterTextEditHelper)

 public:
  TuiFilterMaskEditHelper() = default;
  TuiFilterEditMaker FilterEditClass() const override;
  // A regular expression becomes the completing kind; a masked editor does
  // not select all on entering.
  void PrepareFilterProperties(TuiCustomEditProperties* Properties, TuiCustomEditProperties* Source,
                               bool KeepButtons) const override;
  TuiFilterOperators SupportedOperators(TObject* Properties, TuiValueTypeClass ValueTypeClass,
                                        bool Extended) const override;
};
