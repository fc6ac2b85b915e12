/*
 * Declares the extended editors' texts as resource strings, along with the group they are
 * registered under, and access to colour name lists for a picker. The texts need the initialize
 * call before the repository knows them as a product, while the colour lists work without it. Some
 * entries are whole messages and others are fragments or separators that are joined with other
 * text, so their spaces matter.
 */
#pragma once
// The extended editors' texts, and colour-name tables for a colour picker.
#include <span>

#include "platform/rtl/ResourceStrings.h"

RESOURCESTRING(suiSEditRepositoryColorComboBoxItem, "ColorComboBox |Represents a editor with color functionality");
RESOURCESTRING(suiSEditRepositoryFontNameComboBoxItem, "FontNameComboBox |Represents a editor with font functionality");
RESOURCESTRING(suiSEditRepositoryLabelItem, "Label|Represents a Label");
RESOURCESTRING(suiSEditRepositoryProgressBarItem, "ProgressBar|Represents a ProgressBar");
RESOURCESTRING(suiSEditRepositoryTrackBarItem, "TrackBar|Represents a TrackBar");
RESOURCESTRING(suiSEditRepositorySpinButtonItem, "SpinButton|Represents a SpinButton");
RESOURCESTRING(suiSEditRepositoryCheckComboBox, "CheckComboBox|Represents a CheckComboBox");
RESOURCESTRING(suiSEditRepositoryShellComboBoxItem, "ShellComboBox|Represents a combo box with a dropdown shell tree view");
RESOURCESTRING(suiSEditRepositoryCheckGroupItem, "CheckGroup|Represents a group of check boxes");
// Goes between two names, so the spaces at both ends are part of the text; trimming them would run
// the words together.
RESOURCESTRING(suiUDAssociated, " is already associated with ");
RESOURCESTRING(suiHotZoneStyleMediaPlayer9, "MediaPlayer9");
RESOURCESTRING(suiHotZoneStyleMediaPlayer8, "MediaPlayer8");
RESOURCESTRING(suiHotZoneStyleXPTaskBar, "XPTaskBar");
RESOURCESTRING(suiHotZoneStyleSimple, "Simple");
RESOURCESTRING(suiLoadingFonts, "Loading ...");
// Separator with its own trailing space, as is the next one: a caption and a state joined with it
// read like "Name: Checked".
RESOURCESTRING(uiSEditCheckGroupCaptionStateDelimiter, ": ");
RESOURCESTRING(uiSEditCheckGroupFilterColumnSeparator, "; ");
// State words for the check group. They differ from the single check box, which uses True, an
// empty text and False.
RESOURCESTRING(uiSEditCheckGroupChecked, "Checked");
RESOURCESTRING(uiSEditCheckGroupGrayed, "Grayed");
RESOURCESTRING(uiSEditCheckGroupUnchecked, "Unchecked");
RESOURCESTRING(uiSCheckComboBoxStatesItemsPropertyDlgCaption, "uiCheckComboBox - CheckStates editor");
// The \xA0 is a no-break space in Latin-1. A hex escape takes in all the hex digits that follow
// it, so the literal is closed right after it and the compiler joins the two halves.
// EditValueFormat and cvfInteger are code identifiers and stay untranslated.
RESOURCESTRING(uiSCheckControlIncorrectItemCount, "The number\xA0""of items cannot be greater than 64, if the EditValueFormat is cvfInteger");
RESOURCESTRING(uiSCheckGroupStatesItemsPropertyDlgCaption, "uiCheckGroup - CheckStates editor");
RESOURCESTRING(uiSCheckComboBoxEmptySelectionText, "None selected");
RESOURCESTRING(uiSColorComboBoxDefaultDescription, "Color not selected");
RESOURCESTRING(uiSEditRichEditLibraryError, "Cannot load a RichEdit library");
RESOURCESTRING(uiSEditRichEditLineInsertionError, "RichEdit line insertion error");
RESOURCESTRING(uiSEditRichEditLoadFail, "Failed to Load Stream");
RESOURCESTRING(uiSEditRichEditSaveFail, "Failed to Save Stream");
RESOURCESTRING(uiSEditRichEditSelectionSaveFail, "Failed to selection Save Stream");
// IRichEditOle is the Windows interface name and should stay as it is in a translation.
RESOURCESTRING(uiSEditRichEditOleInterfaceFail, "RichEdit: failed to get IRichEditOle interface");
RESOURCESTRING(uiSEditRichEditCallBackFail, "RichEdit: failed to set callback");
RESOURCESTRING(uiSEditRichEditLinkFail, "RichEdit: cannot link to an invalid source");
RESOURCESTRING(suiSEditRepositoryRichEditItem, "RichEdit|RichEdit control");
// The seven edit menu captions use the mnemonics U, R, T, C, P, D and A, all different.
RESOURCESTRING(uiSEditRichEditUndoCaption, "&Undo");
RESOURCESTRING(uiSEditRichEditRedoCaption, "&Redo");
RESOURCESTRING(uiSEditRichEditCutCaption, "Cu&t");
RESOURCESTRING(uiSEditRichEditCopyCaption, "&Copy");
RESOURCESTRING(uiSEditRichEditPasteCaption, "&Paste");
RESOURCESTRING(uiSEditRichEditDeleteCaption, "&Delete");
RESOURCESTRING(uiSEditRichEditSelectAllCaption, "Select &All");

// The group the texts are registered under.
inline constexpr const char* uiExtEditConstsGroupName = "ExtendedEditors";

// Every text of the unit, in registration order.
std::span<const TResString* const> GetExtEditConstsStrings();

// Registers the texts with the repository once; the finalization takes them out.
void InitializeExtEditConstsUnit();
// Balances one initialization; the texts stay registered until the last one is balanced.
void FinalizeExtEditConstsUnit();

// Colour names for a colour picker: the graphics library's colour constants,
// the basic HTML colours, and the named web colours alphabetically and by hue.
std::span<const char* const> GetColorConstNames();
// The sixteen names here are also among the web colours, so the lists overlap.
std::span<const char* const> GetHTMLColorNames();
std::span<const char* const> GetWebColorNames();
// Holds the same names as GetWebColorNames in another order, so carry a selection between the two
// by name and not by index.
std::span<const char* const> GetWebColorNamesByHue();
