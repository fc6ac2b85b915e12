/*
 * Declares the texts shown by the filter control, the custom filter dialog and the filter builder
 * dialog, each as a named resource string. The source unit keeps a table of their addresses and
 * registers them under one group name, between an initialization and a finalization call that have
 * to be paired. Some texts carry markup that must survive editing or translation: ampersands,
 * vertical bars and file patterns.
 */
#pragma once
// The filter control's and filter dialogs' texts.
#include <span>

#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(uiSFilterBoolOperatorAnd, "AND");
RESOURCESTRING(uiSFilterBoolOperatorOr, "OR");
RESOURCESTRING(uiSFilterBoolOperatorNotAnd, "NOT AND");
RESOURCESTRING(uiSFilterBoolOperatorNotOr, "NOT OR");
RESOURCESTRING(uiSFilterRootButtonCaption, "Filter");
// The ampersand makes the letter after it the keyboard accelerator, here C; the group text next to
// it uses G, so the two do not collide.
RESOURCESTRING(uiSFilterAddCondition, "Add &Condition");
RESOURCESTRING(uiSFilterAddGroup, "Add &Group");
RESOURCESTRING(uiSFilterRemoveRow, "&Remove Row");
RESOURCESTRING(uiSFilterClearAll, "Clear &All");
RESOURCESTRING(uiSFilterFooterAddCondition, "press the button to add a new condition");
RESOURCESTRING(uiSFilterGroupCaption, "applies to the following conditions");
RESOURCESTRING(uiSFilterRootGroupCaption, "<root>");
RESOURCESTRING(uiSFilterControlNullString, "<empty>");
RESOURCESTRING(uiSFilterErrorBuilding, "Can't build filter from source");
RESOURCESTRING(uiSFilterDialogCaption, "Custom Filter");
RESOURCESTRING(uiSFilterDialogInvalidValue, "Invalid value");
RESOURCESTRING(uiSFilterDialogUse, "Use");
RESOURCESTRING(uiSFilterDialogSingleCharacter, "to represent any single character");
RESOURCESTRING(uiSFilterDialogCharactersSeries, "to represent any series of characters");
// Kept apart from uiSFilterBoolOperatorAnd although the wording is equal, so changing one leaves
// the other alone.
RESOURCESTRING(uiSFilterDialogOperationAnd, "AND");
RESOURCESTRING(uiSFilterDialogOperationOr, "OR");
RESOURCESTRING(uiSFilterDialogRows, "Show rows where:");
RESOURCESTRING(uiSFilterControlDialogCaption, "Filter builder");
RESOURCESTRING(uiSFilterControlDialogNewFile, "untitled.flt");
RESOURCESTRING(uiSFilterControlDialogOpenDialogCaption, "Open an existing filter");
RESOURCESTRING(uiSFilterControlDialogSaveDialogCaption, "Save the active filter to file");
RESOURCESTRING(uiSFilterControlDialogActionSaveCaption, "&Save As...");
// The bar splits the hint into a short part before it and a long part after it.
RESOURCESTRING(uiSFilterControlDialogActionSaveHint, "Save As|Saves the active filter with a new name");
RESOURCESTRING(uiSFilterControlDialogActionOpenCaption, "&Open...");
RESOURCESTRING(uiSFilterControlDialogActionOpenHint, "Open|Opens an existing filter");
RESOURCESTRING(uiSFilterControlDialogActionApplyCaption, "&Apply");
RESOURCESTRING(uiSFilterControlDialogActionOkCaption, "OK");
RESOURCESTRING(uiSFilterControlDialogActionCancelCaption, "Cancel");
// Has no leading dot, and has to agree with the pattern in uiSFilterControlDialogFileFilter and
// the ending of uiSFilterControlDialogNewFile.
RESOURCESTRING(uiSFilterControlDialogFileExt, "flt");
RESOURCESTRING(uiSFilterControlDialogFileFilter, "Filters (*.flt)|*.flt");

// The group the texts are registered under.
inline constexpr const char* uiFilterControlStrsGroupName = "FilterControl";

// Every text of the unit, in registration order.
std::span<const TResString* const> GetFilterControlStrsStrings();

// Registers the texts with the repository once; the finalization takes them out.
void InitializeFilterControlStrsUnit();
void FinalizeFilterControlStrsUnit();
