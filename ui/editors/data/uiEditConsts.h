/*
 * Defines the editors' texts as named resource string objects, which code refers to by address,
 * with the English wording as the second argument. The source file lists the same objects in the
 * same order and registers them as one product under the group name below. Initialization has to
 * come before anything that looks the texts up through the repository's product, and each
 * initialization needs its own finalization. Several texts carry markers inside the wording, such
 * as &, | and %s, which a translation has to keep.
 */
#pragma once
// The editors' captions, hints and messages.
#include <span>

#include "platform/rtl/ResourceStrings.h"

// The button captions here have no mnemonic, unlike the blob editor's buttons further down.
RESOURCESTRING(uiSEditButtonCancel, "Cancel");
RESOURCESTRING(uiSEditButtonOK, "OK");
RESOURCESTRING(uiSEditDateConvertError, "Could not convert to date");
RESOURCESTRING(uiSEditInvalidRepositoryItem, "The repository item is not acceptable");
RESOURCESTRING(uiSEditNumericValueConvertError, "Could not convert to numeric value");
RESOURCESTRING(uiSEditPopupCircularReferencingError, "Circular referencing is not allowed");
RESOURCESTRING(uiSEditPostError, "An error occured during posting edit value");
RESOURCESTRING(uiSEditTimeConvertError, "Could not convert to time");
RESOURCESTRING(uiSEditValidateErrorText, "Invalid input value. Use escape key to abandon changes");
RESOURCESTRING(uiSEditValueOutOfBounds, "Value out of bounds");
// Same wording as uiSTextTrue, but a separate resource, so the two can be translated
// independently.
RESOURCESTRING(uiSEditCheckBoxChecked, "True");
// The grayed state has an empty text by default, so it shows no wording unless a translation
// supplies one.
RESOURCESTRING(uiSEditCheckBoxGrayed, "");
RESOURCESTRING(uiSEditCheckBoxUnchecked, "False");
RESOURCESTRING(uiSRadioGroupDefaultCaption, "");
// General true and false words, kept apart from the check box state texts above.
RESOURCESTRING(uiSTextTrue, "True");
RESOURCESTRING(uiSTextFalse, "False");
// The & marks the next letter as the keyboard mnemonic and is not displayed: this one shows as OK
// with O underlined.
RESOURCESTRING(uiSBlobButtonOK, "&OK");
RESOURCESTRING(uiSBlobButtonCancel, "&Cancel");
RESOURCESTRING(uiSBlobButtonClose, "&Close");
// The memo and picture texts come in pairs that differ only in letter case: capitals for the plain
// form, lower case for the empty one. A translation that drops the case difference makes the two
// look alike.
RESOURCESTRING(uiSBlobMemo, "(MEMO)");
RESOURCESTRING(uiSBlobMemoEmpty, "(memo)");
RESOURCESTRING(uiSBlobPicture, "(PICTURE)");
RESOURCESTRING(uiSBlobPictureEmpty, "(picture)");
// The six menu captions use the mnemonics T, C, P, D, L and A. They are all different, and a
// translation should keep them so, or one key would match two items.
RESOURCESTRING(uiSMenuItemCaptionCut, "Cu&t");
RESOURCESTRING(uiSMenuItemCaptionCopy, "&Copy");
RESOURCESTRING(uiSMenuItemCaptionPaste, "&Paste");
RESOURCESTRING(uiSMenuItemCaptionDelete, "&Delete");
// The trailing dots follow the usual menu convention for a command that asks for more input before
// it acts.
RESOURCESTRING(uiSMenuItemCaptionLoad, "&Load...");
RESOURCESTRING(uiSMenuItemCaptionSave, "Save &As...");
RESOURCESTRING(uiSDatePopupClear, "Clear");
RESOURCESTRING(uiSDatePopupNow, "Now");
RESOURCESTRING(uiSDatePopupOK, "OK");
RESOURCESTRING(uiSDatePopupToday, "Today");
RESOURCESTRING(uiSDateError, "Invalid Date");
RESOURCESTRING(suiSCalcError, "Error");
// A piece of link text rather than a message. It sits in the same table as the captions, so it is
// registered like them, but its wording is URL syntax and not language.
RESOURCESTRING(suiSHyperLinkPrefix, "http://");
RESOURCESTRING(suiSHyperLinkDoubleSlash, "//");
// The navigator hints run from here to the filter hint, one for each action; the delete question
// after them is a prompt and not a hint.
RESOURCESTRING(uiNavigatorHint_First, "First record");
RESOURCESTRING(uiNavigatorHint_Prior, "Prior record");
RESOURCESTRING(uiNavigatorHint_PriorPage, "Prior page");
RESOURCESTRING(uiNavigatorHint_Next, "Next record");
RESOURCESTRING(uiNavigatorHint_NextPage, "Next page");
RESOURCESTRING(uiNavigatorHint_Last, "Last record");
RESOURCESTRING(uiNavigatorHint_Insert, "Insert record");
RESOURCESTRING(uiNavigatorHint_Append, "Append record");
RESOURCESTRING(uiNavigatorHint_Delete, "Delete record");
RESOURCESTRING(uiNavigatorHint_Edit, "Edit record");
RESOURCESTRING(uiNavigatorHint_Post, "Post edit");
RESOURCESTRING(uiNavigatorHint_Cancel, "Cancel edit");
RESOURCESTRING(uiNavigatorHint_Refresh, "Refresh data");
RESOURCESTRING(uiNavigatorHint_SaveBookmark, "Save Bookmark");
RESOURCESTRING(uiNavigatorHint_GotoBookmark, "Goto Bookmark");
RESOURCESTRING(uiNavigatorHint_Filter, "Filter data");
RESOURCESTRING(uiNavigator_DeleteRecordQuestion, "Delete record?");
// The repository item texts hold two parts split by a bar: a short editor name, then its
// description. Here they are "BlobEdit" and "Represents the BLOB editor". Keep exactly one bar
// when changing the wording.
RESOURCESTRING(suiSEditRepositoryBlobItem, "BlobEdit|Represents the BLOB editor");
RESOURCESTRING(suiSEditRepositoryButtonItem, "ButtonEdit|Represents an edit control with embedded buttons");
RESOURCESTRING(suiSEditRepositoryCalcItem, "CalcEdit|Represents an edit control with a dropdown calculator window");
RESOURCESTRING(suiSEditRepositoryCheckBoxItem, "CheckBox|Represents a check box control that allows selecting an option");
RESOURCESTRING(suiSEditRepositoryComboBoxItem, "ComboBox|Represents the combo box editor");
RESOURCESTRING(suiSEditRepositoryCurrencyItem, "CurrencyEdit|Represents an editor enabling editing currency data");
RESOURCESTRING(suiSEditRepositoryDateItem, "DateEdit|Represents an edit control with a dropdown calendar");
RESOURCESTRING(suiSEditRepositoryHyperLinkItem, "HyperLink|Represents a text editor with hyperlink functionality");
RESOURCESTRING(suiSEditRepositoryImageComboBoxItem, "ImageComboBox|Represents an editor displaying the list of images and text strings within the dropdown window");
RESOURCESTRING(suiSEditRepositoryImageItem, "Image|Represents an image editor");
RESOURCESTRING(suiSEditRepositoryLookupComboBoxItem, "LookupComboBox|Represents a lookup combo box control");
RESOURCESTRING(suiSEditRepositoryMaskItem, "MaskEdit|Represents a generic masked edit control.");
RESOURCESTRING(suiSEditRepositoryMemoItem, "Memo|Represents an edit control that allows editing memo data");
RESOURCESTRING(suiSEditRepositoryMRUItem, "MRUEdit|Represents a text editor displaying the list of most recently used items (MRU) within a dropdown window");
RESOURCESTRING(suiSEditRepositoryPopupItem, "PopupEdit|Represents an edit control with a dropdown list");
RESOURCESTRING(suiSEditRepositorySpinItem, "SpinEdit|Represents an editor with spin buttons");
RESOURCESTRING(suiSEditRepositoryRadioGroupItem, "RadioGroup|Represents a group of radio buttons");
RESOURCESTRING(suiSEditRepositoryTextItem, "TextEdit|Represents a single line text editor");
RESOURCESTRING(suiSEditRepositoryTimeItem, "TimeEdit|Represents an editor displaying time values");
// A bare word without a placeholder, so a number shown beside it has to be added by the caller.
RESOURCESTRING(suiRegExprLine, "Line");
RESOURCESTRING(suiRegExprChar, "Char");
RESOURCESTRING(suiRegExprNotAssignedSourceStream, "The source stream is not assigned");
RESOURCESTRING(suiRegExprEmptySourceStream, "The source stream is empty");
// The quoted + is literal text; this message takes no arguments.
RESOURCESTRING(suiRegExprCantUsePlusQuantifier, "The '+' quantifier cannot be applied here");
RESOURCESTRING(suiRegExprCantUseStarQuantifier, "The '*' quantifier cannot be applied here");
RESOURCESTRING(suiRegExprCantCreateEmptyAlt, "The alternative should not be empty");
RESOURCESTRING(suiRegExprCantCreateEmptyBlock, "The block should not be empty");
// Takes one string argument for %s: with ")" it reads Illegal ')'. A translation must keep the
// single %s.
RESOURCESTRING(suiRegExprIllegalSymbol, "Illegal '%s'");
RESOURCESTRING(suiRegExprIllegalQuantifier, "Illegal quantifier '%s'");
RESOURCESTRING(suiRegExprNotSupportQuantifier, "The parameter quantifiers are not supported");
RESOURCESTRING(suiRegExprIllegalIntegerValue, "Illegal integer value");
RESOURCESTRING(suiRegExprTooBigReferenceNumber, "Too big reference number");
RESOURCESTRING(suiRegExprCantCreateEmptyEnum, "Can't create empty enumeration");
RESOURCESTRING(suiRegExprSubrangeOrder, "The starting character of the subrange must be less than the finishing one");
// The form without an argument, for when there is no offending text to show; the next one takes
// the text found as %s.
RESOURCESTRING(suiRegExprHexNumberExpected0, "Hexadecimal number expected");
RESOURCESTRING(suiRegExprHexNumberExpected, "Hexadecimal number expected but '%s' found");
RESOURCESTRING(suiRegExprMissing, "Missing '%s'");
RESOURCESTRING(suiRegExprUnnecessary, "Unnecessary '%s'");
// The doubled backslash is C++ escaping; the message shows a single one.
RESOURCESTRING(suiRegExprIncorrectSpace, "The space character is not allowed after '\\'");
RESOURCESTRING(suiRegExprNotCompiled, "Regular expression is not compiled");
RESOURCESTRING(suiRegExprIncorrectParameterQuantifier, "Incorrect parameter quantifier");
RESOURCESTRING(suiRegExprCantUseParameterQuantifier, "The parameter quantifier cannot be applied here");
// Ends in a colon because it is a heading for the errors that follow it.
RESOURCESTRING(suiMaskEditRegExprError, "Regular expression errors:");
RESOURCESTRING(suiMaskEditInvalidEditValue, "The edit value is invalid");
RESOURCESTRING(suiMaskEditNoMask, "None");
RESOURCESTRING(suiMaskEditIllegalFileFormat, "Illegal file format");
RESOURCESTRING(suiMaskEditEmptyMaskCollectionFile, "The mask collection file is empty");
RESOURCESTRING(suiMaskEditMaskCollectionFiles, "Mask collection files");
RESOURCESTRING(uiSSpinEditInvalidNumericValue, "Invalid numeric value");

// The group the texts are registered under.
inline constexpr const char* uiEditConstsGroupName = "Editors";

// Every text of the unit, in registration order.
std::span<const TResString* const> GetEditConstsStrings();

// Registers the texts with the repository once; the finalization takes them out.
void InitializeEditConstsUnit();
// Call once for each initialization. After two initializations the first call leaves the texts
// registered and the second takes them out; a call with none outstanding does nothing.
void FinalizeEditConstsUnit();
