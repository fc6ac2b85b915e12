// A second start of the real Admin.exe while one runs: the second says so and
// ends, the first comes forward and goes on (its status page still ticks);
// neither takes the other's windows for its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

#include "console/ProgramNames.h"
#include "console/Utilidades.h"
#include "console/tests/KitServer.h"
#include "console/tests/ProgramWindows.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"

using console_test::ChildWithText;
using console_test::ChildTexts;
using console_test::Children;
using console_test::ConnectAsNewUser;
using console_test::CopyFileTo;
using console_test::EndServers;
using console_test::FindTop;
using console_test::FreePort;
using console_test::TextOf;
using console_test::TickTimers;

namespace {

DWORD ProcessId(const OsProcess& Process) { return GetProcessId(reinterpret_cast<HANDLE>(Process.GetHandle())); }

bool Running(const OsProcess& Process) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(Process.GetHandle()), 0) == WAIT_TIMEOUT;
}

// The pointer moved onto the middle of a window, as the hardware reports a move.
void PointAt(HWND Window) {
  RECT r{};
  GetWindowRect(Window, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &move, sizeof move);
}

bool Answers(HWND Window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(Window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// The status page's up-time ("N seconds"), found among Main's controls.
HWND UpTimeEdit(HWND Main) {
  for (HWND w : Children(Main))
    if (EndsStr(" seconds", TextOf(w))) return w;
  return nullptr;
}

// One tick of the status timer refills the up-time the test cleared.
bool Ticks(DWORD Pid, HWND UpTime) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(UpTime, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""), SMTO_ABORTIFHUNG, 5000, &result);
  if (!TextOf(UpTime).empty()) return false;
  TickTimers(Pid);
  return WaitUntil([&] { return EndsStr(" seconds", TextOf(UpTime)); });
}

}  // namespace

TEST(SecondInstance, EndsAndBringsTheRunningCopyForward) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  TScopeExit sockets([] { WSACleanup(); });
  TestFolder folder;
  const uint16_t adminPort = FreePort();
  MakeConsoleKit(folder.Path(), TConsoleKitOptions{"Admin", FreePort(), adminPort});
  CopyFileTo(JoinPath(GetExeFolder(), "Admin.exe"), folder / "Admin.exe");
  CopyFileTo(JoinPath(GetExeFolder(), "..\\rirada\\Rirada.exe"), folder / "DbServer\\Rirada.exe");

  OsProcess first, second;
  ASSERT_TRUE(first.Start(folder / "Admin.exe", {"local"}));
  TScopeExit end([&] {
    int code = 0;
    if (!first.Wait(0, code)) first.Kill();
    if (!second.Wait(0, code)) second.Kill();
    EndServers(folder.Path());
  });
  HWND main = nullptr;
  const String caption = GetTitleWithVersion() + " (disconnected)";
  ASSERT_TRUE(WaitUntil([&] { return (main = FindTop(ProcessId(first), caption)) != nullptr; }));
  ConnectAsNewUser(main, ProcessId(first), adminPort);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  HWND upTime = UpTimeEdit(main);
  ASSERT_NE(upTime, nullptr) << "the status page shows";
  ASSERT_TRUE(Ticks(ProcessId(first), upTime));

  ASSERT_TRUE(second.Start(folder / "Admin.exe", {"local"}));
  HWND notice = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (notice = FindTop(ProcessId(second), GetShortTitle())) != nullptr; }));

  // The pointer over each program's window while the other looks for the control under it.
  for (int round = 0; round < 3; ++round) {
    PointAt(main);
    Sleep(100);
    EXPECT_TRUE(Answers(notice));
    PointAt(notice);
    Sleep(100);
    EXPECT_TRUE(Answers(main));
  }
  ASSERT_TRUE(Running(first));
  ASSERT_TRUE(Running(second));
  EXPECT_TRUE(Ticks(ProcessId(first), upTime)) << "while the second copy speaks";

  // Put away while the second copy speaks; accepting ends the second copy and brings the first back.
  PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) != FALSE; }));
  HWND accept = ChildWithText(notice, "&Accept");
  ASSERT_NE(accept, nullptr);
  PostMessageA(accept, BM_CLICK, 0, 0);
  int code = -1;
  ASSERT_TRUE(second.Wait(20000, code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsIconic(main) && IsWindowVisible(main); }));
  EXPECT_EQ(GetForegroundWindow(), main);
  EXPECT_TRUE(Answers(main));
  EXPECT_TRUE(Running(first));
  EXPECT_TRUE(Ticks(ProcessId(first), upTime)) << "after the second copy ended";

  // The first copy ends as asked, and leaves its connection settings behind.
  PostMessageA(main, WM_CLOSE, 0, 0);
  HWND question = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (question = FindTop(ProcessId(first), "Confirmation")) != nullptr; }));
  HWND yes = nullptr;
  for (HWND w : Children(question))
    if (TextOf(w).find("Yes") != String::npos) yes = w;
  ASSERT_NE(yes, nullptr);
  PostMessageA(yes, BM_CLICK, 0, 0);
  ASSERT_TRUE(first.Wait(20000, code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(TIniFile(folder / "Admin.ini").SectionExists("Admin Info"));
}
