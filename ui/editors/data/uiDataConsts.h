#pragma once
// The data layer's texts: stream and data-controller messages.
#include <span>

#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(uiSDataReadError, "Stream read error");
RESOURCESTRING(uiSDataWriteError, "Stream write error");
RESOURCESTRING(uiSDataItemExistError, "Item already exists");
RESOURCESTRING(uiSDataRecordIndexError, "RecordIndex out of range");
RESOURCESTRING(uiSDataItemIndexError, "ItemIndex out of range");
RESOURCESTRING(uiSDataProviderModeError, "This operation is not supported in provider mode");
RESOURCESTRING(uiSDataInvalidStreamFormat, "Invalid stream format");
RESOURCESTRING(uiSDataRowIndexError, "RowIndex out of range");
RESOURCESTRING(uiSDataCustomDataSourceInvalidCompare, "GetInfoForCompare not implemented");
RESOURCESTRING(uiSDBDetailFilterControllerNotFound, "DetailFilterController not found");
RESOURCESTRING(uiSDBNotInGridMode, "DataController not in GridMode");
RESOURCESTRING(uiSDBKeyFieldNotFound, "Key Field not found");

// The group the texts are registered under.
inline constexpr const char* uiDataConstsGroupName = "DataController";

// Every text of the unit, in registration order.
std::span<const TResString* const> GetDataConstsStrings();

// Registers the texts with the repository once; the finalization takes them out.
void InitializeDataConstsUnit();
void FinalizeDataConstsUnit();
