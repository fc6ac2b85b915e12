#pragma once
// The shell browser's common unit: start-up and shut-down (OLE, the shell32
// entry points bound at start-up), the shell allocator, the serialised file
// information call and the cached default icons.
#include "platform/rtl/DateTime.h"
#include "uiShellTypes.h"

using TSHChangeNotifyRegister = ULONG(WINAPI*)(HWND, int, LONG, UINT, int, const SHChangeNotifyEntry*);
using TSHChangeNotifyDeregister = BOOL(WINAPI*)(ULONG);
using TSHChangeNotificationLock = HANDLE(WINAPI*)(HANDLE, DWORD, PIDLIST_ABSOLUTE**, LONG*);
using TSHChangeNotificationUnlock = BOOL(WINAPI*)(HANDLE);
using TSHGetFolderLocation = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, PIDLIST_ABSOLUTE*);
using TSHGetPathFromIDListA = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPSTR);
using TSHGetPathFromIDListW = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPWSTR);

// What the start-up bound; nullptr for an entry shell32 does not export.
struct TuiShellEntryPoints {
  HMODULE Shell32 = nullptr;
  TSHGetFolderLocation SHGetFolderLocation = nullptr;
  TSHChangeNotifyRegister SHChangeNotifyRegister = nullptr;
  TSHChangeNotifyDeregister SHChangeNotifyDeregister = nullptr;
  TSHChangeNotificationLock SHChangeNotificationLock = nullptr;
  TSHChangeNotificationUnlock SHChangeNotificationUnlock = nullptr;
  TSHGetPathFromIDListA SHGetPathFromIDListA = nullptr;
  TSHGetPathFromIDListW SHGetPathFromIDListW = nullptr;
};

// Starts the unit on first use; it shuts down at process exit.
const TuiShellEntryPoints& GetShellEntryPoints();
void EnsureShellUnitStarted();

IMalloc* GetShellMalloc();

// Raises Exception with the system's text of a failed result.
void ShellOleCheck(HRESULT Result);
// The system's text of a result code.
String ShellErrorText(HRESULT Result);

// The desktop folder with a reference for the caller; raises on failure.
void GetDesktopShellFolder(TuiComPtr<IShellFolder>& Folder);
HRESULT GetSpecialFolderLocation(HWND Window, int CSIDL, HANDLE Token, PItemIDList& List, DWORD Flags);

// SHGetFileInfoW under the unit's lock (the worker thread calls it too).
DWORD_PTR SafeGetFileInfo(const WideString& Path, DWORD Attributes, SHFILEINFOW& Info, UINT Flags);
DWORD_PTR SafeGetFileInfo(PCItemIDList List, DWORD Attributes, SHFILEINFOW& Info, UINT Flags);

// Local time of a file time; -1.0 when it cannot be converted.
TDateTime FileTimeToDateTime(const FILETIME& FileTime);

Integer GetDefaultFileIcon();
Integer GetDefaultFolderIcon();
Integer GetDefaultOpenFolderIcon();

namespace detail {
// How many file-information calls were made so far.
Integer ShellFileInfoCallCount();
// Forgets the cached default icons.
void ResetDefaultShellIcons();
}  // namespace detail
