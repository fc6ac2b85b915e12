/*
 * Brings the editors' shared services up and down under a user count, so only the first start and
 * the last stop do the work. Start-up makes the brush cache, the default style controller and the
 * live properties list before the editor units start; shut-down stops the units in reverse order
 * and then frees those services. The properties registry is made on first request instead.
 */
#include "ui/editors/uiEditUnit.h"

#include "Application.h"
#include "ui/editors/uiComboBox.h"
#include "ui/editors/uiCheckBox.h"
#include "ui/editors/uiContainerPopups.h"
#include "ui/editors/uiEditStyles.h"
#include "ui/editors/uiSolidBrushCache.h"
#include "ui/editors/uiLabel.h"
#include "ui/editors/uiMaskEdit.h"
#include "ui/editors/uiTextEdit.h"

namespace detail {
void CreateLivePropertiesList();
void FreeLivePropertiesList();
}  // namespace detail

namespace {
Integer gUnitUsers = 0;
TuiRegisteredClasses* gRegistry = nullptr;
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
}

void FinalizeEditUnit() {
  // A stop without a matching start is ignored, which keeps the count from going negative.
  if (gUnitUsers <= 0 || --gUnitUsers > 0) return;
  FinalizeCheckBoxUnit();
  FinalizeDropDownEditUnit();
  FinalizeLabelUnit();
  FinalizeMaskEditUnit();
  FinalizeTextEditUnit();
  RemovePopupHooks();
  delete gRegistry;
  // Cleared so that a later request makes a new registry instead of returning the freed one.
  gRegistry = nullptr;
  detail::FreeLivePropertiesList();
  TuiStyleController* controller = DefaultEditStyleController();
  SetDefaultEditStyleController(nullptr);
  FreeObject(controller);
  FinalizeSolidBrushCache();
}

TuiRegisteredClasses* GetEditPropertiesRegistry() {
  if (gRegistry == nullptr) {
    gRegistry = new TuiRegisteredClasses(false);
    gRegistry->SetSorted(true);
  }
  return gRegistry;
}

// NUL counts as white space; vertical tab (11) does not.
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
    default: return TShiftState{};
  }
}
