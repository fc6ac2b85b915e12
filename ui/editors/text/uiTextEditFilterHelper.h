#pragma once
// Filtering by a text editor: a text edit edits the condition's value.
#include "uiFilterControlUtils.h"

class TuiFilterTextEditHelper : public TuiCustomFilterEditHelper {
  RTL_CLASS(TuiFilterTextEditHelper, TuiCustomFilterEditHelper)

 public:
  TuiFilterTextEditHelper() = default;
  TuiFilterEditMaker FilterEditClass() const override;
  // Then selects all on entering and hides the selection unfocused.
  void PrepareFilterProperties(TuiCustomEditProperties* Properties, TuiCustomEditProperties* Source,
                               bool KeepButtons) const override;
  // The value arrives as if typed.
  void WriteFilterValue(TObject* Edit, TObject* Properties, const TVariant& Value) const override;
};
