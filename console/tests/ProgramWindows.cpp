/*
 * Drives a running console through its windows and manages the server processes found in a folder.
 * Windows are found by process id and exact caption, and controls by their text; both searches
 * read text through TextOf. ConnectAsNewUser chains these helpers: a real mouse click on the tool
 * bar, then posted button clicks in the dialogs, each step waiting for the window the one before
 * brings up. Nothing is kept between calls, so every search looks at the desktop as it is at that
 * moment.
 */
#include "console/tests/ProgramWindows.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

#include "console/ProgramNames.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "platform/rtl/Strings.h"

namespace console_test {

String TextOf(HWND Window) {
  char buf[512] = {};
  // On a time-out the zeroed buffer comes back as an empty string, so a hung window simply matches
  // no caption.
  SendMessageTimeoutA(Window, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
  return buf;
}

HWND FindTop(DWORD Pid, const String& Caption) {
  // The callback captures nothing, as a Windows callback must, so the search terms and the result
  // travel through its LPARAM.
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
  // This also walks the children of children, so controls nested in panels are in the list.
  EnumChildWindows(
      Parent,
      [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  return list;
}

// The match is exact, so the '&' of an access key belongs in Text; with duplicates the first one
// wins.
HWND ChildWithText(HWND Parent, const String& Text) {
  for (HWND w : Children(Parent))
    if (TextOf(w) == Text) return w;
  return nullptr;
}

// An existing target is overwritten. A failed ASSERT leaves only this function, and the caller
// runs on unless it checks for the fatal failure.
void CopyFileTo(const String& From, const String& To) { ASSERT_TRUE(CopyFileA(From.c_str(), To.c_str(), FALSE)) << From; }

Integer EndServers(const String& Folder) {
  Integer ended = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e{};
  // Process32First fails unless the size is set beforehand.
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
    if (_stricmp(e.szExeFile, "Rirada.exe") != 0) continue;
    HANDLE p = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
    if (!p) continue;
    char path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameA(p, 0, path, &size) && StartsText(Folder, path)) {
      // Termination is only started here; the process may still exist for a moment after the call
      // returns.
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
  // The walk stops at the first match, so with several servers in Folder the one listed first is
  // answered.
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

bool FirstToolButtonRect(HWND Main, DWORD Pid, RECT& Rect) {
  HWND bar = nullptr;
  for (HWND w : Children(Main)) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    // The bars' windows are of the control's own class, over the system's tool bar.
    if (_stricmp(cls, "TToolBar") == 0 && IsWindowVisible(w)) {
      bar = w;
      break;
    }
  }
  if (!bar) return false;
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Pid);
  if (!process) return false;
  // TB_GETITEMRECT writes through the pointer it is given, and Windows does not carry that pointer
  // across processes. The RECT must therefore lie in the bar's own process and be copied back from
  // there.
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
  bool ok = remote && SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote, &Rect, sizeof Rect, nullptr);
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  // The rectangle arrives relative to the bar's client area; its two corners are mapped to the
  // screen. Rect is meaningful only when the answer is true.
  if (ok) MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&Rect), 2);
  return ok;
}

void MouseClick(const POINT& P) {
  SetCursorPos(P.x, P.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // The input goes to whatever window lies under the cursor, so the target must be uncovered
  // first.
  SendInput(2, input, sizeof(INPUT));
}

std::vector<String> ChildTexts(HWND Main) {
  std::vector<String> texts;
  for (HWND w : Children(Main)) texts.push_back(TextOf(w));
  return texts;
}

void ConnectAsNewUser(HWND Main, DWORD Pid, uint16_t AdminPort, const TStepShot& Shot) {
  RECT button{};
  ASSERT_TRUE(FirstToolButtonRect(Main, Pid, button));
  SetForegroundWindow(Main);
  // The click lands in the middle: a button from 10 to 34 across is hit at 22.
  MouseClick(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});

  HWND notice = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (notice = FindTop(Pid, "Warning")) != nullptr; }));
  if (Shot) Shot(notice, "notice");
  HWND accept = ChildWithText(notice, "&Accept");
  ASSERT_NE(accept, nullptr);
  // Posted, not sent: a sent click would hold the test until the handler returned, which could be
  // as long as a dialog it opens stays up.
  PostMessageA(accept, BM_CLICK, 0, 0);

  HWND login = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (login = FindTop(Pid, "Connection with the data server")) != nullptr; }));
  if (Shot) Shot(login, "login");
  HWND connectButton = ChildWithText(login, "C&onnect");
  ASSERT_NE(connectButton, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(connectButton) != FALSE; }));
  // The server the console started may still be starting: try until it answers.
  const String connected = GetTitleWithVersion() + " (Admin connected to 127.0.0.1 at port " + IntToStr(AdminPort) + ")";
  // Each round looks for the connected caption first, so no further click is made once the
  // connection stands. Otherwise it closes an error box if there is one, presses Connect again and
  // looks once more after half a second.
  ASSERT_TRUE(WaitUntil([&] {
    if (FindTop(Pid, connected) != nullptr) return true;
    if (HWND error = FindTop(Pid, "Error")) {  // not up yet: answer and connect again
      if (HWND ok = ChildWithText(error, "&Accept")) PostMessageA(ok, BM_CLICK, 0, 0);
      Sleep(300);
    }
    // The dialog may already be gone, or its button disabled, and then this round only waits.
    if (IsWindow(login) && IsWindowEnabled(connectButton)) PostMessageA(connectButton, BM_CLICK, 0, 0);
    Sleep(500);
    return FindTop(Pid, connected) != nullptr;
  }));
  // The caption can change before the page is filled in, so the wait goes on until one control's
  // text is exactly "4.26".
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<String> texts = ChildTexts(Main);
    return std::find(texts.begin(), texts.end(), "4.26") != texts.end();
  }));
}

void TickTimers(DWORD Pid) {
  struct TSearch {
    DWORD pid;
  } s{Pid};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        char cls[32] = {};
        GetClassNameA(w, cls, sizeof cls);
        // A timer lives in a hidden window of this class and drops ticks while it is stopped.
        if (pid == reinterpret_cast<TSearch*>(p)->pid && strcmp(cls, "TUtilWindow") == 0)
          PostMessageA(w, WM_TIMER, 1, 0);
        // The walk goes on after a match, since each timer has its own window. The ticks are only
        // posted, so they may be handled after this function returns.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
}

}  // namespace console_test
