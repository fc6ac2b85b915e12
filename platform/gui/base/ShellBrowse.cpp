/*
 * Wraps the shell's folder dialog and its item id lists. BrowseForFolder hands the address of its
 * parameters to the dialog, and BrowseProc gets it back with each message to reach the caller's
 * callback. The other functions convert between paths, special folders and id lists; the lists
 * they return belong to the caller, and failure shows as null, an empty string or -1.
 */
#include "ShellBrowse.h"

#include <objbase.h>
#include <shellapi.h>

#include <string>

namespace {

int CALLBACK BrowseProc(HWND Wnd, UINT Msg, LPARAM Param, LPARAM Data) {
  auto* params = reinterpret_cast<const TBrowseForFolderParams*>(Data);
  return params && params->Callback ? params->Callback(Wnd, Msg, Param) : 0;
}

// COM for this thread while the dialog runs.
struct ComScope {
  HRESULT Hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    // S_FALSE, COM already initialised on this thread, is a success too and needs its matching
    // CoUninitialize; a failed call must not be balanced.
    if (SUCCEEDED(Hr)) CoUninitialize();
  }
};

struct ErrorModeScope {
  UINT Old = SetErrorMode(SEM_FAILCRITICALERRORS);
  ~ErrorModeScope() { SetErrorMode(Old); }
};

}  // namespace

bool BrowseForFolder(const TBrowseForFolderParams& Params, TBrowseForFolderResult& Result) {
  Result = TBrowseForFolderResult();
  ComScope com;
  auto* name = static_cast<char*>(CoTaskMemAlloc(MAX_PATH));
  if (!name) return false;
  name[0] = '\0';
  BROWSEINFOA bi{};
  bi.hwndOwner = Params.Owner;
  bi.pidlRoot = Params.Root;
  bi.pszDisplayName = name;
  bi.lpszTitle = Params.Title.c_str();
  bi.ulFlags = Params.Flags;
  bi.lpfn = BrowseProc;
  // The address stays valid because the dialog call returns only after the dialog has closed.
  bi.lParam = reinterpret_cast<LPARAM>(&Params);
  {
    ErrorModeScope quiet;
    Result.Item = SHBrowseForFolderA(&bi);
  }
  Result.DisplayName = name;
  Result.Image = bi.iImage;
  CoTaskMemFree(name);
  return true;
}

LPITEMIDLIST SpecialFolderItemIDList(HWND Owner, int Csidl) {
  LPITEMIDLIST item = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(Owner, Csidl, &item))) return nullptr;
  return item;
}

LPITEMIDLIST ParsePathToItemIDList(const String& Path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return nullptr;
  // The length -1 makes the count include the terminating null, so "C:\" gives 4.
  int n = MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, wide.data(), n);
  LPITEMIDLIST item = nullptr;
  ULONG eaten = 0;
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide.data(), &eaten, &item, nullptr))) item = nullptr;
  desktop->Release();
  return item;
}

String PathFromItemIDList(LPCITEMIDLIST Item) {
  char buf[MAX_PATH] = {};
  if (!Item || !SHGetPathFromIDListA(Item, buf)) return String();
  return buf;
}

void FreeItemIDList(LPITEMIDLIST Item) {
  if (Item) CoTaskMemFree(Item);
}

int SystemImageIndex(const String& Path) {
  SHFILEINFOA info{};
  if (!SHGetFileInfoA(Path.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) return -1;
  return info.iIcon;
}
