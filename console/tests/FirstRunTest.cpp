// The first run as a new user makes it: the real Admin.exe with "local" on a
// fresh kit, driven from outside by window messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <winsock2.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "console/ProgramNames.h"
#include "console/Utilidades.h"
#include "console/tests/KitServer.h"
#include "console/tests/ProgramWindows.h"
#include "console/tests/ScreenShot.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/WaitUntil.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "tools/ConsoleKit.h"

using console_test::ChildTexts;
using console_test::ChildWithText;
using console_test::ConnectAsNewUser;
using console_test::Children;
using console_test::CopyFileTo;
using console_test::EndServers;
using console_test::FindTop;
using console_test::ServerProcess;
using console_test::TextOf;

namespace {

// Visible top-level windows of the process, or showing the server's name.
std::vector<String> ServerWindows(DWORD Pid) {
  // Carries the process number in and the captions out through the callback's LPARAM, since
  // EnumWindows takes a plain function without captures.
  struct TSearch {
    DWORD pid;
    std::vector<String> found;
  } s{Pid, {}};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        const String text = TextOf(w);
        if (IsWindowVisible(w) && (pid == s->pid || Pos("RIRADA", UpperCase(text)) > 0)) s->found.push_back(text);
        // TRUE keeps the enumeration going to the last window, as there may be several.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace

// Goes through one whole session in order: build the kit, start the console, wait for its server,
// connect, read the status page and the options file, close. The programs are separate processes,
// so each step polls for its result rather than assuming it is there.
TEST(FirstRun, NewUserConnectsToTheServerTheConsoleStarted) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  // Declared before the process and the scope exit below, so it is destroyed after them: both
  // programs must have ended before their folder can be removed.
  TestFolder folder;
  const uint16_t dataPort = console_test::FreePort(), adminPort = console_test::FreePort();
  MakeConsoleKit(folder.Path(), TConsoleKitOptions{"Admin", dataPort, adminPort});
  CopyFileTo(JoinPath(GetExeFolder(), "Admin.exe"), folder / "Admin.exe");
  CopyFileTo(JoinPath(GetExeFolder(), "..\\rirada\\Rirada.exe"), folder / "DbServer\\Rirada.exe");

  OsProcess admin;
  ASSERT_TRUE(admin.Start(folder / "Admin.exe", {"local"}));
  const DWORD pid = GetProcessId(reinterpret_cast<HANDLE>(admin.GetHandle()));
  // Runs on an early return from a failed ASSERT too. The console is killed if it is still
  // running; the server is expected to be alive even after the console has closed normally.
  TScopeExit end([&] {
    int code = 0;
    if (!admin.Wait(0, code)) admin.Kill();
    EXPECT_EQ(EndServers(folder.Path()), 1) << "the console started one server";
  });

  const String disconnected = GetTitleWithVersion() + " (disconnected)";
  HWND main = nullptr;
  // The assignment inside the condition leaves the window found by the last poll in main.
  ASSERT_TRUE(WaitUntil([&] { return (main = FindTop(pid, disconnected)) != nullptr; }));
  Sleep(300);  // its first paint
  SaveWindowShot(main, "first-run-1-started.bmp");
  // The server runs beside it without a window of any kind.
  DWORD server = 0;
  ASSERT_TRUE(WaitUntil([&] { return (server = ServerProcess(folder.Path())) != 0; }));
  EXPECT_EQ(ServerWindows(server), std::vector<String>{});

  // The tool bar's Connect, clicked with the mouse where it shows.
  ConnectAsNewUser(main, pid, adminPort, [](HWND Window, const char* Step) {
    SaveWindowShot(Window, String(Step) == "notice" ? "first-run-2-notice.bmp" : "first-run-3-login.bmp");
  });
  // A fatal failure inside a helper returns from the helper alone, so the test has to stop itself
  // here.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The status page shows what the server reports.
  const std::vector<String> texts = ChildTexts(main);
  SaveWindowShot(main, "first-run-4-connected.bmp");
  auto has = [&](const String& Text) { return std::find(texts.begin(), texts.end(), Text) != texts.end(); };
  EXPECT_TRUE(has("127.0.0.1"));
  EXPECT_TRUE(has(IntToStr(dataPort)));
  EXPECT_TRUE(has(IntToStr(adminPort)));
  // These two values change while the server runs, so their form is checked and not their number.
  bool seconds = false, counter = false;
  for (const String& t : texts) {
    if (EndsStr(" seconds", t)) seconds = true;
    if (t.find(" / ") != String::npos) counter = true;
  }
  EXPECT_TRUE(seconds);
  EXPECT_TRUE(counter);

  // "Admin.opc" holds the data version the server's tables have.
  ASSERT_TRUE(WaitUntil([&] {
    try {
      TFileStream f(folder / "Admin.opc", fmOpenRead | fmShareDenyNone);
      // Bytes 280 to 284 hold a length byte, 4, and the four characters "1.50". The literal is
      // split there because the hex escape would otherwise take the 1 as a digit.
      char b[285] = {};
      return f.Read(b, 285) == 285 && String(b + 280, 5) == String("\x04" "1.50");
    } catch (const std::exception&) {
      // The file may not exist yet; a failed open just means another try.
      return false;
    }
  }));

  // Closing: the exit question, answered yes.
  PostMessageA(main, WM_CLOSE, 0, 0);
  HWND question = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (question = FindTop(pid, "Confirmation")) != nullptr; }));
  HWND yes = nullptr;
  for (HWND w : Children(question))
    if (TextOf(w).find("Yes") != String::npos) yes = w;
  ASSERT_NE(yes, nullptr);
  PostMessageA(yes, BM_CLICK, 0, 0);
  int code = -1;
  EXPECT_TRUE(admin.Wait(20000, code));
  EXPECT_EQ(code, 0);
  WSACleanup();
}

TEST(FirstRun, AdminExeCarriesTheProgramIcon) {
  const String exe = JoinPath(GetExeFolder(), "Admin.exe");
  EXPECT_GE(ExtractIconExA(exe.c_str(), -1, nullptr, nullptr, 0), 1u) << "icons the shell finds in the file";
  // Loaded for its resources alone, so none of the program's code runs.
  HMODULE file = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr);
  TScopeExit release([&] { FreeLibrary(file); });
  for (int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(LoadImageA(file, "MAINICON", IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    TScopeExit destroy([&] { DestroyIcon(icon); });
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(bm.bmWidth, size) << "drawn for this size, not scaled";
    // The drum's blue body left of the middle, the green light at the lower right, the corner clear.
    TBitmap picture(size, size, pf24bit);
    HDC dc = picture.GetCanvas()->GetHandle();
    RECT all{0, 0, size, size};
    // Clear parts of an icon leave the background as it is, so the corner test below depends on
    // this white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // Positions are given on a 48 by 48 grid and scaled down with whole numbers: at size 16 this
    // point is 5, 9 and the next one 12, 12.
    EXPECT_EQ(GetPixel(dc, size * 16 / 48, size * 29 / 48), RGB(0x2E, 0x6D, 0xB4));
    EXPECT_EQ(GetPixel(dc, size * 36 / 48, size * 36 / 48), RGB(0x2E, 0xA0, 0x3C));
    EXPECT_EQ(GetPixel(dc, size - 1, 0), RGB(255, 255, 255));
  }
}
