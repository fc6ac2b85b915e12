/*
 * Registers the extended editors' texts as a product of the shared resource string repository and
 * serves four fixed lists of colour names. The texts follow a counted path: the first
 * initialization hands the repository a callback that adds the table's entries, and the last
 * finalization removes the product. The colour names take no part in this. They are plain constant
 * strings, neither registered nor translated, and can be read at any time without initializing the
 * unit.
 */
#include "uiExtEditConsts.h"

#include "gxCore.h"

namespace {

// Outstanding initializations of this unit alone. It has internal linkage, so the counter of the
// same name in the other text units is a separate variable.
Integer unitCounter = 0;

// The addresses of the header's texts in declaration order. Nothing checks the two against each
// other, so a text left out here still compiles but is not registered.
constexpr const TResString* kStrings[] = {
    &suiSEditRepositoryColorComboBoxItem,
    &suiSEditRepositoryFontNameComboBoxItem,
    &suiSEditRepositoryLabelItem,
    &suiSEditRepositoryProgressBarItem,
    &suiSEditRepositoryTrackBarItem,
    &suiSEditRepositorySpinButtonItem,
    &suiSEditRepositoryCheckComboBox,
    &suiSEditRepositoryShellComboBoxItem,
    &suiSEditRepositoryCheckGroupItem,
    &suiUDAssociated,
    &suiHotZoneStyleMediaPlayer9,
    &suiHotZoneStyleMediaPlayer8,
    &suiHotZoneStyleXPTaskBar,
    &suiHotZoneStyleSimple,
    &suiLoadingFonts,
    &uiSEditCheckGroupCaptionStateDelimiter,
    &uiSEditCheckGroupFilterColumnSeparator,
    &uiSEditCheckGroupChecked,
    &uiSEditCheckGroupGrayed,
    &uiSEditCheckGroupUnchecked,
    &uiSCheckComboBoxStatesItemsPropertyDlgCaption,
    &uiSCheckControlIncorrectItemCount,
    &uiSCheckGroupStatesItemsPropertyDlgCaption,
    &uiSCheckComboBoxEmptySelectionText,
    &uiSColorComboBoxDefaultDescription,
    &uiSEditRichEditLibraryError,
    &uiSEditRichEditLineInsertionError,
    &uiSEditRichEditLoadFail,
    &uiSEditRichEditSaveFail,
    &uiSEditRichEditSelectionSaveFail,
    &uiSEditRichEditOleInterfaceFail,
    &uiSEditRichEditCallBackFail,
    &uiSEditRichEditLinkFail,
    &suiSEditRepositoryRichEditItem,
    &uiSEditRichEditUndoCaption,
    &uiSEditRichEditRedoCaption,
    &uiSEditRichEditCutCaption,
    &uiSEditRichEditCopyCaption,
    &uiSEditRichEditPasteCaption,
    &uiSEditRichEditDeleteCaption,
    &uiSEditRichEditSelectAllCaption,
};

// Names of the graphics library's colour constants, in three runs: twenty fixed colours at 0 to
// 19, then clNone and clDefault at 20 and 21, then from 22 the system colours, whose actual shade
// follows the desktop's colour scheme. These are identifiers, so they must match the library's
// spelling and must not be translated.
constexpr const char* kColorConstNames[] = {
    "clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal", "clGray", "clSilver",
    "clRed", "clLime", "clYellow", "clBlue", "clFuchsia", "clAqua", "clWhite", "clMoneyGreen", "clSkyBlue",
    "clCream", "clMedGray", "clNone", "clDefault", "clActiveBorder", "clActiveCaption", "clAppWorkSpace",
    "clBackground", "clBtnFace", "clBtnHighlight", "clBtnShadow", "clBtnText", "clCaptionText",
    "clGradientActiveCaption", "clGradientInactiveCaption", "clGrayText", "clHighlight", "clHighlightText",
    "clHotLight", "clInactiveBorder", "clInactiveCaption", "clInactiveCaptionText", "clInfoBk", "clInfoText",
    "clMenu", "clMenuBar", "clMenuHighlight", "clMenuText", "clScrollBar", "cl3DDkShadow", "cl3DLight",
    "clWindow", "clWindowFrame", "clWindowText",
};

// The sixteen basic HTML colours. Each is also in the web list below, so joining the two lists
// would give duplicates. In HTML, Green is the darker shade and Lime the full-strength green.
constexpr const char* kHTMLColorNames[] = {
    "Black", "Silver", "Gray", "White", "Maroon", "Red", "Purple", "Fuchsia", "Green", "Lime", "Olive",
    "Yellow", "Navy", "Blue", "Teal", "Aqua",
};

// The 140 named web colours in alphabetical order; insert a new name at its sorted place. Aqua and
// Cyan name the same colour, as do Fuchsia and Magenta, so a search by colour value can match two
// entries.
constexpr const char* kWebColorNames[] = {
    "AliceBlue", "AntiqueWhite", "Aqua", "Aquamarine", "Azure", "Beige", "Bisque", "Black", "BlanchedAlmond",
    "Blue", "BlueViolet", "Brown", "BurlyWood", "CadetBlue", "Chartreuse", "Chocolate", "Coral",
    "CornflowerBlue", "Cornsilk", "Crimson", "Cyan", "DarkBlue", "DarkCyan", "DarkGoldenRod", "DarkGray",
    "DarkGreen", "DarkKhaki", "DarkMagenta", "DarkOliveGreen", "DarkOrange", "DarkOrchid", "DarkRed",
    "DarkSalmon", "DarkSeaGreen", "DarkSlateBlue", "DarkSlateGray", "DarkTurquoise", "DarkViolet", "DeepPink",
    "DeepSkyBlue", "DimGray", "DodgerBlue", "FireBrick", "FloralWhite", "ForestGreen", "Fuchsia", "Gainsboro",
    "GhostWhite", "Gold", "GoldenRod", "Gray", "Green", "GreenYellow", "HoneyDew", "HotPink", "IndianRed",
    "Indigo", "Ivory", "Khaki", "Lavender", "LavenderBlush", "LawnGreen", "LemonChiffon", "LightBlue",
    "LightCoral", "LightCyan", "LightGoldenRodYellow", "LightGray", "LightGreen", "LightPink", "LightSalmon",
    "LightSeaGreen", "LightSkyBlue", "LightSlateGray", "LightSteelBlue", "LightYellow", "Lime", "LimeGreen",
    "Linen", "Magenta", "Maroon", "MediumAquaMarine", "MediumBlue", "MediumOrchid", "MediumPurple",
    "MediumSeaGreen", "MediumSlateBlue", "MediumSpringGreen", "MediumTurquoise", "MediumVioletRed",
    "MidnightBlue", "MintCream", "MistyRose", "Moccasin", "NavajoWhite", "Navy", "OldLace", "Olive",
    "OliveDrab", "Orange", "OrangeRed", "Orchid", "PaleGoldenRod", "PaleGreen", "PaleTurquoise",
    "PaleVioletRed", "PapayaWhip", "PeachPuff", "Peru", "Pink", "Plum", "PowderBlue", "Purple", "Red",
    "RosyBrown", "RoyalBlue", "SaddleBrown", "Salmon", "SandyBrown", "SeaGreen", "SeaShell", "Sienna",
    "Silver", "SkyBlue", "SlateBlue", "SlateGray", "Snow", "SpringGreen", "SteelBlue", "Tan", "Teal",
    "Thistle", "Tomato", "Turquoise", "Violet", "Wheat", "White", "WhiteSmoke", "Yellow", "YellowGreen",
};

// The same 140 names as the alphabetical list, ordered from pinks through purples, blues, greens,
// yellows and browns to reds, with the neutrals last from White down to Black. Add or remove a
// name in both lists to keep them equal. An index from one list is not valid in the other: Black
// is at 7 alphabetically and at 139 here.
constexpr const char* kWebColorNamesByHue[] = {
    "LightPink", "Pink", "Crimson", "LavenderBlush", "PaleVioletRed", "HotPink", "DeepPink",
    "MediumVioletRed", "Orchid", "Thistle", "Plum", "Violet", "Magenta", "Fuchsia", "DarkMagenta", "Purple",
    "MediumOrchid", "DarkViolet", "DarkOrchid", "Indigo", "BlueViolet", "MediumPurple", "MediumSlateBlue",
    "SlateBlue", "DarkSlateBlue", "Lavender", "GhostWhite", "Blue", "MediumBlue", "MidnightBlue", "DarkBlue",
    "Navy", "RoyalBlue", "CornflowerBlue", "LightSteelBlue", "LightSlateGray", "SlateGray", "DodgerBlue",
    "AliceBlue", "SteelBlue", "LightSkyBlue", "SkyBlue", "DeepSkyBlue", "LightBlue", "PowderBlue",
    "CadetBlue", "Azure", "LightCyan", "PaleTurquoise", "Cyan", "Aqua", "DarkTurquoise", "DarkSlateGray",
    "DarkCyan", "Teal", "MediumTurquoise", "LightSeaGreen", "Turquoise", "Aquamarine", "MediumAquaMarine",
    "MediumSpringGreen", "MintCream", "SpringGreen", "MediumSeaGreen", "SeaGreen", "HoneyDew", "LightGreen",
    "PaleGreen", "DarkSeaGreen", "LimeGreen", "Lime", "ForestGreen", "Green", "DarkGreen", "Chartreuse",
    "LawnGreen", "GreenYellow", "DarkOliveGreen", "YellowGreen", "OliveDrab", "Beige", "LightGoldenRodYellow",
    "Ivory", "LightYellow", "Yellow", "Olive", "DarkKhaki", "LemonChiffon", "PaleGoldenRod", "Khaki", "Gold",
    "Cornsilk", "GoldenRod", "DarkGoldenRod", "FloralWhite", "OldLace", "Wheat", "Moccasin", "Orange",
    "PapayaWhip", "BlanchedAlmond", "NavajoWhite", "AntiqueWhite", "Tan", "BurlyWood", "Bisque", "DarkOrange",
    "Linen", "Peru", "PeachPuff", "SandyBrown", "Chocolate", "SaddleBrown", "SeaShell", "Sienna",
    "LightSalmon", "Coral", "OrangeRed", "DarkSalmon", "Tomato", "MistyRose", "Salmon", "Snow", "LightCoral",
    "RosyBrown", "IndianRed", "Red", "Brown", "FireBrick", "DarkRed", "Maroon", "White", "WhiteSmoke",
    "Gainsboro", "LightGray", "Silver", "DarkGray", "Gray", "DimGray", "Black",
};

// Has the signature the repository expects of a registration callback and depends only on the
// constant table, so it gives the same entries each time it runs.
void AddStrings(TgxProductResourceStrings* Product) {
  for (const TResString* res : kStrings) Product->AddString(res->Identifier, res);
}

}  // namespace

// The span views the static table, so it stays valid for the whole run and the caller frees
// nothing.
std::span<const TResString* const> GetExtEditConstsStrings() { return kStrings; }

void InitializeExtEditConstsUnit() {
  // Only the step from 0 to 1 registers; later calls just raise the count.
  if (unitCounter++ != 0) return;
  GetResourceStringsRepository()->RegisterProduct(uiExtEditConstsGroupName, AddStrings);
}

void FinalizeExtEditConstsUnit() {
  // With three initializations, the first two calls lower the count to 2 and 1 and return; the
  // third reaches 0 and unregisters. A call at 0 stops at the first test.
  if (unitCounter == 0 || --unitCounter != 0) return;
  GetResourceStringsRepository()->UnregisterProduct(uiExtEditConstsGroupName);
}

// The spans take their length from the arrays, so a name added to a table needs no change here.
// The entries are null-terminated strings in static storage.
std::span<const char* const> GetColorConstNames() { return kColorConstNames; }
std::span<const char* const> GetHTMLColorNames() { return kHTMLColorNames; }
std::span<const char* const> GetWebColorNames() { return kWebColorNames; }
std::span<const char* const> GetWebColorNamesByHue() { return kWebColorNamesByHue; }
