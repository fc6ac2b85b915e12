/*
 * Starts and stops the editors' shared services and pairs five properties classes with the helpers
 * that edit their filter conditions. A user count lets starts nest: after two starts the first
 * stop just lowers the count and the second tears things down. Shut-down mirrors start-up, so the
 * pairs go first, then the editor units, and last the services set up before them.
 */
#include "uiEditUnit.h"

#include <array>

#include "Application.h"
#include "uiCheckBox.h"
#include "uiCheckBoxFilterHelper.h"
#include "uiComboBox.h"
#include "uiComboBoxFilterHelper.h"
#include "uiContainerPopups.h"
#include "uiEditStyles.h"
#include "uiLabel.h"
#include "uiMaskEdit.h"
#include "uiMaskEditFilterHelper.h"
#include "uiSolidBrushCache.h"
#include "uiTextEdit.h"
#include "uiTextEditFilterHelper.h"

namespace detail {
void CreateLivePropertiesList();
void FreeLivePropertiesList();
void FreeEditPropertiesRegistry();
}  // namespace detail

namespace {
Integer gUnitUsers = 0;

// The filter helper that edits each properties class's values in a filter
// row; a helper sits above its editor, so the start-up pairs them.
struct TFilterHelperPair {
  const TMetaClass* Properties;
  const TMetaClass* Helper;
};

// Start-up and shut-down both read this table, so a pair added here is also removed again. Labels
// share the text edit's helper. The array size must be raised along with a new pair.
std::array<TFilterHelperPair, 5> FilterHelperPairs() {
  return {{{TuiTextEditProperties::StaticClass(), TuiFilterTextEditHelper::StaticClass()},
           {TuiMaskEditProperties::StaticClass(), TuiFilterMaskEditHelper::StaticClass()},
           {TuiLabelProperties::StaticClass(), TuiFilterTextEditHelper::StaticClass()},
           {TuiComboBoxProperties::StaticClass(), TuiFilterComboBoxHelper::StaticClass()},
           {TuiCheckBoxProperties::StaticClass(), TuiFilterCheckBoxHelper::StaticClass()}}};
}
}  // namespace

void InitializeEditUnit() {
  if (gUnitUsers++ > 0) return;
  InitializeSolidBrushCache();
  // A module without the cursor keeps the system one.
  if (HCURSOR cursor = LoadCursorA(GetModuleHandleA(nullptr), "UIEDIT_MOUSEWHEEL"); cursor != nullptr && Screen)
    Screen->SetCursors(crEditMouseWheel, cursor);
  SetDefaultEditStyleController(new TuiEditStyleController(nullptr));
  detail::CreateLivePropertiesList();
  InstallPopupHooks();
  InitializeTextEditUnit();
  InitializeMaskEditUnit();
  InitializeLabelUnit();
  InitializeDropDownEditUnit();
  InitializeCheckBoxUnit();
  for (const TFilterHelperPair& pair : FilterHelperPairs())
    GetFilterEditsRegistry()->AddClassPair(pair.Properties, pair.Helper);
}

void FinalizeEditUnit() {
  // A stop without a matching start returns here, before the count can drop below zero.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  const auto pairs = FilterHelperPairs();
  // The removal is skipped when the filter registry does not exist.
  if (FilterEditsRegistryExists())
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
      GetFilterEditsRegistry()->RemoveClassPair(pair->Properties, pair->Helper);
  FinalizeCheckBoxUnit();
  FinalizeDropDownEditUnit();
  FinalizeLabelUnit();
  FinalizeMaskEditUnit();
  FinalizeTextEditUnit();
  RemovePopupHooks();
  detail::FreeEditPropertiesRegistry();
  detail::FreeLivePropertiesList();
  // The pointer is fetched before the default is cleared, since it is still needed for the free;
  // clearing first means the default does not name a freed object.
  TuiStyleController* controller = DefaultEditStyleController();
  SetDefaultEditStyleController(nullptr);
  FreeObject(controller);
  FinalizeSolidBrushCache();
}

bool IsWhiteSpaceChar(char Ch) {
  switch (static_cast<unsigned char>(Ch)) {
    case 0: case 9: case 10: case 12: case 13: case 32: return true;
    default: return false;
  }
}

TShiftState ShiftOfEditButton(Integer Button) {
  switch (Button) {
    case 1: return TShiftState{ssLeft};
    case 2: return TShiftState{ssRight};
    case 3: return TShiftState{ssMiddle};
    // Any other number, 0 included, gives the empty set.
    default: return TShiftState{};
  }
}
