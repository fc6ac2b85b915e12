#pragma once
// Paths of the shell tree: a path string becomes an absolute item id list
// against a root (drive, UNC, GUID-rooted and name paths, and the display
// names of the special folders).
#include "uiShellRoot.h"

// What a path search may find: bit 0 non-folders, bit 1 folders, bit 2
// hidden items.
using TuiShellContentSet = Byte;
inline constexpr TuiShellContentSet uiContentNonFolders = 1;
inline constexpr TuiShellContentSet uiContentFolders = 2;
inline constexpr TuiShellContentSet uiContentHidden = 4;

// The kinds ClassifyShellPath answers.
enum : Integer {
  uiPathDrive = 0,
  uiPathName = 1,
  uiPathUNC = 2,
  uiPathGuid = 3,
  uiPathLibraryDesktop = 4,
  uiPathLibraryRoot = 5,
  uiPathInvalid = 6
};

inline constexpr char16_t uiDesktopGuidPrefix[] = u"::{9C211B58-E6F1-456A-9F22-7B3B418A7BB1}";
inline constexpr char16_t uiRootGuidPrefix[] = u"::{63BE9ADB-E4B5-4623-96AA-57440B4EF5A8}";

// The kind of Path, which loses a trailing backslash and, for a path that
// starts with "\", gains the drive of RootPath. Relative forms are refused
// unless AllowRelative.
Integer ClassifyShellPath(WideString& Path, const WideString& RootPath, bool AllowRelative);
bool IsShellItemVisible(TuiShellContentSet ContentSet, ULONG Attributes);
DWORD ContentSetToEnumFlags(TuiShellContentSet ContentSet);
// A new list relative to Folder, or nil.
PItemIDList ParseVisibleDisplayName(IShellFolder* Folder, const WideString& Name, TuiShellContentSet ContentSet);
// A new absolute list, or nil.
PItemIDList ResolveGuidRootedPath(const WideString& Path, TuiCustomShellRoot* Root, TuiShellContentSet ContentSet);
PItemIDList ShellPathToItemIdList(const WideString& Path, TuiCustomShellRoot* Root, TuiShellContentSet ContentSet,
                                  bool MustBeUnderRoot);
// A nil List becomes the root's own list (not a copy) and passes.
bool CheckItemIdList(PCItemIDList& List, TuiCustomShellRoot* Root, bool CheckValid, bool MustBeUnderRoot);
// A file-system path in the single-byte code page: the short form when the
// long one has characters it cannot hold; empty when neither fits.
String ShellPathToSingleByte(const WideString& Path);

struct TuiShellSpecialFolderInfo {
  ULONG Attributes = 0;        // SFGAO_FOLDER and SFGAO_GHOSTED only
  PItemIDList List = nullptr;  // nil when the folder does not exist
  WideString DisplayName;
  WideString UpperPath;
  WideString UpperDisplayName;
};

inline constexpr Integer uiSpecialFolderCount = 35;
// The table of the special folders CSIDL 0 to 34, built on first use.
const TuiShellSpecialFolderInfo& GetSpecialFolderInfo(Integer CSIDL);
