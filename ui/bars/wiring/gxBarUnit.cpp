/*
 * Brings the bars unit up and down as a counted pair: the first InitializeBarUnit does the work
 * and the last matching FinalizeBarUnit undoes it. Start-up installs the services first, then
 * starts the rooms, then copies the static table of item and control classes into the registry.
 * Shut-down raises the finalizing flag, frees the shared objects and removes the services last.
 * The count and the mark for the chained start-up procedure live in gUnit.
 */
#include "gxBarUnit.h"

#include <memory>
#include <vector>

#include "gxBarButtonControls.h"
#include "gxBarButtons.h"
#include "gxBarContainerControls.h"
#include "gxBarCustomCustomizationForm.h"
#include "gxBarCustomizingPopups.h"
#include "gxBarDesignController.h"
#include "gxBarEditControls.h"
#include "gxBarEditItems.h"
#include "gxBarItemRegistry.h"
#include "gxBarLibraryServices.h"
#include "gxBarNavigation.h"
#include "gxBarPainters.h"
#include "gxBarQuickCustomization.h"
#include "gxBarStrs.h"
#include "gxBarSubItemControl.h"
#include "gxBarSubItems.h"
#include "gxBarSystemMenu.h"
#include "gxBarToolkit.h"
#include "Application.h"

namespace {

// Users counts open InitializeBarUnit calls. InitChained is not cleared at shut-down, so a second
// start in the same process doesn't chain the sound procedure twice.
struct TBarUnitUsers {
  Integer Users = 0;
  bool InitChained = false;
};
TBarUnitUsers gUnit;

// The classes are held as functions rather than values, so each metaclass is asked for only when
// the row is registered.
struct TRegistryRow {
  const TMetaClass* (*ItemClass)();
  const TMetaClass* (*ItemControlClass)();
  bool Offered;
};

// The registry's rows in their fixed order; a row is listed once its item
// and item-control classes exist.
const std::vector<TRegistryRow>& registryRows() {
  // Several items may share one control class, as the list and container items do, but each item
  // needs its own row.
  static const std::vector<TRegistryRow> rows = {
      {&TgxBarButton::StaticClass, &TgxBarButtonControl::StaticClass, true},
      {&TgxBarLargeButton::StaticClass, &TgxBarLargeButtonControl::StaticClass, true},
      {&TgxBarEdit::StaticClass, &TgxBarEditControl::StaticClass, true},
      {&TCustomgxBarCombo::StaticClass, &TCustomgxBarComboControl::StaticClass, true},
      {&TgxBarCombo::StaticClass, &TgxBarComboControl::StaticClass, true},
      {&TgxBarSubItem::StaticClass, &TgxBarSubItemControl::StaticClass, true},
      {&TgxBarListItem::StaticClass, &TgxBarContainerItemControl::StaticClass, true},
      {&TgxBarContainerItem::StaticClass, &TgxBarContainerItemControl::StaticClass, true},
      {&TgxBarExtraPaneListItem::StaticClass, &TgxBarContainerItemControl::StaticClass, false},
      {&TgxBarLabel::StaticClass, &TgxBarCustomStaticControl::StaticClass, false},
      {&TgxBarSeparator::StaticClass, &TgxBarSeparatorControl::StaticClass, true},
      {&TgxBarApplicationMenuButtonItem::StaticClass, &TgxBarApplicationMenuButtonControl::StaticClass, false},
      {&TgxBarQuickCustExtButton::StaticClass, &TgxBarQuickCustExtButtonControl::StaticClass, false},
      {&TgxBarQuickCustItem::StaticClass, &TgxBarQuickCustItemControl::StaticClass, false},
      {&TgxBarQuickAccessItem::StaticClass, &TgxBarSubItemControl::StaticClass, false},
      {&TSystemMenuSubItem::StaticClass, &TSystemMenuSubItemControl::StaticClass, false},
  };
  return rows;
}

}  // namespace

void InitializeBarUnit() {
  // With two users the second call only raises the count to 2; one finalize then lowers it to 1
  // and frees nothing.
  if (gUnit.Users++ > 0) return;
  SetBarUnitFinalizing(false);
  InstallBarServices(&LibraryBarServices());
  InitializeBarStrsUnit();
  InitializeBarToolkit();
  InitializeCustomizationFormUnit();
  RegisterBarPainters();
  TgxBarItemList* registry = GetItemClassRegistry();
  for (const TRegistryRow& row : registryRows())
    registry->RegisterItemClass(row.ItemClass(), row.ItemControlClass(), row.Offered);
  RegisterCustomizingPopupClasses();
  CreateNavigationController();
  if (!IsLibraryModule() && !gUnit.InitChained) {
    gUnit.InitChained = true;
    // Loads the sound system early: the first menu then opens without delay.
    auto previous = std::make_shared<TInitProc>();
    *previous = SetInitProc([previous] {
      if (*previous) (*previous)();
      PlayMenuSound(mskStop);
    });
  }
}

void FinalizeBarUnit() {
  // A finalize without a matching start is ignored, which keeps the count from going below zero.
  if (gUnit.Users <= 0 || --gUnit.Users > 0) return;
  SetBarUnitFinalizing(true);
  FreeBarDesignController();
  UnregisterCustomizingPopupClasses();
  FreeNavigationController();
  FreeItemClassRegistry();
  FinalizeCustomizationFormUnit();
  FinalizeBarToolkit();
  FinalizeBarStrsUnit();
  // The services go last so that they stay installed while the steps above run.
  InstallBarServices(nullptr);
}
