/*
 * Registers the data layer's texts with the resource string repository as one product, which
 * AddStrings fills from kStrings. Initialization and finalization calls are counted, so only the
 * first registers and only the last unregisters.
 */
#include "uiDataConsts.h"

#include "gxCore.h"

namespace {

Integer unitCounter = 0;

constexpr const TResString* kStrings[] = {
    &uiSDataReadError,
    &uiSDataWriteError,
    &uiSDataItemExistError,
    &uiSDataRecordIndexError,
    &uiSDataItemIndexError,
    &uiSDataProviderModeError,
    &uiSDataInvalidStreamFormat,
    &uiSDataRowIndexError,
    &uiSDataCustomDataSourceInvalidCompare,
    &uiSDBDetailFilterControllerNotFound,
    &uiSDBNotInGridMode,
    &uiSDBKeyFieldNotFound,
};

void AddStrings(TgxProductResourceStrings* Product) {
  for (const TResString* res : kStrings) Product->AddString(res->Identifier, res);
}

}  // namespace

std::span<const TResString* const> GetDataConstsStrings() { return kStrings; }

void InitializeDataConstsUnit() {
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiDataConstsGroupName, AddStrings);
}

void FinalizeDataConstsUnit() {
  // A finalization without a matching initialization is ignored, which keeps the counter from
  // going below zero.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiDataConstsGroupName);
}
