/*
 * Publishes the filter texts to the resource string repository as one named product.
 * Initialization hands the repository a callback that adds each text under its own identifier, and
 * finalization withdraws the product. Both share a use counter, so nested initializations register
 * once and the product stays until the last matching finalization.
 */
#include "uiFilterControlStrs.h"

#include "gxCore.h"

namespace {

Integer unitCounter = 0;

// A text declared in the header is registered by this unit only if its address stands here; the
// order is what GetFilterControlStrsStrings hands out.
constexpr const TResString* kStrings[] = {
    &uiSFilterBoolOperatorAnd,
    &uiSFilterBoolOperatorOr,
    &uiSFilterBoolOperatorNotAnd,
    &uiSFilterBoolOperatorNotOr,
    &uiSFilterRootButtonCaption,
    &uiSFilterAddCondition,
    &uiSFilterAddGroup,
    &uiSFilterRemoveRow,
    &uiSFilterClearAll,
    &uiSFilterFooterAddCondition,
    &uiSFilterGroupCaption,
    &uiSFilterRootGroupCaption,
    &uiSFilterControlNullString,
    &uiSFilterErrorBuilding,
    &uiSFilterDialogCaption,
    &uiSFilterDialogInvalidValue,
    &uiSFilterDialogUse,
    &uiSFilterDialogSingleCharacter,
    &uiSFilterDialogCharactersSeries,
    &uiSFilterDialogOperationAnd,
    &uiSFilterDialogOperationOr,
    &uiSFilterDialogRows,
    &uiSFilterControlDialogCaption,
    &uiSFilterControlDialogNewFile,
    &uiSFilterControlDialogOpenDialogCaption,
    &uiSFilterControlDialogSaveDialogCaption,
    &uiSFilterControlDialogActionSaveCaption,
    &uiSFilterControlDialogActionSaveHint,
    &uiSFilterControlDialogActionOpenCaption,
    &uiSFilterControlDialogActionOpenHint,
    &uiSFilterControlDialogActionApplyCaption,
    &uiSFilterControlDialogActionOkCaption,
    &uiSFilterControlDialogActionCancelCaption,
    &uiSFilterControlDialogFileExt,
    &uiSFilterControlDialogFileFilter,
};

void AddStrings(TgxProductResourceStrings* Product) {
  for (const TResString* res : kStrings) Product->AddString(res->Identifier, res);
}

}  // namespace

std::span<const TResString* const> GetFilterControlStrsStrings() { return kStrings; }

void InitializeFilterControlStrsUnit() {
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiFilterControlStrsGroupName, AddStrings);
}

void FinalizeFilterControlStrsUnit() {
  // The zero test comes first, so a finalization without an initialization neither takes the
  // counter below zero nor unregisters anything.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiFilterControlStrsGroupName);
}
