#pragma once
// The shell's browse-for-folder dialog: shown with COM initialised around it
// and the system's critical-error dialogs off, its callback a std::function.
#include <windows.h>
#include <shlobj.h>

#include <functional>

#include "platform/rtl/Types.h"

// Messages of the open dialog: (dialog window, BFFM_ message, its lParam).
// The answer is the callback's result (0 unless a message says otherwise).
using TBrowseCallback = std::function<int(HWND Dialog, UINT Message, LPARAM Param)>;

struct TBrowseForFolderParams {
  HWND Owner = nullptr;
  LPCITEMIDLIST Root = nullptr;  // null: the desktop
  String Title;
  UINT Flags = 0;
  TBrowseCallback Callback;
};

struct TBrowseForFolderResult {
  // The chosen item, owned by the caller (free it with FreeItemIDList); null
  // when the user cancelled.
  LPITEMIDLIST Item = nullptr;
  String DisplayName;
  int Image = -1;
};

// False when the display-name buffer could not be allocated (nothing shown).
bool BrowseForFolder(const TBrowseForFolderParams& Params, TBrowseForFolderResult& Result);

// Item id lists through the shell's allocator.
LPITEMIDLIST SpecialFolderItemIDList(HWND Owner, int Csidl);
// The desktop folder's parse of a path; null when it does not resolve.
LPITEMIDLIST ParsePathToItemIDList(const String& Path);
String PathFromItemIDList(LPCITEMIDLIST Item);
void FreeItemIDList(LPITEMIDLIST Item);
// The system image list's index of a path's icon; -1 on failure.
int SystemImageIndex(const String& Path);
