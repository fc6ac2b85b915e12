/*
 * Supplies the filter captions to the shared resource string repository as one product. The first
 * initialization registers a callback that walks the table and adds each caption under its
 * identifier, and the finalization that balances the last initialization removes the product
 * again.
 */
#include "uiFilterConsts.h"

#include "gxCore.h"

namespace {

// Initializations still to be balanced; it never drops below zero.
Integer unitCounter = 0;

// Follows the header's order. A caption added there must be added here too, or it is not
// registered.
constexpr const TResString* kStrings[] = {
    &uiSFilterOperatorEqual,
    &uiSFilterOperatorNotEqual,
    &uiSFilterOperatorLess,
    &uiSFilterOperatorLessEqual,
    &uiSFilterOperatorGreater,
    &uiSFilterOperatorGreaterEqual,
    &uiSFilterOperatorLike,
    &uiSFilterOperatorNotLike,
    &uiSFilterOperatorBetween,
    &uiSFilterOperatorNotBetween,
    &uiSFilterOperatorInList,
    &uiSFilterOperatorNotInList,
    &uiSFilterOperatorYesterday,
    &uiSFilterOperatorToday,
    &uiSFilterOperatorTomorrow,
    &uiSFilterOperatorLast7Days,
    &uiSFilterOperatorLastWeek,
    &uiSFilterOperatorLast14Days,
    &uiSFilterOperatorLastTwoWeeks,
    &uiSFilterOperatorLast30Days,
    &uiSFilterOperatorLastMonth,
    &uiSFilterOperatorLastYear,
    &uiSFilterOperatorPast,
    &uiSFilterOperatorThisWeek,
    &uiSFilterOperatorThisMonth,
    &uiSFilterOperatorThisYear,
    &uiSFilterOperatorNext7Days,
    &uiSFilterOperatorNextWeek,
    &uiSFilterOperatorNext14Days,
    &uiSFilterOperatorNextTwoWeeks,
    &uiSFilterOperatorNext30Days,
    &uiSFilterOperatorNextMonth,
    &uiSFilterOperatorNextYear,
    &uiSFilterOperatorFuture,
    &uiSFilterAndCaption,
    &uiSFilterOrCaption,
    &uiSFilterNotCaption,
    &uiSFilterBlankCaption,
    &uiSFilterOperatorIsNull,
    &uiSFilterOperatorIsNotNull,
    &uiSFilterOperatorBeginsWith,
    &uiSFilterOperatorDoesNotBeginWith,
    &uiSFilterOperatorEndsWith,
    &uiSFilterOperatorDoesNotEndWith,
    &uiSFilterOperatorContains,
    &uiSFilterOperatorDoesNotContain,
    &uiSFilterBoxAllCaption,
    &uiSFilterBoxCustomCaption,
    &uiSFilterBoxBlanksCaption,
    &uiSFilterBoxNonBlanksCaption,
};

// Passes the address of the text object along with its key, not a copy of the wording.
void AddStrings(TgxProductResourceStrings* Product) {
  for (const TResString* res : kStrings) Product->AddString(res->Identifier, res);
}

}  // namespace

std::span<const TResString* const> GetFilterConstsStrings() { return kStrings; }

void InitializeFilterConstsUnit() {
  // The count goes up even when the call returns here, so this call needs its own finalization
  // too.
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiFilterConstsGroupName, AddStrings);
}

void FinalizeFilterConstsUnit() {
  // The left test guards the decrement: at 0 the call returns and the count is unchanged.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiFilterConstsGroupName);
}
