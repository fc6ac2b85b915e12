#include "console/tests/ProgramWindows.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include "platform/rtl/Strings.h"

namespace console_test {

String TextOf(HWND Window) {
  char buf[512] = {};
  SendMessageTimeoutA(Window, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buf;
}

HWND FindTop(DWORD Pid, const String& Caption) {
  struct TSearch {
    DWORD pid;
    String caption;
    HWND found = nullptr;
  } s{Pid, Caption};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == s->pid && IsWindowVisible(w) && TextOf(w) == s->caption) {
          s->found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

std::vector<HWND> Children(HWND Parent) {
  std::vector<HWND> list;
  EnumChildWindows(
      Parent,
      [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

HWND ChildWithText(HWND Parent, const String& Text) {
  for (HWND w : Children(Parent))
    if (TextOf(w) == Text) return w;
  return nullptr;
}

void CopyFileTo(const String& From, const String& To) { ASSERT_TRUE(CopyFileA(From.c_str(), To.c_str(), FALSE)) << From; }

Integer EndServers(const String& Folder) {
  Integer ended = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
    if (_stricmp(e.szExeFile, "Rirada.exe") != 0) continue;
    HANDLE p = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
    if (!p) continue;
    char path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameA(p, 0, path, &size) && StartsText(Folder, path)) {
      TerminateProcess(p, 0);
      ++ended;
    }
    CloseHandle(p);
  }
  CloseHandle(snap);
  return ended;
}

DWORD ServerProcess(const String& Folder) {
  DWORD found = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok && !found; ok = Process32Next(snap, &e)) {
    if (_stricmp(e.szExeFile, "Rirada.exe") != 0) continue;
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
    if (!p) continue;
    char path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameA(p, 0, path, &size) && StartsText(Folder, path)) found = e.th32ProcessID;
    CloseHandle(p);
  }
  CloseHandle(snap);
  return found;
}

}  // namespace console_test
