/*
 * Gathers the editors' texts in one table and hands them to the shared resource string repository
 * as a product. Initialization passes the repository a callback, and that callback walks the table
 * and adds each text under its identifier. A counter shared by the initialize and finalize calls
 * lets several users bring the unit up while the product is registered once and removed with the
 * last of them.
 */
#include "uiEditConsts.h"

#include "gxCore.h"

namespace {

// Number of initializations not yet matched by a finalization; the product is registered while it
// is above zero.
Integer unitCounter = 0;

// Holds addresses, not copies. A text declared in the header reaches the repository only if it is
// also listed here, so add new ones in both places.
constexpr const TResString* kStrings[] = {
    &uiSEditButtonCancel,
    &uiSEditButtonOK,
    &uiSEditDateConvertError,
    &uiSEditInvalidRepositoryItem,
    &uiSEditNumericValueConvertError,
    &uiSEditPopupCircularReferencingError,
    &uiSEditPostError,
    &uiSEditTimeConvertError,
    &uiSEditValidateErrorText,
    &uiSEditValueOutOfBounds,
    &uiSEditCheckBoxChecked,
    &uiSEditCheckBoxGrayed,
    &uiSEditCheckBoxUnchecked,
    &uiSRadioGroupDefaultCaption,
    &uiSTextTrue,
    &uiSTextFalse,
    &uiSBlobButtonOK,
    &uiSBlobButtonCancel,
    &uiSBlobButtonClose,
    &uiSBlobMemo,
    &uiSBlobMemoEmpty,
    &uiSBlobPicture,
    &uiSBlobPictureEmpty,
    &uiSMenuItemCaptionCut,
    &uiSMenuItemCaptionCopy,
    &uiSMenuItemCaptionPaste,
    &uiSMenuItemCaptionDelete,
    &uiSMenuItemCaptionLoad,
    &uiSMenuItemCaptionSave,
    &uiSDatePopupClear,
    &uiSDatePopupNow,
    &uiSDatePopupOK,
    &uiSDatePopupToday,
    &uiSDateError,
    &suiSCalcError,
    &suiSHyperLinkPrefix,
    &suiSHyperLinkDoubleSlash,
    &uiNavigatorHint_First,
    &uiNavigatorHint_Prior,
    &uiNavigatorHint_PriorPage,
    &uiNavigatorHint_Next,
    &uiNavigatorHint_NextPage,
    &uiNavigatorHint_Last,
    &uiNavigatorHint_Insert,
    &uiNavigatorHint_Append,
    &uiNavigatorHint_Delete,
    &uiNavigatorHint_Edit,
    &uiNavigatorHint_Post,
    &uiNavigatorHint_Cancel,
    &uiNavigatorHint_Refresh,
    &uiNavigatorHint_SaveBookmark,
    &uiNavigatorHint_GotoBookmark,
    &uiNavigatorHint_Filter,
    &uiNavigator_DeleteRecordQuestion,
    &suiSEditRepositoryBlobItem,
    &suiSEditRepositoryButtonItem,
    &suiSEditRepositoryCalcItem,
    &suiSEditRepositoryCheckBoxItem,
    &suiSEditRepositoryComboBoxItem,
    &suiSEditRepositoryCurrencyItem,
    &suiSEditRepositoryDateItem,
    &suiSEditRepositoryHyperLinkItem,
    &suiSEditRepositoryImageComboBoxItem,
    &suiSEditRepositoryImageItem,
    &suiSEditRepositoryLookupComboBoxItem,
    &suiSEditRepositoryMaskItem,
    &suiSEditRepositoryMemoItem,
    &suiSEditRepositoryMRUItem,
    &suiSEditRepositoryPopupItem,
    &suiSEditRepositorySpinItem,
    &suiSEditRepositoryRadioGroupItem,
    &suiSEditRepositoryTextItem,
    &suiSEditRepositoryTimeItem,
    &suiRegExprLine,
    &suiRegExprChar,
    &suiRegExprNotAssignedSourceStream,
    &suiRegExprEmptySourceStream,
    &suiRegExprCantUsePlusQuantifier,
    &suiRegExprCantUseStarQuantifier,
    &suiRegExprCantCreateEmptyAlt,
    &suiRegExprCantCreateEmptyBlock,
    &suiRegExprIllegalSymbol,
    &suiRegExprIllegalQuantifier,
    &suiRegExprNotSupportQuantifier,
    &suiRegExprIllegalIntegerValue,
    &suiRegExprTooBigReferenceNumber,
    &suiRegExprCantCreateEmptyEnum,
    &suiRegExprSubrangeOrder,
    &suiRegExprHexNumberExpected0,
    &suiRegExprHexNumberExpected,
    &suiRegExprMissing,
    &suiRegExprUnnecessary,
    &suiRegExprIncorrectSpace,
    &suiRegExprNotCompiled,
    &suiRegExprIncorrectParameterQuantifier,
    &suiRegExprCantUseParameterQuantifier,
    &suiMaskEditRegExprError,
    &suiMaskEditInvalidEditValue,
    &suiMaskEditNoMask,
    &suiMaskEditIllegalFileFormat,
    &suiMaskEditEmptyMaskCollectionFile,
    &suiMaskEditMaskCollectionFiles,
    &uiSSpinEditInvalidNumericValue,
};

// Keyed by the text's own identifier, so renaming a constant in the header may also change the key
// it is registered under.
void AddStrings(TgxProductResourceStrings* Product) {
  for (const TResString* res : kStrings) Product->AddString(res->Identifier, res);
}

}  // namespace

std::span<const TResString* const> GetEditConstsStrings() { return kStrings; }

void InitializeEditConstsUnit() {
  // The value before the increment decides: the first call goes from 0 to 1 and registers, a
  // second goes from 1 to 2 and returns.
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiEditConstsGroupName, AddStrings);
}

void FinalizeEditConstsUnit() {
  // Zero is tested before the decrement, so a surplus call leaves the counter at 0. At -1 the next
  // initialization would return without registering.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiEditConstsGroupName);
}
