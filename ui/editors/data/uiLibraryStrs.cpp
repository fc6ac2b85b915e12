/*
 * Registers a fixed table of library texts under one product group and takes them out again. A use
 * counter pairs the calls: the first initialization hands the repository AddStrings, which walks
 * the table, and the last finalization unregisters the group.
 */
#include "uiLibraryStrs.h"

#include "gxCore.h"

namespace {

Integer unitCounter = 0;

constexpr const TResString* kStrings[] = {
    &suiCantCreateRegistryKey,
    &suiCantOpenRegistryKey,
    &suiErrorStoreObject,
    &suiConverterCantCreateStyleRepository,
    &uiSDateToday,
    &uiSDateYesterday,
    &uiSDateTomorrow,
    &uiSDateSunday,
    &uiSDateMonday,
    &uiSDateTuesday,
    &uiSDateWednesday,
    &uiSDateThursday,
    &uiSDateFriday,
    &uiSDateSaturday,
    &uiSDateFirst,
    &uiSDateSecond,
    &uiSDateThird,
    &uiSDateFourth,
    &uiSDateFifth,
    &uiSDateSixth,
    &uiSDateSeventh,
    &uiSDateBOM,
    &uiSDateEOM,
    &uiSDateNow,
};

void AddStrings(TgxProductResourceStrings* Product) {
  for (const TResString* res : kStrings) Product->AddString(res->Identifier, res);
}

}  // namespace

std::span<const TResString* const> GetLibraryStrsStrings() { return kStrings; }

void InitializeLibraryStrsUnit() {
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiLibraryStrsGroupName, AddStrings);
}

void FinalizeLibraryStrsUnit() {
  // An extra finalization at zero does nothing, so the counter can't go below zero.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiLibraryStrsGroupName);
}
