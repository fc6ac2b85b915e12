#pragma once
// What the painter tests share: where they leave the pictures they draw, and
// a theme API that reports the olive colour scheme.
#include <windows.h>

#include <cwchar>

#include "platform/rtl/Types.h"

// A folder of that name beside the test executable, made when missing; the
// result ends with a path delimiter.
inline String FolderBesideExecutable(const String& Name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  String folder(path);
  folder.erase(folder.find_last_of("\\/") + 1);
  folder += Name;
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\";
}

// Stands in for the current theme's names: Luna in "HomeStead".
inline HRESULT OliveLunaThemeName(LPWSTR File, int FileSize, LPWSTR Color, int ColorSize, LPWSTR Size,
                                  int SizeSize) {
  wcsncpy(File, L"Luna.msstyles", FileSize);
  wcsncpy(Color, L"HomeStead", ColorSize);
  wcsncpy(Size, L"NormalSize", SizeSize);
  return S_OK;
}
